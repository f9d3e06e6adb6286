// CMediaDecoder over libavformat, libavcodec, libswscale and libswresample.
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaLog.h"
#include "platform/media/MediaPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A probe of a local file takes milliseconds; anything stuck past this is
// cut off so an open never hangs its caller.
constexpr int64_t kOpenBudgetUs = 5 * 1000 * 1000;
// Rows of the BGRA picture start on this boundary, as the texture upload and
// SIMD conversion like them.
constexpr int kRowAlign = 64;
constexpr unsigned kDecodeThreads = 4;
constexpr int kIoBufferBytes = 64 * 1024;

// A picture of w x h within both of the layer's limits.
bool pictureFits(int w, int h)
{
    return w > 0 && h > 0 && w <= CMediaDecoder::kMaxSide && h <= CMediaDecoder::kMaxSide
           && int64_t(w) * h <= CMediaDecoder::kMaxPixels;
}

// The demuxers of the containers a chat's media come in. None of them opens
// another file; playlists, concatenation scripts and image sequences, which
// do, are left out.
constexpr const char* kContainers =
    "mov,matroska,avi,mpegts,mp3,aac,ogg,wav,amr,"
    "jpeg_pipe,png_pipe,gif,gif_pipe,bmp_pipe,webp_pipe";

// Nothing but the one file is read, whatever a demuxer would open.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// A time from the start of the media, kept within the range that sums and
// differences of two such times cannot leave.
int64_t clampTime(int64_t t)
{
    return std::clamp(t, -CMediaDecoder::kMaxTimeUs, CMediaDecoder::kMaxTimeUs);
}

// a + b, saturated; never INT64_MIN, which is the library's "no time".
int64_t addSaturated(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : -INT64_MAX;
    return std::max(sum, -INT64_MAX);
}

// A count of `tb` units in microseconds, saturated: a file's timestamps can
// be any 64-bit value, and the library gives INT64_MIN for a result out of
// range whatever its sign.
int64_t rescaleSaturated(int64_t ts, AVRational tb)
{
    const int64_t us = av_rescale_q(ts, tb, AV_TIME_BASE_Q);
    if (us == INT64_MIN)
        return ts > 0 ? INT64_MAX : -INT64_MAX;
    return us;
}

// FFmpeg's own messages would go to standard error, and some name the files
// they open (a playlist's entries, a movie's references). Only an error's
// origin (a demuxer's or decoder's name) reaches our log; the text never does.
void libraryLog(void* object, int level, const char*, va_list)
{
    if (level > AV_LOG_ERROR || !object)
        return;
    const AVClass* cls = *static_cast<const AVClass* const*>(object);
    const char* origin = cls && cls->item_name ? cls->item_name(object) : nullptr;
    qCDebug(lcMedia) << "decoding library error in" << (origin ? origin : "?");
}

void routeLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&libraryLog); });
}
}  // namespace

CMediaDecoder::~CMediaDecoder()
{
    close();
}

int CMediaDecoder::interrupt(void* self)
{
    auto* d = static_cast<CMediaDecoder*>(self);
    return d->m_openDeadline != 0 && av_gettime_relative() > d->m_openDeadline;
}

