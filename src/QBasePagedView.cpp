/*
 * Runs the scan of one database for a view, follows its progress and exports the ticked records.
 * Reset stores the path, Refresh starts the parse with the view itself as the callback, and the
 * reports come back through OnBegin, OnReceive and OnEnd. Between the first and the last of these
 * m_scanning is set, which is what keeps Recovery from reading the records.
 */
#include "src/QBasePagedView.h"

#include "src/RecoveryExport.h"
#include "src/ViewsLog.h"
#include "src/common/QIAnyUtil.h"
#include "src/dialogs/MessageDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QUrl>

Q_LOGGING_CATEGORY(lcViews, "rr.views")

namespace {

const char* const kNothingTicked =
    "No data to recover! Please select the item(s) you want to recover!";
const char* const kScanRunning =
    "The records are still being read. Please export them when the list is complete.";
const char* const kNotWritten =
    "The file could not be written. Please choose another folder or file name "
    "(.xls, .xml, .txt or .vcf).";
const char* const kNameTaken = "A file named %1 exists already. Please choose another file name.";
// The double semicolons separate the entries for Qt's dialog, and Recovery splits at them too when
// it needs a default filter.
const char* const kContactFilters =
    "excel files (*.xls);;xml files (*.xml);;text files (*.txt);;vcf files (*.vcf)";
const char* const kChatFilters = "excel files (*.xls);;xml files (*.xml);;text files (*.txt)";

// One source shared by all views, built at first use. While it is empty, AskSaveName opens the
// real file dialog.
QBasePagedView::SaveNameSource& SaveSource()
{
    static QBasePagedView::SaveNameSource source;
    return source;
}

QString AskSaveName(const QBasePagedView::SaveRequest& request, QString* selectedFilter)
{
    if (SaveSource())
        return SaveSource()(request, selectedFilter);
    return QFileDialog::getSaveFileName(request.parent, request.caption, request.folder,
                                        request.filters, selectedFilter);
}

} // namespace

QBasePagedView::QBasePagedView(QWidget* parent) : QImageWidget(parent)
{
}

QBasePagedView::~QBasePagedView()
{
    m_progressBar = nullptr;
    m_responseTarget = nullptr;
}

void QBasePagedView::SetSaveNameSource(SaveNameSource source)
{
    SaveSource() = std::move(source);
}

// Meant to be called once per target: every call with a target adds a connection, and Qt does not
// merge repeated ones, so OnCalcCount would run once for each.
void QBasePagedView::SetResponseCtrl(QObject* target, QProgressBar* bar)
{
    m_progressBar = bar;
    m_responseTarget = target;
    // The receiver's class is not known here: its slot is found by name.
    if (target)
        connect(this, SIGNAL(CalcCount()), target, SLOT(OnCalcCount()));
}

void QBasePagedView::SetFromiOS(bool fromDevice)
{
    if (m_recover)
        m_recover->SetFromiOS(fromDevice);
}

void QBasePagedView::Reset(const char* path)
{
    // The begin report passes the stored path back in.
    if (path != m_dbPath.c_str())
        m_dbPath = path ? path : "";
    if (m_recover)
        m_recover->Reset();
}

void QBasePagedView::Refresh()
{
    if (!m_recover || m_recover->IsParsed() || m_dbPath.empty())
        return;
    m_recover->Parse(m_dbPath.c_str(), this);
}

void QBasePagedView::Stop()
{
    if (m_recover)
        m_recover->stop();
}

void QBasePagedView::SetHasDeletedItems(bool has)
{
    m_hasDeletedItems = has;
}

// Goes through Reset with the stored pointer, so the old records are dropped while the path stays.
void QBasePagedView::OnBegin()
{
    m_scanning = true;
    Reset(m_dbPath.c_str());
}

void QBasePagedView::OnEnd()
{
    // Cleared before the signal and even for an inactive view, otherwise export would stay blocked
    // after the scan.
    m_scanning = false;
    if (m_active)
        emit CalcCount();
}

void QBasePagedView::OnSize(RecoverType, unsigned long long)
{
}

