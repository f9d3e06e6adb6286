// The GIF writer against independent readers: Qt's GIF plug-in and, where
// it is installed, Python's PIL.
#include "GifWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QMovie>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestApp.h"

using pictures::IndexedAnimation;
using pictures::encodeGif;

namespace {

// A fixed pseudo-random sequence, so a failure repeats.
quint32 next(quint32& state)
{
    // One step of a linear congruential generator, taken modulo 2^32 by unsigned wrap-around; it
    // advances the caller's state. The low eight bits are dropped because in such a generator they
    // repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Builds input that encodeGif accepts: one index byte per pixel, row after row without padding,
// and one delay per frame. `colours` must lie between 1 and 256, since it is the divisor that
// limits the indexes and an index has to fit in a byte.
IndexedAnimation makeAnimation(int width, int height, int colours, int frames, bool noisy)
{
    IndexedAnimation a;
    a.width = width;
    a.height = height;
    quint32 seed = 12345;
    // Blue is i * 37 modulo 256. As 37 is odd, up to 256 entries get different blues (entry 7
    // gives 259 & 255 = 3), so no two palette colours are equal and a wrong index shows up as a
    // wrong colour.
    for (int i = 0; i < colours; ++i)
        a.palette.append(qRgb(int(next(seed) & 0xff), int(next(seed) & 0xff), (i * 37) & 0xff));
    for (int f = 0; f < frames; ++f) {
        QByteArray idx(width * height, 0);
        // Without noise the index changes after seven pixels and starts one colour later in the
        // next frame: with two colours, frame 0 begins with seven 0s, frame 1 with seven 1s.
        for (int i = 0; i < idx.size(); ++i) {
            // Runs of one colour and noise, so the dictionary both grows
            // long strings and fills up (forcing clear codes).
            const int run = noisy ? int(next(seed) % colours) : ((i / 7 + f) % colours);
            // Indexes above 127 turn negative where char is signed, so expectSame casts back to
            // uchar before it looks in the palette.
            idx[i] = char(run);
        }
        a.frames.append(idx);
        a.delaysCs.append(5 + f * 3);
    }
    a.loops = 0;
    return a;
}

// Decodes with Qt's reader; null outputs are skipped. A frame that fails to decode ends the loop
// without being appended, so callers see damage as a list that is too short.
QVector<QImage> readAll(const QByteArray& gif, QVector<int>* delays = nullptr, int* loops = nullptr)
{
    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    if (loops)
        *loops = reader.loopCount();
    QVector<QImage> frames;
    while (reader.canRead()) {
        const QImage f = reader.read();
        if (f.isNull())
            break;
        frames.append(f.convertToFormat(QImage::Format_RGB32));
        // Asked after read(), the delay is that of the frame just decoded.
        if (delays)
            delays->append(reader.nextImageDelay());
    }
    return frames;
}

// A failed ASSERT leaves this function but not the calling test. The sizes are checked first
// because the loops use them to index a.frames and the pixels.
void expectSame(const IndexedAnimation& a, const QVector<QImage>& frames)
{
    ASSERT_EQ(frames.size(), a.frames.size());
    for (int f = 0; f < frames.size(); ++f) {
        ASSERT_EQ(frames[f].size(), QSize(a.width, a.height));
        // Mismatches are counted so that a broken frame gives one failure with its number of bad
        // pixels instead of a flood of messages.
        int wrong = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if ((frames[f].pixel(x, y) & 0xffffff)
                    != (a.palette[uchar(a.frames[f][y * a.width + x])] & 0xffffff))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
}

}  // namespace

TEST(GifWriter, RoundTripThroughQt)
{
    TestApp app;
    struct Case {
        int width, height, colours, frames;
        bool noisy;
    };
    // One colour (the 2-entry table), odd sizes, a full palette with noise
    // that overflows the 4096-code dictionary many times.
    const Case cases[] = {
        {1, 1, 1, 1, false}, {17, 9, 2, 2, false}, {61, 43, 5, 3, false},
        {97, 61, 16, 2, true}, {320, 200, 256, 3, true}, {589, 292, 40, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " colours " << c.colours);
        const IndexedAnimation a = makeAnimation(c.width, c.height, c.colours, c.frames, c.noisy);
        const QByteArray gif = encodeGif(a);
        ASSERT_TRUE(gif.startsWith("GIF89a"));
        QVector<int> delays;
        int loops = 0;
        const QVector<QImage> frames = readAll(gif, &delays, &loops);
        expectSame(a, frames);
        // The writer takes hundredths of a second and Qt reports milliseconds: 5 becomes 50.
        for (int f = 0; f < delays.size(); ++f)
            EXPECT_EQ(delays[f], a.delaysCs[f] * 10);
        EXPECT_EQ(loops, -1);

        QBuffer buffer;
        buffer.setData(gif);
        QMovie movie(&buffer, "gif");
        EXPECT_TRUE(movie.isValid());
        EXPECT_EQ(movie.frameCount(), c.frames);
    }
}

TEST(GifWriter, LoopCountIsWritten)
{
    TestApp app;
    IndexedAnimation a = makeAnimation(8, 8, 3, 2, false);
    a.loops = 3;
    int loops = 0;
    readAll(encodeGif(a), nullptr, &loops);
    EXPECT_EQ(loops, 3);
}

TEST(GifWriter, RejectsInconsistentInput)
{
    // Four by four pixels and three colours mean 16 bytes per frame and indexes 0 to 2. This
    // animation has to encode first, or the rejections below would prove nothing; each copy then
    // breaks one rule.
    IndexedAnimation good = makeAnimation(4, 4, 3, 2, false);
    EXPECT_FALSE(encodeGif(good).isEmpty());

    IndexedAnimation noFrames = good;
    noFrames.frames.clear();
    IndexedAnimation shortFrame = good;
    shortFrame.frames[1].chop(1);
    IndexedAnimation badIndex = good;
    badIndex.frames[0][5] = char(3);
    IndexedAnimation noPalette = good;
    noPalette.palette.clear();
    IndexedAnimation bigPalette = good;
    bigPalette.palette.fill(qRgb(1, 2, 3), 257);
    IndexedAnimation zeroWidth = good;
    zeroWidth.width = 0;
    for (const IndexedAnimation* bad : {&noFrames, &shortFrame, &badIndex, &noPalette, &bigPalette, &zeroWidth})
        EXPECT_TRUE(encodeGif(*bad).isEmpty());
    EXPECT_TRUE(encodeGif(QVector<QImage>{}, {}).isEmpty());
    EXPECT_TRUE(encodeGif({QImage(4, 4, QImage::Format_RGB32), QImage(5, 4, QImage::Format_RGB32)}, {1, 1}).isEmpty());
}

TEST(GifWriter, ReducesTrueColourFramesDeterministically)
{
    TestApp app;
    // A gradient of far more than 256 colours, and a frame of a few exact ones.
    QImage gradient(300, 40, QImage::Format_RGB32);
    // Red runs through 0 to 255 across the width with blue as its complement, and green takes 40
    // values down the height: 256 * 40 = 10240 colours.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 299, y * 6, 255 - x * 255 / 299));
    QImage flat(300, 40, QImage::Format_RGB32);
    flat.fill(qRgb(10, 20, 30));
    for (int x = 0; x < 150; ++x)
        for (int y = 0; y < 40; ++y)
            flat.setPixel(x, y, qRgb(200, 100, 50));

    const QByteArray gif = encodeGif({gradient, flat}, {10, 20});
    EXPECT_EQ(gif, encodeGif({gradient, flat}, {10, 20}));
    const QVector<QImage> frames = readAll(gif);
    ASSERT_EQ(frames.size(), 2);
    // Holds the largest difference in a single channel, so one badly matched pixel is enough to
    // fail.
    int worst = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x) {
            const QRgb a = gradient.pixel(x, y), b = frames[0].pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 48);
    // The two flat colours are far apart and common: they come back close.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8
            && std::abs(qBlue(a) - qBlue(b)) <= 8;
    };
    EXPECT_TRUE(near(frames[1].pixel(0, 0), qRgb(200, 100, 50)));
    EXPECT_TRUE(near(frames[1].pixel(299, 39), qRgb(10, 20, 30)));
}

