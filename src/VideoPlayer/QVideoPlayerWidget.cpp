/*
 * Plays one clip at a time through the Player_ functions and keeps the window and its control bar
 * in step with it. PlayVideoFile() opens a path, sizes the window, registers the frame callback
 * and starts playing. From then on m_timeTimer polls the position and the end of the clip, and
 * m_screenTimer redraws the picture while paused. The handlers go by m_state: 1 playing, 2 paused,
 * 3 finished, 4 closed or not opened, 5 refused to play. Frames come in through VideoFrameLoops()
 * and go straight to the picture area.
 */
#include "src/VideoPlayer/QVideoPlayerWidget.h"
#include "platform/media/MediaPlayer.h"
#include "src/VideoPlayer/VideoPlayerLog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <cmath>

bool QVideoPlayerWidget::s_hasInstall = false;
QVideoPlayerWidget* QVideoPlayerWidget::s_playerWidget = nullptr;

namespace {
// Five seconds in microseconds, the unit in which the player's position and duration are handled
// here.
constexpr uint64_t kStepUs = 5000000;
constexpr int kTimePollMs = 500;
constexpr int kScreenPollMs = 50;

// The context is the window registered in InitPlayerView(), so the window has to exist for as long
// as the player can deliver frames.
unsigned VideoFrameLoops(void* context, void* frame)
{
    return static_cast<QVideoPlayerWidget*>(context)->DrawVideoFrame(frame);
}

// The whole desktop's width and the primary screen's available height.
QSize desktopArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(0, 0);
    return QSize(screen->virtualGeometry().width(), screen->availableGeometry().height());
}

QString twoDigits(unsigned long long v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
}  // namespace

QVideoPlayerWidget* QVideoPlayerWidget::GetPlayer()
{
    // The first call builds the window and later calls return the same one. The check takes no
    // lock: calls belong on the GUI thread, where widgets have to be made.
    if (!s_hasInstall) {
        s_playerWidget = new QVideoPlayerWidget(nullptr);
        s_hasInstall = true;
        // Closing the main window ends the program even while a video is
        // shown: the player window does not hold the application open.
        s_playerWidget->setAttribute(Qt::WA_QuitOnClose, false);
        // The window is never destroyed; its decoding must not outlive the
        // application.
        if (QCoreApplication* app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, s_playerWidget, &QVideoPlayerWidget::ReleasePlayer);
    }
    return s_playerWidget;
}

QVideoPlayerWidget::QVideoPlayerWidget(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowFullscreenButtonHint | Qt::WindowStaysOnTopHint);
    resize(kFormWidth, kFormHeight);
    setPalette(QPalette(QColor(0, 0, 0)));
    setAutoFillBackground(true);
    // The order matters: InitConnect() connects the timers that InitPlayer() creates.
    InitPlayer();
    InitButton();
    InitConnect();
    setMouseTracking(true);
}

QVideoPlayerWidget::~QVideoPlayerWidget()
{
    // The timers are child objects, deleted only after this body has run, so ReleasePlayer() can
    // still stop them.
    ReleasePlayer();
}

void QVideoPlayerWidget::InitPlayer()
{
    m_player = Player_Create(27);
    Player_SetAudioVolume(m_player, unsigned(m_volume));
    m_playBtnWidget->setVolume(50.0);
    m_timeTimer = new QTimer(this);
    m_screenTimer = new QTimer(this);
}

void QVideoPlayerWidget::InitButton()
{
    m_btnNormal->hide();
    QPalette notice = m_labNotPlayable->palette();
    notice.setColor(QPalette::WindowText, Qt::white);
    m_labNotPlayable->setPalette(notice);
    // Clicks go through to the window, as on the picture.
    m_labNotPlayable->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_labNotPlayable->hide();
}

