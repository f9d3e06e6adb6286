// The workbook layer: sheet read-back, CSV and HTML conversions, the colour
// maps and the copy of existing files (one made by LibreOffice in the test).

#include "components/libexcel/src/CodeConvert.h"
#include "components/libexcel/src/XlsConversions.h"
#include "components/libexcel/src/xlsFile.h"
#include "platform/xls/CompoundFileWriter.h"
#include "tests/platform/xls/Biff8Stream.h"
#include "tests/platform/xls/XlsCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace xlslib_core;
using xlsFile::XLSFile;

namespace {

// The bytes come back undecoded and without newline translation (no QIODevice::Text), so
// expectations compare the exact UTF-8, separators and line feeds on disk.
std::string ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// ASSERT_TRUE needs a void function and, when it fails, returns from this helper alone: the test
// is marked failed but its next statement still runs. The QFile destructor closes the file, so the
// bytes are on disk when the call returns.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Only joins the name to the directory; nothing is created. Names go through QLatin1String, so
// they must stay within Latin-1, and the result is UTF-8.
std::string Path(const QTemporaryDir& dir, const char* name) { return dir.filePath(QLatin1String(name)).toStdString(); }

} // namespace

TEST(XlsSheet, TextCellsKeepEveryCharacter)
{
    XLSFile book("unused.xls", xlsFile::XLS_NEW);
    XLSSheet sheet = book.newSheet("S");
    // In the last case the stray lead byte C3 and the impossible byte FF each become one U+FFFD
    // (EF BF BD), with the text around them kept. The cut sequence E2 82 at the end becomes one
    // replacement, not one for each byte.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"漢字かなカナ", "漢字かなカナ"}, // three bytes per character
        {"hi 😀 there 🇫🇷", "hi 😀 there 🇫🇷"}, // outside the BMP: kept, not emptied
        {"bad \xC3 byte \xFF end \xE2\x82", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD end \xEF\xBF\xBD"},
    };
    unsigned long row = 0;
    for (const auto& c : cases) {
        sheet.setText(row, 0, c.in);
        EXPECT_EQ(sheet.getCellType(row, 0), "String");
        EXPECT_EQ(sheet.getLabel(row, 0), c.out) << c.in;
        ++row;
    }
}

