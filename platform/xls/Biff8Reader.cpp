/*
 * Reads a BIFF8 workbook file into fonts, cell formats and sheets of cells. Open loads the file,
 * Parse takes the workbook stream out of its compound container, and Parser walks the records of
 * that stream. The globals come first, because they give the shared strings that cells refer to
 * and the offset at which each sheet starts. Merged ranges are gathered while a sheet is walked
 * and applied at its end, when the extent of its cells is known. A failure leaves the book empty.
 */
#include "platform/xls/Biff8Reader.h"

#include "platform/xls/CompoundFileReader.h"
#include "platform/xls/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace xls {

namespace {

constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kMaxCol = 255;
// A workbook stream is read whole; beyond this the file is refused.
constexpr long kMaxFileSize = 1L << 30;

struct Record {
    uint16_t id = 0;
    // Points into the stream and owns nothing, so it is valid only as long as the stream is
    // unchanged.
    const uint8_t* data = nullptr;
    uint16_t len = 0;
};

// Walks the records of a stream from a position; false at the end of the
// stream or at a record cut short by it (then truncated is set).
class RecordWalker {
public:
    RecordWalker(const std::vector<uint8_t>& stream, size_t pos) : m_s(stream), m_pos(pos) {}
    // A record is a two-byte id, a two-byte length and that many bytes of data. A failed call
    // leaves the position where it was, though id and len of r may already be overwritten.
    bool Next(Record& r)
    {
        if (m_pos + 4 > m_s.size()) {
            truncated = true;
            return false;
        }
        r.id = le::Get16(&m_s[m_pos]);
        r.len = le::Get16(&m_s[m_pos + 2]);
        if (m_pos + 4 + r.len > m_s.size()) {
            truncated = true;
            return false;
        }
        // Taken from data() rather than by indexing, because an empty record at the very end of
        // the stream points one past the last byte.
        r.data = m_s.data() + m_pos + 4;
        m_pos += 4 + size_t(r.len);
        return true;
    }
    // Lets Sst() stop at the first record that is not a CONTINUE without consuming it.
    bool PeekId(uint16_t& id) const
    {
        if (m_pos + 4 > m_s.size())
            return false;
        id = le::Get16(&m_s[m_pos]);
        return true;
    }
    bool truncated = false;

private:
    const std::vector<uint8_t>& m_s;
    size_t m_pos;
};

// Reads across the parts of a record continued by CONTINUE records. A
// string's characters may move on to the next part, which then starts with a
// fresh option byte; everything else reads straight on.
class Cursor {
public:
    // Parts are borrowed, not copied, and are read in the order they are added.
    void Add(const uint8_t* data, size_t len) { m_parts.push_back({data, len}); }

    bool U8(uint8_t& v) { return Bytes(&v, 1); }
    bool U16(uint16_t& v)
    {
        uint8_t b[2];
        if (!Bytes(b, 2))
            return false;
        v = le::Get16(b);
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        v = le::Get32(b);
        return true;
    }
    bool Skip(size_t n)
    {
        // Crosses part borders freely. Skipping nothing succeeds even at the end of the data,
        // which a string without trailing parts relies on.
        while (n > 0) {
            if (!Settle())
                return false;
            const size_t step = std::min(n, m_parts[m_part].len - m_pos);
            m_pos += step;
            n -= step;
        }
        return true;
    }

