// Scans a generated WhatsApp chat store with the engine and compares the time
// with the bare message query (sqlite3_exec, empty row callback) run on a
// copy of the same store that has an index on ZWACHATSESSION(ZCONTACTJID).
// Both run here, on the same machine, so the ratio is stable where the
// absolute times are not. Target: a ratio of at most 2.
//
// Usage: bench_chatscan [messages] [chats] [--no-page]
//   defaults 200000 and 2000; --no-page skips the (slow) run that reports
//   to a page, e.g. for profiling the scan itself.
#include "bench/CountingPage.h"
#include "src/IRecoverCallback.h"
#include "src/WhatsappRecover.h"
#include "tests/fixture/BackupFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Generate(fixture::BackupFixture& backup, int messages, int chats)
{
    using fixture::Database;
    backup.createDatabase(Database::ChatStore);
    backup.exec(Database::ChatStore, "begin");
    backup.exec(Database::ChatStore,
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                    std::to_string(chats) +
                    ") insert into ZWACHATSESSION (Z_ENT, Z_OPT, ZCONTACTJID, ZPARTNERNAME, "
                    "ZLASTMESSAGEDATE) select 3, 1, printf('86138%08d@s.whatsapp.net', i), "
                    "'Partner ' || i, 441806400 from n");
    // Every third message has a current-style stanza id, which takes its time
    // from ZMESSAGEDATE; every tenth has a media item.
    backup.exec(Database::ChatStore,
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                    std::to_string(messages) +
                    ") insert into ZWAMESSAGE (Z_ENT, Z_OPT, ZISFROMME, ZMESSAGETYPE, ZSORT, "
                    "ZMESSAGEDATE, ZFROMJID, ZSTANZAID, ZTEXT, ZTOJID) select 9, 1, i % 2, "
                    "case when i % 10 = 0 then 1 else 0 end, i, 441806400 + i, "
                    "case when i % 2 = 0 then printf('86138%08d@s.whatsapp.net', i % " +
                    std::to_string(chats) +
                    " + 1) end, case when i % 3 = 0 then printf('3EB0%016X', i) else "
                    "(1420113600 + i) || '-' || i end, case when i % 10 = 0 then null else "
                    "'message number ' || i || ' of the generated store' end, case when i % 2 = 1 "
                    "then printf('86138%08d@s.whatsapp.net', i % " +
                    std::to_string(chats) + " + 1) end from n");
    backup.exec(Database::ChatStore,
                "insert into ZWAMEDIAITEM (Z_ENT, Z_OPT, ZMESSAGE, ZMEDIALOCALPATH) select 8, 1, "
                "Z_PK, 'Media/' || Z_PK || '.jpg' from ZWAMESSAGE where Z_PK % 10 = 0");
    backup.exec(Database::ChatStore, "commit");
    backup.close();
}

int EmptyRow(void*, int, char**, char**)
{
    return 0;
}

double Baseline(const std::string& indexedCopy)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(indexedCopy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", indexedCopy.c_str());
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    // The query text as the store rule gives it (the engine's tests hold it
    // to the letter).
    const int rc = sqlite3_exec(db, CWhatsappRecover::MessageQuery(false, false).c_str(), EmptyRow,
                                nullptr, nullptr);
    const double seconds = Seconds(start);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "baseline query failed\n");
        std::exit(1);
    }
    return seconds;
}

// The engine's own run of the message query (indexed session copy and all)
// on the store itself, rows dropped.
double EngineQuery(const std::string& store)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto start = std::chrono::steady_clock::now();
    CWhatsappRecover::ExecMessageQuery(db, EmptyRow, nullptr, nullptr);
    const double seconds = Seconds(start);
    sqlite3_close(db);
    return seconds;
}

double EngineScan(const std::string& store, IRecoverCallback* page, unsigned long long* chats)
{
    CWhatsappRecover engine;
    const auto start = std::chrono::steady_clock::now();
    engine.Parse(store.c_str(), page);
    engine.join();
    const double seconds = Seconds(start);
    *chats = engine.GetItemCount();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int chats = argc > 2 ? std::atoi(argv[2]) : 2000;
    const bool withPageRun = !(argc > 3 && std::string(argv[3]) == "--no-page");
    if (messages <= 0 || chats <= 0) {
        std::fprintf(stderr, "usage: %s [messages] [chats]\n", argv[0]);
        return 2;
    }

    fixture::BackupFixture backup;
    Generate(backup, messages, chats);
    const std::string store = backup.pathOf(fixture::Database::ChatStore);

    QTemporaryDir work;
    const std::string indexedCopy = QDir(work.path()).filePath("indexed.sqlite").toStdString();
    QFile::copy(QString::fromStdString(store), QString::fromStdString(indexedCopy));
    sqlite3* db = nullptr;
    sqlite3_open(indexedCopy.c_str(), &db);
    sqlite3_exec(db, "create index ZWACHATSESSION_ZCONTACTJID on ZWACHATSESSION(ZCONTACTJID)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);

    double baseline = 1e9, query = 1e9, withPage = 1e9, withoutPage = 1e9;
    unsigned long long found = 0;
    CountingPage page;
    for (int run = 0; run < kRuns; ++run) {
        baseline = std::min(baseline, Baseline(indexedCopy));
        query = std::min(query, EngineQuery(store));
        if (run == 0 && withPageRun)
            withPage = EngineScan(store, &page, &found);
        withoutPage = std::min(withoutPage, EngineScan(store, nullptr, &found));
    }

    std::printf("store: %d messages in %d chats, only primary keys indexed\n", messages, chats);
    std::printf("baseline, bare query on an indexed copy:  %8.3f s\n", baseline);
    std::printf("engine's query alone, rows dropped:      %8.3f s\n", query);
    if (withPageRun)
        std::printf("engine scan, reports to a page:           %8.3f s  (%llu chats, %llu reports)\n",
                    withPage, found, page.m_reports);
    std::printf("engine scan, reports swallowed:           %8.3f s\n", withoutPage);
    if (withPageRun)
        std::printf("ratio engine / baseline (with page):      %8.2f\n", withPage / baseline);
    std::printf("ratio engine / baseline (no page):        %8.2f\n", withoutPage / baseline);
    return 0;
}
