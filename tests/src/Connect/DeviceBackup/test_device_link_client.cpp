// The DeviceLink backup client against a scripted device: the handshake,
// uploads and downloads, every file request, the outcome of the final
// message, and the backup ending in order on a broken or hostile peer.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace scripted;

namespace {

class DeviceLinkClient : public ::testing::Test {
protected:
    void SetUp() override { fakedevice::Reset(); }

    // Runs one backup of a device that follows `script`; returns its status.
    int Run(Script script, const std::function<void(fakedevice::DeviceScript&)>& tweak = {})
    {
        am_device* device = AttachScripted(std::move(script), tweak);
        EXPECT_TRUE(client.BackupStart(device, dest.path.c_str()));
        EXPECT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }));
        return client.LastStatus();
    }
    std::string Folder() const { return dest.path + "/" + kUdid; }
    std::string In(const std::string& relative) const { return Folder() + "/" + relative; }

    TempDir dest;
    CDeviceBackup client;
};

int CountEntries(const std::string& folder)
{
    int n = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(dir);
    }
    return n;
}

TEST_F(DeviceLinkClient, BacksUpFilesSentInSeveralChunksAndServesThemBack)
{
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 3);
    Download first, again;
    plist::Node uploadStatus;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        // A first backup: the files of an earlier one are not there.
        ASSERT_TRUE(peer.DownloadFiles({Dev("Status.plist"), Dev("Manifest.plist")}, first));
        uploadStatus = peer.Upload({{Dev("ab/ab12"), big}, {Dev("empty"), ""}, {Dev("Manifest.db"), "db"}}, 40.5, 65536);
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        ASSERT_TRUE(peer.DownloadFiles({Dev("ab/ab12"), Dev("empty"), Dev("missing")}, again));
        EXPECT_TRUE(peer.Finish(0));
    }, [](fakedevice::DeviceScript& d) {
        d.files["/iTunes_Control/iTunes/iTunesPrefs"] = "prefs";
        d.files["/Books/iBooksData2.plist"] = "books";
        // Far beyond what these files hold: not kept in Info.plist.
        d.files["/iTunes_Control/iTunes/IC-Info.sidb"] = std::string(17 << 20, 'i');
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(client.IsCompleted());
    EXPECT_DOUBLE_EQ(client.GetBackupProgress(), 100);
    EXPECT_EQ(std::string(client.GetBackup()), Folder());

    // Missing files: one error block each, then a multi-status reply naming
    // each with its real error.
    EXPECT_EQ(first.errors.size(), 2u);
    EXPECT_EQ(first.status.at(1).integerValue(), -13);
    EXPECT_EQ(first.status.at(2).stringValue(), "Multi status");
    const plist::Node* entry = first.status.at(3).find(Dev("Status.plist"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->integerAt("DLFileErrorCode").value_or(0), -6);
    EXPECT_EQ(entry->stringAt("DLFileErrorString").value_or(""), "No such file or directory");

    EXPECT_EQ(uploadStatus.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(In("ab/ab12")), big);
    EXPECT_TRUE(Exists(In("empty")));
    EXPECT_EQ(ReadFile(In("Manifest.db")), "db");
    EXPECT_EQ(again.files[Dev("ab/ab12")], big);
    EXPECT_EQ(again.files.count(Dev("empty")), 1u);
    EXPECT_EQ(again.files[Dev("empty")], "");
    EXPECT_EQ(again.errors.count(Dev("missing")), 1u);

    // Info.plist, as the backup list reads it.
    const plist::Node info = plist::FromFile(In("Info.plist"));
    EXPECT_EQ(info.stringAt("Device Name").value_or(""), "Test iPhone");
    EXPECT_EQ(info.stringAt("Product Version").value_or(""), "14.4");
    EXPECT_EQ(info.stringAt("Unique Identifier").value_or(""), kUdid);
    EXPECT_TRUE(info.dateAt("Last Backup Date"));
    const plist::Node* itunes = info.find("iTunes Files");
    ASSERT_TRUE(itunes);
    EXPECT_EQ(itunes->size(), 2u);
    EXPECT_EQ(itunes->dataAt("iTunesPrefs").value_or(""), "prefs");
    EXPECT_EQ(itunes->dataAt("iBooks Data 2").value_or(""), "books");
    EXPECT_FALSE(info.find("ICCID"));
    EXPECT_FALSE(info.find("Phone Number"));
    EXPECT_FALSE(Exists(In("info.plist")));
}

TEST_F(DeviceLinkClient, AnswersEveryFileRequest)
{
    plist::Node mkdir, listing, rootListing, space, copy, copyDir, move, moveOntoFolder, moveMissing, remove,
        removeInfo, purge, afterUnknown;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        mkdir = peer.Request(Msg("DLMessageCreateDirectory", Str(Dev("d1/d2"))));
        peer.Request(Msg("DLMessageCreateDirectory", Str(kUdid)));
        peer.Upload({{Dev("d1/a"), "alpha"}, {Dev("d1/d2/b"), "beta"}, {Dev("old/x"), "x"}}, 10);
        listing = peer.Request(Msg("DLContentsOfDirectory", Str(Dev("d1"))));
        rootListing = peer.Request(Msg("DLContentsOfDirectory", Str(kUdid)));
        space = peer.Request(Msg("DLMessageGetFreeDiskSpace"));
        copy = peer.Request(Msg("DLMessageCopyItem", Str(Dev("d1/a")), Str(Dev("c/a"))));
        copyDir = peer.Request(Msg("DLMessageCopyItem", Str(Dev("d1")), Str(Dev("d1copy"))));
        plist::Node moves = plist::Node::dict();
        moves.set(Dev("d1/a"), Str(Dev("moved")));
        move = peer.Request(Msg("DLMessageMoveItems", moves));
        plist::Node ontoFolder = plist::Node::dict();
        ontoFolder.set(Dev("d1copy"), Str(Dev("old")));
        moveOntoFolder = peer.Request(Msg("DLMessageMoveFiles", ontoFolder));
        plist::Node missing = plist::Node::dict();
        missing.set(Dev("nothing"), Str(Dev("somewhere")));
        moveMissing = peer.Request(Msg("DLMessageMoveItems", missing));
        remove = peer.Request(Msg("DLMessageRemoveItems", Strings({Dev("d1"), Dev("not-there")})));
        removeInfo = peer.Request(Msg("DLMessageRemoveFiles", Strings({Dev("Info.plist")})));
        purge = peer.Request(Msg("DLMessagePurgeDiskSpace"));
        peer.SendMessage(Msg("DLMessageSomethingNew", Str("x")));
        afterUnknown = peer.Request(Msg("DLMessageCreateDirectory", Str(Dev("late"))));
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, 0);

    EXPECT_EQ(mkdir.at(1).integerValue(), 0);
    EXPECT_EQ(mkdir.at(3).stringValue(), "___EmptyParameterString___");

    // The listing is of the folder asked for, keyed by entry name.
    ASSERT_EQ(listing.size(), 4u);
    const plist::Node& entries = listing.at(3);
    ASSERT_TRUE(entries.isDict());
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.find("a")->stringAt("DLFileType").value_or(""), "DLFileTypeRegular");
    EXPECT_EQ(entries.find("a")->find("DLFileSize")->unsignedValue(), 5u);
    EXPECT_EQ(entries.find("d2")->stringAt("DLFileType").value_or(""), "DLFileTypeDirectory");
    EXPECT_TRUE(rootListing.at(3).find("Info.plist"));

    EXPECT_EQ(space.at(1).integerValue(), 0);
    EXPECT_GT(space.at(3).unsignedValue(), 0u);

    EXPECT_EQ(copy.at(1).integerValue(), 0);
    EXPECT_EQ(copyDir.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(In("c/a")), "alpha");

    // Moves go from key to value; a folder in the way is replaced.
    EXPECT_EQ(move.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(In("moved")), "alpha");
    EXPECT_EQ(moveOntoFolder.at(1).integerValue(), 0);
    EXPECT_EQ(ReadFile(In("old/d2/b")), "beta");
    EXPECT_FALSE(Exists(In("old/x")));
    EXPECT_FALSE(Exists(In("d1copy")));
    EXPECT_EQ(moveMissing.at(1).integerValue(), -6);
    EXPECT_EQ(moveMissing.at(2).stringValue(), "No such file or directory");

    // A folder goes with its contents; what is missing counts as removed;
    // the host's Info.plist stays.
    EXPECT_EQ(remove.at(1).integerValue(), 0);
    EXPECT_FALSE(Exists(In("d1")));
    EXPECT_EQ(removeInfo.at(1).integerValue(), 0);
    EXPECT_TRUE(Exists(In("Info.plist")));

    EXPECT_EQ(purge.at(1).integerValue(), 0);
    EXPECT_EQ(afterUnknown.at(1).integerValue(), 0);
    EXPECT_TRUE(Exists(In("late")));
}

