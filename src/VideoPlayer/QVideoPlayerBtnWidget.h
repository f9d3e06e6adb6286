#pragma once
// The control bar of the player window: play/pause, back and forward by 5 s,
// mute, full screen, a volume slider, a progress slider along the top edge
// and a time label, over a background picture. It keeps its buttons' look in
// step with the clicks and turns them into signals; the player window sets
// sliders, label and buttons through the operations below. The volume slider
// ends where the screen buttons begin, so each takes the clicks on its own
// pictures.
#include "ui_QVideoPlayerBtnWidget.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

class QVideoPlayerBtnWidget : public QWidget, public Ui::QVideoPlayerBtnWidget {
    Q_OBJECT
public:
    explicit QVideoPlayerBtnWidget(QWidget* parent = nullptr);
    ~QVideoPlayerBtnWidget() override;

    void setVolume(double v);             // 0..100
    void setProcessValue(double d);       // fraction 0..1
    void setTimeLabel(QString text);
    void VideoFinished();
    void VideoBeginPlay(bool playing);
    bool IsMute() const;
    void setBtnScreenEnable(bool enable);
    void setDialogWindow(bool full);
    // While the screen buttons are enabled: the full-screen button shows out
    // of full screen, the normal-screen button in it.
    void setFullScreenLook(bool full);
    void setProcessEnabledChange(bool) {}
    bool getBtnPlayHide() const;
    void setHiddenAbout(bool hide);

signals:
    void emitBtnBack();
    void emitBtnFast();
    void emitBtnFullScreen();
    void emitBtnNextVideo();
    void emitBtnPause();
    void emitBtnPlay();
    void emitBtnVolume(bool muted);
    void emitBtnPreVideo();
    void sendVolumeValue(double fraction);
    void sendProgressValue(double fraction);

public slots:
    void OnBtnPalyOrPause();
    void OnBtnMute();
    void OnBtnFullScreen();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void InitBtn();
    void InitConnect();

    std::unique_ptr<QPixmap> m_background;
};
