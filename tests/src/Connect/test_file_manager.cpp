// Device files over the scripted AFC service, the property-list helpers and
// the folder helpers of the device layer.
#include "platform/device/FakeDevice.h"
#include "platform/plist/PlistCodec.h"
#include "src/Connect/DirUtil.h"
#include "src/Connect/FileManager.h"
#include "src/Connect/PlistUtil.h"
#include "tests/platform/device/EventRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Checks reads of device files through FileManager, property-list conversion to and from bytes and
// files, and the folder helpers. The fixture attaches a fake device and hands its handle to the
// manager; a test then has to start the AFC service before it reads. Results are checked against
// the fake's call log, where Count matches by prefix, and against captured output. The
// property-list and folder tests need no device and do their file work in temporary folders.
int Count(const std::vector<std::string>& calls, const std::string& prefix)
{
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

class DeviceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicetest::App();
        fakedevice::Reset();
        script.files["/empty"] = "";
        // 131072 is 128 * 1024, exactly one read piece. The next file is one byte longer, which
        // forces a second read of a single byte.
        script.files["/exact"] = std::string(131072, 'a');
        script.files["/over"] = std::string(131072, 'b') + "c";
        script.files["/short"] = "abc";
        // Claims 10 bytes but holds 3, so the data runs out before the stated size is reached.
        script.fileInfo["/short"] = {{"st_size", "10"}, {"st_ifmt", "S_IFREG"}};
        script.files["/grown"] = "abcdefghij"; // longer now than its size says
        script.fileInfo["/grown"] = {{"st_size", "3"}};
        device = fakedevice::Attach(script);
        manager.SetDeviceHandle(reinterpret_cast<long>(device));
    }
    // Kept after the attach as the source of the expected bytes; changes to the attached device go
    // through fakedevice::Update.
    fakedevice::DeviceScript script;
    am_device* device = nullptr;
    FileManager manager;
};

TEST_F(DeviceFiles, StartConnectsOpensAfcAndLeavesTheSession)
{
    testing::internal::CaptureStdout();
    ASSERT_TRUE(manager.StartAFCService());
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[RET]AMDeviceConnect() = 0\n"), std::string::npos);
    EXPECT_NE(out.find("[RET] AMDeviceSecureStartService(AMSVC_AFC) = 0\n"), std::string::npos);
    EXPECT_NE(out.find("start afc service success\n"), std::string::npos);
    EXPECT_FALSE(fakedevice::SessionOpen(device));
    const auto calls = fakedevice::Calls();
    // Being last in the log, the disconnect comes after the AFC connection was opened, which
    // therefore has to outlive the device session.
    EXPECT_EQ(calls.back(), "AMDeviceDisconnect");
    EXPECT_EQ(Count(calls, "AFCConnectionOpen"), 1);
}

TEST_F(DeviceFiles, UnpairedDeviceGivesNoService)
{
    fakedevice::Update(device, [](fakedevice::DeviceScript& s) { s.paired = false; });
    EXPECT_FALSE(manager.StartAFCService());
    // Pairing is checked first, so the service start is not even tried.
    EXPECT_EQ(Count(fakedevice::Calls(), "AMDeviceSecureStartService"), 0);
}

