// The whole program over a backup of a phone of the last years: WhatsApp's
// chat store and media lie in its app-group container only, with today's
// columns, hexadecimal stanza ids and a group chat. Picked in the
// drop-down, the backup shows its chats, the group's messages in the
// group's chat, a photo from the container, and exports them with the
// photos beside the export. Screenshots go to
// <build>/screenshots/app_group_window.
#include "src/MainWindow.h"
#include "src/QWhatsappPagedView.h"
#include "src/common/QIAnyUtil.h"
#include "src/flow/MediaWidget.h"
#include "src/flow/QPagedFlowViewerWidget.h"
#include "src/hash/sha1.h"
#include "src/tour/WindowDriver.h"
#include "src/util/BackupFile.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/app/WindowTestSupport.h"

#include "platform/device/FakeDevice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <set>

namespace {

using fixture::Layout;
using fixture::Message;
using fixture::WhatsAppPlace;

const char* const kId = "5555555555555555555555555555555555555555";
const std::string kAnn = "4477009001234@s.whatsapp.net";
const std::string kBob = "4477009005678@s.whatsapp.net";
const std::string kCid = "4477009009012@s.whatsapp.net";
const std::string kGroup = "120363012345678901@g.us";
const int64_t kT0 = 1600000000; // 09-13-2020 12:26:40 UTC

std::string Png(QColor colour)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A chat with Ann and the group "Lunch club" of Ann, Bob and Cid, each with
// a photo; a message deleted from Ann's chat.
void FillBackup(fixture::BackupFixture& fx)
{
    fx.addChatSession(kAnn, std::string("Ann"), kT0 + 300);
    fx.addChatSession(kGroup, std::string("Lunch club"), kT0 + 900);
    for (const std::string& member : {kAnn, kBob, kCid})
        fx.addGroupMember(kGroup, member, std::nullopt);
    const char* const ids[] = {"3EB0C767D1D0A5F25B41", "BAE5F3C2A1D04E17", "1400000000ABCDEF",
                               "3A1F09C2B7E64D58A0C3", "987654321ABCDEF0", "E2C8A0C51D7B4F03"};
    int next = 0;
    auto add = [&](Message m, const std::string& mediaPath = std::string(), QColor colour = QColor()) {
        m.stanzaId = std::string(ids[next++]);
        if (mediaPath.empty())
            return fx.addMessage(m);
        m.messageType = 1;
        const int64_t pk = fx.addMessage(m);
        fx.addMediaItem(pk, mediaPath);
        fx.addMediaFile(mediaPath, Png(colour));
        return pk;
    };
    auto fromMember = [](const std::string& jid, const std::string& text, int64_t at, const char* push) {
        Message m = Message::Received(kGroup, text.empty() ? fixture::Text() : fixture::Text(text), at,
                                      std::string(push));
        m.groupMember = jid;
        return m;
    };
    add(Message::Received(kAnn, std::string("Are you free for lunch?"), kT0, std::string("Ann")));
    add(Message::Received(kAnn, std::nullopt, kT0 + 60, std::string("Ann")),
        fixture::TodaysMediaPath(kAnn, "8f1c0d2e4b6a", "jpg"), QColor(200, 30, 30));
    add(fromMember(kBob, "Table for three at noon", kT0 + 600, "Bob"));
    add(Message::Sent(kGroup, std::string("See you there"), kT0 + 660));
    add(fromMember(kCid, "", kT0 + 720, "Cid"), fixture::TodaysMediaPath(kGroup, "c0ffee12ab34", "jpg"),
        QColor(30, 160, 60));
    add(fromMember(kAnn, "Running late", kT0 + 780, "Ann"));
    const int64_t gone = fx.addMessage(
        Message::Received(kAnn, std::string("Never mind what I said"), kT0 + 120, std::string("Ann")));
    fx.deleteMessage(gone);
    fx.close();
}

// The bubble texts of the chat in `row`.
std::set<std::string> BubbleTexts(tour::WindowDriver& driver, int row)
{
    QWhatsappPagedView* page = driver.Window().m_whatsAppwidget;
    QPagedFlowViewerWidget* bubbles = page->flowViewer();
    driver.ClickRow(page, row);
    tour::WaitUntil([&] { return bubbles->GetItemCount() > 0; }, 2000);
    std::set<std::string> texts;
    for (int i = 0; i < bubbles->GetItemCount(); ++i)
        texts.insert(bubbles->GetItemText(i));
    return texts;
}

} // namespace

