/*
 * Fills the generated form once in the constructor, with picture and link text, and draws the
 * header strip at each paint.
 */
#include "src/Connect/NoneDataWidget.h"

#include "src/common/OutsideLinks.h"
#include "src/common/QIAnyUtil.h"

#include <QPainter>
#include <QPixmap>

NoneDataWidget::NoneDataWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    m_noneDataWidget->SetImageBackgroud(QIAnyUtil::getResourcePath() + QStringLiteral("/image/none_date.png"), false);
    // The address macro has to be a string literal, as it is joined to its neighbours at compile
    // time.
    m_URL->setText(QStringLiteral(
        "<html><head/><body><p><span style='font-size:13pt; color:#9b600f;'>want recover more ios data? </span>"
        "<a href='" RR_FULL_RECOVERY_URL "'><span style=' font-size:13pt; text-decoration: underline; color:#6336c7;'>"
        "go to Phonesalve&gt;&gt;</span></a></p></body></html>"));
}

NoneDataWidget::~NoneDataWidget() = default;

void NoneDataWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is stretched to the widget's full width and a height of 28 pixels, starting 4
    // pixels down.
    painter.drawPixmap(QRect(0, 4, width(), 28),
                       QPixmap(QIAnyUtil::getResourcePath() + QStringLiteral("/image/header/header_bg.png")));
}
