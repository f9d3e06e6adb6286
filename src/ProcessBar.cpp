/*
 * Turns a value into a pixel length and paints that length from two pictures. setValue does the
 * arithmetic and stores the result, and paintEvent only reads it, so a resize alone leaves the
 * fill at its old length until the next setValue. The size kept by setBottomImage governs both
 * pictures: the fill is drawn at the track's height.
 */
#include "src/ProcessBar.h"

#include <QPainter>

ProcessBar::ProcessBar(QWidget* parent)
    : QWidget(parent)
{
}

ProcessBar::~ProcessBar() = default;

bool ProcessBar::setBottomImage(QString path)
{
    m_bottom = QPixmap(path);
    m_bottomWidth = m_bottom.width();
    m_bottomHeight = m_bottom.height();
    resize(m_bottomWidth, m_bottomHeight <= 20 ? 20 : m_bottomHeight);
    return true;
}

bool ProcessBar::setTopImage(QString path)
{
    m_top = QPixmap(path);
    return true;
}

void ProcessBar::showValueText(bool show)
{
    m_showText = show;
}

void ProcessBar::setCircle(bool circle)
{
    m_circle = circle;
}

void ProcessBar::setValue(float value)
{
    const int w = width();
    if (value > static_cast<float>(m_max)) {
        m_exact = static_cast<float>(w);
        m_length = w;
    } else if (value < static_cast<float>(m_min)) {
        m_exact = 0;
        m_length = 0;
    } else {
        // With a width of 200, the value 37.5 gives 37.5 / 100 * 200 = 75 pixels. A fraction of a
        // pixel is cut off, not rounded.
        const float offset = value - static_cast<float>(m_min);
        const qint64 range = m_max - m_min;
        m_exact = static_cast<float>(static_cast<double>(offset) / static_cast<double>(range)
                                     * static_cast<double>(w));
        m_length = static_cast<qint32>(m_exact);
    }
    update();
}

void ProcessBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int bw = m_bottomWidth;
    const int bh = m_bottomHeight;
    const int tw = m_top.width();
    const int cap = m_capWidth;
    const int p = m_length;
    // Centres the strip when the widget is taller than the picture: a picture 8 high in a widget
    // 20 high starts at row 6.
    const int y = (height() - bh) / 2;
    // Source columns are given by their edges, both inclusive; every source
    // spans the rows 0 to bh.
    auto columns = [bh](int left, int right) { return QRect(QPoint(left, 0), QPoint(right, bh)); };

    if (!m_circle) {
        painter.drawPixmap(QRect(0, y, w, bh), m_bottom);
        painter.drawPixmap(QRect(0, y, p, bh), m_top, columns(0, p));
        return;
    }

    painter.drawPixmap(QRect(0, y, cap, bh), m_bottom, columns(0, cap));
    painter.drawPixmap(QRect(w - cap, y, cap, bh), m_bottom, columns(bw - cap, bw));
    painter.drawPixmap(QRect(cap, y, w - 2 * cap, bh), m_bottom, columns(cap, bw - cap));

    if (p <= cap) {
        // No longer than one cap: the fill's left end cut to its length.
        painter.drawPixmap(QRect(0, y, p, bh), m_top, columns(0, p));
        return;
    }
    if (p <= 2 * cap) {
        // Up to two caps: the left cap, then the fill's right end.
        painter.drawPixmap(QRect(0, y, cap, bh), m_top, columns(0, cap));
        painter.drawPixmap(QRect(cap, y, p - cap, bh), m_top, columns(tw - p + cap, tw));
        return;
    }
    painter.drawPixmap(QRect(0, y, cap, bh), m_top, columns(0, cap));
    painter.drawPixmap(QRect(cap, y, p - 2 * cap, bh), m_top,
                       p < tw ? columns(cap, p - 2 * cap) : columns(cap, tw - cap));
    painter.drawPixmap(QRect(p - cap, y, cap, bh), m_top, columns(tw - cap, tw));
    // Integer division drops the fraction: 75 of 200 pixels reads 37%.
    if (m_showText && w > 0)
        painter.drawText(w / 2 - 10, 13, QStringLiteral("%1%").arg(p * 100 / w));
}
