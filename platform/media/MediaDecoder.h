#pragma once
// One media file opened for decoding: demuxing, video decoding with
// conversion to packed BGRA, sound decoding with conversion to interleaved
// signed 16-bit PCM. Used by the players' worker threads, the still pictures
// and the decoding benchmark. Not thread-safe: one thread at a time.
#include "platform/media/MediaPlayer.h"

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;
struct SwrContext;

class CMediaDecoder {
public:
    // Streams, frames and converted pictures larger than kMaxSide on either
    // side or than kMaxPixels in all are refused; the decoders refuse such a
    // picture before they allocate it, also while the file is probed.
    static constexpr int kMaxSide = MEDIA_MAX_VIDEO_SIDE;
    static constexpr int64_t kMaxPixels = MEDIA_MAX_VIDEO_PIXELS;
    // Times are kept within plus or minus this many microseconds (some
    // 146,000 years), so a sum or difference of two never overflows.
    static constexpr int64_t kMaxTimeUs = int64_t(1) << 62;

    enum Result { VideoFrame, AudioFrame, End };

    CMediaDecoder() = default;
    ~CMediaDecoder();
    CMediaDecoder(const CMediaDecoder&) = delete;
    CMediaDecoder& operator=(const CMediaDecoder&) = delete;

    // Probes a local file (UTF-8 path) and opens the wanted streams' decoders
    // (flags: MEDIA_WANT_VIDEO, MEDIA_WANT_AUDIO). False when the file cannot
    // be read, is not a regular file, is in none of the containers the layer
    // reads (MediaPlayer.h) or holds none of the wanted streams that can be
    // decoded. A decoder opened for stills decodes on one thread: frame
    // threads each keep a picture of their own in flight, which for a large
    // 4:4:4 clip costs hundreds of megabytes for a single picture.
    enum class Use { Playback, Stills };
    bool open(const std::string& path, unsigned flags, Use use = Use::Playback);
    void close();
    bool isOpen() const { return m_fmt != nullptr; }

    bool hasVideo() const { return m_video != nullptr; }
    bool hasAudio() const { return m_audio != nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int64_t durationUs() const { return m_durationUs; }
    bool canSeek() const;

    // Decodes until the next frame of either stream or the end. Damaged
    // packets are skipped; a read error counts as the end.
    Result next();

    // The last decoded frame's start and end, in microseconds from the start,
    // within plus or minus kMaxTimeUs.
    int64_t framePtsUs() const { return m_ptsUs; }
    int64_t frameEndUs() const { return m_endUs; }

    // Converts the last video frame to BGRA at its own size, or at w x h
    // when both are above 0 and within the limits. The pixels stay valid
    // until the next convert.
    bool convertVideo(int w = 0, int h = 0);
    const unsigned char* bgra() const { return m_bgra; }
    unsigned char* bgra() { return m_bgra; }
    int bgraWidth() const { return m_bgraWidth; }
    int bgraHeight() const { return m_bgraHeight; }
    int bgraStride() const { return m_bgraStride; }

    // Converts the last sound frame to interleaved S16 with the given rate
    // and channel count (1 or 2). The bytes stay valid until the next convert.
    bool convertAudio(int rate, int channels);
    const unsigned char* pcm() const { return m_pcm; }
    int pcmBytes() const { return m_pcmBytes; }

    // Moves to the key frame at or before the position and drops what the
    // decoders held.
    bool seek(int64_t positionUs);

private:
    bool openStream(int index, AVCodecContext** ctx, Use use);
    int64_t toUs(int64_t ts, int stream) const;
    static int readFile(void* self, uint8_t* buffer, int size);
    static int64_t seekFile(void* self, int64_t offset, int whence);

    int m_fd = -1;               // the file, read through m_io
    AVIOContext* m_io = nullptr;

    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_sws = nullptr;
    SwrContext* m_swr = nullptr;
    int m_swrInRate = 0, m_swrInFormat = -1, m_swrInChannels = 0;
    int m_swrOutRate = 0, m_swrOutChannels = 0;
    int m_width = 0, m_height = 0;
    int64_t m_durationUs = 0;
    int64_t m_startUs = 0;
    int64_t m_ptsUs = 0, m_endUs = 0;
    bool m_inputEnd = false;
    bool m_videoEnd = true, m_audioEnd = true;
    bool m_lastIsVideo = false;
    unsigned char* m_bgra = nullptr;
    int m_bgraCapacity = 0;
    int m_bgraWidth = 0, m_bgraHeight = 0, m_bgraStride = 0;
    unsigned char* m_pcm = nullptr;
    int m_pcmCapacity = 0;
    int m_pcmBytes = 0;
    int64_t m_openDeadline = 0;
    static int interrupt(void* self);
};
