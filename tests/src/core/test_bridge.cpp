#include "FakeEngine.h"

#include "src/SignalSlotConnect.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using coretest::App;
using coretest::FakeEngine;
using coretest::FakePage;
using coretest::ServeUntil;
using Events = std::vector<std::string>;

namespace {

// Runs body on a worker thread while the calling (GUI) thread serves its
// events, as the engines' reports need.
template <typename Body>
void RunOnWorker(Body body)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        body();
        done = true;
    });
    EXPECT_TRUE(ServeUntil([&] { return done.load(); }));
    worker.join();
}

} // namespace

TEST(Bridge, ReportsFromAWorkerReachThePageInOrder)
{
    App();
    FakeEngine engine;
    FakePage page(&engine);
    CContactChunk record;
    auto* adapter = new QRecoverCallbackAdapter(&page);
    EXPECT_EQ(page.m_events, (Events{"begin"}));
    RunOnWorker([&] {
        ObjectHandleKeeper<QRecoverCallbackAdapter*> keeper(adapter);
        adapter->DoReceive(RECOVER_CONTACTS, &record, 0, 2);
        adapter->DoReceive(RECOVER_CONTACTS, nullptr, 1, 2);
        adapter->DoReceive(RECOVER_CONTACTS, &record, 2, 2);  // index == total: reported
        adapter->DoReceive(RECOVER_CONTACTS, &record, 3, 2);  // beyond the total: dropped
        adapter->DoSize(RECOVER_CONTACTS, 10);
    });
    EXPECT_EQ(page.m_events, (Events{"begin", "receive 0/2", "receive 1/2 null", "receive 2/2",
                                     "size", "end"}));
    EXPECT_FALSE(page.m_offThread);
    EXPECT_EQ(engine.GetRef(), 1);  // two records counted, the null one not
}

// Reports made on the adapter's own thread are delivered directly: a queued
// blocking call to one's own thread would never return.
TEST(Bridge, ReportsOnTheAdaptersOwnThreadDoNotDeadlock)
{
    App();
    FakeEngine engine;
    FakePage page(&engine);
    CContactChunk record;
    {
        QRecoverCallbackAdapter adapter(&page);
        adapter.DoReceive(RECOVER_WHATSAPP, &record, 0, 0);
    }
    EXPECT_EQ(page.m_events, (Events{"begin", "receive 0/0", "end"}));
}

TEST(Bridge, AdapterWithoutCallbackSwallowsReports)
{
    App();
    CContactChunk record;
    auto* adapter = new QRecoverCallbackAdapter(nullptr);
    RunOnWorker([&] {
        adapter->DoReceive(RECOVER_CONTACTS, &record, 0, 1);
        delete adapter;
    });
    SUCCEED();
}

TEST(Bridge, RefreshRelayIsOneObjectAndQueuesToTheGuiThread)
{
    App();
    SignalSlotConnect* relay = SignalSlotConnect::GetObj();
    EXPECT_EQ(SignalSlotConnect::GetObj(), relay);
    EXPECT_EQ(relay->thread(), QCoreApplication::instance()->thread());

    QObject receiver;
    int refreshes = 0;
    bool onGuiThread = false;
    QObject::connect(relay, &SignalSlotConnect::signalRefreshView, &receiver, [&] {
        ++refreshes;
        onGuiThread = QThread::currentThread() == receiver.thread();
    });
    std::thread worker([] { SignalSlotConnect::GetObj()->SendSignalRefreshView(); });
    worker.join();  // the worker does not wait for the slot
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(ServeUntil([&] { return refreshes == 1; }));
    EXPECT_TRUE(onGuiThread);
}

// A worker's reports travel in runs: every report arrives, in order, on the
// GUI thread while the worker waits, in far fewer hops than reports; a run
// is also handed over when it grows old and before the size and end reports.
TEST(Bridge, ReportsTravelInRunsWhileTheWorkerWaits)
{
    App();
    FakeEngine engine;
    FakePage page(&engine);
    std::vector<CContactChunk> records(2000);
    std::atomic<int> made{0};
    std::vector<int> madeWhenHandled;  // the worker's progress seen at each report
    struct Watch : IRecoverCallback {
        FakePage* page;
        std::atomic<int>* made;
        std::vector<int>* seen;
        void OnBegin() override { page->OnBegin(); }
        void OnEnd() override { page->OnEnd(); }
        void OnSize(RecoverType t, unsigned long long s) override { page->OnSize(t, s); }
        void OnReceive(RecoverType t, IDataChunk* c, unsigned long long i,
                       unsigned long long n) override
        {
            seen->push_back(made->load());
            page->OnReceive(t, c, i, n);
        }
        void OnError(const char* m) override { page->OnError(m); }
        TNotifyResult OnNotify(TNotifyMode, const char*) override { return TNotifyResult(0); }
    } watch;
    watch.page = &page;
    watch.made = &made;
    watch.seen = &madeWhenHandled;

    auto* adapter = new QRecoverCallbackAdapter(&watch);
    RunOnWorker([&] {
        ObjectHandleKeeper<QRecoverCallbackAdapter*> keeper(adapter);
        for (int i = 0; i < 2000; ++i) {
            adapter->DoReceive(RECOVER_CONTACTS, &records[i], i, 2003);
            ++made;
        }
        adapter->DoSize(RECOVER_CONTACTS, 1);  // hands over the rest first
        // Slow reports: each run goes once it is a few milliseconds old.
        for (int i = 2000; i < 2003; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            adapter->DoReceive(RECOVER_CONTACTS, nullptr, i, 2003);
            ++made;
        }
    });

    ASSERT_EQ(page.m_events.size(), 2u + 2003u + 1u);
    EXPECT_EQ(page.m_events[0], "begin");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(page.m_events[1 + i], "receive " + std::to_string(i) + "/2003");
    EXPECT_EQ(page.m_events[2001], "size");
    EXPECT_EQ(page.m_events[2002], "receive 2000/2003 null");
    EXPECT_EQ(page.m_events.back(), "end");
    EXPECT_FALSE(page.m_offThread);
    EXPECT_EQ(engine.GetRef(), 1);

    // Within one hop the worker does not move on; a report is never seen
    // before the worker made it.
    std::set<int> hops(madeWhenHandled.begin(), madeWhenHandled.end());
    EXPECT_LE(hops.size(), 2000u / 50 + 4);
    for (int i = 0; i < 2003; ++i)
        EXPECT_GE(madeWhenHandled[i], std::min(i, 2000)) << i;
    // The first slow report went with the second: one hop per old run.
    EXPECT_EQ(madeWhenHandled[2000], 2001);
}
