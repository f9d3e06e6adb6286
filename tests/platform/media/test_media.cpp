// The media layer against ffprobe and ffmpeg on clips made at test time, with
// the wall clock (no sound device needed).
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaPlayer.h"
#include "tests/fixture/CraftedMedia.h"
#include "tests/platform/media/MediaFixture.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace mediafixture;
using Clock = std::chrono::steady_clock;

namespace {

Clips& clips()
{
    Clips& c = Clips::get();
    EXPECT_TRUE(c.ok) << "ffmpeg could not make the test clips";
    return c;
}

struct FrameLog {
    std::mutex mutex;
    int count = 0;
    int width = 0, height = 0, stride = 0, format = 0;
    bool strideOk = true;
    unsigned firstPixel = 0;

    static unsigned callback(void* ctx, void* frame)
    {
        auto* log = static_cast<FrameLog*>(ctx);
        std::lock_guard<std::mutex> g(log->mutex);
        ++log->count;
        log->width = Frame_GetVideoWidth(frame);
        log->height = Frame_GetVideoHeight(frame);
        log->stride = Frame_GetVideoStride0(frame);
        log->format = Frame_GetVideoFormat(frame);
        log->strideOk = log->strideOk && log->stride >= 4 * log->width;
        std::memcpy(&log->firstPixel, Frame_GetVideoData0(frame), 4);
        return 1;
    }
    int frames()
    {
        std::lock_guard<std::mutex> g(mutex);
        return count;
    }
};

// Waits for the player to complete; the wall time it took, or -1 on timeout.
double playToEnd(void* p, double timeoutS = 15)
{
    const auto t0 = Clock::now();
    while (!Player_IsCompleted(p)) {
        if (std::chrono::duration<double>(Clock::now() - t0).count() > timeoutS)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A player on `file` that reports its frames to `log`.
void* openWithLog(const QString& file, FrameLog& log)
{
    void* p = Player_Create(27);
    EXPECT_EQ(Player_Open(p, utf8(file).c_str()), 1);
    Player_SetVideoFrameHandle(p, &FrameLog::callback, &log);
    return p;
}

class MediaLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Media_SetSoundOutput(0); }
};

struct ProbeCase {
    const char* name;
    QString Clips::*file;
    bool video;
};

class MediaProbe : public MediaLayer, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(MediaProbe, DurationAndSizeMatchFfprobe)
{
    const ProbeCase& c = GetParam();
    const QString file = clips().*c.file;
    const int64_t expected = probeDurationUs(file);
    ASSERT_GT(expected, 0);