TEST_F(DeviceFiles, ReadsWholeFilesInPiecesOf128KiB)
{
    ASSERT_TRUE(manager.StartAFCService());
    struct Case {
        const char* path;
        size_t size;
        std::vector<std::string> reads;
    };
    // The stated size decides what is read, not the content: /grown holds ten bytes but states 3,
    // so one read of 3 returns "abc".
    const Case cases[] = {
        {"/exact", 131072, {"AFCFileRefRead 131072"}},
        {"/over", 131073, {"AFCFileRefRead 131072", "AFCFileRefRead 1"}},
        {"/grown", 3, {"AFCFileRefRead 3"}},
    };
    for (const Case& c : cases) {
        fakedevice::ClearCalls();
        unsigned char* data = nullptr;
        // A nonzero start value, so a length left unset would show.
        unsigned length = 99;
        ASSERT_EQ(manager.GetFileData(c.path, data, length), 0) << c.path;
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(length, c.size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), script.files[c.path].substr(0, c.size));
        // This index is one past the reported length, so the buffer must have room for length + 1
        // bytes.
        EXPECT_EQ(data[length], 0) << "NUL after the bytes";
        // The caller owns the buffer and releases it with free, not delete.
        std::free(data);
        std::vector<std::string> reads;
        for (const std::string& call : fakedevice::Calls()) {
            if (call.rfind("AFCFileRefRead", 0) == 0)
                reads.push_back(call);
        }
        EXPECT_EQ(reads, c.reads) << c.path;
        EXPECT_EQ(Count(fakedevice::Calls(), "AFCFileRefOpen " + std::string(c.path) + " 2"), 1);
    }
}

