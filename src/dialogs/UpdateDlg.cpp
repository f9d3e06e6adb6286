/*
 * Opens a web address for each offer button and keeps the check box's choice as a folder on disk.
 * The choice is stored both in closeEvent and in done, since a dialog can end through either.
 * isSilenced looks at the folder alone, so it can be asked before a dialog is built.
 */
#include "src/dialogs/UpdateDlg.h"

#include "src/common/OutsideLinks.h"
#include "src/common/QIAnyUtil.h"
#include "src/dialogs/DialogSkin.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

void openAddress(const char* address)
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(address), QUrl::TolerantMode));
}

} // namespace

UpdateDlg::UpdateDlg(QWidget* parent)
    : QImageDialog(parent, Qt::WindowFlags())
{
    setupUi(this);
    SetImageBackgroud(DialogSkin::image(QStringLiteral("bg_update.png")));
    DialogSkin::setIcon(this);
    setWindowTitle(tr("Free Chatreviver"));
    const QString download = DialogSkin::image(QStringLiteral("btn_Download.png"));
    m_btnDownloadDevicetendPro->setBtnImage(download);
    m_btnDownloadDevicetend->setBtnImage(download);
    m_btnDownloadPhonesalve->setBtnImage(download);
    m_btnMore->setBtnImage(DialogSkin::image(QStringLiteral("see_btn.png")));
    m_check->setChecked(false);

    connect(m_btnDownloadDevicetendPro, &QPushButton::clicked, this, &UpdateDlg::OnBtnDownLoadDevicetendPro);
    connect(m_btnDownloadDevicetend, &QPushButton::clicked, this, &UpdateDlg::OnBtnDownLoadDevicetend);
    connect(m_btnDownloadPhonesalve, &QPushButton::clicked, this, &UpdateDlg::OnBtnDownLoadPhonesalve);
    connect(m_btnMore, &QPushButton::clicked, this, &UpdateDlg::OnBtnMore);
    connect(m_btnClose, &QPushButton::clicked, this, &QWidget::close);
}

UpdateDlg::~UpdateDlg() = default;

QString UpdateDlg::markerPath()
{
    return QIAnyUtil::getWritablePath() + QStringLiteral("/notshow/");
}

// A plain file of that name does not silence the notice; it has to be a folder.
bool UpdateDlg::isSilenced()
{
    return QFileInfo(markerPath()).isDir();
}

// The buttons' names do not follow the products they offer: left this
// program, middle the fuller data-recovery product, right the ad remover.
void UpdateDlg::OnBtnDownLoadDevicetendPro()
{
    openAddress(RR_CHATREVIVER_DOWNLOAD_URL);
}

void UpdateDlg::OnBtnDownLoadDevicetend()
{
    openAddress(RR_DOWNLOAD1_URL);
}

void UpdateDlg::OnBtnDownLoadPhonesalve()
{
    openAddress(RR_CLUTTERBANE_DOWNLOAD_URL);
}

void UpdateDlg::OnBtnMore()
{
    openAddress(RR_HOME_URL);
}

// May run twice for one closing, because a dialog's close event can lead on to done; the second
// call finds the folder and does nothing. An unticked box leaves an existing marker in place.
void UpdateDlg::storeChoice()
{
    if (!m_check->isChecked())
        return;
    const QString marker = markerPath();
    // mkdir makes just the last folder of the path, so the writable folder must already exist.
    if (!QFileInfo(marker).isDir())
        QDir().mkdir(marker);
}

void UpdateDlg::closeEvent(QCloseEvent* event)
{
    storeChoice();
    QImageDialog::closeEvent(event);
}

// Stored before the base class ends the dialog, while the check box still holds the user's choice.
void UpdateDlg::done(int result)
{
    storeChoice();
    QImageDialog::done(result);
}
