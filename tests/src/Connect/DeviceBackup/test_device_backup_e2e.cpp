// End to end through libimobiledevice and the fake usbmuxd, over TLS as a
// phone of today runs lockdown and its backup service: a scripted device
// serves the files of a fixture backup; the program's engine backs it up
// into its own folder, and the engines read that backup as they read the
// fixture. libimobiledevice's own idevicebackup2 backs the same device up
// to the same file tree. The device keeps its chat store from a host that
// comes without the escrow bag, pauses inside a file for longer than a
// receive's wait, takes the sync lock and watches its notifications.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackup.h"
#include "src/Connect/DeviceBackup/CDeviceBackupUseLib.h"
#include "src/SingleAnalysis.h"
#include "src/util/BackupFile.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/platform/device/EventRecorder.h"
#include "tests/src/Connect/DeviceBackup/MuxDevice.h"
#include "tests/src/engines/EngineTestSupport.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace scripted;

namespace {

const char kContacts[] = "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
const char kChats[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";
const char* const kPasscodeShown = "com.apple.LocalAuthentication.ui.presented";
const char* const kPasscodeGone = "com.apple.LocalAuthentication.ui.dismissed";

class DeviceBackupEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        enginetest::App();
        s_mux = new fakemux::FakeUsbmuxd;
        ASSERT_EQ(AMDeviceNotificationSubscribe(devicetest::Record, 0, 0, nullptr, nullptr), 0);
    }
    static void TearDownTestSuite() { delete s_mux; }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fixture::WriteSampleBackup(source.path, fixture::Layout::TwoLevel, &error)) << error;
        ::setenv("HOME", home.path.c_str(), 1);
        QCoreApplication::processEvents();
        devicetest::Events().clear();
        m_requestsBefore = s_mux->lockdownRequests().size();
    }
    void TearDown() override
    {
        if (m_id)
            s_mux->detach(m_id);
    }

    // A phone that backs up the fixture as a phone of today does (see the
    // top of this file).
    fakemux::Device Phone(fakemux::SyncLock syncLock = fakemux::SyncLock::Granted)
    {
        const std::string folder = source.path;
        return MuxDevice([folder](int fd) {
            Peer peer(fd);
            peer.escrowBag = fakemux::StartedWithEscrowBag(fd);
            peer.protectedFiles = {std::string(kChats).substr(0, 2) + "/" + kChats};
            peer.pause = [](size_t file, bool midBlock) {
                if (file == 1 && midBlock)
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
            };
            EXPECT_TRUE(ServeBackup(peer, folder));
        }, notifications, syncLock, afcLog);
    }
    // Attaches the phone; its handle once the program has seen it.
    am_device* Attach(const fakemux::Device& phone)
    {
        m_id = s_mux->attach(phone);
        EXPECT_TRUE(devicetest::WaitForEvents(1));
        return devicetest::Events().empty() ? nullptr : devicetest::Events()[0].device;
    }
    // A backup by the program's engine; its status.
    int BackUp(CDeviceBackupUseLib& engine, am_device* device)
    {
        EXPECT_TRUE(engine.BackupStart(device, kUdid));
        EXPECT_TRUE(WaitUntilDone([&] {
            QCoreApplication::processEvents();
            return engine.IsBackuping();
        }, 120000));
        return engine.Status();
    }
    // The lockdown requests of this test.
    std::vector<std::string> Requests() const
    {
        const std::vector<std::string> all = s_mux->lockdownRequests();
        return std::vector<std::string>(all.begin() + std::ptrdiff_t(m_requestsBefore), all.end());
    }
    bool Asked(const std::string& request) const
    {
        const std::vector<std::string> requests = Requests();
        return std::find(requests.begin(), requests.end(), request) != requests.end();
    }

    // The fixture's files and what the device's file requests leave.
    std::map<std::string, std::string> Expected() const
    {
        std::map<std::string, std::string> files = BackupFiles(source.path);
        TempDir scratch;
        WriteFile(scratch.path + "/f", kScratchBytes);
        const std::string hash = fixture::HashFolder(scratch.path).at("f");
        files["Moved"] = hash;
        files["Copied"] = hash;
        files["Empty"] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
        return files;
    }

    static fakemux::FakeUsbmuxd* s_mux;
    TempDir source, home;
    fakemux::NotificationProxy notifications;
    std::shared_ptr<fakemux::AfcLog> afcLog = std::make_shared<fakemux::AfcLog>();
    int m_id = 0;
    size_t m_requestsBefore = 0;
};
fakemux::FakeUsbmuxd* DeviceBackupEndToEnd::s_mux = nullptr;

