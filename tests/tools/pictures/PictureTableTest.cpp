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
using pictures::PictureEntry;
using pictures::pictureTable;

namespace {

// An unset RR_IMAGE_DIR gives an empty string, and fileOf would then build paths from the root;
// EveryPictureIsBuiltWithItsSize asserts on that before it reads files.
QString imageDir()
{
    return QString::fromLocal8Bit(qgetenv("RR_IMAGE_DIR"));
}

QString fileOf(const PictureEntry& entry)
{
    return imageDir() + QLatin1Char('/') + QLatin1String(entry.path);
}

}  // namespace

TEST(PictureTable, RowsAreConsistent)
{
    QSet<QString> seen;
    for (const PictureEntry& entry : pictureTable()) {
        SCOPED_TRACE(entry.path);
        const QString path = QLatin1String(entry.path);
        // Comparing in lower case makes paths that differ in case alone count as duplicates, as
        // they would on a file system that ignores case.
        EXPECT_FALSE(seen.contains(path.toLower())) << "listed twice";
        seen.insert(path.toLower());
        // fileOf appends the path to the image directory, so it must be relative and must not
        // climb out of it.
        EXPECT_FALSE(path.startsWith(QLatin1Char('/')));
        EXPECT_FALSE(path.contains(QLatin1String("..")));
        EXPECT_GT(entry.width, 0);
        EXPECT_GT(entry.height, 0);
        ASSERT_NE(entry.draw, nullptr);
        switch (entry.kind) {
        case PictureKind::Strip:
            EXPECT_EQ(entry.frames, 4);
            // The frames are four equal columns side by side. A width of 96 gives 24 each; a
            // remainder would belong to no frame.
            EXPECT_EQ(entry.width % 4, 0);
            EXPECT_TRUE(path.endsWith(QLatin1String(".png")));
            break;
        case PictureKind::Animation:
            EXPECT_GT(entry.frames, 1);
            EXPECT_GT(entry.delayCs, 0);
            EXPECT_TRUE(path.endsWith(QLatin1String(".gif")));
            break;
        case PictureKind::Still:
            EXPECT_EQ(entry.frames, 1);
            EXPECT_TRUE(path.endsWith(QLatin1String(".png")));
            break;
        }
    }
    // The build found every row of the table as a file it makes.
    EXPECT_EQ(qgetenv("RR_PICTURE_COUNT").toInt(), int(pictureTable().size()));
    // The TSV listing carries one line per row after its heading.
    EXPECT_EQ(pictures::tableAsTsv().count(QLatin1Char('\n')), int(pictureTable().size()) + 1);
}

TEST(PictureTable, EveryPictureIsBuiltWithItsSize)
{
    TestApp app;
    ASSERT_FALSE(imageDir().isEmpty());
    for (const PictureEntry& entry : pictureTable()) {
        SCOPED_TRACE(entry.path);
        QImageReader reader(fileOf(entry));
        // A single read() returns the first image, so for an animation this checks the size of
        // frame 0 alone.
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), entry.width);
        EXPECT_EQ(image.height(), entry.height);
        if (entry.kind == PictureKind::Strip) {
            // Each frame draws something: no state is left blank.
            const int fw = image.width() / 4;
            for (int s = 0; s < 4; ++s) {
                const QImage frame = image.copy(s * fw, 0, fw, image.height()).convertToFormat(QImage::Format_ARGB32);
                bool drawn = false;
                // One pixel with alpha above 0 is enough; `drawn` then ends both loops.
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
    for (const PictureEntry& entry : pictureTable()) {
        if (entry.kind != PictureKind::Animation)
            continue;
        SCOPED_TRACE(entry.path);
        ++animations;
        QMovie movie(fileOf(entry));
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(movie.frameCount(), entry.frames);
        // A movie has no current image until a frame is decoded, so the jump has to come before
        // the size check.
        ASSERT_TRUE(movie.jumpToFrame(0));
        EXPECT_EQ(movie.currentImage().size(), QSize(entry.width, entry.height));

        QImageReader reader(fileOf(entry));
        EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
        int frames = 0;
        while (reader.canRead()) {
            const QImage f = reader.read();
            if (f.isNull())
                break;
            ++frames;
            EXPECT_EQ(reader.nextImageDelay(), entry.delayCs * 10);
        }
        EXPECT_EQ(frames, entry.frames);
    }
    // Pins the number of animation rows, so this line changes with the table. It also keeps the
    // test from passing when the loop finds no animation at all.
    EXPECT_EQ(animations, 4);
}

TEST(PictureTable, DrawingIsDeterministic)
{
    TestApp app;
    for (const PictureEntry& entry : pictureTable()) {
        SCOPED_TRACE(entry.path);
        // Compares two renders of frame 0; later frames are not covered. A drawing that used
        // uninitialised pixels or an unfixed random seed could differ here.
        EXPECT_EQ(pictures::renderFrame(entry, 0), pictures::renderFrame(entry, 0));
    }
}

TEST(PictureTable, EachAnswerFitsItsPicture)
{
    TestApp app;
    // The order is the mapping, element n - 1 for answer n, because the names follow no single
    // rule: "11_11.png" is answer 1 and "101_101.png" answer 11.
    const char* names[] = {"11_11.png", "22_22.png", "33_33.png", "44_44.png", "55_55.png", "66_66.png",
                           "77_77.png", "88_88.png", "99_99.png", "10_10.png", "101_101.png"};
    for (int n = 1; n <= 11; ++n) {
        SCOPED_TRACE(names[n - 1]);
        const PictureEntry* entry = nullptr;
        for (const PictureEntry& s : pictureTable())
            if (QLatin1String(s.path) == QLatin1String(names[n - 1]))
                entry = &s;
        ASSERT_NE(entry, nullptr);
        // A null painter makes answerPicture measure without drawing. The result depends on the
        // width, which decides where lines wrap, so the row's own size is passed.
        const int needed = pictures::answerPicture(nullptr, QRect(0, 0, entry->width, entry->height), n);
        // Whole answer shown, without a large empty tail under it.
        EXPECT_LE(needed, entry->height);
        // With the check above this leaves 0 to 40 pixels of slack: a picture 300 high must need
        // 260 to 300.
        EXPECT_GE(needed, entry->height - 40);
    }
}
