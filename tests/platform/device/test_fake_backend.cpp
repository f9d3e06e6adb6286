// The scripted back end: notifications reach the subscribing thread's event
// loop only, handles stay the same per device, sessions follow the script,
// and a started service is a byte stream on which a timeout is told apart
// from a closed connection.
#include "platform/device/FakeDevice.h"
#include "tests/platform/device/EventRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each test scripts a device, attaches it and drives it through the AMDevice calls, while a
// recorder subscribed in SetUp collects the arrivals and removals. Those reach the recorder only
// when the test runs processEvents, so a test pumps the loop before it counts events. Connection,
// session and service build on one another in that order, and the tests check the error codes for
// steps taken too early.
class FakeBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application object has to exist before SetUp first pumps the event loop.
        devicetest::App();
    }
    void SetUp() override
    {
        fakedevice::Reset();
        // Anything still queued from an earlier test is delivered here and then cleared, so the
        // exact event counts in the tests start from zero.
        QCoreApplication::processEvents();
        devicetest::Events().clear();
        am_device_notification* sub = nullptr;
        ASSERT_EQ(AMDeviceNotificationSubscribe(devicetest::Record, 0, 0, nullptr, &sub), 0);
    }
};

TEST_F(FakeBackend, EventsAreQueuedAndCarryOneHandlePerDevice)
{
    fakedevice::DeviceScript script;
    am_device* device = fakedevice::Attach(script);
    EXPECT_TRUE(devicetest::Events().empty()) << "delivered before the event loop ran";
    QCoreApplication::processEvents();
    fakedevice::Detach(device);
    // No event loop runs between the detach and this attach, so both wait in the queue. With the
    // first arrival that makes three events: connected, disconnected, connected.
    am_device* again = fakedevice::Attach(script);
    QCoreApplication::processEvents();
    ASSERT_EQ(devicetest::Events().size(), 3u);
    EXPECT_EQ(again, device);
    for (const devicetest::Event& e : devicetest::Events())
        EXPECT_EQ(e.device, device);
    EXPECT_EQ(devicetest::Events()[0].msg, unsigned(ADNCI_MSG_CONNECTED));
    EXPECT_EQ(devicetest::Events()[1].msg, unsigned(ADNCI_MSG_DISCONNECTED));

    // Only the interface type changes, yet the device gets a second handle: a handle stands for a
    // device on one interface.
    script.interfaceType = kAMDInterfaceNetwork;
    am_device* network = fakedevice::Attach(script);
    EXPECT_NE(network, device);
    EXPECT_EQ(AMDeviceGetInterfaceType(network), kAMDInterfaceNetwork);
}

TEST_F(FakeBackend, SessionNeedsConnectionAndPairing)
{
    fakedevice::DeviceScript script;
    script.paired = false;
    script.values["DeviceName"] = plist::Node::string("Phone");
    am_device* device = fakedevice::Attach(script);
    EXPECT_EQ(AMDeviceStartSession(device), kAMDNotConnectedError);
    EXPECT_TRUE(AMDeviceCopyValue(device, nullptr, "DeviceName").isNull());
    ASSERT_EQ(AMDeviceConnect(device), 0);
    EXPECT_EQ(AMDeviceIsPaired(device), 0);
    // The arrival queued by Attach is drained and dropped first, so the single event counted below
    // can only come from Trust.
    QCoreApplication::processEvents();
    devicetest::Events().clear();
    // Trust takes effect on the open connection; the session starts without a new AMDeviceConnect.
    fakedevice::Trust(device);
    QCoreApplication::processEvents();
    ASSERT_EQ(devicetest::Events().size(), 1u) << "pairing announces the device again";
    EXPECT_EQ(devicetest::Events()[0].msg, unsigned(ADNCI_MSG_CONNECTED));
    EXPECT_EQ(AMDeviceIsPaired(device), 1);
    EXPECT_EQ(AMDeviceStartSession(device), 0);
    EXPECT_EQ(AMDeviceStartSession(device), 0) << "a second start while open succeeds";
    EXPECT_EQ(AMDeviceCopyValue(device, nullptr, "DeviceName").stringValue(), "Phone");
    // The handle is still a valid argument after the detach, and connecting reports the missing
    // device.
    fakedevice::Detach(device);
    EXPECT_EQ(AMDeviceConnect(device), kAMDNoDeviceError);
}

