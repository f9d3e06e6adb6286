// The whole program in one process: the real main window over three backups
// (flat, two-level, encrypted) under a temporary HOME, the real media layer
// without a sound card, driven as a user drives it (src/tour/WindowDriver),
// with the exports read back by independent readers. Screenshots of every
// step go to <build>/screenshots/main_window.
#include "src/MainWindow.h"
#include "src/ContactInfoWidget.h"
#include "src/ProcessBar.h"
#include "src/QContactPagedView.h"
#include "src/QWhatsappPagedView.h"
#include "src/SingleiPhoneInfo.h"
#include "src/common/QIAnyUtil.h"
#include "src/dialogs/UpdateDlg.h"
#include "src/dialogs/UpgradeWidegt.h"
#include "src/flow/MediaWidget.h"
#include "src/flow/QPagedFlowViewerWidget.h"
#include "src/tour/WindowDriver.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"
#include "tests/src/app/WindowTestSupport.h"

#include "platform/device/FakeDevice.h"
#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using fixture::Layout;
using windowtest::MakeBackup;
using windowtest::MediaCells;
using windowtest::ShowChatWithMedia;

const char* const kExpectedAnn = "Ann";
const char* const kLunch = "Hi! Are we still on for lunch?";

// Runs a checker; returns its exit code and puts its standard output in *out.
int Run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return -1;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), err.constData());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Reads an export back with the reader of its format; returns its record
// count, -1 when it does not parse or lacks one of the texts.
int RecordsIn(const QString& file, const QStringList& texts)
{
    if (file.endsWith(QStringLiteral(".xml")) &&
        Run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}) != 0)
        return -1;
    const QString checker = QString::fromLocal8Bit(qgetenv("RR_SOURCE_DIR")) + QStringLiteral("/tests/src/app/check_export.py");
    QString out;
    if (Run(QStringLiteral("/usr/bin/python3"), QStringList{checker, file} + texts, &out) != 0)
        return -1;
    return out.toInt();
}

// The device's side of a backup that sends the files of `backup` in two
// halves, reporting 50 % after the first and waiting for `release` (at most
// 30 s) before the second.
scripted::Script BackupInTwoHalves(const std::string& backup, std::atomic<bool>& release)
{
    return [backup, &release](scripted::Peer& peer) {
        if (!peer.Handshake())
            return;
        const std::vector<std::pair<std::string, std::string>> files = windowtest::DeviceFiles(backup);
        const auto half = files.begin() + files.size() / 2;
        peer.Upload({files.begin(), half}, 50);
        for (int waited = 0; !release && waited < 3000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::pair<std::string, std::string>> rest(half, files.end());
        rest.emplace_back(scripted::Dev("Manifest.plist"), windowtest::ManifestBytes(false));
        rest.emplace_back(scripted::Dev("Status.plist"), scripted::Finished());
        peer.Upload(rest, 100);
        peer.Finish(0);
        peer.WaitClosed();
    };
}

// The device's side of a backup of nothing but its manifest, ending with
// `errorCode`.
scripted::Script ManifestOnlyBackup(int64_t errorCode, bool encrypted)
{
    return [errorCode, encrypted](scripted::Peer& peer) {
        if (!peer.Handshake())
            return;
        peer.Upload({{scripted::Dev("Manifest.plist"), windowtest::ManifestBytes(encrypted)},
                     {scripted::Dev("Status.plist"), scripted::Finished()}},
                    100);
        peer.Finish(errorCode);
        peer.WaitClosed();
    };
}

} // namespace

