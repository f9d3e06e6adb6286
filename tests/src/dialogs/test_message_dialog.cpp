/*
 * Checks MessageDialog through its real pictures: the mode given to setText decides between plain
 * text beside an optional icon and, for mode 3, a fixed notice with a link. Expected sizes are
 * read from the same picture files the dialog shows. App() must run before the first widget is
 * made. Modal runs are steered by a timer started before exec(), which blocks until the dialog
 * ends. The last test swaps the shared resource path and has to put it back.
 */
#include "src/dialogs/MessageDialog.h"

#include "src/common/OutsideLinks.h"
#include "src/common/QIAnyUtil.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Creates the application at the first call and returns the same one afterwards, as Qt allows only
// one per process. The arguments are static because QApplication keeps referring to argc and argv
// for as long as it lives.
QApplication* App()
{
    static int argc = 1;
    static char arg0[] = "test_message_dialog";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Reads the file anew at every call, from the resource path in force at that moment. A picture
// that cannot be loaded gives an empty size instead of an error.
QSize PictureSize(const char* name)
{
    return QImage(QIAnyUtil::getResourcePath() + "/image/" + name).size();
}

// Only direct children count, so labels inside nested widgets such as the title bar stay out. The
// result follows the order of the dialog's children, on which the check of the notice's lines
// depends.
QList<QLabel*> NoticeLabels(MessageDialog& dialog)
{
    QList<QLabel*> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label != dialog.m_labMeg)
            labels.append(label);
    }
    return labels;
}

// Collects the addresses handed to QDesktopServices so that no browser opens. The handlers are
// registered process-wide and call the slot by its name, so open has to remain a slot, and the
// destructor has to remove them before the object is gone.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher()
    {
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("http", this, "open");
    }
    ~LinkCatcher() override
    {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    QList<QUrl> m_urls;
public slots:
    void open(const QUrl& url) { m_urls.append(url); }
};

struct IconCase {
    int mode;
    const char* icon;  // nullptr: no icon
};

class MessageModes : public ::testing::TestWithParam<IconCase> {
protected:
    void SetUp() override { App(); }
};

// Modes 2 and 4 bring an icon; 0, -1 and 7 show that other numbers still give a usable text dialog
// without one. Mode 3 is absent because it has a different layout and its own test.
INSTANTIATE_TEST_SUITE_P(Table, MessageModes,
                         ::testing::Values(IconCase{2, "Oops.png"}, IconCase{4, "NO.png"},
                                           IconCase{0, nullptr}, IconCase{-1, nullptr},
                                           IconCase{7, nullptr}));

} // namespace

