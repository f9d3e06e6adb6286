/*
 * Runs the WhatsApp scan against small stores built for the test and checks the chats it leaves,
 * the reports the page gets and the XML-like calls made on export. A typical test adds sessions
 * and messages, closes the backup, wraps an engine in a recording page, runs the scan and only
 * then reads the chats. Live chats come from SQL rows; deleted ones come from records that a test
 * puts into the engine's carved store before the scan. Two tests work one level lower and compare
 * the engine's row stream with plain SQLite output, because chat order and message order follow
 * from row order.
 */
#include "tests/src/engines/EngineTestSupport.h"

#include "src/util/BackupDatabase.h"
#include "src/common/QIAnyUtil.h"
#include "src/WhatsappRecover.h"
#include "src/util/BackupFile.h"
#include "tests/fixture/BackupFixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <iterator>
#include <string>
#include <vector>

using namespace enginetest;
using fixture::BackupFixture;
using fixture::Database;
using fixture::Message;

namespace {

// Reference text, used both as the expected string and as a query to run. A message joins each
// session whose contact is its sender or its receiver, so one message can give several rows, and a
// message whose addresses match no session gives none. The left join keeps messages without media,
// with a NULL path, and repeats a message for each media item it has. Only Z_PK is sorted, so rows
// of one message come in whatever order the query plan yields.
const char kVerbatimQuery[] =
    "select ZWAMESSAGE.[Z_PK], ZMEDIALOCALPATH as path, ZISFROMME as flags,ZMESSAGETYPE as type, "
    "strftime('%m-%d-%Y %H:%M:%S',datetime(substr(ZSTANZAID, 1, 10),'unixepoch','localtime')) as "
    "datetime, ZLASTMESSAGEDATE, ZCONTACTJID as address, ZPARTNERNAME as name, ZTEXT as text from "
    "ZWAMESSAGE, ZWACHATSESSION on (ZWAMESSAGE.ZFROMJID = ZWACHATSESSION.ZCONTACTJID or "
    "ZWAMESSAGE.ZTOJID = ZWACHATSESSION.ZCONTACTJID) left join ZWAMEDIAITEM on "
    "ZWAMEDIAITEM.[ZMESSAGE] = ZWAMESSAGE.[Z_PK] order by ZWAMESSAGE.[Z_PK]";

// The three addresses differ in the last digit before the "@", so they sort as Ann, Bob, Cid. The
// test with an indexed session table depends on that order.
const std::string kAnn = "8613800000001@s.whatsapp.net";
const std::string kBob = "8613800000002@s.whatsapp.net";
const std::string kCid = "8613800000003@s.whatsapp.net";

// The cast is unchecked and GetItem gives nullptr past the end, so the tests assert the item count
// before they dereference the result.
CWhatsappChunk* Chat(IRecoverBase& engine, unsigned long long i)
{
    return static_cast<CWhatsappChunk*>(engine.GetItem(i));
}

// Keeps the order of the message list, so a comparison with the result checks order as well as
// content.
std::vector<std::string> Texts(const CWhatsappChunk& chat)
{
    std::vector<std::string> texts;
    for (const CMessageContext& m : chat.messages)
        texts.push_back(m.text);
    return texts;
}

// Rows of a query as text lines, NULL shown as "<null>".
int CollectRow(void* out, int columns, char** values, char**)
{
    // Each value is followed by "|", the last one too, so an empty column still shows: "a" and ""
    // give "a||". The "<null>" marker keeps NULL apart from an empty string.
    std::string line;
    for (int i = 0; i < columns; ++i)
        line += std::string(values[i] ? values[i] : "<null>") + "|";
    static_cast<std::vector<std::string>*>(out)->push_back(line);
    // Any other value would make sqlite3_exec stop and return SQLITE_ABORT.
    return 0;
}

// GoogleTest builds a new fixture object for each test, so rows added to the backup in one test do
// not reach the next.
class WhatsappRecoverTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // The tests close the backup before they pass this path on, so that the engine opens a
    // finished file.
    std::string Store() { return backup.pathOf(Database::ChatStore); }

    BackupFixture backup;
};

} // namespace

