#pragma once
// The start-up notice: three download buttons, one for the maker's home page
// and an invisible close area in the top-right corner, over a background
// picture. Its check box silences it: when the notice ends with the box
// ticked, however it ends, the marker folder is made and the program entry no
// longer shows it.
#include "ui_UpdateDlg.h"

#include "src/common/QImageDialog.h"

class UpdateDlg : public QImageDialog, public Ui_UpdateDlg {
    Q_OBJECT
public:
    explicit UpdateDlg(QWidget* parent = nullptr);
    ~UpdateDlg() override;

    // The marker folder, "/notshow/" under the folder the program writes
    // into (QIAnyUtil::getWritablePath()); the notice is shown only while
    // it does not exist.
    static QString markerPath();
    static bool isSilenced();

    // Escape and the dialog's own accept and reject end here without a
    // close event; the choice is stored on this way too.
    void done(int result) override;

protected slots:
    void OnBtnDownLoadDevicetendPro();
    void OnBtnDownLoadDevicetend();
    void OnBtnDownLoadPhonesalve();
    void OnBtnMore();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void storeChoice();
};
