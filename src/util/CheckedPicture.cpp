#include "src/util/CheckedPicture.h"

#include <QBuffer>
#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the decoder holds besides the images it decodes: libraries, tables,
// row buffers.
constexpr qint64 kDecoderBytes = 16ll << 20;
// Memory a byte of kept text costs: the decoder's copy, the reader's
// strings (two bytes a character) and the description that joins them.
constexpr qint64 kTextCost = 8;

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

unsigned Le16(const QByteArray& b, int at)
{
    return unsigned(uchar(b[at])) | unsigned(uchar(b[at + 1])) << 8;
}

quint32 Le24(const QByteArray& b, int at)
{
    return Le16(b, at) | quint32(uchar(b[at + 2])) << 16;
}

quint32 Le32(const QByteArray& b, int at)
{
    return Le24(b, at) | quint32(uchar(b[at + 3])) << 24;
}

unsigned Be16(const QByteArray& b, int at)
{
    return unsigned(uchar(b[at])) << 8 | unsigned(uchar(b[at + 1]));
}

quint32 Be32(const QByteArray& b, int at)
{
    return quint32(Be16(b, at)) << 16 | Be16(b, at + 2);
}

// The content of the device, read at offsets and never past its end.
class Content {
public:
    explicit Content(QIODevice& device) : m_device(device), m_size(device.size()) {}

    qint64 size() const { return m_size; }
    // True when `count` bytes from `at` lie within the content.
    bool within(qint64 at, qint64 count) const
    {
        return at >= 0 && count >= 0 && at <= m_size && count <= m_size - at;
    }
    // The `count` bytes from `at`; false unless all of them lie within.
    bool read(qint64 at, qint64 count, QByteArray* out)
    {
        if (!within(at, count) || count > std::numeric_limits<int>::max() || !m_device.seek(at))
            return false;
        *out = m_device.read(count);
        return out->size() == count;
    }
    // The byte at `at`, or -1 beyond the end. Bytes are read in windows, so
    // a walk byte by byte stays linear.
    int byte(qint64 at)
    {
        if (at < m_windowAt || at >= m_windowAt + m_window.size()) {
            if (!within(at, 1) || !read(at, std::min<qint64>(kWindow, m_size - at), &m_window)) {
                m_window.clear();
                return -1;
            }
            m_windowAt = at;
        }
        return uchar(m_window[int(at - m_windowAt)]);
    }

private:
    static constexpr qint64 kWindow = 64 * 1024;
    QIODevice& m_device;
    qint64 m_size;
    QByteArray m_window;
    qint64 m_windowAt = 0;
};

// What a walk of the structure found: the size decoded and what the decode
// holds at once (see the header).
struct Walk {
    QByteArray format;
    QSize size;
    int bytesPerPixel = 4;
    int images = 2;
    qint64 extraBytes = 0;
};

// Bytes the zlib stream in `data` from `from` inflates to; -1 when more
// than `room`. Inflating stops there, so the work is bounded by the room.
// A stream that breaks off counts what came out before the break, which is
// all a decoder makes of it too.
qint64 InflatedSize(const QByteArray& data, int from, qint64 room)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return -1;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()) + from);
    z.avail_in = uInt(data.size() - from);
    static constexpr uInt kOut = 64 * 1024;
    QByteArray out(int(kOut), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = kOut;
        const int rc = inflate(&z, Z_NO_FLUSH);
        total += kOut - z.avail_out;
        if (total > room) {
            total = -1;
            break;
        }
        if (rc != Z_OK || z.avail_out != 0)
            break;
    }
    inflateEnd(&z);
    return total;
}

// Bytes of text a PNG text chunk gives the decoder: the chunk, and the
// inflated text of a zTXt or of a compressed iTXt; -1 when more than
// `room`. A chunk without its separators is dropped by the decoder and
// counts its own bytes only.
qint64 PngTextBytes(const QByteArray& type, const QByteArray& data, qint64 room)
{
    qint64 inflated = 0;
    const int keyEnd = data.indexOf('\0');
    if (type == "zTXt" && keyEnd >= 0 && keyEnd + 2 <= data.size()) {
        inflated = InflatedSize(data, keyEnd + 2, room - data.size());
    } else if (type == "iTXt" && keyEnd >= 0 && keyEnd + 3 <= data.size() && data[keyEnd + 1] != '\0') {
        const int languageEnd = data.indexOf('\0', keyEnd + 3);
        const int translatedEnd = languageEnd < 0 ? -1 : data.indexOf('\0', languageEnd + 1);
        if (translatedEnd >= 0)
            inflated = InflatedSize(data, translatedEnd + 1, room - data.size());
    }
    if (inflated < 0 || inflated > room - data.size())
        return -1;
    return data.size() + inflated;
}

