// 64 MB over a loopback TCP connection: through the socket's stream adapters
// against plain send/recv on the same kind of connection.

#include <Support/BenchSupport.h>

#include <Common/Base/System/Io/Platform/Bsd/zvBsdSocket.h>
#include <Common/Base/System/Error/zvError.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace
{
    // 67,108,864 bytes. The senders do not trim their last chunk, so a chunk size has to divide
    // this evenly: 4096 goes in 16,384 times and 65536 goes in 1024 times. Otherwise bytes would
    // be left over for the next iteration's reader.
    constexpr int TOTAL_BYTES = 64 << 20;

    // Asks the system which port the socket is bound to; the value arrives in network byte order,
    // hence ntohs.
    int localPort(int fd)
    {
        sockaddr_in a;
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }

    /// A connected pair: the accepted server side and a client, both blocking.
    struct Pair
    {
        zvBsdSocket m_listener;
        zvBsdSocket m_client;
        zvSocket* m_server = ZV_NULL;

        Pair()
        {
            // Port 0 lets the system choose a free port, so the client has to look up the number
            // before it connects.
            m_listener.listen(0);
            m_client.connect("127.0.0.1", localPort(m_listener.getHandle()));
            // Polls until the listener hands over the client's connection. The pair owns that
            // socket and releases it in its destructor.
            while (!m_server)
                m_server = m_listener.pollForNewClient();
        }
        ~Pair()
        {
            if (m_server)
                m_server->removeReference();
        }
    };

    void BM_SocketAdapters(benchmark::State& state)
    {
        const int chunk = int(state.range(0));
        Pair pair;
        std::vector<char> out(static_cast<size_t>(chunk), 'x');
        std::vector<char> in(static_cast<size_t>(chunk));
        for (auto _ : state)
        {
            // Reading needs its own thread: 64 MB does not fit in the socket buffers, so a lone
            // thread that wrote first would block for good.
            std::thread reader(
                [&]
                {
                    zvStreamReader& r = pair.m_client.getReader();
                    for (int got = 0; got < TOTAL_BYTES;)
                    {
                        // A read may return less than asked, so the count advances by what
                        // arrived, and the last request shrinks to the bytes still due.
                        const int n = r.read(in.data(), zvMin2(chunk, TOTAL_BYTES - got));
                        if (n <= 0)
                            break;
                        got += n;
                    }
                });
            zvStreamWriter& w = pair.m_server->getWriter();
            for (int sent = 0; sent < TOTAL_BYTES; sent += chunk)
                w.write(out.data(), chunk);
            // Joining inside the timed loop makes an iteration end when the reader is done, not
            // when the last write returns.
            reader.join();
        }
        state.SetBytesProcessed(state.iterations() * zvInt64(TOTAL_BYTES));
    }

    void BM_RawSendRecv(benchmark::State& state)
    {
        const int chunk = int(state.range(0));
        Pair pair;
        const int server = static_cast<zvBsdSocket*>(pair.m_server)->getHandle();
        const int client = pair.m_client.getHandle();
        std::vector<char> out(static_cast<size_t>(chunk), 'x');
        std::vector<char> in(static_cast<size_t>(chunk));
        for (auto _ : state)
        {
            std::thread reader(
                [&]
                {
                    for (int got = 0; got < TOTAL_BYTES;)
                    {
                        // Fills one chunk before starting the next: if recv returns 3000 of 4096
                        // bytes, the next call asks for 1096.
                        int left = zvMin2(chunk, TOTAL_BYTES - got);
                        while (left > 0)
                        {
                            const ssize_t n = recv(client, in.data(), size_t(left), 0);
                            // Leaves the whole lambda, so a closed or failed connection ends both
                            // loops.
                            if (n <= 0)
                                return;
                            left -= int(n);
                            got += int(n);
                        }
                    }
                });
            for (int sent = 0; sent < TOTAL_BYTES; sent += chunk)
            {
                for (int done = 0; done < chunk;)
                {
                    // A partial send resumes at the first unsent byte. MSG_NOSIGNAL makes a broken
                    // connection return an error instead of raising SIGPIPE.
                    const ssize_t n = send(server, out.data() + done, size_t(chunk - done), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    done += int(n);
                }
            }
            reader.join();
        }
        state.SetBytesProcessed(state.iterations() * zvInt64(TOTAL_BYTES));
    }
} // namespace

// Wall time is the measure because the work is split over two threads, and the main thread's CPU
// time would leave out the reader and the waiting.
BENCHMARK(BM_SocketAdapters)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSendRecv)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

ZV_BENCHMARK_MAIN();
