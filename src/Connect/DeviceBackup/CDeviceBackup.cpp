#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include "src/Connect/FileManager.h"
#include "src/Connect/IosConnect.h"

#include "platform/device/MobileDevice.h"
#include "platform/plist/PlistCodec.h"

#include <QLoggingCategory>
#include <QString>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDeviceBackup, "rr.device.backup")

namespace {

constexpr const char* kServiceName = "com.apple.mobilebackup2";
constexpr const char* kNotificationService = "com.apple.mobile.notification_proxy";
constexpr const char* kAfcService = "com.apple.afc";
// What the device tells (observed) and what the host tells it (posted).
constexpr const char* kSyncCancelRequest = "com.apple.itunes-client.syncCancelRequest";
constexpr const char* kPasscodePromptShown = "com.apple.LocalAuthentication.ui.presented";
constexpr const char* kPasscodePromptGone = "com.apple.LocalAuthentication.ui.dismissed";
constexpr const char* kSyncWillStart = "com.apple.itunes-mobdev.syncWillStart";
constexpr const char* kSyncLockRequest = "com.apple.itunes-mobdev.syncLockRequest";
constexpr const char* kSyncDidStart = "com.apple.itunes-mobdev.syncDidStart";
constexpr const char* kSyncDidFinish = "com.apple.itunes-mobdev.syncDidFinish";
// The sync lock is tried as libimobiledevice's backup tool tries it, 50
// times 200 ms apart: another program's sync has about ten seconds to give
// it up. The backup does not need it.
constexpr int kSyncLockAttempts = 50;
constexpr unsigned kSyncLockRetryMs = 200;
// The handshake's messages follow one another at once on a device.
constexpr unsigned kHandshakeWaitMs = 60000;
// The DeviceLink version of the backup service that the host speaks, sent
// in the version reply (libimobiledevice's backup tool sends the same).
constexpr uint64_t kDeviceLinkVersion = 400;
constexpr double kAppleEpochOffset = 978307200.0;
constexpr size_t kMaxStatusBytes = 1024 * 1024;

// Closes what the worker opened, however it ends.
struct WorkerCleanup {
    std::function<void()> releaseSyncLock;
    am_device* device = nullptr;
    bool connected = false;
    bool session = false;
    am_device_service_connection** notifications = nullptr;
    std::thread* proxyCloser = nullptr;
    am_device_service_connection** service = nullptr;
    ~WorkerCleanup()
    {
        // A watched notification proxy takes up to a second or so to close
        // (its listener polls), so it closes on a thread of its own, which
        // the next start and the destructor wait for.
        if (notifications && *notifications) {
            try {
                *proxyCloser = std::thread([proxy = *notifications] { AMDServiceConnectionInvalidate(proxy); });
            } catch (const std::system_error&) {
                AMDServiceConnectionInvalidate(*notifications);
            }
            *notifications = nullptr;
        }
        if (releaseSyncLock)
            releaseSyncLock();
        if (service && *service) {
            AMDServiceConnectionInvalidate(*service);
            *service = nullptr;
        }
        if (session)
            AMDeviceStopSession(device);
        if (connected)
            AMDeviceDisconnect(device);
    }
};

} // namespace

bool ValidDeviceUdid(const std::string& udid)
{
    if (udid.empty() || udid.size() > 64)
        return false;
    for (char c : udid) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
            return false;
    }
    return true;
}

IBackup* CreateBackupObject()
{
    return new CDeviceBackup;
}

CDeviceBackup::~CDeviceBackup()
{
    m_stopped = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_proxyCloser.joinable())
        m_proxyCloser.join();
}

bool CDeviceBackup::BackupStart(void* device, const char* destination)
{
    if (!device || !destination || !*destination)
        return false;
    return Launch(static_cast<am_device*>(device), destination, std::string(), std::string());
}