// Five rows are read and four make a message, which gives four reports. "hello" opens Ann's chat
// at 0; "hi Ann" extends a known chat and is reported without a chunk, with the number of chats so
// far, 1; "from Bob" opens the chat at 1; the photo extends Ann's chat and is reported without a
// chunk at 2. The total of 2 is the number of sessions.
TEST_F(WhatsappRecoverTest, GroupsRowsByAddressAndReportsEachChatOnce)
{
    backup.addChatSession(kAnn, std::string("Ann"));
    backup.addChatSession(kBob, std::string("Bob"));
    backup.addMessage(Message::Received(kAnn, std::string("hello"), 1420113600));
    backup.addMessage(Message::Sent(kAnn, std::string("hi Ann"), 1420113660));
    backup.addMessage(Message::Received(kBob, std::string("from Bob"), 1420113720));
    // A row without text is still a message if it has a media path: the path then stands in for
    // the text.
    const int64_t photo = backup.addMessage(Message::Received(kAnn, std::nullopt, 1420113780));
    backup.addMediaItem(photo, std::string("Media/a.jpg"));
    // Neither text nor media path: makes no message and no report.
    backup.addMessage(Message::Received(kBob, std::nullopt, 1420113840));
    backup.close();

    CWhatsappRecover engine;
    RecordingPage page(&engine);
    RunScan(engine, Store(), page);

    EXPECT_EQ(page.m_events, (std::vector<std::string>{
                                 "begin", "receive 0/2", "receive 1/2 null", "receive 1/2",
                                 "receive 2/2 null", "refresh", "end"}));
    EXPECT_FALSE(page.m_offGuiThread);
    EXPECT_FALSE(page.m_wrongType);
    ASSERT_EQ(engine.GetItemCount(), 2u);
    // The count is static and outlives the engine, so it shows the result of the latest scan in
    // the process.
    EXPECT_EQ(QIAnyUtil::s_whatsappCount, 2);
    EXPECT_TRUE(engine.IsParsed());

    const CWhatsappChunk& ann = *Chat(engine, 0);
    // The page must get the very chunk that the engine lists, not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(page.m_chunks.at(0), &ann);
    EXPECT_EQ(ann.owner, &engine);
    EXPECT_FALSE(ann.deleted);
    EXPECT_EQ(ann.index, 0u);
    EXPECT_EQ(ann.name, "Ann");
    EXPECT_EQ(ann.address, kAnn);
    // The chat takes its media path from its first row, "hello", which has none. The photo that
    // comes later adds a message but leaves this field alone.
    EXPECT_EQ(ann.mediaPath, "");
    EXPECT_EQ(Texts(ann), (std::vector<std::string>{"hello", "hi Ann", "Media/a.jpg"}));
    const CMessageContext& first = ann.messages.front();
    // 1420113600 is noon UTC on 1 January 2015. The query formats dates in local time, so this
    // text is right only when the process runs with UTC as its time zone.
    EXPECT_EQ(first.datetime, "01-01-2015 12:00:00");
    EXPECT_EQ(first.showText, "hello");
    EXPECT_EQ(first.direction, "Received");
    EXPECT_EQ(first.msgType, "0");
    EXPECT_EQ(std::next(ann.messages.begin())->direction, "Sent");
    EXPECT_EQ(ann.messages.back().showText, "Media/a.jpg");

    const CWhatsappChunk& bob = *Chat(engine, 1);
    EXPECT_EQ(bob.index, 1u);
    EXPECT_EQ(Texts(bob), (std::vector<std::string>{"from Bob"}));
    EXPECT_EQ(engine.GetItem(2), nullptr);
}

// The session has no name and its first row has media but no text, the reverse of the first test:
// here the chat's own media path is filled, and the same path also becomes the first message's
// text.
TEST_F(WhatsappRecoverTest, FirstRowGivesNameAndMediaPathNullColumnsStayEmpty)
{
    backup.addChatSession(kAnn, std::nullopt);
    const int64_t first = backup.addMessage(Message::Received(kAnn, std::nullopt, 1420113600));
    backup.addMediaItem(first, std::string("Media/first.jpg"));
    backup.addMessage(Message::Received(kAnn, std::string("later"), 1420113660));
    // Done in SQL after the insert, because the column has to be a real NULL and not the flag that
    // Received stores.
    backup.exec(Database::ChatStore, "update ZWAMESSAGE set ZISFROMME = NULL where Z_PK = " +
                                         std::to_string(first));
    backup.close();

    CWhatsappRecover engine;
    RecordingPage page(&engine);
    RunScan(engine, Store(), page);

    ASSERT_EQ(engine.GetItemCount(), 1u);
    const CWhatsappChunk& chat = *Chat(engine, 0);
    EXPECT_EQ(chat.name, "");
    EXPECT_EQ(chat.mediaPath, "Media/first.jpg");
    EXPECT_EQ(chat.messages.front().text, "Media/first.jpg");
    // A NULL flag leaves the direction empty, while ExplainFlag turns an empty string into
    // "Unknown". The two cases must stay apart.
    EXPECT_EQ(chat.messages.front().direction, "");
}

