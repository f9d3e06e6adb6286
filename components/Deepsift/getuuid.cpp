/*
 * Recovers pictures from a backup's thumbnail file whose slot numbers are not among the indexes in
 * the photo database, and writes them as numbered BMP files. RecoveryPhoto first collects the live
 * indexes, then walks the thumbnail file in fixed strides and passes each remaining frame through
 * DecodeThumbnail, CropImage and WriteBmp. One ThumbImage is reused for the whole walk: decoding
 * and cropping each replace its heap block, and the last block is released after the loop. Pixel
 * rows are held bottom row first throughout, so the crop has to convert row numbers while the
 * writer can copy rows straight out.
 */
#include "components/Deepsift/getuuid.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include <QLoggingCategory>

#include "src/util/BackupDatabase.h"
#include "src/util/BackupFile.h"

Q_LOGGING_CATEGORY(lcPhoto, "deepsift.photo")

const unsigned int ThumbFormatTable[][8] = {
    {24640, 0, 110, 110, 112, 110, 24640, 255},
    {38400, 1, 160, 120, 160, 120, 40960, 0},
    {50560, 0, 150, 150, 160, 158, 50560, 255},
    {50240, 0, 150, 150, 160, 157, 50240, 255},
    {49928, 0, 150, 150, 158, 158, 50560, 255},
    {2359296, 2, 0, 0, 0, 0, 0, 255},
    {6160, 0, 55, 55, 56, 55, 8192, 255},
    {12640, 0, 75, 75, 80, 79, 12640, 255},
    {614400, 3, 640, 480, 640, 480, 614400, 255},
    {589824, 2, 0, 0, 0, 0, 0, 255},
    {55776, 1, 166, 166, 168, 166, 55776, 255},
    {28800, 1, 120, 120, 120, 120, 28800, 255},
    {2048, 1, 32, 32, 32, 32, 2048, 255},
    {223104, 1, 332, 332, 336, 332, 223104, 255},
    {115200, 1, 240, 240, 240, 240, 115200, 255},
    {8192, 1, 64, 64, 64, 64, 8192, 255},
    {0, 0, 0, 0, 0, 0, 0, 255},
};

// BMP file header and 40-byte information header of a 150 x 150, 24-bit,
// bottom-up picture whose rows are padded to 452 bytes.
const unsigned char bmp_head[kBmpHeadSize] = {
    'B', 'M', 0x0E, 0x09, 0x01, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,
    40, 0, 0, 0, 150, 0, 0, 0, 150, 0, 0, 0, 1, 0, 24, 0,
    0, 0, 0, 0, 0xD8, 0x08, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

// Tied to bmp_head, which carries the width, height and sizes as fixed bytes: 54 + 150 * 452 =
// 67854 is its file size, 0x1090E. Changing the side means changing the header and the row padding
// too.
constexpr int kThumbSide = 150;
// Serves as the lookup key into ThumbFormatTable and as the number of bytes decoded per frame (160
// * 157 * 2). It must stay at or below both strides, because the frame buffer is one stride long.
constexpr unsigned kDecodeFrameBytes = 50240; // the row of 160 x 157 stored pixels
constexpr size_t kLiveIndexCapacity = 20480;
constexpr unsigned kStrideOther = 50588;
constexpr unsigned kStrideIos7 = 50268;

const char kPhotoDb[] = "12b144c0bd44f2b3dffd9186d3f9c05b917cee25";
const char kThumbsIos7[] = "f0116083c2a8782f2943258c466acfb2b446844b";
const char kThumbsOther[] = "361a8efb51d0221d65653cd865ef9e83e48a4ff2";

// The LEFT JOIN keeps assets that have no attributes row; an inner join would drop them and their
// thumbnails would be exported as deleted. Only the second column is read, by position.
const char kLiveIndexQuery[] =
    "SELECT ZGENERICASSET.Z_PK, ZTHUMBNAILINDEX, ZDIRECTORY, ZFILENAME, ZSAVEDASSETTYPE, "
    "ZORIGINALFILESIZE, ZUUID, ZMODIFICATIONDATE, ZWIDTH, ZHEIGHT, ZDATECREATED  FROM ZGENERICASSET "
    "LEFT JOIN ZADDITIONALASSETATTRIBUTES ON ZGENERICASSET.Z_PK=ZADDITIONALASSETATTRIBUTES.Z_PK";

// The thumbnail indexes of the live photos; the first kLiveIndexCapacity
// rows are kept, the rest ignored.
std::unordered_set<int> LiveIndexes(const std::string& dbPath)
{
    // Every failure path returns an empty set, which makes the caller treat each non-blank frame
    // as recoverable.
    std::unordered_set<int> live;
    if (dbPath.empty())
        return live;
    sqlite3* db = OpenBackupDatabase(dbPath);
    if (!db)
        return live;
    char* sql = sqlite3_mprintf("%s", kLiveIndexQuery);
    sqlite3_stmt* stmt = nullptr;
    if (sql && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        // Counts rows rather than set entries, so duplicate indexes also use up the capacity.
        size_t rows = 0;
        while (rows < kLiveIndexCapacity && sqlite3_step(stmt) == SQLITE_ROW) {
            const int index = sqlite3_column_int(stmt, 1);
            qCDebug(lcPhoto, " thumindex: %d  ", index);
            live.insert(index);
            ++rows;
        }
    }
    // The statement has to be finalized before the close, since sqlite3_close refuses a connection
    // with open statements. Both release calls accept the null left by an earlier failure.
    sqlite3_finalize(stmt);
    sqlite3_free(sql);
    sqlite3_close(db);
    return live;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

// Ignores the image's own dimensions: pixels must hold 150 * 150 * 3 = 67500 tightly packed bytes,
// which the caller checks beforehand.
bool WriteBmp(const std::string& path, const ThumbImage& image)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    static const unsigned char padding[2] = {0, 0};
    bool ok = std::fwrite(bmp_head, 1, kBmpHeadSize, out) == kBmpHeadSize;
    const size_t rowBytes = static_cast<size_t>(kThumbSide) * 3;
    // Storage order is already bottom row first, the order a BMP wants.
    for (int row = 0; row < kThumbSide && ok; ++row) {
        ok = std::fwrite(image.pixels + row * rowBytes, 1, rowBytes, out) == rowBytes
            && std::fwrite(padding, 1, sizeof padding, out) == sizeof padding;
    }
    // fclose comes first so that the file is closed even after a failed write; its result also
    // reveals buffered data that could not be flushed.
    return std::fclose(out) == 0 && ok;
}

} // namespace

