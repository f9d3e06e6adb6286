// Without a usbmuxd daemon the watcher starts at once, reports no device
// and the identity read fails without blocking.
#include "src/Connect/ConnectCallback.h"
#include "src/SingleiPhoneInfo.h"
#include "tests/platform/device/EventRecorder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <cstdlib>

TEST(NoDaemon, WatcherReportsNothingAndNeverBlocks)
{
    ::setenv("USBMUXD_SOCKET_ADDRESS", "UNIX:/nonexistent/usbmuxd", 1);
    devicetest::App();
    QElapsedTimer timer;
    timer.start();
    ConnectCallback watcher;
    QSignalSpy spy(&watcher, &ConnectCallback::emitDeviceStateChange);
    EXPECT_LT(timer.elapsed(), 2000);
    while (timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(spy.count(), 0);

    timer.restart();
    SingleiPhoneInfo::getInstance().setDevice(nullptr);
    EXPECT_FALSE(SingleiPhoneInfo::getInstance().GetiPhoneInfo());
    EXPECT_LT(timer.elapsed(), 1000);
}
