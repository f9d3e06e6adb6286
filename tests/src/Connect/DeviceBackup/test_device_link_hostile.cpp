// The DeviceLink client against a device that asks for more than a backup
// needs: huge request lists, files that are hard links to files outside,
// the host's own Info.plist as a target, special files in the backup folder
// and copies that would fill the disk. Each case keeps the crafted stream
// (or its generator) that showed the fault.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

using namespace scripted;

namespace {

class HostileDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakedevice::Reset();
        ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    }

    // One backup of a device that follows `script`; its status.
    int Run(Script script, const std::function<void(fakedevice::DeviceScript&)>& tweak = {})
    {
        EXPECT_TRUE(client.BackupStart(AttachScripted(std::move(script), tweak), dest.path.c_str()));
        EXPECT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }, 120000));
        return client.LastStatus();
    }
    std::string Folder() const { return dest.path + "/" + kUdid; }
    std::string In(const std::string& relative) const { return Folder() + "/" + relative; }

    TempDir dest;
    CDeviceBackup client;
};

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

// Generator of the fixture for the error-list fault: a download request for
// `count` files of which none is there.
std::vector<std::string> MissingFiles(size_t count)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i)
        paths.push_back(Dev("Snapshot/missing/" + std::to_string(1000000 + i)));
    return paths;
}

// Every file is refused alike, and the multi-status reply names each one.
// Reading the request and building the reply must not take longer per file
// the more files came before: 100,000 files once took over a minute, 50,000 some
// fifteen seconds; the bound only catches that coming back.
TEST_F(HostileDevice, AnswersADownloadOfAHundredThousandMissingFiles)
{
    const std::vector<std::string> paths = MissingFiles(100000);
    Download download;
    bool served = false;
    const auto start = std::chrono::steady_clock::now();
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        served = peer.DownloadFiles(paths, download);
        EXPECT_TRUE(peer.Finish(0));
    });
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60) << "the error list grows by more than a constant per file";
    EXPECT_EQ(status, CDeviceBackup::kStatusNotFinished);
    ASSERT_TRUE(served);
    EXPECT_EQ(download.errors.size(), paths.size());
    EXPECT_EQ(download.status.at(1).integerValue(), -13);
    const plist::Node& errors = download.status.at(3);
    ASSERT_EQ(errors.size(), paths.size());
    for (const std::string& path : {paths.front(), paths[50000], paths.back()}) {
        const plist::Node* entry = errors.find(path);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(entry->integerAt("DLFileErrorCode"), -6);
    }
}

