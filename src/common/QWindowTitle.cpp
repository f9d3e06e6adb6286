/*
 * Builds the bar from the form, gives its buttons their pictures and forwards their clicks as the
 * bar's own signals. Painting layers the background, the title picture and the separator. A press
 * on the bar stores where the pointer is relative to its corner, and each move until the release
 * is turned into a new corner position for the receiver to apply.
 */
#include "src/common/QWindowTitle.h"

#include "src/common/QIAnyUtil.h"

#include <QMouseEvent>
#include <QPainter>

static QString imagePath(const char* name)
{
    return QIAnyUtil::getResourcePath() + QLatin1String("/image/") + QLatin1String(name);
}

QWindowTitle::QWindowTitle(QWidget* parent)
    : QWidget(parent)
    , m_pressOffset(-1, -1)
{
    setupUi(this);
    // The form builds the button row inside a container; on the bar itself it
    // spans the whole width, pushed to the right by the spacer.
    setLayout(m_layout);
    // Both calls use the button pointers that setupUi fills, so they cannot come before it.
    InitButton();
    initConnect();
}

QWindowTitle::~QWindowTitle() = default;

void QWindowTitle::InitButton()
{
    m_btnAbout->setBtnImage(imagePath("button_HOME.png"));
    m_btnClose->setBtnImage(imagePath("button_close.png"));
    m_btnMax->setBtnImage(imagePath("button_BIG.png"));
    m_btnMin->setBtnImage(imagePath("button_min.png"));
    m_btnSet->setBtnImage(imagePath("button_main_menu.png"));
    m_titlePicture = QPixmap(imagePath("Free_title_name.png"));
}

void QWindowTitle::initConnect()
{
    // Each click is connected signal to signal, so no slot of the bar runs in between.
    connect(m_btnClose, &QAbstractButton::clicked, this, &QWindowTitle::emitOnbtnClose);
    connect(m_btnMax, &QAbstractButton::clicked, this, &QWindowTitle::emitOnbtnMax);
    connect(m_btnMin, &QAbstractButton::clicked, this, &QWindowTitle::emitOnbtnMin);
    connect(m_btnAbout, &QAbstractButton::clicked, this, &QWindowTitle::emitOnbtnAbout);
    connect(m_btnSet, &QAbstractButton::clicked, this, &QWindowTitle::emitOnbtnSet);
}

bool QWindowTitle::setBackgroundImage(QString path)
{
    m_background = QPixmap(path);
    resize(m_background.size());
    return true;
}

void QWindowTitle::setBtnCloseHidden() { m_btnClose->setHidden(true); }
void QWindowTitle::setBtnMinHidden() { m_btnMin->setHidden(true); }
void QWindowTitle::setBtnMaxHidden() { m_btnMax->setHidden(true); }
void QWindowTitle::setBtnAboutHidden() { m_btnAbout->setHidden(true); }
void QWindowTitle::setBtnSetHidden() { m_btnSet->setHidden(true); }

void QWindowTitle::OnbtnSet() {}
void QWindowTitle::OnbtnAbout() {}

void QWindowTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull())
        painter.drawPixmap(rect(), m_background);
    if (!m_titlePicture.isNull())
        painter.drawPixmap(QPoint(0, 0), m_titlePicture);
    // isHidden tells whether the button itself was hidden, not whether it is on screen, so the
    // line goes only with setBtnSetHidden.
    if (!m_btnSet->isHidden()) {
        // Read at every painting, so a replaced file shows at once.
        const QPixmap line(imagePath("LINE.png"));
        if (!line.isNull())
            painter.drawPixmap(QRect(width() - 79, 3, 2, 22), line);
    }
}

void QWindowTitle::mousePressEvent(QMouseEvent* e)
{
    m_pressed = true;
    // The pointer's distance from the bar's top-left corner, kept for the whole drag. Pressed at
    // (10, 5) inside the bar and dragged to screen position (310, 205), the move handler reports
    // (300, 200).
    m_pressOffset = e->globalPos() - mapToGlobal(QPoint(0, 0));
}

void QWindowTitle::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void QWindowTitle::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressed)
        return;
    const QPoint corner = e->globalPos() - m_pressOffset;
    emit emitMove(corner.x(), corner.y());
}

// Qt sends the second press of a double-click here instead of to mousePressEvent, so m_pressed
// stays false and no drag begins with it.
void QWindowTitle::mouseDoubleClickEvent(QMouseEvent*)
{
    emit emitOnbtnMax();
}
