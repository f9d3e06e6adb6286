#pragma once
// The program's own message box: a system-framed dialog painted with a
// background picture, an icon area, a text and a skinned OK button. A caller
// builds it without a parent, calls setText once and runs exec().
//
// Modes of setText: 2 the text with the "Oops" icon, 3 the notice that an
// encrypted backup must first be unlocked with Keyloosen (the text is not
// shown), 4 the text with the "NO" icon, any other value the text alone.
// The mode-3 link opens through QDesktopServices.
#include <QDialog>
#include <QString>

#include "ui_MessageDialog.h"

class QLabel;
class QPixmap;

class MessageDialog : public QDialog, public Ui::MessageDialog {
    Q_OBJECT
public:
    explicit MessageDialog(QWidget* parent = nullptr);
    ~MessageDialog() override;

    // Shows text (word-wrapped, as plain text) and applies mode.
    void setText(QString text, int mode);

public slots:
    void MoveWindow(int x, int y);
    void CloseWindow();
    void MinWindow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();
    void ShowEncryptedNotice();
    void CentreOkButton(int y);
    // Fixes the dialog to its background picture's size when it has loaded.
    void ApplyBackgroundSize();
    // The hidden title bar spans the dialog's width.
    void FitTitleBar();

    QPixmap* m_bgPixmap = nullptr;
    QLabel* m_labLine1 = nullptr;
    QLabel* m_labLine2 = nullptr;
    QLabel* m_labLine3 = nullptr;
    QLabel* m_labLine4 = nullptr;
    QLabel* m_labLink = nullptr;
};
