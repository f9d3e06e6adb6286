/*
 * Drives scripted scans through the fake engine and checks which reports its page gets, in what
 * order and on which thread, and what the engine holds afterwards. The worker's reports block
 * until the GUI thread serves them, so a test lets them through with join(), stop() or ServeUntil,
 * and leaves them pending on purpose with WaitFor. The gates for holding and releasing the worker
 * are set before the Parse they are meant for. The last tests need no worker: they check the tick
 * counters, the SQL count and the year arithmetic directly.
 */
#include "FakeEngine.h"

#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

using coretest::App;
using coretest::FakeEngine;
using coretest::FakePage;
using coretest::ServeUntil;
using coretest::WaitFor;
using Events = std::vector<std::string>;

// An engine with a page that reacts to its reports as the result pages do.
class EngineScan : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // The page goes first, so no report may reach it after the test.
    void TearDown() override { engine.stop(); }

    // Declared before the page, which keeps a pointer to it.
    FakeEngine engine;
    FakePage page{&engine};
};

TEST_F(EngineScan, ScanReportsBeginRecordsAndEnd)
{
    EXPECT_FALSE(engine.IsParsed());
    ASSERT_TRUE(engine.Parse("/nowhere/db.sqlite", &page));
    // Already true while the scan runs; only a stop or a Reset takes it back.
    EXPECT_TRUE(engine.IsParsed());
    engine.join();
    EXPECT_EQ(page.m_events, (Events{"begin", "receive 0/3", "receive 1/3", "receive 2/3", "end"}));
    EXPECT_FALSE(page.m_offThread);
    EXPECT_EQ(page.m_itemsAtEnd, 3u);
    EXPECT_EQ(engine.m_threadName, "ContactRecover");
    EXPECT_TRUE(engine.IsParsed());
    EXPECT_EQ(engine.GetRef(), 1);  // three unticked records counted by the page
    ASSERT_NE(engine.GetItem(2), nullptr);
    EXPECT_EQ(engine.GetItem(3), nullptr);
    EXPECT_EQ(static_cast<CContactChunk*>(engine.GetItem(2))->owner, &engine);

    // Drops the records and the counters; with nothing counted GetRef is 2 again.
    engine.Reset();
    EXPECT_FALSE(engine.IsParsed());
    EXPECT_EQ(engine.GetItemCount(), 0u);
    EXPECT_EQ(engine.GetRef(), 2);
}

TEST_F(EngineScan, StopBeforeTheFirstRow)
{
    engine.m_holdAtRow = 0;
    engine.m_releaseAfterStop = true;
    ASSERT_TRUE(engine.Parse("db", &page));
    engine.stop();
    EXPECT_EQ(page.m_events, (Events{"begin", "end"}));
    EXPECT_EQ(engine.GetItemCount(), 0u);
    // A stopped scan does not count as parsed. The empty scan below sends the same two reports but
    // ends by itself, so there IsParsed is true.
    EXPECT_FALSE(engine.IsParsed());
    engine.m_holdAtRow = -1;
    engine.m_rows = 0;
    ASSERT_TRUE(engine.Parse("db", &page));
    engine.join();
    EXPECT_EQ(page.m_events, (Events{"begin", "end", "begin", "end"}));
    EXPECT_TRUE(engine.IsParsed());
}

// The worker is blocked in a blocking-queued report when the GUI thread
// starts to wait for it: the wait must serve that report, after which the
// worker sees the stop request.
TEST_F(EngineScan, WaitServesAWorkerBlockedInAReport)
{
    // Enough rows that the scan can't end before the stop request is seen.
    engine.m_rows = 1000;
    ASSERT_TRUE(engine.Parse("db", &page));
    // Processes no events, so the worker's report is left waiting.
    ASSERT_TRUE(WaitFor([&] { return engine.m_inReport.load(); }));
    // The flag is raised just before the report is handed over; the pause lets the worker get as
    // far as blocking in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.stop();
    EXPECT_TRUE(engine.m_sawStop);
    EXPECT_FALSE(engine.IsParsed());
    ASSERT_GE(page.m_events.size(), 3u);
    EXPECT_EQ(page.m_events.front(), "begin");
    EXPECT_EQ(page.m_events[1], "receive 0/1000");
    EXPECT_EQ(page.m_events.back(), "end");
    // A full scan would give 1000 receives plus begin and end, 1002 events; fewer shows that it
    // was cut short.
    EXPECT_LT(page.m_events.size(), 1002u);
}

