// The BIFF8 writer and reader and their compound-file container, checked
// against python3-xlrd as an independent reader and against damaged input.

#include "platform/xls/Biff8Reader.h"
#include "platform/xls/CompoundFileReader.h"
#include "platform/xls/CompoundFileWriter.h"
#include "platform/xls/Workbook.h"
#include "tests/platform/xls/Biff8Stream.h"
#include "tests/platform/xls/XlsCheck.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace xlslib_core;

namespace {

std::u16string U16(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

QJsonObject CellOf(const QJsonObject& sheet, int r, int c)
{
    for (const QJsonValue& v : sheet.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject cell = v.toObject();
        if (cell.value(QStringLiteral("r")).toInt() == r && cell.value(QStringLiteral("c")).toInt() == c)
            return cell;
    }
    return QJsonObject();
}

// A workbook that touches every record the writer makes.
void BuildSample(workbook& book)
{
    worksheet* sheet = book.sheet(u"Data");
    sheet->label(0, 0, u"plain");
    sheet->label(0, 1, U16("漢字かな"));
    sheet->label(0, 2, U16("smile 😀 ok"));
    sheet->number(1, 0, 42);
    sheet->number(1, 1, 2.5);
    sheet->number(1, 2, 3.14159265358979);
    sheet->number(1, 3, -1234567890123.0);
    sheet->blank(2, 0);
    cell_t bold = sheet->label(3, 0, u"bold");
    bold.fontbold(BOLDNESS_BOLD);
    bold.fontheight(240);
    cell_t styled = sheet->label(3, 1, u"styled");
    styled.fontitalic(true);
    styled.fontunderline(UNDERLINE_SINGLE);
    styled.orientation(ORI_90_COUNTERCLOCKWISE);
    styled.halign(HALIGN_CENTER);
    styled.borderstyle(BORDER_LEFT, BORDER_THIN);
    styled.borderstyle(BORDER_BOTTOM, BORDER_THICK);
    styled.fillstyle(FILL_SOLID);
    styled.fillfgcolor(CLR_RED);
    sheet->merge(4, 0, 5, 2);
    sheet->colwidth(1, 420);
    sheet->rowheight(3, 600);
    book.sheet(u"Second")->label(0, 0, u"two");
}

} // namespace

TEST(XlsWriter, SampleReadsBackThroughXlrd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.xls"));
    workbook book;
    BuildSample(book);
    ASSERT_EQ(book.Dump(path.toStdString()), 0);

    const QJsonObject dump = xlscheck::XlrdDump(path);
    ASSERT_FALSE(dump.contains(QStringLiteral("error"))) << dump.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray sheets = dump.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 2);
    const QJsonObject s = sheets[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("name")).toString(), QStringLiteral("Data"));
    EXPECT_EQ(CellOf(s, 0, 1).value(QStringLiteral("value")).toString(), QString::fromUtf8("漢字かな"));
    EXPECT_EQ(CellOf(s, 0, 2).value(QStringLiteral("value")).toString(), QString::fromUtf8("smile 😀 ok"));
    EXPECT_EQ(CellOf(s, 1, 0).value(QStringLiteral("value")).toDouble(), 42.0);
    EXPECT_EQ(CellOf(s, 1, 1).value(QStringLiteral("value")).toDouble(), 2.5);
    EXPECT_EQ(CellOf(s, 1, 2).value(QStringLiteral("value")).toDouble(), 3.14159265358979);
    EXPECT_EQ(CellOf(s, 1, 3).value(QStringLiteral("value")).toDouble(), -1234567890123.0);
    EXPECT_EQ(CellOf(s, 2, 0).value(QStringLiteral("type")).toInt(), 6); // XL_CELL_BLANK

    const QJsonObject bold = CellOf(s, 3, 0);
    EXPECT_TRUE(bold.value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(bold.value(QStringLiteral("weight")).toInt(), 700);
    EXPECT_EQ(bold.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_FALSE(CellOf(s, 0, 0).value(QStringLiteral("bold")).toBool());

    const QJsonObject styled = CellOf(s, 3, 1);
    EXPECT_TRUE(styled.value(QStringLiteral("italic")).toBool());
    EXPECT_EQ(styled.value(QStringLiteral("underline")).toInt(), 1);
    EXPECT_EQ(styled.value(QStringLiteral("rotation")).toInt(), 90);
    EXPECT_EQ(styled.value(QStringLiteral("halign")).toInt(), 2);
    EXPECT_EQ(styled.value(QStringLiteral("borders")).toArray(), (QJsonArray{1, 0, 0, 5}));
    EXPECT_EQ(styled.value(QStringLiteral("fill")).toArray()[0].toInt(), 1);
    EXPECT_EQ(styled.value(QStringLiteral("fill")).toArray()[1].toInt(), 10); // red

    EXPECT_EQ(s.value(QStringLiteral("merges")).toArray(), (QJsonArray{QJsonValue(QJsonArray{4, 6, 0, 3})}));
    EXPECT_EQ(s.value(QStringLiteral("widths")).toObject().value(QStringLiteral("1")).toInt(), 420);
    EXPECT_EQ(s.value(QStringLiteral("heights")).toObject().value(QStringLiteral("3")).toInt(), 600);
    EXPECT_EQ(CellOf(sheets[1].toObject(), 0, 0).value(QStringLiteral("value")).toString(), QStringLiteral("two"));
}

// Strings long enough to run over several CONTINUE records, with surrogate
// pairs and 8-bit and 16-bit parts lying across every kind of boundary.
TEST(XlsWriter, SharedStringsAcrossContinueRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sst.xls"));
    workbook book;
    worksheet* sheet = book.sheet(u"S");
    std::vector<QString> texts;
    for (int i = 0; i < 12; ++i) {
        QString text = QString(i + 1, QLatin1Char('a'));
        texts.push_back(text);
        QString big = i % 3 == 0 ? QString(5000, QLatin1Char('x')) : QString();
        for (int k = 0; k < 1500 + i * 37; ++k)
            big += i % 2 ? QString::fromUtf8("😀") : QString::fromUtf8("é");
        texts.push_back(big);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        sheet->label(uint16_t(i), 0, texts[i].toStdU16String());
    ASSERT_EQ(book.Dump(path.toStdString()), 0);

    const QJsonObject dump = xlscheck::XlrdDump(path);
    ASSERT_FALSE(dump.contains(QStringLiteral("error"))) << dump.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject s = dump.value(QStringLiteral("sheets")).toArray()[0].toObject();
    xls::WorkBook read;
    std::string error;
    ASSERT_EQ(xls::Open(path.toStdString(), read, error), xls::Status::Ok) << error;
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(CellOf(s, int(i), 0).value(QStringLiteral("value")).toString(), texts[i]) << i;
        EXPECT_EQ(read.sheets[0].CellAt(uint16_t(i), 0).str, texts[i].toStdString()) << i;
    }
}

// Past 109 table sectors (about 7 MB) the sector table needs DIFAT sectors.
TEST(XlsWriter, FileOverSevenMegabytesUsesDifat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    workbook book;
    worksheet* sheet = book.sheet(u"Big");
    const int rows = 60000;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 2; ++c)
            sheet->label(uint16_t(r), uint16_t(c),
                         (QStringLiteral("row %1 col %2 ").arg(r).arg(c) + QString(40, QChar(0x4E00 + c))).toStdU16String());
    ASSERT_EQ(book.Dump(path.toStdString()), 0);
    ASSERT_GT(QFileInfo(path).size(), 7 * 1024 * 1024);

    const QJsonObject dump = xlscheck::XlrdDump(path);
    ASSERT_FALSE(dump.contains(QStringLiteral("error"))) << dump.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject s = dump.value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("nrows")).toInt(), rows);

    xls::WorkBook read;
    std::string error;
    ASSERT_EQ(xls::Open(path.toStdString(), read, error), xls::Status::Ok) << error;
    EXPECT_EQ(read.sheets[0].lastRow, rows - 1);
    EXPECT_EQ(read.sheets[0].CellAt(rows - 1, 1).str,
              (QStringLiteral("row %1 col 1 ").arg(rows - 1) + QString(40, QChar(0x4E01))).toStdString());
}