TEST_F(FakeBackend, ServiceStreamTellsTimeoutFromClose)
{
    fakedevice::DeviceScript script;
    script.services["com.example.echo"] = [](int fd) {
        char buffer[16];
        // The handler stays silent until it has read something, so the first receive below meets
        // an open stream with no data.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Skips the echo on 0 (closed) and on -1, which size_t would turn into a huge length.
        if (n > 0)
            (void)!::write(fd, buffer, size_t(n));
        ::read(fd, buffer, 1); // the program's next word, or its close
        ::close(fd);
    };
    am_device* device = fakedevice::Attach(script);
    am_device_service_connection* service = nullptr;
    EXPECT_EQ(AMDeviceSecureStartService(device, "com.example.echo", nullptr, &service), kAMDSessionInactiveError);
    ASSERT_EQ(AMDeviceConnect(device), 0);
    ASSERT_EQ(AMDeviceStartSession(device), 0);
    EXPECT_EQ(AMDeviceSecureStartService(device, "com.example.none", nullptr, &service), kAMDServiceNotFoundError);
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.example.echo", nullptr, &service), 0);
    EXPECT_EQ(AMDServiceConnectionGetSecureIOContext(service), nullptr);

    char reply[8] = {};
    EXPECT_EQ(AMDServiceConnectionReceive(service, reply, sizeof reply, 50), kAMDServiceTimedOut);
    EXPECT_EQ(AMDServiceConnectionSend(service, "ping", 4, 1000), 4);
    // The buffer holds 8 bytes but 4 have come: a receive returns what is there and does not wait
    // to fill it.
    EXPECT_EQ(AMDServiceConnectionReceive(service, reply, sizeof reply, 1000), 4);
    EXPECT_EQ(std::memcmp(reply, "ping", 4), 0);
    // This byte ends the handler's second read, after which it closes its end, so the next receive
    // reports a close instead of a timeout.
    EXPECT_EQ(AMDServiceConnectionSend(service, "x", 1, 1000), 1);
    EXPECT_EQ(AMDServiceConnectionReceive(service, reply, sizeof reply, 1000), kAMDServiceClosed);
    AMDServiceConnectionInvalidate(service);
    EXPECT_EQ(AMDServiceConnectionSend(service, "x", 1, 1000), kAMDServiceError);
}

// A send to a device that reads nothing gives up within its wait once the
// socket is full, having sent what the socket took.
TEST_F(FakeBackend, SendToADeviceThatReadsNothingTimesOut)
{
    // Shared with the handler, so the flag outlives the test body if the handler is still
    // sleeping.
    auto done = std::make_shared<std::atomic<bool>>(false);
    fakedevice::DeviceScript script;
    script.services["com.example.sink"] = [done](int fd) {
        // Holds the socket open without reading. The limit of 3000 sleeps of 10 ms, about 30 s,
        // ends the handler even when a failed assertion leaves the flag unset.
        for (int waited = 0; !*done && waited < 30000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    };
    am_device* device = fakedevice::Attach(script);
    ASSERT_EQ(AMDeviceConnect(device), 0);
    ASSERT_EQ(AMDeviceStartSession(device), 0);
    am_device_service_connection* service = nullptr;
    ASSERT_EQ(AMDeviceSecureStartService(device, "com.example.sink", nullptr, &service), 0);
    size_t sent = 0;
    EXPECT_EQ(devicetest::SendUntilRefused(service, sent), kAMDServiceTimedOut);
    EXPECT_GT(sent, 0u);
    *done = true;
    AMDServiceConnectionInvalidate(service);
}

} // namespace
