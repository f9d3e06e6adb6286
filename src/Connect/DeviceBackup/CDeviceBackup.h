#pragma once
// A host-side client of a device's backup service (com.apple.mobilebackup2):
// it connects, negotiates the DeviceLink protocol, writes the backup's
// Info.plist, asks the device for a backup and serves the device's requests
// (send files, take files, list, create, move, copy and remove items, free
// space) until the device is done. The work runs on a thread of the
// object's own; the caller polls IsBackuping / IsCompleted / progress.
//
// Around the backup, as a phone of today expects: a device that says it
// will encrypt the backup (WillEncrypt) is refused before anything is
// asked of it (kStatusEncrypted); the service is started with the
// pairing's escrow bag (plainly when the device cannot use one); the
// device's notifications are watched, so the passcode prompt it shows after
// the backup request is known (IsAwaitingPasscode) and a cancel on the
// device ends the backup; and the sync lock is held while the backup runs,
// when the device grants it within about ten seconds (without it otherwise).
//
// Outcome: the status of the last backup (LastStatus) is 0 when the device
// reported success and its Status.plist says "finished"; any other value is
// a failure (a device ErrorCode such as kDeviceErrorPasscodeNotEntered, -1
// for a wrong backup password, or one of the kStatus values below). A broken
// or hostile peer (closed connection, malformed or oversized frame, wrong
// element types, paths outside the backup folder) ends the backup in order
// with a failed status.
//
// Device handles are platform/device am_device handles, borrowed.
#include "src/Connect/DeviceBackup/BackupFolder.h"
#include "src/Connect/DeviceBackup/DeviceLinkChannel.h"
#include "src/Connect/DeviceBackup/IBackup.h"

#include "platform/plist/PlistNode.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct am_device;
struct afc_connection;
typedef uint64_t afc_file_ref;

class CDeviceBackup : public IBackup {
public:
    // Failure statuses of the host side.
    enum : int {
        kStatusNoFinalMessage = -2,   // the device disconnected without its final message
        kStatusConnectFailed = -100,  // not paired, no session, no backup service
        kStatusProtocol = -101,       // closed connection, broken or malformed frame
        kStatusStopped = -102,        // BackupStop
        kStatusFolder = -103,         // the backup folder cannot be prepared
        kStatusNotFinished = -104,    // success reported, but Status.plist is not "finished"
        kStatusWrongDevice = -105,    // the device is not the one the backup was started for
        kStatusEncrypted = -106,      // the device would encrypt the backup
        kStatusCancelledOnDevice = -107, // the user cancelled the backup on the device
    };
    // The device's ErrorCode when nobody entered its passcode while it asked.
    static constexpr int kDeviceErrorPasscodeNotEntered = 208;

    // Most bytes of device files that Info.plist keeps (under "iTunes
    // Files"), all files together; a file that would pass it is left out.
    static constexpr size_t kMaxITunesFilesBytes = 16u * 1024u * 1024u;

    // Called on the worker thread: with the progress a message carries (an
    // upload's once its files are received), and once more when the backup
    // has ended (finished true, with its status).
    using ProgressObserver = std::function<void(bool finished, double progress, int status)>;

    CDeviceBackup() { m_files.SetStop(&m_stopped); }
    // Stops a running backup and waits for its worker.
    ~CDeviceBackup() override;
    CDeviceBackup(const CDeviceBackup&) = delete;
    CDeviceBackup& operator=(const CDeviceBackup&) = delete;

    // The backup goes into <destination>/<UDID>. False for a null device or
    // destination, or while a backup is running.
    bool BackupStart(void* device, const char* destination) override;
    // The backup goes into `folder` itself (made when missing; its parent
    // must exist). When `expectedUdid` is given, a device with another UDID
    // is refused (kStatusWrongDevice).
    bool BackupStartInto(void* device, const char* folder, const char* expectedUdid = nullptr);
    bool BackupStop() override;
    bool BackupPause() override { return false; }
    bool BackupResume() override { return true; }
    bool IsBackuping() override { return m_backuping.load(); }
    bool IsCompleted() override { return m_completed.load(); }
    double GetBackupProgress() override { return m_progress.load(); }
    // The backup folder; empty until a backup has prepared it.
    const char* GetBackup() override;

