#pragma once
// The device framework as the device layer calls it: device notifications,
// connecting, pairing, lockdown sessions and values, device services and the
// AFC file service. Two back ends implement these functions, chosen when an
// executable is linked: platform_device (libimobiledevice over libusbmuxd and
// the usbmuxd daemon; libirecovery for DFU and recovery devices) and
// platform_device_fake (a scripted stand-in for tests, see FakeDevice.h).
//
// Results are 0 for success unless said otherwise. Handles are opaque.
//
// Device handles: the back end keeps one `am_device` per device (UDID and
// connection type) for the life of the process, so the handle a removal
// carries is the one its arrival carried, and a handle stays valid after the
// device has gone (calls on it then fail with kAMDNoDeviceError).
//
// Notifications are delivered on the event loop of the thread that
// subscribed (the back end queues them there from its own threads), so a
// callback never runs before that thread returns to its event loop.
//
// Property-list values (lockdown values) are plist::Node trees; a null node
// stands for "no value".
#include "platform/plist/PlistNode.h"

#include <cstddef>
#include <cstdint>

struct am_device;
struct am_recovery_device;
struct am_device_notification;
struct am_device_service_connection;
struct afc_connection;
struct afc_dictionary;
typedef uint64_t afc_file_ref;

// ---- errors ---------------------------------------------------------------
enum : int {
    kAMDSuccess = 0,
    kAMDUndefinedError = -1,
    kAMDInvalidArgumentError = -2,
    kAMDNoDeviceError = -3,           // the device has gone (or usbmuxd is not running)
    kAMDNotConnectedError = -4,       // AMDeviceConnect has not succeeded
    kAMDSessionInactiveError = -5,    // no lockdown session is open
    kAMDPairingPendingError = -6,     // the device shows its trust dialog
    kAMDPasswordProtectedError = -7,  // the device must be unlocked first
    kAMDInvalidHostIDError = -8,      // the device does not know this computer's pairing
    kAMDServiceNotFoundError = -9,    // no such service, or it could not be started
    kAMDTimeoutError = -10,
    kAMDEscrowLockedError = -11,      // the device cannot use the escrow bag (not unlocked since it started)
    kAMDMissingEscrowBagError = -12,  // the pairing holds no escrow bag
};

// ---- notifications --------------------------------------------------------
enum : unsigned int {
    ADNCI_MSG_CONNECTED = 1,
    ADNCI_MSG_DISCONNECTED = 2,
    ADNCI_MSG_UNSUBSCRIBED = 3,
};

// Interface types of AMDeviceGetInterfaceType.
enum : int {
    kAMDInterfaceUnknown = 0,
    kAMDInterfaceUSB = 1,
    kAMDInterfaceNetwork = 2,
};

struct am_device_notification_callback_info {
    am_device* dev;
    unsigned int msg;     // ADNCI_MSG_*
    am_device_notification* subscription;
};

typedef void (*am_device_notification_callback)(am_device_notification_callback_info* info, void* context);
typedef void (*am_restore_device_notification_callback)(am_recovery_device* device);

// Subscribes to device arrivals and removals. Devices already attached when
// the back end starts watching are reported as arrivals first. A device that needed the user to trust this
// computer (AMDeviceIsPaired gave 0 because the trust dialog was pending) is
// reported as arriving once more when the pairing has been made. The
// subscription lasts for the process. Fails when the back end cannot watch
// devices at all; a usbmuxd daemon that is not running is not a failure
// (its devices are reported once it runs).
int AMDeviceNotificationSubscribe(am_device_notification_callback callback, unsigned int unused0,
                                  unsigned int unused1, void* context,
                                  am_device_notification** subscription);

