#pragma once
// What the whole-window tests share: a home folder of the test's own, the
// backups under its MobileSync folder that the window's drop-down lists by
// device name, a resource folder the window may write into, and the media
// cells a chat page shows; and the device's side of a backup of a fixture
// backup's files.
#include "tests/fixture/BackupFixture.h"

#include <QList>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class MediaWidget;
class QApplication;
class QWidget;

namespace tour {
class WindowDriver;
}

namespace windowtest {

// The application object as main makes it, with the window's font
// resolution.
std::unique_ptr<QApplication> StartApplication();

// The folder that RR_SCREENSHOTS names, emptied; empty when it is unset.
QString EmptyScreenshotFolder();

// "<home>/Documents/exports", made.
QString ExportFolder(const QString& home);

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME under `home`.
void UseHome(const QString& home);

// The folder of backup `id` in the MobileSync folder under `home`.
std::string BackupFolder(const QString& home, const char* id);

// Info.plist and Manifest.plist of the backup in `folder`, made of the
// device `name` with the identifiers `id` (an iPhone7,2); `encrypted` sets
// the manifest's flag. The drop-down then holds an entry with that name.
void DescribeDevice(const std::string& folder, fixture::Layout layout, const char* id, const char* name,
                    bool encrypted);

// The sample backup under `home`'s MobileSync folder, in folder `id`, under
// a device name and identifiers of its own, so the drop-down holds one entry
// per backup that a test finds by name; `encrypted` sets the manifest's
// flag. Returns the backup folder.
std::string MakeBackup(const QString& home, const char* id, fixture::Layout layout, const char* name, bool encrypted);

// Points the program's resource folder at `folder`, with the build's
// pictures linked in: the window writes the notice's marker and the photo
// cache there. False when the link cannot be made.
bool UseResourceFolder(const QString& folder);

// The visible media cells of `type` (1 photo, 2 video, 3 voice note) under
// `page`.
QList<MediaWidget*> MediaCells(QWidget* page, int type);

// Clicks one chat after the other until the bubbles show a media cell of
// `type`; returns those cells (none when no chat has one).
QList<MediaWidget*> ShowChatWithMedia(tour::WindowDriver& driver, int type);

// The files of `backup` as a device uploads them (device path -> bytes),
// without Info.plist, which the computer writes, and Manifest.plist, which
// the device makes anew (ManifestBytes).
std::vector<std::pair<std::string, std::string>> DeviceFiles(const std::string& backup);
std::string ManifestBytes(bool encrypted);

} // namespace windowtest
