#include "src/common/ImageStripButton.h"

#include <QMouseEvent>
#include <QPainter>

ImageStripButton::ImageStripButton(QWidget* parent)
    : QPushButton(parent)
{
}

QSize ImageStripButton::loadStrip(const QString& path)
{
    m_strip = QImage(path);
    return QSize(m_strip.width() / 4, m_strip.height());
}

void ImageStripButton::showFrame(int frame)
{
    if (!isEnabled()) {
        m_state = Disabled;
        return;
    }
    if (m_state == frame)
        return;
    m_state = frame;
    repaint();
}

void ImageStripButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        showFrame(Pressed);
    QPushButton::mousePressEvent(e);
}

void ImageStripButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Back to normal even with the pointer still over the button: the hover
    // frame returns only on the next enter.
    if (e->button() == Qt::LeftButton)
        showFrame(m_state == Pressed ? Normal : m_state);
    QPushButton::mouseReleaseEvent(e);
}

void ImageStripButton::enterEvent(QEvent* e)
{
    showFrame(Hover);
    QWidget::enterEvent(e);
}

void ImageStripButton::leaveEvent(QEvent* e)
{
    // A press dragged off the button keeps its pressed frame.
    showFrame(m_state == Hover ? Normal : m_state);
    QWidget::leaveEvent(e);
}

void ImageStripButton::paintEvent(QPaintEvent*)
{
    if (m_strip.isNull())
        return;
    QPainter painter(this);
    const int x = m_state * width();
    // From the frame's start to the strip's right edge; the button's own
    // area clips what lies beyond one frame.
    painter.drawImage(QPoint(0, 0), m_strip, QRect(x, 0, m_strip.width() - x, m_strip.height()));
}

void ImageStripButton::changeEvent(QEvent* e)
{
    // No repaint here: the base's handling of the same event repaints.
    if (e->type() == QEvent::EnabledChange)
        m_state = isEnabled() ? Normal : Disabled;
    QPushButton::changeEvent(e);
}
