// The plain-text, vCard and XML writers driven directly with the engines'
// export trees: exact bytes for .txt and .vcf, the .xml read back by the
// writer itself, by Python's parser and by xmllint, the .vcf by vobject.

#include "src/win_serial/TextSerialImpl.h"
#include "src/win_serial/VCFSerialImpl.h"
#include "src/win_serial/XmlSerialImpl.h"
#include "tests/src/win_serial/SerialFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>

using namespace serialtest;

namespace {

// Googletest builds a new fixture for each test, so each test gets an empty temporary folder of
// its own, and file names can repeat between tests. The folder is removed with the fixture.
class WriterTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    // Returns by value, so a c_str() taken from the result lasts only to the end of the full
    // expression. That is enough for passing it straight to SaveToFile, but the pointer must not
    // be stored.
    std::string PathStd(const char* name) const { return Path(name).toStdString(); }

    QTemporaryDir m_dir;
};

// One property as the text format spells it, with a space after the closing semicolon. Nothing is
// escaped: a semicolon or line break in the value goes into the file as it is.
std::string TextPair(const std::string& name, const std::string& value)
{
    return name + ": " + value + "; ";
}

// Ends the block of an item, including an item that has no properties.
const char kEnd[] = "\r\n\r\n";

// The leading kEnd is the block of the Contacts root, which has no properties of its own. With no
// contacts it is all that remains.
std::string ExpectedContactsText(const std::vector<Contact>& contacts)
{
    std::string out = kEnd;
    for (const Contact& c : contacts)
        out += TextPair("id", c.id) + TextPair("Name", c.name) + TextPair("PhoneNumber", c.number)
            + TextPair("Type", c.type) + kEnd;
    return out;
}

std::string ExpectedChatsText(const std::vector<Chat>& chats)
{
    std::string out = kEnd;
    for (const Chat& chat : chats) {
        out += TextPair("Name", chat.name) + TextPair("Account", chat.account) + kEnd;
        // Contents has no properties but still gets a block, so two block ends stand between a
        // chat and its first message.
        out += kEnd;
        for (const Message& m : chat.messages)
            out += TextPair("Datetime", m.datetime) + TextPair("Type", m.type) + TextPair("Text", m.text) + kEnd;
    }
    return out;
}

// One whole vCard with LF line ends. The name is used twice, as the display name and as the first
// of the five parts of N, which the four semicolons leave otherwise empty. Nothing is escaped
// here, so callers pass text that is already in its escaped form.
std::string Card(const std::string& name, const std::string& number)
{
    return "BEGIN:VCARD\nVERSION:3.0\nFN;CHARSET=UTF-8:" + name + "\nN;LANGUAGE=en-us;CHARSET=UTF-8:" + name
        + ";;;;\nTEL;CELL;VOICE;CHARSET=UTF-8:" + number + "\nEND:VCARD\n";
}

// An element as a three-part array: tag, list of [name, value] pairs, list of children. Attributes
// are an array and not a JSON object, so a comparison also checks their order.
QJsonArray Element(const char* tag, const std::vector<std::pair<const char*, std::string>>& attrs,
                   const QJsonArray& children = QJsonArray())
{
    QJsonArray list;
    for (const auto& a : attrs)
        list.append(QJsonArray{QString::fromUtf8(a.first), QString::fromUtf8(a.second.c_str())});
    return QJsonArray{QString::fromUtf8(tag), list, children};
}

// The tree that WriteContacts should leave in the XML file. The property order must match that
// function, or the comparison fails.
QJsonArray ContactsTree(const std::vector<Contact>& contacts)
{
    QJsonArray items;
    for (const Contact& c : contacts)
        items.append(Element("Item", {{"id", c.id}, {"Name", c.name}, {"PhoneNumber", c.number}, {"Type", c.type}}));
    return Element("Contacts", {}, items);
}

QJsonArray ChatsTree(const std::vector<Chat>& chats)
{
    QJsonArray items;
    for (const Chat& chat : chats) {
        QJsonArray messages;
        for (const Message& m : chat.messages)
            messages.append(Element("Item", {{"Datetime", m.datetime}, {"Type", m.type}, {"Text", m.text}}));
        // The QJsonValue wrapper makes the outer braces an array with one child. With a bare
        // QJsonArray inside the braces, a compiler may take them as a plain copy, and the level
        // would be lost.
        items.append(Element("Item", {{"Name", chat.name}, {"Account", chat.account}},
                             QJsonArray{QJsonValue(Element("Contents", {}, messages))}));
    }
    return Element("Messages", {}, items);
}

