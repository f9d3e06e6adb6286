/*
 * Keeps the result of one carve of a backup and hands its records out by index. SetBackup stores
 * the folder and version, DoAnalysis passes them to the carver, which fills the array pointers and
 * counts, and the getters then read these through one bounds check. m_bAnalysed ties the steps
 * together: it blocks a second carve over a held result and tells DoFreeAnalysis whether there is
 * anything to release. Photo recovery runs apart from that flag, using just the stored folder and
 * version and its own count.
 */
#include "src/SingleAnalysis.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSize>
#include <QString>

#include "components/Deepsift/getuuid.h"
#include "src/common/QIAnyUtil.h"

Q_LOGGING_CATEGORY(lcAnalysis, "analysis")

namespace {

// Shared bounds check of the record getters: with a count of 3, indexes 0 to 2 give a record and
// -1 or 3 give null. A count of zero or less rejects any index.
template <class T>
T* RecordAt(T* array, int count, int i)
{
    if (!array || i < 0 || i >= count)
        return nullptr;
    return array + i;
}

// The absolute path with links and "." / ".." resolved: the deepest part that
// exists is resolved on disk, the rest is appended cleaned.
QString Canonical(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Moves missing components from the end of the path into rest until something on disk is
    // found. If only /a exists, /a/b/c ends as existing "/a" and rest "/b/c". At the top level the
    // cut is at 0, so existing becomes "/" instead of an empty string.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        const int cut = existing.lastIndexOf(QLatin1Char('/'));
        rest = existing.mid(cut) + rest;
        existing = cut > 0 ? existing.left(cut) : QStringLiteral("/");
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    // The final cleaning also removes the double slash that arises when existing is "/" and rest
    // begins with one.
    return QDir::cleanPath((resolved.isEmpty() ? existing : resolved) + rest);
}

} // namespace

QSingleAnalysis* QSingleAnalysis::InstanceAnalysis()
{
    // The local type's implicit constructor may call the protected base constructor. The static is
    // built once even if two threads arrive together, and its destruction at exit releases a held
    // result.
    struct Instance : QSingleAnalysis {};
    static Instance instance;
    return &instance;
}

QSingleAnalysis::QSingleAnalysis()
{
    // The destructor logs through the category; made first, the category
    // outlives the process-wide instance at exit.
    lcAnalysis();
}

QSingleAnalysis::~QSingleAnalysis()
{
    DoFreeAnalysis();
}

void QSingleAnalysis::SetBackup(const char* folder, const char* version)
{
    // Constructing a std::string from null is undefined, so a null argument leaves the stored
    // value as it was. For a new backup this must come after DoFreeAnalysis, whose Reset would
    // otherwise wipe the version just stored.
    if (folder)
        m_backupFolder = folder;
    if (version)
        m_iosVersion = version;
}

bool QSingleAnalysis::DoAnalysis()
{
    if (m_bAnalysed)
        return false;
    // The seven counts share the type int&, so the compiler cannot catch two of them being
    // swapped. Their order has to follow that of the arrays: contacts, messages, chats, calls,
    // bookmarks, reminders, notes.
    const int result = searchDeleteDataAdp(m_iosVersion.c_str(), m_backupFolder.c_str(),
        &m_pContacts, &m_pMessages, &m_pWhats, &m_pCalls, &m_pSafari, &m_pReminders, &m_pNotes,
        m_conteactCount, m_messagesCount, m_whatsCount, m_callCount, m_safariCount, m_reminderCount,
        m_notesCount);
    qCDebug(lcAnalysis, "m_whatsCount = %d", m_whatsCount);
    qCDebug(lcAnalysis, "m_conteactCount = %d", m_conteactCount);
    // Only a result of 1 marks the data as held.
    if (result != 1)
        return false;
    m_bAnalysed = true;
    return true;
}

void QSingleAnalysis::DoFreeAnalysis()
{
    if (!m_bAnalysed)
        return;
    // The release needs both the pointers and the counts, so Reset has to come after it. Because
    // Reset clears m_bAnalysed, a second call returns at the guard and nothing is released twice.
    FreeAnalysisData(nullptr, m_pContacts, m_pMessages, m_pWhats, m_pCalls, m_pSafari, m_pReminders, m_pNotes,
                     m_conteactCount, m_messagesCount, m_whatsCount, m_callCount, m_safariCount, m_reminderCount,
                     m_notesCount);
    Reset();
}

void QSingleAnalysis::Reset()
{
    m_pContacts = nullptr;
    m_pMessages = nullptr;
    m_pCalls = nullptr;
    m_pSafari = nullptr;
    m_pReminders = nullptr;
    m_pNotes = nullptr;
    m_pWhats = nullptr;
    m_conteactCount = 0;
    m_messagesCount = 0;
    m_callCount = 0;
    m_safariCount = 0;
    m_reminderCount = 0;
    m_notesCount = 0;
    m_whatsCount = 0;
    m_bAnalysed = false;
    // With the version gone, DoPhotoRecovery would take kind 1 until SetBackup supplies a new one.
    m_iosVersion = "";
    qCDebug(lcAnalysis, "Reset!!!!!");
}

std::string QSingleAnalysis::GetBackupFileFolder() { return m_backupFolder; }