void QVideoPlayerWidget::InitConnect()
{
    QVideoPlayerBtnWidget* bar = m_playBtnWidget;
    connect(m_btnClose, &QPushButton::clicked, this, &QVideoPlayerWidget::SlotOnBtnClose);
    connect(m_btnMax, &QPushButton::clicked, this, &QVideoPlayerWidget::SlotOnBtnMax);
    connect(m_btnMin, &QPushButton::clicked, this, &QVideoPlayerWidget::SlotOnBtnMin);
    connect(m_btnNormal, &QPushButton::clicked, this, &QVideoPlayerWidget::SlotOnBtnNormal);
    connect(m_timeTimer, &QTimer::timeout, this, &QVideoPlayerWidget::UpdateTime);
    connect(m_screenTimer, &QTimer::timeout, this, &QVideoPlayerWidget::UpdataScreen);
    connect(bar, &QVideoPlayerBtnWidget::emitBtnFullScreen, this, &QVideoPlayerWidget::OnBtnFullScreen);
    connect(bar, &QVideoPlayerBtnWidget::emitBtnFast, this, &QVideoPlayerWidget::OnBtnFast);
    connect(bar, &QVideoPlayerBtnWidget::emitBtnBack, this, &QVideoPlayerWidget::OnBtnBack);
    connect(bar, &QVideoPlayerBtnWidget::emitBtnPause, this, &QVideoPlayerWidget::OnBtnPause);
    connect(bar, &QVideoPlayerBtnWidget::emitBtnPlay, this, &QVideoPlayerWidget::OnBtnPlay);
    connect(bar, &QVideoPlayerBtnWidget::emitBtnVolume, this, &QVideoPlayerWidget::OnBtnVolume);
    connect(bar, &QVideoPlayerBtnWidget::sendProgressValue, this, &QVideoPlayerWidget::ProgressValueChange);
    connect(bar, &QVideoPlayerBtnWidget::sendVolumeValue, this, &QVideoPlayerWidget::VolumeValueChange);
}

void QVideoPlayerWidget::ReleasePlayer()
{
    // The timers stop first, so no tick asks a released player for anything. Clearing m_player
    // lets this run twice, at the application's end and again in the destructor.
    m_timeTimer->stop();
    m_screenTimer->stop();
    if (!m_player)
        return;
    Player_Stop(m_player);
    Player_Close(m_player);
    Player_Release(m_player);
    m_player = nullptr;
}

void QVideoPlayerWidget::SetVideoTitle(QString title)
{
    setWindowTitle(title);
}

void QVideoPlayerWidget::ShowStopped()
{
    m_videoWidget->hide();
    m_playBtnWidget->setBtnScreenEnable(false);
    m_playBtnWidget->setProcessValue(0.0);
    m_playBtnWidget->setProcessEnabledChange(false);
}

void QVideoPlayerWidget::PlayVideoFile(const QString& path)
{
    if (!m_player)
        return;
    if (!Player_IsCompleted(m_player))
        Player_Stop(m_player);
    m_playBtnWidget->setProcessEnabledChange(true);
    // The UTF-8 copy of the path lives only until this call returns.
    if (!Player_Open(m_player, path.toUtf8().constData())) {
        qCWarning(lcVideoPlayer) << "error :---------OPen file Fail--------";
        m_state = 4;
        m_playBtnWidget->VideoFinished();
        m_timeTimer->stop();
        m_screenTimer->stop();
        ShowStopped();
        m_labNotPlayable->show();
        m_labNotPlayable->raise();
        return;
    }
    m_labNotPlayable->hide();
    // A clip with sound alone hides the picture area and disables the screen buttons, since there
    // is nothing to enlarge.
    const bool video = Player_HasVideo(m_player) != 0;
    m_videoWidget->setVisible(video);
    m_playBtnWidget->setBtnScreenEnable(video);
    ResizeWIndow();
    // Called directly because a window that keeps its size gets no resize event, though the new
    // clip may have another aspect ratio.
    if (!m_videoWidget->isFullScreen())
        ResizeVideoWindow();
    // The frame callback is in place before playing starts, so that the first frame already has
    // somewhere to go.
    InitPlayerView();
    if (!StartPlay())
        return;
    // Mute outlasts a change of clip: m_isMute decides here, while m_volume keeps the level to
    // return to.
    Player_SetAudioVolume(m_player, m_isMute ? 0u : unsigned(m_volume));
    m_playBtnWidget->VideoBeginPlay(true);
}

