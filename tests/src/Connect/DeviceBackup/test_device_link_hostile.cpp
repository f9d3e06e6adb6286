// The DeviceLink client against a device that asks for more than a backup
// needs: huge request lists. Each case keeps the crafted stream
// (or its generator) that showed the fault.
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "src/Connect/DeviceBackup/CDeviceBackup.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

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

} // namespace