TEST_P(MessageModes, TextBesideItsIcon)
{
    const IconCase c = GetParam();
    MessageDialog dialog;
    // The text holds markup on purpose: it must appear literally, which the PlainText check below
    // confirms.
    dialog.setText("<b>Nothing</b> to export", c.mode);
    // A missing background would make the expected size empty, so the test stops here instead of
    // comparing against nothing.
    ASSERT_FALSE(PictureSize("BG_10.png").isEmpty());
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), PictureSize("BG_10.png"));
    EXPECT_EQ(dialog.windowTitle(), "Free Chatreviver for Linux");
    EXPECT_TRUE(dialog.m_labMeg->isVisible());
    EXPECT_EQ(dialog.m_labMeg->text(), "<b>Nothing</b> to export");
    EXPECT_EQ(dialog.m_labMeg->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog.m_labMeg->wordWrap());
    EXPECT_EQ(dialog.m_labMeg->pos(), QPoint(115, 65));
    EXPECT_EQ(dialog.m_imageWidget->pos(), QPoint(40, 60));
    // Without an icon the widget keeps its own 59 by 57 size instead of taking that of a picture.
    EXPECT_EQ(dialog.m_imageWidget->size(), c.icon ? PictureSize(c.icon) : QSize(59, 57));
    EXPECT_EQ(dialog.m_btnOK->pos(), QPoint(153, 150));
    EXPECT_EQ(dialog.m_btnOK->width(), PictureSize("btn_OK.png").width() / 4);
    EXPECT_TRUE(NoticeLabels(dialog).isEmpty());
    EXPECT_FALSE(dialog.m_titleBar->isVisible());
    EXPECT_EQ(dialog.m_titleBar->geometry().width(), dialog.width() + 4);
    // The hidden bar's close and drag still reach the dialog.
    emit dialog.m_titleBar->emitMove(12, 34);
    EXPECT_EQ(dialog.pos(), QPoint(12, 34));
    emit dialog.m_titleBar->emitOnbtnClose();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(MessageDialog, EncryptedBackupNoticeWithItsLink)
{
    App();
    LinkCatcher links;
    MessageDialog dialog;
    // Mode 3 does not show the text it is given; its message label stays hidden, as checked below.
    dialog.setText("not shown", 3);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), PictureSize("FREE_bg.png"));
    EXPECT_FALSE(dialog.m_labMeg->isVisible());
    EXPECT_FALSE(dialog.m_imageWidget->isVisible());
    EXPECT_EQ(dialog.m_btnOK->y(), 260);
    EXPECT_EQ(dialog.m_btnOK->x(), (dialog.width() - dialog.m_btnOK->width()) / 2);

    QStringList lines;
    QLabel* link = nullptr;
    for (QLabel* label : NoticeLabels(dialog)) {
        EXPECT_TRUE(label->isVisible());
        if (label->textFormat() == Qt::RichText) {
            link = label;
            continue;
        }
        // The four lines stand 25 pixels apart and can be selected.
        EXPECT_EQ(label->geometry(), QRect(45, 150 + 25 * lines.size(), 420, 20));
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        lines << label->text();
    }
    EXPECT_EQ(lines, (QStringList{"The backup file is password protected,please unlock it first.",
                                  "To unlock the backup file,you can use our newest product",
                                  "Keyloosen.If you want to download and try this ",
                                  "product,please visit:"}));
    ASSERT_NE(link, nullptr);
    // The y of 225 equals 150 + 3 * 25, so the link stands in the row of the fourth line, to the
    // right of its text.
    EXPECT_EQ(link->geometry(), QRect(177, 225, 395, 20));
    EXPECT_TRUE(link->wordWrap());
    EXPECT_TRUE(link->text().contains(QStringLiteral("href=\"" RR_KEYLOOSEN_URL "\"")));
    EXPECT_TRUE(link->text().contains(QStringLiteral(RR_HOME_TEXT)));
    // Following the link goes through the desktop services.
    emit link->linkActivated(QStringLiteral(RR_KEYLOOSEN_URL));
    EXPECT_EQ(links.m_urls, (QList<QUrl>{QUrl(QStringLiteral(RR_KEYLOOSEN_URL))}));
}

// OK and Escape both end exec(); the dialog is driven from a timer.
TEST(MessageDialog, OkAndEscapeEndTheModalRun)
{
    App();
    for (bool escape : {false, true}) {
        MessageDialog dialog;
        dialog.setText("bye", 2);
        bool closedFromTimer = false;
        // Has to be started before exec(), which does not return until the dialog ends; the timer
        // then fires inside the dialog's own event loop.
        QTimer::singleShot(20, [&] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
            if (escape)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.m_btnOK, Qt::LeftButton);
            closedFromTimer = true;
        });
        dialog.exec();
        EXPECT_TRUE(closedFromTimer);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Without its pictures the dialog keeps the form's size, so it can still be
// seen and closed.
TEST(MessageDialog, MissingPicturesLeaveAClosableDialog)
{
    App();
    const QString resources = QIAnyUtil::getResourcePath();
    QTemporaryDir empty;
    // An empty folder stands in for the resources, so every picture the dialog asks for is
    // missing.
    QIAnyUtil::s_resourcePath = empty.path();
    for (int mode : {2, 3}) {
        MessageDialog dialog;
        dialog.setText("no pictures", mode);
        // This click is the only thing that ends the run, so reaching the checks after exec()
        // already proves that the button works without its picture.
        QTimer::singleShot(20, [&] { QTest::mouseClick(dialog.m_btnOK, Qt::LeftButton); });
        dialog.exec();
        EXPECT_EQ(dialog.size(), QSize(382, 235));
        EXPECT_EQ(dialog.m_btnOK->size(), QSize(75, 23));
    }
    // The path is static, so leaving the empty folder in place would take the pictures away from
    // any test that runs later.
    QIAnyUtil::s_resourcePath = resources;
}

#include "test_message_dialog.moc"