TEST(XlsReader, ReadsBackWhatTheWriterWrote)
{
    workbook book;
    BuildSample(book);
    book.GetSheet(0)->blank(5, 3); // the merge (4, 0)-(5, 2) then lies among the cells
    xls::WorkBook read;
    std::string error;
    ASSERT_EQ(xls::Parse(book.Serialize(), read, error), xls::Status::Ok) << error;
    ASSERT_EQ(read.sheets.size(), 2u);
    const xls::WorkSheet& s = read.sheets[0];
    EXPECT_EQ(s.name, "Data");
    EXPECT_EQ(s.lastRow, 5);
    EXPECT_EQ(s.colBound, 4);
    EXPECT_EQ(s.CellAt(0, 2).str, "smile 😀 ok");
    EXPECT_EQ(s.CellAt(1, 0).id, xls::kRk);
    EXPECT_EQ(s.CellAt(1, 2).id, xls::kNumber);
    EXPECT_DOUBLE_EQ(s.CellAt(1, 1).d, 2.5);
    EXPECT_EQ(s.CellAt(0, 0).id, xls::kLabelSst);
    const xls::Cell merged = s.CellAt(4, 0);
    EXPECT_EQ(merged.colspan, 3);
    EXPECT_EQ(merged.rowspan, 2);
    EXPECT_TRUE(s.CellAt(4, 1).hidden);
    EXPECT_FALSE(s.CellAt(3, 1).hidden);
    const xls::Cell bold = s.CellAt(3, 0);
    const xls::XfRecord* xf = read.XfOf(bold);
    ASSERT_NE(xf, nullptr);
    const xls::FontRecord* font = read.FontOf(*xf);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->weight, 700);
    EXPECT_EQ(font->height, 240);
    // The default cell format uses font 0, a real font in BIFF8.
    const xls::XfRecord* plain = read.XfOf(s.CellAt(0, 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->font, 0);
    ASSERT_NE(read.FontOf(*plain), nullptr);
    EXPECT_EQ(read.FontOf(*plain)->name, "Arial");
}

