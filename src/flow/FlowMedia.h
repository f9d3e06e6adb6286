#pragma once
// What the chat bubbles and their media cells share without a widget: the
// message kind read from the chat store's type, the lookup of a media file
// in the backup, the "mm:ss" / "hh:mm:ss" time text, the check of a video's
// still picture, and the program's private copies of media files with the
// rules for handing one to the desktop.
//
// A media file lies in the backup under the SHA-1 of the media prefix of the
// container that holds the backup's chat store and the message's media path
// (doubled slashes reduced), flat or one level down (src/util/WhatsAppFiles,
// src/util/BackupFile).
// No path from the chat store ever names a folder: only the 40-hex name and
// a checked extension of 1 to 5 ASCII letters or digits are used.
//
// Threads: GUI thread only (the private folder and the seams are process
// wide and unlocked).
#include "src/util/CheckedPicture.h"

#include <QImage>
#include <QtGlobal>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace FlowMedia {

// The kinds of a message: photo, video, voice note, anything else text.
enum Kind : int { KindText = 0, KindPhoto = 1, KindVideo = 2, KindVoice = 3 };

// The kind of a chat-store message type given as decimal text: exactly "1",
// "2" or "3" are media; every other value (empty, "0", "4" ... "9", and
// types of two or more digits such as "10") is a text message.
int KindOfType(const char* type);

// The domain prefix of WhatsApp media names of a store in the app's own
// domain.
QString MediaDomain();

// One media message as found in the backup.
struct MediaRef {
    std::string name;      // "/" and the 40 lower-case hex digits
    std::string extension; // ".jpg" ...; empty when the path has no usable one
    std::string path;      // the file in the backup; empty when missing
    bool found() const { return !path.empty(); }
};
// Looks the media path up in the backup folder `backup` (with or without a
// trailing "/"), under the prefix of the container that holds the backup's
// chat store: flat first, then two-level.
MediaRef LookUpMedia(const std::string& mediaPath, const QString& backup);
// The file of a "/"-prefixed 40-hex name in the backup folder; empty when
// the name is malformed or no file is there.
QString ResolveMediaName(const std::string& name, const QString& backup);

// "mm:ss" of `seconds`, or "hh:mm:ss" when `durationSeconds` is an hour or
// more, so one note keeps one form from start to end. Hours are not wrapped.
QString TimeText(uint64_t seconds, uint64_t durationSeconds);

// Reads a still picture in the media layer's BMP form (14-byte file header,
// 40-byte info header, 32-bit pixels from byte 54, top row first whatever
// the sign of the header's height). The
// header's width, height, bit depth and sizes must agree with the expected
// width x height (4 x width x height bytes of pixels, within the file size
// the header gives, at most MEDIA_MAX_VIDEO_SIDE pixels a side and
// MEDIA_MAX_VIDEO_PIXELS in all, the media layer's limits); otherwise false
// and `out` stays null. The pixels are copied.
bool ReadStillPicture(const unsigned char* bmp, int width, int height, QImage* out);

// The extension when it is a dot and 1 to 5 ASCII letters or digits, else
// empty.
QString CheckedExtension(const QString& extension);

// The program's private folder for copies (0700, removed at exit); empty
// when it cannot be made.
QString PrivateFolder();
// Copies `source` to a new file of unique name in the private folder ending
// in `extension` (checked as above; none when it fails the check). Returns
// the copy's path, or empty when the copy failed (nothing is left then).
QString PrivateCopy(const QString& source, const QString& extension);

// True for the photo (.jpg .jpeg .png .gif .bmp .webp) and video (.mp4
// .mov .m4v .3gp .avi .mkv .webm) extensions the desktop is given, any case.
bool IsPhotoExtension(const QString& extension);
bool IsVideoExtension(const QString& extension);
// The largest picture decoded anywhere in the chat display (pixels); a
// bigger one counts as not decodable, as does one whose decode would take
// more than kMaxDecodeBytes.
constexpr qint64 kMaxPicturePixels = 50ll * 1000 * 1000;
// The picture in the file at `path` under that limit (src/util/CheckedPicture).
CheckedPicture PhotoPicture(const QString& path);
// True when the file's content, whatever its name says, is a picture in one
// of the photo formats above (JPEG, PNG, GIF, BMP, WebP) that the chat
// display decodes within its limit (see PhotoPicture); only its structure
// is read, no pixel is decoded. Other picture formats (XPM, ICO, ...) are
// none.
bool HoldsPicture(const QString& path);

// Hands a local file or folder to the desktop through a file URL
// (QDesktopServices; tests catch it with setUrlHandler("file", ...)).
void OpenWithDesktop(const QString& path);

// Copies `source` to folder + "/" + hex + extension unless something (a
// file, a folder, a link) is there already. True when copied.
bool CopyIntoFolder(const QString& source, const QString& folder, const QString& fileName);

// The folder dialog of "Export to": returns the folder chosen, empty when
// cancelled. Tests replace it; an empty function restores the dialog.
using FolderSource = std::function<QString(QWidget* parent, const QString& title,
                                           const QString& start)>;
void SetFolderSource(FolderSource source);
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);

// Where a picture that may not go to the desktop is shown instead: by
// default the program's own preview window (QPreviewImageCtrl). Tests
// replace it; an empty function restores the window.
using PreviewSink = std::function<void(const QString& path)>;
void SetPreviewSink(PreviewSink sink);
void ShowPreview(const QString& path);

} // namespace FlowMedia
