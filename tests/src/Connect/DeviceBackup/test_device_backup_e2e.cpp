// End to end through libimobiledevice and the fake usbmuxd: a scripted
// device serves the files of a fixture backup; the program's engine backs
// it up into its own folder, and the engines read that backup as they read
// the fixture. libimobiledevice's own idevicebackup2 backs the same device
// up to the same file tree.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackupUseLib.h"
#include "src/SingleAnalysis.h"
#include "src/util/BackupFile.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/platform/device/EventRecorder.h"
#include "tests/src/Connect/DeviceBackup/MuxDevice.h"
#include "tests/src/engines/EngineTestSupport.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace scripted;

namespace {

const char kContacts[] = "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
const char kChats[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";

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
        const std::string folder = source.path;
        fakemux::Device phone = MuxDevice([folder](int fd) {
            Peer peer(fd);
            EXPECT_TRUE(ServeBackup(peer, folder));
        });
        m_id = s_mux->attach(phone);
    }
    void TearDown() override { s_mux->detach(m_id); }

    // The fixture's files and what the device's file requests leave.
    std::map<std::string, std::string> Expected() const
    {
        std::map<std::string, std::string> files = BackupFiles(source.path);
        TempDir scratch;
        WriteFile(scratch.path + "/f", kScratchBytes);
        const std::string hash = fixture::HashFolder(scratch.path).at("f");
        files["Moved"] = hash;
        files["Copied"] = hash;
        return files;
    }

    static fakemux::FakeUsbmuxd* s_mux;
    TempDir source, home;
    int m_id = 0;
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
    ASSERT_TRUE(devicetest::WaitForEvents(1));
    am_device* device = devicetest::Events()[0].device;

    CDeviceBackupUseLib engine;
    ASSERT_TRUE(engine.BackupStart(device, kUdid));
    const std::string folder = engine.GetBackup();
    EXPECT_TRUE(WaitUntilDone([&] {
        QCoreApplication::processEvents();
        return engine.IsBackuping();
    }, 120000));
    ASSERT_TRUE(engine.IsCompleted()) << engine.Status();
    EXPECT_FALSE(engine.IsEncrypted());
    EXPECT_EQ(engine.GetBackupProgress(), 100);

    EXPECT_EQ(BackupFiles(folder), Expected());
    // Info.plist as an independent reader sees it.
    const std::string info = RunTool("/usr/bin/python3 -c \"import plistlib, sys; d = plistlib.load(open(sys.argv[1], 'rb')); "
                                     "print(d['Device Name'], d['Target Identifier'], d['Target Type'], "
                                     "type(d['Last Backup Date']).__name__, sorted(d['iTunes Files']))\" \""
                                     + folder + "/Info.plist\"");
    EXPECT_EQ(info, "Test iPhone " + std::string(kUdid) + " Device datetime []\n");

    const std::vector<std::string> expected = EngineResults(source.path);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(EngineResults(folder), expected);
}

TEST_F(DeviceBackupEndToEnd, IdeviceBackup2MakesTheSameTreeFromTheScriptedDevice)
{
    TempDir target;
    // The tool starts the backup service with the escrow bag of a pairing
    // of its own making, so it pairs first.
    std::string out = RunTool("idevicepair -u " + std::string(kUdid) + " pair");
    EXPECT_NE(out.find("SUCCESS"), std::string::npos) << out;
    out = RunTool("stdbuf -o0 idevicebackup2 -u " + std::string(kUdid) + " backup \"" + target.path + "\"");
    EXPECT_NE(out.find("Backup Successful"), std::string::npos) << out;
    EXPECT_EQ(BackupFiles(target.path + "/" + kUdid), Expected());
}

} // namespace