TEST(XlsSheet, ReadBackRecordsAndBounds)
{
    XLSFile book("unused.xls", xlsFile::XLS_NEW);
    XLSSheet sheet = book.newSheet("S");
    // A sheet without cells has its bounds crossed, 65535 for the first row and 0 for the last, so
    // that min > max tells it from a sheet whose only row is 0.
    EXPECT_EQ(sheet.getMinRow(), 65535);
    EXPECT_EQ(sheet.getMaxRow(), 0);

    EXPECT_EQ(sheet.getCellType(3, 4), "Blank"); // the lookup leaves a blank cell
    EXPECT_EQ(sheet.getMaxRow(), 3);
    EXPECT_EQ(sheet.getMaxCol(), 4);
    EXPECT_EQ(sheet.getFontName(3, 4), "Arial");
    EXPECT_EQ(sheet.getFontHeight(3, 4), 10u);
    // The bold reading is not a yes/no flag: a default cell gives 2, and a cell set to
    // BOLDNESS_BOLD gives 0 below.
    EXPECT_EQ(sheet.getBold(3, 4), 2);
    EXPECT_EQ(sheet.getVAlign(3, 4), 1);
    EXPECT_EQ(sheet.getBgColor(3, 4), 59);

    sheet.setNumber(0, 0, 2.75);
    sheet.setNumber(0, 1, -7);
    EXPECT_EQ(sheet.getCellType(0, 0), "Double");
    EXPECT_EQ(sheet.getCellType(0, 1), "Integer");
    // The fraction is cut, not rounded: 2.75 reads as 2.
    EXPECT_EQ(sheet.getNumberInt(0, 0), 2);
    EXPECT_EQ(sheet.getNumberDouble(0, 1), -7.0);
    EXPECT_THROW(sheet.getLabel(0, 0), Erreur);
    // (3, 4) holds the blank cell made by the lookup above; reading it as a number throws, as does
    // reading a number as a label.
    EXPECT_THROW(sheet.getNumberDouble(3, 4), Erreur);

    sheet.setFontHeight(1, 1, 12);
    sheet.setFontBold(1, 1, BOLDNESS_BOLD);
    sheet.setFont(1, 1, "Courier New");
    sheet.setCellBorderStyle(1, 1, BORDER_TOP, BORDER_NONE, CLR_BLACK);
    sheet.setCellBgColor(1, 1, CLR_RED, FILL_SOLID);
    EXPECT_EQ(sheet.getFontHeight(1, 1), 12u);
    EXPECT_EQ(sheet.getBold(1, 1), 0);
    EXPECT_EQ(sheet.getFontName(1, 1), "Courier New");
    EXPECT_EQ(sheet.hasBorderTop(1, 1), 1); // whatever the style
    EXPECT_EQ(sheet.hasBorderLeft(1, 1), 0);
    EXPECT_EQ(sheet.getBgColor(1, 1), CLR_RED);
    sheet.setCellFrame(1, 2, CLR_BLACK, BORDER_THIN);
    EXPECT_EQ(sheet.hasBorderLeft(1, 2) + sheet.hasBorderRight(1, 2) + sheet.hasBorderTop(1, 2)
                  + sheet.hasBorderBottom(1, 2), 4);
    // Writing content replaces the cell together with the bold, font and fill set on it, so
    // formatting has to be applied after the text, as the tests below do.
    sheet.setText(1, 1, "new"); // a new cell starts from the defaults
    EXPECT_EQ(sheet.getBold(1, 1), 2);

    sheet.setText(5, 0, "head");
    // The arguments are first row, first column, last row, last column. The spans read back count
    // the cells added to the first one: columns 0 to 2 give 2, rows 5 to 6 give 1.
    sheet.setCellMerge(5, 0, 6, 2);
    EXPECT_EQ(sheet.getColspan(5, 0), 2);
    EXPECT_EQ(sheet.getRowspan(5, 0), 1);
    sheet.setCellMerge(8, 0, 9, 1); // still blank: spans read as 0
    EXPECT_EQ(sheet.getColspan(8, 0), 0);
    sheet.setText(10, 2, "x");
    // The end lies before the start here (row 9 < 10, column 1 < 2). Both spans read as 0, not as
    // a negative or wrapped difference.
    sheet.setCellMerge(10, 2, 9, 1);
    EXPECT_EQ(sheet.getColspan(10, 2), 0);
    EXPECT_EQ(sheet.getRowspan(10, 2), 0);
}

TEST(XlsSheet, SheetsPositionsAndErrors)
{
    XLSFile book("unused.xls", xlsFile::XLS_NEW);
    book.newSheet("A");
    XLSSheet b = book.newSheet("B");
    EXPECT_EQ(book.getNbSheet(), 2);
    // Written out as try and catch because the message is compared too, which EXPECT_THROW cannot
    // do.
    try {
        book.getSheet(5);
        FAIL() << "no exception";
    } catch (const Erreur& e) {
        EXPECT_STREQ(e.what(), "Error creation XLSSheet : la feuille demandee n existe pas");
    }
    // A row past the last one is refused instead of landing on row 0.
    b.setText(0, 0, "keep");
    // 65536 cut to 16 bits is 0, so without the range check this text would replace "keep" at (0,
    // 0); the label read below shows that it did not.
    EXPECT_THROW(b.setText(65536, 0, "wrap"), Erreur);
    // Columns run from 0 to 255, so 256 is the first one refused.
    EXPECT_THROW(b.setText(0, 256, "wide"), Erreur);
    EXPECT_EQ(b.getLabel(0, 0), "keep");

    const int numbers[] = {1, 2, 3, 4, 5, 6};
    // Two rows of three columns, starting at row 10, column 1, are filled row by row: (11, 3)
    // takes index 1 * 3 + 2 = 5, which is the number 6.
    b.setTabNumber(numbers, 2, 3, 10, 1);
    EXPECT_EQ(b.getNumberInt(11, 3), 6);
    const std::string texts[] = {"p", "q"};
    // With zero rows nothing is written, so the last row stays 11 from the number table and does
    // not move to 20.
    b.setTabText(texts, 0, 2, 20, 0);
    EXPECT_EQ(b.getMaxRow(), 11);
}

