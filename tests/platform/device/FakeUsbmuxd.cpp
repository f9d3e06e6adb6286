/*
 * Plays usbmuxd and the devices attached to it inside the test process, behind a Unix socket. One
 * thread accepts connections and each connection gets its own thread, which answers mux requests
 * until a Connect turns the stream into a lockdown session or hands it to a service handler.
 * StartService on lockdown gives out the port that a later Connect must name; the two meet in the
 * device table, which one mutex guards. The AFC and notification services are handlers over a file
 * descriptor, which they close themselves. The constructor points clients here through an
 * environment variable, so it has to run before they look for the daemon.
 */
#include "tests/platform/device/FakeUsbmuxd.h"

#include "tests/platform/device/FakeTls.h"

#include "platform/device/MobileDevice.h"
#include "platform/device/ServiceSocket.h"
#include "platform/plist/PlistCodec.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace fakemux {

// A stream socket may return fewer bytes than asked for, so this loops until the buffer is full.
// False means an error or an end of stream before the last byte, with the buffer perhaps partly
// filled. A length of 0 succeeds without reading.
bool ReadAll(int fd, void* buffer, size_t length)
{
    char* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::read(fd, p + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// Timeouts are retried without limit, so this returns when all bytes are out or the socket fails.
// After false, part of the data may already have been sent, so a frame can't simply be sent again.
bool WriteAll(int fd, const void* buffer, size_t length)
{
    const char* p = static_cast<const char*>(buffer);
    while (length > 0) {
        // A host that reads nothing for a while is waited for.
        const long n = devicelayer::SocketSend(fd, p, length, 1000);
        if (n == kAMDServiceTimedOut)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// A frame is a 4-byte big-endian length followed by a plist of that many bytes. Failure gives a
// default node, which callers notice because it is no dictionary or has no fields.
plist::Node ReadPlistFrame(int fd)
{
    uint32_t length = 0;
    if (!ReadAll(fd, &length, 4))
        return plist::Node();
    length = ntohl(length);
    // The length comes from the peer, so it is capped at 16 MiB before memory is allocated for it.
    if (length > (16u << 20))
        return plist::Node();
    std::string body(length, '\0');
    if (!ReadAll(fd, &body[0], length))
        return plist::Node();
    return plist::FromBytes(body);
}

// A body of 300 bytes goes out behind the prefix 00 00 01 2C. Prefix and body are separate writes,
// so threads that share a descriptor must take turns around the whole call, as NotificationProxy
// does with its mutex.
bool WritePlistFrame(int fd, const plist::Node& message, bool xml)
{
    const std::string body = plist::ToBytes(message, xml ? plist::Format::Xml : plist::Format::Binary);
    const uint32_t length = htonl(uint32_t(body.size()));
    return WriteAll(fd, &length, 4) && WriteAll(fd, body.data(), body.size());
}

namespace {

// AFC packets: a 40-byte little-endian header, then the operation's data.
struct AfcHeader {
    // Eight characters and four 64-bit numbers make 40 bytes with no padding, so the struct is
    // read and written as it lies in memory. That matches the wire only on a little-endian host.
    char magic[8];
    uint64_t entireLength;
    uint64_t thisLength;
    // Copied from the request into its reply, so that the host can match the two.
    uint64_t packetNumber;
    uint64_t operation;
};
enum : uint64_t {
    kAfcStatus = 1, kAfcData = 2, kAfcGetFileInfo = 0x0A, kAfcFileOpen = 0x0D, kAfcFileOpenResult = 0x0E,
    kAfcFileRead = 0x0F, kAfcFileClose = 0x14, kAfcFileLock = 0x1B,
};
enum : uint64_t {
    kAfcSuccess = 0, kAfcObjectNotFound = 8, kAfcPermissionDenied = 10, kAfcWouldBlock = 19,
    kAfcReadOnlyMode = 1, kAfcReadWriteMode = 2,
};

// A phone's reply reaches the computer in USB transfers of at most 64 KiB,
// not all at once.
bool WriteInTransfers(int fd, const std::string& data)
{
    constexpr size_t kTransfer = 64 * 1024;
    // 150000 bytes go out as 65536, 65536 and 18928, with a 20 ms pause before the second and the
    // third. Data of up to 64 KiB goes out without a pause, and empty data writes nothing and
    // succeeds.
    for (size_t done = 0; done < data.size(); done += kTransfer) {
        if (done > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!WriteAll(fd, data.data() + done, std::min(kTransfer, data.size() - done)))
            return false;
    }
    return true;
}

bool WriteAfc(int fd, uint64_t packet, uint64_t operation, const std::string& data)
{
    AfcHeader header;
    std::memcpy(header.magic, "CFA6LPAA", 8);
    // With 100 bytes of file data entireLength is 140 and thisLength 40; for a status, whose data
    // is one 8-byte code, both are 48.
    header.entireLength = sizeof header + data.size();
    // A phone sends the bytes of a data reply as the packet's payload, after
    // a header that counts only itself: libimobiledevice reads the header's
    // own part with a single receive, which a reply still arriving would cut.
    header.thisLength = operation == kAfcData ? sizeof header : header.entireLength;
    header.packetNumber = packet;
    header.operation = operation;
    return WriteAll(fd, &header, sizeof header) && WriteInTransfers(fd, data);
}

bool WriteAfcStatus(int fd, uint64_t packet, uint64_t code)
{
    return WriteAfc(fd, packet, kAfcStatus, std::string(reinterpret_cast<const char*>(&code), 8));
}

// Data too short for the field reads as 0. That suits the callers: handles start at 1, so 0
// matches no open file, and 0 is not the read-only mode, so such an open is refused.
uint64_t U64(const std::string& data, size_t offset)
{
    uint64_t value = 0;
    if (data.size() >= offset + 8)
        std::memcpy(&value, data.data() + offset, 8);
    return value;
}

// A device that writes to a host that has gone sees an error, not a
// signal; only the device's own threads are changed, so a broken pipe in
// the program under test still does what it does there.
void QuietBrokenPipes()
{
    // The signal raised by a failed write goes to the thread that wrote. With it blocked there,
    // the write returns an error, which WriteAll reports as false.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Moves bytes from `from` to `to` until `from` ends or `to` fails, in
// pieces of `piece` bytes (0: as read) `gapMs` apart; then tells `to` that
// no more comes and `from` that nothing more is read.
void Pump(int from, int to, size_t piece, int gapMs)
{
    std::vector<char> buffer(64 * 1024);
    // A failed write clears `open`, which ends both loops. Only one direction is shut down
    // afterwards, so a second Pump running the other way on the same two sockets can finish its
    // work.
    for (bool open = true; open;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // If 10 bytes are read and `piece` is 4, they go out as 4, 4 and 2 with two gaps. The gap
        // separates pieces of one read; there is none between two reads.
        const size_t step = piece ? piece : size_t(n);
        for (size_t at = 0; open && at < size_t(n); at += step) {
            if (at > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            open = WriteAll(to, buffer.data() + at, std::min(step, size_t(n) - at));
        }
    }
    ::shutdown(to, SHUT_WR);
    ::shutdown(from, SHUT_RD);
}

// The one port that connect() serves without a StartService before it.
constexpr uint16_t kLockdownPort = 62078;
constexpr const char* kSystemBuid = "F00DFEED-0000-4000-8000-000000000001";

// Sixteen bytes sent as they lie in memory, so in host byte order, unlike the big-endian length in
// front of a lockdown plist.
struct MuxHeader {
    uint32_t length;  // of the whole message, header included
    uint32_t version; // 1: plist
    uint32_t message; // 8: plist
    // A reply repeats the tag of its request; messages sent unasked to listeners carry 0.
    uint32_t tag;
};

bool WriteMux(int fd, const plist::Node& message, uint32_t tag)
{
    const std::string body = plist::ToBytes(message, plist::Format::Xml);
    // The length counts the header too: a body of 500 bytes is announced as 516.
    MuxHeader header{uint32_t(sizeof(MuxHeader) + body.size()), 1, 8, tag};
    return WriteAll(fd, &header, sizeof header) && WriteAll(fd, body.data(), body.size());
}

// 0 reports success. The callers here send 1 for an unknown message type, 2 for a missing pair
// record and 3 for a port that nothing serves.
plist::Node ResultMessage(int number)
{
    return plist::Node::dict().set("MessageType", plist::Node::string("Result"))
        .set("Number", plist::Node::integer(number));
}

// The escrow bag a device hands a host that pairs; what it holds is the
// device's business, so any bytes do.
std::string EscrowBagOf(const std::string& udid)
{
    // Made from the UDID alone, so StartService can recompute the expected bag and compare it
    // instead of storing one for each pairing.
    return "escrow bag of " + udid;
}

// Every device shares one test identity; the HostID and the escrow bag are what differ by UDID. A
// UDID shorter than 8 characters is used whole in the HostID, since substr stops at the end.
std::string PairRecordBytes(const std::string& udid)
{
    const PairIdentity& identity = TestPairIdentity();
    plist::Node record = plist::Node::dict()
        .set("HostID", plist::Node::string("HOST-" + udid.substr(0, 8)))
        .set("SystemBUID", plist::Node::string(kSystemBuid))
        .set("HostCertificate", plist::Node::data(identity.hostCertificate))
        .set("HostPrivateKey", plist::Node::data(identity.hostPrivateKey))
        .set("DeviceCertificate", plist::Node::data(identity.deviceCertificate))
        .set("RootCertificate", plist::Node::data(identity.rootCertificate))
        .set("RootPrivateKey", plist::Node::data(identity.rootPrivateKey))
        .set("EscrowBag", plist::Node::data(EscrowBagOf(udid)))
        .set("WiFiMACAddress", plist::Node::string("00:00:00:00:00:00"));
    return plist::ToBytes(record, plist::Format::Xml);
}

std::mutex g_escrowMutex;
// Keyed by the descriptor the handler receives, which is a relay's end when the stream is relayed.
// connect() overwrites the entry before each handler starts, so an answer has meaning only while
// that handler's descriptor is open.
std::map<int, bool> g_escrowByFd;

} // namespace

// A descriptor that connect() has not passed to a handler gives false, as does a service started
// without a bag or with a wrong one.
bool StartedWithEscrowBag(int fd)
{
    std::lock_guard<std::mutex> lock(g_escrowMutex);
    auto it = g_escrowByFd.find(fd);
    return it != g_escrowByFd.end() && it->second;
}

struct FakeUsbmuxd::Impl {
    // What StartService settled for a port, kept until a Connect to that port picks it up.
    struct StartedService {
        std::string name;
        bool escrowBag = false;
    };
    struct Attached {
        Device device;
        // Cleared by detach, which leaves the entry in the table; requests for the device are then
        // treated as if it did not exist. DeviceIDs only count up, so a device attached again gets
        // a new one.
        bool present = true;
        // Ports given out and not yet connected to. Each is good for one connection.
        std::map<uint16_t, StartedService> servicePorts;
        // The host certificates of the pairings the device knows (PEM).
        std::vector<std::string> trusted;
    };

    std::string folder;
    std::string path;
    int listenFd = -1;
    std::thread acceptThread;
    // Set before the listening socket is shut down, so a connection accepted at that moment is
    // closed instead of served.
    std::atomic<bool> stopping{false};

    // Guards the tables, logs and counters below. It is not recursive: log(), spawn() and
    // closeOwned() take it themselves and must be called without it.
    mutable std::mutex mutex;
    std::map<int, Attached> devices;        // by DeviceID
    std::map<std::string, std::string> pairRecords; // by UDID
    std::set<int> listeners;                // fds of Listen connections
    // The destructor shuts these down to wake the threads that read from them. A socket passed
    // straight to a service handler leaves the set, because the handler closes it.
    std::set<int> openFds;                  // every connection we own
    std::vector<std::thread> threads;
    std::vector<std::string> lockdownLog;
    std::vector<std::string> muxLog;
    std::vector<std::string> tlsLog;
    int nextDeviceId = 1;
    // Shared by all devices: the first service started gets 49152, the next 49153, whichever
    // device it runs on.
    uint16_t nextPort = 49152;

    void log(std::vector<std::string>& which, const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        which.push_back(entry);
    }

    // Takes no lock, so the caller holds `mutex` while `a` refers into the device table.
    plist::Node attachedMessage(int id, const Attached& a) const
    {
        plist::Node props = plist::Node::dict()
            .set("ConnectionSpeed", plist::Node::integer(480000000))
            .set("ConnectionType", plist::Node::string(a.device.network ? "Network" : "USB"))
            .set("DeviceID", plist::Node::integer(id))
            .set("LocationID", plist::Node::integer(0))
            .set("ProductID", plist::Node::integer(0x12a8))
            .set("SerialNumber", plist::Node::string(a.device.udid));
        if (a.device.network) {
            // struct sockaddr_in of 127.0.0.1, as the daemon passes it on.
            std::string address(16, '\0');
            // Darwin's layout, with a length byte before the address family. Bytes 2 and 3, the
            // port, stay 0, and bytes 4 to 7 spell 127.0.0.1.
            address[0] = 16;
            address[1] = AF_INET;
            address[4] = 127;
            address[7] = 1;
            props.set("NetworkAddress", plist::Node::data(address));
        }
        return plist::Node::dict().set("MessageType", plist::Node::string("Attached"))
            .set("DeviceID", plist::Node::integer(id)).set("Properties", props);
    }

    // Called with `mutex` held, in the same step as the change it reports:
    // a Listen taken meanwhile would otherwise list a device that has just
    // come and then hear of it again, which usbmuxd never does.
    void broadcastLocked(const plist::Node& message)
    {
        // Tag 0, because no request is being answered. A failed write is ignored here; the
        // listener's own thread sees its connection end and takes it out of the set.
        for (int fd : listeners)
            WriteMux(fd, message, 0);
    }

    // Keeps the thread in `threads`, so that the destructor can wait for it. All work that uses
    // this object goes through here or through the accept thread.
    void spawn(std::function<void()> body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.emplace_back([body = std::move(body)]() {
            QuietBrokenPipes();
            body();
        });
    }

    // Runs until accept fails with something other than an interruption, which the destructor
    // brings about by shutting the listening socket down.
    void acceptLoop()
    {
        for (;;) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (stopping) {
                ::close(fd);
                return;
            }
            {
                // The descriptor is recorded before its thread starts, so the destructor finds
                // each accepted connection even if its thread has not run yet.
                std::lock_guard<std::mutex> lock(mutex);
                openFds.insert(fd);
            }
            spawn([this, fd]() { serveClient(fd); });
        }
    }

    void closeOwned(int fd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        listeners.erase(fd);
        // Closes only what the set still holds, so a second call does nothing and can't hit a
        // number the system has since given to another file. Erasing and closing under one lock
        // keeps the destructor from shutting down such a reused number.
        if (openFds.erase(fd))
            ::close(fd);
    }

    // One libusbmuxd client connection.
    void serveClient(int fd)
    {
        for (;;) {
            MuxHeader header{};
            // The length must cover the 16-byte header, or the subtraction below would wrap around
            // to a huge size. A length of exactly 16 means an empty body, which is not read.
            if (!ReadAll(fd, &header, sizeof header) || header.length < sizeof header
                || header.length > (1u << 20)) {
                closeOwned(fd);
                return;
            }
            std::string body(header.length - sizeof header, '\0');
            if (!body.empty() && !ReadAll(fd, &body[0], body.size())) {
                closeOwned(fd);
                return;
            }
            const plist::Node request = plist::FromBytes(body);
            const std::string type = request.stringAt("MessageType").value_or("");
            log(muxLog, type);
            if (type == "ListDevices") {
                plist::Node list = plist::Node::array();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    for (auto& [id, a] : devices) {
                        if (a.present)
                            list.append(attachedMessage(id, a));
                    }
                }
                WriteMux(fd, plist::Node::dict().set("DeviceList", list), header.tag);
            } else if (type == "Listen") {
                // The lock spans the result, the list of present devices and the entry into
                // `listeners`, so no broadcast falls between them.
                std::lock_guard<std::mutex> lock(mutex);
                WriteMux(fd, ResultMessage(0), header.tag);
                for (auto& [id, a] : devices) {
                    if (a.present)
                        WriteMux(fd, attachedMessage(id, a), 0);
                }
                listeners.insert(fd);
            } else if (type == "ReadBUID") {
                WriteMux(fd, plist::Node::dict().set("BUID", plist::Node::string(kSystemBuid)), header.tag);
            } else if (type == "ReadPairRecord") {
                const std::string id = request.stringAt("PairRecordID").value_or("");
                std::lock_guard<std::mutex> lock(mutex);
                auto it = pairRecords.find(id);
                if (it == pairRecords.end())
                    WriteMux(fd, ResultMessage(2), header.tag);
                else
                    WriteMux(fd, plist::Node::dict().set("PairRecordData", plist::Node::data(it->second)), header.tag);
            } else if (type == "SavePairRecord") {
                const std::string id = request.stringAt("PairRecordID").value_or("");
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Replaces an earlier record of the same name. Lockdown looks only for the
                    // presence of a record under the device's UDID, not at its bytes.
                    pairRecords[id] = request.dataAt("PairRecordData").value_or("");
                    WriteMux(fd, ResultMessage(0), header.tag);
                }
            } else if (type == "DeletePairRecord") {
                std::lock_guard<std::mutex> lock(mutex);
                // Succeeds for an unknown name too. Without its record a device answers
                // StartSession and ValidatePair with InvalidHostID.
                pairRecords.erase(request.stringAt("PairRecordID").value_or(""));
                WriteMux(fd, ResultMessage(0), header.tag);
            } else if (type == "Connect") {
                const int id = int(request.integerAt("DeviceID").value_or(-1));
                // The host sends the port in network byte order inside a plist integer: 62078 is
                // 0xF27E, which a little-endian host sends as 0x7EF2, or 32498, and ntohs turns
                // back. Missing fields become device -1 and port 0, which end in result 3.
                const uint16_t port = ntohs(uint16_t(request.integerAt("PortNumber").value_or(0)));
                connect(fd, header.tag, id, port);
                return; // the connection is now the device's stream
            } else {
                WriteMux(fd, ResultMessage(1), header.tag);
            }
        }
    }

    // Relays the host's connection `host` to a socket pair whose other end
    // is returned for the device: the host's bytes go over as they come,
    // the device's in pieces of `piece` bytes, `gapMs` apart. Each
    // direction ends with its sender; when both have, both ends close.
    int relayInPieces(int host, size_t piece, int gapMs)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return -1;
        const int local = pair[1];
        // Both pumps share this count. The decrement is atomic, so exactly one of them sees 0 and
        // closes the two descriptors, after neither uses them any more.
        auto running = std::make_shared<std::atomic<int>>(2);
        auto ended = [this, host, local, running]() {
            if (--*running == 0) {
                closeOwned(host);
                ::close(local);
            }
        };
        spawn([host, local, ended]() {
            Pump(host, local, 0, 0);
            ended();
        });
        spawn([host, local, piece, gapMs, ended]() {
            Pump(local, host, piece, gapMs);
            ended();
        });
        // The caller owns and closes this end; closing it ends the pump that reads from the other.
        // After -1 no relay runs and `host` is still the caller's.
        return pair[0];
    }

    // Looks up the target under the lock, answers, and then serves the stream on this same thread,
    // so it returns when lockdown or the handler is done.
    void connect(int fd, uint32_t tag, int id, uint16_t port)
    {
        ServiceHandler handler;
        std::string name = "lockdown";
        bool lockdown = false;
        bool tls = false;
        bool escrowBag = false;
        size_t piece = 0;
        int pieceGapMs = 0;
        std::vector<std::string> trusted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = devices.find(id);
            if (it != devices.end() && it->second.present) {
                piece = it->second.device.writePieceBytes;
                pieceGapMs = it->second.device.writePieceGapMs;
                if (port == kLockdownPort) {
                    lockdown = true;
                } else {
                    auto service = it->second.servicePorts.find(port);
                    if (service != it->second.servicePorts.end()) {
                        name = service->second.name;
                        // Handler and certificates are copied out, so the service runs without the
                        // lock while the device table may change.
                        handler = it->second.device.services[name];
                        tls = it->second.device.tlsServices.count(name) > 0;
                        escrowBag = service->second.escrowBag;
                        trusted = it->second.trusted;
                        // The port is used up here; a second Connect to it gets result 3 until
                        // StartService gives out another.
                        it->second.servicePorts.erase(service);
                    }
                }
            }
        }
        if (!lockdown && !handler) {
            WriteMux(fd, ResultMessage(3), tag);
            closeOwned(fd);
            return;
        }
        // The answer has to leave before any byte from the device, since the host takes what
        // follows it as the service's stream. It is also sent ahead of the relay, so it is not cut
        // into pieces.
        WriteMux(fd, ResultMessage(0), tag);
        // The device's end of the stream: the connection itself, or a relay
        // of it that owns the connection from here on.
        const int device = piece ? relayInPieces(fd, piece, pieceGapMs) : fd;
        if (device < 0) {
            closeOwned(fd);
            return;
        }
        if (lockdown) {
            serveLockdown(device, id);
            // Without a relay the connection is still in openFds and is closed through it. With
            // one, closing the device's end lets the pumps finish and close the rest.
            if (device == fd)
                closeOwned(fd);
            else
                ::close(device);
            return;
        }
        if (device == fd) {
            // The handler (or its TLS relay) owns the socket from here on.
            std::lock_guard<std::mutex> lock(mutex);
            // From here on the destructor no longer shuts this socket down but still joins this
            // thread, so a handler must end by itself when its host closes.
            openFds.erase(fd);
        }
        int handlerFd = device;
        if (tls) {
            SSL* ssl = AcceptTls(device, trusted);
            if (!ssl) {
                ::close(device);
                return;
            }
            log(tlsLog, name + " " + TlsProtocol(ssl));
            // The relay starts its threads through spawn(), so the destructor waits for them as
            // well. The handler works on the returned descriptor, not on the TLS one.
            handlerFd = RelayTls(ssl, device, [this](std::function<void()> body) { spawn(std::move(body)); });
            if (handlerFd < 0)
                return;
        }
        {
            std::lock_guard<std::mutex> lock(g_escrowMutex);
            // Stored before the handler runs, so the handler can ask StartedWithEscrowBag from its
            // first line on.
            g_escrowByFd[handlerFd] = escrowBag;
        }
        handler(handlerFd);
    }

    plist::Node reply(const std::string& request)
    {
        return plist::Node::dict().set("Request", plist::Node::string(request));
    }

    // Answers one request after another on a single stream, which may switch to TLS and back
    // between two of them. It leaves closing `fd` to connect().
    void serveLockdown(int fd, int id)
    {
        // The session's TLS, from StartSession to StopSession.
        SSL* ssl = nullptr;
        // Holds a reference, not a copy, so whichever way the function returns it frees the
        // session that is current then, or nothing when `ssl` is null.
        struct TlsEnd {
            SSL*& ssl;
            ~TlsEnd() { if (ssl) FreeTls(ssl); }
        } tlsEnd{ssl};
        // Looks at `ssl` on each call, so a switch made after one answer applies from the next
        // frame on. The framing is the same either way.
        auto readFrame = [&]() -> plist::Node {
            if (!ssl)
                return ReadPlistFrame(fd);
            uint32_t length = 0;
            if (!TlsReadAll(ssl, &length, 4))
                return plist::Node();
            length = ntohl(length);
            if (length > (16u << 20))
                return plist::Node();
            std::string body(length, '\0');
            return TlsReadAll(ssl, &body[0], length) ? plist::FromBytes(body) : plist::Node();
        };
        auto writeFrame = [&](const plist::Node& message) {
            if (!ssl)
                return WritePlistFrame(fd, message, true);
            const std::string body = plist::ToBytes(message, plist::Format::Xml);
            const uint32_t length = htonl(uint32_t(body.size()));
            return TlsWriteAll(ssl, &length, 4) && TlsWriteAll(ssl, body.data(), body.size());
        };
        for (;;) {
            const plist::Node message = readFrame();
            // Covers the end of the stream, an oversized length and a plist that is no dictionary.
            if (!message.isDict())
                return;
            const std::string request = message.stringAt("Request").value_or("");
            const std::optional<std::string> key = message.stringAt("Key");
            const std::optional<std::string> domain = message.stringAt("Domain");
            std::string entry = request;
            if (key)
                entry += " " + *key;
            if (request == "StartService") {
                entry += " " + message.stringAt("Service").value_or("");
                if (message.find("EscrowBag"))
                    entry += " +EscrowBag";
            }
            // Logged before `mutex` is taken below, because log() takes it too. A request for a
            // detached device is therefore logged, although it gets no answer. A typical entry is
            // "StartService com.apple.afc +EscrowBag".
            log(lockdownLog, entry);

            plist::Node answer = reply(request);
            bool startTls = false;
            bool stopTls = false;
            std::vector<std::string> trusted;
            std::unique_lock<std::mutex> lock(mutex);
            auto it = devices.find(id);
            // Returning without an answer closes the connection, which is how a host in a session
            // learns that the device has gone.
            if (it == devices.end() || !it->second.present)
                return;
            Attached& a = it->second;
            if (request == "QueryType") {
                answer.set("Type", plist::Node::string("com.apple.mobile.lockdown"));
            } else if (request == "GetValue") {
                const std::map<std::string, plist::Node> none;
                // An unknown domain falls back to the empty map: asked for a key it answers
                // MissingValue, asked for everything it answers an empty dictionary.
                auto inDomain = domain ? a.device.domainValues.find(*domain) : a.device.domainValues.end();
                const std::map<std::string, plist::Node>& values
                    = !domain ? a.device.values : inDomain != a.device.domainValues.end() ? inDomain->second : none;
                if (!key) {
                    plist::Node all = plist::Node::dict();
                    for (auto& [k, v] : values)
                        all.set(k, v);
                    answer.set("Value", all);
                } else {
                    auto value = values.find(*key);
                    if (value == values.end())
                        answer.set("Error", plist::Node::string("MissingValue"));
                    else
                        answer.set("Key", plist::Node::string(*key)).set("Value", value->second);
                }
                if (domain)
                    answer.set("Domain", plist::Node::string(*domain));
            } else if (request == "Pair") {
                // Pairing succeeds once trust() was called, when the device was attached as
                // paired, or while a record is saved. Otherwise the host gets the error the test
                // chose for the device.
                if (pairRecords.count(a.device.udid) || a.device.paired) {
                    // The host's certificates from now on open sessions.
                    if (const plist::Node* record = message.find("PairRecord")) {
                        for (const char* name : {"HostCertificate", "RootCertificate"}) {
                            if (std::optional<std::string> pem = record->dataAt(name))
                                a.trusted.push_back(*pem);
                        }
                    }
                    answer.set("EscrowBag", plist::Node::data(EscrowBagOf(a.device.udid)));
                } else {
                    answer.set("Error", plist::Node::string(a.device.pairError));
                }
            } else if (request == "ValidatePair") {
                if (!pairRecords.count(a.device.udid))
                    answer.set("Error", plist::Node::string("InvalidHostID"));
            } else if (request == "StartSession") {
                if (!pairRecords.count(a.device.udid)) {
                    answer.set("Error", plist::Node::string("InvalidHostID"));
                } else {
                    answer.set("SessionID", plist::Node::string("SESSION-1"))
                        .set("EnableSessionSSL", plist::Node::boolean(a.device.sessionTls && !ssl));
                    // Inside a session that already runs TLS, a second StartSession is granted but
                    // starts no new handshake. The certificates are copied because the handshake
                    // happens after the lock is released.
                    startTls = a.device.sessionTls && !ssl;
                    trusted = a.trusted;
                }
            } else if (request == "StopSession") {
                stopTls = ssl != nullptr;
            } else if (request == "StartService") {
                const std::string name = message.stringAt("Service").value_or("");
                const std::optional<std::string> bag = message.dataAt("EscrowBag");
                if (!a.device.services.count(name)) {
                    answer.set("Error", plist::Node::string("InvalidService"));
                } else if (bag && a.device.escrowLocked) {
                    answer.set("Error", plist::Node::string("EscrowLocked"));
                } else {
                    const uint16_t port = nextPort++;
                    // A wrong bag doesn't stop the service; it is recorded as started without one.
                    // A locked device, by contrast, refuses any request that carries a bag.
                    a.servicePorts[port] = StartedService{name, bag && *bag == EscrowBagOf(a.device.udid)};
                    answer.set("Service", plist::Node::string(name)).set("Port", plist::Node::integer(port))
                        .set("EnableServiceSSL", plist::Node::boolean(a.device.tlsServices.count(name) > 0));
                }
            } else if (request == "Goodbye") {
                lock.unlock();
                writeFrame(answer);
                return;
            } else {
                answer.set("Error", plist::Node::string("UnknownRequest"));
            }
            // Released before the write, so a host that is slow to read doesn't hold up the other
            // connections.
            lock.unlock();
            if (!writeFrame(answer))
                return;
            // The handshake follows the answer, which still goes out in plain, because the host
            // learns from EnableSessionSSL that it should begin one.
            if (startTls) {
                if (!(ssl = AcceptTls(fd, trusted)))
                    return;
                log(tlsLog, "lockdown " + TlsProtocol(ssl));
            }
            if (stopTls) {
                // The answer to StopSession has gone out encrypted by now. Clearing `ssl` sends
                // later frames in plain and keeps TlsEnd from freeing the session again.
                DropTls(ssl, fd);
                ssl = nullptr;
            }
        }
    }
};

FakeUsbmuxd::FakeUsbmuxd() : d(std::make_unique<Impl>())
{
    // mkdtemp replaces the X characters with a unique suffix, so several test processes can run
    // side by side, each with a socket of its own.
    char folder[] = "/tmp/fakemuxXXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("mkdtemp failed");
    d->folder = folder;
    d->path = d->folder + "/usbmuxd";
    d->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, d->path.c_str(), sizeof address.sun_path - 1);
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(d->listenFd, 16) != 0)
        throw std::runtime_error("cannot listen on " + d->path);
    ::setenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + d->path).c_str(), 1);
    // Started last, when the socket already listens; a client that connects earlier waits in the
    // backlog.
    d->acceptThread = std::thread([this]() {
        QuietBrokenPipes();
        d->acceptLoop();
    });
}

