#pragma once

// zvSocket over POSIX sockets: IPv4 TCP, close-on-exec descriptors, sends
// that never raise SIGPIPE, and zero-timeout polling.

#include <Common/Base/System/Io/Socket/zvSocket.h>

class zvBsdSocket : public zvSocket
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvBsdSocket)

    /// Takes over handle; -1 opens a new system socket at once.
    explicit zvBsdSocket(int handle = -1);
    ~zvBsdSocket() override;

    bool isOk() const override;
    void close() override;
    int read(void* buf, int nbytes) override;
    int write(const void* buf, int nbytes) override;
    zvResult connect(const char* host, int port) override;
    zvResult listen(int port, const char* bindAddress = ZV_NULL) override;
    bool canRead() override;
    bool waitReady(bool forWrite, int milliseconds) override;
    zvSocket* pollForNewClient() override;
    int getPort(zvStringBuf& hostName, int& port) override;

    /// Blocking mode affects connect and accept only: sockets open and are
    /// accepted non-blocking, and reads and writes never wait.
    zvResult setBlocking(bool blocking);

    /// The system descriptor, -1 when there is none.
    ZV_FORCE_INLINE int getHandle() const { return m_socket; }

    // Platform defaults of the zvSocket hooks.
    static void platformInit();
    static void platformQuit();
    static void getHostName(zvStringBuf& hostName);
    static zvSocket* createNew();

protected:
    zvResult createSocket();

    int m_socket;
};
