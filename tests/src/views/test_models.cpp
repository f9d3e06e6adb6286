/*
 * Checks the contact and chat table models against records that come from a scanned backup fixture
 * or are put straight into a list engine. Attaching an engine with setRecovery builds the rows;
 * refresh and the deleted-only switch rebuild them, and the tests read the result back through
 * data, getItemData and signals. The contact model appends its rows to name and value lists in the
 * QIAnyUtil singleton, and the chat model looks names up there, so those lists must be filled
 * before chats can be named. Because the lists outlive a test, the shared fixture clears them
 * first.
 */
#include "tests/src/views/ViewsTestSupport.h"

#include "src/QContactModel.h"
#include "src/QWhatsappModel.h"
#include "src/common/QIAnyUtil.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace viewstest;
using fixture::BackupFixture;

namespace {

struct Value {
    std::string text;
    bool email;
};

// Values are stored in the order given, and that order matters: a later number replaces the one
// the row showed before. AddPeople supplies the surname, so "Ann" is shown as "Ann Lee".
struct Person {
    std::string first;
    std::vector<Value> values;
};

// Holds what a user would see of a row, not the record behind it. `deleted` is taken from the text
// colour, so a comparison also covers the painting.
struct ShownRow {
    std::string name;
    std::string value;
    std::vector<std::string> emails;
    bool deleted;
    bool operator==(const ShownRow& o) const
    {
        return name == o.name && value == o.value && emails == o.emails && deleted == o.deleted;
    }
};

// gtest finds this by argument-dependent lookup and prints readable rows when a comparison fails,
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ShownRow& r)
{
    out << "{" << r.name << " | " << r.value << " |";
    for (const auto& e : r.emails)
        out << " " << e;
    return out << (r.deleted ? " | deleted}" : "}");
}

// Reads rows through the model's public interface, and checks on the way that column 1 and
// getItemValue agree, since both present the same value.
std::vector<ShownRow> Shown(const QContactModel& model)
{
    std::vector<ShownRow> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        ShownRow row;
        row.name = model.data(model.index(r, 0)).toString().toStdString();
        row.value = model.data(model.index(r, 1)).toString().toStdString();
        EXPECT_EQ(row.value, model.getItemValue(r));
        for (const QString& e : model.getItemEmails(r))
            row.emails.push_back(e.toStdString());
        // When the role gives no brush, value<QBrush>() yields a default one, which is black, so
        // the row counts as not deleted.
        row.deleted = model.data(model.index(r, 0), Qt::ForegroundRole).value<QBrush>().color()
                      == QColor(Qt::red);
        rows.push_back(row);
    }
    return rows;
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // The singleton lives as long as the process and contact refreshes only append to it;
        // contacts left by an earlier test would name chats and upset the expected list sizes
        // here.
        QIAnyUtil::Instance()->m_contactNames.clear();
        QIAnyUtil::Instance()->m_contactValues.clear();
    }

    // A person's values all go under the one id that addPerson returned, which is what ties them
    // together for the merge.
    void AddPeople(const std::vector<Person>& people)
    {
        for (const Person& p : people) {
            const int64_t id = backup.addPerson(p.first, std::string("Lee"));
            for (const Value& v : p.values)
                backup.addValue(id, v.text, std::string("1"), v.email ? 4 : 3);
        }
    }

    // gtest builds a new fixture object for each test, so backup and engine start fresh. Models
    // keep working on the engine they are given; as locals of the test body they are destroyed
    // before it.
    BackupFixture backup;
    CarvedContacts engine;
};

struct MergeCase {
    const char* what;
    std::vector<Person> people;
    std::vector<ShownRow> rows;
};

class ContactMerge : public ModelTest, public ::testing::WithParamInterface<MergeCase> {};

