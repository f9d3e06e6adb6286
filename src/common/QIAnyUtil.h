#pragma once
// The few values the whole process shares: the resource folder, the folder
// of the backup being read, the record counts of the last scans (-1 before
// any scan, 0 when a scan cannot start) and the contact names and values
// with which chat tables name chats that have none.
#include <QString>
#include <QStringList>

class QIAnyUtil {
public:
    static QIAnyUtil* Instance();

    // The sibling folder "Resources" of the executable's folder when it is a
    // folder (the build tree), else the installed data folder
    // "share/chatreviver/Resources" beside the executable's folder (an
    // installed <prefix>/bin/<program>); without a trailing "/". Computed on
    // the first call (the application object must exist by then) and
    // returned unchanged afterwards.
    static QString getResourcePath();

    // The folder the program writes into (the start-up notice's marker, the
    // contact-photo cache, carved photos): the resource folder when it is a
    // writable folder, else the per-user data folder
    // (QStandardPaths::AppDataLocation), made with mode 0700 when it is
    // missing. Worked out on every call, without a trailing "/"; when the
    // per-user folder cannot be made its path is returned all the same and
    // the caller's own write fails.
    static QString getWritablePath();

    // Where the save and folder dialogs start: the user's Documents folder
    // when it is a folder, else the home folder. A folder that does not
    // exist would make the file dialog start in its parent with the missing
    // folder's name filled in as the file name.
    static QString getDialogStartPath();

    // "%.2fB", "%.2fKB", "%.2fMB" or "%.2fGB"; each bound in the smaller unit.
    static QString size2String(unsigned long long size);

    QStringList m_contactNames;
    QStringList m_contactValues;

    static QIAnyUtil* m_singleton;
    static QString s_backupID;
    static QString s_BackupPath;
    static QString s_resourcePath;
    static int s_whatsappCount;
    static int s_contactCount;
};