TEST_F(EngineScan, ParseDuringAScanEndsItBeforeTheNewBegin)
{
    engine.m_holdAtRow = 1;
    ASSERT_TRUE(engine.Parse("first", &page));
    ASSERT_TRUE(ServeUntil([&] { return page.m_events.size() == 2; }));
    // The first worker is already waiting at row 1 and does not read this again; it keeps the
    // second scan from being held.
    engine.m_holdAtRow = -1;
    ASSERT_TRUE(engine.Parse("second", &page));
    engine.join();
    EXPECT_EQ(page.m_events, (Events{"begin", "receive 0/3", "end", "begin",
                                     "receive 0/3", "receive 1/3", "receive 2/3", "end"}));
    // Three and not four: the page resets the engine on the second begin, which drops the first
    // scan's record.
    EXPECT_EQ(engine.GetItemCount(), 3u);
    EXPECT_TRUE(engine.IsParsed());
}

TEST_F(EngineScan, ResetDuringAScanEndsItFirst)
{
    engine.m_holdAtRow = 2;
    ASSERT_TRUE(engine.Parse("db", &page));
    ASSERT_TRUE(ServeUntil([&] { return page.m_events.size() == 3; }));
    engine.Reset();
    EXPECT_EQ(page.m_events.back(), "end");
    // The end report still saw both records, so Reset waited for the worker before it cleared the
    // list.
    EXPECT_EQ(page.m_itemsAtEnd, 2u);
    EXPECT_EQ(engine.GetItemCount(), 0u);
    EXPECT_FALSE(engine.IsParsed());
}

TEST(Engine, DestroyingAnEngineBlockedInAReportCompletes)
{
    App();
    std::unique_ptr<FakeEngine> engine(new FakeEngine);
    FakePage page(engine.get());
    engine->m_rows = 1000;
    ASSERT_TRUE(engine->Parse("db", &page));
    ASSERT_TRUE(WaitFor([&] { return engine->m_inReport.load(); }));
    // The destructor stops the worker and has to serve its blocked report meanwhile, so the page
    // must still be alive here.
    engine.reset();
    EXPECT_EQ(page.m_events.back(), "end");
}

// Events processed while Parse waits for the old worker must not start a
// second scan, and a Reset made from them must wait for the same worker
// before the records go.
TEST_F(EngineScan, NoReentryWhileWaiting)
{
    engine.m_holdAtRow = 1;
    // Keeps the first worker alive after it sees the stop, so the second Parse is sure to be
    // waiting when the timer below fires.
    engine.m_releaseAfterStop = false;
    ASSERT_TRUE(engine.Parse("first", &page));
    ASSERT_TRUE(ServeUntil([&] { return page.m_events.size() == 2; }));

    // Starts as true, so only a refused nested call can make it false.
    bool nestedParse = true;
    bool nestedRan = false;
    bool workerGoneAfterNestedReset = false;
    // Fires when events are next processed, which happens inside the waiting Parse below.
    QTimer::singleShot(0, [&] {
        nestedRan = true;
        EXPECT_TRUE(engine.isWaiting());
        nestedParse = engine.Parse("nested", &page);
        // Must come before the nested Reset, which waits for the worker that this gate holds.
        engine.m_releaseAfterStop = true;
        engine.Reset();
        workerGoneAfterNestedReset = engine.m_running == 0;
    });
    engine.m_holdAtRow = -1;
    ASSERT_TRUE(engine.Parse("second", &page));
    engine.join();
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(nestedParse);
    EXPECT_TRUE(workerGoneAfterNestedReset);
    EXPECT_EQ(engine.m_maxRunning, 1);
    EXPECT_EQ(page.m_events, (Events{"begin", "receive 0/3", "end", "begin",
                                     "receive 0/3", "receive 1/3", "receive 2/3", "end"}));
}

