// The deleted-record analysis: its life cycle and getters, an end-to-end
// carve of a real chat store with deleted rows, and the thumbnail recovery
// that writes into the program's own folder and never into the backup.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include "src/SingleAnalysis.h"
#include "src/common/QIAnyUtil.h"
#include "tests/fixture/BackupFixture.h"

namespace {

// An instance of its own per test; the program uses InstanceAnalysis.
struct TestAnalysis : QSingleAnalysis {};

// A Qt message handler is a plain function without room for state, so the list it fills is reached
// through this pointer. It belongs to the living LogCapture and is null when there is none; one
// capture at a time is all it can serve.
QStringList* g_log = nullptr;

// Keeps the lines of the "analysis" category and drops the rest without passing them on to the
// previous handler. The category may be null, hence the test, and it is wrapped in a QByteArray so
// that the text is compared and not the pointer.
void Collect(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (g_log && context.category && QByteArray(context.category) == "analysis")
        g_log->append(text);
}

// Captures the analysis log lines for the lifetime of the object.
struct LogCapture {
    QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        // The life-cycle test looks for debug lines, so the debug level of this category is
        // switched on before anything is logged.
        QLoggingCategory::setFilterRules(QStringLiteral("analysis.debug=true"));
        g_log = &lines;
        previous = qInstallMessageHandler(Collect);
    }
    ~LogCapture()
    {
        // The handler goes first and the pointer second, the reverse of the constructor, so that
        // Collect is no longer installed when `lines` is destroyed.
        qInstallMessageHandler(previous);
        g_log = nullptr;
    }
};

// Creates the application on the first call and returns the same one afterwards, since Qt allows
// only one at a time. QCoreApplication keeps references to argc and argv, so they are static as
// well and stay valid as long as it does.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "test_single_analysis";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A chat record of the first chat scan and a contact of scan A, as raw bytes.
void WriteSyntheticBackup(const std::string& folder)
{
    // The explicit lengths matter in this function: the byte strings contain zeros, and a plain
    // literal would end at the first one. Each chat record opens with 9 + 11 = 20 bytes before its
    // readable part; the two records differ only in their text, which makes their order checkable.
    std::string chat;
    for (const char* text : {"first", "other"}) {
        chat += std::string("\x07\x00\x01\x00\x00\x23\x17\x45\x01", 9) + std::string(11, '\x02');
        chat += std::string("13885344009") + text + "8613800000000@s.whatsapp.net" + std::string(4, '\x07');
    }
    std::ofstream(folder + "/" + fixture::kChatStoreName, std::ios::binary) << chat;
    std::string book = std::string("\x07", 1) + std::string(8, '\0') + "\x81\x01" + std::string(7, '\x01');
    book += "John Smith +1 555 0100" + std::string(64, '\x07');
    std::ofstream(folder + "/" + fixture::kAddressBookName, std::ios::binary) << book;
}

// One unclaimed thumbnail frame of the iOS 7-8 file (no photo database).
void WriteOneThumbnail(const std::string& folder)
{
    // The file is exactly one frame long and so yields one photo. The loop writes every second
    // byte, which gives the same two-byte pattern throughout.
    std::string frame(50268, '\0');
    for (size_t i = 0; i < frame.size(); i += 2)
        frame[i] = '\x1F';
    std::ofstream(folder + "/f0116083c2a8782f2943258c466acfb2b446844b", std::ios::binary) << frame;
}

} // namespace

