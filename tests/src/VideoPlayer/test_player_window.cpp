// The player window's states, timers, seeks, volume and sizing against the
// scripted fake of the media layer (offscreen).
#include "platform/media/MediaFake.h"
#include "src/VideoPlayer/QVideoPlayerWidget.h"
#include "src/common/QIAnyUtil.h"
#include "tests/src/common/SkinTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace skintest;

namespace {

class TestPlayer : public QVideoPlayerWidget {
public:
    TestPlayer() : QVideoPlayerWidget(nullptr) {}
};

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshResourceFolder();
        FakeMedia_Reset();
        w = std::make_unique<TestPlayer>();
    }
    void TearDown() override { w.reset(); }
    // Plays a file through the window and clears the call log.
    void playing()
    {
        w->PlayVideoFile("/clips/a.mp4");
        ASSERT_EQ(w->state(), 1);
        FakeMedia().calls.clear();
    }
    bool timeTimerOn() const { return w->timeTimer()->isActive() && w->timeTimer()->interval() == 500; }
    bool screenTimerOn() const { return w->screenTimer()->isActive() && w->screenTimer()->interval() == 50; }

    std::unique_ptr<TestPlayer> w;
};

TEST_F(PlayerWindow, StartsIdleWithOnePlayerAtHalfVolume)
{
    EXPECT_EQ(w->state(), 0);
    EXPECT_TRUE(FakeMedia_Called("Create 27"));
    EXPECT_TRUE(FakeMedia_Called("Volume 50"));
    EXPECT_EQ(w->m_playBtnWidget->m_volumeSlider->position(), w->m_playBtnWidget->m_volumeSlider->width() / 2);
    EXPECT_TRUE(w->m_btnNormal->isHidden());
    EXPECT_FALSE(timeTimerOn());
    EXPECT_FALSE(screenTimerOn());
    EXPECT_EQ(w->size(), QSize(604, 414));
}

TEST_F(PlayerWindow, OpenAndPlay)
{
    w->PlayVideoFile(QString::fromUtf8("/clips/v\xc3\xad" "deo.mp4"));
    const std::vector<std::string> expected = {"Stop", "Open /clips/v\xc3\xad" "deo.mp4", "FrameHandle", "CropBorder 1",
                                               "Play", "Volume 50"};
    std::vector<std::string> calls;
    for (const auto& c : FakeMedia().calls)
        if (c != "Create 27" && (calls.size() || c != "Volume 50"))
            calls.push_back(c);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(w->state(), 1);
    EXPECT_TRUE(timeTimerOn());
    EXPECT_FALSE(screenTimerOn());
    EXPECT_FALSE(w->m_videoWidget->isHidden());
    EXPECT_FALSE(w->m_playBtnWidget->m_btnPause->isHidden());

    // A completed file needs no stop before the next.
    FakeMedia().completed = 1;
    FakeMedia().calls.clear();
    w->PlayVideoFile("/clips/b.mp4");
    EXPECT_FALSE(FakeMedia_Called("Stop"));
}

TEST_F(PlayerWindow, FailedOpenOrPlay)
{
    playing();
    FakeMedia().openResult = 0;
    w->PlayVideoFile("/clips/bad.mp4");
    EXPECT_EQ(w->state(), 4);
    EXPECT_FALSE(timeTimerOn());
    EXPECT_FALSE(screenTimerOn());
    EXPECT_TRUE(w->m_videoWidget->isHidden());
    EXPECT_FALSE(w->m_playBtnWidget->m_btnFullScreen->isEnabled());
    EXPECT_TRUE(w->m_playBtnWidget->m_timeLabel->isHidden());
    EXPECT_EQ(w->m_playBtnWidget->m_videoProSlider->position(), 0);
    EXPECT_FALSE(FakeMedia_Called("Play"));
    // The window says so instead of staying black, until a file opens.
    EXPECT_FALSE(w->m_labNotPlayable->isHidden());
    EXPECT_EQ(w->m_labNotPlayable->text(), QStringLiteral("This video cannot be played."));

    // A failed play leaves the timers as they were: off after the failed
    // open, the time poll still on while the last file played, the screen
    // timer still on while it was paused.
    FakeMedia().openResult = 1;
    const auto failedPlay = [&](bool timeOn, bool screenOn) {
        FakeMedia().playResult = 0;
        w->PlayVideoFile("/clips/b.mp4");
        FakeMedia().playResult = 1;
        EXPECT_EQ(w->state(), 5);
        EXPECT_EQ(timeTimerOn(), timeOn);
        EXPECT_EQ(screenTimerOn(), screenOn);
        EXPECT_TRUE(w->m_labNotPlayable->isHidden());
        // Not playing: the bar offers play.
        EXPECT_FALSE(w->m_playBtnWidget->m_btnPlay->isHidden());
        EXPECT_TRUE(w->m_playBtnWidget->m_btnPause->isHidden());
    };
    failedPlay(false, false);
    playing();
    failedPlay(true, false);
    playing();
    w->OnBtnPause();
    failedPlay(false, true);
    // A click on the picture that fails to play does the same.
    FakeMedia().playResult = 0;
    w->VideoWidgetPress();
    EXPECT_EQ(w->state(), 5);
    EXPECT_TRUE(screenTimerOn());
}

