// The DeviceLink backup client against a scripted device: the handshake,
// uploads and downloads, every file request, the outcome of the final
// message, and the backup ending in order on a broken or hostile peer.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace scripted;

namespace {

class DeviceLinkClient : public ::testing::Test {
protected:
    void SetUp() override { fakedevice::Reset(); }

    // Runs one backup of a device that follows `script`; returns its status.
    // The script may use `device`.
    int Run(Script script, const std::function<void(fakedevice::DeviceScript&)>& tweak = {})
    {
        device = AttachScripted(std::move(script), tweak);
        EXPECT_TRUE(client.BackupStart(device, dest.path.c_str()));
        EXPECT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }));
        return client.LastStatus();
    }
    std::string Folder() const { return dest.path + "/" + kUdid; }
    std::string In(const std::string& relative) const { return Folder() + "/" + relative; }

    TempDir dest;
    CDeviceBackup client;
    std::atomic<am_device*> device{nullptr};
};

// The calls of one kind the client made, without the call's name.
std::vector<std::string> CallsOf(const std::string& call)
{
    std::vector<std::string> found;
    for (const std::string& c : fakedevice::Calls()) {
        if (c.compare(0, call.size() + 1, call + " ") == 0)
            found.push_back(c.substr(call.size() + 1));
    }
    return found;
}

// A device's backup of nothing but its Status.plist.
void FinishedBackup(Peer& peer, int64_t errorCode = 0)
{
    peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
    peer.Finish(errorCode);
    peer.WaitClosed();
}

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
    EXPECT_EQ(again.dataBlocks.count(Dev("empty")), 0u) << "an empty file goes as its end block alone";
    EXPECT_EQ(again.errors.count(Dev("missing")), 1u);

    // Info.plist, as the backup list reads it.
    const plist::Node info = plist::FromFile(In("Info.plist"));
    EXPECT_EQ(info.stringAt("Device Name").value_or(""), "Test iPhone");
    EXPECT_EQ(info.stringAt("Product Version").value_or(""), "14.4");
    EXPECT_EQ(info.stringAt("Unique Identifier").value_or(""), QString::fromLatin1(kUdid).toUpper().toStdString());
    EXPECT_EQ(info.stringAt("Target Identifier").value_or(""), kUdid);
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

    // Nothing of the computer's is purged, and the device hears so.
    EXPECT_EQ(purge.at(1).integerValue(), -1);
    EXPECT_EQ(purge.at(2).stringValue(), "Operation not supported");
    EXPECT_TRUE(purge.at(3).isDict());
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

// Generator of the fixture for the partial-file fault: what an interrupted
// run of the host leaves in its backup folder (new files it was writing,
// beside their targets), with look-alikes of other makers, inside the
// folder and out, that are no such files.
struct LeftByAnInterruptedRun {
    explicit LeftByAnInterruptedRun(const std::string& folder, const std::string& outside)
    {
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(::mkdir((folder + "/ab").c_str(), 0700), 0);
        for (const char* name : {".partial-4242-0", "ab/.partial-4242-17", "ab/.partial-1-2"})
            WriteFile(folder + "/" + name, "half a file");
        for (const char* name : {".partial-notes", "ab/.partial-12", "ab/ab12.partial-1-2", "ab/ab12"})
            WriteFile(folder + "/" + name, "kept");
        EXPECT_EQ(::mkdir((folder + "/.partial-5-5").c_str(), 0700), 0);
        WriteFile(outside + "/.partial-3-3", "outside");
        EXPECT_EQ(::symlink((outside + "/.partial-3-3").c_str(), (folder + "/.partial-9-9").c_str()), 0);
        EXPECT_EQ(::symlink(outside.c_str(), (folder + "/elsewhere").c_str()), 0);
    }
    const std::vector<std::string> removed = {".partial-4242-0", "ab/.partial-4242-17", "ab/.partial-1-2"};
    const std::vector<std::string> kept = {".partial-notes", "ab/.partial-12", "ab/ab12.partial-1-2", "ab/ab12",
                                           ".partial-5-5", ".partial-9-9"};
};