bool CDeviceBackup::BackupStartInto(void* device, const char* folder, const char* expectedUdid)
{
    if (!device || !folder || !*folder)
        return false;
    return Launch(static_cast<am_device*>(device), std::string(), folder, expectedUdid ? expectedUdid : "");
}

bool CDeviceBackup::Launch(am_device* device, const std::string& destination, const std::string& folder,
                           const std::string& expectedUdid)
{
    if (m_backuping.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_proxyCloser.joinable())
        m_proxyCloser.join();
    m_device = device;
    m_destDir = destination;
    m_folder = folder;
    m_expectedUdid = expectedUdid;
    // A new backup starts clean: nothing of the last one's outcome remains.
    m_stopped = false;
    m_completed = false;
    m_progress = 0;
    m_status = kStatusNoFinalMessage;
    m_awaitingPasscode = false;
    m_cancelledOnDevice = false;
    m_backuping = true;
    try {
        m_thread = std::thread(BackupExecute, this);
    } catch (const std::system_error&) {
        m_backuping = false; // no thread could be made
        return false;
    }
    return true;
}

bool CDeviceBackup::BackupStop()
{
    m_stopped = true;
    return true;
}

const char* CDeviceBackup::GetBackup()
{
    std::lock_guard<std::mutex> lock(m_dirMutex);
    m_returnedDir = m_backupdir;
    return m_returnedDir.c_str();
}

void CDeviceBackup::SetBackupDir(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_dirMutex);
    m_backupdir = folder;
}

void* CDeviceBackup::BackupExecute(void* object)
{
    auto* self = static_cast<CDeviceBackup*>(object);
    int status = self->Run();
    if (self->m_cancelledOnDevice && status != 0)
        status = kStatusCancelledOnDevice;
    self->m_awaitingPasscode = false;
    self->m_status = status;
    self->m_completed = status == 0;
    if (self->m_observer)
        self->m_observer(true, self->m_progress.load(), status);
    self->m_backuping = false;
    return nullptr;
}

bool CDeviceBackup::ios_connect()
{
    // The device layer's own sequence: connect, pairing, validation, session.
    if (::ios_connect(m_device))
        return true;
    qCWarning(lcDeviceBackup, "the device cannot be brought into a session");
    return false;
}

void CDeviceBackup::GetDeviceInfo(const char* key, std::string& value, bool retry)
{
    plist::Node answer = AMDeviceCopyValue(m_device, nullptr, key);
    if (answer.isNull() && retry) {
        // A device that is busy answers a moment later.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        answer = AMDeviceCopyValue(m_device, nullptr, key);
    }
    if (answer.type() == plist::Node::Type::String)
        value = answer.stringValue();
}

