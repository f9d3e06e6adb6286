#pragma once
// The one main window and the controller of the program: it knows where the
// data shown comes from (nothing, a backup picked in the drop-down, or the
// connected device), owns the device watcher, the backup search and the
// 500 ms poll of a device backup, and switches the pages of its form.
//
// The source, the device state and the switching guard live in a
// CSourceState (src/SourceState.h); the window's slots keep their names and
// drive it. Everything runs on the GUI thread.
#include "ui_MainWindow.h"

#include "src/Connect/DeviceState.h"
#include "src/SourceState.h"

#include <QMainWindow>
#include <string>

class ConnectCallback;
class QDeviceMgr;
class QLabel;
class QMovie;
class QSingleAnalysis;
class QTimer;
class UpgradeWidegt;
class iTunesRecoveryThread;

// The navigation state, the argument of setBtnChoose.
enum ONbtnNo { ONbtnConnect = 0, ONbtnChat = 1, ONbtnContact = 2, ONbtnTips = 3 };

class MainWindow : public QMainWindow, public Ui::MainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void InitConnect();
    void InitControl();
    void InitBtn();
    void InitMenu();

    // The source state, for tests.
    const CSourceState& SourceState() const { return m_state; }
    // The advertising dialog once made (null before the first click).
    UpgradeWidegt* UpgradeDialog() const { return m_upgradeDlg; }
    QLabel* MailLink() const { return m_labMailLink; }
    QLabel* MailIcon() const { return m_labMailIcon; }
    QAction* ActionAbout() const { return m_actionAbout; }
    QAction* ActionHome() const { return m_actionHome; }
    QAction* ActionHelp() const { return m_actionHelp; }
    QTimer* BackupTimer() const { return m_backupTimer; }

    // To call before the application object exists. The forms give font
    // sizes in points drawn as if a point were a pixel (72 dots per inch);
    // Qt on X11 takes the screen's 96, which makes every text a third
    // larger than the fixed labels that hold it. A QT_FONT_DPI the user set
    // is kept.
    static void PrepareFontResolution();
    // To call once the application exists: the default font keeps the size
    // it has at the screen's own resolution, so texts without a size of
    // their own (menus, the drop-down) do not shrink with the forms' fix;
    // "Tahoma" is drawn with a face of its proportions.
    static void KeepDefaultFontSize();
    // After the application object: Qt's file dialog records its folders and
    // view in the user's "QtProject.conf" when it closes; the program keeps
    // no settings, so that file goes to the program's private folder, which
    // is removed at exit.
    static void KeepDialogSettingsPrivate();

    // The folder of the contact-photo cache that closing empties.
    static QString PhotoCacheFolder();

    // The status line's prompt while no source is shown.
    static QString PromptText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public slots:
    void iOSStateChanged(int state, int = 0);
    void OnBtnExport();
    void OnBtnHome();
    void OnActionAbout();
    void onActionHelp();
    void OnBtnChat();
    void OnBtnContact();
    void OnBtnTips();
    void OnBtnALLdata();
    void InitDeviceMgr();
    void iTunesBackUpChange(int index);
    void DeviceStateChange(tagDeviceState state, void* device);
    void BackUpProcess();
    void setBtnChoose(ONbtnNo n);
    void SLotRefreshView();

private:
    // Draws the three strips on the central widget (the menu bar sits above
    // it on this platform, so window and central coordinates differ).
    void PaintStrips();
    // The chat or contacts button's twin slots.
    void ShowResultPage(bool chat);
    // What a pick and the end of a device backup share: stop the scans,
    // analyse the backup, hand the pages their databases and start them.
    void LoadBackup(const std::string& folder, const std::string& version);
    void StopPages();
    void ClearShownRecords();
    void ResetCounts();
    void EnableSourceControls(bool enabled);
    void ShowMessage(const QString& text, int mode);
    // The device backup did not give a readable backup: tell the user and
    // go back to the idle state.
    void DeviceBackupFailed(bool encrypted);
    // Why the last device backup gave no backup: its passcode was not
    // entered, it was cancelled on the device, or it could not be made.
    static QString DeviceBackupFailureText();

    CSourceState m_state;
    // The device whose backup runs: a second device plugged in meanwhile
    // does not start a backup of its own (the running one goes on), so its
    // identity must not name the backup that comes out.
    struct BackedUpDevice {
        std::string udid, name, type, phone, version;
    } m_backedUpDevice;
    QLabel* m_labMailLink = nullptr;
    QLabel* m_labMailIcon = nullptr;
    std::string m_dbPath;
    QSingleAnalysis* m_analysis = nullptr;
    UpgradeWidegt* m_upgradeDlg = nullptr;
    QAction* m_actionAbout = nullptr;
    QAction* m_actionHome = nullptr;
    QAction* m_actionHelp = nullptr;
    QDeviceMgr* m_deviceMgr = nullptr;
    iTunesRecoveryThread* m_iTunesThread = nullptr;
    QMovie* m_movieWait = nullptr;
    QTimer* m_backupTimer = nullptr;
    ConnectCallback* m_connectCallback = nullptr;
};
