// What a user meets browsing backups in the real main window, seen where
// the user sees it: chat names whichever of the two scans ends first, the
// select-all box after a second pick, where the save and folder dialogs
// start in a home without a Documents folder (and that they leave no
// QtProject.conf behind), the scroll handle of a 20,000-bubble page, the
// last message of a chat of 25,000 reached through the page controls, the
// player window with a 96 x 72 clip and with a clip that cannot be opened,
// and emoji drawn in colour in bubbles, rows and the contact card. One
// window over five backups under a temporary HOME, on a 1440 x 900 screen;
// screenshots go to <build>/screenshots/window_browse.
#include "src/MainWindow.h"
#include "src/ContactInfoWidget.h"
#include "src/QBasePagedView.h"
#include "src/QContactPagedView.h"
#include "src/QWhatsappPagedView.h"
#include "src/VideoPlayer/QVideoPlayerWidget.h"
#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"
#include "src/common/ScrollBar.h"
#include "src/flow/FlowMedia.h"
#include "src/flow/MediaWidget.h"
#include "src/flow/QFlowWidget.h"
#include "src/flow/QPagedFlowViewerWidget.h"
#include "src/tour/WindowDriver.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/app/WindowTestSupport.h"

#include "platform/device/FakeDevice.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

using fixture::BackupFixture;
using fixture::Database;
using fixture::Layout;
using fixture::Message;

// A contact whose number names a chat that has no name of its own.
const char* const kNora = "Nora Nameless";
const char* const kNoraNumber = "13800112233";
const char* const kNoraJid = "8613800112233@s.whatsapp.net";

// Messages of the long chat: more than one page of the message pane.
const int kLongChat = 25000;

// Nora and her nameless chat of `messages` texts in a backup.
void AddNameless(const std::string& folder, int messages)
{
    BackupFixture fx(folder, Layout::Flat);
    const int64_t nora = fx.addPerson(std::string("Nora"), std::string("Nameless"));
    fx.addValue(nora, std::string(kNoraNumber));
    fx.addChatSession(std::string(kNoraJid), std::nullopt, 1420200000);
    fx.addMessage(Message::Received(kNoraJid, std::string("Who is this?"), 1420200000));
    fx.exec(Database::ChatStore,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(messages - 1) +
                ")"
                " INSERT INTO ZWAMESSAGE (Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, ZMESSAGETYPE, ZSORT,"
                " ZSENTDATE, ZMESSAGEDATE, ZFROMJID, ZPUSHNAME, ZSTANZAID, ZTEXT, ZTOJID)"
                " SELECT Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, 0, ZSORT, ZSENTDATE, ZMESSAGEDATE + i,"
                " ZFROMJID, ZPUSHNAME, ZSTANZAID || '-' || i, 'Message ' || i, ZTOJID"
                " FROM ZWAMESSAGE, n WHERE ZFROMJID = '" +
                std::string(kNoraJid) + "';");
    fx.close();
}

// `count` more people, each with one value that names no chat, so that the
// contacts scan takes a while.
void AddPeople(const std::string& folder, int count)
{
    BackupFixture fx(folder, Layout::Flat);
    const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(count) + ")";
    fx.exec(Database::AddressBook, n +
                                       " INSERT INTO ABPerson (ROWID, First, Last, Kind, CreationDate, ModificationDate)"
                                       " SELECT 100000 + i, 'Filler', 'P' || i, 0, 410000000, 410000000 FROM n;");
    fx.exec(Database::AddressBook, n +
                                       " INSERT INTO ABMultiValue (record_id, property, identifier, label, value)"
                                       " SELECT 100000 + i, 3, 0, 1, 'filler-' || i FROM n;");
    fx.close();
}

// A backup of its own: a contact, and one chat whose video cannot be
// decoded.
std::string BrokenClipBackup(const QString& home, const char* id, const char* name)
{
    const std::string folder =
        (home + QStringLiteral("/Library/Application Support/MobileSync/Backup/") + QLatin1String(id)).toStdString();
    BackupFixture fx(folder, Layout::Flat);
    fixture::DeviceDescription dev;
    dev.deviceName = std::string(name);
    dev.displayName = std::string(name);
    dev.targetIdentifier = std::string(id);
    dev.uniqueIdentifier = std::string(id);
    fx.writePlists(dev);
    const int64_t ivy = fx.addPerson(std::string("Ivy"), std::string("Stone"));
    fx.addValue(ivy, std::string("13900445566"));
    const std::string jid = "8613900445566@s.whatsapp.net";
    fx.addChatSession(jid, std::string("Ivy Stone"), 1420300000);
    fx.addMessage(Message::Received(jid, std::string("Look at this"), 1420300000, std::string("Ivy")));
    Message clip = Message::Received(jid, std::nullopt, 1420300060, std::string("Ivy"));
    clip.messageType = 2;
    const std::string path = "Media/" + jid + "/7/1/71c0d2e4-clip.mp4";
    fx.addMediaItem(fx.addMessage(clip), path);
    fx.addMediaFile(path, std::string(4096, '\x5a'));
    fx.close();
    return folder;
}

