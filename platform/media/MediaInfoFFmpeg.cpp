// The Info_* calls: probe a file and take still pictures, on the calling
// thread, as BMP file images.
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaLog.h"
#include "platform/media/MediaPlayer.h"

#include <cstring>
#include <string>
#include <vector>

namespace {
// Probes a media file and takes still pictures from it without a thread of its own. Info_Open()
// fills the handle's decoder, from which the getters answer; Info_GetVideoImage() seeks, decodes
// up to the wanted time, converts the picture and has writeBmp() put it in the handle's image
// buffer. That buffer is reused, so the next Info_Open() or picture request invalidates the
// pointer given out before.
struct CMediaInfo {
    unsigned flags = 0;
    std::string path;
    CMediaDecoder decoder;
    bool used = false;  // a picture was taken since the open
    std::vector<unsigned char> image;
};

CMediaInfo* asInfo(void* p)
{
    return static_cast<CMediaInfo*>(p);
}

void put16(unsigned char* p, unsigned v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// A 32-bit top-down BMP of the decoder's converted picture.
void writeBmp(const CMediaDecoder& d, std::vector<unsigned char>& out)
{
    const int w = d.bgraWidth();
    const int h = d.bgraHeight();
    // Fits 32 bits, as the pixel limit of 4096 x 2304 allows at most 37748736 bytes.
    const uint32_t pixels = uint32_t(w) * uint32_t(h) * 4u;
    // Header fields not written below, such as the compression, stay 0.
    out.assign(54 + size_t(pixels), 0);
    unsigned char* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, 54 + pixels);
    put32(p + 10, 54);
    put32(p + 14, 40);
    put32(p + 18, uint32_t(w));
    put32(p + 22, uint32_t(-h));  // negative height: rows run from the top
    put16(p + 26, 1);
    put16(p + 28, 32);
    put32(p + 34, pixels);
    put32(p + 38, 2835);
    put32(p + 42, 2835);
    for (int y = 0; y < h; ++y) {
        // Rows are packed here, while the decoder pads its own to the stride: at width 100 a row
        // takes 400 bytes here and 448 there.
        unsigned char* row = p + 54 + size_t(y) * size_t(w) * 4;
        std::memcpy(row, d.bgra() + size_t(y) * size_t(d.bgraStride()), size_t(w) * 4);
        for (int x = 0; x < w; ++x)
            row[x * 4 + 3] = 255;
    }
}
}  // namespace

void* Info_Create(unsigned flags)
{
    auto* info = new CMediaInfo;
    info->flags = flags & (MEDIA_WANT_VIDEO | MEDIA_WANT_AUDIO);
    if (!info->flags)
        info->flags = MEDIA_WANT_VIDEO | MEDIA_WANT_AUDIO;
    return info;
}

int Info_Open(void* info, const char* path)
{
    if (!info)
        return 0;
    CMediaInfo* i = asInfo(info);
    i->image.clear();
    i->used = false;
    i->path = path ? path : "";
    const bool ok = i->decoder.open(i->path, i->flags, CMediaDecoder::Use::Stills);
    if (!ok)
        qCInfo(lcMedia) << "information: open failed";
    return ok ? 1 : 0;
}

uint64_t Info_GetDuration(void* info)
{
    return info ? uint64_t(asInfo(info)->decoder.durationUs()) : 0;
}

int Info_CanSeek(void* info)
{
    return info && asInfo(info)->decoder.canSeek() ? 1 : 0;
}

int Info_GetVideoWidth(void* info)
{
    return info ? asInfo(info)->decoder.width() : 0;
}

int Info_GetVideoHeight(void* info)
{
    return info ? asInfo(info)->decoder.height() : 0;
}

const unsigned char* Info_GetVideoImage(void* info, unsigned seconds, int bmp, int width, int height)
{
    if (!info || bmp != 1)
        return nullptr;
    CMediaInfo* i = asInfo(info);
    i->image.clear();
    CMediaDecoder& d = i->decoder;
    if (!d.hasVideo())
        return nullptr;
    int64_t target = 0;
    if (d.canSeek()) {
        target = std::min<int64_t>(int64_t(seconds) * 1000000, d.durationUs());
        d.seek(target);
    } else if (i->used && !d.open(i->path, i->flags)) {
        return nullptr;
    }
    // Set before decoding, so that a file that cannot be sought is opened anew for the next
    // picture even if this try fails.
    i->used = true;
    // With frames of 40000 us and a target of 1000000, the one ending at 1000000 is passed over
    // and the one ending at 1040000 is taken. A frame that reaches the duration is taken even if
    // it ends by the target.
    for (;;) {
        const CMediaDecoder::Result r = d.next();
        if (r == CMediaDecoder::End)
            return nullptr;
        if (r != CMediaDecoder::VideoFrame)
            continue;
        // The frame on screen at the target: the first that ends after it.
        if (std::max(d.frameEndUs(), d.framePtsUs()) <= target && d.frameEndUs() < d.durationUs())
            continue;
        if (!d.convertVideo(width > 0 && height > 0 ? width : 0, width > 0 && height > 0 ? height : 0))
            return nullptr;
        writeBmp(d, i->image);
        return i->image.data();
    }
}

void Info_Release(void* info)
{
    delete asInfo(info);
}
