/*
 * Turns the byte calls of a device service connection into whole-buffer transfers and framed
 * messages. Send and Receive do the waiting, and the integer, message and discard calls are built
 * on them. Both loop over short slices and map each service return to a DLResult, measuring
 * silence with the injected clock. A message is received as its length, then its body, then the
 * decoded array, so after a failure part way through, the stream no longer stands at a frame
 * boundary.
 */
#include "src/Connect/DeviceBackup/DeviceLinkChannel.h"

#include "platform/device/MobileDevice.h"
#include "platform/plist/PlistCodec.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcDeviceBackup)

namespace {
// Send and receive slice: how often a wait looks at the stop request.
constexpr unsigned kSliceMs = 200;
constexpr size_t kDiscardChunk = 64 * 1024;
} // namespace

WaitClock SteadyWaitClock()
{
    // The epoch of the steady clock is arbitrary, so only differences between two readings mean
    // anything.
    return [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count());
    };
}

const char* DLResultText(DLResult result)
{
    switch (result) {
    case DLResult::Ok: return "ok";
    case DLResult::TimedOut: return "timed out";
    case DLResult::Stalled: return "stalled part way through a frame";
    case DLResult::Closed: return "connection closed";
    case DLResult::Error: return "connection error";
    case DLResult::Stopped: return "stopped";
    case DLResult::TooLong: return "frame too long";
    case DLResult::Malformed: return "malformed message";
    }
    return "?";
}

void PutU32(char* out, uint32_t value)
{
    out[0] = char(value >> 24);
    out[1] = char(value >> 16);
    out[2] = char(value >> 8);
    out[3] = char(value);
}

uint32_t GetU32(const char* in)
{
    // Read as unsigned, because a byte of 0x80 or more in a signed char would widen to a negative
    // number and set the higher bits of the result.
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

DLResult CDeviceLinkChannel::FromServiceResult(long result)
{
    if (result > 0)
        return DLResult::Ok;
    switch (result) {
    case kAMDServiceClosed: return DLResult::Closed;
    case kAMDServiceTimedOut: return DLResult::TimedOut;
    default: return DLResult::Error;
    }
}

DLResult CDeviceLinkChannel::Send(const void* bytes, size_t length)
{
    const char* in = static_cast<const char*>(bytes);
    size_t sent = 0;
    // Restarted whenever a part goes out, so the limit bounds one silence, not the whole transfer.
    uint64_t since = m_clock();
    while (sent < length) {
        const long n = AMDServiceConnectionSend(m_connection, in + sent, length - sent, kSliceMs);
        const DLResult r = FromServiceResult(n);
        if (r == DLResult::Ok) {
            sent += size_t(n);
            since = m_clock();
        } else if (r != DLResult::TimedOut) {
            // A closed connection also ends up here, so a sender sees Error and never Closed.
            return DLResult::Error;
        } else if (m_clock() - since >= kMaxPauseMs) {
            return sent == 0 ? DLResult::TimedOut : DLResult::Stalled;
        }
        // Looked at after a part has gone, so that what is sent after a
        // stop (the disconnect message) still goes to a device that reads.
        if (sent < length && m_stop.load())
            return DLResult::Stopped;
    }
    return DLResult::Ok;
}

DLResult CDeviceLinkChannel::SendU32(uint32_t value)
{
    char bytes[4];
    PutU32(bytes, value);
    return Send(bytes, 4);
}

DLResult CDeviceLinkChannel::SendMessage(const plist::Node& array)
{
    const std::string body = plist::ToBytes(array, plist::Format::Binary);
    if (body.empty() || body.size() >= kMaxMessageBytes)
        return DLResult::Error;
    std::string frame(4, '\0');
    PutU32(&frame[0], uint32_t(body.size()));
    frame += body;
    const DLResult r = Send(frame.data(), frame.size());
    if (r == DLResult::Ok)
        qCDebug(lcDeviceBackup, "sent mobile backup plist %d bytes", int(body.size()));
    return r;
}

DLResult CDeviceLinkChannel::Receive(void* bytes, size_t length, unsigned firstWaitMs)
{
    char* out = static_cast<char*>(bytes);
    size_t have = 0;
    uint64_t since = m_clock();
    while (have < length) {
        // Checked before the read, so once a stop is set nothing more is received, whereas Send
        // still tries one part.
        if (m_stop.load())
            return DLResult::Stopped;
        const long got = AMDServiceConnectionReceive(m_connection, out + have, length - have, kSliceMs);
        const DLResult r = FromServiceResult(got);
        if (r == DLResult::TimedOut) {
            // With a first wait of 2000 ms, about ten empty 200 ms slices end in TimedOut; once
            // one byte is in, the 30-minute limit applies.
            const uint64_t limit = have == 0 ? firstWaitMs : kMaxPauseMs;
            if (m_clock() - since >= limit)
                return have == 0 ? DLResult::TimedOut : DLResult::Stalled;
            continue;
        }
        if (r != DLResult::Ok)
            return r;
        have += size_t(got);
        since = m_clock();
    }
    return DLResult::Ok;
}

DLResult CDeviceLinkChannel::ReceiveU32(uint32_t& value, unsigned firstWaitMs)
{
    char bytes[4];
    const DLResult r = Receive(bytes, 4, firstWaitMs);
    // The value is 0 on failure too, and 0 can be a genuine value on the wire, so callers must
    // look at the result first.
    value = r == DLResult::Ok ? GetU32(bytes) : 0;
    return r;
}

DLResult CDeviceLinkChannel::Discard(uint64_t length)
{
    // Memory stays bounded whatever length is announced: 150000 bytes are dropped as 65536, 65536
    // and 18928.
    std::vector<char> buffer(size_t(std::min<uint64_t>(length, kDiscardChunk)));
    while (length > 0) {
        const size_t part = size_t(std::min<uint64_t>(length, buffer.size()));
        const DLResult r = Receive(buffer.data(), part);
        if (r != DLResult::Ok)
            return r == DLResult::TimedOut ? DLResult::Stalled : r;
        length -= part;
    }
    return DLResult::Ok;
}

DLResult CDeviceLinkChannel::ReceiveMessage(plist::Node& message, std::string& name, unsigned firstWaitMs)
{
    message = plist::Node();
    name.clear();
    uint32_t length = 0;
    // Only this read gets the caller's wait. TimedOut from here leaves the stream at a frame
    // boundary, which lets ParseDLMessage simply call again.
    DLResult r = ReceiveU32(length, firstWaitMs);
    if (r != DLResult::Ok)
        return r;
    if (length == 0)
        return DLResult::Malformed;
    // Tested before the body is allocated, since the length comes from the peer.
    if (length >= kMaxMessageBytes)
        return DLResult::TooLong;
    std::string body(length, '\0');
    r = Receive(&body[0], length);
    if (r != DLResult::Ok)
        return r == DLResult::TimedOut ? DLResult::Stalled : r;
    plist::Node decoded = plist::FromBytes(body);
    // Guarantees only element 0; handlers must check the type of every later element themselves.
    if (!decoded.isArray() || decoded.size() == 0 || decoded.at(0).type() != plist::Node::Type::String)
        return DLResult::Malformed;
    name = decoded.at(0).stringValue();
    message = std::move(decoded);
    return DLResult::Ok;
}
