/*
 * Paints the header picture stretched to the page's width and at its own height from y = 4, while
 * the layout's top margin of 32 keeps the list below that strip.
 */
#include "src/dialogs/WidgetforTip.h"

#include "src/dialogs/DialogSkin.h"

#include <QPainter>

WidgetforTip::WidgetforTip(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    setLayout(m_Layout);
    m_Layout->setContentsMargins(0, 32, 0, 4);
    m_pixHeader = QPixmap(DialogSkin::image(QStringLiteral("header/header_bg.png")));
}

WidgetforTip::~WidgetforTip() = default;

void WidgetforTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 4, width(), m_pixHeader.height()), m_pixHeader);
}
