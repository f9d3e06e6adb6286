/*
 * Fits the picture into a black area at the video's aspect ratio and hands frames on to the view.
 * Both screen-mode switches end in setVideoSize() with the stored size, so the picture follows the
 * area's new shape.
 */
#include "src/VideoPlayer/PlayMediaWidget.h"

#include <QPainter>

PlayMediaWidget::PlayMediaWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setPalette(QPalette(QColor(0, 0, 0)));
    setAutoFillBackground(true);
    setMouseTracking(true);
}

void PlayMediaWidget::setVideoSize(int w, int h)
{
    if (w < 1 || h < 1)
        return;
    m_videoWidth = w;
    m_videoHeight = h;
    const int aw = width(), ah = height();
    if (aw < 1 || ah < 1) {
        m_mediaWidget->setGeometry(0, 0, std::max(aw, 0), std::max(ah, 0));
        return;
    }
    const float rv = float(double(w) / double(h));
    const float ra = float(double(aw) / double(ah));
    int nw = aw, nh = ah;
    // A video wider than the area keeps the full width and gives up height: 1920x1080 in 800x600
    // gets nh = 800 * 1080 / 1920 = 450 and starts at y = 75. With equal ratios the picture fills
    // the area.
    if (rv > ra) {
        nh = int(double(aw * h) / double(w));
    } else if (ra > rv) {
        nw = int(double(ah * w) / double(h));
    }
    m_mediaWidget->setGeometry((aw - nw) / 2, (ah - nh) / 2, nw, nh);
}

void PlayMediaWidget::showNormal()
{
    QWidget::showNormal();
    m_fullScreen = false;
    setVideoSize(m_videoWidth, m_videoHeight);
}

void PlayMediaWidget::showFullScreen()
{
    QWidget::showFullScreen();
    m_fullScreen = true;
    setVideoSize(m_videoWidth, m_videoHeight);
}

QRect PlayMediaWidget::getVideoRect() const
{
    return m_mediaWidget->geometry();
}

void PlayMediaWidget::showImage(uchar* data, uint w, uint h, uint stride)
{
    m_mediaWidget->showImage(data, w, h, stride);
}

void PlayMediaWidget::paintEvent(QPaintEvent* e)
{
    QWidget::paintEvent(e);
    QPainter(this).fillRect(rect(), QColor(0, 0, 0));
}
