#pragma once
// The player window's video area: black, holding the picture at the video's
// aspect ratio, centred, and passing frames down to the OpenGL view.
#include "ui_PlayMediaWidget.h"

#include <QWidget>

class PlayMediaWidget : public QWidget, public Ui::PlayMediaWidget {
public:
    explicit PlayMediaWidget(QWidget* parent = nullptr);

    // Records the video's size and fits the picture into the area; a width or
    // height below 1 changes nothing.
    void setVideoSize(int w, int h);
    // The base's operation, then a refit with the last video size. As a child
    // widget the full-screen state is only the flag isFullScreen() reports;
    // it is kept here, since a geometry change clears the base's own.
    void showNormal();
    void showFullScreen();
    bool isFullScreen() const { return m_fullScreen; }
    QRect getVideoRect() const;
    // Any thread: forwarded to the view, which copies the pixels.
    void showImage(uchar* data, uint w, uint h, uint stride);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    bool m_fullScreen = false;
};
