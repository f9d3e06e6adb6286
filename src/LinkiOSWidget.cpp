#include "src/LinkiOSWidget.h"

#include "src/common/QIAnyUtil.h"

#include <QMovie>
#include <QPainter>

LinkiOSWidget::LinkiOSWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    // The content follows the page's size rather than the form's rectangle.
    setLayout(m_layout);
    m_layout->setContentsMargins(0, 4, 0, 4);
    InitContrl();
    m_label->show();
    m_waitLabel->hide();
    m_processBar->hide();
    m_labeltext->hide();
    m_processBar->setValue(0);
    m_waitText = m_labeltext->text();
}

QString LinkiOSWidget::PasscodePromptText()
{
    return tr(" Please unlock your device and enter its passcode on it.");
}

void LinkiOSWidget::setPasscodePrompt(bool asking)
{
    const QString text = asking ? PasscodePromptText() : m_waitText;
    if (m_labeltext->text() != text)
        m_labeltext->setText(text);
}

LinkiOSWidget::~LinkiOSWidget()
{
    delete m_movie;
    m_movie = nullptr;
}

void LinkiOSWidget::InitContrl()
{
    const QString images = QIAnyUtil::getResourcePath() + QStringLiteral("/image/");
    m_movie = new QMovie(images + QStringLiteral("iphone_line.gif"));
    m_waitLabel->setMovie(m_movie);
    m_movie->start();
    m_label->setPixmap(QPixmap(images + QStringLiteral("BG_1.png")));
    m_processBar->setBottomImage(images + QStringLiteral("trake_slider.png"));
    m_processBar->setTopImage(images + QStringLiteral("trake_slider2.png"));
    m_processBar->showValueText(true);
    m_processBar->setCircle(true);
}

void LinkiOSWidget::setConnecting(bool connecting)
{
    m_label->setVisible(!connecting);
    m_waitLabel->setVisible(connecting);
    m_processBar->setVisible(connecting);
    m_labeltext->setVisible(connecting);
    if (!connecting) {
        m_processBar->setValue(0);
        setPasscodePrompt(false);
    }
}

void LinkiOSWidget::setProcess(double percent)
{
    m_processBar->setValue(static_cast<float>(percent));
}

void LinkiOSWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 4, width(), height() - 8), QColor(255, 255, 255, 255));
}
