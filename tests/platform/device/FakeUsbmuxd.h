#pragma once
// A stand-in for the usbmuxd daemon and the devices behind it, for tests
// that drive the real libimobiledevice back end (platform_device) and the
// libimobiledevice-utils tools without a device.
//
// The daemon listens on a UNIX socket of its own and points libusbmuxd at it
// (USBMUXD_SOCKET_ADDRESS=UNIX:<path>, set in the process environment by the
// constructor, so construct it before the first device call). It speaks the
// usbmuxd plist protocol (ListDevices, Listen with Attached / Detached /
// Paired events, Connect, ReadBUID, ReadPairRecord, SavePairRecord,
// DeletePairRecord). A Connect to port 62078 reaches a scripted lockdownd
// (QueryType, GetValue with and without a domain, Pair, ValidatePair,
// StartSession, StopSession, StartService, Goodbye) that behaves as a phone
// of today: the session runs over TLS from StartSession to StopSession, with
// the pairing's certificates made at run time (FakeTls.h), and the host must
// present the certificate of a pairing the device knows.
//
// Services: a started service named in Device::services gets a port; the
// program's Connect to that port hands the connected socket to the
// handler, on a thread of its own. The handler owns the socket and must
// return once the program closes its end (a read gives 0). A service named
// in Device::tlsServices asks for TLS (EnableServiceSSL); its handler still
// reads and writes plain bytes, which a relay carries over TLS, write for
// write, so a pause of the handler is a pause on the wire.
//
// Escrow bag: the pairing holds one, and a StartService that carries it
// (lockdownd_start_service_with_escrow_bag) is marked for the handler
// (StartedWithEscrowBag); a device not unlocked since it started answers
// such a start with "EscrowLocked".
//
// One daemon per test executable is the intended use (libusbmuxd may keep
// the socket address it first read); the destructor stops it, closes every
// connection it holds and waits for its threads.
//
// Use, in a test linked with platform_device and fake_usbmuxd:
//
//   fakemux::FakeUsbmuxd mux;                  // before any device call
//   fakemux::Device phone;
//   phone.values["UniqueDeviceID"] = plist::Node::string(phone.udid);
//   phone.services["com.apple.mobilebackup2"] = [](int fd) {
//       fakemux::WritePlistFrame(fd, versionExchange);   // DeviceLink frames
//       plist::Node reply = fakemux::ReadPlistFrame(fd);
//       ...
//       ::close(fd);
//   };
//   mux.attach(phone);
//   // subscribe (AMDeviceNotificationSubscribe, or a ConnectCallback), run
//   // the event loop until the arrival gives the am_device*, then drive the
//   // code under test with it (ios_connect, AMDeviceSecureStartService, ...).
#include "platform/plist/PlistNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fakemux {

using ServiceHandler = std::function<void(int fd)>;

struct Device {
    std::string udid = "0123456789abcdef0123456789abcdef01234567";
    bool network = false; // ConnectionType "Network" instead of "USB"
    // Lockdown values of the device's own domain (GetValue without a
    // domain); GetValue without a key answers with all of them.
    std::map<std::string, plist::Node> values;
    // Whether usbmuxd holds a pairing for the device. Without one the
    // device answers Pair with `pairError` until trust() is called.
    bool paired = true;
    std::string pairError = "PairingDialogResponsePending";
    // Services the device offers, by name, and those that run over TLS.
    std::map<std::string, ServiceHandler> services;
    std::set<std::string> tlsServices = {"com.apple.mobilebackup2"};
    // Lockdown sessions run over TLS.
    bool sessionTls = true;
    // Lockdown values of other domains: domain -> key -> value.
    std::map<std::string, std::map<std::string, plist::Node>> domainValues;
    // The device has not been unlocked since it started, so it cannot use
    // an escrow bag.
    bool escrowLocked = false;
    // Every write of the device, on lockdown and on each service, reaches
    // the host in pieces of this many bytes, writePieceGapMs apart (0: as
    // written), as a transport relayed through usbmuxd may deliver them: a
    // TLS record then arrives in several pieces.
    size_t writePieceBytes = 0;
    int writePieceGapMs = 1;
};

