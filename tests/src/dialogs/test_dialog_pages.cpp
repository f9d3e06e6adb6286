/*
 * Builds the about box, the upgrade dialog and the startup notice over generated one-colour
 * pictures, then checks their geometry, texts, links and endings. The pictures have to be written
 * before a dialog is constructed, because the expected sizes follow from them. Modal runs go
 * through execDriven, which takes the action that should end the dialog; endBy supplies the
 * endings that have no button. The startup notice also leaves state behind, a marker folder that
 * silences it, so the order of its runs matters.
 */
#include "src/dialogs/AboutDialog.h"
#include "src/dialogs/UpdateDlg.h"
#include "src/dialogs/UpgradeWidegt.h"

#include "src/common/OutsideLinks.h"
#include "tests/src/pages/PageTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWindow>

using pagetest::Resources;

namespace {

const QColor kBackground(230, 240, 250);

// The three ways a user ends a dialog that the dialog itself does not offer.
enum class End { Escape, WindowClose };

// WindowClose needs a dialog that has been shown, because windowHandle() is null until the native
// window exists. The tests therefore call this from inside a modal run.
void endBy(QDialog& dialog, End how)
{
    if (how == End::Escape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
        // What the window manager's close control and Alt+F4 deliver: a
        // close event to the dialog's window.
        QCloseEvent event;
        // sendEvent delivers before it returns, so an event on the stack is enough. Sending it to
        // the window instead of calling close() takes the route of a real close request.
        QApplication::sendEvent(dialog.windowHandle(), &event);
    }
}

TEST(AboutBox, SizeTextsLinkAndEndings)
{
    Resources res;
    res.flat(QStringLiteral("BG_about.png"), 400, 450, kBackground);
    // Button pictures hold four frames side by side, so a width of 360 makes a button 90 wide.
    // Centred in the 400 wide box it starts at x 155.
    res.flat(QStringLiteral("btn_OK.png"), 360, 30, Qt::darkGreen);
    AboutDialog box;
    EXPECT_EQ(box.size(), QSize(400, 450));
    // Equal minimum and maximum sizes mean the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(box.ui.label->text(), QStringLiteral("Pelmora Free Chatreviver"));
    EXPECT_EQ(box.ui.label_2->text(), QStringLiteral("Version 1.3.0.0 Date 2015-3-31"));
    EXPECT_EQ(box.ui.label->pos(), QPoint(60, 190));
    EXPECT_EQ(box.ui.label_2->pos(), QPoint(60, 215));
    EXPECT_EQ(box.ui.label_3->pos(), QPoint(60, 240));
    EXPECT_EQ(box.ui.m_btnOK->geometry(), QRect((400 - 90) / 2, 380, 90, 30));

    // The link label is found by its markup, not by a member name. The pointer stays null when no
    // label holds a link, and the ASSERT below stops the test before it is used.
    QLabel* found = nullptr;
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("href")))
            found = label;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->pos(), QPoint(114, 240));
    EXPECT_TRUE(found->text().contains(QStringLiteral(RR_HOME_TEXT)));

    box.show();
    pagetest::UrlCatcher catcher;
    ASSERT_TRUE(pagetest::clickLink(found, catcher));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral(RR_HOME_URL))});
    // Hidden again so that the modal runs below start from a closed box. The same box is run three
    // times, which also shows that it can be reused after each ending.
    box.hide();

    // OK, Escape and the frame's close control all end it.
    EXPECT_TRUE(pagetest::execDriven(box, [&] { QTest::mouseClick(box.ui.m_btnOK, Qt::LeftButton); }));
    EXPECT_TRUE(pagetest::execDriven(box, [&] { endBy(box, End::Escape); }));
    EXPECT_TRUE(pagetest::execDriven(box, [&] { endBy(box, End::WindowClose); }));
}

