/*
 * Turns mouse input on the slider or its handle into a pixel position and reports that as a
 * fraction. Presses and moves on the slider, and drags the handle passes on through its mouseMove
 * signal, set m_position, place the handle and end in report(). setValue goes the other way, from
 * a value to a position, and emits nothing, so showing progress asks for no seek. The track
 * picture must be loaded before the handle's, because it sets the height on which the handle is
 * centred.
 */
#include "src/VideoPlayer/qSliderCtrl.h"
#include "src/VideoPlayer/VideoPlayerLog.h"

#include <QMouseEvent>
#include <QPainter>

// ---- QSliderCtrlBtn ----

QSliderCtrlBtn::QSliderCtrlBtn(QWidget* parent)
    : QPushButton(parent)
{
}

bool QSliderCtrlBtn::setBtnImage(QString path)
{
    m_image = std::make_unique<QImage>(path);
    // A strip 120 pixels wide gives a button of 30; a picture that failed to load has size 0 x 0,
    // and so has the button.
    resize(m_image->width() / 4, m_image->height());
    return true;
}

void QSliderCtrlBtn::setState(int state)
{
    if (m_state == state)
        return;
    m_state = state;
    repaint();
}

void QSliderCtrlBtn::setStatePress()
{
    setState(2);
}

void QSliderCtrlBtn::setStateNormal()
{
    m_state = 0;
    repaint();
}

void QSliderCtrlBtn::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The grab offset: a press at global x 130 on a button starting at 120 stores 10. The
        // slider subtracts it, so the handle does not jump under the pointer.
        m_pressX = e->globalPos().x() - mapToGlobal(QPoint(0, 0)).x();
        setState(isEnabled() ? 2 : 3);
    }
    QPushButton::mousePressEvent(e);
}

void QSliderCtrlBtn::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        if (!isEnabled())
            setState(3);
        else if (m_state == 2)
            setState(0);
    }
    QPushButton::mouseReleaseEvent(e);
}

void QSliderCtrlBtn::mouseMoveEvent(QMouseEvent* e)
{
    if (m_state == 2)
        emit mouseMove(e, m_pressX);
}

void QSliderCtrlBtn::enterEvent(QEvent* e)
{
    setCursor(Qt::PointingHandCursor);
    setState(isEnabled() ? 1 : 3);
    QWidget::enterEvent(e);
}

void QSliderCtrlBtn::leaveEvent(QEvent* e)
{
    // The pressed state is left alone, so a drag goes on when the pointer runs off the handle.
    if (!isEnabled())
        setState(3);
    else if (m_state == 1)
        setState(0);
    QWidget::leaveEvent(e);
}

void QSliderCtrlBtn::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        setState(isEnabled() ? 0 : 3);
    QPushButton::changeEvent(e);
}

void QSliderCtrlBtn::paintEvent(QPaintEvent*)
{
    if (!m_image || m_image->isNull())
        return;
    QPainter p(this);
    // The source runs from the current frame to the strip's end and the widget clips the rest:
    // with 30-pixel frames, state 2 starts at column 60.
    p.drawImage(QPoint(0, 0), *m_image, QRect(m_state * width(), 0, m_image->width() - m_state * width(), m_image->height()));
}

// ---- qSliderCtrl ----

qSliderCtrl::qSliderCtrl(QWidget* parent)
    : QWidget(parent)
{
}

bool qSliderCtrl::setBottomImage(QString path)
{
    m_track = std::make_unique<QPixmap>(path);
    m_trackWidth = m_track->width();
    m_trackHeight = m_track->height();
    // A thin track still gets 10 pixels of height for the mouse; paintEvent centres the picture,
    // so a 4-pixel track starts at y 3.
    resize(m_trackWidth, std::max(m_trackHeight, 10));
    return true;
}

bool qSliderCtrl::setTopImage(QString path)
{
    m_fill = std::make_unique<QPixmap>(path);
    return true;
}

bool qSliderCtrl::setBtnImage(QString path)
{
    // A second call gives the one handle a new picture.
    if (!m_handle) {
        m_handle = new QSliderCtrlBtn(this);
        connect(m_handle, &QSliderCtrlBtn::mouseMove, this, &qSliderCtrl::btnMouseMove);
    }
    m_handle->setBtnImage(path);
    m_handleWidth = m_handle->width();
    m_handleTop = (height() - m_handle->height()) / 2;
    m_handle->move(0, m_handleTop);
    m_position = 0;
    return true;
}

void qSliderCtrl::setValue(float v)
{
    const int W = width();
    if (v > float(m_max)) {
        m_position = W;
        m_valuePosition = 0;
    } else if (float(m_min) > v || m_max == m_min) {
        // An empty range (reachable through setValueRange) gives position 0
        // rather than a division by zero.
        m_position = 0;
        m_valuePosition = 0;
    } else {
        const float diff = v - float(m_min);
        // In the range 0 to 100, value 25 on a slider 400 pixels wide gives position 100.
        m_valuePosition = float(double(diff) / double(m_max - m_min) * double(W));
        m_position = int(m_valuePosition);
    }
    if (m_handle) {
        const int x = m_position - halfHandle();
        m_handle->move(x < 1 ? 0 : x, m_handleTop);
    }
    update();
}

void qSliderCtrl::setValueRange(long long min, long long max)
{
    m_min = min;
    m_max = max;
}

float qSliderCtrl::getValue() const
{
    return width() > 0 ? float(m_max - m_min) * m_valuePosition / float(width()) : 0.0f;
}

void qSliderCtrl::setWidth(int w)
{
    resize(w, 10);
}

void qSliderCtrl::setBtnHide()
{
    if (m_handle)
        m_handle->hide();
    // From now on enterEvent shows the handle and leaveEvent hides it again.
    m_hideHandle = true;
}

