#include "src/SignalSlotConnect.h"

#include <mutex>

SignalSlotConnect* SignalSlotConnect::m_myself = nullptr;

SignalSlotConnect* SignalSlotConnect::GetObj()
{
    // The main window makes the first call on the GUI thread before any
    // worker runs; the lock only keeps a stray early call from a worker from
    // racing it.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (!m_myself)
        m_myself = new SignalSlotConnect;
    return m_myself;
}

void SignalSlotConnect::SendSignalRefreshView()
{
    emit signalRefreshView();
}
