// Device detection over the scripted back end: observers, the order of
// arrivals and removals, one handle per device, the network filter, DFU and
// recovery devices, a failed recovery registration, and the signal of
// ConnectCallback.
#include "platform/device/FakeDevice.h"
#include "src/Connect/ConnectCallback.h"
#include "src/Connect/DetectIOS.h"
#include "src/Connect/detectUsb/DetectUsbFactor.h"
#include "tests/platform/device/EventRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Plays scripted arrivals and departures to the device detector and checks who is told and which
// handle is kept. A test builds a detector or ConnectCallback, attaches or detaches a fake device,
// pumps the event loop with Deliver, then reads a log or a signal spy. Observers share one log
// they do not own, so it shows both who was called and in what order. The live detector is also
// reachable through g_detect, which is null again once that detector is gone.
struct Observer final : IDetectUsbCallback {
    explicit Observer(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void OnInsertDevice() override { log->push_back(name + " insert"); }
    void OnRemovedDevice() override { log->push_back(name + " removed"); }
    void OnInstallDriveBegin() override {}
    void OnInstallDriveEnd() override {}
    std::vector<std::string>* log;
    std::string name;
};

// Makes no wait: it runs what is already queued. The repeated passes give an event posted by a
// handler its turn too, so a test can check the result right after the call.
void Deliver()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class Detect : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicetest::App();
        fakedevice::Reset();
        // Drains events still queued from before the reset, so they cannot reach the detector this
        // test is about to build.
        Deliver();
    }
    // Runs after the test body's locals are destroyed, so leftover events are drained while no
    // local detector is alive.
    void TearDown() override { Deliver(); }
};

TEST_F(Detect, FactoryMakesOnlyTheIosDetector)
{
    std::unique_ptr<IDetectUsb> ios(DetectUsbFactor::GetDetectUsb(USB_DEVICE_IOS));
    EXPECT_NE(dynamic_cast<CDetectIOS*>(ios.get()), nullptr);
    EXPECT_EQ(g_detect, ios.get());
    // Every int is a kind: asking for one outside the four listed is defined.
    static_assert(std::is_same_v<std::underlying_type_t<tagUsbDeviceType>, int>);
    // The answer for these is a null pointer, unlike the reserved kind in the next test, which
    // aborts.
    for (int unknown : {-1, 4, 7, 1 << 30})
        EXPECT_EQ(DetectUsbFactor::GetDetectUsb(static_cast<tagUsbDeviceType>(unknown)), nullptr) << unknown;
    // Deleting through the interface pointer must also clear g_detect, or it would dangle.
    ios.reset();
    EXPECT_EQ(g_detect, nullptr);
}

TEST(DetectDeathTest, ReservedKindStopsTheProgram)
{
    // The call runs in a child process, so its abort does not end the test run. The expected text
    // is the form glibc's assert prints.
    EXPECT_DEATH(DetectUsbFactor::GetDetectUsb(USB_DEVICE_RESERVED_2), "Assertion `false' failed");
}

TEST_F(Detect, ObserverListKeepsOneEntryPerPointerInOrder)
{
    std::vector<std::string> log;
    Observer a(&log, "a"), b(&log, "b"), c(&log, "c");
    CDetectIOS detector;
    detector.AddObserver(&a);
    detector.AddObserver(&b);
    // The repeated add must change nothing; a second entry would log "a insert" twice.
    detector.AddObserver(&a);
    detector.RemoveObserver(&c);
    am_device* device = fakedevice::Attach(fakedevice::DeviceScript());
    Deliver();
    EXPECT_EQ(log, (std::vector<std::string>{"a insert", "b insert"}));
    EXPECT_EQ(detector.GetDevice(), device);

    log.clear();
    // One removal is enough although a was added twice, because one entry was kept.
    detector.RemoveObserver(&a);
    fakedevice::Detach(device);
    Deliver();
    EXPECT_EQ(log, (std::vector<std::string>{"b removed"}));
    EXPECT_EQ(detector.GetDevice(), device) << "the removal carries the handle of the arrival";

    log.clear();
    detector.ClearObserver();
    fakedevice::Attach(fakedevice::DeviceScript());
    Deliver();
    EXPECT_TRUE(log.empty());
}