FakeUsbmuxd::~FakeUsbmuxd()
{
    // Accepting stops first, so that no new connection appears while the existing ones are shut
    // down below.
    d->stopping = true;
    ::shutdown(d->listenFd, SHUT_RDWR);
    if (d->acceptThread.joinable())
        d->acceptThread.join();
    ::close(d->listenFd);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Shut down, not closed: a thread blocked in read wakes with an end of stream and closes
        // the descriptor itself.
        for (int fd : d->openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Threads may still add threads while they end; join until none is left.
    for (;;) {
        {
            // The threads are taken out under the lock but joined without it, because they need it
            // in closeOwned() and spawn() on their way out.
            std::lock_guard<std::mutex> lock(d->mutex);
            threads.swap(d->threads);
        }
        if (threads.empty())
            break;
        for (std::thread& t : threads)
            t.join();
        threads.clear();
    }
    // No thread is left at this point, so the set is read without the lock.
    for (int fd : d->openFds)
        ::close(fd);
    ::unlink(d->path.c_str());
    ::rmdir(d->folder.c_str());
}

std::string FakeUsbmuxd::address() const
{
    return "UNIX:" + d->path;
}

// The device is entered and announced under one lock. Its pair record is stored before the
// Attached message goes out, so a listener that asks for the record at once finds it.
int FakeUsbmuxd::attach(const Device& device)
{
    int id;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        id = d->nextDeviceId++;
        Impl::Attached a;
        a.device = device;
        const PairIdentity& identity = TestPairIdentity();
        // A key supplied by the test is kept; the shared identity's key only fills the gap.
        if (!a.device.values.count("DevicePublicKey"))
            a.device.values["DevicePublicKey"] = plist::Node::data(identity.devicePublicKey);
        // These belong to the same identity that PairRecordBytes hands out, so a host that uses
        // such a record is known from the start.
        a.trusted = {identity.hostCertificate, identity.rootCertificate};
        if (device.paired)
            d->pairRecords[device.udid] = PairRecordBytes(device.udid);
        d->devices[id] = a;
        d->broadcastLocked(d->attachedMessage(id, d->devices[id]));
    }
    return id;
}