    // A BIFF8 unicode string whose count takes countBytes bytes.
    bool String(int countBytes, std::u16string& out)
    {
        uint16_t count = 0;
        uint8_t flags = 0;
        if (countBytes == 1) {
            uint8_t c = 0;
            if (!U8(c))
                return false;
            count = c;
        } else if (!U16(count)) {
            return false;
        }
        if (!U8(flags))
            return false;
        // Two optional fields stand between the option byte and the characters: bit 0x08 announces
        // a count of formatting runs and bit 0x04 the size of an extra block. What they describe
        // follows the characters.
        uint16_t runs = 0;
        uint32_t ext = 0;
        if ((flags & 0x08) && !U16(runs))
            return false;
        if ((flags & 0x04) && !U32(ext))
            return false;
        // Characters go into out as they are read, so after a failure it holds those read so far.
        // The label records of a sheet make use of that.
        out.clear();
        bool wide = flags & 0x01;
        while (out.size() < count) {
            if (m_part >= m_parts.size())
                return false;
            // The border is handled here and not by Settle(), which would take the option byte of
            // the new part for a character. That byte sets the width anew, so a string may begin
            // with one byte a character and go on with two.
            if (m_pos >= m_parts[m_part].len) {
                if (m_part + 1 >= m_parts.size())
                    return false;
                ++m_part;
                m_pos = 0;
                uint8_t again = 0;
                if (!U8(again))
                    return false;
                wide = again & 0x01;
                continue;
            }
            const uint8_t* p = m_parts[m_part].data + m_pos;
            const size_t left = m_parts[m_part].len - m_pos;
            if (wide) {
                // A two-byte character is not split between parts, so a single byte left over is
                // an error.
                if (left < 2)
                    return false;
                out.push_back(char16_t(le::Get16(p)));
                m_pos += 2;
            } else {
                out.push_back(char16_t(*p));
                m_pos += 1;
            }
        }
        // Each formatting run takes four bytes. Skipping both blocks leaves the cursor at the
        // start of the next string of a shared-string table.
        return Skip(size_t(runs) * 4) && Skip(ext);
    }

private:
    struct Part {
        const uint8_t* data;
        size_t len;
    };
    bool Settle()
    {
        // A loop, because a part may be empty. Once nothing is left, m_part equals the number of
        // parts, which String() tests for.
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].len) {
            ++m_part;
            m_pos = 0;
        }
        return m_part < m_parts.size();
    }
    bool Bytes(uint8_t* out, size_t n)
    {
        // Goes byte by byte so that a number may straddle two parts. On failure the first bytes of
        // out may already be written.
        for (size_t i = 0; i < n; ++i) {
            if (!Settle())
                return false;
            out[i] = m_parts[m_part].data[m_pos++];
        }
        return true;
    }
    std::vector<Part> m_parts;
    size_t m_part = 0;
    size_t m_pos = 0;
};

double DecodeRk(uint32_t rk)
{
    double value;
    // Bit 1 says that the upper 30 bits are a signed integer; otherwise they are the top of a
    // double whose other bits are zero. Bit 0 divides by 100. So 0xC0E7 is 12345 with both bits
    // set and gives 123.45, while 0x3FF00000 gives 1.
    if (rk & 2) {
        value = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100.0 : value;
}

std::string NumberText(double d)
{
    char buffer[64];
    // Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buffer, sizeof buffer, "%.15g", d);
    return buffer;
}

bool IsBiff8Bof(const Record& r)
{
    // The length is tested before the version is read from the first two bytes; 0x0600 stands for
    // BIFF8.
    return r.id == kBof && r.len >= 4 && le::Get16(r.data) == 0x0600;
}

// Row 2, column 3 becomes 515, and Bounds() divides by 256 to get both back. A column above
// kMaxCol would run into the next row, so the record readers keep to that limit.
uint32_t Key(uint16_t row, uint16_t col) { return uint32_t(row) * 256u + col; }

} // namespace

