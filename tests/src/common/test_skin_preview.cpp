// The picture preview: its three drawing styles, GIF playing and the files
// that do not decode.
#include "src/common/QPreviewImageCtrl.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace skintest;

namespace {

// GetDrawRect fills its argument, so it starts from a zero rectangle that cannot pass for a
// result.
QRect drawRect(QPreviewImageCtrl& c)
{
    QRect r(0, 0, 0, 0);
    c.GetDrawRect(r);
    return r;
}

// right and bottom are the far edges as left plus width and top plus height: 0 and 100 for 100
// drawn pixels. QRect::width() on such a rectangle would say 101.
struct RatioCase {
    QSize picture, widget;
    int left, top, right, bottom;
};
class PreviewKeepRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(PreviewKeepRatio, FitsAndCentres)
{
    const RatioCase c = GetParam();
    QPreviewImageCtrl ctrl;
    ctrl.resize(c.widget);
    ctrl.SetShowStyle(PREVIEW_KEEP_RATIO);
    // The size goes into the file name, so each case has a picture of its own.
    ctrl.SetImage(flatPicture(QStringLiteral("ratio%1x%2.png").arg(c.picture.width()).arg(c.picture.height()),
        c.picture, Qt::red));
    const QRect r = drawRect(ctrl);
    EXPECT_EQ(r.left(), c.left);
    EXPECT_EQ(r.top(), c.top);
    EXPECT_EQ(r.right(), c.right);
    EXPECT_EQ(r.bottom(), c.bottom);
}

// 200 x 100 in 100 x 100 is halved to 100 x 50 and centred with (100 - 50) / 2 = 25 above, so it
// ends at 75. 300 x 100 in 90 x 60 becomes 90 x 30, from 15 to 45. Small pictures are enlarged: 50
// x 50 fills 80 x 80.
INSTANTIATE_TEST_SUITE_P(Table, PreviewKeepRatio, ::testing::Values(
    RatioCase{{200, 100}, {100, 100}, 0, 25, 100, 75},
    RatioCase{{100, 200}, {100, 100}, 25, 0, 75, 100},
    RatioCase{{50, 50}, {80, 80}, 0, 0, 80, 80},   // ratio exactly 1: first branch
    RatioCase{{300, 100}, {90, 60}, 0, 15, 90, 45}));

TEST(QPreviewImageCtrl, NaturalStretchAndFittedDrawing)
{
    QPreviewImageCtrl ctrl;
    const QString picture = flatPicture(QStringLiteral("red40x20.png"), QSize(40, 20), Qt::red);
    ctrl.resize(100, 100);
    ctrl.SetImage(picture);
    EXPECT_TRUE(ctrl.GetEffective());
    // Natural size (the default): the widget takes the picture's size.
    QImage img = ctrl.grab().toImage();
    // The 100 x 100 set earlier is gone once the picture is painted; (39, 19) is its last pixel.
    EXPECT_EQ(ctrl.size(), QSize(40, 20));
    EXPECT_EQ(img.pixelColor(39, 19), QColor(Qt::red));

    ctrl.SetShowStyle(PREVIEW_STRETCH);
    // Needed again, because drawing at natural size shrank the widget to 40 x 20.
    ctrl.resize(100, 100);
    img = ctrl.grab().toImage();
    EXPECT_EQ(ctrl.size(), QSize(100, 100));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(98, 98), QColor(Qt::red));

    ctrl.SetShowStyle(PREVIEW_KEEP_RATIO);
    img = ctrl.grab().toImage();
    // 40 x 20 fits 100 x 100 as 100 x 50, so red runs from row 25 to row 75 and rows 10 and 90
    // stay clear.
    EXPECT_NE(img.pixelColor(50, 10), QColor(Qt::red)); // above the fitted band
    EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_NE(img.pixelColor(50, 90), QColor(Qt::red));
}

TEST(QPreviewImageCtrl, SamePathIsNotReloadedAndFailuresShowNothing)
{
    QPreviewImageCtrl ctrl;
    const QString path = scratch() + QStringLiteral("/changing.png");
    flatPicture(path, QSize(10, 10), Qt::red);
    ctrl.SetImage(path);
    // Same path, new content: the control compares paths only, so the red 10 x 10 picture must
    // stay although the file is now blue and 30 x 30.
    flatPicture(path, QSize(30, 30), Qt::blue);
    ctrl.SetImage(path);
    EXPECT_EQ(pixelAt(ctrl, QPoint(5, 5)), QColor(Qt::red));
    EXPECT_EQ(ctrl.size(), QSize(10, 10));

    ctrl.SetImage(missingPicture());
    EXPECT_FALSE(ctrl.GetEffective());
    // The collapse to an empty widget is checked after a painting, as with the natural size of a
    // good picture.
    ctrl.grab();
    EXPECT_EQ(ctrl.size(), QSize(0, 0));
}