TEST_F(DeviceFiles, FailuresLeaveNoBufferAndSayWhy)
{
    ASSERT_TRUE(manager.StartAFCService());
    struct Case {
        const char* path;
        std::vector<std::pair<std::string, std::string>> info; // empty: the script's own
        int result;
        const char* line;
    };
    // A size must be a whole, positive number that fits: "12abc" is not taken as 12, and the
    // twenty-digit value exceeds 64 bits. A missing file returns the AFC error code, while a bad
    // size or a short read returns -1.
    const Case cases[] = {
        {"/missing", {}, kAFCObjectNotFoundError, "/missing doesn't exist\n"},
        {"/empty", {}, -1, "/empty has a null size\n"},
        {"/short", {}, -1, nullptr}, // the device delivers fewer bytes than its size
        {"/exact", {{"st_size", "12abc"}}, -1, "/exact has a null size\n"},
        {"/exact", {{"st_size", "-5"}}, -1, "/exact has a null size\n"},
        {"/exact", {{"st_size", "99999999999999999999"}}, -1, "/exact has a null size\n"},
        {"/exact", {{"st_ifmt", "S_IFREG"}}, -1, "/exact has a null size\n"},
    };
    for (const Case& c : cases) {
        // Replaces the whole info list, so the last case has no st_size at all. The change stays
        // on the device for later cases.
        if (!c.info.empty())
            fakedevice::Update(device, [&](fakedevice::DeviceScript& s) { s.fileInfo[c.path] = c.info; });
        // A caller's stale pointer: left alone before the buffer is made,
        // set to null when a read fails after it.
        unsigned char stale = 0;
        unsigned char* data = &stale;
        unsigned length = 5;
        testing::internal::CaptureStdout();
        EXPECT_EQ(manager.GetFileData(c.path, data, length), c.result) << c.path;
        fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        // The one case that fails after the buffer was made, so the pointer must be null here and
        // not left at freed memory.
        if (std::string(c.path) == "/short")
            EXPECT_EQ(data, nullptr) << c.path;
        else
            EXPECT_TRUE(data == &stale || data == nullptr) << c.path;
        // Was 5 before the call: the length is zeroed on failure even where the pointer is left
        // alone.
        EXPECT_EQ(length, 0u) << c.path;
        if (c.line) {
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
    }
}

TEST(PlistBin, RoundTripAndNonPlistBytes)
{
    plist::Node message = plist::Node::array()
        .append(plist::Node::string("DLMessageProcessMessage"))
        .append(plist::Node::dict().set("ErrorCode", plist::Node::real(0)));
    char* buffer = nullptr;
    unsigned length = 0;
    ASSERT_TRUE(plistToBin(message, buffer, length));
    ASSERT_GT(length, 8u);
    EXPECT_EQ(std::string(buffer, 8), "bplist00");
    EXPECT_EQ(buffer[length], '\0');
    plist::Node back;
    EXPECT_TRUE(plistFromBin(&back, buffer, length));
    EXPECT_EQ(back, message);
    // The same pointer is reused for the empty node below, so this buffer is released first.
    std::free(buffer);

    char junk[] = "not a property list";
    // Leaves out the terminating NUL: 20 bytes of array, 19 of text.
    unsigned junkLength = sizeof junk - 1;
    // Starts non-null, so the null check below proves that the call cleared the node.
    back = message;
    // True does not mean the bytes were parsed; a caller has to check the node for null. False is
    // the answer to a missing output pointer.
    EXPECT_TRUE(plistFromBin(&back, junk, junkLength));
    EXPECT_TRUE(back.isNull());
    EXPECT_FALSE(plistFromBin(nullptr, junk, junkLength));

    // A null node still counts as success, with no bytes.
    ASSERT_TRUE(plistToBin(plist::Node(), buffer, length));
    EXPECT_EQ(length, 0u);
    std::free(buffer);
}

TEST(PlistFile, ReadsPosixPathsAndRefusesBadInput)
{
    QTemporaryDir dir;
    // The space in the folder name shows that the path is used as given, without escaping.
    const std::string path = dir.filePath("sub dir/Info.plist").toStdString();
    QDir().mkpath(dir.filePath("sub dir"));
    ASSERT_TRUE(plist::WriteFile(plist::Node::dict().set("k", plist::Node::string("v")), path, plist::Format::Xml));
    EXPECT_EQ(ParsePList(path.c_str()).stringAt("k").value_or(""), "v");
    EXPECT_TRUE(ParsePList(nullptr).isNull());
    EXPECT_TRUE(ParsePList("").isNull());
    EXPECT_TRUE(ParsePList(dir.filePath("none.plist").toStdString().c_str()).isNull());
    // The temporary stream closes at the end of the statement, so the cut-off XML is on disk
    // before it is parsed.
    std::ofstream(dir.filePath("bad.plist").toStdString()) << "<?xml version=\"1.0\"?><plist><dict><key>";
    EXPECT_TRUE(ParsePList(dir.filePath("bad.plist").toStdString().c_str()).isNull());
}

TEST(Folders, IsDirAndDeleteNeverLeaveTheTree)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath("tree");
    const QString outside = dir.filePath("outside");
    QDir().mkpath(tree + "/a/b");
    QDir().mkpath(outside);
    std::ofstream((tree + "/a/b/f").toStdString()) << "x";
    std::ofstream((tree + "/g").toStdString()) << "y";
    std::ofstream((outside + "/keep").toStdString()) << "z";
    // Both links lead out of the tree, one to a folder and one to a file. Deleting must remove the
    // links themselves and leave their targets.
    ASSERT_EQ(::symlink(outside.toUtf8().constData(), (tree + "/a/link").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink((outside + "/keep").toUtf8().constData(), (tree + "/filelink").toUtf8().constData()), 0);
    // Hidden entries are entries like any other.
    QDir().mkpath(tree + "/.hidden");
    std::ofstream((tree + "/.hidden/.f").toStdString()) << "h";
    std::ofstream((tree + "/a/.dot").toStdString()) << "d";

    EXPECT_TRUE(is_dir(tree.toUtf8().constData()));
    EXPECT_FALSE(is_dir((tree + "/g").toUtf8().constData()));
    EXPECT_FALSE(is_dir(dir.filePath("none").toUtf8().constData()));

    EXPECT_EQ(delete_dir(dir.filePath("none").toUtf8().constData()), -1);
    // Has to come before the whole tree is deleted, while the link still exists.
    EXPECT_EQ(delete_dir((tree + "/a/link").toUtf8().constData()), -1) << "a link is not deleted through";
    // Success also depends on the hidden entries, since a folder that still holds one cannot be
    // removed.
    EXPECT_EQ(delete_dir(tree.toUtf8().constData()), 0);
    EXPECT_FALSE(QFile::exists(tree));
    EXPECT_TRUE(QFile::exists(outside + "/keep"));
    // Hidden entries are listed too, so this proves that nothing was added or lost outside the
    // tree.
    EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"keep"});
}

} // namespace
