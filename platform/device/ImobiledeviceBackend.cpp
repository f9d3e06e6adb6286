// The back end of MobileDevice.h over libimobiledevice 1.3 and libusbmuxd
// 2.0 (the usbmuxd daemon), with libirecovery for DFU and recovery devices.
//
// Mapping:
//  - libusbmuxd reports devices on its own thread; each event is queued to
//    the subscriber's thread (DeviceNotifier). The event's UDID lives only
//    during the callback, so one am_device per UDID and connection type is
//    kept for the process and every event of that device carries it.
//  - AMDeviceConnect opens a lockdown client; AMDeviceIsPaired reads the
//    pairing from usbmuxd and, where there is none, asks the device to pair;
//    usbmuxd's "paired" event later re-announces a device that was waiting
//    for its user to tap Trust.
//  - A session is opened as libimobiledevice's own tools open theirs, with
//    lockdownd_client_new_with_handshake: it reads the device's
//    ProductVersion before the session's TLS starts, and the library offers
//    a device whose version it has not read (or one before iOS 10) no TLS
//    but 1.0. The version stays with the device handle, so the services
//    started on it are offered what the device's version allows as well.
//  - A service's TLS, when lockdown asks for it, is done here, so callers
//    always see a plain stream (AMDServiceConnectionGetSecureIOContext is
//    null). The service is connected on first use, so that the AFC or
//    notification proxy client can take the started service over instead.
//  - Receiving never loses bytes. libimobiledevice's receive with a timeout
//    waits over TLS for every byte asked for, and when the timeout ends
//    part way it reports the timeout and drops what it had read. So the
//    wait is done here, on the socket, and then one read takes whatever one
//    TLS record holds (at most 16 KiB, all of it, so no data is left inside
//    the TLS layer where a wait on the socket could not see it); what the
//    caller has no room for waits in the connection's own buffer. The
//    socket is non-blocking, and a record may come in several pieces: a
//    read that gives nothing has then taken the pieces that came into the
//    TLS layer, which waits there for the rest, so the wait on the socket
//    goes on. The stream has ended only when the socket has.
//  - Sending never waits without a limit. libimobiledevice's send over TLS
//    waits for a full socket as long as it stays full, so a send here
//    waits on the socket itself, within the caller's timeout, and then
//    hands over one piece that the socket takes whole.
//  - AFC read opens use AFC_FOPEN_RDONLY; the one other open is the sync
//    lock file's, read and write (AFC_FOPEN_RW) so that it can be locked.
#include "platform/device/MobileDevice.h"

#include "platform/device/DeviceNotifier.h"
#include "platform/device/ServiceSocket.h"
#include "platform/plist/PlistCodec.h"

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/notification_proxy.h>
#include <libirecovery.h>
#include <usbmuxd.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcDeviceBackend, "device.backend")

namespace {
constexpr const char* kLabel = "chatreviver";
}

struct am_device {
    std::string udid;
    int interfaceType = kAMDInterfaceUSB;
    bool attached = false;
    bool awaitingTrust = false;
    // One lockdown client at a time; guarded by `mutex`.
    std::recursive_mutex mutex;
    idevice_t idevice = nullptr;
    lockdownd_client_t lockdown = nullptr;
    // The lockdown client was opened with a session (the library holds
    // the session's identifier and closes it with the client).
    bool session = false;
    // Device handles of earlier connections. A started service keeps using
    // the handle it was started on after the lockdown connection closed,
    // so handles are kept for the process (a few bytes each).
    std::vector<idevice_t> retired;
};

struct am_recovery_device {
    unsigned long long ecid = 0;
    bool dfu = false;
};

struct am_device_service_connection {
    am_device* device = nullptr;
    idevice_t idevice = nullptr;          // the handle it was started on
    int number = -1;
    std::mutex mutex;
    lockdownd_service_descriptor_t descriptor = nullptr;
    idevice_connection_t stream = nullptr; // connected on first send or receive
    int fd = -1;                           // the stream's socket
    // Bytes read from the stream that the caller has not taken yet.
    std::vector<char> unread;
    size_t unreadAt = 0;
    bool takenOver = false;                // by the AFC or notification proxy client
    np_client_t proxy = nullptr;
};

struct afc_connection {
    am_device_service_connection* service = nullptr;
    afc_client_t client = nullptr;
    std::set<uint64_t> syncLockFiles; // opened with kAFCFileModeSyncLock
};

