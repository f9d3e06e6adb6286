// Carving of deleted photo thumbnails: frame walk, live indexes from the
// photo database, pixel decoding, the BMP files, and a backup left unchanged.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "components/Deepsift/getuuid.h"
#include "tests/components/Deepsift/CarveBytes.h"
#include "tests/fixture/BackupFixture.h"

namespace {

const char kPhotoDb[] = "12b144c0bd44f2b3dffd9186d3f9c05b917cee25";
const char kThumbsIos7[] = "f0116083c2a8782f2943258c466acfb2b446844b";
const char kThumbsOther[] = "361a8efb51d0221d65653cd865ef9e83e48a4ff2";
constexpr size_t kStrideIos7 = 50268;
constexpr size_t kStrideOther = 50588;

// A frame of 160-pixel rows whose every word is `fill`.
std::string Frame(size_t stride, uint16_t fill)
{
    std::string f(stride, '\0');
    for (size_t i = 0; i + 1 < stride; i += 2) {
        f[i] = static_cast<char>(fill & 0xFF);
        f[i + 1] = static_cast<char>(fill >> 8);
    }
    return f;
}

void SetPixel(std::string& frame, int x, int y, uint16_t word)
{
    const size_t at = 2 * (static_cast<size_t>(y) * 160 + static_cast<size_t>(x));
    frame[at] = static_cast<char>(word & 0xFF);
    frame[at + 1] = static_cast<char>(word >> 8);
}

void MakePhotoDb(const std::string& path, const std::vector<int>& liveIndexes)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE ZGENERICASSET (Z_PK INTEGER PRIMARY KEY, ZTHUMBNAILINDEX INTEGER, ZDIRECTORY VARCHAR,"
        " ZFILENAME VARCHAR, ZSAVEDASSETTYPE INTEGER, ZUUID VARCHAR, ZMODIFICATIONDATE TIMESTAMP,"
        " ZWIDTH INTEGER, ZHEIGHT INTEGER, ZDATECREATED TIMESTAMP);"
        "CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, ZORIGINALFILESIZE INTEGER);";
    sql += "BEGIN;";
    for (int index : liveIndexes)
        sql += "INSERT INTO ZGENERICASSET (ZTHUMBNAILINDEX, ZFILENAME) VALUES (" + std::to_string(index) + ", 'IMG.JPG');";
    sql += "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(RecoveryPhoto, WritesUnclaimedFramesAndLeavesTheBackupAlone)
{
    QTemporaryDir backup;
    QTemporaryDir own;
    const std::string folder = backup.path().toStdString();
    const std::string photos = own.path().toStdString() + "/Photo";

    std::string third = Frame(kStrideIos7, 0x1234);
    SetPixel(third, 0, 0, 0x7FFF);   // white
    SetPixel(third, 1, 0, 0x001F);   // blue
    SetPixel(third, 2, 0, 0x801F);   // blue, bit 15 ignored
    SetPixel(third, 3, 0, 0x03E0);   // green
    SetPixel(third, 0, 149, 0x7C00); // red, bottom-left of the thumbnail
    SetPixel(third, 150, 0, 0x7FFF); // outside the 150 x 150 corner
    carvetest::WriteBackupFile(folder, kThumbsIos7,
                               std::string(kStrideIos7, '\0') + Frame(kStrideIos7, 0x0421) + third, true);
    MakePhotoDb(folder + "/" + kPhotoDb, {0});
    const auto before = fixture::HashFolder(folder);

    int count = -1;
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, photos.c_str()), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(fixture::HashFolder(folder), before);
    EXPECT_EQ(QFileInfo(QString::fromStdString(photos)).permissions() & 0x0077, 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(photos + "/1.bmp")));

    const std::string bmp = ReadAll(photos + "/0.bmp");
    ASSERT_EQ(bmp.size(), 67854u);
    EXPECT_EQ(std::memcmp(bmp.data(), bmp_head, kBmpHeadSize), 0);
    // Rows are padded to 452 bytes with zeros.
    EXPECT_EQ(bmp[54 + 450], 0);
    EXPECT_EQ(bmp[54 + 451], 0);

