#pragma once
// The backup search: run() lists the device backups under the user's
// MobileSync backup folder into a QDeviceMgr once, then emits
// emitQDeviceMgr() from the search thread. The manager is not locked: it is
// read only after that signal (queued to the receiver's thread).
#include <QString>
#include <QThread>

class QDeviceMgr;

class iTunesRecoveryThread : public QThread {
    Q_OBJECT
public:
    explicit iTunesRecoveryThread(QObject* parent = nullptr);
    // The list run() fills; not owned.
    void setQDeviceMgr(QDeviceMgr* mgr) { m_mgr = mgr; }

signals:
    void emitQDeviceMgr();
    // Never emitted.
    void strings(QString text);

protected:
    void run() override;

private:
    QDeviceMgr* m_mgr = nullptr;
};

// The model name of a backup's product type (exact, case-sensitive match;
// first match wins), or "Unable to identify the device!".
QString GetiOStype(QString productType);
