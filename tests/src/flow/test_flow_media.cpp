// The media cell: photo fit, video still and play icon, voice notes played
// to the end without a sound device, the context menu, what is handed to
// the desktop (through a URL handler, nothing launched) and what is not,
// "Export to", and the descriptors a long chat of media holds.
#include "platform/media/MediaPlayer.h"
#include "src/common/QIAnyUtil.h"
#include "src/common/QImageButton.h"
#include "src/flow/FlowMedia.h"
#include "src/flow/MediaWidget.h"
#include "src/flow/QFlowViewerWidget.h"
#include "src/flow/QFlowWidget.h"
#include "src/hash/sha1.h"
#include "tests/fixture/BackupFixture.h"
#include "tests/fixture/CraftedMedia.h"
#include "tests/src/flow/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QTemporaryDir>

using namespace flowtest;

namespace {

struct Backup {
    Backup() : backup(fixture::Layout::TwoLevel)
    {
        QIAnyUtil::s_BackupPath = QString::fromStdString(backup.folderWithSlash());
    }
    ~Backup() { QIAnyUtil::s_BackupPath.clear(); }

    // A cell of `kind` for the media file written at `mediaPath`.
    std::unique_ptr<MediaWidget> Cell(int kind, const std::string& mediaPath,
                                      const std::string& bytes, QSize size = QSize(132, 80),
                                      bool incoming = false)
    {
        if (!bytes.empty())
            backup.addMediaFile(mediaPath, bytes);
        const FlowMedia::MediaRef ref = FlowMedia::LookUpMedia(mediaPath, QIAnyUtil::s_BackupPath);
        auto cell = std::make_unique<MediaWidget>();
        cell->setIsCome(incoming);
        cell->setGeometry(QRect(QPoint(0, 0), size));
        cell->setContent(kind, ref.name, QString::fromStdString(ref.extension));
        return cell;
    }

