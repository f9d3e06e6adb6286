/*
 * Drives the connecting page through its two looks, idle and connecting, and checks both widget
 * state and painted pixels. The fixture supplies flat-coloured pictures, so a grabbed pixel tells
 * which picture or background was drawn there. Progress, the passcode prompt and the layout are
 * then tested on the shown page; the layout is activated by hand before positions are read, since
 * no event loop runs in between.
 */
#include "src/LinkiOSWidget.h"

#include "tests/src/pages/PageTestSupport.h"

#include <gtest/gtest.h>

using pagetest::Resources;

namespace {

const QColor kStill(250, 120, 10);
const QColor kTrack(40, 160, 40);
const QColor kFill(30, 60, 200);
const QColor kBehind(255, 0, 0);

// The pictures are written before the page is built, so that the page finds them whenever it loads
// them. The page is shown because isVisible() is false for children of a hidden window.
struct ConnectPage : ::testing::Test {
    ConnectPage()
    {
        res.flat(QStringLiteral("BG_1.png"), 400, 250, kStill);
        res.flat(QStringLiteral("trake_slider.png"), 602, 18, kTrack);
        res.flat(QStringLiteral("trake_slider2.png"), 602, 18, kFill);
        page = std::make_unique<LinkiOSWidget>();
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, kBehind);
        page->setPalette(palette);
        page->resize(782, 450);
        page->show();
        page->m_layout->activate();
    }
    bool idle() const
    {
        return page->m_label->isVisible() && !page->m_waitLabel->isVisible() && !page->m_processBar->isVisible()
            && !page->m_labeltext->isVisible();
    }
    // This is not just the negation of idle(): a mixture of the two looks satisfies neither, so a
    // half-finished switch fails.
    bool connecting() const
    {
        return !page->m_label->isVisible() && page->m_waitLabel->isVisible() && page->m_processBar->isVisible()
            && page->m_labeltext->isVisible();
    }
    // Declared before the page so that it is destroyed after it, and the resource folder outlives
    // the widget using it.
    Resources res;
    std::unique_ptr<LinkiOSWidget> page;
};

TEST_F(ConnectPage, StartsIdleWithTheStillPictureAndAnEmptyBar)
{
    EXPECT_TRUE(idle());
    EXPECT_EQ(page->m_processBar->filledLength(), 0);
    EXPECT_EQ(page->m_labeltext->text(), QStringLiteral(" Your device is connecting, please wait..."));
    EXPECT_EQ(page->m_processBar->size(), QSize(602, 18));
    const QImage shot = page->grab().toImage();
    const QPoint still = page->m_label->geometry().topLeft() + QPoint(5, 5);
    EXPECT_EQ(shot.pixelColor(still), kStill);
}

TEST_F(ConnectPage, LooksAndProgress)
{
    // Progress set while idle shows once the bar does.
    page->setProcess(37.5);
    EXPECT_TRUE(idle());
    page->setConnecting(true);
    EXPECT_TRUE(connecting());
    // 37.5 percent of 602 pixels is 225.75, cut down to 225.
    EXPECT_EQ(page->m_processBar->filledLength(), 225);
    // Asking for the look already shown must not restart the bar.
    page->setConnecting(true);
    EXPECT_TRUE(connecting());
    EXPECT_EQ(page->m_processBar->filledLength(), 225);

    // Values outside 0 to 100 are held to the ends: 150 fills all 602 pixels and -5 fills none.
    page->setProcess(150);
    EXPECT_EQ(page->m_processBar->filledLength(), 602);
    page->setProcess(-5);
    EXPECT_EQ(page->m_processBar->filledLength(), 0);

    // Back to idle empties the bar; the next connecting look starts empty.
    page->setProcess(60);
    page->setConnecting(false);
    EXPECT_TRUE(idle());
    page->setConnecting(true);
    EXPECT_EQ(page->m_processBar->filledLength(), 0);

    page->setProcess(50);
    page->m_layout->activate();
    const QImage shot = page->grab().toImage();
    const QRect bar = page->m_processBar->geometry();
    // Half of 602 is 301 filled pixels, so column 5 lies in the fill and column 450 in the bare
    // track; row 9 is mid-height of the 18.
    EXPECT_EQ(shot.pixelColor(bar.left() + 5, bar.top() + 9), kFill);
    EXPECT_EQ(shot.pixelColor(bar.left() + 450, bar.top() + 9), kTrack);
}

TEST_F(ConnectPage, ContentStaysCentredAndTheWhiteFillLeavesFourRows)
{
    page->setConnecting(true);
    for (QSize size : {QSize(782, 450), QSize(1100, 700), QSize(900, 520)}) {
        SCOPED_TRACE(size.width());
        page->resize(size);
        page->m_layout->activate();
        const QRect bar = page->m_processBar->geometry();
        EXPECT_NEAR(bar.center().x(), size.width() / 2, 1);
        const QRect wait = page->m_waitLabel->geometry();
        // Animation, 40-pixel gap, bar and text line centred vertically.
        EXPECT_EQ(bar.top(), wait.bottom() + 1 + 40);
        const int column = 292 + 40 + 18 + 40;
        // Space above and below is compared inside the white area, without its 4 rows at either
        // end; an odd remainder may differ by 1.
        EXPECT_NEAR(wait.top() - 4, size.height() - 4 - page->m_labeltext->geometry().bottom() - 1, 1);
        EXPECT_EQ(page->m_labeltext->geometry().bottom() + 1 - wait.top(), column);

        const QImage shot = page->grab().toImage();
        // At height 450 rows 0 to 3 and 446 to 449 keep the window colour, while white runs from 4
        // to 445.
        for (int y : {0, 3, size.height() - 4, size.height() - 1})
            EXPECT_EQ(shot.pixelColor(1, y), kBehind) << y;
        for (int y : {4, size.height() / 2, size.height() - 5})
            EXPECT_EQ(shot.pixelColor(1, y), QColor(Qt::white)) << y;
    }
}

// While the device asks for its passcode the waiting line says so, within
// the line's room and on one line, as the form's line is unwrapped; then it
// says to wait again.
TEST_F(ConnectPage, PasscodePromptTakesTheWaitingLine)
{
    const QString wait = page->m_labeltext->text();
    page->setConnecting(true);
    page->setPasscodePrompt(true);
    EXPECT_EQ(page->m_labeltext->text(), LinkiOSWidget::PasscodePromptText());
    EXPECT_TRUE(connecting());
    const QRect room = page->m_labeltext->contentsRect();
    const QFontMetrics metrics(page->m_labeltext->font());
    // The box is 1000 high so that wrapped text can grow freely and its true height be compared
    // with the room.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, room.width(), 1000), Qt::TextWordWrap, page->m_labeltext->text());
    EXPECT_LE(needed.height(), room.height()) << needed.height() << " of " << room.height();
    EXPECT_FALSE(page->m_labeltext->wordWrap());
    // The label does not wrap, so each text must also fit the width as a single line.
    for (const QString& line : {wait, LinkiOSWidget::PasscodePromptText()})
        EXPECT_LE(metrics.horizontalAdvance(line), room.width()) << line.toStdString();
    page->setPasscodePrompt(false);
    EXPECT_EQ(page->m_labeltext->text(), wait);
    page->setPasscodePrompt(true);
    // Going idle with the prompt still on has to restore the waiting text by itself.
    page->setConnecting(false);
    EXPECT_EQ(page->m_labeltext->text(), wait) << "a backup that ends asks for nothing";
}

} // namespace