// Damaged copies of a valid file: each is refused or read without a crash,
// and the damages that make the file unreadable are reported.
TEST(XlsReader, DamagedInputIsRefusedWithoutCrash)
{
    workbook book;
    BuildSample(book);
    const std::vector<uint8_t> good = book.Serialize();
    xls::WorkBook read;
    std::string error;
    ASSERT_EQ(xls::Parse(good, read, error), xls::Status::Ok);

    // Truncation anywhere: the stream then ends early or the sectors are gone.
    for (size_t cut = 0; cut < good.size(); cut += 97) {
        std::vector<uint8_t> bad(good.begin(), good.begin() + long(cut));
        EXPECT_NE(xls::Parse(bad, read, error), xls::Status::Ok) << "cut at " << cut;
    }

    auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    struct Damage {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Damage header[] = {
        {"table sector count beyond the file", 44, 0x7FFFFFFF},
        {"directory outside the file", 48, 0x00FFFFFF},
        {"DIFAT count lying", 72, 5000},
        {"first table sector outside the file", 76, 0x00FFFFFF},
        {"sector shift unknown", 30, 0x00000010},
    };
    for (const Damage& d : header) {
        std::vector<uint8_t> bad = good;
        put32(bad, d.offset, d.value);
        EXPECT_NE(xls::Parse(bad, read, error), xls::Status::Ok) << d.what;
    }

    // Record-level lies inside the workbook stream, which starts at sector 0.
    const size_t stream = 512;
    auto findRecord = [&](uint16_t id) {
        for (size_t pos = stream; pos + 4 <= good.size();) {
            const uint16_t rid = uint16_t(good[pos] | good[pos + 1] << 8);
            const uint16_t len = uint16_t(good[pos + 2] | good[pos + 3] << 8);
            if (rid == id)
                return pos;
            pos += 4 + len;
        }
        return size_t(0);
    };
    const size_t sst = findRecord(0x00FC);
    const size_t sheet = findRecord(0x0085);
    const size_t font = findRecord(0x0031);
    ASSERT_NE(sst, 0u);
    {
        std::vector<uint8_t> bad = good;
        put32(bad, sst + 8, 100000); // more unique strings than the table holds
        EXPECT_EQ(xls::Parse(bad, read, error), xls::Status::Corrupt);
    }
    {
        std::vector<uint8_t> bad = good;
        put32(bad, sheet + 4, 0x7FFFFFF0); // sheet offset beyond the stream
        EXPECT_EQ(xls::Parse(bad, read, error), xls::Status::Corrupt);
    }
    {
        std::vector<uint8_t> bad = good;
        bad[font + 4 + 14] = 0xFF; // font name longer than its record
        EXPECT_EQ(xls::Parse(bad, read, error), xls::Status::Corrupt);
    }
    {
        std::vector<uint8_t> bad = good;
        bad[font + 2] = 0xFF; // a record length running past the stream's records
        bad[font + 3] = 0x7F;
        EXPECT_NE(xls::Parse(bad, read, error), xls::Status::Ok);
    }
    // Every byte of the workbook stream flipped in turn: no crash, whatever
    // the outcome.
    for (size_t pos = stream; pos < stream + 4096 && pos < good.size(); ++pos) {
        std::vector<uint8_t> bad = good;
        bad[pos] ^= 0xFF;
        xls::Parse(bad, read, error);
    }
}

TEST(XlsReader, NonWorkbookInputs)
{
    xls::WorkBook read;
    std::string error;
    EXPECT_EQ(xls::Open("/nonexistent/file.xls", read, error), xls::Status::CannotOpen);
    EXPECT_EQ(xls::Parse(std::vector<uint8_t>(600, 'x'), read, error), xls::Status::NotWorkbook);
    const std::vector<uint8_t> other = ole::BuildCompoundFile(u"WordDocument", std::vector<uint8_t>(10, 0));
    EXPECT_EQ(xls::Parse(other, read, error), xls::Status::NotWorkbook);
    std::vector<uint8_t> biff5{0x09, 0x08, 0x08, 0x00, 0x00, 0x05, 0x05, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(xls::Parse(ole::BuildCompoundFile(u"Workbook", biff5), read, error), xls::Status::Unsupported);
    EXPECT_TRUE(read.sheets.empty());
}

using namespace biff;

// Cell records decoded by their own counts and flags, never beyond their
// record, whatever the numbers inside them claim.
TEST(XlsReader, CellRecordsAreDecodedWithinTheirBounds)
{
    const std::vector<uint8_t> bof = Le16({0x0600, 0x0005, 0, 0, 0, 0, 0, 0});
    StreamBuilder s;
    s.Record(0x0809, bof);
    const size_t offsetAt = s.bytes.size() + 4;
    s.Record(0x0085, Bytes({0, 0, 0, 0, 0, 0, 1, 0, 'Q'}));
    s.Record(0x000A, {});
    const uint32_t sheetAt = uint32_t(s.bytes.size());
    std::memcpy(&s.bytes[offsetAt], &sheetAt, 4);
    s.Record(0x0809, Le16({0x0600, 0x0010, 0, 0, 0, 0, 0, 0}));
    // LABEL, 16-bit characters with a surrogate pair: "é😀".
    s.Record(0x0204, Le16({0, 0, 15, 3}) + Bytes({1}) + Le16({0x00E9, 0xD83D, 0xDE00}));
    // LABEL claiming 500 characters it does not hold, 8-bit.
    s.Record(0x0204, Le16({0, 1, 15, 500}) + Bytes({0, 'a', 'b', 'c'}));
    // LABEL ending in half a surrogate pair.
    s.Record(0x0204, Le16({0, 2, 15, 1}) + Bytes({1}) + Le16({0xD83D}));
    // MULRK at row 1 from column 1: two values, its last column lying (200).
    s.Record(0x00BD, Le16({1, 1}) + Le16({15}) + Le16({0x0002 | (7 << 2), 0}) + Le16({15})
                         + Le16({uint16_t(0x0002 | (8 << 2)), 0}) + Le16({200}));
    // MULBLANK at row 2 running past the last column.
    s.Record(0x00BE, Le16({2, 254, 15, 15, 15, 15, 257}));
    // FORMULA with a number, FORMULA with a string result and its STRING.
    s.Record(0x0006, Le16({3, 0, 15}) + Double(6.5) + Le16({0, 0, 0, 0, 0}));
    s.Record(0x0006, Le16({3, 1, 15}) + Bytes({0, 0, 0, 0, 0, 0, 0xFF, 0xFF}) + Le16({0, 0, 0, 0, 0}));
    s.Record(0x0207, Le16({2}) + Bytes({0, 'o', 'k'}));
    s.Record(0x0205, Le16({3, 2, 15}) + Bytes({1, 0}));
    // A NUMBER beyond the last column and a LABELSST with no table behind it.
    s.Record(0x0203, Le16({4, 300, 15}) + Double(1.0));
    s.Record(0x00FD, Le16({4, 0, 15}) + Le16({9, 0}));
    // A merge whose last column is past the last, one that starts below the
    // last cell (dropped), and a short record.
    s.Record(0x00E5, Le16({2, 0, 1, 250, 300, 5, 5, 0, 0}));
    s.Record(0x0203, Le16({5, 0}));
    s.Record(0x000A, {});

    xls::WorkBook read;
    std::string error;
    ASSERT_EQ(xls::Parse(ole::BuildCompoundFile(u"Workbook", s.bytes), read, error), xls::Status::Ok) << error;
    const xls::WorkSheet& q = read.sheets.at(0);
    EXPECT_EQ(q.name, "Q");
    EXPECT_EQ(q.CellAt(0, 0).str, "é😀");
    EXPECT_EQ(q.CellAt(0, 1).str, "abc");
    EXPECT_EQ(q.CellAt(0, 2).str, "\xEF\xBF\xBD");
    EXPECT_EQ(q.CellAt(1, 1).d, 7.0);
    EXPECT_EQ(q.CellAt(1, 2).d, 8.0);
    EXPECT_EQ(q.CellAt(1, 2).id, xls::kMulRk);
    EXPECT_EQ(q.cells.count(1 * 256 + 3), 0u);
    EXPECT_EQ(q.CellAt(2, 255).id, xls::kMulBlank);
    EXPECT_DOUBLE_EQ(q.CellAt(3, 0).d, 6.5);
    EXPECT_EQ(q.CellAt(3, 1).str, "ok");
    EXPECT_EQ(q.CellAt(3, 2).str, "TRUE");
    EXPECT_TRUE(q.CellAt(4, 0).hasText);
    EXPECT_EQ(q.CellAt(4, 0).str, "");
    EXPECT_EQ(q.CellAt(5, 0).colspan, 0); // neither the merge nor the short NUMBER makes a cell
    EXPECT_EQ(q.cells.count(5 * 256), 0u);
    EXPECT_EQ(q.colBound, 256);
    EXPECT_EQ(q.lastRow, 4);
}

namespace {

xls::Status ParseStream(const std::vector<uint8_t>& stream, xls::WorkBook& read, std::string* why = nullptr)
{
    std::string error;
    const xls::Status status = xls::Parse(ole::BuildCompoundFile(u"Workbook", stream), read, error);
    if (why)
        *why = error;
    return status;
}

} // namespace

// Crash fixture for the merged-range fault: one MERGEDCELLS record holding a
// range at the last row and column and 50 ranges over the whole sheet, on a
// sheet whose cells reach (1, 1). What the ranges cover is clipped to those
// cells: the sheet keeps its size, gains one cell (the first of the whole-
// sheet range) and covers the rest, kept as ranges.
TEST(XlsReader, MergedRangesAtTheLastCell)
{
    Sheet sheet;
    sheet.Number(1, 1, 5.0);
    std::vector<std::vector<uint16_t>> ranges{{65535, 65535, 255, 255}};
    for (int i = 0; i < 50; ++i)
        ranges.push_back({0, 65535, 0, 255});
    sheet.Merges(ranges);
    xls::WorkBook read;
    ASSERT_EQ(ParseStream(Workbook({sheet}), read), xls::Status::Ok);
    const xls::WorkSheet& s = read.sheets.at(0);
    EXPECT_EQ(s.lastRow, 1);
    EXPECT_EQ(s.colBound, 2);
    EXPECT_EQ(s.cells.size(), 2u);
    EXPECT_EQ(s.CellAt(0, 0).colspan, 256); // the spans as the file gives them
    EXPECT_FALSE(s.CellAt(1, 0).colspan);
    EXPECT_FALSE(s.CellAt(0, 0).hidden);
    EXPECT_TRUE(s.CellAt(0, 1).hidden);
    EXPECT_TRUE(s.CellAt(1, 1).hidden);
    EXPECT_EQ(s.CellAt(1, 1).d, 5.0);

    // The same record on a sheet without cells (an 83-byte stream) leaves
    // the sheet empty.
    Sheet bare;
    bare.Merges({{65535, 65535, 255, 255}, {0, 65535, 0, 255}});
    ASSERT_EQ(ParseStream(Workbook({bare}), read), xls::Status::Ok);
    EXPECT_TRUE(read.sheets.at(0).cells.empty());
    EXPECT_EQ(read.sheets.at(0).colBound, 0);

    // Ranges over the whole width of a sheet whose cells fill it: one more
    // than the merged columns a sheet is read with is refused.
    Sheet full;
    full.Blank(0, 0);
    full.Blank(65535, 255);
    const size_t wide = xls::kMaxMergedColumns / 256 + 1;
    for (size_t done = 0; done < wide;) {
        std::vector<std::vector<uint16_t>> part;
        for (; done < wide && part.size() < 1000; ++done)
            part.push_back({uint16_t(done), uint16_t(done), 0, 255});
        full.Merges(part);
    }
    std::string why;
    EXPECT_EQ(ParseStream(Workbook({full}), read, &why), xls::Status::Corrupt);
    EXPECT_NE(why.find("more merged cells"), std::string::npos) << why;
    EXPECT_TRUE(read.sheets.empty());
}

// Crash fixture for the sheet-entry fault: many entries pointing at one
// sheet of 5,000 cells, entries pointing into one another's records, and
// more entries than a workbook is read with. Each is refused without
// reading the sheet more than once.
TEST(XlsReader, SheetEntriesPointingAtOneSheet)
{
    Sheet cells;
    for (uint16_t i = 0; i < 5000; ++i)
        cells.Number(uint16_t(i / 100), uint16_t(i % 100), i);
    xls::WorkBook read;
    std::string why;
    EXPECT_EQ(ParseStream(Workbook({cells}, std::vector<size_t>(4000, 0)), read, &why), xls::Status::Corrupt);
    EXPECT_EQ(why, "two sheet entries point at one sheet");
    EXPECT_TRUE(read.sheets.empty());

    // A sheet that nests its cells in a substream of its own, and a second
    // entry pointing at that substream: the cells would be read twice.
    Sheet outer;
    outer.records.Record(0x0809, Le16({0x0600, 0x0010, 0, 0, 0, 0, 0, 0}));
    outer.records.bytes.insert(outer.records.bytes.end(), cells.records.bytes.begin(), cells.records.bytes.end());
    outer.records.Record(0x000A, {});
    std::vector<uint8_t> nested = Workbook({outer}, {0, 0});
    // The second entry's offset (after the 20-byte BOF and the first
    // 13-byte entry, 4 bytes into its record) moves on to the inner BOF,
    // 20 bytes after the outer one.
    const size_t secondOffset = 20 + 13 + 4;
    uint32_t at = 0;
    std::memcpy(&at, &nested[secondOffset], 4);
    at += 20;
    std::memcpy(&nested[secondOffset], &at, 4);
    EXPECT_EQ(ParseStream(nested, read, &why), xls::Status::Corrupt);
    EXPECT_EQ(why, "sheets overlap in the workbook stream");
    EXPECT_TRUE(read.sheets.empty());

    // More entries than a workbook is read with, each at a sheet of its own.
    std::vector<Sheet> many(xls::kMaxSheets + 1);
    EXPECT_EQ(ParseStream(Workbook(many), read, &why), xls::Status::Corrupt);
    EXPECT_EQ(why, "more sheet entries than a workbook is read with");
    many.pop_back();
    ASSERT_EQ(ParseStream(Workbook(many), read), xls::Status::Ok);
    EXPECT_EQ(read.sheets.size(), xls::kMaxSheets);
}
