#include "src/util/BackupDatabase.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '/' || c == '.' || c == '_' || c == '~' || c == '-';
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::vector<char> cwd(PATH_MAX + 1, '\0');
    if (!getcwd(cwd.data(), cwd.size()))
        return path;
    return std::string(cwd.data()) + "/" + path;
}

} // namespace

std::string BackupDatabaseUri(const std::string& path)
{
    if (path.empty())
        return std::string();
    static const char kHex[] = "0123456789ABCDEF";
    // "file://" with an empty authority, so that a path that itself begins
    // with "//" is not read as a host name.
    std::string uri = "file://";
    for (unsigned char c : AbsolutePath(path)) {
        if (IsUnreserved(c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    uri += "?immutable=1";
    return uri;
}

sqlite3* OpenBackupDatabase(const std::string& path)
{
    const std::string uri = BackupDatabaseUri(path);
    if (uri.empty())
        return nullptr;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands back a connection object even when the open fails.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}
