// The result pages attached to their scans, against the same scans with the
// reports swallowed (no page), on generated stores: a chat store of 200,000
// messages in 2,000 chats and an address book of 100,000 people. A page run
// lasts from Refresh() to the end of the scan's end report, so it includes
// every report the page takes on the GUI thread and the model rebuilt with
// every record (contact merge and chat naming included). Both runs happen
// here, on the same stores, so the ratio is stable where the times are not.
// Target: each ratio at most 3.
//
// Usage: bench_pages [messages] [chats] [people]
#include "src/ContactRecover.h"
#include "src/QContactPagedView.h"
#include "src/WhatsappRecover.h"
#include "src/common/QIAnyUtil.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/views/ViewsTestSupport.h"

#include <QApplication>
#include <QEventLoop>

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

void MakeChatStore(fixture::BackupFixture& backup, int messages, int chats)
{
    using fixture::Database;
    const std::string n = std::to_string(chats);
    backup.createDatabase(Database::ChatStore);
    backup.exec(Database::ChatStore, "begin");
    backup.exec(Database::ChatStore,
                "with recursive s(i) as (select 1 union all select i + 1 from s where i < " + n +
                    ") insert into ZWACHATSESSION (Z_ENT, Z_OPT, ZCONTACTJID, ZLASTMESSAGEDATE) "
                    "select 3, 1, printf('861%010d@s.whatsapp.net', i), 441806400 from s");
    // Half the messages are received; every twentieth is a photo.
    backup.exec(Database::ChatStore,
                "with recursive m(i) as (select 1 union all select i + 1 from m where i < " +
                    std::to_string(messages) +
                    ") insert into ZWAMESSAGE (Z_ENT, Z_OPT, ZISFROMME, ZMESSAGETYPE, ZSORT, "
                    "ZMESSAGEDATE, ZFROMJID, ZTOJID, ZSTANZAID, ZTEXT) select 9, 1, i % 2, "
                    "case when i % 20 = 0 then 1 else 0 end, i, 441806400 + i, "
                    "case when i % 2 = 0 then printf('861%010d@s.whatsapp.net', i % " + n +
                    " + 1) end, case when i % 2 = 1 then printf('861%010d@s.whatsapp.net', i % " + n +
                    " + 1) end, (1420113600 + i) || '-' || i, "
                    "case when i % 20 = 0 then null else 'text of message ' || i end from m");
    backup.exec(Database::ChatStore,
                "insert into ZWAMEDIAITEM (Z_ENT, Z_OPT, ZMESSAGE, ZMEDIALOCALPATH) select 8, 1, "
                "Z_PK, 'Media/p' || Z_PK || '.jpg' from ZWAMESSAGE where ZMESSAGETYPE = 1");
    backup.exec(Database::ChatStore, "commit");
}

// People with one number each; every tenth also has an e-mail address and
// every twentieth a second number, so the contact merge has work to do. The
// numbers are those of the chat partners, so chats are named from them.
void MakeAddressBook(fixture::BackupFixture& backup, int people)
{
    using fixture::Database;
    const std::string n = std::to_string(people);
    backup.createDatabase(Database::AddressBook);
    backup.exec(Database::AddressBook, "begin");
    backup.exec(Database::AddressBook,
                "with recursive p(i) as (select 1 union all select i + 1 from p where i < " + n +
                    ") insert into ABPerson (ROWID, First, Last) select i, 'First' || i, 'Last' from p");
    backup.exec(Database::AddressBook,
                "insert into ABMultiValue (record_id, property, label, value) "
                "select ROWID, 3, 1, printf('1%010d', ROWID) from ABPerson");
    backup.exec(Database::AddressBook,
                "insert into ABMultiValue (record_id, property, label, value) "
                "select ROWID, 4, 1, 'person' || ROWID || '@example.org' from ABPerson where ROWID % 10 = 0");
    backup.exec(Database::AddressBook,
                "insert into ABMultiValue (record_id, property, label, value) "
                "select ROWID, 3, 2, printf('2%010d', ROWID) from ABPerson where ROWID % 20 = 0");
    backup.exec(Database::AddressBook, "commit");
}

double Swallowed(IRecoverBase& engine, const std::string& path)
{
    engine.Reset();
    const auto start = std::chrono::steady_clock::now();
    engine.Parse(path.c_str(), nullptr);
    engine.join();
    return Seconds(start);
}

double Attached(QBasePagedView& page, const std::string& path)
{
    QEventLoop loop;
    QObject::connect(&page, &QBasePagedView::CalcCount, &loop, &QEventLoop::quit);
    page.Reset(path.c_str());
    const auto start = std::chrono::steady_clock::now();
    page.Refresh();
    if (page.IsScanning())
        loop.exec();
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messages = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int chats = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int people = argc > 3 ? std::atoi(argv[3]) : 100000;
    if (messages <= 0 || chats <= 0 || people <= 0) {
        std::fprintf(stderr, "usage: %s [messages] [chats] [people]\n", argv[0]);
        return 2;
    }

    fixture::BackupFixture backup;
    MakeChatStore(backup, messages, chats);
    MakeAddressBook(backup, people);
    backup.close();
    const std::string store = backup.pathOf(fixture::Database::ChatStore);
    const std::string book = backup.pathOf(fixture::Database::AddressBook);

    double chatBase = 1e9, chatPage = 1e9, contactBase = 1e9, contactPage = 1e9;
    int chatRows = 0, contactRows = 0;
    for (int run = 0; run < kRuns; ++run) {
        QIAnyUtil::Instance()->m_contactNames.clear();
        QIAnyUtil::Instance()->m_contactValues.clear();
        {
            CContactRecover engine;
            contactBase = std::min(contactBase, Swallowed(engine, book));
        }
        {
            QContactPagedView page;
            contactPage = std::min(contactPage, Attached(page, book));
            contactRows = page.getItemCounts();
        }
        {
            CWhatsappRecover engine;
            chatBase = std::min(chatBase, Swallowed(engine, store));
        }
        {
            viewstest::ChatListPage page;
            chatPage = std::min(chatPage, Attached(page, store));
            chatRows = page.m_model.getItemCount();
        }
    }

    std::printf("chat store: %d messages in %d chats; address book: %d people\n", messages, chats,
                people);
    std::printf("chat scan, reports swallowed:        %8.3f s\n", chatBase);
    std::printf("chat page attached, model filled:    %8.3f s  (%d rows)\n", chatPage, chatRows);
    std::printf("contacts scan, reports swallowed:    %8.3f s\n", contactBase);
    std::printf("contacts page attached, model filled:%8.3f s  (%d rows)\n", contactPage, contactRows);
    std::printf("ratio chat page / scan:              %8.2f\n", chatPage / chatBase);
    std::printf("ratio contacts page / scan:          %8.2f\n", contactPage / contactBase);
    return 0;
}
