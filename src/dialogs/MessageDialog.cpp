/*
 * Shows a message with an OK button, or a fixed notice with a link for a password-protected
 * backup. The constructor prepares pictures, size and connections; setText then fills in the text
 * and picks the variant by its mode. The current background decides the dialog's size, so the
 * title bar and the OK button are placed again when the notice swaps it.
 */
#include "src/dialogs/MessageDialog.h"

#include "src/common/OutsideLinks.h"
#include "src/common/QIAnyUtil.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

namespace {

QString Picture(const char* name)
{
    return QIAnyUtil::getResourcePath() + QStringLiteral("/image/") + QLatin1String(name);
}

} // namespace

MessageDialog::MessageDialog(QWidget* parent) : QDialog(parent)
{
    setupUi(this);
    setWindowIcon(QIcon(Picture("ICON.png")));
    // The dialog keeps the system's frame; its own title bar stays hidden.
    m_titleBar->hide();
    m_imageWidget->move(40, 60);
    m_labMeg->move(115, 65);
    // Placed from the form's sizes; later pictures do not move it again.
    m_btnOK->move((width() - m_btnOK->width()) / 2, 150);
    setWindowTitle(QStringLiteral("Free Chatreviver for Linux"));
    Init();
}

MessageDialog::~MessageDialog()
{
    delete m_bgPixmap;
    m_bgPixmap = nullptr;
    // Deleting a child label also removes it from the dialog, so the base destructor does not
    // delete it again.
    for (QLabel** label : {&m_labLine1, &m_labLink, &m_labLine4, &m_labLine3, &m_labLine2}) {
        delete *label;
        *label = nullptr;
    }
}

void MessageDialog::Init()
{
    m_bgPixmap = new QPixmap(Picture("BG_10.png"));
    // Has to precede FitTitleBar, which takes the dialog's width; the title picture is loaded
    // before that call as well, because it sets the bar's height.
    ApplyBackgroundSize();
    m_btnOK->setBtnImage(Picture("btn_OK.png"));
    m_titleBar->setBackgroundImage(Picture("title.png"));
    m_titleBar->setBtnAboutHidden();
    m_titleBar->setBtnMaxHidden();
    m_titleBar->setBtnSetHidden();
    FitTitleBar();
    connect(m_titleBar, &QWindowTitle::emitMove, this, &MessageDialog::MoveWindow);
    connect(m_titleBar, &QWindowTitle::emitOnbtnClose, this, &MessageDialog::CloseWindow);
    connect(m_titleBar, &QWindowTitle::emitOnbtnMin, this, &MessageDialog::MinWindow);
    connect(m_btnOK, &QPushButton::clicked, this, &MessageDialog::CloseWindow);
}

// Modes 2 and 4 add a picture beside the text and mode 3 switches to the notice, which hides the
// text given here. Other modes change only the text.
void MessageDialog::setText(QString text, int mode)
{
    // Markup in the message is shown literally instead of being interpreted.
    m_labMeg->setTextFormat(Qt::PlainText);
    m_labMeg->setWordWrap(true);
    m_labMeg->setText(text);
    switch (mode) {
    case 2:
        m_imageWidget->SetImageBackgroud(Picture("Oops.png"), true);
        break;
    case 3:
        ShowEncryptedNotice();
        break;
    case 4:
        m_imageWidget->SetImageBackgroud(Picture("NO.png"), true);
        break;
    default:
        break;
    }
}

void MessageDialog::ShowEncryptedNotice()
{
    // The old pixmap is freed and replaced without returning to the event loop, so no painting can
    // meet the deleted one.
    delete m_bgPixmap;
    m_bgPixmap = new QPixmap(Picture("FREE_bg.png"));
    ApplyBackgroundSize();
    m_imageWidget->hide();
    m_labMeg->hide();
    FitTitleBar();

    const char* const lines[] = {
        "The backup file is password protected,please unlock it first.",
        "To unlock the backup file,you can use our newest product",
        "Keyloosen.If you want to download and try this ",
        "product,please visit:",
    };
    QLabel** targets[] = {&m_labLine1, &m_labLine2, &m_labLine3, &m_labLine4};
    for (int i = 0; i < 4; ++i) {
        QLabel* label = new QLabel(QString::fromLatin1(lines[i]), this);
        label->setTextFormat(Qt::PlainText);
        // The lines stand at y = 150, 175, 200 and 225.
        label->setGeometry(45, 150 + 25 * i, 420, 20);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A child added to a dialog already on screen stays hidden until it is shown explicitly.
        label->show();
        *targets[i] = label;
    }
    m_labLink = new QLabel(this);
    m_labLink->setTextFormat(Qt::RichText);
    // Both values go into one arg call, so a "%2" inside the address would not be taken for a
    // placeholder. Escaping keeps quotes and ampersands from breaking the markup.
    m_labLink->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(QStringLiteral(RR_KEYLOOSEN_URL).toHtmlEscaped(),
                                QStringLiteral(RR_HOME_TEXT).toHtmlEscaped()));
    // Shares the row of the fourth line and overlaps its label. Being created later, the link lies
    // on top and receives the clicks.
    m_labLink->setGeometry(177, 225, 395, 20);
    m_labLink->setWordWrap(true);
    // The desktop opens the link; the label itself follows no link.
    m_labLink->setOpenExternalLinks(false);
    connect(m_labLink, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    m_labLink->show();
    CentreOkButton(260);
}

void MessageDialog::FitTitleBar()
{
    // Reaches 2 pixels past each side: a dialog 500 wide gets a bar from -2 to 502.
    m_titleBar->setGeometry(-2, 0, width() + 4, m_titleBar->height());
}

// Uses the current widths, so it follows the size change made by a new background: 500 and 80 give
// x = 210.
void MessageDialog::CentreOkButton(int y)
{
    m_btnOK->move((width() - m_btnOK->width()) / 2, y);
}

void MessageDialog::MoveWindow(int x, int y)
{
    move(x, y);
}

void MessageDialog::CloseWindow()
{
    close();
}

void MessageDialog::MinWindow()
{
    showMinimized();
}

// Also runs at every painting, where the size comparison makes it do nothing once the dialog fits
// its picture.
void MessageDialog::ApplyBackgroundSize()
{
    // Without its picture the dialog keeps the size it has: a dialog of no
    // size could not be seen, let alone closed.
    if (m_bgPixmap && !m_bgPixmap->isNull() && size() != m_bgPixmap->size())
        setFixedSize(m_bgPixmap->size());
}

void MessageDialog::paintEvent(QPaintEvent*)
{
    if (!m_bgPixmap)
        return;
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), *m_bgPixmap);
    // The dialog always has its picture's size and cannot be resized.
    ApplyBackgroundSize();
}
