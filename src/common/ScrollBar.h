#pragma once
// The flat vertical scroll bar of the program's scroll areas: a light grey
// track and a grey-green handle, no arrows. The two pictures are kept for the
// callers that hand them in but are not drawn. Range, value and mouse and
// wheel handling are QScrollBar's.
#include <QPixmap>
#include <QScrollBar>
#include <QString>

class ScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit ScrollBar(QWidget* parent = nullptr);
    ~ScrollBar() override;

    void setImageBackground(QString path);
    void setImageTop(QString path);

    // The least height of the drawn handle in a bar of 60 pixels or more: on
    // a long page its share of the track would be a pixel or less.
    static constexpr int kLeastHandleHeight = 20;

    // The handle's drawn rectangle in a bar of `width` x `height`: top at
    // value / (maximum + pageStep) of the height, height pageStep / (maximum
    // + pageStep), truncated; empty when maximum + pageStep is 0. A handle
    // that would be lower than the least height, the smaller of
    // kLeastHandleHeight and a third of the bar (truncated), gets that height
    // and its top at value / maximum of the rest of the track, truncated, so
    // it still runs from top to bottom. A handle of a third of the bar or
    // more is never lower than the least height, so it keeps the formula
    // whatever the bar's height.
    static QRect handleRect(int value, int maximum, int pageStep, int width, int height);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap m_background;
    QPixmap m_top;
};
