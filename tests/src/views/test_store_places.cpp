// The WhatsApp chat store where a backup holds it: in the app's own domain
// (until about 2017), in the app-group container (since), or in both, flat
// or two-level. The same chats give the same records, carved ones included,
// the same export files and the same media copies wherever they lie.
#include "tests/src/views/ViewsTestSupport.h"

#include "src/RecoveryExport.h"
#include "src/SingleAnalysis.h"
#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"
#include "src/hash/sha1.h"
#include "src/util/WhatsAppFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace viewstest;
using fixture::BackupFixture;
using fixture::Layout;
using fixture::Message;
using fixture::WhatsAppPlace;

namespace {

const std::string kAnn = "8613800000001@s.whatsapp.net";
const std::string kBob = "8613800000002@s.whatsapp.net";
const std::string kCid = "8613800000003@s.whatsapp.net";
const std::string kGroup = "120363012345678901@g.us";
const int64_t kT0 = 1600000000; // 09-13-2020 12:26:40 UTC

// The save dialog's stand-in: answers every request with `name`.
struct SaveAnswer {
    QString name;
    SaveAnswer()
    {
        QBasePagedView::SetSaveNameSource([this](const QBasePagedView::SaveRequest&, QString*) { return name; });
    }
    ~SaveAnswer() { QBasePagedView::SetSaveNameSource({}); }
};

std::string PhotoPath(const std::string& address, const std::string& uuid)
{
    return fixture::TodaysMediaPath(address, uuid, "jpg");
}

// Today's chats: two chats of one person each and a group of three members
// (Ann, Bob and Cid, who has no chat of his own), with a photo in each, live
// messages with today's hexadecimal stanza ids and one of the old form, and
// messages deleted afterwards whose bytes the carver finds.
void FillChats(BackupFixture& backup)
{
    backup.addChatSession(kAnn, std::string("Ann"), kT0 + 600);
    backup.addChatSession(kGroup, std::string("Lunch club"), kT0 + 900);
    backup.addChatSession(kBob, std::string("Bob"), kT0 + 1200);
    backup.addGroupMember(kGroup, kAnn, std::string("Ann"));
    backup.addGroupMember(kGroup, kBob, std::string("Bob"));
    backup.addGroupMember(kGroup, kCid, std::string("Cid"));

    int serial = 0;
    auto hex = [&serial] {
        static const char* const ids[] = {"3EB0C767D1D0A5F25B41", "1400000000ABCDEF", "BAE5F3C2A1D04E17",
                                          "987654321ABCDEF0", "3A1F09C2B7E64D58A0C3", "1111222233334444AAAA",
                                          "3EB0DD16AC2F4F1C9E77", "E2C8A0C51D7B4F03"};
        return std::string(ids[serial++ % 8]);
    };
    auto received = [&](const std::string& from, const fixture::Text& text, int64_t at, const std::string& push,
                        const fixture::Text& member = std::nullopt) {
        Message m = Message::Received(from, text, at, push);
        m.groupMember = member;
        m.stanzaId = hex();
        return m;
    };
    auto sent = [&](const std::string& to, const fixture::Text& text, int64_t at) {
        Message m = Message::Sent(to, text, at);
        m.stanzaId = hex();
        return m;
    };
    auto photo = [&](Message m, const std::string& path, const std::string& bytes) {
        m.messageType = 1;
        backup.addMediaItem(backup.addMessage(m), path);
        backup.addMediaFile(path, bytes);
    };

    backup.addMessage(received(kAnn, std::string("Hi, lunch today?"), kT0, "Ann"));
    backup.addMessage(sent(kAnn, std::string("Yes, at noon"), kT0 + 60));
    photo(received(kAnn, std::nullopt, kT0 + 120, "Ann"), PhotoPath(kAnn, "8f1c0d2e4b6a"), "Ann's photo");
    backup.addMessage(received(kGroup, std::string("Who is coming?"), kT0 + 300, "Ann", kAnn));
    backup.addMessage(sent(kGroup, std::string("Me"), kT0 + 360));
    backup.addMessage(received(kGroup, std::string("Me too"), kT0 + 420, "Bob", kBob));
    backup.addMessage(received(kGroup, std::string("Count me in"), kT0 + 480, "Cid", kCid));
    photo(received(kGroup, std::nullopt, kT0 + 540, "Cid", kCid), PhotoPath(kGroup, "c0ffee12ab34"), "Cid's photo");
    // An id of the old form dates its message by itself.
    Message old = Message::Sent(kBob, std::string("Old phone, old id"), kT0 + 1200);
    old.stanzaId = std::string("1400000000-7");
    backup.addMessage(old);
    photo(sent(kBob, std::nullopt, kT0 + 1260), PhotoPath(kBob, "5d2e9b0a7c11"), "photo for Bob");
    // Deleted last, with ids the carver reads (the default, old form).
    const int64_t gone = backup.addMessage(Message::Received(kAnn, std::string("Forget what I said"), kT0 + 180, "Ann"));
    const int64_t gone2 = backup.addMessage(Message::Sent(kBob, std::string("Delete this one too"), kT0 + 1300));
    backup.deleteMessage(gone);
    backup.deleteMessage(gone2);
    backup.close();
}

std::string Describe(IRecoverBase& engine)
{
    std::string out;
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i) {
        const auto* chat = static_cast<const CWhatsappChunk*>(engine.GetItem(i));
        out += (chat->deleted ? "deleted chat " : "chat ") + chat->name + " <" + chat->address + ">\n";
        for (const CMessageContext& m : chat->messages)
            out += "  " + m.datetime + " | " + m.direction + " | " + m.msgType + " | " + m.showText + "\n";
    }
    return out;
}

