#pragma once
// Shared set-up of the device-backup tests: a scripted device on the fake
// device back end whose backup service runs a Peer script, temporary
// folders, and a wait for the end of a backup.
#include "tests/src/Connect/DeviceBackup/ScriptedPeer.h"

#include "platform/device/FakeDevice.h"

#include <functional>
#include <map>
#include <string>

namespace scripted {

constexpr const char* kUdid = "0123456789abcdef0123456789abcdef01234567";

using Script = std::function<void(Peer&)>;

// The identity values of the scripted device.
std::map<std::string, plist::Node> DeviceValues();

// Attaches a device with identity values whose backup service runs `script`
// to the fake device back end (ScriptedFakeDevice.cpp; tests that link
// platform_device_fake only).
am_device* AttachScripted(Script script, const std::function<void(fakedevice::DeviceScript&)>& tweak = {});

// A fresh temporary folder (mkdtemp), removed with its contents by the destructor.
struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;
};

// Polls `running` until it gives false; false when that takes over `ms`.
bool WaitUntilDone(const std::function<bool()>& running, int ms = 30000);

// A device's whole backup: asks for the last backup's Status.plist and
// Manifest.plist, creates the folders, uploads every file under `folder`
// (but Info.plist, which the host writes) in blocks of `chunk` bytes,
// several files per upload message; then uploads Scratch/part (holding
// kScratchBytes) and an empty file Empty, moves Scratch/part to Moved,
// copies that to Copied, removes Scratch, asks for Empty back (it must come
// as its end block alone), for the free space and a listing; uploads a
// "finished" Status.plist and ends with success, or with an error when it
// could not send one of the peer's protected files (no escrow bag). False
// when the host broke the exchange or refused a request, or a protected
// file could not be sent.
extern const char* const kScratchBytes;
bool ServeBackup(Peer& peer, const std::string& folder, size_t chunk = 65536);

// The files under `folder` (relative path -> SHA-1), without Info.plist
// and Status.plist, which the host and the device write for each backup.
std::map<std::string, std::string> BackupFiles(const std::string& folder);

// A device path under the device's folder: "<UDID>/<relative>".
std::string Dev(const std::string& relative);
// A Status.plist that says the snapshot is finished.
std::string Finished();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

} // namespace scripted
