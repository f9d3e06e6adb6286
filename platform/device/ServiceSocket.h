#pragma once
// Sending and receiving on a connected stream socket with the result codes
// of AMDServiceConnectionSend / AMDServiceConnectionReceive (MobileDevice.h):
// a byte count, kAMDServiceClosed, kAMDServiceTimedOut or kAMDServiceError.
#include <cstddef>

namespace devicelayer {

// Sends all `length` bytes unless the connection fails; returns the count
// sent before a failure, or kAMDServiceError when nothing could be sent.
long SocketSend(int fd, const void* bytes, size_t length);
// Waits at most `timeoutMs` for data, then reads what is there (at most
// `length` bytes).
long SocketReceive(int fd, void* bytes, size_t length, unsigned int timeoutMs);

} // namespace devicelayer
