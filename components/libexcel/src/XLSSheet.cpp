/*
 * Writes cells through the worksheet and keeps a side record of the formatting that can be read
 * back. Content getters ask the worksheet through GetCell, while formatting getters answer from
 * the record, found by a key made of row and column. Writing or deleting content erases the cell's
 * record, so formatting and merges must be set after the content if they are to be read back.
 * Positions are checked before they are narrowed to 16 bits, and a bad one throws Erreur.
 */
#include "components/libexcel/src/XLSSheet.h"

#include "components/libexcel/src/CodeConvert.h"

#include <unordered_map>
#include <vector>

using namespace xlslib_core;

namespace {

constexpr unsigned long kMaxRow = 65535;
constexpr unsigned long kMaxCol = 255;
// Reported by getBgColor and getFontColor for a cell on which no color was recorded.
constexpr int kNoColor = 59;

// One bit per side, so a cell's borders combine in one byte: top and left together give 5.
enum BorderFlag : uint8_t { kTop = 1, kRight = 2, kLeft = 4, kBottom = 8 };

// Unique because a column stays below 256: row 2, column 5 gives 517, and the last cell gives
// 16,777,215. It checks nothing itself, so the position must have passed CheckPosition.
uint32_t Key(unsigned long row, unsigned long col) { return uint32_t(row) * 256u + uint32_t(col); }

} // namespace

// The initial values double as the answers for a cell that has no record, so changing one changes
// what the getters report for untouched cells. The height is in points.
struct XLSSheet::Record {
    uint8_t borders = 0;
    uint8_t bg = kNoColor;
    uint8_t fontColor = kNoColor;
    uint8_t bold = BOLDNESS_NORMAL;
    uint8_t underline = 0;
    uint8_t script = 0;
    bool italic = false;
    uint8_t halign = 0;
    uint8_t valign = 1;
    uint8_t orientation = 0;
    uint16_t fontName = 0; // index into Records::fontNames
    uint16_t height = 10;
    uint16_t colspan = 0;
    uint16_t rowspan = 0;
};

// Kept with the worksheet, so every handle on it sees the same records.
struct XLSSheet::Records {
    std::unordered_map<uint32_t, Record> cells;
    // "Arial" must stay at index 0, the default of Record::fontName. Names are only appended, so
    // indexes already stored in records stay valid.
    std::vector<std::string> fontNames{"Arial"};
};

XLSSheet::XLSSheet(const std::string& name, workbook& book)
    : m_name(name), m_sheet(book.sheet(Utf8ToUtf16(name.data(), name.size())))
{
}

XLSSheet::XLSSheet(worksheet* sheet) : m_sheet(sheet)
{
    if (!sheet)
        throw Erreur("Error creation XLSSheet : la feuille demandee n existe pas");
}

XLSSheet::~XLSSheet() = default;

// Creates the store on first use and hangs it on the worksheet. The shared_ptr<void> still
// destroys it as a Records, but the cast back holds only as long as nothing else puts another type
// in that slot.
XLSSheet::Records& XLSSheet::records() const
{
    std::shared_ptr<void>& slot = m_sheet->attachment();
    if (!slot)
        slot = std::make_shared<Records>();
    return *static_cast<Records*>(slot.get());
}

// Must run before the casts to uint16_t, which would turn row 65536 into row 0. A negative
// argument arrives as a huge unsigned value and is rejected too.
static void CheckPosition(unsigned long row, unsigned long col)
{
    if (row > kMaxRow || col > kMaxCol)
        throw Erreur("Error XLSSheet : cell (" + std::to_string(row) + ", " + std::to_string(col)
                     + ") lies outside the sheet");
}

// Adds a blank cell when none exists, so even the getters that call this can change the sheet.
cell_t XLSSheet::cell(unsigned long row, unsigned long col)
{
    CheckPosition(row, col);
    return m_sheet->FindCellOrMakeBlank(uint16_t(row), uint16_t(col));
}

// Inserts a default record when the key is new. The reference survives later insertions but not a
// reset of the same cell. Callers check the position first.
XLSSheet::Record& XLSSheet::record(unsigned long row, unsigned long col)
{
    return records().cells[Key(row, col)];
}

// Sets one attribute in both places. The sheet comes first, so a bad position throws before a
// record is created. The setter's parameter and the value must have the same type V; the record
// keeps it narrowed to the field's type, as with a boldness option stored in a uint8_t.
template <typename V, typename Field>
void XLSSheet::update(unsigned long row, unsigned long col, void (cell_t::*setter)(V), V value, Field Record::*field)
{
    (cell(row, col).*setter)(value);
    record(row, col).*field = static_cast<Field>(value);
}

