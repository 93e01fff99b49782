/*
 * Implements an IPv4 TCP socket over the BSD calls, for clients and servers. Its own state is one
 * descriptor, m_socket, where -1 means closed. A client calls connect and then read and write; a
 * server calls listen and then polls pollForNewClient, which wraps each accepted connection in a
 * new object of this class. Transfers do not wait: they return 0 both when nothing can move yet
 * and when the connection has ended. In the second case the socket closes itself, so isOk tells
 * the two apart.
 */
#include <Common/Base/System/Io/Platform/Bsd/zvBsdSocket.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{
    // These errors mean "try again later", so read and write keep the socket open when they meet
    // one.
    bool isTransient(int err)
    {
        return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
    }

    /// Zero-timeout poll; -1 on a real error, 0 when interrupted or nothing is ready.
    int pollNow(int fd, short events, short* revents)
    {
        pollfd p;
        p.fd = fd;
        p.events = events;
        p.revents = 0;
        const int n = ::poll(&p, 1, 0);
        *revents = p.revents;
        if (n < 0 && errno == EINTR)
        {
            return 0;
        }
        return n;
    }

    /// A connect still in progress has none; a refusal on this host is already known.
    bool hasPendingError(int fd)
    {
        int err = 0;
        socklen_t len = sizeof(err);
        // Reading SO_ERROR also clears it, so a second call would not see the same error. A
        // failing getsockopt counts as an error too.
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0;
    }
} // namespace

// A handle of -1 asks for a fresh socket; another value is taken over and closed by the
// destructor.
zvBsdSocket::zvBsdSocket(int handle) : m_socket(handle)
{
    if (m_socket == -1)
    {
        createSocket();
    }
}

zvBsdSocket::~zvBsdSocket()
{
    close();
}

void zvBsdSocket::platformInit() {}

void zvBsdSocket::platformQuit() {}

void zvBsdSocket::getHostName(zvStringBuf& hostName)
{
    char buf[256];
    if (::gethostname(buf, sizeof(buf)) != 0)
    {
        buf[0] = 0;
    }
    // gethostname may leave a name that was cut short without a terminator, so the last byte is
    // set by hand.
    buf[sizeof(buf) - 1] = 0;
    hostName = buf;
}

zvSocket* zvBsdSocket::createNew()
{
    return new zvBsdSocket(-1);
}

bool zvBsdSocket::isOk() const
{
    return m_socket != -1;
}

void zvBsdSocket::close()
{
    if (m_socket != -1)
    {
        ::close(m_socket);
        // Resetting to -1 makes a repeated close harmless, such as the destructor running after a
        // failed read; the system may have reused the old number by then.
        m_socket = -1;
    }
}

zvResult zvBsdSocket::createSocket()
{
    close();
    // Non-blocking from the start: a server stepping an idle client must never stall in a read.
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0)
    {
        m_socket = -1;
        ZV_WARN(0x3B98E883, "Error creating socket!");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvResult zvBsdSocket::setBlocking(bool blocking)
{
    if (m_socket == -1)
    {
        return ZV_FAILURE;
    }
    // FIONBIO takes 1 for non-blocking, the reverse of the parameter.
    int nonBlocking = blocking ? 0 : 1;
    return ::ioctl(m_socket, FIONBIO, &nonBlocking) == 0 ? ZV_SUCCESS : ZV_FAILURE;
}

int zvBsdSocket::read(void* buf, int nbytes)
{
    if (m_socket == -1 || !buf || nbytes <= 0)
    {
        return 0;
    }
    // MSG_DONTWAIT: a caller's blocking mode is for connect and accept only.
    const ssize_t n = ::recv(m_socket, buf, size_t(nbytes), MSG_DONTWAIT);
    if (n > 0)
    {
        return int(n);
    }
    // 0 is an orderly shutdown by the peer.
    if (n == 0 || !isTransient(errno))
    {
        close();
    }
    return 0;
}

int zvBsdSocket::write(const void* buf, int nbytes)
{
    if (m_socket == -1 || !buf || nbytes <= 0)
    {
        return 0;
    }
    // With MSG_NOSIGNAL, sending to a peer that has gone fails with an error instead of raising
    // SIGPIPE, which by default ends the process. Fewer than nbytes may be taken, so the caller
    // has to send the rest.
    const ssize_t n = ::send(m_socket, buf, size_t(nbytes), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0)
    {
        return int(n);
    }
    if (n == 0 || !isTransient(errno))
    {
        close();
    }
    return 0;
}

zvResult zvBsdSocket::connect(const char* host, int port)
{
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // The cast would turn 70000 into 4464, but the range check below leaves such a port
    // unresolved, so the value is never used.
    addr.sin_port = htons(zvUint16(port));

    bool resolved = false;
    if (host && port >= 0 && port <= 0xFFFF)
    {
        // A leading digit selects numeric parsing with no name lookup, so a host called "3host" is
        // refused.
        if (host[0] >= '0' && host[0] <= '9')
        {
            resolved = ::inet_pton(AF_INET, host, &addr.sin_addr) == 1;
        }
        else
        {
            addrinfo hints;
            std::memset(&hints, 0, sizeof(hints));
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = ZV_NULL;
            if (::getaddrinfo(host, ZV_NULL, &hints, &result) == 0 && result)
            {
                // The AF_INET hint limits the results to IPv4, which is what makes this cast
                // valid. Only the first result is used.
                addr.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
                resolved = true;
            }
            if (result)
            {
                ::freeaddrinfo(result);
            }
        }
    }
    if (!resolved)
    {
        ZV_WARN(0x1F2DD0E8, "Invalid server address!");
        return ZV_FAILURE;
    }

    if (m_socket == -1 && createSocket() != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }

    // Success may mean that the connection is still being made, because the socket starts out
    // non-blocking and an interrupted connect carries on in the background. waitReady with
    // forWrite set waits for it to finish. errno is tested before hasPendingError, whose own
    // system call could change it.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 || errno == EINTR ||
        (errno == EINPROGRESS && !hasPendingError(m_socket)))
    {
        return ZV_SUCCESS;
    }
    ZV_WARN(0x46D25E96, "Cannot connect to server!");
    close();
    return ZV_FAILURE;
}

