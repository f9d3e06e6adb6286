#include "src/Connect/DeviceBackup/CDeviceBackupUseLib.h"

#include "src/Connect/DeviceBackup/BackupFolder.h"
#include "src/Connect/DeviceBackup/CDeviceBackup.h"
#include "src/util/MXUtils.h"

#include "platform/plist/PlistCodec.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceBackup)

CDeviceBackupUseLib g_DeviceBackup;

namespace {

std::string ProgramFolder(const std::string& udid)
{
    return GetAppDataPath() + "Pelmora_" + udid;
}

// An earlier version of the program parked the user's backup under
// "<UDID>_user" while it backed up into "<UDID>"; a crash or a failed
// backup could leave it there. Put it back when its place is free.
void RestoreParkedBackup(const std::string& base, const std::string& udid)
{
    const std::string user = base + udid;
    const std::string parked = user + "_user";
    struct stat st;
    if (::lstat(parked.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    if (::lstat(user.c_str(), &st) == 0 || errno != ENOENT)
        return;
    if (std::rename(parked.c_str(), user.c_str()) != 0)
        qCWarning(lcDeviceBackup, "a parked backup cannot be restored");
}

// Makes the missing folders on the way to `path`, and `path` itself, 0700:
// the MobileSync folder's entries name the user's devices, which are no
// business of other local users. Folders already there keep their mode.
void MakePrivatePath(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        if (path[at - 1] != '/')
            ::mkdir(path.substr(0, at).c_str(), 0700);
    }
}

} // namespace

CDeviceBackupUseLib::CDeviceBackupUseLib()
{
    // The global engine is destroyed at exit, where its destructor waits for
    // a backup that the closing window stopped; that worker still logs as it
    // ends. Made first, the log category is destroyed after the engine.
    lcDeviceBackup();
}

CDeviceBackupUseLib::~CDeviceBackupUseLib()
{
    BackUpDelete(m_backup);
}

bool CDeviceBackupUseLib::BackupStart(void* device, const char* udid)
{
    if (IsBackuping())
        return false;
    // Drop the previous backup and everything it reported.
    BackUpDelete(m_backup);
    m_finished = false;
    m_progress = 0;
    m_status = 0;
    m_stopped = false;
    m_udid.clear();
    if (!udid || !ValidDeviceUdid(udid))
        return false;
    m_udid = udid;

    const std::string base = GetAppDataPath();
    if (base.empty())
        return false;
    RestoreParkedBackup(base, m_udid);
    MakePrivatePath(base);
    const std::string folder = ProgramFolder(m_udid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    m_backup = BackUpNew(m_udid.c_str(), device, folder.c_str());
    if (!m_backup || !m_backup->Start(callback, this)) {
        BackUpDelete(m_backup);
        return false;
    }
    return true;
}

void CDeviceBackupUseLib::callback(void* context, BackUpProgressInfo info)
{
    if (!context)
        return;
    auto* self = static_cast<CDeviceBackupUseLib*>(context);
    // finished last, so a poll that sees it sees the final status too.
    self->m_progress = info.progress;
    self->m_status = info.status;
    self->m_finished = info.finished;
}

bool CDeviceBackupUseLib::BackupStop()
{
    if (!m_backup)
        return false;
    m_stopped = true;
    m_backup->Stop();
    return true;
}

bool CDeviceBackupUseLib::IsBackuping()
{
    return m_backup && !m_finished.load() && m_status.load() == 0;
}

bool CDeviceBackupUseLib::IsCompleted()
{
    return m_finished.load() && m_status.load() == 0;
}

const char* CDeviceBackupUseLib::GetBackup()
{
    m_backupPath = m_udid.empty() ? std::string() : ProgramFolder(m_udid);
    if (m_stopped && !m_backupPath.empty())
        m_backupPath += "/Snapshot";
    return m_backupPath.c_str();
}

bool CDeviceBackupUseLib::IsAwaitingPasscode()
{
    return IsBackuping() && m_backup->AwaitingPasscode();
}

bool CDeviceBackupUseLib::PasscodeNotEntered() const
{
    return m_finished.load() && m_status.load() == CDeviceBackup::kDeviceErrorPasscodeNotEntered;
}

bool CDeviceBackupUseLib::CancelledOnDevice() const
{
    return m_finished.load() && m_status.load() == CDeviceBackup::kStatusCancelledOnDevice;
}

bool CDeviceBackupUseLib::IsEncrypted()
{
    if (m_finished.load() && m_status.load() == CDeviceBackup::kStatusEncrypted)
        return true;
    if (!IsCompleted())
        return false;
    const std::string folder = ProgramFolder(m_udid);
    std::string bytes;
    CBackupFolder(folder).ReadAll(folder + "/Manifest.plist", bytes, plist::kMaxPlistBytes);
    const plist::Node manifest = plist::FromBytes(bytes);
    return manifest.boolAt("IsEncrypted").value_or(false);
}
