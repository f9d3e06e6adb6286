#pragma once
// The plain strip button: a push button drawn from one four-frame picture
// strip (see ImageStripButton) that takes the size of one frame.
#include "src/common/ImageStripButton.h"

class QImageButton : public ImageStripButton {
public:
    explicit QImageButton(QWidget* parent = nullptr);

    // Loads the strip at `path`. When it loads, fixes the button's size to
    // one frame and returns true; otherwise keeps the (null) picture, leaves
    // the size as it was and returns false. Requests no repaint.
    bool setBtnImage(QString path);
};
