// The picture slider's value mapping and the control bar's buttons, signals
// and layout (offscreen).
#include "src/VideoPlayer/QVideoPlayerBtnWidget.h"
#include "src/VideoPlayer/qSliderCtrl.h"
#include "tests/src/common/SkinTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace skintest;

namespace {

// SetValue is the program's way in, the other three are the user's: Press hits the slider itself,
// Drag presses the slider and then moves, and HandleDrag goes through the separate handle widget.
// In the table only the user's acts are expected to emit a signal; SetValue stays silent.
enum class Act { SetValue, Press, Drag, HandleDrag };

// One row of the table. SetValue reads `arg` on the slider's default range, where 50 is half; the
// other acts read it as a pointer x in slider pixels, which may lie outside the slider. `emitted`
// is a fraction from 0 to 1 instead.
struct SliderCase {
    const char* name;
    int trackWidth;
    int handleWidth;  // 0: no handle
    Act act;
    double arg;
    int position;
    double emitted;   // NAN: nothing emitted
    int handleX;      // -1: not checked
};

class SliderTable : public ::testing::TestWithParam<SliderCase> {};

// Builds a new slider per row, performs the one act, then compares position, signal and handle.
// With a handle the travel is the track less the handle, 80 - 12 = 68: a press at 40 puts the
// handle's left edge at 40 - 6 = 34 and emits 34 / 68 = 0.5. SetValue 50 on the same track expects
// position 40, half of the full 80, while the handle still stands at 34.
TEST_P(SliderTable, MapsValuesAndPointer)
{
    const SliderCase& c = GetParam();
    QWidget host;
    host.resize(500, 50);
    qSliderCtrl slider(&host);
    // Kept away from the host's origin, so that slider and host coordinates differ and a mix-up of
    // the two changes the result.
    slider.move(20, 10);
    slider.setBottomImage(c.trackWidth > 0 ? flatPicture(QStringLiteral("track%1.png").arg(c.trackWidth),
                                                         QSize(c.trackWidth, 8), Qt::gray)
                                           : missingPicture());
    slider.setTopImage(flatPicture("fill.png", QSize(10, 8), Qt::blue));
    if (c.handleWidth > 0)
        slider.setBtnImage(stripPicture(QStringLiteral("handle%1.png").arg(c.handleWidth), QSize(c.handleWidth, 12)));
    host.show();
    // Attached after the pictures are set, so that only signals caused by the act are counted.
    QSignalSpy spy(&slider, &qSliderCtrl::sendProgressValue);
    const int y = 5;
    switch (c.act) {
    case Act::SetValue:
        slider.setValue(float(c.arg));
        break;
    case Act::Press:
        sendMouse(slider, QEvent::MouseButtonPress, QPoint(int(c.arg), y));
        break;
    case Act::Drag:
        // This press emits a signal of its own, as the ProgressPress row shows, so the spy is
        // cleared before the move.
        sendMouse(slider, QEvent::MouseButtonPress, QPoint(slider.width() / 2, y));
        spy.clear();
        // The pointer may leave the slider during a drag: x 400 on the 300-pixel track has to stop
        // at 300 and emit 1.0, and x -20 has to stop at 0.
        sendMoveToGlobal(slider, slider.mapToGlobal(QPoint(int(c.arg), y)));
        break;
    case Act::HandleDrag: {
        // Grab the handle at its left edge, then move the pointer.
        QSliderCtrlBtn* h = slider.handle();
        ASSERT_NE(h, nullptr);
        // The spy is not cleared after this press. Rows that expect a signal allow exactly one, so
        // grabbing the handle must stay silent and only the move may emit.
        sendMouse(*h, QEvent::MouseButtonPress, QPoint(0, 5));
        sendMoveToGlobal(*h, slider.mapToGlobal(QPoint(int(c.arg), y)));
        break;
    }
    }
    EXPECT_EQ(slider.position(), c.position);
    // NAN is unequal even to itself, so this marker can only be recognised with isnan.
    if (std::isnan(c.emitted)) {
        EXPECT_EQ(spy.count(), 0);
    } else {
        // Stops the row when the signal is missing, because reading entry 0 of an empty spy is out
        // of range.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), c.emitted);
    }
    if (c.handleX >= 0) {
        EXPECT_EQ(slider.handle()->x(), c.handleX);
    }
}

// With a 12-pixel handle, presses less than 6 pixels from an end, such as 3 or 77 of 80, are
// ignored rather than clamped, while dragging the handle does reach both ends. When track and
// handle are both 12 wide the travel is 12 - 12 = 0, so there is no fraction to emit. The row
// names become test names and must be unique, without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderTable,
    ::testing::Values(
        // The progress slider: 300 wide, no handle.
        SliderCase{"ProgressHalf", 300, 0, Act::SetValue, 50, 150, NAN, -1},
        SliderCase{"ProgressAbove", 300, 0, Act::SetValue, 150, 300, NAN, -1},
        SliderCase{"ProgressBelow", 300, 0, Act::SetValue, -5, 0, NAN, -1},
        SliderCase{"ProgressPress", 300, 0, Act::Press, 75, 75, 0.25, -1},
        SliderCase{"ProgressDragPast", 300, 0, Act::Drag, 400, 300, 1.0, -1},
        SliderCase{"ProgressDragBefore", 300, 0, Act::Drag, -20, 0, 0.0, -1},
        // The volume slider: 80 wide, a 12-pixel handle.
        SliderCase{"VolumeHalf", 80, 12, Act::SetValue, 50, 40, NAN, 34},
        SliderCase{"VolumePressNearStart", 80, 12, Act::Press, 3, 0, NAN, 0},
        SliderCase{"VolumePressNearEnd", 80, 12, Act::Press, 77, 0, NAN, 0},
        SliderCase{"VolumePressMiddle", 80, 12, Act::Press, 40, 34, 0.5, 34},
        SliderCase{"VolumeHandleToStart", 80, 12, Act::HandleDrag, 6, 0, 0.0, 0},
        SliderCase{"VolumeHandleToEnd", 80, 12, Act::HandleDrag, 70, 68, 1.0, 68},
        SliderCase{"VolumeHandleMiddle", 80, 12, Act::HandleDrag, 34, 34, 0.5, 34},
        // No usable width: no seek, position 0.
        SliderCase{"TrackAsWideAsHandle", 12, 12, Act::HandleDrag, 5, 0, NAN, 0},
        SliderCase{"TrackAsWideAsHandlePress", 12, 12, Act::Press, 6, 0, NAN, 0},
        SliderCase{"NoTrackPicture", 0, 0, Act::Press, 0, 0, NAN, -1}),
    [](const auto& i) { return std::string(i.param.name); });

