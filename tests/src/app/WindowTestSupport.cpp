#include "tests/src/app/WindowTestSupport.h"

#include "src/MainWindow.h"
#include "src/QWhatsappPagedView.h"
#include "src/flow/MediaWidget.h"
#include "src/tour/WindowDriver.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace windowtest {

std::string MakeBackup(const QString& home, const char* id, fixture::Layout layout, const char* name, bool encrypted)
{
    const std::string folder =
        (home + QStringLiteral("/Library/Application Support/MobileSync/Backup/") + QLatin1String(id)).toStdString();
    std::string error;
    if (!fixture::WriteSampleBackup(folder, layout, &error))
        ADD_FAILURE() << error;
    fixture::BackupFixture fx(folder, layout);
    fixture::DeviceDescription dev;
    dev.deviceName = std::string(name);
    dev.displayName = std::string(name);
    dev.productType = std::string("iPhone7,2");
    dev.targetIdentifier = std::string(id);
    dev.uniqueIdentifier = std::string(id);
    dev.isEncrypted = encrypted;
    fx.writePlists(dev);
    return folder;
}

QList<MediaWidget*> MediaCells(QWidget* page, int type)
{
    QList<MediaWidget*> cells;
    for (MediaWidget* cell : page->findChildren<MediaWidget*>())
        if (cell->type() == type && cell->isVisible())
            cells << cell;
    return cells;
}

QList<MediaWidget*> ShowChatWithMedia(tour::WindowDriver& driver, int type)
{
    QWhatsappPagedView* page = driver.Window().m_whatsAppwidget;
    for (int row = 0; row < driver.ChatRows(); ++row) {
        driver.ClickRow(page, row);
        QApplication::processEvents();
        if (!MediaCells(page, type).isEmpty())
            break;
    }
    return MediaCells(page, type);
}

} // namespace windowtest