double qSliderCtrl::fractionOf(int position) const
{
    const int usable = width() - m_handleWidth;
    return usable > 0 ? double(position) / double(usable) : 0.0;
}

void qSliderCtrl::moveHandle(int x)
{
    if (m_handle)
        m_handle->move(x, m_handleTop);
}

void qSliderCtrl::report()
{
    // A slider no wider than its handle has no usable width: it stays at 0
    // and asks for no seek.
    if (width() - m_handleWidth <= 0) {
        m_position = 0;
        moveHandle(0);
        repaint();
        return;
    }
    // Drawn at once, so the new position shows before the slots connected to the signal run.
    repaint();
    const double f = fractionOf(m_position);
    qCDebug(lcVideoPlayer) << "slider" << f;
    emit sendProgressValue(f);
}

void qSliderCtrl::mousePressEvent(QMouseEvent* e)
{
    const int ox = mapToGlobal(QPoint(0, 0)).x();
    const int gx = e->globalPos().x();
    const int hw = halfHandle();
    // A press within half a handle of either end is ignored. With width 400 and a 20-pixel handle,
    // x 10 gives position 0, x 200 gives 190 and x 390 gives 380, the full usable width.
    if (gx < ox + hw || gx > ox + width() - hw)
        return;
    m_position = gx - ox - hw;
    if (m_handle) {
        moveHandle(m_position);
        m_handle->setStatePress();
    }
    report();
}

void qSliderCtrl::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::MouseButtonMask))
        return;
    // With a handle, only a press that mousePressEvent accepted starts a drag here, because that
    // press marks the handle as pressed.
    if (m_handle && !m_handle->getMove())
        return;
    const int ox = mapToGlobal(QPoint(0, 0)).x();
    const int gx = e->globalPos().x();
    const int hw = halfHandle();
    // A drag past an end is held at that end, whereas a press there is dropped.
    if (gx < ox + hw)
        m_position = 0;
    else if (gx > ox + width() - hw)
        m_position = width() - m_handleWidth;
    else
        m_position = gx - ox - hw;
    moveHandle(m_position);
    report();
}

void qSliderCtrl::mouseReleaseEvent(QMouseEvent*)
{
    if (m_handle)
        m_handle->setStateNormal();
}

void qSliderCtrl::enterEvent(QEvent*)
{
    setCursor(Qt::PointingHandCursor);
    if (m_hideHandle && m_handle)
        m_handle->show();
}

void qSliderCtrl::leaveEvent(QEvent*)
{
    if (m_hideHandle && m_handle)
        m_handle->hide();
}

// p is the handle's wanted left edge in global coordinates. An edge at most half a handle from the
// start snaps to 0, the later test overriding the first: with a 20-pixel handle, 12 stays 12 but
// 10 becomes 0. On a slider narrower than its handle the last test gives a negative position,
// which report() sets back to 0.
void qSliderCtrl::btnMouseMove(QMouseEvent* e, int x)
{
    const int ox = mapToGlobal(QPoint(0, 0)).x();
    const int p = e->globalPos().x() - x;
    const int hw = halfHandle();
    const int W = width();
    if (p >= ox + hw && p <= ox + W - m_handleWidth) {
        moveHandle(p - ox);
        m_position = p - ox;
    }
    if (p <= ox + hw) {
        moveHandle(0);
        m_position = 0;
    }
    if (p >= ox + W - m_handleWidth) {
        moveHandle(W - m_handleWidth);
        m_position = W - m_handleWidth;
    }
    report();
}

void qSliderCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width();
    const int hw = halfHandle();
    const int th = m_trackHeight;
    const int y0 = (height() - th) / 2;
    const bool track = m_track && !m_track->isNull();
    const bool fill = m_fill && !m_fill->isNull();
    if (!m_capMode) {
        // Track and fill start half a handle in, so a fill set by the mouse ends under the
        // handle's centre.
        if (track)
            p.drawPixmap(QRect(hw, y0, W - m_handleWidth, th), *m_track);
        if (fill)
            p.drawPixmap(QRect(hw, y0, m_position, th), *m_fill);
        return;
    }
    // Cap mode: both ends of track and fill keep their own width. Source
    // columns are inclusive, so a slice from a to b is b - a + 1 wide.
    const int L = m_capLength;
    auto slice = [&](const QPixmap& pm, int from, int to, const QRect& target) {
        p.drawPixmap(target, pm, QRect(from, 0, to - from + 1, th));
    };
    if (track) {
        const int tw = m_track->width();
        slice(*m_track, 0, L, QRect(hw, y0, L, th));
        slice(*m_track, tw - L, tw, QRect(W - L - hw, y0, L, th));
        slice(*m_track, L, tw - L, QRect(L + hw, y0, W - 2 * L - m_handleWidth, th));
    }
    if (!fill)
        return;
    const int fw = m_fill->width();
    const int pos = m_position;
    // A short fill has no room for both caps. With L = 5, position 3 draws 3 pixels of the left
    // cap, position 8 the left cap and the picture's last 3 pixels, and position 100 both caps
    // around a 90-pixel middle.
    if (pos <= L) {
        slice(*m_fill, 0, pos, QRect(hw, y0, pos, th));
    } else if (pos <= 2 * L) {
        slice(*m_fill, 0, L, QRect(hw, y0, L, th));
        slice(*m_fill, fw - pos + L, fw, QRect(L + hw, y0, pos - L, th));
    } else {
        slice(*m_fill, 0, L, QRect(hw, y0, L, th));
        slice(*m_fill, L, pos < fw ? pos - 2 * L : fw - L, QRect(L + hw, y0, pos - 2 * L, th));
        slice(*m_fill, fw - L, fw, QRect(pos - L + hw, y0, L, th));
    }
}
