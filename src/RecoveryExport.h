#pragma once
// The pieces of a page's export that do not need a window: which records
// are ticked, how the chosen file name is completed, where the media copies
// go and what they are called. Names taken from backup data never choose a
// folder: a copy is named by its 40-hex backup name and an extension of 1 to
// 5 ASCII letters or digits taken from the media path's last component.
#include "src/IRecoverBase.h"

#include <QString>

#include <string>

namespace RecoveryExport {

// The folder beside an export that receives the chat media.
extern const char* const kMediaFolderName;  // "Pelmora Chatreviver Media"

// True when at least one record of the engine is ticked.
bool HasTickedRecord(IRecoverBase& engine);

// The suffix of a filter such as "excel files (*.xls)" (".xls"); empty when
// it names none.
QString FilterSuffix(const QString& filter);
// The chosen name, with the selected filter's suffix added when the file
// part has no extension of its own.
QString CompleteFileName(const QString& name, const QString& selectedFilter);

// The extension (with its dot) a copy of the media path gets: from the last
// "." of its last path component, kept only when 1 to 5 ASCII letters or
// digits follow it; otherwise empty.
std::string MediaExtension(const std::string& mediaPath);

struct MediaCopyResult {
    int copied = 0;
    int failed = 0;    // found in the backup, but not copied (existing target ...)
    int missing = 0;   // not in the backup
    bool folderOk = false;
};
// Copies the media files of the engine's ticked chats, found in backupFolder
// (flat or two-level layout) under their backup names for the container
// that holds the backup's chat store (src/util/WhatsAppFiles), into
// mediaFolder, which is created (one level) when missing. A media folder
// that is a symbolic link or not a folder is refused. Existing files are
// never overwritten.
MediaCopyResult CopyTickedChatMedia(IRecoverBase& engine, const QString& backupFolder,
                                    const QString& mediaFolder);

} // namespace RecoveryExport
