#pragma once
// The picture slider of the player's control bar: a track picture stretched
// across it, a fill picture whose length follows the position and an optional
// draggable handle drawn from a four-frame strip. A position chosen with the
// mouse is reported as a fraction 0..1 of the usable width; setValue shows a
// value of the range (0 to 100 unless set otherwise).
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>

// The slider's handle: a push button drawn from a four-frame strip
// (0 normal, 1 hover, 2 pressed, 3 disabled) that reports drags to the slider.
class QSliderCtrlBtn : public QPushButton {
    Q_OBJECT
public:
    explicit QSliderCtrlBtn(QWidget* parent = nullptr);

    // Loads the strip and resizes the button to one frame; true also when the
    // file did not load.
    bool setBtnImage(QString path);
    void setStatePress();
    void setStateNormal();
    bool getMove() const { return m_state == 2; }
    int state() const { return m_state; }

signals:
    // While pressed: every move, with the pointer's x within the button at the
    // press.
    void mouseMove(QMouseEvent* e, int x);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setState(int state);

    int m_pressX = 0;
    std::unique_ptr<QImage> m_image;
    int m_state = 0;
};

class qSliderCtrl : public QWidget {
    Q_OBJECT
public:
    explicit qSliderCtrl(QWidget* parent = nullptr);

    // Each returns true, also when the file did not load.
    bool setBottomImage(QString path);  // track; resizes to its width x max(height, 10)
    bool setTopImage(QString path);     // fill
    bool setBtnImage(QString path);     // creates the handle (once; later calls change its picture)

    void setValue(float v);
    void setValueRange(long long min, long long max);
    float getValue() const;
    void setWidth(int width);
    void setBtnHide();
    void setCircle(bool on) { m_capMode = on; }
    void setCircleLenght(int length) { m_capLength = length; }

    // For tests and the bar: the pixel position (fill length, handle place).
    int position() const { return m_position; }
    QSliderCtrlBtn* handle() const { return m_handle; }

    // The fraction reported for a pixel position: position / (width - handle
    // width), and 0 when there is no usable width.
    double fractionOf(int position) const;

signals:
    void sendProgressValue(double fraction);

public slots:
    void btnMouseMove(QMouseEvent* e, int x);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int halfHandle() const { return m_handleWidth / 2; }
    void moveHandle(int x);
    void report();

    std::unique_ptr<QPixmap> m_track;
    std::unique_ptr<QPixmap> m_fill;
    int m_trackWidth = 0;
    int m_trackHeight = 0;
    QSliderCtrlBtn* m_handle = nullptr;
    int m_position = 0;
    long long m_min = 0;
    long long m_max = 100;
    float m_valuePosition = 0;
    int m_handleTop = 0;
    int m_handleWidth = 0;
    bool m_hideHandle = false;
    bool m_capMode = false;
    int m_capLength = 5;
};
