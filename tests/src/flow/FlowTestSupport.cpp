/*
 * Gives the flow tests one application object, a temporary resource folder of flat pictures with
 * known sizes and colours, and media made on demand. The environment object registers itself
 * during static initialisation; its SetUp creates the application and then calls Resources(),
 * which fills a folder under Scratch() and points the program's static paths at it before a test
 * body runs. Clips and stickers go through one ffmpeg helper that keeps its results in the same
 * scratch folder, so asking again with the same arguments reads the file back. PixelAt and
 * UrlCatcher then let a test observe what a widget draws and which file URLs it hands out.
 */
#include "tests/src/flow/FlowTestSupport.h"

#include "src/common/QIAnyUtil.h"
#include "src/flow/QFlowWidget.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace flowtest {

const QColor kIncoming(40, 160, 60);
const QColor kOutgoing(40, 60, 160);
const QColor kMissing(220, 20, 20);
const QColor kPhotoDefault(128, 128, 128);
const QColor kStrip[4] = {QColor(250, 0, 0), QColor(0, 250, 0), QColor(0, 0, 250),
                          QColor(250, 250, 0)};

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char arg0[] = "test_flow";
        static char* argv[] = {arg0, nullptr};
        qputenv("RR_MEDIA_NO_SOUND", "1");
        m_app = new QApplication(argc, argv);
        Resources();
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};
// GoogleTest takes ownership of the environment and deletes it, so nothing here may. The constant
// exists only to make the registration run before main.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// ASSERT_TRUE returns only from this helper, which is why it must be void; the caller carries on
// after a recorded failure.
void Flat(const QString& path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Four frames side by side in one picture: with 40 x 40 frames the image is 160 x 40 and
// colours[2] fills x from 80 to 119.
void Strip(const QString& path, QSize frame, const QColor (&colours)[4])
{
    QImage image(frame.width() * 4, frame.height(), QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(i * frame.width(), 0, frame.width(), frame.height()), colours[i]);
    // The painter must let go of the image before it is saved.
    painter.end();
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The file name is the cache key, so it has to carry every argument that changes the output;
// otherwise a second call would get the first call's bytes.
std::string Clip(const QStringList& input, const QString& name)
{
    const QString path = Scratch() + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                 QStringLiteral("error"), QStringLiteral("-y")}
                         + input + QStringList{path});
        // waitForFinished also returns false when the command cannot start, so a machine without
        // ffmpeg gets the empty string too.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return std::string();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

} // namespace

QString Scratch()
{
    static QTemporaryDir dir;
    return dir.path();
}

QString Resources()
{
    static QString folder;
    // A non-empty folder name marks the work as done, so later calls neither redraw the pictures
    // nor reset the program's paths.
    if (!folder.isEmpty())
        return folder;
    folder = Scratch() + QStringLiteral("/Resources");
    const QString image = folder + QStringLiteral("/image");
    QDir().mkpath(image + QStringLiteral("/flow"));
    const char* const pieces[3] = {"top", "center", "bottom"};
    const int heights[3] = {10, 4, 12};
    for (int i = 0; i < 3; ++i) {
        Flat(image + QStringLiteral("/flow/incoming_%1.png").arg(QLatin1String(pieces[i])),
             QSize(kSliceWidth, heights[i]), kIncoming);
        Flat(image + QStringLiteral("/flow/outgoing_%1.png").arg(QLatin1String(pieces[i])),
             QSize(kSliceWidth, heights[i]), kOutgoing);
    }
    // The missing-icon test samples (33, 32) as the last pixel inside and (34, 33) as outside, so
    // it depends on this size.
    Flat(image + QStringLiteral("/Shape_icon.png"), QSize(34, 33), kMissing);
    Flat(image + QStringLiteral("/PHOTO.png"), QSize(132, 80), kPhotoDefault);
    Flat(image + QStringLiteral("/video.png"), QSize(132, 80), QColor(20, 20, 20));
    Flat(image + QStringLiteral("/icon_say.png"), QSize(15, 26), QColor(0, 120, 200));
    Strip(image + QStringLiteral("/video_play.png"), QSize(40, 40), kStrip);
    Strip(image + QStringLiteral("/flow_play.png"), QSize(16, 16), kStrip);
    Strip(image + QStringLiteral("/btn_stop.png"), QSize(16, 16), kStrip);
    // The animations come from the program's own pictures.
    for (const char* gif : {"/voice.gif", "/left.gif"})
        QFile::copy(QStringLiteral(RR_BUILD_RESOURCES) + QStringLiteral("/image")
                        + QLatin1String(gif),
                    image + QLatin1String(gif));
    // Called before the assignment, so that anything the call stores in s_resourcePath is replaced
    // by the tests' folder.
    QIAnyUtil::getResourcePath();
    QIAnyUtil::s_resourcePath = folder;
    QFlowWidget::s_strAppBoundPath = folder;
    return folder;
}

std::string PictureBytes(QSize size, QColor colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

std::string VideoClip(int seconds)
{
    return Clip({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=64x48:rate=10"), QStringLiteral("-t"),
                 QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("mpeg4")},
                QStringLiteral("clip%1.mp4").arg(seconds));
}

std::string VoiceClip(int seconds)
{
    return Clip({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                 QStringLiteral("-c:a"), QStringLiteral("aac")},
                QStringLiteral("voice%1.m4a").arg(seconds));
}

std::string WebpSticker(QSize size, QColor colour, int frames)
{
    // name() gives "#14a0f0" for QColor(20, 160, 240); the filter wants the digits after 0x, so
    // the hash sign is dropped.
    const QString rgb = colour.name().mid(1);
    return Clip({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("color=c=0x%1:s=%2x%3:r=4").arg(rgb).arg(size.width()).arg(size.height()),
                 QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-loop"),
                 QStringLiteral("0"), QStringLiteral("-c:v"),
                 frames > 1 ? QStringLiteral("libwebp_anim") : QStringLiteral("libwebp"),
                 QStringLiteral("-lossless"), QStringLiteral("1")},
                QStringLiteral("sticker-%1x%2-%3-%4.webp").arg(size.width()).arg(size.height()).arg(rgb).arg(frames));
}

QColor PixelAt(QWidget& widget, QPoint at)
{
    // grab() paints the widget even when it is hidden, so sampling a pixel also triggers whatever
    // a first paint sets up.
    return widget.grab().toImage().pixelColor(at);
}

UrlCatcher::UrlCatcher()
{
    // The slot is found by its name as a string, so renaming handle() compiles but breaks the
    // delivery.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "handle");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void UrlCatcher::handle(const QUrl& url)
{
    urls.push_back(url);
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

} // namespace flowtest