// The new files an interrupted run left are removed when the next backup
// starts, and nothing else is; a new file of the host's is never listed.
TEST_F(DeviceLinkClient, RemovesPartialFilesOfAnInterruptedRunAndNeverListsThem)
{
    TempDir outside;
    const LeftByAnInterruptedRun left(Folder(), outside.path);
    std::vector<std::string> afterStart;
    plist::Node rootListing, abListing;
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        for (const std::string& name : left.removed) {
            if (Exists(In(name)))
                afterStart.push_back(name);
        }
        // A new file of the host's under way, as another run would have it.
        WriteFile(In("ab/.partial-777-3"), "being written");
        rootListing = peer.Request(Msg("DLContentsOfDirectory", Str(kUdid)));
        abListing = peer.Request(Msg("DLContentsOfDirectory", Str(Dev("ab"))));
        FinishedBackup(peer);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(afterStart.empty()) << afterStart.front();
    for (const std::string& name : left.kept)
        EXPECT_TRUE(Exists(In(name))) << name;
    EXPECT_EQ(ReadFile(outside.path + "/.partial-3-3"), "outside");
    ASSERT_TRUE(rootListing.at(3).isDict());
    ASSERT_TRUE(abListing.at(3).isDict());
    EXPECT_TRUE(rootListing.at(3).find(".partial-notes"));
    EXPECT_TRUE(abListing.at(3).find("ab12"));
    for (const char* name : {".partial-4242-0", ".partial-5-5", ".partial-9-9"})
        EXPECT_FALSE(rootListing.at(3).find(name)) << name;
    for (const char* name : {".partial-777-3", ".partial-4242-17"})
        EXPECT_FALSE(abListing.at(3).find(name)) << name;
}

// How the device ends the backup decides the outcome.
struct Ending {
    const char* name;
    bool writeStatus;     // the device sends a "finished" Status.plist
    int64_t errorCode;    // -1: no final message, only a disconnect
    const char* description;
    int expected;
    Script before = nullptr; // the device's last requests before it ends
};

class DeviceLinkEnding : public DeviceLinkClient, public ::testing::WithParamInterface<Ending> {};

TEST_P(DeviceLinkEnding, GivesTheStatus)
{
    const Ending e = GetParam();
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        if (e.writeStatus)
            peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
        if (e.before)
            e.before(peer);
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
                      Ending{"ErrorCodeBeyondInt", true, 4294967296, "", -1},
                      // The result of the last moves or removes stands when
                      // the device disconnects after them.
                      Ending{"MovesThenDisconnect", true, -1, "", 0,
                             [](Peer& p) {
                                 p.Upload({{Dev("part"), "p"}}, 90);
                                 p.Request(Msg("DLMessageMoveItems", plist::Node::dict().set(Dev("part"), Str(Dev("whole")))));
                             }},
                      Ending{"RemovesThenDisconnect", true, -1, "", 0,
                             [](Peer& p) { p.Request(Msg("DLMessageRemoveItems", Strings({Dev("gone")}))); }},
                      Ending{"FailedMoveThenDisconnect", true, -1, "", -6,
                             [](Peer& p) {
                                 p.Request(Msg("DLMessageMoveItems", plist::Node::dict().set(Dev("none"), Str(Dev("x")))));
                             }}),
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
    std::chrono::steady_clock::duration untilClosed{};
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        misbehave(peer);
        const auto misbehaved = std::chrono::steady_clock::now();
        closed = peer.WaitClosed();
        untilClosed = std::chrono::steady_clock::now() - misbehaved;
    });
    EXPECT_LT(untilClosed, std::chrono::seconds(10));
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