TEST_F(PlayerWindow, PauseAndPlayFromTheBarAndThePicture)
{
    playing();
    w->OnBtnPause();
    EXPECT_EQ(w->state(), 2);
    EXPECT_TRUE(screenTimerOn());
    EXPECT_FALSE(timeTimerOn());
    // While paused the picture is delivered again.
    w->UpdataScreen();
    EXPECT_TRUE(FakeMedia_Called("ShowFrame"));

    FakeMedia().playResult = 0;
    w->OnBtnPlay();
    EXPECT_EQ(w->state(), 5);
    EXPECT_TRUE(screenTimerOn());
    FakeMedia().playResult = 1;
    w->OnBtnPlay();
    EXPECT_EQ(w->state(), 1);
    EXPECT_TRUE(timeTimerOn());
    EXPECT_FALSE(screenTimerOn());

    FakeMedia().pauseResult = 0;
    w->OnBtnPause();
    EXPECT_EQ(w->state(), 1);
    FakeMedia().pauseResult = 1;

    // The bar's buttons turn before the player answers; a refusal turns
    // them back to what is true.
    const struct {
        const char* what;
        bool clickPlay;  // else pause
        int playResult, pauseResult;
        int state;
        bool pauseShown;
    } clicks[] = {{"a pause refused", false, 1, 0, 1, true},
                  {"a pause", false, 1, 1, 2, false},
                  {"a play refused", true, 0, 1, 5, false},
                  {"a play", true, 1, 1, 1, true}};
    QVideoPlayerBtnWidget* controls = w->m_playBtnWidget;
    for (const auto& c : clicks) {
        FakeMedia().playResult = c.playResult;
        FakeMedia().pauseResult = c.pauseResult;
        QImageButton* button = c.clickPlay ? controls->m_btnPlay : controls->m_btnPause;
        ASSERT_FALSE(button->isHidden()) << c.what;
        button->click();
        EXPECT_EQ(w->state(), c.state) << c.what;
        EXPECT_EQ(controls->m_btnPause->isHidden(), !c.pauseShown) << c.what;
        EXPECT_EQ(controls->m_btnPlay->isHidden(), c.pauseShown) << c.what;
    }
    FakeMedia().playResult = FakeMedia().pauseResult = 1;

    // A click on the picture toggles; a press and release apart, or a click
    // in the bar's zone, does nothing.
    w->show();
    const QPoint picture(50, 50);
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, picture);
    EXPECT_EQ(w->state(), 2);
    EXPECT_FALSE(w->m_playBtnWidget->m_btnPlay->isHidden());
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, picture);
    EXPECT_EQ(w->state(), 1);
    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, picture);
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, picture + QPoint(10, 0));
    EXPECT_EQ(w->state(), 1);
    const QPoint bar(50, w->height() - 5);
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, bar);
    EXPECT_EQ(w->state(), 1);

    // Play on a completed file stops it first, so it starts again.
    FakeMedia().completed = 1;
    FakeMedia().calls.clear();
    w->OnBtnPlay();
    ASSERT_EQ(FakeMedia().calls.size(), 2u);
    EXPECT_EQ(FakeMedia().calls[0], "Stop");
    EXPECT_EQ(FakeMedia().calls[1], "Play");
}

struct SeekCase {
    const char* name;
    int state;  // 1 playing, 2 paused, 3 completed, 4 stopped
    uint64_t duration, playTime;
    int button;  // 0 back, 1 fast, 2 slider
    double fraction;
    const char* seek;  // nullptr: no seek
};

