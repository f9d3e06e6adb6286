/*
 * Maps a backup file's name to a path by validating the name first and then probing the disk for
 * the flat and the nested layout.
 */
#include "src/util/BackupFile.h"

#include <sys/stat.h>

namespace {

bool isRegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts, while a folder of that name
    // does not.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string withSlash(const std::string& folder)
{
    // An empty folder stays empty; adding a slash would turn it into the root.
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + '/';
}

} // namespace

bool IsBackupFileName(const std::string& name)
{
    if (name.size() != 40)
        return false;
    for (char c : name) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

std::string ResolveBackupFile(const std::string& folder, const std::string& name)
{
    // The name check also guarantees the two digits that substr takes below.
    if (folder.empty() || !IsBackupFileName(name))
        return std::string();
    const std::string base = withSlash(folder);
    const std::string flat = base + name;
    if (isRegularFile(flat))
        return flat;
    const std::string nested = base + name.substr(0, 2) + '/' + name;
    if (isRegularFile(nested))
        return nested;
    return std::string();
}

std::string BackupFilePath(const std::string& folder, const std::string& name)
{
    if (!IsBackupFileName(name))
        return std::string();
    const std::string found = ResolveBackupFile(folder, name);
    return found.empty() ? withSlash(folder) + name : found;
}