// Drops all recorded formatting of the cell, spans included; the getters then fall back to the
// defaults.
void XLSSheet::reset(unsigned long row, unsigned long col)
{
    records().cells.erase(Key(row, col));
}

void XLSSheet::deleteContent(unsigned long row, unsigned long col)
{
    CheckPosition(row, col);
    m_sheet->blank(uint16_t(row), uint16_t(col));
    reset(row, col);
}

void XLSSheet::setText(unsigned long row, unsigned long col, const std::string& text)
{
    CheckPosition(row, col);
    // Passed as a C string, so text after an embedded NUL does not reach the sheet.
    m_sheet->label(uint16_t(row), uint16_t(col), text.c_str(), nullptr);
    reset(row, col);
}

void XLSSheet::setNumber(unsigned long row, unsigned long col, double value)
{
    CheckPosition(row, col);
    m_sheet->number(uint16_t(row), uint16_t(col), value);
    reset(row, col);
}

// Keeps an int an int on its way to the sheet instead of widening it to the double overload.
void XLSSheet::setNumber(unsigned long row, unsigned long col, int value)
{
    CheckPosition(row, col);
    m_sheet->number(uint16_t(row), uint16_t(col), value);
    reset(row, col);
}

void XLSSheet::setCellBgColor(unsigned long row, unsigned long col, color_name_t color, fill_option_t fill)
{
    cell_t c = cell(row, col);
    c.fillstyle(fill);
    c.fillbgcolor(color);
    // Only the color is recorded; the fill pattern goes to the sheet alone and has no getter here.
    record(row, col).bg = uint8_t(color);
}

void XLSSheet::setCellBorderStyle(unsigned long row, unsigned long col, border_side_t side,
                                  border_style_t style, color_name_t color)
{
    cell_t c = cell(row, col);
    c.borderstyle(side, style);
    c.bordercolor(side, color);
    // Only the side is remembered, as a flag; style and color cannot be read back.
    Record& r = record(row, col);
    switch (side) {
    case BORDER_TOP: r.borders |= kTop; break;
    case BORDER_RIGHT: r.borders |= kRight; break;
    case BORDER_LEFT: r.borders |= kLeft; break;
    case BORDER_BOTTOM: r.borders |= kBottom; break;
    default: r.borders = 0; break;
    }
}

void XLSSheet::setCellFrame(unsigned long row, unsigned long col, color_name_t color, border_style_t style)
{
    for (border_side_t side : {BORDER_LEFT, BORDER_RIGHT, BORDER_BOTTOM, BORDER_TOP})
        setCellBorderStyle(row, col, side, style, color);
}

void XLSSheet::setFontColor(unsigned long row, unsigned long col, color_name_t color)
{
    cell(row, col).fontcolor(color);
    record(row, col).fontColor = uint8_t(color);
}

// Stores each distinct name once and keeps its index in the record. The first "Courier" is
// appended at index 1, a second use finds it there, and "Arial" resolves to 0. The cell is fetched
// first, so a bad position adds no name.
void XLSSheet::setFont(unsigned long row, unsigned long col, std::string name)
{
    cell(row, col).fontname(Utf8ToUtf16(name.data(), name.size()));
    std::vector<std::string>& names = records().fontNames;
    size_t index = 0;
    while (index < names.size() && names[index] != name)
        ++index;
    if (index == names.size())
        names.push_back(name);
    record(row, col).fontName = uint16_t(index);
}

void XLSSheet::setFontHeight(unsigned long row, unsigned long col, unsigned int points)
{
    // The sheet takes twentieths of a point: 12 points become 240. The record divides the narrowed
    // value back, so it reports what the sheet was given: 3277 points wrap to 4 twips and read
    // back as 0.
    const uint16_t twips = uint16_t(points * 20);
    cell(row, col).fontheight(twips);
    record(row, col).height = uint16_t(twips / 20);
}

void XLSSheet::setFontBold(unsigned long row, unsigned long col, boldness_option_t bold)
{
    update(row, col, &cell_t::fontbold, bold, &Record::bold);
}

void XLSSheet::setFontUnderline(unsigned long row, unsigned long col, underline_option_t underline)
{
    update(row, col, &cell_t::fontunderline, underline, &Record::underline);
}

void XLSSheet::setFontScript(unsigned long row, unsigned long col, script_option_t script)
{
    update(row, col, &cell_t::fontscript, script, &Record::script);
}

void XLSSheet::setFontItalic(unsigned long row, unsigned long col, bool on)
{
    update(row, col, &cell_t::fontitalic, on, &Record::italic);
}

