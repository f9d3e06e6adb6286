/*
 * Turns a drag on the grip picture into target positions for whoever resizes the window. The press
 * fixes the offset between pointer and anchor, and each move adds it back until the release.
 */
#include "src/common/ResizeWidget.h"

#include "src/common/QIAnyUtil.h"

#include <QMouseEvent>
#include <QPainter>

ResizeWidget::ResizeWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pixmap = QPixmap(QIAnyUtil::getResourcePath() + QStringLiteral("/image/BTN_max.png"));
    setFixedSize(m_pixmap.width(), m_pixmap.height());
}

void ResizeWidget::enterEvent(QEvent*)
{
    setCursor(Qt::SizeFDiagCursor);
}

void ResizeWidget::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void ResizeWidget::mousePressEvent(QMouseEvent* e)
{
    m_pressed = true;
    const QPoint anchor = mapToGlobal(QPoint(width() / 4, height()));
    // Keeps the reported point from jumping to the pointer. In a 20 x 20 grip the anchor is (5,
    // 20); pressed at (12, 8) the offset is (-7, 12), so a pointer at (500, 400) reports (493,
    // 412).
    m_offset = anchor - QPoint(e->globalX(), e->globalY());
}

void ResizeWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (m_pressed)
        emit emitResize(e->globalX() + m_offset.x(), e->globalY() + m_offset.y());
}

void ResizeWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void ResizeWidget::paintEvent(QPaintEvent*)
{
    if (m_pixmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), m_pixmap);
}
