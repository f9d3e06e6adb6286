#include "tests/src/views/ViewsTestSupport.h"

#include "src/QContactPagedView.h"
#include "src/RecoveryExport.h"
#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"
#include "src/util/WhatsAppFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>
#include <unistd.h>

using namespace viewstest;
using fixture::BackupFixture;
using fixture::Database;
using fixture::Layout;
using fixture::Message;
using fixture::WhatsAppPlace;

namespace {

// SHA-1 of a text, by the sha1sum tool.
std::string Sha1Sum(const std::string& text)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("key").toStdString();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    FILE* p = popen(("sha1sum '" + path + "'").c_str(), "r");
    char digest[41] = {};
    if (std::fread(digest, 1, 40, p) != 40)
        digest[0] = '\0';
    pclose(p);
    return digest;
}

int RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The save dialog's stand-in: records each request and answers with a name
// and a selected filter.
struct SaveAnswer {
    QString name;
    QString filter;
    QList<QBasePagedView::SaveRequest> asked;
    SaveAnswer()
    {
        QBasePagedView::SetSaveNameSource(
            [this](const QBasePagedView::SaveRequest& request, QString* selected) {
                asked.append(request);
                if (selected)
                    *selected = filter;
                return name;
            });
    }
    ~SaveAnswer() { QBasePagedView::SetSaveNameSource({}); }
};

class ExportTest : public ::testing::Test {
protected:
    QApplication* app = App();  // before the catcher's timer
    QTemporaryDir target;
    SaveAnswer save;
    UrlRecorder urls;
    DialogCatcher dialogs;
};

void ScanChats(ChatListPage& page, BackupFixture& backup)
{
    backup.close();
    QIAnyUtil::s_BackupPath = QString::fromStdString(backup.folder());
    const std::string store = backup.pathOf(Database::ChatStore);
    page.Reset(store.c_str());
    page.Refresh();
    ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
}

void ScanContactPage(QContactPagedView& page, BackupFixture& backup)
{
    backup.close();
    page.Reset(backup.pathOf(Database::AddressBook).c_str());
    page.setImageSqlite(backup.pathOf(Database::AddressBookImages));
    page.Refresh();
    ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
}

void AddContacts(BackupFixture& backup)
{
    const int64_t ann = backup.addPerson(std::string("Ann"), std::string("Lee"));
    backup.addValue(ann, std::string("5551001"));
    backup.addValue(ann, std::string("ann@example.org"), std::string("1"), 4);
    backup.addValue(ann, std::string("5551002"));
}

// A file of the user's, made before the export.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// count chats of one message each.
void AddChats(BackupFixture& backup, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string jid = "86138" + std::to_string(10000000 + i) + "@s.whatsapp.net";
        backup.addChatSession(jid, std::string("P"));
        backup.addMessage(Message::Received(jid, std::string("hi"), 1420113600));
    }
}

} // namespace

TEST_F(ExportTest, NothingTickedShowsTheMessageAndAsksForNothing)
{
    BackupFixture backup;
    AddContacts(backup);
    QContactPagedView page;
    page.Recovery();  // no records at all
    ScanContactPage(page, backup);
    page.Recovery();  // records, none ticked
    ASSERT_EQ(dialogs.m_seen.size(), 2);
    for (const auto& seen : dialogs.m_seen) {
        EXPECT_EQ(seen.text, "No data to recover! Please select the item(s) you want to recover!");
        EXPECT_EQ(seen.iconImage, DialogCatcher::IconOfMode(2));
    }
    EXPECT_TRUE(save.asked.isEmpty());
    EXPECT_TRUE(urls.m_urls.isEmpty());
}

struct FormatCase {
    const char* name;       // as the user types it
    const char* filter;     // the filter selected in the dialog
    const char* written;    // the file that must appear
    const char* check;      // an independent reader's command, %1 the file
};

class ContactFormats : public ExportTest, public ::testing::WithParamInterface<FormatCase> {};

