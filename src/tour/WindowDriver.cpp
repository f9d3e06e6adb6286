/*
 * Works the window through its own widgets and reports how each step went. Clicks and picks act at
 * once and then let pending events run, while the waits poll the window's state between rounds of
 * the event loop. A modal dialog blocks the call that opened it, so a ModalCloser has to exist
 * before that call and does its work from a timer inside the dialog's loop. The URL handlers and
 * the save-name source are shared by the whole process; the driver installs them and takes them
 * away again.
 */
#include "src/tour/WindowDriver.h"

#include "src/MainWindow.h"
#include "src/QBasePagedView.h"
#include "src/QContactPagedView.h"
#include "src/QListPagedView.h"
#include "src/QWhatsappPagedView.h"
#include "src/common/QCheckHeaderView.h"
#include "src/common/QIAnyUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace tour {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The condition is asked once more after the deadline, so one that came true during the
        // last round still counts. A condition that is never true makes this a timed pause with a
        // live window.
        if (clock.elapsed() > timeoutMs)
            return done();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QString TextsOf(const QWidget* widget)
{
    QStringList texts;
    // findChildren leaves out the widget itself, so a label passed in is added here.
    if (const auto* own = qobject_cast<const QLabel*>(widget))
        texts << own->text();
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

ModalCloser::ModalCloser(const char* className, Inspect inspect, int timeoutMs)
    : m_className(QString::fromLatin1(className)), m_inspect(std::move(inspect)), m_left(timeoutMs),
      m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &ModalCloser::Poll);
    m_timer->start(50);
}

ModalCloser::~ModalCloser() = default;

void ModalCloser::Poll()
{
    // Time is counted in ticks, not by a clock: 15000 allows 300 looks, and the 301st tick brings
    // the count to -50 and stops the timer.
    m_left -= 50;
    if (m_left < 0) {
        m_timer->stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    // The class name must match exactly; another modal stays open and polling goes on.
    if (!dialog || QString::fromLatin1(dialog->metaObject()->className()) != m_className || !dialog->isVisible())
        return;
    // Stopped before m_inspect runs, since that may process events, as a screenshot does, and
    // would re-enter Poll.
    m_timer->stop();
    m_seen = true;
    m_texts = TextsOf(dialog);
    if (m_inspect)
        m_inspect(dialog);
    dialog->done(0);
}

WindowDriver::WindowDriver(MainWindow& window, const QString& screenshotFolder)
    : m_window(window), m_folder(screenshotFolder)
{
    QDir().mkpath(m_folder);
    // Qt calls the handler by its name, so OpenUrl must stay a slot taking a QUrl.
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "OpenUrl");
}

WindowDriver::~WindowDriver()
{
    for (const char* scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    QBasePagedView::SetSaveNameSource({});
}

void WindowDriver::OpenUrl(const QUrl& url)
{
    m_opened << url.toString();
}

QString WindowDriver::Shot(const QString& name, QWidget* widget)
{
    QWidget* target = widget ? widget : &m_window;
    QApplication::processEvents();
    // The counter advances even when saving fails; the first shot named "start" becomes
    // 01-start.png.
    const QString path =
        QStringLiteral("%1/%2-%3.png").arg(m_folder).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name);
    return target->grab().save(path, "PNG") ? path : QString();
}

bool WindowDriver::WaitForBackupList(int backups, int timeoutMs)
{
    return WaitUntil([&] { return m_window.m_comboBox->count() == backups + 1; }, timeoutMs);
}

int WindowDriver::EntryOf(const QString& text) const
{
    // Entry 0 is the empty one and is skipped; an empty text therefore matches entry 1.
    for (int i = 1; i < m_window.m_comboBox->count(); ++i)
        if (m_window.m_comboBox->itemText(i).contains(text))
            return i;
    return -1;
}

void WindowDriver::Pick(int index)
{
    m_window.m_comboBox->setCurrentIndex(index);
    QApplication::processEvents();
}

bool WindowDriver::WaitForScans(int timeoutMs)
{
    return WaitUntil(
        [&] {
            // The counts are checked too, because IsScanning alone cannot tell a finished scan
            // from one not yet begun.
            return !m_window.m_whatsAppwidget->IsScanning() && !m_window.m_Contactwidget->IsScanning() &&
                   QIAnyUtil::s_whatsappCount >= 0 && QIAnyUtil::s_contactCount >= 0 &&
                   !m_window.SourceState().IsSwitching();
        },
        timeoutMs);
}

void WindowDriver::ShowChats()
{
    m_window.m_btnChat->click();
    QApplication::processEvents();
}

void WindowDriver::ShowContacts()
{
    m_window.m_btnContact->click();
    QApplication::processEvents();
}

void WindowDriver::ShowTips()
{
    m_window.m_btnTips->click();
    QApplication::processEvents();
}

int WindowDriver::ChatRows() const
{
    return m_window.m_whatsAppwidget->getItemCounts();
}

int WindowDriver::ContactRows() const
{
    return m_window.m_Contactwidget->getItemCounts();
}

void WindowDriver::ClickRow(QListPagedView* page, int row)
{
    QTableView* table = page->m_table;
    const QModelIndex index = table->model()->index(row, 1);
    table->setCurrentIndex(index);
    // Setting the current index does not emit clicked, so the signal is sent by hand.
    emit table->clicked(index);
    QApplication::processEvents();
}

bool WindowDriver::TickAll(QListPagedView* page)
{
    // The header's own box, clicked as the user clicks it.
    QCheckHeaderView* header = page->header();
    auto* box = header->findChild<QCheckBox*>();
    if (!box)
        return false;
    // A click on a fully ticked header would untick it, so a second call leaves the ticks alone.
    if (header->getCheckState() != Qt::Checked)
        box->click();
    QApplication::processEvents();
    return header->getCheckState() == Qt::Checked;
}

bool WindowDriver::Export(const QString& file, QString* message)
{
    ModalCloser closer("MessageDialog");
    const QString suffix = QFileInfo(file).suffix();
    bool asked = false;
    QBasePagedView::SetSaveNameSource([&](const QBasePagedView::SaveRequest& request, QString* filter) {
        asked = true;
        for (const QString& f : request.filters.split(QStringLiteral(";;")))
            if (f.contains(QStringLiteral("*.") + suffix))
                *filter = f;
        return file;
    });
    // An older file is removed first, so that a size above 0 at the end proves this export wrote
    // it.
    QFile::remove(file);
    m_window.m_btnExport->click();
    QApplication::processEvents();
    // The source refers to locals of this call and must be gone before it returns.
    QBasePagedView::SetSaveNameSource({});
    if (message)
        *message = closer.Texts();
    return asked && !closer.Seen() && QFileInfo(file).size() > 0;
}

} // namespace tour