// A path without '/' names the item of that name in the backup folder,
// except the device's own folder name, which names the backup folder; a
// file the device sends always lies in its folder.
TEST_F(DeviceLinkClient, MapsPathsWithoutAFolderPart)
{
    plist::Node mkdirLoose, mkdirOwn, removeLoose, uploadLoose, listOwn;
    Download download;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        mkdirLoose = peer.Request(Msg("DLMessageCreateDirectory", Str("loose")));
        mkdirOwn = peer.Request(Msg("DLMessageCreateDirectory", Str(kUdid)));
        peer.Upload({{Dev("loose/inner"), "inner"}, {Dev("file"), "file"}}, 10);
        listOwn = peer.Request(Msg("DLContentsOfDirectory", Str(kUdid)));
        peer.DownloadFiles({"file", "loose"}, download);
        removeLoose = peer.Request(Msg("DLMessageRemoveItems", Strings({"loose"})));
        uploadLoose = peer.Upload({{"solo", "solo"}}, 20);
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mkdirLoose.at(1).integerValue(), 0);
    EXPECT_EQ(mkdirOwn.at(1).integerValue(), 0);
    EXPECT_FALSE(Exists(In(kUdid)));
    EXPECT_TRUE(listOwn.at(3).find("loose"));
    EXPECT_EQ(download.files["file"], "file");
    EXPECT_EQ(download.errors.count("loose"), 1u) << "a folder is no file to send";
    EXPECT_EQ(removeLoose.at(1).integerValue(), 0);
    EXPECT_FALSE(Exists(In("loose")));
    EXPECT_NE(uploadLoose.at(1).integerValue(), 0);
    EXPECT_FALSE(Exists(In("solo")));
    EXPECT_EQ(CountEntries(dest.path), 1);
}

