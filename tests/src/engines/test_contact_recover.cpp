/*
 * Scans fixture address books with the contacts engine and checks the records, the reports to the
 * page and the global contact count. A test first fills a BackupFixture, then closes it and runs
 * the scan, and afterwards reads the engine's items by index. Live rows come first in that list
 * and carved contacts follow them. Tests that need carved contacts use TestContacts, which takes
 * them from its own store. QIAnyUtil::s_contactCount outlives each engine, so it is read right
 * after the scan it belongs to.
 */
#include "tests/src/engines/EngineTestSupport.h"

#include "src/ContactRecover.h"
#include "src/common/QIAnyUtil.h"
#include "src/util/BackupFile.h"
#include "tests/fixture/BackupFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace enginetest;
using fixture::BackupFixture;
using fixture::Database;
using fixture::Text;

namespace {

// Gives null for an index past the end, so the tests assert the item count before they dereference
// the result.
CContactChunk* Record(IRecoverBase& engine, unsigned long long i)
{
    return static_cast<CContactChunk*>(engine.GetItem(i));
}

// The size is passed along with the pointer because photo bytes may contain zeros. A record
// without a photo gives an empty string.
std::string PhotoBytes(const CContactChunk& record)
{
    return record.photo.data ? std::string(static_cast<const char*>(record.photo.data), record.photo.size)
                             : std::string();
}

class ContactRecoverTest : public ::testing::Test {
protected:
    // The tests build the engine before the page, so the application object is made here and does
    // not wait for the page's constructor.
    void SetUp() override { App(); }

    // Runs a scan of the fixture's address book with its images database.
    void Scan(CContactRecover& engine, RecordingPage& page, bool withImages = true)
    {
        // The backup is closed here, so rows have to be added before Scan is called. Without
        // images the engine gets an empty path.
        backup.close();
        engine.SetImageSqlite(withImages ? backup.pathOf(Database::AddressBookImages) : std::string());
        RunScan(engine, backup.pathOf(Database::AddressBook), page);
    }

    BackupFixture backup;
};

} // namespace

TEST_F(ContactRecoverTest, ValuesLoseTheirCallingCodeOnlyWhenInternational)
{
    struct Case {
        const char* value;
        const char* number;
    };
    // "+1 268 555 1234" loses 1268, not just 1, so "5551234" is left: the code is matched across
    // the space. "+44" has nothing after the code and stays whole. In "12+44 20" the plus is not
    // in front, so no code is cut, but the space still goes.
    const Case cases[] = {
        {"+86 138-1234-5678", "13812345678"},
        {"+1 268 555 1234", "5551234"},
        {"+44", "+44"},
        {"0755-8888 1234", "075588881234"},
        {"13812345678", "13812345678"},
        // E-mail addresses and other values stay whole.
        {"john+44news@mail.com", "john+44news@mail.com"},
        {"ab+44cd", "ab+44cd"},
        {"12+44 20", "12+4420"},
    };
    const int64_t person = backup.addPerson(std::string("Ann"), std::string("Lee"));
    for (const Case& c : cases)
        backup.addValue(person, std::string(c.value));

    CContactRecover engine;
    RecordingPage page(&engine);
    Scan(engine, page);

    // The values belong to one person and are listed in the order they were added, which lets
    // record i be checked against case i.
    ASSERT_EQ(engine.GetItemCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CContactChunk& record = *Record(engine, i);
        EXPECT_EQ(record.matchNumber, cases[i].number) << cases[i].value;
        EXPECT_EQ(record.number, cases[i].number) << cases[i].value;
    }
}