std::string Utf16ToUtf8(const char16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp = units[i];
        // A high surrogate followed by a low one makes one code point: D83D DE00 becomes 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD, so the output
        // stays valid UTF-8.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

Cell WorkSheet::CellAt(uint16_t row, uint16_t col) const
{
    // Looks up without inserting and works on a copy: asking for an absent cell does not add it to
    // the sheet, and hidden is set on the result alone.
    auto it = cells.find(Key(row, col));
    Cell cell = it != cells.end() ? it->second : Cell();
    cell.hidden = m_hiddenRows.count(row) || m_hiddenCols.count(col) || Covered(row, col);
    return cell;
}

bool WorkSheet::Covered(uint16_t row, uint16_t col) const
{
    // The list is empty for a sheet without merges, and otherwise has one entry for each column up
    // to colBound.
    if (col >= m_covered.size())
        return false;
    const auto& rows = m_covered[col];
    // Finish() leaves the spans sorted and apart, so only the last one that starts at or before
    // the row can hold it. With spans 2-4 and 8-9, row 5 is checked against 2-4 and is not
    // covered.
    auto it = std::upper_bound(rows.begin(), rows.end(), row,
                               [](uint16_t r, const std::pair<uint16_t, uint16_t>& span) { return r < span.first; });
    return it != rows.begin() && row <= std::prev(it)->second;
}

const FontRecord* WorkBook::FontOf(const XfRecord& xf) const
{
    // The format leaves font number 4 out, so higher numbers sit one place lower in the list:
    // number 5 is fonts[4].
    if (xf.font == 4)
        return nullptr;
    const size_t index = xf.font < 4 ? xf.font : size_t(xf.font) - 1;
    return index < fonts.size() ? &fonts[index] : nullptr;
}

const XfRecord* WorkBook::XfOf(const Cell& cell) const
{
    return cell.xf < xfs.size() ? &xfs[cell.xf] : nullptr;
}

// Serves for one Run(): the strings and offsets collected are not cleared. The stream, the book
// and the error text are held by reference and must outlive it.
class Parser {
public:
    Parser(const std::vector<uint8_t>& stream, WorkBook& book, std::string& error)
        : m_s(stream), m_book(book), m_error(error) {}

    Status Run()
    {
        Status status = Globals();
        if (status != Status::Ok)
            return status;
        // A copy is sorted, because m_offsets has to stay in step with the sheets of the book.
        std::vector<uint32_t> offsets = m_offsets;
        std::sort(offsets.begin(), offsets.end());
        if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end())
            return Fail(Status::Corrupt, "two sheet entries point at one sheet");
        // Sheets lie one after the other in the stream, so together they
        // walk no more bytes than it holds; entries that point into one
        // another's records walk them again and are refused past that.
        size_t budget = m_s.size();
        for (size_t i = 0; i < m_book.sheets.size(); ++i) {
            status = Sheet(m_offsets[i], m_book.sheets[i], budget);
            if (status != Status::Ok)
                return status;
        }
        return Status::Ok;
    }

private:
    Status Fail(Status status, const std::string& what)
    {
        m_error = what;
        return status;
    }

    Status Globals()
    {
        RecordWalker walk(m_s, 0);
        Record r;
        // A BOF with another version is reported as unsupported, and a stream that begins with
        // something else as corrupt.
        if (!walk.Next(r) || r.id != kBof)
            return Fail(Status::Corrupt, "workbook stream does not start with BOF");
        if (!IsBiff8Bof(r))
            return Fail(Status::Unsupported, "not a BIFF8 (Excel 97 or later) workbook");
        while (walk.Next(r)) {
            switch (r.id) {
            case 0x002F:
                return Fail(Status::Unsupported, "the workbook is encrypted");
            case 0x0031:
                if (!Font(r))
                    return Fail(Status::Corrupt, "malformed FONT record");
                break;
            case 0x00E0:
                // Xf() reads without checks of its own, and its last field ends at byte 20.
                if (r.len < 20)
                    return Fail(Status::Corrupt, "short XF record");
                Xf(r);
                break;
            case 0x0085:
                if (m_book.sheets.size() >= kMaxSheets)
                    return Fail(Status::Corrupt, "more sheet entries than a workbook is read with");
                if (!BoundSheet(r))
                    return Fail(Status::Corrupt, "malformed BOUNDSHEET record");
                break;
            case 0x00FC:
                // This also consumes the CONTINUE records behind the table, so the loop resumes at
                // the record after them.
                if (!Sst(r, walk))
                    return Fail(Status::Corrupt, "malformed shared-string table");
                break;
            case kEof:
                return Status::Ok;
            default:
                break;
            }
        }
        return Fail(Status::Corrupt, "workbook globals end without EOF");
    }

    bool Font(const Record& r)
    {
        // Fourteen fixed bytes, then at least the length and option bytes of the name.
        if (r.len < 16)
            return false;
        FontRecord f;
        f.height = le::Get16(r.data);
        f.flags = le::Get16(r.data + 2);
        f.color = le::Get16(r.data + 4);
        f.weight = le::Get16(r.data + 6);
        f.script = le::Get16(r.data + 8);
        f.underline = r.data[10];
        Cursor c;
        c.Add(r.data + 14, r.len - 14u);
        std::u16string name;
        if (!c.String(1, name))
            return false;
        f.name = Utf16ToUtf8(name.data(), name.size());
        // Kept in file order, as formats refer to fonts by number. The same holds for the formats,
        // to which cells refer.
        m_book.fonts.push_back(f);
        return true;
    }

    void Xf(const Record& r)
    {
        XfRecord x;
        x.font = le::Get16(r.data);
        x.format = le::Get16(r.data + 2);
        x.align = r.data[6];
        x.rotation = r.data[7];
        x.lineStyle = le::Get16(r.data + 10);
        // The pattern is the upper six bits of the byte, so 0x04 means pattern 1. The mask on the
        // next line keeps the low 14 bits of the colour word.
        x.fillPattern = uint8_t(r.data[17] >> 2);
        x.fillColor = uint16_t(le::Get16(r.data + 18) & 0x3FFF);
        m_book.xfs.push_back(x);
    }

    bool BoundSheet(const Record& r)
    {
        if (r.len < 8)
            return false;
        Cursor c;
        c.Add(r.data + 6, r.len - 6u);
        std::u16string name;
        if (!c.String(1, name))
            return false;
        WorkSheet sheet;
        sheet.name = Utf16ToUtf8(name.data(), name.size());
        // The sheet and its offset are added together, after the name has been read, so that Run()
        // can pair them by index.
        m_book.sheets.push_back(std::move(sheet));
        m_offsets.push_back(le::Get32(r.data));
        return true;
    }

    bool Sst(const Record& r, RecordWalker& walk)
    {
        Cursor c;
        c.Add(r.data, r.len);
        uint16_t id = 0;
        Record more;
        // All parts are gathered before the first string is read, because a string may start in
        // one record and end in another.
        while (walk.PeekId(id) && id == kContinue && walk.Next(more))
            c.Add(more.data, more.len);
        uint32_t total = 0;
        uint32_t unique = 0;
        // The total is read only to get past it; the number of strings stored is the second count.
        if (!c.U32(total) || !c.U32(unique))
            return false;
        // The count is checked against the records: a table that ends
        // before its last string is reported, and every string read takes
        // bytes, so a huge count cannot loop without end.
        std::u16string text;
        for (uint32_t i = 0; i < unique; ++i) {
            if (!c.String(2, text))
                return false;
            m_strings.push_back(Utf16ToUtf8(text.data(), text.size()));
        }
        return true;
    }

    Cell& Put(WorkSheet& sheet, uint16_t row, uint16_t col, uint16_t id, uint16_t xf)
    {
        Cell& cell = sheet.cells[Key(row, col)];
        // Reset, so that a second record for the same cell replaces the first completely instead
        // of mixing with it.
        cell = Cell();
        cell.id = id;
        cell.xf = xf;
        return cell;
    }

    static void Number(Cell& cell, double d)
    {
        cell.d = d;
        cell.hasText = true;
        cell.str = NumberText(d);
    }

    Status Sheet(uint32_t offset, WorkSheet& sheet, size_t& budget)
    {
        if (offset >= m_s.size())
            return Fail(Status::Corrupt, "sheet offset outside the workbook stream");
        RecordWalker walk(m_s, offset);
        Record r;
        if (!walk.Next(r) || !IsBiff8Bof(r))
            return Fail(Status::Corrupt, "sheet does not start with a BIFF8 BOF");
        // Each entry holds first row, last row, first column and last column, in the order of the
        // file.
        std::vector<std::array<uint16_t, 4>> merges;
        // Counts the BOF and EOF pairs nested inside the sheet, whose records are skipped. An
        // inner EOF brings the depth from 1 back to 0, and the EOF met at depth 0 ends the sheet.
        int depth = 0;
        bool pendingString = false;
        uint32_t pendingKey = 0;
        while (walk.Next(r)) {
            const uint8_t* d = r.data;
            const size_t walked = 4 + size_t(r.len);
            if (walked > budget)
                return Fail(Status::Corrupt, "sheets overlap in the workbook stream");
            // Records of nested parts are charged too, and what remains passes on to the next
            // sheet.
            budget -= walked;
            if (r.id == kBof) {
                ++depth;
                continue;
            }
            if (r.id == kEof) {
                if (depth-- == 0)
                    return Finish(sheet, merges);
                continue;
            }
            if (depth > 0)
                continue;
            // Read for all records alike, but meaningful only for those that begin with a row and
            // a column.
            const uint16_t row = r.len >= 4 ? le::Get16(d) : 0;
            const uint16_t col = r.len >= 4 ? le::Get16(d + 2) : 0;
            const bool cellRecord = r.id == kBlank || r.id == kNumber || r.id == kRk || r.id == kLabelSst
                || r.id == kLabel || r.id == kRString || r.id == kBoolErr || r.id == kFormula;
            // A cell record too short for row, column and format, or one beyond the last column,
            // is passed over without failing the sheet.
            if (cellRecord && (r.len < 6 || col > kMaxCol))
                continue;
            const uint16_t xf = r.len >= 6 ? le::Get16(d + 4) : 0;
            switch (r.id) {
            case kBlank:
                Put(sheet, row, col, r.id, xf);
                break;
            case kNumber:
                if (r.len >= 14)
                    Number(Put(sheet, row, col, r.id, xf), le::GetDouble(d + 6));
                break;
            case kRk:
                if (r.len >= 10)
                    Number(Put(sheet, row, col, r.id, xf), DecodeRk(le::Get32(d + 6)));
                break;
            case kMulRk:
            case kMulBlank: {
                if (r.len < 6)
                    break;
                const size_t step = r.id == kMulRk ? 6 : 2;
                // The six bytes taken off are the row and first column before the items and the
                // last column behind them. A kMulRk record of 24 bytes thus holds (24 - 6) / 6 = 3
                // cells, each a format and a packed number.
                const size_t n = (r.len - 6u) / step;
                for (size_t i = 0; i < n && size_t(col) + i <= kMaxCol; ++i) {
                    const uint8_t* item = d + 4 + step * i;
                    Cell& cell = Put(sheet, row, uint16_t(col + i), r.id, le::Get16(item));
                    if (r.id == kMulRk)
                        Number(cell, DecodeRk(le::Get32(item + 2)));
                }
                break;
            }
            case kLabelSst:
                if (r.len >= 10) {
                    Cell& cell = Put(sheet, row, col, r.id, xf);
                    const uint32_t index = le::Get32(d + 6);
                    // The index is kept even when it lies outside the shared strings; the cell
                    // then has an empty text.
                    cell.l = int32_t(index);
                    cell.hasText = true;
                    if (index < m_strings.size())
                        cell.str = m_strings[index];
                }
                break;
            case kLabel:
            case kRString: {
                Cursor c;
                c.Add(d + 6, r.len - 6u);
                std::u16string text;
                Cell& cell = Put(sheet, row, col, r.id, xf);
                c.String(2, text); // a string cut short keeps what the record holds
                cell.l = int32_t(text.size());
                cell.hasText = true;
                cell.str = Utf16ToUtf8(text.data(), text.size());
                break;
            }
            case kBoolErr:
                if (r.len >= 8) {
                    Cell& cell = Put(sheet, row, col, r.id, xf);
                    cell.d = d[6];
                    cell.hasText = true;
                    // A nonzero byte 7 marks an error, whose code stays in cell.d; otherwise byte
                    // 6 is the truth value.
                    cell.str = d[7] ? std::string("#ERR") : std::string(d[6] ? "TRUE" : "FALSE");
                }
                break;
            case kFormula:
                if (r.len >= 20) {
                    Cell& cell = Put(sheet, row, col, r.id, xf);
                    // The result takes eight bytes from byte 6. If its last two are 0xFFFF it is
                    // not a number, and its first byte gives the kind: 0 for a text in a record of
                    // its own, 1 for a boolean in byte 8, 3 for an empty text. Other kinds leave
                    // the cell as Put() made it.
                    if (le::Get16(d + 12) != 0xFFFF) {
                        Number(cell, le::GetDouble(d + 6));
                    } else if (d[6] == 0) {
                        pendingString = true;
                        pendingKey = Key(row, col);
                    } else if (d[6] == 1) {
                        cell.hasText = true;
                        cell.str = d[8] ? "TRUE" : "FALSE";
                    } else if (d[6] == 3) {
                        cell.hasText = true;
                    }
                }
                break;
            case 0x0207: // the string result of the formula before it
                if (pendingString) {
                    Cursor c;
                    c.Add(d, r.len);
                    std::u16string text;
                    c.String(2, text);
                    Cell& cell = sheet.cells[pendingKey];
                    cell.hasText = true;
                    cell.str = Utf16ToUtf8(text.data(), text.size());
                }
                break;
            case 0x0208:
                // The option word at byte 12 marks a hidden row with bit 0x0020.
                if (r.len >= 16 && (le::Get16(d + 12) & 0x0020))
                    sheet.m_hiddenRows.insert(row);
                break;
            case 0x007D:
                // The record covers its first to last column inclusive; a range that runs to
                // 0xFFFF ends at kMaxCol.
                if (r.len >= 10 && (le::Get16(d + 8) & 0x0001))
                    for (uint32_t c = le::Get16(d); c <= le::Get16(d + 2) && c <= kMaxCol; ++c)
                        sheet.m_hiddenCols.insert(uint16_t(c));
                break;
            case 0x00E5:
                if (r.len >= 2) {
                    // The stated count is cut to the ranges that fit: a record of 18 bytes that
                    // claims 5 has room for (18 - 2) / 8 = 2.
                    const size_t n = std::min<size_t>(le::Get16(d), (r.len - 2u) / 8);
                    for (size_t i = 0; i < n; ++i) {
                        const uint8_t* m = d + 2 + 8 * i;
                        merges.push_back({le::Get16(m), le::Get16(m + 2), le::Get16(m + 4), le::Get16(m + 6)});
                    }
                }
                break;
            default:
                break;
            }
            if (r.id != kFormula && r.id != 0x0207)
                pendingString = false;
        }
        return Fail(Status::Corrupt, "sheet \"" + sheet.name + "\" ends without EOF");
    }

    static void Bounds(WorkSheet& sheet)
    {
        // lastRow is the last row in use, while colBound is one past the last column, so that 0
        // can mean a sheet without cells. A single cell at row 2, column 3 gives 2 and 4.
        sheet.lastRow = 0;
        sheet.colBound = 0;
        for (const auto& entry : sheet.cells) {
            sheet.lastRow = std::max<uint16_t>(sheet.lastRow, uint16_t(entry.first / 256));
            sheet.colBound = std::max<uint16_t>(sheet.colBound, uint16_t(entry.first % 256 + 1));
        }
    }

    // A range that starts outside the area of the sheet's own cells is
    // dropped, and what a range covers is clipped to that area, so a lying
    // range cannot make the sheet larger than its cells. Spans go, as the
    // file gives them, to the first cell of each range (made blank where the
    // file holds none): a copy keeps a merge that reaches past the last
    // cell. The rest of the range is covered, kept per column as row
    // intervals, so the work is the clipped ranges' columns.
    Status Finish(WorkSheet& sheet, const std::vector<std::array<uint16_t, 4>>& merges)
    {
        // Taken before the merges are applied. The cells these may add lie inside the same area,
        // so the bounds stay right.
        Bounds(sheet);
        if (sheet.colBound == 0 || merges.empty())
            return Status::Ok;
        size_t columns = 0;
        std::vector<std::vector<std::pair<uint16_t, uint16_t>>> covered(sheet.colBound);
        for (const auto& m : merges) {
            const uint16_t firstRow = m[0], firstCol = m[2];
            if (m[1] < firstRow || m[3] < firstCol || m[3] > kMaxCol || firstRow > sheet.lastRow
                || firstCol >= sheet.colBound)
                continue;
            const uint16_t lastRow = std::min(m[1], sheet.lastRow);
            const uint16_t lastCol = std::min<uint16_t>(m[3], uint16_t(sheet.colBound - 1));
            // Each column of a clipped range adds at most one interval, so this sum limits the
            // memory and sorting that the ranges can cost.
            columns += size_t(lastCol - firstCol) + 1;
            if (columns > kMaxMergedColumns)
                return Fail(Status::Corrupt, "sheet \"" + sheet.name + "\" has more merged cells than it is read with");
            Cell& first = sheet.cells[Key(firstRow, firstCol)];
            first.colspan = uint16_t(m[3] - firstCol + 1);
            first.rowspan = uint16_t(m[1] - firstRow + 1);
            // The first cell itself stays visible, so its column is covered only from the row
            // below. A range of rows 2 to 5 and columns 1 to 3 covers rows 3 to 5 in column 1 and
            // 2 to 5 in the others.
            if (lastRow > firstRow)
                covered[firstCol].push_back({uint16_t(firstRow + 1), lastRow});
            for (uint32_t c = firstCol + 1u; c <= lastCol; ++c)
                covered[c].push_back({firstRow, lastRow});
        }
        for (auto& rows : covered) {
            // Spans that overlap or touch are joined in place: 2-4, 3-6 and 7-9 become 2-9.
            // Covered() looks at a single span, so it would miss rows if they were left
            // overlapping.
            std::sort(rows.begin(), rows.end());
            size_t kept = 0;
            for (const auto& span : rows) {
                if (kept > 0 && uint32_t(span.first) <= uint32_t(rows[kept - 1].second) + 1)
                    rows[kept - 1].second = std::max(rows[kept - 1].second, span.second);
                else
                    rows[kept++] = span;
            }
            rows.resize(kept);
        }
        sheet.m_covered = std::move(covered);
        return Status::Ok;
    }

    const std::vector<uint8_t>& m_s;
    WorkBook& m_book;
    std::string& m_error;
    // Filled by Globals() and read by Sheet() for the cells that refer to a shared string.
    std::vector<std::string> m_strings;
    std::vector<uint32_t> m_offsets;
};