// How the device ends the backup decides the outcome.
struct Ending {
    const char* name;
    bool writeStatus;     // the device sends a "finished" Status.plist
    int64_t errorCode;    // -1: no final message, only a disconnect
    const char* description;
    int expected;
};

class DeviceLinkEnding : public DeviceLinkClient, public ::testing::WithParamInterface<Ending> {};

TEST_P(DeviceLinkEnding, GivesTheStatus)
{
    const Ending e = GetParam();
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        if (e.writeStatus)
            peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        if (e.errorCode < 0)
            peer.SendMessage(Msg("DLMessageDisconnect", Str("___EmptyParameterString___")));
        else
            EXPECT_TRUE(peer.Finish(e.errorCode, e.description));
        peer.WaitClosed();
    });
    EXPECT_EQ(status, e.expected);
    EXPECT_EQ(client.IsCompleted(), e.expected == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, DeviceLinkEnding,
    ::testing::Values(Ending{"Success", true, 0, "", 0},
                      Ending{"SuccessWithoutStatusFile", false, 0, "", CDeviceBackup::kStatusNotFinished},
                      Ending{"DeviceError", true, 105, "Insufficient free disk space", 105},
                      Ending{"WrongPassword", true, 207, "Invalid password", -1},
                      Ending{"DisconnectOnly", true, -1, "", CDeviceBackup::kStatusNoFinalMessage},
                      Ending{"ErrorCodeBeyondInt", true, 4294967296, "", -1}),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A broken or hostile peer: the backup ends promptly, failed, and the
// client answers no more.
struct BrokenPeer {
    const char* name;
    std::function<void(Peer&)> misbehave;
};

class DeviceLinkBrokenPeer : public DeviceLinkClient, public ::testing::WithParamInterface<BrokenPeer> {};

TEST_P(DeviceLinkBrokenPeer, EndsTheBackupInOrder)
{
    const auto misbehave = GetParam().misbehave;
    bool closed = false;
    const auto start = std::chrono::steady_clock::now();
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        misbehave(peer);
        closed = peer.WaitClosed();
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(status, CDeviceBackup::kStatusProtocol);
    EXPECT_FALSE(client.IsCompleted());
    EXPECT_FALSE(client.IsBackuping());
    EXPECT_TRUE(closed);
}

std::string Frame(const std::string& body)
{
    return U32(uint32_t(body.size())) + body;
}

std::string UploadHead(const std::string& path)
{
    plist::Node m = Msg("DLMessageUploadFiles", plist::Node::dict(), plist::Node::real(1));
    return Frame(plist::ToBytes(m, plist::Format::Binary)) + Frame(kUdid) + Frame(path);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DeviceLinkBrokenPeer,
    ::testing::Values(
        BrokenPeer{"ClosesTheConnection", [](Peer& p) { p.Close(); }},
        BrokenPeer{"EmptyFrame", [](Peer& p) { p.SendU32(0); }},
        BrokenPeer{"HugeFrame", [](Peer& p) { p.Send(U32(0xFFFFFFF0u) + "bplist00"); }},
        BrokenPeer{"FrameCutShort", [](Peer& p) { p.Send(U32(100) + "bplist00");
                                                    p.Close(); }},
        BrokenPeer{"NotAPropertyList", [](Peer& p) { p.Send(Frame("this is no property list")); }},
        BrokenPeer{"NotAnArray", [](Peer& p) { p.SendMessage(plist::Node::dict()); }},
        BrokenPeer{"NameNotAString",
                   [](Peer& p) {
                       plist::Node m = plist::Node::array();
                       m.append(plist::Node::integer(7));
                       p.SendMessage(m);
                   }},
        BrokenPeer{"DownloadListNotAnArray", [](Peer& p) { p.SendMessage(Msg("DLMessageDownloadFiles", Str("x"))); }},
        BrokenPeer{"DownloadPathNotAString",
                   [](Peer& p) {
                       plist::Node list = plist::Node::array();
                       list.append(plist::Node::integer(1));
                       p.SendMessage(Msg("DLMessageDownloadFiles", list));
                   }},
        BrokenPeer{"RemoveListOfNumbers",
                   [](Peer& p) {
                       plist::Node list = plist::Node::array();
                       list.append(plist::Node::real(1));
                       p.SendMessage(Msg("DLMessageRemoveItems", list));
                   }},
        BrokenPeer{"MoveTargetNotAString",
                   [](Peer& p) {
                       plist::Node moves = plist::Node::dict();
                       moves.set(Dev("a"), plist::Node::integer(3));
                       p.SendMessage(Msg("DLMessageMoveItems", moves));
                   }},
        BrokenPeer{"FinalMessageNotADictionary",
                   [](Peer& p) { p.SendMessage(Msg("DLMessageProcessMessage", Str("done"))); }},
        BrokenPeer{"FinalMessageWithoutErrorCode",
                   [](Peer& p) { p.SendMessage(Msg("DLMessageProcessMessage", plist::Node::dict())); }},
        BrokenPeer{"NameFrameTooLong",
                   [](Peer& p) {
                       plist::Node m = Msg("DLMessageUploadFiles", plist::Node::dict(), plist::Node::real(1));
                       p.Send(Frame(plist::ToBytes(m, plist::Format::Binary)) + U32(5000) + std::string(5000, 'a'));
                   }},
        BrokenPeer{"BlockOfLengthZero", [](Peer& p) { p.Send(UploadHead(Dev("f")) + U32(0) + '\x0c'); }},
        BrokenPeer{"ClosesInsideABlock",
                   [](Peer& p) { p.Send(UploadHead(Dev("f")) + U32(1000) + '\x0c' + "only a few bytes");
                                          p.Close(); }},
        BrokenPeer{"HugeErrorTextCutShort",
                   [](Peer& p) { p.Send(UploadHead(Dev("f")) + U32(0x7FFFFFFF) + '\x0b' + "error");
                                                 p.Close(); }}),
    [](const ::testing::TestParamInfo<BrokenPeer>& info) { return std::string(info.param.name); });

// Paths that lead out of the backup folder are refused with an error
// reply; the backup goes on, and nothing outside the folder changes.
TEST_F(DeviceLinkClient, RefusesPathsOutsideTheBackupFolder)
{
    TempDir outside;
    WriteFile(outside.path + "/keep", "keep");
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.path.c_str(), In("link").c_str()), 0);
    // A status file that leads elsewhere is neither written through nor believed.
    TempDir elsewhere;
    WriteFile(elsewhere.path + "/status", Finished());
    ASSERT_EQ(::symlink((elsewhere.path + "/status").c_str(), In("Status.plist").c_str()), 0);
    const std::string up = std::string(kUdid) + "/..";
    // Within a name frame, but longer than any local path can be.
    std::string tooLong;
    while (Folder().size() + tooLong.size() + 200 < PATH_MAX)
        tooLong += std::string(199, char('a' + tooLong.size() % 26)) + "/";
    tooLong += std::string(PATH_MAX - Folder().size() - tooLong.size(), 'z');
    ASSERT_LE(Dev(tooLong).size(), 4096u);
    const std::vector<std::string> hostile = {up + "/escape", "/" + outside.path.substr(1) + "/abs",
                                              Dev("link/new"), Dev("a/../../escape2"), Dev("link"),
                                              "../escape3", Dev("a//..//../escape4"), Dev(".//.."),
                                              Dev(std::string(300, 'n')), Dev(tooLong)};
    std::vector<plist::Node> replies;
    Download download;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        for (const std::string& path : hostile) {
            replies.push_back(peer.Upload({{path, "evil"}}, 5));
            replies.push_back(peer.Request(Msg("DLMessageCreateDirectory", Str(path + "/d"))));
            replies.push_back(peer.Request(Msg("DLMessageRemoveItems", Strings({path, Dev("link/keep")}))));
            plist::Node moves = plist::Node::dict();
            moves.set(Dev("link/keep"), Str(Dev("stolen")));
            replies.push_back(peer.Request(Msg("DLMessageMoveItems", moves)));
            plist::Node movesIn = plist::Node::dict();
            movesIn.set(Dev("Info.plist"), Str(path));
            replies.push_back(peer.Request(Msg("DLMessageMoveItems", movesIn)));
            replies.push_back(peer.Request(Msg("DLMessageCopyItem", Str(Dev("Info.plist")), Str(path))));
        }
        peer.DownloadFiles({Dev("link/keep"), up + "/" + std::string(kUdid) + "/Info.plist"}, download);
        replies.push_back(peer.Upload({{Dev("Status.plist"), "overwritten"}}, 100));
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, CDeviceBackup::kStatusNotFinished);
    EXPECT_EQ(ReadFile(elsewhere.path + "/status"), Finished());
    for (size_t i = 0; i < replies.size(); ++i) {
        EXPECT_EQ(replies[i].at(0).stringValue(), "DLMessageStatusResponse") << i;
        EXPECT_NE(replies[i].at(1).integerValue(), 0) << "reply " << i << " accepted a hostile path";
    }
    EXPECT_TRUE(download.files.empty());
    EXPECT_EQ(download.errors.size(), 2u);
    EXPECT_EQ(ReadFile(outside.path + "/keep"), "keep");
    EXPECT_EQ(CountEntries(outside.path), 1);
    EXPECT_EQ(CountEntries(dest.path), 1) << "only the backup folder beside it";
    EXPECT_FALSE(Exists(Folder() + "/stolen"));
}

