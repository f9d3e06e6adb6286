#include "src/MainWindow.h"

#include "src/CoreLog.h"
#include "src/Connect/ConnectCallback.h"
#include "src/Connect/DeviceBackup/CDeviceBackupUseLib.h"
#include "src/QDeviceInfo.h"
#include "src/SignalSlotConnect.h"
#include "src/SingleAnalysis.h"
#include "src/SingleiPhoneInfo.h"
#include "src/common/OutsideLinks.h"
#include "src/common/QIAnyUtil.h"
#include "src/dialogs/AboutDialog.h"
#include "src/dialogs/MessageDialog.h"
#include "src/dialogs/UpgradeWidegt.h"
#include "src/flow/FlowMedia.h"
#include "src/iTunesRecoveryThread.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcMain, "chatreviver.mainwindow")

namespace {

QString picture(const char* name)
{
    return QIAnyUtil::getResourcePath() + QLatin1String(name);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setupUi(this);
    setWindowIcon(QIcon(picture("/image/ICON.png")));
    setWindowTitle(QStringLiteral("Free Chatreviver for Linux"));
    // The form builds its layout on the central widget itself.

    // Labels that show data from a backup or a device show it as text.
    m_labstatu->setTextFormat(Qt::PlainText);
    m_labiOSInfo->setTextFormat(Qt::PlainText);

    InitControl();
    InitBtn();
    InitMenu();

    // The menu bar lies inside the window here and pushes the central widget
    // down: grow the window by its height so the page area keeps the size
    // the layout was drawn for.
    const int menuHeight = menuBar()->sizeHint().height();
    setMinimumSize(1000, 550 + menuHeight);
    resize(1000, 650 + menuHeight);

    m_centralWidget->installEventFilter(this);

    m_state.m_replayDeviceEvent = [this](tagDeviceState state, void* device) {
        DeviceStateChange(state, device);
    };
    m_state.m_onSwitching = [this](bool switching) { EnableSourceControls(!switching); };

    InitConnect();
    setBtnChoose(ONbtnConnect);
}

MainWindow::~MainWindow()
{
    // The pages' workers report into the pages: let none outlive them.
    StopPages();

    delete m_labMailIcon;
    m_labMailIcon = nullptr;
    delete m_labMailLink;
    m_labMailLink = nullptr;
    delete m_upgradeDlg;
    m_upgradeDlg = nullptr;
    delete m_actionAbout;
    m_actionAbout = nullptr;
    delete m_actionHome;
    m_actionHome = nullptr;
    delete m_actionHelp;
    m_actionHelp = nullptr;

    if (m_iTunesThread) {
        m_iTunesThread->wait();
        delete m_iTunesThread;
        m_iTunesThread = nullptr;
    }
    // Only now that the search has ended is nothing writing the list.
    delete m_deviceMgr;
    m_deviceMgr = nullptr;
    if (m_movieWait) {
        m_movieWait->stop();
        delete m_movieWait;
        m_movieWait = nullptr;
    }
    delete m_connectCallback;
    m_connectCallback = nullptr;
    g_DeviceBackup.BackupStop();
}

void MainWindow::InitConnect()
{
    connect(m_actionAbout, &QAction::triggered, this, &MainWindow::OnActionAbout);
    connect(m_actionHome, &QAction::triggered, this, &MainWindow::OnBtnHome);
    connect(m_actionHelp, &QAction::triggered, this, &MainWindow::onActionHelp);
    connect(m_btnChat, &QPushButton::clicked, this, &MainWindow::OnBtnChat);
    connect(m_btnContact, &QPushButton::clicked, this, &MainWindow::OnBtnContact);
    connect(m_btnTips, &QPushButton::clicked, this, &MainWindow::OnBtnTips);
    connect(m_btnAllData, &QPushButton::clicked, this, &MainWindow::OnBtnALLdata);
    connect(m_btnExport, &QPushButton::clicked, this, &MainWindow::OnBtnExport);
    connect(SignalSlotConnect::GetObj(), &SignalSlotConnect::signalRefreshView, this,
            &MainWindow::SLotRefreshView);
    // Only the chat engine asks for a refresh; the contacts page's end of
    // scan asks too, so the contacts page shows whichever scan ends last.
    connect(m_Contactwidget, &QBasePagedView::CalcCount, this, &MainWindow::SLotRefreshView);
    // The contacts scan's end fills the contact lists; a chat scan that ended
    // before it listed its chats without those names.
    connect(m_Contactwidget, &QBasePagedView::CalcCount, m_whatsAppwidget, &QWhatsappPagedView::NameChats);

    m_iTunesThread = new iTunesRecoveryThread(nullptr);
    m_deviceMgr = new QDeviceMgr();
    m_iTunesThread->setQDeviceMgr(m_deviceMgr);
    connect(m_iTunesThread, &iTunesRecoveryThread::emitQDeviceMgr, this, &MainWindow::InitDeviceMgr);
    m_iTunesThread->start();

    connect(m_comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::iTunesBackUpChange);

    m_connectCallback = new ConnectCallback(nullptr);
    qRegisterMetaType<tagDeviceState>("tagDeviceState");
    connect(m_connectCallback, &ConnectCallback::emitDeviceStateChange, this,
            &MainWindow::DeviceStateChange);
}

void MainWindow::InitControl()
{
    m_labMailLink = new QLabel(m_centralWidget);
    m_labMailLink->setTextFormat(Qt::RichText);
    m_labMailLink->setText(QStringLiteral("<a href=\"mailto:%1\">%2</a>")
                               .arg(QStringLiteral(RR_SUPPORT_MAIL), tr("Other questions? Tell us")));
    m_labMailLink->setOpenExternalLinks(true);
    m_labMailLink->resize(200, 20);
    m_labMailLink->hide();

    m_labMailIcon = new QLabel(m_centralWidget);
    m_labMailIcon->setPixmap(QPixmap(picture("/image/message_icon.png")));
    m_labMailIcon->resize(15, 14);
    m_labMailIcon->hide();

    m_btnExport->setBtnImage(picture("/image/Export_btn.png"));

    m_whatsAppwidget->hide();
    m_Contactwidget->hide();
    m_tipsWidget->hide();
    m_labiOSInfo->hide();

    m_movieWait = new QMovie(picture("/image/loading_gray1.gif"));
    m_labwait->setMovie(m_movieWait);
    m_movieWait->start();

    // Over the frame picture the closed box is transparent. Without a
    // border of its own the Fusion style paints a transparent combo box
    // black, so the sheet gives it none.
    m_comboBox->setStyleSheet(QStringLiteral(
        "QComboBox {background-color:transparent;border:0px;padding-left:6px;}"
        "QComboBox:item {background-color:white;"
        "color:rgb(180,180,180)}QComboBox:item:selected {background-color:rgb(233,233,233);"
        "color:rgb(0,0,0)}"));

    m_btnExport->hide();
}

void MainWindow::InitBtn()
{
    m_navigationBar->SetImageBackgroud(picture("/image/ICONS_BG.png"), false);
    m_btnChat->setBtnImage(picture("/image/btn_Chat.png"));
    m_btnContact->setBtnImage(picture("/image/btn_Contacts.png"));
    m_btnTips->setBtnImage(picture("/image/btn_Tips.png"));
    m_btnAllData->setBtnImage(picture("/image/btn_selecttype.png"));
}

void MainWindow::InitMenu()
{
    m_actionAbout = new QAction(QIcon(picture("/image/icon_about.png")), tr(" About"), this);
    m_actionHome = new QAction(QIcon(picture("/image/icon_home.png")), tr(" Home"), this);
    m_actionHelp = new QAction(QIcon(picture("/image/icon_help.png")), tr(" Help"), this);
    QMenu* menu = menuBar()->addMenu(tr("&Menu"));
    menu->addAction(m_actionAbout);
    menu->addAction(m_actionHome);
    menu->addAction(m_actionHelp);
}

namespace {
bool s_fontResolutionSet = false;
}

void MainWindow::PrepareFontResolution()
{
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
        qputenv("QT_FONT_DPI", "72");
        s_fontResolutionSet = true;
    }
}

