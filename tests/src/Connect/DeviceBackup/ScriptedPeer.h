#pragma once
// The device's side of the backup service for tests: speaks the DeviceLink
// frames over the device's end of the service socket, as a device does, and
// records what the host sent. Every receive is bounded by a timeout, so a
// host that stops answering fails the step instead of hanging the test.
#include "platform/plist/PlistNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace scripted {

struct Download {
    std::map<std::string, std::string> files;   // device path -> bytes sent
    std::map<std::string, int> dataBlocks;      // device path -> data blocks it came in
    std::map<std::string, std::string> errors;  // device path -> error text
    plist::Node status;                         // the status reply
};

class Peer {
public:
    explicit Peer(int fd) : m_fd(fd) {}
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Send(const std::string& bytes);
    bool SendU32(uint32_t value);
    bool SendMessage(const plist::Node& array);
    bool Receive(std::string& out, size_t length, int timeoutMs = 10000);
    bool ReceiveU32(uint32_t& value);
    // A null node on a timeout, a closed stream or a malformed frame.
    plist::Node ReceiveMessage(int timeoutMs = 10000);
    // Ends the device's sending side (the host then reads the end of the stream).
    void Close();
    // True when the host closes the stream within the timeout.
    bool WaitClosed(int timeoutMs = 10000);
    // True when the host has read all that was sent, within the timeout.
    bool WaitDrained(int timeoutMs = 10000);

    // Version exchange, ready, Hello and its reply, then the backup request
    // (kept in `request`).
    bool Handshake();
    // One DLMessageUploadFiles with the files (device path -> bytes), each
    // sent in blocks of `chunk` bytes; the host's status reply is returned.
    // A file in `protectedFiles` goes out as the device's error block when
    // the service was started without the escrow bag (it cannot read such
    // files while its screen is locked), and counts in `refused`.
    plist::Node Upload(const std::vector<std::pair<std::string, std::string>>& files, double progress,
                       size_t chunk = 65536);
    bool DownloadFiles(const std::vector<std::string>& paths, Download& result,
                       plist::Node progress = plist::Node());
    // Sends a request message and returns the status reply (null on failure).
    plist::Node Request(const plist::Node& message);
    // The final DLMessageProcessMessage; true when the host answers with
    // its disconnect message.
    bool Finish(int64_t errorCode = 0, const std::string& description = std::string());

    plist::Node request;
    std::string udid = "0123456789abcdef0123456789abcdef01234567";

    // Called by Upload, with all before it on the wire: before each file's
    // frames (midBlock false) and half way through each file's first block
    // (midBlock true), so a test can make the device pause there.
    std::function<void(size_t file, bool midBlock)> pause;
    bool escrowBag = true;
    std::set<std::string> protectedFiles;
    int refused = 0;

private:
    int m_fd;
};

// Builders for messages.
plist::Node Msg(const std::string& name);
plist::Node Msg(const std::string& name, plist::Node a);
plist::Node Msg(const std::string& name, plist::Node a, plist::Node b);
plist::Node Str(const std::string& s);
plist::Node Strings(const std::vector<std::string>& list);
std::string U32(uint32_t value);

} // namespace scripted