    // Waits the given milliseconds between tries of the sync lock, which
    // are spread over about ten seconds; tests give one that takes no time.
    using RetryWait = std::function<void(unsigned ms)>;

    // Set before BackupStart.
    void SetProgressObserver(ProgressObserver observer) { m_observer = std::move(observer); }
    void SetWaitClock(WaitClock clock) { m_clock = std::move(clock); }
    void SetRetryWait(RetryWait wait) { m_retryWait = std::move(wait); }
    int LastStatus() const { return m_status.load(); }
    // The device shows its passcode prompt for this backup right now.
    bool IsAwaitingPasscode() const { return m_awaitingPasscode.load(); }

    // The DeviceLink client's steps, on the worker thread.
    static void* BackupExecute(void* object);

private:
    enum class Step { Continue, End, Fail };

    bool Launch(am_device* device, const std::string& destination, const std::string& folder,
                const std::string& expectedUdid);
    int Run();
    bool ios_connect();
    // One identity value; a missing one is asked for once more after 200 ms
    // when `retry` is set. `value` is left alone when the device gives none.
    void GetDeviceInfo(const char* key, std::string& value, bool retry = true);
    int VersionExchange();
    bool WillEncrypt();
    int StartBackupService();
    void WatchNotifications();
    static void OnNotification(const char* name, void* context);
    void PostNotification(const char* name);
    void TakeSyncLock();
    void ReleaseSyncLock();
    int WriteInfoPlist(const std::string& folder);
    plist::Node ReadITunesFiles();
    int SendRestoreRequest(const char* name, int mode, const char* password);
    int ParseDLMessage();
    bool SendDisconnect();
    void SetBackupDir(const std::string& folder);

    // Request handlers (DLMessageHandlers.cpp).
    Step SendFileToDevice(const plist::Node& paths);
    Step SendOneFile(const std::string& devicePath, plist::Node& errors);
    Step RecvFileFromDevice();
    Step SendListDirectory(const std::string& path);
    Step CreateDirectory(const std::string& path);
    Step MoveItems(const plist::Node& moves, int& result);
    Step RemoveItems(const plist::Node& paths, int& result);
    // The overall progress at `index` of a message; `upload` for the
    // figure of an upload, whose files have been received.
    void NoteProgress(const plist::Node& message, size_t index, bool upload);
    Step CopyItem(const std::string& from, const std::string& to);
    Step SendFreeDiskSpace();
    Step ProcessMessage(const plist::Node& body, int& result);
    Step SendStatusResponse(int code, const std::string* text, plist::Node fourth = plist::Node());
    Step FromChannel(DLResult result);
    DLResult ReceiveFileName(std::string& name);
    void NoteFileError(int& code, std::string& text, int err);

    std::atomic<bool> m_backuping{false};
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<double> m_progress{0};
    std::atomic<int> m_status{0};
    std::atomic<bool> m_awaitingPasscode{false};
    std::atomic<bool> m_cancelledOnDevice{false};
    std::thread m_thread;
    std::thread m_proxyCloser; // closes the last backup's watched notification proxy

    // Written by BackupStart before the worker starts, then read by it.
    std::string m_destDir;       // BackupStart: the folder the UDID folder goes in
    std::string m_folder;        // BackupStartInto: the backup folder itself
    std::string m_expectedUdid;
    am_device* m_device = nullptr;
    ProgressObserver m_observer;
    WaitClock m_clock = SteadyWaitClock();
    RetryWait m_retryWait = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    // The worker's own.
    std::string m_udid;
    am_device_service_connection* m_service = nullptr;
    am_device_service_connection* m_notifications = nullptr; // the watched proxy
    am_device_service_connection* m_lockService = nullptr;
    afc_connection* m_lockAfc = nullptr;
    afc_file_ref m_lockFile = 0;
    bool m_locked = false;
    std::unique_ptr<CDeviceLinkChannel> m_channel;
    CBackupFolder m_files;
    std::vector<char> m_buffer;

    std::mutex m_dirMutex;
    std::string m_backupdir;     // guarded by m_dirMutex
    std::string m_returnedDir;   // what GetBackup handed out last
};

// A new idle client; the caller owns it.
IBackup* CreateBackupObject();

// True for a UDID that is safe to use as a file name: 1 to 64 letters,
// digits and hyphens.
bool ValidDeviceUdid(const std::string& udid);
