#pragma once
// Release policies for SQLite handles, for use with HandleKeeper:
//   HandleKeeper<sqlite3*, Sqlite3HandleFree>      a connection (sqlite3_close)
//   HandleKeeper<char**, Sqlite3TableHandleFree>   a sqlite3_get_table result
//   HandleKeeper<void*, Sqlite3MemHandleFree>      memory from SQLite, such as
//                                                  an error message (sqlite3_free)
#include "src/HandleKeeper.h"

#include <sqlite3.h>

struct Sqlite3HandleFree {
    static void Free(sqlite3* db) { sqlite3_close(db); }
};

struct Sqlite3TableHandleFree {
    static void Free(char** table) { sqlite3_free_table(table); }
};

struct Sqlite3MemHandleFree {
    static void Free(void* memory) { sqlite3_free(memory); }
};
