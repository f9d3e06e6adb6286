#pragma once
// The scripted device on the fake usbmuxd (tests/platform/device): its
// identity values, a backup service running `backup` over TLS, and what
// libimobiledevice's own backup tool and the program ask for besides: the
// notification proxy `notifications` (the sync notifications, the passcode
// prompt) and AFC (the sync lock, the files kept in Info.plist).
#include "tests/platform/device/FakeUsbmuxd.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

namespace scripted {

inline fakemux::Device MuxDevice(fakemux::ServiceHandler backup,
                                 const fakemux::NotificationProxy& notifications = fakemux::NotificationProxy(),
                                 fakemux::SyncLock syncLock = fakemux::SyncLock::Granted,
                                 std::shared_ptr<fakemux::AfcLog> afcLog = nullptr)
{
    fakemux::Device phone;
    phone.udid = kUdid;
    phone.values = DeviceValues();
    phone.services["com.apple.mobilebackup2"] = std::move(backup);
    phone.services["com.apple.mobile.notification_proxy"] = notifications.Handler();
    phone.services["com.apple.afc"] = fakemux::AfcService({}, std::move(afcLog), syncLock);
    return phone;
}

} // namespace scripted
