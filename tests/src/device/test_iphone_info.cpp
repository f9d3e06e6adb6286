// The device identity over the scripted back end: the connect sequence and
// its printed lines, the read with its one retry, the value conversions,
// the fallback to the device class, the cache, and a pairing that is
// pending until the user trusts the computer.
#include "platform/device/FakeDevice.h"
#include "src/Connect/ConnectCallback.h"
#include "src/SingleiPhoneInfo.h"
#include "tests/platform/device/EventRecorder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>

namespace {

// Each call builds a new script, so a test can alter its own copy without touching another's.
// Tests also call it for Phone().udid, which works because the udid comes from the script itself
// and is the same in each one.
fakedevice::DeviceScript Phone()
{
    fakedevice::DeviceScript script;
    script.values["DeviceClass"] = plist::Node::string("iPhone");
    script.values["DeviceName"] = plist::Node::string("Anna's phone");
    script.values["ProductType"] = plist::Node::string("iPhone5,2");
    script.values["ProductVersion"] = plist::Node::string("8.4");
    script.values["SerialNumber"] = plist::Node::string("F17SERIAL123");
    script.values["UniqueDeviceID"] = plist::Node::string(script.udid);
    script.values["PhoneNumber"] = plist::Node::string("+86 138 0000 0000");
    return script;
}

// The reader under test is a process-wide singleton, so values loaded by one test are still there
// when the next begins. SetUp resets the fake back end but not the singleton; a test drops the old
// values itself by calling setDevice before it reads.
class Identity : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicetest::App();
        fakedevice::Reset();
    }
    SingleiPhoneInfo& info = SingleiPhoneInfo::getInstance();
};

TEST_F(Identity, ReadsEveryValueOnceAndHidesWhatIdentifies)
{
    am_device* device = fakedevice::Attach(Phone());
    info.setDevice(device);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(info.GetiPhoneInfo());
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.getName(), "Anna's phone");
    EXPECT_EQ(info.getDeviceType(), "iPhone 5");
    EXPECT_EQ(info.getIOSVersion(), "8.4");
    EXPECT_EQ(info.getSerial(), "F17SERIAL123");
    EXPECT_EQ(info.getUniqueDeviceID(), Phone().udid);
    EXPECT_EQ(info.getPhoneNumber(), "+86 138 0000 0000");

    // The four lines are searched as one string, so the match also proves their order and that
    // nothing is printed between them. AMDeviceIsPaired reports success as 1, the other three as
    // 0.
    EXPECT_NE(out.find("[RET]AMDeviceConnect() = 0\n[RET]AMDeviceIsPaired() = 1\n"
                       "[RET]AMDeviceValidatePairing() = 0\n[RET]AMDeviceStartSession() = 0\n"), std::string::npos);
    EXPECT_NE(out.find("ProductType: iPhone5,2 37\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PhoneNumber: (not shown)"), std::string::npos);
    // Fragments are searched instead of whole values, so a value printed only in part is caught as
    // well.
    for (const char* secret : {"Anna", "F17SERIAL", "0123456789abcdef", "138 0000"})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;

    // Loaded: a second read changes nothing and asks the device nothing.
    fakedevice::ClearCalls();
    // False here does not mean failure: the return value tells whether this call read the device,
    // and the values loaded before stay available.
    EXPECT_FALSE(info.GetiPhoneInfo());
    EXPECT_TRUE(fakedevice::Calls().empty());
    EXPECT_EQ(info.getName(), "Anna's phone");

    // A new device handle (even the same one) drops everything.
    info.setDevice(device);
    EXPECT_EQ(info.getName(), "");
    EXPECT_EQ(info.getPhoneNumber(), "");
}

TEST_F(Identity, ConvertsValueTypesAndFallsBackToTheDeviceClass)
{
    // Each row checks two independent things: productType decides deviceType, and phone decides
    // phoneText.
    struct Case {
        plist::Node productType;
        plist::Node phone;
        std::string deviceType;
        std::string phoneText;
    };
    // DeviceClass stays "iPhone" in every row, so an unknown product, an empty string and a data
    // node all end as "iPhone". The blank in "iPhone 5,2" does not prevent its match. A real
    // number is cut, not rounded (7.9 gives "7"), and an array gives an empty text.
    const Case cases[] = {
        {plist::Node::string("iPhone 5,2"), plist::Node::boolean(true), "iPhone 5", "True"},
        {plist::Node::string("iPad2,5"), plist::Node::boolean(false), "iPad Mini", "False"},
        {plist::Node::string("iPhone99,1"), plist::Node::integer(-42), "iPhone", "-42"},
        {plist::Node::string(""), plist::Node::unsignedInteger(12345), "iPhone", "12345"},
        {plist::Node::data("iPhone5,2"), plist::Node::real(7.9), "iPhone", "7"},
        {plist::Node::string("iPhone5,2"), plist::Node::array(), "iPhone 5", ""},
    };
    for (const Case& c : cases) {
        fakedevice::DeviceScript script = Phone();
        script.values["ProductType"] = c.productType;
        script.values["PhoneNumber"] = c.phone;
        // Setting the newly attached device drops the values of the previous row. Without that,
        // GetiPhoneInfo would find them loaded and return false from the second row on.
        info.setDevice(fakedevice::Attach(script));
        ASSERT_TRUE(info.GetiPhoneInfo());
        EXPECT_EQ(info.getDeviceType(), c.deviceType);
        EXPECT_EQ(info.getPhoneNumber(), c.phoneText);
    }
}

