#pragma once
// The common base of the skinned push buttons: a button drawn from one
// picture strip of four equal frames side by side (0 normal, 1 hover,
// 2 pressed, 3 disabled) and nothing else, so no bevel, focus frame or text of
// the platform style shows. The frame follows the pointer and the enabled
// flag; a change of frame repaints at once. Every event still reaches the
// push button's own handling, so clicked() and the other signals work as
// usual. A strip that does not load is a null picture: nothing is drawn and
// the button still reacts to the mouse.
#include <QImage>
#include <QPushButton>
#include <QString>

class ImageStripButton : public QPushButton {
public:
    enum Frame { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

protected:
    explicit ImageStripButton(QWidget* parent);

    // Replaces the strip by the file at `path` and returns the size of one
    // frame (width / 4 rounded down, height): 0 x 0 when it does not load.
    QSize loadStrip(const QString& path);
    bool stripLoaded() const { return !m_strip.isNull() && m_strip.width() != 0; }

    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // Draws the current frame at (0, 0), the button's width being the frame
    // width; the base's own painting is never called.
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Shows `frame` on an enabled button (repainting when it changes); a
    // disabled one falls back to frame 3 without a repaint.
    void showFrame(int frame);

    QImage m_strip;
    int m_state = Normal;
};