int CDeviceBackup::Run()
{
    m_udid.clear();
    m_files.SetRoot(std::string());
    SetBackupDir(std::string());
    WorkerCleanup cleanup;
    cleanup.device = m_device;
    cleanup.service = &m_service;
    cleanup.notifications = &m_notifications;
    cleanup.proxyCloser = &m_proxyCloser;

    cleanup.connected = true; // a failed connect is undone by the disconnect too
    if (!ios_connect())
        return kStatusConnectFailed;
    cleanup.session = true;

    GetDeviceInfo("UniqueDeviceID", m_udid);
    if (!ValidDeviceUdid(m_udid)) {
        qCWarning(lcDeviceBackup, "the device gives no usable UniqueDeviceID");
        return kStatusConnectFailed;
    }
    if (!m_expectedUdid.empty() && m_expectedUdid != m_udid)
        return kStatusWrongDevice;
    // An encrypted backup cannot be read here, so the device is not asked
    // for one at all.
    if (WillEncrypt()) {
        qCWarning(lcDeviceBackup, "the device encrypts its backups; none is made");
        return kStatusEncrypted;
    }

    WatchNotifications();
    if (const int err = StartBackupService())
        return err;
    m_channel.reset(new CDeviceLinkChannel(m_service, m_stopped, m_clock));
    m_buffer.assign(256 * 1024, '\0');

    // DeviceLink version exchange: the device offers its version, the host
    // accepts it, the device says it is ready.
    plist::Node message;
    std::string name;
    DLResult r = m_channel->ReceiveMessage(message, name, kHandshakeWaitMs);
    if (r != DLResult::Ok || name != "DLMessageVersionExchange") {
        qCWarning(lcDeviceBackup, "no version exchange from the device: %s", DLResultText(r));
        return r == DLResult::Stopped ? kStatusStopped : kStatusProtocol;
    }
    plist::Node reply = plist::Node::array();
    reply.append(plist::Node::string("DLMessageVersionExchange"))
        .append(plist::Node::string("DLVersionsOk"))
        .append(plist::Node::unsignedInteger(kDeviceLinkVersion));
    if (m_channel->SendMessage(reply) != DLResult::Ok)
        return kStatusProtocol;
    r = m_channel->ReceiveMessage(message, name, kHandshakeWaitMs);
    if (r != DLResult::Ok || name != "DLMessageDeviceReady") {
        qCWarning(lcDeviceBackup, "the device is not ready: %s", DLResultText(r));
        return r == DLResult::Stopped ? kStatusStopped : kStatusProtocol;
    }

    if (int err = VersionExchange()) {
        qCWarning(lcDeviceBackup, "Could not perform backup protocol version exchange, error code %d", err);
        return m_stopped ? kStatusStopped : kStatusProtocol;
    }
    if (m_stopped)
        return kStatusStopped;

    TakeSyncLock();
    cleanup.releaseSyncLock = [this] { ReleaseSyncLock(); };
    // The lock may have been tried for seconds.
    if (m_stopped)
        return kStatusStopped;

    const std::string folder = m_folder.empty() ? m_destDir + "/" + m_udid : m_folder;
    if (WriteInfoPlist(folder) != 0)
        return kStatusFolder;

    qCInfo(lcDeviceBackup, "Requesting backup from device...");
    if (SendRestoreRequest("Backup", 0, nullptr) != 0)
        return kStatusProtocol;

    const int result = ParseDLMessage();
    if (result != 0)
        return result;

    std::string bytes;
    m_files.ReadAll(folder + "/Status.plist", bytes, kMaxStatusBytes);
    const plist::Node status = plist::FromBytes(bytes);
    if (status.stringAt("SnapshotState").value_or(std::string()) != "finished")
        return kStatusNotFinished;
    return 0;
}

bool CDeviceBackup::WillEncrypt()
{
    const plist::Node value = AMDeviceCopyValue(m_device, "com.apple.mobile.backup", "WillEncrypt");
    switch (value.type()) {
    case plist::Node::Type::Bool: return value.boolValue();
    case plist::Node::Type::Integer: return value.integerValue() != 0;
    case plist::Node::Type::Unsigned: return value.unsignedValue() != 0;
    default: return false;
    }
}

int CDeviceBackup::StartBackupService()
{
    // With the escrow bag a passcode-protected device whose screen locks
    // during the backup still hands over its protected files. A device
    // that has not been unlocked since it started cannot use the bag, and a
    // pairing may hold none: then the service starts without it.
    plist::Node options = plist::Node::dict();
    options.set(kAMDServiceOptionUnlockEscrowBag, plist::Node::boolean(true));
    int result = AMDeviceSecureStartService(m_device, kServiceName, &options, &m_service);
    if (result == kAMDEscrowLockedError || result == kAMDMissingEscrowBagError) {
        qCInfo(lcDeviceBackup, "the backup service starts without the escrow bag (%d)", result);
        result = AMDeviceSecureStartService(m_device, kServiceName, nullptr, &m_service);
    }
    if (result != 0 || !m_service || AMDServiceConnectionGetSecureIOContext(m_service)) {
        qCWarning(lcDeviceBackup, "the backup service does not start (%d)", result);
        return kStatusConnectFailed;
    }
    return 0;
}

