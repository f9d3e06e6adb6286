// The scripted device on the fake device back end (platform_device_fake).
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

namespace scripted {

am_device* AttachScripted(Script script, const std::function<void(fakedevice::DeviceScript&)>& tweak)
{
    fakedevice::DeviceScript device;
    device.udid = kUdid;
    device.values = DeviceValues();
    device.services["com.apple.mobilebackup2"] = [script](int fd) {
        Peer peer(fd);
        script(peer);
    };
    if (tweak)
        tweak(device);
    return fakedevice::Attach(device);
}

} // namespace scripted
