// The title bar: its signals, hidden buttons, separator and drag reports.
#include "src/common/QWindowTitle.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

using namespace skintest;

namespace {

// Used for the separator only, so a matching pixel can't come from one of the flat pictures of
// these tests.
const QColor kLine(255, 0, 255);

// A resource folder holding the bar's pictures: 20 x 20 buttons.
QString titlePictures()
{
    const QString image = freshResourceFolder();
    for (const char* name : {"button_HOME.png", "button_close.png", "button_BIG.png", "button_min.png",
             "button_main_menu.png"})
        stripPicture(image + QLatin1Char('/') + QLatin1String(name), QSize(20, 20));
    flatPicture(image + QStringLiteral("/Free_title_name.png"), QSize(30, 20), Qt::darkGreen);
    flatPicture(image + QStringLiteral("/LINE.png"), QSize(2, 22), kLine);
    return image;
}

TEST(QWindowTitle, ButtonsSignalsAndDoubleClick)
{
    titlePictures();
    QWindowTitle bar;
    EXPECT_EQ(bar.m_btnClose->size(), QSize(20, 20));

    QSignalSpy close(&bar, &QWindowTitle::emitOnbtnClose), max(&bar, &QWindowTitle::emitOnbtnMax),
        min(&bar, &QWindowTitle::emitOnbtnMin), about(&bar, &QWindowTitle::emitOnbtnAbout),
        set(&bar, &QWindowTitle::emitOnbtnSet);
    // Pairs each button with the spy of the one signal it must send.
    const struct {
        QTextImageButton* button;
        QSignalSpy* spy;
    } rows[] = {{bar.m_btnClose, &close}, {bar.m_btnMax, &max}, {bar.m_btnMin, &min},
        {bar.m_btnAbout, &about}, {bar.m_btnSet, &set}};
    for (const auto& row : rows) {
        QTest::mouseClick(row.button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        // Looks at all five spies after each click, so a button wired to a second or a wrong
        // signal fails too.
        for (const auto& other : rows)
            EXPECT_EQ(other.spy->count(), other.spy == row.spy ? 1 : 0);
        // Back to zero, which keeps the 0 or 1 rule true for the next row and for the double click
        // below.
        row.spy->clear();
    }

    // Row 40 is below the buttons, so the bar itself gets the double click, which must act like
    // the maximise button.
    sendMouse(bar, QEvent::MouseButtonDblClick, QPoint(40, 40));
    EXPECT_EQ(max.count(), 1);
}

TEST(QWindowTitle, DragReportsTheCornerAndStopsAtRelease)
{
    titlePictures();
    QWindowTitle bar;
    bar.move(100, 50);
    bar.show();
    QSignalSpy moved(&bar, &QWindowTitle::emitMove);
    sendMoveToGlobal(bar, QPoint(400, 400)); // no press yet
    EXPECT_EQ(moved.count(), 0);

    sendMouse(bar, QEvent::MouseButtonPress, QPoint(15, 10));
    sendMoveToGlobal(bar, QPoint(500, 300));
    ASSERT_EQ(moved.count(), 1);
    // The two arguments are the new top left corner: pointer minus the point pressed inside the
    // bar, here (485, 290). The bar's own position (100, 50) plays no part.
    EXPECT_EQ(QPoint(moved.at(0).at(0).toInt(), moved.at(0).at(1).toInt()), QPoint(500, 300) - QPoint(15, 10));
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(15, 10), Qt::NoButton);
    sendMoveToGlobal(bar, QPoint(520, 320));
    EXPECT_EQ(moved.count(), 1);
}

TEST(QWindowTitle, HiddenButtonsSeparatorAndBackground)
{
    const QString image = titlePictures();
    QWindowTitle bar;
    EXPECT_TRUE(bar.setBackgroundImage(flatPicture(image + QStringLiteral("/title.png"), QSize(400, 36), Qt::darkBlue)));
    EXPECT_EQ(bar.size(), QSize(400, 36));
    // A missing picture still returns true and shrinks the bar to nothing, so the return value
    // can't be used to detect a failed load.
    EXPECT_TRUE(bar.setBackgroundImage(missingPicture()));
    EXPECT_EQ(bar.size(), QSize(0, 0));

    // Gives the bar a size again after the empty picture; the positions below hold for a width of
    // 626.
    bar.resize(626, 93);
    bar.show();
    QImage img = bar.grab().toImage();
    // x 547, y 3, 2 x 22; the buttons (from y 7) cover its lower part.
    EXPECT_EQ(img.pixelColor(547, 3), kLine);
    EXPECT_EQ(img.pixelColor(548, 6), kLine);
    EXPECT_NE(img.pixelColor(549, 4), kLine);
    EXPECT_NE(img.pixelColor(547, 2), kLine);
    EXPECT_EQ(img.pixelColor(3, 3), QColor(Qt::darkGreen)); // the title picture

    bar.setBtnMaxHidden();
    bar.setBtnAboutHidden();
    bar.setBtnSetHidden();
    // Hiding a button only schedules a new layout. It has to run before the geometry is read, or
    // the old positions would be compared.
    QApplication::processEvents();
    bar.layout()->activate();
    EXPECT_FALSE(bar.m_btnMin->isHidden());
    // right() is the last pixel inside, so 615 leaves a margin of 10.
    EXPECT_EQ(bar.m_btnClose->geometry().right(), 626 - 10 - 1);
    // Counts the pixels between the buttons: close starts at 596 and min ends at 583, so 596 - 583
    // - 1 = 12.
    EXPECT_EQ(bar.m_btnClose->geometry().left() - bar.m_btnMin->geometry().right() - 1, 12);
    EXPECT_EQ(bar.m_btnClose->y(), 7);
    img = bar.grab().toImage();
    // The separator goes with the hidden buttons. The three are hidden together, so this does not
    // tell which of them removes it.
    EXPECT_NE(img.pixelColor(547, 3), kLine);
}

} // namespace
