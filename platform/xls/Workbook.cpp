/*
 * Holds a workbook in memory while cells are written, and turns it into an Excel file. Sheets keep
 * their cells in rows sorted by column; a cell stores its format and text as indices into tables
 * of the workbook, which Intern and Share fill without duplicates. A cell_t is a handle made of
 * sheet, row and column, and its setters look the cell up again and move it to another interned
 * format. Serialize and Dump pass the whole workbook to Biff8Serializer and wrap the resulting
 * stream in a compound file.
 */
#include "platform/xls/Workbook.h"

#include "platform/xls/Biff8Serializer.h"
#include "platform/xls/CompoundFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace xlslib_core {

namespace {

// Palette index of each colour name 1 to 58 (index 0 unused).
const uint8_t kPaletteOf[59] = {
    0,
    8, 60, 59, 58, 56, 18, 62, 63, 16, 53, 19, 17, 21, 12, 54, 23, 10, 52, 50, 57,
    49, 48, 20, 55, 14, 51, 13, 11, 15, 40, 61, 22, 45, 47, 43, 42, 41, 44, 46, 9,
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 64, 65,
};

// Leaves index untouched when the colour is out of range, so callers set their fallback in it
// beforehand or test the result.
bool PaletteIndex(color_name_t color, uint8_t& index)
{
    if (color < 1 || color > 58)
        return false;
    index = kPaletteOf[color];
    return true;
}

// BIFF8 fill pattern of each fill option.
const uint8_t kPatternOf[19] = {0, 1, 3, 2, 4, 17, 18, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Border sides in the order xf_t keeps them (left, right, top, bottom).
int SideSlot(border_side_t side)
{
    // There is no default case: a value outside the enumeration falls through to -1, which the
    // callers must reject before using it as an array index.
    switch (side) {
    case BORDER_LEFT: return 0;
    case BORDER_RIGHT: return 1;
    case BORDER_TOP: return 2;
    case BORDER_BOTTOM: return 3;
    }
    return -1;
}

constexpr size_t kMaxText = 32767;
constexpr uint16_t kMaxCol = 255;

// Length of the well-formed UTF-8 sequence at p (at most left bytes), or 0.
size_t SequenceLength(const unsigned char* p, size_t left, uint32_t& cp)
{
    // Reads p[0] unconditionally, so left must be at least 1. cp may be changed even when the
    // result is 0 and counts only with a non-zero length.
    const unsigned char b = p[0];
    size_t n;
    uint32_t min;
    if (b < 0x80) {
        // Lead bytes 0xC0, 0xC1 and those above 0xF4 match no branch, as they cannot begin a
        // well-formed sequence.
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // min rejects overlong forms: E0 80 80 decodes to 0, below 0x800, and is refused. E2 82 AC
    // gives 0x20AC and passes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::u16string Utf8ToUtf16(const char* utf8, size_t bytes)
{
    std::u16string out;
    // The byte count is enough room: a sequence of up to 3 bytes gives one unit, one of 4 bytes
    // gives two, and a replacement uses up at least one byte.
    out.reserve(bytes);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    while (i < bytes) {
        uint32_t cp = 0;
        const size_t n = SequenceLength(p + i, bytes - i, cp);
        if (n == 0) {
            // One replacement for a lead byte and the continuation bytes
            // of its broken sequence.
            size_t skip = 1;
            if (p[i] >= 0xC2 && p[i] <= 0xF4) {
                // The skip stops at the first byte that is not a continuation, so valid text after
                // a broken sequence survives: E2 82 41 becomes U+FFFD followed by the letter A.
                const size_t want = p[i] >= 0xF0 ? 4 : p[i] >= 0xE0 ? 3 : 2;
                while (skip < want && i + skip < bytes && (p[i + skip] & 0xC0) == 0x80)
                    ++skip;
            }
            out.push_back(u'\uFFFD');
            i += skip;
            continue;
        }
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction; its upper bits, 0x3D, give 0xD83D and
            // its lower ten, 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Decides which formats Intern treats as one. A field left out of this comparison would let two
// different formats share an index, and cells would take on the wrong look.
bool xf_t::operator==(const xf_t& o) const
{
    return fontName == o.fontName && fontHeight == o.fontHeight && fontWeight == o.fontWeight
        && fontColor == o.fontColor && italic == o.italic && strikeout == o.strikeout
        && outline == o.outline && shadow == o.shadow && underline == o.underline
        && script == o.script && halign == o.halign && valign == o.valign
        && rotation == o.rotation && fillPattern == o.fillPattern && fillFg == o.fillFg
        && fillBg == o.fillBg && std::equal(borderStyle, borderStyle + 4, o.borderStyle)
        && std::equal(borderColor, borderColor + 4, o.borderColor);
}

// Mixes the same fields that operator== compares. Equal formats must hash equally, so a field may
// be hashed only if it is also compared; otherwise Intern could miss an existing entry.
size_t workbook::XfHash::operator()(const xf_t& x) const
{
    size_t h = std::hash<std::u16string>()(x.fontName);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(x.fontHeight | (size_t(x.fontWeight) << 16) | (size_t(x.fontColor) << 32));
    mix(size_t(x.italic) | size_t(x.strikeout) << 1 | size_t(x.outline) << 2 | size_t(x.shadow) << 3
        | size_t(x.underline) << 8 | size_t(x.script) << 16 | size_t(x.halign) << 24
        | size_t(x.valign) << 32 | size_t(x.rotation) << 40 | size_t(x.fillPattern) << 48);
    mix(x.fillFg | size_t(x.fillBg) << 8);
    for (int i = 0; i < 4; ++i)
        mix(x.borderStyle[i] | size_t(x.borderColor[i]) << 8);
    return h;
}

// --- cell_t ---------------------------------------------------------------

template <typename F> void cell_t::Change(F&& change)
{
    // The cell is looked up on each change because inserting cells can move the others of the row
    // in memory. A handle to a position that holds no cell, such as one past column 255, makes the
    // setter do nothing.
    worksheet::Cell* cell = m_sheet ? m_sheet->Find(m_row, m_col) : nullptr;
    if (!cell)
        return;
    // Works on a copy, since other cells may share the stored format and Intern may reallocate
    // m_formats. A series of setters interns the format after each step, and nothing here removes
    // the intermediate ones.
    xf_t format = m_sheet->m_book->m_formats[cell->format];
    change(format);
    cell->format = m_sheet->m_book->Intern(format);
}

void cell_t::fillstyle(fill_option_t fill)
{
    // The check guards the table lookup; an option out of range leaves the cell as it was.
    if (fill < 0 || fill > 18)
        return;
    Change([fill](xf_t& x) { x.fillPattern = kPatternOf[fill]; });
}
void cell_t::fillfgcolor(color_name_t color)
{
    // An unknown colour is not ignored here: it sets index 64, replacing the colour the cell had.
    uint8_t index = 64;
    PaletteIndex(color, index);
    Change([index](xf_t& x) { x.fillFg = index; });
}
void cell_t::fillbgcolor(color_name_t color)
{
    uint8_t index = 65;
    PaletteIndex(color, index);
    Change([index](xf_t& x) { x.fillBg = index; });
}
void cell_t::borderstyle(border_side_t side, border_style_t style)
{
    const int slot = SideSlot(side);
    if (slot < 0 || style < 0 || style > 13)
        return;
    Change([slot, style](xf_t& x) { x.borderStyle[slot] = uint8_t(style); });
}
void cell_t::bordercolor(border_side_t side, color_name_t color)
{
    const int slot = SideSlot(side);
    uint8_t index = 64;
    PaletteIndex(color, index);
    if (slot >= 0)
        Change([slot, index](xf_t& x) { x.borderColor[slot] = index; });
}
void cell_t::fontcolor(color_name_t color)
{
    uint8_t index = 0;
    const uint16_t value = PaletteIndex(color, index) ? index : 0x7FFF;
    Change([value](xf_t& x) { x.fontColor = value; });
}
void cell_t::fontname(const std::u16string& name)
{
    // BIFF8 stores the length of a font name in one byte, hence at most 255 units.
    const std::u16string cut = name.substr(0, 255);
    Change([&cut](xf_t& x) { x.fontName = cut; });
}
void cell_t::fontheight(uint16_t twips)
{
    Change([twips](xf_t& x) { x.fontHeight = twips; });
}
void cell_t::fontbold(boldness_option_t bold)
{
    static const uint16_t kWeights[4] = {700, 550, 400, 800};
    if (bold < 0 || bold > 3)
        return;
    // kWeights is static, so the lambda can use it without capturing it.
    Change([bold](xf_t& x) { x.fontWeight = kWeights[bold]; });
}
void cell_t::fontunderline(underline_option_t underline)
{
    static const uint8_t kBytes[5] = {0x00, 0x01, 0x02, 0x21, 0x22};
    if (underline < 0 || underline > 4)
        return;
    Change([underline](xf_t& x) { x.underline = kBytes[underline]; });
}
void cell_t::fontscript(script_option_t script)
{
    if (script < 0 || script > 2)
        return;
    Change([script](xf_t& x) { x.script = uint8_t(script); });
}
void cell_t::fontitalic(bool on) { Change([on](xf_t& x) { x.italic = on; }); }
void cell_t::fontstrikeout(bool on) { Change([on](xf_t& x) { x.strikeout = on; }); }
void cell_t::fontoutline(bool on) { Change([on](xf_t& x) { x.outline = on; }); }
void cell_t::fontshadow(bool on) { Change([on](xf_t& x) { x.shadow = on; }); }
void cell_t::halign(halign_option_t align)
{
    if (align < 0 || align > 6)
        return;
    // The enumerator's number is stored as it is, without a table, so renumbering the options
    // would change the files written.
    Change([align](xf_t& x) { x.halign = uint8_t(align); });
}
void cell_t::valign(valign_option_t align)
{
    if (align < 0 || align > 3)
        return;
    Change([align](xf_t& x) { x.valign = uint8_t(align); });
}
void cell_t::orientation(txtori_option_t ori)
{
    static const uint8_t kRotation[4] = {0, 255, 90, 180};
    if (ori < 0 || ori > 3)
        return;
    Change([ori](xf_t& x) { x.rotation = kRotation[ori]; });
}

// --- worksheet ------------------------------------------------------------

worksheet::Cell* worksheet::Find(uint16_t row, uint16_t col)
{
    // The cast is sound because this object is not const; it lets both versions share one search.
    return const_cast<Cell*>(static_cast<const worksheet*>(this)->Find(row, col));
}

// The binary search relies on each row being sorted by column without duplicates, which Place
// maintains. The pointer holds only until a cell is inserted in the row.
const worksheet::Cell* worksheet::Find(uint16_t row, uint16_t col) const
{
    if (row >= m_rows.size())
        return nullptr;
    const std::vector<Cell>& cells = m_rows[row];
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, uint16_t v) { return c.col < v; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

// Returns the cell at the position, inserting a blank of format 0 if there is none; null past
// column 255. With replace an existing cell is reset completely, so no value or format of its
// former kind remains.
worksheet::Cell* worksheet::Place(uint16_t row, uint16_t col, bool replace)
{
    if (col > kMaxCol)
        return nullptr;
    // Rows are indexed directly, so writing row 100 first also creates rows 0 to 99 without cells;
    // readers of m_rows must expect empty rows.
    if (row >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    std::vector<Cell>& cells = m_rows[row];
    // Cells mostly arrive in column order, so look at the end first.
    auto it = !cells.empty() && cells.back().col < col
        ? cells.end()
        : std::lower_bound(cells.begin(), cells.end(), col,
                           [](const Cell& c, uint16_t v) { return c.col < v; });
    if (it != cells.end() && it->col == col) {
        if (replace)
            *it = Cell{col, CellKind::Blank, false, 0, 0.0, 0};
        return &*it;
    }
    return &*cells.insert(it, Cell{col, CellKind::Blank, false, 0, 0.0, 0});
}

// Keeps the content and format of an existing cell, unlike the writing methods below, which go
// through Replace.
cell_t worksheet::FindCellOrMakeBlank(uint16_t row, uint16_t col)
{
    Place(row, col, false);
    return cell_t(this, row, col);
}

worksheet::Cell* worksheet::Replace(uint16_t row, uint16_t col, CellKind kind, const xf_t* format)
{
    Cell* cell = Place(row, col, true);
    if (cell) {
        cell->kind = kind;
        // Index 0 is the default format, which the workbook constructor interns before any other.
        cell->format = format ? m_book->Intern(*format) : 0;
    }
    return cell;
}

cell_t worksheet::blank(uint16_t row, uint16_t col, const xf_t* format)
{
    Replace(row, col, CellKind::Blank, format);
    return cell_t(this, row, col);
}

cell_t worksheet::number(uint16_t row, uint16_t col, double value, const xf_t* format)
{
    if (Cell* cell = Replace(row, col, CellKind::Number, format))
        cell->number = value;
    return cell_t(this, row, col);
}

// Stores the value as a double like the overload above; fromInt records that it came in as an
// integer, and GetCell passes that on.
cell_t worksheet::number(uint16_t row, uint16_t col, int value, const xf_t* format)
{
    if (Cell* cell = Replace(row, col, CellKind::Number, format)) {
        cell->number = value;
        cell->fromInt = true;
    }
    return cell_t(this, row, col);
}

cell_t worksheet::label(uint16_t row, uint16_t col, const std::u16string& text, const xf_t* format)
{
    // Tested before Share, so a label that is dropped adds no string to the table.
    if (col > kMaxCol)
        return cell_t(this, row, col);
    // Cut at a whole character: never leave half a surrogate pair behind.
    size_t units = std::min(text.size(), kMaxText);
    if (units < text.size() && units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF)
        --units;
    const uint32_t sst = m_book->Share(std::u16string_view(text).substr(0, units));
    if (Cell* cell = Replace(row, col, CellKind::Label, format))
        cell->sst = sst;
    return cell_t(this, row, col);
}

cell_t worksheet::label(uint16_t row, uint16_t col, const char* utf8, const xf_t* format)
{
    // A null pointer gives a label with an empty text, not a blank cell.
    return label(row, col, utf8 ? Utf8ToUtf16(utf8, std::strlen(utf8)) : std::u16string(), format);
}

void worksheet::rowheight(uint16_t row, uint16_t height, const xf_t*)
{
    m_rowHeights[row] = height & 0x7FFF;
}

void worksheet::colwidth(uint16_t col, uint16_t width, const xf_t*)
{
    if (col <= kMaxCol)
        m_colWidths[col] = width;
}

void worksheet::merge(uint16_t firstRow, uint16_t firstCol, uint16_t lastRow, uint16_t lastCol)
{
    // Both ends are inclusive, so a range of one cell is accepted. Reversed ranges and ranges past
    // column 255 are dropped without notice.
    if (lastRow < firstRow || lastCol < firstCol || lastCol > kMaxCol)
        return;
    // MergeRange takes both rows before both columns, unlike the parameters of this method.
    m_merges.push_back(MergeRange{firstRow, lastRow, firstCol, lastCol});
}

// out is left unchanged when there is no cell. The text is a view into the workbook's string
// storage, which can move when a new string is shared, so it must be used or copied before more
// labels are written.
bool worksheet::GetCell(uint16_t row, uint16_t col, CellValue& out) const
{
    const Cell* cell = Find(row, col);
    if (!cell)
        return false;
    out.kind = cell->kind;
    out.fromInt = cell->fromInt;
    out.number = cell->number;
    out.text = cell->kind == CellKind::Label ? m_book->String(cell->sst) : std::u16string_view();
    return true;
}

// Returns false and leaves the arguments unset when the sheet holds no cells. Cells in row 2,
// columns 3 to 5, and in row 7, column 1, give rows 2 to 7 and columns 1 to 5.
bool worksheet::GetBounds(uint16_t& minRow, uint16_t& minCol, uint16_t& maxRow, uint16_t& maxCol) const
{
    bool any = false;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const std::vector<Cell>& cells = m_rows[r];
        if (cells.empty())
            continue;
        if (!any) {
            minRow = uint16_t(r);
            minCol = cells.front().col;
            maxCol = cells.back().col;
            any = true;
        }
        // Rows are visited in ascending order, so the last one with cells is the maximum. The
        // sorted columns let the first and last cell stand for the whole row.
        maxRow = uint16_t(r);
        minCol = std::min(minCol, cells.front().col);
        maxCol = std::max(maxCol, cells.back().col);
    }
    return any;
}

// --- workbook -------------------------------------------------------------

workbook::workbook()
{
    // Must come before any other format, since cells written without a format use index 0.
    Intern(xf_t());
}

workbook::~workbook() = default;

worksheet* workbook::sheet(const std::u16string& name)
{
    // The workbook owns the sheet, and the sheet refers back to it, so the returned pointer must
    // not be deleted or used after the workbook is gone. It stays valid when further sheets are
    // added. Names are cut to 31 units.
    m_sheets.emplace_back(new worksheet(this, name.substr(0, 31)));
    return m_sheets.back().get();
}

worksheet* workbook::GetSheet(uint16_t index)
{
    return index < m_sheets.size() ? m_sheets[index].get() : nullptr;
}

// Returns the index of an equal format or appends a new one. Indices stay valid because formats
// are only appended.
uint32_t workbook::Intern(const xf_t& format)
{
    auto it = m_formatIndex.find(format);
    if (it != m_formatIndex.end())
        return it->second;
    const uint32_t index = uint32_t(m_formats.size());
    m_formats.push_back(format);
    m_formatIndex.emplace(format, index);
    return index;
}

// Texts lie end to end in m_stringUnits, and m_stringStarts has one entry more than there are
// strings: "ab" and "c" give 0, 2, 3, so string 1 is units 2 to 3. The index is not checked.
std::u16string_view workbook::String(uint32_t index) const
{
    return std::u16string_view(m_stringUnits.data() + m_stringStarts[index],
                               m_stringStarts[index + 1] - m_stringStarts[index]);
}

// Finds the text in a hash table with linear probing, or adds it. A slot holds the string's index
// plus one, so 0 means free. text must not point into m_stringUnits, because the insertion below
// may move that storage.
uint32_t workbook::Share(std::u16string_view text)
{
    uint32_t hash = 2166136261u; // FNV-1a over the units
    for (char16_t c : text)
        hash = (hash ^ c) * 16777619u;
    // Runs before the lookup, so a repeated text can trigger it too. With 1024 slots and 512
    // strings, 1024 < 2 * 513 doubles the table. The free slots this guarantees are what ends the
    // probing loops.
    if (m_stringSlots.size() < 2 * (m_stringHashes.size() + 1)) {
        // Keep the table at most half full: double it and place every string again.
        std::vector<uint32_t> slots(m_stringSlots.empty() ? 1024 : m_stringSlots.size() * 2, 0);
        // The size is 1024 times a power of two, so the mask replaces a division. The stored
        // hashes spare reading the texts again.
        const size_t mask = slots.size() - 1;
        for (uint32_t i = 0; i < m_stringHashes.size(); ++i) {
            size_t at = m_stringHashes[i] & mask;
            while (slots[at])
                at = (at + 1) & mask;
            slots[at] = i + 1;
        }
        m_stringSlots.swap(slots);
    }
    const size_t mask = m_stringSlots.size() - 1;
    size_t at = hash & mask;
    while (const uint32_t entry = m_stringSlots[at]) {
        // The hash is compared first to avoid most text comparisons; the text decides, since
        // different texts can share a hash.
        if (m_stringHashes[entry - 1] == hash && String(entry - 1) == text)
            return entry - 1;
        at = (at + 1) & mask;
    }
    const uint32_t index = uint32_t(m_stringHashes.size());
    m_stringUnits.insert(m_stringUnits.end(), text.begin(), text.end());
    m_stringStarts.push_back(uint32_t(m_stringUnits.size()));
    m_stringHashes.push_back(hash);
    m_stringSlots[at] = index + 1;
    return index;
}

// Returns an empty vector when the formats do not fit BIFF8 or the stream is too large for a
// compound file.
std::vector<uint8_t> workbook::Serialize()
{
    std::vector<uint8_t> stream;
    if (!Biff8Serializer(*this).Write(stream))
        return {};
    return ole::BuildCompoundFile(u"Workbook", stream);
}

// Returns 0 on success, 1 when the workbook cannot be laid out and 2 when the file cannot be
// opened or written. Everything is built before the file is opened, so result 1 leaves an existing
// file as it was.
int workbook::Dump(const std::string& path)
{
    std::vector<uint8_t> stream;
    std::vector<uint8_t> head;
    std::vector<uint8_t> tail;
    if (!Biff8Serializer(*this).Write(stream) || !ole::BuildCompoundParts(u"Workbook", stream.size(), head, tail))
        return 1;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 2;
    bool written = true;
    // After a failed write the remaining parts are skipped, but the file is still closed below.
    for (const std::vector<uint8_t>* part : {&head, &stream, &tail})
        written = written && std::fwrite(part->data(), 1, part->size(), file) == part->size();
    // Buffered data may reach the disk only on closing, so a failing fclose counts as a failed
    // write.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : 2;
}

} // namespace xlslib_core