TEST(GifWriter, RoundTripThroughPil)
{
    const QString python = QString::fromLocal8Bit(qgetenv("RR_PYTHON"));
    // Python exits with a nonzero code when the import raises. An empty RR_PYTHON is tested first,
    // which skips without waiting for a process.
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import PIL.Image")});
    if (python.isEmpty() || !probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        GTEST_SKIP() << "PIL is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const IndexedAnimation a = makeAnimation(97, 61, 16, 3, true);
    QFile gif(dir.filePath(QStringLiteral("a.gif")));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(encodeGif(a));
    gif.close();
    // The reference is raw RGB in the order in which the script joins the frames: 97 * 61 pixels *
    // 3 frames * 3 bytes = 53253 bytes.
    QFile expected(dir.filePath(QStringLiteral("a.rgb")));
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    for (const QByteArray& f : a.frames)
        for (char i : f) {
            const QRgb c = a.palette[uchar(i)];
            const char rgb[3] = {char(qRed(c)), char(qGreen(c)), char(qBlue(c))};
            expected.write(rgb, 3);
        }
    expected.close();
    // The 3 in the script must match the frame count given to makeAnimation. A mismatch exits with
    // 1, and an uncaught Python error or an interpreter that cannot start gives a nonzero result
    // too.
    const QString script = QStringLiteral(
        "import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1])\nwant = open(sys.argv[2], 'rb').read()\n"
        "got = b''\n"
        "for i in range(im.n_frames):\n    im.seek(i)\n    got += im.convert('RGB').tobytes()\n"
        "sys.exit(0 if (im.n_frames == 3 and got == want) else 1)\n");
    EXPECT_EQ(QProcess::execute(python, {QStringLiteral("-c"), script, gif.fileName(), expected.fileName()}), 0);
}
