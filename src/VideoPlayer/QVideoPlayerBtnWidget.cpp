/*
 * Turns clicks on the control bar into signals for the player window and keeps each pair of
 * buttons showing the current state. InitBtn() loads the pictures and hides one button of every
 * pair, and InitConnect() wires the clicks. Which button of a pair is hidden is itself the state:
 * there is no separate flag for playing, muted or full screen. The places of the buttons are
 * worked out in paintEvent(), so they follow the bar's width.
 */
#include "src/VideoPlayer/QVideoPlayerBtnWidget.h"
#include "src/common/QIAnyUtil.h"

#include <QPainter>

#include <algorithm>

namespace {
const QString kNoTime = QStringLiteral("00:00:00 / 00:00:00");
// paintEvent's places on the right of the bar, from its right edge: the
// volume pair, then the volume slider after a gap, then the screen pair.
constexpr int kVolumeFromRight = 130;
constexpr int kSliderGap = 6;
constexpr int kScreenFromRight = 38;

QString picture(const char* name)
{
    return QIAnyUtil::getResourcePath() + QLatin1String(name);
}
}  // namespace

QVideoPlayerBtnWidget::QVideoPlayerBtnWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    InitBtn();
    InitConnect();
    setMouseTracking(true);
}

QVideoPlayerBtnWidget::~QVideoPlayerBtnWidget() = default;

void QVideoPlayerBtnWidget::InitBtn()
{
    m_btnPause->setBtnImage(picture("/image/video/video_pause.png"));
    m_btnPlay->setBtnImage(picture("/image/video/video_play.png"));
    m_btnPause->hide();
    m_btnPreVideo->setBtnImage(picture("/image/video_btn_Previous.png"));
    m_btnNextVideo->setBtnImage(picture("/image/video_btn_next.png"));
    m_btnVolume->setBtnImage(picture("/image/video_play_mute_on_btn.png"));
    m_btnMute->setBtnImage(picture("/image/video_play_mute_btn.png"));
    m_btnMute->hide();
    m_videoProSlider->setBottomImage(picture("/image/video/line1.png"));
    m_videoProSlider->setTopImage(picture("/image/video/line2.png"));
    m_volumeSlider->setBottomImage(picture("/image/video_play_mute_line.png"));
    m_volumeSlider->setTopImage(picture("/image/video_play_mute_line1.png"));
    m_volumeSlider->setBtnImage(picture("/image/video_play_mute_on_btn1.png"));
    m_btnFullScreen->setBtnImage(picture("/image/video_play_btn_Full_Screen1.png"));
    m_btnNormalScreen->setBtnImage(picture("/image/video_play_btn_normal.png"));
    m_btnNormalScreen->hide();
    // At its track picture's width the volume slider would reach under the
    // screen buttons and, stacked above them, take their clicks: it ends
    // where they begin. Narrowed before any value is set, since a value's
    // place follows the width.
    const int sliderRoom = kVolumeFromRight - m_btnVolume->width() - kSliderGap - kScreenFromRight;
    // With a volume button 24 pixels wide the room is 130 - 24 - 6 - 38 = 62. The lower bound of 0
    // covers a button so wide that no room is left.
    m_volumeSlider->resize(std::max(0, std::min(m_volumeSlider->width(), sliderRoom)), m_volumeSlider->height());
    m_background = std::make_unique<QPixmap>(picture("/image/video/foot.png"));
}

void QVideoPlayerBtnWidget::InitConnect()
{
    // Slots run in the order they were connected: the player window switches the screen mode
    // first, then the bar flips its own pair.
    connect(m_btnFullScreen, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::emitBtnFullScreen);
    connect(m_btnFullScreen, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::OnBtnFullScreen);
    connect(m_btnNormalScreen, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::emitBtnFullScreen);
    connect(m_btnNormalScreen, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::OnBtnFullScreen);
    // This button asks for a step forward within the clip, as the one connected to emitBtnBack
    // asks for a step back; neither changes the video.
    connect(m_btnNextVideo, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::emitBtnFast);
    connect(m_btnPlay, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::OnBtnPalyOrPause);
    connect(m_btnPause, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::OnBtnPalyOrPause);
    connect(m_btnPreVideo, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::emitBtnBack);
    connect(m_btnVolume, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::OnBtnMute);
    connect(m_btnMute, &QPushButton::clicked, this, &QVideoPlayerBtnWidget::OnBtnMute);
    connect(m_videoProSlider, &qSliderCtrl::sendProgressValue, this, &QVideoPlayerBtnWidget::sendProgressValue);
    connect(m_volumeSlider, &qSliderCtrl::sendProgressValue, this, &QVideoPlayerBtnWidget::sendVolumeValue);
}

void QVideoPlayerBtnWidget::setVolume(double v)
{
    m_volumeSlider->setValue(float(v));
}