// What the program makes of the backup: the carve, the chat scan of the
// store it finds, every chat ticked and exported as .xls, .xml and .txt,
// with the media copied beside the exports.
struct Outcome {
    std::string records;
    std::map<std::string, std::string> exports; // file name -> bytes
    std::map<std::string, std::string> media;   // copy name -> bytes
};

Outcome ReadAndExport(BackupFixture& backup, const QString& target)
{
    Outcome out;
    QSingleAnalysis* analysis = QSingleAnalysis::InstanceAnalysis();
    analysis->DoFreeAnalysis();
    analysis->SetBackup(backup.folderWithSlash().c_str(), "8.4");
    analysis->DoAnalysis();

    QIAnyUtil::s_BackupPath = QString::fromStdString(backup.folderWithSlash());
    ChatListPage page;
    const std::string store = WhatsAppFiles::ChatStorePath(backup.folderWithSlash());
    page.Reset(store.c_str());
    page.Refresh();
    EXPECT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    out.records = Describe(page.m_engine);

    page.header()->checkChange(true);
    SaveAnswer save;
    for (const char* name : {"chats.xls", "chats.xml", "chats.txt"}) {
        save.name = target + QLatin1Char('/') + QLatin1String(name);
        page.Recovery();
        out.exports[name] = ReadFile(save.name.toStdString());
    }
    const QString media = target + QLatin1Char('/') + RecoveryExport::kMediaFolderName;
    for (const QString& name : QDir(media).entryList(QDir::Files))
        out.media[name.toStdString()] = ReadFile((media + QLatin1Char('/') + name).toStdString());
    analysis->DoFreeAnalysis();
    return out;
}

// The copies' names: the SHA-1 of the media prefix of the store's container
// and the media path, and the photo's extension.
std::map<std::string, std::string> MediaCopies(const std::string& prefix)
{
    return {
        {sha1_hex(prefix + PhotoPath(kAnn, "8f1c0d2e4b6a")) + ".jpg", "Ann's photo"},
        {sha1_hex(prefix + PhotoPath(kGroup, "c0ffee12ab34")) + ".jpg", "Cid's photo"},
        {sha1_hex(prefix + PhotoPath(kBob, "5d2e9b0a7c11")) + ".jpg", "photo for Bob"},
    };
}

// Dates of message texts in an export, by a reader of its own.
std::string DatesIn(const QString& file, const QStringList& texts)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QString::fromLocal8Bit(qgetenv("RR_SOURCE_DIR")) + "/tests/src/views/export_dates.py",
                             file} + texts);
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return "unreadable: " + reader.readAllStandardError().toStdString();
    return reader.readAllStandardOutput().toStdString();
}

} // namespace

class StorePlaces : public ::testing::TestWithParam<std::tuple<Layout, WhatsAppPlace>> {
protected:
    void SetUp() override { App(); }
    QTemporaryDir target;
};

INSTANTIATE_TEST_SUITE_P(Places, StorePlaces,
                         ::testing::Combine(::testing::Values(Layout::Flat, Layout::TwoLevel),
                                            ::testing::Values(WhatsAppPlace::AppDomain, WhatsAppPlace::AppGroup,
                                                              WhatsAppPlace::Both)));

