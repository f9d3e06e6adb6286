#pragma once
// The individual scans of the deleted-record carver, each over one file's
// bytes held in memory. searchDeleteData runs them over the backup's files;
// they are offered on their own for tests and benchmarks.
//
// Every scan tests each offset p from 0 to n - k - 1 (k fixed per scan) in
// increasing order, appends one record per match at array[count] and
// increments count, and stops appending once count reaches `capacity`
// (further matches are dropped). Bytes before the start or past the end of
// the data, and outside a window, read as zero. Records own heap strings
// that FreeAnalysisData releases.
#include <cstddef>

#include "components/Deepsift/lib_Deepsift.h"

namespace deepsift {

// The kind of scan chosen from the first character of an iOS version text:
// 5, 6, 7 (for '7' and '8'), or 0 for anything else, including "" and null.
int CarveMode(const char* version);

struct Bytes {
    const unsigned char* data;
    size_t size;
};

// How the chat scans look for candidates: Auto picks the widest vector
// instructions the processor has; the others exist so tests and benchmarks
// can run each form. All give the same records.
enum class ChatWalk { Auto, Sse2, Bytewise };

// Chat scan 1, then chat scan 2, over the WhatsApp chat store; the records
// of scan 1 come first, each group in file order.
void CarveChats(Bytes file, WhatsAppInfo* array, int& count, int capacity = RECORD_CAPACITY,
                ChatWalk walk = ChatWalk::Auto);

// The contact scans of `mode` over the address book: the iOS 5 scan in mode
// 5, scans A, B and C in modes 6 and 7, none otherwise.
void CarveContacts(Bytes file, int mode, ContactInfo* array, int& count, int capacity = RECORD_CAPACITY);

// The message, call, bookmark, reminder and note scans of `mode` (5, 6 or
// 7; any other mode appends nothing).
void CarveMessages(Bytes file, int mode, SmsInfo* array, int& count, int capacity = RECORD_CAPACITY);
void CarveCalls(Bytes file, int mode, CallHistoryInfo* array, int& count, int capacity = RECORD_CAPACITY);
void CarveBookmarks(Bytes file, int mode, SafariInfo* array, int& count, int capacity = RECORD_CAPACITY);
void CarveReminders(Bytes file, int mode, RemindersInfo* array, int& count, int capacity = RECORD_CAPACITY);
void CarveNotes(Bytes file, int mode, NotesInfo* array, int& count, int capacity = RECORD_CAPACITY);

// Text of the carved date for Unix time `t` in local time, "" when t < 0.
// With `yearShift` the broken-down year is raised by 31, the other fields
// left as they are. The result is a heap string that free() releases.
wchar_t* CarvedDate(long long t, bool yearShift);

// The bytes decoded as UTF-8 into a NUL-terminated heap string of at most
// len + 1 characters; malformed sequences become U+FFFD. free() releases it.
wchar_t* WideFromUtf8(const char* bytes, size_t len);

// Release every string of one record that is not null and null it.
void ReleaseRecord(ContactInfo& r);
void ReleaseRecord(WhatsAppInfo& r);
void ReleaseRecord(SmsInfo& r);
void ReleaseRecord(CallHistoryInfo& r);
void ReleaseRecord(SafariInfo& r);
void ReleaseRecord(RemindersInfo& r);
void ReleaseRecord(NotesInfo& r);

} // namespace deepsift
