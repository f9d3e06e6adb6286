// The device watcher and the identity read over the real libimobiledevice
// back end, against the fake usbmuxd and its scripted lockdownd: the
// events come from libusbmuxd's thread and reach ConnectCallback's signal
// on the thread that made it; the identity read pairs, opens the session
// and reads the values; a device waiting for its user's trust is read once
// usbmuxd reports it paired.
#include "src/Connect/ConnectCallback.h"
#include "src/Connect/FileManager.h"
#include "src/SingleiPhoneInfo.h"
#include "tests/platform/device/EventRecorder.h"
#include "tests/platform/device/FakeUsbmuxd.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

// The tests attach a scripted phone to the fake mux, pump the Qt event loop until enough state
// changes have been recorded, then compare the records with what was expected. One mux and one
// watcher serve the whole suite. The slot connected at suite setup appends to s_seen and, on
// CONNECT, reads the identity at once and appends the result to s_reads. Both vectors are emptied
// before each test, so indexes and counts start from zero.
struct Seen {
    tagDeviceState state;
    void* device;
    bool onCreatorThread;
};

// The udid goes in twice, as the mux's own identifier and as the lockdown value that the identity
// read returns. Tests change the returned copy before attaching it.
fakemux::Device Phone(const std::string& udid)
{
    fakemux::Device device;
    device.udid = udid;
    device.values["DeviceClass"] = plist::Node::string("iPhone");
    device.values["DeviceName"] = plist::Node::string("Test Phone");
    device.values["ProductType"] = plist::Node::string("iPhone6,2");
    device.values["ProductVersion"] = plist::Node::string("8.4");
    device.values["SerialNumber"] = plist::Node::string("SERIAL0001");
    device.values["UniqueDeviceID"] = plist::Node::string(udid);
    return device;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        devicetest::App();
        qRegisterMetaType<tagDeviceState>("tagDeviceState");
        // The mux exists before the watcher and is deleted after it, so the watcher never outlives
        // its fake back end.
        s_mux = new fakemux::FakeUsbmuxd;
        s_watcher = new ConnectCallback(nullptr);
        // With no context object, the lambda runs directly on whichever thread emits, so the
        // recorded flag shows where the signal was really raised.
        QObject::connect(s_watcher, &ConnectCallback::emitDeviceStateChange, [](tagDeviceState state, void* device) {
            s_seen.push_back({state, device, QThread::currentThread() == QCoreApplication::instance()->thread()});
            if (state == CONNECT) {
                // The read works on the device set here, so this must come first. Both happen
                // inside the slot, so s_reads is already filled when WaitFor returns.
                SingleiPhoneInfo::getInstance().setDevice(device);
                s_reads.push_back(SingleiPhoneInfo::getInstance().GetiPhoneInfo());
            }
        });
    }
    static void TearDownTestSuite()
    {
        delete s_watcher;
        delete s_mux;
    }
    void SetUp() override
    {
        s_seen.clear();
        s_reads.clear();
    }
    // The count is the total since SetUp, not the number of new events: after WaitFor(1), the next
    // event needs WaitFor(2). It gives up after five seconds.
    static bool WaitFor(size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        while (s_seen.size() < count && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return s_seen.size() >= count;
    }
    static fakemux::FakeUsbmuxd* s_mux;
    static ConnectCallback* s_watcher;
    static std::vector<Seen> s_seen;
    static std::vector<bool> s_reads;
};
fakemux::FakeUsbmuxd* EndToEnd::s_mux = nullptr;
ConnectCallback* EndToEnd::s_watcher = nullptr;
std::vector<Seen> EndToEnd::s_seen;
std::vector<bool> EndToEnd::s_reads;

