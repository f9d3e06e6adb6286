#pragma once
// The scripted back end of MobileDevice.h (target platform_device_fake), for
// tests that run the device layer without a device. A test describes a
// device in a DeviceScript, attaches it, and the MobileDevice.h calls then
// behave as that device would: notifications are queued to the subscribing
// thread like the real back end's, so the test runs the event loop
// (QCoreApplication::processEvents) to deliver them.
//
// Every call is recorded by name in Calls() ("AMDeviceConnect",
// "AFCFileRefRead 131072", "AMDPostNotification <name>",
// "AMDeviceSecureStartService <name> +EscrowBag", ...), so a test can check
// the order of a sequence. All functions are thread-safe.
#include "platform/device/MobileDevice.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakedevice {

// Serves one started service: called on a thread of its own with the
// device's end of a connected UNIX stream socket, which it owns and closes.
// The program's end is what AMDServiceConnectionSend / Receive use; closing
// the device's end makes the program's receive report kAMDServiceClosed.
using ServiceHandler = std::function<void(int fd)>;

struct DeviceScript {
    std::string udid = "0123456789abcdef0123456789abcdef01234567";
    int interfaceType = kAMDInterfaceUSB;

    // Results the device gives.
    int connectResult = kAMDSuccess;
    // Whether this computer holds a pairing. When false, AMDeviceIsPaired
    // gives 0 and the device waits for the user (Trust()).
    bool paired = true;
    int validateResult = kAMDSuccess;
    int startSessionResult = kAMDSuccess;

    // Lockdown values of the device's own domain (a null domain), and of
    // other domains (domain -> key -> value).
    std::map<std::string, plist::Node> values;
    std::map<std::string, std::map<std::string, plist::Node>> domainValues;
    // AMDeviceCopyValue of a key gives nothing this many times before it
    // gives the value (a device that is slow to answer).
    std::map<std::string, int> valueMisses;

    // AFC: files by path. Their information is "st_size" (decimal) and
    // "st_ifmt" "S_IFREG" unless fileInfo gives the pairs of a path.
    std::map<std::string, std::string> files;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> fileInfo;

    // The sync lock file (kAFCSyncLockPath): the result of opening it with
    // kAFCFileModeSyncLock, and of locking it.
    int syncLockOpenResult = kAFCSuccess;
    int syncLockResult = kAFCSuccess;

    // Services by name, e.g. "com.apple.mobilebackup2". "com.apple.afc" and
    // "com.apple.mobile.notification_proxy" are always there, served by the
    // calls themselves (see RelayNotification).
    std::map<std::string, ServiceHandler> services;
    // The result of a start with the escrow bag (kAMDEscrowLockedError: the
    // device has not been unlocked since it started).
    int escrowBagResult = kAMDSuccess;
};

// Forgets every device, subscription and recorded call and restores the
// registration results; handles given out before stay valid (as unknown
// devices), and events still queued are dropped.
void Reset();

// Attaches a device and queues its arrival. A device with the UDID and
// interface type of an earlier one gets that one's handle back, with the
// new script.
am_device* Attach(const DeviceScript& script);
// Queues the removal of the device; later calls on the handle fail.
void Detach(am_device* device);
// The user trusts this computer: the device is paired from now on, and
// when AMDeviceIsPaired had found it unpaired, its arrival is queued again.
void Trust(am_device* device);
// Changes the script of an attached device in place.
void Update(am_device* device, const std::function<void(DeviceScript&)>& change);

// The device sends a notification: the listeners of its notification
// proxies that observe `name` are called, on the caller's thread. False
// when none observes it.
bool RelayNotification(am_device* device, const std::string& name);

// DFU and recovery-mode devices: arrival and departure.
am_recovery_device* AttachRecovery(bool dfu);
void DetachRecovery(am_recovery_device* device, bool dfu);

// Makes the next AMDeviceNotificationSubscribe / AMRestoreRegister... fail
// with `result` (0 restores success).
void SetSubscribeResult(int result);
void SetRestoreRegisterResult(int result);

// The calls made since the last Reset() or ClearCalls().
std::vector<std::string> Calls();
void ClearCalls();

// Whether a lockdown session of the device is open.
bool SessionOpen(am_device* device);

} // namespace fakedevice
