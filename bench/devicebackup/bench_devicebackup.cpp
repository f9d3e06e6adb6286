// Backs up a scripted device of many files (by default 2,000 files, 1 GiB
// in all, a few of them large) through the fake usbmuxd and the real
// libimobiledevice back end, over TLS as a phone of today runs its backup
// service, first with the program's DeviceLink client, then with
// libimobiledevice's idevicebackup2, and prints both times, their
// ratio (ours / idevicebackup2; the target is at most 1.5) and how much the
// process's peak memory grew during our backup beside the largest file, to
// show that memory follows the block size and not the file size.
//
// The scripted device makes each file's bytes as it sends them, in 64 KiB
// blocks, so the device side holds no file in memory either. Both backups
// must give the same file tree (checked by SHA-1 of every file).
#include "src/Connect/DeviceBackup/CDeviceBackup.h"
#include "tests/platform/device/EventRecorder.h"
#include "tests/src/Connect/DeviceBackup/MuxDevice.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace scripted;

namespace {

constexpr size_t kDeviceBlock = 64 * 1024;

struct FileSpec {
    std::string path;  // relative, "<2 hex>/<40 hex>"
    uint64_t size;
};

std::vector<FileSpec> MakeFiles(int count, uint64_t totalBytes)
{
    // Four large files take a quarter of the bytes; the rest share the remainder.
    std::vector<FileSpec> files;
    const int large = count >= 8 ? 4 : 0;
    const uint64_t largeSize = large ? totalBytes / 4 / large : 0;
    const uint64_t smallSize = (totalBytes - largeSize * large) / uint64_t(count - large);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%02x/%02x%038d", i % 256, i % 256, i);
        files.push_back({name, i < large ? largeSize : smallSize + uint64_t(i % 7) * 512});
    }
    return files;
}

// Bytes of file `index` from `offset`, made on the fly.
void FillBlock(std::string& out, size_t index, uint64_t offset, size_t length)
{
    out.resize(length);
    uint64_t s = (index + 1) * 0x9E3779B97F4A7C15ull ^ (offset / 8);
    for (size_t i = 0; i < length; i += 8) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        std::memcpy(&out[i], &s, std::min<size_t>(8, length - i));
    }
}

bool ServeGenerated(Peer& peer, const std::vector<FileSpec>& files)
{
    if (!peer.Handshake())
        return false;
    Download previous;
    if (!peer.DownloadFiles({Dev("Status.plist"), Dev("Manifest.plist")}, previous))
        return false;
    for (int d = 0; d < 256 && d < int(files.size()); ++d) {
        char folder[8];
        std::snprintf(folder, sizeof folder, "%02x", d);
        if (peer.Request(Msg("DLMessageCreateDirectory", Str(Dev(folder)))).at(1).integerValue() != 0)
            return false;
    }
    std::string block, frames;
    const size_t batch = 32;
    for (size_t first = 0; first < files.size(); first += batch) {
        const size_t end = std::min(files.size(), first + batch);
        uint64_t total = 0;
        for (size_t i = first; i < end; ++i)
            total += files[i].size;
        plist::Node message = Msg("DLMessageUploadFiles", plist::Node::dict(),
                                  plist::Node::real(100.0 * double(first) / double(files.size())));
        message.append(plist::Node::unsignedInteger(total));
        if (!peer.SendMessage(message))
            return false;
        for (size_t i = first; i < end; ++i) {
            const std::string path = Dev(files[i].path);
            const std::string folder = path.substr(0, path.rfind('/'));
            frames = U32(uint32_t(folder.size())) + folder + U32(uint32_t(path.size())) + path;
            for (uint64_t at = 0; at < files[i].size; at += kDeviceBlock) {
                const size_t length = size_t(std::min<uint64_t>(kDeviceBlock, files[i].size - at));
                FillBlock(block, i, at, length);
                frames += U32(uint32_t(length) + 1) + '\x0c';
                frames += block;
                if (!peer.Send(frames))
                    return false;
                frames.clear();
            }
            if (!peer.Send(frames + U32(1) + '\0'))
                return false;
        }
        if (!peer.SendU32(0) || peer.ReceiveMessage(60000).at(1).integerValue() != 0)
            return false;
    }
    if (peer.Upload({{Dev("Status.plist"), Finished()}}, 100).at(1).integerValue() != 0)
        return false;
    const bool ok = peer.Finish(0);
    peer.WaitClosed();
    return ok;
}

long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

// Peak memory only rises; resetting it lets the next reading cover our backup alone.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const uint64_t mib = argc > 2 ? uint64_t(std::atoll(argv[2])) : 1024;
    if (count < 1 || mib < 1) {
        std::fprintf(stderr, "usage: bench_devicebackup [files] [MiB]\n");
        return 2;
    }
    const std::vector<FileSpec> files = MakeFiles(count, mib << 20);
    uint64_t largest = 0;
    for (const FileSpec& f : files)
        largest = std::max(largest, f.size);

    devicetest::App();
    fakemux::FakeUsbmuxd mux;
    if (AMDeviceNotificationSubscribe(devicetest::Record, 0, 0, nullptr, nullptr) != 0)
        return 1;
    mux.attach(MuxDevice([&files](int fd) {
        Peer peer(fd);
        if (!ServeGenerated(peer, files))
            std::fprintf(stderr, "the scripted device's backup broke off\n");
    }));
    if (!devicetest::WaitForEvents(1))
        return 1;
    am_device* device = devicetest::Events()[0].device;

    TempDir ours, theirs;
    const std::string folder = ours.path + "/Pelmora_" + kUdid;

    ResetPeak();
    const long before = PeakKiB();
    CDeviceBackup client;
    auto start = std::chrono::steady_clock::now();
    if (!client.BackupStartInto(device, folder.c_str()))
        return 1;
    while (client.IsBackuping()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double ourTime = Seconds(start);
    const long peakGrowth = PeakKiB() - before;
    if (!client.IsCompleted()) {
        std::fprintf(stderr, "our backup failed: %d\n", client.LastStatus());
        return 1;
    }

    std::system(("idevicepair -u " + std::string(kUdid) + " pair >/dev/null 2>&1").c_str());
    start = std::chrono::steady_clock::now();
    const int rc = std::system(("idevicebackup2 -u " + std::string(kUdid) + " backup \"" + theirs.path
                                + "\" >/dev/null 2>&1").c_str());
    const double theirTime = Seconds(start);
    if (rc != 0) {
        std::fprintf(stderr, "idevicebackup2 failed (%d)\n", rc);
        return 1;
    }

    const bool same = BackupFiles(folder) == BackupFiles(theirs.path + "/" + kUdid);
    const double mibs = double(mib);
    std::printf("files: %d, %.0f MiB, largest file %.1f MiB\n", count, mibs, double(largest) / 1048576.0);
    std::printf("program backup:  %.2f s (%.0f MiB/s)\n", ourTime, mibs / ourTime);
    std::printf("idevicebackup2:  %.2f s (%.0f MiB/s)\n", theirTime, mibs / theirTime);
    std::printf("ratio program / idevicebackup2: %.2f (target <= 1.5)\n", ourTime / theirTime);
    std::printf("peak memory growth during the program's backup: %.1f MiB (largest file %.1f MiB)\n",
                double(peakGrowth) / 1024.0, double(largest) / 1048576.0);
    std::printf("same file tree: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
