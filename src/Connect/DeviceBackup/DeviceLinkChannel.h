#pragma once
// The DeviceLink byte stream of a started device service: raw sends and
// bounded receives, and the framed property-list messages (a 4-byte
// big-endian length, then a binary property list whose top level is an
// array that starts with the message name).
//
// Every receive waits in short slices so a stop request is seen within a
// fraction of a second, and a peer that stalls part way through a frame,
// closes the connection or sends a malformed frame ends the exchange with a
// distinct result instead of a hang or a misread stream.
#include "platform/plist/PlistNode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct am_device_service_connection;

enum class DLResult {
    Ok,
    TimedOut,   // nothing arrived within the wait (nothing was consumed)
    Stalled,    // the peer stopped part way through a frame
    Closed,     // the peer closed the connection
    Error,      // the connection failed, or a send was short
    Stopped,    // the owner asked to stop
    TooLong,    // a frame longer than allowed
    Malformed,  // a frame that is not a DeviceLink message
};

const char* DLResultText(DLResult result);

class CDeviceLinkChannel {
public:
    // Largest message body accepted (exclusive).
    static constexpr uint32_t kMaxMessageBytes = 16u * 1024u * 1024u;
    // How long a frame that has begun may pause before it counts as stalled.
    static constexpr unsigned kStallMs = 60000;

    CDeviceLinkChannel(am_device_service_connection* connection, const std::atomic<bool>& stop)
        : m_connection(connection), m_stop(stop) {}

    DLResult Send(const void* bytes, size_t length);
    DLResult SendU32(uint32_t value);
    // Sends one framed message; Error when it does not serialise.
    DLResult SendMessage(const plist::Node& array);

    // Reads exactly `length` bytes. Waits up to `firstWaitMs` for the first
    // byte (TimedOut when none came), then up to kStallMs for each further
    // part (Stalled).
    DLResult Receive(void* bytes, size_t length, unsigned firstWaitMs = kStallMs);
    DLResult ReceiveU32(uint32_t& value, unsigned firstWaitMs = kStallMs);
    // Reads and drops `length` bytes.
    DLResult Discard(uint64_t length);
    // Reads one message: `message` the decoded array, `name` its element 0.
    DLResult ReceiveMessage(plist::Node& message, std::string& name, unsigned firstWaitMs = kStallMs);

private:
    static DLResult FromServiceResult(long result);

    am_device_service_connection* m_connection;
    const std::atomic<bool>& m_stop;
};

// Big-endian 32-bit values of the frames.
void PutU32(char* out, uint32_t value);
uint32_t GetU32(const char* in);