int QSingleAnalysis::GetContactsCount() { return m_conteactCount; }
int QSingleAnalysis::GetMessagesCount() { return m_messagesCount; }
int QSingleAnalysis::GetCallHistoryCount() { return m_callCount; }
int QSingleAnalysis::GetSafariCount() { return m_safariCount; }
int QSingleAnalysis::GetReminderCount() { return m_reminderCount; }
int QSingleAnalysis::GetNotesCount() { return m_notesCount; }
int QSingleAnalysis::GetWhatsCount() { return m_whatsCount; }
// Belongs to the last DoPhotoRecovery, not to the carve, so it survives DoFreeAnalysis.
int QSingleAnalysis::GetPhotoCount() { return m_photoCount; }

ContactInfo* QSingleAnalysis::GetContactInfo(int i) { return RecordAt(m_pContacts, m_conteactCount, i); }
SmsInfo* QSingleAnalysis::GetMessageInfo(int i) { return RecordAt(m_pMessages, m_messagesCount, i); }
CallHistoryInfo* QSingleAnalysis::GetCallHistoryInfo(int i) { return RecordAt(m_pCalls, m_callCount, i); }
SafariInfo* QSingleAnalysis::GetSafariInfo(int i) { return RecordAt(m_pSafari, m_safariCount, i); }
RemindersInfo* QSingleAnalysis::GetReminderInfo(int i) { return RecordAt(m_pReminders, m_reminderCount, i); }
NotesInfo* QSingleAnalysis::GetNotesInfo(int i) { return RecordAt(m_pNotes, m_notesCount, i); }
WhatsAppInfo* QSingleAnalysis::GetWhatsAppInfo(int i) { return RecordAt(m_pWhats, m_whatsCount, i); }

std::string QSingleAnalysis::PhotoFolderFor(const std::string& path)
{
    QString root = QString::fromStdString(path);
    if (!root.isEmpty() && !m_backupFolder.empty()) {
        // Both sides are compared in resolved form, so a link that leads into the backup is
        // recognised too.
        const QString backup = Canonical(QString::fromStdString(m_backupFolder));
        auto inBackup = [&](const QString& target) {
            // The added slash keeps siblings apart: with the backup at /b/x, /b/x/out counts as
            // inside but /b/x2 does not.
            return target == backup || target.startsWith(backup + QLatin1Char('/'));
        };
        // The "Photo" folder is checked as well as the path: a backup folder
        // that is itself named "Photo" would otherwise receive the pictures
        // when its parent is given.
        if (inBackup(Canonical(root)) || inBackup(Canonical(root + QStringLiteral("/Photo"))))
            root.clear();
    }
    if (root.isEmpty())
        root = QIAnyUtil::getResourcePath();
    return QDir::cleanPath(root).toStdString() + "/Photo/";
}

bool QSingleAnalysis::DoPhotoRecovery(std::string path)
{
    // Cleared first so that an earlier run's count cannot decide the loop or the return value.
    m_photoCount = 0;
    const std::string folder = PhotoFolderFor(path);
    // The carver makes the "Photo" folder itself, private to the user.
    QDir().mkpath(QFileInfo(QString::fromStdString(folder).chopped(1)).absolutePath());
    // Looks at the first character alone: "7.1" and "8.4" give 0, while "10.3", "9.0" and an empty
    // version give 1.
    const int kind = (!m_iosVersion.empty() && (m_iosVersion[0] == '7' || m_iosVersion[0] == '8')) ? 0 : 1;
    RecoveryPhoto(m_backupFolder.c_str(), kind, m_photoCount, folder.c_str());

    const QString photos = QString::fromStdString(folder);
    for (int i = 0; i < m_photoCount; ++i) {
        QImageReader reader(photos + QString::number(i) + QStringLiteral(".bmp"));
        // Has to be set before read() to take effect. The size is fixed, so a picture that is not
        // square is stretched to fit.
        reader.setScaledSize(QSize(750, 750));
        const QImage picture = reader.read();
        // An unreadable bitmap gives a null image, whose save fails. That is logged and the loop
        // goes on, and the picture still counts in the return value.
        if (!picture.save(photos + QString::number(i) + QStringLiteral(".jpg")))
            qCDebug(lcAnalysis, "thumbnail %d not converted: %s", i, qUtf8Printable(reader.errorString()));
    }
    return m_photoCount >= 1;
}

int searchDeleteDataAdp(const char* version, const char* folder,
                        ContactInfo** contacts, SmsInfo** messages,
                        WhatsAppInfo** chats, CallHistoryInfo** calls,
                        SafariInfo** bookmarks, RemindersInfo** reminders,
                        NotesInfo** notes,
                        int& contactCount, int& messageCount, int& chatCount,
                        int& callCount, int& bookmarkCount, int& reminderCount,
                        int& noteCount)
{
    // The carver takes one more level of pointer than the caller has. Each local holds the address
    // of the caller's array pointer, so a write through both levels lands in that pointer, while a
    // write to the local itself is lost on return.
    ContactInfo** contactPlace = contacts;
    SmsInfo** messagePlace = messages;
    WhatsAppInfo** chatPlace = chats;
    CallHistoryInfo** callPlace = calls;
    SafariInfo** bookmarkPlace = bookmarks;
    RemindersInfo** reminderPlace = reminders;
    NotesInfo** notePlace = notes;
    return searchDeleteData(version, folder, &contactPlace, &messagePlace, &chatPlace, &callPlace,
                            &bookmarkPlace, &reminderPlace, &notePlace, contactCount, messageCount, chatCount,
                            callCount, bookmarkCount, reminderCount, noteCount);
}
