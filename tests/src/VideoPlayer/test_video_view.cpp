// The OpenGL frame view (through grabFramebuffer, under xvfb-run with Mesa),
// the video area's fit, and a real clip played through the player window.
#include "platform/media/MediaPlayer.h"
#include "src/VideoPlayer/PlayMediaWidget.h"
#include "src/VideoPlayer/QOpenGLVideoView.h"
#include "src/VideoPlayer/QVideoPlayerWidget.h"
#include "src/VideoPlayer/QVideoShowWidget.h"
#include "tests/platform/media/MediaFixture.h"
#include "tests/src/common/SkinTestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(VideoView, Powceil)
{
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {128, 128}, {129, 256}, {360, 512}, {640, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(powceil(c.first), c.second) << c.first;
}

// A BGRA frame: top-left red, top-right green, bottom-left white, bottom-right
// blue-free grey; the padding past the width is pure blue, which must never show.
std::vector<unsigned char> quadrants(int w, int h, int stride)
{
    std::vector<unsigned char> f(size_t(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride / 4; ++x) {
            unsigned char* p = &f[size_t(y) * stride + size_t(x) * 4];
            QColor c = Qt::blue;
            if (x < w)
                c = y < h / 2 ? (x < w / 2 ? QColor(Qt::red) : QColor(Qt::green))
                              : (x < w / 2 ? QColor(Qt::white) : QColor(128, 128, 0));
            p[0] = uchar(c.blue());
            p[1] = uchar(c.green());
            p[2] = uchar(c.red());
            p[3] = 255;
        }
    return f;
}

class View : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<QOpenGLVideoView>();
        view->resize(320, 240);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Hands a frame over and draws it.
    QImage draw(const std::vector<unsigned char>& f, int w, int h, int stride)
    {
        EXPECT_TRUE(view->showImage(f.empty() ? nullptr : f.data(), unsigned(w), unsigned(h), unsigned(stride)));
        QCoreApplication::processEvents();
        return view->grabFramebuffer();
    }
    static bool near(QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
            && std::abs(a.blue() - b.blue()) < 40;
    }
    std::unique_ptr<QOpenGLVideoView> view;
};

TEST_F(View, DrawsTheFrameUprightWithoutItsPadding)
{
    const int w = 100, h = 50, stride = 4 * 160;
    const QImage img = draw(quadrants(w, h, stride), w, h, stride);
    ASSERT_FALSE(img.isNull());
    const int W = img.width(), H = img.height();
    EXPECT_TRUE(near(img.pixelColor(W / 4, H / 4), Qt::red));
    EXPECT_TRUE(near(img.pixelColor(3 * W / 4, H / 4), Qt::green));
    EXPECT_TRUE(near(img.pixelColor(W / 4, 3 * H / 4), Qt::white));
    EXPECT_TRUE(near(img.pixelColor(3 * W / 4, 3 * H / 4), QColor(128, 128, 0)));
    int blue = 0;
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < W; x += 3)
            blue += img.pixelColor(x, y).blue() > 150 && img.pixelColor(x, y).red() < 100;
    EXPECT_EQ(blue, 0);
    EXPECT_EQ(view->textureWidth(), 256);
    EXPECT_EQ(view->textureHeight(), 128);

    // A frame without data leaves the view black.
    const QImage black = draw({}, 0, 0, 0);
    EXPECT_EQ(black.pixelColor(W / 4, H / 4), QColor(Qt::black));
    EXPECT_EQ(view->imageWidth(), 0);
}

TEST_F(View, TextureSizesAndRebuilds)
{
    struct Case {
        int w, h, stride;
        int texW, texH;
        float ws, hs;
        int builds;  // total so far
    } cases[] = {
        {640, 360, 2560, 1024, 512, 0.625f, 0.703125f, 1},
        {640, 360, 2560, 1024, 512, 0.625f, 0.703125f, 1},   // same size: no new storage
        {640, 360, 4200, 2048, 512, 0.3125f, 0.703125f, 2},  // stride beyond the texture
        {1280, 720, 5376, 2048, 1024, 0.625f, 0.703125f, 3},
        {100, 50, 400, 128, 128, 100.f / 128, 50.f / 128, 4},
    };
    for (const Case& c : cases) {
        draw(std::vector<unsigned char>(size_t(c.stride) * c.h, 0x40), c.w, c.h, c.stride);
        EXPECT_EQ(view->textureWidth(), c.texW) << c.w;
        EXPECT_EQ(view->textureHeight(), c.texH) << c.w;
        EXPECT_FLOAT_EQ(view->widthScale(), c.ws) << c.w;
        EXPECT_FLOAT_EQ(view->heightScale(), c.hs) << c.w;
        EXPECT_EQ(view->textureBuilds(), c.builds) << c.w;
    }
    // After a blank frame the next one makes the texture anew.
    draw({}, 0, 0, 0);
    draw(std::vector<unsigned char>(400 * 50, 0x40), 100, 50, 400);
    EXPECT_EQ(view->textureBuilds(), 5);
    // Frames that lie about their size are refused.
    std::vector<unsigned char> small(16);
    EXPECT_FALSE(view->showImage(small.data(), 10, 10, 8));
    EXPECT_FALSE(view->showImage(small.data(), 0, 10, 40));
    EXPECT_FALSE(view->showImage(small.data(), 20000, 1, 80000));
}

