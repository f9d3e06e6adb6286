#include "platform/device/ServiceSocket.h"

#include "platform/device/MobileDevice.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devicelayer {

long SocketSend(int fd, const void* bytes, size_t length)
{
    if (fd < 0 || (!bytes && length))
        return kAMDServiceError;
    const char* p = static_cast<const char*>(bytes);
    size_t sent = 0;
    while (sent < length) {
        ssize_t n = ::send(fd, p + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    if (sent == 0 && length > 0)
        return kAMDServiceError;
    return long(sent);
}

long SocketReceive(int fd, void* bytes, size_t length, unsigned int timeoutMs)
{
    if (fd < 0 || !bytes || length == 0)
        return kAMDServiceError;
    pollfd pfd{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, int(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return kAMDServiceError;
    if (ready == 0)
        return kAMDServiceTimedOut;
    ssize_t n;
    do {
        n = ::recv(fd, bytes, length, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == ECONNRESET ? kAMDServiceClosed : kAMDServiceError;
    return long(n); // 0: the peer closed the connection
}

} // namespace devicelayer