const FormatCase kFormats[] = {
    {"people.xls", "excel files (*.xls)", "people.xls",
     "/usr/bin/python3 -c \"import sys,xlrd; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
     "v=[str(c.value) for r in range(s.nrows) for c in s.row(r)]; "
     "sys.exit(0 if '5551001' in v and '5551002' in v else 1)\" '%1'"},
    {"people.XML", "xml files (*.xml)", "people.XML", "xmllint --noout '%1'"},
    {"people.txt", "text files (*.txt)", "people.txt", "grep -q 5551001 '%1'"},
    {"people.vcf", "vcf files (*.vcf)", "people.vcf",
     "/usr/bin/python3 -c \"import sys,vobject; "
     "n=len(list(vobject.readComponents(open(sys.argv[1]).read()))); sys.exit(0 if n >= 2 else 1)\" '%1'"},
    {"people", "vcf files (*.vcf)", "people.vcf", "grep -q 5551002 '%1'"},
    {"people", "", "people.xls", "test -s '%1'"},
};

INSTANTIATE_TEST_SUITE_P(Table, ContactFormats, ::testing::ValuesIn(kFormats));

TEST_P(ContactFormats, TheFileIsWrittenAndItsFolderOpened)
{
    const FormatCase& c = GetParam();
    BackupFixture backup;
    AddContacts(backup);
    QContactPagedView page;
    ScanContactPage(page, backup);
    page.header()->checkChange(true);  // the header's box ticks everything
    save.name = target.filePath(QString::fromLatin1(c.name));
    save.filter = QString::fromLatin1(c.filter);
    page.Recovery();

    ASSERT_EQ(save.asked.size(), 1);
    EXPECT_EQ(save.asked[0].caption, "Save File");
    EXPECT_EQ(save.asked[0].folder, QIAnyUtil::getDialogStartPath());
    EXPECT_EQ(save.asked[0].filters,
              "excel files (*.xls);;xml files (*.xml);;text files (*.txt);;vcf files (*.vcf)");
    const QString written = target.filePath(QString::fromLatin1(c.written));
    ASSERT_TRUE(QFileInfo(written).isFile()) << c.written;
    EXPECT_EQ(RunTool(QString::fromLatin1(c.check).arg(written).toStdString()), 0) << c.check;
    EXPECT_TRUE(dialogs.m_seen.isEmpty());
    EXPECT_EQ(urls.m_urls, (QList<QUrl>{QUrl::fromLocalFile(target.path())}));
    // A contacts export copies no media.
    EXPECT_FALSE(QFileInfo::exists(target.filePath(RecoveryExport::kMediaFolderName)));
}

