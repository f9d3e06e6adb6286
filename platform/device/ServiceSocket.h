#pragma once
// Sending and receiving on a connected stream socket with the result codes
// of AMDServiceConnectionSend / AMDServiceConnectionReceive (MobileDevice.h):
// a byte count, kAMDServiceClosed, kAMDServiceTimedOut or kAMDServiceError.
#include <chrono>
#include <cstddef>

namespace devicelayer {

using WaitDeadline = std::chrono::steady_clock::time_point;

// `timeoutMs` from now; 0 stands for kAMDServiceDefaultTimeoutMs.
WaitDeadline DeadlineAfter(unsigned int timeoutMs);
// Waits until the socket is ready for `events` (POLLIN, POLLOUT) or the
// deadline has passed: 1, kAMDServiceTimedOut or kAMDServiceError.
long SocketWait(int fd, short events, WaitDeadline deadline);

// Waits at most `timeoutMs` until the socket takes bytes, then sends what
// it takes at once (at most `length` bytes): a count (> 0),
// kAMDServiceTimedOut when it took none in time, or kAMDServiceError.
long SocketSend(int fd, const void* bytes, size_t length, unsigned int timeoutMs);
// Waits at most `timeoutMs` for data, then reads what is there (at most
// `length` bytes).
long SocketReceive(int fd, void* bytes, size_t length, unsigned int timeoutMs);

} // namespace devicelayer
