#pragma once
// Deleted-record carver: finds rows that a device deleted but whose bytes
// still lie in the SQLite database files of an iOS backup, by matching the
// tail of a record header against fixed byte signatures. The database files
// are read whole as raw bytes and never opened through SQLite.
//
// Records are plain C structures. Every string field points to its own heap
// block, made by the carver and released only by FreeAnalysisData. Narrow
// strings hold the row's bytes as stored (UTF-8 text), NUL-terminated; wide
// strings hold one code point per wchar_t, decoded from those bytes as UTF-8
// (malformed sequences become U+FFFD), NUL-terminated. Carved dates are
// local-time text "%Y-%m-%d %H:%M:%S", or "" for a negative time value.
#include <cstddef>
#include <cwchar>

// Capacity of every record array. A scan that finds more records than this
// for one array keeps the first RECORD_CAPACITY and drops the rest.
constexpr int RECORD_CAPACITY = 0x40960;

struct ContactInfo {
    char* name;       // narrow
    wchar_t* number;  // wide
    void* extra;      // always null
    int id;
};

struct WhatsAppInfo {
    char* partner;    // narrow, or null (chat scan 1)
    wchar_t* date;    // wide carved date
    char* text;       // narrow
    wchar_t* jid;     // wide chat address
};

struct SmsInfo {
    void* extra;      // always null
    int handle;
    wchar_t* date;
    char* text;
    wchar_t* address; // or null (iOS 6 and 7)
};

struct CallHistoryInfo {
    wchar_t* number;
    wchar_t* date;
    int flags;
    wchar_t* duration; // "%02d:%02d:%02d.000"
};

struct SafariInfo {
    char* title;
    wchar_t* url;
    int flag;         // always 1
};

struct RemindersInfo {
    char* text;
    void* extra1;     // always null
    wchar_t* date;
    void* extra2;     // always null
    unsigned int extra3; // always 0
};

struct NotesInfo {
    char* text;
};

// Never produced by the carver; FreeAnalysisData releases one when given.
struct DeviceInfo {
    char* fields[9];
};

// Carves the seven database files of the backup in `folder`, each found by
// its 40-hex backup name in the flat or the two-level layout: address book,
// text messages, call history, bookmarks, calendar, notes, WhatsApp chat store.
// Only the first character of `version` selects the scans: '5' the iOS 5
// forms, '6' the iOS 6 forms, '7' or '8' the iOS 7 forms, anything else the
// two chat scans alone.
//
// Each array argument points to a place that points to the caller's array
// pointer; the carver allocates a new array of RECORD_CAPACITY records,
// stores its address through both levels, writes each record at the index
// given by the matching counter and increments that counter (so the caller
// zeroes the counters first). The caller owns the seven arrays afterwards and
// must hand them to FreeAnalysisData exactly once.
//
// Returns 0 when `version` is null (nothing read, allocated or counted),
// else 1 whatever was found. A missing or unreadable file counts as empty.
// A null `folder` is treated as a folder holding none of the files.
// Not reentrant with respect to the process's time-zone state only; it keeps
// no state of its own.
int searchDeleteData(const char* version, const char* folder,
                     ContactInfo*** contacts, SmsInfo*** messages,
                     WhatsAppInfo*** chats, CallHistoryInfo*** calls,
                     SafariInfo*** bookmarks, RemindersInfo*** reminders,
                     NotesInfo*** notes,
                     int& contactCount, int& messageCount, int& chatCount,
                     int& callCount, int& bookmarkCount, int& reminderCount,
                     int& noteCount);

// Releases what searchDeleteData allocated: for the first count records of
// each array every string that is not null, then each array, then `device`
// (its nine strings and the record) when not null. Any pointer may be null.
void FreeAnalysisData(DeviceInfo* device,
                      ContactInfo* contacts, SmsInfo* messages,
                      WhatsAppInfo* chats, CallHistoryInfo* calls,
                      SafariInfo* bookmarks, RemindersInfo* reminders,
                      NotesInfo* notes,
                      int contactCount, int messageCount, int chatCount,
                      int callCount, int bookmarkCount, int reminderCount,
                      int noteCount);
