#pragma once
// The about box: the product's name, version and date over a background
// picture, a link to the maker's web site and an OK button.
#include "ui_AboutDialog.h"

#include <QDialog>

class QLabel;
class QPixmap;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    Ui_AboutDialog ui;

public slots:
    void CloseWindow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap* m_bgPixmap = nullptr;
    QLabel* m_labLink = nullptr;
};
