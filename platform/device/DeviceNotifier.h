#pragma once
// Shared by the back ends: the subscribers of device and recovery-mode
// notifications and the hand-over of each notification to the event loop of
// the thread that subscribed. Back ends call the post functions from any
// thread (libusbmuxd and libirecovery call back on threads of their own).
#include "platform/device/MobileDevice.h"

namespace devicelayer {

// Adds a subscriber on the calling thread. Never fails.
am_device_notification* AddDeviceSubscriber(am_device_notification_callback callback, void* context);
// Replaces the recovery-mode callbacks; they run on the calling thread.
void SetRestoreCallbacks(am_restore_device_notification_callback dfuConnect,
                         am_restore_device_notification_callback recoveryConnect,
                         am_restore_device_notification_callback dfuDisconnect,
                         am_restore_device_notification_callback recoveryDisconnect);

// Queues `msg` for `device` to every subscriber.
void PostDeviceEvent(am_device* device, unsigned int msg);

enum class RecoveryEvent { DfuConnect, RecoveryConnect, DfuDisconnect, RecoveryDisconnect };
// Queues a recovery-mode event to the recovery callbacks.
void PostRecoveryEvent(am_recovery_device* device, RecoveryEvent event);

// Drops every subscriber and the recovery callbacks; events queued for
// them are not delivered. For the scripted back end's Reset.
void ClearSubscribers();

} // namespace devicelayer
