#include "src/UtilThread.h"

#include "src/CoreLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <cstring>

Q_LOGGING_CATEGORY(lcRecoverCore, "rr.recover.core")

namespace {
// Longest sleep of join() between two looks at the worker.
constexpr int kJoinBackstopMs = 20;
}

QUtilThread::QUtilThread() = default;

QUtilThread::~QUtilThread()
{
    stop();
}

bool QUtilThread::start()
{
    if (isWaiting()) {
        qCWarning(lcRecoverCore) << Q_FUNC_INFO << "refused while a wait for the worker runs";
        return false;
    }
    stop();
    m_stopRequested = false;
    m_exited = false;
    m_waiter = nullptr;
    const int rc = pthread_create(&m_thread, nullptr, &QUtilThread::ThreadProc, this);
    if (rc != 0) {
        qCWarning(lcRecoverCore) << Q_FUNC_INFO << "pthread_create failed:" << std::strerror(rc);
        m_stopRequested = true;
        m_exited = true;
        return false;
    }
    m_hasThread = true;
    return true;
}

bool QUtilThread::stop()
{
    m_stopRequested = true;
    join();
    return true;
}

bool QUtilThread::join()
{
    if (!m_hasThread)
        return true;
    // Keep serving the calling thread's events while the worker finishes: a
    // worker blocked in a blocking-queued report to this thread can only go
    // on once that report is processed here. The worker wakes the dispatcher
    // on its way out, so the wait sleeps instead of spinning. Both sides use
    // sequentially consistent atomics: either the worker sees the waiter and
    // wakes it, or this thread sees m_exited before it sleeps. An event
    // handled here may run a loop of its own that swallows that wake-up (a
    // nested wait, a modal dialog); the backstop timer bounds the sleep then.
    QAbstractEventDispatcher* dispatcher =
        QCoreApplication::instance() ? QAbstractEventDispatcher::instance() : nullptr;
    ++m_waitDepth;
    if (dispatcher) {
        m_waiter = dispatcher;
        QTimer backstop;
        backstop.start(kJoinBackstopMs);
        while (!m_exited)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // A nested join() made from the events above may have joined already.
    if (m_hasThread) {
        pthread_join(m_thread, nullptr);
        m_hasThread = false;
        m_thread = pthread_t();
    }
    m_waiter = nullptr;
    --m_waitDepth;
    return true;
}

bool QUtilThread::isStoped()
{
    return m_stopRequested;
}

void QUtilThread::named(const char* name)
{
    if (!name)
        return;
    // Linux refuses names longer than 15 bytes outright; keep the first 15.
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

void* QUtilThread::ThreadProc(void* self)
{
    if (!self)
        return nullptr;
    auto* thread = static_cast<QUtilThread*>(self);
    thread->OnExecute();
    thread->m_exited = true;
    if (QAbstractEventDispatcher* waiter = thread->m_waiter.load())
        waiter->wakeUp();
    return nullptr;
}
