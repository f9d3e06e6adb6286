/*
 * Frees carved records from the outside in: FreeAnalysisData hands each array and its count to
 * ReleaseArray, which runs the ReleaseRecord overload for the element type on each record and then
 * frees the array block. Blocks go back through std::free, so they must come from malloc or its
 * relatives, not from new.
 */
#include "components/Deepsift/lib_Deepsift.h"

#include <cstdlib>

#include "components/Deepsift/CarveScans.h"

namespace deepsift {

namespace {

// Takes the pointer by reference so the field ends up null; releasing it again is then harmless,
// since free ignores null.
template <class T>
void Release(T*& field)
{
    std::free(field);
    field = nullptr;
}

template <class T>
void ReleaseArray(T* array, int count)
{
    if (!array)
        return;
    // The record types are global, so argument-dependent lookup does not search deepsift: a new
    // ReleaseRecord overload must be declared above this template.
    for (int i = 0; i < count; ++i)
        ReleaseRecord(array[i]);
    std::free(array);
}

} // namespace

void ReleaseRecord(ContactInfo& r)
{
    Release(r.name);
    Release(r.number);
}

void ReleaseRecord(WhatsAppInfo& r)
{
    Release(r.partner);
    Release(r.date);
    Release(r.text);
    Release(r.jid);
}

void ReleaseRecord(SmsInfo& r)
{
    Release(r.date);
    Release(r.text);
    Release(r.address);
}

void ReleaseRecord(CallHistoryInfo& r)
{
    Release(r.number);
    Release(r.date);
    Release(r.duration);
}

void ReleaseRecord(SafariInfo& r)
{
    Release(r.title);
    Release(r.url);
}

void ReleaseRecord(RemindersInfo& r)
{
    Release(r.text);
    Release(r.date);
}

void ReleaseRecord(NotesInfo& r)
{
    Release(r.text);
}

} // namespace deepsift

void FreeAnalysisData(DeviceInfo* device,
                      ContactInfo* contacts, SmsInfo* messages,
                      WhatsAppInfo* chats, CallHistoryInfo* calls,
                      SafariInfo* bookmarks, RemindersInfo* reminders,
                      NotesInfo* notes,
                      int contactCount, int messageCount, int chatCount,
                      int callCount, int bookmarkCount, int reminderCount,
                      int noteCount)
{
    // Only the field loop needs this guard; the final free accepts null.
    if (device) {
        for (char*& field : device->fields)
            deepsift::Release(field);
    }
    deepsift::ReleaseArray(contacts, contactCount);
    deepsift::ReleaseArray(messages, messageCount);
    deepsift::ReleaseArray(chats, chatCount);
    deepsift::ReleaseArray(calls, callCount);
    deepsift::ReleaseArray(bookmarks, bookmarkCount);
    deepsift::ReleaseArray(reminders, reminderCount);
    deepsift::ReleaseArray(notes, noteCount);
    std::free(device);
}