TEST(QPreviewImageCtrl, SignatureNotNameDecidesWhatPlays)
{
    // A still picture named .gif.
    const QString still = flatPicture(QStringLiteral("still.gif"), QSize(8, 8), Qt::green);
    EXPECT_FALSE(QPreviewImageCtrl::isDynamic(still));
    // A GIF named .png.
    const QString gif = gifPicture(QStringLiteral("moving.png"), QSize(8, 8), {Qt::red, Qt::blue}, 2);
    EXPECT_TRUE(QPreviewImageCtrl::isDynamic(gif));
    EXPECT_FALSE(QPreviewImageCtrl::isDynamic(missingPicture()));
    const QString shortFile = scratch() + QStringLiteral("/short");
    QFile f(shortFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes are fewer than the six of a full GIF signature, so the check must cope with a
    // short read.
    f.write("GIF8");
    f.close();
    EXPECT_FALSE(QPreviewImageCtrl::isDynamic(shortFile));

    QPreviewImageCtrl ctrl;
    ctrl.SetImage(still);
    EXPECT_EQ(pixelAt(ctrl, QPoint(4, 4)), QColor(Qt::green));
    // The timer is a child of the control and exists even for a still picture; only its running
    // tells whether something plays.
    QTimer* timer = ctrl.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
}

TEST(QPreviewImageCtrl, AGifPlaysFrameByFrame)
{
    const QList<QColor> frames = {Qt::red, Qt::green, Qt::blue};
    QPreviewImageCtrl ctrl;
    ctrl.show();
    ctrl.SetImage(gifPicture(QStringLiteral("three.gif"), QSize(8, 8), frames, 2));
    EXPECT_TRUE(ctrl.GetEffective());
    EXPECT_EQ(pixelAt(ctrl, QPoint(4, 4)), QColor(Qt::red));
    QSet<QRgb> seen;
    // Samples about every 10 ms, up to 200 times, and ends early once three different colours were
    // seen. The set drops repeats, so the speed of the frames does not matter.
    for (int i = 0; i < 200 && seen.size() < 3; ++i) {
        // Runs the event loop, without which the control's timer could not fire.
        QTest::qWait(10);
        seen.insert(pixelAt(ctrl, QPoint(4, 4)).rgb());
    }
    EXPECT_EQ(seen.size(), 3);
    QTimer* timer = ctrl.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // A new path stops the animation.
    ctrl.SetImage(flatPicture(QStringLiteral("after.png"), QSize(8, 8), Qt::yellow));
    EXPECT_FALSE(timer->isActive());
}

TEST(QPreviewImageCtrl, OneFrameGifAndSwitchedOffAnimationStayStill)
{
    QPreviewImageCtrl one;
    one.show();
    one.SetImage(gifPicture(QStringLiteral("one.gif"), QSize(8, 8), {Qt::blue}, 2));
    EXPECT_EQ(pixelAt(one, QPoint(4, 4)), QColor(Qt::blue));
    // Each painting gives it one tick, after which the timer stays stopped.
    QTimer* timer = one.findChild<QTimer*>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 2000));
    // Leaves time for the timer to start again by mistake before it is checked once more.
    QTest::qWait(30);
    EXPECT_FALSE(timer->isActive());

    QPreviewImageCtrl off;
    // Switched off before the picture is set; the two-frame GIF then stays on its first, red
    // frame.
    off.SetEnableDynamic(false);
    off.show();
    off.SetImage(gifPicture(QStringLiteral("two.gif"), QSize(8, 8), {Qt::red, Qt::blue}, 2));
    QTest::qWait(40);
    EXPECT_EQ(pixelAt(off, QPoint(4, 4)), QColor(Qt::red));
    EXPECT_FALSE(off.findChild<QTimer*>()->isActive());
}

TEST(QPreviewImageCtrl, AGifThatPlaysOnceStopsOnItsLastFrame)
{
    QPreviewImageCtrl ctrl;
    ctrl.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ctrl));
    // The last argument makes a GIF that does not repeat, so the timer must end by itself, whereas
    // the three-frame one above keeps running.
    ctrl.SetImage(gifPicture(QStringLiteral("once.gif"), QSize(8, 8), {Qt::red, Qt::blue}, 2, false));
    QTimer* timer = ctrl.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 2000));
    // Painted only after the timer stopped, so blue proves that playing ended on the last frame
    // and did not go back to red.
    EXPECT_EQ(pixelAt(ctrl, QPoint(4, 4)), QColor(Qt::blue));
}

TEST(QPreviewImageCtrl, UndecodableGifShowsNothingAndRunsNoTimer)
{
    const QString path = scratch() + QStringLiteral("/broken.gif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A valid signature followed by 64 bytes that are no image: the file counts as a GIF by its
    // start, yet no frame can be decoded.
    f.write(QByteArray("GIF89a") + QByteArray(64, '\x7f'));
    f.close();
    QPreviewImageCtrl ctrl;
    ctrl.show();
    ctrl.SetImage(path);
    // Painting and then waiting give the timer its chances to start before it is checked.
    ctrl.grab();
    QTest::qWait(20);
    EXPECT_FALSE(ctrl.GetEffective());
    EXPECT_FALSE(ctrl.findChild<QTimer*>()->isActive());
}

} // namespace
