#pragma once
// Watches iOS devices and tells the main window: creates the iOS detector,
// observes it and emits emitDeviceStateChange on the thread that made it
// (the GUI thread), with CONNECT when a device arrived and DIS_CONNECT when
// it left, and the detector's current device handle.
#include "src/Connect/DeviceState.h"
#include "src/Connect/detectUsb/IDetectUsb.h"

#include <QObject>

class ConnectCallback : public QObject, public IDetectUsbCallback {
    Q_OBJECT
public:
    explicit ConnectCallback(QObject* parent = nullptr);
    // Removes every observer from the detector and deletes it; no event
    // arrives afterwards.
    ~ConnectCallback() override;

    void OnInsertDevice() override;
    void OnRemovedDevice() override;
    void OnInstallDriveBegin() override;
    void OnInstallDriveEnd() override;

signals:
    void emitDeviceStateChange(tagDeviceState state, void* device);

private:
    IDetectUsb* m_detector = nullptr;
};