TEST(SingleAnalysis, LifeCycle)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    WriteSyntheticBackup(folder);
    // Declared before the analysis and therefore destroyed after it, so the capture covers the
    // whole life of `a`.
    LogCapture log;
    TestAnalysis a;

    EXPECT_EQ(a.GetWhatsCount(), 0);
    EXPECT_EQ(a.GetContactInfo(0), nullptr);
    a.DoFreeAnalysis(); // nothing held: not even a reset
    EXPECT_FALSE(log.lines.contains(QStringLiteral("Reset!!!!!")));

    a.SetBackup(folder.c_str(), "8.4");
    EXPECT_EQ(a.GetBackupFileFolder(), folder);
    ASSERT_TRUE(a.DoAnalysis());
    EXPECT_TRUE(log.lines.contains(QStringLiteral("m_whatsCount = 2")));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("m_conteactCount = 1")));
    ASSERT_EQ(a.GetWhatsCount(), 2);
    ASSERT_EQ(a.GetContactsCount(), 1);
    EXPECT_STREQ(a.GetWhatsAppInfo(1)->text, "other");
    // The name runs up to the plus sign of the number that follows it, so the space before that
    // sign stays in.
    EXPECT_STREQ(a.GetContactInfo(0)->name, "John Smith ");
    // The nearest indexes outside the list on both sides, -1 and 1 for a single contact.
    for (int i : {-1, a.GetContactsCount()})
        EXPECT_EQ(a.GetContactInfo(i), nullptr) << i;
    EXPECT_EQ(a.GetWhatsAppInfo(2), nullptr);
    // The synthetic backup holds just a chat store and an address book, so messages and notes have
    // no records, not even at index 0.
    EXPECT_EQ(a.GetMessageInfo(0), nullptr);
    EXPECT_EQ(a.GetNotesInfo(-1), nullptr);

    // A second analysis changes nothing.
    EXPECT_FALSE(a.DoAnalysis());
    // Still 2 and not 4: the refused call must not append the same records again.
    EXPECT_EQ(a.GetWhatsCount(), 2);
    EXPECT_EQ(a.GetContactsCount(), 1);

    // Freeing resets and clears the version: with no new version only the
    // chat scans run.
    a.DoFreeAnalysis();
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Reset!!!!!")));
    EXPECT_EQ(a.GetWhatsCount(), 0);
    EXPECT_EQ(a.GetWhatsAppInfo(0), nullptr);
    // Null arguments leave the folder as it was, so the next run reads the same files. The version
    // stays empty, which is why the chats come back below and the contact does not.
    a.SetBackup(nullptr, nullptr);
    EXPECT_EQ(a.GetBackupFileFolder(), folder);
    ASSERT_TRUE(a.DoAnalysis());
    EXPECT_EQ(a.GetWhatsCount(), 2);
    EXPECT_EQ(a.GetContactsCount(), 0);
}

TEST(SingleAnalysis, InstanceIsShared)
{
    EXPECT_EQ(QSingleAnalysis::InstanceAnalysis(), QSingleAnalysis::InstanceAnalysis());
}

// Runs the same carve over both folder layouts of a backup, because finding the chat store depends
// on the layout while the expected records do not.
class CarveChatStore : public ::testing::TestWithParam<fixture::Layout> {};

