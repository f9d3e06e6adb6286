/*
 * Turns a workbook held in memory into one continuous run of BIFF8 records appended to a byte
 * vector. Write numbers the fonts first, then emits the workbook-wide part (fonts, XFs, sheet
 * entries, shared strings) and after it one block of records per sheet. Sheet entries come before
 * the sheets they point at, so they go out with a zero offset that is patched once the sheet's
 * start is known. Stream handles the record framing, while SstBuilder collects the strings in
 * record-sized pieces before any of them reach the output. Cells refer to formats and strings by
 * index alone, so the order in which XFs and strings are written must match the workbook's own
 * order.
 */
#include "platform/xls/Biff8Serializer.h"

#include "platform/xls/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace xlslib_core {

namespace {

// The most data a BIFF8 record may hold, without its 4-byte header. SstBuilder splits strings by
// it; the merge records in Write keep below it through their own count limit.
constexpr size_t kMaxRecordData = 8224;
// Format i of the workbook becomes XF 15 + i. Rows and columns also name XF 15, which is format 0.
constexpr uint16_t kStyleXfs = 15; // cell formats start at XF 15
constexpr uint16_t kFirstCustomFont = 5; // font index 4 does not exist in BIFF8

// Appends little-endian values and whole records to a stream.
class Stream {
public:
    explicit Stream(std::vector<uint8_t>& out) : m_out(out) {}

    // Returns the header's offset, not a pointer, because later appends may reallocate the vector.
    // The length stays 0 until End gets the same offset back.
    size_t Begin(uint16_t id)
    {
        const size_t start = m_out.size();
        U16(id);
        U16(0);
        return start;
    }
    // The length is what was appended since Begin, less the 4 header bytes, so nothing belonging
    // to another record may be written in between. It is a 16-bit field, and data that may outgrow
    // one record has to be split by the caller.
    void End(size_t start)
    {
        le::Put16(m_out.data() + start + 2, uint16_t(m_out.size() - start - 4));
    }
    void Record(uint16_t id, std::initializer_list<uint16_t> words)
    {
        const size_t at = m_out.size();
        // The vector grows once, before the raw pointer is taken, so the pointer stays valid for
        // all the words.
        m_out.resize(at + 4 + 2 * words.size());
        uint8_t* p = m_out.data() + at;
        le::Put16(p, id);
        le::Put16(p + 2, uint16_t(2 * words.size()));
        p += 4;
        for (uint16_t w : words) {
            le::Put16(p, w);
            p += 2;
        }
    }
    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v)
    {
        const size_t at = m_out.size();
        m_out.resize(at + 2);
        le::Put16(m_out.data() + at, v);
    }
    void U32(uint32_t v)
    {
        const size_t at = m_out.size();
        m_out.resize(at + 4);
        le::Put32(m_out.data() + at, v);
    }
    void F64(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // The low half goes first, which together with U32 gives the 8 bytes in little-endian
        // order.
        U32(uint32_t(bits));
        U32(uint32_t(bits >> 32));
    }
    size_t Size() const { return m_out.size(); }
    // Overwrites four bytes already in the stream; it does not extend it.
    void Patch32(size_t at, uint32_t v) { le::Put32(m_out.data() + at, v); }
    std::vector<uint8_t>& Bytes() { return m_out; }

private:
    std::vector<uint8_t>& m_out;
};

bool Compressible(const std::u16string_view& text)
{
    // Tests the UTF-16 units against one byte, so U+00E9 still compresses while U+20AC does not.
    // Empty text counts as compressed.
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
}

// Characters of a BIFF8 unicode string: the option byte, then the units as
// single bytes when all fit, else as UTF-16LE.
void PutChars(Stream& s, const std::u16string_view& text)
{
    // One wide character makes the whole string wide. The character count is not written here:
    // callers put it in front, in units and not bytes.
    const bool compressed = Compressible(text);
    s.U8(compressed ? 0 : 1);
    for (char16_t c : text) {
        if (compressed)
            s.U8(uint8_t(c));
        else
            s.U16(c);
    }
}