std::string RunTool(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << command << ": " << out;
    }
    return out;
}

// A backup by libimobiledevice's own tool into `target`; its output. The
// tool starts the backup service with the escrow bag of a pairing of its
// own making, so it pairs first.
std::string ToolBackup(const std::string& target)
{
    const std::string pairing = RunTool("idevicepair -u " + std::string(kUdid) + " pair");
    EXPECT_NE(pairing.find("SUCCESS"), std::string::npos) << pairing;
    return RunTool("stdbuf -o0 idevicebackup2 -u " + std::string(kUdid) + " backup \"" + target + "\"");
}

// What the engines make of a backup: every contact and chat record, with
// its deleted mark, after the deleted-record analysis.
std::vector<std::string> EngineResults(const std::string& folder)
{
    QSingleAnalysis* analysis = QSingleAnalysis::InstanceAnalysis();
    analysis->DoFreeAnalysis();
    analysis->SetBackup((folder + "/").c_str(), "8.4");
    EXPECT_TRUE(analysis->DoAnalysis());
    std::vector<std::string> results;
    CContactRecover contacts;
    enginetest::RecordingPage contactPage(&contacts);
    enginetest::RunScan(contacts, ResolveBackupFile(folder + "/", kContacts), contactPage);
    for (unsigned long long i = 0; i < contacts.GetItemCount(); ++i) {
        auto* c = static_cast<CContactChunk*>(contacts.GetItem(i));
        results.push_back("contact " + c->name + "|" + c->number + "|" + c->matchNumber + (c->deleted ? "|deleted" : ""));
    }
    CWhatsappRecover chats;
    enginetest::RecordingPage chatPage(&chats);
    enginetest::RunScan(chats, ResolveBackupFile(folder + "/", kChats), chatPage);
    for (unsigned long long i = 0; i < chats.GetItemCount(); ++i) {
        auto* chat = static_cast<CWhatsappChunk*>(chats.GetItem(i));
        std::string line = "chat " + chat->name + (chat->deleted ? "|deleted" : "");
        for (const CMessageContext& m : chat->messages)
            line += "|" + m.text;
        results.push_back(line);
    }
    analysis->DoFreeAnalysis();
    return results;
}

TEST_F(DeviceBackupEndToEnd, TheProgramBacksUpTheDeviceAndTheEnginesReadIt)
{
    am_device* device = Attach(Phone());
    CDeviceBackupUseLib engine;
    ASSERT_EQ(BackUp(engine, device), 0);
    ASSERT_TRUE(engine.IsCompleted());
    EXPECT_FALSE(engine.IsEncrypted());
    EXPECT_EQ(engine.GetBackupProgress(), 100);
    const std::string folder = engine.GetBackup();

    EXPECT_EQ(BackupFiles(folder), Expected());
    EXPECT_TRUE(Asked("StartService com.apple.mobilebackup2 +EscrowBag"));
    // Info.plist as an independent reader sees it.
    const std::string info = RunTool("/usr/bin/python3 -c \"import plistlib, sys; d = plistlib.load(open(sys.argv[1], 'rb')); "
                                     "print(d['Device Name'], d['Target Identifier'], d['Target Type'], "
                                     "type(d['Last Backup Date']).__name__, sorted(d['iTunes Files']))\" \""
                                     + folder + "/Info.plist\"");
    EXPECT_EQ(info, "Test iPhone " + std::string(kUdid) + " Device datetime []\n");

    // The sync lock around the backup, told to the device as it is taken
    // and given back; the device's passcode prompt and a cancel are watched.
    EXPECT_EQ(notifications.Posted(),
              (std::vector<std::string>{"com.apple.itunes-mobdev.syncWillStart", "com.apple.itunes-mobdev.syncLockRequest",
                                        "com.apple.itunes-mobdev.syncDidStart", "com.apple.itunes-mobdev.syncDidFinish"}));
    const std::vector<std::string> observed = notifications.Observed();
    for (const char* name : {kPasscodeShown, kPasscodeGone, "com.apple.itunes-client.syncCancelRequest"})
        EXPECT_NE(std::find(observed.begin(), observed.end(), name), observed.end()) << name;
    EXPECT_EQ(afcLog->lockOps, (std::vector<uint64_t>{6, 12})) << "AFC_LOCK_EX, then AFC_LOCK_UN";
    for (size_t i = 0; i < afcLog->openModes.size(); ++i)
        EXPECT_EQ(afcLog->openModes[i], afcLog->openPaths[i] == fakemux::kSyncLockPath ? 2u : 1u) << afcLog->openPaths[i];
    EXPECT_NE(std::find(afcLog->openPaths.begin(), afcLog->openPaths.end(), fakemux::kSyncLockPath), afcLog->openPaths.end());

    const std::vector<std::string> expected = EngineResults(source.path);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(EngineResults(folder), expected);
}