void CDeviceBackup::WatchNotifications()
{
    // Without the device's notifications the backup still runs; only its
    // passcode prompt and a cancel on the device go unseen.
    if (AMDeviceSecureStartService(m_device, kNotificationService, nullptr, &m_notifications) != 0
        || AMDListenForNotifications(m_notifications, OnNotification, this) != 0) {
        qCWarning(lcDeviceBackup, "the device's notifications cannot be watched");
        AMDServiceConnectionInvalidate(m_notifications);
        m_notifications = nullptr;
        return;
    }
    for (const char* name : {kSyncCancelRequest, kPasscodePromptShown, kPasscodePromptGone})
        AMDObserveNotification(m_notifications, name);
}

void CDeviceBackup::OnNotification(const char* name, void* context)
{
    auto* self = static_cast<CDeviceBackup*>(context);
    // A proxy still closing after its backup has ended tells nothing more.
    if (!self || !name || !self->m_backuping)
        return;
    const std::string what = name;
    if (what == kPasscodePromptShown) {
        qCInfo(lcDeviceBackup, "the device asks for its passcode");
        self->m_awaitingPasscode = true;
    } else if (what == kPasscodePromptGone) {
        self->m_awaitingPasscode = false;
    } else if (what == kSyncCancelRequest) {
        qCInfo(lcDeviceBackup, "the backup was cancelled on the device");
        self->m_cancelledOnDevice = true;
        self->m_stopped = true;
    }
}

void CDeviceBackup::PostNotification(const char* name)
{
    // The device ends a proxy after each post, so each gets its own; the
    // session may have been closed meanwhile (the device files for
    // Info.plist are read over a connection of their own).
    am_device_service_connection* proxy = nullptr;
    if (!ios_connect() || AMDeviceSecureStartService(m_device, kNotificationService, nullptr, &proxy) != 0
        || AMDPostNotification(proxy, name) != 0)
        qCWarning(lcDeviceBackup, "a sync notification cannot be posted");
    AMDServiceConnectionInvalidate(proxy);
}

void CDeviceBackup::TakeSyncLock()
{
    // The sync lock keeps other computers (and the device's own syncs) off
    // while the backup runs. A device that refuses it is backed up all the
    // same.
    PostNotification(kSyncWillStart);
    const int socket = AMDeviceSecureStartService(m_device, kAfcService, nullptr, &m_lockService) == 0
                       ? AMDServiceConnectionGetSocket(m_lockService) : -1;
    if (socket < 0 || AFCConnectionOpen(socket, 0, &m_lockAfc) != kAFCSuccess) {
        qCWarning(lcDeviceBackup, "no sync lock: the file service does not start");
        AMDServiceConnectionInvalidate(m_lockService);
        m_lockService = nullptr;
        m_lockAfc = nullptr;
        return;
    }
    if (AFCFileRefOpen(m_lockAfc, kAFCSyncLockPath, kAFCFileModeSyncLock, &m_lockFile) != kAFCSuccess) {
        qCInfo(lcDeviceBackup, "the device has no sync lock for this computer; the backup goes on without it");
        return;
    }
    PostNotification(kSyncLockRequest);
    for (int attempt = 1; attempt <= kSyncLockAttempts && !m_stopped; ++attempt) {
        const int result = AFCFileRefLock(m_lockAfc, m_lockFile, true);
        if (result == kAFCSuccess) {
            m_locked = true;
            PostNotification(kSyncDidStart);
            return;
        }
        if (result != kAFCWouldBlockError)
            break;
        if (attempt < kSyncLockAttempts)
            m_retryWait(kSyncLockRetryMs);
    }
    if (!m_stopped)
        qCInfo(lcDeviceBackup, "the device refuses the sync lock; the backup goes on without it");
    AFCFileRefClose(m_lockAfc, m_lockFile);
    m_lockFile = 0;
}

