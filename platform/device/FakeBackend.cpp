// The scripted back end of MobileDevice.h; see FakeDevice.h.
#include "platform/device/FakeDevice.h"

#include "platform/device/DeviceNotifier.h"
#include "platform/device/ServiceSocket.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using fakedevice::DeviceScript;

// State of one scripted device. A session needs a connection and a connection needs an attached
// device, so Detach() and Reset() clear the lower flags together with attached.
struct am_device {
    DeviceScript script;
    bool attached = false;
    bool connected = false;
    bool session = false;
    // Set when AMDeviceIsPaired finds the device unpaired. Trust() announces the device again only
    // when this is set, then clears it.
    bool awaitingTrust = false;
    // Empty answers still owed per key. This is a working copy counted down by AMDeviceCopyValue,
    // so the script's own valueMisses stays as the test wrote it.
    std::map<std::string, int> missesLeft;
};

struct am_recovery_device {
    bool dfu = false;
};

// One started service. The handle counts as open only while it is in g_services; CloseService()
// takes it out, joins the worker and deletes it.
struct am_device_service_connection {
    am_device* device = nullptr;
    std::string name;
    // The program's end of the socket pair. AFCConnectionOpen also uses this number to find the
    // service a connection belongs to.
    int fd = -1;
    std::thread worker;
    // A notification proxy: what it observes and whom it tells; a post
    // ends it, as on a device.
    std::set<std::string> observed;
    am_notification_callback listener = nullptr;
    void* listenerContext = nullptr;
    bool ended = false;
};

// An AFC connection on top of a started service. It does not keep the service alive, so LiveAfc()
// has to confirm that the service is still registered before following the pointer.
struct afc_connection {
    am_device_service_connection* service = nullptr;
    // The content is copied when the file is opened, so a later Update() of the script does not
    // change what an open file reads.
    std::map<afc_file_ref, std::pair<std::string, size_t>> open; // file -> (content, position)
    std::set<afc_file_ref> syncLockFiles;
    // Counts up from 1 and is not reused within a connection, so 0 is never handed out and a
    // closed reference does not come to mean a newer file.
    afc_file_ref nextFile = 1;
};

// Holds its own copy of the pairs and a read position, so it stays readable after the connection
// or the device is gone.
struct afc_dictionary {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t next = 0;
};

namespace {

// Guards the state below and the fields of devices and services. It is recursive because Update()
// and RelayNotification() run the caller's code with it held, and that code may call back into
// this API.
std::recursive_mutex g_mutex;
std::vector<std::unique_ptr<am_device>> g_devices;          // never freed: handles stay valid
// Records are kept after DetachRecovery() too, since a queued event still carries the pointer when
// it is delivered.
std::vector<std::unique_ptr<am_recovery_device>> g_recovery;
// The authority on which handles are open: a pointer is looked up here by address before it is
// dereferenced, so a handle already closed is refused without reading its memory.
std::set<am_device_service_connection*> g_services;
std::set<afc_connection*> g_afc;
std::vector<std::string> g_calls;
int g_subscribeResult = kAMDSuccess;
int g_restoreResult = kAMDSuccess;

// The caller holds g_mutex. The API functions record before they check their arguments, so a
// refused call appears in the sequence as well.
void Record(const std::string& call)
{
    g_calls.push_back(call);
}

// Compares addresses only and never reads through the pointer, so it can be asked about null or
// about a handle of another kind. Detached devices are still known. The caller holds g_mutex.
bool Known(am_device* device)
{
    return std::any_of(g_devices.begin(), g_devices.end(),
                       [device](const std::unique_ptr<am_device>& d) { return d.get() == device; });
}

// The device when it is known and attached, else null.
am_device* Live(am_device* device)
{
    return device && Known(device) && device->attached ? device : nullptr;
}

// Call this without holding g_mutex: the join waits for the handler to return, and a handler that
// calls into this API needs the mutex to get there.
void CloseService(am_device_service_connection* service)
{
    if (!service)
        return;
    // The thread is moved out of the record so that it can be joined after the lock is released.
    std::thread worker;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // Whoever erases the entry does the closing. A second call, or one for a service already
        // closed through another path, finds nothing and returns without touching the record.
        if (!g_services.erase(service))
            return;
        if (service->fd >= 0)
            ::close(service->fd);
        service->fd = -1;
        worker = std::move(service->worker);
    }
    // The handler sees the end of the stream and returns.
    if (worker.joinable())
        worker.join();
    // Only after the join, and with no thread left in the record: destroying a std::thread that is
    // still joinable ends the process.
    delete service;
}

} // namespace

