/*
 * Tests the tips page from its parts upward: the question row, the answer row that grows by the
 * height of its picture, and the page that stacks eleven such pairs in a scroll area under a
 * header strip. Flat pictures of known size make every position computable, since a row is 30 high
 * when collapsed and a pair therefore 60. Geometry may be read only once the layouts have caught
 * up, so the page tests call layOut first and settle after each expansion or collapse.
 */
#include "src/dialogs/TipsAnswerWidget.h"
#include "src/dialogs/TipsQuestionWidget.h"
#include "src/dialogs/TipsWidget.h"
#include "src/dialogs/WidgetforTip.h"

#include "tests/src/pages/PageTestSupport.h"

#include <gtest/gtest.h>

#include <QScrollBar>

using pagetest::Resources;

namespace {

// The three colours differ clearly, so one pixel tells whether the header, an answer picture or
// the bare page is showing.
const QColor kHeader(90, 90, 200);
const QColor kAnswer(200, 90, 40);
const QColor kBehind(255, 0, 0);

// Sends only the double-click event, without the presses and releases around it. A mouse event
// that the widget ignores passes on to its parent, which is how one sent to a label can reach the
// row.
void doubleClick(QWidget* widget, QPoint at)
{
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(TipsRows, QuestionShowsNumberAndTextAsPassed)
{
    Resources res;
    TipsQuestionWidget row;
    row.setQuestion(11, QStringLiteral("Why?"));
    EXPECT_EQ(row.m_labNumber->text(), QStringLiteral("11"));
    EXPECT_EQ(row.m_labQuestion->text(), QStringLiteral("Question: Why?"));
    // The leading blank is not trimmed, so two blanks follow the colon in the shown text.
    row.setQuestion(8, QStringLiteral(" How to send more than just text in WhatsApp?"));
    EXPECT_EQ(row.m_labQuestion->text(), QStringLiteral("Question:  How to send more than just text in WhatsApp?"));
    EXPECT_EQ(row.minimumHeight(), 30);
    EXPECT_EQ(row.maximumHeight(), 30);
}

TEST(TipsRows, AnswerExpandsByItsPictureAndCollapses)
{
    Resources res;
    res.flat(QStringLiteral("answer.png"), 600, 200, kAnswer);
    // Four frames side by side again: 96 / 4 gives the button width of 24.
    res.flat(QStringLiteral("BTN_add.png"), 96, 21, Qt::green);
    res.flat(QStringLiteral("BTN_reduce.png"), 96, 21, Qt::blue);
    TipsAnswerWidget row;
    row.resize(742, 30);
    // The row has to be shown first, because isVisible() is false for every child of a hidden
    // parent.
    row.show();
    EXPECT_EQ(row.height(), 30);
    EXPECT_EQ(row.m_labText->text(), QStringLiteral("TextLabel"));
    EXPECT_TRUE(row.m_btnExpand->isVisible());
    EXPECT_FALSE(row.m_btnShrink->isVisible());
    EXPECT_EQ(row.m_btnExpand->size(), QSize(24, 21));
    row.setText(QStringLiteral("teaser ..."));
    // Setting a picture does not expand the row by itself; the height stays 30.
    row.setImage(res.path() + QStringLiteral("/image/answer.png"));
    EXPECT_EQ(row.height(), 30);

    // Minimum and maximum are both checked because the row fixes its height, which keeps a layout
    // from stretching or squeezing it. Exactly one of the two buttons is visible in either state,
    // and the teaser text gives way to the picture.
    auto expectState = [&](bool expanded, int height) {
        EXPECT_EQ(row.minimumHeight(), height);
        EXPECT_EQ(row.maximumHeight(), height);
        EXPECT_EQ(row.height(), height);
        EXPECT_EQ(row.m_btnExpand->isVisible(), !expanded);
        EXPECT_EQ(row.m_btnShrink->isVisible(), expanded);
        EXPECT_EQ(row.m_labText->isVisible(), !expanded);
    };
    // "+" then "-".
    QTest::mouseClick(row.m_btnExpand, Qt::LeftButton);
    // The height is the 30 of the collapsed row plus the 200 of the picture.
    expectState(true, 230);
    const QImage shot = row.grab().toImage();
    EXPECT_EQ(shot.pixelColor(15, 30), kAnswer);
    // The picture starts at x 15 and y 30, so its last pixel is at 15 + 600 - 1 = 614 and 30 + 200
    // - 1 = 229. Both corners together show it unscaled.
    EXPECT_EQ(shot.pixelColor(614, 229), kAnswer);
    EXPECT_EQ(shot.pixelColor(700, 100), QColor(Qt::white));
    QTest::mouseClick(row.m_btnShrink, Qt::LeftButton);
    expectState(false, 30);
    // A double-click on the row or on its labels does what the visible
    // button does.
    doubleClick(&row, QPoint(400, 15));
    expectState(true, 230);
    doubleClick(row.m_label, QPoint(5, 5));
    expectState(false, 30);

    // A new picture while expanded counts from the next expansion on.
    res.flat(QStringLiteral("small.png"), 600, 50, kAnswer);
    doubleClick(&row, QPoint(400, 15));
    // The row is expanded at this point and keeps the 230 of the old picture. The first
    // double-click below collapses it, and the second expands it to 30 + 50 = 80.
    row.setImage(res.path() + QStringLiteral("/image/small.png"));
    expectState(true, 230);
    doubleClick(&row, QPoint(400, 15));
    doubleClick(&row, QPoint(400, 15));
    expectState(true, 80);

    // A picture that does not load: expanded is 30 high.
    row.setImage(res.path() + QStringLiteral("/image/missing.png"));
    doubleClick(&row, QPoint(400, 15));
    doubleClick(&row, QPoint(400, 15));
    // A picture that fails to load adds no height, yet the row still counts as expanded and offers
    // the shrink button.
    expectState(true, 30);
}

// Builds a page over generated pictures and gives the tests access to its rows. The page is
// declared after res, so it is destroyed before the picture folder.
struct TipsPage : ::testing::Test {
    TipsPage()
    {
        res.flat(QStringLiteral("header/header_bg.png"), 40, 28, kHeader);
        for (const char* name : {"11_11.png", "22_22.png", "33_33.png", "44_44.png", "55_55.png", "66_66.png",
                                 "77_77.png", "88_88.png", "99_99.png", "10_10.png", "101_101.png"})
            res.flat(QString::fromLatin1(name), 600, kPicture, kAnswer);
        page = std::make_unique<WidgetforTip>();
        QPalette palette = page->palette();
        // Red shows through wherever the page itself paints nothing, which makes the gap above the
        // header strip detectable.
        palette.setColor(QPalette::Window, kBehind);
        page->setPalette(palette);
    }
    void layOut(QSize size)
    {
        page->resize(size);
        page->show();
        // Activating applies a layout at once instead of at its next posted request. The page's
        // layout goes first, because it sets the size of the list in which the rows are then laid
        // out.
        page->QWidget::layout()->activate();
        page->widget->m_ContentsWidegt->layout()->activate();
        QApplication::processEvents();
    }
    // The scroll area resizes its content on the layout's posted request.
    void settle()
    {
        // Handling one posted event can post another, so a single round may not be enough to bring
        // the new size through.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        page->widget->m_ContentsWidegt->layout()->activate();
    }
    // Finds the row by object name. The index starts at 0, so answer(0) is m_answer_One; the
    // result is null when no such row exists.
    TipsAnswerWidget* answer(int n) const
    {
        return page->widget->m_ContentsWidegt->findChild<TipsAnswerWidget*>(QStringLiteral("m_answer_") + kWords[n]);
    }
    TipsQuestionWidget* question(int n) const
    {
        return page->widget->m_ContentsWidegt->findChild<TipsQuestionWidget*>(QStringLiteral("m_quse_") + kWords[n]);
    }
    static constexpr int kPicture = 150;
    const QStringList kWords{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
                             QStringLiteral("Four"), QStringLiteral("Five"), QStringLiteral("Six"),
                             QStringLiteral("Seven"), QStringLiteral("Eight"), QStringLiteral("Nine"),
                             QStringLiteral("Ten"), QStringLiteral("Eleven")};
    Resources res;
    std::unique_ptr<WidgetforTip> page;
};

TEST_F(TipsPage, ElevenPairsInOrderWithTheirTexts)
{
    layOut(QSize(800, 760));
    for (int n = 0; n < 11; ++n) {
        SCOPED_TRACE(n + 1);
        ASSERT_NE(question(n), nullptr);
        ASSERT_NE(answer(n), nullptr);
        EXPECT_EQ(question(n)->m_labNumber->text(), QString::number(n + 1));
        // Each pair takes 60 pixels: the third question starts at y 120 and its answer at 150.
        EXPECT_EQ(question(n)->geometry().top(), 60 * n);
        EXPECT_EQ(answer(n)->geometry().top(), 60 * n + 30);
        EXPECT_EQ(question(n)->width(), page->widget->viewport()->width());
        EXPECT_TRUE(answer(n)->m_labText->text().endsWith(QStringLiteral(" ...")));
    }
    EXPECT_EQ(question(0)->m_labQuestion->text(), QStringLiteral("Question: Why do I need Chatreviver?"));
    EXPECT_TRUE(question(7)->m_labQuestion->text().startsWith(QStringLiteral("Question:  How")));
    EXPECT_TRUE(question(8)->m_labQuestion->text().startsWith(QStringLiteral("Question:  How")));
    EXPECT_EQ(answer(10)->m_labText->text(),
              QStringLiteral("Selecting the Settings >> Chat Settings >> Advanced and then set the Last ..."));
    // The list covers the page from y 32 to 4 rows above its bottom; the
    // 22 rows fit, so there is no scroll bar.
    EXPECT_EQ(page->widget->geometry(), QRect(0, 32, 800, 760 - 36));
    // The 22 rows of 30 take 660 pixels, less than the list's height of 724.
    EXPECT_FALSE(page->widget->verticalScrollBar()->isVisible());
}

TEST_F(TipsPage, ExpandingMovesTheNextQuestionByThePicturesHeight)
{
    layOut(QSize(800, 760));
    // click() triggers the button without a mouse position, so the row does not have to be
    // scrolled into view.
    answer(0)->findChild<QImageButton*>(QStringLiteral("m_btnExpand"))->click();
    settle();
    EXPECT_EQ(question(1)->geometry().top(), 60 + kPicture);
    // The last question moves from 600 to 750, the same 150 as the second one, so expanding an
    // answer shifts all that lies below it by an equal amount.
    EXPECT_EQ(question(10)->geometry().top(), 600 + kPicture);
    answer(0)->findChild<QImageButton*>(QStringLiteral("m_btnShrink"))->click();
    settle();
    EXPECT_EQ(question(1)->geometry().top(), 60);
    EXPECT_EQ(question(10)->geometry().top(), 600);
}

TEST_F(TipsPage, ShortAreaScrollsWithTheTwelvePixelBar)
{
    layOut(QSize(800, 400));
    QScrollBar* bar = page->widget->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 12);
    // Column 11 is the last of the 12 pixel bar; mapped into the list it has to fall on the
    // rightmost column, so the bar sits flush with the edge.
    EXPECT_EQ(bar->mapTo(page->widget, QPoint(11, 0)).x(), page->widget->width() - 1);
    const int range = bar->maximum();
    // The range is the part of the 660 pixel content that does not fit into the viewport;
    // expanding one answer then adds exactly its picture's height.
    EXPECT_EQ(range, 660 - page->widget->viewport()->height());
    answer(3)->findChild<QImageButton*>(QStringLiteral("m_btnExpand"))->click();
    settle();
    EXPECT_EQ(bar->maximum(), range + kPicture);
}

TEST_F(TipsPage, HeaderStripStretchesAtYFour)
{
    // One size is narrow and tall, the other wide and short, so the strip is seen at two widths.
    for (QSize size : {QSize(600, 800), QSize(1100, 500)}) {
        SCOPED_TRACE(size.width());
        layOut(size);
        const QImage shot = page->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 3), kBehind);
        for (int x : {0, size.width() / 2, size.width() - 1}) {
            // The header picture is only 40 wide, so finding its colour at the left, the middle
            // and the right proves that it is stretched. Vertically it keeps its 28 rows, from y 4
            // to 31.
            EXPECT_EQ(shot.pixelColor(x, 4), kHeader) << x;
            EXPECT_EQ(shot.pixelColor(x, 31), kHeader) << x;
        }
        // The list's content is white below the rows.
        if (size.height() > 700) {
            // At a height of 800 the rows end at y 32 + 660 = 692, so y 794 lies below them but
            // still inside the list. At 500 the rows fill the list and there is no such area to
            // check.
            EXPECT_EQ(shot.pixelColor(size.width() / 2, size.height() - 6).rgb(), QColor(Qt::white).rgb());
        }
    }
}

} // namespace
