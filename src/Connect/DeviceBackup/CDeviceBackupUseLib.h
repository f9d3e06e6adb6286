#pragma once
// The program's device-backup engine: a fresh backup of the connected device
// through the backup library (BackUpLib.h), straight into the program's own
// folder B + "Pelmora_" + UDID, where B is GetAppDataPath() (the user's
// MobileSync backup folder). The user's own backup of the device, B + UDID,
// is never renamed, written or removed. A "<UDID>_user" folder parked by an
// earlier version of the program is put back at the next start when the
// UDID folder does not exist.
//
// finished, progress and status come from the library's worker thread and
// are atomics; everything else runs on the caller's (GUI) thread.
#include "src/Connect/DeviceBackup/BackUpLib.h"
#include "src/Connect/DeviceBackup/IBackup.h"

#include <atomic>
#include <string>

class CDeviceBackupUseLib : public IBackup {
public:
    CDeviceBackupUseLib();
    // Stops a running backup and waits for it.
    ~CDeviceBackupUseLib() override;
    CDeviceBackupUseLib(const CDeviceBackupUseLib&) = delete;
    CDeviceBackupUseLib& operator=(const CDeviceBackupUseLib&) = delete;

    // Refused (false, nothing changes) while a backup runs. Otherwise the
    // previous backup's object and outcome are dropped first; then a null,
    // empty or unusable UDID, a null device, or a folder that cannot be made
    // gives false with no backup running.
    bool BackupStart(void* device, const char* udid) override;
    bool BackupStop() override;
    bool BackupPause() override { return false; }
    bool BackupResume() override { return false; }
    // A backup object exists, it has not finished and reports no failure.
    bool IsBackuping() override;
    // The backup has finished with status 0.
    bool IsCompleted() override;
    double GetBackupProgress() override { return m_progress.load(); }
    // B + "Pelmora_" + UDID (with "/Snapshot" after a stop); empty before a
    // start with a UDID.
    const char* GetBackup() override;

    // The backup is encrypted, so its databases cannot be read: the device
    // said so before the backup and none was made, or the completed
    // backup's Manifest.plist says IsEncrypted.
    bool IsEncrypted();
    // The device asks for its passcode on its screen while the backup waits.
    bool IsAwaitingPasscode();
    // The backup failed because nobody entered the passcode while the
    // device asked for it.
    bool PasscodeNotEntered() const;
    // The backup failed because the user cancelled it on the device.
    bool CancelledOnDevice() const;
    // The status of the last backup (0 success).
    int Status() const { return m_status.load(); }

    static void callback(void* context, BackUpProgressInfo info);

private:
    IBackUp* m_backup = nullptr;
    std::atomic<bool> m_finished{false};
    std::atomic<double> m_progress{0};
    std::atomic<int> m_status{0};
    bool m_stopped = false;
    std::string m_udid;
    std::string m_backupPath;
};

// The program's one engine.
extern CDeviceBackupUseLib g_DeviceBackup;