TEST_F(Detect, NetworkDevicesAreNeitherStoredNorReported)
{
    std::vector<std::string> log;
    Observer a(&log, "a");
    CDetectIOS detector;
    detector.AddObserver(&a);
    fakedevice::DeviceScript script;
    script.interfaceType = kAMDInterfaceNetwork;
    am_device* network = fakedevice::Attach(script);
    Deliver();
    fakedevice::Detach(network);
    Deliver();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(detector.GetDevice(), nullptr);
}

TEST_F(Detect, RecoveryDevicesOnlySetTheCurrentDeviceButTheirDepartureIsReported)
{
    std::vector<std::string> log;
    Observer a(&log, "a");
    CDetectIOS detector;
    detector.AddObserver(&a);
    am_recovery_device* dfu = fakedevice::AttachRecovery(true);
    Deliver();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(detector.GetDevice(), dfu);
    am_recovery_device* recovery = fakedevice::AttachRecovery(false);
    Deliver();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(detector.GetDevice(), recovery);
    fakedevice::DetachRecovery(recovery, false);
    Deliver();
    EXPECT_EQ(log, (std::vector<std::string>{"a removed"}));
    // The handle outlasts the departure, so a non-null GetDevice does not show that a device is
    // still present.
    EXPECT_EQ(detector.GetDevice(), recovery);

    // Message 3 (and any other) only changes the current device.
    log.clear();
    am_device* device = fakedevice::Attach(fakedevice::DeviceScript());
    Deliver();
    log.clear();
    // The handle travels as a long, which needs a long as wide as a pointer.
    EXPECT_EQ(detector.OnCallback(3, reinterpret_cast<long>(device)), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(detector.GetDevice(), device);
}

TEST_F(Detect, FailedRecoveryRegistrationStillSubscribesDevices)
{
    std::vector<std::string> log;
    Observer a(&log, "a");
    // Has to be set before the detector is built, because its constructor already registers and
    // prints the lines captured below.
    fakedevice::SetRestoreRegisterResult(-1);
    testing::internal::CaptureStdout();
    CDetectIOS detector;
    // Redirected stdout may be buffered, so it is flushed before the capture is read.
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("register estore fun fail \n"), std::string::npos);
    EXPECT_NE(out.find("wait for iphone .. \n"), std::string::npos);
    detector.AddObserver(&a);
    fakedevice::Attach(fakedevice::DeviceScript());
    Deliver();
    EXPECT_EQ(log, (std::vector<std::string>{"a insert"}));
    testing::internal::CaptureStdout();
    EXPECT_EQ(detector.IOSListener(), -1);
    testing::internal::GetCapturedStdout();

    fakedevice::SetRestoreRegisterResult(0);
    // Now the other step fails. The result is -1 again, so the printed line is what tells the two
    // failures apart.
    fakedevice::SetSubscribeResult(-1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(detector.IOSListener(), -1);
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("register notification fun fail \n"), std::string::npos);
}

TEST_F(Detect, ConnectCallbackEmitsStateAndDevice)
{
    qRegisterMetaType<tagDeviceState>("tagDeviceState");
    auto* watcher = new ConnectCallback(nullptr);
    QSignalSpy spy(watcher, &ConnectCallback::emitDeviceStateChange);
    am_device* device = fakedevice::Attach(fakedevice::DeviceScript());
    Deliver();
    fakedevice::Detach(device);
    Deliver();
    // Asserted, since the lines below index both records: argument 0 is the state, argument 1 the
    // device.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].value<tagDeviceState>(), CONNECT);
    EXPECT_EQ(spy[0][1].value<void*>(), device);
    EXPECT_EQ(spy[1][0].value<tagDeviceState>(), DIS_CONNECT);
    EXPECT_EQ(spy[1][1].value<void*>(), device);
    delete watcher;
    EXPECT_EQ(g_detect, nullptr);
    fakedevice::Attach(fakedevice::DeviceScript());
    Deliver(); // dropped by fun: no detector any more
}

} // namespace
