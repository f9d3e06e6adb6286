#pragma once
// The scripted device on the fake usbmuxd (tests/platform/device): its
// identity values, a backup service running `backup`, and what
// libimobiledevice's own backup tool asks for besides: the notification
// proxy (it posts the sync notifications) and AFC (for its sync lock).
#include "tests/platform/device/FakeUsbmuxd.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include <unistd.h>

namespace scripted {

inline fakemux::Device MuxDevice(fakemux::ServiceHandler backup)
{
    fakemux::Device phone;
    phone.udid = kUdid;
    phone.values = DeviceValues();
    phone.services["com.apple.mobilebackup2"] = std::move(backup);
    phone.services["com.apple.mobile.notification_proxy"] = [](int fd) {
        for (;;) {
            const plist::Node command = fakemux::ReadPlistFrame(fd);
            if (command.isNull())
                break;
            if (command.stringAt("Command").value_or("") == "Shutdown") {
                plist::Node death = plist::Node::dict();
                death.set("Command", plist::Node::string("ProxyDeath"));
                fakemux::WritePlistFrame(fd, death, true);
                break;
            }
        }
        ::close(fd);
    };
    phone.services["com.apple.afc"] = fakemux::AfcService({});
    return phone;
}

} // namespace scripted
