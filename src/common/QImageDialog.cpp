/*
 * Draws a picture as the dialog's face and, while m_movable is on, lets the left button drag the
 * dialog by its top strip. A press stores the pointer's offset from the dialog's corner, moves
 * reuse it, and a release ends the drag.
 */
#include "src/common/QImageDialog.h"

#include <QMouseEvent>
#include <QPainter>

QString QImageDialog::s_strAppPath;

// Only a press within the top rows of the dialog drags it, the very first
// row excluded.
static const int kDragStripHeight = 37;

QImageDialog::QImageDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

QImageDialog::~QImageDialog() = default;

bool QImageDialog::SetImageBackgroud(QString path)
{
    m_picture = QImage(path);
    setFixedSize(m_picture.size());
    return true;
}

void QImageDialog::mousePressEvent(QMouseEvent* e)
{
    m_pressOffset = e->globalPos() - geometry().topLeft();
    if (e->button() == Qt::LeftButton)
        m_pressed = true;
    QWidget::mousePressEvent(e);
}

void QImageDialog::mouseReleaseEvent(QMouseEvent* e)
{
    m_pressed = false;
    QWidget::mouseReleaseEvent(e);
}

void QImageDialog::mouseMoveEvent(QMouseEvent* e)
{
    // Offsets 1 to 36 drag. The test reads the press offset, so the pointer stays on its grip.
    if (m_pressed && m_movable && m_pressOffset.y() > 0 && m_pressOffset.y() < kDragStripHeight)
        move(e->globalPos() - m_pressOffset);
    QWidget::mouseMoveEvent(e);
}

void QImageDialog::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture);
}
