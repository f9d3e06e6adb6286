// The Excel writer: the sheet layout of the chat and contacts trees, the
// value texts, the item-order rules and the continuation past the last row,
// checked with python3-xlrd and LibreOffice headless.

#include "src/win_serial/ExcelSerialImpl.h"
#include "tests/platform/xls/XlsCheck.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace {

// One text cell as the xlrd dump reports it. The bold flag is how the tests tell a header cell
// from a value cell.
struct Cell {
    QString text;
    bool bold = false;
};
using Grid = std::map<std::pair<int, int>, Cell>; // (row, col) of non-empty cells

// The three vectors run in step: index i in names, sheets and rows is the same worksheet. rows
// holds the sheet's own row count, which the grid can't give because it leaves cells out. error is
// empty when the dump carried no error text, so tests check it before they index sheets.
struct Book {
    QStringList names;
    std::vector<Grid> sheets;
    std::vector<int> rows;
    QString error;
};

// Turns the JSON dump of a workbook into a Book. A missing key reads as an empty string, array or
// zero in Qt's JSON classes, so a failed dump comes back as a Book without sheets instead of a
// crash here.
Book Read(const QString& path)
{
    Book book;
    const QJsonObject dump = xlscheck::XlrdDump(path);
    book.error = dump.value(QStringLiteral("error")).toString();
    for (const QJsonValue& s : dump.value(QStringLiteral("sheets")).toArray()) {
        const QJsonObject sheet = s.toObject();
        book.names << sheet.value(QStringLiteral("name")).toString();
        book.rows.push_back(sheet.value(QStringLiteral("nrows")).toInt());
        Grid grid;
        for (const QJsonValue& v : sheet.value(QStringLiteral("cells")).toArray()) {
            const QJsonObject cell = v.toObject();
            // Type 1 is xlrd's text cell. A value stored as a number is left out of the grid, so
            // the tests see it as a missing cell and in this way also prove that digits are
            // written as text.
            if (cell.value(QStringLiteral("type")).toInt() != 1) // text cells only
                continue;
            grid[{cell.value(QStringLiteral("r")).toInt(), cell.value(QStringLiteral("c")).toInt()}] =
                Cell{cell.value(QStringLiteral("value")).toString(), cell.value(QStringLiteral("bold")).toBool()};
        }
        book.sheets.push_back(grid);
    }
    return book;
}

// Opens an item, writes its properties in the given order and leaves it open, so that the caller
// can nest further items in it. Each call therefore needs its own WriteItemEnd from the caller.
void Item(CExcelSerialImpl& w, std::initializer_list<std::pair<const char*, const char*>> properties)
{
    w.WriteItemBegin(const_cast<char*>("Item"), -1);
    for (const auto& p : properties)
        w.WriteString_Property(p.first, p.second);
}

// The chat engine's tree: Messages > Item {Name, Account, Contents > Item
// {Datetime, Type, Text}}.
void WriteChats(CExcelSerialImpl& w)
{
    w.WriteItemBegin("Messages", -1);
    Item(w, {{"Name", "Alice"}, {"Account", "111@s.whatsapp.net"}});
    w.WriteItemBegin("Contents", -1);
    Item(w, {{"Datetime", "01-02-2020 10:00:00"}, {"Type", "Send"}, {"Text", "hello"}});
    // Closes the first message only; without it the second message would become its child instead
    // of its sibling.
    w.WriteItemEnd();
    Item(w, {{"Datetime", "01-02-2020 10:01:00"}, {"Type", "Received"}, {"Text", "party 🎉 tonight, 北京"}});
    // Three ends in a row close the second message, then Contents, then Alice, which brings the
    // writer back to Messages for the next chat.
    w.WriteItemEnd();
    w.WriteItemEnd();
    w.WriteItemEnd();
    Item(w, {{"Name", "Bob"}, {"Account", "222"}});
    w.WriteItemBegin("Contents", -1);
    Item(w, {{"Datetime", "03-04-2021 08:00:00"}, {"Type", "Send"}, {"Text", "say \"yes\"; ok"}});
    w.WriteItemEnd();
    w.WriteItemEnd();
    w.WriteItemEnd();
    // Carol has no Contents at all, so her row must appear with no message header after it.
    Item(w, {{"Name", "Carol"}, {"Account", "333"}});
    w.WriteItemEnd();
    w.WriteItemEnd();
}