TEST(AdvertisingDialog, CancelHidesAndTheSameDialogShowsAgain)
{
    Resources res;
    res.flat(QStringLiteral("upgrade_bg.png"), 500, 430, kBackground);
    res.flat(QStringLiteral("btn_Cancel_1.png"), 320, 24, Qt::darkRed);
    UpgradeWidegt dialog;
    EXPECT_EQ(dialog.size(), QSize(500, 430));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Free Chatreviver for Linux"));
    EXPECT_EQ(dialog.ui.m_btnCancel->geometry(), QRect(190, 395, 80, 24));
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), kBackground);
    // This is the last pixel of a 500 by 430 picture, so together with the one near the top left
    // it shows that the background reaches the far corner.
    EXPECT_EQ(shot.pixelColor(499, 429), kBackground);
    dialog.hide();

    // The main window keeps one dialog and runs it on every click.
    for (int click = 0; click < 2; ++click) {
        EXPECT_TRUE(pagetest::execDriven(dialog, [&] { QTest::mouseClick(dialog.ui.m_btnCancel, Qt::LeftButton); }));
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(pagetest::execDriven(dialog, [&] { endBy(dialog, End::Escape); }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(pagetest::execDriven(dialog, [&] { endBy(dialog, End::WindowClose); }));
    EXPECT_FALSE(dialog.isVisible());
    // Four modal runs have passed by now, and none may have changed the fixed size.
    EXPECT_EQ(dialog.size(), QSize(500, 430));
}

// Prepares the pictures and a private data folder for the startup notice. Although res and home
// are declared below, they are constructed before the constructor's body runs, so both are ready
// for use there.
struct StartupNotice : ::testing::Test {
    StartupNotice()
    {
        res.flat(QStringLiteral("bg_update.png"), 627, 384, kBackground);
        res.flat(QStringLiteral("btn_Download.png"), 400, 23, Qt::darkBlue);
        res.flat(QStringLiteral("see_btn.png"), 300, 23, Qt::darkCyan);
        // QStandardPaths takes the user's data folder from this variable on Linux. Pointing it at
        // the temporary folder keeps a stored tick out of the real profile, so it must be set
        // before a notice is built.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    }
    ~StartupNotice() override { qunsetenv("XDG_DATA_HOME"); }
    // The marker is a folder, and its mere existence is the stored tick.
    QString marker() const { return res.path() + QStringLiteral("/notshow/"); }
    Resources res;
    QTemporaryDir home;
};

TEST_F(StartupNotice, FormAndLinks)
{
    UpdateDlg notice;
    EXPECT_EQ(notice.size(), QSize(627, 384));
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("Free Chatreviver"));
    EXPECT_FALSE(notice.m_check->isChecked());
    EXPECT_EQ(notice.m_btnClose->geometry(), QRect(569, 10, 41, 23));
    EXPECT_EQ(notice.m_btnDownloadDevicetendPro->geometry(), QRect(73, 210, 100, 23));
    EXPECT_EQ(notice.m_btnMore->geometry(), QRect(340, 250, 75, 23));

    notice.show();
    pagetest::UrlCatcher catcher;
    const struct {
        QImageButton* button;
        const char* url;
    } links[] = {
        {notice.m_btnDownloadDevicetendPro, RR_CHATREVIVER_DOWNLOAD_URL},
        {notice.m_btnDownloadDevicetend, RR_DOWNLOAD1_URL},
        {notice.m_btnDownloadPhonesalve, RR_CLUTTERBANE_DOWNLOAD_URL},
        {notice.m_btnMore, RR_HOME_URL},
    };
    for (const auto& link : links) {
        // Emptied for every link, so that the exact comparison below sees the clicks of one button
        // only.
        catcher.urls.clear();
        QTest::mouseClick(link.button, Qt::LeftButton);
        // The second click shows that a link can be opened repeatedly and that the first click did
        // not end the notice.
        QTest::mouseClick(link.button, Qt::LeftButton);
        EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl(QString::fromLatin1(link.url)), QUrl(QString::fromLatin1(link.url))}));
        EXPECT_TRUE(notice.isVisible());
    }
}

// Every way out stores the tick; an unticked box stores nothing.
class NoticeEndings : public StartupNotice, public ::testing::WithParamInterface<int> {};

TEST_P(NoticeEndings, TickIsStoredHoweverTheNoticeEnds)
{
    // The order matters: the unticked pass leaves no marker, so the notice is still not silenced
    // when the ticked pass begins. With true first, the isSilenced check of the second pass would
    // fail.
    for (bool ticked : {false, true}) {
        SCOPED_TRACE(ticked);
        UpdateDlg notice;
        EXPECT_FALSE(UpdateDlg::isSilenced());
        const bool ended = pagetest::execDriven(notice, [&] {
            notice.m_check->setChecked(ticked);
            switch (GetParam()) {
            case 0: // the invisible close area in the corner
                // The point lies inside the button's rectangle, x 569 to 609 and y 10 to 32.
                // mouseClick addresses the widget directly, so only this check shows that no other
                // child covers the button there.
                ASSERT_EQ(notice.childAt(580, 20), notice.m_btnClose);
                QTest::mouseClick(notice.m_btnClose, Qt::LeftButton);
                break;
            case 1:
                endBy(notice, End::Escape);
                break;
            default:
                endBy(notice, End::WindowClose);
                break;
            }
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(QFileInfo(marker()).isDir(), ticked);
        EXPECT_EQ(UpdateDlg::isSilenced(), ticked);
    }
    // Closing again with the marker in place changes nothing.
    UpdateDlg again;
    EXPECT_TRUE(pagetest::execDriven(again, [&] {
        again.m_check->setChecked(true);
        endBy(again, End::WindowClose);
    }));
    EXPECT_TRUE(QFileInfo(marker()).isDir());
    // Removes the marker that the ticked runs stored, so the resource folder no longer silences
    // the notice.
    QDir(marker()).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(Ways, NoticeEndings, ::testing::Values(0, 1, 2));

TEST_F(StartupNotice, MarkerGoesToTheUserFolderWhenResourcesAreNotWritable)
{
    // An installed resource folder that cannot be written: here one that is
    // a plain file, which no user can write into.
    QFile plain(res.path() + QStringLiteral("/installed"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The resource path is a static shared by all tests in the process, so it is kept here and put
    // back at the end.
    const QString saved = QIAnyUtil::s_resourcePath;
    QIAnyUtil::s_resourcePath = plain.fileName();
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Makes sure the redirection works before anything is stored; otherwise the tick would land
    // outside the temporary folder.
    ASSERT_TRUE(user.startsWith(home.path()));
    {
        UpdateDlg notice;
        EXPECT_TRUE(pagetest::execDriven(notice, [&] {
            notice.m_check->setChecked(true);
            endBy(notice, End::Escape);
        }));
    }
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/notshow")).isDir());
    // Asked while the resource path still points at the plain file, so the answer has to come from
    // the marker in the user folder.
    EXPECT_TRUE(UpdateDlg::isSilenced());
    QIAnyUtil::s_resourcePath = saved;
}

} // namespace
