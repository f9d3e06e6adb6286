#pragma once
// A picture from outside the program (a contact's photo bytes, a chat's
// photo file) decoded only after what the decode will cost has been bounded
// against a limit.
//
// Only the formats chats and address books hold are accepted: JPEG, PNG,
// GIF, BMP and WebP, told by the content, never by a file name; anything
// else (ICO, XPM, TIFF, ...) is refused. Before the image reader sees a
// byte, a walk of our own reads the file's structure: every chunk, segment
// or block must lie within the file, and the size decoded is taken from the
// headers the decoder itself follows (a PNG's IHDR, a JPEG's frame header,
// a GIF's logical screen, a BMP's info header, a WebP's VP8, VP8L or VP8X
// header). The walk gives the decode's memory, not only its pixels:
// - a decoded image takes 4 bytes a pixel, 8 at a PNG depth of 16 bits;
// - the decode holds two such images at once (the decoded one and its
//   converted or scaled copy), a GIF or an animated WebP three (its canvas
//   or backing store as well);
// - a JPEG also holds the markers the reader keeps, and a progressive or
//   multi-scan one the coefficients of the whole picture;
// - a PNG's text chunks (tEXt, iTXt, zTXt, counted inflated) cost 8 bytes
//   a byte of text;
// - a WebP is read whole, and a lossy one with alpha keeps its alpha plane;
// - the decoder's own state is allowed 16 MiB.
// A picture whose size or memory is beyond the limit is refused; one that
// passes decodes within `PictureLimit::maxBytes`. The image reader's own
// size must agree with the walk's (for a GIF, which Qt decodes as its
// screen, its reported first frame is not compared).
//
// A file that is not a regular file (a FIFO, a device) is refused without
// blocking. Not thread-safe; one object per picture. Nothing is written
// anywhere.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// The most memory a picture's decode may take unless a caller says less.
constexpr qint64 kMaxDecodeBytes = 300ll * 1000 * 1000;

// The largest picture a caller decodes.
struct PictureLimit {
    qint64 maxPixels;
    int maxSide;
    // The most memory the decode may take, in bytes.
    qint64 maxBytes = kMaxDecodeBytes;
    // True for a non-empty size within both bounds of pixels and side.
    bool allows(QSize size) const;
};

class CheckedPicture {
public:
    // The picture in the file at `path`.
    CheckedPicture(const QString& path, PictureLimit limit);
    // The picture in `bytes`, which are read in place and must outlive the
    // object.
    CheckedPicture(const QByteArray& bytes, PictureLimit limit);
    ~CheckedPicture();
    CheckedPicture(const CheckedPicture&) = delete;
    CheckedPicture& operator=(const CheckedPicture&) = delete;

    // The size the picture decodes at; an empty size when the content is
    // none of the formats above, when its structure runs past its end or is
    // not what the decoder reads, when the header gives an empty size, or
    // when the size or the decode's memory is beyond the limit. No pixel
    // has been decoded yet.
    QSize size() const { return m_size; }
    // The content's format: "png", "jpeg", "gif", "bmp" or "webp"; empty
    // when size() is empty.
    QByteArray format() const { return m_format; }
    // The most memory the decode at size() takes, within the limit's
    // maxBytes; 0 when size() is empty.
    qint64 decodeBytes() const { return m_decodeBytes; }
    // Decodes the picture once, scaled to `scaled` when that is not empty.
    // A null image when size() is empty, when the pixels do not decode, or
    // when a copy at `scaled` would take the decode beyond the limit's
    // maxBytes.
    QImage read(QSize scaled = QSize());

private:
    void check(PictureLimit limit);

    std::unique_ptr<QIODevice> m_device;
    QImageReader m_reader;
    QSize m_size;
    QByteArray m_format;
    qint64 m_decodeBytes = 0;
    qint64 m_maxBytes = 0;
    int m_bytesPerPixel = 0;
};