    void* info = Info_Create(0xFFFFFFFF);
    ASSERT_EQ(Info_Open(info, utf8(file).c_str()), 1);
    EXPECT_NEAR(double(Info_GetDuration(info)), double(expected), 30000.0);
    void* player = Player_Create(27);
    ASSERT_EQ(Player_Open(player, utf8(file).c_str()), 1);
    EXPECT_NEAR(double(Player_GetDuration(player)), double(expected), 30000.0);
    EXPECT_EQ(Player_HasVideo(player), c.video ? 1 : 0);
    EXPECT_EQ(Player_HasAudio(player), file == clips().odd ? 0 : 1);
    if (c.video) {
        const QString size = QString::number(Info_GetVideoWidth(info)) + "," + QString::number(Info_GetVideoHeight(info));
        EXPECT_EQ(size, probeSize(file));
        EXPECT_EQ(Player_GetVideoWidth(player), Info_GetVideoWidth(info));
        EXPECT_EQ(Player_GetVideoHeight(player), Info_GetVideoHeight(info));
    } else {
        EXPECT_EQ(Player_GetVideoWidth(player), 0);
        EXPECT_EQ(Info_GetVideoImage(info, 0, 1, 0, 0), nullptr);
    }
    Player_Release(player);
    Info_Release(info);
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaProbe,
                         ::testing::Values(ProbeCase{"clip", &Clips::clip, true},
                                           ProbeCase{"odd", &Clips::odd, true},
                                           ProbeCase{"unicode", &Clips::unicode, true},
                                           ProbeCase{"opus", &Clips::opus, false},
                                           ProbeCase{"aac", &Clips::aac, false},
                                           ProbeCase{"amr", &Clips::amr, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MediaLayer, BadFilesFailToOpenQuicklyAndLeaveAStoppedPlayer)
{
    for (const QString& file : {clips().empty, clips().truncated, clips().garbage, clips().missing}) {
        SCOPED_TRACE(file.toStdString());
        void* player = Player_Create(27);
        const auto t0 = Clock::now();
        EXPECT_EQ(Player_Open(player, utf8(file).c_str()), 0);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 2.0);
        EXPECT_EQ(Player_HasVideo(player), 0);
        EXPECT_EQ(Player_HasAudio(player), 0);
        EXPECT_EQ(Player_Play(player), 0);
        EXPECT_EQ(Player_Pause(player), 0);
        EXPECT_EQ(Player_Stop(player), 0);
        EXPECT_EQ(Player_IsCompleted(player), 0);
        EXPECT_EQ(Player_GetDuration(player), 0u);
        EXPECT_EQ(Player_GetPlayTime(player), 0u);
        EXPECT_EQ(Player_ShowVideoFrame(player), 0);
        Player_Seek(player, 1000000);
        Player_Release(player);

        void* info = Info_Create(0xFFFFFFFF);
        EXPECT_EQ(Info_Open(info, utf8(file).c_str()), 0);
        EXPECT_EQ(Info_GetDuration(info), 0u);
        EXPECT_EQ(Info_CanSeek(info), 0);
        EXPECT_EQ(Info_GetVideoImage(info, 0, 1, 0, 0), nullptr);
        Info_Release(info);
    }
    // A failed open after a good one leaves nothing of the first file.
    void* player = Player_Create(27);
    ASSERT_EQ(Player_Open(player, utf8(clips().clip).c_str()), 1);
    ASSERT_EQ(Player_Play(player), 1);
    EXPECT_EQ(Player_Open(player, utf8(clips().truncated).c_str()), 0);
    EXPECT_EQ(Player_HasVideo(player), 0);
    EXPECT_EQ(Player_Play(player), 0);
    Player_Release(player);
    // Null handles are harmless.
    EXPECT_EQ(Player_Open(nullptr, "x"), 0);
    EXPECT_EQ(Player_GetPlayTime(nullptr), 0u);
    Player_Release(nullptr);
    Info_Release(nullptr);
}

// Everything written to standard error and to Qt's message handler while
// `work` runs.
QByteArray logOf(const std::function<void()>& work)
{
    static QByteArray* qtLog = nullptr;
    QByteArray qt;
    qtLog = &qt;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        qtLog->append(m.toUtf8()).append('\n');
    });
    QTemporaryFile err;
    EXPECT_TRUE(err.open());
    fflush(stderr);
    const int saved = dup(2);
    dup2(err.handle(), 2);
    work();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    qInstallMessageHandler(previous);
    qtLog = nullptr;
    err.seek(0);
    return err.readAll() + qt;
}

TEST_F(MediaLayer, NoMediaPathReachesTheLog)
{
    // A "video" that is a playlist naming a file beside it: the library opens
    // that file too and would name it in its messages.
    const QString d = clips().dir.path() + "/PrivateFolder";
    QDir().mkpath(d);
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "mpeg2video",
                        d + "/SecretSegment.ts"}));
    QFile list(d + "/playlist.mp4");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nSecretSegment.ts\n#EXT-X-ENDLIST\n");
    list.close();
    QLoggingCategory::setFilterRules(QStringLiteral("rr.media.debug=true"));
    const QByteArray log = logOf([&] {
        for (const QString& file : {list.fileName(), clips().truncated, clips().garbage, clips().missing}) {
            void* p = Player_Create(27);
            if (Player_Open(p, utf8(file).c_str()))
                Player_Play(p);
            Player_Release(p);
            void* info = Info_Create(0xFFFFFFFF);
            Info_Open(info, utf8(file).c_str());
            Info_GetVideoImage(info, 0, 1, 0, 0);
            Info_Release(info);
        }
    });
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(log.contains("Secret")) << log.constData();
    EXPECT_FALSE(log.contains("PrivateFolder")) << log.constData();
    EXPECT_FALSE(log.contains(clips().dir.path().toUtf8())) << log.constData();
}

