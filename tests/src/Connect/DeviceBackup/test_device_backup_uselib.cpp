// The program's backup engine: where the backup goes (the program's own
// folder; the user's backup untouched, a parked one put back), and an
// outcome that never outlives its backup or claims a failure as success.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackupUseLib.h"
#include "tests/fixture/BackupFixture.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <sys/stat.h>

using namespace scripted;

namespace {

// A device that backs up one file and ends with `errorCode`.
Script OneFileBackup(int64_t errorCode, bool encrypted = false)
{
    return [errorCode, encrypted](Peer& peer) {
        ASSERT_TRUE(peer.Handshake());
        plist::Node manifest = plist::Node::dict();
        manifest.set("IsEncrypted", plist::Node::boolean(encrypted));
        peer.Upload({{Dev("Manifest.plist"), plist::ToBytes(manifest, plist::Format::Binary)},
                     {Dev("Status.plist"), Finished()}},
                    100);
        peer.Finish(errorCode);
        peer.WaitClosed();
    };
}

class DeviceBackupUseLib : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakedevice::Reset();
        ::setenv("HOME", home.path.c_str(), 1);
        base = home.path + "/Library/Application Support/MobileSync/Backup/";
    }
    void Finish(CDeviceBackupUseLib& engine)
    {
        ASSERT_TRUE(WaitUntilDone([&] { return engine.IsBackuping(); }));
    }

    TempDir home;
    std::string base;
};

// Start-up and end cases of the folders around a backup.
struct FolderCase {
    const char* name;
    bool userFolder;     // the user's own <UDID> backup exists
    bool parkedFolder;   // an earlier run left <UDID>_user
    bool programFolder;  // Pelmora_<UDID> from an earlier backup
    int64_t errorCode;   // the device's final ErrorCode
};

class DeviceBackupFolders : public DeviceBackupUseLib, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(DeviceBackupFolders, BackUpIntoTheProgramFolderOnly)
{
    const FolderCase c = GetParam();
    const std::string user = base + kUdid, parked = user + "_user", program = base + "Pelmora_" + kUdid;
    // A new file of the program's, as an interrupted run leaves it; only
    // the program's own folder is cleared of it.
    const char* const partial = "/.partial-4242-0";
    std::string error;
    if (c.userFolder) {
        ASSERT_TRUE(fixture::WriteSampleBackup(user, fixture::Layout::TwoLevel, &error)) << error;
        WriteFile(user + partial, "the user's");
    }
    if (c.parkedFolder) {
        ASSERT_TRUE(fixture::WriteSampleBackup(parked, fixture::Layout::Flat, &error)) << error;
        WriteFile(parked + partial, "the user's");
    }
    if (c.programFolder) {
        ASSERT_TRUE(fixture::WriteSampleBackup(program, fixture::Layout::Flat, &error)) << error;
        WriteFile(program + "/Status.plist", "stale");
        WriteFile(program + partial, "half a file");
    }
    const auto userBefore = fixture::HashFolder(user);
    const auto parkedBefore = fixture::HashFolder(parked);

    CDeviceBackupUseLib engine;
    am_device* device = AttachScripted(OneFileBackup(c.errorCode));
    ASSERT_TRUE(engine.BackupStart(device, kUdid));
    EXPECT_EQ(std::string(engine.GetBackup()), program);
    Finish(engine);
    EXPECT_EQ(engine.IsCompleted(), c.errorCode == 0);

