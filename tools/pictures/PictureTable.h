#pragma once
// The one list of the program's pictures: every file under Resources/image
// with its size and kind, and the function that draws it. The build draws the
// whole list (tools/pictures), the tests walk it, and the program loads the
// files by these names.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <vector>

namespace pictures {

enum class PictureKind {
    Still,      // one picture
    Strip,      // four frames side by side: normal, hover, pressed, disabled
    Animation,  // a GIF of `frames` frames, `delayCs` hundredths of a second each
};

// Draws one frame into `area`: the strip frame of a state (0..3), the
// animation frame, or the whole still picture (frame 0). The painter starts
// on a transparent picture, clipped to the area.
using DrawFn = void (*)(QPainter& p, const QRect& area, int frame);

struct PictureEntry {
    const char* path;  // relative to Resources/image, '/' separated
    int width;
    int height;
    PictureKind kind;
    int frames;        // 4 for strips, the frame count for animations, 1 otherwise
    int delayCs;       // animations only
    DrawFn draw;
};

const std::vector<PictureEntry>& pictureTable();

QString kindName(PictureKind kind);

// The finished picture: a still, the whole strip, or one animation frame.
QImage renderFrame(const PictureEntry& entry, int frame);

// Writes the picture under `imageDir` (creating sub-folders). False with a
// reason in *error when it cannot be written.
bool writePicture(const PictureEntry& entry, const QString& imageDir, QString* error);

// All pictures side by side on a grey ground, names under them (animations
// show their frames), to look the set over.
QImage contactSheet();

// The table as tab-separated lines: path, width, height, kind, frames.
QString tableAsTsv();

}  // namespace pictures