struct afc_dictionary {
    char** list = nullptr;
    size_t next = 0;
};

namespace {

std::mutex g_registry;
// Kept for the process and never destroyed, not even at exit: each device
// holds libimobiledevice handles (its lockdown client, the handles that
// started services still use) that a destructor run at exit would orphan,
// and libusbmuxd's thread may still report a device while the process ends.
std::vector<std::unique_ptr<am_device>>& g_devices = *new std::vector<std::unique_ptr<am_device>>;
std::vector<std::unique_ptr<am_recovery_device>> g_recovery; // kept for the process
std::set<am_device_service_connection*> g_services;
int g_nextServiceNumber = 1;
bool g_subscribed = false;
irecv_device_event_context_t g_recoveryContext = nullptr;

// ---- error conversion (one place per lower layer) ----------------------------
int FromLockdown(lockdownd_error_t error)
{
    switch (error) {
    case LOCKDOWN_E_SUCCESS: return kAMDSuccess;
    case LOCKDOWN_E_INVALID_ARG: return kAMDInvalidArgumentError;
    case LOCKDOWN_E_MUX_ERROR: return kAMDNoDeviceError;
    case LOCKDOWN_E_RECEIVE_TIMEOUT: return kAMDTimeoutError;
    case LOCKDOWN_E_NO_RUNNING_SESSION:
    case LOCKDOWN_E_SESSION_INACTIVE: return kAMDSessionInactiveError;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING: return kAMDPairingPendingError;
    case LOCKDOWN_E_PASSWORD_PROTECTED: return kAMDPasswordProtectedError;
    case LOCKDOWN_E_INVALID_HOST_ID:
    case LOCKDOWN_E_USER_DENIED_PAIRING:
    case LOCKDOWN_E_PAIRING_FAILED:
    case LOCKDOWN_E_INVALID_CONF: return kAMDInvalidHostIDError;
    case LOCKDOWN_E_INVALID_SERVICE:
    case LOCKDOWN_E_SERVICE_LIMIT: return kAMDServiceNotFoundError;
    case LOCKDOWN_E_ESCROW_LOCKED: return kAMDEscrowLockedError;
    default: return kAMDUndefinedError;
    }
}

int FromIdevice(idevice_error_t error)
{
    switch (error) {
    case IDEVICE_E_SUCCESS: return kAMDSuccess;
    case IDEVICE_E_INVALID_ARG: return kAMDInvalidArgumentError;
    case IDEVICE_E_NO_DEVICE: return kAMDNoDeviceError;
    case IDEVICE_E_TIMEOUT: return kAMDTimeoutError;
    default: return kAMDUndefinedError;
    }
}

// A failed read after the socket said it was readable: the device closed
// the stream (or broke its TLS), or the connection failed.
long FromStreamReceive(idevice_error_t error)
{
    switch (error) {
    case IDEVICE_E_SSL_ERROR:
    case IDEVICE_E_NOT_ENOUGH_DATA:
    case IDEVICE_E_UNKNOWN_ERROR: return kAMDServiceClosed;
    default: return kAMDServiceError;
    }
}

int FromAfc(afc_error_t error)
{
    switch (error) {
    case AFC_E_SUCCESS: return kAFCSuccess;
    case AFC_E_INVALID_ARG: return kAFCInvalidArgumentError;
    case AFC_E_OBJECT_NOT_FOUND: return kAFCObjectNotFoundError;
    case AFC_E_PERM_DENIED: return kAFCPermissionDeniedError;
    case AFC_E_SERVICE_NOT_CONNECTED:
    case AFC_E_MUX_ERROR: return kAFCNotConnectedError;
    case AFC_E_READ_ERROR:
    case AFC_E_NOT_ENOUGH_DATA:
    case AFC_E_OP_TIMEOUT: return kAFCReadError;
    case AFC_E_OP_WOULD_BLOCK: return kAFCWouldBlockError;
    default: return kAFCUndefinedError;
    }
}

int FromNotificationProxy(np_error_t error)
{
    switch (error) {
    case NP_E_SUCCESS: return kAMDSuccess;
    case NP_E_INVALID_ARG: return kAMDInvalidArgumentError;
    case NP_E_CONN_FAILED: return kAMDNoDeviceError;
    default: return kAMDUndefinedError;
    }
}

// libimobiledevice writes TLS records with write(2) on the device's socket,
// so a device unplugged part way through a write would raise SIGPIPE and
// end the program. Unless the program has chosen what a broken pipe does,
// it is ignored, and the write fails instead.
void IgnoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGPIPE, SIG_IGN);
    });
}

