#pragma once
// An Excel 97 (BIFF8) workbook built in memory and written to a path: the
// workbook and its worksheets, text, number and blank cells, merged ranges,
// column widths, row heights and the cell formats (font, alignment, rotation,
// borders, fill). Dump writes the workbook stream inside a compound file.
//
// Formats are kept per cell and de-duplicated when the file is written, so a
// cell's setters may be called in any number and order. Text is UTF-16; the
// shared-string table holds each distinct text once.
//
// Limits of the format: rows 0 to 65535 (the types enforce it) and columns
// 0 to 255; calls on a column beyond 255 are ignored. Names and texts longer
// than the format allows are cut (sheet names at 31 units, texts at 32767).
//
// Ownership: the workbook owns its worksheets; worksheet pointers stay valid
// as long as the workbook. A cell_t is a handle by position, valid as long as
// its worksheet. Not thread-safe; one thread uses a workbook at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xlslib_core {

// Colour names 1 to 58; each stands for one entry of the BIFF8 palette.
// Any other value means "no colour" (automatic).
enum color_name_t : int {
    CLR_BLACK = 1,
    CLR_RED = 17,
    CLR_BLUE = 12,
    CLR_WHITE = 40,
    CLR_SYS_WIND_FG = 57,
    CLR_SYS_WIND_BG = 58,
};

enum fill_option_t : int {
    FILL_NONE = 0, FILL_SOLID, FILL_ATEN75, FILL_ATEN50, FILL_ATEN25, FILL_ATEN12, FILL_ATEN06,
    FILL_HORIZ_LIN, FILL_VERTICAL_LIN, FILL_DIAG, FILL_INV_DIAG, FILL_INTER_DIAG,
    FILL_DIAG_THICK_INTER, FILL_HORIZ_LINES_THIN, FILL_VERTICAL_LINES_THIN, FILL_DIAG_THIN,
    FILL_INV_DIAG_THIN, FILL_HORIZ_INT_THIN, FILL_HORIZ_INTER_THICK,
};
enum border_side_t : int { BORDER_BOTTOM = 0, BORDER_TOP, BORDER_LEFT, BORDER_RIGHT };
enum border_style_t : int {
    BORDER_NONE = 0, BORDER_THIN, BORDER_MEDIUM, BORDER_DASHED, BORDER_DOTTED,
    BORDER_THICK, BORDER_DOUBLE, BORDER_HAIR,
};
// Weights 700, 550, 400 and 800.
enum boldness_option_t : int { BOLDNESS_BOLD = 0, BOLDNESS_HALF, BOLDNESS_NORMAL, BOLDNESS_DOUBLE };
enum underline_option_t : int {
    UNDERLINE_NONE = 0, UNDERLINE_SINGLE, UNDERLINE_DOUBLE, UNDERLINE_SINGLEACC, UNDERLINE_DOUBLEACC,
};
enum script_option_t : int { SCRIPT_NONE = 0, SCRIPT_SUPER, SCRIPT_SUB };
enum halign_option_t : int {
    HALIGN_GENERAL = 0, HALIGN_LEFT, HALIGN_CENTER, HALIGN_RIGHT, HALIGN_FILL, HALIGN_JUSTIFY,
    HALIGN_CENTERACCROSS,
};
enum valign_option_t : int { VALIGN_TOP = 0, VALIGN_CENTER, VALIGN_BOTTOM, VALIGN_JUSTIFY };
enum txtori_option_t : int {
    ORI_NONE = 0, ORI_TOPBOTTOMTXT, ORI_90_COUNTERCLOCKWISE, ORI_90_CLOCKWISE,
};

// A cell format as BIFF8 stores it. Colours are palette indexes (64 and 65
// are the automatic foreground and background); border sides are indexed
// left, right, top, bottom.
struct xf_t {
    std::u16string fontName = u"Arial";
    uint16_t fontHeight = 200; // twips
    uint16_t fontWeight = 400;
    uint16_t fontColor = 0x7FFF; // automatic
    bool italic = false;
    bool strikeout = false;
    bool outline = false;
    bool shadow = false;
    uint8_t underline = 0; // BIFF8 underline byte
    uint8_t script = 0;
    uint8_t halign = 0;
    uint8_t valign = 2; // bottom
    uint8_t rotation = 0; // BIFF8 rotation byte
    uint8_t fillPattern = 0;
    uint8_t fillFg = 64;
    uint8_t fillBg = 65;
    uint8_t borderStyle[4] = {0, 0, 0, 0};
    uint8_t borderColor[4] = {64, 64, 64, 64};

    bool operator==(const xf_t& o) const;
};

// UTF-16 of UTF-8 text, as the UTF-8 label makes it.
std::u16string Utf8ToUtf16(const char* utf8, size_t bytes);

enum class CellKind : uint8_t { Blank, Label, Number };

// What a cell holds, for reading back.
struct CellValue {
    CellKind kind = CellKind::Blank;
    bool fromInt = false; // a number cell made from an int
    double number = 0.0;
    std::u16string_view text; // valid until the next text cell is added
};

class workbook;
class worksheet;

// A handle on the cell at one position of a worksheet; its setters change
// that cell's format.
class cell_t {
public:
    cell_t(worksheet* sheet, uint16_t row, uint16_t col) : m_sheet(sheet), m_row(row), m_col(col) {}