TEST_F(EndToEnd, ArrivalIdentityAndRemoval)
{
    const std::string udid = "4444444444444444444444444444444444444444";
    int id = s_mux->attach(Phone(udid));
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(s_seen[0].state, CONNECT);
    EXPECT_TRUE(s_seen[0].onCreatorThread);
    ASSERT_EQ(s_reads, (std::vector<bool>{true}));
    SingleiPhoneInfo& info = SingleiPhoneInfo::getInstance();
    EXPECT_EQ(info.getName(), "Test Phone");
    EXPECT_EQ(info.getDeviceType(), "iPhone 5S");
    EXPECT_EQ(info.getIOSVersion(), "8.4");
    EXPECT_EQ(info.getUniqueDeviceID(), udid);
    // Phone() sets no phone number, and a missing value reads as empty without failing the whole
    // read.
    EXPECT_EQ(info.getPhoneNumber(), "");
    const auto requests = s_mux->lockdownRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "StartSession"), requests.end());

    s_mux->detach(id);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_EQ(s_seen[1].state, DIS_CONNECT);
    // Removal carries the same pointer as arrival, which lets a receiver match the two.
    EXPECT_EQ(s_seen[1].device, s_seen[0].device);
}

TEST_F(EndToEnd, NetworkDeviceIsNotReported)
{
    fakemux::Device wifi = Phone("5555555555555555555555555555555555555555");
    wifi.network = true;
    s_mux->attach(wifi);
    // Success here always costs the full five seconds.
    EXPECT_FALSE(WaitFor(1)) << "nothing within the wait";
}

TEST_F(EndToEnd, TrustPendingThenPaired)
{
    const std::string udid = "6666666666666666666666666666666666666666";
    fakemux::Device phone = Phone(udid);
    phone.paired = false;
    int id = s_mux->attach(phone);
    ASSERT_TRUE(WaitFor(1));
    // An unpaired phone is still announced; only its identity read fails.
    EXPECT_EQ(s_reads, (std::vector<bool>{false}));
    s_mux->trust(id);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_EQ(s_seen[1].state, CONNECT);
    // Trust brings a second CONNECT for the same pointer, with no DIS_CONNECT between.
    EXPECT_EQ(s_seen[1].device, s_seen[0].device);
    EXPECT_EQ(s_reads, (std::vector<bool>{false, true}));
    EXPECT_EQ(SingleiPhoneInfo::getInstance().getUniqueDeviceID(), udid);
    s_mux->detach(id);
    // Two connects and one removal make three; waiting here keeps the removal out of the next
    // test's records.
    ASSERT_TRUE(WaitFor(3));
}

} // namespace

namespace {

TEST_F(EndToEnd, DeviceFilesOverAfcAreOpenedReadOnly)
{
    const std::string udid = "7777777777777777777777777777777777777777";
    fakemux::Device phone = Phone(udid);
    // The sizes straddle the 131072-byte read chunk: nothing, exactly one chunk, and one chunk
    // plus a byte.
    const std::map<std::string, std::string> files = {
        {"/empty", ""},
        {"/exact", std::string(131072, 'a')},
        {"/over", std::string(131072, 'b') + "c"},
    };
    auto log = std::make_shared<fakemux::AfcLog>();
    phone.services["com.apple.afc"] = fakemux::AfcService(files, log);
    int id = s_mux->attach(phone);
    ASSERT_TRUE(WaitFor(1));
    {
        FileManager manager;
        manager.SetDeviceHandle(reinterpret_cast<long>(s_seen[0].device));
        ASSERT_TRUE(manager.StartAFCService());
        for (const char* path : {"/exact", "/over"}) {
            unsigned char* data = nullptr;
            unsigned length = 0;
            ASSERT_EQ(manager.GetFileData(path, data, length), 0) << path;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), files.at(path));
            // The caller owns the returned buffer and releases it with free, not delete.
            std::free(data);
        }
        unsigned char* data = nullptr;
        unsigned length = 0;
        EXPECT_EQ(manager.GetFileData("/empty", data, length), -1);
        EXPECT_EQ(manager.GetFileData("/missing", data, length), kAFCObjectNotFoundError);
    }
    s_mux->detach(id);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_EQ(log->openModes, (std::vector<uint64_t>{1, 1})) << "AFC_FOPEN_RDONLY on the wire";
    // One full read serves /exact, with no extra read to find its end; /over takes 131072 and then
    // 1.
    EXPECT_EQ(log->readSizes, (std::vector<uint64_t>{131072, 131072, 1}));
}

} // namespace