// ---- scripting --------------------------------------------------------------
namespace fakedevice {

// Works in three steps: AFC connections go first because they point at services, then the services
// are closed with the lock released, then the devices, results and subscribers are cleared under
// the lock.
void Reset()
{
    std::vector<am_device_service_connection*> services;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (afc_connection* afc : g_afc)
            delete afc;
        g_afc.clear();
        // A copy of the set, because CloseService() erases from g_services and would invalidate an
        // iterator over it.
        services.assign(g_services.begin(), g_services.end());
    }
    for (am_device_service_connection* service : services)
        CloseService(service);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (auto& device : g_devices) {
        device->attached = false;
        device->connected = device->session = device->awaitingTrust = false;
        device->script = DeviceScript();
        // A new DeviceScript carries the default UDID. Clearing it keeps Attach() from matching
        // this old record, so attaching the default script after a reset gives a new handle.
        device->script.udid.clear();
    }
    g_calls.clear();
    g_subscribeResult = g_restoreResult = kAMDSuccess;
    // The notifier has a mutex of its own, taken here inside g_mutex. It releases that mutex
    // before it runs a device callback, so a callback that calls into this API does not lock the
    // two in the opposite order.
    devicelayer::ClearSubscribers();
}

am_device* Attach(const DeviceScript& script)
{
    am_device* device = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        for (auto& d : g_devices) {
            // Both must match: the same UDID on another interface type is a separate device with
            // its own handle.
            if (d->script.udid == script.udid && d->script.interfaceType == script.interfaceType)
                device = d.get();
        }
        if (!device) {
            g_devices.push_back(std::make_unique<am_device>());
            device = g_devices.back().get();
        }
        device->script = script;
        device->attached = true;
        // A device attached again starts without connection or session, even if it was never
        // detached.
        device->connected = device->session = device->awaitingTrust = false;
        device->missesLeft = script.valueMisses;
    }
    devicelayer::PostDeviceEvent(device, ADNCI_MSG_CONNECTED);
    return device;
}

// A second call finds the device no longer live and queues nothing. The script is kept, so
// AMDeviceGetInterfaceType still answers while the removal is being delivered.
void Detach(am_device* device)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!Live(device))
            return;
        device->attached = device->connected = device->session = false;
    }
    devicelayer::PostDeviceEvent(device, ADNCI_MSG_DISCONNECTED);
}

void Trust(am_device* device)
{
    bool announce = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!Live(device))
            return;
        device->script.paired = true;
        // Taken before the flag is cleared, so that the event can be posted after the lock is
        // released and a second Trust() stays silent.
        announce = device->awaitingTrust;
        device->awaitingTrust = false;
    }
    if (announce)
        devicelayer::PostDeviceEvent(device, ADNCI_MSG_CONNECTED);
}

void Update(am_device* device, const std::function<void(DeviceScript&)>& change)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (Live(device)) {
        change(device->script);
        // Any update refills the misses, even one that changes something else. With valueMisses of
        // 2 for a key and one already used up, the next two reads give nothing again.
        device->missesLeft = device->script.valueMisses;
    }
}

