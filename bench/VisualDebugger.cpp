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

#include <Support/zvVdbTestClient.h>

#include <atomic>
#include <thread>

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
        explicit DrainClient(int port) : m_client(port)
        {
            m_client.send({0xF0}); // the batch of the step that accepts it
            m_thread = std::thread([this] { run(); });
        }
        ~DrainClient()
        {
            m_stop = true;
            m_thread.join();
        }

    private:
        void run()
        {
            zvTest::VdbPacket p;
            while (!m_stop && m_client.receiveOnce(10))
            {
                while (m_client.m_packets.next(p))
                {
                    if (p.m_command == 0x00)
                        m_client.send({0xF0});
                }
            }
        }

        zvTest::VdbSocketClient m_client;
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
