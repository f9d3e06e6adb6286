#pragma once
// Reads an Excel 97 (BIFF8) workbook: its sheets with their cells, the XF
// and font records the cells refer to, merged ranges and hidden rows and
// columns.
//
// Nothing read from the file is trusted. Every record is checked against its
// own length, every string is decoded by its own character count and
// compression flag within the bytes that hold it, cell positions beyond the
// format's 65536 rows and 256 columns are dropped, and MULRK/MULBLANK ranges
// are taken from the record length, not from the column numbers inside it.
// What merged ranges cover is clipped to the area of the sheet's cells (a
// range that starts outside it is dropped), so a lying range never makes the
// sheet larger than its cells; the first cell of a range keeps the spans the
// file gives. The work is bounded by the file: each sheet entry
// must point at a sheet of its own, the sheets together may not walk more
// bytes than the workbook stream holds, and past kMaxSheets entries or
// kMaxMergedColumns clipped merge columns in a sheet the file is refused as
// Corrupt.
// Texts are delivered as UTF-8; unpaired surrogates become U+FFFD.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace xls {

// At most this many sheet entries are read.
constexpr size_t kMaxSheets = 4096;
// At most this many columns of merged ranges (each range counts its columns
// after clipping) are kept in one sheet.
constexpr size_t kMaxMergedColumns = size_t(1) << 21;

enum class Status {
    Ok,
    CannotOpen,  // the file cannot be read
    NotWorkbook, // not a compound file, or no workbook stream in it
    Unsupported, // an older BIFF version, or an encrypted workbook
    Corrupt,     // truncated or inconsistent records
};

// BIFF record types of the cells.
enum : uint16_t {
    kFormula = 0x0006,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kRk = 0x027E,
    kRString = 0x00D6,
};

struct FontRecord {
    uint16_t height = 200; // twips
    uint16_t flags = 0;    // bit 1 italic, bit 3 strikeout
    uint16_t color = 0x7FFF;
    uint16_t weight = 400;
    uint16_t script = 0;
    uint8_t underline = 0;
    std::string name;
};

struct XfRecord {
    uint16_t font = 0;
    uint16_t format = 0;
    uint8_t align = 0x20;   // bits 0-2 horizontal, bits 4-6 vertical
    uint8_t rotation = 0;
    uint16_t lineStyle = 0; // 4 bits per side: left, right, top, bottom
    uint16_t fillColor = 0; // pattern colour bits 0-6, background bits 7-13
    uint8_t fillPattern = 0;
};

struct Cell {
    uint16_t id = kBlank; // the record type the cell came from
    uint16_t xf = 15;
    double d = 0.0;
    int32_t l = 0;        // LABELSST: the shared-string index
    bool hasText = false;
    std::string str;      // UTF-8
    uint16_t colspan = 0; // on the first cell of a merged range
    uint16_t rowspan = 0;
    bool hidden = false;  // hidden row or column, or covered by a merge
};

struct WorkSheet {
    std::string name; // UTF-8
    uint16_t lastRow = 0;  // last row holding a cell
    uint16_t colBound = 0; // one past the last column holding a cell; 0 when empty
    std::map<uint32_t, Cell> cells; // by row * 256 + column

    // The cell at (row, col); a blank of XF 15 where the file holds none,
    // hidden when the position lies in a hidden row or column or is covered
    // by a merged range (every cell of a range but its first).
    Cell CellAt(uint16_t row, uint16_t col) const;

private:
    friend class Parser;
    bool Covered(uint16_t row, uint16_t col) const;
    std::set<uint16_t> m_hiddenRows;
    std::set<uint16_t> m_hiddenCols;
    // Per column, the rows covered by merged ranges: sorted, disjoint
    // inclusive intervals. Empty when the sheet has no merges.
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> m_covered;
};

struct WorkBook {
    std::vector<WorkSheet> sheets;
    std::vector<XfRecord> xfs;
    std::vector<FontRecord> fonts;

    // The font an XF refers to: BIFF8 numbers fonts from 0 and skips
    // index 4, so index f is record f below 4 and record f - 1 above it.
    // Null for index 4 or an index with no record.
    const FontRecord* FontOf(const XfRecord& xf) const;
    // The XF record of a cell, or null when the index has none.
    const XfRecord* XfOf(const Cell& cell) const;
};

// Reads the workbook at path into book (which is cleared first); error gets
// a short English description when the result is not Ok.
Status Open(const std::string& path, WorkBook& book, std::string& error);
// The same for a compound file held in memory.
Status Parse(const std::vector<uint8_t>& file, WorkBook& book, std::string& error);

// UTF-8 of UTF-16 units; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* units, size_t count);

} // namespace xls