// Inside a service handler: whether the StartService of the connection
// `fd` (the handler's socket) carried the pairing's escrow bag.
bool StartedWithEscrowBag(int fd);

class FakeUsbmuxd {
public:
    FakeUsbmuxd();
    ~FakeUsbmuxd();
    FakeUsbmuxd(const FakeUsbmuxd&) = delete;
    FakeUsbmuxd& operator=(const FakeUsbmuxd&) = delete;

    // "UNIX:<path>", the value put into USBMUXD_SOCKET_ADDRESS.
    std::string address() const;

    // Attaches a device (an Attached event to every listener); returns its
    // usbmuxd DeviceID.
    int attach(const Device& device);
    // Detaches it (a Detached event).
    void detach(int deviceId);
    // The user taps Trust: usbmuxd now holds a pairing for the device and
    // sends a Paired event.
    void trust(int deviceId);

    // The lockdown requests seen so far, e.g. "QueryType", "GetValue
    // DeviceName", "StartService com.apple.afc", "StartService
    // com.apple.mobilebackup2 +EscrowBag" (the request carried a bag).
    std::vector<std::string> lockdownRequests() const;
    // The usbmuxd requests seen so far ("ListDevices", "Listen", ...).
    std::vector<std::string> muxRequests() const;
    // The TLS handshakes the devices accepted so far, each as what it
    // secured ("lockdown", the session, or the service's name) and the
    // protocol version negotiated, as OpenSSL names it: "lockdown TLSv1.3",
    // "com.apple.mobilebackup2 TLSv1".
    std::vector<std::string> tlsHandshakes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What an AfcService saw: the open modes (as sent on the wire) with their
// paths, the byte counts of the reads asked for, and the lock operations.
struct AfcLog {
    std::vector<uint64_t> openModes;
    std::vector<std::string> openPaths;
    std::vector<uint64_t> readSizes;
    std::vector<uint64_t> lockOps;
};
// The device's answer to the host's sync lock on kSyncLockPath.
enum class SyncLock { Granted, OpenRefused, LockRefused };
constexpr const char* kSyncLockPath = "/com.apple.itunes.lock_sync";
// A handler serving the AFC protocol over the given files (path -> bytes):
// file information, open, read, close, and the lock of kSyncLockPath. Opens
// are read only (AFC_FOPEN_RDONLY), except kSyncLockPath, which opens read
// and write (AFC_FOPEN_RW) so it can be locked; any other mode or path is
// refused with a permission error. `log`, when given, records what it saw;
// read it after the program has closed the connection.
ServiceHandler AfcService(std::map<std::string, std::string> files, std::shared_ptr<AfcLog> log = nullptr,
                          SyncLock syncLock = SyncLock::Granted);

// A notification_proxy service: it records the notifications the host
// observes and posts, and relays a notification to every open connection
// that observes it, as the device does when it happens on the device.
class NotificationProxy {
public:
    NotificationProxy();
    // Serves one connection; several may be open at once.
    ServiceHandler Handler() const;
    // Sends the notification to the connections observing it; false when
    // none does.
    bool Relay(const std::string& name) const;
    // Waits until a connection observes `name`; false after `ms`.
    bool WaitObserved(const std::string& name, int ms = 10000) const;
    std::vector<std::string> Posted() const;
    std::vector<std::string> Observed() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

// Helpers for service handlers.
// Reads exactly `length` bytes; false when the stream ends first.
bool ReadAll(int fd, void* buffer, size_t length);
// Writes all bytes; false on failure.
bool WriteAll(int fd, const void* buffer, size_t length);
// One frame of a 4-byte big-endian length and a property list (any format),
// as lockdownd and DeviceLink services use. A null node when the stream
// ends or the body is not a property list.
plist::Node ReadPlistFrame(int fd);
// Writes one such frame (binary, or XML when `xml`).
bool WritePlistFrame(int fd, const plist::Node& message, bool xml = false);

} // namespace fakemux
