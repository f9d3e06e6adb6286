// The libimobiledevice back end end to end against the fake usbmuxd and its
// scripted lockdownd: the event thread hand-over, one handle per device, the
// pairing sequence, lockdown values, a started service's stream and the
// trust dialog. The fake itself is checked with libimobiledevice-utils.
#include "platform/device/MobileDevice.h"
#include "tests/platform/device/EventRecorder.h"
#include "tests/platform/device/FakeUsbmuxd.h"
#include "tests/fixture/CommandOutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

fakemux::Device Phone(const std::string& udid)
{
    fakemux::Device device;
    device.udid = udid;
    device.values["DeviceName"] = plist::Node::string("Test Phone");
    device.values["ProductType"] = plist::Node::string("iPhone6,2");
    device.values["ProductVersion"] = plist::Node::string("8.4");
    device.values["UniqueDeviceID"] = plist::Node::string(udid);
    device.values["BatteryLevel"] = plist::Node::unsignedInteger(87);
    return device;
}

class RealBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        devicetest::App();
        s_mux = new fakemux::FakeUsbmuxd;
        ASSERT_EQ(AMDeviceNotificationSubscribe(devicetest::Record, 0, 0, nullptr, nullptr), 0);
    }
    static void TearDownTestSuite() { delete s_mux; }
    void SetUp() override
    {
        QCoreApplication::processEvents();
        devicetest::Events().clear();
    }
    // Attaches the phone and starts its service `name` in a session; null
    // when a step fails.
    am_device_service_connection* StartOn(const fakemux::Device& phone, const char* name)
    {
        devicetest::Events().clear();
        m_id = s_mux->attach(phone);
        if (!devicetest::WaitForEvents(1))
            return nullptr;
        m_device = devicetest::Events()[0].device;
        am_device_service_connection* service = nullptr;
        const bool started = AMDeviceConnect(m_device) == 0 && AMDeviceStartSession(m_device) == 0
                             && AMDeviceSecureStartService(m_device, name, nullptr, &service) == 0;
        EXPECT_TRUE(started) << name;
        return started ? service : nullptr;
    }
    // Closes the service and the connection, and detaches the phone.
    void Finish(am_device_service_connection* service)
    {
        AMDServiceConnectionInvalidate(service);
        AMDeviceDisconnect(m_device);
        s_mux->detach(m_id);
        EXPECT_TRUE(devicetest::WaitForEvents(2));
    }
    static fakemux::FakeUsbmuxd* s_mux;
    am_device* m_device = nullptr;
    int m_id = 0;
};
fakemux::FakeUsbmuxd* RealBackend::s_mux = nullptr;

TEST_F(RealBackend, ToolsSeeTheFakeDevice)
{
    const std::string udid = "1111111111111111111111111111111111111111";
    int id = s_mux->attach(Phone(udid));
    EXPECT_NE(fixture::CommandOutput("idevice_id -l 2>&1").find(udid), std::string::npos);
    EXPECT_EQ(fixture::CommandOutput("ideviceinfo -u " + udid + " -k DeviceName 2>&1"), "Test Phone\n");
    EXPECT_NE(fixture::CommandOutput("ideviceinfo -u " + udid + " 2>&1").find("ProductType: iPhone6,2"), std::string::npos);
    s_mux->detach(id);
    ASSERT_TRUE(devicetest::WaitForEvents(2));
    EXPECT_EQ(devicetest::Events()[0].device, devicetest::Events()[1].device);
}

