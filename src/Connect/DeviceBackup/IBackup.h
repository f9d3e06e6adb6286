#pragma once
// The interface of a device-backup engine. The program's main window drives
// one engine (g_DeviceBackup, CDeviceBackupUseLib.h) from the GUI thread and
// polls it; the work itself runs on a thread of the engine's own.

class IBackup {
public:
    virtual ~IBackup() = default;

    // Starts a backup of `device` (a platform/device am_device handle). What
    // `text` means is the engine's own: the library engine takes the
    // device's UDID, the DeviceLink client a destination folder. False when
    // nothing was started (bad arguments, or a backup of this engine is
    // already running).
    virtual bool BackupStart(void* device, const char* text) = 0;
    // Asks a running backup to stop; it then ends in order, not completed.
    virtual bool BackupStop() = 0;
    virtual bool BackupPause() = 0;
    virtual bool BackupResume() = 0;
    // A backup is under way.
    virtual bool IsBackuping() = 0;
    // The last backup has finished and succeeded.
    virtual bool IsCompleted() = 0;
    // Progress of the current or last backup in percent, 0 to 100.
    virtual double GetBackupProgress() = 0;
    // The folder of the backup; the pointer stays valid until the next call
    // of GetBackup or BackupStart, or the engine's destruction.
    virtual const char* GetBackup() = 0;
};
