#pragma once
// Doubles for the engine tests: a page that records the reports it gets and
// reacts as the result pages do, a writer that records every call, carved
// records made from test strings, and a way to run one scan to its end.
#include "components/Deepsift/lib_Deepsift.h"
#include "src/ContactRecover.h"
#include "src/IRecoverBase.h"
#include "src/WhatsappRecover.h"
#include "src/SignalSlotConnect.h"
#include "src/win_serial/IBaseSerial.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// The application object the tests share, made on first use on the main
// thread. The refresh relay is made here too, so that it lives on that thread.
QCoreApplication* App();

// What the page saw, in order: "begin", "receive <index>/<total>" with
// " null" for a report without record, "refresh" for the main window's
// refresh request, "end".
class RecordingPage : public IRecoverCallback {
public:
    explicit RecordingPage(IRecoverBase* engine);
    ~RecordingPage();

    void OnBegin() override;
    void OnEnd() override;
    void OnSize(RecoverType, unsigned long long) override;
    void OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                   unsigned long long total) override;
    void OnError(const char*) override;
    TNotifyResult OnNotify(TNotifyMode, const char*) override;

    IRecoverBase* m_engine;
    std::vector<std::string> m_events;
    // The records reported with a chunk, in report order.
    std::vector<IDataChunk*> m_chunks;
    bool m_offGuiThread = false;
    bool m_wrongType = false;

private:
    std::unique_ptr<QObject> m_context;
};

// Starts a scan of path and serves its reports until the worker has ended.
void RunScan(IRecoverBase& engine, const std::string& path, RecordingPage& page);

// A writer that writes nothing and records each call as one line:
// "begin <name> <index>", "end", "<name>=<value>" for string properties.
class RecordingSerial : public IWriteOnlySerial {
public:
    virtual ~RecordingSerial() = default;

    bool WriteItemBegin(const char* name, int index) override;
    bool WriteItemEnd() override;
    bool WriteBool_Property(const char* name, bool) override { return note(name); }
    bool WriteInt8_Property(const char* name, signed char) override { return note(name); }
    bool WriteUInt8_Property(const char* name, unsigned char) override { return note(name); }
    bool WriteInt16_Property(const char* name, short) override { return note(name); }
    bool WriteUInt16_Property(const char* name, unsigned short) override { return note(name); }
    bool WriteInt32_Property(const char* name, int) override { return note(name); }
    bool WriteUInt32_Property(const char* name, unsigned int) override { return note(name); }
    bool WriteInt64_Property(const char* name, long long) override { return note(name); }
    bool WriteUInt64_Property(const char* name, unsigned long long) override { return note(name); }
    bool WriteFloat_Property(const char* name, float) override { return note(name); }
    bool WriteDouble_Property(const char* name, double) override { return note(name); }
    bool WriteString_Property(const char* name, const char* value) override;

    void Release() override {}

    std::vector<std::string> m_calls;

private:
    bool note(const char* name);
};

// Carved records built from test strings; the strings live as long as the
// holder. Empty optional-like fields are passed as null pointers.
class CarvedStore {
public:
    // A carved chat message; a null partner, date or jid is given as nullptr.
    void AddChat(const char* partner, const wchar_t* date, const char* text, const wchar_t* jid);
    // A carved contact.
    void AddContact(const char* name, const wchar_t* number);
    // A slot the analysis reports as missing (a null record).
    void AddNullChat() { m_chats.push_back(nullptr); }
    void AddNullContact() { m_contacts.push_back(nullptr); }

    int ChatCount() const { return static_cast<int>(m_chats.size()); }
    WhatsAppInfo* Chat(int i) { return m_chats[static_cast<size_t>(i)].get(); }
    int ContactCount() const { return static_cast<int>(m_contacts.size()); }
    ContactInfo* Contact(int i) { return m_contacts[static_cast<size_t>(i)].get(); }

private:
    char* Keep(const char* text);
    wchar_t* Keep(const wchar_t* text);

    std::deque<std::string> m_narrow;
    std::deque<std::wstring> m_wide;
    std::vector<std::unique_ptr<WhatsAppInfo>> m_chats;
    std::vector<std::unique_ptr<ContactInfo>> m_contacts;
};

// Waits on the worker for a stop request, for at most about five seconds.
void HoldUntilStopped(QUtilThread& engine);

// An engine whose count query can be held until the test asks the scan to
// stop, so that a stop lands before the first row, and whose carved records
// come from a CarvedStore.
template <typename Engine>
class HeldEngine : public Engine {
public:
    ~HeldEngine() override { this->stop(); }
    using Engine::CalcCount;
    unsigned long long CalcCount(sqlite3* db, const char* sql, bool* ok) override
    {
        if (m_holdForStop)
            HoldUntilStopped(*this);
        return Engine::CalcCount(db, sql, ok);
    }

    CarvedStore m_carved;
    std::atomic<bool> m_holdForStop{false};
};

class TestWhatsapp : public HeldEngine<CWhatsappRecover> {
protected:
    int CarvedCount() override { return m_carved.ChatCount(); }
    WhatsAppInfo* CarvedRecord(int i) override { return m_carved.Chat(i); }
};

class TestContacts : public HeldEngine<CContactRecover> {
protected:
    int CarvedCount() override { return m_carved.ContactCount(); }
    ContactInfo* CarvedRecord(int i) override { return m_carved.Contact(i); }
};

// Starts a scan, asks it to stop while it is held before its first row and
// serves its reports until it has ended.
void RunStoppedScan(IRecoverBase& engine, std::atomic<bool>& hold, const std::string& path,
                    RecordingPage& page);

} // namespace enginetest