// Builds the expected grid from (row, column, text, bold) tuples. The literals are UTF-8 and are
// decoded as such, so names outside ASCII compare correctly with the decoded JSON.
Grid Expect(std::initializer_list<std::tuple<int, int, const char*, bool>> cells)
{
    Grid grid;
    for (const auto& c : cells)
        grid[{std::get<0>(c), std::get<1>(c)}] = Cell{QString::fromUtf8(std::get<2>(c)), std::get<3>(c)};
    return grid;
}

// Equal sizes together with every expected cell being found mean that there are no extra cells
// either. ASSERT_NE leaves only this helper when a cell is missing; the calling test goes on.
void ExpectGrid(const Grid& actual, const Grid& expected)
{
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& e : expected) {
        auto it = actual.find(e.first);
        ASSERT_NE(it, actual.end()) << "missing cell " << e.first.first << "," << e.first.second;
        EXPECT_EQ(it->second.text, e.second.text) << e.first.first << "," << e.first.second;
        EXPECT_EQ(it->second.bold, e.second.bold) << e.first.first << "," << e.first.second;
    }
}

} // namespace

TEST(ExcelSerial, ChatExportLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chats.xls"));
    CExcelSerialImpl writer;
    WriteChats(writer);
    ASSERT_TRUE(writer.SaveToFile(path.toUtf8().constData()));

    const Book book = Read(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(book.names, QStringList{QStringLiteral("Sheet1")});
    // The column follows the depth: chat properties start in column 1 and message properties in
    // column 2. The chat header is written once, in row 0, so Bob in row 5 gets none, while each
    // Contents list starts with its own header, in rows 2 and 6.
    ExpectGrid(book.sheets[0], Expect({
        {0, 1, "Name", true}, {0, 2, "Account", true},
        {1, 1, "Alice", false}, {1, 2, "111@s.whatsapp.net", false},
        {2, 2, "Datetime", true}, {2, 3, "Type", true}, {2, 4, "Text", true},
        {3, 2, "01-02-2020 10:00:00", false}, {3, 3, "Send", false}, {3, 4, "hello", false},
        {4, 2, "01-02-2020 10:01:00", false}, {4, 3, "Received", false}, {4, 4, "party 🎉 tonight, 北京", false},
        {5, 1, "Bob", false}, {5, 2, "222", false},
        {6, 2, "Datetime", true}, {6, 3, "Type", true}, {6, 4, "Text", true},
        {7, 2, "03-04-2021 08:00:00", false}, {7, 3, "Send", false}, {7, 4, "say \"yes\"; ok", false},
        {8, 1, "Carol", false}, {8, 2, "333", false},
    }));

    // LibreOffice reads the same rows.
    const QStringList csv = xlscheck::SofficeCsv(path, dir.path(), {QStringLiteral("Sheet1")});
    // The size is asserted before csv[0] is touched, since indexing an empty list would abort the
    // whole test program.
    ASSERT_EQ(csv.size(), 1);
    const QStringList lines = csv[0].split(QLatin1Char('\n'));
    // Nine rows are expected, but a final line break would add an empty tenth entry to the split,
    // so only a lower bound is checked.
    ASSERT_GE(lines.size(), 9);
    // The widest row reaches column 4, so each CSV line has five fields: row 0 has an empty one in
    // front and two behind.
    EXPECT_EQ(lines[0], QStringLiteral(",Name,Account,,"));
    EXPECT_EQ(lines[4], QString::fromUtf8(",,01-02-2020 10:01:00,Received,\"party 🎉 tonight, 北京\""));
    // CSV quoting wraps the field in quotes and doubles the ones inside; the semicolon in the text
    // does not split it.
    EXPECT_EQ(lines[7], QStringLiteral(",,03-04-2021 08:00:00,Send,\"say \"\"yes\"\"; ok\""));
}

TEST(ExcelSerial, ContactsExportLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("contacts.xls"));
    CExcelSerialImpl writer;
    writer.WriteItemBegin("Contacts", -1);
    Item(writer, {{"id", "1"}, {"Name", "Zoë"}, {"PhoneNumber", "5551234"}, {"Type", "mobile"}});
    writer.WriteItemEnd();
    Item(writer, {{"id", "2"}, {"Name", "李"}, {"PhoneNumber", "li@example.com"}, {"Type", "email"}});
    writer.WriteItemEnd();
    writer.WriteItemEnd();
    ASSERT_TRUE(writer.SaveToFile(path.toUtf8().constData()));
    const Book book = Read(path);
    ASSERT_TRUE(book.error.isEmpty());
    // The phone number consists of digits only and still has to be a text cell, because Read drops
    // number cells.
    ExpectGrid(book.sheets[0], Expect({
        {0, 1, "id", true}, {0, 2, "Name", true}, {0, 3, "PhoneNumber", true}, {0, 4, "Type", true},
        {1, 1, "1", false}, {1, 2, "Zoë", false}, {1, 3, "5551234", false}, {1, 4, "mobile", false},
        {2, 1, "2", false}, {2, 2, "李", false}, {2, 3, "li@example.com", false}, {2, 4, "email", false},
    }));
}