// SQLite normally leaves most of a deleted row's bytes in the file, and these are what the
// analysis has to find. Four messages are written and three deleted, so the database itself
// reports one row.
TEST_P(CarveChatStore, FindsDeletedRowsAndChangesNothing)
{
    fixture::BackupFixture backup(GetParam());
    backup.writePlists();
    const std::string alice = "8613800000001@s.whatsapp.net";
    const std::string bob = "8613800000002@s.whatsapp.net";
    backup.addChatSession(alice, std::string("Alice"));
    backup.addChatSession(bob, std::string("Bob"));
    // SQLite stores a text of n bytes under serial type 13 + 2n. For 80 bytes that is 173, above
    // the 127 that fit into one byte; the 16-byte "deleted sent one" gives 45 and needs only one.
    const std::string longText(80, 'w'); // a two-byte serial type
    // The times are Unix seconds one hour apart, and the dates expected below are their UTC
    // reading: 1420113600 is 2015-01-01 12:00:00.
    const int64_t sent = backup.addMessage(fixture::Message::Sent(alice, std::string("deleted sent one"), 1420113600));
    const int64_t got = backup.addMessage(
        fixture::Message::Received(bob, std::string("deleted received"), 1420117200, std::string("Bobby")));
    const int64_t longOne = backup.addMessage(fixture::Message::Sent(alice, longText, 1420120800));
    backup.addMessage(fixture::Message::Sent(alice, std::string("still here"), 1420124400));
    backup.deleteMessage(sent);
    backup.deleteMessage(got);
    backup.deleteMessage(longOne);
    backup.close();
    ASSERT_EQ(backup.rowCount(fixture::Database::ChatStore, "ZWAMESSAGE"), 1);
    backup.close();
    // Taken after the last write and the last close, so that any difference at the end comes from
    // the analysis.
    const auto before = fixture::HashFolder(backup.folder());

    TestAnalysis a;
    a.SetBackup(backup.folderWithSlash().c_str(), "8.4");
    ASSERT_TRUE(a.DoAnalysis());

    // The set merges records that were found more than once, and the checks ask only whether a
    // record is present. All four fields take part in the order; a field left out would make
    // different records count as equal.
    struct Found {
        std::string partner, text, jid, date;
        bool operator<(const Found& o) const { return std::tie(text, partner, jid, date) < std::tie(o.text, o.partner, o.jid, o.date); }
    };
    std::set<Found> found;
    for (int i = 0; i < a.GetWhatsCount(); ++i) {
        const WhatsAppInfo* r = a.GetWhatsAppInfo(i);
        ASSERT_NE(r, nullptr);
        // These fields are wide strings and are narrowed character by character below, which is
        // correct only for ASCII such as digits and the signs in an address or a date.
        const std::wstring jid(r->jid), date(r->date);
        found.insert({r->partner ? r->partner : "<none>", r->text, std::string(jid.begin(), jid.end()),
                      std::string(date.begin(), date.end())});
    }
    // Sent messages have no partner name. The received one carries "Bobby", the name stored with
    // the message, and not "Bob" from the chat session.
    EXPECT_TRUE(found.count({"<none>", "deleted sent one", alice, "2015-01-01 12:00:00"})) << a.GetWhatsCount();
    EXPECT_TRUE(found.count({"Bobby", "deleted received", bob, "2015-01-01 13:00:00"})) << a.GetWhatsCount();
    EXPECT_TRUE(found.count({"<none>", longText, alice, "2015-01-01 14:00:00"})) << a.GetWhatsCount();

    EXPECT_EQ(fixture::HashFolder(backup.folder()), before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CarveChatStore,
                         ::testing::Values(fixture::Layout::Flat, fixture::Layout::TwoLevel));

// Uses two separate folders, one as the backup and one as the target, and compares the backup's
// hash after both recoveries. No DoAnalysis is needed first.
TEST(SingleAnalysis, PhotoRecoveryWritesIntoTheProgramsFolder)
{
    App();
    QTemporaryDir dir;
    QTemporaryDir own;
    const std::string folder = dir.path().toStdString();
    WriteOneThumbnail(folder);
    const auto before = fixture::HashFolder(folder);

    TestAnalysis a;
    a.SetBackup(folder.c_str(), "7.1");
    const std::string resourcePhotos = QIAnyUtil::getResourcePath().toStdString() + "/Photo/";
    EXPECT_EQ(a.PhotoFolderFor(own.path().toStdString()), own.path().toStdString() + "/Photo/");
    // Different spellings of the backup folder and a folder inside it all have to be recognised.
    // "x" does not exist, so the ".." behind it must be resolved from the text of the path and not
    // on disk.
    for (const std::string& inside : {folder, folder + "/", folder + "/x/..", folder + "/Photo", std::string()})
        EXPECT_EQ(a.PhotoFolderFor(inside), resourcePhotos) << inside;

    ASSERT_TRUE(a.DoPhotoRecovery(own.path().toStdString()));
    EXPECT_EQ(a.GetPhotoCount(), 1);
    // Recovered photos are numbered from 0. The reader tells the type and size of the picture
    // without decoding all of it.
    QImageReader jpeg(own.path() + QStringLiteral("/Photo/0.jpg"));
    EXPECT_EQ(jpeg.format(), QByteArray("jpeg"));
    EXPECT_EQ(jpeg.size(), QSize(750, 750));

    // Asked to write into the backup, it writes into the resource folder.
    ASSERT_TRUE(a.DoPhotoRecovery(folder));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(resourcePhotos + "0.jpg")));
    EXPECT_EQ(fixture::HashFolder(folder), before);

    // The photo count survives a reset.
    a.Reset();
    // The count is 1 and not 2 after two recoveries, so each run counts afresh.
    EXPECT_EQ(a.GetPhotoCount(), 1);
    // The resource folder is not one of the temporary folders and has to be emptied by hand; a
    // 0.jpg left behind would satisfy the existence check in a later run.
    QDir(QString::fromStdString(resourcePhotos)).removeRecursively();
}

// The parent folder lies outside the backup, yet adding "/Photo/" to it leads straight into the
// backup. The check therefore has to look at the resulting folder and not only at the one asked
// for.
TEST(SingleAnalysis, PhotoRecoveryNeverWritesIntoABackupNamedPhoto)
{
    App();
    QTemporaryDir parent;
    const std::string folder = parent.path().toStdString() + "/Photo";
    // The folder must exist before the thumbnail is written, since an ofstream does not create
    // folders.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    WriteOneThumbnail(folder);
    const auto before = fixture::HashFolder(folder);

    TestAnalysis a;
    a.SetBackup(folder.c_str(), "8.4");
    const std::string resourcePhotos = QIAnyUtil::getResourcePath().toStdString() + "/Photo/";
    // The parent's "Photo" folder is the backup itself.
    EXPECT_EQ(a.PhotoFolderFor(parent.path().toStdString()), resourcePhotos);
    ASSERT_TRUE(a.DoPhotoRecovery(parent.path().toStdString()));
    EXPECT_EQ(fixture::HashFolder(folder), before);
    QDir(QString::fromStdString(resourcePhotos)).removeRecursively();
}
