/*
 * Switches one answer row between a single line and a taller row with the answer picture painted
 * under it. Both buttons and the double-click end in setExpanded, and isExpanded reads the state
 * back from whether the "+" button is hidden, so no separate flag has to be kept in step.
 */
#include "src/dialogs/TipsAnswerWidget.h"

#include "src/dialogs/DialogSkin.h"

#include <QPainter>

TipsAnswerWidget::TipsAnswerWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    setLayout(m_Layout);
    Init();
    setMinimumHeight(30);
    setMaximumHeight(30);
    QFont font(QStringLiteral("Tahoma"), 12, 25, false);
    m_label->setFont(font);
    m_labText->setFont(font);
}

TipsAnswerWidget::~TipsAnswerWidget() = default;

void TipsAnswerWidget::Init()
{
    m_btnExpand->show();
    m_btnShrink->hide();
    m_btnShrink->setBtnImage(DialogSkin::image(QStringLiteral("BTN_reduce.png")));
    m_btnExpand->setBtnImage(DialogSkin::image(QStringLiteral("BTN_add.png")));
    connect(m_btnExpand, &QPushButton::clicked, this, &TipsAnswerWidget::OnBtnExpend);
    connect(m_btnShrink, &QPushButton::clicked, this, &TipsAnswerWidget::OnBtnShrink);
}

void TipsAnswerWidget::setText(QString text)
{
    m_labText->setText(text);
}

void TipsAnswerWidget::setImage(QString path)
{
    m_pixAnswer = QPixmap(path);
    m_imageHeight = m_pixAnswer.height();
}

void TipsAnswerWidget::setExpanded(bool expanded)
{
    m_labText->setVisible(!expanded);
    // A picture 200 high gives a row of 230: the first 30 hold the line, and paintEvent draws the
    // picture from y = 30. A picture that did not load has height 0, so its row stays at 30.
    const int h = expanded ? m_imageHeight + 30 : 30;
    setMinimumHeight(h);
    setMaximumHeight(h);
    m_btnExpand->setVisible(!expanded);
    m_btnShrink->setVisible(expanded);
}

void TipsAnswerWidget::OnBtnExpend()
{
    setExpanded(true);
}

void TipsAnswerWidget::OnBtnShrink()
{
    setExpanded(false);
}

void TipsAnswerWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    // Does what the visible button does; the event goes no further.
    setExpanded(!isExpanded());
}

void TipsAnswerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.drawPixmap(15, 30, m_pixAnswer);
}
