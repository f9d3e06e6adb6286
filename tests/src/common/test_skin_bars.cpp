// The flat scroll bar's handle and the select-all header.
#include "src/common/QCheckHeaderView.h"
#include "src/common/ScrollBar.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using namespace skintest;

namespace {

const QColor kTrack(214, 214, 214);
const QColor kHandle(174, 176, 164);

struct HandleCase {
    int height, value, maximum, pageStep;
    int top, handleHeight; // handleHeight 0: no handle drawn
};

class ScrollBarHandle : public ::testing::TestWithParam<HandleCase> {};

TEST_P(ScrollBarHandle, DrawnWhereTheFormulaPutsIt)
{
    const HandleCase c = GetParam();
    ScrollBar bar;
    bar.resize(12, c.height);
    bar.setRange(0, c.maximum);
    bar.setPageStep(c.pageStep);
    bar.setValue(c.value);
    const QImage img = bar.grab().toImage();
    int first = -1, count = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QColor row = img.pixelColor(6, y);
        ASSERT_TRUE(row == kTrack || row == kHandle) << "row " << y;
        if (row == kHandle) {
            if (first < 0)
                first = y;
            ++count;
            EXPECT_EQ(img.pixelColor(0, y), kHandle);
            EXPECT_EQ(img.pixelColor(11, y), kHandle);
        }
    }
    EXPECT_EQ(count, c.handleHeight);
    if (c.handleHeight) {
        EXPECT_EQ(first, c.top);
    }
}

// The cases the flat bar's formula is defined by.
INSTANTIATE_TEST_SUITE_P(Formula, ScrollBarHandle, ::testing::Values(
    HandleCase{300, 0, 700, 300, 0, 90},
    HandleCase{300, 700, 700, 300, 210, 90},
    HandleCase{10, 1, 2, 1, 3, 3},      // 3.33 truncated, both ways
    HandleCase{100, 1, 2, 1, 33, 33},   // 33.3 truncated, both ways
    HandleCase{200, 0, 0, 50, 0, 200},  // content that fits: the whole height
    HandleCase{200, 0, 0, 0, 0, 0}));   // maximum + page step 0: track only

// A handle whose share of the track is below the least height: 20 pixels
// in a bar of 60 or more, a third of a lower bar.
INSTANTIATE_TEST_SUITE_P(LeastHeight, ScrollBarHandle, ::testing::Values(
    // A share of exactly the least height keeps the formula.
    HandleCase{300, 4200, 4200, 300, 280, 20},
    // Below it: the least height, over the rest of the track (280 rows).
    HandleCase{300, 0, 4300, 300, 0, 20},
    HandleCase{300, 4300, 4300, 300, 280, 20},
    HandleCase{300, 0, 1000000, 300, 0, 20},  // a long page: under a pixel
    HandleCase{300, 500000, 1000000, 300, 140, 20},
    HandleCase{300, 1000000, 1000000, 300, 280, 20},
    HandleCase{60, 1000, 1000, 1, 40, 20},
    // A bar lower than 60: a third of it, over the rest (20 of 30 rows).
    HandleCase{30, 0, 1000, 10, 0, 10},
    HandleCase{30, 1000, 1000, 10, 20, 10},
    HandleCase{10, 4, 4, 1, 7, 3}));

TEST(ScrollBar, PicturesAreKeptButNotDrawn)
{
    ScrollBar bar;
    bar.resize(12, 100);
    bar.setImageBackground(flatPicture(QStringLiteral("red12x100.png"), QSize(12, 100), Qt::red));
    bar.setImageTop(missingPicture());
    EXPECT_EQ(bar.orientation(), Qt::Vertical);
    const QColor c = pixelAt(bar, QPoint(6, 99));
    EXPECT_TRUE(c == kTrack || c == kHandle);
}

