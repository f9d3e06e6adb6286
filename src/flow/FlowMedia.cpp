/*
 * Turns media references from the chat store into files the chat display can use. LookUpMedia and
 * ResolveMediaName lead from a media path or hashed name to the backup file, PrivateCopy
 * duplicates a file under a checked extension, and HoldsPicture and the extension lists tell a
 * caller how a copy may be shown. ReadStillPicture stands apart and turns the media layer's BMP
 * into a QImage. The folder source and the preview sink are process-wide functions; while one is
 * empty, the real dialog or window is used.
 */
#include "src/flow/FlowMedia.h"

#include "platform/media/MediaPlayer.h"
#include "src/RecoveryExport.h"
#include "src/flow/FlowLog.h"
#include "src/util/BackupFile.h"
#include "src/util/WhatsAppFiles.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>

#include <cstring>
#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcFlow, "rr.flow", QtInfoMsg)

// The program's own preview window (MediaViewers.cpp).
void ShowInPreviewWindow(const QString& path);

namespace FlowMedia {

int KindOfType(const char* type)
{
    // The first character is tested before the second, so an empty string is decided at its
    // terminator and not read past it. "2" gives KindVideo, while "10" fails on its second
    // character.
    if (!type || type[0] < '1' || type[0] > '3' || type[1] != '\0')
        return KindText;
    return type[0] - '0';
}

QString MediaDomain()
{
    return QString::fromLatin1(WhatsAppFiles::MediaPrefix(WhatsAppFiles::Container::AppDomain));
}

MediaRef LookUpMedia(const std::string& mediaPath, const QString& backup)
{
    MediaRef ref;
    const std::string folder = backup.toStdString();
    const std::string hex =
        WhatsAppFiles::MediaName(mediaPath, WhatsAppFiles::FindChatStore(folder).container);
    // The slash belongs to the name the cells are given, not to the file in the backup;
    // ResolveMediaName and MediaWidget::setContent take it off again.
    ref.name = "/" + hex;
    ref.extension = RecoveryExport::MediaExtension(mediaPath);
    ref.path = ResolveBackupFile(folder, hex);
    return ref;
}

QString ResolveMediaName(const std::string& name, const QString& backup)
{
    const std::string hex = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    return QString::fromStdString(ResolveBackupFile(backup.toStdString(), hex));
}

QString TimeText(uint64_t seconds, uint64_t durationSeconds)
{
    const auto two = [](uint64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString minSec = two((seconds / 60) % 60) + QLatin1Char(':') + two(seconds % 60);
    // The length of the note picks the form, not the position: 75 seconds into a note of 3700
    // reads "00:01:15", into one of 200 it reads "01:15".
    if (durationSeconds >= 3600)
        return two(seconds / 3600) + QLatin1Char(':') + minSec;
    return minSec;
}

namespace {

// Puts a little-endian number together byte by byte, so it works at unaligned offsets such as 18
// and on a host of either byte order.
uint32_t Read32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const char* const kPhotoExtensions[] = {"jpg", "jpeg", "png", "gif", "bmp", "webp"};
const char* const kVideoExtensions[] = {"mp4", "mov", "m4v", "3gp", "avi", "mkv", "webm"};

// N is deduced from the array, so a list can grow without a count to update. ".JPG" matches "jpg";
// a text without the leading dot matches nothing.
template <size_t N>
bool InList(const QString& extension, const char* const (&list)[N])
{
    if (!extension.startsWith(QLatin1Char('.')))
        return false;
    const QString bare = extension.mid(1).toLower();
    for (const char* item : list) {
        if (bare == QLatin1String(item))
            return true;
    }
    return false;
}

// A static inside a function is made on first use, so setting or asking for it does not depend on
// the order in which globals are built.
FolderSource& Folders()
{
    static FolderSource source;
    return source;
}

PreviewSink& Previews()
{
    static PreviewSink sink;
    return sink;
}

} // namespace

// The buffer comes without a length: the caller must supply the 54 header bytes and the 4 x width
// x height bytes of pixels behind them.
bool ReadStillPicture(const unsigned char* bmp, int width, int height, QImage* out)
{
    *out = QImage();
    // The product is taken in 64 bits so that it cannot overflow before it is compared with the
    // pixel limit.
    if (!bmp || width <= 0 || height <= 0 || width > MEDIA_MAX_VIDEO_SIDE || height > MEDIA_MAX_VIDEO_SIDE
        || int64_t(width) * height > MEDIA_MAX_VIDEO_PIXELS)
        return false;
    if (bmp[0] != 'B' || bmp[1] != 'M')
        return false;
    const uint64_t pixels = 4ull * uint64_t(width) * uint64_t(height);
    const int32_t fileWidth = int32_t(Read32(bmp + 18));
    const int32_t fileHeight = int32_t(Read32(bmp + 22));
    const unsigned depth = unsigned(bmp[28]) | unsigned(bmp[29]) << 8;
    // For 100 x 50 the header must give 20000 bytes of pixels and a file size of at least 20054. A
    // height of -50 is accepted as well, and the rows are read in the same order either way.
    if (Read32(bmp + 10) != 54 || Read32(bmp + 14) != 40 || depth != 32
        || fileWidth != width || (fileHeight != height && fileHeight != -height)
        || Read32(bmp + 34) != pixels || Read32(bmp + 2) < 54 + pixels)
        return false;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return false;
    // With 32-bit pixels a row is always a multiple of four bytes, so the BMP has no padding
    // between rows. The target goes through scanLine and so keeps QImage's own row length.
    const unsigned char* row = bmp + 54;
    for (int y = 0; y < height; ++y, row += 4 * width)
        std::memcpy(image.scanLine(y), row, size_t(4) * width);
    *out = image;
    return true;
}

QString CheckedExtension(const QString& extension)
{
    static const QRegularExpression checked(QStringLiteral("^\\.[A-Za-z0-9]{1,5}$"));
    // An extension that fails is dropped whole, not shortened: ".jpeg2000" gives an empty string.
    return checked.match(extension).hasMatch() ? extension : QString();
}

QString PrivateFolder()
{
    // Made on first use with QTemporaryDir's 0700; removed with its contents
    // when the program exits.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                 + QStringLiteral("/chatreviver-XXXXXX"));
        if (!folder->isValid()) {
            qCWarning(lcFlow) << "private folder cannot be made";
            // Without the reset the static would keep the unusable folder and later calls would
            // return its path; this way the next call tries again.
            folder.reset();
            return QString();
        }
    }
    return folder->path();
}

QString PrivateCopy(const QString& source, const QString& extension)
{
    const QString folder = PrivateFolder();
    if (folder.isEmpty())
        return QString();
    const QString ext = CheckedExtension(extension);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QTemporaryFile out(folder + QStringLiteral("/whatsapptem-XXXXXX") + ext);
    // Removal stays on until the copy is complete, so each early return below deletes the partial
    // file.
    out.setAutoRemove(true);
    if (!out.open())
        return QString();
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = in.read(buffer, sizeof buffer);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        if (out.write(buffer, got) != got)
            return QString();
    }
    // Buffered data may reach the disk only here, so a write error can still show up; the file is
    // kept only after this has succeeded.
    if (!out.flush())
        return QString();
    out.setAutoRemove(false);
    return out.fileName();
}

