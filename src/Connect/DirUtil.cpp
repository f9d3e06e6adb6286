#include "src/Connect/DirUtil.h"

#include "src/util/MXUtils.h"

#include <sys/stat.h>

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
    deletePathA(path);
    return ::lstat(path, &st) == 0 ? -1 : 0;
}
