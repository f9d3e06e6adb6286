// chatreviver_tour <output folder>
// A short scripted tour of the main window on the first backup of the
// MobileSync folder, for a machine without a display (the run command starts
// it under xvfb-run with HOME at the sample home): the backup picked, chats
// and contacts shown, every record ticked, every format exported. Exports go
// to <output folder>/exports, screenshots to <output folder>/screenshots.
// Exits 0 when every step got where it went, 1 otherwise.
#include "src/MainWindow.h"
#include "src/QContactPagedView.h"
#include "src/QWhatsappPagedView.h"
#include "src/dialogs/UpdateDlg.h"
#include "src/tour/WindowDriver.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>

#include <cstdio>
#include <cstring>

namespace {

int g_failures = 0;

void step(bool ok, const char* what)
{
    std::printf("  %s %s\n", ok ? "ok    " : "FAILED", what);
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

void usage(FILE* to, const char* program)
{
    std::fprintf(to,
                 "usage: %s <output folder>\n"
                 "Runs a short scripted tour of the main window on the first backup of the\n"
                 "MobileSync folder and writes its exports and screenshots under the folder.\n",
                 program);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout, argv[0]);
        return 0;
    }
    // An option is never taken for the output folder ("./-x" names one).
    if (argc != 2 || argv[1][0] == '-') {
        usage(stderr, argv[0]);
        return 2;
    }
    // The program's own start-up, as main does it.
    MainWindow::PrepareFontResolution();
    QApplication app(argc, argv);
    MainWindow::KeepDefaultFontSize();
    MainWindow::KeepDialogSettingsPrivate();
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString exports = out + QStringLiteral("/exports");
    QDir().mkpath(exports);

    MainWindow window(nullptr);
    window.show();
    window.move(MainWindowPlacement(QApplication::desktop()->size(), window.size()));
    tour::WindowDriver driver(window, out + QStringLiteral("/screenshots"));

    if (!UpdateDlg::isSilenced()) {
        // The notice is closed as it stands: the tour does not silence it
        // for the user's own runs.
        tour::ModalCloser closer("UpdateDlg", [&](QWidget* notice) { driver.Shot(QStringLiteral("notice"), notice); });
        UpdateDlg notice(nullptr);
        notice.exec();
        step(closer.Seen(), "start-up notice shown and closed");
    }
    driver.Shot(QStringLiteral("start"));

    step(tour::WaitUntil([&] { return window.m_comboBox->count() > 1; }, 20000), "backup list filled");
    driver.Pick(1);
    step(driver.WaitForScans(), "backup read");
    driver.ShowChats();
    step(driver.ChatRows() > 0, "chats shown");
    driver.ClickRow(window.m_whatsAppwidget, 0);
    tour::WaitUntil([] { return false; }, 500);
    driver.Shot(QStringLiteral("chats"));

    driver.ShowContacts();
    step(driver.ContactRows() > 0, "contacts shown");
    driver.ClickRow(window.m_Contactwidget, 0);
    driver.Shot(QStringLiteral("contacts"));
    step(driver.TickAll(window.m_Contactwidget), "every contact ticked");
    driver.Shot(QStringLiteral("contacts-ticked"));
    for (const char* suffix : {"xls", "xml", "txt", "vcf"}) {
        const QString file = exports + QStringLiteral("/contacts.") + QLatin1String(suffix);
        step(driver.Export(file), qPrintable(QStringLiteral("contacts exported to .") + QLatin1String(suffix)));
    }

    driver.ShowChats();
    step(driver.TickAll(window.m_whatsAppwidget), "every chat ticked");
    driver.Shot(QStringLiteral("chats-ticked"));
    for (const char* suffix : {"xls", "xml", "txt"}) {
        const QString file = exports + QStringLiteral("/chats.") + QLatin1String(suffix);
        step(driver.Export(file), qPrintable(QStringLiteral("chats exported to .") + QLatin1String(suffix)));
    }

    driver.ShowTips();
    driver.Shot(QStringLiteral("tips"));
    window.close();
    return g_failures == 0 ? 0 : 1;
}