// Info.plist takes the identities from the lockdown keys that hold them,
// a new GUID for each backup and the upper-case identifier.
TEST_F(DeviceLinkClient, InfoPlistHoldsTheDeviceIdentities)
{
    std::vector<plist::Node> infos;
    for (int backup = 0; backup < 2; ++backup) {
        fakedevice::Reset();
        EXPECT_EQ(Run([](Peer& peer) {
            ASSERT_TRUE(peer.Handshake());
            FinishedBackup(peer);
        }, [](fakedevice::DeviceScript& d) {
            d.values["IntegratedCircuitCardIdentity"] = plist::Node::string("89014104279000000001");
            d.values["InternationalMobileEquipmentIdentity"] = plist::Node::string("352000000000001");
            d.values["MobileEquipmentIdentifier"] = plist::Node::string("35200000000000");
            d.values["PhoneNumber"] = plist::Node::string("+1 555 0100");
            // Keys no device has: not what Info.plist is made of.
            d.values["ICCID"] = plist::Node::string("wrong");
            d.values["IMEI"] = plist::Node::string("wrong");
        }), 0);
        infos.push_back(plist::FromFile(In("Info.plist")));
    }
    const plist::Node& info = infos[0];
    EXPECT_EQ(info.stringAt("ICCID").value_or(""), "89014104279000000001");
    EXPECT_EQ(info.stringAt("IMEI").value_or(""), "352000000000001");
    EXPECT_EQ(info.stringAt("MEID").value_or(""), "35200000000000");
    EXPECT_EQ(info.stringAt("Phone Number").value_or(""), "+1 555 0100");
    EXPECT_EQ(info.stringAt("Display Name").value_or(""), "Test iPhone");
    EXPECT_EQ(info.stringAt("Device Name").value_or(""), "Test iPhone");
    const QString guid = QString::fromStdString(info.stringAt("GUID").value_or(""));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(guid).hasMatch())
        << guid.toStdString();
    EXPECT_NE(infos[1].stringAt("GUID"), info.stringAt("GUID"));
    EXPECT_EQ(info.stringAt("Unique Identifier").value_or(""), QString::fromLatin1(kUdid).toUpper().toStdString());
    for (const char* key : {"Build Version", "Last Backup Date", "Product Type", "Product Version", "Serial Number",
                            "Target Identifier", "Target Type", "UniqueDeviceID", "iTunes Files", "iTunes Settings",
                            "iTunes Version"})
        EXPECT_TRUE(info.find(key)) << key;
}

// The backup service is started with the pairing's escrow bag; a device
// that cannot use it, or a pairing without one, gets a plain start.
struct EscrowCase {
    const char* name;
    int result; // of the start with the bag
    std::vector<std::string> starts;
};

class DeviceLinkEscrow : public DeviceLinkClient, public ::testing::WithParamInterface<EscrowCase> {};