TEST_F(MediaLayer, StillPictureMatchesFfmpeg)
{
    for (const QString& file : {clips().clip, clips().odd}) {
        SCOPED_TRACE(file.toStdString());
        void* info = Info_Create(0xFFFFFFFF);
        ASSERT_EQ(Info_Open(info, utf8(file).c_str()), 1);
        ASSERT_EQ(Info_CanSeek(info), 1);
        const int w = Info_GetVideoWidth(info), h = Info_GetVideoHeight(info);
        // A third of the duration, in whole seconds, as the media cell asks.
        const unsigned at = unsigned(Info_GetDuration(info) / 1000000 / 3);
        const unsigned char* bmp = Info_GetVideoImage(info, at, 1, 0, 0);
        ASSERT_NE(bmp, nullptr);
        ASSERT_EQ(bmp[0], 'B');
        ASSERT_EQ(bmp[1], 'M');
        uint32_t imageSize;
        std::memcpy(&imageSize, bmp + 34, 4);
        ASSERT_EQ(imageSize, uint32_t(w * h * 4));
        const QByteArray ref = referenceFrame(file, at);
        ASSERT_EQ(ref.size(), w * h * 4);
        EXPECT_GT(psnrBgra(bmp + 54, reinterpret_cast<const unsigned char*>(ref.constData()), size_t(w * h)), 30.0);
        EXPECT_EQ(bmp[54 + 3], 255);
        // A second picture from the same handle, back at the start, and one scaled down.
        const unsigned char* again = Info_GetVideoImage(info, 0, 1, 0, 0);
        ASSERT_NE(again, nullptr);
        const QByteArray ref1 = referenceFrame(file, 0);
        ASSERT_EQ(ref1.size(), w * h * 4);
        EXPECT_GT(psnrBgra(again + 54, reinterpret_cast<const unsigned char*>(ref1.constData()), size_t(w * h)), 30.0);
        const unsigned char* small = Info_GetVideoImage(info, 0, 1, 64, 48);
        ASSERT_NE(small, nullptr);
        std::memcpy(&imageSize, small + 34, 4);
        EXPECT_EQ(imageSize, 64u * 48u * 4u);
        Info_Release(info);
    }
}

