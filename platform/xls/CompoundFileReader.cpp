/*
 * Turns the image of a compound file into the bytes of one stream by following sector numbers
 * through tables. The order is fixed: the header gives the sector size and the places of the
 * tables, these lead to the sector allocation table in m_fat, and m_fat leads to the directory,
 * where the stream's start and size are found. Depending on that size, the bytes come from
 * ordinary sectors or from 64-byte pieces of the mini stream, which is itself a chain in m_fat. A
 * failing step puts its reason in the caller's error string and ends the read.
 */
#include "platform/xls/CompoundFileReader.h"

#include "platform/xls/LittleEndian.h"

#include <cstring>

namespace ole {

namespace {

// Sector numbers above this are markers, not positions in the file.
constexpr uint32_t kMaxRegular = 0xFFFFFFFAu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;

// Serves a single Read: m_fat is appended to and not cleared. The file and the error string are
// held by reference, so both must outlive the object.
class Reader {
public:
    Reader(const std::vector<uint8_t>& file, std::string& error) : m_file(file), m_error(error) {}

    // out holds the stream only when the result is Ok; after a broken chain it may hold the
    // sectors copied so far.
    ReadStatus Read(const std::u16string& name, std::vector<uint8_t>& out)
    {
        ReadStatus status = ReadHeader();
        if (status != ReadStatus::Ok)
            return status;
        if (!ReadFat())
            return ReadStatus::Corrupt;
        std::vector<uint8_t> dir;
        // The header fields read here give no directory size, so UINT64_MAX asks for the chain up
        // to its end marker.
        if (!ReadChain(m_fat, m_dirStart, UINT64_MAX, dir, "directory"))
            return ReadStatus::Corrupt;
        // Entry 0 must be the root (type 5), because ReadMini takes the start and size of the mini
        // stream from it. The test for no entries comes first, or dir[66] would be read from an
        // empty buffer.
        const size_t entries = dir.size() / 128;
        if (entries == 0 || dir[66] != 5)
            return Fail("directory has no root entry");
        // Entries are scanned in storage order and their tree links are not followed, so a damaged
        // link can neither loop nor hide a stream. The first stream entry (type 2) with the name
        // wins.
        for (size_t i = 1; i < entries; ++i) {
            const uint8_t* e = dir.data() + 128 * i;
            if (e[66] != 2 || !SameName(e, name))
                continue;
            const uint32_t start = le::Get32(e + 116);
            // With 512-byte sectors the upper half of the size field is ignored, as files of that
            // version may leave stray bits there.
            const uint64_t size = m_sectorSize == 512 ? le::Get32(e + 120)
                                                      : le::Get32(e + 120) | (uint64_t(le::Get32(e + 124)) << 32);
            // The cutoff decides what start means: a sector of the file from the cutoff upwards, a
            // 64-byte piece of the mini stream below it.
            if (size >= m_miniCutoff)
                return ReadChain(m_fat, start, size, out, "stream") ? ReadStatus::Ok : ReadStatus::Corrupt;
            return ReadMini(dir.data(), start, size, out);
        }
        m_error = "no such stream";
        return ReadStatus::NoSuchStream;
    }

private:
    ReadStatus Fail(const char* what)
    {
        m_error = what;
        return ReadStatus::Corrupt;
    }

