/*
 * Replaces the style's painting of the scroll bar with two flat rectangles, whose geometry
 * handleRect works out from the bar's current values. The range is taken to start at 0, since the
 * minimum is not read.
 */
#include "src/common/ScrollBar.h"

#include <QPainter>

#include <algorithm>

static const QColor kTrackColour(214, 214, 214);
static const QColor kHandleColour(174, 176, 164);

ScrollBar::ScrollBar(QWidget* parent)
    : QScrollBar(parent)
{
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::setImageBackground(QString path)
{
    m_background = QPixmap(path);
    repaint();
}

void ScrollBar::setImageTop(QString path)
{
    m_top = QPixmap(path);
    repaint();
}

QRect ScrollBar::handleRect(int value, int maximum, int pageStep, int width, int height)
{
    // Added as doubles, so a large maximum plus the page step cannot overflow an int.
    const double total = double(maximum) + double(pageStep);
    if (total == 0)
        return QRect();
    const int h = int(pageStep / total * height);
    // A third of a short bar: a handle of that share or more keeps its
    // place and height as the formula gives them.
    const int least = std::min(kLeastHandleHeight, height / 3);
    if (h >= least || maximum <= 0)
        return QRect(0, int(value / total * height), width, h);
    // With maximum 9900, page step 100 and height 300 the share is 3 pixels, so the handle gets 20
    // and 280 remain: value 4950 puts its top at 140, value 9900 at 280, ending exactly at 300.
    const int rest = height - least;
    const int y = int(double(value) / maximum * rest);
    return QRect(0, std::min(std::max(y, 0), rest), width, least);
}

void ScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kTrackColour);
    const QRect handle = handleRect(value(), maximum(), pageStep(), width(), height());
    if (!handle.isEmpty())
        painter.fillRect(handle, kHandleColour);
}