// The whole string has to match: "10" begins with "1" and is still "Unknown", and so is the empty
// string.
TEST_F(WhatsappRecoverTest, ExplainFlag)
{
    CWhatsappRecover engine;
    const std::pair<std::string, std::string> cases[] = {
        {"1", "Sent"}, {"0", "Received"}, {"2", "Unknown"}, {"", "Unknown"}, {"10", "Unknown"}};
    for (const auto& c : cases) {
        // A local copy is passed, so the last check can show that the call leaves its argument
        // unchanged.
        std::string flag = c.first;
        EXPECT_EQ(engine.ExplainFlag(flag), c.second) << c.first;
        EXPECT_EQ(flag, c.first);
    }
}

// The stanza id dates a message only in its old form, ten digits and a
// "-"; every other id (today's hexadecimal ones, also those that begin with
// ten digits by chance) and a missing one take ZMESSAGEDATE. A store
// without that column reads the first ten characters of every id.
TEST_F(WhatsappRecoverTest, DateFromStanzaIdOrMessageDate)
{
    struct Case {
        fixture::Text stanza;
        int64_t unixTime;          // ZMESSAGEDATE, as Unix time
        const char* withColumn;    // the date on a store with ZMESSAGEDATE
        const char* withoutColumn; // the date on a store without it
    };
    // Three rows show the rule. "1400000000ABCDEF" lacks the "-" after ten digits, so it takes
    // 1500000000 (July 2017), but without the column its first ten characters give May 2014.
    // "140000000-7" has only nine digits; without the column "140000000-" is no number, SQLite
    // yields NULL and the date stays empty. "12345" is read there as 12345 seconds after the
    // epoch, which is 03:25:45 on 1 January 1970.
    const Case cases[] = {
        {std::string("1400000000-7"), 1500000000, "05-13-2014 16:53:20", "05-13-2014 16:53:20"},
        {std::string("1420113600-17"), 1500000000, "01-01-2015 12:00:00", "01-01-2015 12:00:00"},
        {std::string("1400000000ABCDEF"), 1500000000, "07-14-2017 02:40:00", "05-13-2014 16:53:20"},
        {std::string("1111222233334444AAAA"), 1600000000, "09-13-2020 12:26:40", "03-19-2005 08:50:33"},
        {std::string("1400000000"), 1500000000, "07-14-2017 02:40:00", "05-13-2014 16:53:20"},
        {std::string("3EB0C767D1D0A5F25B41"), 1500000000, "07-14-2017 02:40:00", ""},
        {std::string("987654321ABCDEF0"), 1500000000, "07-14-2017 02:40:00", ""},
        {std::string("140000000-7"), 1500000000, "07-14-2017 02:40:00", ""},
        {std::string("12345"), 1420113600, "01-01-2015 12:00:00", "01-01-1970 03:25:45"},
        {std::nullopt, 1500000000, "07-14-2017 02:40:00", ""},
    };
    for (bool column : {true, false}) {
        BackupFixture store;
        store.addChatSession(kAnn, std::string("Ann"));
        for (const Case& c : cases) {
            Message m = Message::Received(kAnn, std::string("text"), c.unixTime);
            m.stanzaId = c.stanza;
            const int64_t pk = store.addMessage(m);
            // The stored id is set to NULL directly, so the case does not depend on what
            // addMessage writes when the stanza id is left out.
            if (!c.stanza)
                store.exec(Database::ChatStore,
                           "update ZWAMESSAGE set ZSTANZAID = NULL where Z_PK = " + std::to_string(pk));
        }
        // The column goes only after the rows are in, so both stores are filled by the same steps.
        if (!column)
            store.exec(Database::ChatStore, "alter table ZWAMESSAGE drop column ZMESSAGEDATE");
        store.close();

        CWhatsappRecover engine;
        RecordingPage page(&engine);
        RunScan(engine, store.pathOf(Database::ChatStore), page);

        ASSERT_EQ(engine.GetItemCount(), 1u) << column;
        std::vector<std::string> dates;
        for (const CMessageContext& m : Chat(engine, 0)->messages)
            dates.push_back(m.datetime);
        // Dates are matched to cases by position, so the sizes must agree before the loop. They do
        // because the rows come in Z_PK order and live messages are not checked for repeats: the
        // ten texts are equal, and without the column three of the dates are equal too.
        ASSERT_EQ(dates.size(), std::size(cases)) << column;
        for (size_t i = 0; i < dates.size(); ++i)
            EXPECT_EQ(dates[i], column ? cases[i].withColumn : cases[i].withoutColumn)
                << (cases[i].stanza ? *cases[i].stanza : "NULL") << (column ? "" : " without ZMESSAGEDATE");
    }
}