zvResult zvBsdSocket::listen(int port, const char* bindAddress)
{
    // Always starts from a new socket, so a connection or listener this object already held is
    // closed.
    if (createSocket() != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }

    // Lets a restarted server bind its port while old connections on it are still in the TIME_WAIT
    // state. It has to be set before bind.
    int reuse = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));

    const char* host = bindAddress ? bindAddress : getDefaultListenAddress();
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(zvUint16(port));
    if (port < 0 || port > 0xFFFF || ::inet_pton(AF_INET, host, &addr.sin_addr) != 1 ||
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        ZV_WARN(0x661CF90D, "Error binding to socket!");
        close();
        return ZV_FAILURE;
    }

    if (::listen(m_socket, 2) != 0)
    {
        ZV_WARN(0x14E1A0F9, "Error listening to socket!");
        close();
        return ZV_FAILURE;
    }

    zvStringBuf hostName;
    // With port 0 the system picks a free port at bind, and getPort replaces the 0 with the real
    // number for the report. If that lookup fails, the requested port stays.
    int boundPort = port;
    getPort(hostName, boundPort);
    ZV_REPORT(0xFFFFFFFF, "Listening on host [" << hostName.cString() << "] port " << boundPort);
    return ZV_SUCCESS;
}

bool zvBsdSocket::canRead()
{
    if (m_socket == -1)
    {
        return false;
    }
    short revents;
    // POLLIN is also set when the peer has shut down; the read that follows then gets 0 bytes and
    // closes the socket.
    return pollNow(m_socket, POLLIN, &revents) > 0 && (revents & POLLIN);
}

bool zvBsdSocket::waitReady(bool forWrite, int milliseconds)
{
    if (m_socket == -1)
    {
        return false;
    }
    pollfd p;
    p.fd = m_socket;
    p.events = forWrite ? POLLOUT : POLLIN;
    p.revents = 0;
    // A hang-up or error also counts as ready: the next transfer then sees it and closes.
    const int n = ::poll(&p, 1, milliseconds);
    // An interrupted wait also returns true, possibly before the time is up, so the next transfer
    // may still return 0.
    return n > 0 || (n < 0 && errno == EINTR);
}

zvSocket* zvBsdSocket::pollForNewClient()
{
    if (m_socket == -1)
    {
        ZV_ASSERT(0x73993156, false, "");
        return ZV_NULL;
    }

    short revents;
    // Polling first means accept is normally reached only with a client waiting, even if the
    // listener was set to blocking.
    const int n = pollNow(m_socket, POLLIN, &revents);
    if (n < 0)
    {
        ZV_WARN(0x3FE16171, "select() error");
        return ZV_NULL;
    }
    if (n == 0 || !(revents & POLLIN))
    {
        return ZV_NULL;
    }

    sockaddr_in peer;
    socklen_t peerLen = sizeof(peer);
    // The flags are given here because on Linux an accepted socket does not inherit the listener's
    // non-blocking mode.
    const int client = ::accept4(m_socket, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
    {
        // The client may have gone again between poll and accept.
        if (!isTransient(errno) && errno != ECONNABORTED)
        {
            ZV_WARN(0x774FAD25, "Error accepting a connection!");
        }
        return ZV_NULL;
    }

    char dotted[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof(dotted));
    char text[128];
    std::snprintf(text, sizeof(text), "Socket got connection from [%s:%d]\n", dotted, int(ntohs(peer.sin_port)));
    ZV_REPORT(0xFFFFFFFF, text);

    // Turns off Nagle's algorithm, so small writes are sent at once instead of being held back to
    // be merged.
    int noDelay = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    return new zvBsdSocket(client);
}

// The host name is filled in even when the port lookup fails. In that case port keeps its value
// and the result is -1.
int zvBsdSocket::getPort(zvStringBuf& hostName, int& port)
{
    if (s_getHostName)
    {
        s_getHostName(hostName);
    }
    sockaddr_in addr;
    socklen_t len = sizeof(addr);
    if (m_socket == -1 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    {
        return -1;
    }
    port = int(ntohs(addr.sin_port));
    return port;
}