// As the counts show, GetRef gives 1 when all counted records are unticked, 3 for a mixture, and 2
// when all are ticked or none is counted.
TEST(Engine, TickCounters)
{
    FakeEngine engine;
    EXPECT_EQ(engine.GetRef(), 2);
    bool yes = true;
    bool no = false;
    for (int i = 0; i < 3; ++i)
        engine.InitRef(yes);
    engine.InitRef(no);
    engine.MoveRef(no);
    // Three ticked and one not, then one moved to unticked: 2 and 2, a mixture. Two more moves
    // leave 0 and 4, hence 1.
    EXPECT_EQ(engine.GetRef(), 3);
    engine.MoveRef(no);
    engine.MoveRef(no);
    EXPECT_EQ(engine.GetRef(), 1);
    for (int i = 0; i < 4; ++i)
        engine.MoveRef(yes);
    EXPECT_EQ(engine.GetRef(), 2);
    // Removes one ticked record, leaving 3; the unticked one added next makes it a mixture again.
    engine.DelRef(yes);
    engine.InitRef(no);
    EXPECT_EQ(engine.GetRef(), 3);
    engine.ResetRef();
    EXPECT_EQ(engine.GetRef(), 2);
    EXPECT_EQ(engine.GetCheck(), CHECK_STATE_DEFAULT);
}

TEST(Engine, CalcCount)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    HandleKeeper<sqlite3*, Sqlite3HandleFree> keeper(db);
    struct Case {
        const char* sql;
        unsigned long long count;
        bool ok;
    };
    // ok tells whether the statement ran, not whether it gave a row: an empty result is 0 and ok.
    // Text counts by its leading digits, so '42abc' is 42, and a negative number becomes 0.
    const Case cases[] = {
        {"select 7", 7, true},
        {"select 1 where 0", 0, true},
        {"selec 1", 0, false},
        {"select count(*) from no_such_table", 0, false},
        {"select '42abc'", 42, true},
        {"select 'abc'", 0, true},
        {"select NULL", 0, true},
        {"select -5", 0, true},
        {"select 9223372036854775807", 9223372036854775807ull, true},
    };
    FakeEngine engine;
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails.
        bool ok = !c.ok;
        // The fake's own one-argument CalcCount hides the base overloads, so the base class is
        // named.
        EXPECT_EQ(engine.IRecoverBase::CalcCount(db, c.sql, &ok), c.count) << c.sql;
        EXPECT_EQ(ok, c.ok) << c.sql;
        EXPECT_EQ(engine.IRecoverBase::CalcCount(db, c.sql, nullptr), c.count) << c.sql;
    }
}

TEST(Engine, IncYear)
{
    struct Case {
        const char* in;
        int years;
        bool ok;
        const char* out;
    };
    // The digits before the first dash are taken as the year, whatever they are: 05 becomes 6
    // without its zero, and nothing counts as 0, so "-01" plus 2 gives "2-01". Without a dash the
    // call fails and the text stays as it was.
    const Case cases[] = {
        {"2013-05-01", 1, true, "2014-05-01"},
        {"05-01-2013", 1, true, "6-01-2013"},
        {"2013", 1, false, "2013"},
        {"-01", 2, true, "2-01"},
    };
    FakeEngine engine;
    for (const Case& c : cases) {
        std::string date = c.in;
        EXPECT_EQ(engine.incYear(date, c.years), c.ok) << c.in;
        EXPECT_EQ(date, c.out) << c.in;
    }
}