// The file as Python's XML parser sees it; an empty array when it fails.
QJsonArray PythonXmlTree(const QString& path)
{
    std::string out;
    // The empty array returned on failure can't equal an expected tree, since Element always
    // yields three parts. A parser that fails to run thus fails the test instead of passing
    // unnoticed.
    if (RunProgram(Python(), {SourceFile("tests/src/win_serial/read_xml.py"), path}, &out) != 0)
        return QJsonArray();
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
}

// One property of every type, at the ends of its range.
void WriteEveryType(IBaseSerial& w)
{
    // An item must be open before the call, as the writers refuse a property without one. The
    // names and their order are repeated in EveryTypeTexts, so a change here needs the same change
    // there.
    EXPECT_TRUE(w.WriteBool_Property("b", true));
    EXPECT_TRUE(w.WriteInt8_Property("i8", -128));
    EXPECT_TRUE(w.WriteUInt8_Property("u8", 255));
    EXPECT_TRUE(w.WriteInt16_Property("i16", -32768));
    EXPECT_TRUE(w.WriteUInt16_Property("u16", 65535));
    EXPECT_TRUE(w.WriteInt32_Property("i32", INT_MIN));
    EXPECT_TRUE(w.WriteUInt32_Property("u32", UINT_MAX));
    EXPECT_TRUE(w.WriteInt64_Property("i64", LLONG_MIN));
    EXPECT_TRUE(w.WriteUInt64_Property("u64", ULLONG_MAX));
    EXPECT_TRUE(w.WriteFloat_Property("fl", 0.25f));
    EXPECT_TRUE(w.WriteDouble_Property("d", 1e300));
}

// The texts WriteEveryType gives, with the writer's own text for true.
std::vector<std::pair<const char*, std::string>> EveryTypeTexts(const char* trueText)
{
    // 1e300 printed with six decimals takes 301 digits, the point and the decimals, 308 characters
    // in all, so 400 is enough with the terminator.
    char huge[400];
    std::snprintf(huge, sizeof huge, "%lf", 1e300);
    return {{"b", trueText}, {"i8", "-128"}, {"u8", "255"}, {"i16", "-32768"}, {"u16", "65535"},
            {"i32", "-2147483648"}, {"u32", "4294967295"}, {"i64", "-9223372036854775808"},
            {"u64", "18446744073709551615"}, {"fl", "0.250000"}, {"d", huge}};
}

} // namespace

// ---------------------------------------------------------------- plain text

TEST_F(WriterTest, TextGoldenBytesForBothTrees)
{
    {
        CTextSerialImpl w;
        WriteContacts(w, SampleContacts());
        ASSERT_TRUE(w.SaveToFile(PathStd("contacts.txt").c_str()));
    }
    // The sample holds semicolons, line breaks and a contact with only empty values, so this also
    // pins that such values are copied unchanged and that empty ones still get their label.
    EXPECT_EQ(ReadFile(Path("contacts.txt")), ExpectedContactsText(SampleContacts()));

    CTextSerialImpl chats;
    WriteChats(chats, SampleChats());
    ASSERT_TRUE(chats.SaveToFile(PathStd("chats.txt").c_str()));
    const std::string expected = ExpectedChatsText(SampleChats());
    EXPECT_EQ(ReadFile(Path("chats.txt")), expected);
    // Saving again writes the same file again.
    ASSERT_TRUE(chats.SaveToFile(PathStd("chats.txt").c_str()));
    EXPECT_EQ(ReadFile(Path("chats.txt")), expected);
    // The whole layout of a one-message export, byte for byte.
    CTextSerialImpl one;
    // One chat with one message shows each level once: the root block, the chat's pairs, the empty
    // Contents block, then the message's pairs.
    WriteChats(one, {{"A", "a@s", {{"d", "Sent", "hi"}}}});
    ASSERT_TRUE(one.SaveToFile(PathStd("one.txt").c_str()));
    EXPECT_EQ(ReadFile(Path("one.txt")),
              "\r\n\r\nName: A; Account: a@s; \r\n\r\n\r\n\r\nDatetime: d; Type: Sent; Text: hi; \r\n\r\n");
    // Spot-check the literal layout the chat page reads back.
    EXPECT_NE(expected.find("Datetime: 2024-01-02 03:04:05; Type: Received; Text: Hello; world: <a & b> \"q\" 'x'; \r\n\r\n"),
              std::string::npos);
}

