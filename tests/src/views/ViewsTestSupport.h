#pragma once
// Helpers of the result-view tests: the application object, an engine that
// holds records a test writes directly, and real scans of fixture backups.
#include "components/Deepsift/lib_Deepsift.h"
#include "src/ContactRecover.h"
#include "src/IRecoverBase.h"
#include "src/QListPagedView.h"
#include "src/QWhatsappModel.h"
#include "src/WhatsappRecover.h"
#include "tests/fixture/BackupFixture.h"

#include <QApplication>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <string>

namespace viewstest {

// The application object the tests share, made on first use.
QApplication* App();

// An engine whose records the test sets; a scan of it reports nothing.
template <typename Chunk, RecoverType Kind>
class ListEngine : public IRecoverBase {
public:
    ~ListEngine() override { stop(); }
    RecoverType type() override { return Kind; }
    void Reset() override
    {
        IRecoverBase::Reset();
        m_records.clear();
    }
    unsigned long long CalcCount(const char*) override { return m_records.size(); }
    unsigned long long GetItemCount() override { return m_records.size(); }
    IDataChunk* GetItem(unsigned long long i) override
    {
        return i < m_records.size() ? &m_records[i] : nullptr;
    }
    void OnExecute() override {}
    void Serial(IBaseSerial*) override {}
    void DeSerial(IBaseSerial*) override {}

    Chunk& Add()
    {
        m_records.emplace_back();
        m_records.back().owner = this;
        return m_records.back();
    }

    std::deque<Chunk> m_records;
};
using ChatList = ListEngine<CWhatsappChunk, RECOVER_WHATSAPP>;

// A contacts engine whose carved records come from the test.
class CarvedContacts : public CContactRecover {
public:
    ~CarvedContacts() override { stop(); }
    // A deleted contact with this name and number (kept by the engine unless
    // its number repeats a live one).
    void AddCarved(const std::string& name, const std::wstring& number);

protected:
    int CarvedCount() override { return static_cast<int>(m_carved.size()); }
    ContactInfo* CarvedRecord(int i) override;

private:
    struct Carved {
        std::string name;
        std::wstring number;
        ContactInfo info;
    };
    std::deque<Carved> m_carved;
};

// A chat list page as the chat page builds it, without the message pane:
// the model is rebuilt at a scan's begin and end and after a check-all.
class ChatListPage : public QListPagedView {
public:
    explicit ChatListPage(QWidget* parent = nullptr);
    ~ChatListPage() override;
    void OnBegin() override;
    void OnEnd() override;
    void OnCheckAllChange(bool checkAll) override;

    CWhatsappRecover m_engine;
    QWhatsappModel m_model;
    // The table's state seen inside the begin report.
    bool m_tableEnabledAtBegin = true;
};

// Serves the GUI thread's events until pred holds (about ten seconds at most).
template <typename Pred>
bool ServeUntil(Pred pred)
{
    for (int i = 0; i < 10000 && !pred(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!pred())
            QThread::msleep(1);
    }
    return pred();
}

// Takes the URLs the program hands to the desktop (installed for "file",
// "http" and "https" while it lives), so nothing is launched.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;
    QList<QUrl> m_urls;
public slots:
    void open(const QUrl& url);
};

// Closes every message dialog the code under test runs modally, recording
// its text and whether it shows an icon; polls from a timer.
class DialogCatcher : public QObject {
    Q_OBJECT
public:
    DialogCatcher();
    struct Seen {
        QString text;
        bool textShown;
        QSize icon;  // the icon area's size
        QImage iconImage;  // the icon area as drawn
    };
    // The icon area of a message dialog in mode, as drawn.
    static QImage IconOfMode(int mode);
    QList<Seen> m_seen;
private slots:
    void poll();
private:
    QTimer m_timer;
};

// Runs a whole contacts scan of the fixture's address book (and images)
// with no page, serving the worker until it has ended.
void ScanContacts(CContactRecover& engine, fixture::BackupFixture& backup);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

} // namespace viewstest
