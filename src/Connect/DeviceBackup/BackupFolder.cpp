#include "src/Connect/DeviceBackup/BackupFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr size_t kCopyChunk = 256 * 1024;
// The name of a new file of CNewFile: this prefix, the process id, '-' and
// a serial number.
constexpr char kPartialPrefix[] = ".partial-";
// A device's backup is a few folder levels deep; anything much deeper is
// not a backup and would only exhaust the stack of the copy.
constexpr int kMaxCopyDepth = 64;

int LinkOrKind(const std::string& path, struct stat& st)
{
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    return 0;
}

// The stop request of the removal under way on this thread: nftw's callback
// takes no context of its own.
thread_local const std::atomic<bool>* t_removeStop = nullptr;

bool WalkStopped()
{
    return t_removeStop && t_removeStop->load();
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    if (WalkStopped())
        return ECANCELED;
    int r = (type == FTW_DP || type == FTW_D) ? ::rmdir(path) : ::unlink(path);
    return r == 0 ? 0 : errno;
}

int RemovePartialEntry(const char* path, const struct stat* st, int type, struct FTW* ftw)
{
    if (WalkStopped())
        return ECANCELED;
    // One that cannot be removed is only left as it is.
    if (type == FTW_F && S_ISREG(st->st_mode) && CBackupFolder::IsPartialName(path + ftw->base))
        ::unlink(path);
    return 0;
}

// nftw over `root`, its callback seeing the stop request `stop` (or none).
using WalkVisit = int (*)(const char*, const struct stat*, int, struct FTW*);
int WalkWithStop(const std::string& root, WalkVisit visit, int flags, const std::atomic<bool>* stop)
{
    t_removeStop = stop;
    const int result = ::nftw(root.c_str(), visit, 16, flags | FTW_PHYS);
    t_removeStop = nullptr;
    return result;
}

// The entries of a folder but "." and "..".
int ListNames(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return errno;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return 0;
}

} // namespace

int CNewFile::Write(const char* bytes, size_t length)
{
    return m_fd < 0 ? EBADF : CBackupFolder::WriteAll(m_fd, bytes, length);
}

int CNewFile::Commit()
{
    if (m_fd < 0)
        return EBADF;
    int err = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    if (err == 0 && ::rename(m_path.c_str(), m_target.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(m_path.c_str());
    m_path.clear();
    return err;
}

void CNewFile::Discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.c_str());
    m_path.clear();
}

int DeviceErrorCode(int err)
{
    switch (err) {
    case 0: return 0;
    case ENOENT: return -6;
    case EEXIST: return -7;
    case ENOTDIR: return -8;
    case EISDIR: return -9;
    case ELOOP: return -10;
    case EIO: return -11;
    case ENOSPC: return -15;
    default: return -1;
    }
}

std::string ErrorText(int err)
{
    char buffer[256];
    // The GNU form returns the text, which may or may not be in buffer.
    return std::string(::strerror_r(err, buffer, sizeof buffer));
}

int CBackupFolder::Map(const std::string& devicePath, std::string& local, std::string* relative) const
{
    local.clear();
    if (m_root.empty() || devicePath.empty() || devicePath[0] == '/'
        || devicePath.find('\0') != std::string::npos)
        return ENOENT;
    const size_t slash = devicePath.find('/');
    if (devicePath.compare(0, slash, "..") == 0)
        return ENOENT;
    std::string rel;
    if (slash == std::string::npos && devicePath != m_deviceFolder && devicePath != ".") {
        rel = devicePath;
    } else if (slash != std::string::npos) {
        size_t start = slash + 1;
        while (start <= devicePath.size()) {
            size_t end = devicePath.find('/', start);
            if (end == std::string::npos)
                end = devicePath.size();
            const std::string part = devicePath.substr(start, end - start);
            if (part == "..")
                return ENOENT;
            if (!part.empty() && part != ".") {
                if (!rel.empty())
                    rel += '/';
                rel += part;
            }
            start = end + 1;
        }
    }
    std::string path = rel.empty() ? m_root : m_root + "/" + rel;
    if (path.size() >= PATH_MAX)
        return ENAMETOOLONG;
    if (int err = CheckNoLinks(path))
        return err;
    local = std::move(path);
    if (relative)
        *relative = rel;
    return 0;
}

