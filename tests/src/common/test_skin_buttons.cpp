// The strip buttons and the picture backgrounds: frames per state, sizes
// from the strip, and what a picture that does not load leaves behind.
#include "src/common/QImageButton.h"
#include "src/common/QImageDialog.h"
#include "src/common/QImageWidget.h"
#include "src/common/QTextImageButton.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace skintest;

namespace {

void sendPlain(QWidget& w, QEvent::Type type)
{
    QEvent e(type);
    QApplication::sendEvent(&w, &e);
}

template <class Button>
QColor frameShown(Button& b)
{
    return pixelAt(b, QPoint(b.width() / 2, b.height() / 2));
}

// The same checks run for both strip buttons.
template <class Button>
class StripButtonTest : public ::testing::Test {};
using StripButtons = ::testing::Types<QImageButton, QTextImageButton>;
TYPED_TEST_SUITE(StripButtonTest, StripButtons);

TYPED_TEST(StripButtonTest, FramePerState)
{
    TypeParam b;
    ASSERT_TRUE(b.setBtnImage(stripPicture(QStringLiteral("strip25x30.png"), QSize(25, 30))));
    EXPECT_EQ(b.size(), QSize(25, 30));
    QSignalSpy clicked(&b, &QAbstractButton::clicked);

    EXPECT_EQ(frameShown(b), kFrameColours[0]);
    sendPlain(b, QEvent::Enter);
    EXPECT_EQ(frameShown(b), kFrameColours[1]);
    QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(frameShown(b), kFrameColours[2]);
    QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Released over the button: normal, not hover, until the next enter.
    EXPECT_EQ(frameShown(b), kFrameColours[0]);
    EXPECT_EQ(clicked.count(), 1);
    sendPlain(b, QEvent::Leave);
    EXPECT_EQ(frameShown(b), kFrameColours[0]);

    // A right-button press changes no frame.
    QTest::mousePress(&b, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(frameShown(b), kFrameColours[0]);
    QTest::mouseRelease(&b, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));

    // A press dragged off keeps its frame; the release outside clicks nothing.
    QTest::mousePress(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    sendPlain(b, QEvent::Leave);
    EXPECT_EQ(frameShown(b), kFrameColours[2]);
    QTest::mouseRelease(&b, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_EQ(frameShown(b), kFrameColours[0]);
    EXPECT_EQ(clicked.count(), 1);

    // Disabled while hovered: frame 3; enabled again: frame 0 even under the pointer.
    sendPlain(b, QEvent::Enter);
    b.setEnabled(false);
    EXPECT_EQ(frameShown(b), kFrameColours[3]);
    b.setEnabled(true);
    EXPECT_EQ(frameShown(b), kFrameColours[0]);
}

TYPED_TEST(StripButtonTest, FrameWidthRoundsDownAndASecondStripReplacesTheFirst)
{
    TypeParam b;
    // 102 wide: frames of 25 pixels at 0, 25, 50 and 75.
    QImage odd(102, 30, QImage::Format_ARGB32);
    odd.fill(Qt::black);
    for (int i = 0; i < 4; ++i)
        for (int x = i * 25; x < i * 25 + 25; ++x)
            for (int y = 0; y < 30; ++y)
                odd.setPixelColor(x, y, kFrameColours[i]);
    const QString path = scratch() + QStringLiteral("/strip102.png");
    ASSERT_TRUE(odd.save(path));
    b.setBtnImage(path);
    EXPECT_EQ(b.size(), QSize(25, 30));
    b.setEnabled(false);
    EXPECT_EQ(pixelAt(b, QPoint(0, 0)), kFrameColours[3]);
    EXPECT_EQ(pixelAt(b, QPoint(24, 29)), kFrameColours[3]);

    b.setBtnImage(stripPicture(QStringLiteral("strip40x12.png"), QSize(40, 12)));
    EXPECT_EQ(b.size(), QSize(40, 12));
    EXPECT_EQ(frameShown(b), kFrameColours[3]);
}

TEST(QImageButton, FailedPictureKeepsTheSizeAndStillClicks)
{
    QImageButton b;
    ASSERT_TRUE(b.setBtnImage(stripPicture(QStringLiteral("strip20x10.png"), QSize(20, 10))));
    EXPECT_FALSE(b.setBtnImage(missingPicture()));
    EXPECT_EQ(b.size(), QSize(20, 10));
    // No picture: nothing of a strip is drawn, the button still reacts.
    QSignalSpy clicked(&b, &QAbstractButton::clicked);
    QTest::mouseClick(&b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    for (const QColor& c : kFrameColours)
        EXPECT_NE(frameShown(b), c);
}

TEST(QTextImageButton, FailedPictureShrinksToNothing)
{
    QTextImageButton b;
    ASSERT_TRUE(b.setBtnImage(stripPicture(QStringLiteral("strip20x10.png"), QSize(20, 10))));
    EXPECT_TRUE(b.setBtnImage(missingPicture()));
    EXPECT_EQ(b.size(), QSize(0, 0));
}

TEST(QTextImageButton, TextShowsOnlyWhenSwitchedOnAndThePushButtonTextStaysEmpty)
{
    QTextImageButton b;
    b.setBtnImage(stripPicture(QStringLiteral("strip80x30.png"), QSize(80, 30)));
    b.setText(QStringLiteral("MMMM"));
    EXPECT_TRUE(static_cast<QAbstractButton&>(b).text().isEmpty());

    auto whitePixels = [&] {
        const QImage img = b.grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == QColor(255, 255, 255);
        return n;
    };
    EXPECT_EQ(whitePixels(), 0);
    b.setShowText(true);
    EXPECT_GT(whitePixels(), 0);
}

TEST(QImageWidget, FixedOrStretchedAndFailedPictures)
{
    QImageWidget w;
    EXPECT_TRUE(w.SetImageBackgroud(flatPicture(QStringLiteral("red200x40.png"), QSize(200, 40), Qt::red), true));
    EXPECT_EQ(w.size(), QSize(200, 40));
    EXPECT_EQ(pixelAt(w, QPoint(199, 39)), QColor(Qt::red));

    QImageWidget stretched;
    stretched.resize(300, 90);
    stretched.SetImageBackgroud(flatPicture(QStringLiteral("blue4x4.png"), QSize(4, 4), Qt::blue), false);
    EXPECT_EQ(stretched.size(), QSize(300, 90));
    EXPECT_EQ(pixelAt(stretched, QPoint(299, 89)), QColor(Qt::blue));

    EXPECT_TRUE(w.SetImageBackgroud(missingPicture(), true));
    EXPECT_EQ(w.size(), QSize(0, 0));
}

TEST(QImageWidget, CallerKeepsItsPictureAndTheFirstWidgetFillsTheAppPath)
{
    QImageWidget w;
    const QString appPath = QImageWidget::s_strAppPath;
    EXPECT_EQ(appPath, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    QImageWidget::s_strAppPath = QStringLiteral("/elsewhere/");
    QImageWidget second;
    EXPECT_EQ(second.GetApplicationPath(), QStringLiteral("/elsewhere/"));
    QImageWidget::s_strAppPath = appPath;

    w.resize(10, 10);
    auto* kept = new QImage(10, 10, QImage::Format_ARGB32);
    kept->fill(Qt::green);
    w.setImageback(kept, true);
    EXPECT_EQ(pixelAt(w, QPoint(5, 5)), QColor(Qt::green));
    // Replaced: the widget must not free the caller's picture (a double free
    // below would show under the sanitizers).
    w.SetImageBackgroud(flatPicture(QStringLiteral("red2x2.png"), QSize(2, 2), Qt::red), false);
    EXPECT_EQ(pixelAt(w, QPoint(5, 5)), QColor(Qt::red));
    EXPECT_EQ(kept->pixelColor(0, 0), QColor(Qt::green));
    delete kept;

    // Handed over (callerKeeps false): the widget frees it when replaced.
    auto* given = new QImage(3, 3, QImage::Format_ARGB32);
    given->fill(Qt::yellow);
    w.setImageback(given, false);
    EXPECT_EQ(pixelAt(w, QPoint(5, 5)), QColor(Qt::yellow));
    w.setImageback(nullptr, false);
    EXPECT_NE(pixelAt(w, QPoint(5, 5)), QColor(Qt::yellow));
}

// Press, then a move with the left button held to `global`, then release:
// the events Qt delivers to a widget under a drag.
void dragTo(QWidget& w, QPoint pressAt, QPoint global)
{
    sendMouse(w, QEvent::MouseButtonPress, pressAt);
    sendMoveToGlobal(w, global);
    sendMouse(w, QEvent::MouseButtonRelease, w.mapFromGlobal(global), Qt::NoButton);
}

TEST(QImageWidget, DragsOnlyWithTheOptionOn)
{
    QWidget parent;
    parent.resize(300, 300);
    QImageWidget w(&parent);
    w.setGeometry(10, 10, 50, 50);
    EXPECT_FALSE(w.GetGrabEnable());
    dragTo(w, QPoint(5, 5), w.mapToGlobal(QPoint(30, 30)));
    EXPECT_EQ(w.pos(), QPoint(10, 10));

    // Switched on, the widget's corner goes to the pointer's global position.
    w.SetGrabEnable(true);
    EXPECT_TRUE(w.GetGrabEnable());
    dragTo(w, QPoint(5, 5), QPoint(70, 80));
    EXPECT_EQ(w.pos(), QPoint(70, 80));
    // After the release a move (as with the button held elsewhere) drags nothing.
    sendMoveToGlobal(w, QPoint(90, 90));
    EXPECT_EQ(w.pos(), QPoint(70, 80));
}

// The dialog's dragging option, which no dialog of the program switches on.
struct MovableImageDialog : QImageDialog {
    MovableImageDialog() { m_movable = true; }
};

TEST(QImageDialog, DragsByItsTopRowsOnlyWhenMovable)
{
    QImageDialog fixed(nullptr, Qt::WindowFlags());
    fixed.setGeometry(100, 100, 200, 150);
    dragTo(fixed, QPoint(20, 10), fixed.mapToGlobal(QPoint(50, 40)));
    EXPECT_EQ(fixed.geometry().topLeft(), QPoint(100, 100));

    // Pressed in rows 1 to 36 the dialog follows the pointer; row 0 and the
    // rows from 37 down do not drag.
    const struct {
        int pressY;
        bool moves;
    } rows[] = {{0, false}, {1, true}, {10, true}, {36, true}, {37, false}, {100, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pressY);
        MovableImageDialog d;
        d.setGeometry(100, 100, 200, 150);
        const QPoint press(20, row.pressY);
        dragTo(d, press, d.mapToGlobal(press) + QPoint(30, 25));
        EXPECT_EQ(d.geometry().topLeft(), row.moves ? QPoint(130, 125) : QPoint(100, 100));
    }
}

TEST(QImageDialog, TakesThePicturesSizeOrNothing)
{
    QImageDialog d(nullptr, Qt::WindowFlags());
    EXPECT_TRUE(d.SetImageBackgroud(flatPicture(QStringLiteral("green120x80.png"), QSize(120, 80), Qt::green)));
    EXPECT_EQ(d.size(), QSize(120, 80));
    EXPECT_EQ(pixelAt(d, QPoint(119, 79)), QColor(Qt::green));
    EXPECT_TRUE(d.SetImageBackgroud(flatPicture(QStringLiteral("blue60x30.png"), QSize(60, 30), Qt::blue)));
    EXPECT_EQ(d.size(), QSize(60, 30));
    EXPECT_EQ(pixelAt(d, QPoint(0, 0)), QColor(Qt::blue));
    EXPECT_TRUE(d.SetImageBackgroud(missingPicture()));
    EXPECT_EQ(d.size(), QSize(0, 0));
    EXPECT_TRUE(d.GetApplicationPath().isEmpty());
}

} // namespace