TEST_F(ContactRecoverTest, NamesFromFirstAndLast)
{
    struct Case {
        Text first;
        Text last;
        const char* name;
    };
    // A null last name adds nothing, but an empty one still brings the separating space, hence
    // "Ann " with a space at the end. An empty first name brings no space.
    const Case cases[] = {
        {std::string("Ann"), std::string("Lee"), "Ann Lee"},
        {std::nullopt, std::string("Lee"), "Lee"},
        {std::string("Ann"), std::nullopt, "Ann"},
        {std::nullopt, std::nullopt, ""},
        {std::string("Ann"), std::string(""), "Ann "},
        {std::string(""), std::string("Lee"), "Lee"},
    };
    // These people share one number and are still all listed: the check for repeated numbers that
    // drops carved contacts does not apply to live rows.
    for (const Case& c : cases)
        backup.addValue(backup.addPerson(c.first, c.last), std::string("+8613800000000"));

    CContactRecover engine;
    RecordingPage page(&engine);
    Scan(engine, page);

    ASSERT_EQ(engine.GetItemCount(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Record(engine, i)->name, cases[i].name) << i;
}

TEST_F(ContactRecoverTest, TypeLabels)
{
    CContactRecover engine;
    // The label has to match exactly: "1 " with a trailing space is "Undefined", and so is "10",
    // though it starts with a known digit.
    const std::pair<std::string, std::string> cases[] = {
        {"1", "Moblie"}, {"2", "iPhone"}, {"3", "Home"}, {"4", "Office"}, {"5", "Primary"},
        {"6", "Home Fax"}, {"7", "Office Fax"}, {"8", "BBQ"}, {"9", "Others"},
        {"10", "Undefined"}, {"0", "Undefined"}, {"", "Undefined"}, {"1 ", "Undefined"}};
    for (const auto& c : cases) {
        std::string label = c.first;
        EXPECT_EQ(engine.ExplainGenre(label), c.second) << c.first;
    }

    const int64_t person = backup.addPerson(std::string("Ann"), std::nullopt);
    backup.addValue(person, std::string("+8613800000001"), std::string("8"));
    // A null label leaves the type empty, whereas an empty string passed to ExplainGenre gives
    // "Undefined".
    backup.addValue(person, std::string("+8613800000002"), std::nullopt);
    RecordingPage page(&engine);
    Scan(engine, page);
    ASSERT_EQ(engine.GetItemCount(), 2u);
    EXPECT_EQ(Record(engine, 0)->typeLabel, "BBQ");
    EXPECT_EQ(Record(engine, 1)->typeLabel, "");
}

TEST_F(ContactRecoverTest, RecordsAreReportedOneByOneWithTheirPhoto)
{
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    const int64_t bob = backup.addPerson(std::string("Bob"), std::nullopt);
    backup.addValue(ann, std::string("+8613800000001"));
    backup.addValue(ann, std::string("ann@mail.com"), std::string("4"), 4);
    backup.addValue(bob, std::string("+8613800000002"));
    // Ann has two photos and the one added last is expected. Bob has a photo row with null data,
    // which has to look the same as no photo: null pointer and size 0.
    backup.addPhoto(ann, std::string("first"));
    backup.addPhoto(ann, std::string("second"));
    backup.addPhoto(bob, std::nullopt);

    CContactRecover engine;
    RecordingPage page(&engine);
    Scan(engine, page);

    // Indexes start at 0 while the total is the full count, so the last of three reports is 2/3.
    // The comparison also shows that a normal scan sends no size, error or refresh event.
    EXPECT_EQ(page.m_events,
              (std::vector<std::string>{"begin", "receive 0/3", "receive 1/3", "receive 2/3", "end"}));
    EXPECT_FALSE(page.m_offGuiThread);
    EXPECT_FALSE(page.m_wrongType);
    ASSERT_EQ(engine.GetItemCount(), 3u);
    EXPECT_EQ(QIAnyUtil::s_contactCount, 3);
    const CContactChunk& first = *Record(engine, 0);
    const CContactChunk& second = *Record(engine, 1);
    // The page receives the address of the record the engine lists, not of a copy.
    EXPECT_EQ(page.m_chunks.at(0), &first);
    EXPECT_EQ(first.owner, &engine);
    EXPECT_FALSE(first.deleted);
    EXPECT_EQ(first.recordId, std::to_string(ann));
    EXPECT_EQ(second.recordId, std::to_string(ann));
    EXPECT_EQ(second.name, "Ann Lee");
    EXPECT_EQ(PhotoBytes(first), "second");
    // Ann's two rows point to the same photo bytes, so a person with many numbers does not hold
    // the photo many times.
    EXPECT_EQ(first.photo.data, second.photo.data);
    EXPECT_EQ(Record(engine, 2)->photo.data, nullptr);
    EXPECT_EQ(Record(engine, 2)->photo.size, 0u);
    EXPECT_EQ(engine.GetItem(3), nullptr);
    EXPECT_EQ(engine.CalcCount(backup.pathOf(Database::AddressBook).c_str()), 3u);

    // A copy shares the bytes; dropping it leaves them readable.
    {
        CContactChunk copy = first;
        EXPECT_EQ(copy.photo.data, first.photo.data);
    }
    EXPECT_EQ(PhotoBytes(first), "second");
}

// Without an images database, or with one that cannot serve the photo query,
// the contacts are still listed, only without photos.
TEST_F(ContactRecoverTest, ContactsWithoutUsablePhotos)
{
    struct Case {
        const char* what;
        bool withImages;
        void (*make)(BackupFixture&, int64_t person);
    };
    // The first case does add a photo, so a null photo there shows that the images database was
    // not used. The "no crop_width" case creates the images database anew without that column and
    // then adds a photo to it, so the query fails although a photo row exists.
    const Case cases[] = {
        {"no images path", false, [](BackupFixture& b, int64_t p) { b.addPhoto(p, std::string("x")); }},
        {"missing images file", true, [](BackupFixture& b, int64_t) {
             b.removeFile(fixture::kAddressBookImagesName);
         }},
        {"no ABFullSizeImage", true, [](BackupFixture& b, int64_t) {
             b.exec(Database::AddressBookImages, "drop table ABFullSizeImage");
         }},
        {"no crop_width", true, [](BackupFixture& b, int64_t p) {
             b.createDatabase(Database::AddressBookImages, false);
             b.addPhoto(p, std::string("x"));
         }},
        {"random bytes", true, [](BackupFixture& b, int64_t) {
             b.writeRawFile(fixture::kAddressBookImagesName, std::string(4096, '\x5a'));
         }},
    };
    for (const Case& c : cases) {
        // Each case damages its own backup, so a dropped table or removed file does not carry over
        // to the next one.
        BackupFixture store;
        const int64_t person = store.addPerson(std::string("Ann"), std::nullopt);
        store.addValue(person, std::string("+8613800000001"));
        c.make(store, person);
        store.close();

        CContactRecover engine;
        RecordingPage page(&engine);
        engine.SetImageSqlite(c.withImages ? store.pathOf(Database::AddressBookImages) : std::string());
        RunScan(engine, store.pathOf(Database::AddressBook), page);
        ASSERT_EQ(engine.GetItemCount(), 1u) << c.what;
        EXPECT_EQ(Record(engine, 0)->photo.data, nullptr) << c.what;
        EXPECT_EQ(QIAnyUtil::s_contactCount, 1) << c.what;
        if (std::string(c.what) == "missing images file") {
            EXPECT_EQ(ResolveBackupFile(store.folder(), fixture::kAddressBookImagesName), "");
        }
    }
}

TEST_F(ContactRecoverTest, CarvedNumbers)
{
    struct Case {
        const wchar_t* number;
        const char* expected;
    };
    // Carved numbers follow other rules than live values. Dashes go but spaces stay, so "+86
    // 138-1234-5678" keeps the space after its code. In "+1-268-555-1234" the code ends at the
    // first dash, so just the 1 is cut and "2685551234" is left, where the live form with spaces
    // gives "5551234". A null number becomes an empty string.
    const Case cases[] = {
        {L"+86-138-1234-5678", "13812345678"},
        {L"+86 138-1234-5678", " 13812345678"},
        {L"+1-268-555-1234", "2685551234"},
        {L"0755-1234", "07551234"},
        {L"12+4420", "12+4420"},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        // The casts are needed because the carved record holds non-const pointers. Its id of 7
        // does not reach the result: recordId stays empty for a carved contact.
        ContactInfo info{const_cast<char*>("Ann"), const_cast<wchar_t*>(c.number), nullptr, 7};
        const CContactChunk record = QContactAdapter::Info2Chunk(&info);
        EXPECT_TRUE(record.deleted);
        EXPECT_EQ(record.name, "Ann");
        EXPECT_EQ(record.matchNumber, c.expected);
        EXPECT_EQ(record.number, c.expected);
        EXPECT_EQ(record.typeLabel, "Moblie");
        EXPECT_EQ(record.recordId, "");
    }
    // A null record gives a default chunk that is neither deleted nor labelled, which sets it
    // apart from a real carved contact.
    const CContactChunk none = QContactAdapter::Info2Chunk(nullptr);
    EXPECT_FALSE(none.deleted);
    EXPECT_EQ(none.typeLabel, "");
}

TEST_F(ContactRecoverTest, CarvedContactsJoinUnlessRepeated)
{
    const int64_t ann = backup.addPerson(std::string("Ann"), std::nullopt);
    backup.addValue(ann, std::string("+8613812345678"));

    TestContacts engine;
    // Numbers are compared after the calling code and dashes are removed. That is why
    // "+86-138-1234-5678" repeats Ann's "+8613812345678", and "13900000000" repeats Bob's number
    // although it has no code.
    CarvedStore& carved = engine.m_carved;
    carved.AddContact("Ann old", L"+86-138-1234-5678");  // same number as the live row: dropped
    carved.AddNullContact();                              // skipped
    carved.AddContact("Bob", L"+86-139-0000-0000");       // new
    carved.AddContact("Bob again", L"13900000000");       // same as Bob's: dropped
    carved.AddContact("Short", L"12");                    // two bytes, list not empty: dropped
    carved.AddContact("No number", nullptr);              // empty number: dropped
    carved.AddContact("Cid", L"+44 20 7946 0000");        // new, keeps its spaces

    RecordingPage page(&engine);
    Scan(engine, page);

    ASSERT_EQ(engine.GetItemCount(), 3u);
    // The count takes in the carved contacts that were kept: one live row and two carved ones.
    EXPECT_EQ(QIAnyUtil::s_contactCount, 3);
    EXPECT_FALSE(Record(engine, 0)->deleted);
    EXPECT_TRUE(Record(engine, 1)->deleted);
    EXPECT_EQ(Record(engine, 1)->name, "Bob");
    EXPECT_EQ(Record(engine, 1)->owner, &engine);
    EXPECT_EQ(Record(engine, 2)->matchNumber, " 20 7946 0000");
    // One live row: the total is 1, so the second carved contact (index 2)
    // is not reported, though it is listed.
    EXPECT_EQ(page.m_events,
              (std::vector<std::string>{"begin", "receive 0/1", "receive 1/1", "end"}));
}

TEST_F(ContactRecoverTest, CarvedContactWithShortNumberInEmptyList)
{
    // The address book has its tables but no rows, so the list is empty when the first carved
    // contact arrives. "12" is accepted then; the second "12" meets a list with one entry and is
    // dropped. In the test above the same number is refused at once.
    backup.createDatabase(Database::AddressBook);
    TestContacts engine;
    engine.m_carved.AddContact("Short", L"12");
    engine.m_carved.AddContact("Short too", L"12");
    RecordingPage page(&engine);
    Scan(engine, page);
    ASSERT_EQ(engine.GetItemCount(), 1u);
    EXPECT_EQ(Record(engine, 0)->name, "Short");
}

TEST_F(ContactRecoverTest, StopBeforeFirstRow)
{
    // A live row and a carved contact both exist, so an empty result can only come from the stop.
    backup.addValue(backup.addPerson(std::string("Ann"), std::nullopt), std::string("+8613800000001"));
    backup.close();
    TestContacts engine;
    engine.m_carved.AddContact("Bob", L"+86-139-0000-0000");
    engine.SetImageSqlite(backup.pathOf(Database::AddressBookImages));
    RecordingPage page(&engine);
    RunStoppedScan(engine, engine.m_holdForStop, backup.pathOf(Database::AddressBook), page);

    // A stopped scan takes in no carved contacts either and does not count as parsed. The page
    // still gets its "end", so it can finish its work.
    EXPECT_EQ(engine.GetItemCount(), 0u);
    EXPECT_FALSE(engine.IsParsed());
    EXPECT_EQ(QIAnyUtil::s_contactCount, 0);
    EXPECT_EQ(page.m_events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(ContactRecoverTest, SerialWritesTickedRecords)
{
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    backup.addValue(ann, std::string("+8613812345678"), std::string("2"));
    backup.addValue(ann, std::string("+8613800000000"), std::string("3"));

    CContactRecover engine;
    RecordingPage page(&engine);
    Scan(engine, page);
    ASSERT_EQ(engine.GetItemCount(), 2u);

    // Records start unticked, so the first pass writes the outer item and nothing inside it.
    RecordingSerial none;
    engine.Serial(&none);
    EXPECT_EQ(none.m_calls, (std::vector<std::string>{"begin Contacts -1", "end"}));

    Record(engine, 1)->checked = true;
    RecordingSerial writer;
    engine.Serial(&writer);
    // Just the second record is ticked. Its item is nested in "Contacts", which is why two "end"
    // lines follow each other. The properties are compared in the order they are written.
    EXPECT_EQ(writer.m_calls,
              (std::vector<std::string>{"begin Contacts -1", "begin Item -1", "id=" + std::to_string(ann),
                                        "Name=Ann Lee", "PhoneNumber=13800000000", "Type=Home", "end",
                                        "end"}));
    // Nothing is compared here: the call has to return without using the null writer.
    engine.Serial(nullptr);
}

TEST_F(ContactRecoverTest, UnreadableAddressBooks)
{
    struct Case {
        const char* what;
        void (*make)(BackupFixture&);
    };
    const Case cases[] = {
        {"missing", [](BackupFixture& b) { b.removeFile(fixture::kAddressBookName); }},
        {"no tables", [](BackupFixture& b) { b.exec(Database::AddressBook, "drop table ABMultiValue"); }},
        {"random bytes", [](BackupFixture& b) {
             // The bytes are computed from the index, so each run gets the same file. Byte 0 is 0,
             // while an SQLite file starts with the letter "S", so this cannot be opened as a
             // database.
             std::string bytes(8192, '\0');
             for (size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
             b.writeRawFile(fixture::kAddressBookName, bytes);
         }},
    };
    for (const Case& c : cases) {
        BackupFixture store;
        store.addValue(store.addPerson(std::string("Ann"), std::nullopt), std::string("+8613800000001"));
        c.make(store);
        store.close();

        TestContacts engine;
        // A carved contact is on offer in each case, so the zero counts show that an address book
        // that cannot be read also keeps carved contacts out of the list.
        engine.m_carved.AddContact("Bob", L"+86-139-0000-0000");
        RecordingPage page(&engine);
        RunScan(engine, store.pathOf(Database::AddressBook), page);
        EXPECT_EQ(engine.GetItemCount(), 0u) << c.what;
        EXPECT_EQ(QIAnyUtil::s_contactCount, 0) << c.what;
        // The failure is not reported as an error: the page sees an ordinary scan without records.
        EXPECT_EQ(page.m_events, (std::vector<std::string>{"begin", "end"})) << c.what;
        EXPECT_EQ(engine.CalcCount(store.pathOf(Database::AddressBook).c_str()), 0u) << c.what;
        if (std::string(c.what) == "missing") {
            EXPECT_EQ(ResolveBackupFile(store.folder(), fixture::kAddressBookName), "");
        }
    }
}

TEST_F(ContactRecoverTest, ResetAndScanWithoutAdapter)
{
    backup.addValue(backup.addPerson(std::string("Ann"), std::nullopt), std::string("+8613800000001"));
    // The photo is stored for person 1, so Ann has to be the first person in a new backup.
    backup.addPhoto(1, std::string("photo"));
    CContactRecover engine;
    RecordingPage page(&engine);
    Scan(engine, page);
    ASSERT_EQ(engine.GetItemCount(), 1u);
    // Reset drops the records and also the parsed state, so the engine looks as it did before its
    // first scan.
    engine.Reset();
    EXPECT_EQ(engine.GetItemCount(), 0u);
    EXPECT_FALSE(engine.IsParsed());

    // A worker started without Parse has no adapter: it only sets the count.
    QIAnyUtil::s_contactCount = -1;
    // No scan can leave a count of -1, so the 0 read after the join must have been written by this
    // worker.
    engine.start();
    engine.join();
    EXPECT_EQ(QIAnyUtil::s_contactCount, 0);
    EXPECT_EQ(engine.GetItemCount(), 0u);
}
