// Visual-debugger server costs: one display packet (a line) written by a
// client's display handler through its 8192-byte buffer into a writer that
// takes every byte, and one server step carrying 1,000 geometry transform
// updates to a loopback viewer that drains the stream and ends each batch.

#include <Support/BenchSupport.h>

#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
    class SinkWriter : public zvStreamWriter
    {
    public:
        bool isOk() const override { return true; }
        int write(const void* buf, int nbytes) override
        {
            benchmark::DoNotOptimize(buf);
            return nbytes;
        }
    };

    void BM_DisplayPacket(benchmark::State& state)
    {
        zvBench::init();
        SinkWriter* sink = new SinkWriter();
        zvDisplaySerializeOStream* out = new zvDisplaySerializeOStream(sink);
        zvServerDebugDisplayHandler* handler = new zvServerDebugDisplayHandler(out, ZV_NULL);
        const zvVector4f a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
        for (auto _ : state)
            handler->displayLine(a, b, 0xFFFF0000u, 0, 1);
        handler->removeReference();
        out->removeReference();
        sink->removeReference();
        state.SetItemsProcessed(state.iterations());
    }

    /// Reads everything the server sends and answers every step packet with an end of batch.
    class DrainClient
    {
    public:
        explicit DrainClient(int port)
        {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(zvUint16(port));
            inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
            int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            sendDone(); // the batch of the step that accepts it
            m_thread = std::thread([this] { run(); });
        }
        ~DrainClient()
        {
            m_stop = true;
            m_thread.join();
            ::close(m_fd);
        }

    private:
        void sendDone()
        {
            const zvUint8 done = 0xF0;
            ::send(m_fd, &done, 1, MSG_NOSIGNAL);
        }
        void run()
        {
            std::vector<zvUint8> pending;
            std::vector<zvUint8> buf(1 << 16);
            while (!m_stop)
            {
                pollfd p = {m_fd, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n <= 0)
                    return;
                pending.insert(pending.end(), buf.begin(), buf.begin() + n);
                size_t pos = 0;
                while (pending.size() - pos >= 5)
                {
                    zvUint32 length;
                    std::memcpy(&length, &pending[pos], 4);
                    if (pending.size() - pos - 4 < length)
                        break;
                    if (pending[pos + 4] == 0x00)
                        sendDone();
                    pos += 4 + length;
                }
                pending.erase(pending.begin(), pending.begin() + long(pos));
            }
        }

        int m_fd = -1;
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
    };

    void BM_StepOfThousandUpdates(benchmark::State& state)
    {
        zvBench::init();
        zvArray<zvProcessContext*> contexts;
        zvVisualDebugger* server = new zvVisualDebugger(contexts);
        server->clearProcessLists();
        server->serve(0);
        {
            DrainClient client(server->getServerPort());
            for (int i = 0; i < 1000 && server->m_clients.isEmpty(); ++i)
            {
                server->step(16.0f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (server->m_clients.isEmpty())
            {
                state.SkipWithError("no client");
            }
            else
            {
                zvDebugDisplayHandler* display = server->m_clients[0].m_processHandler->m_displayHandler;
                zvTransformf t;
                t.getRotation().setAxisAngle(zvVector4f(0.0f, 0.6f, 0.8f), 0.7f);
                t.setTranslation(zvVector4f(1.0f, 2.0f, 3.0f));
                for (auto _ : state)
                {
                    for (int i = 0; i < 1000; ++i)
                        display->updateGeometry(t, zvDisplayId(i + 1), 1);
                    server->step(16.0f);
                }
                if (server->m_clients.isEmpty())
                    state.SkipWithError("client lost");
            }
            server->shutdown();
        }
        server->removeReference();
        state.SetItemsProcessed(state.iterations() * 1000);
    }
} // namespace

BENCHMARK(BM_DisplayPacket);
BENCHMARK(BM_StepOfThousandUpdates)->Unit(benchmark::kMicrosecond);

ZV_BENCHMARK_MAIN();