// Widths go to the file as characters x 42, cut to 16 bits; heights as given.
TEST(XlsSheet, ColumnWidthsAndRowHeightsReachTheFile)
{
    QTemporaryDir dir;
    const std::string path = Path(dir, "w.xls");
    XLSFile book(path, xlsFile::XLS_NEW);
    XLSSheet s = book.newSheet("W");
    s.setText(3, 0, "x");
    s.setColWidth(1, 10);
    s.setColWidth(2, 1561); // 65562
    s.setRowHeight(3, 600);
    ASSERT_EQ(book.save(), 0);
    // The saved file is read back by a separate reader, so the widths and heights checked are
    // those in the file, not values the layer remembers.
    const QJsonObject dump = xlscheck::XlrdDump(QString::fromStdString(path));
    ASSERT_FALSE(dump.contains(QStringLiteral("error"))) << dump.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject sheet = dump.value(QStringLiteral("sheets")).toArray()[0].toObject();
    const QJsonObject widths = sheet.value(QStringLiteral("widths")).toObject();
    EXPECT_EQ(widths.value(QStringLiteral("1")).toInt(), 420);
    // 1561 * 42 = 65562, and 65562 - 65536 = 26 is what remains in 16 bits. Column 1 stays below
    // the limit: 10 * 42 = 420.
    EXPECT_EQ(widths.value(QStringLiteral("2")).toInt(), 26);
    EXPECT_EQ(sheet.value(QStringLiteral("heights")).toObject().value(QStringLiteral("3")).toInt(), 600);
}

TEST(XlsConvert, CodeConvertReportsFailure)
{
    char in[] = "\xC3\xA9";
    char out[8] = {};
    // Both counts are updated by the call. The two UTF-8 bytes make one UTF-16 unit, so outLeft
    // falls from 8 to 6, and both must be set again before the next conversion.
    unsigned long inLeft = 2, outLeft = sizeof out;
    EXPECT_EQ(code_convert("UTF-8", "UTF-16LE", in, inLeft, out, outLeft), 0u);
    EXPECT_EQ(outLeft, sizeof out - 2);
    char bad[] = "\xFF";
    inLeft = 1, outLeft = sizeof out;
    EXPECT_EQ(code_convert("UTF-8", "UTF-16LE", bad, inLeft, out, outLeft), size_t(-1));
    // An unknown charset name gives the same result as bad input, so a caller cannot tell the two
    // failures apart by the return value.
    EXPECT_EQ(code_convert("no-such-charset", "UTF-8", bad, inLeft, out, outLeft), size_t(-1));
}