// Every line the backup logs, debug lines included, from any thread.
struct LogCapture {
    static std::mutex mutex;
    static QStringList* lines;
    QStringList captured;
    QtMessageHandler previous;
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("rr.device.backup.debug=true"));
        std::lock_guard<std::mutex> lock(mutex);
        lines = &captured;
        previous = qInstallMessageHandler(Collect);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        std::lock_guard<std::mutex> lock(mutex);
        lines = nullptr;
    }
    QStringList Lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return captured;
    }
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (lines)
            lines->append(text);
    }
};
std::mutex LogCapture::mutex;
QStringList* LogCapture::lines = nullptr;

// The device's identifier and the paths of its files never reach the log,
// neither from the host's own lines nor from what the device sends.
TEST_F(DeviceLinkClient, LogsNeitherTheDeviceIdentifierNorPaths)
{
    LogCapture log;
    const std::string devicePath = "/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG";
    const std::string errorText = "Cannot read " + devicePath + " of " + kUdid;
    plist::Node errorReply;
    Download download;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        // A file that the device cannot read: its first block is an error.
        peer.Send(UploadHead(Dev("DCIM/IMG_0001.JPG")) + U32(uint32_t(errorText.size()) + 1) + '\x0b'
                  + errorText + U32(0));
        errorReply = peer.ReceiveMessage();
        peer.DownloadFiles({Dev("DCIM/missing.JPG"), Dev("../DCIM")}, download);
        peer.Request(Msg("DLMessageRemoveItems", Strings({Dev(std::string(300, 'x'))})));
        peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        EXPECT_TRUE(peer.Finish(0));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errorReply.at(0).stringValue(), "DLMessageStatusResponse");
    EXPECT_EQ(download.errors.size(), 2u);
    const QStringList lines = log.Lines();
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QString::fromStdString(kUdid))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("DCIM"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromStdString(dest.path))) << line.toStdString();
    }
}

