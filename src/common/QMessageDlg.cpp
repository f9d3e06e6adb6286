/*
 * Lays out and paints a message dialog from pictures, and wraps Qt's own information box for
 * ShowMessage. The constructor loads the frame pictures and derives from them m_baseRect, the
 * starting size, and m_windowRect, the place on the screen. Each showing then measures the
 * message, loads buttons and icon, applies the geometry and places the buttons; painting reads the
 * rectangles these steps leave behind. The style word picks the icon, the button pictures and the
 * result code.
 */
#include "src/common/QMessageDlg.h"

#include "src/common/QIAnyUtil.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

// Result codes, equal to Qt's standard message-box buttons.
const int kResultOk = QMessageBox::Ok;
const int kResultCancel = QMessageBox::Cancel;
const int kResultYes = QMessageBox::Yes;
const int kResultNo = QMessageBox::No;

// Room the layout keeps around the message: with the icon 62 on the left and
// 72 in all, without it 20 and 40; the widest message line either way.
const int kIconRoom = 72, kIconLeft = 62, kIconMaxText = 528;
const int kPlainRoom = 40, kPlainLeft = 20, kPlainMaxText = 560;

QRect screenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 0, 0);
}

// The area of all screens that form one virtual desktop, where screenGeometry covers the primary
// screen alone. Both give a 0 x 0 rectangle when there is no screen.
QRect desktopGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 0, 0);
}

// Qt's information box with one OK button and no default button; the text
// is shown as plain text whatever it holds.
int informationBox(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

// The length of the longest line of `message` (-1 when it has no line feed)
// and the number of its lines. Any number of line feeds is measured.
struct LineShape {
    int longest = -1;
    int lines = 1;
};

// A line after the first is counted together with the line feed before it: "ab\ncdef\ng" has line
// feeds at 2 and 7, which gives lengths 2, 5 and 2, so longest is 5 and lines is 3.
LineShape lineShape(const QString& message)
{
    LineShape shape;
    int previous = -1;
    for (int at = message.indexOf(QLatin1Char('\n')); at >= 0; at = message.indexOf(QLatin1Char('\n'), at + 1)) {
        shape.longest = std::max(shape.longest, previous < 0 ? at : at - previous);
        previous = at;
        ++shape.lines;
    }
    if (previous >= 0)
        shape.longest = std::max(shape.longest, message.size() - previous);
    return shape;
}

} // namespace

QMessageDlg::QMessageDlg(QWidget* parent)
    : QDialog(parent)
    , m_title(QStringLiteral("Pelmora Streamgrab"))
    , m_titleFont(QGuiApplication::font())
    , m_messageFont(QGuiApplication::font())
{
    // The order matters: setupUi creates the buttons that InitConnects wires, and m_appPath must
    // be filled before the two loaders build their paths from it.
    setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    GetAppPath(m_appPath);
    LoadBorderImg();
    LoadTitleIconImg();
    InitConnects();
}

QMessageDlg::~QMessageDlg() = default;

void QMessageDlg::SetTitle(QString title) { m_title = title; }
void QMessageDlg::SetMessage(QString message) { m_message = message; }
void QMessageDlg::SetMessageStyle(unsigned int style) { m_style = style; }

void QMessageDlg::GetAppPath(QString& path) const
{
    // The dialog's pictures sit with the program's others, in image/pic/.
    path = QIAnyUtil::getResourcePath() + QStringLiteral("/image");
}

QString QMessageDlg::picturePath(const char* name) const
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the folder's
    // name is left alone.
    return QStringLiteral("%1%2").arg(m_appPath, QLatin1String(name));
}

