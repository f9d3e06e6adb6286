// bench_media [seconds]: decode-and-convert throughput of the media layer
// against the ffmpeg command on the same clip, plus the memory a playing
// player holds. The clip is made with ffmpeg in a temporary folder.
#include "platform/media/MediaDecoder.h"
#include "platform/media/MediaPlayer.h"

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// Reads a monotonic clock, so a change of the system time during a run can't distort a
// measurement.
double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Blocks with no time limit until the command ends. True needs all three tests: it started and
// finished, it did not crash, and it returned 0. A missing ffmpeg binary therefore also gives
// false. Its errors still reach the terminal, while its standard output is dropped.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Resident size of the whole process, from Linux's /proc. Gives 0 when the file or the entry can't
// be read.
long rssKiB()
{
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "VmRSS:") {
            long v = 0;
            f >> v;
            return v;
        }
        // Drops the rest of the line, so the next read starts at a key and not at a value.
        f.ignore(1 << 20, '\n');
    }
    return 0;
}

unsigned countFrame(void*, void*)
{
    return 1;
}
}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to 1, so the clip is never empty.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    const QString clip = dir.path() + "/bench.mp4";
    std::printf("making a %d s 1280x720 H.264 clip...\n", seconds);
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000", "-t", QString::number(seconds), "-c:v", "libx264",
                 "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", clip})) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    const std::string path = clip.toUtf8().toStdString();

    // Baseline: the ffmpeg command decoding to raw BGRA into /dev/null.
    auto t0 = Clock::now();
    // Converting to bgra gives the command the same work as the layer; -an leaves the sound out,
    // as MEDIA_WANT_VIDEO does below. The time includes starting the process.
    if (!ffmpeg({"-i", clip, "-an", "-f", "rawvideo", "-pix_fmt", "bgra", "/dev/null"})) {
        std::fprintf(stderr, "ffmpeg baseline failed\n");
        return 1;
    }
    const double base = secondsSince(t0);

    // The layer: every frame decoded and converted to BGRA.
    t0 = Clock::now();
    CMediaDecoder d;
    if (!d.open(path, MEDIA_WANT_VIDEO)) {
        std::fprintf(stderr, "the layer could not open the clip\n");
        return 1;
    }
    long frames = 0;
    // Only frames that also convert are counted: the default 20 s at 30 frames/s should print 600.
    for (CMediaDecoder::Result r; (r = d.next()) != CMediaDecoder::End;)
        if (r == CMediaDecoder::VideoFrame && d.convertVideo())
            ++frames;
    const double ours = secondsSince(t0);
    // d lives until main returns, so it is closed here to keep what it holds out of the resident
    // sizes below.
    d.close();

    std::printf("frames: %ld\n", frames);
    std::printf("ffmpeg command: %.3f s\n", base);
    std::printf("media layer:    %.3f s (%.1f frames/s)\n", ours, frames / ours);
    std::printf("ratio (layer / ffmpeg): %.2f  (target <= 1.5)\n", ours / base);

    // Memory while playing: the resident size must not grow with the clip.
    Media_SetSoundOutput(0);
    void* p = Player_Create(27);
    Player_Open(p, path.c_str());
    Player_SetVideoFrameHandle(p, &countFrame, nullptr);
    Player_Play(p);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long early = rssKiB();
    // Starting from the first sample keeps the growth at 0 or above even if memory shrinks.
    long peak = early;
    // 30 samples 100 ms apart, after the first second, need about 4 s of playing; a shorter clip
    // ends before the sampling does.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, rssKiB());
    }
    Player_Release(p);
    std::printf("resident while playing: %ld KiB after 1 s, peak %ld KiB over the next 3 s (growth %ld KiB)\n",
                early, peak, peak - early);
    return 0;
}