TEST(XlsConvert, ColourAndOrientationMaps)
{
    // The two maps are not plain inverses: 10 and 4746 both lead to colour 17, but 17 leads back
    // to 4746 alone. What has to hold is that a colour written and read again stays the same.
    EXPECT_EQ(libxlsColor2xlsLibColor(10), 17);
    EXPECT_EQ(xlsLibColor2libXlsColor(color_name_t(17)), 4746);
    EXPECT_EQ(libxlsColor2xlsLibColor(4746), 17);
    EXPECT_EQ(libxlsColor2xlsLibColor(40), 59);
    EXPECT_EQ(libxlsColor2xlsLibColor(1088), 59);
    EXPECT_EQ(libxlsColor2xlsLibColor(5275), 37);
    EXPECT_EQ(libxlsColor2xlsLibColor(7833), 31);
    // The word is 64 + 1280 = 1344: the low seven bits hold 64 and the next seven hold 10, and
    // here the second part decides the colour.
    EXPECT_EQ(libxlsColor2xlsLibColor(64 + 128 * 10), 17); // automatic pattern over red
    // 7690 is 60 * 128 + 10 and 4746 is 37 * 128 + 10. They share the low part 10 but give 59 and
    // 17, so the low seven bits alone do not settle the result.
    EXPECT_EQ(libxlsColor2xlsLibColor(7690), 59);
    EXPECT_EQ(xlsLibColor2libXlsColor(color_name_t(1)), 0);
    EXPECT_EQ(xlsLibColor2libXlsColor(color_name_t(57)), 0);
    // BIFF stores a clockwise turn as 90 plus the angle, so 180 means 90 degrees clockwise, and
    // 255 marks stacked letters. An angle between the quarter turns, such as 45, falls back to
    // ORI_NONE.
    EXPECT_EQ(libxlsOrient2xlsLibOrient(90), ORI_90_COUNTERCLOCKWISE);
    EXPECT_EQ(libxlsOrient2xlsLibOrient(180), ORI_90_CLOCKWISE);
    EXPECT_EQ(libxlsOrient2xlsLibOrient(255), ORI_TOPBOTTOMTXT);
    EXPECT_EQ(libxlsOrient2xlsLibOrient(45), ORI_NONE);
}

TEST(XlsConvert, SaveToCsv)
{
    QTemporaryDir dir;
    XLSFile book(Path(dir, "b.xls"), xlsFile::XLS_NEW);
    XLSSheet one = book.newSheet("One");
    one.setText(0, 0, "a");
    one.setNumber(0, 2, 2.5);
    one.setText(1, 0, "say \"hi\"");
    // The sum is not exactly 0.3 as a double. It takes 17 significant digits to write it so that
    // it reads back the same; 15 digits would give "0,3".
    one.setNumber(1, 1, 0.1 + 0.2);
    one.setNumber(1, 2, 12);
    XLSSheet two = book.newSheet("Two");
    two.setText(0, 0, "z");
    book.saveToCsv(Path(dir, "out.csv"));
    // Filled cells are quoted, numbers included, with a decimal comma and inner quotes doubled;
    // the blank at (0, 1) is an empty field without quotes. Sheets follow each other with only a
    // line feed between them, and none ends the file.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("out.csv"))),
              "\"a\";;\"2,5\"\n\"say \"\"hi\"\"\";\"0,30000000000000004\";\"12\"\n\"z\"");

    XLSFile empty(Path(dir, "e.xls"), xlsFile::XLS_NEW);
    XLSSheet only = empty.newSheet("E");
    empty.saveToCsv(Path(dir, "empty.csv"));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("empty.csv"))), "");
    // A last row of 0 fits both an untouched sheet and one with a cell at (0, 0). The first row
    // tells them apart, since it is 65535 until a cell exists.
    EXPECT_EQ(only.getMaxRow(), 0);
    EXPECT_EQ(only.getMinRow(), 0); // the visit left a blank cell at (0, 0)

    EXPECT_THROW(book.saveToCsv("/nonexistent/dir/out.csv"), Erreur);
}