// A record joins its person's row unless it meets a row showing an equal value first. For Ann,
// 5551001 opens the row, the address goes to the e-mail list, and 5551002 replaces 5551001. For
// Di, the second address pushes the first into the list and leaves the value empty. That is why
// Gus's empty value gets its own row: it equals the value the row has by then. Ed's repeated
// number likewise never merges.
const MergeCase kMergeCases[] = {
    {"number, e-mail, second number",
     {{"Ann", {{"5551001", false}, {"ann@example.org", true}, {"5551002", false}}}},
     {{"Ann Lee", "5551002", {"ann@example.org"}, false}}},
    {"e-mail, then a number",
     {{"Bob", {{"bob@example.org", true}, {"5552001", false}}}},
     {{"Bob Lee", "5552001", {"bob@example.org"}, false}}},
    {"one e-mail only",
     {{"Cy", {{"cy@example.org", true}}}},
     {{"Cy Lee", "cy@example.org", {}, false}}},
    {"two e-mails only",
     {{"Di", {{"di@example.org", true}, {"di@work.example", true}}}},
     {{"Di Lee", "", {"di@example.org", "di@work.example"}, false}}},
    {"a number repeated by another person and by the same person",
     {{"Ed", {{"5553001", false}, {"5553001", false}}}, {"Flo", {{"5553001", false}}}},
     {{"Ed Lee", "5553001", {}, false},
      {"Ed Lee", "5553001", {}, false},
      {"Flo Lee", "5553001", {}, false}}},
    {"an empty value after the e-mails moved into the list keeps a row of its own",
     {{"Gus", {{"g1@example.org", true}, {"g2@example.org", true}, {"", false}}}},
     {{"Gus Lee", "", {"g1@example.org", "g2@example.org"}, false},
      {"Gus Lee", "", {}, false}}},
};

INSTANTIATE_TEST_SUITE_P(Table, ContactMerge, ::testing::ValuesIn(kMergeCases));

} // namespace

TEST_P(ContactMerge, RowsPerPersonAndTheEngineKeepsItsRecords)
{
    const MergeCase& c = GetParam();
    AddPeople(c.people);
    ScanContacts(engine, backup);
    // Copies of the strings, taken before a model sees the engine; pointers to the records would
    // follow a change and hide it.
    std::vector<std::string> before;
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i)
        before.push_back(static_cast<CContactChunk*>(engine.GetItem(i))->number);

    QContactModel model;
    model.setRecovery(&engine);
    EXPECT_EQ(Shown(model), c.rows) << c.what;
    // A second refresh over the same records gives the same rows.
    model.refresh();
    EXPECT_EQ(Shown(model), c.rows) << c.what;
    // The engine's records are as the scan made them.
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i) {
        auto* record = static_cast<CContactChunk*>(engine.GetItem(i));
        EXPECT_EQ(record->number, before[i]);
        // Merged addresses belong to the model's rows. Written into the record, they would still
        // be there at the next refresh and in an export.
        EXPECT_TRUE(record->emails.isEmpty());
    }
}

// One person with two numbers and an e-mail, a deleted record of the same
// name: the table shows two rows, and an export of everything ticked still
// holds every number once.
TEST_F(ModelTest, ExportAfterTheMergeHoldsEveryNumber)
{
    AddPeople({{"Ann", {{"5551001", false}, {"ann@example.org", true}, {"5551002", false}}}});
    engine.AddCarved("Ann Lee", L"5551003");
    ScanContacts(engine, backup);
    // Three scanned values and the carved one. The carved record was added before the scan, yet
    // its row is expected last, and its equal name alone does not merge it into Ann's row.
    ASSERT_EQ(engine.GetItemCount(), 4u);

    QContactModel model;
    model.setRecovery(&engine);
    EXPECT_EQ(Shown(model), (std::vector<ShownRow>{{"Ann Lee", "5551002", {"ann@example.org"}, false},
                                                   {"Ann Lee", "5551003", {}, true}}));
    // setData flips the tick, so one call per row ticks rows that start unticked. 5551001 is no
    // longer visible in the table and reaches the export only because the tick covers merged
    // records too.
    for (int r = 0; r < model.rowCount(); ++r)
        model.setData(model.index(r, 0), Qt::Checked, Qt::CheckStateRole);

    QTemporaryDir dir;
    const std::string path = dir.filePath("contacts.txt").toStdString();
    ASSERT_TRUE(engine.Save(path.c_str(), nullptr));
    const std::string text = ReadFile(path);
    for (const char* number : {"5551001", "5551002", "5551003", "ann@example.org"}) {
        const size_t at = text.find(number);
        EXPECT_NE(at, std::string::npos) << number;
        // If the first search failed, `at + 1` wraps to 0 and this search fails as well, so a
        // missing number is reported once, not twice.
        EXPECT_EQ(text.find(number, at + 1), std::string::npos) << number;
    }
}