void QMessageDlg::LoadBorderImg()
{
    m_topImage = QPixmap(picturePath("/pic/message_top.png"));
    m_bottomImage = QPixmap(picturePath("/pic/message_bottom.png"));
    m_leftImage = QPixmap(picturePath("/pic/message_line_left.png"));
    m_rightImage = QPixmap(picturePath("/pic/message_line_right.png"));

    m_baseRect.setTop(0);
    // QRect counts both edges, so a size is one more than the distance between them. With pictures
    // 40 and 60 high, bottom is 200 and the height 201; right is then int(201 * 1.618) = 325 and
    // the width 326.
    m_baseRect.setBottom(2 * (m_topImage.height() + m_bottomImage.height()));
    m_baseRect.setLeft(0);
    m_baseRect.setRight(int(m_baseRect.height() * 1.618));

    const QRect screen = screenGeometry();
    m_windowRect.setLeft((screen.width() - m_baseRect.width()) / 2);
    // Left plus width lies one past the last column, so the window comes out a pixel wider and
    // taller than the base: 327 x 202 for a base of 326 x 201.
    m_windowRect.setRight(m_windowRect.left() + m_baseRect.width());
    m_windowRect.setTop((screen.height() - m_baseRect.height()) / 2);
    m_windowRect.setBottom(m_windowRect.top() + m_baseRect.height());
}

void QMessageDlg::LoadTitleIconImg()
{
    m_titleIcon = QPixmap(picturePath("/pic/msg_title_icon.png"));
}

void QMessageDlg::InitConnects()
{
    connect(m_btnOk, &QAbstractButton::clicked, this, &QMessageDlg::OnBtnOk);
    connect(m_btnCancel, &QAbstractButton::clicked, this, &QMessageDlg::OnBtnCancel);
    connect(m_btnClose, &QAbstractButton::clicked, this, &QMessageDlg::OnBtnCancel);
}

void QMessageDlg::OnBtnOk()
{
    // What a restart should do is not the dialog's business: the Restart
    // button leaves it open, Restart-later and close end it.
    if (m_style & MSG_STYLE_RESTART)
        return;
    done((m_style & MSG_STYLE_YESNO) ? kResultYes : kResultOk);
}

void QMessageDlg::OnBtnCancel()
{
    // Only the yes/no style changes the code, so Restart-later and its close button end with
    // Cancel.
    done((m_style & MSG_STYLE_YESNO) ? kResultNo : kResultCancel);
}

bool QMessageDlg::twoButtons() const
{
    return m_style & (MSG_STYLE_OKCANCEL | MSG_STYLE_RESTART | MSG_STYLE_YESNO);
}

void QMessageDlg::showEvent(QShowEvent*)
{
    // The fonts come first because InitMessageRect measures with them. It settles m_windowRect,
    // which the steps after it read, and SetButtonPos comes last because the pictures loaded by
    // InitButton can change the button sizes.
    m_titleFont.setPixelSize(13);
    m_messageFont.setPixelSize(12);
    InitMessageRect();
    InitButton();
    InitIcon();
    setGeometry(m_windowRect);
    m_titleRect = QRect(QPoint(25, 7), QPoint(225, 37));
    SetButtonPos();
}

