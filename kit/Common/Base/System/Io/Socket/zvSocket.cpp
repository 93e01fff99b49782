/*
 * Holds the platform-independent part of a socket: replaceable hooks for start-up, host name and
 * creation, the default listen address, and the adapters that present a socket as streams. Both
 * adapters end in transferAll, which loops over the concrete socket's read or write and waits
 * through waitReady when a timeout is set. The hooks, the start-up flag and the address are shared
 * by the whole process.
 */
#include <Common/Base/System/Io/Socket/zvSocket.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Io/Platform/Bsd/zvBsdSocket.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>

zvSocket::PlatformInitFunc zvSocket::s_platformNetInit = zvBsdSocket::platformInit;
zvSocket::PlatformQuitFunc zvSocket::s_platformNetQuit = zvBsdSocket::platformQuit;
zvSocket::HostNameFunc zvSocket::s_getHostName = zvBsdSocket::getHostName;
zvSocket::CreateSocketFunc zvSocket::s_createSocket = zvBsdSocket::createNew;
bool zvSocket::s_platformNetInitialized = false;

namespace
{
    char s_defaultListenAddress[INET_ADDRSTRLEN] = "127.0.0.1";
}

// The adapters only store the pointer; they must not call the socket here, since its derived part
// is not constructed yet.
zvSocket::zvSocket() : m_reader(this), m_writer(this)
{
    // Without a hook the flag stays false, so a hook installed later still runs at the next
    // construction.
    if (!s_platformNetInitialized && s_platformNetInit)
    {
        s_platformNetInit();
        s_platformNetInitialized = true;
    }
}

int zvSocket::getPort(zvStringBuf& hostName, int& port)
{
    if (s_getHostName)
    {
        s_getHostName(hostName);
    }
    port = -1;
    return -1;
}

zvResult zvSocket::setDefaultListenAddress(const char* address)
{
    in_addr parsed;
    if (!address || std::strlen(address) >= sizeof(s_defaultListenAddress) || inet_pton(AF_INET, address, &parsed) != 1)
    {
        return ZV_FAILURE;
    }
    std::strcpy(s_defaultListenAddress, address);
    return ZV_SUCCESS;
}

const char* zvSocket::getDefaultListenAddress()
{
    return s_defaultListenAddress;
}

zvSocket* zvSocket::create()
{
    return s_createSocket ? s_createSocket() : ZV_NULL;
}

bool zvSocket::ReaderAdapter::isOk() const
{
    return m_socket->isOk();
}

int zvSocket::ReaderAdapter::read(void* buf, int nbytes)
{
    return m_socket->transferAll(static_cast<char*>(buf), nbytes, false);
}

bool zvSocket::WriterAdapter::isOk() const
{
    return m_socket->isOk();
}

int zvSocket::WriterAdapter::write(const void* buf, int nbytes)
{
    return m_socket->transferAll(const_cast<char*>(static_cast<const char*>(buf)), nbytes, true);
}

int zvSocket::transferAll(char* p, int nbytes, bool forWrite)
{
    typedef std::chrono::steady_clock Clock;
    // One deadline covers the whole transfer and progress does not extend it: with a 1000 ms
    // timeout and bytes arriving after 900 ms, a later wait gets at most 100 ms.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_transferTimeoutMs);
    int done = 0;
    while (done < nbytes)
    {
        const int moved = forWrite ? write(p + done, nbytes - done) : read(p + done, nbytes - done);
        if (moved > 0)
        {
            done += moved;
            continue;
        }
        if (m_transferTimeoutMs == 0 || !isOk())
        {
            break;
        }
        const zvInt64 left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !waitReady(forWrite, int(left)))
        {
            close();
            break;
        }
    }
    return done;
}