TEST_P(DeviceLinkEscrow, StartsTheServiceWithTheEscrowBag)
{
    const EscrowCase c = GetParam();
    EXPECT_EQ(Run([](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        FinishedBackup(peer);
    }, [&](fakedevice::DeviceScript& d) { d.escrowBagResult = c.result; }), 0);
    std::vector<std::string> starts;
    for (const std::string& start : CallsOf("AMDeviceSecureStartService")) {
        if (start.compare(0, 23, "com.apple.mobilebackup2") == 0)
            starts.push_back(start);
    }
    EXPECT_EQ(starts, c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, DeviceLinkEscrow,
    ::testing::Values(EscrowCase{"WithTheBag", kAMDSuccess, {"com.apple.mobilebackup2 +EscrowBag"}},
                      EscrowCase{"NotUnlockedSinceStart", kAMDEscrowLockedError,
                                 {"com.apple.mobilebackup2 +EscrowBag", "com.apple.mobilebackup2"}},
                      EscrowCase{"PairingWithoutBag", kAMDMissingEscrowBagError,
                                 {"com.apple.mobilebackup2 +EscrowBag", "com.apple.mobilebackup2"}}),
    [](const ::testing::TestParamInfo<EscrowCase>& info) { return std::string(info.param.name); });

// A device that says it will encrypt is refused before anything is asked of
// it: no backup service, no folder.
struct EncryptCase {
    const char* name;
    plist::Node value; // WillEncrypt; null: the device does not say
    bool refused;
};

class DeviceLinkEncryption : public DeviceLinkClient, public ::testing::WithParamInterface<EncryptCase> {};

TEST_P(DeviceLinkEncryption, IsKnownBeforeTheBackup)
{
    const EncryptCase c = GetParam();
    const int status = Run([](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        FinishedBackup(peer);
    }, [&](fakedevice::DeviceScript& d) {
        if (!c.value.isNull())
            d.domainValues["com.apple.mobile.backup"]["WillEncrypt"] = c.value;
    });
    EXPECT_EQ(status, c.refused ? CDeviceBackup::kStatusEncrypted : 0);
    bool serviceStarted = false;
    for (const std::string& start : CallsOf("AMDeviceSecureStartService"))
        serviceStarted = serviceStarted || start.compare(0, 23, "com.apple.mobilebackup2") == 0;
    EXPECT_EQ(serviceStarted, !c.refused);
    EXPECT_EQ(Exists(Folder()), !c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    WillEncrypt, DeviceLinkEncryption,
    ::testing::Values(EncryptCase{"True", plist::Node::boolean(true), true},
                      EncryptCase{"One", plist::Node::unsignedInteger(1), true},
                      EncryptCase{"False", plist::Node::boolean(false), false},
                      EncryptCase{"NotSaid", plist::Node(), false}),
    [](const ::testing::TestParamInfo<EncryptCase>& info) { return std::string(info.param.name); });

// What the device tells after the backup request: its passcode prompt,
// shown and gone, and a cancel on the device.
struct NotificationCase {
    const char* name;
    bool dismissed;    // the user enters the passcode
    bool cancel;       // the user cancels the backup on the device instead
    int64_t errorCode; // the device's final ErrorCode
    int expected;
};

class DeviceLinkNotifications : public DeviceLinkClient, public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(DeviceLinkNotifications, FollowTheDevice)
{
    const NotificationCase c = GetParam();
    bool promptSeen = false, promptGone = false;
    std::chrono::steady_clock::duration untilClosed{};
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        EXPECT_TRUE(fakedevice::RelayNotification(device, "com.apple.LocalAuthentication.ui.presented"));
        promptSeen = WaitUntilDone([&] { return !client.IsAwaitingPasscode(); }, 5000);
        if (c.cancel) {
            const auto cancelled = std::chrono::steady_clock::now();
            EXPECT_TRUE(fakedevice::RelayNotification(device, "com.apple.itunes-client.syncCancelRequest"));
            EXPECT_TRUE(peer.WaitClosed());
            untilClosed = std::chrono::steady_clock::now() - cancelled;
            return;
        }
        if (c.dismissed) {
            EXPECT_TRUE(fakedevice::RelayNotification(device, "com.apple.LocalAuthentication.ui.dismissed"));
            promptGone = WaitUntilDone([&] { return client.IsAwaitingPasscode(); }, 5000);
        }
        FinishedBackup(peer, c.errorCode);
    });
    EXPECT_TRUE(promptSeen);
    EXPECT_EQ(promptGone, c.dismissed);
    EXPECT_EQ(status, c.expected);
    EXPECT_FALSE(client.IsAwaitingPasscode()) << "a backup that has ended asks for nothing";
    EXPECT_LT(untilClosed, std::chrono::seconds(5)) << "a cancel on the device ends the backup at once";
}

INSTANTIATE_TEST_SUITE_P(
    Passcode, DeviceLinkNotifications,
    ::testing::Values(NotificationCase{"Entered", true, false, 0, 0},
                      NotificationCase{"NotEntered", false, false, 208, CDeviceBackup::kDeviceErrorPasscodeNotEntered},
                      NotificationCase{"CancelledOnDevice", false, true, 0, CDeviceBackup::kStatusCancelledOnDevice}),
    [](const ::testing::TestParamInfo<NotificationCase>& info) { return std::string(info.param.name); });

// The sync lock around the backup, and a backup all the same when the
// device refuses it. A lock another program holds is tried as
// libimobiledevice's backup tool tries it: 50 times, 200 ms apart. Only the
// lock file is ever opened other than read only.
struct SyncLockCase {
    const char* name;
    int openResult, lockResult;
    size_t freedAfter; // tries refused before the device grants it (0: never)
    std::vector<std::string> posted;
    std::vector<std::string> locks;
};

// `tries` tries of the lock, then its release when the last one got it.
std::vector<std::string> LockCalls(size_t tries, bool granted)
{
    std::vector<std::string> calls(tries, "1");
    if (granted)
        calls.push_back("0");
    return calls;
}

class DeviceLinkSyncLock : public DeviceLinkClient, public ::testing::WithParamInterface<SyncLockCase> {};