TEST_F(WriterTest, TextEmptyExportIsTheRootBlockAlone)
{
    // Both passes save to the same name, so the second one also shows that an existing file is
    // replaced and not added to.
    for (int which = 0; which < 2; ++which) {
        CTextSerialImpl w;
        if (which == 0)
            WriteContacts(w, {});
        else
            WriteChats(w, {});
        ASSERT_TRUE(w.SaveToFile(PathStd("empty.txt").c_str()));
        EXPECT_EQ(ReadFile(Path("empty.txt")), "\r\n\r\n") << which;
    }
}

TEST_F(WriterTest, TextTypedValuesAndLongTexts)
{
    // The name and the value are far longer than the other samples, so a writer that cut them at a
    // fixed length would fail the byte comparison below.
    const std::string longName(5000, 'n');
    const std::string longValue(70000, 'v');
    CTextSerialImpl w;
    // No item has been begun yet, so this is refused and must leave nothing in the file.
    EXPECT_FALSE(w.WriteString_Property("orphan", "before any item"));
    // Index 7 is accepted although there are no siblings to count, and the expected bytes show no
    // trace of it.
    EXPECT_TRUE(w.WriteItemBegin("Root", 7));
    WriteEveryType(w);
    EXPECT_TRUE(w.WriteBool_Property("f", false));
    EXPECT_FALSE(w.WriteString_Property(nullptr, "x"));
    EXPECT_TRUE(w.WriteString_Property(longName.c_str(), longValue.c_str()));
    // Beginning Child ends the block of Root; the properties written so far stay in front of it.
    EXPECT_TRUE(w.WriteItemBegin("Child", -1));
    EXPECT_TRUE(w.WriteItemEnd());
    // Nesting is not kept: this lands in "Child", the item begun last.
    EXPECT_TRUE(w.WriteString_Property("late", "x"));
    EXPECT_TRUE(w.WriteItemEnd());
    ASSERT_TRUE(w.SaveToFile(PathStd("typed.txt").c_str()));

    std::string expected;
    for (const auto& t : EveryTypeTexts("1"))
        expected += TextPair(t.first, t.second);
    // Neither item name appears in the file, and neither do the refused orphan and null-named
    // properties. What remains is the block of Root followed by the block of Child with the late
    // property.
    expected += TextPair("f", "0") + TextPair(longName, longValue) + kEnd + TextPair("late", "x") + kEnd;
    EXPECT_EQ(ReadFile(Path("typed.txt")), expected);

    // The read side is inert.
    EXPECT_TRUE(w.ReadItemBegin("Root", 0));
    EXPECT_TRUE(w.ReadBool_Property("b"));
    // The value written was INT_MIN, so the 0 shows that nothing written is handed back.
    EXPECT_EQ(w.ReadInt32_Property("i32"), 0);
    EXPECT_EQ(w.ReadDouble_Property("d"), 0.0);
    EXPECT_EQ(w.ReadString_Property("late"), "");
}

// --------------------------------------------------------------------- vCard

TEST_F(WriterTest, VcfGoldenBytesEscapedAndReadByVobject)
{
    CVCFSerialImpl w;
    WriteContacts(w, SampleContacts());
    ASSERT_TRUE(w.SaveToFile(PathStd("contacts.vcf").c_str()));
    // Semicolon, comma and backslash get a backslash in front, and CRLF and LF both become the two
    // characters \n. Colons, quotes and angle brackets stay as they are. Because the line breaks
    // are escaped, the TEL:999 in the last name can't start a line of its own. The contact with
    // only empty values still gets a card.
    const std::string expected = Card("\xE5\xBC\xA0\xE4\xB8\x89", "13800138000")
        + Card("O'Brien\\; \"Bob\" <b&c>: x", "+1 555\\, 0100")
        + Card("", "")
        + Card("Line1\\nLine2\\nTEL:999\\\\end", "\xF0\x9F\x98\x80");
    EXPECT_EQ(ReadFile(Path("contacts.vcf")), expected);

    std::string out;
    ASSERT_EQ(RunProgram(Python(), {SourceFile("tests/src/win_serial/read_vcf.py"), Path("contacts.vcf")}, &out), 0);
    const QJsonArray cards = QJsonDocument::fromJson(QByteArray::fromStdString(out)).array();
    const std::vector<Contact> contacts = SampleContacts();
    // The count is asserted first, so the loop below can index cards by contact number.
    ASSERT_EQ(cards.size(), static_cast<int>(contacts.size()));
    for (size_t i = 0; i < contacts.size(); ++i) {
        const QJsonObject card = cards[static_cast<int>(i)].toObject();
        // vobject turns the escaped line break back into LF.
        QString name = QString::fromStdString(contacts[i].name);
        // The escaped form is the same for CRLF and LF, so the original CRLF can't come back; the
        // expected name is adjusted to match.
        name.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        EXPECT_EQ(card[QLatin1String("fn")].toString(), name) << i;
        EXPECT_EQ(card[QLatin1String("family")].toString(), name) << i;
        // The given name and the suffix have to be empty. An unescaped semicolon in the second
        // contact's name would split N into more parts, and the text behind it would turn up here.
        EXPECT_EQ(card[QLatin1String("given")].toString(), QString()) << i;
        EXPECT_EQ(card[QLatin1String("suffix")].toString(), QString()) << i;
        EXPECT_EQ(card[QLatin1String("tel")].toString(), QString::fromStdString(contacts[i].number)) << i;
        EXPECT_EQ(card[QLatin1String("version")].toString(), QLatin1String("3.0")) << i;
    }
}