bool RelayNotification(am_device* device, const std::string& name)
{
    // Under the lock, so no listener is called once its proxy is closed.
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!Live(device))
        return false;
    bool told = false;
    for (am_device_service_connection* service : g_services) {
        // A proxy is told only when it has both a listener and this name, so observing and
        // listening may be set up in either order. One that has posted is passed over.
        if (service->device == device && !service->ended && service->listener && service->observed.count(name)) {
            service->listener(name.c_str(), service->listenerContext);
            told = true;
        }
    }
    return told;
}

am_recovery_device* AttachRecovery(bool dfu)
{
    am_recovery_device* device;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        g_recovery.push_back(std::make_unique<am_recovery_device>());
        device = g_recovery.back().get();
        device->dfu = dfu;
    }
    devicelayer::PostRecoveryEvent(device, dfu ? devicelayer::RecoveryEvent::DfuConnect
                                               : devicelayer::RecoveryEvent::RecoveryConnect);
    return device;
}

// The argument alone picks which departure callback is queued, so pass the value that was given to
// AttachRecovery().
void DetachRecovery(am_recovery_device* device, bool dfu)
{
    devicelayer::PostRecoveryEvent(device, dfu ? devicelayer::RecoveryEvent::DfuDisconnect
                                               : devicelayer::RecoveryEvent::RecoveryDisconnect);
}

// The result stays in force for every later subscription until it is set again or Reset() restores
// success.
void SetSubscribeResult(int result)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_subscribeResult = result;
}

void SetRestoreRegisterResult(int result)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_restoreResult = result;
}

std::vector<std::string> Calls()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_calls;
}

void ClearCalls()
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_calls.clear();
}

bool SessionOpen(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return Live(device) && device->session;
}

} // namespace fakedevice

// ---- notifications ----------------------------------------------------------
int AMDeviceNotificationSubscribe(am_device_notification_callback callback, unsigned int, unsigned int,
                                  void* context, am_device_notification** subscription)
{
    // Collected under the lock but posted after it is released, and after the subscriber is added,
    // so that the new subscriber is among those told.
    std::vector<am_device*> present;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Record("AMDeviceNotificationSubscribe");
        // A scripted failure takes precedence; when the script says success, the only way in here
        // is a null callback.
        if (g_subscribeResult != kAMDSuccess || !callback)
            return g_subscribeResult != kAMDSuccess ? g_subscribeResult : kAMDInvalidArgumentError;
        for (auto& d : g_devices) {
            if (d->attached)
                present.push_back(d.get());
        }
    }
    am_device_notification* sub = devicelayer::AddDeviceSubscriber(callback, context);
    if (subscription)
        *subscription = sub;
    // Devices attached before the subscription arrive first (to every
    // subscriber, as a device seen again by an earlier one is harmless in tests).
    for (am_device* d : present)
        devicelayer::PostDeviceEvent(d, ADNCI_MSG_CONNECTED);
    return kAMDSuccess;
}

int AMRestoreRegisterForDeviceNotifications(am_restore_device_notification_callback dfuConnect,
                                            am_restore_device_notification_callback recoveryConnect,
                                            am_restore_device_notification_callback dfuDisconnect,
                                            am_restore_device_notification_callback recoveryDisconnect,
                                            unsigned int, void*)
{
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Record("AMRestoreRegisterForDeviceNotifications");
        if (g_restoreResult != kAMDSuccess)
            return g_restoreResult;
    }
    devicelayer::SetRestoreCallbacks(dfuConnect, recoveryConnect, dfuDisconnect, recoveryDisconnect);
    return kAMDSuccess;
}

int AMDeviceGetInterfaceType(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // Known rather than live, so the type can still be asked after the device was detached.
    if (Known(device))
        return device->script.interfaceType;
    // A recovery handle may arrive here cast to am_device. Only the addresses are compared, as the
    // record behind it is of another type.
    for (auto& r : g_recovery) {
        if (static_cast<void*>(r.get()) == static_cast<void*>(device))
            return kAMDInterfaceUSB;
    }
    return kAMDInterfaceUnknown;
}

