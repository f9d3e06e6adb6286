// Scans an empty chat store whose carved records all belong to one chat and
// share one date (as carved ids that do not start with a Unix time do), and
// the same number of carved records each of a chat of its own. Each carved
// message of the one chat is tested against all earlier ones for a
// duplicate; the distinct chats never test. Both run here, on the same
// machine, so the ratio is stable where the absolute times are not. Target:
// a ratio of at most 2.
//
// Usage: bench_carvedchat [records]   (default 100000)
#include "components/Deepsift/lib_Deepsift.h"
#include "bench/CountingPage.h"
#include "src/IRecoverCallback.h"
#include "src/WhatsappRecover.h"
#include "tests/fixture/BackupFixture.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

const int kRuns = 3;

// Carved records made here; the strings live as long as the store.
class CarvedEngine : public CWhatsappRecover {
public:
    CarvedEngine(int records, bool oneChat)
    {
        for (int i = 0; i < records; ++i) {
            m_text.push_back("carved message " + std::to_string(i) + " of the generated chat store");
            m_jid.push_back(oneChat ? std::wstring(L"8613800000001@s.whatsapp.net")
                                    : L"86138" + std::to_wstring(10000000 + i) + L"@s.whatsapp.net");
            WhatsAppInfo info{};
            info.partner = nullptr;
            info.date = const_cast<wchar_t*>(kDate);
            info.text = const_cast<char*>(m_text.back().c_str());
            info.jid = const_cast<wchar_t*>(m_jid.back().c_str());
            m_records.push_back(info);
        }
    }
    ~CarvedEngine() override { stop(); }

protected:
    int CarvedCount() override { return static_cast<int>(m_records.size()); }
    WhatsAppInfo* CarvedRecord(int i) override { return &m_records[static_cast<size_t>(i)]; }

private:
    static constexpr const wchar_t* kDate = L"1970-01-01 00:00:00";
    std::deque<std::string> m_text;
    std::deque<std::wstring> m_jid;
    std::vector<WhatsAppInfo> m_records;
};

double Scan(const std::string& store, int records, bool oneChat, unsigned long long* chats,
            unsigned long long* messages)
{
    CarvedEngine engine(records, oneChat);
    CountingPage page;
    const auto start = std::chrono::steady_clock::now();
    engine.Parse(store.c_str(), &page);
    engine.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *chats = engine.GetItemCount();
    *messages = 0;
    for (unsigned long long i = 0; i < *chats; ++i)
        *messages += static_cast<CWhatsappChunk*>(engine.GetItem(i))->messages.size();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (records <= 0) {
        std::fprintf(stderr, "usage: %s [records]\n", argv[0]);
        return 2;
    }
    fixture::BackupFixture backup;
    backup.createDatabase(fixture::Database::ChatStore);
    backup.close();
    const std::string store = backup.pathOf(fixture::Database::ChatStore);

    double one = 1e9, distinct = 1e9;
    unsigned long long oneChats = 0, oneMessages = 0, distinctChats = 0, distinctMessages = 0;
    for (int run = 0; run < kRuns; ++run) {
        distinct = std::min(distinct, Scan(store, records, false, &distinctChats, &distinctMessages));
        one = std::min(one, Scan(store, records, true, &oneChats, &oneMessages));
    }
    std::printf("carved records: %d\n", records);
    std::printf("baseline, distinct chats:   %8.3f s  (%llu chats, %llu messages)\n", distinct,
                distinctChats, distinctMessages);
    std::printf("one chat of one date:       %8.3f s  (%llu chats, %llu messages)\n", one, oneChats,
                oneMessages);
    std::printf("ratio one chat / distinct:  %8.2f\n", one / distinct);
    return 0;
}