TEST_F(WriterTest, VcfCountsStringsAcrossTheStream)
{
    {
        CVCFSerialImpl w;
        WriteContacts(w, {});
        ASSERT_TRUE(w.SaveToFile(PathStd("none.vcf").c_str()));
        // ReadFile also returns an empty string for a file that is not there, so its existence has
        // to be checked separately.
        EXPECT_TRUE(FileExists(Path("none.vcf")));
        EXPECT_EQ(ReadFile(Path("none.vcf")), "");
    }
    {
        // A name and number past any fixed buffer are written whole.
        const std::string name(3000, 'N');
        const std::string number(1500, '5');
        CVCFSerialImpl w;
        // Even the first and only contact must yield its card, although no later item follows to
        // push it out.
        WriteContacts(w, {{"1", name, number, "mobile"}});
        ASSERT_TRUE(w.SaveToFile(PathStd("long.vcf").c_str()));
        EXPECT_EQ(ReadFile(Path("long.vcf")), Card(name, number));
    }
    {
        // Through the same counter a chats tree gives a card per later item;
        // non-string properties do not count, and values carry over.
        CVCFSerialImpl w;
        w.WriteItemBegin("Messages", -1);
        w.WriteItemBegin("Item", -1);
        // If this integer counted as a string, everything after it would move up by one and the
        // card's name would be "chat" instead of "acc".
        w.WriteInt32_Property("skipped", 5);
        w.WriteString_Property("Name", "chat");
        w.WriteString_Property("Account", "acc");
        w.WriteItemBegin("Contents", -1);
        w.WriteItemBegin("Item", -1);
        w.WriteString_Property("Datetime", "d");
        w.WriteString_Property("Type", "t");
        w.WriteString_Property("Text", "x");
        ASSERT_TRUE(w.SaveToFile(PathStd("chats.vcf").c_str()));
        // The second string is taken as the name and the third as the number, as in the contacts
        // tree. Here these are Account and Datetime. The chat item gives acc with no number,
        // Contents writes no strings and repeats those values, and the message item adds d as the
        // number. The Messages root gives no card.
        EXPECT_EQ(ReadFile(Path("chats.vcf")), Card("acc", "") + Card("acc", "") + Card("acc", "d"));
    }
}

// ----------------------------------------------------------------------- XML

