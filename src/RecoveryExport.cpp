/*
 * Supports an export from the result lists: tells whether anything is ticked, completes the chosen
 * file name and copies the media of ticked chats out of the backup. CopyTickedChatMedia prepares
 * the target folder, finds the chat store's container once, then resolves each media path to a
 * backup file and copies it under its backup name plus a checked extension. Its result counts
 * files copied, failed and missing, so one bad file doesn't stop the rest.
 */
#include "src/RecoveryExport.h"

#include "src/ViewsLog.h"
#include "src/util/BackupFile.h"
#include "src/util/WhatsAppFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace RecoveryExport {

const char* const kMediaFolderName = "Pelmora Chatreviver Media";

bool HasTickedRecord(IRecoverBase& engine)
{
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i) {
        const IDataChunk* item = engine.GetItem(i);
        if (item && item->checked)
            return true;
    }
    return false;
}

QString FilterSuffix(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*(\\.[A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString CompleteFileName(const QString& name, const QString& selectedFilter)
{
    if (name.isEmpty())
        return name;
    // Only the part after the last "/" is searched, so the dot in "/a/b.c/report" doesn't count
    // and the name still gets a suffix.
    const QString file = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // A leading dot makes a hidden file, not an extension.
    if (file.lastIndexOf(QLatin1Char('.')) > 0)
        return name;
    return name + FilterSuffix(selectedFilter);
}

std::string MediaExtension(const std::string& mediaPath)
{
    const size_t slash = mediaPath.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? mediaPath : mediaPath.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    // One to five ASCII letters or digits are accepted: "Media/x.y/photo.jpeg" gives ".jpeg", but
    // "photo.backup" gives nothing.
    const std::string ext = last.substr(dot + 1);
    if (ext.empty() || ext.size() > 5)
        return std::string();
    for (char c : ext) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok)
            return std::string();
    }
    return "." + ext;
}

namespace {

bool PrepareFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // Tested before exists(), which follows links and would report a dangling one as absent.
    if (info.isSymLink())
        return false;
    if (info.exists())
        return info.isDir();
    // Makes one level only; the parent folder must already exist.
    return QDir().mkdir(folder);
}

} // namespace

MediaCopyResult CopyTickedChatMedia(IRecoverBase& engine, const QString& backupFolder,
                                    const QString& mediaFolder)
{
    MediaCopyResult result;
    if (engine.type() != RECOVER_WHATSAPP)
        return result;
    result.folderOk = PrepareFolder(mediaFolder);
    if (!result.folderOk) {
        qCWarning(lcViews) << "media copy: the media folder cannot be made";
        return result;
    }
    const std::string backup = backupFolder.toStdString();
    const WhatsAppFiles::Container container = WhatsAppFiles::FindChatStore(backup).container;
    for (unsigned long long i = 0; i < engine.GetItemCount(); ++i) {
        // The cast relies on the engine type check at the top.
        const auto* chat = static_cast<const CWhatsappChunk*>(engine.GetItem(i));
        if (!chat || !chat->checked)
            continue;
        for (const CMessageContext& message : chat->messages) {
            // A media message carries its media path as its text; text
            // without a "/" names no file.
            if (message.showText.find('/') == std::string::npos)
                continue;
            const std::string name = WhatsAppFiles::MediaName(message.showText, container);
            const std::string source = ResolveBackupFile(backup, name);
            if (source.empty()) {
                ++result.missing;
                continue;
            }
            // Two messages that lead to the same target yield one copy; the second finds the file
            // there and counts as failed, as does a repeated export into the same folder.
            const QString target = mediaFolder + QLatin1Char('/') + QString::fromStdString(name)
                                   + QString::fromStdString(MediaExtension(message.showText));
            // QFile::copy never replaces an existing file; a link at the
            // target counts as existing too.
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()
                || !QFile::copy(QString::fromStdString(source), target))
                ++result.failed;
            else
                ++result.copied;
        }
    }
    qCDebug(lcViews) << "media copy:" << result.copied << "copied," << result.failed
                     << "not copied," << result.missing << "not in the backup";
    return result;
}

} // namespace RecoveryExport
