#pragma once
// Drives the real main window as a user does, for the scripted tour that the
// run command shows on a machine without a display and for the whole-window
// test: waits for the backup list, picks entries of the drop-down, waits for
// the pages' scans, switches pages, ticks every record and exports through
// the pages' save-name seam, and closes the modal dialogs the window opens
// from timers. Screenshots go into one folder, numbered in the order taken.
//
// Nothing here fails a test: each step says whether it got where it went, and
// the caller (the tour or a test) decides what that means.
//
// GUI thread only. While the driver lives, links and files handed to the
// desktop are recorded instead of opened.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class MainWindow;
class QListPagedView;
class QTimer;
class QUrl;
class QWidget;

namespace tour {

// Runs the event loop until done() holds or timeoutMs pass; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// The labels' texts of a widget and its children, joined by newlines.
QString TextsOf(const QWidget* widget);

// Watches for the next modal dialog of the given class (by Qt class name,
// e.g. "MessageDialog"); when it appears, calls inspect (if any) on it, then
// closes it with done(0). Gives up after timeoutMs.
class ModalCloser : public QObject {
    Q_OBJECT
public:
    using Inspect = std::function<void(QWidget* dialog)>;
    ModalCloser(const char* className, Inspect inspect = Inspect(), int timeoutMs = 15000);
    ~ModalCloser() override;
    bool Seen() const { return m_seen; }
    // The dialog's texts as it was closed.
    const QString& Texts() const { return m_texts; }

private:
    void Poll();

    QString m_className;
    Inspect m_inspect;
    int m_left;
    bool m_seen = false;
    QString m_texts;
    QTimer* m_timer;
};

class WindowDriver : public QObject {
    Q_OBJECT
public:
    WindowDriver(MainWindow& window, const QString& screenshotFolder);
    ~WindowDriver() override;

    MainWindow& Window() { return m_window; }

    // Saves a picture of the window (or of `widget`) as
    // <folder>/<NN>-<name>.png; returns its path, "" when it could not be saved.
    QString Shot(const QString& name, QWidget* widget = nullptr);

    // Waits until the drop-down holds its empty first entry and `backups`
    // more.
    bool WaitForBackupList(int backups, int timeoutMs = 20000);
    // The index of the first drop-down entry containing `text`, -1 if none.
    int EntryOf(const QString& text) const;
    // Picks entry `index` of the drop-down as a user does. A pick that opens a
    // message (an encrypted backup) returns once the message is closed.
    void Pick(int index);
    // Waits until neither page scans and both scans have reported their ends.
    bool WaitForScans(int timeoutMs = 60000);

    // The navigation buttons.
    void ShowChats();
    void ShowContacts();
    void ShowTips();

    int ChatRows() const;
    int ContactRows() const;
    // Clicks row `row` of the table of `page`.
    void ClickRow(QListPagedView* page, int row);
    // Ticks every record of `page` with its select-all header; true when
    // the header then shows every record ticked.
    bool TickAll(QListPagedView* page);
    // Presses Export with the save-name seam answering `file` and the
    // filter naming its extension; returns whether the file was written. A
    // message the window shows instead is closed, its texts put in *message.
    bool Export(const QString& file, QString* message = nullptr);
    // The file URLs the window handed to the desktop since the start.
    const QStringList& OpenedUrls() const { return m_opened; }

public slots:
    // The desktop's URL handler while the driver lives.
    void OpenUrl(const QUrl& url);

private:
    MainWindow& m_window;
    QString m_folder;
    int m_shots = 0;
    QStringList m_opened;
};

} // namespace tour