void QVideoPlayerWidget::InitPlayerView()
{
    Player_SetVideoFrameHandle(m_player, &VideoFrameLoops, this);
    Player_EnableVideoCropBorder(m_player, 1);
}

void QVideoPlayerWidget::ResizeWIndow()
{
    if (!m_player)
        return;
    // The 2 extra pixels are the ones ResizeVideoWindow() takes off the width again.
    int W = Player_GetVideoWidth(m_player) + 2;
    int H = Player_GetVideoHeight(m_player) + 100;
    const QSize area = desktopArea();
    const int DW = area.width(), AH = area.height();
    // A small clip would make the bar's buttons overlap: the form's size is
    // the least, and the picture is fitted into it.
    W = std::max(std::min(W, DW - 304), kFormWidth);
    // On a desktop 1920 wide with 1040 available, a 1920x1080 clip asks for 1922x1180 and is cut
    // to 1616x840, if the form's own size is smaller, then centred at (152, 100).
    H = std::max(std::min(H, AH - 200), kFormHeight);
    setGeometry((DW - W) / 2, (AH - H) / 2, W, H);
}

void QVideoPlayerWidget::ResizeVideoWindow()
{
    if (!m_player)
        return;
    // The area gets its geometry before the video size, because setVideoSize() fits the picture
    // into the area's current width and height.
    m_videoWidget->setGeometry(0, 0, width() - 2, height() - m_playBtnWidget->height());
    m_videoWidget->setVideoSize(Player_GetVideoWidth(m_player), Player_GetVideoHeight(m_player));
}

bool QVideoPlayerWidget::StartPlay()
{
    // Callers make sure that m_player is not null.
    if (!Player_Play(m_player)) {
        m_state = 5;
        qCWarning(lcVideoPlayer) << "error :---------Play Fail--------";
        // The bar turned to its pause look when play was clicked.
        m_playBtnWidget->VideoBeginPlay(false);
        return false;
    }
    m_state = 1;
    // Each state has its own timer: the position is polled every 500 ms while playing, and the
    // picture is asked for every 50 ms while paused.
    m_screenTimer->stop();
    m_timeTimer->start(kTimePollMs);
    return true;
}

bool QVideoPlayerWidget::StartPause()
{
    if (!Player_Pause(m_player)) {
        qCWarning(lcVideoPlayer) << "error :---------Pause Fail--------";
        // The click has already turned the bar to its play look. A clip that is still in state 1
        // gets the pause button back.
        m_playBtnWidget->VideoBeginPlay(m_state == 1);
        return false;
    }
    m_state = 2;
    m_screenTimer->start(kScreenPollMs);
    m_timeTimer->stop();
    return true;
}

void QVideoPlayerWidget::OnBtnPause()
{
    if (m_player)
        StartPause();
}

void QVideoPlayerWidget::OnBtnPlay()
{
    if (!m_player)
        return;
    if (!Player_HasVideo(m_player))
        m_playBtnWidget->VideoFinished();
    if (Player_IsCompleted(m_player))
        Player_Stop(m_player);
    if (!StartPlay())
        return;
    // ShowStopped() hid the picture and disabled the screen buttons when the clip ended; playing
    // it again undoes both.
    m_videoWidget->show();
    m_playBtnWidget->setBtnScreenEnable(true);
    m_playBtnWidget->setProcessEnabledChange(true);
}

