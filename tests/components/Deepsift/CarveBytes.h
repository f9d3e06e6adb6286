#pragma once
// Helpers of the carver tests: a byte builder for synthetic database files
// and a temporary backup folder holding files under their 40-hex names.
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "components/Deepsift/CarveScans.h"

namespace carvetest {

struct ByteBuilder {
    std::string bytes;

    ByteBuilder& b(std::initializer_list<int> values)
    {
        for (int v : values)
            bytes += static_cast<char>(v);
        return *this;
    }
    ByteBuilder& text(const std::string& s)
    {
        bytes += s;
        return *this;
    }
    ByteBuilder& fill(size_t n, int value)
    {
        bytes.append(n, static_cast<char>(value));
        return *this;
    }
    size_t size() const { return bytes.size(); }
    deepsift::Bytes view() const
    {
        return deepsift::Bytes{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    }
};

// Sets TZ for the lifetime of the object.
struct ScopedTz {
    explicit ScopedTz(const char* tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTz()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// Writes `bytes` as the backup file `name` in `folder`, flat or one level
// down under the name's first two digits.
inline std::string WriteBackupFile(const std::string& folder, const std::string& name, const std::string& bytes,
                                   bool twoLevel = false)
{
    std::string dir = folder;
    if (twoLevel) {
        dir += "/" + name.substr(0, 2);
        QDir().mkpath(QString::fromStdString(dir));
    }
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// One carve of a folder, released on destruction.
struct CarveResult {
    ContactInfo* contacts = nullptr;
    SmsInfo* messages = nullptr;
    WhatsAppInfo* chats = nullptr;
    CallHistoryInfo* calls = nullptr;
    SafariInfo* bookmarks = nullptr;
    RemindersInfo* reminders = nullptr;
    NotesInfo* notes = nullptr;
    int contactCount = 0, messageCount = 0, chatCount = 0, callCount = 0, bookmarkCount = 0,
        reminderCount = 0, noteCount = 0;
    int result = -1;

    // `initialCount` is where every counter starts.
    CarveResult(const char* version, const char* folder, int initialCount = 0)
        : contactCount(initialCount), messageCount(initialCount), chatCount(initialCount),
          callCount(initialCount), bookmarkCount(initialCount), reminderCount(initialCount),
          noteCount(initialCount)
    {
        ContactInfo** c = &contacts;
        SmsInfo** m = &messages;
        WhatsAppInfo** w = &chats;
        CallHistoryInfo** ca = &calls;
        SafariInfo** s = &bookmarks;
        RemindersInfo** r = &reminders;
        NotesInfo** n = &notes;
        result = searchDeleteData(version, folder, &c, &m, &w, &ca, &s, &r, &n, contactCount, messageCount,
                                  chatCount, callCount, bookmarkCount, reminderCount, noteCount);
    }
    ~CarveResult()
    {
        FreeAnalysisData(nullptr, contacts, messages, chats, calls, bookmarks, reminders, notes, contactCount,
                         messageCount, chatCount, callCount, bookmarkCount, reminderCount, noteCount);
    }
    CarveResult(const CarveResult&) = delete;
    CarveResult& operator=(const CarveResult&) = delete;
};

// Records of one scan over bytes held in memory, released on destruction.
template <class T>
struct Scanned {
    T* array;
    int count = 0;
    explicit Scanned(int capacity = 64)
        : array(static_cast<T*>(std::malloc(sizeof(T) * static_cast<size_t>(capacity))))
    {
    }
    ~Scanned()
    {
        for (int i = 0; i < count; ++i)
            deepsift::ReleaseRecord(array[i]);
        std::free(array);
    }
    Scanned(const Scanned&) = delete;
    Scanned& operator=(const Scanned&) = delete;
};

// The number of records `scan` finds in `f` in `mode`, at most `capacity`.
template <class T>
int CountOf(void (*scan)(deepsift::Bytes, int, T*, int&, int), deepsift::Bytes f, int mode, int capacity = 64)
{
    Scanned<T> out(capacity);
    scan(f, mode, out.array, out.count, capacity);
    return out.count;
}

inline std::wstring W(const wchar_t* s)
{
    return s ? std::wstring(s) : std::wstring(L"<null>");
}
inline std::string N(const char* s)
{
    return s ? std::string(s) : std::string("<null>");
}

} // namespace carvetest
