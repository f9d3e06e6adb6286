/*
 * Turns a BIFF8 file into CSV, HTML or a rebuilt .xls file, and maps colours and orientations
 * between the file's numbers and the workbook layer's. For CSV and HTML, Convert runs a writer
 * that gets its book and output from OpenPair, walks sheets, rows and columns, and ends in Finish,
 * which closes the output and checks it. The .xls copy goes through xlsFile::XLSFile instead.
 */
#include "components/libexcel/src/XlsConversions.h"

#include "components/libexcel/src/xlsFile.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <new>

using namespace xlslib_core;

namespace {

// The BIFF8 default palette: entry i is palette index 8 + i.
const uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// The layer's colour name of each palette index 8 to 63.
const uint8_t kNameOfIndex[56] = {
    1, 40, 17, 28, 14, 27, 25, 29, 9, 12, 6, 11, 23, 13, 32, 16,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    59, 37, 36, 35, 38, 33, 39, 34, 22, 21, 19, 26, 18, 10, 15, 24,
    5, 20, 4, 3, 2, 31, 7, 8,
};

// The fill word of each colour name 2 to 56.
const int kFillWord[55] = {
    3260, 8123, 7610, 7992, 4114, 7230, 7615, 4752, 6709, 2963, 2705, 4885, 5004, 2998,
    7063, 4746, 6580, 6578, 4921, 5169, 3888, 4628, 2999, 4238, 1715, 4365, 6283, 4495,
    6047, 7833, 3990, 3757, 4015, 3371, 3498, 5275, 4012, 3118, 3337, 5912, 7833, 1178,
    5275, 2588, 5789, 6174, 6047, 4114, 4238, 4365, 4495, 4628, 4752, 4885, 5004,
};

// index must lie between 8 and 63; callers test that first, as nothing here does.
color_name_t NameOf(int index) { return color_name_t(kNameOfIndex[index - 8]); }

std::string Hex6(uint32_t rgb)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.6X", rgb);
    return buffer;
}

// Each input character is looked at once, so the ampersand of an entity just written is not
// escaped again.
std::string Html(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool IsNumeric(uint16_t id) { return id == xls::kMulRk || id == xls::kNumber || id == xls::kRk; }

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens source and destination, or throws message; a source too large to
// convert is refused before destination is made.
File OpenPair(const std::string& source, const std::string& destination, xls::WorkBook& book,
              const char* message)
{
    std::string error;
    // The source is read and measured before fopen, because mode w empties an existing destination
    // at once; a refused source leaves that file as it was.
    if (xls::Open(source, book, error) != xls::Status::Ok || UsedPositions(book) > kMaxCopiedPositions)
        throw Erreur(message);
    File out(std::fopen(destination.c_str(), "w"));
    if (!out)
        throw Erreur(message);
    return out;
}

void WriteCsv(const std::string& source, const std::string& destination, const char* message);
void WriteHtml(const std::string& source, const std::string& destination, const char* message);

// Runs one conversion; memory running out is its failure too.
void Convert(void (*write)(const std::string&, const std::string&, const char*), const std::string& source,
             const std::string& destination, const char* message)
{
    try {
        write(source, destination, message);
    } catch (const std::bad_alloc&) {
        throw Erreur(message);
    }
}

void Finish(File& out, const char* message)
{
    // The error flag is read first because the stream is gone after fclose. fclose flushes what is
    // still buffered, so its result counts too, and release keeps the deleter from closing the
    // stream again.
    const bool ok = std::ferror(out.get()) == 0;
    if (std::fclose(out.release()) != 0 || !ok)
        throw Erreur(message);
}

} // namespace

uint64_t UsedPositions(const xls::WorkBook& book)
{
    uint64_t positions = 0;
    // lastRow is itself a used row, hence the + 1: lastRow 9 and colBound 3 add 30 positions.
    for (const xls::WorkSheet& sheet : book.sheets)
        positions += (uint64_t(sheet.lastRow) + 1) * sheet.colBound;
    return positions;
}

std::string CsvNumber(double value)
{
    char buffer[64];
    // to_chars ignores the locale and writes no terminating zero, so the text is cut at
    // result.ptr. 1234.5 becomes 1234,5, while 1e+100 has no point to replace.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    const size_t dot = text.find('.');
    if (dot != std::string::npos)
        text[dot] = ',';
    return text;
}