// An unknown id is ignored. The pair record stays, open lockdown sessions end at their next
// request, and services already running go on.
void FakeUsbmuxd::detach(int deviceId)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        auto it = d->devices.find(deviceId);
        if (it == d->devices.end())
            return;
        it->second.present = false;
        d->broadcastLocked(plist::Node::dict().set("MessageType", plist::Node::string("Detached"))
                               .set("DeviceID", plist::Node::integer(deviceId)));
    }
}

// Acts as the user's consent on the phone: later Pair requests succeed, and a saved record lets
// StartSession through even without a Pair. An existing record is replaced.
void FakeUsbmuxd::trust(int deviceId)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        auto it = d->devices.find(deviceId);
        if (it == d->devices.end())
            return;
        it->second.device.paired = true;
        d->pairRecords[it->second.device.udid] = PairRecordBytes(it->second.device.udid);
        d->broadcastLocked(plist::Node::dict().set("MessageType", plist::Node::string("Paired"))
                               .set("DeviceID", plist::Node::integer(deviceId)));
    }
}

// A copy taken under the lock, so the caller can go through it while requests keep arriving.
// Requests to all devices share this one list, in order of arrival.
std::vector<std::string> FakeUsbmuxd::lockdownRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->lockdownLog;
}

std::vector<std::string> FakeUsbmuxd::muxRequests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->muxLog;
}

