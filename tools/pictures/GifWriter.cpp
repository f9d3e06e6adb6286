/*
 * Turns a series of equally sized images into an animated GIF held in memory. The overload taking
 * images counts their colours, settles on a palette of at most 256, replaces pixels by palette
 * indices and passes the result to the overload taking an IndexedAnimation. That one checks its
 * input, then writes the header, palette, loop count and one full-size picture per frame, whose
 * indices go through compress and CodeWriter. Input that fails a check gives an empty array, not a
 * partial file.
 */
#include "GifWriter.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace pictures {
namespace {

// Writes the low byte first, so 300 becomes 0x2c, 0x01. Bits above the sixteenth are dropped,
// which is why encodeGif limits sizes and delays beforehand.
void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Packs variable-width codes least significant bit first into 255-byte
// sub-blocks, as the GIF image data wants them.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out) : m_out(out) {}
    void put(int code, int size)
    {
        // The new code goes above the bits still waiting. At most 7 wait between calls and codes
        // have at most 12 bits, so 19 of the 32 bits are the most ever used.
        m_bits |= quint32(code) << m_count;
        m_count += size;
        while (m_count >= 8) {
            byte(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Must follow the last put(), or the waiting bits and the block being filled are lost. A
    // partial byte is padded with zero bits at its high end.
    void finish()
    {
        if (m_count > 0)
            byte(char(m_bits & 0xff));
        m_bits = 0;
        m_count = 0;
        flushBlock();
        m_out.append(char(0));  // block terminator
    }

private:
    void byte(char c)
    {
        m_block.append(c);
        if (m_block.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        // A block of length 0 would read as the terminator. This case arises in finish() when the
        // last byte has just completed a 255-byte block.
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }
    QByteArray& m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

// LZW compression. Needs at least one index, each below 1 << minCodeSize; the checks in encodeGif
// ensure both.
void compress(QByteArray& out, const QByteArray& indices, int minCodeSize)
{
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    // The dictionary maps (prefix code, next index) to a code; -1 is free.
    std::vector<qint16> dict(4096 * 256, qint16(-1));
    // For minCodeSize 8 the clear code is 256, the end code 257, the first free code 258 and the
    // starting width 9 bits.
    int next = endCode + 1;
    int size = minCodeSize + 1;

    out.append(char(minCodeSize));
    CodeWriter writer(out);
    writer.put(clearCode, size);

    const uchar* data = reinterpret_cast<const uchar*>(indices.constData());
    const int n = indices.size();
    int prefix = data[0];
    for (int i = 1; i < n; ++i) {
        const int c = data[i];
        // A prefix is below 4096 and c below 256, so each pair has its own slot and the key stays
        // inside dict.
        const int key = prefix * 256 + c;
        if (dict[key] >= 0) {
            prefix = dict[key];
            continue;
        }
        writer.put(prefix, size);
        if (next < 4096) {
            // At 9 bits, storing code 511 leaves next at 512 and the width unchanged; storing 512
            // makes next 513 and the width 10.
            dict[key] = qint16(next++);
            // The reader widens its codes once its table reaches the next
            // power of two; it adds each entry one code later than we do.
            if (next > (1 << size) && size < 12)
                ++size;
        } else {
            // The table is full at 4096 codes. The clear code still goes out at the old width, and
            // only then do dictionary and width start afresh, in step with the reader.
            writer.put(clearCode, size);
            std::fill(dict.begin(), dict.end(), qint16(-1));
            next = endCode + 1;
            size = minCodeSize + 1;
        }
        prefix = c;
    }
    // The last matched string is still unwritten here, even for a single pixel.
    writer.put(prefix, size);
    writer.put(endCode, size);
    writer.finish();
}

// Weighted squared difference with green counting most; fit only for comparing, and 0 just when
// red, green and blue all agree.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

int channel(QRgb c, int axis)
{
    return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c);
}

// Splits the colour set into boxes, always the box with the widest channel
// range at its count-weighted median, and returns each box's mean colour.
QVector<QRgb> medianCut(std::vector<std::pair<QRgb, qint64>> colours, int wanted)
{
    struct Box {
        size_t begin, end;  // range in `colours`
        int axis, range;
    };
    // Finds the channel with the widest spread in [b, e); on a tie the earlier channel stays. The
    // range must not be empty.
    auto measure = [&colours](size_t b, size_t e) {
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (size_t i = b; i < e; ++i)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], channel(colours[i].first, k));
                hi[k] = std::max(hi[k], channel(colours[i].first, k));
            }
        Box box{b, e, 0, hi[0] - lo[0]};
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > box.range) {
                box.axis = k;
                box.range = hi[k] - lo[k];
            }
        return box;
    };
    std::vector<Box> boxes{measure(0, colours.size())};
    while (int(boxes.size()) < wanted) {
        size_t pick = 0;
        for (size_t i = 1; i < boxes.size(); ++i)
            if (boxes[i].range > boxes[pick].range)
                pick = i;
        // A copy, because boxes[pick] is overwritten below while the old bounds are still needed.
        const Box box = boxes[pick];
        // The widest box holding a single colour means that no box can be split, so the palette
        // may end up smaller than wanted.
        if (box.range == 0 || box.end - box.begin < 2)
            break;
        // Reorders entries only within this box, so the index ranges of the other boxes stay
        // valid.
        std::stable_sort(colours.begin() + long(box.begin), colours.begin() + long(box.end),
                         [axis = box.axis](const auto& l, const auto& r) {
                             return channel(l.first, axis) < channel(r.first, axis);
                         });
        qint64 total = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            total += colours[i].second;
        qint64 run = 0;
        size_t cut = box.begin + 1;
        // Stopping before the last entry leaves both halves non-empty. With counts 1, 1, 6, 2 the
        // total is 10 and run goes 1, 2, 8; 2 * 8 reaches 10, so the cut falls after the third
        // colour.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            run += colours[i].second;
            cut = i + 1;
            if (2 * run >= total)
                break;
        }
        boxes[pick] = measure(box.begin, cut);
        boxes.push_back(measure(cut, box.end));
    }
    QVector<QRgb> palette;
    for (const Box& box : boxes) {
        qint64 sum[3] = {0, 0, 0}, n = 0;
        for (size_t i = box.begin; i < box.end; ++i) {
            for (int k = 0; k < 3; ++k)
                sum[k] += channel(colours[i].first, k) * colours[i].second;
            n += colours[i].second;
        }
        // n cannot be 0, as no box is empty and each colour was counted at least once.
        palette.append(qRgb(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)));
    }
    return palette;
}

}  // namespace