// A backup folder whose files are hard links to files elsewhere, as
// snapshot copies of folders make them: what the device sends, what it has
// copied and the host's Info.plist each replace the link, and the file
// outside keeps its bytes.
TEST_F(HostileDevice, ReplacesHardLinksInsteadOfWritingThroughThem)
{
    TempDir outside;
    const std::string shared = outside.path + "/shared", info = outside.path + "/info";
    WriteFile(shared, "outside");
    WriteFile(info, "outside info");
    for (const char* name : {"uploaded", "copied"})
        ASSERT_EQ(::link(shared.c_str(), In(name).c_str()), 0) << name;
    ASSERT_EQ(::link(info.c_str(), In("Info.plist").c_str()), 0);
    plist::Node upload, copy;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        upload = peer.Upload({{Dev("uploaded"), "from the device"}, {Dev("source"), "copied bytes"}}, 50);
        copy = peer.Request(Msg("DLMessageCopyItem", Str(Dev("source")), Str(Dev("copied"))));
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(upload.at(1).integerValue(), 0);
    EXPECT_EQ(copy.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(shared), "outside");
    EXPECT_EQ(ReadFile(info), "outside info");
    EXPECT_EQ(ReadFile(In("uploaded")), "from the device");
    EXPECT_EQ(ReadFile(In("copied")), "copied bytes");
    EXPECT_TRUE(plist::FromFile(In("Info.plist")).stringAt("Device Name"));
    struct stat st;
    ASSERT_EQ(::stat(shared.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "both links replaced";
    // Nothing is left of the files written on the way.
    std::vector<std::string> names = Names(Folder());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Info.plist", "Status.plist", "copied", "source", "uploaded"}));
}

// Upload, move and copy onto the host's Info.plist are refused, as is
// moving it away; its removal is skipped as before. The file stays as the
// host wrote it.
TEST_F(HostileDevice, LeavesTheHostsInfoPlistAlone)
{
    std::string before;
    std::vector<std::pair<const char*, plist::Node>> replies;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        before = ReadFile(In("Info.plist"));
        peer.Upload({{Dev("other"), "device bytes"}}, 10);
        plist::Node onto = plist::Node::dict();
        onto.set(Dev("other"), Str(Dev("Info.plist")));
        plist::Node away = plist::Node::dict();
        away.set(Dev("Info.plist"), Str(Dev("other")));
        replies = {
            {"upload", peer.Upload({{Dev("Info.plist"), "device bytes"}}, 20)},
            {"upload lower case", peer.Upload({{Dev("info.plist"), "device bytes"}}, 20)},
            {"upload through a dot", peer.Upload({{Dev("./Info.plist"), "device bytes"}}, 20)},
            {"move onto", peer.Request(Msg("DLMessageMoveItems", onto))},
            {"move away", peer.Request(Msg("DLMessageMoveFiles", away))},
            {"copy onto", peer.Request(Msg("DLMessageCopyItem", Str(Dev("other")), Str(Dev("Info.plist"))))},
            {"copy onto, no folder", peer.Request(Msg("DLMessageCopyItem", Str(Dev("other")), Str("Info.plist")))},
        };
        const plist::Node removal = peer.Request(Msg("DLMessageRemoveItems", Strings({Dev("Info.plist")})));
        EXPECT_EQ(removal.at(1).integerValue(), 0);
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(before.empty());
    for (const auto& reply : replies) {
        EXPECT_EQ(reply.second.at(0).stringValue(), "DLMessageStatusResponse") << reply.first;
        EXPECT_NE(reply.second.at(1).integerValue(), 0) << reply.first;
    }
    EXPECT_EQ(ReadFile(In("Info.plist")), before);
    EXPECT_FALSE(Exists(In("info.plist")));
    EXPECT_EQ(ReadFile(In("other")), "device bytes");
}

// Fixture for the Info.plist size fault: a device whose eleven files for
// Info.plist are 6 MiB each, each within what one may hold but together
// an Info.plist the backup list cannot read.
TEST_F(HostileDevice, BoundsTheDeviceFilesKeptInInfoPlist)
{
    const int status = Run(
        [](Peer& peer) {
            ASSERT_TRUE(peer.Handshake());
            peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
            EXPECT_TRUE(peer.Finish(0));
        },
        [](fakedevice::DeviceScript& d) {
            d.files["/Books/iBooksData2.plist"] = std::string(6 << 20, 'b');
            for (const char* name : {"ApertureAlbumPrefs", "IC-Info.sidb", "IC-Info.sidv", "PhotosFolderAlbums",
                                     "PhotosFolderName", "PhotosFolderPrefs", "iPhotoAlbumPrefs",
                                     "iTunesApplicationIDs", "iTunesPrefs.plist"})
                d.files[std::string("/iTunes_Control/iTunes/") + name] = std::string(6 << 20, 'i');
            d.files["/iTunes_Control/iTunes/iTunesPrefs"] = "prefs";
        });
    EXPECT_EQ(status, 0);
    const plist::Node info = plist::FromFile(In("Info.plist"));
    ASSERT_TRUE(info.isDict()) << "the backup list can read Info.plist";
    const plist::Node* files = info.find("iTunes Files");
    ASSERT_TRUE(files);
    size_t total = 0;
    for (size_t i = 0; i < files->size(); ++i)
        total += files->at(i).dataValue().size();
    EXPECT_LE(total, CDeviceBackup::kMaxITunesFilesBytes);
    EXPECT_GT(total, 6u << 20) << "what fits is kept";
    EXPECT_EQ(files->dataAt("iTunesPrefs"), std::string("prefs"));
}

// Fixture for the special-file fault: FIFOs and a socket in the backup
// folder. None is opened (opening a FIFO blocks until the other end comes):
// one the device asks for is "not found", one it sends a file onto is
// replaced by the file.
TEST_F(HostileDevice, NeverOpensSpecialFiles)
{
    const std::string fifo = In("fifo"), target = In("fifo target"), socketPath = In("socket");
    for (const std::string& path : {fifo, target})
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    WriteFile(In("regular"), "regular");
    Download download;
    plist::Node upload;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        EXPECT_TRUE(peer.DownloadFiles({Dev("fifo"), Dev("socket"), Dev("regular")}, download));
        upload = peer.Upload({{Dev("fifo target"), "device bytes"}}, 50);
        // A host blocked in opening a FIFO is let go (a writer for the one,
        // a reader for the other), so that it fails this test instead of
        // hanging it.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        const int reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
        if (reader >= 0)
            ::close(reader);
    });
    ::close(listener);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(download.files[Dev("regular")], "regular");
    for (const char* name : {"fifo", "socket"}) {
        EXPECT_EQ(download.errors[Dev(name)], "No such file or directory") << name;
        const plist::Node* entry = download.status.at(3).find(Dev(name));
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(entry->integerAt("DLFileErrorCode"), -6) << name;
    }
    EXPECT_EQ(upload.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(target), "device bytes");
}

