/*
 * Plays the device's half of a backup conversation over one socket, in blocking steps that run in
 * the caller's thread. Messages are binary plists behind a four-byte length, built by the free
 * functions and carried by SendMessage and ReceiveMessage; file contents travel between messages
 * as raw length-prefixed blocks. Handshake comes first, then uploads, downloads and requests in
 * whatever order the script wants, and Finish last. The exchanges share one byte stream, so after
 * a false or null result the position in it may be lost and the script should stop.
 */
#include "tests/src/Connect/DeviceBackup/ScriptedPeer.h"

#include "platform/plist/PlistCodec.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace scripted {

plist::Node Str(const std::string& s)
{
    return plist::Node::string(s);
}

plist::Node Msg(const std::string& name)
{
    plist::Node m = plist::Node::array();
    m.append(Str(name));
    return m;
}

plist::Node Msg(const std::string& name, plist::Node a)
{
    plist::Node m = Msg(name);
    m.append(std::move(a));
    return m;
}

plist::Node Msg(const std::string& name, plist::Node a, plist::Node b)
{
    plist::Node m = Msg(name, std::move(a));
    m.append(std::move(b));
    return m;
}

plist::Node Strings(const std::vector<std::string>& list)
{
    plist::Node a = plist::Node::array();
    for (const std::string& s : list)
        a.append(Str(s));
    return a;
}

// Big-endian whatever the host's byte order: 400 becomes 00 00 01 90, since each cast keeps only
// the low eight bits of the shifted value.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    s[0] = char(v >> 24);
    s[1] = char(v >> 16);
    s[2] = char(v >> 8);
    s[3] = char(v);
    return s;
}

// The peer owns the descriptor it was given, and destroying it is what fully closes the device's
// end.
Peer::~Peer()
{
    ::close(m_fd);
}

bool Peer::Send(const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed host into an error return; otherwise SIGPIPE could kill the test process.
        ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool Peer::SendU32(uint32_t value)
{
    return Send(U32(value));
}

bool Peer::SendMessage(const plist::Node& array)
{
    const std::string body = plist::ToBytes(array, plist::Format::Binary);
    // An empty body means the node could not be serialised, and then nothing goes out, not even
    // the length.
    return !body.empty() && Send(U32(uint32_t(body.size())) + body);
}

// The timeout applies to each wait for more bytes, not to the whole read, so a host that trickles
// data can take longer in total. On failure `out` keeps its full length, with zeros where nothing
// arrived.
bool Peer::Receive(std::string& out, size_t length, int timeoutMs)
{
    out.assign(length, '\0');
    size_t have = 0;
    while (have < length) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        ssize_t n = ::recv(m_fd, &out[have], length - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += size_t(n);
    }
    return true;
}

bool Peer::ReceiveU32(uint32_t& value)
{
    std::string b;
    if (!Receive(b, 4))
        return false;
    // Read as unsigned bytes: with a signed char, a byte such as 0x90 would be sign-extended and
    // spoil the higher bits.
    const auto* u = reinterpret_cast<const unsigned char*>(b.data());
    value = uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
    return true;
}

// `timeoutMs` covers only the wait for the length word; the body then gets Receive's default.
plist::Node Peer::ReceiveMessage(int timeoutMs)
{
    std::string head, body;
    if (!Receive(head, 4, timeoutMs))
        return plist::Node();
    const auto* u = reinterpret_cast<const unsigned char*>(head.data());
    const uint32_t length = uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
    // The 16 MiB ceiling keeps a misread length, such as file data taken for a header, from
    // causing a huge allocation.
    if (length == 0 || length > (16u << 20) || !Receive(body, length))
        return plist::Node();
    // What a device reads is binary; anything else is a fault of the host.
    if (body.compare(0, 8, "bplist00") != 0)
        return plist::Node();
    return plist::FromBytes(body);
}

void Peer::Close()
{
    ::shutdown(m_fd, SHUT_WR);
}

// Discards whatever the host still sends until the stream ends, restarting the timeout with each
// byte. A reset counts as closed too, as the host may close with data unread.
bool Peer::WaitClosed(int timeoutMs)
{
    char c;
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
        ssize_t n = ::recv(m_fd, &c, 1, 0);
        if (n <= 0)
            return n == 0 || errno == ECONNRESET;
    }
}

