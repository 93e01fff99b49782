#include <Common/Base/System/Io/Socket/zvSocket.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Io/Platform/Bsd/zvBsdSocket.h>

#include <arpa/inet.h>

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

zvSocket::zvSocket() : m_reader(this), m_writer(this)
{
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
    char* p = static_cast<char*>(buf);
    int done = 0;
    while (done < nbytes)
    {
        const int got = m_socket->read(p + done, nbytes - done);
        if (got <= 0)
        {
            break;
        }
        done += got;
    }
    return done;
}

bool zvSocket::WriterAdapter::isOk() const
{
    return m_socket->isOk();
}

int zvSocket::WriterAdapter::write(const void* buf, int nbytes)
{
    const char* p = static_cast<const char*>(buf);
    int done = 0;
    while (done < nbytes)
    {
        const int sent = m_socket->write(p + done, nbytes - done);
        if (sent <= 0)
        {
            break;
        }
        done += sent;
    }
    return done;
}