// The 5-pixel track starts at (10 - 5) / 2 = 2 in whole pixels and covers rows 2 to 6, so rows 1
// and 7 are the nearest ones that must not be red.
TEST(Slider, ShortTrackIsCentredInTenPixels)
{
    freshResourceFolder();
    qSliderCtrl slider(nullptr);
    slider.setBottomImage(flatPicture("short.png", QSize(40, 5), Qt::red));
    EXPECT_EQ(slider.size(), QSize(40, 10));
    slider.setValue(0);
    EXPECT_EQ(pixelAt(slider, QPoint(20, 2)), QColor(Qt::red));
    EXPECT_NE(pixelAt(slider, QPoint(20, 1)), QColor(Qt::red));
    EXPECT_NE(pixelAt(slider, QPoint(20, 7)), QColor(Qt::red));
    // A missing track gives a 0 x 10 slider.
    slider.setBottomImage(missingPicture());
    EXPECT_EQ(slider.size(), QSize(0, 10));
    // An empty range gives position 0.
    slider.setValueRange(5, 5);
    // The span is 5 - 5 = 0 here, so a plain ratio of value to span would be 0 / 0.
    slider.setValue(5);
    EXPECT_EQ(slider.position(), 0);
}

// Gives each test a bar of its own, since gtest builds a new fixture object per test; the mute
// state, the label and the disabled screen buttons do not carry over. The picture sizes chosen in
// SetUp come back as numbers in the layout test, so the two have to change together.
class Bar : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString image = freshResourceFolder();
        QDir().mkpath(image + "/video");
        stripPicture(image + "/video/video_play.png", QSize(41, 21));
        stripPicture(image + "/video/video_pause.png", QSize(41, 21));
        stripPicture(image + "/video_btn_Previous.png", QSize(30, 20));
        stripPicture(image + "/video_btn_next.png", QSize(30, 20));
        stripPicture(image + "/video_play_mute_on_btn.png", QSize(20, 16));
        stripPicture(image + "/video_play_mute_btn.png", QSize(20, 16));
        stripPicture(image + "/video_play_btn_Full_Screen1.png", QSize(24, 20));
        stripPicture(image + "/video_play_btn_normal.png", QSize(24, 20));
        stripPicture(image + "/video_play_mute_on_btn1.png", QSize(12, 12));
        flatPicture(image + "/video/line1.png", QSize(600, 6), Qt::gray);
        flatPicture(image + "/video/line2.png", QSize(600, 6), Qt::blue);
        flatPicture(image + "/video_play_mute_line.png", QSize(80, 4), Qt::gray);
        flatPicture(image + "/video_play_mute_line1.png", QSize(80, 4), Qt::white);
        flatPicture(image + "/video/foot.png", QSize(10, 65), Qt::darkGray);
        // Made last, when the pictures are in place, and without a parent: the unique_ptr owns the
        // bar, and a parent widget would delete it a second time.
        bar = std::make_unique<QVideoPlayerBtnWidget>(nullptr);
        bar->show();
    }
    std::unique_ptr<QVideoPlayerBtnWidget> bar;
};

