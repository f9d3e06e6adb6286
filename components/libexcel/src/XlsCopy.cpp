// The copying mode of the workbook: every sheet of an existing BIFF8 file
// rebuilt cell by cell, with its formatting, in this object's workbook.

#include "components/libexcel/src/XlsConversions.h"
#include "components/libexcel/src/xlsFile.h"

using namespace xlslib_core;

namespace {

// The value goes in first because a new text or number cell starts from the default format; set
// later, it would discard the formatting. A cell without a value becomes a blank one through the
// first format setter that reaches it.
void CopyCell(const xls::WorkBook& book, const xls::Cell& cell, XLSSheet& sheet, unsigned long r, unsigned long c)
{
    static const xls::XfRecord kDefaultXf;
    const xls::XfRecord* found = book.XfOf(cell);
    const xls::XfRecord& x = found ? *found : kDefaultXf;
    const xls::FontRecord* font = book.FontOf(x);

    if (cell.id == xls::kMulRk || cell.id == xls::kNumber || cell.id == xls::kRk)
        sheet.setNumber(r, c, cell.d);
    else if (cell.hasText)
        sheet.setText(r, c, cell.str);

    const color_name_t background = libxlsColor2xlsLibColor(x.fillColor);
    if (background != 59)
        sheet.setCellBgColor(r, c, background, FILL_ATEN06);

    // The last row and column are inclusive: a rowspan of 3 at row 4 ends at 4 + 3 - 1 = 6. A span
    // of 0 means none, and subtracting 1 from it would put the end before the start.
    if (cell.colspan)
        sheet.setCellMerge(r, c, cell.rowspan ? r + cell.rowspan - 1 : r, c + cell.colspan - 1);
    else if (cell.rowspan)
        sheet.setCellMerge(r, c, r + cell.rowspan - 1, c);

    if (font) {
        const color_name_t color = libxlsColor2xlsLibColor(font->color);
        if (color != 59)
            sheet.setFontColor(r, c, color);
    }

    switch ((x.align >> 4) & 7) {
    case 0: sheet.setFontVAlign(r, c, VALIGN_TOP); break;
    case 2: sheet.setFontVAlign(r, c, VALIGN_BOTTOM); break;
    default: sheet.setFontVAlign(r, c, VALIGN_CENTER); break;
    }
    // The cast relies on halign_option_t numbering left, center and right as the file does, 1 to
    // 3; other values keep the cell's default.
    const int horizontal = x.align & 7;
    if (horizontal >= 1 && horizontal <= 3)
        sheet.setFontHAlign(r, c, halign_option_t(horizontal));

    // Line-style nibbles: left, right, top, bottom.
    static const border_side_t kSides[4] = {BORDER_LEFT, BORDER_RIGHT, BORDER_BOTTOM, BORDER_TOP};
    // kSides has bottom before top while the nibbles run top, bottom, hence 3 before 2: a
    // lineStyle of 0x1000 draws the bottom border only.
    static const int kNibble[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
        if ((x.lineStyle >> (4 * kNibble[i])) & 15)
            sheet.setCellBorderStyle(r, c, kSides[i], BORDER_THIN, CLR_BLACK);

    if (font) {
        if (font->flags & 2)
            sheet.setFontItalic(r, c, true);
        if (font->weight >= 401)
            sheet.setFontBold(r, c, BOLDNESS_BOLD);
        if (font->underline)
            sheet.setFontUnderline(r, c, UNDERLINE_SINGLE);
        sheet.setFontHeight(r, c, font->height / 20);
        sheet.setFont(r, c, font->name);
    }

    if (x.rotation)
        sheet.setFontOrientation(r, c, libxlsOrient2xlsLibOrient(x.rotation));
}

} // namespace

namespace xlsFile {

void XLSFile::copyFrom()
{
    xls::WorkBook book;
    std::string error;
    if (xls::Open(m_path, book, error) != xls::Status::Ok)
        throw Erreur("Error copy XLS : " + error);
    // Checked before the first sheet is added, since every position, even an empty one, becomes a
    // cell of the copy.
    if (UsedPositions(book) > kMaxCopiedPositions)
        throw Erreur("Error copy XLS : the sheets are too large to copy");
    for (const xls::WorkSheet& source : book.sheets) {
        XLSSheet sheet(source.name, m_workbook);
        ++m_nbSheet;
        for (unsigned long r = 0; r <= source.lastRow; ++r)
            for (unsigned long c = 0; c < source.colBound; ++c)
                CopyCell(book, source.CellAt(uint16_t(r), uint16_t(c)), sheet, r, c);
    }
}

} // namespace xlsFile