TEST_F(DeviceLinkClient, StopEndsAWaitingBackupPromptly)
{
    am_device* device = AttachScripted([](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        peer.WaitClosed(20000); // the device stays silent
    });
    ASSERT_TRUE(client.BackupStart(device, dest.path.c_str()));
    EXPECT_FALSE(client.BackupStart(device, dest.path.c_str())) << "a second start while running";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.BackupStop();
    EXPECT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }, 3000));
    EXPECT_EQ(client.LastStatus(), CDeviceBackup::kStatusStopped);
    EXPECT_FALSE(client.IsCompleted());
}

// The destructor stops a running backup and waits for its worker: when it
// returns, the worker has ended and made its last report.
TEST_F(DeviceLinkClient, DestructionWaitsForTheWorker)
{
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    {
        CDeviceBackup running;
        running.SetProgressObserver([&](bool finished, double, int) {
            if (finished)
                ended = true;
        });
        am_device* device = AttachScripted([&](Peer& peer) {
            if (peer.Handshake())
                started = true;
            peer.WaitClosed(20000);
        });
        ASSERT_TRUE(running.BackupStart(device, dest.path.c_str()));
        ASSERT_TRUE(WaitUntilDone([&] { return !started.load(); }, 5000));
        EXPECT_FALSE(ended.load());
    }
    EXPECT_TRUE(ended.load());
}