TEST_F(Bar, PlayPauseMuteAndScreenButtons)
{
    QSignalSpy play(bar.get(), &QVideoPlayerBtnWidget::emitBtnPlay);
    QSignalSpy pause(bar.get(), &QVideoPlayerBtnWidget::emitBtnPause);
    QSignalSpy volume(bar.get(), &QVideoPlayerBtnWidget::emitBtnVolume);
    QSignalSpy full(bar.get(), &QVideoPlayerBtnWidget::emitBtnFullScreen);
    QSignalSpy fast(bar.get(), &QVideoPlayerBtnWidget::emitBtnFast);
    QSignalSpy back(bar.get(), &QVideoPlayerBtnWidget::emitBtnBack);

    // A click emits and then leaves the other button of the pair showing, so the next click goes
    // to the button that has just appeared.
    QTest::mouseClick(bar->m_btnPlay, Qt::LeftButton);
    EXPECT_EQ(play.count(), 1);
    EXPECT_FALSE(bar->m_btnPause->isHidden());
    EXPECT_TRUE(bar->m_btnPlay->isHidden());
    QTest::mouseClick(bar->m_btnPause, Qt::LeftButton);
    EXPECT_EQ(pause.count(), 1);
    EXPECT_FALSE(bar->m_btnPlay->isHidden());

    EXPECT_FALSE(bar->IsMute());
    // The signal carries the new mute state, true on muting and false on unmuting. The spy keeps
    // both emissions, so the second one is read at index 1.
    QTest::mouseClick(bar->m_btnVolume, Qt::LeftButton);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_TRUE(volume.at(0).at(0).toBool());
    EXPECT_TRUE(bar->IsMute());
    EXPECT_FALSE(bar->m_btnMute->isHidden());
    QTest::mouseClick(bar->m_btnMute, Qt::LeftButton);
    ASSERT_EQ(volume.count(), 2);
    EXPECT_FALSE(volume.at(1).at(0).toBool());
    EXPECT_FALSE(bar->IsMute());

    QTest::mouseClick(bar->m_btnNextVideo, Qt::LeftButton);
    QTest::mouseClick(bar->m_btnPreVideo, Qt::LeftButton);
    EXPECT_EQ(fast.count(), 1);
    EXPECT_EQ(back.count(), 1);

    // A screen click emits first, then swaps the pair.
    QTest::mouseClick(bar->m_btnFullScreen, Qt::LeftButton);
    EXPECT_EQ(full.count(), 1);
    EXPECT_TRUE(bar->m_btnFullScreen->isHidden());
    EXPECT_FALSE(bar->m_btnNormalScreen->isHidden());
    // Once the screen buttons are disabled, neither the slot called directly nor a click on the
    // visible button may emit or swap. The spy still holds the earlier click, so an unchanged
    // count of 1 means nothing was added.
    bar->setBtnScreenEnable(false);
    bar->OnBtnFullScreen();
    QTest::mouseClick(bar->m_btnNormalScreen, Qt::LeftButton);
    EXPECT_EQ(full.count(), 1);
    EXPECT_FALSE(bar->m_btnNormalScreen->isHidden());
}

