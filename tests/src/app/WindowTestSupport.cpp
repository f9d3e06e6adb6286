#include "tests/src/app/WindowTestSupport.h"

#include "src/MainWindow.h"
#include "src/common/QIAnyUtil.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/src/Connect/DeviceBackup/BackupTestSupport.h"

#include "platform/plist/PlistCodec.h"

#include <QApplication>
#include <QFile>

namespace windowtest {

std::unique_ptr<QApplication> Start(const QString& home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    static int argc = 1;
    static char arg0[] = "window_test";
    static char* argv[] = {arg0, nullptr};
    MainWindow::PrepareFontResolution();
    auto app = std::make_unique<QApplication>(argc, argv);
    MainWindow::KeepDefaultFontSize();
    return app;
}

bool UseResourceFolder(const QString& folder)
{
    const QString built = QIAnyUtil::getResourcePath();
    if (!QFile::link(built + QStringLiteral("/image"), folder + QStringLiteral("/image")))
        return false;
    QIAnyUtil::s_resourcePath = folder;
    return true;
}

std::vector<std::pair<std::string, std::string>> DeviceFiles(const std::string& backup)
{
    std::vector<std::pair<std::string, std::string>> files;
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