// With both flags false the query must equal the reference character for character, so even a
// change in spacing fails here.
TEST_F(WhatsappRecoverTest, QueryTextKeepsTheStoreRule)
{
    EXPECT_EQ(CWhatsappRecover::MessageQuery(false, false), kVerbatimQuery);
}

// The scan reads the sessions from an indexed private copy. On a store with
// only primary keys the rows must be exactly those of the query text run on
// the store itself, ties (a session listed twice, two media items of one
// message and, in the first store, messages in two sessions) in the same
// order.
TEST_F(WhatsappRecoverTest, IndexedSessionCopyGivesTheStoreRows)
{
    // The second pass gives each message a single matching address. Ties then come only from the
    // session listed twice and from the two media items.
    for (bool twoSessionMessages : {true, false}) {
        BackupFixture store;
        store.addChatSession(kCid, std::string("Cid"));
        store.addChatSession(kAnn, std::string("Ann"));
        store.addChatSession(kBob, std::string("Bob"));
        store.addChatSession(kAnn, std::string("Ann again"));
        // A NULL contact equals no address in SQL, so this session must add no row in either
        // query.
        store.addChatSession(std::nullopt, std::string("nobody"));
        Message both = Message::Received(kBob, std::string("to two sessions"), 1420113600);
        if (twoSessionMessages)
            both.toJid = kAnn;
        store.addMessage(both);
        Message other = Message::Received(kCid, std::string("reverse"), 1420113610);
        if (twoSessionMessages)
            other.toJid = kBob;
        store.addMessage(other);
        const int64_t media = store.addMessage(Message::Sent(kAnn, std::nullopt, 1420113620));
        store.addMediaItem(media, std::string("Media/2.jpg"));
        store.addMediaItem(media, std::string("Media/1.jpg"));
        store.addMessage(Message::Received("nobody@s.whatsapp.net", std::string("orphan"), 1420113630));
        store.close();
        const std::string path = store.pathOf(Database::ChatStore);

        sqlite3* db = OpenBackupDatabase(path);
        ASSERT_NE(db, nullptr);
        std::vector<std::string> verbatim, engineRows;
        ASSERT_EQ(sqlite3_exec(db, kVerbatimQuery, CollectRow, &verbatim, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // A new connection, so the engine's run starts without anything left over from the
        // reference run.
        db = OpenBackupDatabase(path);
        ASSERT_EQ(CWhatsappRecover::ExecMessageQuery(db, CollectRow, &engineRows, nullptr), SQLITE_OK);
        // The run went through the indexed copy.
        std::vector<std::string> plan;
        // The plan has to be asked for on this same connection and after ExecMessageQuery: that
        // call makes the copy with the index, and the store file itself has no such index.
        const std::string explain = "explain query plan " + CWhatsappRecover::MessageQuery(true, false);
        ASSERT_EQ(sqlite3_exec(db, explain.c_str(), CollectRow, &plan, nullptr), SQLITE_OK);
        bool indexed = false;
        for (const std::string& line : plan)
            indexed = indexed || line.find("USING INDEX rr_session_contact") != std::string::npos;
        EXPECT_TRUE(indexed);
        sqlite3_close(db);

        // With two-session messages, the first matches Bob and both Ann sessions (3 rows), the
        // second Cid and Bob (2), and the media message both Ann sessions times two items (4), 9
        // in all. Otherwise it is 1 + 1 + 4 = 6. The orphan gives none. The fixed count also keeps
        // two empty results from passing as equal.
        EXPECT_EQ(verbatim.size(), twoSessionMessages ? 9u : 6u);
        EXPECT_EQ(engineRows, verbatim) << twoSessionMessages;
    }
}

// A store with its own index on the session address answers the query in
// that index's order: the sessions of one message come by address, not in
// stored order. The scan gives the rows the store itself gives.
TEST_F(WhatsappRecoverTest, StoreWithItsOwnSessionIndexKeepsItsRowOrder)
{
    // Stored order is Cid, Bob, Ann and address order is Ann, Bob, Cid, so the result shows which
    // of the two was used.
    backup.addChatSession(kCid, std::string("Cid"));
    backup.addChatSession(kBob, std::string("Bob"));
    backup.addChatSession(kAnn, std::string("Ann"));
    Message both = Message::Received(kCid, std::string("to two sessions"), 1420113600);
    both.toJid = kAnn;
    backup.addMessage(both);
    const int64_t media = backup.addMessage(Message::Sent(kBob, std::nullopt, 1420113620));
    backup.addMediaItem(media, std::string("Media/2.jpg"));
    backup.addMediaItem(media, std::string("Media/1.jpg"));
    backup.exec(Database::ChatStore, "create index session_contact on ZWACHATSESSION(ZCONTACTJID)");
    backup.close();

    std::vector<std::string> verbatim, engineRows;
    sqlite3* db = OpenBackupDatabase(Store());
    ASSERT_NE(db, nullptr);
    // Here the expected rows come from the query run on the bare store, before any
    // ExecMessageQuery on that connection, so they carry the order of the store's own index.
    const std::string query = CWhatsappRecover::MessageQuery(true, false);
    ASSERT_EQ(sqlite3_exec(db, query.c_str(), CollectRow, &verbatim, nullptr), SQLITE_OK);
    sqlite3_close(db);
    db = OpenBackupDatabase(Store());
    ASSERT_EQ(CWhatsappRecover::ExecMessageQuery(db, CollectRow, &engineRows, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The message from Cid to Ann matches two sessions, and the message to Bob gives one row for
    // each of its two media items.
    ASSERT_EQ(verbatim.size(), 4u);
    EXPECT_EQ(engineRows, verbatim);

    // The chats come in the order of those rows: Ann's session is met first.
    CWhatsappRecover engine;
    RecordingPage page(&engine);
    RunScan(engine, Store(), page);
    ASSERT_EQ(engine.GetItemCount(), 3u);
    EXPECT_EQ(Chat(engine, 0)->address, kAnn);
    EXPECT_EQ(Chat(engine, 1)->address, kCid);
}

// Carved records are merged after the live rows and grouped by address among themselves. An
// address that already has a live chat still gets a second, deleted chat, and the live one keeps
// its name and messages. A record dropped as a repeat can still supply a name that its chat lacks.
TEST_F(WhatsappRecoverTest, CarvedMessagesMakeDeletedChatsBesideLiveOnes)
{
    backup.addChatSession(kAnn, std::string("Ann"));
    backup.addMessage(Message::Received(kAnn, std::string("live"), 1420113600));
    backup.close();

    TestWhatsapp engine;
    // Widening character by character is enough because the addresses are plain ASCII.
    const std::wstring ann(kAnn.begin(), kAnn.end());
    const std::wstring bob(kBob.begin(), kBob.end());
    CarvedStore& carved = engine.m_carved;
    carved.AddChat(nullptr, L"2015-01-01 12:00:00", "gone", ann.c_str());     // new deleted chat
    carved.AddNullChat();                                                      // skipped
    carved.AddChat("Ann", L"2015-01-01 12:00:00", "gone too", ann.c_str());   // dup: text contains "gone"
    carved.AddChat(nullptr, L"2015-01-01 12:00:01", "gone", ann.c_str());     // other date: added
    carved.AddChat(nullptr, L"", "go", ann.c_str());                          // empty date, "go" in "gone": dup
    carved.AddChat("Bee", L"2015-01-02 08:00:00", "", bob.c_str());           // no text: skipped
    carved.AddChat(nullptr, L"2015-01-02 08:00:00", "bob's", bob.c_str());    // new chat, no name
    carved.AddChat("Bob", L"2015-01-02 08:00:00", "bob's", bob.c_str());      // dup, but gives the name
    carved.AddChat(nullptr, L"2015-01-02 08:00:05", "x", nullptr);            // empty address: third chat

    RecordingPage page(&engine);
    RunScan(engine, Store(), page);

    // One live chat and three carved ones: Ann, Bob and the empty address. The skipped records
    // open no chat.
    ASSERT_EQ(engine.GetItemCount(), 4u);
    EXPECT_EQ(QIAnyUtil::s_whatsappCount, 4);
    const CWhatsappChunk& live = *Chat(engine, 0);
    EXPECT_FALSE(live.deleted);
    EXPECT_EQ(Texts(live), (std::vector<std::string>{"live"}));

    const CWhatsappChunk& carvedAnn = *Chat(engine, 1);
    EXPECT_TRUE(carvedAnn.deleted);
    EXPECT_EQ(carvedAnn.address, kAnn);
    EXPECT_EQ(carvedAnn.index, 1u);
    // The record that opened this chat had no name. "Ann" comes from the "gone too" record, whose
    // text was dropped as a repeat.
    EXPECT_EQ(carvedAnn.name, "Ann");
    EXPECT_EQ(carvedAnn.mediaPath, "");
    // The two equal texts are one second apart, and different dates make them different messages.
    EXPECT_EQ(Texts(carvedAnn), (std::vector<std::string>{"gone", "gone"}));
    const CMessageContext& m = carvedAnn.messages.front();
    // A carved date is kept as the carver gives it, year first, while live dates come from the
    // query with the month first.
    EXPECT_EQ(m.datetime, "2015-01-01 12:00:00");
    EXPECT_EQ(m.showText, "gone");
    EXPECT_EQ(m.direction, "");
    EXPECT_EQ(m.msgType, "");

    const CWhatsappChunk& carvedBob = *Chat(engine, 2);
    EXPECT_EQ(carvedBob.name, "Bob");
    EXPECT_EQ(Texts(carvedBob), (std::vector<std::string>{"bob's"}));
    EXPECT_EQ(Chat(engine, 3)->address, "");

    // One session: the total is 1, so only reports with an index up to 1
    // reach the page; the later carved chats are in the list all the same.
    EXPECT_EQ(page.m_events, (std::vector<std::string>{"begin", "receive 0/1", "receive 1/1",
                                                       "refresh", "end"}));
}

// A record repeats an earlier one of its chat when one date contains the other and one text
// contains the other, in either direction. An empty date is contained in any date, so then the
// text alone decides. It is plain substring matching: "01 12" occurs inside "2015-01-01 12:00:00"
// and counts as the same date, while "01 13" does not.
TEST_F(WhatsappRecoverTest, CarvedDuplicateRules)
{
    struct Case {
        const wchar_t* firstDate;
        const char* firstText;
        const wchar_t* date;
        const char* text;
        bool duplicate;
    };
    const Case cases[] = {
        {L"2015-01-01 12:00:00", "abc", L"2015-01-01 12:00:00", "abc", true},
        {L"2015-01-01 12:00:00", "abc", L"2015-01-01 12:00:00", "xabcx", true},
        {L"2015-01-01 12:00:00", "abc", L"2015-01-01 12:00:00", "b", true},
        {L"2015-01-01 12:00:00", "abc", L"2015-01-01 12:00:00", "abd", false},
        {L"2015-01-01 12:00:00", "abc", L"2015-01-01 12:00:01", "abc", false},
        {L"2015-01-01 12:00:00", "abc", L"", "abc", true},
        {L"", "abc", L"2015-01-01 12:00:00", "ab", true},
        {L"2015-01-01", "abc", L"2015-01-01 12:00:00", "abc", true},
        {L"2015-01-01 12:00:00", "abc", L"01 12", "abc", true},
        {L"2015-01-01 12:00:00", "abc", L"01 13", "abc", false},
    };
    // The store has tables but no sessions, so the carved chat is item 0. One store can serve all
    // cases because a scan only reads it.
    backup.createDatabase(Database::ChatStore);
    backup.close();
    for (const Case& c : cases) {
        TestWhatsapp engine;
        engine.m_carved.AddChat(nullptr, c.firstDate, c.firstText, L"a@s.whatsapp.net");
        engine.m_carved.AddChat(nullptr, c.date, c.text, L"a@s.whatsapp.net");
        RecordingPage page(&engine);
        RunScan(engine, Store(), page);
        ASSERT_EQ(engine.GetItemCount(), 1u);
        EXPECT_EQ(Chat(engine, 0)->messages.size(), c.duplicate ? 1u : 2u)
            << c.firstText << " / " << c.text;
    }
}

// Crash fixture for the carved-duplicate fault: 50,000 carved records of one
// chat that share one date (carved ids that do not start with a Unix time),
// every tenth repeating part of an earlier text. The repeats are dropped and
// every other message kept; the work per message is bounded in the index's
// own test (CarvedTextIndex.CarvedChatOfOneDateStaysNearLinear).
TEST_F(WhatsappRecoverTest, CarvedChatOfOneDate)
{
    backup.createDatabase(Database::ChatStore);
    backup.close();
    TestWhatsapp engine;
    const int records = 50000;
    size_t repeats = 0;
    for (int i = 0; i < records; ++i) {
        // Record 9 is "message 4 of", which is part of record 4, "message 4 of the carved chat".
        // Since i - 5 ends in 4, it points at a full text and not at another repeat. The leading
        // word keeps numbers apart: "message 14 of" does not contain "message 4 of". So 5,000
        // records are dropped and 45,000 stay.
        const bool repeat = i % 10 == 9;
        repeats += repeat;
        const std::string text = repeat ? "message " + std::to_string(i - 5) + " of"
                                        : "message " + std::to_string(i) + " of the carved chat";
        engine.m_carved.AddChat(nullptr, L"1970-01-01 00:00:00", text.c_str(), L"a@s.whatsapp.net");
    }
    RecordingPage page(&engine);
    RunScan(engine, Store(), page);
    ASSERT_EQ(engine.GetItemCount(), 1u);
    EXPECT_EQ(Chat(engine, 0)->messages.size(), size_t(records) - repeats);
}

// The store holds a live message and the carver a record, so an empty list shows that a stopped
// scan takes neither. The page still gets its refresh and end, but the engine does not count as
// parsed.
TEST_F(WhatsappRecoverTest, StopBeforeFirstRow)
{
    backup.addChatSession(kAnn, std::string("Ann"));
    backup.addMessage(Message::Received(kAnn, std::string("hello"), 1420113600));
    backup.close();

    TestWhatsapp engine;
    engine.m_carved.AddChat(nullptr, L"2015-01-01 12:00:00", "carved", L"c@s.whatsapp.net");
    RecordingPage page(&engine);
    RunStoppedScan(engine, engine.m_holdForStop, Store(), page);

    EXPECT_EQ(engine.GetItemCount(), 0u);
    EXPECT_FALSE(engine.IsParsed());
    EXPECT_EQ(QIAnyUtil::s_whatsappCount, 0);
    EXPECT_EQ(page.m_events, (std::vector<std::string>{"begin", "refresh", "end"}));
}

// Chats 0 and 2 are ticked, one live and one carved, and Bob's chat between them must leave no
// trace in the output.
TEST_F(WhatsappRecoverTest, SerialWritesTickedChatsInOrder)
{
    backup.addChatSession(kAnn, std::string("Ann"));
    backup.addChatSession(kBob, std::string("Bob"));
    backup.addMessage(Message::Received(kAnn, std::string("one"), 1420113600));
    backup.addMessage(Message::Sent(kAnn, std::string("two"), 1420113660));
    backup.addMessage(Message::Received(kBob, std::string("not ticked"), 1420113720));
    backup.close();

    TestWhatsapp engine;
    engine.m_carved.AddChat(nullptr, L"2015-01-01 12:00:00", "carved", L"c@s.whatsapp.net");
    RecordingPage page(&engine);
    RunScan(engine, Store(), page);
    ASSERT_EQ(engine.GetItemCount(), 3u);
    Chat(engine, 0)->checked = true;
    Chat(engine, 2)->checked = true;

    RecordingSerial writer;
    engine.Serial(&writer);
    // Each chat is an Item with its name and account, then a Contents block with one Item per
    // message. Empty values are still written, as "Name=" and "Type=" of the carved chat show, so
    // the set of fields does not vary.
    EXPECT_EQ(writer.m_calls,
              (std::vector<std::string>{
                  "begin Messages -1", "begin Item -1", "Name=Ann", "Account=" + kAnn,
                  "begin Contents -1", "begin Item -1", "Datetime=01-01-2015 12:00:00",
                  "Type=Received", "Text=one", "end", "begin Item -1",
                  "Datetime=01-01-2015 12:01:00", "Type=Sent", "Text=two", "end", "end", "end",
                  "begin Item -1", "Name=", "Account=c@s.whatsapp.net", "begin Contents -1",
                  "begin Item -1", "Datetime=2015-01-01 12:00:00", "Type=", "Text=carved", "end",
                  "end", "end", "end"}));
    // Without a writer the call has to return quietly; the test passes if it does.
    engine.Serial(nullptr);
}

// A store that cannot be read leaves no chat and still ends the scan the
// usual way; the carved messages are not merged.
TEST_F(WhatsappRecoverTest, UnreadableStores)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and work only on
        // the store passed in.
        void (*make)(BackupFixture&);
    };
    const Case cases[] = {
        {"missing", [](BackupFixture& b) { b.removeFile(fixture::kChatStoreName); }},
        {"no tables",
         [](BackupFixture& b) {
             b.exec(Database::ChatStore, "drop table ZWAMESSAGE");
             b.exec(Database::ChatStore, "drop table ZWACHATSESSION");
             // The drops run after the loop has already closed the store, so this case closes it
             // again before the scan.
             b.close();
         }},
        {"random bytes",
         [](BackupFixture& b) {
             // The bytes come from a fixed formula, so the file is the same on each run. Byte 0 is
             // zero, so it cannot pass for the "SQLite format 3" header.
             std::string bytes(8192, '\0');
             for (size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
             b.writeRawFile(fixture::kChatStoreName, bytes);
         }},
        {"truncated header",
         [](BackupFixture& b) { b.writeRawFile(fixture::kChatStoreName, "SQLite format 3"); }},
    };
    for (const Case& c : cases) {
        BackupFixture store;
        store.addChatSession(kAnn, std::string("Ann"));
        store.addMessage(Message::Received(kAnn, std::string("hello"), 1420113600));
        store.close();
        // Damage is done after a good store has been written and closed, so the scan would find a
        // chat if this step had no effect.
        c.make(store);

        TestWhatsapp engine;
        // A carved record is ready in each case; the zero count below shows that a failed read
        // also holds back the merge.
        engine.m_carved.AddChat(nullptr, L"2015-01-01 12:00:00", "carved", L"c@s.whatsapp.net");
        RecordingPage page(&engine);
        RunScan(engine, store.pathOf(Database::ChatStore), page);
        EXPECT_EQ(engine.GetItemCount(), 0u) << c.what;
        EXPECT_EQ(QIAnyUtil::s_whatsappCount, 0) << c.what;
        EXPECT_EQ(page.m_events, (std::vector<std::string>{"begin", "refresh", "end"})) << c.what;
        EXPECT_EQ(engine.CalcCount(store.pathOf(Database::ChatStore).c_str()), 0u) << c.what;
        // SQLite's default open mode creates a file that is not there, so this case also checks
        // that the name still resolves to nothing after the scan and the count.
        if (std::string(c.what) == "missing") {
            EXPECT_EQ(ResolveBackupFile(store.folder(), fixture::kChatStoreName), "")
                << "the scan created the missing store";
        }
    }
}

// CalcCount counts the sessions that have an address, 2 of the 3 here, and gives 0 for a null
// path. It fills no list, so GetItem(0) is still null afterwards.
TEST_F(WhatsappRecoverTest, CalcCountAndScanWithoutAdapter)
{
    backup.addChatSession(kAnn, std::string("Ann"));
    backup.addChatSession(kBob, std::string("Bob"));
    backup.addChatSession(std::nullopt, std::string("no jid"));
    backup.close();
    CWhatsappRecover engine;
    EXPECT_EQ(engine.CalcCount(Store().c_str()), 2u);
    EXPECT_EQ(engine.CalcCount(nullptr), 0u);
    EXPECT_EQ(engine.GetItem(0), nullptr);

    // A worker started without Parse has no adapter: it only sets the count
    // and asks for a refresh.
    RecordingPage page(&engine);
    // A value no scan can produce, so the 0 checked below must have been written by the worker.
    QIAnyUtil::s_whatsappCount = -1;
    engine.start();
    engine.join();
    // Calls the worker has posted to this thread run only when its events are processed, so the
    // page is checked after this.
    QCoreApplication::processEvents();
    EXPECT_EQ(QIAnyUtil::s_whatsappCount, 0);
    EXPECT_EQ(page.m_events, (std::vector<std::string>{"refresh"}));
}