void QVideoPlayerWidget::VideoWidgetPress()
{
    if (!m_player)
        return;
    // A click on the picture does not pass through the bar, so the bar's look is set here after a
    // success. Any state other than playing leads to an attempt to play.
    if (m_state == 1) {
        if (StartPause())
            m_playBtnWidget->VideoBeginPlay(false);
        return;
    }
    if (StartPlay())
        m_playBtnWidget->VideoBeginPlay(true);
}

void QVideoPlayerWidget::OnBtnBack()
{
    if (!m_player || (m_state != 1 && m_state != 2))
        return;
    const uint64_t t = Player_GetPlayTime(m_player);
    // The times are unsigned, so going below zero would wrap to a huge value. At 3 s the step back
    // lands at 0, at 12 s it lands at 7 s.
    Player_Seek(m_player, t <= kStepUs ? 0 : t - kStepUs);
}

void QVideoPlayerWidget::OnBtnFast()
{
    if (!m_player || (m_state != 1 && m_state != 2))
        return;
    const uint64_t d = Player_GetDuration(m_player);
    const uint64_t t = Player_GetPlayTime(m_player);
    // The last second is the limit; a clip shorter than a second has none to
    // step into, and "duration less a second" would wrap around.
    if (d < 1000000)
        return;
    // In a 60 s clip a step from 57 s would reach 62 s and is held at 59 s.
    Player_Seek(m_player, std::min(t + kStepUs, d - 1000000));
}

void QVideoPlayerWidget::ProgressValueChange(double fraction)
{
    // NaN would pass through the clamp below, and converting it to an integer is undefined, so it
    // is turned away first. With valid input, 0.25 of an 80 s clip seeks to 20 s.
    if (!m_player || !std::isfinite(fraction))
        return;
    fraction = std::min(std::max(fraction, 0.0), 1.0);
    Player_Seek(m_player, uint64_t(fraction * double(Player_GetDuration(m_player))));
}

void QVideoPlayerWidget::OnBtnVolume(bool flag)
{
    if (!m_player)
        return;
    // Muting leaves m_volume alone, so unmuting brings back the earlier level in both the player
    // and the slider.
    m_isMute = flag;
    Player_SetAudioVolume(m_player, m_isMute ? 0u : unsigned(m_volume));
    m_playBtnWidget->setVolume(m_isMute ? 0.0 : double(m_volume));
}

void QVideoPlayerWidget::VolumeValueChange(double fraction)
{
    if (!std::isfinite(fraction))
        return;
    // The fraction is cut to a whole percent: 0.756 becomes 75. While muted the new level is only
    // remembered, and OnBtnVolume() applies it on unmuting.
    m_volume = int(std::min(std::max(fraction, 0.0), 1.0) * 100);
    if (!m_playBtnWidget->IsMute() && m_player)
        Player_SetAudioVolume(m_player, unsigned(m_volume));
}

QString QVideoPlayerWidget::TimeText(unsigned long long playMs, unsigned long long durationMs)
{
    if (durationMs == 0)
        return QString();
    // The clip's length decides for both halves whether hours are shown, so they have the same
    // form: 65000 of 3725000 ms gives "00:01:05 / 01:02:05", and 5000 of 90000 ms gives "00:05 /
    // 01:30".
    const bool hours = durationMs / 1000 / 60 / 60 != 0;
    auto format = [hours](unsigned long long ms) {
        const unsigned long long s = ms / 1000;
        QString text = twoDigits((s / 60) % 60) + QLatin1Char(':') + twoDigits(s % 60);
        return hours ? twoDigits(s / 60 / 60) + QLatin1Char(':') + text : text;
    };
    return format(playMs) + QStringLiteral(" / ") + format(durationMs);
}