bool Peer::WaitDrained(int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        int queued = 0;
        if (::ioctl(m_fd, SIOCOUTQ, &queued) != 0)
            return false;
        if (queued == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Strictly in turn, each step waiting for the host's answer. `request` is stored before it is
// checked, so a test can inspect it even when this returns false.
bool Peer::Handshake()
{
    plist::Node offer = Msg("DLMessageVersionExchange", plist::Node::unsignedInteger(400));
    offer.append(plist::Node::unsignedInteger(0));
    if (!SendMessage(offer))
        return false;
    plist::Node reply = ReceiveMessage();
    if (reply.size() != 3 || reply.at(0).stringValue() != "DLMessageVersionExchange"
        || reply.at(1).stringValue() != "DLVersionsOk" || reply.at(2).unsignedValue() != 400)
        return false;
    if (!SendMessage(Msg("DLMessageDeviceReady")))
        return false;
    plist::Node hello = ReceiveMessage();
    if (hello.at(0).stringValue() != "DLMessageProcessMessage"
        || hello.at(1).stringAt("MessageName").value_or("") != "Hello")
        return false;
    plist::Node response = plist::Node::dict();
    response.set("MessageName", Str("Response"))
        .set("ErrorCode", plist::Node::unsignedInteger(0))
        .set("ProtocolVersion", plist::Node::real(2.1));
    if (!SendMessage(Msg("DLMessageProcessMessage", response)))
        return false;
    request = ReceiveMessage();
    return request.at(0).stringValue() == "DLMessageProcessMessage"
           && request.at(1).stringAt("MessageName").value_or("") == "Backup"
           && request.at(1).stringAt("TargetIdentifier").value_or("") == udid;
}

plist::Node Peer::Upload(const std::vector<std::pair<std::string, std::string>>& files, double progress,
                         size_t chunk)
{
    // As a device sends it: the files' folder names, the overall progress
    // and the bytes that follow.
    uint64_t total = 0;
    // The announced total includes protected files, even those refused below.
    for (const auto& file : files)
        total += file.second.size();
    plist::Node message = Msg("DLMessageUploadFiles", plist::Node::dict(), plist::Node::real(progress));
    message.append(plist::Node::unsignedInteger(total));
    if (!SendMessage(message))
        return plist::Node();
    std::string frames;
    // Flushes the gathered frames before calling `pause`, so the host really has everything up to
    // that point. Without a hook it sends nothing and batching continues.
    auto pauseHere = [&](size_t index, bool midBlock) {
        if (!pause)
            return true;
        const bool sent = Send(frames);
        frames.clear();
        pause(index, midBlock);
        return sent;
    };
    for (size_t index = 0; index < files.size(); ++index) {
        const auto& file = files[index];
        if (!pauseHere(index, false))
            return plist::Node();
        // For "U/ab/abcd" the folder name sent is "U/ab", cut at the last slash, while `relative`
        // is "ab/abcd", cut at the first, to match the entries of `protectedFiles`.
        const std::string folder = file.first.substr(0, file.first.rfind('/'));
        frames += U32(uint32_t(folder.size())) + folder + U32(uint32_t(file.first.size())) + file.first;
        const std::string relative = file.first.substr(file.first.find('/') + 1);
        if (!escrowBag && protectedFiles.count(relative)) {
            const std::string text = "the file is protected while the device is locked";
            frames += U32(uint32_t(text.size()) + 1) + '\x0b' + text;
            ++refused;
            // The error block stands in for both data and end block, so the next file's names
            // follow directly.
            continue;
        }
        // `chunk` must be above zero, or the loop would not advance. 150000 bytes at 65536 give
        // blocks of 65536, 65536 and 18928, each length word one higher for the code byte. An
        // empty file skips the loop and sends just its end block.
        for (size_t at = 0; at < file.second.size(); at += chunk) {
            const std::string part = file.second.substr(at, chunk);
            frames += U32(uint32_t(part.size()) + 1) + '\x0c';
            if (at == 0) {
                // The length word already promises the whole block, so a pause here leaves the
                // host waiting inside it; a 5-byte block is split 2 and 3.
                frames += part.substr(0, part.size() / 2);
                if (!pauseHere(index, true))
                    return plist::Node();
                frames += part.substr(part.size() / 2);
            } else {
                frames += part;
            }
            // Caps the memory held by batching at about 1 MiB plus a block.
            if (frames.size() > (1u << 20)) {
                if (!Send(frames))
                    return plist::Node();
                frames.clear();
            }
        }
        frames += U32(1) + '\0';
    }
    if (!Send(frames))
        return plist::Node();
    // A zero where the next folder name's length would stand ends the file list; only then does
    // the host reply.
    if (!SendU32(0))
        return plist::Node();
    return ReceiveMessage();
}

bool Peer::DownloadFiles(const std::vector<std::string>& paths, Download& result, plist::Node progress)
{
    // As a device asks: the paths, an options dictionary, and the overall
    // progress when it has a figure.
    plist::Node message = Msg("DLMessageDownloadFiles", Strings(paths), plist::Node::dict());
    if (!progress.isNull())
        message.append(std::move(progress));
    if (!SendMessage(message))
        return false;
    for (;;) {
        uint32_t length = 0;
        std::string name;
        if (!ReceiveU32(length))
            return false;
        if (length == 0)
            break;
        if (!Receive(name, length))
            return false;
        std::string content;
        for (;;) {
            std::string code, payload;
            // The length counts the code byte, so zero is rejected before `length - 1` could wrap
            // around.
            if (!ReceiveU32(length) || length == 0 || !Receive(code, 1) || !Receive(payload, length - 1))
                return false;
            if (code[0] == '\x0c') {
                content += payload;
                ++result.dataBlocks[name];
            } else if (code[0] == '\0') {
                result.files[name] = content;
                break;
            } else if (code[0] == '\x06') {
                // Data received before the error is dropped: the file appears in `errors` and not
                // in `files`, though its blocks stay counted.
                result.errors[name] = payload;
                break;
            } else {
                return false;
            }
        }
    }
    // The status follows the zero name length. If it is missing the call fails, but `result` still
    // holds the files that came.
    result.status = ReceiveMessage();
    return !result.status.isNull();
}

plist::Node Peer::Request(const plist::Node& message)
{
    if (!SendMessage(message))
        return plist::Node();
    return ReceiveMessage();
}

bool Peer::Finish(int64_t errorCode, const std::string& description)
{
    plist::Node body = plist::Node::dict();
    body.set("MessageName", Str("Response")).set("ErrorCode", plist::Node::unsignedInteger(uint64_t(errorCode)));
    if (!description.empty())
        body.set("ErrorDescription", Str(description));
    if (!SendMessage(Msg("DLMessageProcessMessage", body)))
        return false;
    plist::Node bye = ReceiveMessage();
    return bye.at(0).stringValue() == "DLMessageDisconnect";
}

} // namespace scripted
