#pragma once
// The observer framework of USB device detection: a detector keeps a list
// of observers (not owned, in the order added) and tells them when a device
// arrives or leaves.
#include <vector>

class IDetectUsbCallback {
public:
    virtual void OnInsertDevice() = 0;
    virtual void OnRemovedDevice() = 0;
    // No detector of this program calls these two.
    virtual void OnInstallDriveBegin() = 0;
    virtual void OnInstallDriveEnd() = 0;

protected:
    ~IDetectUsbCallback() = default;
};

class IDetectUsb {
public:
    virtual ~IDetectUsb() = default;
    // Appends the observer unless the same pointer is listed already.
    virtual void AddObserver(IDetectUsbCallback* observer);
    // Removes the observer if it is listed.
    virtual void RemoveObserver(IDetectUsbCallback* observer);
    virtual void ClearObserver();
    // The current device handle.
    virtual void* GetDevice() = 0;

protected:
    // Calls OnInsertDevice / OnRemovedDevice of every observer in list
    // order (over a copy, so an observer may change the list).
    void NotifyInsert();
    void NotifyRemoved();

    std::vector<IDetectUsbCallback*> m_observers;
};
