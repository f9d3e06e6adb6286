#pragma once
// Carries one scan's reports from the engine's worker to the page on the GUI
// thread. The adapter is made on the GUI thread by IRecoverBase::Parse (its
// constructor sends the begin report there and then), handed to the worker,
// and deleted by the worker at the end of the scan; its destructor sends the
// end report. Receive and end reports block the worker until the page has
// handled them.
//
// A blocking report made on the adapter's own thread is delivered directly
// instead of being queued (a queued blocking call to one's own thread would
// never return).
//
// Receive reports from a worker travel in runs: the worker collects
// consecutive reports and hands them over in one blocking hop, once a run
// holds kRunLength reports or its first report is kRunAge old (checked at
// each report), and before any other report (size, error, notify, end) and
// at Flush(). The page gets every report, in order, each on the GUI thread
// while the worker waits; a report only reaches the page later than it was
// made, never while the worker runs. A worker that pauses mid-scan with
// reports pending calls Flush() first if the page must see them meanwhile.
//
// The callback is not owned; a null callback swallows every report.
#include "src/IRecoverCallback.h"

#include <QObject>

#include <chrono>
#include <string>
#include <vector>

class QRecoverCallbackAdapter : public QObject {
    Q_OBJECT
public:
    struct SizeData {
        RecoverType type;
        unsigned long long size;
    };
    struct ReceiveData {
        RecoverType type;
        IDataChunk* chunk;  // not owned; points into the engine's list
        unsigned long long index;
        unsigned long long total;
    };
    struct NotifyData {
        IRecoverCallback::TNotifyMode mode;
        std::string text;
    };
    // The most reports one run carries, and the age at which a run goes.
    static constexpr int kRunLength = 256;
    static constexpr std::chrono::milliseconds kRunAge{4};

    // Stores the callback, connects the signals to the slots and sends the
    // begin report on the calling thread.
    QRecoverCallbackAdapter(IRecoverCallback* callback, QObject* parent = nullptr);
    // Sends the end report (blocking when called off the adapter's thread),
    // then clears the callback.
    ~QRecoverCallbackAdapter() override;

    // Reports a record when a callback is set and index <= total; otherwise
    // reports nothing.
    virtual void DoSize(RecoverType type, unsigned long long size);
    virtual void DoReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                           unsigned long long total);
    // Hands the pending run (if any) to the page now, blocking until the page
    // has taken it. Worker side.
    void Flush();

signals:
    void begin();
    void end();
    void size(SizeData* data);
    void receive(ReceiveData* data);
    void receiveRun(std::vector<ReceiveData>* run);
    void error(const char* msg);
    void notify(NotifyData data, IRecoverCallback::TNotifyResult& result);

private slots:
    void OnBegin();
    void OnEnd();
    void OnSize(SizeData* data);
    void OnReceive(ReceiveData* data);
    void OnReceiveRun(std::vector<ReceiveData>* run);
    void OnError(const char* msg);
    void OnNotify(NotifyData data, IRecoverCallback::TNotifyResult& result);

private:
    bool onOwnThread() const;

    IRecoverCallback* m_callback;
    // Reports made on the worker and not yet handed over; worker only.
    std::vector<ReceiveData> m_run;
    std::chrono::steady_clock::time_point m_runStart;
};
