#include "FakeEngine.h"

#include "src/SignalSlotConnect.h"

#include <gtest/gtest.h>

#include <memory>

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