TEST(ExcelSerial, ValueTexts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.xls"));
    CExcelSerialImpl w;
    w.WriteItemBegin("Root", -1);
    w.WriteItemBegin("Item", -1);
    EXPECT_TRUE(w.WriteInt64_Property("i64", -1));
    EXPECT_TRUE(w.WriteUInt64_Property("u64", ULLONG_MAX));
    EXPECT_TRUE(w.WriteBool_Property("bool", true)); // after a longer number: still one digit
    EXPECT_TRUE(w.WriteFloat_Property("float", 1.5f));
    EXPECT_TRUE(w.WriteDouble_Property("double", -0.25));
    EXPECT_TRUE(w.WriteInt8_Property("i8", -5));
    EXPECT_TRUE(w.WriteUInt16_Property("u16", 65535));
    EXPECT_TRUE(w.WriteInt32_Property("i32", INT_MIN));
    EXPECT_TRUE(w.WriteString_Property("bad", "a\xFF" "b"));
    // Root and Item are both still open here, and the save has to succeed all the same.
    ASSERT_TRUE(w.SaveToFile(path.toUtf8().constData()));
    const Book book = Read(path);
    ASSERT_TRUE(book.error.isEmpty());
    // These are in the order of the writes above. Floating values carry six decimals, and the
    // invalid byte 0xFF comes out as U+FFFD. The literal is split before b because the hex escape
    // would otherwise swallow that letter.
    const char* expected[] = {"-1", "18446744073709551615", "1", "1.500000", "-0.250000", "-5", "65535",
                              "-2147483648", "a\xEF\xBF\xBD" "b"};
    // The header takes row 0, so property i is in row 1, column 1 + i.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(book.sheets[0].at({1, 1 + i}).text, QString::fromUtf8(expected[i])) << i;
}