// ---- device registry -------------------------------------------------------
am_device* DeviceFor(const char* udid, int interfaceType)
{
    std::lock_guard<std::mutex> lock(g_registry);
    for (auto& d : g_devices) {
        if (d->udid == udid && d->interfaceType == interfaceType)
            return d.get();
    }
    g_devices.push_back(std::make_unique<am_device>());
    g_devices.back()->udid = udid;
    g_devices.back()->interfaceType = interfaceType;
    return g_devices.back().get();
}

bool KnownDevice(am_device* device)
{
    std::lock_guard<std::mutex> lock(g_registry);
    return std::any_of(g_devices.begin(), g_devices.end(),
                       [device](const std::unique_ptr<am_device>& d) { return d.get() == device; });
}

void CloseLockdown(am_device* device)
{
    // Freeing the client closes its session, when it has one.
    if (device->lockdown)
        lockdownd_client_free(device->lockdown);
    device->lockdown = nullptr;
    device->session = false;
    if (device->idevice)
        device->retired.push_back(device->idevice);
    device->idevice = nullptr;
}

void OnUsbmuxEvent(const idevice_event_t* event, void*)
{
    if (!event || !event->udid)
        return;
    const int type = event->conn_type == CONNECTION_NETWORK ? kAMDInterfaceNetwork : kAMDInterfaceUSB;
    am_device* device = DeviceFor(event->udid, type);
    unsigned int msg = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(device->mutex);
        switch (event->event) {
        case IDEVICE_DEVICE_ADD:
            device->attached = true;
            msg = ADNCI_MSG_CONNECTED;
            break;
        case IDEVICE_DEVICE_REMOVE:
            device->attached = false;
            device->awaitingTrust = false;
            msg = ADNCI_MSG_DISCONNECTED;
            break;
        case IDEVICE_DEVICE_PAIRED:
            // Announced again only when an identity read is waiting for it.
            if (device->awaitingTrust)
                msg = ADNCI_MSG_CONNECTED;
            device->awaitingTrust = false;
            break;
        }
    }
    if (msg)
        devicelayer::PostDeviceEvent(device, msg);
}

void OnRecoveryEvent(const irecv_device_event_t* event, void*)
{
    if (!event || !event->device_info)
        return;
    const bool dfu = event->mode == IRECV_K_DFU_MODE || event->mode == IRECV_K_WTF_MODE;
    am_recovery_device* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registry);
        for (auto& r : g_recovery) {
            if (r->ecid == event->device_info->ecid && r->dfu == dfu)
                device = r.get();
        }
        if (!device) {
            g_recovery.push_back(std::make_unique<am_recovery_device>());
            device = g_recovery.back().get();
            device->ecid = event->device_info->ecid;
            device->dfu = dfu;
        }
    }
    using devicelayer::RecoveryEvent;
    if (event->type == IRECV_DEVICE_ADD)
        devicelayer::PostRecoveryEvent(device, dfu ? RecoveryEvent::DfuConnect : RecoveryEvent::RecoveryConnect);
    else if (event->type == IRECV_DEVICE_REMOVE)
        devicelayer::PostRecoveryEvent(device, dfu ? RecoveryEvent::DfuDisconnect : RecoveryEvent::RecoveryDisconnect);
}

// The pairing usbmuxd holds for the device, or a null node.
plist::Node PairRecord(const std::string& udid)
{
    char* data = nullptr;
    uint32_t size = 0;
    if (usbmuxd_read_pair_record(udid.c_str(), &data, &size) != 0 || !data)
        return plist::Node();
    std::string bytes(data, size);
    free(data);
    return plist::FromBytes(bytes);
}

// libplist value -> plist::Node (through the codec, so only one reader exists).
plist::Node ToNode(plist_t value)
{
    if (!value)
        return plist::Node();
    plist_t wrapper = plist_new_array();
    plist_array_append_item(wrapper, value); // takes ownership
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(wrapper, &bin, &length);
    plist_free(wrapper);
    if (!bin)
        return plist::Node();
    plist::Node array = plist::FromBytes(std::string(bin, length));
    free(bin);
    return array.at(0);
}

} // namespace

