#pragma once
// A small GIF89a writer: one global palette, LZW-compressed frames, a delay
// per frame and the NETSCAPE2.0 looping block. Qt reads GIF but cannot write
// it, so the animations of the program are encoded here.

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QVector>

namespace pictures {

// Frames already reduced to palette indices, all of one size.
struct IndexedAnimation {
    int width = 0;
    int height = 0;
    QVector<QRgb> palette;            // 1..256 opaque colours
    QVector<QByteArray> frames;       // width * height indices each, row by row
    QVector<int> delaysCs;            // per frame, in hundredths of a second
    int loops = 0;                    // 0 = loop for ever
};

// Encodes the animation. Returns an empty array when the input is
// inconsistent (no frames, a frame of the wrong length, an index outside the
// palette, more than 256 colours, a size outside 1..65535).
QByteArray encodeGif(const IndexedAnimation& animation);

// Reduces opaque frames of one size to a shared palette of at most 256
// colours (exact when the frames hold no more; otherwise the most frequent
// colours, every other colour mapped to its nearest) and encodes them.
// Deterministic: the same frames give the same bytes.
QByteArray encodeGif(const QVector<QImage>& frames, const QVector<int>& delaysCs, int loops = 0);

}  // namespace pictures