// A table of three columns whose header is the select-all header.
struct HeaderFixture {
    QStandardItemModel model{2, 3};
    QTableView view;
    QCheckHeaderView* header = new QCheckHeaderView(Qt::Horizontal, &view);
    HeaderFixture()
    {
        model.setHorizontalHeaderLabels({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        view.setHorizontalHeader(header);
        view.setModel(&model);
        view.verticalHeader()->hide();
        for (int i = 0; i < 3; ++i)
            header->resizeSection(i, 60);
        view.resize(400, 200);
    }
    QCheckBox* box() const { return header->findChild<QCheckBox*>(); }
};

TEST(QCheckHeaderView, TriStateCycleAndItsSignal)
{
    HeaderFixture f;
    QSignalSpy spy(f.header, &QCheckHeaderView::checkChange);
    ASSERT_NE(f.box(), nullptr);
    EXPECT_EQ(f.box()->focusPolicy(), Qt::NoFocus);

    f.header->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(f.header->getCheckState(), Qt::PartiallyChecked);
    f.header->setCheckState(Qt::Checked);
    EXPECT_EQ(spy.count(), 0); // setting from code never signals

    f.header->setCheckState(Qt::PartiallyChecked);
    f.box()->click();
    EXPECT_EQ(f.header->getCheckState(), Qt::Checked);
    f.box()->click();
    EXPECT_EQ(f.header->getCheckState(), Qt::Unchecked);
    // From unchecked a tri-state box would stop at partial: it ends checked.
    f.box()->click();
    EXPECT_EQ(f.header->getCheckState(), Qt::Checked);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
    EXPECT_EQ(spy.at(2).at(0).toBool(), true);

    f.header->setCheckVisable(false);
    f.view.show();
    EXPECT_FALSE(f.header->getCheckVisable());
    f.header->setCheckVisable(true);
    EXPECT_TRUE(f.header->getCheckVisable());
}

TEST(QCheckHeaderView, PicturesSeparatorsPressedSectionAndSortFlag)
{
    HeaderFixture f;
    const QColor bg(10, 120, 200), sel(250, 200, 0), slip(255, 0, 255);
    EXPECT_FALSE(f.header->setBackgroundImage(missingPicture()));
    EXPECT_FALSE(f.header->setSlipImage(missingPicture()));
    EXPECT_FALSE(f.header->setSelBackgroundImage(missingPicture()));
    EXPECT_FALSE(f.header->setOrderFlagsImage(missingPicture()));

    ASSERT_TRUE(f.header->setBackgroundImage(flatPicture(QStringLiteral("hbg.png"), QSize(8, 30), bg)));
    EXPECT_EQ(f.header->height(), 30);
    f.view.show();
    f.header->setTextColor(QColor(1, 2, 3));
    EXPECT_EQ(f.header->getTextColor(), QColor(1, 2, 3));

    // Background only: no separators.
    QImage img = f.header->grab().toImage();
    EXPECT_EQ(img.pixelColor(59, 2), bg);
    EXPECT_EQ(img.pixelColor(100, 2), bg);
    // The box sits at (3, 8) once section 0 has been painted.
    EXPECT_EQ(f.box()->pos(), QPoint(3, 8));

    ASSERT_TRUE(f.header->setSlipImage(flatPicture(QStringLiteral("hslip.png"), QSize(2, 30), slip)));
    ASSERT_TRUE(f.header->setSelBackgroundImage(flatPicture(QStringLiteral("hsel.png"), QSize(8, 30), sel)));
    f.header->setStretchLastSection(true);
    img = f.header->grab().toImage();
    EXPECT_EQ(img.pixelColor(59, 2), slip);
    EXPECT_EQ(img.pixelColor(58, 2), bg);
    EXPECT_EQ(img.pixelColor(119, 2), slip);
    // The last section reaches the header's right edge: no separator.
    EXPECT_EQ(img.pixelColor(img.width() - 1, 2), bg);

    // Held on section 1 and dragged over section 2: only section 1 is lit.
    QWidget* viewport = f.header->viewport();
    sendMouse(*viewport, QEvent::MouseButtonPress, QPoint(90, 15));
    sendMouse(*viewport, QEvent::MouseMove, QPoint(150, 15));
    img = f.header->grab().toImage();
    EXPECT_EQ(img.pixelColor(65, 2), sel);
    EXPECT_EQ(img.pixelColor(150, 2), bg);
    sendMouse(*viewport, QEvent::MouseButtonRelease, QPoint(150, 15), Qt::NoButton);
    img = f.header->grab().toImage();
    EXPECT_EQ(img.pixelColor(65, 2), bg);

    // Sort flag: a picture whose top half is red and bottom half blue.
    QImage flag(6, 10, QImage::Format_ARGB32);
    flag.fill(Qt::red);
    for (int y = 5; y < 10; ++y)
        for (int x = 0; x < 6; ++x)
            flag.setPixelColor(x, y, Qt::blue);
    const QString flagPath = scratch() + QStringLiteral("/flag.png");
    ASSERT_TRUE(flag.save(flagPath));
    ASSERT_TRUE(f.header->setOrderFlagsImage(flagPath));
    f.header->setSortIndicatorShown(true);
    f.header->setSortIndicator(1, Qt::AscendingOrder);
    // Section 1 spans 60..119: the flag's rectangle is x 103..109, y 10..19.
    img = f.header->grab().toImage();
    EXPECT_EQ(img.pixelColor(106, 11), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(106, 18), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(112, 15), bg);
    f.header->setSortIndicator(1, Qt::DescendingOrder);
    img = f.header->grab().toImage();
    EXPECT_EQ(img.pixelColor(106, 11), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(106, 18), QColor(Qt::red));
}

TEST(QCheckHeaderView, PressOutsideEverySectionLightsNothing)
{
    HeaderFixture f;
    const QColor bg(10, 120, 200), sel(250, 200, 0);
    f.header->setBackgroundImage(flatPicture(QStringLiteral("hbg.png"), QSize(8, 30), bg));
    f.header->setSelBackgroundImage(flatPicture(QStringLiteral("hsel.png"), QSize(8, 30), sel));
    f.view.show();
    QTest::mousePress(f.header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));
    const QImage img = f.header->grab().toImage();
    for (int x : {10, 70, 130})
        EXPECT_EQ(img.pixelColor(x, 2), bg);
    QTest::mouseRelease(f.header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 15));
}

} // namespace