    ReadStatus ReadHeader()
    {
        static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        // The 512 bytes cover the fixed fields and the 109 table entries at offset 76, which end
        // at 76 + 4 * 109 = 512.
        if (m_file.size() < 512 || std::memcmp(m_file.data(), kSignature, 8) != 0) {
            m_error = "not a compound file";
            return ReadStatus::NotCompound;
        }
        const uint8_t* h = m_file.data();
        const uint16_t shift = le::Get16(h + 30);
        if (shift != 9 && shift != 12) {
            m_error = "unsupported sector size";
            return ReadStatus::NotCompound;
        }
        m_sectorSize = 1u << shift;
        if (le::Get16(h + 32) != 6)
            return Fail("unsupported mini sector size");
        m_fatCount = le::Get32(h + 44);
        m_dirStart = le::Get32(h + 48);
        m_miniCutoff = le::Get32(h + 56);
        m_miniFatStart = le::Get32(h + 60);
        m_difatStart = le::Get32(h + 68);
        m_difatCount = le::Get32(h + 72);
        if (m_file.size() < m_sectorSize)
            return Fail("file shorter than its header");
        // The header takes one whole sector and a partial sector at the end is not counted: 5700
        // bytes with 512-byte sectors give (5700 - 512) / 512 = 10.
        const size_t sectors = (m_file.size() - m_sectorSize) / m_sectorSize;
        m_sectorCount = sectors > kMaxRegular ? kMaxRegular : static_cast<uint32_t>(sectors);
        // Every table sector must exist, so a count beyond the file is a lie.
        if (m_fatCount > m_sectorCount || m_difatCount > m_sectorCount)
            return Fail("sector table larger than the file");
        return ReadStatus::Ok;
    }

    // Null for a marker or a sector beyond the file, so the result must be tested before use.
    // Sector 0 follows the header, hence n + 1: with 512-byte sectors, sector 3 starts at byte
    // 2048.
    const uint8_t* Sector(uint32_t n) const
    {
        if (n > kMaxRegular || n >= m_sectorCount)
            return nullptr;
        return m_file.data() + size_t(m_sectorSize) * (size_t(n) + 1);
    }