TEST_F(Identity, MissingValueIsAskedOnceMoreAfter200ms)
{
    fakedevice::DeviceScript script = Phone();
    script.valueMisses["DeviceName"] = 1;  // answers at the second asking
    script.valueMisses["PhoneNumber"] = 2; // never within the read
    script.values.erase("SerialNumber");
    info.setDevice(fakedevice::Attach(script));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(info.GetiPhoneInfo());
    const qint64 elapsed = timer.elapsed();
    // Three values miss their first asking: DeviceName, PhoneNumber and the erased SerialNumber.
    // Each costs one wait of 200 ms, 600 in all. The lower bound of 580 allows for timer
    // inaccuracy; the upper bound of 1100 leaves room for a slow machine but would still catch a
    // second round of waits, which would bring the total to 1200.
    EXPECT_GE(elapsed, 3 * 200 - 20);
    EXPECT_LT(elapsed, 3 * 200 + 500);
    EXPECT_EQ(info.getName(), "Anna's phone");
    // A value that stays missing is left empty and does not fail the read, so a true result is no
    // promise that every value is there.
    EXPECT_EQ(info.getPhoneNumber(), "");
    EXPECT_EQ(info.getSerial(), "");
    const auto calls = fakedevice::Calls();
    // The retry belongs to the single value: PhoneNumber is asked twice, while DeviceClass, which
    // answered at once, is not asked again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AMDeviceCopyValue PhoneNumber"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AMDeviceCopyValue DeviceClass"), 1);
}

TEST_F(Identity, ConnectFailuresCacheNothingAndRetryLater)
{
    struct Case {
        void (*change)(fakedevice::DeviceScript&);
        const char* line;
    };
    // Each row breaks a different step of the connect sequence and leaves the steps before it
    // healthy, so the expected line is that of the step where the read stops.
    const Case cases[] = {
        {[](fakedevice::DeviceScript& s) { s.connectResult = kAMDNoDeviceError; }, "[RET]AMDeviceConnect() = -3\n"},
        {[](fakedevice::DeviceScript& s) { s.validateResult = kAMDInvalidHostIDError; }, "[RET]AMDeviceValidatePairing() = -8\n"},
        {[](fakedevice::DeviceScript& s) { s.startSessionResult = kAMDUndefinedError; }, "[RET]AMDeviceStartSession() = -1\n"},
    };
    for (const Case& c : cases) {
        fakedevice::DeviceScript script = Phone();
        c.change(script);
        am_device* device = fakedevice::Attach(script);
        info.setDevice(device);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(info.GetiPhoneInfo());
        fflush(stdout);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.line), std::string::npos) << c.line;
        EXPECT_EQ(info.getUniqueDeviceID(), "");
        // The script is repaired behind the same handle and setDevice is not called again. The
        // second read can therefore succeed only if the failed one left the singleton ready to
        // connect anew.
        fakedevice::Update(device, [](fakedevice::DeviceScript& s) { s = Phone(); });
        EXPECT_TRUE(info.GetiPhoneInfo()) << "the next call tries again";
    }
}

TEST_F(Identity, PendingTrustThenPairedReadsAgain)
{
    // The main window's flow: CONNECT -> setDevice + GetiPhoneInfo.
    ConnectCallback watcher;
    // One entry is added for each CONNECT, so comparing the whole vector checks the number of
    // notifications as well as the result of each read.
    std::vector<bool> reads;
    QObject::connect(&watcher, &ConnectCallback::emitDeviceStateChange, [&](tagDeviceState state, void* device) {
        if (state == CONNECT) {
            info.setDevice(device);
            reads.push_back(info.GetiPhoneInfo());
        }
    });
    fakedevice::DeviceScript script = Phone();
    script.paired = false;
    am_device* device = fakedevice::Attach(script);
    // The event loop has to run before reads is checked, so that a queued notification can reach
    // the lambda.
    QCoreApplication::processEvents();
    ASSERT_EQ(reads, (std::vector<bool>{false}));
    EXPECT_EQ(info.getUniqueDeviceID(), "");
    // The handle stays the same; trusting the computer brings a second CONNECT, and that alone
    // starts the second read. The result of the first, false, stays in the vector.
    fakedevice::Trust(device);
    QCoreApplication::processEvents();
    ASSERT_EQ(reads, (std::vector<bool>{false, true}));
    EXPECT_EQ(info.getUniqueDeviceID(), Phone().udid);
}

TEST(ProductTable, CoversItsKeysCaseAndBlanksIgnored)
{
    SingleiPhoneInfo& info = SingleiPhoneInfo::getInstance();
    // Apart from case and blanks a key must match as a whole: "iPad1" has a name but "iPad1,1" has
    // none, and "iPhone1,1_3" matches where "iPhone1,1" does not. Unknown keys give an empty text.
    // The fallback to the device class is not part of this lookup, since "iPhone99,1" reads as
    // "iPhone" only through GetiPhoneInfo.
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone5,2", "iPhone 5"}, {"iphone5,2", "iPhone 5"}, {"iPhone 5,2", "iPhone 5"},
        {"IPAD2,5", "iPad Mini"}, {"iPad4,5", "iPad Mini2"}, {"ipad4,1", "iPad Air"},
        {"iPhone1,1_3", "iPhone 2G"}, {"iPad1", "iPad 1"}, {"AppleTV2,1_4", "Apple TV 2G"},
        {"iPod_1.1", "iPod Nano 6G"}, {"ipod_134", "iPod Shuffle 4G"}, {"iPod_11", "iPod 4G Photo/Color"},
        {"iPhone7,2", "iPhone 6"}, {"iphone15,2", "iPhone 14 Pro"}, {"iPhone17,1", "iPhone 16 Pro"},
        {"iPhone1,1", ""}, {"iPhone99,1", ""}, {"iPad1,1", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info.covProductType(c.first), c.second) << c.first;
    EXPECT_FALSE(info.IsSupportDevice());
}

} // namespace
