// Every picture of the table is on disk with its size, strips hold four
// frames, and the animations play with their frame counts and delays.
#include "Drawings.h"
#include "PictureTable.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QSet>

#include <gtest/gtest.h>

#include "TestApp.h"

using pictures::PictureKind;
using pictures::PictureSpec;
using pictures::pictureTable;

namespace {

QString imageDir()
{
    return QString::fromLocal8Bit(qgetenv("RR_IMAGE_DIR"));
}

QString fileOf(const PictureSpec& spec)
{
    return imageDir() + QLatin1Char('/') + QLatin1String(spec.path);
}

}  // namespace

TEST(PictureTable, RowsAreConsistent)
{
    QSet<QString> seen;
    for (const PictureSpec& spec : pictureTable()) {
        SCOPED_TRACE(spec.path);
        const QString path = QLatin1String(spec.path);
        EXPECT_FALSE(seen.contains(path.toLower())) << "listed twice";
        seen.insert(path.toLower());
        EXPECT_FALSE(path.startsWith(QLatin1Char('/')));
        EXPECT_FALSE(path.contains(QLatin1String("..")));
        EXPECT_GT(spec.width, 0);
        EXPECT_GT(spec.height, 0);
        ASSERT_NE(spec.draw, nullptr);
        switch (spec.kind) {
        case PictureKind::Strip:
            EXPECT_EQ(spec.frames, 4);
            EXPECT_EQ(spec.width % 4, 0);
            EXPECT_TRUE(path.endsWith(QLatin1String(".png")));
            break;
        case PictureKind::Animation:
            EXPECT_GT(spec.frames, 1);
            EXPECT_GT(spec.delayCs, 0);
            EXPECT_TRUE(path.endsWith(QLatin1String(".gif")));
            break;
        case PictureKind::Still:
            EXPECT_EQ(spec.frames, 1);
            EXPECT_TRUE(path.endsWith(QLatin1String(".png")));
            break;
        }
    }
    // The TSV listing carries one line per row after its heading.
    EXPECT_EQ(pictures::tableAsTsv().count(QLatin1Char('\n')), int(pictureTable().size()) + 1);
}

TEST(PictureTable, EveryPictureIsBuiltWithItsSize)
{
    TestApp app;
    ASSERT_FALSE(imageDir().isEmpty());
    for (const PictureSpec& spec : pictureTable()) {
        SCOPED_TRACE(spec.path);
        QImageReader reader(fileOf(spec));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), spec.width);
        EXPECT_EQ(image.height(), spec.height);
        if (spec.kind == PictureKind::Strip) {
            // Each frame draws something: no state is left blank.
            const int fw = image.width() / 4;
            for (int s = 0; s < 4; ++s) {
                const QImage frame = image.copy(s * fw, 0, fw, image.height()).convertToFormat(QImage::Format_ARGB32);
                bool drawn = false;
                for (int y = 0; y < frame.height() && !drawn; ++y)
                    for (int x = 0; x < frame.width() && !drawn; ++x)
                        drawn = qAlpha(frame.pixel(x, y)) > 0;
                EXPECT_TRUE(drawn) << "frame " << s << " is empty";
            }
        }
    }
}

TEST(PictureTable, AnimationsPlayWithTheirFramesAndDelays)
{
    TestApp app;
    int animations = 0;
    for (const PictureSpec& spec : pictureTable()) {
        if (spec.kind != PictureKind::Animation)
            continue;
        SCOPED_TRACE(spec.path);
        ++animations;
        QMovie movie(fileOf(spec));
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(movie.frameCount(), spec.frames);
        ASSERT_TRUE(movie.jumpToFrame(0));
        EXPECT_EQ(movie.currentImage().size(), QSize(spec.width, spec.height));

        QImageReader reader(fileOf(spec));
        EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
        int frames = 0;
        while (reader.canRead()) {
            const QImage f = reader.read();
            if (f.isNull())
                break;
            ++frames;
            EXPECT_EQ(reader.nextImageDelay(), spec.delayCs * 10);
        }
        EXPECT_EQ(frames, spec.frames);
    }
    EXPECT_EQ(animations, 4);
}

TEST(PictureTable, DrawingIsDeterministic)
{
    TestApp app;
    for (const PictureSpec& spec : pictureTable()) {
        SCOPED_TRACE(spec.path);
        EXPECT_EQ(pictures::renderFrame(spec, 0), pictures::renderFrame(spec, 0));
    }
}

TEST(PictureTable, EachAnswerFitsItsPicture)
{
    TestApp app;
    const char* names[] = {"11_11.png", "22_22.png", "33_33.png", "44_44.png", "55_55.png", "66_66.png",
                           "77_77.png", "88_88.png", "99_99.png", "10_10.png", "101_101.png"};
    for (int n = 1; n <= 11; ++n) {
        SCOPED_TRACE(names[n - 1]);
        const PictureSpec* spec = nullptr;
        for (const PictureSpec& s : pictureTable())
            if (QLatin1String(s.path) == QLatin1String(names[n - 1]))
                spec = &s;
        ASSERT_NE(spec, nullptr);
        const int needed = pictures::answerPicture(nullptr, QRect(0, 0, spec->width, spec->height), n);
        // Whole answer shown, without a large empty tail under it.
        EXPECT_LE(needed, spec->height);
        EXPECT_GE(needed, spec->height - 40);
    }
}
