/*
 * Plays the device's side of a backup over a Peer, with helpers for temporary folders, file access
 * and waiting. ServeBackup drives the session: after the handshake it asks for the previous status
 * and manifest, recreates the source folder's tree on the other side, uploads the files in
 * batches, exercises the file requests and sends a finished status last. Each step must succeed
 * before the next is tried. Paths sent to the peer go through Dev, which puts them under the
 * device's folder.
 */
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "platform/plist/PlistCodec.h"
#include "tests/fixture/BackupFixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scripted {

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // remove() takes both files and empty folders; a nonzero result stops the walk.
    return ::remove(path);
}
} // namespace

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
    // pointer to a literal.
    char name[] = "/tmp/devbackup-XXXXXX";
    path = ::mkdtemp(name);
}

TempDir::~TempDir()
{
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Polls about every 10 ms. The condition is tested before the deadline, so work that has already
// stopped counts as done even with ms at 0.
bool WaitUntilDone(const std::function<bool()>& running, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::map<std::string, plist::Node> DeviceValues()
{
    std::map<std::string, plist::Node> values;
    values["UniqueDeviceID"] = plist::Node::string(kUdid);
    values["DeviceName"] = plist::Node::string("Test iPhone");
    values["ProductType"] = plist::Node::string("iPhone10,3");
    values["ProductVersion"] = plist::Node::string("14.4");
    values["BuildVersion"] = plist::Node::string("18D52");
    values["SerialNumber"] = plist::Node::string("F00000000000");
    return values;
}

const char* const kScratchBytes = "bytes moved and copied at the end of a backup";

namespace {

// Collects paths relative to root, each folder ahead of its contents, so that creating them in
// list order finds every parent in place. An unreadable folder adds no entries of its own, and
// symbolic links are skipped because lstat does not follow them.
void ListTree(const std::string& root, const std::string& relative, std::vector<std::string>& folders,
              std::vector<std::string>& files)
{
    DIR* dir = ::opendir((root + "/" + relative).c_str());
    if (!dir)
        return;
    // Names are gathered first so the handle is closed before recursing; depth then costs no open
    // descriptors.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat st;
        if (::lstat((root + "/" + rel).c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            folders.push_back(rel);
            ListTree(root, rel, folders, files);
        } else if (S_ISREG(st.st_mode)) {
            files.push_back(rel);
        }
    }
}

} // namespace

bool ServeBackup(Peer& peer, const std::string& folder, size_t chunk)
{
    if (!peer.Handshake())
        return false;
    Download previous;
    if (!peer.DownloadFiles({Dev("Status.plist"), Dev("Manifest.plist")}, previous))
        return false;
    std::vector<std::string> folders, files;
    ListTree(folder, "", folders, files);
    for (const std::string& f : folders) {
        if (peer.Request(Msg("DLMessageCreateDirectory", Str(Dev(f)))).at(1).integerValue() != 0)
            return false;
    }
    std::vector<std::pair<std::string, std::string>> batch;
    size_t batchBytes = 0, done = 0;
    // Sends the pending batch and empties it; an empty batch succeeds without a message. The
    // divisor's extra one is the final status file: with 9 files listed and 7 sent, progress is
    // 70, and 100 is reached only when done is set to 10.
    auto flush = [&]() {
        if (batch.empty())
            return true;
        const plist::Node status = peer.Upload(batch, 100.0 * double(done) / double(files.size() + 1), chunk);
        batch.clear();
        batchBytes = 0;
        return status.at(1).integerValue() == 0 && status.size() == 4;
    };
    // Info.plist is never sent, and Status.plist is replaced by a generated one at the end.
    for (const std::string& f : files) {
        if (f == "Info.plist" || f == "Status.plist")
            continue;
        batch.emplace_back(Dev(f), ReadFile(folder + "/" + f));
        batchBytes += batch.back().second.size();
        ++done;
        // The limits are tested after adding, so a batch holds at most 32 files but can pass 8 MiB
        // by part of its last file.
        if ((batch.size() >= 32 || batchBytes >= (8u << 20)) && !flush())
            return false;
    }
    if (!flush())
        return false;

    // The file requests a device makes at the end of a backup: a scratch
    // folder moved into place, a copy, a removal (these with the overall
    // progress), an empty file sent and asked for again, the free space and
    // a listing. (No purge: libimobiledevice 1.3's tool does not answer it.)
    if (peer.Request(Msg("DLMessageCreateDirectory", Str(Dev("Scratch")))).at(1).integerValue() != 0)
        return false;
    batch.emplace_back(Dev("Scratch/part"), kScratchBytes);
    batch.emplace_back(Dev("Empty"), std::string());
    if (!flush())
        return false;
    // Each key is the source path and its value the destination.
    plist::Node moves = plist::Node::dict();
    moves.set(Dev("Scratch/part"), Str(Dev("Moved")));
    plist::Node move = Msg("DLMessageMoveItems", moves, plist::Node::dict());
    move.append(plist::Node::real(96));
    // Scratch is empty by now, its one file having moved; NotThere was never created, and the
    // removal must still report success.
    plist::Node remove = Msg("DLMessageRemoveItems", Strings({Dev("Scratch"), Dev("NotThere")}), plist::Node::dict());
    remove.append(plist::Node::real(98));
    if (peer.Request(move).at(1).integerValue() != 0
        || peer.Request(Msg("DLMessageCopyItem", Str(Dev("Moved")), Str(Dev("Copied")))).at(1).integerValue() != 0
        || peer.Request(remove).at(1).integerValue() != 0)
        return false;
    Download empty;
    // The empty file must arrive as an entry without any data block.
    if (!peer.DownloadFiles({Dev("Empty")}, empty, plist::Node::real(99)) || empty.files.count(Dev("Empty")) != 1
        || empty.dataBlocks.count(Dev("Empty")) != 0)
        return false;
    const plist::Node space = peer.Request(Msg("DLMessageGetFreeDiskSpace"));
    if (space.at(1).integerValue() != 0 || space.at(3).unsignedValue() == 0)
        return false;
    const plist::Node listing = peer.Request(Msg("DLContentsOfDirectory", Str(kUdid)));
    // Confirms that the move and the removal really changed the folder.
    if (!listing.at(3).find("Moved") || listing.at(3).find("Scratch"))
        return false;

    batch.emplace_back(Dev("Status.plist"), Finished());
    done = files.size() + 1;
    if (!flush())
        return false;
    // A device that could not read its protected files fails its backup.
    const bool ok = peer.refused ? peer.Finish(100, "Protected data is unavailable while the device is locked")
                                 : peer.Finish(0);
    peer.WaitClosed();
    // A refusal makes the result false even when the closing exchange went well.
    return ok && peer.refused == 0;
}

// Leaves out the two files ServeBackup does not copy from its source, so both sides can be
// compared.
std::map<std::string, std::string> BackupFiles(const std::string& folder)
{
    std::map<std::string, std::string> files = fixture::HashFolder(folder);
    files.erase("Info.plist");
    files.erase("Status.plist");
    return files;
}

std::string Dev(const std::string& relative)
{
    return std::string(kUdid) + "/" + relative;
}

std::string Finished()
{
    plist::Node status = plist::Node::dict();
    status.set("SnapshotState", plist::Node::string("finished"));
    return plist::ToBytes(status, plist::Format::Xml);
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat also counts a dangling symbolic link as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace scripted
