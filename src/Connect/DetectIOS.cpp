/*
 * Carries device notifications from the framework's plain callbacks to the current detector. Each
 * one passes a message number and the device handle, cast to long, through the callback pointer to
 * fun, which hands them to g_detect's OnCallback. Both globals are set before anything is
 * registered, so even an early notification finds its way.
 */
#include "src/Connect/DetectIOS.h"

#include <cstdio>

CDetectIOS* g_detect = nullptr;
int (*callback)(int msg, long device) = nullptr;

CDetectIOS::CDetectIOS()
{
    g_detect = this;
    IOSListener();
}

CDetectIOS::~CDetectIOS()
{
    // A detector constructed later may have taken over g_detect and must go on receiving
    // notifications.
    if (g_detect == this)
        g_detect = nullptr;
    m_device = nullptr;
}

void* CDetectIOS::GetDevice()
{
    return m_device;
}

int CDetectIOS::IOSListener()
{
    callback = fun;
    int result = 0;
    // A failed recovery-mode registration must not keep the normal devices
    // from being detected, so the subscription below is made regardless.
    if (AMRestoreRegisterForDeviceNotifications(am_dfuconnect, am_recoveryconnect, nullptr,
                                                am_recoverydisconnect, 0, nullptr) != 0) {
        std::printf("register estore fun fail \n");
        result = -1;
    }
    am_device_notification* subscription = nullptr;
    if (AMDeviceNotificationSubscribe(notification, 0, 0, 0, &subscription) != 0) {
        std::printf("register notification fun fail \n");
        std::fflush(stdout);
        return -1;
    }
    std::printf("wait for iphone .. \n");
    std::fflush(stdout);
    return result;
}

int CDetectIOS::OnCallback(int msg, long device)
{
    if (AMDeviceGetInterfaceType(reinterpret_cast<am_device*>(device)) == kAMDInterfaceNetwork)
        return 0;
    // Stored before notifying, because an observer such as ConnectCallback calls GetDevice from
    // inside the notification; after a departure it still holds the departed device's handle.
    m_device = reinterpret_cast<void*>(device);
    if (msg == ADNCI_MSG_DISCONNECTED)
        NotifyRemoved();
    else if (msg == ADNCI_MSG_CONNECTED)
        NotifyInsert();
    return 0;
}

void notification(am_device_notification_callback_info* info, void*)
{
    if (!callback || !info)
        return;
    callback(int(info->msg), reinterpret_cast<long>(info->dev));
}

void am_dfuconnect(am_recovery_device* device)
{
    // 4, like the 5 sent below, matches neither message OnCallback tests for, so no observer is
    // notified.
    if (callback)
        callback(4, reinterpret_cast<long>(device));
}

void am_recoveryconnect(am_recovery_device* device)
{
    if (callback)
        callback(5, reinterpret_cast<long>(device));
}

void am_recoverydisconnect(am_recovery_device* device)
{
    if (callback)
        callback(2, reinterpret_cast<long>(device));
}

int fun(int msg, long device)
{
    if (g_detect)
        g_detect->OnCallback(msg, device);
    return 0;
}