// Returns the RK form of value in rk when it has one.
bool ToRk(double value, uint32_t& rk)
{
    if (!std::isfinite(value))
        return false;
    // An RK keeps a signed 30-bit integer above two flag bits: bit 1 marks an integer, bit 0 a
    // value to be divided by 100. So 5 becomes 5 * 4 + 2 = 22. The range test comes before the
    // cast, which would be undefined for larger values.
    if (value == std::floor(value) && value >= -536870912.0 && value < 536870912.0) {
        rk = (uint32_t(int32_t(value)) << 2) | 2;
        return true;
    }
    const double hundred = value * 100.0;
    // Catches values with up to two decimals: 1.25 gives 125 and is stored as 125 * 4 + 3 = 503.
    // Dividing back must give exactly the same double, otherwise rounding in the multiplication
    // would change the cell's value.
    if (hundred == std::floor(hundred) && hundred >= -536870912.0 && hundred < 536870912.0
        && double(int32_t(hundred)) / 100.0 == value) {
        rk = (uint32_t(int32_t(hundred)) << 2) | 3;
        return true;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // With both flag bits clear, an RK is the top 30 bits of a double, so the lower 34 must be
    // zero. 536870912.0 is one past the integer range but passes here as 0x41C00000.
    if ((bits & 0x3FFFFFFFFULL) == 0) {
        rk = uint32_t(bits >> 32);
        return true;
    }
    return false;
}

using FontKey = std::tuple<std::u16string, uint16_t, uint16_t, uint16_t, bool, bool, bool, bool, uint8_t, uint8_t>;

// The order of the elements is a contract with PutFont, which reads them by number. Swapping two
// of the same type would still compile and write wrong fonts.
FontKey FontOf(const xf_t& x)
{
    return FontKey(x.fontName, x.fontHeight, x.fontWeight, x.fontColor, x.italic, x.strikeout,
                   x.outline, x.shadow, x.underline, x.script);
}

void PutFont(Stream& s, const FontKey& f)
{
    const size_t r = s.Begin(0x0031);
    const uint16_t weight = std::get<2>(f);
    // Bold is recorded twice, as this flag and as the numeric weight written below.
    uint16_t flags = weight >= 700 ? 0x0001 : 0;
    flags |= std::get<4>(f) ? 0x0002 : 0;
    flags |= std::get<5>(f) ? 0x0008 : 0;
    flags |= std::get<6>(f) ? 0x0010 : 0;
    flags |= std::get<7>(f) ? 0x0020 : 0;
    s.U16(std::get<1>(f));
    s.U16(flags);
    s.U16(std::get<3>(f));
    s.U16(weight);
    s.U16(std::get<9>(f));
    s.U8(std::get<8>(f));
    s.U8(0); // family
    s.U8(0); // character set
    s.U8(0);
    const std::u16string& name = std::get<0>(f);
    // The count is a single byte, so it and the characters are cut at the same 255 units; if they
    // differed, a reader would lose its place in the record.
    s.U8(uint8_t(std::min<size_t>(name.size(), 255)));
    PutChars(s, std::u16string_view(name).substr(0, 255));
    s.End(r);
}

void PutXf(Stream& s, uint16_t font, const xf_t& x, bool style, uint8_t usedAttributes)
{
    const size_t r = s.Begin(0x00E0);
    s.U16(font);
    s.U16(0); // General number format
    // Bit 0 is the lock, bit 2 marks a style, and the upper 12 bits are the parent: 0xFFF for none
    // in a style XF, 0 for a cell XF, which makes XF 0 its parent.
    s.U16(style ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
    // Horizontal alignment fills bits 0-2 and vertical bits 4-6. Bit 3, text wrapping, stays
    // clear.
    s.U8(uint8_t((x.halign & 7) | ((x.valign & 7) << 4)));
    s.U8(x.rotation);
    s.U8(0);
    s.U8(usedAttributes);
    // Four line styles of 4 bits, then two of the border colours at bits 16 and 23. The other two
    // colours open the next word, which ends with the fill pattern in its top 6 bits. The masks
    // keep an oversized value from spilling into its neighbour.
    s.U32(uint32_t(x.borderStyle[0] & 15) | uint32_t(x.borderStyle[1] & 15) << 4
          | uint32_t(x.borderStyle[2] & 15) << 8 | uint32_t(x.borderStyle[3] & 15) << 12
          | uint32_t(x.borderColor[0] & 127) << 16 | uint32_t(x.borderColor[1] & 127) << 23);
    s.U32(uint32_t(x.borderColor[2] & 127) | uint32_t(x.borderColor[3] & 127) << 7
          | uint32_t(x.fillPattern & 63) << 26);
    s.U16(uint16_t((x.fillFg & 127) | ((x.fillBg & 127) << 7)));
    s.End(r);
}

// The shared-string table as SST and CONTINUE records, with the positions
// EXTSST points at.
class SstBuilder {
public:
    explicit SstBuilder(uint32_t total, size_t unique)
    {
        NewRecord();
        Put32(total);
        Put32(uint32_t(unique));
        // Strings per EXTSST entry: at least 8, and enough to keep the entries within 128, so that
        // EXTSST fits one record. 2000 strings give 16 per entry and 125 entries.
        m_perBucket = std::max<size_t>(8, (unique + 127) / 128);
    }

    void Add(const std::u16string_view& text)
    {
        const bool compressed = Compressible(text);
        const size_t unit = compressed ? 1 : 2;
        // The header and the first character never straddle a record.
        if (Room() < 3 + (text.empty() ? 0 : unit))
            NewRecord();
        // The position must be taken after a possible move to a new record and before the header
        // is written, so that it points at the string's first byte.
        if (m_count % m_perBucket == 0)
            m_buckets.emplace_back(m_records.size() - 1, m_records.back().size());
        ++m_count;
        Put16(uint16_t(text.size()));
        Cur().push_back(compressed ? 0 : 1);
        size_t done = 0;
        while (done < text.size()) {
            // Rounds down to whole characters: 5 free bytes hold two wide units, and the odd byte
            // stays unused.
            size_t fit = std::min(text.size() - done, Room() / unit);
            // A surrogate pair stays in one record so each part decodes alone.
            if (!compressed && fit > 0 && done + fit < text.size()
                && text[done + fit - 1] >= 0xD800 && text[done + fit - 1] <= 0xDBFF)
                --fit;
            // Nothing more fits, or only the first half of a surrogate pair would. The rest goes
            // on in a new record, which repeats the option byte but not the character count. A
            // fresh record has room for thousands of units, so the loop always advances.
            if (fit == 0) {
                NewRecord();
                Cur().push_back(compressed ? 0 : 1);
                continue;
            }
            std::vector<uint8_t>& record = Cur();
            const size_t at = record.size();
            record.resize(at + fit * unit);
            uint8_t* p = record.data() + at;
            for (size_t i = 0; i < fit; ++i) {
                const char16_t c = text[done + i];
                if (compressed) {
                    *p++ = uint8_t(c);
                } else {
                    le::Put16(p, c);
                    p += 2;
                }
            }
            done += fit;
        }
    }

    void Emit(Stream& s)
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i < m_records.size(); ++i) {
            // Where each record's header lands is known only now; the buckets hold just a record
            // number and an offset in its data.
            starts.push_back(s.Size());
            const size_t r = s.Begin(i == 0 ? 0x00FC : 0x003C);
            s.Bytes().insert(s.Bytes().end(), m_records[i].begin(), m_records[i].end());
            s.End(r);
        }
        const size_t r = s.Begin(0x00FF);
        s.U16(uint16_t(m_perBucket));
        for (const auto& b : m_buckets) {
            // The first field is the string's position in the output, the second its distance from
            // the record's header; both count the 4 header bytes. The first string lies behind the
            // 8 bytes of totals, so its second field is 12.
            s.U32(uint32_t(starts[b.first] + 4 + b.second));
            s.U16(uint16_t(4 + b.second));
            s.U16(0);
        }
        s.End(r);
    }

private:
    // Whatever room the previous record had left is given up. The constructor calls this first, so
    // Cur and Room have a record to work on.
    void NewRecord()
    {
        m_records.emplace_back();
        m_records.back().reserve(kMaxRecordData);
    }
    std::vector<uint8_t>& Cur() { return m_records.back(); }
    size_t Room() const { return kMaxRecordData - m_records.back().size(); }
    void Put16(uint16_t v)
    {
        Cur().push_back(uint8_t(v));
        Cur().push_back(uint8_t(v >> 8));
    }
    void Put32(uint32_t v)
    {
        Put16(uint16_t(v));
        Put16(uint16_t(v >> 16));
    }

    std::vector<std::vector<uint8_t>> m_records;
    // Record index and byte offset within that record's data, for the first string of each group
    // of m_perBucket.
    std::vector<std::pair<size_t, size_t>> m_buckets;
    size_t m_perBucket = 8;
    size_t m_count = 0;
};