class PlayerSeek : public PlayerWindow, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(PlayerSeek, SeeksAsTheButtonsAndSliderAsk)
{
    const SeekCase& c = GetParam();
    FakeMedia().duration = c.duration;
    playing();
    if (c.state == 2)
        w->OnBtnPause();
    if (c.state == 3) {
        FakeMedia().completed = 1;
        w->UpdateTime();
    }
    if (c.state == 4)
        w->SlotOnBtnClose();
    ASSERT_EQ(w->state(), c.state);
    FakeMedia().playTime = c.playTime;
    FakeMedia().calls.clear();
    if (c.button == 0)
        w->OnBtnBack();
    else if (c.button == 1)
        w->OnBtnFast();
    else
        w->ProgressValueChange(c.fraction);
    std::vector<std::string> seeks;
    for (const auto& call : FakeMedia().calls)
        if (call.rfind("Seek", 0) == 0)
            seeks.push_back(call);
    if (c.seek) {
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0], c.seek);
    } else {
        EXPECT_TRUE(seeks.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSeek,
    ::testing::Values(
        SeekCase{"BackAtFive", 1, 60000000, 5000000, 0, 0, "Seek 0"},
        SeekCase{"BackJustPastFive", 2, 60000000, 5000001, 0, 0, "Seek 1"},
        SeekCase{"BackEarly", 1, 60000000, 2000000, 0, 0, "Seek 0"},
        SeekCase{"FastMiddle", 1, 60000000, 20000000, 1, 0, "Seek 25000000"},
        SeekCase{"FastNearEnd", 1, 60000000, 57000000, 1, 0, "Seek 59000000"},
        SeekCase{"FastShortClip", 1, 500000, 100000, 1, 0, nullptr},
        SeekCase{"BackWhenCompleted", 3, 60000000, 30000000, 0, 0, nullptr},
        SeekCase{"FastWhenStopped", 4, 60000000, 30000000, 1, 0, nullptr},
        SeekCase{"SliderHalf", 1, 60000000, 0, 2, 0.5, "Seek 30000000"},
        SeekCase{"SliderWhenCompleted", 3, 60000000, 0, 2, 0.25, "Seek 15000000"},
        SeekCase{"SliderNaN", 1, 60000000, 0, 2, NAN, nullptr},
        SeekCase{"SliderZeroDuration", 1, 0, 0, 2, 0.5, "Seek 0"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PlayerWindow, TimeLabelAndProgress)
{
    EXPECT_EQ(QVideoPlayerWidget::TimeText(65000, 200000), QStringLiteral("01:05 / 03:20"));
    EXPECT_EQ(QVideoPlayerWidget::TimeText(7000, 45 * 60000), QStringLiteral("00:07 / 45:00"));
    EXPECT_EQ(QVideoPlayerWidget::TimeText(7000, 62 * 60000), QStringLiteral("00:00:07 / 01:02:00"));
    EXPECT_EQ(QVideoPlayerWidget::TimeText(7000, 0), QString());

    FakeMedia().duration = 62 * 60000000ull;
    playing();
    QLabel* label = w->m_playBtnWidget->m_timeLabel;
    label->setText("untouched");
    FakeMedia().playTime = 999;  // below 1 ms
    w->UpdateTime();
    EXPECT_EQ(label->text(), QStringLiteral("untouched"));
    FakeMedia().playTime = 31 * 60000000ull;
    w->UpdateTime();
    EXPECT_EQ(label->text(), QStringLiteral("00:31:00 / 01:02:00"));
    EXPECT_FALSE(label->isHidden());
    qSliderCtrl* progress = w->m_playBtnWidget->m_videoProSlider;
    EXPECT_EQ(progress->position(), progress->width() / 2);

    // A file that reports no duration shows no progress and no time.
    FakeMedia().duration = 0;
    FakeMedia().playTime = 5000000;
    w->UpdateTime();
    EXPECT_EQ(progress->position(), 0);
    EXPECT_EQ(label->text(), QString());
}

TEST_F(PlayerWindow, EndOfFileHidesTheWindow)
{
    playing();
    w->show();
    FakeMedia().completed = 1;
    w->UpdateTime();
    EXPECT_EQ(w->state(), 3);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(timeTimerOn());
    EXPECT_FALSE(screenTimerOn());
    EXPECT_TRUE(w->m_videoWidget->isHidden());
    EXPECT_FALSE(w->m_playBtnWidget->m_btnFullScreen->isEnabled());
    // The screen timer does nothing once completed.
    w->UpdataScreen();
    EXPECT_FALSE(FakeMedia_Called("ShowFrame"));
}

TEST_F(PlayerWindow, VolumeAndMute)
{
    playing();
    w->OnBtnVolume(true);
    EXPECT_TRUE(FakeMedia_Called("Volume 0"));
    EXPECT_EQ(w->m_playBtnWidget->m_volumeSlider->position(), 0);
    // The bar shows mute once its button was clicked; a change meanwhile is
    // kept and applied on unmute.
    w->m_playBtnWidget->OnBtnMute();
    FakeMedia().calls.clear();
    w->VolumeValueChange(0.3);
    EXPECT_EQ(w->volume(), 30);
    EXPECT_TRUE(FakeMedia().calls.empty());
    w->m_playBtnWidget->OnBtnMute();
    EXPECT_TRUE(FakeMedia_Called("Volume 30"));
    EXPECT_FALSE(w->isMute());
    // Without mute a change applies at once.
    FakeMedia().calls.clear();
    w->VolumeValueChange(0.8);
    EXPECT_TRUE(FakeMedia_Called("Volume 80"));
}

TEST_F(PlayerWindow, CloseStopsAndClosesTheFile)
{
    playing();
    w->show();
    FakeMedia().stopResult = 0;
    w->SlotOnBtnClose();
    EXPECT_EQ(w->state(), 1);
    EXPECT_FALSE(FakeMedia_Called("Close"));
    FakeMedia().stopResult = 1;
    w->close();  // the window's own close runs the same steps
    EXPECT_EQ(w->state(), 4);
    EXPECT_TRUE(FakeMedia_Called("Close"));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(timeTimerOn());
    // Nothing open: close does nothing.
    FakeMedia().hasVideo = FakeMedia().hasAudio = 0;
    FakeMedia().calls.clear();
    w->SlotOnBtnClose();
    EXPECT_TRUE(FakeMedia().calls.empty());
}

TEST_F(PlayerWindow, WindowSizedToTheVideoAndFullScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const int DW = screen->virtualGeometry().width(), AH = screen->availableGeometry().height();
    // A clip smaller than the form gets the form's size, with the picture
    // fitted and centred in the area above the bar.
    const struct {
        QSize video;
        QRect picture;  // in the video area; empty: not checked
    } sizes[] = {{QSize(96, 72), QRect(68, 0, 465, 349)},
                 {QSize(40, 300), QRect(278, 0, 46, 349)},
                 {QSize(320, 180), QRect()},
                 {QSize(1920, 1080), QRect()}};
    for (const auto& c : sizes) {
        FakeMedia().width = c.video.width();
        FakeMedia().height = c.video.height();
        w->PlayVideoFile("/clips/a.mp4");
        const int W = std::max(std::min(c.video.width() + 2, DW - 304), 604);
        const int H = std::max(std::min(c.video.height() + 100, AH - 200), 414);
        EXPECT_EQ(w->geometry(), QRect((DW - W) / 2, (AH - H) / 2, W, H)) << c.video.width();
        const QRect area = w->m_videoWidget->geometry();
        EXPECT_EQ(area, QRect(0, 0, W - 2, H - w->m_playBtnWidget->height()));
        if (!c.picture.isEmpty()) {
            EXPECT_EQ(w->m_videoWidget->getVideoRect(), c.picture) << c.video.width();
        }
    }
    w->show();
    QCoreApplication::processEvents();
    // The screen buttons show the state the window is in.
    EXPECT_FALSE(w->m_playBtnWidget->m_btnFullScreen->isHidden());
    EXPECT_TRUE(w->m_playBtnWidget->m_btnNormalScreen->isHidden());
    QTest::mouseClick(w->m_playBtnWidget->m_btnFullScreen, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->m_videoWidget->isFullScreen());
    EXPECT_TRUE(w->m_playBtnWidget->isHidden());
    EXPECT_TRUE(w->m_playBtnWidget->m_btnFullScreen->isHidden());
    EXPECT_FALSE(w->m_playBtnWidget->m_btnNormalScreen->isHidden());
    w->OnBtnFullScreen();
    QTest::qWait(20);
    EXPECT_FALSE(w->m_videoWidget->isFullScreen());
    EXPECT_FALSE(w->m_playBtnWidget->isHidden());
    EXPECT_FALSE(w->m_playBtnWidget->m_btnFullScreen->isHidden());

    // A window of exactly the desktop's size hides the bar; any other shows it.
    const QSize desktop = screen->virtualGeometry().size();
    w->resize(desktop);
    EXPECT_TRUE(w->m_playBtnWidget->isHidden());
    w->resize(desktop - QSize(10, 10));
    EXPECT_FALSE(w->m_playBtnWidget->isHidden());

    // A file without pictures: no video area, no full screen.
    FakeMedia().hasVideo = 0;
    w->PlayVideoFile("/clips/voice.m4a");
    EXPECT_TRUE(w->m_videoWidget->isHidden());
    EXPECT_FALSE(w->m_playBtnWidget->m_btnFullScreen->isEnabled());
    w->OnBtnFullScreen();
    EXPECT_FALSE(w->m_videoWidget->isFullScreen());
}

TEST_F(PlayerWindow, TitleButtons)
{
    playing();
    const QRect normal = w->geometry();
    w->SlotOnBtnMax();
    EXPECT_TRUE(w->m_btnMax->isHidden());
    EXPECT_FALSE(w->m_btnNormal->isHidden());
    w->SlotOnBtnNormal();
    EXPECT_EQ(w->geometry(), normal);
    EXPECT_FALSE(w->m_btnMax->isHidden());
}

// The window as the program draws it, with the pictures the build makes,
// clicked through its own window as a user clicks it: the click goes to
// whichever widget lies on top at the point.
class PlayerWindowDrawn : public ::testing::Test {
protected:
    void SetUp() override
    {
        QIAnyUtil::getResourcePath();
        QIAnyUtil::s_resourcePath = QStringLiteral(RR_BUILD_RESOURCES);
        FakeMedia_Reset();
        w = std::make_unique<TestPlayer>();
        w->PlayVideoFile("/clips/a.mp4");
        ASSERT_EQ(w->state(), 1);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override { w.reset(); }

    // A left click at `at` in `widget`'s coordinates, sent to the window.
    void clickAt(QWidget* widget, QPoint at)
    {
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(w.get(), at));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TestPlayer> w;
};

TEST_F(PlayerWindowDrawn, FullScreenButtonAndVolumeSliderEachTakeTheirClicks)
{
    QVideoPlayerBtnWidget* bar = w->m_playBtnWidget;
    const struct {
        int width;
        int quarters;  // where along the volume slider's track the click goes
    } cases[] = {{604, 1}, {777, 3}, {1000, 1}, {1280, 3}};
    for (const auto& c : cases) {
        const int width = c.width;
        SCOPED_TRACE(width);
        w->resize(width, 414);
        QTest::qWait(20);
        w->repaint();  // the bar lays its children out when it paints
        const int W = bar->width();
        ASSERT_EQ(bar->m_btnFullScreen->pos(), QPoint(W - 38, 30));
        ASSERT_FALSE(bar->m_btnFullScreen->isHidden());

        FakeMedia().calls.clear();
        clickAt(bar->m_btnFullScreen, bar->m_btnFullScreen->rect().center());
        EXPECT_TRUE(w->m_videoWidget->isFullScreen());
        for (const std::string& call : FakeMedia().calls)
            EXPECT_NE(call.rfind("Volume", 0), 0u) << call;
        if (w->m_videoWidget->isFullScreen())
            w->OnBtnFullScreen();
        QTest::qWait(20);
        ASSERT_FALSE(w->m_videoWidget->isFullScreen());
        w->repaint();

        // A quarter or three quarters of the way along the slider's track,
        // away from its handle, which the last click left at the other.
        qSliderCtrl* slider = bar->m_volumeSlider;
        const int half = slider->handle()->width() / 2;
        const int along = (slider->width() - 2 * half) * c.quarters / 4;
        clickAt(slider, QPoint(half + along, slider->height() / 2));
        const int volume = int(slider->fractionOf(along) * 100);
        EXPECT_NEAR(volume, c.quarters * 25, 5);
        EXPECT_EQ(w->volume(), volume);
        EXPECT_TRUE(FakeMedia_Called("Volume " + std::to_string(volume)));
        EXPECT_FALSE(w->m_videoWidget->isFullScreen());
    }
}

// The one window releases its player when the application quits.
TEST(PlayerWindowQuit, ReleasesThePlayerAtQuit)
{
    FakeMedia_Reset();
    const int before = FakeMedia().players;
    QVideoPlayerWidget* w = QVideoPlayerWidget::GetPlayer();
    EXPECT_EQ(QVideoPlayerWidget::GetPlayer(), w);
    EXPECT_EQ(FakeMedia().players, before + 1);
    // It never holds the program open once the main window has closed.
    EXPECT_FALSE(w->testAttribute(Qt::WA_QuitOnClose));
    w->PlayVideoFile("/clips/a.mp4");
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_TRUE(FakeMedia_Called("Release"));
    EXPECT_EQ(FakeMedia().players, before);
    EXPECT_FALSE(w->timeTimer()->isActive());
    // Later calls find no player and do nothing.
    FakeMedia().calls.clear();
    w->PlayVideoFile("/clips/a.mp4");
    w->OnBtnPlay();
    w->UpdateTime();
    EXPECT_TRUE(FakeMedia().calls.empty());
}

}  // namespace
