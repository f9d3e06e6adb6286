#pragma once
// The refresh relay: one process-wide object through which an engine's
// worker asks the main window to refresh its view. The main window calls
// GetObj() on the GUI thread at start-up (so the object lives there) and
// connects signalRefreshView() with the automatic type; a worker's
// SendSignalRefreshView() then reaches it queued and does not wait.
#include <QObject>

class SignalSlotConnect : public QObject {
    Q_OBJECT
public:
    // The single instance, made on the first call; never destroyed.
    static SignalSlotConnect* GetObj();

    void SendSignalRefreshView();

signals:
    void signalRefreshView();

private:
    SignalSlotConnect() = default;

    static SignalSlotConnect* m_myself;
};
