// The bordered message dialog: its layout for short, long and many-line
// messages, its result codes, its failure boxes and ShowMessage.
#include "src/common/QMessageDlg.h"
#include "tests/src/common/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace skintest;

namespace {

// Border pictures 30 and 40 high give a base of 229 x 141.
const int kBaseW = 229, kBaseH = 141;

// Tests call this before building a dialog. With withButtons false the button pictures are left
// out, which is how the failure boxes are provoked.
QString dialogPictures(bool withButtons = true)
{
    const QString image = freshResourceFolder();
    const QString pic = image + QStringLiteral("/pic/");
    // The heights 30 and 40 are built into kBaseH and every position derived from it, so they
    // can't change alone.
    flatPicture(pic + QStringLiteral("message_top.png"), QSize(10, 30), QColor(40, 80, 160));
    flatPicture(pic + QStringLiteral("message_bottom.png"), QSize(10, 40), QColor(230, 230, 230));
    flatPicture(pic + QStringLiteral("message_line_left.png"), QSize(1, 10), Qt::gray);
    flatPicture(pic + QStringLiteral("message_line_right.png"), QSize(1, 10), Qt::gray);
    flatPicture(pic + QStringLiteral("msg_title_icon.png"), QSize(16, 16), Qt::yellow);
    flatPicture(pic + QStringLiteral("warning.png"), QSize(32, 32), Qt::red);
    if (withButtons) {
        stripPicture(pic + QStringLiteral("button_close.png"), QSize(14, 14));
        for (const char* name : {"button_ok.png", "button_cancel.png", "button_yes.png", "button_no.png",
                 "button_Restart.png", "button_Restart_later.png"})
            stripPicture(pic + QLatin1String(name), QSize(80, 26));
    }
    return image;
}

// Measures with the application font at 12 pixels, so tests can predict how wide and high a
// message becomes whatever the font's default size is.
QFontMetrics messageMetrics()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    return QFontMetrics(font);
}

// The primary screen alone, while desktop() spans all screens. They are equal with one monitor;
// with several, each test must name the one its case is centred on.
QRect screen() { return QGuiApplication::primaryScreen()->geometry(); }
QRect desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }

TEST(QMessageDlg, ShortMessageKeepsTheGoldenBase)
{
    dialogPictures();
    QMessageDlg d;
    d.SetMessage(QStringLiteral("Done."));
    d.show();
    // The window is one pixel larger each way than the base, 230 x 142, but is centred by the base
    // itself. On a 1024 x 768 screen that gives x (1024 - 229) / 2 = 397 and y (768 - 141) / 2 =
    // 313.
    EXPECT_EQ(d.size(), QSize(kBaseW + 1, kBaseH + 1));
    EXPECT_EQ(d.pos(), QPoint((screen().width() - kBaseW) / 2, (screen().height() - kBaseH) / 2));
    EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
    // One button, centred along the bottom; the close button at the top right.
    EXPECT_TRUE(d.m_btnCancel->isHidden());
    // x is (230 - 80) / 2 = 75 and y is 142 - 26 - 13 = 103, which leaves 13 pixels under the
    // button.
    EXPECT_EQ(d.m_btnOk->geometry(), QRect((kBaseW + 1 - 80) / 2, kBaseH + 1 - 26 - 13, 80, 26));
    EXPECT_EQ(d.m_btnClose->pos(), QPoint(kBaseW + 1 - 20, 7));

    const QImage img = d.grab().toImage();
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black)); // the outline
    EXPECT_EQ(img.pixelColor(8, 10), QColor(Qt::yellow)); // the title icon at (5, 7)
    // Column 114, row 60 lies between the 30 pixel top border and the bottom border, which starts
    // at 142 - 40 = 102.
    EXPECT_EQ(img.pixelColor(kBaseW / 2, 60), QColor(Qt::white)); // the card
}

TEST(QMessageDlg, LongLineIsCutAndTheWindowCentred)
{
    const QFontMetrics fm = messageMetrics();
    QString message = QStringLiteral("word");
    // Grows the text until it measures over 700 pixels, so it is too long for the 601 wide window
    // with any installed font; a fixed string would not promise that.
    while (fm.boundingRect(message).width() <= 700)
        message += QStringLiteral(" word");
    for (unsigned style : {0u, unsigned(MSG_STYLE_ICON | MSG_ICON_WARNING)}) {
        dialogPictures();
        // A new dialog for each style, because a grown window does not shrink back for a later
        // message.
        QMessageDlg d;
        d.SetMessageStyle(style);
        d.SetMessage(message);
        d.show();
        EXPECT_EQ(d.width(), 601) << style;
        // A plain message is centred on the whole virtual desktop, one with a style on the primary
        // screen.
        const int across = style ? screen().width() : desktop().width();
        EXPECT_EQ(d.x(), (across - 601) / 2) << style;
        if (style) {
            // The warning icon stands left of the message, which starts at 62.
            const QImage img = d.grab().toImage();
            // The 32 pixel icon ends 10 pixels before the text at 62, so it spans columns 20 to 51
            // and column 36 is its middle. The whole column is searched because the icon's height
            // in the window depends on the text.
            bool red = false;
            for (int y = 0; y < img.height() && !red; ++y)
                red = img.pixelColor(62 - 10 - 16, y) == QColor(Qt::red);
            EXPECT_TRUE(red);
        }
    }
}

