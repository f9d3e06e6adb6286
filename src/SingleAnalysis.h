#pragma once
// Process-wide owner of the deleted records carved from one backup.
//
// The main window, on the GUI thread, calls DoFreeAnalysis, SetBackup(folder,
// iOS version) and DoAnalysis for each backup it opens. The engines' worker
// threads then read the carved contacts and WhatsApp messages by count and
// index, without a lock: DoFreeAnalysis must run only after those workers
// have stopped, since it releases the arrays they read.
#include <string>

#include "components/Deepsift/lib_Deepsift.h"

class QSingleAnalysis {
public:
    // The single instance, built on first use and destroyed at process exit.
    static QSingleAnalysis* InstanceAnalysis();

    virtual ~QSingleAnalysis();

    // Each argument that is not null replaces the stored folder or version.
    void SetBackup(const char* folder, const char* version);

    // Runs the carver once over the stored folder and version. Returns false
    // when a result is already held (nothing changes), true once carved.
    bool DoAnalysis();

    // When a result is held: releases it and resets; otherwise does nothing.
    void DoFreeAnalysis();

    // Drops the arrays without releasing them, zeroes the record counts and
    // clears the version; the folder and the photo count stay.
    void Reset();

    std::string GetBackupFileFolder();

    int GetContactsCount();
    int GetMessagesCount();
    int GetCallHistoryCount();
    int GetSafariCount();
    int GetReminderCount();
    int GetNotesCount();
    int GetWhatsCount();
    int GetPhotoCount();

    // Record i of that kind, or null when i is negative, not below the count,
    // or no array is held. The record stays valid until DoFreeAnalysis.
    ContactInfo* GetContactInfo(int i);
    SmsInfo* GetMessageInfo(int i);
    CallHistoryInfo* GetCallHistoryInfo(int i);
    SafariInfo* GetSafariInfo(int i);
    RemindersInfo* GetReminderInfo(int i);
    NotesInfo* GetNotesInfo(int i);
    WhatsAppInfo* GetWhatsAppInfo(int i);

    // Carves the thumbnails of deleted photos of the stored backup and turns
    // each into a JPEG of 750 x 750. Pictures are written to "<path>/Photo/"
    // (0.bmp, 0.jpg, 1.bmp, ...), where path is a folder of the program's own;
    // when path is empty, or it or its "Photo" folder is the backup folder or
    // lies inside it, the program's resource folder stands in, so a backup is
    // never written to.
    // Returns true when at least one thumbnail was written.
    bool DoPhotoRecovery(std::string path);

    // The "Photo" folder DoPhotoRecovery(path) writes to, with the same
    // substitution; ends with "/".
    std::string PhotoFolderFor(const std::string& path);

    QSingleAnalysis(const QSingleAnalysis&) = delete;
    QSingleAnalysis& operator=(const QSingleAnalysis&) = delete;

protected:
    // Protected so tests can make instances of their own; the program uses
    // InstanceAnalysis.
    QSingleAnalysis();

private:
    ContactInfo* m_pContacts = nullptr;
    SmsInfo* m_pMessages = nullptr;
    CallHistoryInfo* m_pCalls = nullptr;
    SafariInfo* m_pSafari = nullptr;
    RemindersInfo* m_pReminders = nullptr;
    NotesInfo* m_pNotes = nullptr;
    WhatsAppInfo* m_pWhats = nullptr;
    int m_conteactCount = 0;
    int m_messagesCount = 0;
    int m_callCount = 0;
    int m_safariCount = 0;
    int m_reminderCount = 0;
    int m_notesCount = 0;
    int m_whatsCount = 0;
    int m_photoCount = 0;
    bool m_bAnalysed = false;
    std::string m_backupFolder;
    std::string m_iosVersion;
};

// Calls searchDeleteData with the address of each array member placed in a
// local; returns the carver's result unchanged.
int searchDeleteDataAdp(const char* version, const char* folder,
                        ContactInfo** contacts, SmsInfo** messages,
                        WhatsAppInfo** chats, CallHistoryInfo** calls,
                        SafariInfo** bookmarks, RemindersInfo** reminders,
                        NotesInfo** notes,
                        int& contactCount, int& messageCount, int& chatCount,
                        int& callCount, int& bookmarkCount, int& reminderCount,
                        int& noteCount);
