/*
 * Bounded waits and single transfers on a socket, built from poll, send and recv. SocketSend and
 * SocketReceive turn their timeout into one deadline, let SocketWait poll until then, and transfer
 * once the socket is ready. Neither loops to move the full length, so the caller deals with short
 * counts.
 */
#include "platform/device/ServiceSocket.h"

#include "platform/device/MobileDevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devicelayer {

WaitDeadline DeadlineAfter(unsigned int timeoutMs)
{
    return std::chrono::steady_clock::now()
           + std::chrono::milliseconds(timeoutMs ? timeoutMs : kAMDServiceDefaultTimeoutMs);
}

long SocketWait(int fd, short events, WaitDeadline deadline)
{
    // The time left is worked out anew on each pass, so signals that interrupt poll do not
    // lengthen the wait. A deadline already past clamps to 0, which still polls once without
    // blocking.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        pollfd pfd{fd, events, 0};
        const int ready = ::poll(&pfd, 1, int(std::clamp<decltype(left)>(left, 0, INT_MAX)));
        // poll also gives a positive count for a socket error or hangup; the send or recv that
        // follows reports it.
        if (ready > 0)
            return 1;
        if (ready == 0)
            return kAMDServiceTimedOut;
        if (errno != EINTR)
            return kAMDServiceError;
    }
}

long SocketSend(int fd, const void* bytes, size_t length, unsigned int timeoutMs)
{
    if (fd < 0 || (!bytes && length))
        return kAMDServiceError;
    if (length == 0)
        return 0;
    const WaitDeadline deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        const long ready = SocketWait(fd, POLLOUT, deadline);
        if (ready <= 0)
            return ready;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE;
        // MSG_DONTWAIT keeps the wait in poll, where the deadline holds.
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            return long(n);
        // A socket that said it was writable may still have too little room.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return kAMDServiceError;
    }
}

long SocketReceive(int fd, void* bytes, size_t length, unsigned int timeoutMs)
{
    if (fd < 0 || !bytes || length == 0)
        return kAMDServiceError;
    const long ready = SocketWait(fd, POLLIN, DeadlineAfter(timeoutMs));
    if (ready <= 0)
        return ready;
    ssize_t n;
    do {
        n = ::recv(fd, bytes, length, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == ECONNRESET ? kAMDServiceClosed : kAMDServiceError;
    return long(n); // 0: the peer closed the connection
}

} // namespace devicelayer