int CMediaDecoder::readFile(void* self, uint8_t* buffer, int size)
{
    const int fd = static_cast<CMediaDecoder*>(self)->m_fd;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t CMediaDecoder::seekFile(void* self, int64_t offset, int whence)
{
    const int fd = static_cast<CMediaDecoder*>(self)->m_fd;
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

void CMediaDecoder::close()
{
    sws_freeContext(m_sws);
    m_sws = nullptr;
    swr_free(&m_swr);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    avformat_close_input(&m_fmt);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    av_freep(&m_bgra);
    av_freep(&m_pcm);
    m_bgraCapacity = m_pcmCapacity = m_pcmBytes = 0;
    m_bgraWidth = m_bgraHeight = m_bgraStride = 0;
    m_videoIndex = m_audioIndex = -1;
    m_width = m_height = 0;
    m_durationUs = m_startUs = m_ptsUs = m_endUs = 0;
    m_swrInRate = m_swrInChannels = m_swrOutRate = m_swrOutChannels = 0;
    m_swrInFormat = -1;
    m_inputEnd = false;
    m_videoEnd = m_audioEnd = true;
}

bool CMediaDecoder::openStream(int index, AVCodecContext** ctx, Use use)
{
    AVStream* st = m_fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return false;
    if (avcodec_parameters_to_context(c, st->codecpar) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    c->pkt_timebase = st->time_base;
    // Frame threads each hold pictures in flight; a few keep 1080p real-time
    // without the memory of one per core.
    c->thread_count = use == Use::Stills ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, kDecodeThreads));
    c->max_pixels = kMaxPixels;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    *ctx = c;
    return true;
}

bool CMediaDecoder::open(const std::string& path, unsigned flags, Use use)
{
    routeLibraryLog();
    close();
    if (path.empty())
        return false;
    // Opened without waiting for a writer, and read only when it is a regular
    // file: a FIFO or a device would block the open or the reads for ever.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    m_io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, this, &CMediaDecoder::readFile, nullptr,
                                       &CMediaDecoder::seekFile)
                  : nullptr;
    if (!m_io)
        av_free(buffer);
    m_fmt = m_io ? avformat_alloc_context() : nullptr;
    if (!m_fmt) {
        close();
        return false;
    }
    m_fmt->pb = m_io;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_fmt->io_open = &refuseNestedOpen;
    m_fmt->interrupt_callback.callback = &CMediaDecoder::interrupt;
    m_fmt->interrupt_callback.opaque = this;
    m_openDeadline = av_gettime_relative() + kOpenBudgetUs;

    // The content decides the container, among those listed only; the name
    // is never given to the library.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "format_whitelist", kContainers, 0);
    int r = avformat_open_input(&m_fmt, "", nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        m_fmt = nullptr;  // freed by avformat_open_input
        m_openDeadline = 0;
        close();
        return false;
    }
    // The probe decodes a frame of each stream: under the same pixel limit.
    std::vector<AVDictionary*> probeOpts(m_fmt->nb_streams, nullptr);
    for (AVDictionary*& o : probeOpts)
        av_dict_set_int(&o, "max_pixels", kMaxPixels, 0);
    r = avformat_find_stream_info(m_fmt, probeOpts.empty() ? nullptr : probeOpts.data());
    for (AVDictionary*& o : probeOpts)
        av_dict_free(&o);
    m_openDeadline = 0;
    if (r < 0) {
        close();
        return false;
    }

    if (flags & MEDIA_WANT_VIDEO) {
        int v = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (v >= 0 && !(m_fmt->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            const AVCodecParameters* p = m_fmt->streams[v]->codecpar;
            if (pictureFits(p->width, p->height) && openStream(v, &m_video, use)) {
                m_videoIndex = v;
                m_width = p->width;
                m_height = p->height;
            }
        }
    }
    if (flags & MEDIA_WANT_AUDIO) {
        int a = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (a >= 0 && openStream(a, &m_audio, use))
            m_audioIndex = a;
    }
    if (!m_video && !m_audio) {
        close();
        return false;
    }
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        if (int(i) != m_videoIndex && int(i) != m_audioIndex)
            m_fmt->streams[i]->discard = AVDISCARD_ALL;

    m_startUs = m_fmt->start_time != AV_NOPTS_VALUE ? m_fmt->start_time : 0;
    if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0) {
        m_durationUs = clampTime(m_fmt->duration);
    } else {
        for (int idx : {m_videoIndex, m_audioIndex}) {
            if (idx < 0)
                continue;
            const AVStream* st = m_fmt->streams[idx];
            if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
                m_durationUs = std::max(m_durationUs, clampTime(rescaleSaturated(st->duration, st->time_base)));
        }
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) {
        close();
        return false;
    }
    m_videoEnd = !m_video;
    m_audioEnd = !m_audio;
    return true;
}

bool CMediaDecoder::canSeek() const
{
    return m_fmt && m_fmt->pb && (m_fmt->pb->seekable & AVIO_SEEKABLE_NORMAL) && m_durationUs > 0;
}

int64_t CMediaDecoder::toUs(int64_t ts, int stream) const
{
    if (ts == AV_NOPTS_VALUE)
        return m_ptsUs;
    return clampTime(addSaturated(rescaleSaturated(ts, m_fmt->streams[stream]->time_base), -m_startUs));
}

CMediaDecoder::Result CMediaDecoder::next()
{
    if (!m_fmt)
        return End;
    for (;;) {
        // Drain what the decoders hold before feeding them more.
        if (!m_videoEnd) {
            int r = avcodec_receive_frame(m_video, m_frame);
            if (r == 0) {
                m_ptsUs = toUs(m_frame->best_effort_timestamp, m_videoIndex);
                const AVStream* st = m_fmt->streams[m_videoIndex];
                int64_t d = 0;
                if (m_frame->pkt_duration > 0)
                    d = rescaleSaturated(m_frame->pkt_duration, st->time_base);
                else if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
                    d = rescaleSaturated(1, av_inv_q(st->avg_frame_rate));
                m_endUs = clampTime(addSaturated(m_ptsUs, std::max<int64_t>(d, 0)));
                m_lastIsVideo = true;
                return VideoFrame;
            }
            if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && m_inputEnd))
                m_videoEnd = true;
        }
        if (!m_audioEnd) {
            int r = avcodec_receive_frame(m_audio, m_frame);
            if (r == 0) {
                m_ptsUs = toUs(m_frame->best_effort_timestamp, m_audioIndex);
                if (m_frame->sample_rate > 0)
                    m_endUs = clampTime(
                        addSaturated(m_ptsUs, int64_t(m_frame->nb_samples) * 1000000 / m_frame->sample_rate));
                else
                    m_endUs = m_ptsUs;
                m_lastIsVideo = false;
                return AudioFrame;
            }
            if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && m_inputEnd))
                m_audioEnd = true;
        }
        if (m_inputEnd) {
            if (m_videoEnd && m_audioEnd)
                return End;
            continue;
        }
        int r = av_read_frame(m_fmt, m_packet);
        if (r < 0) {
            // End of file, or a read error: either way nothing more comes;
            // flush what the decoders hold.
            m_inputEnd = true;
            if (m_video)
                avcodec_send_packet(m_video, nullptr);
            if (m_audio)
                avcodec_send_packet(m_audio, nullptr);
            continue;
        }
        // A damaged packet is dropped; the decoder goes on with the next.
        if (m_packet->stream_index == m_videoIndex)
            avcodec_send_packet(m_video, m_packet);
        else if (m_packet->stream_index == m_audioIndex)
            avcodec_send_packet(m_audio, m_packet);
        av_packet_unref(m_packet);
    }
}

