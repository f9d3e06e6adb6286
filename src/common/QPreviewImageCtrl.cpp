/*
 * Shows a picture file and plays animated GIFs. SetImage checks the signature, loads the still
 * picture or the first frame into m_pixmap and repaints. With animation enabled, painting starts
 * m_timer, and OnTimer then swaps m_pixmap frame by frame. Stepping needs both m_isDynamic and
 * m_movie.
 */
#include "src/common/QPreviewImageCtrl.h"

#include <QFile>
#include <QMovie>
#include <QPainter>

static const char gif_header[6] = {'G', 'I', 'F', '8', '7', 'a'};
static const char gif_header2[6] = {'G', 'I', 'F', '8', '9', 'a'};

QPreviewImageCtrl::QPreviewImageCtrl(QWidget* parent)
    : QWidget(parent)
    , m_timer(this)
{
    connect(&m_timer, &QTimer::timeout, this, &QPreviewImageCtrl::OnTimer);
}

QPreviewImageCtrl::~QPreviewImageCtrl() = default;

// Goes by the first six bytes, not the file's extension. A GIF with a single frame counts too;
// OnTimer stops on its frame count of 1.
bool QPreviewImageCtrl::isDynamic(QString path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    char head[6];
    const qint64 got = file.read(head, sizeof head);
    file.close();
    if (got != qint64(sizeof head))
        return false;
    return std::equal(head, head + 6, gif_header) || std::equal(head, head + 6, gif_header2);
}

void QPreviewImageCtrl::SetImage(QString path)
{
    // A repeated path is ignored, so a running animation does not start over.
    if (path == m_path)
        return;
    m_timer.stop();
    // Must come before LoadPreviewImage, which branches on the flag and may clear it.
    m_isDynamic = isDynamic(path);
    LoadPreviewImage(path);
    m_path = path;
    repaint();
}

void QPreviewImageCtrl::SetShowStyle(tagPreviewImageStyle style)
{
    m_showStyle = style;
}

void QPreviewImageCtrl::SetEnableDynamic(bool enable)
{
    m_enableDynamic = enable;
}

bool QPreviewImageCtrl::GetEffective()
{
    return m_pixmap && m_pixmap->width() != 0 && m_pixmap->height() != 0;
}

bool QPreviewImageCtrl::LoadPreviewImage(QString path)
{
    m_pixmap.reset();
    if (m_isDynamic) {
        m_movie = std::make_unique<QMovie>(path);
        m_movie->jumpToFrame(0);
        m_pixmap = std::make_unique<QPixmap>(m_movie->currentPixmap());
        if (m_pixmap->isNull()) {
            // A GIF signature over bytes that do not decode: nothing to play,
            // so no frame timer either (it would spin at a 0 ms delay).
            m_movie.reset();
            m_isDynamic = false;
        }
    } else {
        m_pixmap = std::make_unique<QPixmap>(path);
    }
    return true;
}

void QPreviewImageCtrl::GetDrawRect(QRect& rect)
{
    if (!m_pixmap)
        return;
    const int w = m_pixmap->width();
    const int h = m_pixmap->height();
    if (m_showStyle == PREVIEW_NATURAL_SIZE) {
        // resize() keeps within the widget's size limits, so the target takes the size actually
        // reached.
        resize(w, h);
        rect.setSize(size());
    } else if (m_showStyle == PREVIEW_KEEP_RATIO) {
        const int boxW = geometry().width();
        const int boxH = geometry().height();
        if (w == 0 || h == 0)
            return;
        rect.setLeft(0);
        rect.setTop(0);
        rect.setRight(boxW);
        rect.setBottom(boxH);
        // Below 1 the picture is wider in shape than the box: 400 x 200 in a 200 x 200 box gives
        // 0.5, so nh is 100, top 50 and bottom 150. The 64-bit products keep large sizes from
        // overflowing.
        const double ratio = (double(h) * boxW) / (double(w) * boxH);
        if (ratio >= 1) {
            const int nw = int((qint64(w) * boxH) / h);
            rect.setLeft((boxW - nw) / 2);
            rect.setRight(rect.left() + nw);
        } else {
            const int nh = int((qint64(boxW) * h) / w);
            rect.setTop((boxH - nh) / 2);
            rect.setBottom(rect.top() + nh);
        }
    } else {
        rect.setSize(size());
    }
}

void QPreviewImageCtrl::paintEvent(QPaintEvent*)
{
    if (m_pixmap) {
        QRect target(0, 0, 0, 0);
        GetDrawRect(target);
        QPainter painter(this);
        painter.drawPixmap(target, *m_pixmap);
    }
    if (m_enableDynamic && m_isDynamic && !m_timer.isActive())
        m_timer.start(0);
}

void QPreviewImageCtrl::OnTimer()
{
    if (!m_isDynamic || !m_movie)
        return;
    m_timer.stop();
    int current = m_movie->currentFrameNumber();
    const int count = m_movie->frameCount();
    if (count == 1)
        return;
    if (current == count)
        current = 0;
    // Armed before the jump, so the timer is already active when repaint() reaches paintEvent,
    // which would otherwise restart it with no delay.
    m_timer.start(m_movie->nextFrameDelay());
    if (!m_movie->jumpToFrame(current + 1)) {
        // The movie has ended (played its loops) or its next frame does not
        // decode: keep the frame shown and stop stepping.
        m_timer.stop();
        return;
    }
    m_pixmap = std::make_unique<QPixmap>(m_movie->currentPixmap());
    repaint();
}
