/*
 * Computes a compound file around a stream from the size of that stream alone. BuildCompoundParts
 * numbers the sectors in file order (stream, one directory sector, allocation table, DIFAT
 * sectors), writes the header to head and puts the stream's padding and the remaining sectors in
 * tail. The parts fit together only as head, content, tail, with content of exactly the size
 * given. BuildCompoundFile does that joining in memory.
 */
#include "platform/xls/CompoundFileWriter.h"

#include "platform/xls/LittleEndian.h"

#include <cstring>

namespace ole {

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kEntriesPerSector = kSectorSize / 4;
constexpr uint32_t kHeaderDifat = 109;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;

// The memset also supplies the zero after the name, and 31 units plus that zero fill the 64-byte
// name field. An empty name gets length 0, which the unused entries need.
void WriteDirEntry(uint8_t* entry, const std::u16string& name, uint8_t type,
                   uint32_t child, uint32_t start, uint32_t size)
{
    std::memset(entry, 0, 128);
    const size_t units = name.size() > 31 ? 31 : name.size();
    for (size_t i = 0; i < units; ++i)
        le::Put16(entry + 2 * i, name[i]);
    le::Put16(entry + 64, static_cast<uint16_t>(units ? (units + 1) * 2 : 0));
    entry[66] = type;
    entry[67] = 1; // black: a tree of one node per level is always valid
    le::Put32(entry + 68, kNoStream);
    le::Put32(entry + 72, kNoStream);
    le::Put32(entry + 76, child);
    le::Put32(entry + 116, start);
    le::Put32(entry + 120, size);
}

} // namespace

bool BuildCompoundParts(const std::u16string& streamName, size_t contentSize,
                        std::vector<uint8_t>& head, std::vector<uint8_t>& tail)
{
    if (contentSize > 0x7FFFFFFFu)
        return false;
    // The padded size also goes into the directory entry, so a reader gets 4096 bytes back for a
    // content of 100.
    const uint32_t streamSize =
        contentSize < kMiniCutoff ? kMiniCutoff : static_cast<uint32_t>(contentSize);
    const uint32_t streamSectors = (streamSize + kSectorSize - 1) / kSectorSize;
    const uint32_t dataSectors = streamSectors + 1; // the directory takes one sector

    // The tables describe themselves too, so grow them until they fit.
    uint32_t fatSectors = 1;
    uint32_t difatSectors = 0;
    // Each added table sector needs an entry of its own. With 127 stream sectors there are 128
    // data sectors; one table sector has 128 entries but 129 are needed, so the loop settles on
    // two.
    for (;;) {
        // Rounds up to whole DIFAT sectors: 110 table sectors give (1 + 126) / 127 = 1, and 237
        // give (128 + 126) / 127 = 2.
        difatSectors = fatSectors > kHeaderDifat
            ? (fatSectors - kHeaderDifat + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
            : 0;
        if (uint64_t(fatSectors) * kEntriesPerSector >= uint64_t(dataSectors) + fatSectors + difatSectors)
            break;
        ++fatSectors;
    }

    const uint32_t dirSector = streamSectors;
    const uint32_t firstFat = dirSector + 1;
    const uint32_t firstDifat = firstFat + fatSectors;
    const uint32_t totalSectors = firstDifat + difatSectors;

    head.assign(kSectorSize, 0);
    // The tail holds the stream's padding to whole sectors, then the
    // directory, table and DIFAT sectors.
    const size_t padding = size_t(streamSectors) * kSectorSize - contentSize;
    // A content of 100 bytes occupies 8 sectors, so the tail opens with 4096 - 100 = 3996 zero
    // bytes.
    tail.assign(padding + size_t(kSectorSize) * (1 + fatSectors + difatSectors), 0);
    uint8_t* header = head.data();
    static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header, kSignature, 8);
    le::Put16(header + 24, 0x003E);
    le::Put16(header + 26, 0x0003);
    le::Put16(header + 28, 0xFFFE);
    le::Put16(header + 30, 9);
    le::Put16(header + 32, 6);
    le::Put32(header + 44, fatSectors);
    le::Put32(header + 48, dirSector);
    le::Put32(header + 56, kMiniCutoff);
    // There is no mini table, because the padded stream is never below the cutoff.
    le::Put32(header + 60, kEndOfChain);
    le::Put32(header + 64, 0);
    le::Put32(header + 68, difatSectors ? firstDifat : kEndOfChain);
    le::Put32(header + 72, difatSectors);
    for (uint32_t i = 0; i < kHeaderDifat; ++i)
        le::Put32(header + 76 + 4 * i, i < fatSectors ? firstFat + i : kFreeSect);

    // Sectors before dirSector lie in the content, not in tail, so n must be at least dirSector.
    // The pointers stay valid because tail is not resized after this point.
    auto sector = [&tail, padding, dirSector](uint32_t n) {
        return tail.data() + padding + size_t(kSectorSize) * (n - dirSector);
    };

    uint8_t* dir = sector(dirSector);
    // The root's child field names entry 1, the stream, whose chain starts at sector 0 right
    // behind the header. The root itself has no mini stream, hence the end marker and size 0.
    WriteDirEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    WriteDirEntry(dir + 128, streamName, 2, kNoStream, 0, streamSize);
    for (int i = 2; i < 4; ++i)
        WriteDirEntry(dir + 128 * i, std::u16string(), 0, kNoStream, 0, 0);

    // Sector allocation table: the stream's chain, the directory, the table's
    // own sectors, the DIFAT sectors; the rest of the last table sector is free.
    uint8_t* fat = sector(firstFat);
    // The table's sectors are adjacent, so fat + 4 * n runs on from one into the next.
    for (uint32_t n = 0; n < fatSectors * kEntriesPerSector; ++n) {
        uint32_t value = kFreeSect;
        if (n < streamSectors)
            value = n + 1 < streamSectors ? n + 1 : kEndOfChain;
        else if (n == dirSector)
            value = kEndOfChain;
        else if (n >= firstFat && n < firstDifat)
            value = kFatSect;
        else if (n >= firstDifat && n < totalSectors)
            value = kDifSect;
        le::Put32(fat + 4 * n, value);
    }

    // Each DIFAT sector lists 127 further table sectors and links the next.
    for (uint32_t d = 0; d < difatSectors; ++d) {
        uint8_t* block = sector(firstDifat + d);
        for (uint32_t i = 0; i < kEntriesPerSector - 1; ++i) {
            // The header lists table sectors 0 to 108, so the first entry of the first DIFAT
            // sector is number 109.
            const uint32_t index = kHeaderDifat + d * (kEntriesPerSector - 1) + i;
            le::Put32(block + 4 * i, index < fatSectors ? firstFat + index : kFreeSect);
        }
        le::Put32(block + 4 * (kEntriesPerSector - 1),
                  d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
    }
    return true;
}

std::vector<uint8_t> BuildCompoundFile(const std::u16string& streamName,
                                       const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> file;
    std::vector<uint8_t> tail;
    if (!BuildCompoundParts(streamName, content.size(), file, tail))
        return {};
    file.insert(file.end(), content.begin(), content.end());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

} // namespace ole
