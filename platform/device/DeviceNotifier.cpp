#include "platform/device/DeviceNotifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

struct am_device_notification {
    am_device_notification_callback callback = nullptr;
    void* context = nullptr;
    // Lives in the subscribing thread; notifications are queued to it.
    QPointer<QObject> receiver;
};

namespace devicelayer {
namespace {

struct RestoreCallbacks {
    am_restore_device_notification_callback dfuConnect = nullptr;
    am_restore_device_notification_callback recoveryConnect = nullptr;
    am_restore_device_notification_callback dfuDisconnect = nullptr;
    am_restore_device_notification_callback recoveryDisconnect = nullptr;
    QPointer<QObject> receiver;
};

std::mutex g_mutex;
// Every record made. Subscriptions last for the process and a queued event
// may still name a dropped one, so the records stay until the process ends.
std::vector<std::unique_ptr<am_device_notification>> g_records;
// The subscribers notified.
std::vector<am_device_notification*> g_subscribers;
RestoreCallbacks g_restore;

// A receiver object in the calling thread, so queued calls run there.
QObject* ReceiverForCurrentThread()
{
    auto* receiver = new QObject;
    // Destroyed with the thread's event dispatcher at the latest.
    QObject::connect(QThread::currentThread(), &QThread::finished, receiver, &QObject::deleteLater);
    return receiver;
}

} // namespace

am_device_notification* AddDeviceSubscriber(am_device_notification_callback callback, void* context)
{
    auto record = std::make_unique<am_device_notification>();
    am_device_notification* sub = record.get();
    sub->callback = callback;
    sub->context = context;
    sub->receiver = ReceiverForCurrentThread();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_records.push_back(std::move(record));
    g_subscribers.push_back(sub);
    return sub;
}

void SetRestoreCallbacks(am_restore_device_notification_callback dfuConnect,
                         am_restore_device_notification_callback recoveryConnect,
                         am_restore_device_notification_callback dfuDisconnect,
                         am_restore_device_notification_callback recoveryDisconnect)
{
    QObject* receiver = ReceiverForCurrentThread();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_restore = RestoreCallbacks{dfuConnect, recoveryConnect, dfuDisconnect, recoveryDisconnect, receiver};
}

void PostDeviceEvent(am_device* device, unsigned int msg)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (am_device_notification* sub : g_subscribers) {
        if (!sub->receiver || !sub->callback)
            continue;
        QMetaObject::invokeMethod(sub->receiver.data(), [sub, device, msg]() {
            am_device_notification_callback callback;
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                callback = sub->callback; // null once the subscriber was dropped
            }
            if (callback) {
                am_device_notification_callback_info info{device, msg, sub};
                callback(&info, sub->context);
            }
        }, Qt::QueuedConnection);
    }
}

void PostRecoveryEvent(am_recovery_device* device, RecoveryEvent event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    am_restore_device_notification_callback callback = nullptr;
    switch (event) {
    case RecoveryEvent::DfuConnect: callback = g_restore.dfuConnect; break;
    case RecoveryEvent::RecoveryConnect: callback = g_restore.recoveryConnect; break;
    case RecoveryEvent::DfuDisconnect: callback = g_restore.dfuDisconnect; break;
    case RecoveryEvent::RecoveryDisconnect: callback = g_restore.recoveryDisconnect; break;
    }
    if (!callback || !g_restore.receiver)
        return;
    QMetaObject::invokeMethod(g_restore.receiver.data(), [callback, device]() { callback(device); },
                              Qt::QueuedConnection);
}

void ClearSubscribers()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (am_device_notification* sub : g_subscribers)
        sub->callback = nullptr; // the record stays: queued events may still name it
    g_subscribers.clear();
    g_restore = RestoreCallbacks();
}


} // namespace devicelayer
