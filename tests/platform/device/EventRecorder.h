#pragma once
// Test helper: the Qt application object the device notifications need and
// a recorder of the notifications a subscription receives.
#include "platform/device/MobileDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>
#include <vector>

namespace devicetest {

struct Event {
    am_device* device;
    unsigned int msg;
    // Delivered on the application's (the subscribing) thread.
    bool onAppThread;
};

// The process's application object, made on first use.
inline QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "device_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

inline std::vector<Event>& Events()
{
    static std::vector<Event> events;
    return events;
}

inline void Record(am_device_notification_callback_info* info, void*)
{
    Events().push_back({info->dev, info->msg, QThread::currentThread() == App().thread()});
}

// Runs the event loop until `count` events have been recorded or
// `timeoutMs` have passed; true when they have.
inline bool WaitForEvents(size_t count, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (Events().size() < count && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(2000);
    }
    return Events().size() >= count;
}

} // namespace devicetest
