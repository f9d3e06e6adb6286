#pragma once
// The video area's only child: a container that holds the OpenGL frame view
// over its whole rectangle and passes frames to it.
#include <QWidget>

class QOpenGLVideoView;

class QVideoShowWidget : public QWidget {
public:
    explicit QVideoShowWidget(QWidget* parent = nullptr);

    // Any thread; the view copies the pixels before returning.
    void showImage(uchar* data, uint w, uint h, uint stride);
    QOpenGLVideoView* view() const { return m_view; }

private:
    QOpenGLVideoView* m_view;
};
