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
// The callback is not owned; a null callback swallows every report.
#include "src/IRecoverCallback.h"

#include <QObject>

#include <string>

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

signals:
    void begin();
    void end();
    void size(SizeData* data);
    void receive(ReceiveData* data);
    void error(const char* msg);
    void notify(NotifyData data, IRecoverCallback::TNotifyResult& result);

private slots:
    void OnBegin();
    void OnEnd();
    void OnSize(SizeData* data);
    void OnReceive(ReceiveData* data);
    void OnError(const char* msg);
    void OnNotify(NotifyData data, IRecoverCallback::TNotifyResult& result);

private:
    bool onOwnThread() const;

    IRecoverCallback* m_callback;
};