TEST_P(DeviceLinkSyncLock, IsHeldWhenTheDeviceGrantsIt)
{
    const SyncLockCase c = GetParam();
    std::vector<unsigned> waits;
    client.SetRetryWait([&](unsigned ms) {
        waits.push_back(ms);
        if (waits.size() == c.freedAfter)
            fakedevice::Update(device, [](fakedevice::DeviceScript& d) { d.syncLockResult = kAFCSuccess; });
    });
    EXPECT_EQ(Run([](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        FinishedBackup(peer);
    }, [&](fakedevice::DeviceScript& d) {
        d.syncLockOpenResult = c.openResult;
        d.syncLockResult = c.lockResult;
        d.files["/iTunes_Control/iTunes/iTunesPrefs"] = "prefs";
    }), 0);
    std::vector<std::string> posted;
    for (const std::string& name : CallsOf("AMDPostNotification"))
        posted.push_back(name.substr(name.rfind('.') + 1));
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(CallsOf("AFCFileRefLock"), c.locks);
    const size_t tries = size_t(std::count(c.locks.begin(), c.locks.end(), "1"));
    EXPECT_EQ(waits, std::vector<unsigned>(tries ? tries - 1 : 0, 200)) << "a wait of 200 ms between tries";
    for (const std::string& open : CallsOf("AFCFileRefOpen"))
        EXPECT_TRUE(open.size() > 2 && (open.substr(open.size() - 2) == " 2" || open == std::string(kAFCSyncLockPath) + " 256"))
            << open;
    const std::vector<std::string> observed = CallsOf("AMDObserveNotification");
    for (const char* name : {"com.apple.LocalAuthentication.ui.presented", "com.apple.LocalAuthentication.ui.dismissed",
                             "com.apple.itunes-client.syncCancelRequest"})
        EXPECT_NE(std::find(observed.begin(), observed.end(), name), observed.end()) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Lock, DeviceLinkSyncLock,
    ::testing::Values(SyncLockCase{"Granted", kAFCSuccess, kAFCSuccess, 0,
                                   {"syncWillStart", "syncLockRequest", "syncDidStart", "syncDidFinish"},
                                   LockCalls(1, true)},
                      SyncLockCase{"FileRefused", kAFCPermissionDeniedError, kAFCSuccess, 0, {"syncWillStart"}, {}},
                      SyncLockCase{"FreedAfterSixSeconds", kAFCSuccess, kAFCWouldBlockError, 30,
                                   {"syncWillStart", "syncLockRequest", "syncDidStart", "syncDidFinish"},
                                   LockCalls(31, true)},
                      SyncLockCase{"HeldElsewhere", kAFCSuccess, kAFCWouldBlockError, 0,
                                   {"syncWillStart", "syncLockRequest"}, LockCalls(50, false)},
                      SyncLockCase{"LockRefused", kAFCSuccess, kAFCPermissionDeniedError, 0,
                                   {"syncWillStart", "syncLockRequest"}, LockCalls(1, false)}),
    [](const ::testing::TestParamInfo<SyncLockCase>& info) { return std::string(info.param.name); });

// A stop while the lock is tried is seen at the next try, before the
// backup folder is touched.
TEST_F(DeviceLinkClient, StopWhileTheSyncLockIsTriedEndsAtOnce)
{
    device = AttachScripted([](Peer& peer) {
        peer.Handshake(); // the backup request never comes
        peer.WaitClosed(20000);
    }, [](fakedevice::DeviceScript& d) { d.syncLockResult = kAFCWouldBlockError; });
    ASSERT_TRUE(client.BackupStart(device, dest.path.c_str()));
    ASSERT_TRUE(WaitUntilDone([] { return CallsOf("AFCFileRefLock").size() < 2; }, 20000));
    const auto stop = std::chrono::steady_clock::now();
    client.BackupStop();
    ASSERT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }, 20000));
    EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(2));
    EXPECT_EQ(client.LastStatus(), CDeviceBackup::kStatusStopped);
    EXPECT_FALSE(Exists(Folder()));
}

