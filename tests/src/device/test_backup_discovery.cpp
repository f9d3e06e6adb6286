// Finding the backups already on this computer under a temporary HOME,
// with backups written by the fixture builder; the model-name and vendor
// tables.
#include "platform/plist/PlistCodec.h"
#include "src/AndroidVendor.h"
#include "src/QDeviceInfo.h"
#include "src/iTunesRecoveryThread.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/platform/device/EventRecorder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

// Points HOME at a temporary directory for each test, so the search sees only backups built here.
// Backup() writes a folder below root, Search() fills mgr from it, and the tests then inspect mgr.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        devicetest::App();
        ASSERT_TRUE(home.isValid());
        savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", home.path().toUtf8().constData(), 1);
        // Only the path is put together here; the folder appears when a test writes its first
        // backup.
        root = home.path().toStdString() + "/Library/Application Support/MobileSync/Backup";
    }
    void TearDown() override
    {
        ::setenv("HOME", savedHome.c_str(), 1);
        ::setenv("TZ", "UTC", 1);
        // The C library rereads TZ on this call. Without it the last zone of
        // DatesAreShownInLocalTime could stay in force for later tests.
        tzset();
    }
    // A complete backup in <root>/<name>.
    std::string Backup(const std::string& name, fixture::Layout layout, const fixture::DeviceDescription& d)
    {
        // The builder is gone when this function returns, but its files must remain for the
        // search.
        fixture::BackupFixture backup(root + "/" + name, layout);
        backup.writePlists(d);
        return backup.folderWithSlash();
    }
    // Runs the search thread as the main window does and returns its list.
    QDeviceMgr& Search()
    {
        iTunesRecoveryThread thread;
        thread.setQDeviceMgr(&mgr);
        // Connected before the thread starts, so the signal cannot be missed.
        QSignalSpy spy(&thread, &iTunesRecoveryThread::emitQDeviceMgr);
        thread.start();
        // The thread works on mgr, so the list may be read only once it has finished; ten seconds
        // is the limit for that.
        EXPECT_TRUE(thread.wait(10000));
        EXPECT_EQ(spy.count(), 1);
        return mgr;
    }
    // Deletes the directory and the backups in it when the fixture is destroyed.
    QTemporaryDir home;
    std::string savedHome;
    std::string root;
    QDeviceMgr mgr;
};

TEST_F(Discovery, ListsFlatAndTwoLevelBackupsEncryptedOrNot)
{
    fixture::DeviceDescription plain;
    plain.deviceName = std::string("Plain phone");
    plain.productType = std::string("iPhone5,2");
    // Copied from plain, so the two differ only in name, model and encryption.
    fixture::DeviceDescription locked = plain;
    locked.deviceName = std::string("Locked pad");
    locked.productType = std::string("iPad2,5");
    locked.isEncrypted = true;
    const std::string flatPath = Backup("aaaa", fixture::Layout::Flat, plain);
    const std::string twoLevelPath = Backup("bbbb", fixture::Layout::TwoLevel, locked);

    Search();
    ASSERT_EQ(mgr.GetDeviceCount(), 2);
    // Found by name because the order of the list is not part of what is tested. A missing name
    // yields a null pointer here, which the ASSERT below stops on before it is used.
    std::map<std::string, QDeviceInfo*> byName;
    for (int i = 0; i < mgr.GetDeviceCount(); ++i)
        byName[mgr.GetDevice(i)->GetName()] = mgr.GetDevice(i);
    QDeviceInfo* p = byName["Plain phone"];
    QDeviceInfo* l = byName["Locked pad"];
    ASSERT_TRUE(p && l);
    EXPECT_FALSE(p->IsLocked());
    EXPECT_TRUE(l->IsLocked());
    EXPECT_EQ(p->GetPath(), flatPath);
    EXPECT_EQ(l->GetPath(), twoLevelPath);
    EXPECT_EQ(p->GetProductType(), "iPhone5,2");
    // This and the following values are not set above; they come from the defaults of the fixture
    // description.
    EXPECT_EQ(p->GetProductVersion(), "8.4");
    EXPECT_EQ(p->GetVersion(), "12H143");
    EXPECT_EQ(p->GetDisplay(), "Test iPhone");
    EXPECT_EQ(p->GetSerial(), "F17MXXXXFF9R");
    EXPECT_EQ(p->GetPhone(), "+86 138 0000 0000");
    EXPECT_EQ(p->GetTarget(), "Device");
    EXPECT_EQ(p->GetDate(), "2015-01-01 12:00:00");

    // Index -1 stands for the first device, and an index equal to the count gives null instead of
    // reading past the end.
    EXPECT_EQ(mgr.GetDevice(-1), mgr.GetDevice(0));
    EXPECT_EQ(mgr.GetDevice(mgr.GetDeviceCount()), nullptr);
    // A second search adds only what differs.
    QDeviceInfo* first = mgr.GetDevice(0);
    mgr.Search(root.c_str());
    EXPECT_EQ(mgr.GetDeviceCount(), 2);
    // The same pointer shows that the known entry was kept and not replaced by a new object, so
    // callers may hold on to it across a repeated search.
    EXPECT_EQ(mgr.GetDevice(0), first);
}

