/*
 * Exercises the start, stop and join cycle of the worker thread base class, then the scoped
 * keepers that release handles. TimedWorker records what it saw from inside its thread, and the
 * tests read those fields after stop() or after the run counter moves. FakeEngine serves the
 * restart case, where overlapping scans would be counted. The keeper tests use static counters,
 * because a release policy is a type and has no object to hold state.
 */
#include "FakeEngine.h"

#include "src/HandleKeeper.h"
#include "src/SqliteHandleKeeper.h"
#include "src/UtilThread.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <time.h>

using coretest::App;
using coretest::WaitFor;

namespace {

// Counts only the calling thread's processor time, so time spent asleep adds nothing.
// JoinServesEventsWithoutSpinning compares it with elapsed time.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A worker that ends by itself after a set time, or at once when told to stop.
class TimedWorker : public QUtilThread {
public:
    // The worker uses members of this class, so it has to end here, before they are destroyed.
    ~TimedWorker() override { stop(); }
    void OnExecute() override
    {
        named(m_name.c_str());
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        m_seenName = name;
        m_stopAtStart = isStoped();
        const auto until = std::chrono::steady_clock::now() + m_runFor;
        while (std::chrono::steady_clock::now() < until && !(m_obeyStop && isStoped()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Raised last: whoever sees the new count can also read m_seenName and m_stopAtStart
        // without a race.
        ++m_runs;
    }
    std::chrono::milliseconds m_runFor{0};
    bool m_obeyStop = true;
    std::string m_name = "WhatsAppRecover";
    std::string m_seenName;
    // Starts as true, so a later false proves that the worker ran and found no stop request.
    std::atomic<bool> m_stopAtStart{true};
    std::atomic<int> m_runs{0};
};

} // namespace

TEST(UtilThread, StopAndJoinWithoutWorkerReturnAtOnce)
{
    App();
    TimedWorker worker;
    EXPECT_TRUE(worker.join());
    EXPECT_TRUE(worker.stop());
    EXPECT_FALSE(worker.isWaiting());
    EXPECT_EQ(QUtilThread::ThreadProc(nullptr), nullptr);
}

// A worker that ended by itself and was never joined must still be seen as
// gone (a liveness probe with pthread_kill reports such a thread as alive).
TEST(UtilThread, StopJoinsAWorkerThatAlreadyEnded)
{
    App();
    TimedWorker worker;
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(WaitFor([&] { return worker.m_runs == 1; }));
    // The counter moves just before OnExecute returns. The pause lets the thread really end, so
    // that stop() meets a finished one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(worker.stop());
    EXPECT_FALSE(worker.m_stopAtStart);
    EXPECT_EQ(worker.m_seenName, "WhatsAppRecover");

    // The next start clears the stop request again.
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(WaitFor([&] { return worker.m_runs == 2; }));
    ASSERT_TRUE(worker.stop());
    EXPECT_FALSE(worker.m_stopAtStart);
}

TEST(UtilThread, LongNamesAreCutToFifteenBytes)
{
    App();
    TimedWorker worker;
    worker.m_name = "ContactRecoverWithALongName";
    ASSERT_TRUE(worker.start());
    // stop() waits for the worker, so m_seenName is complete when it is read. Linux keeps 16 bytes
    // for a thread name including the final NUL, which leaves "ContactRecoverW".
    worker.stop();
    EXPECT_EQ(worker.m_seenName, "ContactRecoverW");
}

// While it waits, join() serves the calling thread's events but sleeps
// between them instead of spinning a core.
TEST(UtilThread, JoinServesEventsWithoutSpinning)
{
    App();
    TimedWorker worker;
    worker.m_runFor = std::chrono::milliseconds(400);
    // Ignoring the stop request forces stop() to wait out the 400 ms.
    worker.m_obeyStop = false;
    int timerRuns = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerRuns; });
    timer.start(50);
    ASSERT_TRUE(worker.start());
    const double cpuBefore = ThreadCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    worker.stop();
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // The limits leave slack for a busy machine: the worker starts slightly before the clock is
    // read, and 400 ms has room for about eight 50 ms ticks where three are enough.
    EXPECT_GE(wall, 0.3);
    EXPECT_GE(timerRuns, 3);
    EXPECT_LT(cpu, wall / 4) << "the waiting thread burnt " << cpu << " s of " << wall << " s";
}

TEST(UtilThread, RestartWhileRunningEndsTheOldWorkerFirst)
{
    App();
    coretest::FakeEngine engine;
    engine.m_rows = 10;
    engine.m_holdAtRow = 0;  // each scan waits for its stop request
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(engine.start());
    engine.stop();
    // Had a start left the previous scan running, this peak would be 2 or 3.
    EXPECT_EQ(engine.m_maxRunning, 1);
    EXPECT_EQ(engine.m_running, 0);
}

namespace {

struct CountingFree {
    static int s_released;
    static void Free(int*) { ++s_released; }
};
int CountingFree::s_released = 0;

struct Tracked {
    static int s_alive;
    Tracked() { ++s_alive; }
    // Virtual because the keeper deletes a TrackedChild through a Tracked pointer.
    virtual ~Tracked() { --s_alive; }
};
int Tracked::s_alive = 0;
struct TrackedChild : Tracked {};

} // namespace

TEST(HandleKeeper, ReleasesOnceAndNeverANullHandle)
{
    int value = 0;
    {
        HandleKeeper<int*, CountingFree> none(nullptr);
        HandleKeeper<int*, CountingFree> one(&value);
        one.Free();
        // The second call and the destructor after it must both find nothing left to release.
        one.Free();
        EXPECT_EQ(CountingFree::s_released, 1);
    }
    EXPECT_EQ(CountingFree::s_released, 1);
    {
        HandleKeeper<int*, CountingFree> scoped(&value);
    }
    EXPECT_EQ(CountingFree::s_released, 2);

    {
        ObjectHandleKeeper<Tracked*> keeper(new TrackedChild);
        EXPECT_EQ(Tracked::s_alive, 1);
    }
    EXPECT_EQ(Tracked::s_alive, 0);
    ObjectHandleKeeper<Tracked*> empty(nullptr);
}

// The SQLite policies close and free what they hold; the sanitizer build
// reports anything left over.
TEST(HandleKeeper, SqlitePoliciesRelease)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Keepers are destroyed in reverse order, so the table and the message are freed before the
    // database closes.
    HandleKeeper<sqlite3*, Sqlite3HandleFree> dbKeeper(db);
    char* message = nullptr;
    // The broken statement makes SQLite allocate an error text, which gives the next keeper
    // something to free.
    EXPECT_NE(sqlite3_exec(db, "select from", nullptr, nullptr, &message), SQLITE_OK);
    HandleKeeper<void*, Sqlite3MemHandleFree> messageKeeper(message);
    char** table = nullptr;
    int rows = 0, columns = 0;
    ASSERT_EQ(sqlite3_get_table(db, "select 1", &table, &rows, &columns, nullptr), SQLITE_OK);
    HandleKeeper<char**, Sqlite3TableHandleFree> tableKeeper(table);
}
