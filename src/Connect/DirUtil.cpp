#include "src/Connect/DirUtil.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Deletes the entries of `folder` depth first, then the folder; stops at the
// first entry that cannot be deleted. Entries are looked at with lstat, so a
// symbolic link (to a folder or not) is removed as a link and what it points
// to is never touched.
int DeleteTree(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return -1;
    int result = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            result = -1;
            break;
        }
        if (S_ISDIR(st.st_mode) ? DeleteTree(path) != 0 : std::remove(path.c_str()) != 0) {
            result = -1;
            break;
        }
    }
    ::closedir(dir);
    if (result != 0)
        return -1;
    return std::remove(folder.c_str()) == 0 ? 0 : -1;
}

} // namespace

bool is_dir(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int delete_dir(const char* path)
{
    struct stat st;
    if (!path || !*path || ::lstat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return DeleteTree(path);
}
