#include "src/common/ScrollBar.h"

#include <QPainter>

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
    const double total = double(maximum) + double(pageStep);
    if (total == 0)
        return QRect();
    const int y = int(value / total * height);
    const int h = int(pageStep / total * height);
    return QRect(0, y, width, h);
}

void ScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kTrackColour);
    const QRect handle = handleRect(value(), maximum(), pageStep(), width(), height());
    if (!handle.isEmpty())
        painter.fillRect(handle, kHandleColour);
}
