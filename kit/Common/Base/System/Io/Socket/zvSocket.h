#pragma once

// TCP transport: a reference-counted socket with reads and writes that return
// 0 when nothing can move, client connect, server listen and accept by
// polling, and embedded stream adapters so a socket can stand wherever a
// zvStreamReader or zvStreamWriter is expected.
//
// Listening sockets bind the loopback address unless told otherwise: the
// visual-debugger server hands out memory reports (addresses, paths), so a
// remote viewer has to be enabled explicitly, per process with
// setDefaultListenAddress("0.0.0.0") or per call.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/System/Io/Reader/zvStreamReader.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

class zvStringBuf;

class zvSocket : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvSocket)

    /// Event bits of asyncSelect.
    enum EventFlags
    {
        SOCKET_CAN_READ = 1,
        SOCKET_CAN_WRITE = 2,
        SOCKET_CONNECT = 4,
        SOCKET_CLOSED = 8
    };

    /// Reader view of the socket; part of the socket, never freed on its own.
    class ReaderAdapter : public zvStreamReader
    {
    public:
        explicit ReaderAdapter(zvSocket* socket) : m_socket(socket) { setNotOwned(); }
        bool isOk() const override;
        /// Reads until nbytes arrived or a socket read returns 0.
        int read(void* buf, int nbytes) override;

        zvSocket* m_socket;
    };

    /// Writer view of the socket; part of the socket, never freed on its own.
    class WriterAdapter : public zvStreamWriter
    {
    public:
        explicit WriterAdapter(zvSocket* socket) : m_socket(socket) { setNotOwned(); }
        bool isOk() const override;
        /// Writes until nbytes were sent or a socket write returns 0.
        int write(const void* buf, int nbytes) override;

        zvSocket* m_socket;
    };

    zvSocket();
    ~zvSocket() override {}

    zvSocket(const zvSocket&) = delete;
    zvSocket& operator=(const zvSocket&) = delete;

    /// True while the socket has a system socket.
    virtual bool isOk() const = 0;
    virtual void close() = 0;
    /// Bytes received now, 0 when none.
    virtual int read(void* buf, int nbytes) = 0;
    /// Bytes sent now, 0 when none.
    virtual int write(const void* buf, int nbytes) = 0;
    virtual zvResult connect(const char* host, int port) = 0;
    /// Binds bindAddress (dotted IPv4; null takes getDefaultListenAddress())
    /// and listens on port (0 picks a free one).
    virtual zvResult listen(int port, const char* bindAddress = ZV_NULL) = 0;
    /// Asks for window messages on the events of EventFlags; unsupported by default.
    virtual zvResult asyncSelect(void* /*windowHandle*/, zvUint32 /*message*/, int /*events*/) { return ZV_FAILURE; }
    /// True when data (or a connection) is waiting.
    virtual bool canRead() { return false; }
    /// Waits up to milliseconds until a read (or with forWrite a write) can make
    /// progress; false on a timeout. The base cannot wait and answers false.
    virtual bool waitReady(bool /*forWrite*/, int /*milliseconds*/) { return false; }

    /// How long the reader and writer views wait for the rest of a transfer
    /// when the socket has nothing to move; a transfer still short after that
    /// closes the socket, so a peer that stalls never yields a silently cut
    /// packet. 0 (the default): the views never wait.
    ZV_FORCE_INLINE void setTransferTimeout(int milliseconds)
    {
        m_transferTimeoutMs = milliseconds > 0 ? milliseconds : 0;
    }
    ZV_FORCE_INLINE int getTransferTimeout() const { return m_transferTimeoutMs; }
    /// The next waiting client with one reference for the caller, or null.
    virtual zvSocket* pollForNewClient() = 0;
    /// Fills hostName through the host-name hook and returns the local port
    /// (also stored in port); the base answers -1 and sets port to -1.
    virtual int getPort(zvStringBuf& hostName, int& port);

    ZV_FORCE_INLINE zvStreamReader& getReader() { return m_reader; }
    ZV_FORCE_INLINE zvStreamWriter& getWriter() { return m_writer; }

    /// Address that listen binds when the call names none; "127.0.0.1" until
    /// changed. Fails (and keeps the old one) unless address is a dotted IPv4.
    static zvResult setDefaultListenAddress(const char* address);
    static const char* getDefaultListenAddress();

    /// A new socket from the creation hook, one reference for the caller; null without a hook.
    static zvSocket* create();

    // Process-wide hooks with platform defaults. Not guarded: the first socket
    // must be created before sockets are created concurrently.
    typedef void (*PlatformInitFunc)();
    typedef void (*PlatformQuitFunc)();
    typedef void (*HostNameFunc)(zvStringBuf& hostName);
    typedef zvSocket* (*CreateSocketFunc)();

    /// Called once, by the first socket constructor.
    static PlatformInitFunc s_platformNetInit;
    /// Called by the base system at quit.
    static PlatformQuitFunc s_platformNetQuit;
    static HostNameFunc s_getHostName;
    static CreateSocketFunc s_createSocket;
    static bool s_platformNetInitialized;

protected:
    /// Moves nbytes through read or write, waiting as setTransferTimeout allows.
    int transferAll(char* p, int nbytes, bool forWrite);

    ReaderAdapter m_reader;
    WriterAdapter m_writer;
    int m_transferTimeoutMs = 0;
};