// The rows of many random records, against the merge done the slow way:
// each record walks the rows from the first and stops at the first row
// whose value equals its own (a row of its own) or that is its person's
// (merged into it).
TEST_F(ModelTest, MergeMatchesTheRowWalkOnRandomRecords)
{
    using ContactList = ListEngine<CContactChunk, RECOVER_CONTACTS>;
    // Small pools make collisions frequent: three names and two ids give six persons for at most
    // 12 records, and the six values include the empty one and two addresses.
    const char* const names[] = {"Ann", "Bob", "Cy"};
    const char* const ids[] = {"1", "2"};
    const char* const values[] = {"5551001", "5551002", "5552001", "", "a@x.org", "b@x.org"};
    // A fixed seed repeats the same sequence with the same C library, so the round number in a
    // failure message can be reproduced.
    std::srand(7);
    for (int round = 0; round < 300; ++round) {
        ContactList engine;
        const int count = 1 + std::rand() % 12;
        for (int i = 0; i < count; ++i) {
            CContactChunk& c = engine.Add();
            c.name = names[std::rand() % 3];
            c.recordId = ids[std::rand() % 2];
            c.number = values[std::rand() % 6];
        }
        std::vector<ShownRow> walked;
        // Runs parallel to `walked`: the record that opened each row. The pointers are taken after
        // the engine is filled, so no later Add can move what they point to.
        std::vector<const CContactChunk*> firsts;
        for (const CContactChunk& r : engine.m_records) {
            size_t w = 0;
            for (; w < walked.size(); ++w) {
                // Equality is tested before the person, but only within one row; an earlier row of
                // the same person still wins. With rows Ann 5551001 and Bob 5551002, a further
                // 5551002 of the same Ann stops at row 0 and merges, never reaching Bob's equal
                // value.
                if (walked[w].value == r.number)
                    break;
                if (firsts[w]->name == r.name && firsts[w]->recordId == r.recordId)
                    break;
            }
            // The size test must come first, as `walked[w]` does not exist when the walk ran off
            // the end.
            if (w == walked.size() || walked[w].value == r.number) {
                walked.push_back(ShownRow{r.name, r.number, {}, false});
                firsts.push_back(&r);
                continue;
            }
            ShownRow& row = walked[w];
            if (row.value.find('@') != std::string::npos) {
                row.emails.push_back(row.value);
                row.value.clear();
            }
            if (r.number.find('@') != std::string::npos)
                row.emails.push_back(r.number);
            else
                row.value = r.number;
        }
        QContactModel model;
        model.setRecovery(&engine);
        // Has to be an ASSERT: the loop below indexes `firsts` by model row and would run past its
        // end if the row counts differed.
        ASSERT_EQ(Shown(model), walked) << "round " << round;
        // The row's record stays the one that opened it, even when the value shown came from a
        // later record.
        for (int row = 0; row < model.rowCount(); ++row)
            ASSERT_EQ(model.getItemData(row), firsts[static_cast<size_t>(row)]) << "round " << round;
    }
}

// Each contacts refresh appends every row to the shared contact lists, in
// pairs, in row order.
TEST_F(ModelTest, ContactListsGrowWithEveryRefresh)
{
    AddPeople({{"Ann", {{"5551001", false}, {"5551002", false}}}, {"Bob", {{"bob@example.org", true}}}});
    ScanContacts(engine, backup);
    QIAnyUtil* shared = QIAnyUtil::Instance();
    QContactModel model;
    model.setRecovery(&engine);
    // Lists take rows, not records: Ann's merged row gives one pair with the number it shows, and
    // 5551001 does not appear.
    EXPECT_EQ(shared->m_contactNames, (QStringList{"Ann Lee", "Bob Lee"}));
    EXPECT_EQ(shared->m_contactValues, (QStringList{"5551002", "bob@example.org"}));
    model.refresh();
    EXPECT_EQ(shared->m_contactNames.size(), 4);
    EXPECT_EQ(shared->m_contactValues.mid(2), (QStringList{"5551002", "bob@example.org"}));

    // With no records left a refresh appends nothing, but it does not clear what earlier refreshes
    // added either.
    engine.Reset();
    model.refresh();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(shared->m_contactNames.size(), 4);
}

