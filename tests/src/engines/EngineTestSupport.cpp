/*
 * Runs recovery engines from the test's thread and records what they report, so that tests can
 * compare whole sequences of events. RunScan and RunStoppedScan start a worker with a
 * RecordingPage as its callback, see it end, then process the main thread's events so that a
 * queued refresh request lands in the same event list. The recording writer turns calls into lines
 * of text in the same way. The carved store owns the strings its records point into, so it has to
 * outlive their use.
 */
#include "tests/src/engines/EngineTestSupport.h"

#include <cwchar>

namespace enginetest {

// Polls in steps of one millisecond. The cap of 5000 rounds lets a test whose stop request never
// comes go on and fail on its results instead of hanging.
void HoldUntilStopped(QUtilThread& engine)
{
    for (int i = 0; i < 5000 && !engine.isStoped(); ++i)
        QThread::msleep(1);
}

QCoreApplication* App()
{
    // QCoreApplication keeps references to argc and argv, so both are static and live as long as
    // the application does.
    static int argc = 1;
    static char arg0[] = "test_engines";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = [] {
        QCoreApplication* made = QCoreApplication::instance()
                                     ? QCoreApplication::instance()
                                     : new QCoreApplication(argc, argv);
        SignalSlotConnect::GetObj();
        return made;
    }();
    return app;
}

RecordingPage::RecordingPage(IRecoverBase* engine) : m_engine(engine)
{
    App();
    // Received on the main thread, as the main window receives it: a worker
    // emits the request while the test's thread may be writing m_events, and
    // a request still queued when the page goes is dropped with m_context.
    m_context = std::make_unique<QObject>();
    QObject::connect(SignalSlotConnect::GetObj(), &SignalSlotConnect::signalRefreshView, m_context.get(),
                     [this] { m_events.push_back("refresh"); });
}

RecordingPage::~RecordingPage() = default;

void RecordingPage::OnBegin()
{
    // m_events is not cleared here, so a page used for a second scan holds the events of both. The
    // chunk pointers are dropped before the engine is reset, which leaves none from an earlier
    // scan.
    m_events.push_back("begin");
    m_chunks.clear();
    m_engine->Reset();
}

void RecordingPage::OnEnd()
{
    if (QThread::currentThread() != App()->thread())
        m_offGuiThread = true;
    m_events.push_back("end");
}

void RecordingPage::OnSize(RecoverType, unsigned long long)
{
    m_events.push_back("size");
}

void RecordingPage::OnReceive(RecoverType type, IDataChunk* chunk, unsigned long long index,
                              unsigned long long total)
{
    // The flag is set and never cleared, so one report on the wrong thread is still visible after
    // the scan.
    if (QThread::currentThread() != App()->thread())
        m_offGuiThread = true;
    if (type != m_engine->type())
        m_wrongType = true;
    m_events.push_back("receive " + std::to_string(index) + "/" + std::to_string(total) +
                       (chunk ? "" : " null"));
    if (chunk) {
        m_chunks.push_back(chunk);
        m_engine->InitRef(chunk->checked);
    }
}

void RecordingPage::OnError(const char*)
{
    m_events.push_back("error");
}

IRecoverCallback::TNotifyResult RecordingPage::OnNotify(TNotifyMode, const char*)
{
    return TNotifyResult(0);
}

void RunScan(IRecoverBase& engine, const std::string& path, RecordingPage& page)
{
    engine.Parse(path.c_str(), &page);
    engine.join();
    // The refresh request is queued; let it arrive.
    QCoreApplication::processEvents();
}

void RunStoppedScan(IRecoverBase& engine, std::atomic<bool>& hold, const std::string& path,
                    RecordingPage& page)
{
    // Set before Parse, because the worker may reach its count query at once. It is cleared after
    // the stop, so that a later scan with the same engine is not held.
    hold = true;
    engine.Parse(path.c_str(), &page);
    engine.stop();
    hold = false;
    QCoreApplication::processEvents();
}

bool RecordingSerial::WriteItemBegin(const char* name, int index)
{
    m_calls.push_back(std::string("begin ") + name + " " + std::to_string(index));
    return true;
}

bool RecordingSerial::WriteItemEnd()
{
    m_calls.push_back("end");
    return true;
}

bool RecordingSerial::WriteString_Property(const char* name, const char* value)
{
    // Neither pointer may be null, since both are joined into a std::string.
    m_calls.push_back(std::string(name) + "=" + value);
    return true;
}

bool RecordingSerial::note(const char* name)
{
    // The value is lost before this point; a number written as "id" leaves just "number id".
    m_calls.push_back(std::string("number ") + name);
    return true;
}

char* CarvedStore::Keep(const char* text)
{
    if (!text)
        return nullptr;
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. In a vector, short strings stored inside the string objects would move with
    // them.
    m_narrow.emplace_back(text);
    return &m_narrow.back()[0];
}

wchar_t* CarvedStore::Keep(const wchar_t* text)
{
    if (!text)
        return nullptr;
    m_wide.emplace_back(text);
    return &m_wide.back()[0];
}

void CarvedStore::AddChat(const char* partner, const wchar_t* date, const char* text,
                          const wchar_t* jid)
{
    auto info = std::make_unique<WhatsAppInfo>();
    info->partner = Keep(partner);
    info->date = Keep(date);
    info->text = Keep(text);
    info->jid = Keep(jid);
    m_chats.push_back(std::move(info));
}

void CarvedStore::AddContact(const char* name, const wchar_t* number)
{
    auto info = std::make_unique<ContactInfo>();
    info->name = Keep(name);
    info->number = Keep(number);
    info->extra = nullptr;
    info->id = 0;
    m_contacts.push_back(std::move(info));
}

} // namespace enginetest