// Each entry is the service name, or "lockdown" for a session, then a space and the protocol. A
// failed handshake leaves no entry.
std::vector<std::string> FakeUsbmuxd::tlsHandshakes() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->tlsLog;
}

ServiceHandler AfcService(std::map<std::string, std::string> files, std::shared_ptr<AfcLog> log, SyncLock syncLock)
{
    // emplace leaves a lock file supplied by the test as it is. Under OpenRefused none is added.
    if (syncLock != SyncLock::OpenRefused)
        files.emplace(kSyncLockPath, std::string());
    // The handler owns copies of the files and the mode, so it can outlive this call. Open files
    // and handle numbers belong to a single connection; the log is shared by all of them.
    return [files, log, syncLock](int fd) {
        std::map<uint64_t, std::pair<std::string, size_t>> open; // handle -> (bytes, position)
        uint64_t nextHandle = 1;
        for (;;) {
            AfcHeader header;
            // A wrong magic, a total below the 40-byte header or one above 1 MiB ends the
            // connection, since the start of the next packet could no longer be found.
            if (!ReadAll(fd, &header, sizeof header) || std::memcmp(header.magic, "CFA6LPAA", 8) != 0
                || header.entireLength < sizeof header || header.entireLength > (1u << 20))
                break;
            std::string data(header.entireLength - sizeof header, '\0');
            if (!data.empty() && !ReadAll(fd, &data[0], data.size()))
                break;
            const uint64_t packet = header.packetNumber;
            if (header.operation == kAfcGetFileInfo) {
                // c_str() cuts the path at its terminating zero byte, which would otherwise count
                // as part of the name and miss the map.
                const std::string path = data.c_str();
                auto it = files.find(path);
                if (it == files.end()) {
                    WriteAfcStatus(fd, packet, kAfcObjectNotFound);
                    continue;
                }
                // Names and values alternate, each ended by a zero byte: st_size, 5, st_ifmt,
                // S_IFREG for a file of 5 bytes. The byte is built with std::string(1, '\0')
                // because a "\0" literal would append nothing.
                const std::string info = "st_size" + std::string(1, '\0') + std::to_string(it->second.size())
                    + std::string(1, '\0') + "st_ifmt" + std::string(1, '\0') + "S_IFREG" + std::string(1, '\0');
                WriteAfc(fd, packet, kAfcData, info);
            } else if (header.operation == kAfcFileOpen) {
                const uint64_t mode = U64(data, 0);
                // The path follows the 8-byte mode; a request with no more than the mode gives an
                // empty path.
                const std::string path = data.size() > 8 ? std::string(data.c_str() + 8) : std::string();
                if (log) {
                    log->openModes.push_back(mode);
                    log->openPaths.push_back(path);
                }
                auto it = files.find(path);
                const bool lockOpen = path == kSyncLockPath && mode == kAfcReadWriteMode;
                // Any file may be opened read-only, but read-write is for the sync lock file
                // alone, and not under OpenRefused. The mode is checked before the file is looked
                // up, so opening a missing file read-write reports a refusal, not a missing file.
                if (mode != kAfcReadOnlyMode && !(lockOpen && syncLock != SyncLock::OpenRefused)) {
                    WriteAfcStatus(fd, packet, kAfcPermissionDenied);
                } else if (it == files.end()) {
                    WriteAfcStatus(fd, packet, kAfcObjectNotFound);
                } else {
                    const uint64_t handle = nextHandle++;
                    // Each handle has its own copy of the bytes and its own position, so two opens
                    // of one path don't disturb each other.
                    open[handle] = {it->second, 0};
                    WriteAfc(fd, packet, kAfcFileOpenResult, std::string(reinterpret_cast<const char*>(&handle), 8));
                }
            } else if (header.operation == kAfcFileRead) {
                auto it = open.find(U64(data, 0));
                const uint64_t wanted = U64(data, 8);
                if (log)
                    log->readSizes.push_back(wanted);
                if (it == open.end()) {
                    WriteAfcStatus(fd, packet, kAfcObjectNotFound);
                    continue;
                }
                auto& [bytes, position] = it->second;
                // Clamped to what is left: at position 8 of a 10-byte file a request for 64 bytes
                // returns 2, and the next one returns an empty data reply, which marks the end.
                const size_t n = std::min<size_t>(size_t(wanted), bytes.size() - position);
                WriteAfc(fd, packet, kAfcData, bytes.substr(position, n));
                position += n;
            } else if (header.operation == kAfcFileClose) {
                // A handle that isn't open is also answered with success.
                open.erase(U64(data, 0));
                WriteAfcStatus(fd, packet, kAfcSuccess);
            } else if (header.operation == kAfcFileLock) {
                if (log)
                    log->lockOps.push_back(U64(data, 8));
                // The operation is logged before this check, so attempts on unknown handles show
                // up too. No lock state is kept: under LockRefused every operation on a known
                // handle is refused, an unlock included.
                const bool known = open.count(U64(data, 0)) > 0;
                // Refused as a phone refuses it while another computer syncs.
                WriteAfcStatus(fd, packet, !known ? kAfcObjectNotFound
                                                  : syncLock == SyncLock::LockRefused ? kAfcWouldBlock : kAfcSuccess);
            } else {
                // Other operations are refused one by one and the connection stays open.
                WriteAfcStatus(fd, packet, kAfcPermissionDenied);
            }
        }
        ::close(fd);
    };
}