// Subscribes to DFU and recovery-mode devices. Any callback may be null.
// The `am_recovery_device` handles share the handle space of `am_device`
// (the device layer passes both as one number), and AMDeviceGetInterfaceType
// accepts them.
int AMRestoreRegisterForDeviceNotifications(am_restore_device_notification_callback dfuConnect,
                                            am_restore_device_notification_callback recoveryConnect,
                                            am_restore_device_notification_callback dfuDisconnect,
                                            am_restore_device_notification_callback recoveryDisconnect,
                                            unsigned int options, void* context);

// kAMDInterfaceUSB, kAMDInterfaceNetwork, or kAMDInterfaceUnknown for an
// unknown handle. Recovery and DFU devices are USB devices.
int AMDeviceGetInterfaceType(am_device* device);

// ---- connection, pairing, session ----------------------------------------
// Opens the connection to the device's lockdown service.
int AMDeviceConnect(am_device* device);
// Closes the session and the connection; always succeeds.
int AMDeviceDisconnect(am_device* device);
// 1 when this computer holds a pairing with the device, else 0. Where no
// pairing exists it asks the device to pair; a device that shows its trust
// dialog (or is locked with a passcode) gives 0 for now, and its later
// pairing is announced as a new arrival of the same handle.
int AMDeviceIsPaired(am_device* device);
// Checks the pairing with the device.
int AMDeviceValidatePairing(am_device* device);
// Opens a lockdown session; succeeds at once when one is open already.
// Fails with kAMDNotConnectedError without a connection, and with
// kAMDInvalidHostIDError when this computer holds no pairing (pairing is
// AMDeviceIsPaired's); a refused session leaves the connection open. The
// device's version is read before the session's encryption starts, so the
// session and the services started in it are encrypted as the device's
// version allows.
int AMDeviceStartSession(am_device* device);
// Closes the session; always succeeds.
int AMDeviceStopSession(am_device* device);

// One lockdown value: `domain` may be null (the device's own domain). A
// null node when the device gives no value or is not connected. Numbers
// are integer nodes, read alike by integerValue() and unsignedValue().
plist::Node AMDeviceCopyValue(am_device* device, const char* domain, const char* key);

// ---- services ---------------------------------------------------------------
// Options of AMDeviceSecureStartService (a dictionary node): with this key
// true, the pairing's escrow bag goes with the request, so that a
// passcode-protected device whose screen locks still opens its protected
// files to the service. The start then fails with kAMDEscrowLockedError
// when the device cannot use the bag (it has not been unlocked since it
// started) and kAMDMissingEscrowBagError when the pairing holds none; the
// caller may start the service without it.
constexpr const char* kAMDServiceOptionUnlockEscrowBag = "UnlockEscrowBag";

// Starts the named service (a session must be open) and connects to it.
// `options` may be null. The back end carries out any encryption the
// service asks for itself, so a connection is always a plain byte stream.
int AMDeviceSecureStartService(am_device* device, const char* serviceName, const plist::Node* options,
                               am_device_service_connection** connection);
// Always null: see AMDeviceSecureStartService.
void* AMDServiceConnectionGetSecureIOContext(am_device_service_connection* connection);
// A number that names the connection for AFCConnectionOpen; -1 for null.
int AMDServiceConnectionGetSocket(am_device_service_connection* connection);

// Results of AMDServiceConnectionSend and AMDServiceConnectionReceive that
// are not byte counts.
enum : long {
    kAMDServiceClosed = 0,      // receive: the device closed the connection
    kAMDServiceError = -1,      // an error, or an invalid or closed handle
    kAMDServiceTimedOut = -2,   // nothing arrived, or nothing could be sent, within the timeout
};
// Default timeout of a send or receive, used when 0 is passed.
constexpr unsigned int kAMDServiceDefaultTimeoutMs = 5000;

// Sends at most `length` bytes, waiting at most `timeoutMs` (0: the
// default) until the connection can take some; returns the count sent
// (> 0; it may be fewer than `length`, so the caller sends the rest with
// further calls), kAMDServiceTimedOut when the device took nothing within
// the timeout (nothing was sent), or kAMDServiceError. A device that stops
// reading therefore never holds a send longer than its timeout.
long AMDServiceConnectionSend(am_device_service_connection* connection, const void* bytes, size_t length,
                              unsigned int timeoutMs);