// ---- notifications ----------------------------------------------------------
int AMDeviceNotificationSubscribe(am_device_notification_callback callback, unsigned int, unsigned int,
                                  void* context, am_device_notification** subscription)
{
    if (!callback)
        return kAMDInvalidArgumentError;
    am_device_notification* sub = devicelayer::AddDeviceSubscriber(callback, context);
    if (subscription)
        *subscription = sub;
    std::lock_guard<std::mutex> lock(g_registry);
    if (g_subscribed)
        return kAMDSuccess;
    // libusbmuxd keeps trying to reach the daemon on its own thread, so a
    // daemon that is not running yet is not an error here.
    idevice_error_t result = idevice_event_subscribe(OnUsbmuxEvent, nullptr);
    g_subscribed = result == IDEVICE_E_SUCCESS;
    return FromIdevice(result);
}

int AMRestoreRegisterForDeviceNotifications(am_restore_device_notification_callback dfuConnect,
                                            am_restore_device_notification_callback recoveryConnect,
                                            am_restore_device_notification_callback dfuDisconnect,
                                            am_restore_device_notification_callback recoveryDisconnect,
                                            unsigned int, void*)
{
    devicelayer::SetRestoreCallbacks(dfuConnect, recoveryConnect, dfuDisconnect, recoveryDisconnect);
    std::lock_guard<std::mutex> lock(g_registry);
    if (g_recoveryContext)
        return kAMDSuccess;
    irecv_error_t result = irecv_device_event_subscribe(&g_recoveryContext, OnRecoveryEvent, nullptr);
    if (result != IRECV_E_SUCCESS) {
        g_recoveryContext = nullptr;
        qCWarning(lcDeviceBackend) << "recovery-mode notifications unavailable:" << irecv_strerror(result);
        return kAMDUndefinedError;
    }
    return kAMDSuccess;
}

int AMDeviceGetInterfaceType(am_device* device)
{
    std::lock_guard<std::mutex> lock(g_registry);
    for (auto& d : g_devices) {
        if (d.get() == device)
            return d->interfaceType;
    }
    for (auto& r : g_recovery) {
        if (static_cast<void*>(r.get()) == static_cast<void*>(device))
            return kAMDInterfaceUSB;
    }
    return kAMDInterfaceUnknown;
}

// ---- connection, pairing, session ----------------------------------------
int AMDeviceConnect(am_device* device)
{
    if (!KnownDevice(device))
        return kAMDInvalidArgumentError;
    IgnoreBrokenPipes();
    std::lock_guard<std::recursive_mutex> lock(device->mutex);
    if (device->lockdown)
        return kAMDSuccess;
    const auto lookup = device->interfaceType == kAMDInterfaceNetwork ? IDEVICE_LOOKUP_NETWORK : IDEVICE_LOOKUP_USBMUX;
    idevice_error_t found = idevice_new_with_options(&device->idevice, device->udid.c_str(), lookup);
    if (found != IDEVICE_E_SUCCESS) {
        device->idevice = nullptr;
        return found == IDEVICE_E_NO_DEVICE ? kAMDNoDeviceError : FromIdevice(found);
    }
    lockdownd_error_t result = lockdownd_client_new(device->idevice, &device->lockdown, kLabel);
    if (result != LOCKDOWN_E_SUCCESS) {
        device->lockdown = nullptr;
        CloseLockdown(device);
        return FromLockdown(result);
    }
    return kAMDSuccess;
}

int AMDeviceDisconnect(am_device* device)
{
    if (KnownDevice(device)) {
        std::lock_guard<std::recursive_mutex> lock(device->mutex);
        CloseLockdown(device);
    }
    return kAMDSuccess;
}

int AMDeviceIsPaired(am_device* device)
{
    if (!KnownDevice(device))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(device->mutex);
    if (!device->lockdown)
        return 0;
    if (PairRecord(device->udid).stringAt("HostID"))
        return 1;
    // No pairing yet: ask the device. Its trust dialog (or a passcode lock)
    // makes this 0 for now; usbmuxd announces the pairing once it is made.
    const int result = FromLockdown(lockdownd_pair(device->lockdown, nullptr));
    if (result == kAMDSuccess)
        return 1;
    if (result == kAMDPairingPendingError || result == kAMDPasswordProtectedError)
        device->awaitingTrust = true;
    return 0;
}