// Shared between the proxy and its running handlers, so it lives until the last of them is gone.
struct NotificationProxy::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // An entry exists from connection to close, even while it observes nothing.
    std::map<int, std::set<std::string>> observing; // by connection
    // Histories over all connections: repeated names stay in, and nothing is removed when a
    // connection ends.
    std::vector<std::string> posted, observed;
};

NotificationProxy::NotificationProxy() : d(std::make_shared<State>()) {}

ServiceHandler NotificationProxy::Handler() const
{
    std::shared_ptr<State> state = d;
    return [state](int fd) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Indexing alone creates the empty entry.
            state->observing[fd];
        }
        for (;;) {
            // Read without the lock, so an idle connection doesn't block Relay or the others. A
            // failed read leaves the command empty, which leads to the last branch below.
            const plist::Node command = ReadPlistFrame(fd);
            const std::string name = command.stringAt("Name").value_or("");
            const std::string what = command.stringAt("Command").value_or("");
            std::lock_guard<std::mutex> lock(state->mutex);
            if (what == "ObserveNotification") {
                state->observing[fd].insert(name);
                state->observed.push_back(name);
            } else if (what == "PostNotification") {
                state->posted.push_back(name);
            } else {
                // "Shutdown", or the end of the stream.
                if (what == "Shutdown")
                    WritePlistFrame(fd, plist::Node::dict().set("Command", plist::Node::string("ProxyDeath")), true);
                // Removed before the close and under the lock, so Relay can't write to a
                // descriptor that is closed or already reused.
                state->observing.erase(fd);
                ::close(fd);
                state->changed.notify_all();
                return;
            }
            state->changed.notify_all();
        }
    };
}

// Returns true when at least one connection that observes the name was written to. Nothing is
// queued for later observers, so a test should call WaitObserved first.
bool NotificationProxy::Relay(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    bool sent = false;
    const plist::Node message = plist::Node::dict()
        .set("Command", plist::Node::string("RelayNotification")).set("Name", plist::Node::string(name));
    for (auto& [fd, names] : d->observing) {
        if (names.count(name))
            sent = WritePlistFrame(fd, message, true) || sent;
    }
    return sent;
}

// Looks at current observers, not at the history, so a connection that observed the name and then
// closed doesn't count. An observer already there returns true at once; otherwise false comes
// after `ms` milliseconds.
bool NotificationProxy::WaitObserved(const std::string& name, int ms) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (auto& entry : d->observing) {
            if (entry.second.count(name))
                return true;
        }
        return false;
    });
}

std::vector<std::string> NotificationProxy::Posted() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->posted;
}

// Unlike WaitObserved, this still lists the names of connections that have since closed.
std::vector<std::string> NotificationProxy::Observed() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->observed;
}

} // namespace fakemux