void QBasePagedView::OnReceive(RecoverType, IDataChunk* record, unsigned long long index,
                               unsigned long long total)
{
    if (!m_active || !m_recover)
        return;
    if (record)
        m_recover->InitRef(record->checked);
    if (m_progressBar) {
        // The index counts from 0: with a total of 40, the first record sets the range and shows
        // 1, and the last, index 39, shows 40.
        if (index == 0)
            m_progressBar->setRange(0, static_cast<int>(total));
        m_progressBar->setValue(static_cast<int>(index + 1));
    }
}

void QBasePagedView::OnError(const char*)
{
}

IRecoverCallback::TNotifyResult QBasePagedView::OnNotify(TNotifyMode, const char*)
{
    return TNotifyResult(0);
}

void QBasePagedView::ShowMessage(const QString& text, int mode)
{
    MessageDialog dialog(nullptr);
    dialog.setText(text, mode);
    // Blocks until the user closes the message, while events are still served.
    dialog.exec();
}

// The caller must have checked m_recover, which is used here without a test. The scan is tested
// first because looking for ticks reads the records.
bool QBasePagedView::ReadyToExport()
{
    // The records are the worker's while a scan runs.
    if (m_scanning) {
        ShowMessage(QString::fromLatin1(kScanRunning), 2);
        return false;
    }
    if (!RecoveryExport::HasTickedRecord(*m_recover)) {
        ShowMessage(QString::fromLatin1(kNothingTicked), 2);
        return false;
    }
    return true;
}

void QBasePagedView::Recovery()
{
    if (!m_recover || !ReadyToExport())
        return;
    const RecoverType kind = m_recover->type();
    if (kind != RECOVER_CONTACTS && kind != RECOVER_WHATSAPP)
        return;

    SaveRequest request;
    request.parent = this;
    request.caption = QStringLiteral("Save File");
    request.folder = QIAnyUtil::getDialogStartPath();
    request.filters = QString::fromLatin1(kind == RECOVER_CONTACTS ? kContactFilters : kChatFilters);
    QString selectedFilter;
    QString name = AskSaveName(request, &selectedFilter);
    // An empty name means the user cancelled, so nothing is reported.
    if (name.isEmpty())
        return;
    // The dialog served events: a scan may have begun, or run and dropped
    // the ticked records, while it was open.
    if (!ReadyToExport())
        return;
    // Without a reported filter the first entry counts, "excel files (*.xls)" for both kinds.
    if (selectedFilter.isEmpty())
        selectedFilter = request.filters.section(QStringLiteral(";;"), 0, 0);
    const QString completed = RecoveryExport::CompleteFileName(name, selectedFilter);
    // The dialog asked before replacing the name as typed, not the name with
    // the suffix added to it.
    if (completed != name
        && (QFileInfo(completed).exists() || QFileInfo(completed).isSymLink())) {
        ShowMessage(QString::fromLatin1(kNameTaken).arg(QFileInfo(completed).fileName()), 4);
        return;
    }
    name = completed;

    if (!m_recover->Save(name.toUtf8().constData(), nullptr)) {
        ShowMessage(QString::fromLatin1(kNotWritten), 4);
        return;
    }
    // Media is copied only once the chat file is written. The count returned is not used, so the
    // folder is opened even if no media was copied.
    if (kind == RECOVER_WHATSAPP)
        RecoveryMedia(name);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(name).absolutePath()));
}

int QBasePagedView::RecoveryMedia(QString exportPath)
{
    if (exportPath.isEmpty() || !m_recover)
        return 0;
    const QString folder = QFileInfo(exportPath).absolutePath();
    // The media goes beside the export: for "/data/out/chats.xls" the target is the media folder
    // inside "/data/out". The source is the shared backup path, which must still be that of the
    // records shown.
    const RecoveryExport::MediaCopyResult result = RecoveryExport::CopyTickedChatMedia(
        *m_recover, QIAnyUtil::s_BackupPath,
        folder + QLatin1Char('/') + QString::fromLatin1(RecoveryExport::kMediaFolderName));
    return result.copied;
}