TEST(XlsConvert, OpenCsv)
{
    QTemporaryDir dir;
    XLSFile book(Path(dir, "b.xls"), xlsFile::XLS_NEW);
    // The decimal comma turns 2,5 into a number, while x,y has a comma but stays text. The final
    // line feed opens a second row, whose empty field becomes the text cell checked at (1, 0).
    WriteAll(dir.filePath(QStringLiteral("a.csv")), "a;1;2,5;x,y\n");
    XLSSheet s = book.openCsv2(Path(dir, "a.csv"), "A", ';');
    EXPECT_EQ(s.getCellType(0, 0), "String");
    EXPECT_EQ(s.getCellType(0, 1), "Integer");
    EXPECT_EQ(s.getNumberDouble(0, 2), 2.5);
    EXPECT_EQ(s.getLabel(0, 3), "x,y");
    EXPECT_EQ(s.getCellType(1, 0), "String"); // the read that met the end of the file
    EXPECT_EQ(s.getLabel(1, 0), "");

    // This input has no final line feed. 1,-5 reads as the number 1, while ,5 with nothing before
    // its comma and 12 with a trailing space stay text.
    WriteAll(dir.filePath(QStringLiteral("b.csv")), "1,-5;,5;12 ;\"q\"\"t\"");
    // openCsv takes the separator before the sheet name, openCsv2 the other way round.
    XLSSheet t = book.openCsv(Path(dir, "b.csv"), ';', "B");
    EXPECT_EQ(t.getNumberDouble(0, 0), 1.0);
    EXPECT_EQ(t.getCellType(0, 1), "String");
    EXPECT_EQ(t.getCellType(0, 2), "String");
    // Each quote in the field is dropped, the doubled pair included, so "q""t" gives qt.
    EXPECT_EQ(t.getLabel(0, 3), "qt");
    EXPECT_EQ(t.getMaxRow(), 0); // no line feed at the end: no extra cell
    // Each successful open added a sheet to the same book.
    EXPECT_EQ(book.getNbSheet(), 2);
    EXPECT_THROW(book.openCsv2(Path(dir, "missing.csv"), "C", ';'), Erreur);
}

// A LibreOffice workbook (MULRK, NUMBER, LABELSST, merges, fonts, a solid
// fill, borders, rotation) read, converted and copied.
class LibreOfficeSource : public ::testing::Test {
protected:
    // The conversion runs LibreOffice, so it is done once for the suite and its result is shared;
    // tests must only read it. Whether it worked is not seen here: the first test asserts that the
    // file exists.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        const QString fods = s_dir->filePath(QStringLiteral("formatted.fods"));
        QFile::copy(xlscheck::SourceDir() + QStringLiteral("/tests/components/libexcel/data/formatted.fods"), fods);
        xlscheck::Soffice(s_dir->path(), {QStringLiteral("--convert-to"), QStringLiteral("xls"),
                                          QStringLiteral("--outdir"), s_dir->path(), fods});
    }
    // Deleting the QTemporaryDir removes the directory with the converted workbook, so Source() is
    // valid only between set-up and this call.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // LibreOffice names its output after the input's base name, so formatted.fods becomes
    // formatted.xls in the output directory.
    static std::string Source() { return s_dir->filePath(QStringLiteral("formatted.xls")).toStdString(); }
    static QTemporaryDir* s_dir;
};
QTemporaryDir* LibreOfficeSource::s_dir = nullptr;

