// The program's entry: the application, the main window placed above the
// desktop's centre, the start-up notice unless the user silenced it, then
// the event loop. The program reads no option.
#include "src/MainWindow.h"
#include "src/dialogs/UpdateDlg.h"

#include <QApplication>
#include <QDesktopWidget>

int main(int argc, char** argv)
{
    MainWindow::PrepareFontResolution();
    QApplication app(argc, argv);
    MainWindow::KeepDefaultFontSize();
    MainWindow::KeepDialogSettingsPrivate();
    MainWindow window(nullptr);
    window.show();
    window.move(MainWindowPlacement(QApplication::desktop()->size(), window.size()));
    if (!UpdateDlg::isSilenced()) {
        UpdateDlg notice(nullptr);
        notice.exec();
    }
    return app.exec();
}