TEST_F(DeviceBackupEndToEnd, IdeviceBackup2MakesTheSameTreeFromTheScriptedDevice)
{
    Attach(Phone());
    TempDir target;
    const std::string out = ToolBackup(target.path);
    EXPECT_NE(out.find("Backup Successful"), std::string::npos) << out;
    EXPECT_EQ(BackupFiles(target.path + "/" + kUdid), Expected());
    EXPECT_EQ(notifications.Posted().size(), 4u);
    EXPECT_EQ(afcLog->lockOps, (std::vector<uint64_t>{6, 12}));
}

// The program's lockdown sessions and services negotiate the TLS version
// that libimobiledevice's own backup tool negotiates with the same phone,
// for the backup service, the notification proxy and AFC alike (the phone
// here asks for TLS on all three).
TEST_F(DeviceBackupEndToEnd, SessionsAndServicesNegotiateTheTlsOfIdeviceBackup2)
{
    fakemux::Device phone = Phone();
    phone.tlsServices = {"com.apple.mobilebackup2", "com.apple.mobile.notification_proxy", "com.apple.afc"};
    am_device* device = Attach(phone);
    auto handshakesSince = [](size_t from) {
        const std::vector<std::string> all = s_mux->tlsHandshakes();
        return std::set<std::string>(all.begin() + std::ptrdiff_t(from), all.end());
    };
    const size_t before = s_mux->tlsHandshakes().size();
    {
        CDeviceBackupUseLib engine;
        ASSERT_EQ(BackUp(engine, device), 0);
    }
    const std::set<std::string> program = handshakesSince(before);

    TempDir target;
    const size_t toolBefore = s_mux->tlsHandshakes().size();
    const std::string out = ToolBackup(target.path);
    EXPECT_NE(out.find("Backup Successful"), std::string::npos) << out;
    const std::set<std::string> tool = handshakesSince(toolBefore);

    std::set<std::string> secured;
    for (const std::string& handshake : tool)
        secured.insert(handshake.substr(0, handshake.rfind(' ')));
    EXPECT_EQ(secured, (std::set<std::string>{"lockdown", "com.apple.mobilebackup2", "com.apple.mobile.notification_proxy",
                                              "com.apple.afc"}));
    EXPECT_EQ(program, tool);
}

// A phone whose every write reaches the computer in small pieces, as a USB
// transport relayed through usbmuxd may deliver a TLS record: the
// program's backup completes, as the tool's does.
TEST_F(DeviceBackupEndToEnd, RecordsThatArriveInPiecesStillGiveABackup)
{
    fakemux::Device phone = Phone();
    phone.writePieceBytes = 700;
    phone.writePieceGapMs = 1;
    am_device* device = Attach(phone);
    CDeviceBackupUseLib engine;
    EXPECT_EQ(BackUp(engine, device), 0);
    EXPECT_EQ(BackupFiles(engine.GetBackup()), Expected());

    TempDir target;
    const std::string out = ToolBackup(target.path);
    EXPECT_NE(out.find("Backup Successful"), std::string::npos) << out;
    EXPECT_EQ(BackupFiles(target.path + "/" + kUdid), Expected());
}