std::string CsvQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Tries value as a palette index, then as a fill word with the automatic pattern colour, then as a
// word of kFillWord; what fits none of them, such as 0 or 64, gives 59.
color_name_t libxlsColor2xlsLibColor(int value)
{
    if (value >= 8 && value <= 63)
        return NameOf(value);
    const int pattern = value & 127;
    const int background = value >> 7;
    // Here the background half decides: 1344 is 10 * 128 + 64, so index 10 and name 17. Background
    // 8 counts as no colour, although a bare index 8 gives name 1.
    if (pattern == 64 && background >= 8 && background <= 63)
        return background == 8 ? color_name_t(59) : NameOf(background);
    // 5275 and 7833 each stand twice in kFillWord, for names 37 and 44 and for names 31 and 42.
    // The pattern lookup below would answer 44 and 42, so these tests must come before it.
    if (value == 5275)
        return color_name_t(37);
    if (value == 7833)
        return color_name_t(31);
    for (int word : kFillWord)
        if (word == value)
            return pattern >= 8 && pattern <= 63 ? NameOf(pattern) : color_name_t(59);
    return color_name_t(59);
}

// Names without a word, such as 1 and 59, give 0. Some names share a word, so a round trip can end
// elsewhere: 49 gives 4114, which maps back to 6.
int xlsLibColor2libXlsColor(color_name_t color)
{
    return color >= 2 && color <= 56 ? kFillWord[color - 2] : 0;
}

// BIFF8 stores clockwise angles as 90 plus the angle, so 180 means 90 degrees clockwise, and 255
// means stacked letters. Other angles, such as 45, come out as ORI_NONE.
txtori_option_t libxlsOrient2xlsLibOrient(int rotation)
{
    switch (rotation) {
    case 90: return ORI_90_COUNTERCLOCKWISE;
    case 180: return ORI_90_CLOCKWISE;
    case 255: return ORI_TOPBOTTOMTXT;
    default: return ORI_NONE;
    }
}

std::string xls_getCellStyle(const xls::WorkBook& book, const xls::XfRecord& xf)
{
    // The style attribute opened here is closed by the return line, so nothing added between may
    // hold a bare double quote; that is why the font name goes through Html.
    std::string style = "height=15px width=50px style= \"  ";
    // Bits 4 to 6 of align hold the vertical choice and bits 0 to 2 the horizontal one: 0x22 gives
    // bottom and center.
    switch ((xf.align >> 4) & 7) {
    case 0: style += "VALIGN=TOP; "; break;
    case 1: style += "VALIGN=MIDDLE; "; break;
    case 2: style += "VALIGN=BOTTOM; "; break;
    default: break;
    }
    switch (xf.align & 7) {
    case 3: style += "align=right; "; break;
    case 2: style += "align=center; "; break;
    case 1: style += "align=left; "; break;
    default: break;
    }
    static const char* const kSides[4] = {"border-left", "border-right", "border-top", "border-bottom"};
    // Each side has four bits, left in the lowest; a lineStyle of 0x0100 thickens the top side
    // only.
    for (int i = 0; i < 4; ++i)
        style += std::string(kSides[i]) + (((xf.lineStyle >> (4 * i)) & 15) ? ": 2px solid black; " : ": 1px solid black; ");
    if (const xls::FontRecord* font = book.FontOf(xf)) {
        const int c = font->color;
        // Colours 0 to 7 repeat 8 to 15 in BIFF8, so 2 and 10 both read entry 2; an index past the
        // palette falls back to black.
        const int i = c >= 8 ? c - 8 : c;
        style += "color:#" + Hex6(kPalette[i < 56 ? i : 0]) + ";; ";
        if (font->flags & 2)
            style += "font-style: italic; ";
        if (font->weight >= 401)
            style += "font-weight: bold; ";
        if (font->underline)
            style += "text-decoration: underline; ";
        // Heights are in twips, 20 to a point, and the division drops the remainder: 210 gives 10.
        style += "font-size:" + std::to_string(font->height / 20) + "px; ";
        style += "font-family:" + Html(font->name) + "; ";
    } else {
        style += "font-size:10pt; ";
    }
    // Going to a name and back brings both forms of fillColor to a table word: 1344 gives name 17,
    // then word 4746, whose low seven bits are 10 and select FF0000. A 0 leaves the background
    // out.
    const int w = xlsLibColor2libXlsColor(libxlsColor2xlsLibColor(xf.fillColor));
    if (w != 0) {
        const int p = w & 127;
        const int i = p >= 8 ? p - 8 : p;
        style += "background:#" + Hex6(kPalette[i < 56 ? i : 1]) + "; ";
    }
    return style + "\"";
}