// These three effects go to the sheet only; no record field or getter exists for them.
void XLSSheet::setFontStrikeout(unsigned long row, unsigned long col, bool on) { cell(row, col).fontstrikeout(on); }
void XLSSheet::setFontOutline(unsigned long row, unsigned long col, bool on) { cell(row, col).fontoutline(on); }
void XLSSheet::setFontShadow(unsigned long row, unsigned long col, bool on) { cell(row, col).fontshadow(on); }

void XLSSheet::setFontHAlign(unsigned long row, unsigned long col, halign_option_t align)
{
    update(row, col, &cell_t::halign, align, &Record::halign);
}

void XLSSheet::setFontVAlign(unsigned long row, unsigned long col, valign_option_t align)
{
    update(row, col, &cell_t::valign, align, &Record::valign);
}

void XLSSheet::setFontOrientation(unsigned long row, unsigned long col, txtori_option_t ori)
{
    update(row, col, &cell_t::orientation, ori, &Record::orientation);
}

void XLSSheet::setRowHeight(unsigned long row, unsigned int height)
{
    // Column 0 is always valid, so this tests the row alone; setColWidth does the reverse with row
    // 0.
    CheckPosition(row, 0);
    m_sheet->rowheight(uint16_t(row), uint16_t(height));
}

void XLSSheet::setColWidth(unsigned long col, unsigned int width)
{
    CheckPosition(0, col);
    m_sheet->colwidth(uint16_t(col), uint16_t(width * 42));
}

void XLSSheet::setCellMerge(unsigned long firstRow, unsigned long firstCol, unsigned long lastRow,
                            unsigned long lastCol)
{
    CheckPosition(firstRow, firstCol);
    Record& r = record(firstRow, firstCol);
    // A reversed range clears the recorded spans and returns without calling merge on the sheet.
    if (lastRow < firstRow || lastCol < firstCol) {
        r.colspan = 0;
        r.rowspan = 0;
        return;
    }
    CheckPosition(lastRow, lastCol);
    // Spans count the extra columns and rows beyond the first cell: rows 1 to 4 and columns 1 to 3
    // give a rowspan of 3 and a colspan of 2, and a single cell gives 0 for both. A last corner
    // outside the sheet has already thrown, leaving the old spans in place.
    r.colspan = uint16_t(lastCol - firstCol);
    r.rowspan = uint16_t(lastRow - firstRow);
    m_sheet->merge(uint16_t(firstRow), uint16_t(firstCol), uint16_t(lastRow), uint16_t(lastCol));
}

// Reads the values row by row: in a block of 2 rows and 3 columns, values[5] lands at firstRow +
// 1, firstCol + 2. If a position is out of range, put throws and the cells written before it stay.
template <typename T, typename Put>
static void PutBlock(const T* values, unsigned long rows, unsigned long cols, unsigned long firstRow,
                     unsigned long firstCol, Put&& put)
{
    for (unsigned long r = 0; r < rows; ++r)
        for (unsigned long c = 0; c < cols; ++c)
            put(firstRow + r, firstCol + c, values[r * cols + c]);
}

void XLSSheet::setTabNumber(const int* values, unsigned long rows, unsigned long cols,
                            unsigned long firstRow, unsigned long firstCol)
{
    PutBlock(values, rows, cols, firstRow, firstCol,
             [this](unsigned long r, unsigned long c, int v) { setNumber(r, c, v); });
}

void XLSSheet::setTabNumber(const double* values, unsigned long rows, unsigned long cols,
                            unsigned long firstRow, unsigned long firstCol)
{
    PutBlock(values, rows, cols, firstRow, firstCol,
             [this](unsigned long r, unsigned long c, double v) { setNumber(r, c, v); });
}

void XLSSheet::setTabText(const std::string* values, unsigned long rows, unsigned long cols,
                          unsigned long firstRow, unsigned long firstCol)
{
    PutBlock(values, rows, cols, firstRow, firstCol,
             [this](unsigned long r, unsigned long c, const std::string& v) { setText(r, c, v); });
}

std::string XLSSheet::getCellType(unsigned long row, unsigned long col)
{
    // Checks the position and makes sure a cell exists, so a missing one reads as "Blank".
    cell(row, col);
    CellValue value;
    m_sheet->GetCell(uint16_t(row), uint16_t(col), value);
    switch (value.kind) {
    case CellKind::Label: return "String";
    case CellKind::Number: return value.fromInt ? "Integer" : "Double";
    case CellKind::Blank: break;
    }
    return "Blank";
}

