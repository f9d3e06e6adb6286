#pragma once
// Shared pieces of the chat-display tests: one application object, a
// resource folder of the tests' own flat pictures (so pixels and sizes are
// known), media clips and animated pictures made with the ffmpeg command,
// pixel sampling and a
// catcher of the file URLs handed to the desktop.
#include <QApplication>
#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <string>
#include <vector>

namespace flowtest {

// Colours of the tests' pictures.
extern const QColor kIncoming;     // incoming slices
extern const QColor kOutgoing;     // outgoing slices
extern const QColor kMissing;      // Shape_icon.png
extern const QColor kPhotoDefault; // PHOTO.png
extern const QColor kStrip[4];     // the four quarters of video_play.png
// Width of the tests' bubble slices (the bubble width w).
constexpr int kSliceWidth = 200;

// Points the program's resource folder at the tests' pictures (once).
QString Resources();

// A scratch folder for the whole run.
QString Scratch();

// Writes a flat picture of `size` in `format` ("PNG", "JPG") and returns its bytes.
std::string PictureBytes(QSize size, QColor colour, const char* format = "PNG");

// Makes a clip with the ffmpeg command into the scratch folder and returns
// its bytes: a 64 x 48 video of `seconds` ("mp4"), or a sine voice note
// (".m4a"). Empty when ffmpeg fails.
std::string VideoClip(int seconds);
std::string VoiceClip(int seconds);
// A lossless WebP sticker of w x h in `colour` made with the ffmpeg
// command: a still picture for one frame, an animation for more. Empty when
// ffmpeg fails.
std::string WebpSticker(QSize size, QColor colour, int frames);

// The colour of the widget's own rendering at `at`.
QColor PixelAt(QWidget& widget, QPoint at);

// Catches every file URL handed to QDesktopServices while it lives.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    std::vector<QUrl> urls;
public slots:
    void handle(const QUrl& url);
};

// Number of open file descriptors of the process.
int OpenDescriptors();

// Serves events until pred holds or `ms` have passed.
template <typename Pred>
bool ServeUntil(Pred pred, int ms = 10000);

} // namespace flowtest

#include <QElapsedTimer>
#include <QThread>

template <typename Pred>
bool flowtest::ServeUntil(Pred pred, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return pred();
}