void QMessageDlg::InitMessageRect()
{
    const QFontMetrics metrics(m_messageFont);
    const int baseWidth = m_baseRect.width();
    const int baseHeight = m_baseRect.height();

    const LineShape shape = lineShape(m_message);
    // With line feeds the width is estimated from the start of the message, laid on one line:
    // longest 5 and 3 lines take the first 5 + 3 + 3 = 11 characters.
    const QRect measured = shape.longest < 0
        ? metrics.boundingRect(m_message)
        : metrics.boundingRect(m_message.left(shape.longest + shape.lines + 3));
    int textWidth = measured.width();

    const bool icon = m_style & MSG_STYLE_ICON;
    const int room = icon ? kIconRoom : kPlainRoom;
    if (textWidth <= baseWidth - room) {
        m_messageRect.setLeft((baseWidth - textWidth) / 2);
    } else {
        // Text wider than the cap wraps: with the icon, 700 pixels become 528, and the window gets
        // 72 + 528 + 1 = 601.
        textWidth = std::min(textWidth, icon ? kIconMaxText : kPlainMaxText);
        m_messageRect.setLeft(icon ? kIconLeft : kPlainLeft);
        // setLeft moves the left edge alone. The right edge is therefore set once to give the
        // width used for centring, and again to restore that width at the new place.
        m_windowRect.setRight(m_windowRect.left() + room + textWidth);
        const int across = icon ? screenGeometry().width() : desktopGeometry().width();
        m_windowRect.setLeft((across - m_windowRect.width()) / 2);
        m_windowRect.setRight(m_windowRect.left() + room + textWidth);
    }
    m_messageRect.setRight(m_messageRect.left() + textWidth);

    // Font, width and wrap flag must match the drawText call in paintEvent, or the lines would
    // break elsewhere than measured here.
    const int textHeight = metrics.boundingRect(QRect(0, 0, m_messageRect.width(), -1), Qt::TextWordWrap, m_message).height();
    // Centred, then raised by 5: a base height of 201 and a text height of 30 give 85 - 5 = 80.
    m_messageRect.setTop(baseHeight > textHeight ? (baseHeight - textHeight) / 2 - 5 : 0);

    const int topMargin = m_topImage.height() + 5;
    if (m_messageRect.top() < topMargin) {
        m_messageRect.setTop(topMargin);
        // Keeps the base height as the minimum. With base height 201 and text height 120 the
        // bottom lies 10 + 100 + 120 = 230 below the top. It runs again after setTop, which moves
        // only the upper edge.
        auto growToFit = [&] {
            m_windowRect.setBottom(m_windowRect.top() + 10 + baseHeight / 2 + textHeight);
            if (m_windowRect.height() < baseHeight)
                m_windowRect.setBottom(m_windowRect.top() + baseHeight);
        };
        growToFit();
        m_windowRect.setTop((desktopGeometry().height() - m_windowRect.height()) / 2);
        growToFit();
    }
    m_messageRect.setBottom(m_messageRect.top() + textHeight);
}

void QMessageDlg::InitButton()
{
    if (!m_btnClose->setBtnImage(picturePath("/pic/button_close.png")))
        informationBox(this, m_title, QStringLiteral("QMessageDlg::InitButton fail"));
    // Placed by m_windowRect because the dialog takes that geometry only later in showEvent.
    m_btnClose->move(m_windowRect.width() - 20, 7);

    const char* first = "/pic/button_ok.png";
    const char* second = "/pic/button_cancel.png";
    const char* failure = "QMessageDlg::InitButton Load Cancel Image fail";
    if (m_style & MSG_STYLE_RESTART) {
        first = "/pic/button_Restart.png";
        second = "/pic/button_Restart_later.png";
        failure = "QMessageDlg::InitButton Load Restart Image fail";
    } else if (m_style & MSG_STYLE_YESNO) {
        first = "/pic/button_yes.png";
        second = "/pic/button_no.png";
        failure = "QMessageDlg::InitButton Load Yes Image fail";
    }
    // The second picture is loaded only when the first one succeeds. A failure is reported and the
    // layout then goes on.
    if (!m_btnOk->setBtnImage(picturePath(first)) || !m_btnCancel->setBtnImage(picturePath(second)))
        informationBox(this, m_title, QLatin1String(failure));
}

void QMessageDlg::InitIcon()
{
    if (!(m_style & MSG_STYLE_ICON))
        return;
    // The kind is a two-bit field, not two flags: error (0x030) is warning and success combined,
    // so the field is compared as a whole.
    switch (m_style & 0x030) {
    case MSG_ICON_WARNING:
        m_icon = QPixmap(picturePath("/pic/warning.png"));
        break;
    case MSG_ICON_SUCCESS:
        m_icon = QPixmap(picturePath("/pic/Success.png"));
        break;
    case MSG_ICON_ERROR:
        m_icon = QPixmap(picturePath("/pic/error.png"));
        break;
    default:
        break; // no kind: the icon of an earlier showing stays
    }
}