void QVideoPlayerWidget::UpdateTime()
{
    if (!m_player)
        return;
    // The end of the clip is noticed only by this poll, so up to about half a second late. State 3
    // then keeps the back and forward steps from seeking.
    if (Player_IsCompleted(m_player)) {
        m_state = 3;
        showNormal();
        hide();
        qCInfo(lcVideoPlayer) << "paly__finish---";
        m_timeTimer->stop();
        m_playBtnWidget->VideoFinished();
        m_screenTimer->stop();
        if (m_videoWidget->isFullScreen())
            LeaveFullScreen();
        ShowStopped();
        return;
    }
    const unsigned long long durMs = Player_GetDuration(m_player) / 1000;
    const unsigned long long playMs = Player_GetPlayTime(m_player) / 1000;
    if (playMs == 0)
        return;
    // A file that reports no duration shows no progress rather than a
    // division by zero.
    m_playBtnWidget->setProcessValue(durMs ? double(playMs) / double(durMs) : 0.0);
    // Set after the progress value, which may hide the label and reset its text. Without a
    // duration the text is empty.
    m_playBtnWidget->setTimeLabel(TimeText(playMs, durMs));
}

void QVideoPlayerWidget::UpdataScreen()
{
    if (m_player && Player_HasVideo(m_player) && !Player_IsCompleted(m_player))
        Player_ShowVideoFrame(m_player);
}

void QVideoPlayerWidget::OnBtnFullScreen()
{
    if (m_videoWidget->isHidden())
        return;
    // The picture area's own flag decides the direction, and window and picture switch together.
    // In full screen the bar becomes a hidden window of its own, which mouseMoveEvent() brings up.
    if (m_videoWidget->isFullScreen()) {
        showNormal();
        m_videoWidget->showNormal();
        m_playBtnWidget->setDialogWindow(false);
        m_playBtnWidget->show();
    } else {
        showFullScreen();
        m_videoWidget->showFullScreen();
        m_playBtnWidget->setDialogWindow(true);
        m_playBtnWidget->hide();
    }
}

void QVideoPlayerWidget::LeaveFullScreen()
{
    m_videoWidget->showNormal();
    showNormal();
    m_playBtnWidget->setDialogWindow(false);
    // No click flips the bar's pair of screen buttons on this path, so it is done by hand.
    m_playBtnWidget->OnBtnFullScreen();
    m_playBtnWidget->show();
}

void QVideoPlayerWidget::repondFullScreen()
{
    m_playBtnWidget->OnBtnFullScreen();
    // Goes by the mode the picture area is already in and brings the window and the bar into line
    // with it; the picture itself is not switched here.
    if (m_videoWidget->isFullScreen()) {
        showFullScreen();
        m_playBtnWidget->setDialogWindow(true);
        m_playBtnWidget->hide();
    } else {
        showNormal();
        m_playBtnWidget->setDialogWindow(false);
        m_playBtnWidget->show();
    }
}

void QVideoPlayerWidget::ShowPlayBtn(bool show)
{
    m_playBtnWidget->setVisible(show);
}

void QVideoPlayerWidget::SlotOnBtnClose()
{
    if (!m_player || (!Player_HasVideo(m_player) && !Player_HasAudio(m_player)))
        return;
    // A failed stop returns before anything has changed, so state, timers and bar still match the
    // clip.
    if (!Player_Stop(m_player)) {
        qCWarning(lcVideoPlayer) << "error :---------Stop Fail--------";
        return;
    }
    m_state = 4;
    m_playBtnWidget->VideoFinished();
    m_timeTimer->stop();
    m_screenTimer->stop();
    if (m_videoWidget->isFullScreen())
        LeaveFullScreen();
    // Has to follow LeaveFullScreen(): once the screen buttons are disabled, the bar ignores the
    // flip made there.
    ShowStopped();
    Player_Close(m_player);
    // After a click on the close button this leads to closeEvent(), which calls this method again.
    // When closeEvent() came first, the window is already closing and Qt does not start over.
    close();
}