bool ValidPngDepth(int colourType, int depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Every chunk up to IEND (or to the end of the file at a chunk's end) lies
// within the file and has a type of four letters; the first is an IHDR of
// 13 bytes that the decoder accepts. Text chunks are read and counted,
// inflated, up to what the memory allows.
bool WalkPng(Content& c, qint64 maxBytes, Walk* walk)
{
    const qint64 textRoom = maxBytes / kTextCost;
    qint64 text = 0;
    bool header = false;
    QByteArray b;
    for (qint64 at = 8; at < c.size();) {
        if (!c.read(at, 8, &b))
            return false;
        const quint32 length = Be32(b, 0);
        const QByteArray type = b.mid(4, 4);
        if (length > 0x7fffffffu || !c.within(at + 8, qint64(length) + 4))
            return false;
        for (char ch : type)
            if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')))
                return false;
        if (!header) {
            if (type != "IHDR" || length != 13 || !c.read(at + 8, 13, &b))
                return false;
            const quint32 w = Be32(b, 0);
            const quint32 h = Be32(b, 4);
            const int depth = uchar(b[8]);
            const int colourType = uchar(b[9]);
            if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu || !ValidPngDepth(colourType, depth)
                || b[10] != '\0' || b[11] != '\0' || uchar(b[12]) > 1)
                return false;
            walk->size = QSize(int(w), int(h));
            walk->bytesPerPixel = depth == 16 ? 8 : 4;
            header = true;
        } else if (type == "IHDR") {
            return false;
        } else if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            if (length > textRoom - text || !c.read(at + 8, length, &b))
                return false;
            const qint64 bytes = PngTextBytes(type, b, textRoom - text);
            if (bytes < 0)
                return false;
            text += bytes;
        } else if (type == "IEND") {
            break;
        }
        at += 12 + qint64(length);
    }
    walk->extraBytes = text * kTextCost;
    return header;
}

// Bytes of coefficients a JPEG decoder keeps for the whole picture when it
// reads more than one scan: 64 of 16 bits a block, each component's blocks
// rounded up to whole MCUs.
qint64 JpegCoefficientBytes(QSize size, const int (&h)[4], const int (&v)[4], int components)
{
    const int hMax = *std::max_element(h, h + components);
    const int vMax = *std::max_element(v, v + components);
    qint64 bytes = 0;
    for (int i = 0; i < components; ++i) {
        const qint64 across = (qint64(size.width()) * h[i] + 8 * hMax - 1) / (8 * hMax);
        const qint64 down = (qint64(size.height()) * v[i] + 8 * vMax - 1) / (8 * vMax);
        bytes += (across + h[i] - 1) / h[i] * h[i] * ((down + v[i] - 1) / v[i] * v[i]) * 128;
    }
    return bytes;
}

// The markers up to the first scan, each segment within the file: one
// frame header of a kind the decoder reads (baseline, extended, progressive,
// or those with arithmetic coding) at 8 bits of 1, 3 or 4 components, then
// the first scan's header. The reader keeps comments and APP1 and APP2
// segments, here and between later scans.
bool WalkJpeg(Content& c, Walk* walk)
{
    bool frame = false;
    bool progressive = false;
    int components = 0;
    int h[4] = {};
    int v[4] = {};
    qint64 kept = 0;
    QByteArray b;
    for (qint64 at = 2;;) {
        if (c.byte(at) != 0xff)
            return false;
        int code;
        do
            code = c.byte(++at);
        while (code == 0xff);
        ++at;
        if (code < 0 || code == 0x00 || code == 0xd8 || code == 0xd9)
            return false;
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd7))
            continue;
        if (!c.read(at, 2, &b))
            return false;
        const int length = int(Be16(b, 0));
        if (length < 2 || !c.within(at, length))
            return false;
        const int size = length - 2;
        const qint64 segment = at + 2;
        at += length;
        if (code == 0xc0 || code == 0xc1 || code == 0xc2 || code == 0xc9 || code == 0xca) {
            if (frame || size < 6 || !c.read(segment, size, &b))
                return false;
            components = uchar(b[5]);
            if (uchar(b[0]) != 8 || (components != 1 && components != 3 && components != 4)
                || size != 6 + 3 * components)
                return false;
            const int height = int(Be16(b, 1));
            const int width = int(Be16(b, 3));
            if (width == 0 || height == 0)
                return false;
            for (int i = 0; i < components; ++i) {
                h[i] = uchar(b[7 + 3 * i]) >> 4;
                v[i] = uchar(b[7 + 3 * i]) & 0x0f;
                if (h[i] < 1 || h[i] > 4 || v[i] < 1 || v[i] > 4)
                    return false;
            }
            walk->size = QSize(width, height);
            progressive = code == 0xc2 || code == 0xca;
            frame = true;
        } else if (code == 0xda) {
            if (!frame || !c.read(segment, 1, &b) || uchar(b[0]) < 1 || uchar(b[0]) > components)
                return false;
            // The decoder reads one scan at a time into the coefficients of
            // the whole picture unless the first scan holds every component
            // of a sequential picture.
            if (progressive || uchar(b[0]) < components)
                walk->extraBytes += JpegCoefficientBytes(walk->size, h, v, components);
            // What follows may hold kept markers too; it can hold no more
            // than its own bytes.
            walk->extraBytes += kept * kTextCost + (c.size() - at);
            return true;
        } else if (code == 0xe1 || code == 0xe2 || code == 0xfe) {
            kept += length;
        } else if (!(code == 0xc4 || code == 0xcc || code == 0xdb || code == 0xdd || code == 0xdc
                     || (code >= 0xe0 && code <= 0xef))) {
            return false;
        }
    }
}