void CDeviceBackup::ReleaseSyncLock()
{
    if (m_locked) {
        AFCFileRefLock(m_lockAfc, m_lockFile, false);
        AFCFileRefClose(m_lockAfc, m_lockFile);
    }
    if (m_lockAfc)
        AFCConnectionClose(m_lockAfc); // closes the service too
    else
        AMDServiceConnectionInvalidate(m_lockService);
    if (m_locked)
        PostNotification(kSyncDidFinish);
    m_lockAfc = nullptr;
    m_lockService = nullptr;
    m_lockFile = 0;
    m_locked = false;
}

int CDeviceBackup::VersionExchange()
{
    plist::Node versions = plist::Node::array();
    versions.append(plist::Node::real(2.0)).append(plist::Node::real(2.1));
    plist::Node hello = plist::Node::dict();
    hello.set("MessageName", plist::Node::string("Hello")).set("SupportedProtocolVersions", versions);
    plist::Node message = plist::Node::array();
    message.append(plist::Node::string("DLMessageProcessMessage")).append(hello);
    if (m_channel->SendMessage(message) != DLResult::Ok)
        return -1;

    plist::Node answer;
    std::string name;
    if (m_channel->ReceiveMessage(answer, name) != DLResult::Ok || name != "DLMessageProcessMessage"
        || answer.size() < 2 || !answer.at(1).isDict())
        return -1;
    const std::optional<double> code = answer.at(1).numberAt("ErrorCode");
    return code && *code == 0 ? 0 : -1;
}

int CDeviceBackup::WriteInfoPlist(const std::string& folder)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            qCWarning(lcDeviceBackup, "the backup folder is not a folder");
            return -1;
        }
    } else if (::mkdir(folder.c_str(), 0700) != 0) {
        qCWarning(lcDeviceBackup, "the backup folder cannot be made: %s", ErrorText(errno).c_str());
        return -1;
    }
    m_files.SetRoot(folder, m_udid);
    SetBackupDir(folder);

    // A snapshot left by an interrupted backup is stale; so is its status,
    // and so are the files it was writing when it ended.
    const std::string snapshot = folder + "/Snapshot";
    if (::lstat(snapshot.c_str(), &st) == 0) {
        m_files.Remove(snapshot);
        ::unlink((folder + "/Status.plist").c_str());
    }
    m_files.RemovePartials();

    // ICCID, IMEI and the phone number are missing on many devices, so a
    // missing one is not asked for twice.
    auto value = [this](const char* key, bool retry = true) {
        std::string v;
        GetDeviceInfo(key, v, retry);
        return v;
    };
    plist::Node settings = plist::Node::dict();
    settings.set("LibraryApplications", plist::Node::array()).set("SyncedApplications", plist::Node::array());
    const double now = double(std::time(nullptr)) - kAppleEpochOffset;

    plist::Node info = plist::Node::dict();
    info.set("Build Version", plist::Node::string(value("BuildVersion")));
    const std::string deviceName = value("DeviceName");
    info.set("Device Name", plist::Node::string(deviceName));
    info.set("Display Name", plist::Node::string(deviceName));
    // A backup's own identity, new for each backup, as a backup of a
    // computer has one.
    info.set("GUID", plist::Node::string(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString()));
    // The lockdown keys that hold the SIM's and the modem's identities.
    for (const auto& optional : {std::make_pair("ICCID", "IntegratedCircuitCardIdentity"),
                                 std::make_pair("IMEI", "InternationalMobileEquipmentIdentity"),
                                 std::make_pair("MEID", "MobileEquipmentIdentifier")}) {
        const std::string v = value(optional.second, false);
        if (!v.empty())
            info.set(optional.first, plist::Node::string(v));
    }
    info.set("Last Backup Date", plist::Node::date(now));
    const std::string phone = value("PhoneNumber", false);
    if (!phone.empty())
        info.set("Phone Number", plist::Node::string(phone));
    info.set("Product Type", plist::Node::string(value("ProductType")));
    info.set("Product Version", plist::Node::string(value("ProductVersion")));
    info.set("Serial Number", plist::Node::string(value("SerialNumber")));
    info.set("UniqueDeviceID", plist::Node::string(m_udid));
    info.set("Target Identifier", plist::Node::string(m_udid));
    info.set("Target Type", plist::Node::string("Device"));
    info.set("Unique Identifier", plist::Node::string(QString::fromStdString(m_udid).toUpper().toStdString()));
    info.set("iTunes Files", ReadITunesFiles());
    info.set("iTunes Settings", settings);
    info.set("iTunes Version", plist::Node::string("10.5.2"));

    const std::string bytes = plist::ToBytes(info, plist::Format::Xml);
    CNewFile file;
    if (bytes.empty() || m_files.OpenWrite(folder + "/Info.plist", file) != 0)
        return -1;
    if (file.Write(bytes.data(), bytes.size()) != 0 || file.Commit() != 0)
        return -1;
    return 0;
}

