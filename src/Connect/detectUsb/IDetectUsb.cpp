/*
 * Adds an observer only once, so that it hears of each event once, and passes events on
 * synchronously in the thread that calls the notify method.
 */
#include "src/Connect/detectUsb/IDetectUsb.h"

#include <algorithm>

void IDetectUsb::AddObserver(IDetectUsbCallback* observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void IDetectUsb::RemoveObserver(IDetectUsbCallback* observer)
{
    auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it != m_observers.end())
        m_observers.erase(it);
}

void IDetectUsb::ClearObserver()
{
    m_observers.clear();
}

void IDetectUsb::NotifyInsert()
{
    // An observer that another one removes during this round is still called, so it must stay
    // alive until the round ends.
    const std::vector<IDetectUsbCallback*> observers = m_observers;
    for (IDetectUsbCallback* observer : observers)
        observer->OnInsertDevice();
}

void IDetectUsb::NotifyRemoved()
{
    const std::vector<IDetectUsbCallback*> observers = m_observers;
    for (IDetectUsbCallback* observer : observers)
        observer->OnRemovedDevice();
}