// Emoji drawn in grey by DejaVu Sans (a face, a smile, a heart with its
// emoji selector) and one it lacks (a party popper).
const char* const kEmoji[] = {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x8a", "\xe2\x9d\xa4\xef\xb8\x8f",
                              "\xf0\x9f\x8e\x89"};

// A backup of its own where each emoji stands alone: as the name of a chat
// whose one received message is the emoji, and as the first name and the
// phone value of a contact.
void EmojiBackup(const QString& home, const char* id, const char* name)
{
    const std::string folder = windowtest::BackupFolder(home, id);
    BackupFixture fx(folder, Layout::Flat);
    int n = 0;
    for (const char* emoji : kEmoji) {
        const std::string jid = "86139004400" + std::to_string(10 + n) + "@s.whatsapp.net";
        const int64_t time = 1420400000 + 60 * n++;
        fx.addChatSession(jid, std::string(emoji), time);
        fx.addMessage(Message::Received(jid, std::string(emoji), time));
        fx.addValue(fx.addPerson(std::string(emoji), std::nullopt), std::string(emoji));
    }
    fx.close();
    windowtest::DescribeDevice(folder, Layout::Flat, id, name, false);
}

// Pixels of a vivid colour (one channel at least 100 above another): a
// colour emoji has many, text and the grey or white grounds none.
int VividPixels(const QImage& image)
{
    int vivid = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            if (high - low >= 100)
                ++vivid;
        }
    return vivid;
}

// The handle's rows in a picture of the flat scroll bar.
struct Handle {
    int top = -1;
    int height = 0;
};
Handle HandleOf(QScrollBar* bar)
{
    const QImage image = bar->grab().toImage();
    Handle handle;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(bar->width() / 2, y) != QColor(174, 176, 164))
            continue;
        if (handle.top < 0)
            handle.top = y;
        ++handle.height;
    }
    return handle;
}