TEST_F(LibreOfficeSource, CopyKeepsValuesAndFormatting)
{
    ASSERT_TRUE(QFile::exists(QString::fromStdString(Source())));
    XLSFile copy(Source(), xlsFile::XLS_COPY);
    ASSERT_EQ(copy.getNbSheet(), 2);
    XLSSheet s = copy.getSheet(0);
    EXPECT_EQ(s.getCellType(0, 0), "Double"); // MULRK
    EXPECT_EQ(s.getNumberDouble(0, 0), 2.5);
    EXPECT_EQ(s.getNumberDouble(0, 2), 8.0);
    EXPECT_EQ(s.getNumberDouble(0, 3), 3.14159265358979); // NUMBER
    EXPECT_EQ(s.getLabel(1, 0), "Bold");
    // 0 is the reading for bold, where a default cell gives 2.
    EXPECT_EQ(s.getBold(1, 0), 0);
    EXPECT_EQ(s.getFontHeight(1, 0), 12u);
    EXPECT_TRUE(s.IsItalic(1, 1));
    EXPECT_EQ(s.getFontHeight(1, 1), 11u); // 11.5 points, rounded down
    // XF font index 0 is the file's first font, not "no font".
    xls::WorkBook source;
    std::string error;
    ASSERT_EQ(xls::Open(Source(), source, error), xls::Status::Ok);
    // A precondition, not a result: the checks on (0, 1) say something about font index 0 only if
    // the converted file really uses it there, so the test stops when it does not.
    ASSERT_EQ(source.xfs[source.sheets[0].CellAt(0, 1).xf].font, 0);
    EXPECT_EQ(s.getFontName(0, 1), source.fonts[0].name);
    EXPECT_EQ(s.getFontHeight(0, 1), 10u);
    EXPECT_EQ(s.getBgColor(1, 2), 59); // a fill word the map does not know
    EXPECT_EQ(s.hasBorderLeft(1, 3) + s.hasBorderRight(1, 3) + s.hasBorderTop(1, 3) + s.hasBorderBottom(1, 3), 4);
    EXPECT_EQ(s.getOrientation(1, 4), ORI_90_COUNTERCLOCKWISE);
    EXPECT_EQ(s.getLabel(2, 0), "Merged ü 漢 😀"); // decoded, not ISO-8859-15
    // One column beyond the first, so the merge is two columns wide; the HTML test finds the same
    // merge as colspan=2.
    EXPECT_EQ(s.getColspan(2, 0), 1);
    EXPECT_EQ(s.getRowspan(2, 0), 1);
    EXPECT_EQ(s.getCellType(3, 4), "Blank"); // every position of the range is a cell
    EXPECT_EQ(copy.getSheet(1).getLabel(0, 0), "x\"y");

    QTemporaryDir out;
    const QString copied = out.filePath(QStringLiteral("copy.xls"));
    copyXls(Source(), copied.toStdString());
    const QJsonObject dump = xlscheck::XlrdDump(copied);
    ASSERT_FALSE(dump.contains(QStringLiteral("error")));
    const QJsonObject sheet = dump.value(QStringLiteral("sheets")).toArray()[0].toObject();
    // xlrd gives a merge as first row, end row, first column, end column, with the ends not
    // included: rows 2 to 3 and columns 0 to 1, which agrees with the spans of 1 above.
    EXPECT_EQ(sheet.value(QStringLiteral("merges")).toArray(), (QJsonArray{QJsonValue(QJsonArray{2, 4, 0, 2})}));
    // Stays false when no cell holds "Bold", so a lost cell fails the test as surely as lost
    // formatting.
    bool sawBold = false;
    for (const QJsonValue& v : sheet.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject cell = v.toObject();
        // Font heights in the file are twentieths of a point: 12 points is 240.
        if (cell.value(QStringLiteral("value")).toString() == QStringLiteral("Bold"))
            sawBold = cell.value(QStringLiteral("bold")).toBool() && cell.value(QStringLiteral("height")).toInt() == 240;
    }
    EXPECT_TRUE(sawBold);
}

TEST_F(LibreOfficeSource, CsvAndHtmlConversions)
{
    QTemporaryDir out;
    const std::string csv = out.filePath(QStringLiteral("s.csv")).toStdString();
    copyXlstoCsv(Source(), csv);
    const std::string text = ReadAll(QString::fromStdString(csv));
    // The sheet is five columns wide, and the empty fifth field leaves the semicolon at the end of
    // the first row.
    EXPECT_EQ(text.substr(0, text.find('\n')), "\"2,5\";\"7\";\"8\";\"3,14159265358979\";");
    // Five columns would need four separators. The position covered by the merge, (2, 1), adds
    // neither a field nor a separator, which leaves three.
    EXPECT_NE(text.find("\n\"Merged ü 漢 😀\";;;\n"), std::string::npos) << text; // covered cell left out
    EXPECT_NE(text.find("\"x\"\"y\""), std::string::npos);

    const std::string html = out.filePath(QStringLiteral("s.html")).toStdString();
    copyXlstoHtml(Source(), html);
    const std::string page = ReadAll(QString::fromStdString(html));
    // HTML counts all the cells of a span, so the layer's 1 and 1 must come out as 2 and 2.
    EXPECT_NE(page.find("colspan=2 rowspan=2>Merged ü 漢 😀</td>"), std::string::npos);
    EXPECT_NE(page.find(">x&quot;y</td>"), std::string::npos);
    EXPECT_NE(page.find("font-weight: bold; font-size:12px;"), std::string::npos);
    EXPECT_NE(page.find("border-left: 2px solid black; border-right: 2px solid black;"), std::string::npos);
}

