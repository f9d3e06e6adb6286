#pragma once
// Read-only access to an SQLite database that lies in a device backup. A
// backup is the user's only copy of the data, so its files are opened as
// immutable: SQLite then takes no lock, makes no -wal, -shm or journal file
// and never creates a missing file.
#include <sqlite3.h>

#include <string>

// The "file:" URI under which SQLite opens path immutable and read-only:
// the absolute form of path (relative paths are taken from the current
// folder) with every byte outside [A-Za-z0-9/._~-] percent-escaped, followed
// by "?immutable=1". Empty for an empty path.
std::string BackupDatabaseUri(const std::string& path);

// Opens the database at path read-only and immutable. Returns the connection
// (owned by the caller, to be closed with sqlite3_close), or null when path is
// empty or names no file that can be opened. A file that is no database opens
// all the same; its first statement then fails with SQLITE_NOTADB.
sqlite3* OpenBackupDatabase(const std::string& path);