plist::Node CDeviceBackup::ReadITunesFiles()
{
    // The device files a backup keeps in its Info.plist. One file reader per
    // backup: two backups at once never share an AFC connection.
    plist::Node files = plist::Node::dict();
    FileManager reader;
    reader.SetDeviceHandle(reinterpret_cast<long>(m_device));
    if (!reader.StartAFCService())
        return files;
    // The files are a few kilobytes each; what a device offers beyond the
    // bound, in one file or in all, is not believed and left out, so the
    // backup list can still read Info.plist.
    size_t left = kMaxITunesFilesBytes;
    auto read = [&reader, &files, &left](const std::string& path, const char* key) {
        unsigned char* data = nullptr;
        unsigned length = 0;
        if (reader.GetFileData(path.c_str(), data, length) == 0 && data) {
            if (length <= left) {
                files.set(key, plist::Node::data(std::string(reinterpret_cast<const char*>(data), length)));
                left -= length;
            } else {
                qCWarning(lcDeviceBackup, "a device file for Info.plist is too large and left out");
            }
            std::free(data);
        }
    };
    read("/Books/iBooksData2.plist", "iBooks Data 2");
    for (const char* name : {"ApertureAlbumPrefs", "IC-Info.sidb", "IC-Info.sidv", "PhotosFolderAlbums",
                             "PhotosFolderName", "PhotosFolderPrefs", "iPhotoAlbumPrefs", "iTunesApplicationIDs",
                             "iTunesPrefs", "iTunesPrefs.plist"})
        read(std::string("/iTunes_Control/iTunes/") + name, name);
    return files;
}

int CDeviceBackup::SendRestoreRequest(const char* name, int mode, const char* password)
{
    plist::Node request = plist::Node::dict();
    request.set("MessageName", plist::Node::string(name));
    if (mode == 1) {
        plist::Node options = plist::Node::dict();
        if (password)
            options.set("Password", plist::Node::string(password));
        options.set("RestoreDontCopyBackup", plist::Node::boolean(true));
        request.set("Options", options);
    }
    request.set("SourceIdentifier", plist::Node::string(m_udid));
    request.set("TargetIdentifier", plist::Node::string(m_udid));
    plist::Node message = plist::Node::array();
    message.append(plist::Node::string("DLMessageProcessMessage")).append(request);
    return m_channel->SendMessage(message) == DLResult::Ok ? 0 : -1;
}

bool CDeviceBackup::SendDisconnect()
{
    plist::Node message = plist::Node::array();
    message.append(plist::Node::string("DLMessageDisconnect"))
        .append(plist::Node::string("___EmptyParameterString___"));
    return m_channel->SendMessage(message) == DLResult::Ok;
}
