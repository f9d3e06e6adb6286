#pragma once
// Doubles for the engine-core tests: an engine whose scan is a scripted run
// of rows with gates the test controls, and a page that records the reports
// it gets and reacts to them the way the result pages do.
#include "src/IRecoverBase.h"
#include "src/QRecoverCallbackAdapter.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace coretest {

// The application object the tests share; made on first use, on the main
// thread, and kept for the rest of the run.
inline QCoreApplication* App()
{
    static int argc = 1;
    static char arg0[] = "test_core";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance()
                                     : new QCoreApplication(argc, argv);
    return app;
}

// Waits (without processing events) until pred holds or about five seconds
// have passed; a test that relies on it fails instead of hanging.
template <typename Pred>
bool WaitFor(Pred pred)
{
    for (int i = 0; i < 5000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// Like WaitFor, but processes the calling thread's events meanwhile, so a
// worker's blocking reports are served.
template <typename Pred>
bool ServeUntil(Pred pred)
{
    return WaitFor([&] {
        QCoreApplication::processEvents();
        return pred();
    });
}

class FakeEngine : public IRecoverBase {
public:
    ~FakeEngine() override { stop(); }

    RecoverType type() override { return RECOVER_CONTACTS; }

    void Reset() override
    {
        IRecoverBase::Reset();
        m_records.clear();
    }

    unsigned long long CalcCount(const char*) override { return m_rows; }
    unsigned long long GetItemCount() override { return m_records.size(); }
    IDataChunk* GetItem(unsigned long long index) override
    {
        for (auto& record : m_records) {
            if (index-- == 0)
                return &record;
        }
        return nullptr;
    }
    void Serial(IBaseSerial*) override {}
    void DeSerial(IBaseSerial*) override {}

    void OnExecute() override
    {
        named("ContactRecover");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        m_threadName = name;
        ++m_running;
        m_maxRunning = std::max(m_maxRunning.load(), m_running.load());
        if (!m_adapter) {
            --m_running;
            return;
        }
        QRecoverCallbackAdapter* adapter = m_adapter;
        ObjectHandleKeeper<QRecoverCallbackAdapter*> keeper(adapter);
        m_total = m_rows;
        for (unsigned long long i = 0; i < m_rows; ++i) {
            if (static_cast<long long>(i) == m_holdAtRow) {
                // A worker that pauses hands over its pending reports first.
                adapter->Flush();
                WaitFor([this] { return isStoped(); });
            }
            if (isStoped()) {
                m_bParsed = false;
                m_sawStop = true;
                break;
            }
            CContactChunk record;
            record.owner = this;
            record.name = "row " + std::to_string(i);
            m_records.push_back(record);
            ++m_made;
            m_inReport = true;
            adapter->DoReceive(type(), &m_records.back(), m_index++, m_total);
            m_inReport = false;
        }
        if (m_sawStop)
            WaitFor([this] { return m_releaseAfterStop.load(); });
        --m_running;
    }

    // The script of the next scans.
    unsigned long long m_rows = 3;
    // At this row the worker waits for a stop request (-1: never).
    std::atomic<long long> m_holdAtRow{-1};
    // After seeing a stop the worker waits for this before it ends.
    std::atomic<bool> m_releaseAfterStop{true};

    // What the worker saw.
    std::atomic<bool> m_sawStop{false};
    std::atomic<bool> m_inReport{false};
    // Records made in all scans so far.
    std::atomic<int> m_made{0};
    std::atomic<int> m_running{0};
    std::atomic<int> m_maxRunning{0};
    std::string m_threadName;

    std::list<CContactChunk> m_records;
};

// Records every report as text, checks that each arrives on the GUI thread,
// and reacts as the result pages do: resets the engine on begin, counts new
// records on receive, reads the engine's list on end.
class FakePage : public IRecoverCallback {
public:
    explicit FakePage(IRecoverBase* engine) : m_engine(engine) {}

    void OnBegin() override
    {
        note("begin");
        m_engine->Reset();
    }
    void OnEnd() override
    {
        note("end");
        m_itemsAtEnd = m_engine->GetItemCount();
    }
    void OnSize(RecoverType, unsigned long long) override { note("size"); }
    void OnReceive(RecoverType, IDataChunk* chunk, unsigned long long index,
                   unsigned long long total) override
    {
        note("receive " + std::to_string(index) + "/" + std::to_string(total)
             + (chunk ? "" : " null"));
        if (chunk)
            m_engine->InitRef(chunk->checked);
    }
    void OnError(const char*) override { note("error"); }
    TNotifyResult OnNotify(TNotifyMode, const char*) override { return TNotifyResult(0); }

    void note(const std::string& event)
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            m_offThread = true;
        m_events.push_back(event);
    }

    IRecoverBase* m_engine;
    std::vector<std::string> m_events;
    unsigned long long m_itemsAtEnd = 0;
    bool m_offThread = false;
};

} // namespace coretest