void FreeBlock(void* block)
{
    std::free(block);
}

// Cuts a region out of the picture, with top and left counted from the upper left corner; parts of
// the region outside the picture keep the fill byte. If the allocation fails it still returns 0
// and leaves the image untouched, so callers detect that from the dimensions.
int CropImage(int top, int newWidth, ThumbImage& image, int left, int newHeight, unsigned char fill)
{
    const long nw = std::max(newWidth, 0);
    const long nh = std::max(newHeight, 0);
    const long bpp = image.bpp;
    const size_t bytes = static_cast<size_t>(nw * nh * bpp);
    // malloc(0) may return null, which would look like a failure, so an empty region asks for one
    // byte.
    unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!block)
        return 0;
    std::memset(block, fill, bytes);

    const long ow = image.width;
    const long oh = image.height;
    // Overlap of the region with the old picture, in top-down coordinates of
    // the old picture.
    const long x0 = std::max<long>(left, 0);
    const long x1 = std::min<long>(static_cast<long>(left) + nw, ow);
    const long y0 = std::max<long>(top, 0);
    const long y1 = std::min<long>(static_cast<long>(top) + nh, oh);
    if (image.pixels && x1 > x0 && y1 > y0) {
        for (long y = y0; y < y1; ++y) {
            // Cropping 160 x 157 to 150 x 150 at top 0 moves stored row 156, the uppermost, to row
            // 149; the bottom seven picture rows and the right ten columns are dropped.
            const long oldRow = oh - 1 - y;        // bottom-up storage
            const long newRow = nh - 1 - (y - top);
            std::memcpy(block + (newRow * nw + (x0 - left)) * bpp, image.pixels + (oldRow * ow + x0) * bpp,
                        static_cast<size_t>((x1 - x0) * bpp));
        }
    }
    std::free(image.pixels);
    image.pixels = block;
    image.width = static_cast<unsigned>(nw);
    image.height = static_cast<unsigned>(nh);
    return 0;
}

