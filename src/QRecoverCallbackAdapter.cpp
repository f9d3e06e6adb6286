/*
 * Passes a scan's reports to an IRecoverCallback on the thread the adapter lives on, through
 * signals connected to its own slots. DoReceive gathers a worker's reports in m_run and Flush
 * hands them over in one blocking emit, while calls from the adapter's own thread go straight to
 * the slots. DoSize and the destructor flush first, so the callback sees the reports in the order
 * they were made.
 */
#include "src/QRecoverCallbackAdapter.h"

#include <QThread>

QRecoverCallbackAdapter::QRecoverCallbackAdapter(IRecoverCallback* callback, QObject* parent)
    : QObject(parent), m_callback(callback)
{
    // Payloads cross threads only through blocking calls, whose arguments are
    // handed over in place while the sender waits, so they need no meta types.
    connect(this, &QRecoverCallbackAdapter::begin, this, &QRecoverCallbackAdapter::OnBegin,
            Qt::AutoConnection);
    connect(this, &QRecoverCallbackAdapter::end, this, &QRecoverCallbackAdapter::OnEnd,
            Qt::BlockingQueuedConnection);
    connect(this, &QRecoverCallbackAdapter::size, this, &QRecoverCallbackAdapter::OnSize,
            Qt::BlockingQueuedConnection);
    connect(this, &QRecoverCallbackAdapter::receive, this, &QRecoverCallbackAdapter::OnReceive,
            Qt::BlockingQueuedConnection);
    connect(this, &QRecoverCallbackAdapter::receiveRun, this,
            &QRecoverCallbackAdapter::OnReceiveRun, Qt::BlockingQueuedConnection);
    connect(this, &QRecoverCallbackAdapter::error, this, &QRecoverCallbackAdapter::OnError,
            Qt::AutoConnection);
    connect(this, &QRecoverCallbackAdapter::notify, this, &QRecoverCallbackAdapter::OnNotify,
            Qt::AutoConnection);
    // Must follow the connects, or no slot would hear it. The emitting thread is the adapter's own
    // here, so the auto connection runs OnBegin before the constructor returns.
    emit begin();
}

QRecoverCallbackAdapter::~QRecoverCallbackAdapter()
{
    Flush();
    if (onOwnThread())
        OnEnd();
    else
        emit end();
    // Cleared only after the end report, because OnEnd tests this pointer and would otherwise stay
    // silent.
    m_callback = nullptr;
}

bool QRecoverCallbackAdapter::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void QRecoverCallbackAdapter::DoSize(RecoverType type, unsigned long long size)
{
    if (!m_callback)
        return;
    Flush();
    // OnSize deletes this on either path, with or without a callback.
    auto* data = new SizeData{type, size};
    if (onOwnThread())
        OnSize(data);
    else
        emit this->size(data);
}

void QRecoverCallbackAdapter::DoReceive(RecoverType type, IDataChunk* chunk,
                                        unsigned long long index, unsigned long long total)
{
    // An index equal to total still passes; index 5 of total 4 is dropped.
    if (!m_callback || index > total)
        return;
    if (onOwnThread()) {
        OnReceive(new ReceiveData{type, chunk, index, total});
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_run.empty()) {
        m_run.reserve(kRunLength);
        m_runStart = now;
    }
    m_run.push_back(ReceiveData{type, chunk, index, total});
    // Age is tested only when a report arrives: with the first at 0 ms and the next at 5 ms, the
    // second push sends both.
    if (static_cast<int>(m_run.size()) >= kRunLength || now - m_runStart >= kRunAge)
        Flush();
}

void QRecoverCallbackAdapter::Flush()
{
    if (m_run.empty())
        return;
    if (onOwnThread())
        OnReceiveRun(&m_run);
    else
        emit receiveRun(&m_run);
    // The slot got a pointer to m_run itself, so clearing must wait until the blocking emit has
    // returned.
    m_run.clear();
}

void QRecoverCallbackAdapter::OnBegin()
{
    if (m_callback)
        m_callback->OnBegin();
}

void QRecoverCallbackAdapter::OnEnd()
{
    if (m_callback)
        m_callback->OnEnd();
}

void QRecoverCallbackAdapter::OnSize(SizeData* data)
{
    if (m_callback && data)
        m_callback->OnSize(data->type, data->size);
    delete data;
}

void QRecoverCallbackAdapter::OnReceive(ReceiveData* data)
{
    if (m_callback && data)
        m_callback->OnReceive(data->type, data->chunk, data->index, data->total);
    delete data;
}

void QRecoverCallbackAdapter::OnReceiveRun(std::vector<ReceiveData>* run)
{
    for (const ReceiveData& data : *run) {
        if (!m_callback)
            return;
        m_callback->OnReceive(data.type, data.chunk, data.index, data.total);
    }
}

void QRecoverCallbackAdapter::OnError(const char* msg)
{
    if (m_callback)
        m_callback->OnError(msg);
}

void QRecoverCallbackAdapter::OnNotify(NotifyData data, IRecoverCallback::TNotifyResult& result)
{
    if (m_callback)
        result = m_callback->OnNotify(data.mode, data.text.c_str());
}
