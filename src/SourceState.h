#pragma once
// What the main window knows about where its data comes from, kept apart
// from the window so that the rules can be driven without one: the source
// (-1 nothing, 0 a backup picked in the drop-down, 1 the connected device),
// the last device event, the two painting and loading flags, and the guard
// that holds device events and picks back while a source switches.
//
// A source switch (a pick, or the end of a device backup) stops the pages'
// scans, and stopping processes the GUI thread's events while it waits. Any
// device event, poll or pick that arrives in that time must not start a
// second switch inside the first one, or carved records that new scans read
// would be freed under them. So a switch runs inside a SwitchScope; device
// events that arrive meanwhile are queued and handed back, in order, when
// the outermost scope ends.
//
// GUI thread only.
#include "src/Connect/DeviceState.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <utility>

// The three databases of a backup that the result pages read.
namespace BackupDatabases {
extern const char* const kAddressBook;   // the contacts page's database
extern const char* const kAddressImages; // the contacts page's photo database
// The path of database `name` in `folder` (with or without a trailing "/"),
// in the flat or the two-level layout, whichever holds it; the flat path
// when neither does (the page then reports an empty result).
std::string PathIn(const std::string& folder, const char* name);
// The chat page's database: WhatsApp's chat store in the app's own domain
// or, when the backup lacks it, in the app-group container
// (WhatsAppFiles::ChatStorePath).
std::string ChatStoreIn(const std::string& folder);
} // namespace BackupDatabases

namespace MainTexts {
// The account domain WhatsApp addresses its users under, shown after the
// device's phone number.
extern const char* const kWhatsAppDomain;
// "Name: <name or unknow>'s <type>" and, with a phone number,
// "   WhatsAppID:<phone><domain>". The words are the main window's texts,
// translated in its context.
QString DeviceLabel(const std::string& name, const std::string& type, const std::string& phone);
// "<name>'s <model>   <date>", an entry of the source drop-down.
QString BackupEntry(const std::string& name, const QString& model, const std::string& date);
} // namespace MainTexts

// Where main places the window: centred across the desktop, 50 pixels above
// its vertical centre (signed division, truncating toward zero).
QPoint MainWindowPlacement(const QSize& desktop, const QSize& window);

class CSourceState {
public:
    int m_sourceType = -1;
    // -1 before the first device event.
    int m_deviceState = -1;
    bool m_hideBackupFrame = false;
    bool m_backupListLoaded = false;
    // The navigation state last chosen (0 connect page, 1 chats, 2 contacts,
    // 3 tips): its button is the disabled one.
    int m_page = 0;

    bool IsSwitching() const { return m_switchDepth > 0; }

    // Held for the length of a source switch.
    class SwitchScope {
    public:
        explicit SwitchScope(CSourceState& state);
        ~SwitchScope();
        SwitchScope(const SwitchScope&) = delete;
        SwitchScope& operator=(const SwitchScope&) = delete;

    private:
        CSourceState& m_state;
    };

    // Called when a device event arrives during a switch.
    void DeferDeviceEvent(tagDeviceState state, void* device);
    // Set once by the window: how a deferred event is replayed, and what to
    // do when a switch begins and ends (disable and enable the controls).
    std::function<void(tagDeviceState, void*)> m_replayDeviceEvent;
    std::function<void(bool switching)> m_onSwitching;

private:
    int m_switchDepth = 0;
    std::deque<std::pair<tagDeviceState, void*>> m_pending;
};