// ---- connection, pairing, session ----------------------------------------
int AMDeviceConnect(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDeviceConnect");
    if (!Live(device))
        return kAMDNoDeviceError;
    // Only success changes the state: a scripted failure leaves an existing connection as it was.
    if (device->script.connectResult == kAMDSuccess)
        device->connected = true;
    return device->script.connectResult;
}

int AMDeviceDisconnect(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDeviceDisconnect");
    // Disconnecting also ends the session. The call reports success even for a device that is
    // detached or unknown.
    if (Known(device))
        device->connected = device->session = false;
    return kAMDSuccess;
}

int AMDeviceIsPaired(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDeviceIsPaired");
    if (!Live(device) || !device->connected)
        return 0;
    if (!device->script.paired) {
        // Asking is what arms Trust(): without this call on a connected device, trusting it sets
        // the pairing but queues no new arrival.
        device->awaitingTrust = true;
        return 0;
    }
    return 1;
}

// The checks run from the outside in, device, connection, then pairing, so the scripted result
// shows only when all three hold.
int AMDeviceValidatePairing(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDeviceValidatePairing");
    if (!Live(device))
        return kAMDNoDeviceError;
    if (!device->connected)
        return kAMDNotConnectedError;
    if (!device->script.paired)
        return kAMDInvalidHostIDError;
    return device->script.validateResult;
}

int AMDeviceStartSession(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDeviceStartSession");
    if (!Live(device))
        return kAMDNoDeviceError;
    if (!device->connected)
        return kAMDNotConnectedError;
    // An open session is success at once, so a startSessionResult or pairing changed by Update()
    // has no effect until the session is stopped.
    if (device->session)
        return kAMDSuccess;
    if (!device->script.paired)
        return kAMDInvalidHostIDError;
    if (device->script.startSessionResult == kAMDSuccess)
        device->session = true;
    return device->script.startSessionResult;
}

int AMDeviceStopSession(am_device* device)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDeviceStopSession");
    if (Known(device))
        device->session = false;
    return kAMDSuccess;
}

// An empty node stands for every kind of failure: no live connection, a null key, an unknown
// domain or a missing value. No session is required.
plist::Node AMDeviceCopyValue(am_device* device, const char* domain, const char* key)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // The domain is put before the key only when there is one, giving "AMDeviceCopyValue <domain>
    // <key>" or "AMDeviceCopyValue <key>".
    Record(std::string("AMDeviceCopyValue ") + (domain ? std::string(domain) + " " : std::string()) + (key ? key : "(null)"));
    if (!Live(device) || !device->connected || !key)
        return plist::Node();
    if (domain) {
        auto values = device->script.domainValues.find(domain);
        if (values == device->script.domainValues.end())
            return plist::Node();
        auto it = values->second.find(key);
        return it == values->second.end() ? plist::Node() : it->second;
    }
    // Misses apply only to the null domain. With a count of 2, the first and second reads give
    // nothing and the third gives the value.
    auto miss = device->missesLeft.find(key);
    if (miss != device->missesLeft.end() && miss->second > 0) {
        --miss->second;
        return plist::Node();
    }
    auto it = device->script.values.find(key);
    return it == device->script.values.end() ? plist::Node() : it->second;
}

// ---- services ---------------------------------------------------------------
namespace {
constexpr const char* kNotificationProxy = "com.apple.mobile.notification_proxy";
}