// A phone that asks for a file of the backup and then reads nothing: what
// the program sends soon fills every buffer on the way. The state is the
// test's and the phone's handler's.
constexpr size_t kUnreadFileBytes = 8u << 20;

struct UnreadFile {
    std::atomic<bool> asked{false};
    std::atomic<size_t> waiting{0};  // bytes the program sent that the phone holds unread
    std::atomic<bool> release{false}; // the phone may close
};

fakemux::ServiceHandler AsksForAFileThenReadsNothing(std::shared_ptr<UnreadFile> state)
{
    return [state](int fd) {
        Peer peer(fd);
        if (!peer.Handshake()
            || !peer.SendMessage(Msg("DLMessageDownloadFiles", Strings({Dev("big")}), plist::Node::dict())))
            return;
        state->asked = true;
        for (int waited = 0; !state->release && waited < 120000; waited += 5) {
            int queued = 0;
            if (::ioctl(fd, FIONREAD, &queued) == 0)
                state->waiting = size_t(queued);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
}

// A wait clock that runs as the steady clock until the phone has asked,
// and from then on moves ten minutes on with every reading, so that the
// client's silence limit passes within a few of its waits.
WaitClock RushingClock(std::shared_ptr<UnreadFile> state)
{
    auto skipped = std::make_shared<std::atomic<uint64_t>>(0);
    return [state, skipped, steady = SteadyWaitClock()] {
        if (state->asked)
            *skipped += 10 * 60 * 1000;
        return steady() + skipped->load();
    };
}

// A phone that stops reading holds the program's sends no longer than a
// receive would be held: a stop is seen within a second of the stop call,
// and a phone that reads nothing for longer than the silence limit ends
// the backup.
TEST_F(DeviceBackupEndToEnd, APhoneThatStopsReadingNeitherHoldsTheStopNorTheBackup)
{
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "silent");
        devicetest::Events().clear();
        auto state = std::make_shared<UnreadFile>();
        am_device* device = Attach(MuxDevice(AsksForAFileThenReadsNothing(state), notifications));
        TempDir dest;
        ASSERT_EQ(::mkdir((dest.path + "/" + kUdid).c_str(), 0700), 0);
        WriteFile(dest.path + "/" + kUdid + "/big", std::string(kUnreadFileBytes, 'b'));
        {
            CDeviceBackup client;
            if (!stop)
                client.SetWaitClock(RushingClock(state));
            ASSERT_TRUE(client.BackupStart(device, dest.path.c_str()));
            if (stop) {
                // The program is sending the file.
                EXPECT_TRUE(WaitUntilDone([&] { return state->waiting < 16 * 1024; }, 20000));
                const auto stopCall = std::chrono::steady_clock::now();
                client.BackupStop();
                EXPECT_TRUE(WaitUntilDone([&] { return client.IsBackuping(); }, 20000));
                EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopCall)
                              .count(), 1000);
                EXPECT_EQ(client.LastStatus(), CDeviceBackup::kStatusStopped);
            } else {
                EXPECT_TRUE(WaitUntilDone([&] { return client.IsBackuping(); }, 20000));
                EXPECT_EQ(client.LastStatus(), CDeviceBackup::kStatusProtocol);
            }
            EXPECT_TRUE(state->asked);
            // Before the client goes, so that a client still held in a send
            // ends the test instead of hanging it.
            state->release = true;
        }
        s_mux->detach(m_id);
        m_id = 0;
        ASSERT_TRUE(devicetest::WaitForEvents(2));
    }
}