TEST_F(View, KeepsOnlyTheLatestFrameWhileBusy)
{
    const int w = 64, h = 64, stride = 256;
    // Frames from another thread while the GUI thread does not run.
    std::thread producer([&] {
        for (int i = 0; i < 50; ++i) {
            auto f = quadrants(w, h, stride);
            if (i == 49)
                std::fill(f.begin(), f.end(), 0xFF);  // the last one is white
            view->showImage(f.data(), w, h, stride);
        }
    });
    producer.join();
    EXPECT_EQ(view->framesReplaced(), 49);
    QCoreApplication::processEvents();
    const QImage img = view->grabFramebuffer();
    EXPECT_EQ(img.pixelColor(img.width() / 4, img.height() / 4), QColor(Qt::white));
}

struct FitCase {
    QSize area, video;
    QRect placed;
};

TEST(VideoArea, FitsThePictureKeepingItsRatio)
{
    const FitCase cases[] = {
        {{640, 395}, {640, 360}, {0, 17, 640, 360}},
        {{551, 316}, {640, 360}, {0, 3, 551, 309}},
        {{551, 316}, {360, 640}, {187, 0, 177, 316}},
        {{1280, 720}, {1920, 1080}, {0, 0, 1280, 720}},
        {{1440, 900}, {1280, 720}, {0, 45, 1440, 810}},
    };
    for (const FitCase& c : cases) {
        PlayMediaWidget area;
        area.resize(c.area);
        area.setVideoSize(c.video.width(), c.video.height());
        EXPECT_EQ(area.getVideoRect(), c.placed) << c.area.width() << "x" << c.area.height();
    }
    PlayMediaWidget area;
    EXPECT_EQ(area.getVideoRect(), QRect(180, 130, 120, 80));
    area.setVideoSize(0, 480);
    EXPECT_EQ(area.getVideoRect(), QRect(180, 130, 120, 80));
    // The full-screen flag refits with the last size.
    area.resize(640, 395);
    area.setVideoSize(640, 360);
    area.resize(551, 316);
    area.showFullScreen();
    EXPECT_TRUE(area.isFullScreen());
    EXPECT_EQ(area.getVideoRect(), QRect(0, 3, 551, 309));
    area.showNormal();
    EXPECT_FALSE(area.isFullScreen());
}

class RealPlayer : public QVideoPlayerWidget {
public:
    RealPlayer() : QVideoPlayerWidget(nullptr) {}
};

// A real clip through the real layer: frames reach the view, the poll sees
// the end and the window hides; a truncated file or a picture beyond the
// layer's limits leaves it stopped.
TEST(PlayerWithClips, PlaysToTheEndAndRefusesWhatItCannotShow)
{
    skintest::freshResourceFolder();
    auto& clips = mediafixture::Clips::get();
    ASSERT_TRUE(clips.ok);
    RealPlayer w;
    w.PlayVideoFile(clips.unicode);
    ASSERT_EQ(w.state(), 1);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QOpenGLVideoView* view = w.m_videoWidget->m_mediaWidget->view();
    QTest::qWait(600);
    EXPECT_EQ(view->imageWidth(), 320);
    const QImage img = view->grabFramebuffer();
    int lit = 0;
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
            lit += qGray(img.pixel(x, y)) > 40;
    EXPECT_GT(lit, 50);
    EXPECT_FALSE(w.m_playBtnWidget->m_timeLabel->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.state() == 3; }, 5000));
    EXPECT_FALSE(w.isVisible());

    w.PlayVideoFile(clips.truncated);
    EXPECT_EQ(w.state(), 4);
    EXPECT_TRUE(w.m_videoWidget->isHidden());
    w.OnBtnPlay();
    EXPECT_EQ(w.state(), 5);

    // A clip within the side limit but beyond the pixel limit is refused
    // as well, with the notice that it cannot be played.
    const QString wide = clips.dir.path() + "/beyond-the-pixel-limit.avi";
    ASSERT_TRUE(mediafixture::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=8192x2048:rate=5", "-frames:v", "1",
                                      "-c:v", "mjpeg", "-pix_fmt", "yuvj444p", wide}));
    w.PlayVideoFile(wide);
    EXPECT_EQ(w.state(), 4);
    EXPECT_TRUE(w.m_videoWidget->isHidden());
    EXPECT_FALSE(w.m_labNotPlayable->isHidden());

    // Voice notes open in the window too, without a video area.
    w.PlayVideoFile(clips.opus);
    EXPECT_EQ(w.state(), 1);
    EXPECT_TRUE(w.m_videoWidget->isHidden());
    w.SlotOnBtnClose();
    EXPECT_EQ(w.state(), 4);
}

}  // namespace
