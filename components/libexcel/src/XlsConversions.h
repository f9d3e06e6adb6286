#pragma once
// Conversions between the workbook layer and other forms (CSV, HTML, a copy
// of an .xls file), and the maps between BIFF8 colour and orientation values
// and the layer's own.
//
// Colour values: a BIFF8 palette index (8 to 63), or an XF fill word
// (pattern colour in bits 0-6, pattern background in bits 7-13, 64 being the
// automatic colour); the layer's colour names run from 1 to 58 and 59 means
// no colour.

#include "components/libexcel/src/Erreur.h"
#include "platform/xls/Biff8Reader.h"
#include "platform/xls/Workbook.h"

#include <sstream>
#include <string>

// Every position of a sheet's used area becomes a cell of a copy, a field of
// the CSV and a cell of the HTML page; a workbook whose sheets hold more
// positions than this together (a tiny file can claim a cell at the last row
// and column) is refused instead of filling memory or the disk.
constexpr uint64_t kMaxCopiedPositions = uint64_t(1) << 22;

// Positions of the used areas of all sheets of book.
uint64_t UsedPositions(const xls::WorkBook& book);

extern "C" {
// Each reads the BIFF8 file source; each throws Erreur when source cannot be
// read, holds more than kMaxCopiedPositions positions (then destination is
// not created) or destination cannot be created or written; memory running
// out is reported the same way.
// Every cell into one CSV file (";" between fields, a line feed between
// rows, hidden cells left out, quotes in texts doubled, numbers with full
// precision and a decimal comma).
void copyXlstoCsv(const std::string& source, const std::string& destination);
// An HTML page with one table per sheet, cell texts and names escaped.
void copyXlstoHtml(const std::string& source, const std::string& destination);
// A new .xls file rebuilt from source through the workbook layer; also
// throws Erreur when destination cannot be written.
void copyXls(const std::string& source, const std::string& destination);
}

// True when text holds exactly one value of type T (leading white space
// allowed, nothing after it).
template <typename T> bool is_of_type(const std::string& text)
{
    std::istringstream in(text);
    T value;
    in >> value;
    return !in.fail() && in.eof();
}

// Reads one value of type T from the start of text; true when that read
// succeeded, whatever follows.
template <typename T> bool fromString(const std::string& text, T& result)
{
    std::istringstream in(text);
    in >> result;
    return !in.fail();
}

xlslib_core::color_name_t libxlsColor2xlsLibColor(int value);
int xlsLibColor2libXlsColor(xlslib_core::color_name_t color);
xlslib_core::txtori_option_t libxlsOrient2xlsLibOrient(int rotation);

// The attributes that follow "<td " for a cell of format xf.
std::string xls_getCellStyle(const xls::WorkBook& book, const xls::XfRecord& xf);

// A number as CSV and HTML show it: the shortest text that reads back as the
// same double, with its decimal point as a comma.
std::string CsvNumber(double value);
// text between double quotes, each quote inside doubled.
std::string CsvQuoted(const std::string& text);