bool IsPhotoExtension(const QString& extension)
{
    return InList(extension, kPhotoExtensions);
}

bool IsVideoExtension(const QString& extension)
{
    return InList(extension, kVideoExtensions);
}

// HoldsPicture and MediaWidget::LoadPhoto both come through here, so opening a photo and drawing
// it in its cell go by the same limit.
CheckedPicture PhotoPicture(const QString& path)
{
    return CheckedPicture(path, PictureLimit{kMaxPicturePixels, std::numeric_limits<int>::max()});
}

bool HoldsPicture(const QString& path)
{
    return !PhotoPicture(path).size().isEmpty();
}

void OpenWithDesktop(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool CopyIntoFolder(const QString& source, const QString& folder, const QString& fileName)
{
    const QString target = folder + QLatin1Char('/') + fileName;
    const QFileInfo info(target);
    // exists() follows a link and is false when its target is gone, so the link itself is tested
    // too.
    if (info.exists() || info.isSymLink())
        return false;
    return QFile::copy(source, target);
}

void SetFolderSource(FolderSource source)
{
    Folders() = std::move(source);
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start)
{
    if (Folders())
        return Folders()(parent, title, start);
    return QFileDialog::getExistingDirectory(parent, title, start,
                                             QFileDialog::ShowDirsOnly
                                                 | QFileDialog::DontUseNativeDialog);
}

void SetPreviewSink(PreviewSink sink)
{
    Previews() = std::move(sink);
}

void ShowPreview(const QString& path)
{
    if (Previews())
        Previews()(path);
    else
        ShowInPreviewWindow(path);
}

} // namespace FlowMedia