// Over a plain service and one that runs over TLS, as a phone's backup
// service does, and over TLS whose records reach the computer in pieces.
TEST_F(RealBackend, ArrivalSessionValuesAndRemovalOnTheGuiThread)
{
  const struct {
      const char* name;
      const char* udid;
      bool tls;
      size_t pieces;
  } cases[] = {
      {"plain", "2121212121212121212121212121212121212121", false, 0},
      {"TLS", "2222222222222222222222222222222222222222", true, 0},
      {"TLS in pieces", "2626262626262626262626262626262626262626", true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devicetest::Events().clear();
    const std::string udid = c.udid;
    fakemux::Device phone = Phone(udid);
    phone.writePieceBytes = c.pieces;
    if (c.tls)
        phone.tlsServices.insert("com.example.echo");
    phone.services["com.example.echo"] = [](int fd) {
        char buffer[16];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            fakemux::WriteAll(fd, buffer, size_t(n));
        // Then a word in two parts with a pause between them, longer than
        // the receive's wait.
        if (::read(fd, buffer, 1) == 1) {
            fakemux::WriteAll(fd, "pa", 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            fakemux::WriteAll(fd, "use", 3);
        }
        ::read(fd, buffer, 1);
        ::close(fd);
    };
    int id = s_mux->attach(phone);
    ASSERT_TRUE(devicetest::WaitForEvents(1));
    am_device* device = devicetest::Events()[0].device;
    EXPECT_EQ(devicetest::Events()[0].msg, unsigned(ADNCI_MSG_CONNECTED));
    EXPECT_TRUE(devicetest::Events()[0].onAppThread) << "handed over from libusbmuxd's thread";
    EXPECT_EQ(AMDeviceGetInterfaceType(device), kAMDInterfaceUSB);

    EXPECT_EQ(AMDeviceStartSession(device), kAMDNotConnectedError);
    ASSERT_EQ(AMDeviceConnect(device), 0);
    EXPECT_EQ(AMDeviceIsPaired(device), 1);
    EXPECT_EQ(AMDeviceValidatePairing(device), 0);
    ASSERT_EQ(AMDeviceStartSession(device), 0);
    EXPECT_EQ(AMDeviceStartSession(device), 0);
    EXPECT_EQ(AMDeviceCopyValue(device, nullptr, "DeviceName").stringValue(), "Test Phone");
    plist::Node battery = AMDeviceCopyValue(device, nullptr, "BatteryLevel");
    EXPECT_EQ(battery.integerValue(), 87);
    EXPECT_TRUE(AMDeviceCopyValue(device, nullptr, "PhoneNumber").isNull());

    am_device_service_connection* service = nullptr;
    EXPECT_NE(AMDeviceSecureStartService(device, "com.example.none", nullptr, &service), 0);
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.example.echo", nullptr, &service), 0);
    EXPECT_EQ(AMDServiceConnectionGetSecureIOContext(service), nullptr);
    char reply[8] = {};
    EXPECT_EQ(AMDServiceConnectionReceive(service, reply, sizeof reply, 100), kAMDServiceTimedOut);
    EXPECT_EQ(AMDServiceConnectionSend(service, "ping", 4, 1000), 4);
    EXPECT_EQ(AMDServiceConnectionReceive(service, reply, sizeof reply, 2000), 4) << "what has come, without waiting for more";
    EXPECT_EQ(std::memcmp(reply, "ping", 4), 0);
    // Waits that end before the rest has come lose nothing.
    EXPECT_EQ(AMDServiceConnectionSend(service, "?", 1, 1000), 1);
    std::string word;
    int timeouts = 0;
    for (int slice = 0; slice < 40 && word.size() < 5; ++slice) {
        const long n = AMDServiceConnectionReceive(service, reply, sizeof reply, 50);
        if (n == kAMDServiceTimedOut)
            ++timeouts;
        else if (n > 0)
            word.append(reply, size_t(n));
        else
            break;
    }
    EXPECT_EQ(word, "pause");
    EXPECT_GT(timeouts, 0);
    EXPECT_EQ(AMDServiceConnectionSend(service, "x", 1, 1000), 1);
    EXPECT_EQ(AMDServiceConnectionReceive(service, reply, sizeof reply, 2000), kAMDServiceClosed);
    AMDServiceConnectionInvalidate(service);
    AMDeviceStopSession(device);
    AMDeviceDisconnect(device);

    s_mux->detach(id);
    ASSERT_TRUE(devicetest::WaitForEvents(2));
    EXPECT_EQ(devicetest::Events()[1].msg, unsigned(ADNCI_MSG_DISCONNECTED));
    EXPECT_TRUE(devicetest::Events()[1].onAppThread);
    EXPECT_EQ(devicetest::Events()[1].device, device);
    EXPECT_NE(AMDeviceConnect(device), 0);
  }
}

// A TLS record that arrives in pieces over longer than a receive's wait:
// the waits that end before its last piece give nothing and lose nothing.
TEST_F(RealBackend, ARecordInPiecesLongerThanTheWaitLosesNothing)
{
    const std::string udid = "2727272727272727272727272727272727272727";
    std::string message;
    for (int i = 0; message.size() < 3000; ++i)
        message += std::to_string(i) + " ";
    fakemux::Device phone = Phone(udid);
    phone.writePieceBytes = 700;
    phone.writePieceGapMs = 100;
    phone.tlsServices.insert("com.example.slow");
    phone.services["com.example.slow"] = [message](int fd) {
        char byte;
        if (::read(fd, &byte, 1) == 1)
            fakemux::WriteAll(fd, message.data(), message.size());
        ::read(fd, &byte, 1);
        ::close(fd);
    };
    am_device_service_connection* service = StartOn(phone, "com.example.slow");
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(AMDServiceConnectionSend(service, "?", 1, 1000), 1);
    std::string received;
    int timeouts = 0;
    char buffer[4096];
    for (int slice = 0; slice < 1000 && received.size() < message.size(); ++slice) {
        const long n = AMDServiceConnectionReceive(service, buffer, sizeof buffer, 20);
        if (n == kAMDServiceTimedOut)
            ++timeouts;
        else if (n > 0)
            received.append(buffer, size_t(n));
        else
            break;
    }
    EXPECT_EQ(received, message);
    EXPECT_GT(timeouts, 0);
    Finish(service);
}

// A send over TLS to a phone that has gone fails, and no broken-pipe signal
// ends the program. One to a phone that reads nothing gives up within its
// wait, having sent only what the phone's buffers took: libimobiledevice's
// own send would wait as long as the phone stays so.
TEST_F(RealBackend, SendsToADeviceThatHasGoneOrReadsNothingEnd)
{
    const struct {
        const char* name;
        const char* udid;
        bool reads;
        long last;
    } cases[] = {
        {"gone", "2323232323232323232323232323232323232323", true, kAMDServiceError},
        {"reads nothing", "2525252525252525252525252525252525252525", false, kAMDServiceTimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto done = std::make_shared<std::atomic<bool>>(false);
        fakemux::Device phone = Phone(c.udid);
        phone.tlsServices.insert("com.example.sink");
        phone.services["com.example.sink"] = [reads = c.reads, done](int fd) {
            for (int waited = 0; !reads && !*done && waited < 30000; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::close(fd);
        };
        am_device_service_connection* service = StartOn(phone, "com.example.sink");
        ASSERT_NE(service, nullptr);
        size_t sent = 0;
        EXPECT_EQ(devicetest::SendUntilRefused(service, sent), c.last);
        *done = true;
        Finish(service);
    }
}

// The calls a backup makes besides its stream: a start with the escrow bag
// (refused by a device not unlocked since it started), the notification
// proxy, and the sync lock, the one file opened other than read only.
TEST_F(RealBackend, EscrowBagNotificationsAndTheSyncLock)
{
    const std::string udid = "2424242424242424242424242424242424242424";
    fakemux::Device phone = Phone(udid);
    fakemux::NotificationProxy proxy;
    auto afc = std::make_shared<fakemux::AfcLog>();
    phone.services["com.apple.mobile.notification_proxy"] = proxy.Handler();
    phone.services["com.apple.afc"] = fakemux::AfcService({{"/file", "bytes"}}, afc);
    phone.services["com.example.locked"] = [](int fd) { ::close(fd); };
    const int id = s_mux->attach(phone);
    ASSERT_TRUE(devicetest::WaitForEvents(1));
    am_device* device = devicetest::Events()[0].device;
    ASSERT_EQ(AMDeviceConnect(device), 0);
    ASSERT_EQ(AMDeviceStartSession(device), 0);

    plist::Node options = plist::Node::dict();
    options.set(kAMDServiceOptionUnlockEscrowBag, plist::Node::boolean(true));
    am_device_service_connection* service = nullptr;
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.example.locked", &options, &service), 0);
    AMDServiceConnectionInvalidate(service);
    const std::vector<std::string> requests = s_mux->lockdownRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "StartService com.example.locked +EscrowBag"), requests.end());

    // Notifications: observed ones come to the listener, on a thread of
    // the back end's own; a post reaches the device.
    static std::atomic<int> heard{0};
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.apple.mobile.notification_proxy", nullptr, &service), 0);
    ASSERT_EQ(AMDListenForNotifications(service, [](const char* name, void*) {
        if (std::string(name) == "com.example.shown")
            ++heard;
    }, nullptr), 0);
    ASSERT_EQ(AMDObserveNotification(service, "com.example.shown"), 0);
    ASSERT_TRUE(proxy.WaitObserved("com.example.shown"));
    EXPECT_TRUE(proxy.Relay("com.example.shown"));
    QElapsedTimer waited;
    waited.start();
    while (heard == 0 && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(heard.load(), 1);
    AMDServiceConnectionInvalidate(service);
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.apple.mobile.notification_proxy", nullptr, &service), 0);
    EXPECT_EQ(AMDPostNotification(service, "com.example.posted"), 0);
    AMDServiceConnectionInvalidate(service);
    EXPECT_EQ(proxy.Posted(), std::vector<std::string>{"com.example.posted"});

    // The sync lock file opens read and write and locks; nothing else opens
    // that way, and a file opened read only cannot be locked.
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.apple.afc", nullptr, &service), 0);
    afc_connection* files = nullptr;
    ASSERT_EQ(AFCConnectionOpen(AMDServiceConnectionGetSocket(service), 0, &files), 0);
    afc_file_ref lock = 0, other = 0;
    EXPECT_EQ(AFCFileRefOpen(files, "/file", kAFCFileModeSyncLock, &other), kAFCInvalidArgumentError);
    ASSERT_EQ(AFCFileRefOpen(files, "/file", kAFCFileModeRead, &other), 0);
    EXPECT_EQ(AFCFileRefLock(files, other, true), kAFCInvalidArgumentError);
    ASSERT_EQ(AFCFileRefOpen(files, kAFCSyncLockPath, kAFCFileModeSyncLock, &lock), 0);
    EXPECT_EQ(AFCFileRefLock(files, lock, true), 0);
    EXPECT_EQ(AFCFileRefLock(files, lock, false), 0);
    AFCFileRefClose(files, lock);
    AFCFileRefClose(files, other);
    AFCConnectionClose(files);

    AMDeviceDisconnect(device);
    s_mux->detach(id);
    ASSERT_TRUE(devicetest::WaitForEvents(2));
    EXPECT_EQ(afc->openPaths, (std::vector<std::string>{"/file", fakemux::kSyncLockPath}));
    EXPECT_EQ(afc->openModes, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(afc->lockOps, (std::vector<uint64_t>{6, 12}));

    // A device not unlocked since it started cannot use the bag.
    devicetest::Events().clear();
    phone.escrowLocked = true;
    const int again = s_mux->attach(phone);
    ASSERT_TRUE(devicetest::WaitForEvents(1));
    ASSERT_EQ(AMDeviceConnect(device), 0);
    ASSERT_EQ(AMDeviceStartSession(device), 0);
    EXPECT_EQ(AMDeviceSecureStartService(device, "com.example.locked", &options, &service), kAMDEscrowLockedError);
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.example.locked", nullptr, &service), 0);
    AMDServiceConnectionInvalidate(service);
    AMDeviceDisconnect(device);
    s_mux->detach(again);
    ASSERT_TRUE(devicetest::WaitForEvents(2));
}

TEST_F(RealBackend, TrustDialogOrPasscodeThenPairedEvent)
{
    // What the device answers to Pair, and whether usbmuxd's later Paired
    // event announces the device again.
    const std::pair<const char*, bool> answers[] = {
        {"PairingDialogResponsePending", true},
        {"PasswordProtected", true},
        {"UserDeniedPairing", false},
    };
    char digit = '3';
    for (const auto& [answer, announced] : answers) {
        devicetest::Events().clear();
        fakemux::Device phone = Phone(std::string(40, digit++));
        phone.paired = false;
        phone.pairError = answer;
        int id = s_mux->attach(phone);
        ASSERT_TRUE(devicetest::WaitForEvents(1)) << answer;
        am_device* device = devicetest::Events()[0].device;
        ASSERT_EQ(AMDeviceConnect(device), 0);
        EXPECT_EQ(AMDeviceIsPaired(device), 0) << answer;
        EXPECT_NE(AMDeviceStartSession(device), 0) << answer;
        AMDeviceDisconnect(device);
        s_mux->trust(id);
        if (announced) {
            ASSERT_TRUE(devicetest::WaitForEvents(2)) << answer;
            EXPECT_EQ(devicetest::Events()[1].device, device);
            EXPECT_EQ(devicetest::Events()[1].msg, unsigned(ADNCI_MSG_CONNECTED));
        } else {
            EXPECT_FALSE(devicetest::WaitForEvents(2, 500)) << answer;
        }
        ASSERT_EQ(AMDeviceConnect(device), 0);
        EXPECT_EQ(AMDeviceIsPaired(device), 1);
        EXPECT_EQ(AMDeviceStartSession(device), 0);
        AMDeviceDisconnect(device);
        const size_t before = devicetest::Events().size();
        s_mux->detach(id);
        ASSERT_TRUE(devicetest::WaitForEvents(before + 1));
    }
}

} // namespace

namespace {

// The back end reports a device attached over the network, as such, so
// the detector's filter has something to drop.
TEST_F(RealBackend, NetworkDeviceArrivesWithItsInterfaceType)
{
    fakemux::Device wifi = Phone("9999999999999999999999999999999999999999");
    wifi.network = true;
    int id = s_mux->attach(wifi);
    ASSERT_TRUE(devicetest::WaitForEvents(1));
    am_device* device = devicetest::Events()[0].device;
    EXPECT_EQ(AMDeviceGetInterfaceType(device), kAMDInterfaceNetwork);
    s_mux->detach(id);
    ASSERT_TRUE(devicetest::WaitForEvents(2));
    EXPECT_EQ(devicetest::Events()[1].device, device);
}

} // namespace
