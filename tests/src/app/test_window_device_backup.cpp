// The whole window and a device backup as a phone of today runs it: the
// phone asks for its passcode after the backup request, and the window
// says so until the passcode is entered and the backup completes; a phone
// whose passcode nobody enters is refused with that message; a backup the
// user cancels on the phone is told as cancelled there; a phone that
// would encrypt its backup is refused with the encrypted-backup notice
// before a single file moves. Screenshots go to <build>/screenshots/
// window_device_backup.
#include "src/LinkiOSWidget.h"
#include "src/MainWindow.h"
#include "src/QWhatsappPagedView.h"
#include "src/tour/WindowDriver.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"
#include "tests/src/app/WindowTestSupport.h"

#include "platform/device/FakeDevice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const char* const kPasscodeShown = "com.apple.LocalAuthentication.ui.presented";
const char* const kPasscodeGone = "com.apple.LocalAuthentication.ui.dismissed";

// The device's side: after the backup request it asks for its passcode and
// waits (at most 30 s) for `entered`; entered, it sends the files of
// `backup` and ends well, else it fails with 208 as a phone does.
scripted::Script AsksForItsPasscode(const std::string& backup, std::atomic<am_device*>& device,
                                    std::atomic<int>& entered)
{
    return [backup, &device, &entered](scripted::Peer& peer) {
        if (!peer.Handshake())
            return;
        fakedevice::RelayNotification(device, kPasscodeShown);
        for (int waited = 0; entered < 0 && waited < 3000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (entered > 0) {
            fakedevice::RelayNotification(device, kPasscodeGone);
            std::vector<std::pair<std::string, std::string>> files = windowtest::DeviceFiles(backup);
            files.emplace_back(scripted::Dev("Manifest.plist"), windowtest::ManifestBytes(false));
            files.emplace_back(scripted::Dev("Status.plist"), scripted::Finished());
            peer.Upload(files, 100);
            peer.Finish(0);
        } else {
            peer.Finish(208, "The passcode was not entered");
        }
        peer.WaitClosed();
    };
}

bool ShowsPasscodePrompt(MainWindow& window)
{
    return window.m_ConnectWidget->m_labeltext->isVisible()
        && window.m_ConnectWidget->m_labeltext->text() == LinkiOSWidget::PasscodePromptText();
}

} // namespace

