#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "platform/plist/PlistCodec.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripted {

am_device* AttachScripted(Script script, const std::function<void(fakedevice::DeviceScript&)>& tweak)
{
    fakedevice::DeviceScript device;
    device.udid = kUdid;
    device.values["UniqueDeviceID"] = plist::Node::string(kUdid);
    device.values["DeviceName"] = plist::Node::string("Test iPhone");
    device.values["ProductType"] = plist::Node::string("iPhone10,3");
    device.values["ProductVersion"] = plist::Node::string("14.4");
    device.values["BuildVersion"] = plist::Node::string("18D52");
    device.values["SerialNumber"] = plist::Node::string("F00000000000");
    device.services["com.apple.mobilebackup2"] = [script](int fd) {
        Peer peer(fd);
        script(peer);
    };
    if (tweak)
        tweak(device);
    return fakedevice::Attach(device);
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}
} // namespace

TempDir::TempDir()
{
    char name[] = "/tmp/devbackup-XXXXXX";
    path = ::mkdtemp(name);
}

TempDir::~TempDir()
{
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WaitUntilDone(const std::function<bool()>& running, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string Dev(const std::string& relative)
{
    return std::string(kUdid) + "/" + relative;
}

std::string Finished()
{
    plist::Node status = plist::Node::dict();
    status.set("SnapshotState", plist::Node::string("finished"));
    return plist::ToBytes(status, plist::Format::Xml);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace scripted