int AMDeviceValidatePairing(am_device* device)
{
    if (!KnownDevice(device))
        return kAMDInvalidArgumentError;
    std::lock_guard<std::recursive_mutex> lock(device->mutex);
    if (!device->lockdown)
        return kAMDNotConnectedError;
    if (!PairRecord(device->udid).stringAt("HostID"))
        return kAMDInvalidHostIDError;
    // Devices before iOS 7 want the pairing validated; later ones check it
    // when the session starts.
    plist_t version = nullptr;
    lockdownd_get_value(device->lockdown, nullptr, "ProductVersion", &version);
    const std::string text = ToNode(version).stringValue();
    if (!text.empty() && std::atoi(text.c_str()) < 7)
        return FromLockdown(lockdownd_validate_pair(device->lockdown, nullptr));
    return kAMDSuccess;
}

int AMDeviceStartSession(am_device* device)
{
    if (!KnownDevice(device))
        return kAMDInvalidArgumentError;
    std::lock_guard<std::recursive_mutex> lock(device->mutex);
    if (!device->lockdown)
        return kAMDNotConnectedError;
    if (device->session)
        return kAMDSuccess;
    // The handshake would ask the device to pair where usbmuxd holds no
    // pairing; pairing is AMDeviceIsPaired's.
    if (!PairRecord(device->udid).stringAt("HostID"))
        return kAMDInvalidHostIDError;
    // The session's connection replaces the plain one once it is open, so
    // a refused session leaves the device connected.
    lockdownd_client_t client = nullptr;
    const lockdownd_error_t result = lockdownd_client_new_with_handshake(device->idevice, &client, kLabel);
    if (result != LOCKDOWN_E_SUCCESS)
        return FromLockdown(result);
    lockdownd_client_free(device->lockdown);
    device->lockdown = client;
    device->session = true;
    return kAMDSuccess;
}

int AMDeviceStopSession(am_device* device)
{
    if (KnownDevice(device)) {
        std::lock_guard<std::recursive_mutex> lock(device->mutex);
        if (device->lockdown && device->session) {
            // The library alone knows the session's identifier, so the
            // session ends with its connection, after a plain one is open.
            lockdownd_client_t plain = nullptr;
            const bool reopened = lockdownd_client_new(device->idevice, &plain, kLabel) == LOCKDOWN_E_SUCCESS;
            lockdownd_client_free(device->lockdown);
            device->lockdown = reopened ? plain : nullptr;
            device->session = false;
            if (!reopened)
                CloseLockdown(device);
        }
    }
    return kAMDSuccess;
}

plist::Node AMDeviceCopyValue(am_device* device, const char* domain, const char* key)
{
    if (!KnownDevice(device) || !key)
        return plist::Node();
    std::lock_guard<std::recursive_mutex> lock(device->mutex);
    if (!device->lockdown)
        return plist::Node();
    plist_t value = nullptr;
    if (lockdownd_get_value(device->lockdown, domain, key, &value) != LOCKDOWN_E_SUCCESS || !value) {
        if (value)
            plist_free(value);
        return plist::Node();
    }
    return ToNode(value);
}