// The sub-blocks from `at` up to their terminator, each within the file;
// `at` ends after the terminator.
bool SkipGifSubBlocks(Content& c, qint64* at)
{
    for (;;) {
        const int length = c.byte(*at);
        if (length < 0 || !c.within(*at + 1, length))
            return false;
        *at += 1 + length;
        if (length == 0)
            return true;
    }
}

// The logical screen, the global colour table and the blocks up to the
// first frame's descriptor and colour table, all within the file. The
// decoder makes an image of the screen; a side of 0 there is the first
// frame's far edge. It also keeps a backing store of up to the screen.
bool WalkGif(Content& c, Walk* walk)
{
    QByteArray b;
    if (!c.read(0, 13, &b))
        return false;
    int width = int(Le16(b, 6));
    int height = int(Le16(b, 8));
    const int flags = uchar(b[10]);
    qint64 at = 13 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
    for (;;) {
        const int introducer = c.byte(at);
        if (introducer == 0x21) {
            at += 2;
            if (!c.within(at, 0) || !SkipGifSubBlocks(c, &at))
                return false;
        } else if (introducer == 0x2c) {
            if (!c.read(at, 10, &b))
                return false;
            const int frameFlags = uchar(b[9]);
            const qint64 table = (frameFlags & 0x80) ? 3 << ((frameFlags & 7) + 1) : 0;
            if (!c.within(at + 10, table + 1))
                return false;
            if (width == 0)
                width = int(Le16(b, 1) + Le16(b, 5));
            if (height == 0)
                height = int(Le16(b, 3) + Le16(b, 7));
            walk->size = QSize(width, height);
            walk->images = 3;
            return true;
        } else {
            // The trailer, the end, or a byte the decoder stops at: no frame.
            return false;
        }
    }
}

// The file header, an info header of a size the decoder knows, a bit count
// and compression it decodes, a colour table or bit masks within the file,
// and pixel data that starts within it. A negative height is a picture
// stored top row first.
bool WalkBmp(Content& c, Walk* walk)
{
    QByteArray b;
    if (!c.read(0, 18, &b))
        return false;
    const quint32 pixelsAt = Le32(b, 10);
    const quint32 infoSize = Le32(b, 14);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64
        && infoSize != 108 && infoSize != 124)
        return false;
    if (!c.read(14, infoSize, &b))
        return false;
    qint64 width, height;
    unsigned planes, bits;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    if (infoSize == 12) {
        width = Le16(b, 4);
        height = Le16(b, 6);
        planes = Le16(b, 8);
        bits = Le16(b, 10);
    } else {
        width = qint32(Le32(b, 4));
        height = qint32(Le32(b, 8));
        planes = Le16(b, 12);
        bits = Le16(b, 14);
        compression = Le32(b, 16);
        coloursUsed = Le32(b, 32);
    }
    if (planes != 1 || !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return false;
    if (!(compression == 0 || (compression == 1 && bits == 8) || (compression == 2 && bits == 4)
          || (compression == 3 && (bits == 16 || bits == 32))))
        return false;
    height = std::abs(height);
    if (width <= 0 || height == 0 || width > std::numeric_limits<int>::max()
        || height > std::numeric_limits<int>::max())
        return false;
    qint64 tail = 0;
    if (bits <= 8)
        tail = qint64(coloursUsed ? std::min<quint32>(coloursUsed, 256) : 1u << bits) * (infoSize == 12 ? 3 : 4);
    else if (compression == 3 && infoSize == 40)
        tail = 12;
    if (!c.within(0, 14 + qint64(infoSize) + tail) || pixelsAt > c.size())
        return false;
    walk->size = QSize(int(width), int(height));
    return true;
}