// While alive, files this process writes may grow to `bytes` at most (a
// larger write fails rather than raise SIGXFSZ).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

// Fixture for the copy-amplification fault: a copy writes bytes the device
// never sent, so one that needs more than the free space the device is told
// (sparse files whose holes the copy fills, or a folder of them) is refused
// with "no space" before anything is written. A copy that fits is made.
TEST_F(HostileDevice, RefusesCopiesBeyondTheFreeSpace)
{
    struct statvfs fs;
    ASSERT_EQ(::statvfs(Folder().c_str(), &fs), 0);
    const off_t free = off_t(fs.f_bavail) * off_t(fs.f_frsize);
    const off_t half = free / 2 + (off_t(1) << 29);
    ASSERT_EQ(::mkdir(In("folder").c_str(), 0700), 0);
    for (const auto& sparse : {std::make_pair("big", free + (off_t(1) << 30)), std::make_pair("folder/a", half),
                               std::make_pair("folder/b", half)}) {
        const int fd = ::open(In(sparse.first).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, sparse.second), 0) << sparse.first;
        ::close(fd);
    }
    WriteFile(In("small"), std::string(100000, 's'));
    // Should a copy start anyway, it fails at 64 MiB instead of filling the disk.
    FileSizeLimit limit(64u << 20);
    plist::Node big, folder, small;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        big = peer.Request(Msg("DLMessageCopyItem", Str(Dev("big")), Str(Dev("big copy"))));
        folder = peer.Request(Msg("DLMessageCopyItem", Str(Dev("folder")), Str(Dev("folder copy"))));
        small = peer.Request(Msg("DLMessageCopyItem", Str(Dev("small")), Str(Dev("small copy"))));
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(big.at(1).integerValue(), -15);
    EXPECT_EQ(folder.at(1).integerValue(), -15);
    EXPECT_FALSE(Exists(In("big copy")));
    EXPECT_FALSE(Exists(In("folder copy")));
    EXPECT_EQ(small.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(In("small copy")), ReadFile(In("small")));
}

// Generator of the fixture for the stop fault: under `folder`, `folders`
// folders of one small file each and one sparse file of `largeBytes` (none
// when 0), which a copy writes out in full.
void ManyFoldersAndALargeFile(const std::string& folder, int folders, off_t largeBytes)
{
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    for (int i = 0; i < folders; ++i) {
        const std::string sub = folder + "/" + std::to_string(100000 + i);
        ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        WriteFile(sub + "/file", "file " + std::to_string(i));
    }
    if (largeBytes > 0) {
        const int fd = ::open((folder + "/large").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, largeBytes), 0);
        ::close(fd);
    }
}

// Every file under `folder` (path below it -> bytes; a large file by its
// size alone), and whether a file of the host's being written lies there.
struct Tree {
    std::map<std::string, std::string> files;
    bool partial = false;
};

Tree ReadTree(const std::string& folder, const std::string& below = std::string())
{
    Tree tree;
    for (const std::string& name : Names(folder + below)) {
        const std::string path = below + "/" + name;
        struct stat st;
        if (::lstat((folder + path).c_str(), &st) != 0)
            continue;
        tree.partial = tree.partial || name.compare(0, 9, ".partial-") == 0;
        if (S_ISDIR(st.st_mode)) {
            Tree sub = ReadTree(folder, path);
            tree.files.insert(sub.files.begin(), sub.files.end());
            tree.partial = tree.partial || sub.partial;
        } else {
            tree.files[path] = st.st_size > (1 << 20) ? "size " + std::to_string(st.st_size) : ReadFile(folder + path);
        }
    }
    return tree;
}

