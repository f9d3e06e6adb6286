#pragma once
// Folder helpers of the device layer.

// True when `path` is an existing folder (a link to a folder counts).
bool is_dir(const char* path);
// Deletes the folder and everything in it (hidden entries included), depth
// first, the folder itself last: 0 when it is gone, -1 when it was missing
// or an entry could not be deleted (the delete stops there; what was
// deleted before stays deleted). Symbolic links are removed as links, never
// followed, so nothing outside the folder is touched; a `path` that is
// itself a link is not deleted (-1).
int delete_dir(const char* path);