TEST(QMessageDlg, ManyLinesGrowTheWindowToFitThem)
{
    dialogPictures();
    // More lines than any fixed table of line feeds would hold.
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString message = lines.join(QLatin1Char('\n'));
    QMessageDlg d;
    d.SetMessage(message);
    d.show();
    const QFontMetrics fm = messageMetrics();
    EXPECT_GE(d.height(), 80 * fm.height());
    // The window may be taller than the desktop, in which case both sides are negative; integer
    // division then rounds toward zero.
    EXPECT_EQ(d.y(), (desktop().height() - d.height()) / 2);
    EXPECT_EQ(d.m_btnOk->y(), d.height() - 26 - 13);

    // A shorter message later keeps the grown window (it is not reset).
    const QSize grown = d.size();
    // Calling show() on a visible widget does nothing, so the dialog is hidden first to make the
    // second show() count.
    d.hide();
    d.SetMessage(QStringLiteral("Short."));
    d.show();
    EXPECT_EQ(d.size(), grown);
}

// first is the code expected from the OK button, second the one from the close button and, for a
// non-zero style, from the cancel button as well.
struct ResultCase {
    unsigned style;
    int first, second; // -1: the button leaves the dialog open
};
class MessageResults : public ::testing::TestWithParam<ResultCase> {};

TEST_P(MessageResults, ButtonsEndWithTheStandardButtonValues)
{
    const ResultCase c = GetParam();
    dialogPictures();
    // Builds a new dialog for each click, since a click may end it. pick chooses the button, and
    // -1 stands for a dialog still open, a value none of the standard buttons has.
    auto run = [&](auto pick) {
        QMessageDlg d;
        d.SetMessageStyle(c.style);
        d.SetMessage(QStringLiteral("Question?"));
        d.show();
        QTest::mouseClick(pick(d), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        return d.isVisible() ? -1 : d.result();
    };
    EXPECT_EQ(run([](QMessageDlg& d) { return d.m_btnOk; }), c.first);
    EXPECT_EQ(run([](QMessageDlg& d) { return d.m_btnClose; }), c.second);
    // Style 0 hides the cancel button, so there is nothing to click.
    if (c.style) {
        EXPECT_EQ(run([](QMessageDlg& d) { return d.m_btnCancel; }), c.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MessageResults, ::testing::Values(
    ResultCase{0, QMessageBox::Ok, QMessageBox::Cancel},
    ResultCase{MSG_STYLE_OKCANCEL, QMessageBox::Ok, QMessageBox::Cancel},
    ResultCase{MSG_STYLE_YESNO, QMessageBox::Yes, QMessageBox::No},
    ResultCase{MSG_STYLE_RESTART, -1, QMessageBox::Cancel}));

TEST(QMessageDlg, TwoButtonsSitEitherSideOfTheMiddle)
{
    dialogPictures();
    QMessageDlg d;
    d.SetMessageStyle(MSG_STYLE_YESNO);
    d.SetMessage(QStringLiteral("Sure?"));
    d.show();
    const int w = kBaseW + 1;
    EXPECT_FALSE(d.m_btnCancel->isHidden());
    // With w = 230 the middle is 115: the left button covers 15 to 94 and the right one starts at
    // 135, so each stays 20 pixels clear of it.
    EXPECT_EQ(d.m_btnOk->x(), w / 2 - 80 - 20);
    EXPECT_EQ(d.m_btnCancel->x(), w / 2 + 20);
    EXPECT_EQ(d.m_btnCancel->y(), d.m_btnOk->y());
}

TEST(QMessageDlg, DraggedOnlyByTheTopStrip)
{
    dialogPictures();
    QMessageDlg d;
    d.SetMessage(QStringLiteral("Drag me."));
    d.show();
    const QPoint start = d.pos();
    auto drag = [&](QPoint local, QPoint by) {
        // Taken once, before the window moves, so the three events keep true screen positions even
        // while the dialog follows the pointer.
        const QPoint global = d.mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &press);
        // A move event names no changed button; the held one appears only in the buttons argument,
        // as Qt itself reports a drag.
        QMouseEvent move(QEvent::MouseMove, local + by, global + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + by, global + by, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&d, &release);
    };
    // The top picture is 30 high, so row 60 is outside the strip and row 10 in the next drag is
    // inside it.
    drag(QPoint(50, 60), QPoint(30, 20)); // below the top strip
    EXPECT_EQ(d.pos(), start);
    drag(QPoint(50, 10), QPoint(30, 20));
    EXPECT_EQ(d.pos(), start + QPoint(30, 20));
}

// Closes every information box that opens and records its text.
struct BoxCloser {
    // One "title|text" entry for each box, in the order they opened.
    QStringList texts;
    QTimer timer;
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // A modal box runs its own event loop, in which this timer still fires. Without the
            // click the call that opened the box would never return.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        // Repeats, so boxes opened one after another are each caught. The closer must exist before
        // the call that opens the first box.
        timer.start(10);
    }
};

TEST(QMessageDlg, MissingButtonPicturesAreReportedAndTheShowingGoesOn)
{
    dialogPictures(false);
    BoxCloser closer;
    QMessageDlg d;
    d.SetTitle(QStringLiteral("Title"));
    d.SetMessageStyle(MSG_STYLE_YESNO);
    d.SetMessage(QStringLiteral("Still shown"));
    // Returns only after both boxes have been closed, so the checks below see the final state.
    d.show();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(closer.texts, QStringList({QStringLiteral("Title|QMessageDlg::InitButton fail"),
                                QStringLiteral("Title|QMessageDlg::InitButton Load Yes Image fail")}));
}

TEST(ShowMessage, StandardInformationBox)
{
    BoxCloser closer;
    // Text comes first and title second, the reverse of the recorded entry. The tags must come
    // back unchanged in the box's text.
    EXPECT_EQ(ShowMessage("Saved <b>3</b> chats", "Export", 0x30), int(QMessageBox::Ok));
    EXPECT_EQ(closer.texts, QStringList(QStringLiteral("Export|Saved <b>3</b> chats")));
}

} // namespace
