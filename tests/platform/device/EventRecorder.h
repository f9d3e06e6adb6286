#pragma once
// Test helpers: the Qt application object the device notifications need, a
// recorder of the notifications a subscription receives, and a sender that
// fills a service connection.
#include "platform/device/MobileDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <string>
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

// Sends blocks of 256 KiB, each with a wait of 100 ms, until a send gives
// no bytes (or a bound far past any socket buffer); returns that result
// and adds the bytes sent to `sent`.
inline long SendUntilRefused(am_device_service_connection* service, size_t& sent)
{
    const std::string block(256 * 1024, 'b');
    long last = 0;
    for (int i = 0; i < 100000 && last >= 0; ++i) {
        last = AMDServiceConnectionSend(service, block.data(), block.size(), 100);
        sent += last > 0 ? size_t(last) : 0;
    }
    return last;
}

} // namespace devicetest