TEST(XlsCopy, OwnFileRoundTripsFillsAndMarkupIsEscaped)
{
    QTemporaryDir dir;
    // The markup characters are in the file name as well, because the page's title is made from
    // the path.
    const std::string source = Path(dir, "own <&>.xls");
    {
        // The inner block destroys the writing book before the file is opened again, so the copy
        // depends only on what was saved.
        XLSFile book(source, xlsFile::XLS_NEW);
        XLSSheet s = book.newSheet("Sheet <1>");
        s.setText(0, 0, "<script>alert('x')</script> & more");
        s.setCellBgColor(0, 0, CLR_RED, FILL_SOLID);
        s.setText(2, 3, "corner");
        // Two columns by three rows, so swapped spans show.
        XLSSheet m = book.newSheet("Merges");
        m.setText(4, 1, "tall");
        m.setCellMerge(4, 1, 6, 2);
        ASSERT_EQ(book.save(), 0);
    }
    XLSFile copy(source, xlsFile::XLS_COPY);
    // Every position of the used range is a cell of the copy, blanks
    // included; asked of the worksheet, since the layer's getters would add
    // the cells themselves.
    const worksheet* copied = copy.workbook().GetSheet(0);
    ASSERT_NE(copied, nullptr);
    CellValue value;
    // The texts at (0, 0) and (2, 3) span three rows by four columns: 12 cells are expected though
    // only two were written.
    for (uint16_t r = 0; r <= 2; ++r)
        for (uint16_t c = 0; c <= 3; ++c)
            EXPECT_TRUE(copied->GetCell(r, c, value)) << r << "," << c;
    EXPECT_FALSE(copied->GetCell(3, 0, value));
    XLSSheet s = copy.getSheet(0);
    EXPECT_EQ(s.getBgColor(0, 0), CLR_RED);
    EXPECT_EQ(s.getMaxRow(), 2);
    EXPECT_EQ(s.getMaxCol(), 3);
    XLSSheet merged = copy.getSheet(1);
    // Columns 1 to 2 add one and rows 4 to 6 add two; swapped spans would read 2 and 1.
    EXPECT_EQ(merged.getColspan(4, 1), 1);
    EXPECT_EQ(merged.getRowspan(4, 1), 2);

    copyXlstoHtml(source, Path(dir, "p.html"));
    const std::string page = ReadAll(dir.filePath(QStringLiteral("p.html")));
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; more"), std::string::npos);
    // The title holds the full path with the name escaped. The expected text escapes the name
    // alone, so the temporary directory's own path must have no markup characters.
    EXPECT_NE(page.find("<title>" + std::string(Path(dir, "own &lt;&amp;&gt;.xls")) + "</title>"), std::string::npos);
    EXPECT_NE(page.find("Sheet &lt;1&gt;"), std::string::npos);
}

