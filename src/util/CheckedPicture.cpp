#include "src/util/CheckedPicture.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file opened for reading when it is a regular file. The open does not
// wait for a writer, as a plain open of a FIFO would.
std::unique_ptr<QIODevice> OpenRegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

unsigned Le16(const QByteArray& bytes, int at)
{
    return unsigned(uchar(bytes[at])) | unsigned(uchar(bytes[at + 1])) << 8;
}

} // namespace

bool PictureLimit::allows(QSize size) const
{
    return !size.isEmpty() && size.width() <= maxSide && size.height() <= maxSide
           && qint64(size.width()) * size.height() <= maxPixels;
}

CheckedPicture::CheckedPicture(const QString& path, PictureLimit limit) : m_device(OpenRegularFile(path))
{
    check(limit);
}

CheckedPicture::CheckedPicture(const QByteArray& bytes, PictureLimit limit)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    if (buffer->open(QIODevice::ReadOnly))
        m_device = std::move(buffer);
    check(limit);
}

CheckedPicture::~CheckedPicture() = default;

void CheckedPicture::check(PictureLimit limit)
{
    if (!m_device)
        return;
    // Read before the reader takes the device, while it is at its start.
    const QByteArray head = m_device->peek(10);
    m_reader.setDevice(m_device.get());
    if (!m_reader.canRead())
        return;
    const QByteArray format = m_reader.format();
    QSize size = m_reader.size();
    if (!limit.allows(size))
        return;
    if (format == "gif") {
        // The logical screen: width and height after the six-byte signature.
        // A side of 0 there leaves the frame's side in its place.
        if (head.size() < 10)
            return;
        size = QSize(std::max<int>(size.width(), Le16(head, 6)), std::max<int>(size.height(), Le16(head, 8)));
        if (!limit.allows(size))
            return;
    }
    m_size = size;
    m_format = format;
}

QImage CheckedPicture::read(QSize scaled)
{
    if (m_size.isEmpty())
        return QImage();
    if (!scaled.isEmpty())
        m_reader.setScaledSize(scaled);
    return m_reader.read();
}