// The overall progress comes with every message that carries it (index 3
// of downloads, moves and removes, index 2 of uploads). An upload's figure
// counts once its files are received, 0 as well; elsewhere 0 is no figure.
TEST_F(DeviceLinkClient, ProgressFollowsEveryMessageThatCarriesIt)
{
    // An upload's file by its figure: each is there when the figure comes.
    const std::map<double, std::string> uploaded = {{20, "a"}, {0, "z"}, {100, "Status.plist"}};
    std::mutex mutex;
    std::vector<double> seen;
    std::vector<double> beforeItsFiles;
    client.SetProgressObserver([&](bool finished, double progress, int) {
        std::lock_guard<std::mutex> lock(mutex);
        if (finished)
            return;
        seen.push_back(progress);
        const auto file = uploaded.find(progress);
        if (file != uploaded.end() && !Exists(In(file->second)))
            beforeItsFiles.push_back(progress);
    });
    auto withProgress = [](plist::Node message, double progress) {
        if (message.size() < 3)
            message.append(plist::Node::dict());
        message.append(plist::Node::real(progress));
        return message;
    };
    double afterZero = -1;
    EXPECT_EQ(Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        Download none;
        peer.DownloadFiles({Dev("Status.plist")}, none, plist::Node::real(10));
        peer.Upload({{Dev("a"), "a"}}, 20);
        peer.Request(withProgress(Msg("DLMessageMoveItems", plist::Node::dict().set(Dev("a"), Str(Dev("b")))), 30));
        peer.Upload({{Dev("z"), "z"}}, 0);
        peer.Request(withProgress(Msg("DLMessageRemoveFiles", Strings({Dev("b")})), 45));
        peer.Request(withProgress(Msg("DLMessageRemoveItems", Strings({Dev("c")})), 0));
        afterZero = client.GetBackupProgress();
        FinishedBackup(peer);
    }), 0);
    EXPECT_EQ(seen, (std::vector<double>{10, 20, 30, 0, 45, 100}));
    EXPECT_TRUE(beforeItsFiles.empty()) << "an upload's progress came before its files";
    EXPECT_EQ(afterZero, 45) << "a remove's 0 is no figure";
    EXPECT_DOUBLE_EQ(client.GetBackupProgress(), 100);
}

// A clock of the test's own that stands still but for the device's pauses,
// so that pauses of minutes take none. It counts the client's looks at it:
// a pause begins once the client waits, and ends once the client has seen
// it, however slowly either side runs.
struct PausingClock {
    std::atomic<uint64_t> now{1000000};
    std::atomic<uint64_t> reads{0};
    WaitClock Clock()
    {
        return [this] {
            ++reads;
            return now.load();
        };
    }
    // Once the client has read all it was sent, it reads the clock at most
    // three times on its way into its next wait (the end of its last
    // receive, the time of the last message, the start of the next receive);
    // every later read is that wait looking at the clock, once a receive
    // slice. So four reads after the drain, the client waits.
    void WaitUntilWaiting(Peer& peer)
    {
        ASSERT_TRUE(peer.WaitDrained());
        const uint64_t drained = reads.load();
        ASSERT_TRUE(WaitUntilDone([&] { return reads.load() < drained + 4; }, 20000));
    }
    // The device is silent for `ms` while the client waits. Two reads after
    // the jump the client has judged the pause (the receive's own wait, then
    // the wait between messages), unless it has hung up over it.
    void Pause(Peer& peer, uint64_t ms, const std::function<bool()>& hungUp)
    {
        WaitUntilWaiting(peer);
        now += ms;
        const uint64_t jumped = reads.load();
        ASSERT_TRUE(WaitUntilDone([&] { return reads.load() < jumped + 2 && !hungUp(); }, 20000));
    }
};

// Runs the device's side of the backup service as `script` does, keeping
// its end of the connection in `end`.
void KeepDeviceEnd(fakedevice::DeviceScript& d, std::atomic<int>& end)
{
    const fakedevice::ServiceHandler serve = d.services["com.apple.mobilebackup2"];
    d.services["com.apple.mobilebackup2"] = [serve, &end](int fd) {
        end = fd;
        serve(fd);
    };
}

