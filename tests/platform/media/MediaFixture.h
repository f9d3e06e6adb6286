#pragma once
// Media files made at test time with the ffmpeg command into a temporary
// folder, and the independent readings of ffprobe and ffmpeg to check the
// layer against. Header-only; link Qt5::Core.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <string>

namespace mediafixture {

inline QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

inline bool ffmpeg(const QStringList& args)
{
    int rc = -1;
    run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args, &rc);
    return rc == 0;
}

// Container duration in microseconds as ffprobe reads it; -1 when unreadable.
inline int64_t probeDurationUs(const QString& file)
{
    const QByteArray out = run(QStringLiteral("ffprobe"),
                               {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
                               .trimmed();
    bool ok = false;
    const double s = out.toDouble(&ok);
    return ok ? int64_t(std::llround(s * 1e6)) : -1;
}

// "width,height" of the first video stream as ffprobe reads it.
inline QString probeSize(const QString& file)
{
    return QString::fromUtf8(run(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0",
                                                             "-show_entries", "stream=width,height", "-of",
                                                             "csv=p=0", file})
                                 .trimmed());
}

// The picture ffmpeg shows at `seconds`, as tightly packed BGRA rows.
inline QByteArray referenceFrame(const QString& file, double seconds)
{
    return run(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", file, "-ss", QString::number(seconds),
                                          "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
}

// PSNR of the colour channels of two BGRA pictures of the same size.
inline double psnrBgra(const unsigned char* a, const unsigned char* b, size_t pixels)
{
    double se = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(a[i * 4 + c]) - double(b[i * 4 + c]);
            se += d * d;
        }
    const double mse = se / double(pixels * 3);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// An AMR-NB file written by hand (no encoder ships with Debian's ffmpeg):
// the "#!AMR\n" magic and `frames` 20 ms frames of mode 7 (12.2 kbit/s,
// one header byte and 31 payload bytes of a fixed pattern).
inline bool writeAmr(const QString& file, int frames)
{
    QByteArray data("#!AMR\n");
    for (int i = 0; i < frames; ++i) {
        data.append(char(0x3C));  // frame type 7, quality bit set
        for (int j = 0; j < 31; ++j)
            data.append(char((i * 31 + j) * 37 & 0xFF));
    }
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A voice note whose sound conversion once freed whatever the stack held
// where the decoder kept the frame's channel layout: 50 ms of mono FLAC in
// Matroska, some 800 bytes.
inline bool writeMonoFlacThatFreedAStackLayout(const QString& file)
{
    return ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "0.05", "-ac", "1", "-c:a",
                   "flac", "-fflags", "+bitexact", file});
}

// The set of clips the media tests share, made once per test program.
struct Clips {
    QTemporaryDir dir;
    QString clip;       // 2 s, 320x240, 25 fps test pattern with a 440 Hz tone
    QString odd;        // 1 s, 333x199 (rows padded in BGRA), no sound
    QString opus, aac, amr;
    QString flac;       // mono FLAC in Matroska (writeMonoFlacThatFreedAStackLayout)
    QString empty, truncated, garbage, missing;
    QString unicode;    // the clip under a non-ASCII folder and name
    bool ok = false;

    Clips()
    {
        const QString d = dir.path();
        clip = d + "/clip.mp4";
        odd = d + "/odd.mp4";
        opus = d + "/voice.opus";
        aac = d + "/voice.m4a";
        amr = d + "/voice.amr";
        flac = d + "/voice-mono-flac.mkv";
        empty = d + "/empty.mp4";
        truncated = d + "/truncated.mp4";
        garbage = d + "/garbage.mp4";
        missing = d + "/missing.mp4";
        QDir(d).mkpath(QString::fromUtf8("Ordner \xc3\xbc \xe6\x97\xa5\xe6\x9c\xac"));
        unicode = d + QString::fromUtf8("/Ordner \xc3\xbc \xe6\x97\xa5\xe6\x9c\xac/V\xc3\xad" "deo \xe2\x99\xab.mp4");
        ok = ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                     "-g", "25", "-c:a", "aac", "-shortest", clip})
            && ffmpeg({"-f", "lavfi", "-i", "testsrc=size=333x199:rate=25", "-t", "1", "-c:v", "libx264",
                       "-pix_fmt", "yuv444p", odd})
            && ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000", "-t", "1.5", "-c:a",
                       "libopus", opus})
            && ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100", "-t", "1.2", "-c:a", "aac",
                       aac})
            && writeAmr(amr, 50) && writeMonoFlacThatFreedAStackLayout(flac) && QFile::copy(clip, unicode);
        QFile e(empty);
        ok = ok && e.open(QIODevice::WriteOnly);
        e.close();
        QFile c(clip);
        QFile t(truncated);
        QFile g(garbage);
        if (ok && c.open(QIODevice::ReadOnly) && t.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly)) {
            const QByteArray all = c.readAll();
            t.write(all.left(all.size() / 2));
            QByteArray junk(64 * 1024, 0);
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 7919 + 13) >> 3);
            g.write(junk);
        } else {
            ok = false;
        }
    }

    static Clips& get()
    {
        static Clips clips;
        return clips;
    }
};

inline std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

}  // namespace mediafixture