// Looks up the stored size by frameBytes, expands 16-bit pixels to three bytes each, then crops. A
// size that is not in the table, or a failed allocation here, returns -1 with the image unchanged.
int DecodeThumbnail(ThumbImage& image, unsigned frameBytes, const void* frame, int width, int height, int left,
                    int top)
{
    const unsigned int(*row)[8] = ThumbFormatTable;
    // The row starting with 0 ends the search, so it must stay last in the table.
    while ((*row)[0] != 0 && (*row)[0] != frameBytes)
        ++row;
    if ((*row)[0] == 0)
        return -1;

    const unsigned w = (*row)[4];
    const unsigned h = (*row)[5];
    const size_t bytes = static_cast<size_t>(w) * h * 3;
    unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!pixels)
        return -1;
    const unsigned char* src = static_cast<const unsigned char*>(frame);
    // Never read past the frame, whatever the table says about its size.
    const size_t words = std::min<size_t>(static_cast<size_t>(w) * h, frameBytes / 2);
    for (unsigned r = 0; r < h; ++r) {
        // The frame is stored top row first, so source row r goes to h - 1 - r.
        unsigned char* out = pixels + static_cast<size_t>(h - 1 - r) * w * 3;
        for (unsigned c = 0; c < w; ++c) {
            const size_t at = static_cast<size_t>(r) * w + c;
            // Little-endian word with five bits per channel, lowest bits first, matching the blue,
            // green, red order of a BMP. The top bit is ignored; 0x7C00 becomes 0, 0, 248.
            const unsigned word = at < words ? (src[2 * at] | (src[2 * at + 1] << 8)) : 0;
            *out++ = static_cast<unsigned char>((word & 0x1F) << 3);
            *out++ = static_cast<unsigned char>(((word >> 5) & 0x1F) << 3);
            *out++ = static_cast<unsigned char>(((word >> 10) & 0x1F) << 3);
        }
    }
    std::free(image.pixels);
    image.pixels = pixels;
    image.width = w;
    image.height = h;
    image.bpp = 3;
    CropImage(top, width - left, image, left, height - top, 0xFF);
    return 0;
}

// count is both the number of files written and the next file's name, and it stays valid when a
// later frame fails with -1. An empty thumbnail file returns 0.
int RecoveryPhoto(const char* folder, int kind, int& count, const char* photoFolder)
{
    count = 0;
    if (!photoFolder || !*photoFolder)
        return -1;
    const std::string base = folder ? folder : "";
    const std::string outFolder = photoFolder;
    ::mkdir(outFolder.c_str(), 0700);

    const std::unordered_set<int> live = LiveIndexes(ResolveBackupFile(base, kPhotoDb));

    // kind also selects the stride below; file and stride must match, or each frame would start
    // further off than the one before.
    const std::string thumbs = ResolveBackupFile(base, kind == 1 ? kThumbsOther : kThumbsIos7);
    FILE* in = thumbs.empty() ? nullptr : std::fopen(thumbs.c_str(), "rb");
    if (!in) {
        qCWarning(lcPhoto, "Open file error!");
        return -1;
    }
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0)
        size = std::ftell(in);
    if (size <= 0 || std::fseek(in, 0, SEEK_SET) != 0) {
        std::fclose(in);
        return 0;
    }

    // Frames are read one at a time, so a large thumbnail file never has to
    // fit in memory; the tail of a last, partial frame reads as zero.
    const unsigned stride = kind == 1 ? kStrideOther : kStrideIos7;
    std::vector<unsigned char> frame(stride);
    int slot = 0;
    int result = 0;
    ThumbImage image;
    for (long pos = 0; pos < size; pos += stride) {
        // Clearing first keeps a short final read from leaving the previous frame's bytes in the
        // tail.
        std::fill(frame.begin(), frame.end(), 0);
        if (std::fread(frame.data(), 1, stride, in) == 0)
            break;
        // Blank frames do not use up a slot number: for blank, A, B, frame A is slot 0 and B is
        // slot 1.
        if (std::all_of(frame.begin(), frame.begin() + 6, [](unsigned char b) { return b == 0; }))
            continue;
        if (live.count(slot)) {
            ++slot;
            continue;
        }
        // The dimension test catches a crop that could not allocate, which leaves 160 x 157 pixels
        // that WriteBmp would read with the wrong row length.
        if (DecodeThumbnail(image, kDecodeFrameBytes, frame.data(), kThumbSide, kThumbSide, 0, 0) != 0
            || image.width != kThumbSide || image.height != kThumbSide) {
            result = -1;
            break;
        }
        if (!WriteBmp(JoinPath(outFolder, std::to_string(count) + ".bmp"), image)) {
            qCWarning(lcPhoto, "Open file error!");
            result = -1;
            break;
        }
        ++count;
        ++slot;
    }
    FreeBlock(image.pixels);
    std::fclose(in);
    return result;
}