    fixture::BackupFixture backup;
};

void Send(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint at = QPoint(60, 40))
{
    QMouseEvent event(type, at, w.mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

QByteArray Bmp(int w, int h, uint32_t sizeField, int bpp = 32, uint32_t fileSize = 0,
              bool negativeHeight = true)
{
    QByteArray b(54 + 4 * w * h, '\0');
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, fileSize ? fileSize : uint32_t(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, uint32_t(w));
    put(22, uint32_t(negativeHeight ? -h : h));
    b[26] = 1;
    b[28] = char(bpp);
    put(34, sizeField);
    for (int i = 0; i < w * h; ++i)
        b[54 + 4 * i + 2] = char(200);  // red
    return b;
}

std::string FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

} // namespace

TEST(FlowMediaRules, PhotoFitKeepsProportions)
{
    EXPECT_EQ(MediaWidget::PhotoRect(QSize(200, 100), QSize(132, 80)), QRect(1, 7, 130, 65));
    EXPECT_EQ(MediaWidget::PhotoRect(QSize(100, 200), QSize(132, 80)), QRect(46, 1, 39, 78));
    EXPECT_EQ(MediaWidget::PhotoRect(QSize(130, 78), QSize(132, 80)), QRect(1, 1, 130, 78));
    EXPECT_TRUE(MediaWidget::PhotoRect(QSize(0, 10), QSize(132, 80)).isEmpty());
}

TEST(FlowMediaRules, TimeFormChosenFromTheDuration)
{
    const struct {
        uint64_t at, duration;
        const char* text;
    } cases[] = {{75, 75, "01:15"},       {3725, 3725, "01:02:05"}, {125, 3725, "00:02:05"},
                 {0, 59, "00:00"},         {3600, 3600, "01:00:00"}, {59, 3599, "00:59"},
                 {360000, 360000, "100:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(FlowMedia::TimeText(c.at, c.duration), QLatin1String(c.text)) << c.text;
}

TEST(FlowMediaRules, StillPictureHeaderMustMatchTheVideo)
{
    QImage out;
    const QByteArray good = Bmp(4, 3, 48);
    ASSERT_TRUE(FlowMedia::ReadStillPicture(reinterpret_cast<const uchar*>(good.constData()), 4, 3, &out));
    EXPECT_EQ(out.size(), QSize(4, 3));
    EXPECT_EQ(out.pixelColor(3, 2), QColor(200, 0, 0));
    // The first stored row is the top one, with either sign of the height.
    for (bool negative : {true, false}) {
        QByteArray marked = Bmp(4, 3, 48, 32, 0, negative);
        marked[54 + 1] = char(90);  // green in the first pixel stored
        ASSERT_TRUE(FlowMedia::ReadStillPicture(reinterpret_cast<const uchar*>(marked.constData()),
                                                4, 3, &out));
        EXPECT_EQ(out.pixelColor(0, 0), QColor(200, 90, 0)) << negative;
        EXPECT_EQ(out.pixelColor(0, 2), QColor(200, 0, 0)) << negative;
    }
    const struct {
        QByteArray bmp;
        int w, h;
    } bad[] = {{Bmp(4, 3, 4000), 4, 3},          // size field larger than the pixels
               {Bmp(4, 3, 48), 8, 3},            // other width than the video's
               {Bmp(4, 3, 48, 24), 4, 3},        // not 32-bit
               {Bmp(4, 3, 48, 32, 60), 4, 3},    // file shorter than its pixels
               {Bmp(4, 3, 48), 9000, 3},         // absurd size
               // Within the side limit, beyond the pixels a frame may have.
               {Bmp(MEDIA_MAX_VIDEO_SIDE, 2048, 4u * MEDIA_MAX_VIDEO_SIDE * 2048), MEDIA_MAX_VIDEO_SIDE, 2048}};
    for (const auto& c : bad) {
        EXPECT_FALSE(FlowMedia::ReadStillPicture(reinterpret_cast<const uchar*>(c.bmp.constData()),
                                                 c.w, c.h, &out));
        EXPECT_TRUE(out.isNull());
    }
    EXPECT_FALSE(FlowMedia::ReadStillPicture(nullptr, 4, 3, &out));
}

TEST(FlowMediaCell, PhotoIsFittedAndAnUndecodableOneShowsThePlaceholder)
{
    Backup b;
    auto photo = b.Cell(1, "Media/wide.png", PictureBytes(QSize(200, 100), QColor(250, 0, 0)));
    EXPECT_EQ(photo->toolTip(), QStringLiteral("Double click to open"));
    EXPECT_EQ(PixelAt(*photo, QPoint(65, 40)), QColor(250, 0, 0));
    EXPECT_NE(PixelAt(*photo, QPoint(65, 3)), QColor(250, 0, 0));

    auto broken = b.Cell(1, "Media/broken.jpg", "not a picture at all");
    EXPECT_EQ(PixelAt(*broken, QPoint(1, 1)), kPhotoDefault);
    EXPECT_EQ(PixelAt(*broken, QPoint(131, 79)), kPhotoDefault);

    // A header that claims a gigantic picture is not decoded at all, nor a
    // GIF whose first frame is small (or empty) on a huge logical screen,
    // which the reader would decode whole, nor an icon whose directory
    // understates the picture it holds.
    QByteArray bomb = Bmp(1, 1, 4);
    for (int at : {18, 22})
        for (int i = 0; i < 4; ++i)
            bomb[at + i] = char((30000u >> (8 * i)) & 0xff);
    const struct {
        const char* path;
        QByteArray bytes;
    } bombs[] = {{"Media/bomb.bmp", bomb},
                 {"Media/empty-frame.gif", crafted::GifEmptyFrameOverHugeScreen()},
                 {"Media/small-frame.gif", crafted::GifSmallFrameOverHugeScreen()},
                 {"Media/icon.jpg", crafted::IcoUnderstatingItsPng()}};
    for (const auto& c : bombs) {
        auto huge = b.Cell(1, c.path, c.bytes.toStdString());
        EXPECT_FALSE(FlowMedia::HoldsPicture(huge->path())) << c.path;
        EXPECT_EQ(PixelAt(*huge, QPoint(1, 1)), kPhotoDefault) << c.path;
        EXPECT_EQ(PixelAt(*huge, QPoint(66, 40)), kPhotoDefault) << c.path;
    }
    // A GIF within the limit is shown.
    auto gif = b.Cell(1, "Media/small.gif", crafted::Gif(200, 100, 200, 100).toStdString());
    EXPECT_TRUE(FlowMedia::HoldsPicture(gif->path()));
    EXPECT_EQ(PixelAt(*gif, QPoint(65, 40)), QColor(Qt::black));
}

// WhatsApp's stickers are WebP pictures, still or animated: a bubble of a
// photo message with one shows the picture in its media cell, fitted, and
// an animation its first frame.
TEST(FlowMediaCell, WebpStickerIsShownInItsBubble)
{
    Backup b;
    const QColor blue(20, 160, 240);
    // ffmpeg's colour conversion may move a channel by a unit or two.
    auto Near = [](QColor got, QColor want) {
        return std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3
               && std::abs(got.blue() - want.blue()) <= 3;
    };
    const std::string still = WebpSticker(QSize(120, 120), blue, 1);
    const std::string animated = WebpSticker(QSize(96, 96), blue, 3);
    ASSERT_FALSE(still.empty() || animated.empty()) << "ffmpeg could not make the stickers";
    b.backup.addMediaFile("Media/Chat/STK-still.webp", still);
    b.backup.addMediaFile("Media/Chat/STK-animated.webp", animated);
    for (const char* path : {"Media/Chat/STK-still.webp", "Media/Chat/STK-animated.webp"}) {
        QFlowWidget bubble;
        bubble.SetText("1", path, false);
        bubble.SetDateTime("01-02-2015 10:20:30", false);
        bubble.SetIncoming(true, true);
        bubble.grab();
        MediaWidget* cell = bubble.mediaCell();
        ASSERT_NE(cell, nullptr) << path;
        EXPECT_TRUE(FlowMedia::HoldsPicture(cell->path())) << path;
        // A square in the 132 x 80 cell: 78 x 78 from (27, 1).
        EXPECT_TRUE(Near(PixelAt(*cell, QPoint(66, 40)), blue)) << path;
        EXPECT_TRUE(Near(PixelAt(*cell, QPoint(28, 2)), blue)) << path;
        EXPECT_FALSE(Near(PixelAt(*cell, QPoint(10, 40)), blue)) << path;
        EXPECT_TRUE(Near(PixelAt(bubble, cell->geometry().center()), blue)) << path;
    }
}

TEST(FlowMediaCell, VideoStillPlayIconAndPress)
{
    const std::string clip = VideoClip(3);
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    Backup b;
    auto video = b.Cell(2, "Media/clip.mp4", clip);
    EXPECT_EQ(video->stillTime(), 1);
    // Taken at the size it is drawn: the cell less its one-pixel frame.
    EXPECT_EQ(video->thumbnail().size(), QSize(130, 78));
    EXPECT_EQ(PixelAt(*video, QPoint(66, 40)), kStrip[1]);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(video.get(), &enter);
    EXPECT_TRUE(video->pointerIn());
    EXPECT_EQ(PixelAt(*video, QPoint(66, 40)), kStrip[2]);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(video.get(), &leave);
    EXPECT_EQ(PixelAt(*video, QPoint(66, 40)), kStrip[1]);

    std::vector<QString> played;
    MediaWidget::SetVideoOpener([&](const QString& path) { played.push_back(path); });
    UrlCatcher urls;
    Send(*video, QEvent::MouseButtonPress, Qt::LeftButton);
    video->openAction()->trigger();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(FileBytes(played[0]), clip);
    EXPECT_TRUE(urls.urls.empty());

    // Right press: the menu, "Open" above "Export to"; the player is not asked.
    Send(*video, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(video->menu()->isVisible());
    ASSERT_EQ(video->menu()->actions().size(), 2);
    EXPECT_EQ(video->menu()->actions()[0]->text(), QStringLiteral("Open"));
    EXPECT_EQ(video->menu()->actions()[1]->text(), QStringLiteral("Export to"));
    video->menu()->hide();
    EXPECT_EQ(played.size(), 2u);
    MediaWidget::SetVideoOpener(nullptr);

    // A video that does not decode leaves the frame and the icon alone.
    auto broken = b.Cell(2, "Media/broken.mp4", "garbage");
    EXPECT_TRUE(broken->thumbnail().isNull());
    EXPECT_EQ(PixelAt(*broken, QPoint(66, 40)), kStrip[1]);
}

TEST(FlowMediaCell, VoiceNotePlaysToTheEndWithoutSound)
{
    const std::string note = VoiceClip(2);
    ASSERT_FALSE(note.empty());
    Backup b;
    auto voice = b.Cell(3, "Media/note.m4a", note, QSize(132, 28), true);
    voice->show();
    EXPECT_EQ(voice->timeLabel()->text(), QStringLiteral("00:02"));
    EXPECT_FALSE(voice->isPlaying());
    ASSERT_NE(voice->movieLabel()->movie(), nullptr);
    EXPECT_TRUE(voice->movieLabel()->movie()->fileName().endsWith(QStringLiteral("left.gif")));
    EXPECT_NE(voice->movieLabel()->movie()->state(), QMovie::Running);

    voice->PlayMusic();
    EXPECT_TRUE(voice->isPlaying());
    EXPECT_TRUE(voice->stopButton()->isVisible());
    EXPECT_FALSE(voice->playButton()->isVisible());
    EXPECT_TRUE(voice->movieLabel()->isVisible());
    EXPECT_EQ(voice->movieLabel()->movie()->state(), QMovie::Running);
    std::vector<QString> seen;
    ASSERT_TRUE(ServeUntil([&] {
        if (seen.empty() || seen.back() != voice->timeLabel()->text())
            seen.push_back(voice->timeLabel()->text());
        return !voice->isPlaying();
    }));
    EXPECT_EQ(seen.front(), QStringLiteral("00:02"));
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringLiteral("00:00")), seen.end());
    EXPECT_EQ(voice->timeLabel()->text(), QStringLiteral("00:02"));
    EXPECT_TRUE(voice->playButton()->isVisible());
    EXPECT_FALSE(voice->stopButton()->isVisible());
    EXPECT_FALSE(voice->movieLabel()->isVisible());
    EXPECT_NE(voice->movieLabel()->movie()->state(), QMovie::Running);

    // The stop button ends playback and lets the player go; the outgoing
    // animation is another one.
    auto out = b.Cell(3, "Media/note2.m4a", note, QSize(132, 28), false);
    out->show();
    EXPECT_TRUE(out->movieLabel()->movie()->fileName().endsWith(QStringLiteral("voice.gif")));
    Send(*out, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_TRUE(out->isPlaying());
    out->stopButton()->click();
    EXPECT_FALSE(out->isPlaying());
    EXPECT_TRUE(out->playButton()->isVisible());

    // A note that cannot be read: no time, nothing plays.
    auto broken = b.Cell(3, "Media/broken.opus", "not audio", QSize(132, 28));
    EXPECT_TRUE(broken->timeLabel()->text().isEmpty());
    broken->PlayMusic();
    EXPECT_FALSE(broken->isPlaying());
}

TEST(FlowMediaCell, OnlyCheckedPrivateCopiesReachTheDesktop)
{
    Backup b;
    const std::string png = PictureBytes(QSize(20, 10), Qt::green);
    auto photo = b.Cell(1, "Media/Chat/IMG.jpg", png);
    auto hostile = b.Cell(1, "Media/Chat/page.html", png);
    auto garbage = b.Cell(1, "Media/Chat/fake.jpg", "<html>not a picture</html>");
    // A picture of another format under a photo's name.
    QByteArray xpm;
    {
        QBuffer buffer(&xpm);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "XPM");
    }
    auto disguised = b.Cell(1, "Media/Chat/icon.jpg", xpm.toStdString());
    b.backup.close();
    const auto before = fixture::HashFolder(b.backup.folder());

    std::vector<QString> previews;
    FlowMedia::SetPreviewSink([&](const QString& path) { previews.push_back(path); });
    UrlCatcher urls;
    Send(*photo, QEvent::MouseButtonDblClick, Qt::LeftButton);
    photo->openAction()->trigger();
    ASSERT_EQ(urls.urls.size(), 2u);
    const QString folder = FlowMedia::PrivateFolder();
    for (const QUrl& url : urls.urls) {
        ASSERT_TRUE(url.isLocalFile());
        const QFileInfo copy(url.toLocalFile());
        EXPECT_EQ(copy.absolutePath(), folder);
        EXPECT_EQ(copy.suffix(), QStringLiteral("jpg"));
        EXPECT_EQ(FileBytes(copy.filePath()), png);
        EXPECT_FALSE(copy.permissions() & (QFile::ReadOther | QFile::ReadGroup));
    }
    EXPECT_NE(urls.urls[0], urls.urls[1]);
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
    EXPECT_TRUE(QFileInfo(folder).permissions() & QFile::ExeOwner);

    // A picture under another extension opens in the program's own preview.
    Send(*hostile, QEvent::MouseButtonDblClick, Qt::LeftButton);
    EXPECT_EQ(urls.urls.size(), 2u);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_FALSE(previews[0].endsWith(QStringLiteral(".html")));
    EXPECT_EQ(FileBytes(previews[0]), png);

    // A picture of a format no chat holds under a photo's name, and what
    // does not decode, open nowhere and leave no copy.
    const int copies = QDir(folder).count();
    for (MediaWidget* cell : {disguised.get(), garbage.get()}) {
        Send(*cell, QEvent::MouseButtonDblClick, Qt::LeftButton);
        cell->openAction()->trigger();
    }
    EXPECT_EQ(urls.urls.size(), 2u);
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_EQ(int(QDir(folder).count()), copies);

    EXPECT_EQ(fixture::HashFolder(b.backup.folder()), before);
    FlowMedia::SetPreviewSink(nullptr);
}

TEST(FlowMediaCell, ExportCopiesOnceIntoTheChosenFolder)
{
    Backup b;
    const std::string png = PictureBytes(QSize(20, 10), Qt::blue);
    auto photo = b.Cell(1, "Media/Chat/IMG.JPG", png);
    const std::string hex = sha1_hex("AppDomain-net.whatsapp.WhatsApp-Library/Media/Chat/IMG.JPG");
    QTemporaryDir target;
    QString start;
    int asked = 0;
    FlowMedia::SetFolderSource([&](QWidget*, const QString& title, const QString& from) {
        ++asked;
        start = from;
        EXPECT_EQ(title, QStringLiteral("Save To"));
        return target.path();
    });
    UrlCatcher urls;
    photo->exportAction()->trigger();
    const QString copy = target.path() + QLatin1Char('/') + QString::fromStdString(hex) + QStringLiteral(".JPG");
    EXPECT_EQ(FileBytes(copy), png);
    EXPECT_EQ(start, QIAnyUtil::getDialogStartPath());
    ASSERT_EQ(urls.urls.size(), 1u);
    EXPECT_EQ(urls.urls[0], QUrl::fromLocalFile(target.path()));

    // Never overwritten, nor written through a link.
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    photo->exportAction()->trigger();
    EXPECT_EQ(FileBytes(copy), "mine");
    auto voice = b.Cell(3, "Media/n.opus", "x", QSize(132, 28));
    const QString link = target.path() + QLatin1Char('/')
                         + QString::fromStdString(sha1_hex("AppDomain-net.whatsapp.WhatsApp-Library/Media/n.opus"))
                         + QStringLiteral(".opus");
    const QString elsewhere = target.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    voice->exportAction()->trigger();
    EXPECT_FALSE(QFileInfo::exists(elsewhere));

    // Cancelled: nothing copied, nothing opened.
    FlowMedia::SetFolderSource([](QWidget*, const QString&, const QString&) { return QString(); });
    const size_t opened = urls.urls.size();
    photo->exportAction()->trigger();
    EXPECT_EQ(urls.urls.size(), opened);

    // A new chat shown while the dialog is open deletes the cell: the dialog
    // belongs to the window, not to the cell, and the chosen copy is made.
    QWidget window;
    const std::string note = "voice bytes";
    auto inBubble = b.Cell(3, "Media/late.opus", note, QSize(132, 28));
    inBubble->setParent(&window);
    MediaWidget* cell = inBubble.release();
    QTemporaryDir later;
    FlowMedia::SetFolderSource([&](QWidget* parent, const QString&, const QString&) {
        EXPECT_EQ(parent, &window);
        delete cell;
        return later.path();
    });
    cell->exportAction()->trigger();
    const QString lateCopy = later.path() + QLatin1Char('/')
                             + QString::fromStdString(sha1_hex("AppDomain-net.whatsapp.WhatsApp-Library/Media/late.opus"))
                             + QStringLiteral(".opus");
    EXPECT_EQ(FileBytes(lateCopy), note);
    FlowMedia::SetFolderSource(nullptr);
}

TEST(FlowMediaCell, TwoThousandMediaBubblesHoldNoDescriptors)
{
    const std::string clip = VideoClip(1);
    const std::string note = VoiceClip(1);
    ASSERT_FALSE(clip.empty());
    ASSERT_FALSE(note.empty());
    Backup b;
    const std::string png = PictureBytes(QSize(30, 20), Qt::red);
    QFlowViewerWidget column;
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        const int kind = 1 + i % 3;
        const std::string path = "Media/m" + std::to_string(i) + (kind == 1 ? ".png" : kind == 2 ? ".mp4" : ".m4a");
        b.backup.addMediaFile(path, kind == 1 ? png : kind == 2 ? clip : note);
        column.AddItem(std::to_string(kind).c_str(), path.c_str(), "d", i % 2, false, nullptr, -1);
    }
    b.backup.close();
    const int before = OpenDescriptors();
    int placed = 0;
    for (int i = 0; i < kCount; ++i) {
        QFlowWidget* bubble = column.GetItem(i);
        bubble->grab();
        placed += bubble->mediaCell() && bubble->mediaCell()->type() == 1 + i % 3;
    }
    EXPECT_EQ(placed, kCount);
    EXPECT_LE(OpenDescriptors(), before + 8);

    // A playing note holds its player until it stops.
    MediaWidget* cell = column.GetItem(2)->mediaCell();
    cell->PlayMusic();
    EXPECT_TRUE(cell->isPlaying());
    cell->PlayFinished();
    EXPECT_LE(OpenDescriptors(), before + 8);
}