// ---- services ---------------------------------------------------------------
namespace {

am_device_service_connection* LiveService(am_device_service_connection* connection)
{
    std::lock_guard<std::mutex> lock(g_registry);
    return g_services.count(connection) ? connection : nullptr;
}

// Connects the started service on its first use, with TLS when the
// service asked for it; false when it cannot.
bool EnsureStream(am_device_service_connection* service)
{
    if (service->stream)
        return true;
    if (service->takenOver || !service->descriptor)
        return false;
    idevice_connection_t stream = nullptr;
    if (idevice_connect(service->idevice, service->descriptor->port, &stream) != IDEVICE_E_SUCCESS || !stream)
        return false;
    int fd = -1;
    if ((service->descriptor->ssl_enabled && idevice_connection_enable_ssl(stream) != IDEVICE_E_SUCCESS)
        || idevice_connection_get_fd(stream, &fd) != IDEVICE_E_SUCCESS || fd < 0) {
        idevice_disconnect(stream);
        return false;
    }
    service->stream = stream;
    service->fd = fd;
    return true;
}

// More than a TLS record holds (16 KiB), so one read takes a record whole.
constexpr size_t kStreamReadBytes = 32 * 1024;
// At most one TLS record: once the local socket to usbmuxd is writable it
// has room for much more than that, so a piece of this size never leaves
// libimobiledevice waiting for room.
constexpr size_t kSendPieceBytes = 16 * 1024;

// What the socket holds after a read over TLS that gave nothing.
enum class SocketAfterRead { Empty, Holding, Ended };

SocketAfterRead Look(int fd)
{
    char byte;
    ssize_t n;
    do {
        n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return SocketAfterRead::Holding;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return SocketAfterRead::Empty;
    return SocketAfterRead::Ended;
}

// Reads the next bytes of the stream into `into` (`room` bytes, a whole
// record's worth over TLS), waiting until the deadline for them: a count,
// kAMDServiceClosed, kAMDServiceTimedOut or kAMDServiceError. Called with
// the service's mutex.
long ReadStream(am_device_service_connection* service, char* into, uint32_t room, devicelayer::WaitDeadline deadline)
{
    const bool tls = service->descriptor && service->descriptor->ssl_enabled;
    // Reads in a row that took nothing of what the socket holds: a TLS
    // layer that has stopped reading (a broken stream), as a read that
    // waits for more leaves the socket empty.
    int stuck = 0;
    for (;;) {
        const long ready = devicelayer::SocketWait(service->fd, POLLIN, deadline);
        if (ready <= 0)
            return ready;
        uint32_t received = 0;
        const idevice_error_t result = idevice_connection_receive(service->stream, into, room, &received);
        if (result == IDEVICE_E_SUCCESS && received > 0)
            return long(received);
        if (!tls)
            return result == IDEVICE_E_SUCCESS ? kAMDServiceClosed : FromStreamReceive(result);
        // Part of a record, or a record without data (a TLS 1.3 session
        // ticket), was taken; the rest comes on the socket, and is waited
        // for while the wait lasts.
        if (std::chrono::steady_clock::now() >= deadline)
            return kAMDServiceTimedOut;
        switch (Look(service->fd)) {
        case SocketAfterRead::Ended:
            return kAMDServiceClosed;
        case SocketAfterRead::Empty:
            stuck = 0;
            break;
        case SocketAfterRead::Holding:
            if (++stuck == 3)
                return FromStreamReceive(result);
            break;
        }
    }
}

void FreeService(am_device_service_connection* service)
{
    {
        std::lock_guard<std::mutex> lock(g_registry);
        if (!g_services.erase(service))
            return;
    }
    {
        std::lock_guard<std::mutex> lock(service->mutex);
        if (service->proxy)
            np_client_free(service->proxy);
        if (service->stream)
            idevice_disconnect(service->stream);
        if (service->descriptor)
            lockdownd_service_descriptor_free(service->descriptor);
    }
    delete service;
}

} // namespace

int AMDeviceSecureStartService(am_device* device, const char* serviceName, const plist::Node* options,
                               am_device_service_connection** connection)
{
    if (!connection || !serviceName || !KnownDevice(device))
        return kAMDInvalidArgumentError;
    *connection = nullptr;
    std::lock_guard<std::recursive_mutex> lock(device->mutex);
    if (!device->lockdown)
        return kAMDNotConnectedError;
    if (!device->session)
        return kAMDSessionInactiveError;
    const bool escrowBag = options && options->boolAt(kAMDServiceOptionUnlockEscrowBag).value_or(false);
    if (escrowBag && !PairRecord(device->udid).dataAt("EscrowBag"))
        return kAMDMissingEscrowBagError;
    lockdownd_service_descriptor_t descriptor = nullptr;
    lockdownd_error_t result = escrowBag
        ? lockdownd_start_service_with_escrow_bag(device->lockdown, serviceName, &descriptor)
        : lockdownd_start_service(device->lockdown, serviceName, &descriptor);
    if (result != LOCKDOWN_E_SUCCESS || !descriptor) {
        if (descriptor)
            lockdownd_service_descriptor_free(descriptor);
        return result == LOCKDOWN_E_SUCCESS ? kAMDServiceNotFoundError : FromLockdown(result);
    }
    auto* service = new am_device_service_connection;
    service->device = device;
    service->idevice = device->idevice;
    service->descriptor = descriptor;
    {
        std::lock_guard<std::mutex> registry(g_registry);
        service->number = g_nextServiceNumber++;
        g_services.insert(service);
    }
    *connection = service;
    return kAMDSuccess;
}

void* AMDServiceConnectionGetSecureIOContext(am_device_service_connection*)
{
    return nullptr;
}

int AMDServiceConnectionGetSocket(am_device_service_connection* connection)
{
    am_device_service_connection* service = LiveService(connection);
    return service ? service->number : -1;
}

long AMDServiceConnectionSend(am_device_service_connection* connection, const void* bytes, size_t length,
                              unsigned int timeoutMs)
{
    am_device_service_connection* service = LiveService(connection);
    if (!service || (!bytes && length))
        return kAMDServiceError;
    std::lock_guard<std::mutex> lock(service->mutex);
    if (!EnsureStream(service))
        return kAMDServiceError;
    if (length == 0)
        return 0;
    const long ready = devicelayer::SocketWait(service->fd, POLLOUT, devicelayer::DeadlineAfter(timeoutMs));
    if (ready <= 0)
        return ready;
    const uint32_t piece = uint32_t(std::min(length, kSendPieceBytes));
    uint32_t sent = 0;
    const idevice_error_t result = idevice_connection_send(service->stream, static_cast<const char*>(bytes), piece, &sent);
    if (result != IDEVICE_E_SUCCESS || sent == 0)
        return kAMDServiceError;
    return long(sent);
}

long AMDServiceConnectionReceive(am_device_service_connection* connection, void* bytes, size_t length,
                                 unsigned int timeoutMs)
{
    am_device_service_connection* service = LiveService(connection);
    if (!service || !bytes || length == 0)
        return kAMDServiceError;
    std::lock_guard<std::mutex> lock(service->mutex);
    if (!EnsureStream(service))
        return kAMDServiceError;
    if (service->unreadAt == service->unread.size()) {
        // Room for a whole record: the read goes straight to the caller.
        const bool direct = length >= kStreamReadBytes;
        if (!direct)
            service->unread.resize(kStreamReadBytes);
        char* into = direct ? static_cast<char*>(bytes) : service->unread.data();
        const uint32_t room = uint32_t(direct ? std::min<size_t>(length, 1u << 30) : kStreamReadBytes);
        const long received = ReadStream(service, into, room, devicelayer::DeadlineAfter(timeoutMs));
        if (received <= 0 || direct) {
            service->unread.clear();
            service->unreadAt = 0;
            return received;
        }
        service->unread.resize(size_t(received));
        service->unreadAt = 0;
    }
    const size_t n = std::min(length, service->unread.size() - service->unreadAt);
    std::memcpy(bytes, service->unread.data() + service->unreadAt, n);
    service->unreadAt += n;
    return long(n);
}

void AMDServiceConnectionInvalidate(am_device_service_connection* connection)
{
    FreeService(connection);
}

// ---- notification proxy -------------------------------------------------------
namespace {

// The proxy client of a started service, made on first use; null when the
// service serves something else already. Called with the service's mutex.
np_client_t ProxyOf(am_device_service_connection* service)
{
    if (service->proxy)
        return service->proxy;
    if (service->stream || service->takenOver || !service->descriptor)
        return nullptr;
    np_client_t proxy = nullptr;
    if (np_client_new(service->idevice, service->descriptor, &proxy) != NP_E_SUCCESS || !proxy)
        return nullptr;
    service->takenOver = true;
    service->proxy = proxy;
    return proxy;
}

template <typename Call>
int WithProxy(am_device_service_connection* connection, Call call)
{
    am_device_service_connection* service = LiveService(connection);
    if (!service)
        return kAMDInvalidArgumentError;
    std::lock_guard<std::mutex> lock(service->mutex);
    np_client_t proxy = ProxyOf(service);
    return proxy ? FromNotificationProxy(call(proxy)) : kAMDServiceNotFoundError;
}

} // namespace

int AMDPostNotification(am_device_service_connection* connection, const char* name)
{
    if (!name)
        return kAMDInvalidArgumentError;
    return WithProxy(connection, [name](np_client_t proxy) { return np_post_notification(proxy, name); });
}

int AMDObserveNotification(am_device_service_connection* connection, const char* name)
{
    if (!name)
        return kAMDInvalidArgumentError;
    return WithProxy(connection, [name](np_client_t proxy) { return np_observe_notification(proxy, name); });
}

int AMDListenForNotifications(am_device_service_connection* connection, am_notification_callback callback,
                              void* context)
{
    if (!callback)
        return kAMDInvalidArgumentError;
    return WithProxy(connection,
                     [callback, context](np_client_t proxy) { return np_set_notify_callback(proxy, callback, context); });
}

// ---- AFC ------------------------------------------------------------------
int AFCConnectionOpen(int socket, unsigned int, afc_connection** connection)
{
    if (!connection)
        return kAFCInvalidArgumentError;
    *connection = nullptr;
    am_device_service_connection* service = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registry);
        for (am_device_service_connection* s : g_services) {
            if (s->number == socket)
                service = s;
        }
    }
    if (!service)
        return kAFCNotConnectedError;
    std::lock_guard<std::mutex> lock(service->mutex);
    if (service->stream || service->takenOver || !service->descriptor)
        return kAFCInvalidArgumentError;
    afc_client_t client = nullptr;
    afc_error_t result = afc_client_new(service->idevice, service->descriptor, &client);
    if (result != AFC_E_SUCCESS)
        return FromAfc(result);
    service->takenOver = true;
    *connection = new afc_connection{service, client, {}};
    return kAFCSuccess;
}