void copyXlstoCsv(const std::string& source, const std::string& destination)
{
    static const char kMessage[] = "Erreur d'ouverture xls ou de creation du fichier csv (Verifier les chemins)";
    Convert(WriteCsv, source, destination, kMessage);
}

namespace {

void WriteCsv(const std::string& source, const std::string& destination, const char* message)
{
    xls::WorkBook book;
    File out = OpenPair(source, destination, book, message);
    bool firstRow = true;
    for (const xls::WorkSheet& sheet : book.sheets) {
        // r is wider than the 16-bit row: with lastRow at 65535 a 16-bit counter would wrap and
        // the loop would not end.
        for (uint32_t r = 0; r <= sheet.lastRow; ++r) {
            if (!firstRow)
                std::fputc('\n', out.get());
            firstRow = false;
            // Hidden cells write neither field nor separator, so c > 0 could not tell whether a
            // separator is due: with column 0 hidden, column 1 must start the row.
            bool firstCell = true;
            for (uint16_t c = 0; c < sheet.colBound; ++c) {
                const xls::Cell cell = sheet.CellAt(uint16_t(r), c);
                if (cell.hidden)
                    continue;
                if (!firstCell)
                    std::fputc(';', out.get());
                firstCell = false;
                std::string field;
                if (IsNumeric(cell.id))
                    field = CsvQuoted(CsvNumber(cell.d));
                else if (cell.hasText)
                    field = CsvQuoted(cell.str);
                std::fputs(field.c_str(), out.get());
            }
        }
    }
    Finish(out, message);
}

} // namespace

void copyXlstoHtml(const std::string& source, const std::string& destination)
{
    static const char kMessage[] = "Erreur d'ouverture xls ou de creation du fichier HTML (Verifier les chemins)";
    Convert(WriteHtml, source, destination, kMessage);
}

namespace {

// The page goes to the file row by row, never whole in memory.
void WriteHtml(const std::string& source, const std::string& destination, const char* message)
{
    xls::WorkBook book;
    File out = OpenPair(source, destination, book, message);
    std::string page = "<html>\n<head> <title>" + Html(source) + "</title> </head>\n<body>";
    for (const xls::WorkSheet& sheet : book.sheets) {
        page += "<table border=3px cellspacing=0 cellpadding=2 style=\"margin-top : 20px\">";
        page += "<tr>\n<th  colspan=\"" + std::to_string(sheet.colBound)
            + "\" style=\"text-decoration:underline; font-weight:bold;\">" + Html(sheet.name) + "</th>\n</tr>\n";
        for (uint32_t r = 0; r <= sheet.lastRow; ++r) {
            page += "<tr>";
            for (uint16_t c = 0; c < sheet.colBound; ++c) {
                const xls::Cell cell = sheet.CellAt(uint16_t(r), c);
                if (cell.hidden)
                    continue;
                const xls::XfRecord* xf = book.XfOf(cell);
                page += "<td " + (xf ? xls_getCellStyle(book, *xf) : xls_getCellStyle(book, xls::XfRecord()));
                if (cell.colspan)
                    page += " colspan=" + std::to_string(cell.colspan);
                if (cell.rowspan)
                    page += " rowspan=" + std::to_string(cell.rowspan);
                page += ">";
                if (IsNumeric(cell.id))
                    page += CsvNumber(cell.d);
                else if (cell.hasText && !cell.str.empty())
                    page += Html(cell.str);
                else
                    page += "&nbsp;";
                page += "</td>";
            }
            page += "</tr>\n";
            // The result is not checked here because the stream keeps its error flag, which Finish
            // reads after the last write.
            std::fwrite(page.data(), 1, page.size(), out.get());
            page.clear();
        }
        page += "</table>";
    }
    page += "</body>\n</html>";
    std::fwrite(page.data(), 1, page.size(), out.get());
    Finish(out, message);
}

} // namespace

void copyXls(const std::string& source, const std::string& destination)
{
    try {
        // The whole source is rebuilt in memory before save touches destination, so an unreadable
        // source leaves that file as it was.
        xlsFile::XLSFile copy(source, xlsFile::XLS_COPY);
        if (copy.save(destination) != 0)
            throw Erreur("Error copyXls : cannot write " + destination);
    } catch (const std::bad_alloc&) {
        throw Erreur("Error copyXls : out of memory copying " + source);
    }
}
