// Pictures decoded under a limit checked on their structure: the size
// promised is the size decoded, for bytes and files alike; what is no photo
// format, what runs past its own end and what would decode beyond the limit
// of size or memory (the GIF bombs, the lying ICO, the PNG texts, the 16-bit
// PNG among them) is refused before any pixel, at little cost; and what
// passes decodes within the memory promised.
#include "src/util/CheckedPicture.h"
#include "tests/fixture/CraftedMedia.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <limits>

namespace {

void App()
{
    static int argc = 1;
    static char name[] = "test_checked_picture";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// A picture written by Qt's own writer for `format`.
QByteArray Encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

QImage Flat(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(QColor(200, 30, 30, 160));
    return image;
}

QByteArray Png(int w, int h)
{
    return Encoded(Flat(w, h), "png");
}

// `bytes` with the value `v` written little- or big-endian over `n` bytes at `at`.
QByteArray Patched(QByteArray bytes, int at, quint32 v, int n, bool bigEndian)
{
    for (int i = 0; i < n; ++i)
        bytes[at + i] = char((v >> (8 * (bigEndian ? n - 1 - i : i))) & 0xff);
    return bytes;
}

// A GIF of one frame filling its screen whose graphic control extension
// asks to restore what was under the frame, which makes Qt's reader keep a
// backing store beside the screen.
QByteArray GifRestoringUnderItsFrame(unsigned w, unsigned h)
{
    QByteArray gif = crafted::Gif(w, h, w, h);
    return gif.insert(19, QByteArray("\x21\xf9\x04\x0c\0\0\0\0", 8));
}

// The bytes written to `name` in `dir`; empty when they could not be.
QString Written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Under AddressSanitizer every byte the decode takes also costs an eighth
// of a byte of shadow memory, and freed blocks wait in its quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSanitizerShadow = 0.125;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kSanitizerShadow = 0.125;
#else
constexpr double kSanitizerShadow = 0;
#endif
#else
constexpr double kSanitizerShadow = 0;
#endif

constexpr PictureLimit kDisplay{50ll * 1000 * 1000, std::numeric_limits<int>::max()};
constexpr PictureLimit kCard{4096ll * 4096, 4096};

struct Case {
    const char* name;
    QByteArray (*make)();
    PictureLimit limit;
    QSize size;          // empty: refused
    const char* format;  // the format named when accepted
};

class CheckedPictureTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { App(); }
};

TEST_P(CheckedPictureTest, PromisesTheSizeItDecodesAndRefusesWhatItCannotBound)
{
    const Case& c = GetParam();
    const QByteArray bytes = c.make();
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir dir;
    const QString path = Written(dir, QStringLiteral("picture"), bytes);
    ASSERT_FALSE(path.isEmpty());
    CheckedPicture fromBytes(bytes, c.limit);
    CheckedPicture fromFile(path, c.limit);
    for (CheckedPicture* picture : {&fromBytes, &fromFile}) {
        EXPECT_EQ(picture->size(), c.size);
        const QImage image = picture->read();
        if (c.size.isEmpty()) {
            EXPECT_TRUE(picture->format().isEmpty());
            EXPECT_EQ(picture->decodeBytes(), 0);
            EXPECT_TRUE(image.isNull());
        } else {
            EXPECT_EQ(picture->format(), QByteArray(c.format));
            EXPECT_GT(picture->decodeBytes(), 0);
            EXPECT_LE(picture->decodeBytes(), c.limit.maxBytes);
            EXPECT_EQ(image.size(), c.size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CheckedPictureTest,
    ::testing::Values(
        Case{"PngWithinTheLimit", [] { return Png(40, 30); }, kDisplay, QSize(40, 30), "png"},
        Case{"PngBeyondTheSide", [] { return Png(4097, 2); }, kCard, QSize(), nullptr},
        Case{"PngBeyondThePixels", [] { return Png(300, 200); }, PictureLimit{50000, 1000}, QSize(), nullptr},
        Case{"InterlacedPaletteOfTwoBits", [] { return crafted::ZeroPng(301, 203, 2, 3, true); }, kDisplay,
             QSize(301, 203), "png"},
        Case{"PngOf16BitsWithinTheMemory", [] { return crafted::ZeroPng(300, 200, 16, 6); }, kDisplay,
             QSize(300, 200), "png"},
        // 49 million pixels within the display's 50 million, at 8 bytes.
        Case{"PngOf16BitsBeyondTheMemory", crafted::PngOf16BitsBeyondTheMemory, kDisplay, QSize(), nullptr},
        Case{"PngWithATextWithinTheMemory",
             [] {
                 return crafted::ZeroPng(
                     20, 10, 8, 2, false,
                     crafted::PngChunk("zTXt", QByteArray("Comment\0\0", 9) + crafted::ZlibOfZeros(1 << 20)));
             },
             kDisplay, QSize(20, 10), "png"},
        Case{"PngWithZtxtClaimingTwoGigabytes", crafted::PngWithZtxtClaimingTwoGigabytes, kDisplay, QSize(),
             nullptr},
        Case{"PngOfTextsInflatingToGigabytes", crafted::PngOfTextsInflatingToGigabytes, kDisplay, QSize(),
             nullptr},
        Case{"PngChunkBeyondTheFile",
             [] {
                 const QByteArray png = Png(40, 30);
                 return Patched(png, png.indexOf("IDAT") - 4, 0x7ffffff0u, 4, true);
             },
             kDisplay, QSize(), nullptr},
        Case{"PngCutInItsPixels", [] { return Png(40, 30).chopped(20); }, kDisplay, QSize(), nullptr},
        Case{"JpegWithinTheLimit", [] { return Encoded(Flat(40, 30), "jpeg"); }, kDisplay, QSize(40, 30), "jpeg"},
        Case{"ProgressiveJpegWithinTheLimit", [] { return Encoded(Flat(40, 30), "jpeg", 90, true); }, kDisplay,
             QSize(40, 30), "jpeg"},
        Case{"JpegSegmentBeyondTheFile", [] { return Patched(Encoded(Flat(40, 30), "jpeg"), 4, 0xfff0, 2, true); },
             kDisplay, QSize(), nullptr},
        Case{"JpegCutBeforeItsScan",
             [] {
                 const QByteArray jpeg = Encoded(Flat(40, 30), "jpeg");
                 return jpeg.left(jpeg.indexOf("\xff\xda"));
             },
             kDisplay, QSize(), nullptr},
        Case{"JpegOfTwelveBits",
             [] {
                 const QByteArray jpeg = Encoded(Flat(40, 30), "jpeg");
                 return Patched(jpeg, jpeg.indexOf("\xff\xc0") + 4, 12, 1, true);
             },
             kDisplay, QSize(), nullptr},
        Case{"BmpWithinTheLimit", [] { return Encoded(Flat(40, 30), "bmp"); }, kDisplay, QSize(40, 30), "bmp"},
        Case{"BmpStoredTopRowFirst",
             [] { return Patched(Encoded(Flat(40, 30), "bmp"), 22, quint32(-30), 4, false); }, kDisplay,
             QSize(40, 30), "bmp"},
        Case{"BmpCutInItsInfoHeader", [] { return Encoded(Flat(40, 30), "bmp").left(30); }, kDisplay, QSize(),
             nullptr},
        Case{"BmpOfAnotherCompression", [] { return Patched(Encoded(Flat(40, 30), "bmp"), 30, 4, 4, false); },
             kDisplay, QSize(), nullptr},
        Case{"WebpLossyWithinTheLimit", [] { return Encoded(Flat(40, 30), "webp", 75); }, kDisplay, QSize(40, 30),
             "webp"},
        Case{"WebpLosslessWithAlpha",
             [] { return Encoded(Flat(40, 30, QImage::Format_ARGB32), "webp", 100); }, kDisplay, QSize(40, 30),
             "webp"},
        Case{"WebpRiffBeyondTheFile", [] { return Patched(Encoded(Flat(40, 30), "webp"), 4, 0x10000, 4, false); },
             kDisplay, QSize(), nullptr},
        Case{"WebpChunkBeyondItsRiff", [] { return Patched(Encoded(Flat(40, 30), "webp"), 16, 0x10000, 4, false); },
             kDisplay, QSize(), nullptr},
        Case{"GifEmptyFrameOverHugeScreen", crafted::GifEmptyFrameOverHugeScreen, kDisplay, QSize(), nullptr},
        Case{"GifSmallFrameOverHugeScreen", crafted::GifSmallFrameOverHugeScreen, kDisplay, QSize(), nullptr},
        Case{"GifSmallFrameOverScreenBeyondTheSide", [] { return crafted::Gif(5000, 10, 12, 10); }, kCard, QSize(),
             nullptr},
        Case{"GifFrameOnItsScreen", [] { return crafted::Gif(20, 10, 20, 10); }, kDisplay, QSize(20, 10), "gif"},
        Case{"GifScreenWiderThanItsFrame", [] { return crafted::Gif(300, 10, 12, 10); }, kDisplay, QSize(300, 10),
             "gif"},
        // A side of 0 on the screen is the first frame's.
        Case{"GifScreenWithoutHeight", [] { return crafted::Gif(2000, 0, 12, 12); }, kDisplay, QSize(2000, 12),
             "gif"},
        Case{"GifScreenWithoutSize", [] { return crafted::Gif(0, 0, 30, 20); }, kDisplay, QSize(30, 20), "gif"},
        // A frame beyond the screen is cut to it.
        Case{"GifFrameBeyondItsScreen", [] { return crafted::Gif(10, 10, 16000, 16000); }, kDisplay, QSize(10, 10),
             "gif"},
        Case{"GifCutInTheScreenSize", [] { return crafted::Gif(20, 10, 20, 10).left(8); }, kDisplay, QSize(),
             nullptr},
        Case{"GifExtensionBeyondTheFile", [] { return crafted::Gif(20, 10, 20, 10).left(19) + "\x21\xf9\x04\x0c"; },
             kDisplay, QSize(), nullptr},
        Case{"GifWithoutAFrame", [] { return crafted::Gif(20, 10, 20, 10).left(19) + ';'; }, kDisplay, QSize(),
             nullptr},
        // Formats no chat or address book holds, whatever their reader says.
        Case{"IcoUnderstatingItsPng", crafted::IcoUnderstatingItsPng, kDisplay, QSize(), nullptr},
        Case{"IcoOfItsOwnSize", [] { return Encoded(Flat(16, 16), "ico"); }, kDisplay, QSize(), nullptr},
        Case{"Xpm", [] { return Encoded(Flat(8, 8), "xpm"); }, kDisplay, QSize(), nullptr},
        Case{"Ppm", [] { return Encoded(Flat(8, 8), "ppm"); }, kDisplay, QSize(), nullptr},
        Case{"Tiff", [] { return Encoded(Flat(8, 8), "tiff"); }, kDisplay, QSize(), nullptr},
        Case{"NoPicture", [] { return QByteArray("<html>not a picture</html>"); }, kDisplay, QSize(), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckedPictureFiles, NoBytesAreNoPicture)
{
    App();
    EXPECT_TRUE(CheckedPicture(QByteArray(), kDisplay).size().isEmpty());
}

TEST(CheckedPictureFiles, TheContentNotTheNameTellsTheFormat)
{
    App();
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* format;
    } cases[] = {{"photo.jpg", Png(12, 10), "png"}, {"photo.png", Encoded(Flat(12, 10), "jpeg"), "jpeg"},
                 {"sticker.gif", Encoded(Flat(12, 10), "webp"), "webp"}};
    for (const auto& c : cases) {
        CheckedPicture picture(Written(dir, QLatin1String(c.name), c.bytes), kDisplay);
        EXPECT_EQ(picture.format(), QByteArray(c.format)) << c.name;
        EXPECT_EQ(picture.read().size(), QSize(12, 10)) << c.name;
    }
}

TEST(CheckedPictureFiles, AFifoOrAFolderIsRefusedWithoutWaiting)
{
    App();
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_TRUE(crafted::FifoWatch::Make(fifo));
    QElapsedTimer clock;
    clock.start();
    {
        crafted::FifoWatch watch(fifo);
        EXPECT_TRUE(CheckedPicture(fifo, kDisplay).size().isEmpty());
    }
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(CheckedPicture(dir.path(), kDisplay).size().isEmpty());
    EXPECT_TRUE(CheckedPicture(dir.filePath(QStringLiteral("missing")), kDisplay).size().isEmpty());
}

// What a picture cost picture_cost: the decode's outcome ("refused",
// "undecoded" or the size decoded), the memory promised, the growth of the
// peak resident memory and the time taken. `finished` is false when the
// process did not end within `timeoutMs` (it is killed then).
struct Cost {
    bool finished = false;
    QString outcome;
    qint64 promised = 0;
    qint64 bytes = 0;
    qint64 ms = 0;
};

Cost Measured(const QString& path, PictureLimit limit, QSize scaled = QSize(), int timeoutMs = 60000)
{
    QStringList args{path, QString::number(limit.maxPixels), QString::number(limit.maxSide),
                     QString::number(limit.maxBytes)};
    if (!scaled.isEmpty())
        args << QString::number(scaled.width()) << QString::number(scaled.height());
    QProcess process;
    process.start(QStringLiteral(RR_PICTURE_COST), args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return Cost();
    }
    const QStringList fields = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
    if (process.exitCode() != 0 || fields.size() != 4)
        return Cost();
    return Cost{true, fields[0], fields[1].toLongLong(), fields[2].toLongLong(), fields[3].trimmed().toLongLong()};
}

// Refusing the pictures that once cost the check or the decode gigabytes or
// tens of seconds costs little memory and time, as the media cell meets
// them: the check, then a decode at the cell's size.
TEST(CheckedPictureCost, HostilePicturesAreRefusedAtLittleCost)
{
    App();
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"IcoUnderstatingItsPng", crafted::IcoUnderstatingItsPng()},
                 {"PngWithZtxtClaimingTwoGigabytes", crafted::PngWithZtxtClaimingTwoGigabytes()},
                 {"PngOfTextsInflatingToGigabytes", crafted::PngOfTextsInflatingToGigabytes()},
                 {"PngOf16BitsBeyondTheMemory", crafted::PngOf16BitsBeyondTheMemory()}};
    for (const auto& c : cases) {
        const QString path = Written(dir, QLatin1String(c.name), c.bytes);
        ASSERT_FALSE(path.isEmpty());
        const Cost cost = Measured(path, kDisplay, QSize(130, 78));
        ASSERT_TRUE(cost.finished) << c.name << ": still busy after 60 s";
        EXPECT_EQ(cost.outcome, QStringLiteral("refused")) << c.name;
        EXPECT_LT(cost.bytes, 64ll << 20) << c.name;
        EXPECT_LT(cost.ms, 10000) << c.name;
    }
}

// The largest pictures of every kind the formats decode to (8 and 16 bits,
// interlaced, palettes, progressive, with alpha, animated, with a backing
// store) decode, whole or scaled, within the memory the check promised.
TEST(CheckedPictureCost, WhatPassesDecodesWithinTheMemoryPromised)
{
    App();
    QTemporaryDir dir;
    constexpr int kSide = 3000;
    const QImage rgb = Flat(kSide, kSide);
    const QImage argb = Flat(kSide, kSide, QImage::Format_ARGB32);
    QByteArray animated;
    {
        // Three frames of the animated WebP a sticker can be.
        const QString out = dir.filePath(QStringLiteral("animated.webp"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=red:s=%1x%1:r=2").arg(kSide), QStringLiteral("-frames:v"),
                      QStringLiteral("3"), QStringLiteral("-loop"), QStringLiteral("0"), QStringLiteral("-c:v"),
                      QStringLiteral("libwebp_anim"), out});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "ffmpeg made no animated WebP";
        animated = f.readAll();
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"png-rgb8", crafted::ZeroPng(kSide, kSide, 8, 2)},
        {"png-rgba8-interlaced", crafted::ZeroPng(kSide, kSide, 8, 6, true)},
        {"png-grey8", crafted::ZeroPng(kSide, kSide, 8, 0)},
        {"png-palette2-interlaced", crafted::ZeroPng(kSide, kSide, 2, 3, true)},
        {"png-rgb16", crafted::ZeroPng(kSide, kSide, 16, 2)},
        {"png-rgba16", crafted::ZeroPng(kSide, kSide, 16, 6)},
        {"png-grey-alpha16-interlaced", crafted::ZeroPng(kSide, kSide, 16, 4, true)},
        {"jpeg-baseline", Encoded(rgb, "jpeg")},
        {"jpeg-progressive", Encoded(rgb, "jpeg", 100, true)},
        {"jpeg-grey-progressive", Encoded(rgb.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90, true)},
        {"bmp-32", Encoded(argb, "bmp")},
        {"bmp-8", Encoded(rgb.convertToFormat(QImage::Format_Indexed8), "bmp")},
        {"gif-restoring", GifRestoringUnderItsFrame(kSide, kSide)},
        {"webp-lossy", Encoded(rgb, "webp", 75)},
        {"webp-lossy-alpha", Encoded(argb, "webp", 75)},
        {"webp-lossless", Encoded(argb, "webp", 100)},
        {"webp-animated", animated},
    };
    const PictureLimit limit{std::numeric_limits<qint64>::max(), std::numeric_limits<int>::max()};
    for (const auto& c : cases) {
        const QString path = Written(dir, QLatin1String(c.name), c.bytes);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        qint64 promised = 0;
        {
            CheckedPicture picture(path, limit);
            ASSERT_EQ(picture.size(), QSize(kSide, kSide)) << c.name;
            promised = picture.decodeBytes();
        }
        for (const QSize scaled : {QSize(kSide, kSide), QSize(130, 78)}) {
            const Cost cost = Measured(path, limit, scaled == QSize(kSide, kSide) ? QSize() : scaled);
            ASSERT_TRUE(cost.finished) << c.name;
            EXPECT_EQ(cost.outcome, QStringLiteral("%1x%2").arg(scaled.width()).arg(scaled.height())) << c.name;
            EXPECT_EQ(cost.promised, promised) << c.name;
            EXPECT_LE(cost.bytes, promised + kSanitizerShadow * promised) << c.name << " at " << scaled.width()
                                                                          << " wide";
        }
    }
}

} // namespace
