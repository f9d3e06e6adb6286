/*
 * Builds the tips page from a fixed table: Init installs the skinned scroll bar, then gives every
 * entry of kTips to the question row and the answer row of the same position. The rows themselves
 * come from setupUi, so Init can run only after it.
 */
#include "src/dialogs/TipsWidget.h"

#include "src/common/QIAnyUtil.h"
#include "src/common/ScrollBar.h"
#include "src/dialogs/DialogSkin.h"

#include <QPalette>

namespace {

// The place of an entry in the table decides its number on the page. The picture is a path under
// the resource folder and brings its own leading slash, because Init joins the two without adding
// one.
struct Tip {
    const char* question;
    const char* picture;
    const char* teaser;
};

// Each answer picture holds the whole answer that its teaser begins.
const Tip kTips[] = {
    {"Why do I need Chatreviver?", "/image/11_11.png",
     "Update to iOS 7 cause contacts lost? No matter how you lost data from iPhone ..."},
    {"Why do the contacts not display in WhatsApp?", "/image/22_22.png",
     "If you initially denied WhatsApp access to your phone's contacts,you can enable ..."},
    {"Why is WhatsApp better than iMessage?", "/image/33_33.png",
     "Firstly, it is truly cross platform, available on iOS, Android,Windows Phone, Black ..."},
    {"Why can't I connect to WhatsApp?", "/image/44_44.png",
     "On rare occasion, you may encounter issues sending or receiving messages,photos ..."},
    {"How to change the WhatsApp chat wallpaper?", "/image/55_55.png",
     "Choose 'Conversation Settings' in the Settings menu and tap 'Chat Wallpaper' ..."},
    {"How to save photos you've received?", "/image/66_66.png",
     "The images and videos that you're sent in WhatsApp chats remain stored ..."},
    {"How to choose a WhatsApp profile picture?", "/image/77_77.png",
     "It's possible to set your own WhatsApp profile picture, by going into Setting ..."},
    {" How to send more than just text in WhatsApp?", "/image/88_88.png",
     "Don't settle for just sending text messages through WhatsApp: you should also ..."},
    {" How to change your WhatsApp status?", "/image/99_99.png",
     "The status feature in WhatsApp is a real time indication of what you are doing ..."},
    {"How to broadcast a WhatsApp message to many contacts?", "/image/10_10.png",
     "With the Broadcast Message feature you can send a message to several of your ..."},
    {"Why can't I see last seen on WhatsApp?", "/image/101_101.png",
     "Selecting the Settings >> Chat Settings >> Advanced and then set the Last ..."},
};

} // namespace

TipsWidget::TipsWidget(QWidget* parent)
    : QScrollArea(parent)
{
    setupUi(this);
    setFrameStyle(0);
    m_ContentsWidegt->setLayout(m_Layout);
    m_ContentsWidegt->setPalette(QPalette(QColor(255, 255, 255)));
    Init();
}

TipsWidget::~TipsWidget() = default;

void TipsWidget::Init()
{
    // Made without a parent because setVerticalScrollBar gives it to the scroll area, which
    // deletes the bar it replaces and owns the new one from then on.
    auto* bar = new ScrollBar(nullptr);
    bar->setImageBackground(DialogSkin::image(QStringLiteral("1_3_1_13.png")));
    bar->setImageTop(DialogSkin::image(QStringLiteral("11111111111.png")));
    setVerticalScrollBar(bar);
    // Set after the new bar is installed; before that, verticalScrollBar() would return the bar
    // about to be deleted.
    verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical {width: 12px;}"));

    TipsQuestionWidget* const questions[] = {m_quse_One, m_quse_Two, m_quse_Three, m_quse_Four,
                                             m_quse_Five, m_quse_Six, m_quse_Seven, m_quse_Eight,
                                             m_quse_Nine, m_quse_Ten, m_quse_Eleven};
    TipsAnswerWidget* const answers[] = {m_answer_One, m_answer_Two, m_answer_Three, m_answer_Four,
                                         m_answer_Five, m_answer_Six, m_answer_Seven, m_answer_Eight,
                                         m_answer_Nine, m_answer_Ten, m_answer_Eleven};
    const QString resources = QIAnyUtil::getResourcePath();
    // The three arrays are matched by index alone and the bound is written out, so a further tip
    // needs an entry in kTips, a widget in both lists and a higher bound. For n = 0 the page shows
    // number 1 with the picture "/image/11_11.png".
    for (int n = 0; n < 11; ++n) {
        questions[n]->setQuestion(n + 1, QString::fromUtf8(kTips[n].question));
        answers[n]->setImage(resources + QString::fromLatin1(kTips[n].picture));
        answers[n]->setText(QString::fromUtf8(kTips[n].teaser));
    }
}