bool CMediaDecoder::convertVideo(int w, int h)
{
    if (!m_lastIsVideo || !m_frame || !pictureFits(m_frame->width, m_frame->height))
        return false;
    if (!pictureFits(w, h)) {
        w = m_frame->width;
        h = m_frame->height;
    }
    m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height, AVPixelFormat(m_frame->format), w, h,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    const int stride = FFALIGN(w * 4, kRowAlign);
    const int64_t bytes = int64_t(stride) * h;
    if (bytes > m_bgraCapacity) {
        av_freep(&m_bgra);
        m_bgra = static_cast<unsigned char*>(av_malloc(size_t(bytes)));
        m_bgraCapacity = m_bgra ? int(bytes) : 0;
        if (!m_bgra)
            return false;
    }
    uint8_t* dst[4] = {m_bgra, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if (sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, dstStride) != h)
        return false;
    m_bgraWidth = w;
    m_bgraHeight = h;
    m_bgraStride = stride;
    return true;
}

bool CMediaDecoder::convertAudio(int rate, int channels)
{
    m_pcmBytes = 0;
    if (m_lastIsVideo || !m_frame || m_frame->nb_samples <= 0 || m_frame->sample_rate <= 0 || rate <= 0
        || channels < 1 || channels > 2)
        return false;
    const int inChannels = m_frame->ch_layout.nb_channels;
    if (!m_swr || m_swrInRate != m_frame->sample_rate || m_swrInFormat != m_frame->format
        || m_swrInChannels != inChannels || m_swrOutRate != rate || m_swrOutChannels != channels) {
        swr_free(&m_swr);
        // Both start as empty layouts: av_channel_layout_copy uninitialises
        // its destination first, which frees the channel map of whatever it
        // finds there.
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        AVChannelLayout in{};
        if (m_frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || inChannels <= 0)
            av_channel_layout_default(&in, std::max(inChannels, 1));
        else
            av_channel_layout_copy(&in, &m_frame->ch_layout);
        int r = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, rate, &in, AVSampleFormat(m_frame->format),
                                    m_frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            return false;
        }
        m_swrInRate = m_frame->sample_rate;
        m_swrInFormat = m_frame->format;
        m_swrInChannels = inChannels;
        m_swrOutRate = rate;
        m_swrOutChannels = channels;
    }
    const int outSamples = swr_get_out_samples(m_swr, m_frame->nb_samples);
    if (outSamples <= 0)
        return false;
    const int bytes = outSamples * channels * 2;
    if (bytes > m_pcmCapacity) {
        av_freep(&m_pcm);
        m_pcm = static_cast<unsigned char*>(av_malloc(size_t(bytes)));
        m_pcmCapacity = m_pcm ? bytes : 0;
        if (!m_pcm)
            return false;
    }
    uint8_t* out[1] = {m_pcm};
    int got = swr_convert(m_swr, out, outSamples, const_cast<const uint8_t**>(m_frame->extended_data),
                          m_frame->nb_samples);
    if (got < 0)
        return false;
    m_pcmBytes = got * channels * 2;
    return true;
}

bool CMediaDecoder::seek(int64_t positionUs)
{
    if (!m_fmt)
        return false;
    const int64_t target = addSaturated(std::clamp<int64_t>(positionUs, 0, kMaxTimeUs), m_startUs);
    int r = avformat_seek_file(m_fmt, -1, INT64_MIN, target, target, 0);
    if (r < 0)
        r = av_seek_frame(m_fmt, -1, target, AVSEEK_FLAG_BACKWARD);
    if (m_video)
        avcodec_flush_buffers(m_video);
    if (m_audio)
        avcodec_flush_buffers(m_audio);
    if (m_swr)
        swr_free(&m_swr);
    m_swrInRate = 0;
    m_inputEnd = false;
    m_videoEnd = !m_video;
    m_audioEnd = !m_audio;
    m_ptsUs = m_endUs = std::clamp<int64_t>(positionUs, 0, kMaxTimeUs);
    return r >= 0;
}