QByteArray encodeGif(const IndexedAnimation& a)
{
    const int colours = a.palette.size();
    if (a.frames.isEmpty() || colours < 1 || colours > 256 || a.width < 1 || a.height < 1
        || a.width > 65535 || a.height > 65535)
        return {};
    const int pixels = a.width * a.height;
    for (const QByteArray& f : a.frames) {
        // compress takes its pixel count from the array's size, so a wrong length would contradict
        // the dimensions written for the frame.
        if (f.size() != pixels)
            return {};
        for (char c : f)
            if (uchar(c) >= colours)
                return {};
    }

    // The format stores the table size as a power of two: 5 colours give 3 bits and 8 entries, the
    // last three filled with black. One colour still gets 2 entries.
    int bits = 1;
    while ((1 << bits) < colours)
        ++bits;
    const int tableSize = 1 << bits;

    QByteArray out("GIF89a");
    put16(out, a.width);
    put16(out, a.height);
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table, its size
    out.append(char(0));                                       // background index
    out.append(char(0));                                       // square pixels
    for (int i = 0; i < tableSize; ++i) {
        const QRgb c = i < colours ? a.palette[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }

    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    put16(out, a.loops);
    out.append(char(0));

    // GIF allows no code size below 2, so a two-colour picture also starts with 3-bit codes.
    const int minCodeSize = std::max(2, bits);
    for (int i = 0; i < a.frames.size(); ++i) {
        // Frames without a delay of their own get 10 hundredths of a second.
        const int delay = i < a.delaysCs.size() ? a.delaysCs[i] : 10;
        out.append("\x21\xf9\x04", 3);
        out.append(char(1 << 2));  // keep the frame in place; no transparency
        put16(out, std::clamp(delay, 0, 65535));
        out.append(char(0));
        out.append(char(0));

        out.append(char(0x2c));
        put16(out, 0);
        put16(out, 0);
        put16(out, a.width);
        put16(out, a.height);
        out.append(char(0));  // no local table, not interlaced
        compress(out, a.frames[i], minCodeSize);
    }
    out.append(char(0x3b));
    return out;
}

QByteArray encodeGif(const QVector<QImage>& frames, const QVector<int>& delaysCs, int loops)
{
    if (frames.isEmpty())
        return {};
    const QSize size = frames.first().size();
    QVector<QImage> rgb;
    QHash<QRgb, qint64> counts;
    for (const QImage& f : frames) {
        if (f.size() != size)
            return {};
        // Format_RGB32 makes each pixel one QRgb, which the cast of the scan line relies on.
        QImage c = f.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < c.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
            for (int x = 0; x < c.width(); ++x)
                ++counts[line[x] | 0xff000000u];
        }
        rgb.append(c);
    }

    // Exact palette when the colours fit; otherwise a median cut over the
    // counted colours. Colours are sorted first so the result never depends
    // on the hash's iteration order.
    std::vector<std::pair<QRgb, qint64>> colours;
    colours.reserve(size_t(counts.size()));
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        colours.emplace_back(it.key(), it.value());
    std::sort(colours.begin(), colours.end());

    IndexedAnimation a;
    a.width = size.width();
    a.height = size.height();
    a.delaysCs = delaysCs;
    a.loops = loops;
    QHash<QRgb, int> index;
    if (colours.size() <= 256) {
        for (size_t i = 0; i < colours.size(); ++i) {
            index.insert(colours[i].first, int(i));
            a.palette.append(colours[i].first);
        }
    } else {
        a.palette = medianCut(colours, 256);
        for (const auto& c : colours) {
            int best = 0;
            int bestDistance = distance(c.first, a.palette[0]);
            // The search runs once per distinct colour, not per pixel. It stops at an exact match,
            // and equal distances keep the lower index.
            for (int j = 1; j < a.palette.size() && bestDistance > 0; ++j) {
                const int d = distance(c.first, a.palette[j]);
                if (d < bestDistance) {
                    best = j;
                    bestDistance = d;
                }
            }
            index.insert(c.first, best);
        }
    }

    for (const QImage& c : rgb) {
        QByteArray f(a.width * a.height, Qt::Uninitialized);
        char* dst = f.data();
        for (int y = 0; y < c.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
            // The alpha bits are set just as in the counting pass; with another key the lookup
            // would miss and silently yield index 0.
            for (int x = 0; x < c.width(); ++x)
                *dst++ = char(index.value(line[x] | 0xff000000u));
        }
        a.frames.append(f);
    }
    // Null images get this far with size 0 and an empty palette, and are turned away by the checks
    // there.
    return encodeGif(a);
}

}  // namespace pictures