// Receives at most `length` bytes, waiting at most `timeoutMs` (0: the
// default) for the first; returns the count (> 0), kAMDServiceClosed,
// kAMDServiceTimedOut or kAMDServiceError. It returns what has come without
// waiting for the rest, and a wait that times out has lost nothing (over
// TLS, part of a record that came keeps for the next receive), so short
// waits in a loop never lose bytes, however the bytes arrive.
long AMDServiceConnectionReceive(am_device_service_connection* connection, void* bytes, size_t length,
                                 unsigned int timeoutMs);
// Closes the connection and frees the handle; null is allowed.
void AMDServiceConnectionInvalidate(am_device_service_connection* connection);

// ---- notification proxy (a started "com.apple.mobile.notification_proxy") ---
// The first of these calls takes the started service over, which then
// serves nothing else. Posting a notification ends the proxy's connection
// (the device closes it after a post), so each post needs a service of its
// own; observing and listening last until AMDServiceConnectionInvalidate.
typedef void (*am_notification_callback)(const char* name, void* context);
int AMDPostNotification(am_device_service_connection* connection, const char* name);
int AMDObserveNotification(am_device_service_connection* connection, const char* name);
// `callback` runs on a thread of the back end's own, once for each observed
// notification the device sends, until the connection is invalidated.
int AMDListenForNotifications(am_device_service_connection* connection, am_notification_callback callback,
                              void* context);

// ---- AFC ------------------------------------------------------------------
enum : int {
    kAFCSuccess = 0,
    kAFCUndefinedError = 1,
    kAFCInvalidArgumentError = 7,
    kAFCObjectNotFoundError = 8,
    kAFCPermissionDeniedError = 10,
    kAFCNotConnectedError = 14,
    kAFCReadError = 16,
    kAFCWouldBlockError = 19,  // AFCFileRefLock: another computer holds the lock
};
// Open modes. Files are opened read only, with one exception: the sync lock
// file, kAFCSyncLockPath, opens with kAFCFileModeSyncLock so that it can be
// locked (the device needs it open for writing to lock it; on a device that
// has none, this open makes it, empty). Any other mode, or the lock mode with
// any other path, is refused with kAFCInvalidArgumentError; the layer has no
// call that writes, so no file of the device gets a byte written.
enum : int { kAFCFileModeRead = 2, kAFCFileModeSyncLock = 0x100 };
constexpr const char* kAFCSyncLockPath = "/com.apple.itunes.lock_sync";

// Opens the AFC protocol on a started "com.apple.afc" service; `socket` is
// AMDServiceConnectionGetSocket's number. `ioTimeout` is not read.
int AFCConnectionOpen(int socket, unsigned int ioTimeout, afc_connection** connection);
// Closes the AFC connection and the service connection under it.
int AFCConnectionClose(afc_connection* connection);
// Opens the information of a path (0 when it exists).
int AFCFileInfoOpen(afc_connection* connection, const char* path, afc_dictionary** info);
// The next key and value; both null after the last pair. The texts live
// until the next read or the close.
int AFCKeyValueRead(afc_dictionary* info, const char** key, const char** value);
int AFCKeyValueClose(afc_dictionary* info);
int AFCFileRefOpen(afc_connection* connection, const char* path, int mode, afc_file_ref* file);
// `length` in: the bytes wanted; out: the bytes read (0 at the end).
int AFCFileRefRead(afc_connection* connection, afc_file_ref file, void* buffer, uint32_t* length);
int AFCFileRefClose(afc_connection* connection, afc_file_ref file);
// Takes (`lock` true: exclusive, without waiting) or gives back the lock of
// a file opened with kAFCFileModeSyncLock; kAFCWouldBlockError while
// another computer holds it.
int AFCFileRefLock(afc_connection* connection, afc_file_ref file, bool lock);