// A source that cannot be read gives a clear failure, never an empty book.
TEST(XlsCopy, UnreadableSourcesThrow)
{
    QTemporaryDir dir;
    WriteAll(dir.filePath(QStringLiteral("text.xls")), "just text, not a workbook");
    QByteArray truncated;
    {
        XLSFile book(Path(dir, "good.xls"), xlsFile::XLS_NEW);
        book.newSheet("S").setText(0, 0, "x");
        ASSERT_EQ(book.save(), 0);
        // The first 1500 bytes keep the compound file's signature and 512-byte header but lose
        // later sectors, so this source gets past a check on the signature, which text.xls does
        // not.
        truncated = QByteArray::fromStdString(ReadAll(dir.filePath(QStringLiteral("good.xls")))).left(1500);
    }
    WriteAll(dir.filePath(QStringLiteral("cut.xls")), truncated);
    for (const char* name : {"missing.xls", "text.xls", "cut.xls"}) {
        EXPECT_THROW(XLSFile(Path(dir, name), xlsFile::XLS_COPY), Erreur) << name;
        EXPECT_THROW(copyXlstoCsv(Path(dir, name), Path(dir, "o.csv")), Erreur) << name;
        EXPECT_THROW(copyXlstoHtml(Path(dir, name), Path(dir, "o.html")), Erreur) << name;
    }
}

namespace {

// Writes a crafted workbook (its stream built by biff::Workbook) to path.
void WriteWorkbook(const std::string& path, const std::vector<biff::Sheet>& sheets)
{
    // The stream is built by hand instead of through XLSFile, so the test decides exactly which
    // cells it holds; "Workbook" is the stream name that BIFF8 readers look for.
    const std::vector<uint8_t> file = ole::BuildCompoundFile(u"Workbook", biff::Workbook(sheets));
    WriteAll(QString::fromStdString(path), QByteArray(reinterpret_cast<const char*>(file.data()), int(file.size())));
}

// A sheet whose used area holds rows x 256 positions: cells at its two corners.
biff::Sheet Corners(uint16_t rows)
{
    biff::Sheet sheet;
    sheet.Blank(0, 0);
    // rows must be at least 1, since 0 would wrap to row 65535. Corners(1) has both its cells in
    // row 0.
    sheet.Blank(uint16_t(rows - 1), 255);
    return sheet;
}

} // namespace

// Crash fixture for the conversion-size fault: one blank cell at the last row
// and column asks for 16.7 million positions; five sheets each at the copy's
// limit ask for five times it. Every conversion refuses them with Erreur
// before it makes its file. A sheet at the limit converts, the CSV holding
// exactly one separator or line feed per position but the first.
TEST(XlsCopy, BlankAtTheLastCell)
{
    QTemporaryDir dir;
    const std::string last = Path(dir, "last.xls");
    // The small first sheet comes before the oversized one, so a conversion that checked sizes
    // only as it reached each sheet would already have made its file.
    WriteWorkbook(last, {Corners(1) , [] { biff::Sheet s; s.Blank(65535, 255); return s; }()});
    // At 256 columns a row, this many rows reach the limit exactly, provided the limit is a
    // multiple of 256; the size compared at the end depends on that too.
    const uint16_t limitRows = uint16_t(kMaxCopiedPositions / 256);
    const std::string five = Path(dir, "five.xls");
    // No sheet is over the limit by itself, so the refusal must come from their sum.
    WriteWorkbook(five, std::vector<biff::Sheet>(5, Corners(limitRows)));
    for (const std::string& source : {last, five}) {
        // The three conversions share one output path, so a single check afterwards shows that
        // none of them left a file.
        const std::string out = Path(dir, "out");
        EXPECT_THROW(copyXlstoHtml(source, out), Erreur) << source;
        EXPECT_THROW(copyXlstoCsv(source, out), Erreur) << source;
        EXPECT_THROW(copyXls(source, out), Erreur) << source;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(out))) << source;
    }

    const std::string one = Path(dir, "one.xls");
    WriteWorkbook(one, {Corners(limitRows)});
    const std::string csv = Path(dir, "one.csv");
    copyXlstoCsv(one, csv);
    // Blank fields are written as nothing, so R rows give 255 * R separators and R - 1 line feeds,
    // together 256 * R - 1 bytes.
    EXPECT_EQ(QFileInfo(QString::fromStdString(csv)).size(), qint64(kMaxCopiedPositions) - 1);
}
