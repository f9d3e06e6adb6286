#pragma once
// The one player window of the process. It owns one player of the media
// layer and drives it: opens a file, sizes and centres itself on the video,
// plays, pauses, seeks by 5 s and by the progress slider, sets the volume,
// polls the play time every 500 ms for the slider and the time label, and
// enters and leaves full screen. Decoded frames come back through the frame
// callback and go to the video area, which draws them with OpenGL.
//
// Playback states (state()): 0 idle, 1 playing, 2 paused, 3 completed,
// 4 stopped or failed to open, 5 play failed.
//
// The window is never made smaller than its form (kFormWidth x kFormHeight);
// the picture is fitted and centred in it. A file that cannot be opened shows
// the sentence "This video cannot be played." in the picture's place until
// the next file opens. After a play or pause the bar shows the state the
// player is in, also when the player refused.
#include "ui_QVideoPlayerWidget.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

class QTimer;

class QVideoPlayerWidget : public QWidget, public Ui::QVideoPlayerWidget {
    Q_OBJECT
public:
    // The one window, made on the first call (no parent). At the
    // application's quit its player is stopped and released.
    static QVideoPlayerWidget* GetPlayer();

    // The size of the window's form: the least size the window is given.
    static constexpr int kFormWidth = 604;
    static constexpr int kFormHeight = 414;

    // Opens and plays the file; a failed open leaves the window stopped
    // (state 4). The caller shows the window afterwards.
    void PlayVideoFile(const QString& path);
    void SetVideoTitle(QString title);

    int state() const { return m_state; }
    int volume() const { return m_volume; }
    bool isMute() const { return m_isMute; }
    QTimer* timeTimer() const { return m_timeTimer; }
    QTimer* screenTimer() const { return m_screenTimer; }
    // Stops decoding and releases the player; every later call does nothing.
    void ReleasePlayer();

    // The time label's text for a play time and a duration in milliseconds:
    // "mm:ss / mm:ss", or "hh:mm:ss / hh:mm:ss" when the duration holds an
    // hour; empty when the duration is 0.
    static QString TimeText(unsigned long long playMs, unsigned long long durationMs);

    // Frame path, on whatever thread the layer delivers frames.
    unsigned DrawVideoFrame(void* frame);

public slots:
    void SlotOnBtnClose();
    void SlotOnBtnMax();
    void SlotOnBtnMin();
    void SlotOnBtnNormal();
    void OnBtnBack();
    void OnBtnFast();
    void UpdateTime();
    void UpdataScreen();
    void OnBtnFullScreen();
    void OnBtnPause();
    void OnBtnPlay();
    void OnBtnVolume(bool flag);
    void ProgressValueChange(double fraction);
    void VolumeValueChange(double fraction);
    void ShowPlayBtn(bool show);
    void repondFullScreen();
    void VideoWidgetPress();

protected:
    explicit QVideoPlayerWidget(QWidget* parent = nullptr);
    ~QVideoPlayerWidget() override;

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void InitPlayer();
    void InitButton();
    void InitConnect();
    void InitPlayerView();
    void ResizeWIndow();
    void ResizeVideoWindow();
    void LeaveFullScreen();
    // Play or pause with the state and timers that follow a success; a
    // failure is logged (play: state 5; pause: nothing changes).
    bool StartPlay();
    bool StartPause();
    // The common end of a failed open, the end of the file and a close.
    void ShowStopped();

    QRect m_normalGeometry;
    void* m_player = nullptr;
    QTimer* m_timeTimer = nullptr;
    QTimer* m_screenTimer = nullptr;
    int m_volume = 50;
    int m_state = 0;
    bool m_isMute = false;
    QPoint m_pressPos;

    static bool s_hasInstall;
    static QVideoPlayerWidget* s_playerWidget;
};