    void fillstyle(fill_option_t fill);
    void fillfgcolor(color_name_t color);
    void fillbgcolor(color_name_t color);
    void borderstyle(border_side_t side, border_style_t style);
    void bordercolor(border_side_t side, color_name_t color);
    void fontcolor(color_name_t color);
    void fontname(const std::u16string& name);
    void fontheight(uint16_t twips);
    void fontbold(boldness_option_t bold);
    void fontunderline(underline_option_t underline);
    void fontscript(script_option_t script);
    void fontitalic(bool on);
    void fontstrikeout(bool on);
    void fontoutline(bool on);
    void fontshadow(bool on);
    void halign(halign_option_t align);
    void valign(valign_option_t align);
    void orientation(txtori_option_t ori);

private:
    template <typename F> void Change(F&& change);
    worksheet* m_sheet;
    uint16_t m_row;
    uint16_t m_col;
};

class worksheet {
public:
    const std::u16string& name() const { return m_name; }

    // Finds the cell at (row, col) or adds a blank cell of the default format.
    cell_t FindCellOrMakeBlank(uint16_t row, uint16_t col);
    // Each adds a cell at (row, col), replacing any cell there; a null format
    // is the default one.
    cell_t blank(uint16_t row, uint16_t col, const xf_t* format = nullptr);
    cell_t number(uint16_t row, uint16_t col, double value, const xf_t* format = nullptr);
    cell_t number(uint16_t row, uint16_t col, int value, const xf_t* format = nullptr);
    cell_t label(uint16_t row, uint16_t col, const std::u16string& text, const xf_t* format = nullptr);
    // A text cell from UTF-8 up to its terminating zero: characters outside
    // the Basic Multilingual Plane become surrogate pairs, each malformed
    // sequence U+FFFD. A null text makes an empty text cell.
    cell_t label(uint16_t row, uint16_t col, const char* utf8, const xf_t* format = nullptr);

    // Row height in twips; column width in 1/256 of a character.
    void rowheight(uint16_t row, uint16_t height, const xf_t* format = nullptr);
    void colwidth(uint16_t col, uint16_t width, const xf_t* format = nullptr);
    // Merges the range; ranges with a last row or column before the first
    // are ignored.
    void merge(uint16_t firstRow, uint16_t firstCol, uint16_t lastRow, uint16_t lastCol);

    // Read-back: false when no cell is at (row, col).
    bool GetCell(uint16_t row, uint16_t col, CellValue& out) const;
    // Smallest and largest row and column of the cells added; false when
    // the sheet has none.
    bool GetBounds(uint16_t& minRow, uint16_t& minCol, uint16_t& maxRow, uint16_t& maxCol) const;

    // One object of the caller's, kept for the life of the worksheet (the
    // workbook layer keeps its read-back records here).
    std::shared_ptr<void>& attachment() { return m_attachment; }

private:
    friend class workbook;
    friend class cell_t;
    friend class Biff8Serializer;
    struct Cell {
        uint16_t col;
        CellKind kind;
        bool fromInt;
        uint32_t format;
        double number;
        uint32_t sst;
    };
    struct MergeRange {
        uint16_t firstRow, lastRow, firstCol, lastCol;
    };

    worksheet(workbook* book, std::u16string name) : m_book(book), m_name(std::move(name)) {}
    Cell* Place(uint16_t row, uint16_t col, bool replace);
    // A fresh cell of that kind and format in place of any cell at (row, col).
    Cell* Replace(uint16_t row, uint16_t col, CellKind kind, const xf_t* format);
    Cell* Find(uint16_t row, uint16_t col);
    const Cell* Find(uint16_t row, uint16_t col) const;

    workbook* m_book;
    std::u16string m_name;
    std::vector<std::vector<Cell>> m_rows; // by row, each sorted by column
    std::map<uint16_t, uint16_t> m_rowHeights;
    std::map<uint16_t, uint16_t> m_colWidths;
    std::vector<MergeRange> m_merges;
    std::shared_ptr<void> m_attachment;
};

class workbook {
public:
    workbook();
    ~workbook();
    workbook(const workbook&) = delete;
    workbook& operator=(const workbook&) = delete;

    // Adds a worksheet named name (cut to 31 units) and returns it.
    worksheet* sheet(const std::u16string& name);
    // The index-th worksheet, or null.
    worksheet* GetSheet(uint16_t index);
    size_t SheetCount() const { return m_sheets.size(); }

    // Writes the workbook to path, replacing the file. Returns 0 on success,
    // 1 when the workbook cannot be laid out (more than 65535 distinct
    // formats) or 2 when the file cannot be written completely.
    int Dump(const std::string& path);
    // The compound-file bytes Dump would write; empty when it would fail.
    std::vector<uint8_t> Serialize();

private:
    friend class worksheet;
    friend class cell_t;
    friend class Biff8Serializer;
    struct XfHash {
        size_t operator()(const xf_t& x) const;
    };
    uint32_t Intern(const xf_t& format);
    uint32_t Share(std::u16string_view text);
    std::u16string_view String(uint32_t index) const;
    size_t StringCount() const { return m_stringHashes.size(); }

    std::vector<std::unique_ptr<worksheet>> m_sheets;
    std::vector<xf_t> m_formats; // index 0 is the default format
    std::unordered_map<xf_t, uint32_t, XfHash> m_formatIndex;
    // The shared strings, each once: their units end to end, where each one
    // starts (one entry more than there are strings), its hash, and an
    // open-addressing table of string numbers + 1 (0 = free slot).
    std::vector<char16_t> m_stringUnits;
    std::vector<uint32_t> m_stringStarts{0};
    std::vector<uint32_t> m_stringHashes;
    std::vector<uint32_t> m_stringSlots;
};

} // namespace xlslib_core
