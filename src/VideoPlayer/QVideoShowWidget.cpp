/*
 * Passes each frame on to the view made in the constructor; the layout without margins keeps that
 * view as large as the container.
 */
#include "src/VideoPlayer/QVideoShowWidget.h"
#include "src/VideoPlayer/QOpenGLVideoView.h"

#include <QVBoxLayout>

QVideoShowWidget::QVideoShowWidget(QWidget* parent)
    : QWidget(parent)
    , m_view(new QOpenGLVideoView(this))
{
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void QVideoShowWidget::showImage(uchar* data, uint w, uint h, uint stride)
{
    m_view->showImage(data, w, h, stride);
}
