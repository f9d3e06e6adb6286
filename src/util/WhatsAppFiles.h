#pragma once
// Where a device backup holds WhatsApp's chat store and the media files of
// its messages. A backup names each file by the SHA-1 of its domain, a "-"
// and its path, and keeps it flat or one level down (BackupFile.h).
//
// Until about 2017 WhatsApp kept both in its own app domain: the store as
// "AppDomain-net.whatsapp.WhatsApp-Documents/ChatStorage.sqlite", a
// message's media file as "AppDomain-net.whatsapp.WhatsApp-Library/" and the
// message's media path. Since then it keeps them in the app-group container
// it shares with its extensions: the store as
// "AppDomainGroup-group.net.whatsapp.WhatsApp.shared-ChatStorage.sqlite",
// a media file as "AppDomainGroup-group.net.whatsapp.WhatsApp.shared-Message/"
// and the media path.
//
// The app domain's store is read whenever the backup holds it, so a backup
// that holds both is read as it always was; the app group's store is read
// otherwise. The media of a store are looked up in the container the store
// was found in. Every place that opens the chat store or looks up a media
// file goes through these functions.
#include <string>

namespace WhatsAppFiles {

enum class Container { AppDomain, AppGroup };

// Backup names of the two stores (40 lower-case hex digits).
extern const char* const kAppDomainStoreName; // 1b6b187a1b60b9ae8b720c79e2c67f472bab09c0
extern const char* const kAppGroupStoreName;  // 7c7fba66680ef796b916b067077cc246adacf01d

struct ChatStore {
    // The container the store was found in; the app domain when neither is.
    Container container = Container::AppDomain;
    // The store's file in the backup; empty when the backup holds neither.
    std::string path;
};

// The chat store of the backup in `folder` (with or without a trailing "/"):
// the app domain's when the backup holds it, flat or two-level, else the app
// group's, else none.
ChatStore FindChatStore(const std::string& folder);

// The path a chat scan is given: the store FindChatStore finds, else the
// flat path of the app domain's store (the scan then fails to open it and
// reports an empty result).
std::string ChatStorePath(const std::string& folder);

// The key prefix of the media files of a store in `container`:
// "AppDomain-net.whatsapp.WhatsApp-Library/" or
// "AppDomainGroup-group.net.whatsapp.WhatsApp.shared-Message/".
const char* MediaPrefix(Container container);

// The backup name of a message's media path for a store in `container`: the
// SHA-1 (40 lower-case hex digits) of the prefix followed by the path, in
// which every "//" is replaced by "/" in one left-to-right pass over
// non-overlapping pairs (so "///" becomes "//").
std::string MediaName(const std::string& mediaPath, Container container);

} // namespace WhatsAppFiles