std::string XLSSheet::getLabel(unsigned long row, unsigned long col)
{
    cell(row, col);
    CellValue value;
    m_sheet->GetCell(uint16_t(row), uint16_t(col), value);
    if (value.kind != CellKind::Label)
        throw Erreur("Error getLabel : Type lu incorrect");
    // Three bytes of UTF-8 per UTF-16 unit cover every character: a
    // surrogate pair (two units) takes four.
    std::vector<char16_t> in(value.text.begin(), value.text.end());
    std::string out(in.size() * 3, '\0');
    // iconv counts bytes, two per UTF-16 unit.
    unsigned long inLeft = in.size() * 2;
    unsigned long outLeft = out.size();
    // Empty text skips the conversion and yields an empty string; a failed conversion, such as on
    // an unpaired surrogate, yields one too.
    if (!in.empty()
        && code_convert("UTF-16LE", "UTF-8", reinterpret_cast<char*>(in.data()), inLeft, &out[0], outLeft)
            == static_cast<size_t>(-1))
        return std::string();
    // Cuts the unused tail: "é" is one unit with 3 bytes reserved, of which 2 are used and 1 is
    // left over.
    out.resize(out.size() - outLeft);
    return out;
}

double XLSSheet::getNumberDouble(unsigned long row, unsigned long col)
{
    cell(row, col);
    CellValue value;
    m_sheet->GetCell(uint16_t(row), uint16_t(col), value);
    if (value.kind != CellKind::Number)
        throw Erreur("Error getNumberDouble : Type lu incorrect");
    return value.number;
}

int XLSSheet::getNumberInt(unsigned long row, unsigned long col)
{
    cell(row, col);
    CellValue value;
    m_sheet->GetCell(uint16_t(row), uint16_t(col), value);
    if (value.kind != CellKind::Number)
        throw Erreur("Error getNumberInt : Type lu incorrect");
    // Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. The value must fit an int
    // once truncated.
    return static_cast<int>(value.number);
}

XLSSheet::Bounds XLSSheet::bounds() const
{
    // Without bounds the minimum exceeds the maximum, so a loop from minimum to maximum does not
    // run.
    Bounds b{65535, 65535, 0, 0};
    uint16_t r0, c0, r1, c1;
    if (m_sheet->GetBounds(r0, c0, r1, c1))
        b = Bounds{r0, c0, r1, c1};
    return b;
}

unsigned short XLSSheet::getMinRow() const { return bounds().minRow; }
unsigned short XLSSheet::getMinCol() const { return bounds().minCol; }
unsigned short XLSSheet::getMaxRow() const { return bounds().maxRow; }
unsigned short XLSSheet::getMaxCol() const { return bounds().maxCol; }

// The read-back getters look the cell up (adding a blank one) and answer
// from its record, or from the defaults when nothing was set on it.
#define RR_RECORD_GETTER(type, name, expr)                                                        \
    type XLSSheet::name(unsigned long row, unsigned long col)                                    \
    {                                                                                            \
        cell(row, col);                                                                          \
        const auto& cells = records().cells;                                                     \
        auto it = cells.find(Key(row, col));                                                     \
        const Record r = it != cells.end() ? it->second : Record();                              \
        return expr;                                                                             \
    }

// Each getter works on a copy of the record. Border getters reduce the flag to 0 or 1, getFontName
// looks its index up in the shared name list, and the span getters answer 0 for a blank cell even
// if a merge was recorded on it.
RR_RECORD_GETTER(int, hasBorderTop, (r.borders & kTop) ? 1 : 0)
RR_RECORD_GETTER(int, hasBorderRight, (r.borders & kRight) ? 1 : 0)
RR_RECORD_GETTER(int, hasBorderLeft, (r.borders & kLeft) ? 1 : 0)
RR_RECORD_GETTER(int, hasBorderBottom, (r.borders & kBottom) ? 1 : 0)
RR_RECORD_GETTER(int, getBgColor, r.bg)
RR_RECORD_GETTER(int, getFontColor, r.fontColor)
RR_RECORD_GETTER(std::string, getFontName, records().fontNames[r.fontName])
RR_RECORD_GETTER(unsigned int, getFontHeight, r.height)
RR_RECORD_GETTER(int, getBold, r.bold)
RR_RECORD_GETTER(int, getUnderLine, r.underline)
RR_RECORD_GETTER(int, getScript, r.script)
RR_RECORD_GETTER(bool, IsItalic, r.italic)
RR_RECORD_GETTER(int, getHAlign, r.halign)
RR_RECORD_GETTER(int, getVAlign, r.valign)
RR_RECORD_GETTER(int, getOrientation, r.orientation)
RR_RECORD_GETTER(int, getColspan, getCellType(row, col) == "Blank" ? 0 : r.colspan)
RR_RECORD_GETTER(int, getRowspan, getCellType(row, col) == "Blank" ? 0 : r.rowspan)

#undef RR_RECORD_GETTER
