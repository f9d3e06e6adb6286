/*
 * Probes a backup folder for the chat store under two fixed hashed names, the app domain's first,
 * and computes a media file's hashed name with the prefix of the container that the search
 * reports.
 */
#include "src/util/WhatsAppFiles.h"

#include "src/hash/sha1.h"
#include "src/util/BackupFile.h"

namespace WhatsAppFiles {

const char* const kAppDomainStoreName = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";
const char* const kAppGroupStoreName = "7c7fba66680ef796b916b067077cc246adacf01d";

ChatStore FindChatStore(const std::string& folder)
{
    ChatStore store;
    store.path = ResolveBackupFile(folder, kAppDomainStoreName);
    if (!store.path.empty())
        return store;
    store.path = ResolveBackupFile(folder, kAppGroupStoreName);
    // Only a hit here changes container; a double miss leaves the default beside an empty path.
    if (!store.path.empty())
        store.container = Container::AppGroup;
    return store;
}

std::string ChatStorePath(const std::string& folder)
{
    const ChatStore store = FindChatStore(folder);
    return store.path.empty() ? BackupFilePath(folder, kAppDomainStoreName) : store.path;
}

const char* MediaPrefix(Container container)
{
    return container == Container::AppGroup ? "AppDomainGroup-group.net.whatsapp.WhatsApp.shared-Message/"
                                            : "AppDomain-net.whatsapp.WhatsApp-Library/";
}

std::string MediaName(const std::string& mediaPath, Container container)
{
    // The join comes before the slash reduction because both prefixes end in "/": a path that
    // starts with "/" would otherwise leave "//" at the seam and hash to a different name.
    const std::string key = MediaPrefix(container) + mediaPath;
    std::string reduced;
    reduced.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        reduced.push_back(key[i]);
        if (key[i] == '/' && i + 1 < key.size() && key[i + 1] == '/')
            ++i;  // "//" becomes "/"; the pass goes on after the pair
    }
    return sha1_hex(reduced);
}

} // namespace WhatsAppFiles
