/*
 * Paints a caption over the strip frame that the base class has drawn first. Of the text setters
 * only setText asks for a repaint; the others just store their value for the next painting.
 */
#include "src/common/QTextImageButton.h"

#include <QPainter>

QTextImageButton::QTextImageButton(QWidget* parent)
    : ImageStripButton(parent)
    , m_textPos(0, 0)
{
}

bool QTextImageButton::setBtnImage(QString path)
{
    const QSize frame = loadStrip(path);
    setFixedSize(frame);
    // Replaces any rectangle or position set earlier, so setTextRect and setTextPOS have to come
    // after this call.
    m_textRect = QRect(QPoint(0, 0), frame);
    return true;
}

void QTextImageButton::setText(QString text)
{
    m_text = text;
    update();
}

void QTextImageButton::setShowText(bool show)
{
    m_showText = show;
}

void QTextImageButton::setTextRect(QRect rect)
{
    m_textRect = rect;
}

void QTextImageButton::setTextPOS(int x, int y)
{
    m_textPos = QPoint(x, y);
    // With a rectangle of 80 x 30 at 0, 0, moving to (10, 0) leaves 70 x 30, so the centred text
    // shifts by 5 pixels, not 10.
    m_textRect.setTopLeft(m_textPos);
}

void QTextImageButton::paintEvent(QPaintEvent* e)
{
    ImageStripButton::paintEvent(e);
    if (!m_showText)
        return;
    QPainter painter(this);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(m_textRect, Qt::AlignHCenter | Qt::AlignVCenter, m_text);
}