TEST(WindowDeviceBackup, PasscodePromptAndAnEncryptingDevice)
{
    fakedevice::Reset();
    QTemporaryDir home, source, resources;
    ASSERT_TRUE(home.isValid() && source.isValid() && resources.isValid());
    const std::string backup = source.path().toStdString();
    std::string error;
    ASSERT_TRUE(fixture::WriteSampleBackup(backup, fixture::Layout::TwoLevel, &error)) << error;
    windowtest::UseHome(home.path());
    const std::unique_ptr<QApplication> app = windowtest::StartApplication();
    ASSERT_TRUE(windowtest::UseResourceFolder(resources.path()));
    const QString shots = QString::fromLocal8Bit(qgetenv("RR_SCREENSHOTS"));
    ASSERT_FALSE(shots.isEmpty());
    QDir(shots).removeRecursively();

    auto window = std::make_unique<MainWindow>(nullptr);
    tour::WindowDriver driver(*window, shots);
    window->show();
    ASSERT_TRUE(driver.WaitForBackupList(0));

    // ---- the phone asks for its passcode: the window says so, then the
    // backup completes and its chats are shown ----------------------------
    {
        std::atomic<am_device*> device{nullptr};
        std::atomic<int> entered{-1};
        device = scripted::AttachScripted(AsksForItsPasscode(backup, device, entered));
        ASSERT_TRUE(tour::WaitUntil([&] { return ShowsPasscodePrompt(*window); }, 20000))
            << window->m_ConnectWidget->m_labeltext->text().toStdString();
        driver.Shot(QStringLiteral("device-asks-for-passcode"));
        entered = 1;
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == BACKUP_OVER; }, 30000));
        ASSERT_TRUE(driver.WaitForScans());
        EXPECT_FALSE(ShowsPasscodePrompt(*window));
        EXPECT_TRUE(window->m_whatsAppwidget->isVisible());
        EXPECT_EQ(driver.ChatRows(), 6);
        driver.Shot(QStringLiteral("device-backed-up-after-passcode"));
        fakedevice::Detach(device);
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
    }

    // ---- nobody enters the passcode: the message says so ---------------
    {
        std::atomic<am_device*> device{nullptr};
        std::atomic<int> entered{-1};
        tour::ModalCloser closer("MessageDialog", [&](QWidget* dialog) { driver.Shot(QStringLiteral("passcode-not-entered"), dialog); },
                                 30000);
        device = scripted::AttachScripted(AsksForItsPasscode(backup, device, entered));
        ASSERT_TRUE(tour::WaitUntil([&] { return ShowsPasscodePrompt(*window); }, 20000));
        entered = 0;
        EXPECT_TRUE(tour::WaitUntil([&] { return closer.Seen(); }, 30000));
        EXPECT_TRUE(closer.Texts().contains(QStringLiteral("passcode was not entered"))) << qPrintable(closer.Texts());
        EXPECT_EQ(window->SourceState().m_sourceType, -1);
        EXPECT_TRUE(window->m_comboBox->isVisible());
        EXPECT_FALSE(ShowsPasscodePrompt(*window));
        fakedevice::Detach(device);
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
    }

    // ---- the user cancels the backup on the phone: the message says so ---
    {
        std::atomic<am_device*> device{nullptr};
        tour::ModalCloser closer("MessageDialog", [&](QWidget* dialog) { driver.Shot(QStringLiteral("cancelled-on-device"), dialog); },
                                 30000);
        device = scripted::AttachScripted([&device](scripted::Peer& peer) {
            if (!peer.Handshake())
                return;
            fakedevice::RelayNotification(device, "com.apple.itunes-client.syncCancelRequest");
            peer.WaitClosed();
        });
        EXPECT_TRUE(tour::WaitUntil([&] { return closer.Seen(); }, 30000));
        EXPECT_TRUE(closer.Texts().contains(QStringLiteral("cancelled on the device"))) << qPrintable(closer.Texts());
        EXPECT_FALSE(closer.Texts().contains(QStringLiteral("Trust"))) << qPrintable(closer.Texts());
        EXPECT_EQ(window->SourceState().m_sourceType, -1);
        EXPECT_TRUE(window->m_comboBox->isVisible());
        fakedevice::Detach(device);
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
    }

    // ---- a phone that would encrypt: the notice, before any file moves --
    const std::string program = (home.path() + QStringLiteral("/Library/Application Support/MobileSync/Backup/Pelmora_")
                                 + QLatin1String(scripted::kUdid)).toStdString();
    const auto backedUp = fixture::HashFolder(program);
    ASSERT_FALSE(backedUp.empty());
    {
        std::atomic<bool> served{false};
        tour::ModalCloser closer("MessageDialog", [&](QWidget* dialog) { driver.Shot(QStringLiteral("device-would-encrypt"), dialog); },
                                 30000);
        fakedevice::ClearCalls();
        am_device* device = scripted::AttachScripted([&](scripted::Peer&) { served = true; }, [](fakedevice::DeviceScript& d) {
            d.domainValues["com.apple.mobile.backup"]["WillEncrypt"] = plist::Node::boolean(true);
        });
        EXPECT_TRUE(tour::WaitUntil([&] { return closer.Seen(); }, 30000));
        EXPECT_TRUE(closer.Texts().contains(QStringLiteral("password protected"))) << qPrintable(closer.Texts());
        EXPECT_FALSE(served.load()) << "the backup service was started";
        for (const std::string& call : fakedevice::Calls())
            EXPECT_EQ(call.find("com.apple.mobilebackup2"), std::string::npos) << call;
        EXPECT_EQ(fixture::HashFolder(program), backedUp) << "the last backup stays as it was";
        EXPECT_EQ(window->SourceState().m_sourceType, -1);
        EXPECT_TRUE(window->m_ConnectWidget->isVisible());
        fakedevice::Detach(device);
        ASSERT_TRUE(tour::WaitUntil([&] { return window->SourceState().m_deviceState == DIS_CONNECT; }, 10000));
    }
    window.reset();
    QApplication::processEvents();
}
