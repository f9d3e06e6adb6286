#pragma once
// XLSSheet: a handle on one worksheet of a workbook, with one setter per
// cell property and getters that read back what was set.
//
// A handle is cheap: copies share the worksheet, which the workbook owns;
// destroying a handle leaves the worksheet and its cells in the workbook.
// Rows run from 0 to 65535 and columns from 0 to 255 (the limits of the
// file format); any other position throws Erreur instead of wrapping onto
// another cell. Every setter that formats a cell, and every cell getter,
// first adds a blank cell where none is. Text is UTF-8.
//
// Read-back record of a cell (defaults in brackets): kind ("Blank",
// "String", "Double", "Integer"); border flags per side, set whenever a
// border style is set on that side; background and font colour [59, none];
// font name ["Arial"], height in points [10], boldness [2, normal],
// underline [0], script [0], italic [false]; horizontal [0], vertical [1]
// alignment and orientation [0]; column and row span [0], kept on the
// first cell of a merge. A new text or number cell starts from the defaults.

#include "components/libexcel/src/Erreur.h"
#include "platform/xls/Workbook.h"

#include <string>

class XLSSheet {
public:
    // Adds a worksheet named name to book.
    XLSSheet(const std::string& name, xlslib_core::workbook& book);
    // Wraps an existing worksheet; a null pointer throws Erreur.
    explicit XLSSheet(xlslib_core::worksheet* sheet);
    virtual ~XLSSheet();

    std::string getName() const { return m_name; }

    void deleteContent(unsigned long row, unsigned long col);
    void setText(unsigned long row, unsigned long col, const std::string& text);
    void setNumber(unsigned long row, unsigned long col, double value);
    void setNumber(unsigned long row, unsigned long col, int value);
    void setCellBgColor(unsigned long row, unsigned long col, xlslib_core::color_name_t color,
                        xlslib_core::fill_option_t fill);
    void setCellBorderStyle(unsigned long row, unsigned long col, xlslib_core::border_side_t side,
                            xlslib_core::border_style_t style, xlslib_core::color_name_t color);
    void setCellFrame(unsigned long row, unsigned long col, xlslib_core::color_name_t color,
                      xlslib_core::border_style_t style);
    void setFontColor(unsigned long row, unsigned long col, xlslib_core::color_name_t color);
    void setFont(unsigned long row, unsigned long col, std::string name);
    void setFontHeight(unsigned long row, unsigned long col, unsigned int points);
    void setFontBold(unsigned long row, unsigned long col, xlslib_core::boldness_option_t bold);
    void setFontUnderline(unsigned long row, unsigned long col, xlslib_core::underline_option_t underline);
    void setFontScript(unsigned long row, unsigned long col, xlslib_core::script_option_t script);
    void setFontItalic(unsigned long row, unsigned long col, bool on);
    void setFontStrikeout(unsigned long row, unsigned long col, bool on);
    void setFontOutline(unsigned long row, unsigned long col, bool on);
    void setFontShadow(unsigned long row, unsigned long col, bool on);
    void setFontHAlign(unsigned long row, unsigned long col, xlslib_core::halign_option_t align);
    void setFontVAlign(unsigned long row, unsigned long col, xlslib_core::valign_option_t align);
    void setFontOrientation(unsigned long row, unsigned long col, xlslib_core::txtori_option_t ori);

    // Height in twips; width in characters (sent as width x 42).
    void setRowHeight(unsigned long row, unsigned int height);
    void setColWidth(unsigned long col, unsigned int width);
    // A range whose last row or column lies before its first records spans
    // of 0 and adds no range.
    void setCellMerge(unsigned long firstRow, unsigned long firstCol, unsigned long lastRow,
                      unsigned long lastCol);
    // rows x cols values in row order from (firstRow, firstCol).
    void setTabNumber(const int* values, unsigned long rows, unsigned long cols,
                      unsigned long firstRow, unsigned long firstCol);
    void setTabNumber(const double* values, unsigned long rows, unsigned long cols,
                      unsigned long firstRow, unsigned long firstCol);
    void setTabText(const std::string* values, unsigned long rows, unsigned long cols,
                    unsigned long firstRow, unsigned long firstCol);

    std::string getCellType(unsigned long row, unsigned long col);
    // The text of a "String" cell; other kinds throw Erreur.
    std::string getLabel(unsigned long row, unsigned long col);
    // The value of a "Double" or "Integer" cell; other kinds throw Erreur.
    double getNumberDouble(unsigned long row, unsigned long col);
    int getNumberInt(unsigned long row, unsigned long col);
    // Bounds over every cell added; 65535 and 0 on a sheet without cells.
    unsigned short getMinRow() const;
    unsigned short getMinCol() const;
    unsigned short getMaxRow() const;
    unsigned short getMaxCol() const;
    int hasBorderTop(unsigned long row, unsigned long col);
    int hasBorderRight(unsigned long row, unsigned long col);
    int hasBorderLeft(unsigned long row, unsigned long col);
    int hasBorderBottom(unsigned long row, unsigned long col);
    int getBgColor(unsigned long row, unsigned long col);
    int getFontColor(unsigned long row, unsigned long col);
    std::string getFontName(unsigned long row, unsigned long col);
    unsigned int getFontHeight(unsigned long row, unsigned long col);
    int getBold(unsigned long row, unsigned long col);
    int getUnderLine(unsigned long row, unsigned long col);
    int getScript(unsigned long row, unsigned long col);
    bool IsItalic(unsigned long row, unsigned long col);
    int getHAlign(unsigned long row, unsigned long col);
    int getVAlign(unsigned long row, unsigned long col);
    int getOrientation(unsigned long row, unsigned long col);
    int getColspan(unsigned long row, unsigned long col);
    int getRowspan(unsigned long row, unsigned long col);

private:
    struct Record;
    struct Records;
    Records& records() const;
    Record& record(unsigned long row, unsigned long col);
    xlslib_core::cell_t cell(unsigned long row, unsigned long col);
    void reset(unsigned long row, unsigned long col);
    // Calls setter on the cell and stores value in the record's field.
    template <typename V, typename Field>
    void update(unsigned long row, unsigned long col, void (xlslib_core::cell_t::*setter)(V), V value,
                Field Record::*field);
    struct Bounds {
        unsigned short minRow, minCol, maxRow, maxCol;
    };
    Bounds bounds() const;

    std::string m_name;
    xlslib_core::worksheet* m_sheet;
};
