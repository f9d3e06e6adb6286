/*
 * Owns one iOS detector and turns its observer calls into a Qt signal; the two driver-install
 * events are ignored.
 */
#include "src/Connect/ConnectCallback.h"

#include "src/Connect/ConnectLog.h"
#include "src/Connect/detectUsb/DetectUsbFactor.h"

Q_LOGGING_CATEGORY(lcConnect, "connect")

ConnectCallback::ConnectCallback(QObject* parent) : QObject(parent)
{
    m_detector = DetectUsbFactor::GetDetectUsb(USB_DEVICE_IOS);
    // A null detector is tolerated: the object then observes nothing.
    if (m_detector)
        m_detector->AddObserver(this);
}

ConnectCallback::~ConnectCallback()
{
    if (m_detector) {
        // Observers are removed before the delete, so the detector's destruction cannot call back
        // into this partly destroyed object.
        m_detector->ClearObserver();
        delete m_detector;
        m_detector = nullptr;
    }
}

void ConnectCallback::OnInsertDevice()
{
    qCDebug(lcConnect) << "Connect.....";
    emit emitDeviceStateChange(CONNECT, m_detector->GetDevice());
}

void ConnectCallback::OnRemovedDevice()
{
    qCDebug(lcConnect) << "DisConnect.....";
    emit emitDeviceStateChange(DIS_CONNECT, m_detector->GetDevice());
}

void ConnectCallback::OnInstallDriveBegin() {}

void ConnectCallback::OnInstallDriveEnd() {}