int AFCConnectionClose(afc_connection* connection)
{
    if (!connection)
        return kAFCInvalidArgumentError;
    afc_client_free(connection->client);
    FreeService(connection->service);
    delete connection;
    return kAFCSuccess;
}

int AFCFileInfoOpen(afc_connection* connection, const char* path, afc_dictionary** info)
{
    if (!connection || !path || !info)
        return kAFCInvalidArgumentError;
    *info = nullptr;
    char** list = nullptr;
    afc_error_t result = afc_get_file_info(connection->client, path, &list);
    if (result != AFC_E_SUCCESS) {
        if (list)
            afc_dictionary_free(list);
        return FromAfc(result);
    }
    *info = new afc_dictionary{list, 0};
    return kAFCSuccess;
}

int AFCKeyValueRead(afc_dictionary* info, const char** key, const char** value)
{
    if (!info || !key || !value)
        return kAFCInvalidArgumentError;
    *key = *value = nullptr;
    if (info->list && info->list[info->next]) {
        *key = info->list[info->next++];
        if (info->list[info->next])
            *value = info->list[info->next++];
    }
    return kAFCSuccess;
}

int AFCKeyValueClose(afc_dictionary* info)
{
    if (info && info->list)
        afc_dictionary_free(info->list);
    delete info;
    return kAFCSuccess;
}

