/*
 * Sizes a button to one frame of its picture strip once that loads.
 */
#include "src/common/QImageButton.h"

QImageButton::QImageButton(QWidget* parent)
    : ImageStripButton(parent)
{
}

bool QImageButton::setBtnImage(QString path)
{
    const QSize frame = loadStrip(path);
    if (!stripLoaded())
        return false;
    setFixedSize(frame);
    return true;
}
