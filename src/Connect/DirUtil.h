#pragma once
// Folder helpers of the device layer.

// True when `path` is an existing folder (a link to a folder counts).
bool is_dir(const char* path);
// Deletes the folder and everything in it: 0 when it is gone, -1 when it
// was missing or something in it could not be deleted. Symbolic links are
// removed as links, never followed, so nothing outside the folder is
// touched; a `path` that is itself a link is not deleted (-1). Hidden
// entries stay (and with them the folder, so the result is then -1).
int delete_dir(const char* path);
