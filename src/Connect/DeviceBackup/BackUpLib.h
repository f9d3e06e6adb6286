#pragma once
// The backup library: one backup of one device, run by the DeviceLink client
// (CDeviceBackup) on a worker thread, reporting through a progress callback.
// CDeviceBackupUseLib drives it for the main window.
#include <cstdint>

// What the callback receives, by value. finished is set once, in the last
// report, together with the backup's status (0 success, else a failure).
// 16 bytes: finished at 0, progress at 4, status at 12.
#pragma pack(push, 4)
struct BackUpProgressInfo {
    bool finished;
    double progress;  // percent, 0 to 100
    int status;
};
#pragma pack(pop)
static_assert(sizeof(BackUpProgressInfo) == 16, "the progress record is 16 bytes");

// Called on the library's worker thread.
typedef void (*BackUpProgressCallback)(void* context, BackUpProgressInfo info);

class IBackUp {
public:
    virtual ~IBackUp() = default;
    // Starts the backup; returns at once. False when it cannot start (it is
    // running already). The callback is called with `context` as the backup
    // progresses and once at its end.
    virtual bool Start(BackUpProgressCallback callback, void* context) = 0;
    // Not supported; false.
    virtual bool Pause() = 0;
    // Asks the backup to stop; its last report then follows shortly.
    virtual bool Stop() = 0;
    // The device shows its passcode prompt for the backup right now.
    virtual bool AwaitingPasscode() = 0;
};

// A backup of the device `device` (a platform/device handle, borrowed) whose
// UDID is `udid`, into the folder `folder` (made when missing; its parent
// must exist). Null for a null or unusable argument. The caller owns it.
IBackUp* BackUpNew(const char* udid, void* device, const char* folder);
// Stops the backup, waits for its worker, frees it and sets `object` to null.
void BackUpDelete(IBackUp*& object);