// Starts a service in an open session. A handler in the script is run on a thread with the far end
// of a socket pair; AFC and the notification proxy need none, but a handler scripted under their
// name is run all the same.
int AMDeviceSecureStartService(am_device* device, const char* serviceName, const plist::Node* options,
                               am_device_service_connection** connection)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const bool escrowBag = options && options->boolAt(kAMDServiceOptionUnlockEscrowBag).value_or(false);
    Record(std::string("AMDeviceSecureStartService ") + (serviceName ? serviceName : "(null)")
           + (escrowBag ? " +EscrowBag" : ""));
    if (!connection || !serviceName)
        return kAMDInvalidArgumentError;
    *connection = nullptr;
    if (!Live(device))
        return kAMDNoDeviceError;
    if (!device->session)
        return kAMDSessionInactiveError;
    const std::string name = serviceName;
    auto handler = device->script.services.find(name);
    if (handler == device->script.services.end() && name != "com.apple.afc" && name != kNotificationProxy)
        return kAMDServiceNotFoundError;
    // Checked after the name, so an unknown service reports kAMDServiceNotFoundError whatever the
    // escrow bag would give.
    if (escrowBag && device->script.escrowBagResult != kAMDSuccess)
        return device->script.escrowBagResult;
    int fds[2];
    // Close-on-exec keeps a child program from inheriting an end; an inherited copy would hold the
    // stream open after the close here.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return kAMDUndefinedError;
    auto* service = new am_device_service_connection;
    service->device = device;
    service->name = name;
    service->fd = fds[0];
    if (handler != device->script.services.end()) {
        // A copy, so the running thread does not depend on the script, which Update() or Reset()
        // may replace meanwhile.
        fakedevice::ServiceHandler serve = handler->second;
        int peer = fds[1];
        service->worker = std::thread([serve, peer]() { serve(peer); });
    } else {
        // AFC and the notification proxy are served by the calls below,
        // not over the socket.
        ::close(fds[1]);
    }
    g_services.insert(service);
    *connection = service;
    return kAMDSuccess;
}

// Null because the socket pair carries plain bytes, with no encryption layer on top.
void* AMDServiceConnectionGetSecureIOContext(am_device_service_connection*)
{
    return nullptr;
}

int AMDServiceConnectionGetSocket(am_device_service_connection* connection)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_services.count(connection) ? connection->fd : -1;
}

long AMDServiceConnectionSend(am_device_service_connection* connection, const void* bytes, size_t length,
                              unsigned int timeoutMs)
{
    // The descriptor is read under the lock but used without it, since a send may wait for the
    // handler, and the handler may need the lock.
    int fd;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!g_services.count(connection))
            return kAMDServiceError;
        fd = connection->fd;
    }
    return devicelayer::SocketSend(fd, bytes, length, timeoutMs);
}

long AMDServiceConnectionReceive(am_device_service_connection* connection, void* bytes, size_t length,
                                 unsigned int timeoutMs)
{
    // As with sending, the wait happens outside the lock, so other threads can go on using the API
    // during the timeout.
    int fd;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (!g_services.count(connection))
            return kAMDServiceError;
        fd = connection->fd;
    }
    return devicelayer::SocketReceive(fd, bytes, length, timeoutMs);
}

void AMDServiceConnectionInvalidate(am_device_service_connection* connection)
{
    CloseService(connection);
}

// ---- notification proxy -------------------------------------------------------
namespace {

// The service when it is an open notification proxy that has not posted and whose device is
// attached, else null. The registration test comes first because the others read the record. The
// caller holds g_mutex.
am_device_service_connection* LiveProxy(am_device_service_connection* service)
{
    if (!g_services.count(service) || service->name != kNotificationProxy || service->ended
        || !Live(service->device))
        return nullptr;
    return service;
}

} // namespace

int AMDPostNotification(am_device_service_connection* connection, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record(std::string("AMDPostNotification ") + (name ? name : "(null)"));
    am_device_service_connection* proxy = LiveProxy(connection);
    if (!proxy || !name)
        return kAMDInvalidArgumentError;
    // After one post, further posts, observes and listens on this connection give
    // kAMDInvalidArgumentError. The connection still has to be invalidated to release it.
    proxy->ended = true;
    return kAMDSuccess;
}

