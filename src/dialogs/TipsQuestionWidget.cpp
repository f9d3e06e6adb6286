/*
 * Fills the labels of one question row and paints the grey band and the small picture beneath
 * them. The picture is loaded once in the constructor; child labels are drawn after paintEvent, so
 * number and text stay on top.
 */
#include "src/dialogs/TipsQuestionWidget.h"

#include "src/dialogs/DialogSkin.h"

#include <QPainter>

TipsQuestionWidget::TipsQuestionWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    m_pixBackground = QPixmap(DialogSkin::image(QStringLiteral("S_bg.png")));
    QFont font(QStringLiteral("Arial"), 14, 75, false);
    m_labQuestion->setFont(font);
}

TipsQuestionWidget::~TipsQuestionWidget() = default;

void TipsQuestionWidget::setQuestion(int number, QString text)
{
    m_labNumber->setText(QStringLiteral("%1").arg(number));
    m_labQuestion->setText(QStringLiteral("Question: ") + text);
    repaint();
}

void TipsQuestionWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(233, 233, 233));
    painter.drawPixmap(10, 7, m_pixBackground);
}
