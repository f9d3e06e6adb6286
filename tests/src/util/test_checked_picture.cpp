// Pictures decoded under a limit checked on the header: the size promised
// is the size decoded, for bytes and files alike, and what would decode
// beyond the limit (the GIF bombs among them) is refused before any pixel.
#include "src/util/CheckedPicture.h"
#include "tests/fixture/CraftedMedia.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <limits>

namespace {

QByteArray Png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

constexpr PictureLimit kDisplay{50ll * 1000 * 1000, std::numeric_limits<int>::max()};
constexpr PictureLimit kCard{4096ll * 4096, 4096};

struct Case {
    const char* name;
    QByteArray bytes;
    PictureLimit limit;
    QSize size;  // empty: refused
};

class CheckedPictureTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_checked_picture";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
};

TEST_P(CheckedPictureTest, PromisesTheSizeItDecodesAndRefusesBeyondTheLimit)
{
    const Case& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
    }
    CheckedPicture fromBytes(c.bytes, c.limit);
    CheckedPicture fromFile(path, c.limit);
    for (CheckedPicture* picture : {&fromBytes, &fromFile}) {
        EXPECT_EQ(picture->size(), c.size);
        const QImage image = picture->read();
        if (c.size.isEmpty()) {
            EXPECT_TRUE(picture->format().isEmpty());
            EXPECT_TRUE(image.isNull());
        } else {
            EXPECT_FALSE(picture->format().isEmpty());
            EXPECT_EQ(image.size(), c.size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CheckedPictureTest,
    ::testing::Values(
        Case{"PngWithinTheLimit", Png(40, 30), kDisplay, QSize(40, 30)},
        Case{"PngBeyondTheSide", Png(4097, 2), kCard, QSize()},
        Case{"PngBeyondThePixels", Png(300, 200), PictureLimit{50000, 1000}, QSize()},
        Case{"GifEmptyFrameOverHugeScreen", crafted::GifEmptyFrameOverHugeScreen(), kDisplay, QSize()},
        Case{"GifSmallFrameOverHugeScreen", crafted::GifSmallFrameOverHugeScreen(), kDisplay, QSize()},
        Case{"GifSmallFrameOverScreenBeyondTheSide", crafted::Gif(5000, 10, 12, 10), kCard, QSize()},
        Case{"GifFrameOnItsScreen", crafted::Gif(20, 10, 20, 10), kDisplay, QSize(20, 10)},
        Case{"GifScreenWiderThanItsFrame", crafted::Gif(300, 10, 12, 10), kDisplay, QSize(300, 10)},
        // A side of 0 on the screen is the frame's side.
        Case{"GifScreenWithoutHeight", crafted::Gif(2000, 0, 12, 12), kDisplay, QSize(2000, 12)},
        Case{"GifScreenWithoutSize", crafted::Gif(0, 0, 30, 20), kDisplay, QSize(30, 20)},
        // A frame beyond the screen is cut to it.
        Case{"GifFrameBeyondItsScreen", crafted::Gif(10, 10, 16000, 16000), kDisplay, QSize(10, 10)},
        Case{"GifCutInTheScreenSize", crafted::Gif(20, 10, 20, 10).left(8), kDisplay, QSize()},
        Case{"NoPicture", QByteArray("<html>not a picture</html>"), kDisplay, QSize()},
        Case{"NoBytes", QByteArray(), kDisplay, QSize()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckedPictureFiles, AFifoOrAFolderIsRefusedWithoutWaiting)
{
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

} // namespace