TEST(AppGroupWindow, APickedBackupShowsItsChatsAPhotoAndExportsThem)
{
    fakedevice::Reset();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    windowtest::UseHome(home.path());

    const auto app = windowtest::StartApplication();
    QTemporaryDir resources;
    ASSERT_TRUE(windowtest::UseResourceFolder(resources.path()));

    const std::string folder = windowtest::BackupFolder(home.path(), kId);
    {
        fixture::BackupFixture fx(folder, Layout::TwoLevel, WhatsAppPlace::AppGroup);
        FillBackup(fx);
    }
    windowtest::DescribeDevice(folder, Layout::TwoLevel, kId, "Group iPhone", false);
    ASSERT_EQ(ResolveBackupFile(folder, fixture::kChatStoreName), "");
    const auto before = fixture::HashFolder(folder);

    const QString shots = windowtest::EmptyScreenshotFolder();
    ASSERT_FALSE(shots.isEmpty());
    const QString exports = windowtest::ExportFolder(home.path());

    auto window = std::make_unique<MainWindow>(nullptr);
    tour::WindowDriver driver(*window, shots);
    window->show();
    ASSERT_TRUE(driver.WaitForBackupList(1));
    const int entry = driver.EntryOf(QStringLiteral("Group iPhone"));
    ASSERT_GT(entry, 0);

    // ---- the pick shows the two live chats and the carved one ---------
    driver.Pick(entry);
    ASSERT_TRUE(driver.WaitForScans());
    EXPECT_TRUE(window->m_whatsAppwidget->isVisible());
    EXPECT_TRUE(window->m_btnExport->isVisible());
    ASSERT_EQ(driver.ChatRows(), 3);
    driver.Shot(QStringLiteral("chats"));

    // ---- each chat holds its own messages; the group's photo is shown --
    const std::string annPath = fixture::TodaysMediaPath(kAnn, "8f1c0d2e4b6a", "jpg");
    const std::string groupPath = fixture::TodaysMediaPath(kGroup, "c0ffee12ab34", "jpg");
    const std::set<std::string> ann = {"Are you free for lunch?", annPath};
    const std::set<std::string> group = {"Table for three at noon", "See you there", groupPath, "Running late"};
    const std::set<std::string> carved = {"Never mind what I said"};
    int groupRow = -1;
    for (int row = 0; row < driver.ChatRows(); ++row) {
        const std::set<std::string> texts = BubbleTexts(driver, row);
        EXPECT_TRUE(texts == ann || texts == group || texts == carved) << row << ": " << *texts.begin();
        if (texts == group)
            groupRow = row;
    }
    ASSERT_GE(groupRow, 0);
    BubbleTexts(driver, groupRow);
    const QList<MediaWidget*> photos = windowtest::MediaCells(window->m_whatsAppwidget, 1);
    ASSERT_EQ(photos.size(), 1);
    MediaWidget* photo = photos.front();
    // The file under the app-group container's name, in the two-level layout.
    const std::string groupPhoto = sha1_hex(fixture::kAppGroupMediaDomain + groupPath);
    EXPECT_EQ(photo->path().toStdString(), folder + "/" + groupPhoto.substr(0, 2) + "/" + groupPhoto);
    EXPECT_EQ(photo->grab().toImage().pixelColor(photo->rect().center()), QColor(30, 160, 60));
    driver.Shot(QStringLiteral("group-photo"));

    // ---- everything ticked and exported, the photos beside it ---------
    ASSERT_TRUE(driver.TickAll(window->m_whatsAppwidget));
    ASSERT_TRUE(driver.Export(exports + QStringLiteral("/chats.txt")));
    const QDir media(exports + QStringLiteral("/Pelmora Chatreviver Media"));
    QStringList copies = media.entryList(QDir::Files);
    copies.sort();
    QStringList expected{QString::fromStdString(groupPhoto) + QStringLiteral(".jpg"),
                         QString::fromStdString(sha1_hex(fixture::kAppGroupMediaDomain + annPath))
                             + QStringLiteral(".jpg")};
    expected.sort();
    EXPECT_EQ(copies, expected);

    window->close();
    window.reset();
    QApplication::processEvents();
    EXPECT_EQ(fixture::HashFolder(folder), before);
}