// A tick flips whatever value is passed, ticks every record merged into the
// row, and reports each record it changed, so the engine's counters follow.
TEST_F(ModelTest, TicksFollowTheRowsRecords)
{
    AddPeople({{"Ann", {{"5551001", false}, {"5551002", false}}}, {"Bob", {{"5552001", false}}}});
    ScanContacts(engine, backup);
    QContactModel model;
    model.setRecovery(&engine);
    ASSERT_EQ(model.rowCount(), 2);
    // The counters start from the current ticks and afterwards move only by the signal, so they
    // must be set up before the first setData.
    engine.ResetRef();
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i)
        engine.InitRef(engine.GetItem(i)->checked);
    QSignalSpy spy(&model, &QBaseRecoverModel::itemCehckChange);
    QObject::connect(&model, &QBaseRecoverModel::itemCehckChange,
                     [&](bool check) { engine.MoveRef(check); });

    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(spy.count(), 2);  // both of Ann's records
    EXPECT_EQ(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    // In this test GetRef gives 3 while Ann's records are ticked and Bob's is not, and 2 once all
    // three are ticked.
    EXPECT_EQ(engine.GetRef(), 3);
    // Passing Qt::Unchecked to an unticked row ticks it, because the value is ignored.
    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(engine.GetRef(), 2);
    // Qt::Checked on a ticked row unticks it.
    model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(engine.GetRef(), 3);
    // Other roles and columns change nothing.
    const int emitted = spy.count();
    // The return value does not tell whether anything changed: a valid index gives true even for a
    // column or role that is ignored, and only the invalid index gives false.
    EXPECT_TRUE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(1, 0), QStringLiteral("x"), Qt::EditRole));
    EXPECT_FALSE(model.setData(QModelIndex(), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(spy.count(), emitted);
    EXPECT_EQ(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable, Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
}

TEST_F(ModelTest, DeletedRowsAreRedAndTheDeletedViewKeepsItsOwnStripes)
{
    ChatList chats;
    for (int i = 0; i < 4; ++i) {
        CWhatsappChunk& chat = chats.Add();
        chat.name = "chat " + std::to_string(i);
        chat.address = "8613800000" + std::to_string(i) + "@s.whatsapp.net";
        chat.deleted = i >= 2;
    }
    QWhatsappModel model;
    model.setRecovery(&chats);
    const QColor grey(233, 233, 233);
    // An invalid variant leaves the text colour of live rows to the view.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.data(model.index(2, 1), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::red));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::BackgroundRole).value<QBrush>().color(), grey);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(Qt::white));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), "8613800000" "1@s.whatsapp.net");
    EXPECT_FALSE(model.data(model.index(4, 0)).isValid());
    EXPECT_EQ(model.getItemData(4), nullptr);
    EXPECT_EQ(model.getItemData(-1), nullptr);

    model.setShowOnlyDeleted(true);
    ASSERT_EQ(model.getItemCount(), 2);
    // Row numbers are those of the filtered view: its row 0 is the engine's record 2, the first
    // deleted chat.
    EXPECT_EQ(model.getItemData(0)->name, "chat 2");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), grey);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Account");
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    // A model without an engine must still answer for its rows and headers, since a view may ask
    // before a scan has run.
    QContactModel contacts;
    EXPECT_EQ(contacts.rowCount(), 0);  // no engine
    EXPECT_EQ(contacts.headerData(1, Qt::Horizontal).toString(), "Phone Number");
    EXPECT_EQ(contacts.headerData(5, Qt::Horizontal).toString(), "");
    EXPECT_EQ(contacts.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(0, 20));
}