void MainWindow::KeepDefaultFontSize()
{
    // "Tahoma" would fall back to a wide face that overflows the labels
    // sized for it; Liberation Sans keeps its proportions.
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"));
    if (!s_fontResolutionSet)
        return;
    // Programs the desktop starts for us (a browser, a photo viewer) keep
    // the user's own resolution.
    qunsetenv("QT_FONT_DPI");
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 96.0 / 72.0);
        QApplication::setFont(font);
    }
}

void MainWindow::KeepDialogSettingsPrivate()
{
    const QString folder = FlowMedia::PrivateFolder();
    if (folder.isEmpty())
        return;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}

QString MainWindow::PhotoCacheFolder()
{
    return QStringLiteral("%1/dataimage/").arg(QIAnyUtil::getWritablePath());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Workers still reporting into the pages would outlive them.
    StopPages();
    const QDir cache(PhotoCacheFolder());
    if (cache.exists()) {
        const QFileInfoList entries =
            cache.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            // A link is removed itself, never followed.
            if (entry.isDir() && !entry.isSymLink())
                continue;
            QFile::remove(entry.absoluteFilePath());
        }
    }
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_centralWidget && event->type() == QEvent::Paint) {
        PaintStrips();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::PaintStrips()
{
    const int W = m_centralWidget->width();
    const int H = m_centralWidget->height();
    QPainter painter(m_centralWidget);
    painter.drawPixmap(QRect(0, H - 59, W, 59), QPixmap(picture("/image/BG_btn1.png")));
    painter.drawPixmap(QRect(0, 72, W, 32), QPixmap(picture("/image/1_0_17.png")));
    if (!m_state.m_hideBackupFrame)
        painter.drawPixmap(QRect(W - 335, 75, 308, 25), QPixmap(picture("/image/BACKUP_BG.png")));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Positions are in the central widget, whose width is the window's.
    const int W = m_centralWidget->width() > 0 ? m_centralWidget->width() : width();
    m_labiOSInfo->move(W - 40 - m_labiOSInfo->width(), 77);
    m_labMailLink->move(W - 50 - m_labMailLink->width(), 77);
    m_labMailIcon->move(W - 70 - m_labMailLink->width(), 82);
    m_comboBox->move(W - 290, 75);
    m_labwait->move(W - 358, 78);
    m_labstatu->move(20, m_navigationBar->height() + 9);
}

// --- page switching and export -------------------------------------------

void MainWindow::setBtnChoose(ONbtnNo n)
{
    m_state.m_page = n;
    // While a source switches every button stays disabled; the selected look
    // returns with the others when the switch ends.
    const bool free = !m_state.IsSwitching();
    m_btnChat->setEnabled(free && n != ONbtnChat);
    m_btnContact->setEnabled(free && n != ONbtnContact);
    m_btnTips->setEnabled(free && n != ONbtnTips);

    m_whatsAppwidget->hide();
    m_Contactwidget->hide();
    m_tipsWidget->hide();
    m_ConnectWidget->hide();
    m_noneDataWidget->hide();
    m_btnExport->hide();

    if (n == ONbtnChat || n == ONbtnContact) {
        QWidget* page = n == ONbtnChat ? static_cast<QWidget*>(m_whatsAppwidget)
                                       : static_cast<QWidget*>(m_Contactwidget);
        const int rows = n == ONbtnChat ? m_whatsAppwidget->getItemCounts()
                                        : m_Contactwidget->getItemCounts();
        if (rows != 0) {
            m_btnExport->show();
            page->show();
        } else {
            m_noneDataWidget->show();
        }
    } else if (n == ONbtnTips) {
        m_tipsWidget->show();
    } else if (n == ONbtnConnect) {
        m_ConnectWidget->show();
    }
}

void MainWindow::EnableSourceControls(bool enabled)
{
    m_comboBox->setEnabled(enabled);
    m_btnExport->setEnabled(enabled);
    // While the advertising dialog runs its button stays disabled.
    m_btnAllData->setEnabled(enabled && !(m_upgradeDlg && m_upgradeDlg->isVisible()));
    m_btnChat->setEnabled(enabled && m_state.m_page != ONbtnChat);
    m_btnContact->setEnabled(enabled && m_state.m_page != ONbtnContact);
    m_btnTips->setEnabled(enabled && m_state.m_page != ONbtnTips);
}

void MainWindow::ShowResultPage(bool chat)
{
    const int rows = chat ? m_whatsAppwidget->getItemCounts() : m_Contactwidget->getItemCounts();
    const ONbtnNo page = chat ? ONbtnChat : ONbtnContact;
    if (m_state.m_sourceType == 0) {
        m_labstatu->setVisible(rows != 0);
        m_labstatu->setText(tr("Please select the items from the list to recover."));
        m_labMailLink->hide();
        m_labMailIcon->hide();
        m_labiOSInfo->hide();
        m_comboBox->show();
        m_state.m_hideBackupFrame = false;
        setBtnChoose(page);
    } else if (m_state.m_sourceType == -1) {
        m_labstatu->show();
        m_labstatu->setText(PromptText());
        m_labMailLink->hide();
        m_labMailIcon->hide();
        m_comboBox->show();
        m_labwait->setVisible(!m_state.m_backupListLoaded);
        m_state.m_hideBackupFrame = false;
        m_btnExport->hide();
        setBtnChoose(ONbtnConnect);
    } else if (m_state.m_deviceState == BACKUP_OVER) {
        m_labstatu->setVisible(rows != 0);
        m_labstatu->setText(
            chat ? tr("Scan successfully! You can select WhatsApp Messages from the list to recover.")
                 : tr("Scan successfully! You can select Contact(s) from the list to recover. "));
        m_labMailLink->hide();
        m_labMailIcon->hide();
        m_labiOSInfo->show();
        m_comboBox->hide();
        m_state.m_hideBackupFrame = true;
        setBtnChoose(page);
    } else {
        m_labstatu->show();
        m_labstatu->setText(PromptText());
        m_state.m_hideBackupFrame = true;
        m_comboBox->hide();
        m_labwait->hide();
        m_whatsAppwidget->hide();
        m_Contactwidget->hide();
        m_tipsWidget->hide();
        m_labMailLink->hide();
        m_labMailIcon->hide();
        m_btnExport->hide();
        m_noneDataWidget->hide();
        m_ConnectWidget->show();
    }
    update();
    m_centralWidget->update();
}

void MainWindow::OnBtnChat()
{
    ShowResultPage(true);
}

void MainWindow::OnBtnContact()
{
    ShowResultPage(false);
}

void MainWindow::OnBtnTips()
{
    m_labstatu->show();
    m_labstatu->setText(tr("WhatsApp Tips-Frequently asked questions about WhatsApp have solutions here."));
    m_labiOSInfo->hide();
    m_labMailLink->show();
    m_labMailIcon->show();
    m_comboBox->hide();
    m_state.m_hideBackupFrame = true;
    m_labwait->hide();
    m_btnExport->hide();
    setBtnChoose(ONbtnTips);
    update();
    m_centralWidget->update();
}

void MainWindow::OnBtnExport()
{
    if (m_state.IsSwitching())
        return;
    if (!m_whatsAppwidget->isHidden())
        m_whatsAppwidget->Recovery();
    else
        m_Contactwidget->Recovery();
}

// --- menus and outside links --------------------------------------------

void MainWindow::OnActionAbout()
{
    AboutDialog about(nullptr);
    about.exec();
}

void MainWindow::OnBtnHome()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(RR_HOME_URL), QUrl::TolerantMode));
}