int AMDObserveNotification(am_device_service_connection* connection, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record(std::string("AMDObserveNotification ") + (name ? name : "(null)"));
    am_device_service_connection* proxy = LiveProxy(connection);
    if (!proxy || !name)
        return kAMDInvalidArgumentError;
    proxy->observed.insert(name);
    return kAMDSuccess;
}

int AMDListenForNotifications(am_device_service_connection* connection, am_notification_callback callback,
                              void* context)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AMDListenForNotifications");
    am_device_service_connection* proxy = LiveProxy(connection);
    if (!proxy || !callback)
        return kAMDInvalidArgumentError;
    // A later call replaces the listener; there is one per proxy, whatever number of names it
    // observes.
    proxy->listener = callback;
    proxy->listenerContext = context;
    return kAMDSuccess;
}

// ---- AFC ------------------------------------------------------------------
namespace {

// The tests run in order of what they dereference: the connection must be registered before its
// service is read, and the service before its device. This covers a service that was invalidated
// under an open connection. The caller holds g_mutex.
afc_connection* LiveAfc(afc_connection* afc)
{
    if (!afc || !g_afc.count(afc) || !g_services.count(afc->service) || !Live(afc->service->device))
        return nullptr;
    return afc;
}

} // namespace

// The caller passes only a socket number, so the service is found by comparing it with the
// descriptors of the open AFC services.
int AFCConnectionOpen(int socket, unsigned int, afc_connection** connection)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AFCConnectionOpen");
    if (!connection)
        return kAFCInvalidArgumentError;
    *connection = nullptr;
    for (am_device_service_connection* service : g_services) {
        if (service->fd == socket && service->name == "com.apple.afc") {
            auto* afc = new afc_connection;
            afc->service = service;
            g_afc.insert(afc);
            *connection = afc;
            return kAFCSuccess;
        }
    }
    return kAFCNotConnectedError;
}

// Closes the service underneath as well, so the caller need not invalidate it. If it was
// invalidated earlier, CloseService() finds it unregistered and does nothing.
int AFCConnectionClose(afc_connection* connection)
{
    am_device_service_connection* service = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        Record("AFCConnectionClose");
        if (!g_afc.erase(connection))
            return kAFCInvalidArgumentError;
        service = connection->service;
        delete connection;
    }
    CloseService(service);
    return kAFCSuccess;
}

int AFCFileInfoOpen(afc_connection* connection, const char* path, afc_dictionary** info)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record(std::string("AFCFileInfoOpen ") + (path ? path : "(null)"));
    if (!info || !path)
        return kAFCInvalidArgumentError;
    *info = nullptr;
    afc_connection* afc = LiveAfc(connection);
    if (!afc)
        return kAFCNotConnectedError;
    const DeviceScript& script = afc->service->device->script;
    auto custom = script.fileInfo.find(path);
    auto file = script.files.find(path);
    if (custom == script.fileInfo.end() && file == script.files.end())
        return kAFCObjectNotFoundError;
    auto* dict = new afc_dictionary;
    // The scripted pairs replace the default ones entirely, and a path listed only in fileInfo
    // counts as existing. Otherwise a file of 10 bytes gives "st_size" as "10".
    if (custom != script.fileInfo.end())
        dict->pairs = custom->second;
    else
        dict->pairs = {{"st_size", std::to_string(file->second.size())}, {"st_ifmt", "S_IFREG"}};
    *info = dict;
    return kAFCSuccess;
}

int AFCKeyValueRead(afc_dictionary* info, const char** key, const char** value)
{
    if (!info || !key || !value)
        return kAFCInvalidArgumentError;
    // The end is reported as success with a null key and value: with two pairs, the third read
    // gives nulls, and so does each one after it.
    if (info->next >= info->pairs.size()) {
        *key = *value = nullptr;
        return kAFCSuccess;
    }
    // The pointers handed out refer to the dictionary's own strings and are valid until
    // AFCKeyValueClose.
    const auto& pair = info->pairs[info->next++];
    *key = pair.first.c_str();
    *value = pair.second.c_str();
    return kAFCSuccess;
}