TEST_F(DeviceLinkClient, HandshakeFailuresEndBeforeAnyFolderIsMade)
{
    const std::vector<Script> scripts = {
        [](Peer& p) { // not ready after the version reply
            plist::Node offer = Msg("DLMessageVersionExchange", plist::Node::unsignedInteger(400));
            offer.append(plist::Node::unsignedInteger(0));
            p.SendMessage(offer);
            p.ReceiveMessage();
            p.SendMessage(Msg("DLMessageProcessMessage", plist::Node::dict()));
            p.WaitClosed();
        },
        [](Peer& p) { // Hello refused
            plist::Node offer = Msg("DLMessageVersionExchange", plist::Node::unsignedInteger(400));
            offer.append(plist::Node::unsignedInteger(0));
            p.SendMessage(offer);
            p.ReceiveMessage();
            p.SendMessage(Msg("DLMessageDeviceReady"));
            p.ReceiveMessage();
            plist::Node no = plist::Node::dict();
            no.set("ErrorCode", plist::Node::unsignedInteger(1));
            p.SendMessage(Msg("DLMessageProcessMessage", no));
            p.WaitClosed();
        },
    };
    for (const Script& script : scripts) {
        fakedevice::Reset();
        EXPECT_EQ(Run(script), CDeviceBackup::kStatusProtocol);
        EXPECT_FALSE(Exists(Folder()));
    }
    fakedevice::Reset();
    EXPECT_EQ(Run([](Peer&) {}, [](fakedevice::DeviceScript& d) { d.paired = false; }),
              CDeviceBackup::kStatusConnectFailed);
    EXPECT_FALSE(client.BackupStart(nullptr, dest.path.c_str()));
    EXPECT_FALSE(client.BackupStart(reinterpret_cast<void*>(1), nullptr));
}

} // namespace
