#pragma once
// What the whole-window tests share: backups under a test home that the
// window's drop-down lists by device name, and the media cells of the chat
// page.
#include "tests/fixture/BackupFixture.h"

#include <QList>
#include <QString>

#include <string>

class MediaWidget;
class QWidget;

namespace tour {
class WindowDriver;
}

namespace windowtest {

// The sample backup under `home`'s MobileSync folder, in folder `id`, under
// a device name and identifiers of its own, so the drop-down holds one entry
// per backup that a test finds by name; `encrypted` sets the manifest's
// flag. Returns the backup folder.
std::string MakeBackup(const QString& home, const char* id, fixture::Layout layout, const char* name, bool encrypted);

// The visible media cells of `type` (1 photo, 2 video, 3 voice note) on a page.
QList<MediaWidget*> MediaCells(QWidget* page, int type);

// Clicks one chat after the other until the bubbles show a media cell of
// `type`; returns those cells (none when no chat has one).
QList<MediaWidget*> ShowChatWithMedia(tour::WindowDriver& driver, int type);

} // namespace windowtest