class WindowBrowse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fakedevice::Reset();
        s_home = new QTemporaryDir;
        const QString home = s_home->path();
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
        s_sample = windowtest::MakeBackup(home, "5555555555555555555555555555555555555555", Layout::Flat,
                                          "Sample iPhone", false);
        const std::string contacts = windowtest::MakeBackup(home, "6666666666666666666666666666666666666666",
                                                            Layout::Flat, "Contacts iPhone", false);
        AddNameless(contacts, 2);
        AddPeople(contacts, 60000);
        const std::string chats = windowtest::MakeBackup(home, "7777777777777777777777777777777777777777",
                                                         Layout::Flat, "Chatty iPhone", false);
        AddNameless(chats, kLongChat);
        BrokenClipBackup(home, "8888888888888888888888888888888888888888", "Broken iPhone");
        EmojiBackup(home, "9999999999999999999999999999999999999999", "Emoji iPhone");

        static int argc = 1;
        static char arg0[] = "test_window_browse";
        static char* argv[] = {arg0, nullptr};
        MainWindow::PrepareFontResolution();
        s_app = new QApplication(argc, argv);
        MainWindow::KeepDefaultFontSize();
        MainWindow::KeepDialogSettingsPrivate();

        // The notice's marker and the photo cache go to a resource folder of
        // the test's own over the build's pictures.
        s_resources = new QTemporaryDir;
        const QString built = QIAnyUtil::getResourcePath();
        ASSERT_TRUE(QFile::link(built + QStringLiteral("/image"), s_resources->path() + QStringLiteral("/image")));
        QIAnyUtil::s_resourcePath = s_resources->path();

        const QString shots = QString::fromLocal8Bit(qgetenv("RR_SCREENSHOTS"));
        QDir(shots).removeRecursively();
        s_window = new MainWindow(nullptr);
        s_window->show();
        s_driver = new tour::WindowDriver(*s_window, shots);
        ASSERT_TRUE(s_driver->WaitForBackupList(5));
    }

    static void TearDownTestSuite()
    {
        delete s_driver;
        s_window->close();
        delete s_window;
        QVideoPlayerWidget::GetPlayer()->hide();
        QApplication::processEvents();
        delete s_app;
        delete s_resources;
        delete s_home;
    }

    MainWindow& window() { return *s_window; }
    tour::WindowDriver& driver() { return *s_driver; }
    QString home() const { return s_home->path(); }

    // Picks the backup of that device name and waits for both scans; the
    // order in which the two pages' scans ended goes to *order.
    void PickAndWait(const char* device, std::vector<std::string>* order = nullptr)
    {
        std::vector<std::string> ends;
        const QMetaObject::Connection chat = QObject::connect(window().m_whatsAppwidget, &QBasePagedView::CalcCount,
                                                              [&] { ends.push_back("chats"); });
        const QMetaObject::Connection contact = QObject::connect(window().m_Contactwidget, &QBasePagedView::CalcCount,
                                                                 [&] { ends.push_back("contacts"); });
        const int entry = driver().EntryOf(QLatin1String(device));
        ASSERT_GT(entry, 0) << device;
        driver().Pick(entry);
        const bool scanned = driver().WaitForScans();
        QObject::disconnect(chat);
        QObject::disconnect(contact);
        ASSERT_TRUE(scanned) << device;
        if (order)
            *order = ends;
        driver().ShowChats();
    }

    // Clicks chat row `row` and waits until the message pane holds
    // `messages` records.
    bool ShowChat(int row, int messages)
    {
        driver().ClickRow(window().m_whatsAppwidget, row);
        QPagedFlowViewerWidget* pane = window().m_whatsAppwidget->flowViewer();
        return tour::WaitUntil([&] { return pane->GetItemCount() == messages; }, 30000);
    }

    // The row of `page`'s table whose name is `name`, -1 when none.
    static int RowNamed(QListPagedView* page, const char* name)
    {
        const QAbstractItemModel* model = page->m_table->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 0)).toString() == QString::fromUtf8(name))
                return row;
        return -1;
    }

    // The name cell of `row` as the table draws it, with no row selected.
    static QImage NameCell(QListPagedView* page, int row)
    {
        QTableView* table = page->m_table;
        table->clearSelection();
        QApplication::processEvents();
        return table->viewport()->grab(table->visualRect(table->model()->index(row, 0))).toImage();
    }

    // The chat row whose address holds `jid`, -1 when none.
    int ChatRowOf(const char* jid)
    {
        QWhatsappModel& model = window().m_whatsAppwidget->model();
        for (int row = 0; row < model.getItemCount(); ++row)
            if (model.getItemData(row)->address == jid)
                return row;
        return -1;
    }

    static QTemporaryDir* s_home;
    static QTemporaryDir* s_resources;
    static QApplication* s_app;
    static MainWindow* s_window;
    static tour::WindowDriver* s_driver;
    static std::string s_sample;
};

QTemporaryDir* WindowBrowse::s_home = nullptr;
QTemporaryDir* WindowBrowse::s_resources = nullptr;
QApplication* WindowBrowse::s_app = nullptr;
MainWindow* WindowBrowse::s_window = nullptr;
tour::WindowDriver* WindowBrowse::s_driver = nullptr;
std::string WindowBrowse::s_sample;

} // namespace