Status Parse(const std::vector<uint8_t>& file, WorkBook& book, std::string& error)
{
    book = WorkBook();
    std::vector<uint8_t> stream;
    switch (ole::ReadCompoundStream(file, u"Workbook", stream, error)) {
    case ole::ReadStatus::Ok:
        break;
    case ole::ReadStatus::NoSuchStream: {
        std::vector<uint8_t> old;
        std::string ignored;
        // This second lookup only chooses the error: a stream under the older name means a
        // workbook of a format not read here. Its own message is dropped in favour of the one set
        // below.
        if (ole::ReadCompoundStream(file, u"Book", old, ignored) == ole::ReadStatus::Ok) {
            error = "not a BIFF8 (Excel 97 or later) workbook";
            return Status::Unsupported;
        }
        error = "no workbook stream in the file";
        return Status::NotWorkbook;
    }
    case ole::ReadStatus::NotCompound:
        return Status::NotWorkbook;
    case ole::ReadStatus::Corrupt:
        return Status::Corrupt;
    }
    Parser parser(stream, book, error);
    const Status status = parser.Run();
    // The run may have stopped with some fonts and sheets already added, so the partly filled book
    // is thrown away.
    if (status != Status::Ok)
        book = WorkBook();
    return status;
}

Status Open(const std::string& path, WorkBook& book, std::string& error)
{
    book = WorkBook();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return Status::CannotOpen;
    }
    std::vector<uint8_t> bytes;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // The size is checked before the buffer is allocated, and ftell gives -1 when it fails. The
    // position must go back to the start, as measuring left it at the end.
    ok = ok && size >= 0 && size <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok) {
        // All failures after opening meet here, and the size tells them apart: a failed
        // measurement left -1, which counts as unreadable and not as too large.
        error = size > kMaxFileSize ? "file too large" : "cannot read " + path;
        return Status::CannotOpen;
    }
    return Parse(bytes, book, error);
}

} // namespace xls