TEST_F(Discovery, NoFolderGivesAnEmptyListAndTheSignal)
{
    // No backup was written, so the folder does not exist. Search() itself checks that the signal
    // still comes exactly once.
    Search();
    EXPECT_EQ(mgr.GetDeviceCount(), 0);
    EXPECT_EQ(mgr.GetDevice(0), nullptr);
    EXPECT_EQ(mgr.GetDevice(-1), nullptr);
}

// Seven folders are made and two are expected in the list. Each of the others lacks or damages one
// thing that a listed backup needs.
TEST_F(Discovery, IncompleteOrBrokenPlistsAreNotListed)
{
    fixture::DeviceDescription none;
    // With build, name, serial number and date all absent, the remaining values are not enough to
    // list the backup. The next case puts back the name alone, and that is enough.
    none.buildVersion = none.deviceName = none.serialNumber = std::nullopt;
    none.lastBackupDate = std::nullopt;
    Backup("no-identity", fixture::Layout::Flat, none);

    fixture::DeviceDescription onlyName = none;
    onlyName.deviceName = std::string("Only a name");
    Backup("only-name", fixture::Layout::Flat, onlyName);

    fixture::DeviceDescription noFlag;
    noFlag.deviceName = std::string("No flag");
    // The identity is complete here, so only the absent encryption flag can keep this one out.
    noFlag.isEncrypted = std::nullopt;
    Backup("no-flag", fixture::Layout::Flat, noFlag);

    fixture::DeviceDescription noManifest;
    noManifest.deviceName = std::string("No manifest");
    {
        fixture::BackupFixture b(root + "/no-manifest", fixture::Layout::Flat);
        // Writes Info.plist alone, leaving the folder without Manifest.plist.
        b.writeInfoPlist(noManifest);
    }
    // Info.plist cut in the middle, and one that is not a property list.
    fixture::DeviceDescription cut;
    cut.deviceName = std::string("Cut");
    const std::string cutFolder = Backup("cut", fixture::Layout::Flat, cut);
    std::string bytes;
    {
        // The block closes the reader before the same file is truncated for writing.
        std::ifstream in(cutFolder + "Info.plist", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The unnamed stream is closed at the end of the statement, so the shortened file is on disk
    // before the search.
    std::ofstream(cutFolder + "Info.plist", std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    const std::string junkFolder = Backup("junk", fixture::Layout::Flat, cut);
    std::ofstream(junkFolder + "Info.plist", std::ios::binary | std::ios::trunc) << std::string(3000, '\xff');

    // Values of the wrong type are empty; the name alone keeps it listed.
    QDir().mkpath(QString::fromStdString(root + "/types"));
    // Number, text and array stand where text, a date and text are expected. The XML file here and
    // the binary one below also show that both formats are read.
    plist::WriteFile(plist::Node::dict()
                         .set("Device Name", plist::Node::string("Typed"))
                         .set("Product Type", plist::Node::integer(5))
                         .set("Last Backup Date", plist::Node::string("yesterday"))
                         .set("Serial Number", plist::Node::array()),
                     root + "/types/Info.plist", plist::Format::Xml);
    plist::WriteFile(plist::Node::dict().set("IsEncrypted", plist::Node::boolean(false)),
                     root + "/types/Manifest.plist", plist::Format::Binary);

    Search();
    std::vector<std::string> names;
    for (int i = 0; i < mgr.GetDeviceCount(); ++i)
        names.push_back(mgr.GetDevice(i)->GetName());
    // Sorted because the search order is not fixed by this test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Only a name", "Typed"}));
    for (int i = 0; i < mgr.GetDeviceCount(); ++i) {
        if (mgr.GetDevice(i)->GetName() == "Typed") {
            EXPECT_EQ(mgr.GetDevice(i)->GetProductType(), "");
            EXPECT_EQ(mgr.GetDevice(i)->GetDate(), "");
            EXPECT_EQ(mgr.GetDevice(i)->GetSerial(), "");
        }
    }
}

// Inner lies inside outer and both are expected, so finding a backup must not stop the search from
// going deeper.
TEST_F(Discovery, OnlyAFileNamedExactlyInfoPlistCountsAndSubFoldersAreTheirOwn)
{
    fixture::DeviceDescription d;
    d.deviceName = std::string("Outer");
    const std::string outer = Backup("outer", fixture::Layout::Flat, d);
    d.deviceName = std::string("Inner");
    const std::string inner = Backup("outer/inner", fixture::Layout::Flat, d);
    // More .plist files beside Info.plist are not parsed as backups.
    std::ofstream(outer + "Status.plist") << "x";
    d.deviceName = std::string("Lower");
    const std::string lower = Backup("lower", fixture::Layout::Flat, d);
    // The backup is otherwise complete, so only the small "i" can exclude it. This needs a file
    // system that tells upper from lower case.
    ASSERT_EQ(std::rename((lower + "Info.plist").c_str(), (lower + "info.plist").c_str()), 0);

    Search();
    ASSERT_EQ(mgr.GetDeviceCount(), 2);
    std::set<std::string> paths{mgr.GetDevice(0)->GetPath(), mgr.GetDevice(1)->GetPath()};
    EXPECT_EQ(paths, (std::set<std::string>{outer, inner}));
}

TEST_F(Discovery, DatesAreShownInLocalTime)
{
    fixture::DeviceDescription d;
    d.lastBackupDate = int64_t(1367409600); // 2013-05-01 12:00:00 UTC
    const std::string folder = Backup("dated", fixture::Layout::Flat, d);
    // POSIX zone strings give the offset to add to local time to reach UTC, so their sign looks
    // reversed: "XYZ-2" turns 12:00 into 14:00 and "ABC+10" turns it into 02:00.
    const std::pair<const char*, const char*> zones[] = {
        {"UTC", "2013-05-01 12:00:00"},
        {"XYZ-2", "2013-05-01 14:00:00"},     // two hours ahead of UTC
        {"ABC+10", "2013-05-01 02:00:00"},
    };
    for (const auto& zone : zones) {
        ::setenv("TZ", zone.first, 1);
        // Makes the new TZ value take effect before Parse works on the date.
        tzset();
        QDeviceInfo info;
        ASSERT_TRUE(info.Parse(folder.c_str()));
        EXPECT_EQ(info.GetDate(), zone.second) << zone.first;
    }
}

TEST(DeviceInfo, ParseAndEqual)
{
    QDeviceInfo info;
    EXPECT_FALSE(info.Parse(nullptr));
    EXPECT_FALSE(info.Parse(""));
    EXPECT_FALSE(info.Parse("/nonexistent/folder"));
    // The path is kept even though parsing failed, with a closing slash added.
    EXPECT_EQ(info.GetPath(), "/nonexistent/folder/");
    EXPECT_FALSE(info.Equal(nullptr));
    QDeviceInfo copy = info;
    // Equality does not require a successful parse: a copy of this failed object still equals it.
    EXPECT_TRUE(info.Equal(&copy));
}

TEST(ModelNames, BackupProductTypes)
{
    // The key has to match in full, including case and punctuation: "iPod_1,1" and "iPod_1.1" are
    // different models, and "iphone5,2" is unknown. Keys that are not listed, and the empty one,
    // give the fixed failure text.
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone5,2", "iPhone 5"}, {"iPhone3,3", "iPhone4"}, {"iPhone4,1", "iPhone4S"},
        {"iPad2,5", "iPad mini"}, {"iPad3,1", "iPad 3(New iPad)"}, {"iPad1,1", "iPad1"},
        {"iPod_1,1", "1G/2G"}, {"iPod_1.1", "Nano 6G"}, {"iPod_5", "4G Photo/Color"},
        {"AppleTV2,1_5", "Apple TV 2"}, {"iPod5,1", "iPod touch 5G"},
        {"iPhone7,2", "iPhone 6"}, {"iPhone14,7", "iPhone 14"}, {"iPhone99,1", "Unable to identify the device!"},
        {"iphone5,2", "Unable to identify the device!"}, {"iPad4,1", "Unable to identify the device!"},
        {"", "Unable to identify the device!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetiOStype(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

TEST(AndroidVendors, ExactLookups)
{
    CAndroidVendor vendors;
    // IDs are compared exactly as written: "201E" is found but "201e" is not, and a leading blank
    // also prevents a match. An unknown ID gives false and an empty name.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"18d1", true, "Google"}, {"201E", true, "Haier"}, {"0fce", true, "Sony Ericsson"},
        {"19d2", true, "ZTE"}, {"0502", true, "Acer"},
        {"201e", false, ""}, {"0B05", false, ""}, {"05ac", false, ""}, {" 18d1", false, ""}, {"", false, ""},
    };
    for (const auto& [id, android, name] : cases) {
        EXPECT_EQ(vendors.isAndroid(id), android) << id;
        EXPECT_EQ(vendors.getVendor(id), name) << id;
    }
    // The lookups above already work without this call, so here it runs on a filled map and must
    // leave the entries usable.
    vendors.InitVendorMap();
    EXPECT_EQ(vendors.getVendor("18d1"), "Google");
}

} // namespace
