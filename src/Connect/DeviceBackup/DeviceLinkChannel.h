#pragma once
// The DeviceLink byte stream of a started device service: raw sends and
// bounded receives, and the framed property-list messages (a 4-byte
// big-endian length, then a binary property list whose top level is an
// array that starts with the message name).
//
// Every send and receive waits in short slices so a stop request is seen
// within a fraction of a second (the device layer's receive never loses
// bytes when a slice ends, TLS or not). A phone may pause for minutes
// anywhere, also in the middle of a file, so once a frame has begun its
// rest is waited for as long as the device may be silent between messages;
// only the first byte of a frame may be given a shorter wait. A send to a
// phone that stops reading is waited for as long. A peer that stays silent
// (or stops reading) longer, closes the connection or sends a malformed
// frame ends the exchange with a distinct result instead of a hang or a
// misread stream.
#include "platform/plist/PlistNode.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct am_device_service_connection;

enum class DLResult {
    Ok,
    TimedOut,   // nothing arrived within the wait (nothing was consumed), or the peer took nothing sent
    Stalled,    // the peer stopped part way through a frame (sending it, or reading what is sent)
    Closed,     // the peer closed the connection
    Error,      // the connection failed, or a send was short
    Stopped,    // the owner asked to stop
    TooLong,    // a frame longer than allowed
    Malformed,  // a frame that is not a DeviceLink message
};

const char* DLResultText(DLResult result);

// Milliseconds of a monotonic clock, by which every wait is measured; tests
// give a clock of their own so that pauses of minutes take no minutes.
using WaitClock = std::function<uint64_t()>;
WaitClock SteadyWaitClock();

class CDeviceLinkChannel {
public:
    // Largest message body accepted (exclusive).
    static constexpr uint32_t kMaxMessageBytes = 16u * 1024u * 1024u;
    // How long the device may be silent, between messages or in the middle
    // of one, before the exchange counts as broken.
    static constexpr unsigned kMaxPauseMs = 30u * 60u * 1000u;

    CDeviceLinkChannel(am_device_service_connection* connection, const std::atomic<bool>& stop, WaitClock clock)
        : m_connection(connection), m_stop(stop), m_clock(std::move(clock)) {}

    // Sends all `length` bytes, waiting up to kMaxPauseMs whenever the
    // peer takes nothing (TimedOut before the first byte went, Stalled
    // after); Stopped when a stop is asked for while bytes remain.
    DLResult Send(const void* bytes, size_t length);
    DLResult SendU32(uint32_t value);
    // Sends one framed message; Error when it does not serialise.
    DLResult SendMessage(const plist::Node& array);

    // Reads exactly `length` bytes. Waits up to `firstWaitMs` for the first
    // byte (TimedOut when none came: nothing was consumed), then up to
    // kMaxPauseMs for each further part (Stalled).
    DLResult Receive(void* bytes, size_t length, unsigned firstWaitMs = kMaxPauseMs);
    DLResult ReceiveU32(uint32_t& value, unsigned firstWaitMs = kMaxPauseMs);
    // Reads and drops `length` bytes.
    DLResult Discard(uint64_t length);
    // Reads one message: `message` the decoded array, `name` its element 0.
    DLResult ReceiveMessage(plist::Node& message, std::string& name, unsigned firstWaitMs = kMaxPauseMs);

    uint64_t Now() const { return m_clock(); }

private:
    static DLResult FromServiceResult(long result);

    am_device_service_connection* m_connection;
    const std::atomic<bool>& m_stop;
    WaitClock m_clock;
};

// Big-endian 32-bit values of the frames.
void PutU32(char* out, uint32_t value);
uint32_t GetU32(const char* in);