    // The user's backup is as it was; a parked one is back in its place
    // unless that place was taken.
    if (c.userFolder) {
        EXPECT_EQ(fixture::HashFolder(user), userBefore);
        EXPECT_EQ(fixture::HashFolder(parked), parkedBefore);
    } else if (c.parkedFolder) {
        EXPECT_EQ(fixture::HashFolder(user), parkedBefore);
        EXPECT_FALSE(Exists(parked));
    } else {
        EXPECT_FALSE(Exists(user));
    }
    EXPECT_TRUE(Exists(program + "/Info.plist"));
    EXPECT_EQ(ReadFile(program + "/Status.plist"), Finished());
    EXPECT_FALSE(Exists(program + partial));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceBackupFolders,
    ::testing::Values(FolderCase{"NothingThere", false, false, false, 0},
                      FolderCase{"UserBackup", true, false, false, 0},
                      FolderCase{"UserBackupFailedBackup", true, false, false, 105},
                      FolderCase{"EarlierProgramBackup", false, false, true, 0},
                      FolderCase{"ParkedOnly", false, true, false, 0},
                      FolderCase{"ParkedOnlyFailedBackup", false, true, false, 105},
                      FolderCase{"ParkedAndUser", true, true, true, 0}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceBackupUseLib, OutcomeBelongsToItsOwnBackup)
{
    CDeviceBackupUseLib engine;
    EXPECT_FALSE(engine.BackupStop());
    EXPECT_FALSE(engine.BackupPause());
    EXPECT_FALSE(engine.BackupResume());
    EXPECT_STREQ(engine.GetBackup(), "");

    // A failed backup is finished but not completed.
    am_device* device = AttachScripted(OneFileBackup(105));
    ASSERT_TRUE(engine.BackupStart(device, kUdid));
    Finish(engine);
    EXPECT_FALSE(engine.IsCompleted());
    EXPECT_NE(engine.Status(), 0);
    EXPECT_DOUBLE_EQ(engine.GetBackupProgress(), 100);

    // The next start forgets it: a running backup, progress 0, and a second
    // start is refused while it runs.
    fakedevice::Reset();
    device = AttachScripted([](Peer& peer) {
        peer.Handshake(); // the stop below may come first
        peer.WaitClosed(20000);
    });
    ASSERT_TRUE(engine.BackupStart(device, kUdid));
    EXPECT_TRUE(engine.IsBackuping());
    EXPECT_FALSE(engine.IsCompleted());
    EXPECT_EQ(engine.GetBackupProgress(), 0);
    EXPECT_FALSE(engine.BackupStart(device, kUdid));
    EXPECT_TRUE(engine.BackupStop());
    EXPECT_EQ(std::string(engine.GetBackup()), base + "Pelmora_" + kUdid + "/Snapshot");
    Finish(engine);
    EXPECT_FALSE(engine.IsCompleted());

    // A refused start leaves no backup and no outcome, even after a
    // completed one.
    fakedevice::Reset();
    device = AttachScripted(OneFileBackup(0));
    ASSERT_TRUE(engine.BackupStart(device, kUdid));
    Finish(engine);
    ASSERT_TRUE(engine.IsCompleted());
    for (const char* udid : {"", "../escape"}) {
        EXPECT_FALSE(engine.BackupStart(device, udid));
        EXPECT_FALSE(engine.IsBackuping());
        EXPECT_FALSE(engine.IsCompleted());
        EXPECT_EQ(engine.GetBackupProgress(), 0);
        EXPECT_STREQ(engine.GetBackup(), "");
    }
    EXPECT_FALSE(Exists(home.path + "/Library/Application Support/MobileSync/escape"));

    // A device that is not the one asked for is not backed up under its name.
    fakedevice::Reset();
    device = AttachScripted(OneFileBackup(0));
    ASSERT_TRUE(engine.BackupStart(device, "fedcba9876543210fedcba9876543210fedcba98"));
    Finish(engine);
    EXPECT_FALSE(engine.IsCompleted());
}

TEST_F(DeviceBackupUseLib, SaysWhenTheBackupIsEncrypted)
{
    for (bool encrypted : {false, true}) {
        fakedevice::Reset();
        CDeviceBackupUseLib engine;
        ASSERT_TRUE(engine.BackupStart(AttachScripted(OneFileBackup(0, encrypted)), kUdid));
        Finish(engine);
        ASSERT_TRUE(engine.IsCompleted());
        EXPECT_EQ(engine.IsEncrypted(), encrypted);
    }
}

// The folders a backup makes on the way to its own and inside it are the
// user's alone, whatever the umask lets through: their names are the UDIDs
// of the user's devices.
TEST_F(DeviceBackupUseLib, MakesItsFoldersPrivate)
{
    const mode_t mask = ::umask(022);
    CDeviceBackupUseLib engine;
    ASSERT_TRUE(engine.BackupStart(AttachScripted([](Peer& peer) {
                                       ASSERT_TRUE(peer.Handshake());
                                       peer.Request(Msg("DLMessageCreateDirectory", Str(Dev("Snapshot/made"))));
                                       peer.Upload({{Dev("ab/cd/file"), "x"}, {Dev("Status.plist"), Finished()}}, 100);
                                       peer.Finish(0);
                                       peer.WaitClosed();
                                   }),
                                   kUdid));
    Finish(engine);
    ::umask(mask);
    EXPECT_TRUE(engine.IsCompleted());
    const std::string library = home.path + "/Library", program = base + "Pelmora_" + kUdid;
    for (const std::string& folder : {library, library + "/Application Support", library + "/Application Support/MobileSync",
                                      base, program, program + "/Snapshot", program + "/Snapshot/made", program + "/ab",
                                      program + "/ab/cd"}) {
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(DeviceBackupUseLib, DestructionStopsARunningBackup)
{
    std::atomic<bool> waiting{false};
    std::chrono::steady_clock::time_point destroyed;
    {
        CDeviceBackupUseLib engine;
        ASSERT_TRUE(engine.BackupStart(AttachScripted([&](Peer& peer) {
                                           if (peer.Handshake())
                                               waiting = true;
                                           peer.WaitClosed(20000);
                                       }),
                                       kUdid));
        ASSERT_TRUE(WaitUntilDone([&] { return !waiting.load(); }, 20000));
        destroyed = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - destroyed, std::chrono::seconds(3));
}

} // namespace