    QImage image(QString::fromStdString(photos + "/0.bmp"));
    ASSERT_EQ(image.size(), QSize(150, 150));
    EXPECT_EQ(image.pixel(0, 0), qRgb(248, 248, 248));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 248));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 248));
    EXPECT_EQ(image.pixel(3, 0), qRgb(0, 248, 0));
    EXPECT_EQ(image.pixel(0, 149), qRgb(248, 0, 0));
    // 0x1234: red 4, green 17, blue 20, each times 8.
    EXPECT_EQ(image.pixel(149, 0), qRgb(32, 136, 160));
}

TEST(RecoveryPhoto, KindChoosesTheFileAndStride)
{
    QTemporaryDir backup;
    QTemporaryDir own;
    const std::string folder = backup.path().toStdString();
    // Two frames of the iOS 5-6 stride; walked with the iOS 7-8 stride they
    // would make three.
    carvetest::WriteBackupFile(folder, kThumbsOther, Frame(kStrideOther, 0x2222) + Frame(kStrideOther, 0x3333));
    int count = -1;
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 1, count, (own.path() + "/a").toUtf8().constData()), 0);
    EXPECT_EQ(count, 2);
    // Kind 0 wants the other file, which is missing.
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, (own.path() + "/b").toUtf8().constData()), -1);
    EXPECT_EQ(count, 0);
}

TEST(RecoveryPhoto, FailuresAreReported)
{
    QTemporaryDir backup;
    QTemporaryDir own;
    const std::string folder = backup.path().toStdString();
    int count = -1;
    // An empty thumbnail file is walked and gives nothing.
    carvetest::WriteBackupFile(folder, kThumbsIos7, "");
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, (own.path() + "/p").toUtf8().constData()), 0);
    EXPECT_EQ(count, 0);
    // No output folder given, or one that can't be made.
    carvetest::WriteBackupFile(folder, kThumbsIos7, Frame(kStrideIos7, 0x1111));
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, ""), -1);
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, (own.path() + "/no/such/dir").toUtf8().constData()), -1);
    EXPECT_EQ(count, 0);
    // A database that is not one: no live indexes, every frame written.
    carvetest::WriteBackupFile(folder, kPhotoDb, "not a database at all");
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, (own.path() + "/q").toUtf8().constData()), 0);
    EXPECT_EQ(count, 1);
}

TEST(DecodeThumbnail, FormatTableAndCrop)
{
    ThumbImage image;
    const std::string frame = Frame(24640, 0x7FFF);
    EXPECT_EQ(DecodeThumbnail(image, 12345, frame.data(), 10, 10, 0, 0), -1);
    EXPECT_EQ(image.pixels, nullptr);

    // 24640 bytes: 112 x 110 stored pixels, cropped to 120 x 100 from (4, 2);
    // columns past the stored width are filled with 0xFF.
    ASSERT_EQ(DecodeThumbnail(image, 24640, frame.data(), 124, 102, 4, 2), 0);
    EXPECT_EQ(image.width, 120u);
    EXPECT_EQ(image.height, 100u);
    EXPECT_EQ(image.bpp, 3u);
    auto pixel = [&](unsigned x, unsigned y) {
        const unsigned char* p = image.pixels + ((image.height - 1 - y) * image.width + x) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{248, 248, 248}));
    EXPECT_EQ(pixel(107, 99), (std::vector<int>{248, 248, 248}));
    EXPECT_EQ(pixel(108, 0), (std::vector<int>{255, 255, 255}));
    FreeBlock(image.pixels);
}

TEST(RecoveryPhoto, LiveIndexListIsBounded)
{
    // 20,480 live rows are read; a 20,481st that would claim slot 0 is not.
    QTemporaryDir backup;
    QTemporaryDir own;
    const std::string folder = backup.path().toStdString();
    std::vector<int> live;
    for (int i = 0; i < 20480; ++i)
        live.push_back(100000 + i);
    live.push_back(0);
    MakePhotoDb(folder + "/" + kPhotoDb, live);
    carvetest::WriteBackupFile(folder, kThumbsIos7, Frame(kStrideIos7, 0x1111));
    int count = -1;
    EXPECT_EQ(RecoveryPhoto(folder.c_str(), 0, count, (own.path() + "/p").toUtf8().constData()), 0);
    EXPECT_EQ(count, 1);
}
