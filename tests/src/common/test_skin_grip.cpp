// The resize grip: the positions it reports while dragged, its cursor and
// what a missing picture leaves.
#include "src/common/ResizeWidget.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace skintest;

namespace {

TEST(ResizeWidget, ReportsTheAnchorsPositionWhileDragged)
{
    // The grip is given no path, so its picture has to be in the fresh image folder before the
    // grip is constructed.
    const QString image = freshResourceFolder();
    flatPicture(image + QStringLiteral("/BTN_max.png"), QSize(16, 16), Qt::gray);
    QWidget window;
    window.resize(200, 200);
    ResizeWidget grip(&window);
    grip.move(100, 120);
    window.show();
    EXPECT_EQ(grip.size(), QSize(16, 16));
    EXPECT_FALSE(grip.isWindow());
    EXPECT_EQ(pixelAt(grip, QPoint(8, 8)), QColor(Qt::gray));

    QSignalSpy resized(&grip, &ResizeWidget::emitResize);
    // Reads the newest signal's two arguments as x and y; it needs at least one recorded signal,
    // since last() on an empty list is invalid.
    auto last = [&] { return QPoint(resized.last().at(0).toInt(), resized.last().at(1).toInt()); };
    // A move with the button held but no earlier press on the grip must report nothing.
    sendMoveToGlobal(grip, QPoint(300, 300));
    EXPECT_EQ(resized.count(), 0);

    // Pressed exactly at the anchor (4, 16): each move reports the pointer.
    sendMouse(grip, QEvent::MouseButtonPress, QPoint(4, 16));
    sendMoveToGlobal(grip, QPoint(333, 344));
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(last(), QPoint(333, 344));
    sendMouse(grip, QEvent::MouseButtonRelease, QPoint(4, 16), Qt::NoButton);
    sendMoveToGlobal(grip, QPoint(340, 350));
    EXPECT_EQ(resized.count(), 1);

    // Pressed elsewhere: the distance to the anchor stays.
    sendMouse(grip, QEvent::MouseButtonPress, QPoint(1, 2));
    sendMoveToGlobal(grip, QPoint(250, 260));
    // The offset is the anchor minus the press point, (4 - 1, 16 - 2) = (3, 14), so the pointer at
    // (250, 260) is reported as (253, 274).
    EXPECT_EQ(last(), QPoint(250 + 3, 260 + 14));
    sendMouse(grip, QEvent::MouseButtonRelease, QPoint(1, 2), Qt::NoButton);

    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(&grip, &enter);
    EXPECT_EQ(grip.cursor().shape(), Qt::SizeFDiagCursor);
    QApplication::sendEvent(&grip, &leave);
    EXPECT_EQ(grip.cursor().shape(), Qt::ArrowCursor);
}

TEST(ResizeWidget, MissingPictureLeavesNoGrip)
{
    // Called for its effect alone: the new folder has no BTN_max.png, so the picture written by
    // the other test cannot be picked up here.
    freshResourceFolder();
    ResizeWidget grip;
    EXPECT_EQ(grip.size(), QSize(0, 0));
}

} // namespace
