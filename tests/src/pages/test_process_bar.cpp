#include "src/ProcessBar.h"

#include "tests/src/pages/PageTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPixmap>

using pagetest::Resources;

namespace {

const QColor kTrack(40, 160, 40);
const QColor kFill(30, 60, 200);
const QColor kTrackLeft(200, 30, 30), kTrackRight(220, 200, 20);
const QColor kFillLeft(120, 20, 160), kFillRight(20, 200, 200);

// The connect page's bar: 602 x 18, range 0 to 100.
std::unique_ptr<ProcessBar> makeBar(const Resources& res, bool text)
{
    auto bar = std::make_unique<ProcessBar>();
    bar->setFixedSize(602, 18);
    bar->setBottomImage(res.path() + QStringLiteral("/image/track.png"));
    bar->setTopImage(res.path() + QStringLiteral("/image/fill.png"));
    bar->showValueText(text);
    bar->setCircle(true);
    return bar;
}

struct Case {
    float value;
    int length;
    const char* text; // nullptr: no text drawn
};

class ProcessBarValues : public ::testing::TestWithParam<Case> {};

TEST_P(ProcessBarValues, LengthPixelsAndText)
{
    const Case c = GetParam();
    Resources res;
    res.flat(QStringLiteral("track.png"), 100, 18, kTrack);
    res.flat(QStringLiteral("fill.png"), 700, 18, kFill);
    auto bar = makeBar(res, true);
    bar->setValue(c.value);
    EXPECT_EQ(bar->filledLength(), c.length);

    // The same bar without text, with the expected text drawn over it the
    // way the bar draws it, must give the same picture.
    auto plain = makeBar(res, false);
    plain->setValue(c.value);
    QPixmap expected = plain->grab();
    if (c.text) {
        QPainter painter(&expected);
        painter.setFont(bar->font());
        painter.setPen(bar->palette().color(QPalette::WindowText));
        painter.drawText(602 / 2 - 10, 13, QString::fromLatin1(c.text));
    }
    const QImage shot = bar->grab().toImage();
    EXPECT_EQ(shot, expected.toImage());

    // Fill up to the filled length, track after it (outside the text's box;
    // the last column and row of a piece may fall short by Qt's clipping
    // of the inclusive source edges).
    QRect textBox;
    if (c.text)
        textBox = QFontMetrics(bar->font())
                      .boundingRect(QString::fromLatin1(c.text))
                      .translated(602 / 2 - 10, 13)
                      .adjusted(-1, -1, 1, 1);
    const QImage plainShot = plain->grab().toImage();
    for (int x = 0; x < 601; ++x) {
        if (x == c.length - 1)
            continue;
        const QColor want = x < c.length ? kFill : kTrack;
        ASSERT_EQ(plainShot.pixelColor(x, 8), want) << "column " << x;
        if (!textBox.contains(x, 8)) {
            ASSERT_EQ(shot.pixelColor(x, 8), want) << "column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ProcessBarValues,
                         ::testing::Values(Case{0, 0, nullptr}, Case{-3, 0, nullptr}, Case{4, 24, nullptr},
                                           Case{4.2f, 25, "4%"}, Case{33.3f, 200, "33%"},
                                           Case{37.5f, 225, "37%"}, Case{50, 301, "50%"},
                                           Case{100, 602, "100%"}, Case{250, 602, "100%"}));

TEST(ProcessBar, CapsStayTwelvePixelsAtAnyLength)
{
    Resources res;
    // Caps of 12 columns in pictures far narrower or wider than the bar (the
    // right band one column narrower: the middle piece's source ends on the
    // right cap's first column). A bar that stretched the whole picture
    // would show caps whose width follows the bar's.
    res.bands(QStringLiteral("track.png"), 100, 18, 12, 11, kTrackLeft, kTrack, kTrackRight);
    res.bands(QStringLiteral("fill.png"), 1000, 18, 12, 11, kFillLeft, kFill, kFillRight);
    QList<int> counts;
    for (int width : {300, 602}) {
        SCOPED_TRACE(width);
        ProcessBar bar;
        bar.setFixedSize(width, 18);
        bar.setBottomImage(res.path() + QStringLiteral("/image/track.png"));
        bar.setTopImage(res.path() + QStringLiteral("/image/fill.png"));
        bar.setCircle(true);

        bar.setValue(0);
        QImage shot = bar.grab().toImage();
        counts << pagetest::countColumns(shot, 8, kTrackLeft) << pagetest::countColumns(shot, 8, kTrackRight);
        EXPECT_EQ(shot.pixelColor(6, 8), kTrackLeft);
        EXPECT_EQ(shot.pixelColor(width / 2, 8), kTrack);
        EXPECT_EQ(shot.pixelColor(width - 6, 8), kTrackRight);

        // A long fill: left cap, stretched middle, right cap ending at P.
        bar.setValue(50);
        const int p = bar.filledLength();
        shot = bar.grab().toImage();
        counts << pagetest::countColumns(shot, 8, kFillLeft) << pagetest::countColumns(shot, 8, kFillRight);
        EXPECT_EQ(shot.pixelColor(6, 8), kFillLeft);
        EXPECT_EQ(shot.pixelColor(p / 2, 8), kFill);
        EXPECT_EQ(shot.pixelColor(p - 6, 8), kFillRight);
        EXPECT_EQ(shot.pixelColor(p + 2, 8), kTrack);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(counts[i], 11, 1.5) << i;
        EXPECT_NEAR(counts[i], counts[i + 4], 1) << i;
    }
}

TEST(ProcessBar, ShortFillsShowTheFillsEnds)
{
    Resources res;
    res.flat(QStringLiteral("track.png"), 100, 18, kTrack);
    res.bands(QStringLiteral("fill.png"), 1000, 18, 12, 12, kFillLeft, kFill, kFillRight);
    ProcessBar bar;
    bar.setFixedSize(100, 18);
    bar.setBottomImage(res.path() + QStringLiteral("/image/track.png"));
    bar.setTopImage(res.path() + QStringLiteral("/image/fill.png"));
    bar.setCircle(true);

    // Ten pixels: the fill's left end cut to its length.
    bar.setValue(10);
    QImage shot = bar.grab().toImage();
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(shot.pixelColor(x, 8), kFillLeft) << x;
    EXPECT_EQ(shot.pixelColor(11, 8), kTrack);

    // Twenty: the left cap, then the fill's right end from x 12.
    bar.setValue(20);
    shot = bar.grab().toImage();
    EXPECT_EQ(shot.pixelColor(6, 8), kFillLeft);
    for (int x = 13; x < 18; ++x)
        EXPECT_EQ(shot.pixelColor(x, 8), kFillRight) << x;
    EXPECT_EQ(shot.pixelColor(21, 8), kTrack);
}

TEST(ProcessBar, BottomPictureSizesTheBarAtLeastTwentyHigh)
{
    Resources res;
    res.flat(QStringLiteral("low.png"), 300, 14, kTrack);
    res.flat(QStringLiteral("high.png"), 300, 26, kTrack);
    ProcessBar bar;
    bar.setBottomImage(res.path() + QStringLiteral("/image/low.png"));
    EXPECT_EQ(bar.size(), QSize(300, 20));
    bar.setBottomImage(res.path() + QStringLiteral("/image/high.png"));
    EXPECT_EQ(bar.size(), QSize(300, 26));
    // A missing picture gives an empty one and still succeeds.
    EXPECT_TRUE(bar.setBottomImage(res.path() + QStringLiteral("/image/none.png")));
    EXPECT_TRUE(bar.setTopImage(res.path() + QStringLiteral("/image/none.png")));
    bar.setFixedSize(602, 18);
    bar.showValueText(true);
    bar.setCircle(true);
    bar.setValue(50);
    EXPECT_EQ(bar.filledLength(), 301);
    EXPECT_FALSE(bar.grab().isNull());
}

} // namespace