// The RIFF container within the file and every chunk within it. The first
// chunk gives the size: a lossy (VP8) or lossless (VP8L) picture's own, or
// an extended file's (VP8X) canvas. The reader takes the whole file in;
// an animation is composed on a canvas of its own; a lossy picture with
// alpha keeps its alpha plane.
bool WalkWebp(Content& c, Walk* walk)
{
    QByteArray b;
    if (!c.read(0, 12, &b))
        return false;
    const qint64 end = 8 + qint64(Le32(b, 4));
    if (end < 12 || end > c.size())
        return false;
    bool first = true;
    bool alpha = false;
    for (qint64 at = 12; at < end;) {
        if (!c.read(at, 8, &b))
            return false;
        const QByteArray type = b.left(4);
        const qint64 length = Le32(b, 4);
        if (length > end - at - 8)
            return false;
        if (first) {
            if (!c.read(at + 8, std::min<qint64>(length, 10), &b))
                return false;
            if (type == "VP8 ") {
                if (length < 10 || (uchar(b[0]) & 1) || b.mid(3, 3) != QByteArray("\x9d\x01\x2a", 3))
                    return false;
                walk->size = QSize(int(Le16(b, 6) & 0x3fff), int(Le16(b, 8) & 0x3fff));
            } else if (type == "VP8L") {
                if (length < 5 || uchar(b[0]) != 0x2f)
                    return false;
                const quint32 bits = Le32(b, 1);
                if (bits >> 29)
                    return false;
                walk->size = QSize(int(bits & 0x3fff) + 1, int((bits >> 14) & 0x3fff) + 1);
            } else if (type == "VP8X") {
                if (length < 10)
                    return false;
                walk->size = QSize(int(Le24(b, 4)) + 1, int(Le24(b, 7)) + 1);
                if (uchar(b[0]) & 0x02)
                    walk->images = 3;
                alpha = uchar(b[0]) & 0x10;
            } else {
                return false;
            }
            first = false;
        }
        at += 8 + length + (length & 1);
    }
    if (first)
        return false;
    walk->extraBytes = c.size();
    if (alpha)
        walk->extraBytes += qint64(walk->size.width()) * walk->size.height();
    return true;
}

// The format told by the content's first bytes, and its walk.
bool WalkPicture(Content& c, qint64 maxBytes, Walk* walk)
{
    QByteArray head;
    if (!c.read(0, std::min<qint64>(12, c.size()), &head))
        return false;
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        walk->format = "png";
        return WalkPng(c, maxBytes, walk);
    }
    if (head.startsWith("\xff\xd8\xff")) {
        walk->format = "jpeg";
        return WalkJpeg(c, walk);
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        walk->format = "gif";
        return WalkGif(c, walk);
    }
    if (head.startsWith("BM")) {
        walk->format = "bmp";
        return WalkBmp(c, walk);
    }
    if (head.size() == 12 && head.startsWith("RIFF") && head.endsWith("WEBP")) {
        walk->format = "webp";
        return WalkWebp(c, walk);
    }
    return false;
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
    Walk walk;
    Content content(*m_device);
    if (!WalkPicture(content, limit.maxBytes, &walk) || !limit.allows(walk.size))
        return;
    const qint64 pixels = qint64(walk.size.width()) * walk.size.height();
    const qint64 perPixel = qint64(walk.bytesPerPixel) * walk.images;
    const qint64 room = limit.maxBytes - kDecoderBytes - walk.extraBytes;
    if (room < 0 || pixels > room / perPixel)
        return;
    // The walk has read the file; the reader starts at its beginning, with
    // the format the walk found and no other.
    if (!m_device->seek(0))
        return;
    m_reader.setAutoDetectImageFormat(false);
    m_reader.setFormat(walk.format);
    m_reader.setDevice(m_device.get());
    if (!m_reader.canRead())
        return;
    // The reader's own size must be the walk's; Qt's BMP reader gives a
    // picture stored top row first a negative height.
    const QSize reported = m_reader.size();
    if (walk.format != "gif" && QSize(reported.width(), std::abs(reported.height())) != walk.size)
        return;
    m_size = walk.size;
    m_format = walk.format;
    m_decodeBytes = kDecoderBytes + walk.extraBytes + pixels * perPixel;
    m_maxBytes = limit.maxBytes;
    m_bytesPerPixel = walk.bytesPerPixel;
}

QImage CheckedPicture::read(QSize scaled)
{
    if (m_size.isEmpty())
        return QImage();
    if (!scaled.isEmpty()) {
        // The copy counted is one of the decoded size; a larger one counts
        // what it takes beyond that.
        const qint64 beyond = qint64(scaled.width()) * scaled.height() - qint64(m_size.width()) * m_size.height();
        if (beyond > 0 && beyond > (m_maxBytes - m_decodeBytes) / m_bytesPerPixel)
            return QImage();
        m_reader.setScaledSize(scaled);
    }
    return m_reader.read();
}