TEST_F(ModelTest, BothModelsPassTheModelTester)
{
    AddPeople({{"Ann", {{"5551001", false}, {"ann@example.org", true}}}, {"Bob", {{"5552001", false}}}});
    engine.AddCarved("Cy", L"5553001");
    ScanContacts(engine, backup);
    QContactModel contacts;
    // Attached while the model is still empty, so that it also watches the change to a filled
    // table and both filter switches; in Fatal mode the first broken rule aborts the run.
    QAbstractItemModelTester contactTester(&contacts,
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    contacts.setRecovery(&engine);
    contacts.setShowOnlyDeleted(true);
    // Only the carved record counts as deleted.
    EXPECT_EQ(contacts.rowCount(), 1);
    contacts.setShowOnlyDeleted(false);

    ChatList chats;
    chats.Add().address = "a@s.whatsapp.net";
    chats.Add().deleted = true;
    QWhatsappModel chatModel;
    QAbstractItemModelTester chatTester(&chatModel,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
    chatModel.setRecovery(&chats);
    chatModel.refresh();
    EXPECT_EQ(chatModel.rowCount(), 2);
}

struct NamingCase {
    const char* what;
    // Parallel lists: the name at an index belongs to the value at the same index.
    QStringList names, values;
    std::string address, name;  // the chat's address and its name before
    std::string expected;
};

class ChatNaming : public ModelTest, public ::testing::WithParamInterface<NamingCase> {};

// A contact matches when its value is longer than 10 characters and occurs in the address, case
// included. "1380000001" does occur in 861380000001 but has exactly 10. The 11-character
// "61380000001" is found from the second digit on, and Bob wins over Cy's fuller match because he
// stands earlier in the list.
const NamingCase kNamingCases[] = {
    {"a 12-digit number in the address", {"Ann"}, {"861380000001"}, "861380000001@s.whatsapp.net", "", "Ann"},
    {"a value of exactly 10 characters never names", {"Ann"}, {"1380000001"}, "861380000001@s.whatsapp.net", "", ""},
    {"the first matching contact wins", {"Ann", "Bob", "Cy"}, {"999999999999", "61380000001", "861380000001"},
     "861380000001@s.whatsapp.net", "", "Bob"},
    {"a named chat keeps its name", {"Ann"}, {"861380000001"}, "861380000001@s.whatsapp.net", "Zed", "Zed"},
    {"case matters", {"Ann"}, {"ABCDEFGHIJKL"}, "abcdefghijkl@x", "", ""},
    {"an empty list names nothing", {}, {}, "861380000001@s.whatsapp.net", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ChatNaming, ::testing::ValuesIn(kNamingCases));

TEST_P(ChatNaming, UnnamedChatsTakeTheFirstContactInTheirAddress)
{
    const NamingCase& c = GetParam();
    // Once with the lists as given, once behind many contacts that match
    // nothing, so both ways of matching an address are used.
    for (int filler : {0, 5000}) {
        QIAnyUtil* shared = QIAnyUtil::Instance();
        shared->m_contactNames.clear();
        shared->m_contactValues.clear();
        for (int i = 0; i < filler; ++i) {
            shared->m_contactNames.append(QStringLiteral("nobody"));
            // For i = 42 this gives "+0000000000042": long enough to be considered, but the plus
            // sign occurs in none of the addresses, so it cannot match.
            shared->m_contactValues.append(QStringLiteral("+0000000%1").arg(i, 6, 10, QLatin1Char('0')));
        }
        shared->m_contactNames += c.names;
        shared->m_contactValues += c.values;
        ChatList chats;
        CWhatsappChunk& chat = chats.Add();
        chat.address = c.address;
        chat.name = c.name;
        QWhatsappModel model;
        // Naming happens while the rows are built, so the lists have to be complete by now. The
        // name is written into the chat record itself, which the next check reads directly.
        model.setRecovery(&chats);
        EXPECT_EQ(chat.name, c.expected) << c.what << " with " << filler << " others";
        EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(), c.expected);
    }
}

TEST_F(ModelTest, ChatsListedBeforeTheContactsAreNamedWhenTheListsFill)
{
    // The chat table is built while the contact lists are still empty, as
    // when the chat scan ends first.
    ChatList chats;
    // The references taken here are used after further Add calls, so the test relies on the list
    // keeping its elements in place.
    CWhatsappChunk& ann = chats.Add();
    ann.address = "861380000001@s.whatsapp.net";
    CWhatsappChunk& zed = chats.Add();
    zed.address = "861380000002@s.whatsapp.net";
    zed.name = "Zed";
    CWhatsappChunk& bob = chats.Add();
    bob.address = "861380000003@s.whatsapp.net";
    bob.deleted = true;
    CWhatsappChunk& stranger = chats.Add();
    stranger.address = "449999999999@s.whatsapp.net";
    QWhatsappModel model;
    model.setRecovery(&chats);
    EXPECT_EQ(model.nameChats(), 0);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString());

    QIAnyUtil* shared = QIAnyUtil::Instance();
    // Zoe's number fits the second chat, which already has a name and must keep it; hence two
    // chats named below, not three.
    shared->m_contactNames = QStringList{"Ann", "Bob", "Zoe"};
    shared->m_contactValues = QStringList{"861380000001", "861380000003", "861380000002"};
    // The spies start after setRecovery, so the signals of the first build are not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    EXPECT_EQ(model.nameChats(), 2);
    // A reset would invalidate the view's persistent indexes, and with them its selection, so
    // naming must report single cells through dataChanged.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes[0][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(changes[1][0].toModelIndex(), model.index(2, 0));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "Ann");
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "Zed");
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "Bob");
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QString());
    EXPECT_EQ(bob.name, "Bob");  // in the record, where the export reads it
    // Named chats are skipped and the stranger matches nobody, so a repeated call finds nothing to
    // do.
    EXPECT_EQ(model.nameChats(), 0);

    // With only the deleted rows shown, the change names the visible row
    // (the refresh of the switch names it at once: unname it again).
    model.setShowOnlyDeleted(true);
    bob.name.clear();
    changes.clear();
    EXPECT_EQ(model.nameChats(), 1);
    ASSERT_EQ(changes.count(), 1);
    // Bob is record 2 in the engine but row 0 of the deleted view; the signal must carry the
    // view's row or the wrong cell would be repainted.
    EXPECT_EQ(changes[0][0].toModelIndex(), model.index(0, 0));
}
