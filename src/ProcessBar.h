#pragma once
// A horizontal progress bar drawn from two pictures: a bottom picture for
// the empty track across the whole width and a top picture for the filled
// part. In three-slice drawing each picture is cut into a left cap, a middle
// and a right cap; the caps keep their width and the middle is stretched.
// A whole-number percentage is drawn over a filled part longer than two caps.
#include <QPixmap>
#include <QWidget>

class ProcessBar : public QWidget {
    Q_OBJECT
public:
    explicit ProcessBar(QWidget* parent = nullptr);
    ~ProcessBar() override;

    // Loads the track picture and resizes the bar to its width and to its
    // height, but at least 20 high (the widget's own size limits still apply).
    // A file that does not load gives an empty picture. Always true.
    bool setBottomImage(QString path);
    // Loads the fill picture; no resize. Always true.
    bool setTopImage(QString path);
    void showValueText(bool show);
    void setCircle(bool circle);
    // Turns a value of the range (0 to 100) into the filled length for the
    // bar's width at the time of the call; values beyond the range give an
    // empty or a full bar. Requests a repaint.
    void setValue(float value);

    // The filled length in whole pixels, as the last setValue left it.
    int filledLength() const { return m_length; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bottom;
    QPixmap m_top;
    qint32 m_bottomWidth = 0;
    qint32 m_bottomHeight = 0;
    qint32 m_length = 0;
    qint64 m_min = 0;
    qint64 m_max = 100;
    float m_exact = 0;
    bool m_circle = false;
    qint32 m_capWidth = 12;
    bool m_showText = false;
};