void MainWindow::onActionHelp()
{
    const QString path = QIAnyUtil::getResourcePath() + QLatin1Char('/') + QStringLiteral(RR_HELP_PAGE);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::OnBtnALLdata()
{
    m_btnAllData->setEnabled(false);
    if (!m_upgradeDlg)
        m_upgradeDlg = new UpgradeWidegt(nullptr);
    m_upgradeDlg->exec();
    m_btnAllData->setEnabled(true);
}

// --- backup choice and source states ------------------------------------

void MainWindow::InitDeviceMgr()
{
    m_comboBox->clear();
    m_comboBox->addItem(QString());
    for (int i = 0; i < m_deviceMgr->GetDeviceCount(); ++i) {
        QDeviceInfo* info = m_deviceMgr->GetDevice(i);
        if (!info)
            continue;
        m_comboBox->addItem(MainTexts::BackupEntry(
            info->GetName(), GetiOStype(QString::fromStdString(info->GetProductType())), info->GetDate()));
    }
    m_state.m_backupListLoaded = true;
    m_labwait->hide();
}

void MainWindow::ClearShownRecords()
{
    m_Contactwidget->clearInfowidget();
    m_whatsAppwidget->clearFlowpage();
    QIAnyUtil::Instance()->m_contactNames.clear();
    QIAnyUtil::Instance()->m_contactValues.clear();
    ResetCounts();
}

void MainWindow::ResetCounts()
{
    // The counts speak of the last scans: a new source has had none yet.
    QIAnyUtil::s_whatsappCount = -1;
    QIAnyUtil::s_contactCount = -1;
}

void MainWindow::StopPages()
{
    m_whatsAppwidget->Stop();
    m_Contactwidget->Stop();
}

void MainWindow::LoadBackup(const std::string& folder, const std::string& version)
{
    // No worker may still read the carved records freed next. Stopping
    // processes events, but the switching guard holds back everything that
    // could start a scan meanwhile.
    StopPages();
    QSingleAnalysis* analysis = QSingleAnalysis::InstanceAnalysis();
    qCDebug(lcMain) << "analysing a backup";
    analysis->DoFreeAnalysis();
    analysis->SetBackup(folder.c_str(), version.c_str());
    analysis->DoAnalysis();
    m_analysis = analysis;
    // A scan stopped above reported the count of the source it read.
    ResetCounts();
    qCDebug(lcMain) << "carved WhatsApp records:" << analysis->GetWhatsCount();

    QIAnyUtil::s_BackupPath = QString::fromStdString(folder);

    m_dbPath = BackupDatabases::PathIn(folder, BackupDatabases::kAddressBook);
    m_Contactwidget->Reset(m_dbPath.c_str());
    m_Contactwidget->setImageSqlite(BackupDatabases::PathIn(folder, BackupDatabases::kAddressImages));
    m_Contactwidget->Refresh();

    m_dbPath = BackupDatabases::ChatStoreIn(folder);
    m_whatsAppwidget->Reset(m_dbPath.c_str());
    m_whatsAppwidget->Refresh();
}

void MainWindow::iTunesBackUpChange(int index)
{
    if (index <= 0) {
        if (m_state.m_sourceType == 1 || m_state.IsSwitching())
            return;
        m_state.m_sourceType = -1;
        iOSStateChanged(7);
        return;
    }
    if (m_state.IsSwitching())
        return;
    QDeviceInfo* info = m_deviceMgr->GetDevice(index - 1);
    if (!info)
        return;

    CSourceState::SwitchScope scope(m_state);
    ClearShownRecords();
    if (info->IsLocked()) {
        m_comboBox->setCurrentIndex(0);
        // The pick of entry 0 above was held back by the switch: take the
        // no-source state here.
        if (m_state.m_sourceType != 1) {
            m_state.m_sourceType = -1;
            iOSStateChanged(7);
        }
        ShowMessage(QString(), 3);
        return;
    }
    const std::string folder = info->GetPath();
    const std::string version = info->GetProductVersion();
    LoadBackup(folder, version);
    m_state.m_sourceType = 0;
    setBtnChoose(ONbtnChat);
}

void MainWindow::iOSStateChanged(int state, int)
{
    if (state == 6) {
        m_state.m_sourceType = 1;
        m_comboBox->hide();
        m_comboBox->setCurrentIndex(0);
        m_state.m_hideBackupFrame = true;
        m_whatsAppwidget->hide();
        m_Contactwidget->hide();
        m_tipsWidget->hide();
        // A device plugged in while another device's results are shown: the
        // no-data page and Export leave with the result pages.
        m_noneDataWidget->hide();
        m_btnExport->hide();
        m_ConnectWidget->show();
        m_labMailIcon->hide();
        m_labMailLink->hide();
        m_labiOSInfo->hide();
        m_labwait->hide();
        m_labstatu->setText(PromptText());
        update();
        m_centralWidget->update();
    } else if (state == 99) {
        // The caller has loaded the pages (LoadBackup).
        m_analysis = QSingleAnalysis::InstanceAnalysis();
    } else if (state == 7) {
        setBtnChoose(ONbtnConnect);
        m_state.m_sourceType = -1;
        m_comboBox->show();
        m_state.m_hideBackupFrame = false;
        m_whatsAppwidget->hide();
        m_Contactwidget->hide();
        m_Contactwidget->clearInfowidget();
        m_tipsWidget->hide();
        m_ConnectWidget->show();
        m_labstatu->show();
        m_labstatu->setText(PromptText());
        m_labMailLink->hide();
        m_labMailIcon->hide();
        m_labiOSInfo->hide();
        m_btnExport->hide();
        QIAnyUtil::Instance()->m_contactNames.clear();
        QIAnyUtil::Instance()->m_contactValues.clear();
        update();
        m_centralWidget->update();
    }
}

void MainWindow::SLotRefreshView()
{
    // A scan stopped by a switch reports the source being left; the switch
    // chooses the page itself.
    if (m_state.IsSwitching())
        return;
    int count = 0;
    QWidget* page = nullptr;
    if (m_state.m_page == ONbtnChat) {
        count = QIAnyUtil::s_whatsappCount;
        page = m_whatsAppwidget;
    } else if (m_state.m_page == ONbtnContact) {
        count = QIAnyUtil::s_contactCount;
        page = m_Contactwidget;
    } else {
        return;
    }
    // -1: this page's scan has not ended yet (the other one's has): its
    // table is still empty, so the no-data page stays.
    if (count < 0)
        return;
    m_btnExport->setVisible(count != 0);
    m_noneDataWidget->setVisible(count == 0);
    page->setVisible(count != 0);
}

// --- device connection and backup progress ------------------------------

void MainWindow::DeviceStateChange(tagDeviceState state, void* device)
{
    if (m_state.IsSwitching()) {
        m_state.DeferDeviceEvent(state, device);
        return;
    }
    if (m_state.m_sourceType != 1)
        setBtnChoose(ONbtnConnect);
    m_state.m_deviceState = state;

    if (state == CONNECT) {
        m_state.m_sourceType = 1;
        qCDebug(lcMain) << "DeviceStateChange  CONNECT";
        SingleiPhoneInfo& identity = SingleiPhoneInfo::getInstance();
        identity.setDevice(device);
        identity.GetiPhoneInfo();
        const std::string udid = identity.getUniqueDeviceID();
        if (g_DeviceBackup.BackupStart(device, udid.c_str()))
            m_backedUpDevice = {udid, identity.getName(), identity.getDeviceType(),
                                identity.getPhoneNumber(), identity.getIOSVersion()};
        QIAnyUtil::s_BackupPath = QString::fromUtf8(g_DeviceBackup.GetBackup());
        if (!m_backupTimer) {
            m_backupTimer = new QTimer(this);
            connect(m_backupTimer, &QTimer::timeout, this, &MainWindow::BackUpProcess);
        }
        m_backupTimer->start(500);
        iOSStateChanged(6);
        m_ConnectWidget->setConnecting(true);
    } else if (state == DIS_CONNECT) {
        qCDebug(lcMain) << "DeviceStateChange DIS_CONNECT";
        m_state.m_sourceType = -1;
        iOSStateChanged(7);
        setBtnChoose(ONbtnConnect);
        m_ConnectWidget->setConnecting(false);
    } else if (state == BACKUP_OVER) {
        CSourceState::SwitchScope scope(m_state);
        m_state.m_sourceType = 1;
        SingleiPhoneInfo& identity = SingleiPhoneInfo::getInstance();
        identity.GetiPhoneInfo();
        if (identity.getUniqueDeviceID() == m_backedUpDevice.udid)
            m_backedUpDevice = {identity.getUniqueDeviceID(), identity.getName(), identity.getDeviceType(),
                                identity.getPhoneNumber(), identity.getIOSVersion()};
        const BackedUpDevice& backedUp = m_backedUpDevice;
        m_labiOSInfo->setText(MainTexts::DeviceLabel(backedUp.name, backedUp.type, backedUp.phone));
        // What a pick does: the previous source's records leave the screen.
        ClearShownRecords();
        m_comboBox->setCurrentIndex(0);
        LoadBackup(g_DeviceBackup.GetBackup(), backedUp.version);
        qCDebug(lcMain) << "DeviceStateChange  BACKUP_OVER";
        iOSStateChanged(99);
        setBtnChoose(ONbtnChat);
    }
}

void MainWindow::BackUpProcess()
{
    if (m_state.IsSwitching())
        return; // the next poll looks again
    const double progress = g_DeviceBackup.GetBackupProgress();
    qCDebug(lcMain) << "backup progress" << progress;
    m_ConnectWidget->setProcess(progress);
    m_ConnectWidget->setPasscodePrompt(g_DeviceBackup.IsAwaitingPasscode());
    if (g_DeviceBackup.IsBackuping())
        return;
    m_backupTimer->stop();
    if (g_DeviceBackup.IsCompleted()) {
        // A backup that ends after the user picked a backup of the computer
        // does not replace the user's pick.
        if (m_state.m_sourceType == 0) {
            qCDebug(lcMain) << "  BACKUP_OVER Success, kept aside for the user's pick";
            return;
        }
        if (g_DeviceBackup.IsEncrypted()) {
            qCDebug(lcMain) << "  BACKUP_OVER encrypted";
            DeviceBackupFailed(true);
            return;
        }
        qCDebug(lcMain) << "  BACKUP_OVER Success";
        DeviceStateChange(BACKUP_OVER, nullptr);
    } else {
        qCDebug(lcMain) << "  BACKUP_OVER fail";
        m_ConnectWidget->setConnecting(false);
        // A device that would encrypt is refused before its backup.
        if (m_state.m_sourceType == 1)
            DeviceBackupFailed(g_DeviceBackup.IsEncrypted());
    }
}

void MainWindow::DeviceBackupFailed(bool encrypted)
{
    m_ConnectWidget->setConnecting(false);
    m_state.m_sourceType = -1;
    iOSStateChanged(7);
    if (encrypted)
        ShowMessage(QString(), 3);
    else
        ShowMessage(DeviceBackupFailureText(), 4);
}

QString MainWindow::DeviceBackupFailureText()
{
    if (g_DeviceBackup.PasscodeNotEntered())
        return tr("The device was not backed up because its passcode was not entered. Plug it in again, unlock it "
                  "and enter its passcode on the device when it asks.");
    if (g_DeviceBackup.CancelledOnDevice())
        return tr("The backup was cancelled on the device. Plug it in again to back it up.");
    return tr("The device could not be backed up. Unlock it, tap \"Trust\" if it asks, and plug it in again.");
}

QString MainWindow::PromptText()
{
    return tr("Please connect your iOS device to computer or select iTunes Backup file from the drop-down list.");
}

void MainWindow::ShowMessage(const QString& text, int mode)
{
    MessageDialog dialog(nullptr);
    dialog.setText(text, mode);
    dialog.exec();
}
