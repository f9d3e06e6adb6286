/*
 * Sets up what the whole-window tests need before a window exists: environment, application
 * object, resource folder and backups on disk. UseHome, StartApplication and UseResourceFolder
 * change state of the whole process, and nothing here puts it back. MakeBackup joins the pieces
 * for one backup: BackupFolder gives the path, the fixture fills it, and DescribeDevice names it.
 * The last functions read the chat page through the driver and turn a backup on disk into a
 * device's upload.
 */
#include "tests/src/app/WindowTestSupport.h"

#include "src/MainWindow.h"
#include "src/QWhatsappPagedView.h"
#include "src/common/QIAnyUtil.h"
#include "src/flow/MediaWidget.h"
#include "src/tour/WindowDriver.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "platform/plist/PlistCodec.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

namespace windowtest {

std::unique_ptr<QApplication> StartApplication()
{
    // QApplication keeps the arguments for its whole life.
    static int argc = 1;
    static char arg0[] = "chatreviver";
    static char* argv[] = {arg0, nullptr};
    MainWindow::PrepareFontResolution();
    auto app = std::make_unique<QApplication>(argc, argv);
    MainWindow::KeepDefaultFontSize();
    return app;
}

QString EmptyScreenshotFolder()
{
    const QString shots = QString::fromLocal8Bit(qgetenv("RR_SCREENSHOTS"));
    // An empty path makes QDir mean the current directory, so without this check an unset variable
    // would delete the working directory. The named folder itself is removed too, not just its
    // contents.
    if (!shots.isEmpty())
        QDir(shots).removeRecursively();
    return shots;
}

QString ExportFolder(const QString& home)
{
    const QString exports = home + QStringLiteral("/Documents/exports");
    QDir().mkpath(exports);
    return exports;
}

void UseHome(const QString& home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
}

std::string BackupFolder(const QString& home, const char* id)
{
    return (home + QStringLiteral("/Library/Application Support/MobileSync/Backup/") + QLatin1String(id))
        .toStdString();
}

void DescribeDevice(const std::string& folder, fixture::Layout layout, const char* id, const char* name,
                    bool encrypted)
{
    fixture::BackupFixture fx(folder, layout);
    fixture::DeviceDescription dev;
    dev.deviceName = std::string(name);
    dev.displayName = std::string(name);
    dev.productType = std::string("iPhone7,2");
    dev.targetIdentifier = std::string(id);
    dev.uniqueIdentifier = std::string(id);
    dev.isEncrypted = encrypted;
    fx.writePlists(dev);
}

std::string MakeBackup(const QString& home, const char* id, fixture::Layout layout, const char* name, bool encrypted)
{
    const std::string folder = BackupFolder(home, id);
    std::string error;
    // ADD_FAILURE marks the test failed but does not stop it, so the folder is described and
    // returned even then.
    if (!fixture::WriteSampleBackup(folder, layout, &error))
        ADD_FAILURE() << error;
    DescribeDevice(folder, layout, id, name, encrypted);
    return folder;
}

bool UseResourceFolder(const QString& folder)
{
    const QString built = QIAnyUtil::getResourcePath();
    if (!QFile::link(built + QStringLiteral("/image"), folder + QStringLiteral("/image")))
        return false;
    // Set only once the link exists, so a false return leaves the former path in force.
    QIAnyUtil::s_resourcePath = folder;
    return true;
}

QList<MediaWidget*> MediaCells(QWidget* page, int type)
{
    QList<MediaWidget*> cells;
    for (MediaWidget* cell : page->findChildren<MediaWidget*>())
        if (cell->type() == type && cell->isVisible())
            cells << cell;
    return cells;
}

QList<MediaWidget*> ShowChatWithMedia(tour::WindowDriver& driver, int type)
{
    QWhatsappPagedView* page = driver.Window().m_whatsAppwidget;
    for (int row = 0; row < driver.ChatRows(); ++row) {
        driver.ClickRow(page, row);
        // Lets events queued by the click run before the cells are counted. The loop leaves the
        // matching chat selected, or the last one when none matches.
        QApplication::processEvents();
        if (!MediaCells(page, type).isEmpty())
            break;
    }
    return MediaCells(page, type);
}

std::vector<std::pair<std::string, std::string>> DeviceFiles(const std::string& backup)
{
    std::vector<std::pair<std::string, std::string>> files;
    // Only the relative path of each entry is used; the hash is ignored and the bytes are read
    // afresh.
    for (const auto& entry : fixture::HashFolder(backup)) {
        if (entry.first == "Info.plist" || entry.first == "Manifest.plist")
            continue;
        files.emplace_back(scripted::Dev(entry.first), scripted::ReadFile(backup + "/" + entry.first));
    }
    return files;
}

std::string ManifestBytes(bool encrypted)
{
    plist::Node manifest = plist::Node::dict();
    manifest.set("IsEncrypted", plist::Node::boolean(encrypted));
    return plist::ToBytes(manifest, plist::Format::Binary);
}

} // namespace windowtest