// A device not unlocked since it started cannot use the escrow bag; one
// whose sync lock another computer holds refuses it. Both are backed up.
TEST_F(DeviceBackupEndToEnd, AnEscrowLockedDeviceAndARefusedSyncLockStillGiveABackup)
{
    for (const bool escrowLocked : {true, false}) {
        SCOPED_TRACE(escrowLocked ? "escrow locked" : "sync lock refused");
        devicetest::Events().clear();
        notifications = fakemux::NotificationProxy();
        m_requestsBefore = s_mux->lockdownRequests().size();
        fakemux::Device phone = Phone(escrowLocked ? fakemux::SyncLock::Granted : fakemux::SyncLock::LockRefused);
        phone.escrowLocked = escrowLocked;
        if (escrowLocked) {
            // Its protected files are none a host could have now.
            const std::string folder = source.path;
            phone.services["com.apple.mobilebackup2"] = [folder](int fd) {
                Peer peer(fd);
                EXPECT_TRUE(ServeBackup(peer, folder));
            };
        }
        am_device* device = Attach(phone);
        CDeviceBackupUseLib engine;
        EXPECT_EQ(BackUp(engine, device), 0);
        EXPECT_EQ(BackupFiles(engine.GetBackup()), Expected());
        EXPECT_TRUE(Asked("StartService com.apple.mobilebackup2 +EscrowBag"));
        EXPECT_EQ(Asked("StartService com.apple.mobilebackup2"), escrowLocked) << "started again, without the bag";
        if (!escrowLocked) {
            const std::vector<std::string> posted = notifications.Posted();
            EXPECT_EQ(std::count(posted.begin(), posted.end(), "com.apple.itunes-mobdev.syncDidStart"), 0);
        }
        s_mux->detach(m_id);
        m_id = 0;
        ASSERT_TRUE(devicetest::WaitForEvents(2));
    }
}

// iOS 16.1 and later ask for the passcode on the device after the backup
// request; the program knows while the device asks, and a device whose
// passcode nobody entered fails with 208.
TEST_F(DeviceBackupEndToEnd, ThePasscodePromptIsSeenWhileTheDeviceAsks)
{
    for (const bool entered : {true, false}) {
        SCOPED_TRACE(entered ? "entered" : "not entered");
        devicetest::Events().clear();
        std::atomic<bool> seen{false};
        fakemux::NotificationProxy proxy = notifications;
        fakemux::Device phone = MuxDevice([&, entered, proxy](int fd) {
            Peer peer(fd);
            ASSERT_TRUE(peer.Handshake());
            ASSERT_TRUE(proxy.WaitObserved(kPasscodeShown));
            EXPECT_TRUE(proxy.Relay(kPasscodeShown));
            EXPECT_TRUE(WaitUntilDone([&] { return !seen.load(); }, 10000));
            if (entered)
                proxy.Relay(kPasscodeGone);
            peer.Upload({{Dev("Status.plist"), Finished()}}, 100);
            peer.Finish(entered ? 0 : 208, entered ? "" : "Passcode was not entered");
            peer.WaitClosed();
        }, notifications);
        am_device* device = Attach(phone);
        CDeviceBackupUseLib engine;
        ASSERT_TRUE(engine.BackupStart(device, kUdid));
        EXPECT_TRUE(WaitUntilDone([&] { return !engine.IsAwaitingPasscode(); }, 20000));
        seen = true;
        EXPECT_TRUE(WaitUntilDone([&] { return engine.IsBackuping(); }, 20000));
        EXPECT_EQ(engine.IsCompleted(), entered);
        EXPECT_EQ(engine.PasscodeNotEntered(), !entered);
        EXPECT_FALSE(engine.IsAwaitingPasscode());
        s_mux->detach(m_id);
        m_id = 0;
        ASSERT_TRUE(devicetest::WaitForEvents(2));
    }
}

// A device that says it will encrypt is refused before its backup service
// is started.
TEST_F(DeviceBackupEndToEnd, AnEncryptingDeviceIsRefusedBeforeTheBackup)
{
    fakemux::Device phone = Phone();
    phone.domainValues["com.apple.mobile.backup"]["WillEncrypt"] = plist::Node::boolean(true);
    am_device* device = Attach(phone);
    CDeviceBackupUseLib engine;
    EXPECT_EQ(BackUp(engine, device), CDeviceBackup::kStatusEncrypted);
    EXPECT_TRUE(engine.IsEncrypted());
    EXPECT_TRUE(Asked("GetValue WillEncrypt"));
    for (const std::string& request : Requests())
        EXPECT_EQ(request.find("com.apple.mobilebackup2"), std::string::npos) << request;
    EXPECT_TRUE(BackupFiles(engine.GetBackup()).empty());
}

} // namespace
