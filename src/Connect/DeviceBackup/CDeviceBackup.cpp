#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include "src/Connect/FileManager.h"
#include "src/Connect/IosConnect.h"

#include "platform/device/MobileDevice.h"
#include "platform/plist/PlistCodec.h"

#include <QLoggingCategory>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDeviceBackup, "rr.device.backup")

namespace {

constexpr const char* kServiceName = "com.apple.mobilebackup2";
// The DeviceLink version of the backup service that the host speaks, sent
// in the version reply (libimobiledevice's backup tool sends the same).
constexpr uint64_t kDeviceLinkVersion = 400;
constexpr double kAppleEpochOffset = 978307200.0;
constexpr size_t kMaxStatusBytes = 1024 * 1024;

// Closes what the worker opened, however it ends.
struct WorkerCleanup {
    am_device* device = nullptr;
    bool connected = false;
    bool session = false;
    am_device_service_connection** service = nullptr;
    ~WorkerCleanup()
    {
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
    m_device = device;
    m_destDir = destination;
    m_folder = folder;
    m_expectedUdid = expectedUdid;
    // A new backup starts clean: nothing of the last one's outcome remains.
    m_stopped = false;
    m_completed = false;
    m_progress = 0;
    m_status = kStatusNoFinalMessage;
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
    const int status = self->Run();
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

    if (AMDeviceSecureStartService(m_device, kServiceName, nullptr, &m_service) != 0 || !m_service
        || AMDServiceConnectionGetSecureIOContext(m_service)) {
        qCWarning(lcDeviceBackup, "the backup service does not start");
        return kStatusConnectFailed;
    }
    m_channel.reset(new CDeviceLinkChannel(m_service, m_stopped));
    m_buffer.assign(256 * 1024, '\0');

    // DeviceLink version exchange: the device offers its version, the host
    // accepts it, the device says it is ready.
    plist::Node message;
    std::string name;
    DLResult r = m_channel->ReceiveMessage(message, name);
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
    r = m_channel->ReceiveMessage(message, name);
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

    // A snapshot left by an interrupted backup is stale; so is its status.
    const std::string snapshot = folder + "/Snapshot";
    if (::lstat(snapshot.c_str(), &st) == 0) {
        m_files.Remove(snapshot);
        ::unlink((folder + "/Status.plist").c_str());
    }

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
    info.set("Device Name", plist::Node::string(value("DeviceName")));
    info.set("GUID", plist::Node::string("---"));
    for (const auto& optional : {std::make_pair("ICCID", "ICCID"), std::make_pair("IMEI", "IMEI")}) {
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
    info.set("Unique Identifier", plist::Node::string(m_udid));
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
