#pragma once
// A frameless modal message dialog drawn entirely by the program: a white
// card framed by four border pictures, a title icon and title in the top
// strip, the message (optionally with a warning, success or error icon at
// its left), one or two picture buttons along the bottom and a close button
// at the top right. Its size starts from a golden-ratio rectangle derived
// from the heights of the top and bottom pictures and grows to fit a long
// message; it is dragged by its top strip. It ends with the value of Qt's
// standard message-box button that was pressed (QMessageBox::Ok, Cancel, Yes
// or No); Escape ends it with 0.
//
// The pictures lie under the resource folder in "image/pic/".
#include "ui_QMessageDlg.h"

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

// The style word of SetMessageStyle.
enum : unsigned int {
    MSG_STYLE_ICON = 0x002,
    MSG_ICON_WARNING = 0x010,
    MSG_ICON_SUCCESS = 0x020,
    MSG_ICON_ERROR = 0x030,
    MSG_STYLE_OKCANCEL = 0x100,
    MSG_STYLE_RESTART = 0x200,
    MSG_STYLE_YESNO = 0x400,
};

class QMessageDlg : public QDialog, public Ui::QMessageDlg {
    Q_OBJECT
public:
    explicit QMessageDlg(QWidget* parent = nullptr);
    ~QMessageDlg() override;

    // Stored now, laid out at the next showing.
    void SetTitle(QString title);
    void SetMessage(QString message);
    void SetMessageStyle(unsigned int style);

protected slots:
    void OnBtnOk();
    void OnBtnCancel();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void GetAppPath(QString& path) const;
    QString picturePath(const char* name) const;
    void LoadBorderImg();
    void LoadTitleIconImg();
    void InitConnects();
    void InitMessageRect();
    void InitButton();
    void InitIcon();
    void SetButtonPos();
    bool twoButtons() const;

    QRect m_dragOffset;
    QString m_appPath;
    QString m_title;
    QString m_message;
    QRect m_titleRect;
    QRect m_messageRect;
    QFont m_titleFont;
    QFont m_messageFont;
    QPixmap m_titleIcon;
    QRect m_titleIconRect;
    QPixmap m_icon;
    QRect m_iconRect;
    QRect m_windowRect;
    QPixmap m_topImage;
    QPixmap m_bottomImage;
    QPixmap m_leftImage;
    QPixmap m_rightImage;
    QRect m_baseRect;
    unsigned int m_style = 0;
};

// Shows `text` (UTF-8) in Qt's standard information box titled `title`, with
// one OK button and no default button, and returns the button pressed
// (QMessageBox::Ok when confirmed). `style` is accepted and not read.
int ShowMessage(const char* text, const char* title, unsigned int style);