void QVideoPlayerBtnWidget::setProcessValue(double d)
{
    m_videoProSlider->setValue(float(d * 100));
    // Up to this fraction the clip counts as not started, and the label is hidden and reset. In a
    // two-hour film 0.0001 is 0.72 s.
    if (d > 0.0001) {
        m_timeLabel->show();
    } else {
        m_timeLabel->hide();
        m_timeLabel->setText(kNoTime);
    }
}

void QVideoPlayerBtnWidget::setTimeLabel(QString text)
{
    m_timeLabel->setText(text);
}

void QVideoPlayerBtnWidget::VideoFinished()
{
    m_btnPause->hide();
    m_btnPlay->show();
    m_timeLabel->setText(kNoTime);
    m_timeLabel->hide();
}

void QVideoPlayerBtnWidget::VideoBeginPlay(bool playing)
{
    m_btnPause->setVisible(playing);
    m_btnPlay->setVisible(!playing);
}

bool QVideoPlayerBtnWidget::IsMute() const
{
    // isHidden() reports the button's own flag, so the answer holds even while the whole bar is
    // hidden in full screen; isVisible() would not.
    return m_btnVolume->isHidden();
}

void QVideoPlayerBtnWidget::setBtnScreenEnable(bool enable)
{
    m_btnFullScreen->setEnabled(enable);
    m_btnNormalScreen->setEnabled(enable);
}

void QVideoPlayerBtnWidget::setDialogWindow(bool full)
{
    // Qt leaves a widget hidden when its flags turn it into a window or back, so callers settle
    // the bar's visibility after this call.
    if (full)
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    else
        setWindowFlags(Qt::FramelessWindowHint);
}

void QVideoPlayerBtnWidget::setFullScreenLook(bool full)
{
    // Disabled buttons keep their look, so a caller that also disables them has to change the look
    // first.
    if (!m_btnFullScreen->isEnabled())
        return;
    m_btnFullScreen->setHidden(full);
    m_btnNormalScreen->setHidden(!full);
}

bool QVideoPlayerBtnWidget::getBtnPlayHide() const
{
    return m_btnPlay->isHidden();
}

void QVideoPlayerBtnWidget::setHiddenAbout(bool hide)
{
    m_videoProSlider->setHidden(hide);
    m_videoProSlider->setValue(0);
    m_timeLabel->setHidden(hide);
    m_timeLabel->setText(QStringLiteral("00:00 / 00:00"));
    m_btnPlay->setVisible(hide);
    m_btnPause->setVisible(!hide);
}

void QVideoPlayerBtnWidget::OnBtnPalyOrPause()
{
    // The look changes before the signal goes out, so that the player window can turn it back from
    // its handler when playing or pausing fails.
    if (m_btnPause->isHidden()) {
        m_btnPause->show();
        m_btnPlay->hide();
        emit emitBtnPlay();
    } else {
        m_btnPause->hide();
        m_btnPlay->show();
        emit emitBtnPause();
    }
}

void QVideoPlayerBtnWidget::OnBtnMute()
{
    // The two start out opposite and are flipped together, so exactly one stays unhidden. The
    // signal carries true when the volume button has just gone, which means muted.
    m_btnMute->setHidden(!m_btnMute->isHidden());
    m_btnVolume->setHidden(!m_btnVolume->isHidden());
    emit emitBtnVolume(m_btnVolume->isHidden());
}

void QVideoPlayerBtnWidget::OnBtnFullScreen()
{
    if (!m_btnFullScreen->isEnabled())
        return;
    m_btnFullScreen->setHidden(!m_btnFullScreen->isHidden());
    m_btnNormalScreen->setHidden(!m_btnNormalScreen->isHidden());
}

void QVideoPlayerBtnWidget::paintEvent(QPaintEvent*)
{
    const int W = width();
    QPainter p(this);
    if (m_background && !m_background->isNull())
        p.drawPixmap(QRect(0, 0, W, height()), *m_background);
    // Back, play or pause, and forward sit side by side around the middle. In a bar 800 wide with
    // a play button of 40, mid is 380: the back button ends at 380 and the forward button begins
    // at 420.
    const int playWidth = m_btnPlay->width();
    const int mid = (W - playWidth) / 2;
    m_btnPreVideo->move(mid - m_btnPreVideo->width(), 15);
    m_btnPlay->move(mid, 20);
    m_btnPause->move(mid, 20);
    m_btnNextVideo->move(mid + playWidth, 15);
    m_btnVolume->move(W - kVolumeFromRight, 32);
    m_btnMute->move(W - kVolumeFromRight, 32);
    m_volumeSlider->move(W - kVolumeFromRight + m_btnVolume->width() + kSliderGap, 35);
    m_btnFullScreen->move(W - kScreenFromRight, 30);
    m_btnNormalScreen->move(W - kScreenFromRight, 30);
    m_timeLabel->move(11, 12);
    m_videoProSlider->setGeometry(0, 0, W, m_videoProSlider->height());
}