TEST_F(WriterTest, XmlExportsReadBackByEveryReader)
{
    struct Case {
        // The two flags choose the tree and whether it holds data, which makes four exports with
        // one shared check.
        const char* file;
        bool chats;
        bool empty;
    } cases[] = {
        {"contacts.xml", false, false},
        {"chats.xml", true, false},
        {"no-contacts.xml", false, true},
        {"no-chats.xml", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<Chat> chats = c.empty ? std::vector<Chat>() : SampleChats();
        const std::vector<Contact> contacts = c.empty ? std::vector<Contact>() : SampleContacts();
        {
            CXmlSerialImpl w;
            if (c.chats)
                WriteChats(w, chats);
            else
                WriteContacts(w, contacts);
            ASSERT_TRUE(w.SaveToFile(Path(c.file).toStdString().c_str()));
        }
        const std::string bytes = ReadFile(Path(c.file));
        // No declaration and no byte-order mark.
        ASSERT_FALSE(bytes.empty());
        // Requiring the first byte to be an opening angle bracket rules out a byte-order mark, and
        // the compare rules out a declaration.
        EXPECT_EQ(bytes.compare(0, 5, "<?xml") != 0 && bytes[0] == '<', true);
        EXPECT_TRUE(XmlLintAccepts(Path(c.file)));
        // An XML parser turns a raw line break inside an attribute into a space. The samples hold
        // CRLF and LF, so this comparison passes only if the writer stores them as character
        // references.
        EXPECT_EQ(PythonXmlTree(Path(c.file)), c.chats ? ChatsTree(chats) : ContactsTree(contacts));

        CXmlSerialImpl r;
        r.LoadFromFile(Path(c.file).toStdString().c_str());
        // Index -1 opens the one root. Reading then works by position: each successful
        // ReadItemBegin goes one level down and each ReadItemEnd one level up, so they must be
        // paired as on the write side.
        ASSERT_TRUE(r.ReadItemBegin(c.chats ? "Messages" : "Contacts", -1));
        if (c.chats) {
            for (size_t i = 0; i < chats.size(); ++i) {
                // The index counts the chats below Messages. The previous chat has to be closed by
                // then, or the search would start inside it.
                ASSERT_TRUE(r.ReadItemBegin("Item", static_cast<int>(i)));
                EXPECT_EQ(r.ReadString_Property("Name"), chats[i].name);
                EXPECT_EQ(r.ReadString_Property("Account"), chats[i].account);
                ASSERT_TRUE(r.ReadItemBegin("Contents", -1));
                for (size_t j = 0; j < chats[i].messages.size(); ++j) {
                    ASSERT_TRUE(r.ReadItemBegin("Item", static_cast<int>(j)));
                    EXPECT_EQ(r.ReadString_Property("Datetime"), chats[i].messages[j].datetime);
                    EXPECT_EQ(r.ReadString_Property("Type"), chats[i].messages[j].type);
                    EXPECT_EQ(r.ReadString_Property("Text"), chats[i].messages[j].text);
                    EXPECT_TRUE(r.ReadItemEnd());
                }
                // The first end leaves Contents and the second leaves the chat, back to Messages
                // for the next index.
                EXPECT_TRUE(r.ReadItemEnd());
                EXPECT_TRUE(r.ReadItemEnd());
            }
        } else {
            // With no contacts there is no Item to open, so the call must be false. With contacts
            // it goes down into the first one, and the end below has to undo that before the loop
            // opens it again.
            EXPECT_EQ(r.ReadItemBegin("Item", 0), !contacts.empty());
            if (!contacts.empty()) {
                EXPECT_TRUE(r.ReadItemEnd());
                for (size_t i = 0; i < contacts.size(); ++i) {
                    ASSERT_TRUE(r.ReadItemBegin("Item", static_cast<int>(i)));
                    EXPECT_EQ(r.ReadString_Property("id"), contacts[i].id);
                    EXPECT_EQ(r.ReadString_Property("Name"), contacts[i].name);
                    EXPECT_EQ(r.ReadString_Property("PhoneNumber"), contacts[i].number);
                    EXPECT_EQ(r.ReadString_Property("Type"), contacts[i].type);
                    EXPECT_TRUE(r.ReadItemEnd());
                }
            }
        }
    }
}

TEST_F(WriterTest, XmlValuesAreMadeWellFormed)
{
    // Input value, the text every reader must get back.
    const struct {
        // Control characters that XML 1.0 forbids are dropped, as are U+FFFE and U+FFFF; 0x7F is
        // allowed and stays. Bytes that are not valid UTF-8 become U+FFFD: one for each byte of an
        // overlong, surrogate or too high sequence, so ED A0 80 gives three, but a single one for
        // the cut-off E5 BC. Text that looks like a character reference is ordinary text and must
        // come back letter for letter.
        const char* in;
        const char* out;
    } cases[] = {
        {"a\x01" "b\x1f" "c\x7f", "abc\x7f"},
        {"tab\tlf\ncr\r.", "tab\tlf\ncr\r."},
        {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE5\xBC", "cut \xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"too high \xF4\x90\x80\x80", "too high \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"nonchar \xEF\xBF\xBE\xEF\xBF\xBF", "nonchar "},
        {"emoji \xF0\x9F\x98\x80 cjk \xE4\xB8\xAD", "emoji \xF0\x9F\x98\x80 cjk \xE4\xB8\xAD"},
        {"ref &#x41; bad &#xZZ; open &#x", "ref &#x41; bad &#xZZ; open &#x"},
        {"&#x0;&#x1;&amp;&lt;", "&#x0;&#x1;&amp;&lt;"},
        {"<>&\"'", "<>&\"'"},
    };
    CXmlSerialImpl w;
    ASSERT_TRUE(w.WriteItemBegin("Root", -1));
    int i = 0;
    for (const auto& c : cases) {
        // Each case gets an attribute of its own, v0 to v11, so a wrong value can be traced to its
        // input.
        const std::string name = "v" + std::to_string(i++);
        ASSERT_TRUE(w.WriteString_Property(name.c_str(), c.in));
    }
    ASSERT_TRUE(w.SaveToFile(PathStd("hostile.xml").c_str()));
    ASSERT_TRUE(XmlLintAccepts(Path("hostile.xml")));

    CXmlSerialImpl r;
    r.LoadFromFile(PathStd("hostile.xml").c_str());
    ASSERT_TRUE(r.ReadItemBegin("Root", 0));
    // The writer's own document, before and after the save, and the loaded file.
    ASSERT_TRUE(w.ReadItemBegin("Root", 0));
    const QJsonArray python = PythonXmlTree(Path("hostile.xml"));
    // Three parts mean a parsed element; a failed run gives an empty array and stops here, before
    // python[1] is used.
    ASSERT_EQ(python.size(), 3);
    const QJsonArray attrs = python[1].toArray();
    // After the write loop i equals the number of cases, so this shows that no attribute was lost.
    // It then goes back to 0 to walk the results.
    ASSERT_EQ(attrs.size(), i);
    i = 0;
    for (const auto& c : cases) {
        const std::string name = "v" + std::to_string(i);
        // The writer's own document already holds the repaired text, so the repair happens when
        // the value is written and not first when the file is saved.
        EXPECT_EQ(w.ReadString_Property(name.c_str()), c.out) << c.in;
        EXPECT_EQ(r.ReadString_Property(name.c_str()), c.out) << c.in;
        EXPECT_EQ(attrs[i].toArray()[1].toString().toStdString(), c.out) << c.in;
        ++i;
    }
}

TEST_F(WriterTest, XmlIndexPlacesSiblings)
{
    CXmlSerialImpl w;
    // An index of 3 for the very first element is accepted and simply makes it the root.
    ASSERT_TRUE(w.WriteItemBegin("Top", 3));
    for (const char* tag : {"a", "b"}) {
        ASSERT_TRUE(w.WriteItemBegin("Item", -1));
        w.WriteString_Property("tag", tag);
        w.WriteItemEnd();
    }
    // A sibling with another tag stands behind the two items, to show whether an index counts all
    // children or only those with the same tag.
    ASSERT_TRUE(w.WriteItemBegin("Other", -1));
    w.WriteItemEnd();
    // 0 becomes the first "Item", 2 goes before the third, an index past
    // the count appends after all children, another negative one goes first.
    const struct {
        int index;
        const char* tag;
    } inserts[] = {{0, "first"}, {2, "third"}, {5, "last"}, {-7, "zeroth"}};
    // Starting from a, b, Other: index 0 gives first, a, b, Other. Index 2 counts only the Items
    // first, a, b and goes before b, giving first, a, third, b, Other. Index 5 is past the four
    // Items and lands behind Other. Index -7 then goes to the very front.
    for (const auto& ins : inserts) {
        ASSERT_TRUE(w.WriteItemBegin("Item", ins.index));
        w.WriteString_Property("tag", ins.tag);
        ASSERT_TRUE(w.WriteItemEnd());
    }
    ASSERT_TRUE(w.WriteItemEnd());
    // Top was closed just before, so there is nothing left to end.
    EXPECT_FALSE(w.WriteItemEnd());
    ASSERT_TRUE(w.SaveToFile(PathStd("index.xml").c_str()));
    ASSERT_TRUE(XmlLintAccepts(Path("index.xml")));
    auto item = [](const char* tag) { return Element("Item", {{"tag", tag}}); };
    EXPECT_EQ(PythonXmlTree(Path("index.xml")),
              Element("Top", {}, QJsonArray{item("zeroth"), item("first"), item("a"), item("third"), item("b"),
                                            Element("Other", {}), item("last")}));

    // The read side walks the same order; past the last it opens the last.
    CXmlSerialImpl r;
    r.LoadFromFile(PathStd("index.xml").c_str());
    ASSERT_TRUE(r.ReadItemBegin("Top", 0));
    // Other is not in this list: the reader, too, counts only elements with the requested tag, so
    // last has index 5 although it is the seventh child.
    const char* order[] = {"zeroth", "first", "a", "third", "b", "last"};
    for (int k = 0; k < 6; ++k) {
        ASSERT_TRUE(r.ReadItemBegin("Item", k));
        EXPECT_EQ(r.ReadString_Property("tag"), order[k]) << k;
        r.ReadItemEnd();
    }
    // Index 70 is far past the six items and opens the last one. A loop that waits for
    // ReadItemBegin to fail would therefore not end on an index past the last.
    ASSERT_TRUE(r.ReadItemBegin("Item", 70));
    EXPECT_EQ(r.ReadString_Property("tag"), "last");
    r.ReadItemEnd();
    // With no element of that tag there is no last one to fall back to, so the call fails and Top
    // stays the open item.
    EXPECT_FALSE(r.ReadItemBegin("Missing", 0));
    EXPECT_FALSE(r.ReadItemBegin(nullptr, 0));

    // A second top-level element goes after the first, whatever the index.
    ASSERT_TRUE(w.WriteItemBegin("Top", 0));
    // Only the second Top gets this attribute, so the two can be told apart below. They are read
    // from memory; a document with two top-level elements would not be well-formed XML.
    w.WriteString_Property("n", "2");
    w.WriteItemEnd();
    ASSERT_TRUE(w.ReadItemBegin("Top", 1));
    EXPECT_EQ(w.ReadString_Property("n"), "2");
    ASSERT_TRUE(w.ReadItemEnd());
    ASSERT_TRUE(w.ReadItemBegin("Top", 0));
    // The first Top has no such attribute, so the empty string shows that index 0 really opened
    // the first one.
    EXPECT_EQ(w.ReadString_Property("n"), "");
}

TEST_F(WriterTest, XmlNumbersAndReaders)
{
    CXmlSerialImpl w;
    // The three refused calls must leave nothing behind; the exact tree compared below would show
    // it.
    EXPECT_FALSE(w.WriteString_Property("x", "no item open"));
    EXPECT_FALSE(w.WriteItemEnd());
    EXPECT_FALSE(w.WriteItemBegin(nullptr, -1));
    ASSERT_TRUE(w.WriteItemBegin("N", -1));
    WriteEveryType(w);
    EXPECT_TRUE(w.WriteDouble_Property("half", 2.5));
    // This overwrites the -128 from WriteEveryType with a value too large for 8 bits, which the
    // narrow readers need further down.
    EXPECT_TRUE(w.WriteString_Property("i8", "-300"));  // replaces, keeps its place
    EXPECT_FALSE(w.WriteBool_Property(nullptr, true));
    w.WriteString_Property("s_false", "false");
    w.WriteString_Property("s_1", "1");
    w.WriteString_Property("s_TRUE", "TRUE");
    ASSERT_TRUE(w.SaveToFile(PathStd("numbers.xml").c_str()));

    auto texts = EveryTypeTexts("true");
    // Entry 1 is i8. The new text replaces the old one in the same position because an overwritten
    // attribute does not move to the end. The extra attributes follow in the order they were
    // written.
    texts[1].second = "-300";
    texts.insert(texts.end(), {{"half", "2.500000"}, {"s_false", "false"}, {"s_1", "1"}, {"s_TRUE", "TRUE"}});
    // The bool with a null name is absent from the expected list, so refusing it must not leave an
    // unnamed attribute.
    EXPECT_EQ(PythonXmlTree(Path("numbers.xml")), Element("N", texts));

    CXmlSerialImpl r;
    EXPECT_FALSE(r.ReadItemEnd());
    EXPECT_EQ(r.ReadString_Property("b"), "");  // nothing open: the default
    r.LoadFromFile(PathStd("numbers.xml").c_str());
    ASSERT_TRUE(r.ReadItemBegin("N", -1));
    // Only the exact text true, as the writer produces it, counts as true; 1, TRUE and a missing
    // attribute all read as false in the loop below.
    EXPECT_TRUE(r.ReadBool_Property("b"));
    for (const char* s : {"s_false", "s_1", "s_TRUE", "missing"})
        EXPECT_FALSE(r.ReadBool_Property(s)) << s;
    // Narrow readers cut the 32-bit value: -300 is 0xFED4.
    EXPECT_EQ(r.ReadInt8_Property("i8"), static_cast<signed char>(0xD4));
    EXPECT_EQ(r.ReadUInt8_Property("u8"), 255);
    EXPECT_EQ(r.ReadInt16_Property("i16"), -32768);
    EXPECT_EQ(r.ReadUInt16_Property("u16"), 65535);
    // Sixteen bits still hold -300, so here the value survives whole, while the 8-bit reader above
    // keeps only the low byte 0xD4, which is -44.
    EXPECT_EQ(r.ReadInt16_Property("i8"), -300);
    EXPECT_EQ(r.ReadInt32_Property("i32"), INT_MIN);
    EXPECT_EQ(r.ReadUInt32_Property("u32"), UINT_MAX);
    EXPECT_EQ(r.ReadInt64_Property("i64"), LLONG_MIN);
    EXPECT_EQ(r.ReadUInt64_Property("u64"), ULLONG_MAX);
    EXPECT_FLOAT_EQ(r.ReadFloat_Property("fl"), 0.25f);
    EXPECT_DOUBLE_EQ(r.ReadDouble_Property("half"), 2.5);
    EXPECT_DOUBLE_EQ(r.ReadDouble_Property("d"), 1e300);
    // Text that is not a number reads as 0, the same result as for a missing attribute, so a
    // caller can't tell the two apart by the value.
    EXPECT_EQ(r.ReadUInt32_Property("s_TRUE"), 0u);
    EXPECT_EQ(r.ReadInt64_Property("missing"), 0);
    EXPECT_EQ(r.ReadUInt64_Property(nullptr), 0u);
    EXPECT_EQ(r.ReadString_Property("missing"), "");
    EXPECT_TRUE(r.ReadItemEnd());
    EXPECT_FALSE(r.ReadItemEnd());

    // A file that does not parse leaves an empty read side; a null path
    // keeps what was loaded.
    r.LoadFromFile(nullptr);
    // N still opens after the null path, so the loaded document was kept. It is left open on
    // purpose of the next check: the load that follows must drop both the document and the
    // position in it.
    EXPECT_TRUE(r.ReadItemBegin("N", 0));
    r.LoadFromFile(PathStd("missing.xml").c_str());
    EXPECT_FALSE(r.ReadItemBegin("N", 0));
}

// ------------------------------------------------------------ all writers

// Each writer, filled with the contacts tree and saved to path.
bool SaveEach(int writer, const char* path)
{
    // A new writer is built for every call, so a failed save can't affect the next one. Any number
    // other than 0 and 1 selects the XML writer.
    const auto fill = [](IBaseSerial& w) { WriteContacts(w, SampleContacts()); };
    switch (writer) {
    case 0: return FillAndSave<CTextSerialImpl>(fill, path);
    case 1: return FillAndSave<CVCFSerialImpl>(fill, path);
    default: return FillAndSave<CXmlSerialImpl>(fill, path);
    }
}

TEST_F(WriterTest, FailedWritesAreReported)
{
    for (int writer = 0; writer < 3; ++writer) {
        SCOPED_TRACE(writer);
        // The paths fail in different ways: none given, a folder that does not exist and is not
        // created by the writer, and a path that is itself a folder. For the full device the open
        // succeeds and the error may only appear when buffered bytes are flushed, so a writer has
        // to check that step as well before it returns true.
        EXPECT_FALSE(SaveEach(writer, nullptr));
        EXPECT_FALSE(SaveEach(writer, PathStd("no/such/folder/x").c_str()));
        EXPECT_FALSE(SaveEach(writer, m_dir.path().toStdString().c_str()));
        // Opens fine, but the device takes no byte.
        EXPECT_FALSE(SaveEach(writer, "/dev/full"));
        // The same data goes to an ordinary file, which shows that the failures above come from
        // the target and not from the contents.
        EXPECT_TRUE(SaveEach(writer, PathStd("ok").c_str()));
    }
}

TEST_F(WriterTest, ReleaseFreesHeapWriters)
{
    // Run under the sanitizer build, a leak or a double free shows here.
    IBaseSerial* writers[] = {new CTextSerialImpl, new CVCFSerialImpl, new CXmlSerialImpl};
    // The writers are released while still holding an unsaved tree, through the base pointer and
    // with no delete afterwards, so Release alone has to free the object and all it has buffered.
    for (IBaseSerial* w : writers) {
        WriteChats(*w, SampleChats());
        w->Release();
    }
}