TEST_F(MediaLayer, VideoPlaysToCompletionOnTheWallClock)
{
    FrameLog log;
    void* p = openWithLog(clips().clip, log);
    Player_EnableVideoCropBorder(p, 1);
    Player_SetAudioVolume(p, 50);
    EXPECT_EQ(Player_GetPlayTime(p), 0u);
    ASSERT_EQ(Player_Play(p), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const uint64_t t = Player_GetPlayTime(p);
    EXPECT_GT(t, 300000u);
    EXPECT_LT(t, 800000u);
    const double took = playToEnd(p);
    ASSERT_GT(took, 0);
    // 2 s in all, of which 0.5 s had passed: the clock is the wall clock.
    EXPECT_GT(took, 1.2);
    EXPECT_LT(took, 2.5);
    EXPECT_EQ(Player_GetPlayTime(p), Player_GetDuration(p));
    EXPECT_GE(log.frames(), 40);
    EXPECT_LE(log.frames(), 51);
    EXPECT_EQ(log.width, 320);
    EXPECT_EQ(log.height, 240);
    EXPECT_EQ(log.format, MEDIA_FRAME_BGRA);
    EXPECT_TRUE(log.strideOk);
    EXPECT_EQ(Player_Pause(p), 0);  // nothing to pause once completed

    // Playing a completed file starts it again from the start.
    ASSERT_EQ(Player_Play(p), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Player_IsCompleted(p), 0);
    EXPECT_LT(Player_GetPlayTime(p), 600000u);
    Player_Close(p);
    EXPECT_EQ(Player_HasVideo(p), 0);
    EXPECT_EQ(Player_Play(p), 0);
    Player_Release(p);
}

TEST_F(MediaLayer, PauseSeekStopAndShowFrame)
{
    FrameLog log;
    void* p = openWithLog(clips().odd, log);
    ASSERT_EQ(Player_Play(p), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Player_Pause(p), 1);
    const uint64_t paused = Player_GetPlayTime(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(Player_GetPlayTime(p) - paused, 30000u);

    // The padded rows of an odd width.
    EXPECT_EQ(log.width, 333);
    EXPECT_GT(log.stride, 333 * 4);
    EXPECT_EQ(log.stride % 64, 0);
    const int before = log.frames();
    ASSERT_GT(before, 0);
    EXPECT_EQ(Player_ShowVideoFrame(p), 1);
    EXPECT_EQ(log.frames(), before + 1);

    // A seek while paused moves the clock and shows the picture there.
    Player_Seek(p, 700000);
    EXPECT_EQ(Player_GetPlayTime(p), 700000u);
    const auto t0 = Clock::now();
    while (log.frames() == before + 1 && Clock::now() - t0 < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(log.frames(), before + 2);
    EXPECT_EQ(Player_GetPlayTime(p), 700000u);
    // Seeking past the end is held at the end.
    Player_Seek(p, 99000000);
    EXPECT_EQ(Player_GetPlayTime(p), Player_GetDuration(p));
    Player_Seek(p, 700000);

    ASSERT_EQ(Player_Play(p), 1);
    const double took = playToEnd(p);
    ASSERT_GT(took, 0);
    EXPECT_LT(took, 0.6);

    EXPECT_EQ(Player_Stop(p), 1);
    EXPECT_EQ(Player_IsCompleted(p), 0);
    EXPECT_EQ(Player_GetPlayTime(p), 0u);
    Player_Release(p);
}

TEST_F(MediaLayer, VoiceNotesCompleteWithoutASoundDevice)
{
    for (const QString& file : {clips().opus, clips().aac, clips().amr}) {
        SCOPED_TRACE(file.toStdString());
        void* p = Player_Create(2);
        ASSERT_EQ(Player_Open(p, utf8(file).c_str()), 1);
        ASSERT_EQ(Player_Play(p), 1);
        const double took = playToEnd(p, 10);
        ASSERT_GT(took, 0);
        EXPECT_NEAR(took, double(Player_GetDuration(p)) / 1e6, 0.35);
        EXPECT_EQ(Player_GetPlayTime(p), Player_GetDuration(p));
        Player_Release(p);
    }
    // A player made for sound alone ignores a clip's pictures.
    void* p = Player_Create(2);
    ASSERT_EQ(Player_Open(p, utf8(clips().clip).c_str()), 1);
    EXPECT_EQ(Player_HasVideo(p), 0);
    EXPECT_EQ(Player_HasAudio(p), 1);
    Player_Release(p);
}

TEST_F(MediaLayer, ReleaseWhilePlayingStopsTheWorker)
{
    FrameLog log;
    for (int i = 0; i < 5; ++i) {
        void* p = openWithLog(clips().clip, log);
        Player_Play(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
        // Reopening while playing restarts cleanly.
        ASSERT_EQ(Player_Open(p, utf8(clips().clip).c_str()), 1);
        Player_Play(p);
        Player_Release(p);
    }
    const int frames = log.frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.frames(), frames);
}

// Whatever an earlier call left on the stack, as the next call finds it in
// the locals it does not set: every word of it read as the decoding library's
// channel layout gives a layout of its own channel order (2) whose channel
// map lies at an odd address, which no allocator gives out, so freeing it
// ends the run.
constexpr uint64_t kStaleLayoutWord = 0x0000000100000002ull;

__attribute__((noinline)) void leaveOnStack(uint64_t word)
{
    volatile uint64_t area[16 * 1024];
    for (volatile uint64_t& w : area)
        w = word;
}

struct SoundCase {
    const char* name;
    QString Clips::*file;
};

class SoundConversion : public MediaLayer, public ::testing::WithParamInterface<SoundCase> {};

// Every sound frame converts to the sink's mono and stereo, whatever the
// stack held before the conversion set up its resampler.
TEST_P(SoundConversion, ConvertsWhateverTheStackHeld)
{
    CMediaDecoder d;
    ASSERT_TRUE(d.open(utf8(clips().*GetParam().file), MEDIA_WANT_AUDIO));
    int frames = 0;
    int64_t bytes[2] = {0, 0};
    for (CMediaDecoder::Result r = d.next(); r != CMediaDecoder::End; r = d.next()) {
        ASSERT_EQ(r, CMediaDecoder::AudioFrame);
        ++frames;
        // The channel count changes at every call, so each one sets up a
        // new resampler from the frame's layout.
        for (int channels : {1, 2}) {
            leaveOnStack(kStaleLayoutWord);
            ASSERT_TRUE(d.convertAudio(48000, channels)) << "frame " << frames;
            bytes[channels - 1] += d.pcmBytes();
        }
    }
    EXPECT_GT(frames, 0);
    EXPECT_GT(bytes[0], 0);
    EXPECT_EQ(bytes[1], 2 * bytes[0]);
}

INSTANTIATE_TEST_SUITE_P(Voice, SoundConversion,
                         ::testing::Values(SoundCase{"monoFlacMatroska", &Clips::flac},
                                           SoundCase{"opus", &Clips::opus}, SoundCase{"aac", &Clips::aac},
                                           SoundCase{"amr", &Clips::amr}),
                         [](const auto& i) { return std::string(i.param.name); });

// Peak resident memory of the process in kB, and its reset to what is
// resident now (Linux 4.0 and later).
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool resetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The file with the video stream header of an AVI (its main header and
// the stream's picture header) claiming w x h.
QByteArray aviClaiming(QByteArray avi, int w, int h)
{
    auto put32 = [&avi](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            avi[at + i] = char((v >> (8 * i)) & 0xff);
    };
    const int main = avi.indexOf("avih") + 8;
    const int picture = avi.indexOf("strf") + 8;
    if (main < 8 || picture < 8 || picture + 12 > avi.size())
        return QByteArray();
    put32(main + 32, uint32_t(w));
    put32(main + 36, uint32_t(h));
    put32(picture + 4, uint32_t(w));
    put32(picture + 8, uint32_t(h));
    return avi;
}

struct HugeCase {
    int width, height;
};

class MediaHugePicture : public MediaLayer, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(MediaHugePicture, IsRefusedBeforeAnyFrameIsDecoded)
{
    // A clip of one flat grey picture beyond the side limit (16,000 x 16,000:
    // 1 MB of file, 256 MB of grey decoded, 1 GB as BGRA, more with the
    // decoder's threads) or within it but beyond the pixel limit (8192 x 2048:
    // 64 MB as BGRA); and the same clip whose headers claim 64 x 48.
    const HugeCase& c = GetParam();
    const QString name = QStringLiteral("%1/huge-picture-%2x%3").arg(clips().dir.path()).arg(c.width).arg(c.height);
    const QString picture = name + ".jpg";
    const QString honest = name + ".avi";
    const QString lying = name + "-claiming-64x48.avi";
    ASSERT_TRUE(writeFile(picture, crafted::FlatGreyJpeg(unsigned(c.width), unsigned(c.height))));
    ASSERT_TRUE(ffmpeg({"-i", picture, "-c", "copy", honest}));
    QFile h(honest);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QByteArray claiming = aviClaiming(h.readAll(), 64, 48);
    ASSERT_FALSE(claiming.isEmpty());
    ASSERT_TRUE(writeFile(lying, claiming));
    for (const QString& file : {honest, lying}) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_EQ(probeSize(file), QStringLiteral("%1,%2").arg(c.width).arg(c.height));
        ASSERT_TRUE(resetPeakRss()) << "the peak memory of the process cannot be reset";
        const long before = peakRssKb();
        ASSERT_GT(before, 0);

        void* info = Info_Create(0xFFFFFFFF);
        Info_Open(info, utf8(file).c_str());
        EXPECT_EQ(Info_GetVideoWidth(info), 0);
        EXPECT_EQ(Info_GetVideoImage(info, 0, 1, 130, 78), nullptr);
        EXPECT_EQ(Info_GetVideoImage(info, 0, 1, 0, 0), nullptr);
        Info_Release(info);
        void* player = Player_Create(27);
        EXPECT_EQ(Player_Open(player, utf8(file).c_str()), 0);
        Player_Release(player);
        EXPECT_LT(peakRssKb() - before, 64 * 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, MediaHugePicture,
                         ::testing::Values(HugeCase{16000, 16000}, HugeCase{MEDIA_MAX_VIDEO_SIDE, 2048},
                                           HugeCase{2048, MEDIA_MAX_VIDEO_SIDE}),
                         [](const auto& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

struct SideCase {
    int width, height;
    bool opens;
};

class MediaPictureLimit : public MediaLayer, public ::testing::WithParamInterface<SideCase> {};

TEST_P(MediaPictureLimit, OneLimitForStreamsAndStills)
{
    const SideCase& c = GetParam();
    const QString file = clips().dir.path()
                         + QStringLiteral("/side-%1x%2.avi").arg(c.width).arg(c.height);
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=gray:size=%1x%2:rate=5").arg(c.width).arg(c.height),
                        "-frames:v", "2", "-c:v", "mjpeg", "-pix_fmt", "yuvj444p", file}));
    ASSERT_EQ(probeSize(file), QStringLiteral("%1,%2").arg(c.width).arg(c.height));
    ASSERT_TRUE(resetPeakRss()) << "the peak memory of the process cannot be reset";
    const long before = peakRssKb();
    void* info = Info_Create(0xFFFFFFFF);
    Info_Open(info, utf8(file).c_str());
    EXPECT_EQ(Info_GetVideoWidth(info), c.opens ? c.width : 0);
    // The still at the size asked for, whatever the video's; at the video's
    // own size when none is asked for or the size asked for is beyond the
    // limits.
    const unsigned char* still = Info_GetVideoImage(info, 0, 1, 64, 16);
    ASSERT_EQ(still != nullptr, c.opens);
    if (still) {
        uint32_t imageSize;
        std::memcpy(&imageSize, still + 34, 4);
        EXPECT_EQ(imageSize, 64u * 16u * 4u);
        for (int asked : {0, int(MEDIA_MAX_VIDEO_SIDE)}) {
            still = Info_GetVideoImage(info, 0, 1, asked, asked);
            ASSERT_NE(still, nullptr);
            std::memcpy(&imageSize, still + 34, 4);
            EXPECT_EQ(imageSize, uint32_t(c.width) * uint32_t(c.height) * 4u) << asked;
        }
    }
    Info_Release(info);
    void* player = Player_Create(27);
    EXPECT_EQ(Player_Open(player, utf8(file).c_str()), c.opens ? 1 : 0);
    Player_Release(player);
    // The largest picture's still costs what the layer promises.
    EXPECT_LT(peakRssKb() - before, 400 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MediaPictureLimit,
                         ::testing::Values(SideCase{MEDIA_MAX_VIDEO_SIDE, 16, true},
                                           SideCase{16, MEDIA_MAX_VIDEO_SIDE, true},
                                           SideCase{MEDIA_MAX_VIDEO_SIDE + 2, 16, false},
                                           SideCase{16, MEDIA_MAX_VIDEO_SIDE + 2, false},
                                           // 4K of either kind and either way up, and the
                                           // pixel limit's edge.
                                           SideCase{3840, 2160, true}, SideCase{2160, 4096, true},
                                           SideCase{4096, 2304, true}, SideCase{2304, 4096, true},
                                           SideCase{4096, 2306, false}, SideCase{2306, 4096, false}),
                         [](const auto& i) {
                             return std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
                         });

// Frame threads each keep a picture in flight, and a 10-bit 4:4:4 picture
// with reordered frames at the pixel limit is the costliest a phone-like clip
// gets: a still of it is decoded on one thread, within what the layer
// promises.
TEST_F(MediaLayer, AStillOfACostlyClipAtThePixelLimitStaysWithinItsMemory)
{
    const QString file = clips().dir.path() + QStringLiteral("/reordered-444-10bit.mkv");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=4096x2304:rate=25", "-t", "0.4", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv444p10le", "-bf", "3", "-refs", "4", file}));
    ASSERT_EQ(probeSize(file), QStringLiteral("4096,2304"));
    ASSERT_TRUE(resetPeakRss()) << "the peak memory of the process cannot be reset";
    const long before = peakRssKb();
    void* info = Info_Create(MEDIA_WANT_VIDEO);
    ASSERT_EQ(Info_Open(info, utf8(file).c_str()), 1);
    EXPECT_NE(Info_GetVideoImage(info, 0, 1, 0, 0), nullptr);
    Info_Release(info);
    EXPECT_LT(peakRssKb() - before, 400 * 1024);
}

struct ContainerCase {
    const char* name;  // also the file's extension
    QStringList encode;
    bool video;
};

class MediaContainers : public MediaLayer, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(MediaContainers, EachContainerOfChatMediaOpens)
{
    const ContainerCase& c = GetParam();
    const QString file = clips().dir.path() + "/container." + c.name;
    QStringList args{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000", "-t", "1"};
    if (!c.video)
        args = QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "1"};
    ASSERT_TRUE(ffmpeg(args + c.encode + QStringList{file}));
    void* info = Info_Create(0xFFFFFFFF);
    EXPECT_EQ(Info_Open(info, utf8(file).c_str()), 1);
    EXPECT_EQ(Info_GetVideoWidth(info), c.video ? 64 : 0);
    Info_Release(info);
}

INSTANTIATE_TEST_SUITE_P(
    Chat, MediaContainers,
    ::testing::Values(
        ContainerCase{"mp4", {"-c:v", "libx264", "-c:a", "aac"}, true},
        ContainerCase{"mov", {"-c:v", "libx264", "-c:a", "aac"}, true},
        ContainerCase{"3gp", {"-c:v", "mpeg4", "-c:a", "aac", "-ac", "1", "-ar", "8000"}, true},
        ContainerCase{"mkv", {"-c:v", "libx264", "-c:a", "libopus"}, true},
        ContainerCase{"webm", {"-c:v", "libvpx", "-c:a", "libopus"}, true},
        ContainerCase{"avi", {"-c:v", "mjpeg", "-c:a", "pcm_s16le"}, true},
        ContainerCase{"ts", {"-c:v", "mpeg2video", "-c:a", "aac"}, true},
        ContainerCase{"mp3", {"-c:a", "libmp3lame"}, false},
        ContainerCase{"aac", {"-c:a", "aac", "-f", "adts"}, false},
        ContainerCase{"ogg", {"-c:a", "libopus"}, false},
        ContainerCase{"wav", {"-c:a", "pcm_s16le"}, false},
        ContainerCase{"jpg", {"-map", "0:v", "-frames:v", "1", "-c:v", "mjpeg"}, true},
        ContainerCase{"png", {"-map", "0:v", "-frames:v", "1"}, true},
        ContainerCase{"gif", {"-map", "0:v", "-frames:v", "1"}, true},
        ContainerCase{"bmp", {"-map", "0:v", "-frames:v", "1"}, true}),
    [](const auto& i) { return std::string(i.param.name); });

// The time `call` takes while a FIFO watch frees whatever waits on
// `fifo` after 3 s; a call that never waits on it takes milliseconds.
double secondsWithFifoWatched(const QString& fifo, const std::function<void()>& call)
{
    crafted::FifoWatch watch(fifo);
    const auto t0 = Clock::now();
    call();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

TEST_F(MediaLayer, PlaylistsScriptsAndSpecialFilesAreRefusedAtOnce)
{
    const QString d = clips().dir.path() + "/disguised";
    QDir().mkpath(d);
    ASSERT_TRUE(QFile::copy(clips().clip, d + "/part.mp4"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "mpeg2video",
                        d + "/segment.ts"}));
    const QString fifo = d + "/live.ts";
    ASSERT_TRUE(crafted::FifoWatch::Make(fifo));
    const struct {
        const char* name;
        QByteArray bytes;  // empty: the path itself is opened
        QString path;
    } cases[] = {
        {"playlist naming a clip",
         "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nsegment.ts\n#EXT-X-ENDLIST\n", d + "/playlist.mp4"},
        {"playlist naming a FIFO", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nlive.ts\n#EXT-X-ENDLIST\n",
         d + "/fifo-playlist.mp4"},
        {"concatenation script naming a clip", "ffconcat version 1.0\nfile 'part.mp4'\n", d + "/script.mp4"},
        {"FIFO", QByteArray(), fifo},
        {"folder", QByteArray(), d},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(writeFile(c.path, c.bytes));
        }
        const std::string path = utf8(c.path);
        int infoOpened = -1, playerOpened = -1;
        const double took = secondsWithFifoWatched(fifo, [&] {
            void* info = Info_Create(0xFFFFFFFF);
            infoOpened = Info_Open(info, path.c_str());
            Info_Release(info);
            void* player = Player_Create(27);
            playerOpened = Player_Open(player, path.c_str());
            Player_Release(player);
        });
        EXPECT_EQ(infoOpened, 0);
        EXPECT_EQ(playerOpened, 0);
        EXPECT_LT(took, 2.0);
    }
}

}  // namespace

namespace {
// With sound output left on, whatever this machine has (no device, a device
// that refuses to open, or a working one), playback completes in about its
// duration and the play time reaches the end.
TEST(MediaSound, CompletesWhateverTheSoundDevice)
{
    int argc = 1;
    char arg0[] = "test_media";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    Media_SetSoundOutput(1);
    for (const QString& file : {clips().clip, clips().opus}) {
        void* p = Player_Create(27);
        ASSERT_EQ(Player_Open(p, utf8(file).c_str()), 1);
        Player_SetAudioVolume(p, 0);
        ASSERT_EQ(Player_Play(p), 1);
        const double took = playToEnd(p, 10);
        ASSERT_GT(took, 0);
        EXPECT_NEAR(took, double(Player_GetDuration(p)) / 1e6, 0.8);
        EXPECT_EQ(Player_GetPlayTime(p), Player_GetDuration(p));
        Player_Release(p);
    }
    Media_SetSoundOutput(0);
}
}  // namespace