TEST_F(Bar, ProgressLabelAndLayout)
{
    // A value this close to zero does not yet count as progress and leaves the time label hidden;
    // 0.5 below brings it up.
    bar->setProcessValue(0.0001);
    EXPECT_TRUE(bar->m_timeLabel->isHidden());
    EXPECT_EQ(bar->m_timeLabel->text(), QStringLiteral("00:00:00 / 00:00:00"));
    bar->setTimeLabel("00:07 / 45:00");
    bar->setProcessValue(0.5);
    EXPECT_FALSE(bar->m_timeLabel->isHidden());
    bar->VideoFinished();
    EXPECT_TRUE(bar->m_timeLabel->isHidden());
    EXPECT_TRUE(bar->m_btnPause->isHidden());

    bar->resize(1280, 65);
    bar->grab();  // the bar lays its children out when it paints
    // Play is centred across the bar: (1280 - 41) / 2 = 619 in whole pixels. Previous ends where
    // play begins, 619 - 30 = 589, and next begins where play ends, 619 + 41 = 660. Pause shares
    // the place of play because the two replace each other.
    EXPECT_EQ(bar->m_btnPlay->pos(), QPoint(619, 20));
    EXPECT_EQ(bar->m_btnPause->pos(), QPoint(619, 20));
    EXPECT_EQ(bar->m_btnPreVideo->pos(), QPoint(619 - 30, 15));
    EXPECT_EQ(bar->m_btnNextVideo->pos(), QPoint(660, 15));
    EXPECT_EQ(bar->m_btnVolume->pos(), QPoint(1150, 32));
    EXPECT_EQ(bar->m_volumeSlider->pos(), QPoint(1150 + 20 + 6, 35));
    EXPECT_EQ(bar->m_btnFullScreen->pos(), QPoint(1242, 30));
    // The volume slider, narrower than its 80-pixel track picture, ends
    // where the screen buttons begin.
    EXPECT_EQ(bar->m_volumeSlider->geometry(), QRect(1176, 35, 1242 - 1176, 10));
    // The progress slider spans the bar although its track picture is 600 wide, so values scale
    // with the current width: 0.5 gives 640 of 1280, and the press at 320 below gives 320 / 1280 =
    // 0.25.
    EXPECT_EQ(bar->m_videoProSlider->geometry(), QRect(0, 0, 1280, 10));
    bar->setProcessValue(0.5);
    EXPECT_EQ(bar->m_videoProSlider->position(), 640);

    QSignalSpy seek(bar.get(), &QVideoPlayerBtnWidget::sendProgressValue);
    sendMouse(*bar->m_videoProSlider, QEvent::MouseButtonPress, QPoint(320, 3));
    ASSERT_EQ(seek.count(), 1);
    EXPECT_DOUBLE_EQ(seek.at(0).at(0).toDouble(), 0.25);
    QSignalSpy vol(bar.get(), &QVideoPlayerBtnWidget::sendVolumeValue);
    // The slider is 66 pixels wide, so this presses at 33. The middle gives 0.5 whatever the
    // handle's width: for 12 pixels, (33 - 6) / (66 - 12) = 27 / 54.
    sendMouse(*bar->m_volumeSlider, QEvent::MouseButtonPress, QPoint(bar->m_volumeSlider->width() / 2, 5));
    ASSERT_EQ(vol.count(), 1);
    EXPECT_DOUBLE_EQ(vol.at(0).at(0).toDouble(), 0.5);
}

}  // namespace
