#pragma once
// The common base of the result pages (contacts, chats): a skinned widget
// and the IRecoverCallback of the scan engine the concrete page embeds. It
// keeps the database path the page shows, starts a scan of it, takes the
// engine's reports on the GUI thread, emits CalcCount() when a scan ends,
// and carries the page's export (Recovery) and the chat media copy
// (RecoveryMedia).
//
// Order of calls: Reset(path), the concrete page's setup, Refresh(). Reset
// and Refresh expect no scan of the page to be running; Stop() ends one.
//
// Threads: GUI thread only; the engine's worker reaches the page through the
// callback adapter, whose receive and end reports run while it waits.
#include "src/IRecoverBase.h"
#include "src/common/QImageWidget.h"

#include <QString>

#include <functional>
#include <string>

class QProgressBar;

class QBasePagedView : public QImageWidget, public IRecoverCallback {
    Q_OBJECT
public:
    explicit QBasePagedView(QWidget* parent = nullptr);
    ~QBasePagedView() override;

    // Stores the progress bar (not owned) that OnReceive moves and connects
    // CalcCount() to target's slot OnCalcCount().
    void SetResponseCtrl(QObject* target, QProgressBar* bar);
    // Hands the flag to the engine, if the page has one.
    void SetFromiOS(bool fromDevice);

    // Copies the media files of the ticked chats into the folder
    // "Pelmora Chatreviver Media" beside exportPath (the file just written).
    // Each copy is named by the file's 40-hex backup name and its checked
    // extension; an existing file is never overwritten. Returns the number
    // of files copied; failures go to the debug log (without paths).
    int RecoveryMedia(QString exportPath);

    // What the export asks the user for; tests replace the dialog.
    struct SaveRequest {
        QWidget* parent;
        QString caption;
        QString folder;
        QString filters;
    };
    // Returns the chosen file ("" when cancelled) and sets *selectedFilter.
    using SaveNameSource = std::function<QString(const SaveRequest&, QString* selectedFilter)>;
    // Replaces the save dialog of every page; an empty source restores it.
    static void SetSaveNameSource(SaveNameSource source);

    // True from a scan's begin report to its end report.
    bool IsScanning() const { return m_scanning; }

signals:
    void CalcCount();

public slots:
    // Stores path (UTF-8) and resets the engine.
    virtual void Reset(const char* path);
    // Starts a scan of the stored path unless the engine is parsed already or
    // the path is empty.
    virtual void Refresh();
    // Exports the ticked records to a file the user names.
    virtual void Recovery();
    // Stops a running scan; returns once its worker has ended.
    virtual void Stop();
    virtual void SetHasDeletedItems(bool has);

    void OnBegin() override;
    void OnEnd() override;
    void OnSize(RecoverType type, unsigned long long size) override;
    void OnReceive(RecoverType type, IDataChunk* record, unsigned long long index,
                   unsigned long long total) override;
    void OnError(const char* text) override;
    TNotifyResult OnNotify(TNotifyMode mode, const char* text) override;

protected:
    // Shows the skinned message box (mode as MessageDialog::setText) and
    // waits for the user to close it.
    static void ShowMessage(const QString& text, int mode);
    // True when no scan runs and a record is ticked; otherwise shows why
    // nothing can be exported and returns false.
    bool ReadyToExport();

    bool m_hasDeletedItems = false;
    bool m_active = true;
    std::string m_dbPath;
    IRecoverBase* m_recover = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QObject* m_responseTarget = nullptr;

private:
    bool m_scanning = false;
};