// A chat without a name takes the name of the contact whose number is in
// its address, whichever scan ends last.
TEST_F(WindowBrowse, ChatsAreNamedAfterBothScansInEitherOrder)
{
    const struct {
        const char* device;
        const char* lastEnd;
    } cases[] = {{"Contacts iPhone", "contacts"}, {"Chatty iPhone", "chats"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        std::vector<std::string> order;
        PickAndWait(c.device, &order);
        ASSERT_EQ(order.size(), 2u);
        EXPECT_EQ(order.back(), c.lastEnd) << "the scans did not end in the order this case is about";
        const int row = ChatRowOf(kNoraJid);
        ASSERT_GE(row, 0);
        QTableView* table = window().m_whatsAppwidget->m_table;
        EXPECT_EQ(table->model()->data(table->model()->index(row, 0)).toString(), QLatin1String(kNora));
        driver().Shot(QStringLiteral("names-") + QLatin1String(c.lastEnd) + QStringLiteral("-last"));
    }
}

// The box over the chats was ticked on the first backup: after the second
// pick it is unticked, and its first click ticks every new chat.
TEST_F(WindowBrowse, HeaderIsUntickedAfterASecondPick)
{
    PickAndWait("Sample iPhone");
    QListPagedView* page = window().m_whatsAppwidget;
    ASSERT_TRUE(driver().TickAll(page));
    PickAndWait("Broken iPhone");
    QCheckHeaderView* header = page->header();
    EXPECT_EQ(header->getCheckState(), Qt::Unchecked);
    driver().Shot(QStringLiteral("header-second-pick"));
    header->findChild<QCheckBox*>()->click();
    QApplication::processEvents();
    EXPECT_EQ(header->getCheckState(), Qt::Checked);
    EXPECT_EQ(window().m_whatsAppwidget->engine().GetRef(), 2);
}

// Export's save dialog and a media cell's "Export to" open where the user
// can save: the home folder while there is no Documents folder, then
// Documents; no file name is filled in. What the dialog records on closing
// does not go into the home's QtProject.conf.
TEST_F(WindowBrowse, DialogsStartInDocumentsElseHome)
{
    PickAndWait("Sample iPhone");
    ASSERT_TRUE(driver().TickAll(window().m_whatsAppwidget));
    const QString documents = home() + QStringLiteral("/Documents");
    ASSERT_FALSE(QFileInfo::exists(documents));
    const QList<MediaWidget*> photos = windowtest::ShowChatWithMedia(driver(), 1);
    ASSERT_FALSE(photos.isEmpty());
    for (bool withDocuments : {false, true}) {
        SCOPED_TRACE(withDocuments ? "with Documents" : "without Documents");
        if (withDocuments) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        const QString expected = withDocuments ? documents : home();
        // The dialog as the export would open it, built from what the page
        // asks for, read and closed.
        QString folder, name;
        int asked = 0;
        QBasePagedView::SetSaveNameSource([&](const QBasePagedView::SaveRequest& request, QString*) {
            ++asked;
            QFileDialog dialog(request.parent, request.caption, request.folder, request.filters);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            folder = dialog.directory().absolutePath();
            const QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name = edit ? edit->text() : QStringLiteral("<no name field>");
            return QString();
        });
        window().m_btnExport->click();
        QApplication::processEvents();
        QBasePagedView::SetSaveNameSource({});
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(folder, expected);
        EXPECT_EQ(name, QString());

        QString start;
        FlowMedia::SetFolderSource([&](QWidget*, const QString&, const QString& from) {
            start = from;
            return QString();
        });
        photos.front()->exportAction()->trigger();
        FlowMedia::SetFolderSource({});
        EXPECT_EQ(start, expected);
    }
    const QString qtSettings = home() + QStringLiteral("/.config/QtProject.conf");
    EXPECT_FALSE(QFileInfo::exists(qtSettings)) << qPrintable(qtSettings);
    QDir(documents).removeRecursively();
}

// A page of 20,000 bubbles: the handle is still 20 pixels high and runs
// from the top to the bottom of the bar.
TEST_F(WindowBrowse, ScrollHandleOfALongPage)
{
    PickAndWait("Chatty iPhone");
    const int row = ChatRowOf(kNoraJid);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(ShowChat(row, kLongChat));
    QPagedFlowViewerWidget* pane = window().m_whatsAppwidget->flowViewer();
    QScrollBar* bar = pane->m_scrollArea->verticalScrollBar();
    ASSERT_NE(qobject_cast<ScrollBar*>(bar), nullptr);
    ASSERT_TRUE(tour::WaitUntil([&] { return bar->isVisible() && bar->maximum() > 0; }, 10000));
    // The page's share of its content is far below a pixel.
    EXPECT_LT(double(bar->pageStep()) / (bar->maximum() + bar->pageStep()) * bar->height(), 1.0);
    const struct {
        int value;
        int top;
    } places[] = {{0, 0}, {bar->maximum() / 2, (bar->height() - 20) / 2}, {bar->maximum(), bar->height() - 20}};
    for (const auto& place : places) {
        bar->setValue(place.value);
        QApplication::processEvents();
        const Handle handle = HandleOf(bar);
        EXPECT_EQ(handle.height, 20) << place.value;
        EXPECT_NEAR(handle.top, place.top, 1) << place.value;
    }
    bar->setValue(0);
    driver().Shot(QStringLiteral("long-page"));
}

// A chat of 25,000 messages: the pane shows 20,000 bubbles a page, its page
// controls lie in the window outside the bubbles where a click reaches
// them, the next page ends with the chat's last message, and a chat picked
// afterwards starts on its first page.
TEST_F(WindowBrowse, EveryMessageOfALongChatIsReachable)
{
    PickAndWait("Chatty iPhone");
    const int row = ChatRowOf(kNoraJid);
    ASSERT_GE(row, 0);
    ASSERT_TRUE(ShowChat(row, kLongChat));
    QPagedFlowViewerWidget* pane = window().m_whatsAppwidget->flowViewer();
    const std::string last = window().m_whatsAppwidget->model().getItemData(row)->messages.back().showText;
    EXPECT_EQ(pane->m_flowView->GetItemCount(), QPagedFlowViewerWidget::kPageSize);
    ASSERT_TRUE(tour::WaitUntil([&] { return pane->m_btnNext->isVisible(); }, 5000)) << "no page controls";
    EXPECT_EQ(pane->m_label->text(), QStringLiteral("1/2"));
    const QRect bubbles(pane->m_scrollArea->mapTo(&window(), QPoint(0, 0)), pane->m_scrollArea->size());
    const QList<QWidget*> controls = {pane->m_btnPrev, pane->m_label, pane->m_btnNext, pane->m_edit, pane->m_btnGo};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->isVisible());
        const QRect place(control->mapTo(&window(), QPoint(0, 0)), control->size());
        EXPECT_FALSE(place.intersects(bubbles));
        EXPECT_TRUE(window().rect().contains(place));
        // Nothing lies over it.
        QWidget* hit = window().childAt(place.center());
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "none");
    }
    driver().Shot(QStringLiteral("long-chat-page-1"));

    QTest::mouseClick(pane->m_btnNext, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(pane->GetCurrentPage(), 1);
    EXPECT_EQ(pane->m_label->text(), QStringLiteral("2/2"));
    ASSERT_EQ(pane->m_flowView->GetItemCount(), kLongChat - QPagedFlowViewerWidget::kPageSize);
    QScrollBar* bar = pane->m_scrollArea->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    QFlowWidget* end = pane->m_flowView->GetItem(kLongChat - QPagedFlowViewerWidget::kPageSize - 1);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetText(), last);
    const QRect shown(end->mapTo(pane->m_scrollArea->viewport(), QPoint(0, 0)), end->size());
    EXPECT_TRUE(pane->m_scrollArea->viewport()->rect().contains(shown)) << "the last bubble is not in view";
    EXPECT_TRUE(end->isVisible());
    driver().Shot(QStringLiteral("long-chat-last-message"));

    // Another chat, then the long one again: each starts on page 0.
    const int other = row == 0 ? 1 : 0;
    driver().ClickRow(window().m_whatsAppwidget, other);
    QApplication::processEvents();
    EXPECT_EQ(pane->GetCurrentPage(), 0);
    EXPECT_FALSE(pane->m_btnNext->isVisible());
    ASSERT_TRUE(ShowChat(row, kLongChat));
    EXPECT_EQ(pane->GetCurrentPage(), 0);
    EXPECT_EQ(pane->m_label->text(), QStringLiteral("1/2"));
    EXPECT_EQ(pane->m_flowView->GetItemCount(), QPagedFlowViewerWidget::kPageSize);
}

