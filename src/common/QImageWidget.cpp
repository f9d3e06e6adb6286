/*
 * Paints a picture stretched to the widget and can let the widget follow the pointer. Both picture
 * setters and the destructor go through replacePicture, the one place that frees a picture and
 * changes m_callerKeeps, so the flag describes the picture held now.
 */
#include "src/common/QImageWidget.h"

#include "src/common/SkinLog.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

QString QImageWidget::s_strAppPath;

QImageWidget::QImageWidget(QWidget* parent)
    : QWidget(parent)
{
    if (s_strAppPath.isEmpty())
        s_strAppPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QImageWidget::~QImageWidget()
{
    replacePicture(nullptr, false);
}

void QImageWidget::replacePicture(QImage* picture, bool callerKeeps)
{
    // This must run before the flag is overwritten, since it asks who owns the old picture. The
    // pointer comparison keeps a picture that is handed in again from being deleted while still in
    // use.
    if (!m_callerKeeps && m_picture != picture)
        delete m_picture;
    m_picture = picture;
    m_callerKeeps = callerKeeps;
}

bool QImageWidget::SetImageBackgroud(QString path, bool fixSize)
{
    replacePicture(new QImage(path), false);
    if (fixSize)
        setFixedSize(m_picture->size());
    repaint();
    return true;
}

void QImageWidget::setImageback(QImage* picture, bool callerKeeps)
{
    replacePicture(picture, callerKeeps);
    repaint();
}

void QImageWidget::mousePressEvent(QMouseEvent* e)
{
    if (m_grabEnabled)
        m_dragging = true;
    QWidget::mousePressEvent(e);
}

void QImageWidget::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(e);
}

void QImageWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (m_grabEnabled && m_dragging) {
        move(e->globalX(), e->globalY());
        qCDebug(lcSkin, "%d %d %d", int(e->button()), e->globalX(), e->globalY());
    }
    QWidget::mouseMoveEvent(e);
}

void QImageWidget::paintEvent(QPaintEvent*)
{
    if (!m_picture || m_picture->isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), *m_picture);
}