int AFCFileRefOpen(afc_connection* connection, const char* path, int mode, afc_file_ref* file)
{
    const bool syncLock = mode == kAFCFileModeSyncLock && path && std::strcmp(path, kAFCSyncLockPath) == 0;
    if (!connection || !path || !file || (mode != kAFCFileModeRead && !syncLock))
        return kAFCInvalidArgumentError;
    uint64_t handle = 0;
    afc_error_t result = afc_file_open(connection->client, path, syncLock ? AFC_FOPEN_RW : AFC_FOPEN_RDONLY, &handle);
    if (result == AFC_E_SUCCESS) {
        *file = handle;
        if (syncLock)
            connection->syncLockFiles.insert(handle);
    }
    return FromAfc(result);
}

int AFCFileRefRead(afc_connection* connection, afc_file_ref file, void* buffer, uint32_t* length)
{
    if (!connection || !buffer || !length)
        return kAFCInvalidArgumentError;
    uint32_t read = 0;
    afc_error_t result = afc_file_read(connection->client, file, static_cast<char*>(buffer), *length, &read);
    *length = result == AFC_E_SUCCESS ? read : 0;
    return FromAfc(result);
}

int AFCFileRefClose(afc_connection* connection, afc_file_ref file)
{
    if (!connection)
        return kAFCInvalidArgumentError;
    connection->syncLockFiles.erase(file);
    return FromAfc(afc_file_close(connection->client, file));
}

int AFCFileRefLock(afc_connection* connection, afc_file_ref file, bool lock)
{
    if (!connection || !connection->syncLockFiles.count(file))
        return kAFCInvalidArgumentError;
    return FromAfc(afc_file_lock(connection->client, file, lock ? AFC_LOCK_EX : AFC_LOCK_UN));
}