// The sample's 96 x 72 clip plays in a window of the form's size with the
// picture fitted and centred and the bar's buttons apart; a clip that
// cannot be opened says so in the window.
TEST_F(WindowBrowse, PlayerWithASmallClipAndABrokenOne)
{
    PickAndWait("Sample iPhone");
    const QList<MediaWidget*> videos = windowtest::ShowChatWithMedia(driver(), 2);
    ASSERT_EQ(videos.size(), 1);
    QTest::mouseClick(videos.front(), Qt::LeftButton);
    QVideoPlayerWidget* player = QVideoPlayerWidget::GetPlayer();
    ASSERT_TRUE(tour::WaitUntil([&] { return player->isVisible(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(player->state(), 1);
    EXPECT_EQ(player->size(), QSize(604, 414));
    const int barHeight = player->m_playBtnWidget->height();
    EXPECT_EQ(player->m_videoWidget->geometry(), QRect(0, 0, 602, 414 - barHeight));
    // 96 x 72 fitted into 602 x 349: 465 x 349, centred.
    const QRect picture = player->m_videoWidget->getVideoRect();
    EXPECT_EQ(picture, QRect(68, 0, 465, 349));
    EXPECT_TRUE(player->m_labNotPlayable->isHidden());
    tour::WaitUntil([] { return false; }, 300);
    driver().Shot(QStringLiteral("player-small-clip"), player);
    // The bar's buttons do not overlap.
    QVideoPlayerBtnWidget* bar = player->m_playBtnWidget;
    const QList<QWidget*> buttons = {bar->m_btnPreVideo, bar->m_btnPlay, bar->m_btnNextVideo, bar->m_btnVolume,
                                     bar->m_btnFullScreen, bar->m_timeLabel};
    for (int i = 0; i < buttons.size(); ++i)
        for (int j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[j]->geometry()))
                << buttons[i]->objectName().toStdString() << " over " << buttons[j]->objectName().toStdString();
    player->SlotOnBtnClose();
    QApplication::processEvents();

    PickAndWait("Broken iPhone");
    const QList<MediaWidget*> broken = windowtest::ShowChatWithMedia(driver(), 2);
    ASSERT_EQ(broken.size(), 1);
    QTest::mouseClick(broken.front(), Qt::LeftButton);
    ASSERT_TRUE(tour::WaitUntil([&] { return player->isVisible(); }, 5000));
    tour::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(player->state(), 4);
    QLabel* notice = player->m_labNotPlayable;
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("This video cannot be played."));
    EXPECT_TRUE(QRect(QPoint(0, 0), player->size()).contains(notice->geometry()));
    // The sentence is drawn: light pixels on the black window.
    const QImage shown = player->grab().toImage();
    int light = 0;
    for (int y = 0; y < shown.height() - barHeight; ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) > 160)
                ++light;
    EXPECT_GT(light, 50);
    driver().Shot(QStringLiteral("player-broken-clip"), player);
    player->hide();
    QApplication::processEvents();
}

// An emoji in a chat text is drawn from the colour emoji font, not as a box
// in the text's colour.
TEST_F(WindowBrowse, EmojiInABubbleIsInColour)
{
    PickAndWait("Sample iPhone");
    const std::string party = "\xf0\x9f\x8e\x89";
    QWhatsappPagedView* page = window().m_whatsAppwidget;
    QFlowWidget* bubble = nullptr;
    for (int row = 0; row < driver().ChatRows() && !bubble; ++row) {
        driver().ClickRow(page, row);
        QApplication::processEvents();
        for (QFlowWidget* shown : page->findChildren<QFlowWidget*>())
            if (shown->isVisible() && shown->GetText().find(party) != std::string::npos)
                bubble = shown;
    }
    ASSERT_NE(bubble, nullptr);
    tour::WaitUntil([&] { return bubble->isSized(); }, 2000);
    const QImage text = bubble->grab().toImage().copy(bubble->contentRect());
    driver().Shot(QStringLiteral("emoji-bubble"), bubble);
    EXPECT_GT(VividPixels(text), 20);
}

// Each emoji alone, whether or not DejaVu Sans has a grey glyph of it, is
// drawn in colour in a chat row, in its bubble, in a contact row and on the
// contact card.
TEST_F(WindowBrowse, EmojiAreInColourInRowsBubblesAndTheCard)
{
    PickAndWait("Emoji iPhone");
    QWhatsappPagedView* chats = window().m_whatsAppwidget;
    for (const char* emoji : kEmoji) {
        SCOPED_TRACE(emoji);
        const int row = RowNamed(chats, emoji);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(ShowChat(row, 1));
        QFlowWidget* bubble = chats->flowViewer()->m_flowView->GetItem(0);
        ASSERT_NE(bubble, nullptr);
        ASSERT_EQ(bubble->GetText(), emoji);
        ASSERT_TRUE(tour::WaitUntil([&] { return bubble->isVisible() && bubble->isSized(); }, 2000));
        EXPECT_GT(VividPixels(bubble->grab().toImage().copy(bubble->contentRect())), 20) << "bubble";
        EXPECT_GT(VividPixels(NameCell(chats, row)), 20) << "chat row";
    }
    driver().Shot(QStringLiteral("emoji-chats"));

    driver().ShowContacts();
    QContactPagedView* contacts = window().m_Contactwidget;
    for (const char* emoji : kEmoji) {
        SCOPED_TRACE(emoji);
        const int row = RowNamed(contacts, emoji);
        ASSERT_GE(row, 0);
        driver().ClickRow(contacts, row);
        QLabel* value = contacts->contactInfo()->m_labPhone;
        ASSERT_EQ(value->text(), QString::fromUtf8(emoji));
        EXPECT_GT(VividPixels(value->grab().toImage()), 20) << "card";
        EXPECT_GT(VividPixels(NameCell(contacts, row)), 20) << "contact row";
    }
    driver().Shot(QStringLiteral("emoji-contacts"));
}