void QVideoPlayerWidget::SlotOnBtnMax()
{
    // Saved before the window grows, so that SlotOnBtnNormal() can restore it. The window is
    // enlarged by geometry alone and never enters Qt's maximized state.
    m_normalGeometry = geometry();
    const QSize area = desktopArea();
    setGeometry(0, 0, area.width(), area.height());
    m_btnMax->hide();
    m_btnNormal->show();
    ResizeVideoWindow();
}

void QVideoPlayerWidget::SlotOnBtnNormal()
{
    setGeometry(m_normalGeometry);
    m_btnMax->show();
    m_btnNormal->hide();
    ResizeVideoWindow();
}

void QVideoPlayerWidget::SlotOnBtnMin()
{
    showMinimized();
}

unsigned QVideoPlayerWidget::DrawVideoFrame(void* frame)
{
    Frame_GetVideoFormat(frame);
    const int w = Frame_GetVideoWidth(frame);
    const int h = Frame_GetVideoHeight(frame);
    const int stride = Frame_GetVideoStride0(frame);
    unsigned char* data = Frame_GetVideoData0(frame);
    // A negative value would become a huge unsigned one in the casts below. Such a frame is
    // dropped, with the same return value as a drawn one.
    if (w < 0 || h < 0 || stride < 0)
        return 1;
    m_videoWidget->showImage(data, uint(w), uint(h), uint(stride));
    return 1;
}

void QVideoPlayerWidget::paintEvent(QPaintEvent* e)
{
    const int barHeight = m_playBtnWidget->height();
    m_playBtnWidget->setGeometry(0, height() - barHeight, width(), barHeight);
    const int closeW = m_btnClose->width(), maxW = m_btnMax->width(), minW = m_btnMin->width();
    m_btnClose->move(width() - closeW - 5, 2);
    m_btnMax->move(width() - closeW - maxW - 5, 2);
    // The maximize and normal buttons share one place, since only one of them is shown at a time.
    m_btnNormal->move(width() - closeW - maxW - 5, 2);
    m_btnMin->move(width() - closeW - maxW - minW - 5, 2);
    m_labNotPlayable->setGeometry(0, 0, width(), height() - barHeight);
    QWidget::paintEvent(e);
}

void QVideoPlayerWidget::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    m_pressPos = e->pos();
}

void QVideoPlayerWidget::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    // Only a release on the very pixel of the press, above the bar, counts as a click; a drag
    // across the picture does not pause it.
    if (e->pos() == m_pressPos && e->pos().y() < height() - m_playBtnWidget->height())
        VideoWidgetPress();
}

void QVideoPlayerWidget::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    // In full screen the bar shows only while the pointer is in the strip it covers: with a bar 90
    // high on a screen of 1080, below y = 990. Mouse tracking delivers these moves without a
    // pressed button.
    if (m_videoWidget->isFullScreen())
        m_playBtnWidget->setVisible(e->pos().y() > height() - m_playBtnWidget->height());
    else
        m_playBtnWidget->show();
}

void QVideoPlayerWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    QWidget::mouseDoubleClickEvent(e);
}

void QVideoPlayerWidget::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    // Closing by the window system thus stops the clip in the same way as the close button.
    if (e->isAccepted())
        SlotOnBtnClose();
}

void QVideoPlayerWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The pair of screen buttons shows the state the window ends up in: set
    // once the event that caused the resize (a click on one of them) is done.
    QTimer::singleShot(0, this, [this] { m_playBtnWidget->setFullScreenLook(m_videoWidget->isFullScreen()); });
    QScreen* screen = QGuiApplication::primaryScreen();
    // A window as large as the whole desktop is taken for full screen, where the bar stays hidden
    // until the pointer reaches it.
    m_playBtnWidget->setHidden(screen && size() == screen->virtualGeometry().size());
    ResizeVideoWindow();
    const int barHeight = m_playBtnWidget->height();
    m_playBtnWidget->setGeometry(0, height() - barHeight, width() - 4, barHeight);
}