// A copy or removal of a large tree that the user stops ends within a
// second or two of the stop, however far it had come, and leaves a sound
// tree: the files copied are whole, the rest is untouched, and no file of
// the host's is left half written.
struct StopCase {
    const char* name;
    const char* request; // DLMessageCopyItem or DLMessageRemoveItems
    int folders;
    off_t largeBytes;
};

class HostileDeviceStop : public HostileDevice, public ::testing::WithParamInterface<StopCase> {};

TEST_P(HostileDeviceStop, EndsTheCopyOrRemovalAtOnce)
{
    const StopCase c = GetParam();
    const bool copy = std::string(c.request) == "DLMessageCopyItem";
    struct statvfs fs;
    ASSERT_EQ(::statvfs(Folder().c_str(), &fs), 0);
    if (off_t(fs.f_bavail) * off_t(fs.f_frsize) < 4 * c.largeBytes)
        GTEST_SKIP() << "too little free space for the large file's copy";
    ManyFoldersAndALargeFile(In("tree"), c.folders, c.largeBytes);
    const Tree before = ReadTree(In("tree"));

    std::atomic<bool> closed{false};
    std::chrono::steady_clock::time_point closedAt;
    plist::Node reply;
    ASSERT_TRUE(client.BackupStart(AttachScripted([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        reply = copy ? peer.Request(Msg(c.request, Str(Dev("tree")), Str(Dev("copy"))))
                     : peer.Request(Msg(c.request, Strings({Dev("tree")})));
        if (peer.WaitClosed(60000)) {
            closedAt = std::chrono::steady_clock::now();
            closed = true;
        }
    }), dest.path.c_str()));

    // Stopped once the work is well under way: some folders done, or the
    // large file part written.
    const auto underWay = [&] {
        if (!copy)
            return int(Names(In("tree")).size()) < c.folders - 100;
        if (c.largeBytes == 0)
            return int(Names(In("copy")).size()) > 100;
        for (const std::string& name : Names(In("copy"))) {
            struct stat st;
            if (name.compare(0, 9, ".partial-") == 0 && ::stat(In("copy/" + name).c_str(), &st) == 0
                && st.st_size > (8 << 20))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitUntilDone([&] { return !underWay() && client.IsBackuping(); }, 120000));
    const auto stop = std::chrono::steady_clock::now();
    client.BackupStop();
    ASSERT_TRUE(WaitUntilDone([&] { return !closed.load(); }, 120000));
    EXPECT_LT(closedAt - stop, std::chrono::seconds(2));
    ASSERT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }, 20000));
    EXPECT_EQ(client.LastStatus(), CDeviceBackup::kStatusStopped);
    ASSERT_EQ(reply.at(0).stringValue(), "DLMessageStatusResponse");
    EXPECT_NE(reply.at(1).integerValue(), 0) << "the request was not done";

    const Tree source = ReadTree(In("tree"));
    EXPECT_FALSE(source.partial);
    if (copy) {
        EXPECT_EQ(source.files, before.files) << "the source is untouched";
        const Tree made = ReadTree(In("copy"));
        EXPECT_FALSE(made.partial) << "a file of the copy was left half written";
        EXPECT_LT(made.files.size(), before.files.size()) << "the copy went on after the stop";
        for (const auto& file : made.files)
            EXPECT_EQ(file.second, before.files.at(file.first)) << file.first;
    } else {
        EXPECT_FALSE(source.files.empty()) << "the removal went on after the stop";
        for (const auto& file : source.files)
            EXPECT_EQ(file.second, before.files.at(file.first)) << file.first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, HostileDeviceStop,
    ::testing::Values(StopCase{"CopyOfFiveThousandFolders", "DLMessageCopyItem", 5000, 0},
                      StopCase{"CopyInsideALargeFile", "DLMessageCopyItem", 0, off_t(4) << 30},
                      StopCase{"RemovalOfFiveThousandFolders", "DLMessageRemoveItems", 5000, 0}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