TEST(MainWindow, WholeProgram)
{
    fakedevice::Reset();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    windowtest::UseHome(home.path());
    const std::string flat = MakeBackup(home.path(), "1111111111111111111111111111111111111111", Layout::Flat, "Flat iPhone", false);
    const std::string twoLevel = MakeBackup(home.path(), "2222222222222222222222222222222222222222", Layout::TwoLevel, "Layered iPhone", false);
    const std::string locked = MakeBackup(home.path(), "3333333333333333333333333333333333333333", Layout::Flat, "Locked iPhone", true);
    // A backup whose chat scan takes a while: the sample with many more
    // messages in Bob's chat.
    const std::string busy = MakeBackup(home.path(), "4444444444444444444444444444444444444444", Layout::Flat, "Busy iPhone", false);
    {
        fixture::BackupFixture fx(busy, Layout::Flat);
        fx.exec(fixture::Database::ChatStore,
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                " INSERT INTO ZWAMESSAGE (Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, ZMESSAGETYPE, ZSORT,"
                " ZSENTDATE, ZMESSAGEDATE, ZFROMJID, ZPUSHNAME, ZSTANZAID, ZTEXT, ZTOJID)"
                " SELECT Z_ENT, Z_OPT, ZISFROMME, ZMESSAGESTATUS, 0, ZSORT, ZSENTDATE, ZMESSAGEDATE + i,"
                " ZFROMJID, ZPUSHNAME, ZSTANZAID || '-' || i, 'Message ' || i, ZTOJID"
                " FROM ZWAMESSAGE, n WHERE ZTOJID LIKE '1268%' AND ZTEXT IS NOT NULL;");
        fx.close();
    }
    const auto before = {fixture::HashFolder(flat), fixture::HashFolder(twoLevel), fixture::HashFolder(locked),
                         fixture::HashFolder(busy)};

    const auto app = windowtest::StartApplication();

    // The window writes the notice's marker and the photo cache into its
    // resource folder: give it one of its own over the build's pictures.
    QTemporaryDir resources;
    ASSERT_TRUE(windowtest::UseResourceFolder(resources.path()));

    const QString shots = windowtest::EmptyScreenshotFolder();
    ASSERT_FALSE(shots.isEmpty());
    const QString exports = windowtest::ExportFolder(home.path());

    auto window = std::make_unique<MainWindow>(nullptr);
    tour::WindowDriver driver(*window, shots);

    // ---- start: the window placed, the notice ticked and closed ----------
    window->show();
    const QPoint place = MainWindowPlacement(QApplication::desktop()->size(), window->size());
    window->move(place);
    EXPECT_EQ(QApplication::desktop()->size(), QSize(1440, 900));
    EXPECT_EQ(window->pos(), place);
    ASSERT_FALSE(UpdateDlg::isSilenced());
    {
        tour::ModalCloser closer("UpdateDlg", [&](QWidget* dialog) {
            static_cast<UpdateDlg*>(dialog)->m_check->setChecked(true);
            driver.Shot(QStringLiteral("notice"), dialog);
        });
        UpdateDlg notice(nullptr);
        notice.exec();
        EXPECT_TRUE(closer.Seen());
    }
    EXPECT_TRUE(UpdateDlg::isSilenced());
    EXPECT_TRUE(window->m_ConnectWidget->isVisible());
    driver.Shot(QStringLiteral("start"));

    // ---- the drop-down: an empty entry, then the three backups -----------
    ASSERT_TRUE(driver.WaitForBackupList(4));
    const int flatEntry = driver.EntryOf(QStringLiteral("Flat iPhone"));
    const int twoEntry = driver.EntryOf(QStringLiteral("Layered iPhone"));
    const int lockedEntry = driver.EntryOf(QStringLiteral("Locked iPhone"));
    const int busyEntry = driver.EntryOf(QStringLiteral("Busy iPhone"));
    ASSERT_GT(busyEntry, 0);
    ASSERT_GT(flatEntry, 0);
    ASSERT_GT(twoEntry, 0);
    ASSERT_GT(lockedEntry, 0);
    EXPECT_TRUE(window->m_comboBox->itemText(0).isEmpty());

    // ---- the encrypted backup is refused -------------------------------
    {
        tour::ModalCloser closer("MessageDialog", [&](QWidget* dialog) { driver.Shot(QStringLiteral("encrypted"), dialog); });
        driver.Pick(lockedEntry);
        EXPECT_TRUE(tour::WaitUntil([&] { return closer.Seen(); }, 10000));
        EXPECT_TRUE(closer.Texts().contains(QStringLiteral("password protected"))) << qPrintable(closer.Texts());
    }
    EXPECT_EQ(window->m_comboBox->currentIndex(), 0);
    EXPECT_EQ(window->SourceState().m_sourceType, -1);
    EXPECT_FALSE(window->m_whatsAppwidget->isVisible());

    // ---- a pick shows the chats, then a chat's bubbles ------------------
    driver.Pick(flatEntry);
    ASSERT_TRUE(driver.WaitForScans());
    EXPECT_EQ(window->SourceState().m_sourceType, 0);
    EXPECT_TRUE(window->m_whatsAppwidget->isVisible());
    EXPECT_TRUE(window->m_btnExport->isVisible());
    // Three live chats and the carved messages of each as a chat of its own.
    EXPECT_EQ(driver.ChatRows(), 6);
    driver.Shot(QStringLiteral("chats"));
    QPagedFlowViewerWidget* bubbles = window->m_whatsAppwidget->flowViewer();
    // Ann's live chat: two texts and a photo.
    int annRow = -1;
    for (int row = 0; row < driver.ChatRows(); ++row) {
        driver.ClickRow(window->m_whatsAppwidget, row);
        tour::WaitUntil([&] { return bubbles->GetItemCount() > 0; }, 2000);
        for (int i = 0; i < bubbles->GetItemCount(); ++i)
            if (bubbles->GetItemText(i) == kLunch)
                annRow = row;
        if (annRow == row)
            break;
    }
    ASSERT_GE(annRow, 0);
    EXPECT_EQ(bubbles->GetItemCount(), 3);
    EXPECT_EQ(MediaCells(window->m_whatsAppwidget, 1).size(), 1);
    driver.Shot(QStringLiteral("bubbles"));

    // ---- a video's still picture, read through the media layer --------
    const QList<MediaWidget*> videos = ShowChatWithMedia(driver, 2);
    ASSERT_EQ(videos.size(), 1);
    // Taken at the size the cell draws it.
    EXPECT_EQ(videos.front()->thumbnail().size(), videos.front()->size() - QSize(2, 2));
    driver.Shot(QStringLiteral("video"));

    // ---- a voice note played to its end --------------------------------
    const QList<MediaWidget*> voices = ShowChatWithMedia(driver, 3);
    ASSERT_EQ(voices.size(), 1);
    voices.front()->PlayMusic();
    EXPECT_TRUE(voices.front()->isPlaying());
    driver.Shot(QStringLiteral("voice-playing"));
    EXPECT_TRUE(tour::WaitUntil([&] { return !voices.front()->isPlaying(); }, 15000));

    // ---- the contacts page and a card ---------------------------------
    driver.ShowContacts();
    EXPECT_TRUE(window->m_Contactwidget->isVisible());
    EXPECT_GE(driver.ContactRows(), 3);
    driver.ClickRow(window->m_Contactwidget, 0);
    // The card of the first row, Ann, with her photo and both values.
    QWidget* card = window->m_Contactwidget->contactInfo();
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(tour::TextsOf(card).contains(QStringLiteral("ann.lee@example.com"))) << qPrintable(tour::TextsOf(card));
    driver.Shot(QStringLiteral("contacts"));

    // ---- the tips page -------------------------------------------------
    driver.ShowTips();
    EXPECT_TRUE(window->m_tipsWidget->isVisible());
    EXPECT_FALSE(window->m_btnExport->isVisible());
    driver.Shot(QStringLiteral("tips"));

    // ---- Export with nothing ticked ------------------------------------
    driver.ShowContacts();
    {
        QString message;
        EXPECT_FALSE(driver.Export(exports + QStringLiteral("/nothing.xls"), &message));
        EXPECT_TRUE(message.contains(QStringLiteral("No data to recover"))) << qPrintable(message);
        EXPECT_FALSE(QFileInfo::exists(exports + QStringLiteral("/nothing.xls")));
    }

    // ---- everything ticked and exported --------------------------------
    ASSERT_TRUE(driver.TickAll(window->m_Contactwidget));
    driver.Shot(QStringLiteral("contacts-ticked"));
    const int contacts = driver.ContactRows();
    for (const char* suffix : {"xls", "xml", "txt", "vcf"}) {
        const QString file = exports + QStringLiteral("/contacts.") + QLatin1String(suffix);
        ASSERT_TRUE(driver.Export(file)) << suffix;
        // Live and carved people alike.
        const int records = RecordsIn(file, {QLatin1String(kExpectedAnn), QStringLiteral("Bob"), QStringLiteral("Carol")});
        EXPECT_GE(records, contacts) << suffix;
    }
    driver.ShowChats();
    ASSERT_TRUE(driver.TickAll(window->m_whatsAppwidget));
    for (const char* suffix : {"xls", "xml", "txt"}) {
        const QString file = exports + QStringLiteral("/chats.") + QLatin1String(suffix);
        ASSERT_TRUE(driver.Export(file)) << suffix;
        EXPECT_GT(RecordsIn(file, {QLatin1String(kLunch)}), 0) << suffix;
    }
    // The photo, the voice note and the video beside the export.
    const QDir media(exports + QStringLiteral("/Pelmora Chatreviver Media"));
    EXPECT_EQ(media.entryList(QDir::Files).size(), 3) << media.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(driver.OpenedUrls().isEmpty());

    // ---- a device connects, is backed up with progress and shown -------
    {
        std::atomic<bool> release{false};
        am_device* device = scripted::AttachScripted(BackupInTwoHalves(twoLevel, release));
        ProcessBar* bar = window->m_ConnectWidget->m_processBar;
        const bool half = tour::WaitUntil(
            [&] {
                return bar->isVisible() && bar->filledLength() > bar->width() * 2 / 5 &&
                       bar->filledLength() < bar->width() * 3 / 5;
            },
            20000);
        EXPECT_TRUE(half) << bar->filledLength() << " of " << bar->width();
        // A second device plugged in while this backup runs: the backup goes
        // on, and what comes out is still named after the first device.
        am_device* second = scripted::AttachScripted(ManifestOnlyBackup(0, false), [](fakedevice::DeviceScript& d) {
            d.udid = "fedcba9876543210fedcba9876543210fedcba98";
            d.values["UniqueDeviceID"] = plist::Node::string(d.udid);
            d.values["DeviceName"] = plist::Node::string("Other iPad");
        });
        ASSERT_TRUE(tour::WaitUntil([] { return SingleiPhoneInfo::getInstance().getName() == "Other iPad"; }, 10000));
        EXPECT_EQ(window->SourceState().m_sourceType, 1);
        EXPECT_FALSE(window->m_comboBox->isVisible());
        driver.Shot(QStringLiteral("device-backing-up"));
        // Chat while the backup runs: the prompt over the connect page, and
        // no button takes the selected look.
        driver.ShowChats();
        EXPECT_TRUE(window->m_ConnectWidget->isVisible());
        EXPECT_FALSE(window->m_noneDataWidget->isVisible());
        EXPECT_FALSE(window->m_comboBox->isVisible());
        EXPECT_TRUE(window->m_btnChat->isEnabled());
        EXPECT_EQ(window->m_labstatu->text(), MainWindow::PromptText());
        release = true;
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == BACKUP_OVER; }, 30000));
        ASSERT_TRUE(driver.WaitForScans());
        EXPECT_TRUE(window->m_whatsAppwidget->isVisible());
        EXPECT_EQ(driver.ChatRows(), 6);
        // The device label comes with the next press of a result button
        // (the chat page's own button is disabled while it is shown).
        driver.ShowContacts();
        EXPECT_TRUE(window->m_Contactwidget->isVisible());
        EXPECT_TRUE(window->m_labiOSInfo->isVisible());
        EXPECT_FALSE(window->m_comboBox->isVisible());
        EXPECT_TRUE(window->m_labiOSInfo->text().contains(QStringLiteral("Test iPhone"))) << qPrintable(window->m_labiOSInfo->text());
        EXPECT_FALSE(window->m_labiOSInfo->text().contains(QStringLiteral("Other iPad")));
        EXPECT_TRUE(QIAnyUtil::s_BackupPath.contains(QStringLiteral("Pelmora_"))) << qPrintable(QIAnyUtil::s_BackupPath);
        driver.Shot(QStringLiteral("device-backup-shown"));

        // A second device's arrival while these results are shown: the
        // connect page alone, without Export.
        window->iOSStateChanged(6);
        EXPECT_TRUE(window->m_ConnectWidget->isVisible());
        EXPECT_FALSE(window->m_Contactwidget->isVisible());
        EXPECT_FALSE(window->m_noneDataWidget->isVisible());
        EXPECT_FALSE(window->m_btnExport->isVisible());

        // ---- the device removed ---------------------------------------
        fakedevice::Detach(device);
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
        EXPECT_EQ(window->SourceState().m_sourceType, -1);
        EXPECT_TRUE(window->m_ConnectWidget->isVisible());
        EXPECT_TRUE(window->m_comboBox->isVisible());
        driver.Shot(QStringLiteral("device-removed"));
        fakedevice::Detach(second);
        QApplication::processEvents();
    }

    // ---- a device backup that fails, and one that comes out encrypted:
    // a message each, and the window back where it was idle --------------
    const struct {
        int64_t errorCode;
        bool encrypted;
        const char* shot;
    } refused[] = {{105, false, "device-failed"}, {0, true, "device-encrypted"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.shot);
        tour::ModalCloser closer("MessageDialog", [&](QWidget* dialog) { driver.Shot(QLatin1String(c.shot), dialog); }, 30000);
        am_device* device = scripted::AttachScripted(ManifestOnlyBackup(c.errorCode, c.encrypted));
        EXPECT_TRUE(tour::WaitUntil([&] { return closer.Seen(); }, 30000));
        EXPECT_EQ(closer.Texts().contains(QStringLiteral("password protected")), c.encrypted) << qPrintable(closer.Texts());
        EXPECT_EQ(window->SourceState().m_sourceType, -1);
        EXPECT_TRUE(window->m_comboBox->isVisible());
        EXPECT_TRUE(window->m_ConnectWidget->isVisible());
        fakedevice::Detach(device);
        EXPECT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
    }

    // ---- a device backup that ends after the user picked a backup: the
    // pick stays -------------------------------------------------------
    {
        std::atomic<bool> release{false};
        am_device* device = scripted::AttachScripted(BackupInTwoHalves(flat, release));
        ProcessBar* bar = window->m_ConnectWidget->m_processBar;
        EXPECT_TRUE(tour::WaitUntil(
            [&] { return bar->isVisible() && bar->filledLength() > bar->width() * 2 / 5; }, 20000));
        fakedevice::Detach(device);
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
        driver.Pick(twoEntry);
        ASSERT_TRUE(driver.WaitForScans());
        release = true;
        EXPECT_TRUE(tour::WaitUntil([&] { return !window->BackupTimer()->isActive(); }, 30000));
        QApplication::processEvents();
        EXPECT_EQ(window->SourceState().m_sourceType, 0);
        EXPECT_EQ(window->SourceState().m_deviceState, DIS_CONNECT);
        EXPECT_TRUE(QIAnyUtil::s_BackupPath.contains(QStringLiteral("2222"))) << qPrintable(QIAnyUtil::s_BackupPath);
        EXPECT_TRUE(window->m_comboBox->isVisible());
    }

    // ---- a second pick while the first one's scans still run -----------
    QElapsedTimer clock;
    clock.start();
    driver.Pick(busyEntry);
    const bool stillScanning = QIAnyUtil::s_whatsappCount < 0;
    driver.Pick(twoEntry);
    EXPECT_TRUE(stillScanning) << "the busy backup's scan ended before the second pick";
    ASSERT_TRUE(driver.WaitForScans());
    std::fprintf(stderr, "second pick done after %lld ms\n", static_cast<long long>(clock.elapsed()));
    driver.ShowContacts();
    driver.ShowChats();
    EXPECT_EQ(driver.ChatRows(), 6);
    EXPECT_TRUE(QIAnyUtil::s_BackupPath.contains(QStringLiteral("2222"))) << qPrintable(QIAnyUtil::s_BackupPath);
    driver.Shot(QStringLiteral("second-pick"));

    // ---- the menu, the outside links and the all-data button -----------
    {
        QMenu* menu = window->menuBar()->findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        EXPECT_EQ(entries, (QStringList{QStringLiteral(" About"), QStringLiteral(" Home"), QStringLiteral(" Help")}));
        window->ActionHelp()->trigger();
        const QString help = driver.OpenedUrls().last();
        EXPECT_TRUE(help.startsWith(QUrl::fromLocalFile(QIAnyUtil::getResourcePath() + QLatin1Char('/')).toString()))
            << qPrintable(help);
        EXPECT_TRUE(help.endsWith(QStringLiteral("index.html"))) << qPrintable(help);
        window->ActionHome()->trigger();
        EXPECT_TRUE(driver.OpenedUrls().last().startsWith(QStringLiteral("http"))) << qPrintable(driver.OpenedUrls().last());
        {
            tour::ModalCloser closer("AboutDialog");
            window->ActionAbout()->trigger();
            EXPECT_TRUE(closer.Seen());
        }
        // The button is disabled exactly while the dialog runs, also when a
        // pick is made meanwhile; a second click shows the same dialog.
        bool enabledWhileOpen[2] = {true, true};
        UpgradeWidegt* shown[2] = {nullptr, nullptr};
        for (int click = 0; click < 2; ++click) {
            tour::ModalCloser closer("UpgradeWidegt", [&](QWidget* dialog) {
                shown[click] = static_cast<UpgradeWidegt*>(dialog);
                if (click == 0)
                    driver.Pick(flatEntry);
                enabledWhileOpen[click] = window->m_btnAllData->isEnabled();
            });
            window->m_btnAllData->click();
            EXPECT_TRUE(closer.Seen());
            EXPECT_TRUE(window->m_btnAllData->isEnabled());
        }
        EXPECT_FALSE(enabledWhileOpen[0]);
        EXPECT_FALSE(enabledWhileOpen[1]);
        EXPECT_NE(shown[0], nullptr);
        EXPECT_EQ(shown[0], shown[1]);
        EXPECT_EQ(window->UpgradeDialog(), shown[0]);
        ASSERT_TRUE(driver.WaitForScans());
    }

    // ---- the free widgets keep their distances from the right edge -----
    {
        const struct {
            QWidget* widget;
            QPoint at1000;
        } places[] = {{window->m_comboBox, {710, 75}},  {window->m_labwait, {642, 78}},
                      {window->m_labiOSInfo, {529, 77}}, {window->MailLink(), {750, 77}},
                      {window->MailIcon(), {730, 82}}};
        const int height = window->height();
        for (int width : {1000, 1240}) {
            window->resize(width, height);
            EXPECT_TRUE(tour::WaitUntil([&] { return window->m_centralWidget->width() == width; }, 5000));
            for (const auto& place : places)
                EXPECT_EQ(place.widget->pos(), place.at1000 + QPoint(width - 1000, 0))
                    << place.widget->objectName().toStdString() << " at width " << width;
            EXPECT_EQ(window->m_labstatu->pos(), QPoint(20, 81)) << width;
        }
        window->resize(1000, height);
    }

    // ---- closing during a scan -----------------------------------------
    clock.restart();
    driver.Pick(busyEntry);
    EXPECT_LT(QIAnyUtil::s_whatsappCount, 0) << "the busy backup's scan ended before the close";
    // The contacts scan ends first and asks for a refresh: the chat table is
    // still empty, so the no-data page stays and Export stays hidden.
    EXPECT_TRUE(tour::WaitUntil(
        [&] { return !window->m_Contactwidget->IsScanning() && QIAnyUtil::s_contactCount >= 0; }, 10000));
    QApplication::processEvents();
    EXPECT_LT(QIAnyUtil::s_whatsappCount, 0) << "the busy backup's chat scan ended with the contacts scan";
    EXPECT_TRUE(window->m_noneDataWidget->isVisible());
    EXPECT_FALSE(window->m_whatsAppwidget->isVisible());
    EXPECT_FALSE(window->m_btnExport->isVisible());
    // The photo cache: closing removes its files, a sub-folder stays.
    const QString cache = MainWindow::PhotoCacheFolder();
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("kept")));
    for (const QString& name : {QStringLiteral("Ann1"), QStringLiteral("Bob2"), QStringLiteral("kept/inner")}) {
        QFile photo(cache + name);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    }
    window->close();
    EXPECT_EQ(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("kept")});
    EXPECT_TRUE(QFileInfo::exists(cache + QStringLiteral("kept/inner")));
    window.reset();
    QApplication::processEvents();
    std::fprintf(stderr, "closed after %lld ms\n", static_cast<long long>(clock.elapsed()));

    // The backups are as they were.
    const auto after = {fixture::HashFolder(flat), fixture::HashFolder(twoLevel), fixture::HashFolder(locked),
                        fixture::HashFolder(busy)};
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}