int CBackupFolder::CheckNoLinks(const std::string& local) const
{
    if (local.compare(0, m_root.size(), m_root) != 0)
        return ENOENT;
    size_t pos = m_root.size();
    while (pos < local.size()) {
        size_t next = local.find('/', pos + 1);
        if (next == std::string::npos)
            next = local.size();
        struct stat st;
        if (::lstat(local.substr(0, next).c_str(), &st) != 0)
            return 0; // the rest does not exist yet, so no link can lie there
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        pos = next;
    }
    return 0;
}

int CBackupFolder::OpenRead(const std::string& local, int& fd) const
{
    fd = -1;
    // A FIFO would block the open until some writer came, and a device file
    // may do anything on open: only a regular file is opened, and without
    // waiting, should one have taken its place in between.
    struct stat st;
    if (::lstat(local.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : ENOENT;
    fd = ::open(local.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        ::close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

int CBackupFolder::OpenWrite(const std::string& local, CNewFile& file) const
{
    file.Discard();
    const size_t slash = local.rfind('/');
    if (slash == std::string::npos || slash + 1 >= local.size())
        return ENOENT;
    if (slash >= m_root.size()) {
        if (int err = MakeDirs(local.substr(0, slash)))
            return err;
    }
    struct stat st;
    if (::lstat(local.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (S_ISLNK(st.st_mode))
            return ELOOP;
    }
    // A name of our own beside the target, unique within this process and
    // created exclusively, so no file that is already there is opened.
    static std::atomic<unsigned> serial{0};
    const std::string stem = local.substr(0, slash + 1) + kPartialPrefix + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = stem + std::to_string(serial++);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            file.m_fd = fd;
            file.m_path = path;
            file.m_target = local;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int CBackupFolder::MakeDirs(const std::string& local) const
{
    if (local.compare(0, m_root.size(), m_root) != 0)
        return ENOENT;
    size_t pos = m_root.size();
    // The root itself first, then each component below it.
    for (;;) {
        const std::string prefix = local.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        struct stat st;
        if (int err = LinkOrKind(prefix, st))
            return err;
        if (S_ISLNK(st.st_mode))
            return ELOOP;
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
        if (pos >= local.size())
            return 0;
        size_t next = local.find('/', pos + 1);
        pos = next == std::string::npos ? local.size() : next;
    }
}

int CBackupFolder::Remove(const std::string& local) const
{
    if (local.size() <= m_root.size())
        return EPERM;
    return RemoveAll(local, m_stop);
}

int CBackupFolder::RemoveAll(const std::string& local, const std::atomic<bool>* stop) const
{
    struct stat st;
    if (int err = LinkOrKind(local, st))
        return err;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(local.c_str()) == 0 ? 0 : errno;
    return WalkWithStop(local, RemoveEntry, FTW_DEPTH, stop);
}

int CBackupFolder::Move(const std::string& from, const std::string& to) const
{
    if (from.size() <= m_root.size() || to.size() <= m_root.size())
        return EPERM;
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    const int err = errno;
    struct stat source, target;
    if (LinkOrKind(from, source) != 0 || LinkOrKind(to, target) != 0)
        return err;
    if (err != ENOTEMPTY && err != EEXIST && err != EISDIR && err != ENOTDIR)
        return err;
    // The target is a folder, or of the other kind: set it aside, move, and
    // drop it only once the source has taken its place.
    std::string aside;
    for (int i = 0; i < 1000; ++i) {
        aside = to + ".replaced-" + std::to_string(i);
        struct stat st;
        if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT)
            break;
        aside.clear();
    }
    if (aside.empty() || ::rename(to.c_str(), aside.c_str()) != 0)
        return err;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int moveErr = errno;
        ::rename(aside.c_str(), to.c_str());
        return moveErr;
    }
    // What was set aside goes whole, even after a stop: nothing of it is
    // left in the backup folder under a name of the host's.
    RemoveAll(aside, nullptr);
    return 0;
}

int CBackupFolder::Copy(const std::string& from, const std::string& to) const
{
    if (to.size() <= m_root.size())
        return EPERM;
    if (to == from || to.compare(0, from.size() + 1, from + "/") == 0)
        return EINVAL; // a folder copied into itself would never end
    uint64_t free = 0, block = 0, needed = 0;
    if (int err = FreeBytes(free, &block))
        return err;
    if (int err = CopyTree(from, to, 0, block, &needed))
        return err;
    if (needed > free)
        return ENOSPC;
    return CopyTree(from, to, 0, block, nullptr);
}

int CBackupFolder::FreeBytes(uint64_t& bytes, uint64_t* block) const
{
    bytes = 0;
    struct statvfs fs;
    if (::statvfs(m_root.c_str(), &fs) != 0)
        return errno;
    bytes = uint64_t(fs.f_bavail) * fs.f_frsize;
    if (block)
        *block = fs.f_frsize ? fs.f_frsize : 4096;
    return 0;
}

int CBackupFolder::CopyTree(const std::string& from, const std::string& to, int depth, uint64_t block,
                            uint64_t* size) const
{
    if (depth > kMaxCopyDepth)
        return ELOOP;
    if (Stopped())
        return ECANCELED;
    struct stat st;
    if (int err = LinkOrKind(from, st))
        return err;
    if (S_ISLNK(st.st_mode))
        return depth == 0 ? ELOOP : 0;
    if (S_ISDIR(st.st_mode)) {
        if (size)
            *size += block;
        else if (int err = MakeDirs(to))
            return err;
        std::vector<std::string> names;
        if (int err = ListNames(from, names))
            return err;
        for (const std::string& name : names) {
            if (int err = CopyTree(from + "/" + name, to + "/" + name, depth + 1, block, size))
                return err;
        }
        return 0;
    }
    if (!S_ISREG(st.st_mode))
        return 0;
    if (size) {
        // The copy writes every byte, so a sparse file costs its full size.
        *size += block + (uint64_t(st.st_size) + block - 1) / block * block;
        return 0;
    }
    int in = -1;
    CNewFile out;
    if (int err = OpenRead(from, in))
        return err;
    if (int err = OpenWrite(to, out)) {
        ::close(in);
        return err;
    }
    std::vector<char> buffer(kCopyChunk);
    int result = 0;
    for (;;) {
        if (Stopped()) {
            result = ECANCELED; // the new file is discarded with `out`
            break;
        }
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = errno;
            break;
        }
        if (n == 0)
            break;
        if ((result = out.Write(buffer.data(), size_t(n))) != 0)
            break;
    }
    ::close(in);
    return result == 0 ? out.Commit() : result;
}

bool CBackupFolder::IsPartialName(const std::string& name)
{
    const size_t prefix = sizeof kPartialPrefix - 1;
    if (name.compare(0, prefix, kPartialPrefix) != 0)
        return false;
    const size_t dash = name.find('-', prefix);
    auto digits = [&name](size_t from, size_t to) {
        if (from >= to)
            return false;
        for (size_t i = from; i < to; ++i) {
            if (name[i] < '0' || name[i] > '9')
                return false;
        }
        return true;
    };
    return dash != std::string::npos && digits(prefix, dash) && digits(dash + 1, name.size());
}

int CBackupFolder::RemovePartials() const
{
    struct stat st;
    if (m_root.empty() || ::lstat(m_root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    return WalkWithStop(m_root, RemovePartialEntry, 0, m_stop) == ECANCELED ? ECANCELED : 0;
}

int CBackupFolder::ReadAll(const std::string& local, std::string& bytes, size_t maxBytes) const
{
    bytes.clear();
    if (int err = CheckNoLinks(local))
        return err;
    int fd = -1;
    if (int err = OpenRead(local, fd))
        return err;
    int result = 0;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result = n < 0 ? errno : 0;
            break;
        }
        if (bytes.size() + size_t(n) > maxBytes) {
            result = EFBIG;
            break;
        }
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    if (result)
        bytes.clear();
    return result;
}

int CBackupFolder::WriteAll(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        bytes += n;
        length -= size_t(n);
    }
    return 0;
}