    // Collects the numbers of the table's sectors, from the header first and then from the DIFAT
    // chain, and joins those sectors in the listed order, so that m_fat[n] is the sector that
    // follows n in its chain.
    bool ReadFat()
    {
        std::vector<uint32_t> fatSectors;
        const uint8_t* h = m_file.data();
        for (uint32_t i = 0; i < 109 && fatSectors.size() < m_fatCount; ++i)
            fatSectors.push_back(le::Get32(h + 76 + 4 * i));
        // The last 4 bytes of a DIFAT sector link to the next one, which leaves 127 entries in 512
        // bytes.
        const uint32_t perDifat = m_sectorSize / 4 - 1;
        uint32_t next = m_difatStart;
        std::vector<bool> seen(m_sectorCount, false);
        for (uint32_t d = 0; d < m_difatCount && fatSectors.size() < m_fatCount; ++d) {
            const uint8_t* block = Sector(next);
            if (!block || seen[next]) {
                m_error = "DIFAT chain broken";
                return false;
            }
            seen[next] = true;
            for (uint32_t i = 0; i < perDifat && fatSectors.size() < m_fatCount; ++i)
                fatSectors.push_back(le::Get32(block + 4 * i));
            next = le::Get32(block + 4 * perDifat);
        }
        if (fatSectors.size() < m_fatCount) {
            m_error = "DIFAT lists fewer table sectors than the header";
            return false;
        }
        m_fat.reserve(size_t(m_fatCount) * (m_sectorSize / 4));
        for (uint32_t s : fatSectors) {
            const uint8_t* block = Sector(s);
            if (!block) {
                m_error = "sector table entry outside the file";
                return false;
            }
            for (uint32_t i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(le::Get32(block + 4 * i));
        }
        return true;
    }

    // Copies the chain that starts at start, through table fat, into out:
    // size bytes when size is known, else the whole chain.
    bool ReadChain(const std::vector<uint32_t>& fat, uint32_t start, uint64_t size,
                   std::vector<uint8_t>& out, const char* what)
    {
        out.clear();
        if (size != UINT64_MAX && size > uint64_t(m_sectorCount) * m_sectorSize) {
            m_error = std::string(what) + " larger than the file";
            return false;
        }
        std::vector<bool> seen(m_sectorCount, false);
        uint32_t n = start;
        // A known size ends the walk once enough is copied, even if the chain goes on: 5000 bytes
        // take ten 512-byte sectors, and the resize below drops the last 120 bytes. A size of 0
        // copies nothing and does not look at start.
        while (n != kEndOfChain && (size == UINT64_MAX || out.size() < size)) {
            const uint8_t* block = Sector(n);
            // Sector goes first because a non-null result proves n is below m_sectorCount, the
            // length of seen. The table can be shorter than the file, so it needs its own bound.
            if (!block || n >= fat.size() || seen[n]) {
                m_error = std::string(what) + " chain broken";
                return false;
            }
            seen[n] = true;
            out.insert(out.end(), block, block + m_sectorSize);
            n = fat[n];
        }
        if (size != UINT64_MAX) {
            if (out.size() < size) {
                m_error = std::string(what) + " chain shorter than its size";
                return false;
            }
            out.resize(size);
        }
        return true;
    }

    // Mini sectors are numbered within the mini stream, not the file, so that stream is first put
    // together from ordinary sectors. The mini table then links its 64-byte pieces as m_fat links
    // sectors.
    ReadStatus ReadMini(const uint8_t* root, uint32_t start, uint64_t size, std::vector<uint8_t>& out)
    {
        std::vector<uint8_t> miniStream;
        std::vector<uint8_t> miniFatBytes;
        if (!ReadChain(m_fat, le::Get32(root + 116), le::Get32(root + 120), miniStream, "mini stream")
            || !ReadChain(m_fat, m_miniFatStart, UINT64_MAX, miniFatBytes, "mini table"))
            return ReadStatus::Corrupt;
        std::vector<uint32_t> miniFat(miniFatBytes.size() / 4);
        for (size_t i = 0; i < miniFat.size(); ++i)
            miniFat[i] = le::Get32(miniFatBytes.data() + 4 * i);
        const size_t miniSectors = miniStream.size() / 64;
        std::vector<bool> seen(miniSectors, false);
        out.clear();
        uint32_t n = start;
        // The size drives this loop, so an end marker met too early fails as n >= miniSectors. A
        // stream of 100 bytes takes two pieces, 128 bytes, and is cut to 100 afterwards.
        while (out.size() < size) {
            if (n >= miniSectors || n >= miniFat.size() || seen[n])
                return Fail("mini stream chain broken");
            seen[n] = true;
            out.insert(out.end(), miniStream.begin() + 64 * size_t(n), miniStream.begin() + 64 * (size_t(n) + 1));
            n = miniFat[n];
        }
        out.resize(size);
        return ReadStatus::Ok;
    }

    // The stored length is in bytes and counts the terminating zero: a name of 8 units has 18, and
    // 18 / 2 - 1 = 8. The limit of 64 keeps the comparison inside the entry's name field.
    static bool SameName(const uint8_t* entry, const std::u16string& name)
    {
        const uint16_t bytes = le::Get16(entry + 64);
        if (bytes < 2 || bytes > 64 || size_t(bytes / 2 - 1) != name.size())
            return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char16_t a = le::Get16(entry + 2 * i);
            char16_t b = name[i];
            if (a >= u'a' && a <= u'z')
                a = char16_t(a - 32);
            if (b >= u'a' && b <= u'z')
                b = char16_t(b - 32);
            if (a != b)
                return false;
        }
        return true;
    }

    const std::vector<uint8_t>& m_file;
    std::string& m_error;
    uint32_t m_sectorSize = 512;
    uint32_t m_sectorCount = 0;
    uint32_t m_fatCount = 0;
    uint32_t m_dirStart = 0;
    uint32_t m_miniCutoff = 4096;
    uint32_t m_miniFatStart = 0;
    uint32_t m_difatStart = 0;
    uint32_t m_difatCount = 0;
    std::vector<uint32_t> m_fat;
};

} // namespace

ReadStatus ReadCompoundStream(const std::vector<uint8_t>& file, const std::u16string& streamName,
                              std::vector<uint8_t>& out, std::string& error)
{
    Reader reader(file, error);
    return reader.Read(streamName, out);
}

} // namespace ole