// The type tells the workbook-wide part (0x0005) from a worksheet (0x0010).
void PutBof(Stream& s, uint16_t type)
{
    s.Record(0x0809, {0x0600, type, 0x0DBB, 0x07CC, 0, 0, 0x0006, 0});
}

} // namespace

bool Biff8Serializer::Write(std::vector<uint8_t>& out)
{
    const std::vector<xf_t>& formats = m_book.m_formats;
    // Both index limits are checked before the first record is written, so a false result leaves
    // the contents of out unchanged.
    if (formats.size() + kStyleXfs > 0xFFFF)
        return false;
    size_t cells = 0;
    // Counts the cells that use a shared string, repeats included. SST stores this total beside
    // the number of distinct strings.
    uint32_t labels = 0;
    for (const auto& sheet : m_book.m_sheets)
        for (const auto& row : sheet->m_rows) {
            cells += row.size();
            for (const auto& cell : row)
                labels += cell.kind == CellKind::Label;
        }
    // Roughly the stream's size, so it grows without copying.
    out.reserve(out.size() + 4096 + 20 * cells + 2 * m_book.m_stringUnits.size() + 4 * m_book.StringCount());
    Stream s(out);

    // Fonts: four copies of the default font, then each other font once.
    const FontKey defaultFont = FontOf(xf_t());
    std::map<FontKey, uint16_t> fontIndex;
    std::vector<const FontKey*> customFonts;
    std::vector<uint16_t> fontOfFormat(formats.size(), 0);
    // Formats with the default font share index 0, so they add no further font record.
    fontIndex.emplace(defaultFont, 0);
    for (size_t i = 0; i < formats.size(); ++i) {
        auto inserted = fontIndex.emplace(FontOf(formats[i]), 0);
        if (inserted.second) {
            if (customFonts.size() + kFirstCustomFont > 0xFFFF)
                return false;
            // The four default copies take indices 0 to 3 and index 4 is skipped, so the fifth
            // record written is font 5. The records must later go out in the order of customFonts.
            inserted.first->second = uint16_t(kFirstCustomFont + customFonts.size());
            // Pointers to map keys stay valid while more fonts are inserted, because std::map does
            // not move its nodes.
            customFonts.push_back(&inserted.first->first);
        }
        fontOfFormat[i] = inserted.first->second;
    }

    PutBof(s, 0x0005);
    s.Record(0x00E1, {0x04B0});
    s.Record(0x00C1, {0});
    s.Record(0x00E2, {});
    s.Record(0x0042, {0x04B0});
    s.Record(0x0161, {0});
    s.Record(0x003D, {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258});
    s.Record(0x0022, {0});
    s.Record(0x000E, {1});
    for (int i = 0; i < 4; ++i)
        PutFont(s, defaultFont);
    for (const FontKey* f : customFonts)
        PutFont(s, *f);
    const xf_t base;
    // XF 0 is the base style; the loop after it adds XFs 1 to 14, so that the workbook's formats
    // begin exactly at kStyleXfs.
    PutXf(s, 0, base, true, 0x00);
    for (int i = 1; i < kStyleXfs; ++i)
        PutXf(s, 0, base, true, 0xF4);
    for (size_t i = 0; i < formats.size(); ++i)
        PutXf(s, fontOfFormat[i], formats[i], false, 0xFC);
    s.Record(0x0293, {0x8000, 0xFF00});

    std::vector<size_t> sheetOffsetAt;
    for (const auto& sheet : m_book.m_sheets) {
        const size_t r = s.Begin(0x0085);
        // Remembers where the offset field lies, since its value is known only when the sheet
        // itself is written.
        sheetOffsetAt.push_back(s.Size());
        s.U32(0);
        s.U8(0); // visible
        s.U8(0); // worksheet
        s.U8(uint8_t(sheet->m_name.size()));
        PutChars(s, sheet->m_name);
        s.End(r);
    }

    SstBuilder sst(labels, m_book.StringCount());
    // Strings are added in index order because label cells store that index; skipping or
    // reordering one would shift the text of the cells after it.
    for (uint32_t i = 0; i < m_book.StringCount(); ++i)
        sst.Add(m_book.String(i));
    sst.Emit(s);
    s.Record(0x000A, {});

    for (size_t n = 0; n < m_book.m_sheets.size(); ++n) {
        const worksheet& sheet = *m_book.m_sheets[n];
        // The sheet begins at its BOF record, so the offset must be taken before PutBof.
        s.Patch32(sheetOffsetAt[n], uint32_t(s.Size()));
        PutBof(s, 0x0010);
        s.Record(0x0055, {8});
        for (const auto& w : sheet.m_colWidths)
            s.Record(0x007D, {w.first, w.first, w.second, kStyleXfs, 0, 0});

        uint16_t minRow = 0, minCol = 0, maxRow = 0, maxCol = 0;
        const bool any = sheet.GetBounds(minRow, minCol, maxRow, maxCol);
        {
            const size_t r = s.Begin(0x0200);
            s.U32(any ? minRow : 0);
            // The upper bounds are exclusive. The row is widened first, as a last row of 65535
            // gives 65536, which 16 bits cannot hold. An empty sheet writes zeros.
            s.U32(any ? uint32_t(maxRow) + 1 : 0);
            s.U16(any ? minCol : 0);
            s.U16(any ? uint16_t(maxCol + 1) : 0);
            s.U16(0);
            s.End(r);
        }

        // Rows in blocks of 32: the block's ROW records, then its cells.
        size_t rowCount = sheet.m_rows.size();
        // A row may have a height but no cells, even below the last row with cells, and still
        // needs its ROW record.
        if (!sheet.m_rowHeights.empty())
            rowCount = std::max<size_t>(rowCount, size_t(sheet.m_rowHeights.rbegin()->first) + 1);
        for (size_t block = 0; block < rowCount; block += 32) {
            const size_t blockEnd = std::min(rowCount, block + 32);
            for (size_t r = block; r < blockEnd; ++r) {
                const bool hasCells = r < sheet.m_rows.size() && !sheet.m_rows[r].empty();
                auto height = sheet.m_rowHeights.find(uint16_t(r));
                if (!hasCells && height == sheet.m_rowHeights.end())
                    continue;
                const uint16_t first = hasCells ? sheet.m_rows[r].front().col : 0;
                // One past the last column. Taking front and back relies on the row's cells being
                // sorted by column.
                const uint16_t last = hasCells ? uint16_t(sheet.m_rows[r].back().col + 1) : 0;
                const bool custom = height != sheet.m_rowHeights.end();
                // Without a height of its own a row gets 255 twips, which is 12.75 points; bit
                // 0x0040 is set only for a custom height.
                s.Record(0x0208, {uint16_t(r), first, last, custom ? height->second : uint16_t(0x00FF),
                                  0, 0, uint16_t(custom ? 0x0140 : 0x0100), kStyleXfs});
            }
            for (size_t r = block; r < blockEnd && r < sheet.m_rows.size(); ++r) {
                for (const auto& cell : sheet.m_rows[r]) {
                    const uint16_t xf = uint16_t(kStyleXfs + cell.format);
                    uint32_t rk = 0;
                    switch (cell.kind) {
                    case CellKind::Blank:
                        s.Record(0x0201, {uint16_t(r), cell.col, xf});
                        break;
                    case CellKind::Label:
                        s.Record(0x00FD, {uint16_t(r), cell.col, xf, uint16_t(cell.sst), uint16_t(cell.sst >> 16)});
                        break;
                    case CellKind::Number:
                        // RK takes 10 bytes of data against 14 for NUMBER, and is used only when
                        // it gives the value back.
                        if (ToRk(cell.number, rk)) {
                            s.Record(0x027E, {uint16_t(r), cell.col, xf, uint16_t(rk), uint16_t(rk >> 16)});
                        } else {
                            const size_t at = s.Begin(0x0203);
                            s.U16(uint16_t(r));
                            s.U16(cell.col);
                            s.U16(xf);
                            s.F64(cell.number);
                            s.End(at);
                        }
                        break;
                    }
                }
            }
        }

        // The two extra bits on the first sheet, 0x0600, make it the selected and displayed one.
        s.Record(0x023E, {uint16_t(n == 0 ? 0x06B6 : 0x00B6), 0, 0, 64, 0, 0, 0, 0, 0});
        // A record holds a 2-byte count and 8 bytes per range: 1027 ranges take 8218 bytes, while
        // 1028 would pass the 8224 limit. 2500 merges become records of 1027, 1027 and 446; a
        // sheet without merges gets none.
        for (size_t i = 0; i < sheet.m_merges.size(); i += 1027) {
            const size_t count = std::min<size_t>(1027, sheet.m_merges.size() - i);
            const size_t r = s.Begin(0x00E5);
            s.U16(uint16_t(count));
            for (size_t k = i; k < i + count; ++k) {
                const auto& m = sheet.m_merges[k];
                s.U16(m.firstRow);
                s.U16(m.lastRow);
                s.U16(m.firstCol);
                s.U16(m.lastCol);
            }
            s.End(r);
        }
        s.Record(0x000A, {});
    }
    return true;
}

} // namespace xlslib_core
