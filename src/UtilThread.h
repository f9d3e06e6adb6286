#pragma once
// A worker thread over POSIX threads, the base of every scan engine. Each
// start() runs OnExecute() once on a new joinable thread; the worker polls
// isStoped() and gives up when it reports true. Not a Qt object.
//
// Threads: start(), stop(), join() and isWaiting() belong to the controlling
// (GUI) thread; isStoped() and named() to the worker.
#include <pthread.h>

#include <atomic>

class QAbstractEventDispatcher;

class QUtilThread {
public:
    QUtilThread();
    // Stops and joins a running worker.
    virtual ~QUtilThread();

    QUtilThread(const QUtilThread&) = delete;
    QUtilThread& operator=(const QUtilThread&) = delete;

    // Ends a previous run with stop(), clears the stop request and starts a
    // new worker running OnExecute(). Returns false when no thread could be
    // created or when called while this object waits for its worker (from
    // the events that wait processes); the object is then idle and
    // OnExecute() does not run.
    bool start();

    // Requests a stop and waits for the worker's end (see join()), then
    // leaves the object idle. Returns true. A nested call, made from the
    // events that an earlier stop() or join() of this object processes while it
    // waits, waits for the same worker. With no worker it returns at once.
    bool stop();

    // Waits until the worker has ended and joins it. While waiting it
    // processes the calling thread's Qt events, so a worker blocked in a
    // blocking-queued report can go on; it sleeps in the event loop rather
    // than spinning. Without an event dispatcher on the calling thread it
    // simply joins. Returns true; with no worker it returns at once.
    bool join();

    // True once a stop was requested for the current run. Worker only.
    bool isStoped();

    // True while stop() or join() of this object waits for the worker.
    bool isWaiting() const { return m_waitDepth > 0; }

    // Names the calling thread (at most 15 bytes are kept).
    void named(const char* name);

    // The worker's entry: runs self->OnExecute(); a null self returns at once.
    static void* ThreadProc(void* self);

    // The scan body, run on the worker.
    virtual void OnExecute() = 0;

private:
    std::atomic<bool> m_stopRequested{true};
    // Set by the worker on its way out of ThreadProc.
    std::atomic<bool> m_exited{true};
    // The dispatcher of the thread waiting in join(), woken when the worker exits.
    std::atomic<QAbstractEventDispatcher*> m_waiter{nullptr};
    pthread_t m_thread{};
    bool m_hasThread = false;
    // Depth of join() calls waiting on the controlling thread (nested ones included).
    int m_waitDepth = 0;
};
