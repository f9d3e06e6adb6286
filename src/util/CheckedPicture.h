#pragma once
// A picture from outside the program (a contact's photo bytes, a chat's
// photo file) decoded only after its size has been checked against a limit.
//
// The size checked is the size the decoder will make, read from the header
// alone: the size the image reader reports, and for a GIF also its logical
// screen, which Qt's GIF reader decodes whole while it reports only the first
// frame's size. The format is told by the content, never by a file name. A
// file that is not a regular file (a FIFO, a device) is refused without
// blocking.
//
// Not thread-safe; one object per picture. Nothing is written anywhere.
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

// The largest picture a caller decodes.
struct PictureLimit {
    qint64 maxPixels;
    int maxSide;
    // True for a non-empty size within both bounds.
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

    // The size the picture decodes at; an empty size when the content is no
    // picture the reader knows, when the header gives an empty size, or when
    // the size is beyond the limit. No pixel has been decoded yet.
    QSize size() const { return m_size; }
    // The content's format as the reader names it ("png", "jpeg", "gif",
    // ...); empty when size() is empty.
    QByteArray format() const { return m_format; }
    // Decodes the picture once, scaled to `scaled` when that is not empty.
    // A null image when size() is empty or the pixels do not decode.
    QImage read(QSize scaled = QSize());

private:
    void check(PictureLimit limit);

    std::unique_ptr<QIODevice> m_device;
    QImageReader m_reader;
    QSize m_size;
    QByteArray m_format;
};