void QMessageDlg::SetButtonPos()
{
    const int w = m_windowRect.width();
    const int h = m_windowRect.height();
    const int top = h - m_btnOk->height() - 13;
    if (twoButtons()) {
        int firstLeft = w / 2 - m_btnOk->width() - 20;
        int secondLeft = w / 2 + 20;
        // In a narrow window the pair moves out to the edges: at width 327 with buttons 140 wide,
        // firstLeft would be 163 - 140 - 20 = 3, so the buttons go to 15 and 327 - 140 - 16 = 171.
        if (firstLeft < 15) {
            firstLeft = 15;
            secondLeft = w - m_btnCancel->width() - 16;
        }
        m_btnCancel->move(secondLeft, top);
        m_btnOk->move(firstLeft, top);
    } else {
        m_btnCancel->hide();
        m_btnOk->move((w - m_btnOk->width()) / 2, top);
    }
}

void QMessageDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = m_windowRect.width();
    const int h = m_windowRect.height();
    const int topHeight = m_topImage.height();
    painter.fillRect(rect(), Qt::white);
    painter.drawPixmap(QRect(0, 0, w, topHeight), m_topImage);
    painter.drawPixmap(QRect(0, h - m_bottomImage.height(), w, m_bottomImage.height()), m_bottomImage);
    // The side pictures are stretched from below the top strip to the window's lower edge and,
    // drawn after the bottom picture, cover its two ends.
    painter.drawPixmap(QRect(0, topHeight, m_leftImage.width(), h - topHeight), m_leftImage);
    painter.drawPixmap(QRect(w - m_rightImage.width(), topHeight, m_rightImage.width(), h - topHeight), m_rightImage);

    const QFont previous = painter.font();
    painter.setFont(m_titleFont);
    painter.drawText(m_titleRect, Qt::TextWordWrap, m_title);
    painter.setFont(m_messageFont);
    painter.drawText(m_messageRect, Qt::TextWordWrap, m_message);
    painter.setFont(previous);

    if (!m_titleIcon.isNull()) {
        m_titleIconRect = QRect(QPoint(5, 7), m_titleIcon.size());
        painter.drawPixmap(m_titleIconRect.topLeft(), m_titleIcon);
    }
    if ((m_style & MSG_STYLE_ICON) && !m_icon.isNull()) {
        // The icon ends 10 pixels left of the text: with the message at 62 and an icon 48 wide it
        // starts at 4.
        m_iconRect = QRect(QPoint(m_messageRect.left() - m_icon.width() - 10,
                               m_messageRect.top() + (m_messageRect.height() - m_icon.height()) / 2 + 4),
                           m_icon.size());
        painter.drawPixmap(m_iconRect.topLeft(), m_icon);
    }

    const QRect own = rect();
    QPainterPath border;
    border.moveTo(own.topLeft());
    border.lineTo(own.topRight());
    border.lineTo(own.bottomRight());
    border.lineTo(own.bottomLeft());
    border.closeSubpath();
    painter.drawPath(border);
}

void QMessageDlg::mousePressEvent(QMouseEvent* e)
{
    // Only the corner of this rectangle is used, as the press point within the window. Subtracting
    // it on each move keeps the pointer over the same spot, and its top tells whether the press
    // fell in the top strip.
    m_dragOffset.moveTopLeft(e->globalPos() - pos());
    QDialog::mousePressEvent(e);
}

void QMessageDlg::mouseMoveEvent(QMouseEvent* e)
{
    // Only the top strip drags the window.
    if (m_dragOffset.top() < m_topImage.height())
        move(e->globalPos() - m_dragOffset.topLeft());
    QDialog::mouseMoveEvent(e);
}

void QMessageDlg::mouseReleaseEvent(QMouseEvent* e)
{
    QDialog::mouseReleaseEvent(e);
}

int ShowMessage(const char* text, const char* title, unsigned int)
{
    // Qt's box needs none of the dialog's pictures. The call returns only when the box is closed.
    return informationBox(nullptr, QString::fromUtf8(title), QString::fromUtf8(text));
}