TEST_P(StorePlaces, TheSameChatsGiveTheSameRecordsAndExports)
{
    const Layout layout = std::get<0>(GetParam());
    const WhatsAppPlace place = std::get<1>(GetParam());
    BackupFixture backup(layout, place);
    FillChats(backup);
    const auto before = fixture::HashFolder(backup.folder());
    const Outcome got = ReadAndExport(backup, target.path());

    // The records: the group's messages in the group's chat alone, each
    // once; every live message dated, today's ids by ZMESSAGEDATE; what the
    // carver finds as chats of its own, dated by the carver: the deleted
    // messages, and the live one whose old id it recognises too.
    const std::string expected =
        "chat Ann <" + kAnn + ">\n"
        "  09-13-2020 12:26:40 | Received | 0 | Hi, lunch today?\n"
        "  09-13-2020 12:27:40 | Sent | 0 | Yes, at noon\n"
        "  09-13-2020 12:28:40 | Received | 1 | " + PhotoPath(kAnn, "8f1c0d2e4b6a") + "\n"
        "chat Lunch club <" + kGroup + ">\n"
        "  09-13-2020 12:31:40 | Received | 0 | Who is coming?\n"
        "  09-13-2020 12:32:40 | Sent | 0 | Me\n"
        "  09-13-2020 12:33:40 | Received | 0 | Me too\n"
        "  09-13-2020 12:34:40 | Received | 0 | Count me in\n"
        "  09-13-2020 12:35:40 | Received | 1 | " + PhotoPath(kGroup, "c0ffee12ab34") + "\n"
        "chat Bob <" + kBob + ">\n"
        "  05-13-2014 16:53:20 | Sent | 0 | Old phone, old id\n"
        "  09-13-2020 12:47:40 | Sent | 1 | " + PhotoPath(kBob, "5d2e9b0a7c11") + "\n"
        "deleted chat  <" + kBob + ">\n"
        "  2020-09-13 12:48:20 |  |  | Delete this one too\n"
        "  2014-05-13 16:53:20 |  |  | Old phone, old id\n"
        "deleted chat Ann <" + kAnn + ">\n"
        "  2020-09-13 12:29:40 |  |  | Forget what I said\n";
    EXPECT_EQ(got.records, expected);

    // The exports hold the same bytes wherever the store lay; a reader of
    // each format finds the dates.
    BackupFixture reference(Layout::Flat, WhatsAppPlace::AppDomain);
    FillChats(reference);
    QTemporaryDir referenceTarget;
    const Outcome first = ReadAndExport(reference, referenceTarget.path());
    ASSERT_EQ(first.records, expected);
    EXPECT_EQ(got.exports, first.exports);
    for (const char* name : {"chats.xls", "chats.xml", "chats.txt"})
        EXPECT_EQ(DatesIn(target.path() + QLatin1Char('/') + QLatin1String(name),
                          {QStringLiteral("Count me in"), QStringLiteral("Old phone, old id")}),
                  "Count me in\t09-13-2020 12:34:40\nOld phone, old id\t05-13-2014 16:53:20\n")
            << name;

    // The media of the store's own container, under their backup names.
    EXPECT_EQ(got.media, MediaCopies(place == WhatsAppPlace::AppGroup ? fixture::kAppGroupMediaDomain
                                                                      : fixture::kWhatsAppMediaDomain));
    EXPECT_EQ(fixture::HashFolder(backup.folder()), before);
}

// A backup that holds both stores is read from the app's own domain, as it
// always was: its chats, its deleted bytes and its media, none of the app
// group's.
TEST(StorePlacesBoth, TheAppDomainStoreIsRead)
{
    App();
    for (Layout layout : {Layout::Flat, Layout::TwoLevel}) {
        BackupFixture old(layout, WhatsAppPlace::AppDomain);
        old.addChatSession(kAnn, std::string("Ann"));
        const int64_t photo = old.addMessage(Message::Received(kAnn, std::nullopt, kT0, std::string("Ann")));
        old.addMediaItem(photo, std::string("Media/shared.jpg"));
        old.addMediaFile("Media/shared.jpg", "old bytes");
        old.addMessage(Message::Received(kAnn, std::string("from the old store"), kT0 + 60));
        old.deleteMessage(old.addMessage(Message::Received(kAnn, std::string("deleted in the old store"), kT0 + 120, std::string("Ann"))));
        old.close();
        {
            BackupFixture group(old.folder(), layout, WhatsAppPlace::AppGroup);
            group.addChatSession(kBob, std::string("Bob"));
            const int64_t other = group.addMessage(Message::Received(kBob, std::nullopt, kT0, std::string("Bob")));
            group.addMediaItem(other, std::string("Media/shared.jpg"));
            group.addMediaFile("Media/shared.jpg", "group bytes");
            group.addMessage(Message::Received(kBob, std::string("from the group store"), kT0 + 60));
            group.deleteMessage(
                group.addMessage(Message::Received(kBob, std::string("deleted in the group store"), kT0 + 120, std::string("Bob"))));
        }
        QTemporaryDir target;
        const Outcome got = ReadAndExport(old, target.path());
        EXPECT_NE(got.records.find("from the old store"), std::string::npos) << got.records;
        EXPECT_NE(got.records.find("deleted in the old store"), std::string::npos) << got.records;
        EXPECT_EQ(got.records.find("group store"), std::string::npos) << got.records;
        EXPECT_EQ(got.media, (std::map<std::string, std::string>{
                                 {sha1_hex(std::string(fixture::kWhatsAppMediaDomain) + "Media/shared.jpg") + ".jpg",
                                  "old bytes"}}));
    }
}
