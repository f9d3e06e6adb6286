#pragma once
// The local side of a device backup: one folder that every path a device
// names is mapped into, and the file operations the DeviceLink requests ask
// for, confined to that folder.
//
// A device path is "<device folder>/<relative path>"; the device folder (the
// device's UDID) stands for the backup folder itself, so "<udid>" alone names
// the folder and "<udid>/Snapshot/Status.plist" the file Snapshot/Status.plist
// inside it. A path without '/' that is not the device folder names the item
// of that name inside the backup folder. Absolute paths, ".." components, NUL bytes and paths that pass
// through a symbolic link are refused; files are opened with O_NOFOLLOW, and
// folder walks never follow a link. Nothing outside the folder is read,
// written, moved or removed.
//
// Files are never written in place: a new file is written beside the old
// one and renamed over it, so a name that is a hard link to a file elsewhere
// (as snapshot copies of folders make) is replaced, never written through.
// The new file's name, ".partial-<pid>-<n>", is the host's own: a run that
// ended without its cleanup (a crash, a kill) may leave such files, which
// RemovePartials removes and a listing leaves out (IsPartialName).
// Folders the client makes are private to the user (0700).
//
// Results are 0 or an errno value (ENOENT for a refused path, ELOOP for a
// symbolic link on the way), which DeviceErrorCode turns into the numbers a
// device expects in its status replies.
//
// A copy or removal of a large tree takes seconds: given a stop request
// (SetStop), they look at it between entries and between the pieces of a
// file, and end with ECANCELED. What they leave is sound: every file is
// whole or as it was, and no new file is left half written.
#include <atomic>
#include <cstdint>
#include <string>

// A file being written in the backup folder: the bytes go to a new file in
// the target's folder, which takes the target's place on Commit. Until then
// the target is as it was; a file neither committed nor discarded is
// discarded by the destructor.
class CNewFile {
public:
    CNewFile() = default;
    ~CNewFile() { Discard(); }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Appends all of `bytes`; 0 or errno (EBADF when not open).
    int Write(const char* bytes, size_t length);
    // Closes the new file and renames it over the target: 0, or errno with
    // the new file removed and the target as it was.
    int Commit();
    // Closes and removes the new file; the target stays as it was.
    void Discard();

private:
    friend class CBackupFolder;
    int m_fd = -1;
    std::string m_path;    // the new file
    std::string m_target;
};

class CBackupFolder {
public:
    CBackupFolder() = default;
    explicit CBackupFolder(std::string root) : m_root(std::move(root)) {}

    // `deviceFolder`: the name the device gives the backup folder (its UDID).
    void SetRoot(std::string root, std::string deviceFolder = std::string())
    {
        m_root = std::move(root);
        m_deviceFolder = std::move(deviceFolder);
    }
    const std::string& Root() const { return m_root; }
    // The stop request Copy and Remove look at (borrowed; none when null).
    void SetStop(const std::atomic<bool>* stop) { m_stop = stop; }

    // Maps a device path to its local path. `relative` receives the part
    // under the backup folder ("" for the folder itself).
    int Map(const std::string& devicePath, std::string& local, std::string* relative = nullptr) const;

    // Opens a regular file for reading. Anything else is refused without
    // waiting (a FIFO, a socket, a device: ENOENT, as the device hears of a
    // missing file; a folder: EISDIR).
    int OpenRead(const std::string& local, int& fd) const;
    // Starts writing the file at `local` (see CNewFile), making its missing
    // parent folders. EISDIR when a folder is there, ELOOP for a link.
    int OpenWrite(const std::string& local, CNewFile& file) const;
    // Creates the folder and its missing parents, 0700 (an existing folder
    // is fine).
    int MakeDirs(const std::string& local) const;
    // Removes a file, or a folder with everything in it (links are removed
    // as entries, never followed). ENOENT when nothing is there; ECANCELED
    // on a stop, with part of the folder's contents removed. The backup
    // folder itself is never removed.
    int Remove(const std::string& local) const;
    // Moves `from` to `to` with one rename, which replaces a file at `to`.
    // When `to` is a folder or of the other kind, it is first set aside and
    // only removed once the rename has succeeded, so a failure loses nothing.
    int Move(const std::string& from, const std::string& to) const;
    // Copies a file, or a folder recursively (links and special files are
    // skipped). A copy is written by the host alone, so a few small messages
    // could fill the disk (copy a folder into itself, move it, copy again):
    // one that would need more than the free space (FreeBytes; each file and
    // folder counted by whole blocks) is refused with ENOSPC before anything
    // is written. ECANCELED on a stop: the files copied until then are
    // whole, the one under way is not made.
    int Copy(const std::string& from, const std::string& to) const;

    // The bytes free for the user on the backup folder's file system, as
    // the device is told them; `block`, when given, gets the size of the
    // file system's blocks.
    int FreeBytes(uint64_t& bytes, uint64_t* block = nullptr) const;

    // Removes the new files of CNewFile left anywhere in the backup folder:
    // regular files whose name IsPartialName, and nothing else; links are
    // never followed. 0, or ECANCELED on a stop.
    int RemovePartials() const;
    // True for the name (no folder part) of a new file of CNewFile.
    static bool IsPartialName(const std::string& name);

    // Reads a whole regular file of at most `maxBytes` (EFBIG when larger).
    int ReadAll(const std::string& local, std::string& bytes, size_t maxBytes) const;

    // Writes all of `bytes` to `fd`; 0 or errno.
    static int WriteAll(int fd, const char* bytes, size_t length);

private:
    bool Stopped() const { return m_stop && m_stop->load(); }
    // Removes `local`, a file or a folder; `stop` as in SetStop.
    int RemoveAll(const std::string& local, const std::atomic<bool>* stop) const;
    // 0 when no existing component from the root down to `local` is a link.
    int CheckNoLinks(const std::string& local) const;
    // Copies `from` to `to`; or, given `size`, writes nothing and adds to it
    // what the copy would write, in whole `block`s.
    int CopyTree(const std::string& from, const std::string& to, int depth, uint64_t block,
                 uint64_t* size) const;

    std::string m_root;
    std::string m_deviceFolder;
    const std::atomic<bool>* m_stop = nullptr;
};

// The error number a device expects for an errno value in a status reply.
int DeviceErrorCode(int err);
// The system's text for an errno value.
std::string ErrorText(int err);