// A file that cannot be written, or a name no writer takes, is reported and
// nothing is opened.
TEST_F(ExportTest, AFailedExportIsReportedAndOpensNothing)
{
    BackupFixture backup;
    AddContacts(backup);
    QContactPagedView page;
    ScanContactPage(page, backup);
    page.header()->checkChange(true);

    QFile plain(target.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QStringList names{target.filePath("plain/sub/people.xls"), target.filePath("people.doc")};
    QDir().mkdir(target.filePath("locked"));
    if (geteuid() != 0) {  // root writes into a read-only folder anyway
        QFile::setPermissions(target.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        names << target.filePath("locked/people.xls");
    }
    // The two icons differ, so the mode shows.
    ASSERT_NE(DialogCatcher::IconOfMode(2), DialogCatcher::IconOfMode(4));
    for (const QString& name : names) {
        dialogs.m_seen.clear();
        save.name = name;
        page.Recovery();
        ASSERT_EQ(dialogs.m_seen.size(), 1) << name.toStdString();
        EXPECT_FALSE(dialogs.m_seen[0].text.isEmpty());
        EXPECT_EQ(dialogs.m_seen[0].iconImage, DialogCatcher::IconOfMode(4));
        EXPECT_FALSE(QFileInfo::exists(name)) << name.toStdString();
    }
    EXPECT_TRUE(urls.m_urls.isEmpty());
    QFile::setPermissions(target.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner);
}

// The dialog confirms replacing only the name as the user typed it: a
// suffix added afterwards never replaces a file of theirs unasked.
TEST_F(ExportTest, AnAddedSuffixDoesNotReplaceAnExistingFile)
{
    BackupFixture backup;
    AddContacts(backup);
    QContactPagedView page;
    ScanContactPage(page, backup);
    page.header()->checkChange(true);
    const QString theirs = target.filePath("people.xls");
    ASSERT_TRUE(WriteFile(theirs, "theirs"));
    save.name = target.filePath("people");
    save.filter = "excel files (*.xls)";
    page.Recovery();
    ASSERT_EQ(dialogs.m_seen.size(), 1);
    EXPECT_TRUE(dialogs.m_seen[0].text.contains("people.xls"));
    EXPECT_EQ(dialogs.m_seen[0].iconImage, DialogCatcher::IconOfMode(4));
    EXPECT_EQ(ReadFile(theirs.toStdString()), "theirs");
    EXPECT_FALSE(QFileInfo::exists(save.name));
    EXPECT_TRUE(urls.m_urls.isEmpty());

    // The name typed in full was confirmed in the dialog and is replaced.
    dialogs.m_seen.clear();
    save.name = theirs;
    page.Recovery();
    EXPECT_TRUE(dialogs.m_seen.isEmpty());
    EXPECT_NE(ReadFile(theirs.toStdString()), "theirs");
    EXPECT_EQ(urls.m_urls.size(), 1);
}

TEST_F(ExportTest, ACancelledDialogWritesAndOpensNothing)
{
    BackupFixture backup;
    AddContacts(backup);
    QContactPagedView page;
    ScanContactPage(page, backup);
    page.header()->checkChange(true);
    save.name.clear();
    page.Recovery();
    EXPECT_EQ(save.asked.size(), 1);
    EXPECT_TRUE(QDir(target.path()).isEmpty());
    EXPECT_TRUE(urls.m_urls.isEmpty());
    EXPECT_TRUE(dialogs.m_seen.isEmpty());
}

class ChatMedia : public ExportTest,
                  public ::testing::WithParamInterface<std::tuple<Layout, WhatsAppPlace>> {};

INSTANTIATE_TEST_SUITE_P(Layouts, ChatMedia,
                         ::testing::Combine(::testing::Values(Layout::Flat, Layout::TwoLevel),
                                            ::testing::Values(WhatsAppPlace::AppDomain, WhatsAppPlace::AppGroup,
                                                              WhatsAppPlace::Both)));

// The media of the ticked chats land beside the export under their backup
// names (in the container that holds the chat store read), extensions
// checked; the unticked chat's media and text messages that only look like
// paths copy nothing; an existing file stays.
TEST_P(ChatMedia, TickedChatsMediaAreCopiedBesideTheExport)
{
    BackupFixture backup(std::get<0>(GetParam()), std::get<1>(GetParam()));
    const std::string ann = "8613800000001@s.whatsapp.net";
    const std::string bob = "8613800000002@s.whatsapp.net";
    backup.addChatSession(ann, std::string("Ann"));
    backup.addChatSession(bob, std::string("Bob"));
    auto media = [&](const std::string& jid, const std::string& path, const std::string& bytes,
                     int type) {
        Message m = Message::Received(jid, std::nullopt, 1420113700);
        m.messageType = type;
        backup.addMediaItem(backup.addMessage(m), path);
        backup.addMediaFile(path, bytes);
    };
    backup.addMessage(Message::Received(ann, std::string("hello Text: Media/a/b.jpg; x"), 1420113600));
    media(ann, "Media/a/b.jpg", "photo bytes", 1);
    media(ann, "Media//c.mp4", "video bytes", 2);
    media(ann, "Media/evil.sh;rm -rf", "odd bytes", 1);
    media(ann, "Media/up/../../../../tmp/x.toolong", "far bytes", 1);
    backup.addMessage(Message::Received(ann, std::string("see http://example.org/a/b.jpg"), 1420113800));
    media(ann, "Media/keep.jpg", "theirs", 1);
    media(bob, "Media/bob.jpg", "bob bytes", 1);

    ChatListPage page;
    ScanChats(page, backup);
    ASSERT_EQ(page.m_model.rowCount(), 2);
    ASSERT_EQ(page.m_model.getItemData(0)->address, ann);
    page.m_model.setData(page.m_model.index(0, 0), Qt::Checked, Qt::CheckStateRole);

    const QString mediaFolder = target.filePath(RecoveryExport::kMediaFolderName);
    const std::string domain = std::get<1>(GetParam()) == WhatsAppPlace::AppGroup ? fixture::kAppGroupMediaDomain
                                                                                  : fixture::kWhatsAppMediaDomain;
    const QString keep = mediaFolder + "/" + QString::fromStdString(Sha1Sum(domain + "Media/keep.jpg")) + ".jpg";
    ASSERT_TRUE(QDir().mkdir(mediaFolder));
    ASSERT_TRUE(WriteFile(keep, "mine"));

    save.name = target.filePath("chats");
    save.filter = "text files (*.txt)";
    page.Recovery();
    ASSERT_TRUE(QFileInfo(target.filePath("chats.txt")).isFile());
    EXPECT_EQ(save.asked[0].filters, "excel files (*.xls);;xml files (*.xml);;text files (*.txt)");
    EXPECT_EQ(urls.m_urls, (QList<QUrl>{QUrl::fromLocalFile(target.path())}));

    const std::map<std::string, std::string> expected = {
        {Sha1Sum(domain + "Media/a/b.jpg") + ".jpg", "photo bytes"},
        {Sha1Sum(domain + "Media/c.mp4") + ".mp4", "video bytes"},
        {Sha1Sum(domain + "Media/evil.sh;rm -rf"), "odd bytes"},
        {Sha1Sum(domain + "Media/up/../../../../tmp/x.toolong"), "far bytes"},
        {Sha1Sum(domain + "Media/keep.jpg") + ".jpg", "mine"},
    };
    std::map<std::string, std::string> found;
    for (const QString& name : QDir(mediaFolder).entryList(QDir::Files | QDir::Hidden))
        found[name.toStdString()] = ReadFile((mediaFolder + "/" + name).toStdString());
    EXPECT_EQ(found, expected);
    // Nothing else appeared beside the export, no scratch file either.
    QStringList beside =
        QDir(target.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    beside.sort();
    EXPECT_EQ(beside, (QStringList{"Pelmora Chatreviver Media", "chats.txt"}));

    // A second export keeps the first copies as they are.
    page.Recovery();
    found.clear();
    for (const QString& name : QDir(mediaFolder).entryList(QDir::Files))
        found[name.toStdString()] = ReadFile((mediaFolder + "/" + name).toStdString());
    EXPECT_EQ(found, expected);
}

// Every export shows the date the scan gave a live message: today's
// hexadecimal stanza ids, also one that begins with ten digits, are dated by
// ZMESSAGEDATE, an old "<Unix time>-<counter>" id by itself. Each file is
// read back by a reader of its own.
TEST_F(ExportTest, EveryExportDatesTodaysMessagesByTheirMessageDate)
{
    BackupFixture backup;
    const std::string ann = "8613800000001@s.whatsapp.net";
    backup.addChatSession(ann, std::string("Ann"));
    const std::pair<std::string, std::string> ids[] = {
        {"1400000000ABCDEF", "hex id of ten digits first"},
        {"1111222233334444AAAA", "another hex id"},
        {"1400000000-7", "old id"},
    };
    for (const auto& id : ids) {
        Message m = Message::Received(ann, id.second, 1600000000);
        m.stanzaId = id.first;
        backup.addMessage(m);
    }
    ChatListPage page;
    ScanChats(page, backup);
    page.header()->checkChange(true);

    for (const char* suffix : {"xls", "xml", "txt"}) {
        const QString file = target.filePath(QStringLiteral("dates.") + QLatin1String(suffix));
        save.name = file;
        page.Recovery();
        ASSERT_TRUE(QFileInfo(file).isFile()) << suffix;
        QProcess reader;
        QStringList args{QString::fromLocal8Bit(qgetenv("RR_SOURCE_DIR")) + "/tests/src/views/export_dates.py", file};
        for (const auto& id : ids)
            args << QString::fromStdString(id.second);
        reader.start("/usr/bin/python3", args);
        ASSERT_TRUE(reader.waitForFinished(60000)) << suffix;
        EXPECT_EQ(reader.exitCode(), 0) << suffix << reader.readAllStandardError().toStdString();
        EXPECT_EQ(reader.readAllStandardOutput().toStdString(),
                  "hex id of ten digits first\t09-13-2020 12:26:40\n"
                  "another hex id\t09-13-2020 12:26:40\n"
                  "old id\t05-13-2014 16:53:20\n")
            << suffix;
    }
}

TEST(MediaNames, ExtensionsComeFromTheLastComponentOnly)
{
    struct Case {
        const char* path;
        const char* extension;
    };
    const Case cases[] = {
        {"Media/a/b.jpg", ".jpg"},   {"Media/a/b.JPEG", ".JPEG"}, {"Media/a/b.jpg.mp4", ".mp4"},
        {"Media/a.d/b", ""},         {"Media/a/b.", ""},          {"Media/a/b.toolong", ""},
        {"Media/a/b.sh;rm", ""},     {"Media/a/b.j/pg", ""},      {"Media/a/b.m\xc3\xa4", ""},
        {"Media/a\\b.jpg", ".jpg"},  {"b.opus", ".opus"},         {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveryExport::MediaExtension(c.path), c.extension) << c.path;
    // "//" is reduced pairwise, in one pass.
    const std::string domain = fixture::kWhatsAppMediaDomain;
    EXPECT_EQ(WhatsAppFiles::MediaName("Media//a.jpg", WhatsAppFiles::Container::AppDomain),
              Sha1Sum(domain + "Media/a.jpg"));
    EXPECT_EQ(WhatsAppFiles::MediaName("Media///a.jpg", WhatsAppFiles::Container::AppDomain),
              Sha1Sum(domain + "Media//a.jpg"));
    EXPECT_EQ(RecoveryExport::CompleteFileName("/x/chats", "excel files (*.xls)"), "/x/chats.xls");
    EXPECT_EQ(RecoveryExport::CompleteFileName("/x/.chats", "xml files (*.xml)"), "/x/.chats.xml");
    EXPECT_EQ(RecoveryExport::CompleteFileName("/x.d/chats.txt", "xml files (*.xml)"), "/x.d/chats.txt");
    EXPECT_EQ(RecoveryExport::CompleteFileName("/x.d/chats", "xml files (*.xml)"), "/x.d/chats.xml");
}

// An export asked for while the scan still appends records is refused; the
// records are not read while the worker writes them.
TEST_F(ExportTest, AnExportDuringAScanIsRefused)
{
    BackupFixture backup;
    AddChats(backup, 50);
    backup.close();
    ChatListPage page;
    page.Reset(backup.pathOf(Database::ChatStore).c_str());
    page.Refresh();
    ASSERT_TRUE(page.IsScanning());  // the end report needs the event loop
    save.name = target.filePath("chats.txt");
    page.Recovery();
    ASSERT_EQ(dialogs.m_seen.size(), 1);
    EXPECT_TRUE(dialogs.m_seen[0].text.startsWith("The records are still being read"));
    ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
    EXPECT_TRUE(save.asked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target.filePath("chats.txt")));
}

// The save dialog serves events while it is open; a scan that begins there
// (a new backup loaded meanwhile) still holds the records when the dialog
// returns, and one that also ended has dropped the ticked records. Either
// way nothing is written and the reason is shown.
TEST_F(ExportTest, AScanStartedWhileTheSaveDialogIsOpenStopsTheExport)
{
    BackupFixture backup;
    AddChats(backup, 50);
    ChatListPage page;
    ScanChats(page, backup);
    const std::string store = backup.pathOf(Database::ChatStore);
    const QString name = target.filePath("chats.txt");
    struct Case {
        bool scanEnds;
        const char* message;
    };
    for (const Case c : {Case{false, "The records are still being read"},
                         Case{true, "No data to recover!"}}) {
        page.header()->checkChange(true);
        dialogs.m_seen.clear();
        QBasePagedView::SetSaveNameSource([&](const QBasePagedView::SaveRequest&, QString*) {
            page.Reset(store.c_str());
            page.Refresh();
            if (c.scanEnds)
                ServeUntil([&] { return !page.IsScanning(); });
            return name;
        });
        page.Recovery();
        ASSERT_EQ(dialogs.m_seen.size(), 1) << c.message;
        EXPECT_TRUE(dialogs.m_seen[0].text.startsWith(QLatin1String(c.message)));
        ASSERT_TRUE(ServeUntil([&] { return !page.IsScanning(); }));
        EXPECT_FALSE(QFileInfo::exists(name)) << c.message;
        EXPECT_TRUE(urls.m_urls.isEmpty());
    }
}

// A media folder name that is a link to somewhere else is not followed:
// nothing is written outside the folder the user chose.
TEST_F(ExportTest, AMediaFolderThatIsALinkIsNotFollowed)
{
    BackupFixture backup;
    const std::string ann = "8613800000001@s.whatsapp.net";
    backup.addChatSession(ann, std::string("Ann"));
    Message m = Message::Received(ann, std::nullopt, 1420113700);
    m.messageType = 1;
    backup.addMediaItem(backup.addMessage(m), "Media/a.jpg");
    backup.addMediaFile("Media/a.jpg", "photo bytes");
    ChatListPage page;
    ScanChats(page, backup);
    page.header()->checkChange(true);

    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), target.filePath(RecoveryExport::kMediaFolderName)));
    save.name = target.filePath("chats.xml");
    page.Recovery();
    EXPECT_TRUE(QFileInfo(target.filePath("chats.xml")).isFile());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_EQ(urls.m_urls.size(), 1);
}