int AFCKeyValueClose(afc_dictionary* info)
{
    delete info;
    return kAFCSuccess;
}

int AFCFileRefOpen(afc_connection* connection, const char* path, int mode, afc_file_ref* file)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record(std::string("AFCFileRefOpen ") + (path ? path : "(null)") + " " + std::to_string(mode));
    // The sync lock mode is accepted for the sync lock path alone; any other mode except reading
    // is refused.
    const bool syncLock = mode == kAFCFileModeSyncLock && path && std::string(path) == kAFCSyncLockPath;
    if (!file || !path || (mode != kAFCFileModeRead && !syncLock))
        return kAFCInvalidArgumentError;
    afc_connection* afc = LiveAfc(connection);
    if (!afc)
        return kAFCNotConnectedError;
    const DeviceScript& script = afc->service->device->script;
    if (syncLock) {
        if (script.syncLockOpenResult != kAFCSuccess)
            return script.syncLockOpenResult;
        *file = afc->nextFile++;
        // The lock file needs no entry in the script's files. It opens empty, so a read of it
        // gives 0 bytes.
        afc->open[*file] = {std::string(), 0};
        afc->syncLockFiles.insert(*file);
        return kAFCSuccess;
    }
    auto it = script.files.find(path);
    if (it == script.files.end())
        return kAFCObjectNotFoundError;
    *file = afc->nextFile++;
    afc->open[*file] = {it->second, 0};
    return kAFCSuccess;
}

int AFCFileRefRead(afc_connection* connection, afc_file_ref file, void* buffer, uint32_t* length)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // This is the length asked for, recorded before it is overwritten with the length read.
    Record("AFCFileRefRead " + std::to_string(length ? *length : 0));
    if (!buffer || !length)
        return kAFCInvalidArgumentError;
    afc_connection* afc = LiveAfc(connection);
    if (!afc)
        return kAFCNotConnectedError;
    auto it = afc->open.find(file);
    if (it == afc->open.end())
        return kAFCInvalidArgumentError;
    const std::string& content = it->second.first;
    size_t& pos = it->second.second;
    // The position never passes the end, so the subtraction cannot wrap. Ten bytes read with a
    // length of 4 give 4, 4, 2 and then 0, and the 0 with a success result marks the end.
    size_t n = std::min<size_t>(*length, content.size() - pos);
    std::copy_n(content.data() + pos, n, static_cast<char*>(buffer));
    pos += n;
    *length = uint32_t(n);
    return kAFCSuccess;
}

int AFCFileRefClose(afc_connection* connection, afc_file_ref file)
{
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Record("AFCFileRefClose");
    // Asks only for an open connection, not a live one, so files can still be closed after the
    // device was detached.
    if (!connection || !g_afc.count(connection))
        return kAFCInvalidArgumentError;
    connection->syncLockFiles.erase(file);
    return connection->open.erase(file) ? kAFCSuccess : kAFCInvalidArgumentError;
}

int AFCFileRefLock(afc_connection* connection, afc_file_ref file, bool lock)
{
    std::lock_guard<std::recursive_mutex> guard(g_mutex);
    Record(std::string("AFCFileRefLock ") + (lock ? "1" : "0"));
    afc_connection* afc = LiveAfc(connection);
    if (!afc)
        return kAFCNotConnectedError;
    // Only references opened in sync lock mode can be locked; one opened for reading is refused,
    // even on the same path.
    if (!afc->syncLockFiles.count(file))
        return kAFCInvalidArgumentError;
    // No lock state is kept: locking gives the scripted result each time, and unlocking succeeds
    // whether or not a lock was obtained.
    return lock ? afc->service->device->script.syncLockResult : kAFCSuccess;
}
