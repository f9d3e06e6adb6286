/*
 * Lets view tests run unattended: one application object is shared, URLs are recorded in place of
 * being opened, and modal message dialogs are answered from a timer. App() has to run before
 * widgets are built. Crafted contacts reach the engine as pointers into storage that the helper
 * owns.
 */
#include "tests/src/views/ViewsTestSupport.h"

#include "components/Deepsift/lib_Deepsift.h"

#include "src/dialogs/MessageDialog.h"

#include <QDesktopServices>

#include <fstream>
#include <sstream>

namespace viewstest {

QApplication* App()
{
    // Static because QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char arg0[] = "test_views";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

void CarvedContacts::AddCarved(const std::string& name, const std::wstring& number)
{
    m_carved.push_back(Carved{name, number, ContactInfo{}});
}

ContactInfo* CarvedContacts::CarvedRecord(int i)
{
    Carved& c = m_carved[static_cast<size_t>(i)];
    // Set on each call, when the strings have their final place in the deque; adding more at the
    // end does not move them. The index is unchecked.
    c.info.name = &c.name[0];
    c.info.number = &c.number[0];
    c.info.extra = nullptr;
    c.info.id = i;
    return &c.info;
}

ChatListPage::ChatListPage(QWidget* parent) : QListPagedView(parent)
{
    m_recover = &m_engine;
    m_model.setRecovery(&m_engine);
    m_table->setModel(&m_model);
    connect(&m_model, &QBaseRecoverModel::itemCehckChange, this, &ChatListPage::OnItemCheckChange);
}

ChatListPage::~ChatListPage()
{
    // The engine stops while the page is still whole. The table belongs to the base and outlives
    // m_model, so it is detached first.
    m_engine.stop();
    m_table->setModel(nullptr);
}

void ChatListPage::OnBegin()
{
    m_model.refresh();
    QListPagedView::OnBegin();
    m_tableEnabledAtBegin = m_table->isEnabled();
}

void ChatListPage::OnEnd()
{
    m_model.refresh();
    QListPagedView::OnEnd();
}

void ChatListPage::OnCheckAllChange(bool checkAll)
{
    QListPagedView::OnCheckAllChange(checkAll);
    m_model.refresh();
}

UrlRecorder::UrlRecorder()
{
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlRecorder::open(const QUrl& url)
{
    m_urls.append(url);
}

DialogCatcher::DialogCatcher()
{
    connect(&m_timer, &QTimer::timeout, this, &DialogCatcher::poll);
    // The timer also fires inside the nested event loop of a modal dialog, while the test's own
    // call is blocked.
    m_timer.start(5);
}

QImage DialogCatcher::IconOfMode(int mode)
{
    MessageDialog dialog;
    dialog.setText(QString(), mode);
    return dialog.m_imageWidget->grab().toImage();
}

void DialogCatcher::poll()
{
    auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return;
    // Recorded before the click, which may end the dialog's life.
    m_seen.append(Seen{dialog->m_labMeg->text(), !dialog->m_labMeg->isHidden(),
                       dialog->m_imageWidget->size(), dialog->m_imageWidget->grab().toImage()});
    dialog->m_btnOK->click();
}

void ScanContacts(CContactRecover& engine, fixture::BackupFixture& backup)
{
    backup.close();
    engine.Reset();
    engine.SetImageSqlite(backup.pathOf(fixture::Database::AddressBookImages));
    engine.Parse(backup.pathOf(fixture::Database::AddressBook).c_str(), nullptr);
    // Waits for the worker, so results are complete on return.
    engine.join();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace viewstest
