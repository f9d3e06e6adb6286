#pragma once
// The iOS detector: turns the device framework's notifications (normal
// devices, and DFU / recovery-mode devices) into observer calls. Arrivals
// and departures of devices attached by cable reach the observers; devices
// attached over the network are ignored; DFU and recovery arrivals only
// change the current device, and a recovery departure counts as a
// departure. Everything runs on the thread that constructed the detector
// (its event loop delivers the notifications).
#include "platform/device/MobileDevice.h"
#include "src/Connect/detectUsb/IDetectUsb.h"

class CDetectIOS : public IDetectUsb {
public:
    // Becomes g_detect and registers with the framework (IOSListener); a
    // failed registration is printed and the detector then never reports.
    CDetectIOS();
    ~CDetectIOS() override;

    // The handle the last accepted notification carried (an am_device* or
    // an am_recovery_device*); null before the first. Not owned.
    void* GetDevice() override;

    // Registers the notification functions: 0, or -1 when a registration
    // failed. The normal device notifications are subscribed even when the
    // recovery-mode registration fails.
    int IOSListener();
    // Handles one notification; always 0.
    int OnCallback(int msg, long device);

private:
    void* m_device = nullptr;
};

// The detector notifications are forwarded to (the one constructed last);
// null when none exists.
extern CDetectIOS* g_detect;
// The function every notification function forwards through; null until a
// listener starts, then fun.
extern int (*callback)(int msg, long device);

// The framework's callbacks; each returns at once while `callback` is null.
void notification(am_device_notification_callback_info* info, void* context);
void am_dfuconnect(am_recovery_device* device);
void am_recoveryconnect(am_recovery_device* device);
void am_recoverydisconnect(am_recovery_device* device);
// Forwards to g_detect's OnCallback when there is one; always 0.
int fun(int msg, long device);
