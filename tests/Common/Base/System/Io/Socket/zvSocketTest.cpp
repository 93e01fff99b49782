#include <Common/Base/System/Io/Platform/Bsd/zvBsdSocket.h>

#include <Common/Base/Container/String/zvStringBuf.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace
{
    std::string boundAddress(int fd)
    {
        sockaddr_in a;
        socklen_t len = sizeof(a);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return "";
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
        return text;
    }

    int boundPort(int fd)
    {
        sockaddr_in a;
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

    /// A plain POSIX client connected to 127.0.0.1:port.
    int rawConnect(int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(zvUint16(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        EXPECT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
        return fd;
    }

    /// Polls the listener for up to two seconds.
    zvSocket* acceptWithin(zvSocket& listener)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (zvSocket* s = listener.pollForNewClient())
                return s;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ZV_NULL;
    }

    bool waitReadable(zvSocket& s)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (s.canRead())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    /// Runs rescue on a thread unless the scope ends within two seconds, so a
    /// call that wrongly waits on its peer is freed and fails its checks
    /// instead of hanging the test.
    class Rescue
    {
    public:
        explicit Rescue(std::function<void(const std::atomic<bool>& done)> rescue)
            : m_thread(
                  [this, rescue]
                  {
                      for (int i = 0; i < 2000 && !m_done; ++i)
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      if (!m_done)
                          rescue(m_done);
                  })
        {
        }
        ~Rescue()
        {
            m_done = true;
            m_thread.join();
        }
        void done() { m_done = true; }

    private:
        std::atomic<bool> m_done{false};
        std::thread m_thread;
    };

    /// A listener on a free loopback port with one accepted client and its raw peer.
    struct Connection
    {
        zvBsdSocket m_listener;
        int m_peer = -1;
        zvBsdSocket* m_server = ZV_NULL;

        Connection()
        {
            EXPECT_EQ(ZV_SUCCESS, m_listener.listen(0));
            m_peer = rawConnect(boundPort(m_listener.getHandle()));
            m_server = static_cast<zvBsdSocket*>(acceptWithin(m_listener));
        }
        ~Connection()
        {
            if (m_server)
                m_server->removeReference();
            if (m_peer != -1)
                ::close(m_peer);
        }
        void closePeer()
        {
            ::close(m_peer);
            m_peer = -1;
        }
    };
} // namespace

TEST(zvSocket, ListenBindsLoopbackUnlessAskedPerCallOrPerProcess)
{
    struct Row
    {
        const char* m_perCall;
        const char* m_processDefault;
        const char* m_expected;
    };
    const Row rows[] = {
        {ZV_NULL, ZV_NULL, "127.0.0.1"},
        {"0.0.0.0", ZV_NULL, "0.0.0.0"},
        {ZV_NULL, "0.0.0.0", "0.0.0.0"},
        {"127.0.0.1", "0.0.0.0", "127.0.0.1"},
    };
    for (const Row& row : rows)
    {
        if (row.m_processDefault)
        {
            ASSERT_EQ(ZV_SUCCESS, zvSocket::setDefaultListenAddress(row.m_processDefault));
        }
        zvTest::MessageCapture cap;
        zvBsdSocket s;
        ASSERT_EQ(ZV_SUCCESS, s.listen(0, row.m_perCall));
        EXPECT_EQ(row.m_expected, boundAddress(s.getHandle()));

        const int port = boundPort(s.getHandle());
        zvStringBuf host;
        int reported = -2;
        EXPECT_EQ(port, s.getPort(host, reported));
        EXPECT_EQ(port, reported);
        const std::string expected =
            std::string("Listening on host [") + host.cString() + "] port " + std::to_string(port);
        EXPECT_TRUE(cap.contains(expected)) << cap.text();
        EXPECT_TRUE(cap.contains("Report: Listening on host ["));
        ASSERT_EQ(ZV_SUCCESS, zvSocket::setDefaultListenAddress("127.0.0.1"));
    }

    EXPECT_EQ(ZV_FAILURE, zvSocket::setDefaultListenAddress("localhost"));
    EXPECT_EQ(ZV_FAILURE, zvSocket::setDefaultListenAddress(ZV_NULL));
    EXPECT_STREQ("127.0.0.1", zvSocket::getDefaultListenAddress());
}

TEST(zvSocket, BusyPortOrBadAddressFailsToBindAndCloses)
{
    zvBsdSocket first;
    ASSERT_EQ(ZV_SUCCESS, first.listen(0));
    const int port = boundPort(first.getHandle());

    for (const char* address : {static_cast<const char*>(ZV_NULL), "not an address"})
    {
        zvTest::MessageCapture cap;
        zvBsdSocket second;
        EXPECT_EQ(ZV_FAILURE, second.listen(port, address));
        EXPECT_TRUE(cap.contains("Error binding to socket!"));
        EXPECT_TRUE(cap.hasId(0x661CF90D));
        EXPECT_FALSE(second.isOk());
    }
}

TEST(zvSocket, PollForNewClient)
{
    zvBsdSocket listener;
    ASSERT_EQ(ZV_SUCCESS, listener.listen(0));
    {
        zvTest::MessageCapture cap;
        EXPECT_EQ(ZV_NULL, listener.pollForNewClient());
        EXPECT_FALSE(listener.canRead());
        EXPECT_TRUE(cap.lines().empty());
    }

    const int peer = rawConnect(boundPort(listener.getHandle()));
    zvTest::MessageCapture cap;
    zvBsdSocket* client = static_cast<zvBsdSocket*>(acceptWithin(listener));
    ASSERT_NE(ZV_NULL, client);
    const std::string expected = "Socket got connection from [127.0.0.1:" + std::to_string(boundPort(peer)) + "]";
    EXPECT_TRUE(cap.contains(expected)) << cap.text();
    EXPECT_TRUE(cap.contains("Report: Socket got connection from"));

    int noDelay = 0;
    socklen_t len = sizeof(noDelay);
    getsockopt(client->getHandle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &len);
    EXPECT_NE(0, noDelay);
    EXPECT_EQ(1, client->getReferenceCount());
    EXPECT_NE(0, fcntl(client->getHandle(), F_GETFD) & FD_CLOEXEC);
    EXPECT_NE(0, fcntl(client->getHandle(), F_GETFL) & O_NONBLOCK);
    client->removeReference();
    ::close(peer);

    listener.close();
    cap.clear();
    EXPECT_EQ(ZV_NULL, listener.pollForNewClient());
    EXPECT_TRUE(cap.hasId(0x73993156));
}

TEST(zvSocket, SocketsOpenAndAcceptNonBlockingWhateverTheListenerMode)
{
    zvBsdSocket listener;
    EXPECT_NE(0, fcntl(listener.getHandle(), F_GETFL) & O_NONBLOCK);
    ASSERT_EQ(ZV_SUCCESS, listener.listen(0));
    ASSERT_EQ(ZV_SUCCESS, listener.setBlocking(true));
    const int peer = rawConnect(boundPort(listener.getHandle()));
    zvBsdSocket* client = static_cast<zvBsdSocket*>(acceptWithin(listener));
    ASSERT_NE(ZV_NULL, client);
    EXPECT_NE(0, fcntl(client->getHandle(), F_GETFL) & O_NONBLOCK);
    client->removeReference();
    ::close(peer);
}

TEST(zvSocket, ReadsAfterPeerCloseAndWouldBlock)
{
    Connection c;
    ASSERT_NE(ZV_NULL, c.m_server);

    char buf[16];
    for (bool callerSetBlocking : {false, true})
    {
        SCOPED_TRACE(callerSetBlocking ? "set blocking" : "as accepted");
        ASSERT_EQ(ZV_SUCCESS, c.m_server->setBlocking(callerSetBlocking));
        // A wrongly waiting read gets one byte after the rescue and answers 1.
        Rescue rescue([&](const std::atomic<bool>&) { send(c.m_peer, "x", 1, 0); });
        EXPECT_EQ(0, c.m_server->read(buf, sizeof(buf)));
        rescue.done();
        EXPECT_TRUE(c.m_server->isOk());
        EXPECT_EQ(0, c.m_server->read(buf, 0));
        EXPECT_TRUE(c.m_server->isOk());
    }

    c.closePeer();
    ASSERT_TRUE(waitReadable(*c.m_server));
    EXPECT_EQ(0, c.m_server->read(buf, sizeof(buf)));
    EXPECT_FALSE(c.m_server->isOk());
    EXPECT_FALSE(c.m_server->getReader().isOk());
    EXPECT_EQ(0, c.m_server->read(buf, sizeof(buf)));
}

TEST(zvSocket, ReaderAdapterReturnsWhatIsWaiting)
{
    Connection c;
    ASSERT_NE(ZV_NULL, c.m_server);

    char sent[40];
    for (int i = 0; i < 40; ++i)
        sent[i] = char(i * 7);
    ASSERT_EQ(40, send(c.m_peer, sent, sizeof(sent), 0));
    ASSERT_TRUE(waitReadable(*c.m_server));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    char got[100] = {};
    zvStreamReader& reader = c.m_server->getReader();
    EXPECT_TRUE(reader.isOk());
    // A second read that waited for more would get the rescuer's byte and a close.
    Rescue rescue(
        [&](const std::atomic<bool>&)
        {
            send(c.m_peer, "x", 1, 0);
            shutdown(c.m_peer, SHUT_WR);
        });
    EXPECT_EQ(40, reader.read(got, 100));
    rescue.done();
    EXPECT_EQ(0, std::memcmp(sent, got, 40));
    EXPECT_TRUE(c.m_server->isOk());
}

TEST(zvSocket, WriterAdapterRoundTripAndAdaptersAreNeverFreed)
{
    Connection c;
    ASSERT_NE(ZV_NULL, c.m_server);
    std::string data(5000, 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + 1);

    zvStreamWriter& writer = c.m_server->getWriter();
    writer.addReference();
    writer.removeReference();
    EXPECT_TRUE(writer.isOk());
    EXPECT_EQ(int(data.size()), writer.write(data.data(), int(data.size())));

    std::string got;
    char buf[1024];
    while (got.size() < data.size())
    {
        const ssize_t n = recv(c.m_peer, buf, sizeof(buf), 0);
        ASSERT_GT(n, 0);
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(data, got);
}

TEST(zvSocket, WriterAdapterToAPeerThatReadsNothingReturnsShort)
{
    Connection c;
    ASSERT_NE(ZV_NULL, c.m_server);
    const int small = 4096;
    setsockopt(c.m_server->getHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    const std::string data(16 << 20, 'z');
    // A write that waited would be drained by the rescuer and send everything.
    Rescue rescue(
        [&](const std::atomic<bool>& done)
        {
            char sink[65536];
            while (!done)
                recv(c.m_peer, sink, sizeof(sink), MSG_DONTWAIT);
        });
    const int sent = c.m_server->getWriter().write(data.data(), int(data.size()));
    rescue.done();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, int(data.size()));
    EXPECT_TRUE(c.m_server->isOk());
}

TEST(zvSocket, WriteToClosedPeerReturnsZeroWithoutSignal)
{
    Connection c;
    ASSERT_NE(ZV_NULL, c.m_server);
    c.closePeer();
    char buf[4096] = {};
    int last = 1;
    for (int i = 0; i < 200 && last != 0; ++i)
    {
        last = c.m_server->write(buf, sizeof(buf));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(0, last);
    EXPECT_FALSE(c.m_server->isOk());
}

TEST(zvSocket, Connect)
{
    zvBsdSocket listener;
    ASSERT_EQ(ZV_SUCCESS, listener.listen(0));
    const int port = boundPort(listener.getHandle());

    zvBsdSocket client;
    EXPECT_EQ(ZV_SUCCESS, client.connect("127.0.0.1", port));
    zvSocket* server = acceptWithin(listener);
    ASSERT_NE(ZV_NULL, server);
    EXPECT_EQ(3, client.write("abc", 3));
    ASSERT_TRUE(waitReadable(*server));
    char buf[3];
    EXPECT_EQ(3, server->getReader().read(buf, 3));
    EXPECT_EQ(0, std::memcmp(buf, "abc", 3));
    server->removeReference();

    for (const char* bad : {"", "no such host!", "999.1.1.1", static_cast<const char*>(ZV_NULL)})
    {
        zvTest::MessageCapture cap;
        zvBsdSocket s;
        EXPECT_EQ(ZV_FAILURE, s.connect(bad, port));
        EXPECT_TRUE(cap.hasId(0x1F2DD0E8)) << (bad ? bad : "null");
        EXPECT_TRUE(cap.contains("Invalid server address!"));
    }

    // Nothing listens on a port just released.
    zvBsdSocket closed;
    ASSERT_EQ(ZV_SUCCESS, closed.listen(0));
    const int freePort = boundPort(closed.getHandle());
    closed.close();
    zvTest::MessageCapture cap;
    zvBsdSocket refused;
    EXPECT_EQ(ZV_FAILURE, refused.connect("127.0.0.1", freePort));
    EXPECT_TRUE(cap.hasId(0x46D25E96));
    EXPECT_FALSE(refused.isOk());
}

TEST(zvSocket, CreationHookGivesOneReference)
{
    zvSocket* s = zvSocket::create();
    ASSERT_NE(ZV_NULL, s);
    EXPECT_TRUE(s->isOk());
    EXPECT_EQ(1, s->getReferenceCount());
    EXPECT_TRUE(zvSocket::s_platformNetInitialized);
    EXPECT_EQ(ZV_FAILURE, s->asyncSelect(ZV_NULL, 0, 15));
    s->removeReference();
}

TEST(zvSocket, TransferTimeoutWaitsForTheRestThenClosesOnAStall)
{
    Connection c;
    ASSERT_NE(ZV_NULL, c.m_server);
    c.m_server->setTransferTimeout(2000);

    // The second half arrives late: the reader waits for it.
    std::thread late(
        [&]
        {
            send(c.m_peer, "abcd", 4, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            send(c.m_peer, "efgh", 4, 0);
        });
    char got[8] = {};
    EXPECT_EQ(8, c.m_server->getReader().read(got, 8));
    late.join();
    EXPECT_EQ(0, std::memcmp(got, "abcdefgh", 8));
    EXPECT_TRUE(c.m_server->isOk());

    // A peer that stalls half-way: the read gives what came and closes the socket.
    c.m_server->setTransferTimeout(100);
    send(c.m_peer, "xy", 2, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(2, c.m_server->getReader().read(got, 8));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(c.m_server->isOk());
    EXPECT_LT(waited, std::chrono::seconds(2));

    // Writes likewise: a peer that reads nothing gets the socket closed, never a short success.
    Connection w;
    ASSERT_NE(ZV_NULL, w.m_server);
    const int small = 4096;
    setsockopt(w.m_server->getHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    w.m_server->setTransferTimeout(100);
    const std::string data(16 << 20, 'z');
    const int sent = w.m_server->getWriter().write(data.data(), int(data.size()));
    EXPECT_LT(sent, int(data.size()));
    EXPECT_FALSE(w.m_server->isOk());
}
