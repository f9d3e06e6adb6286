#pragma once
// A grip for resizing a frameless window: it shows one picture, takes the
// diagonal resize cursor while the pointer is over it and, while dragged,
// reports with emitResize the screen position to which its anchor point (x =
// width / 4, y = height) has been dragged. It resizes nothing itself.
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class ResizeWidget : public QWidget {
    Q_OBJECT
public:
    explicit ResizeWidget(QWidget* parent = nullptr);

signals:
    void emitResize(int x, int y);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_pressed = false;
    QPixmap m_pixmap;
    QPoint m_offset;
};