// The client has closed its end of the connection (nothing is read).
bool HungUp(int deviceEnd)
{
    pollfd p{deviceEnd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// A phone with a large library pauses for minutes before its first request,
// between files and inside them: a pause up to the limit between messages
// is no failure, anywhere, and a longer one ends the backup.
struct PauseCase {
    const char* name;
    enum { BeforeFirstRequest, BetweenFiles, MidBlock } where;
    uint64_t ms;
    int expected;
};

class DeviceLinkPause : public DeviceLinkClient, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(DeviceLinkPause, IsWaitedFor)
{
    const PauseCase c = GetParam();
    PausingClock clock;
    client.SetWaitClock(clock.Clock());
    const std::string big(200000, 'x');
    plist::Node uploaded;
    std::atomic<int> deviceEnd{-1};
    const auto hungUp = [&] { return HungUp(deviceEnd); };
    const auto start = std::chrono::steady_clock::now();
    const int status = Run([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        if (c.where == PauseCase::BeforeFirstRequest)
            clock.Pause(peer, c.ms, hungUp);
        peer.pause = [&](size_t file, bool midBlock) {
            if (file == 1 && midBlock == (c.where == PauseCase::MidBlock) && c.where != PauseCase::BeforeFirstRequest)
                clock.Pause(peer, c.ms, hungUp);
        };
        uploaded = peer.Upload({{Dev("first"), big}, {Dev("second"), big}}, 50);
        peer.pause = nullptr;
        FinishedBackup(peer);
    }, [&](fakedevice::DeviceScript& d) { KeepDeviceEnd(d, deviceEnd); });
    EXPECT_EQ(status, c.expected);
    if (c.expected == 0) {
        EXPECT_EQ(uploaded.at(1).integerValue(), 0);
        EXPECT_EQ(ReadFile(In("second")), big);
    }
    // The shortest pause is a minute of the client's clock, none of the wall's.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

constexpr uint64_t kMinute = 60 * 1000;

INSTANTIATE_TEST_SUITE_P(
    Pauses, DeviceLinkPause,
    ::testing::Values(PauseCase{"TwentyMinutesBeforeTheFirstRequest", PauseCase::BeforeFirstRequest, 20 * kMinute, 0},
                      PauseCase{"TwoMinutesBetweenFiles", PauseCase::BetweenFiles, 2 * kMinute, 0},
                      PauseCase{"SixtyOneSecondsInsideABlock", PauseCase::MidBlock, 61000, 0},
                      PauseCase{"HalfAnHourBeforeTheFirstRequest", PauseCase::BeforeFirstRequest, 31 * kMinute,
                                CDeviceBackup::kStatusProtocol},
                      PauseCase{"HalfAnHourBetweenFiles", PauseCase::BetweenFiles, 31 * kMinute,
                                CDeviceBackup::kStatusProtocol},
                      PauseCase{"HalfAnHourInsideABlock", PauseCase::MidBlock, 31 * kMinute,
                                CDeviceBackup::kStatusProtocol}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// A stop asked for while the device pauses inside a file is seen within a
// second: the client has closed the connection by then.
TEST_F(DeviceLinkClient, StopIsSeenDuringAPauseInsideAFile)
{
    PausingClock clock;
    client.SetWaitClock(clock.Clock());
    std::atomic<bool> pausing{false}, closed{false};
    std::chrono::steady_clock::time_point closedAt;
    device = AttachScripted([&](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        peer.pause = [&](size_t, bool midBlock) {
            if (!midBlock)
                return;
            clock.WaitUntilWaiting(peer);
            pausing = true;
            if (peer.WaitClosed(20000)) {
                closedAt = std::chrono::steady_clock::now();
                closed = true;
            }
        };
        peer.Upload({{Dev("file"), std::string(1000, 'f')}}, 10);
    });
    ASSERT_TRUE(client.BackupStart(device, dest.path.c_str()));
    ASSERT_TRUE(WaitUntilDone([&] { return !pausing.load(); }, 20000));
    const auto stop = std::chrono::steady_clock::now();
    client.BackupStop();
    ASSERT_TRUE(WaitUntilDone([&] { return !closed.load(); }, 20000));
    EXPECT_LT(closedAt - stop, std::chrono::seconds(1));
    EXPECT_TRUE(WaitUntilDone([this] { return client.IsBackuping(); }, 20000));
    EXPECT_EQ(client.LastStatus(), CDeviceBackup::kStatusStopped);
}

} // namespace