TEST(ExcelSerial, ItemOrderAndRefusals)
{
    CExcelSerialImpl w;
    EXPECT_FALSE(w.WriteString_Property("early", "x")); // no item open
    EXPECT_FALSE(w.WriteItemEnd());
    EXPECT_FALSE(w.WriteItemBegin(nullptr, -1));
    w.WriteItemBegin("Root", -1);
    EXPECT_FALSE(w.WriteString_Property(nullptr, "x"));
    // As the first item appended to an empty Root, this one has index 0 too, which matters for the
    // headers checked below.
    Item(w, {{"k", "second"}});
    w.WriteItemEnd();
    w.WriteItemBegin("Item", 0); // inserted first; both carry index 0
    w.WriteString_Property("k", "first");
    w.WriteItemEnd();
    w.WriteItemBegin("Item", -7); // below -1: also first
    w.WriteString_Property("k", "zeroth");
    w.WriteItemEnd();
    w.WriteItemBegin("Item", 99); // past the end: appended
    w.WriteString_Property("k", "last");
    w.WriteItemEnd();
    // This closes Root, so the next property has no open item to go to and is refused.
    w.WriteItemEnd();
    EXPECT_FALSE(w.WriteString_Property("late", "x"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.xls"));
    ASSERT_TRUE(w.SaveToFile(path.toUtf8().constData()));
    // A header precedes each item that was placed at index 0, so it is repeated for zeroth, first
    // and second. Only last, appended behind them, goes without one.
    ExpectGrid(Read(path).sheets[0], Expect({
        {0, 1, "k", true}, {1, 1, "zeroth", false},
        {2, 1, "k", true}, {3, 1, "first", false},
        {4, 1, "k", true}, {5, 1, "second", false},
        {6, 1, "last", false},
    }));
    // The tree stays buffered: a second save writes the same workbook.
    const QString again = dir.filePath(QStringLiteral("again.xls"));
    ASSERT_TRUE(w.SaveToFile(again.toUtf8().constData()));
    // Seven cells are three headers and four values; a save that added to the earlier output would
    // give more.
    EXPECT_EQ(Read(again).sheets[0].size(), 7u);
}

TEST(ExcelSerial, EmptyExportAndFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xls"));
    // The writer is made with new because Release ends its life below; no delete follows and it
    // must not be used afterwards.
    CExcelSerialImpl* heap = new CExcelSerialImpl();
    heap->WriteItemBegin("Messages", -1);
    heap->WriteItemEnd();
    ASSERT_TRUE(heap->SaveToFile(path.toUtf8().constData()));
    // Both failing saves come after the good one and must leave the file already written readable.
    EXPECT_FALSE(heap->SaveToFile("/nonexistent/dir/x.xls"));
    EXPECT_FALSE(heap->SaveToFile(nullptr));
    static_cast<IBaseSerial*>(heap)->Release();
    const Book book = Read(path);
    ASSERT_TRUE(book.error.isEmpty());
    EXPECT_EQ(book.names, QStringList{QStringLiteral("Sheet1")});
    // A root without items still yields a sheet, but not even a header row.
    EXPECT_EQ(book.rows[0], 0);
}

// 70,000 contacts take 70,001 rows: Sheet1 is filled to its last row and the
// rest goes on in Sheet2 instead of overwriting the first rows.
TEST(ExcelSerial, RowsPastTheLastGoOnInSheet2)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.xls"));
    CExcelSerialImpl w;
    w.WriteItemBegin("Contacts", -1);
    const int contacts = 70000;
    for (int i = 0; i < contacts; ++i) {
        const std::string id = std::to_string(i);
        // The id string dies at the end of each pass, while the texts are checked after a save
        // that comes much later, so the writer has to keep its own copy.
        Item(w, {{"id", id.c_str()}, {"Name", "n"}});
        w.WriteItemEnd();
    }
    w.WriteItemEnd();
    ASSERT_TRUE(w.SaveToFile(path.toUtf8().constData()));

    const Book book = Read(path);
    ASSERT_TRUE(book.error.isEmpty()) << book.error.toStdString();
    EXPECT_EQ(book.names, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
    EXPECT_EQ(book.rows[0], 65536);
    // 70,001 rows less the 65,536 that an .xls sheet can hold leave 4,465 for Sheet2.
    EXPECT_EQ(book.rows[1], contacts + 1 - 65536);
    EXPECT_EQ(book.sheets[0].at({0, 1}).text, QStringLiteral("id"));
    EXPECT_EQ(book.sheets[0].at({1, 1}).text, QStringLiteral("0"));
    // The header shifts contact i to row i + 1, so the last row of Sheet1, 65535, holds contact
    // 65534.
    EXPECT_EQ(book.sheets[0].at({65535, 1}).text, QStringLiteral("65534"));
    // Sheet2 starts straight with the next contact; the header is not repeated there. The last
    // contact, 69999, is in its row 4464.
    EXPECT_EQ(book.sheets[1].at({0, 1}).text, QStringLiteral("65535"));
    EXPECT_EQ(book.sheets[1].at({contacts - 65536, 1}).text, QString::number(contacts - 1));

    const QStringList csv = xlscheck::SofficeCsv(path, dir.path(), {QStringLiteral("Sheet1"), QStringLiteral("Sheet2")});
    ASSERT_EQ(csv.size(), 2);
    EXPECT_TRUE(csv[0].startsWith(QStringLiteral(",id,Name\n,0,n\n")));
    EXPECT_TRUE(csv[1].startsWith(QStringLiteral(",65535,n\n")));
    EXPECT_TRUE(csv[1].trimmed().endsWith(QStringLiteral(",69999,n")));
}
