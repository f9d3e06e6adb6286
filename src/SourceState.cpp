/*
 * Supplies the backup database paths, the main window's label texts and its start position, and
 * keeps device events from interrupting a source switch. Nested SwitchScope objects share one
 * depth counter; events deferred meanwhile wait in m_pending until the outermost scope ends and
 * replays them.
 */
#include "src/SourceState.h"

#include "src/util/BackupFile.h"
#include "src/util/WhatsAppFiles.h"

#include <QCoreApplication>

namespace BackupDatabases {
const char* const kAddressBook = "31bb7ba8914766d4ba40d6dfb6113c8b614be442";
const char* const kAddressImages = "cd6702cea29fe89cf280a76794405adb17f9a0ee";

std::string PathIn(const std::string& folder, const char* name)
{
    return BackupFilePath(folder, name);
}

std::string ChatStoreIn(const std::string& folder)
{
    return WhatsAppFiles::ChatStorePath(folder);
}
} // namespace BackupDatabases

namespace MainTexts {
const char* const kWhatsAppDomain = "@s.whatsapp.net";

QString DeviceLabel(const std::string& name, const std::string& type, const std::string& phone)
{
    QString text = QCoreApplication::translate("MainWindow", "Name: ");
    text += name.empty() ? QCoreApplication::translate("MainWindow", "unknow") : QString::fromStdString(name);
    text += QCoreApplication::translate("MainWindow", "'s ");
    text += QString::fromStdString(type);
    // Without a phone number the label ends after the type: an empty name and type "iPad 4" give
    // "Name: unknow's iPad 4" when untranslated.
    if (!phone.empty()) {
        text += QCoreApplication::translate("MainWindow", "   WhatsAppID:");
        text += QString::fromStdString(phone);
        // An address, not a text: it is not translated.
        text += QLatin1String(kWhatsAppDomain);
    }
    return text;
}

QString BackupEntry(const std::string& name, const QString& model, const std::string& date)
{
    return QString::fromStdString(name) + QStringLiteral("'s ") + model + QStringLiteral("   ")
        + QString::fromStdString(date);
}
} // namespace MainTexts

QPoint MainWindowPlacement(const QSize& desktop, const QSize& window)
{
    // A 1000 x 600 window on a 1920 x 1080 desktop goes to (460, 190).
    return QPoint((desktop.width() - window.width()) / 2,
                  (desktop.height() - 100 - window.height()) / 2);
}

CSourceState::SwitchScope::SwitchScope(CSourceState& state) : m_state(state)
{
    // Only the outermost scope reports the start of a switch.
    if (m_state.m_switchDepth++ == 0 && m_state.m_onSwitching)
        m_state.m_onSwitching(true);
}

CSourceState::SwitchScope::~SwitchScope()
{
    if (--m_state.m_switchDepth > 0)
        return;
    if (m_state.m_onSwitching)
        m_state.m_onSwitching(false);
    // Events held back during the switch, in the order they came; one of
    // them may start a switch of its own, which holds any later ones back.
    while (!m_state.m_pending.empty() && m_state.m_switchDepth == 0) {
        // Copied and removed before the replay, because the replay may append events or open a
        // scope whose end drains this same queue.
        const auto event = m_state.m_pending.front();
        m_state.m_pending.pop_front();
        if (m_state.m_replayDeviceEvent)
            m_state.m_replayDeviceEvent(event.first, event.second);
    }
}

void CSourceState::DeferDeviceEvent(tagDeviceState state, void* device)
{
    m_pending.emplace_back(state, device);
}
