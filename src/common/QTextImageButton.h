#pragma once
// A four-frame strip button (see ImageStripButton) that can also draw a text
// over its picture (bold, 14 pixels, white, centred in the text rectangle)
// once text drawing is switched on. The push button's own text stays empty.
#include "src/common/ImageStripButton.h"

#include <QPoint>
#include <QRect>

class QTextImageButton : public ImageStripButton {
    Q_OBJECT
public:
    explicit QTextImageButton(QWidget* parent = nullptr);

    // Loads the strip at `path`, fixes the button's size to one frame and
    // makes the text rectangle the button's rectangle. Returns true also when
    // the file did not load: the button is then 0 x 0 and takes no room.
    bool setBtnImage(QString path);
    // Stores the text to draw and schedules a repaint. Hides the push
    // button's own setText on purpose: forms call this one.
    void setText(QString text);
    void setShowText(bool show);
    void setTextRect(QRect rect);
    // Moves the text rectangle's top-left corner to (x, y); its bottom-right
    // corner stays.
    void setTextPOS(int x, int y);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString m_text;
    QRect m_textRect;
    QPoint m_textPos;
    bool m_showText = false;
};
