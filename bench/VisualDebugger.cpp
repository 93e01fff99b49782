// Visual-debugger server costs: one display packet (a line) written by a
// client's display handler through its 8192-byte buffer into a writer that
// takes every byte, and one server step carrying 1,000 geometry transform
// updates to a loopback viewer that drains the stream and ends each batch.
// Then the BoxPile scene (1,000 and 10,000 boxes) stepped alone and served
// to one or four such viewers, each on a thread of its own, which turned "Shapes" and "Debug
// Display" on: thread CPU time per step falling, settling and at rest, the
// world step and the serving (display calls and server step) apart, and the
// CPU time of the server's thread that hands the output to the sockets.
// Also one statistics-process step over 8 thread streams of 64 KiB each,
// and the BoxPile world written as data packets with everything it points
// to (what an inspecting viewer asks for with "send what it points to").

#include <Support/BenchSupport.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>
#include <Common/Visualize/Process/zvStatisticsProcess.h>
#include <Common/Visualize/Serialize/zvObjectSerialize.h>
#include <Common/Visualize/Serialize/zvDisplaySerializeOStream.h>
#include <Common/Visualize/zvServerDebugDisplayHandler.h>
#include <Common/Visualize/zvServerProcessHandler.h>
#include <Common/Visualize/zvVisualDebugger.h>

#include <benchmark/benchmark.h>

#include <Support/zvVdbTestClient.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if ZV_BENCH_HAVE_BOXPILE
#include "BoxPileScene.h"
#include "BoxPileVdb.h"

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#endif

namespace
{
    class SinkWriter : public zvStreamWriter
    {
    public:
        bool isOk() const override { return true; }
        int write(const void* buf, int nbytes) override
        {
            benchmark::DoNotOptimize(buf);
            m_bytes += nbytes;
            return nbytes;
        }
        zvInt64 m_bytes = 0;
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
        /// Turns the named processes on at the first step packet when the server offers them.
        explicit DrainClient(int port, std::vector<std::string> names = {}) : m_client(port), m_names(std::move(names))
        {
            if (m_names.empty())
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
                    if (p.m_command == 0xC0)
                    {
                        zvTest::VdbPayload v(p.m_payload);
                        const int tag = v.i32();
                        m_offered[v.str()] = tag;
                    }
                    if (p.m_command != 0x00)
                        continue;
                    std::vector<zvUint8> batch;
                    if (m_firstStep)
                        for (const std::string& name : m_names)
                            if (m_offered.count(name) != 0)
                            {
                                batch.push_back(0xC2);
                                zvTest::putI32(batch, m_offered[name]);
                            }
                    m_firstStep = false;
                    batch.push_back(0xF0);
                    m_client.send(batch);
                }
            }
        }

        zvTest::VdbSocketClient m_client;
        std::vector<std::string> m_names;
        std::map<std::string, int> m_offered;
        bool m_firstStep = true;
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

    /// Copies what is written into one block, as a client's step output does between two flushes.
    class StepBlockWriter : public zvStreamWriter
    {
    public:
        explicit StepBlockWriter(size_t capacity) : m_block(capacity) {}
        bool isOk() const override { return true; }
        bool isBuffered() const override { return true; }
        int write(const void* buf, int nbytes) override
        {
            if (nbytes <= 0 || size_t(nbytes) > m_block.size() - m_size)
                return 0;
            std::memcpy(m_block.data() + m_size, buf, size_t(nbytes));
            m_size += size_t(nbytes);
            return nbytes;
        }
        std::vector<char> m_block;
        size_t m_size = 0;
    };

    /// A lone client's share of a falling 10,000-box pile's step on the stepping thread: every box's
    /// packed transform written as update packets onto the step's output.
    void BM_PackedUpdatesOfTenThousand(benchmark::State& state)
    {
        zvBench::init();
        constexpr int N = 10000;
        StepBlockWriter* block = new StepBlockWriter(size_t(N) * 45);
        zvDisplaySerializeOStream* out = new zvDisplaySerializeOStream(block);
        zvServerDebugDisplayHandler* handler = new zvServerDebugDisplayHandler(out, ZV_NULL);
        std::vector<zvFloat32> packed(7 * size_t(N));
        std::vector<zvDisplayId> ids(N);
        for (int i = 0; i < N; ++i)
        {
            for (int k = 0; k < 7; ++k)
                packed[7 * size_t(i) + size_t(k)] = float(i) + 0.125f * float(k);
            ids[size_t(i)] = zvDisplayId(0x10000 + 64 * i);
        }
        for (auto _ : state)
        {
            block->m_size = 0;
            handler->updateGeometriesPacked(packed.data(), ids.data(), N, 3, 0);
            benchmark::DoNotOptimize(block->m_block.data());
        }
        zvUint32 hash = 2166136261u;
        for (size_t i = 0; i < block->m_size; ++i)
            hash = (hash ^ zvUint8(block->m_block[i])) * 16777619u;
        state.counters["bytes_per_step"] = double(block->m_size);
        state.counters["packets_hash"] = double(hash);
        handler->removeReference();
        out->removeReference();
        block->removeReference();
        state.SetItemsProcessed(state.iterations() * N);
    }

    class StreamsContext : public zvProcessContext
    {
    public:
        const char* getType() override { return "bench"; }
    };

    /// 8 streams of 64 KiB of timers, as 8 threads recorded them in a frame.
    void BM_StatisticsStep(benchmark::State& state)
    {
        zvBench::init();
        constexpr int STREAMS = 8, BYTES = 64 * 1024;
        const bool created = zvMonitorStream::getInstance() == ZV_NULL;
        if (created)
            zvMonitorStream::init();
        zvMonitorStream* own = zvMonitorStream::getInstance();
        std::vector<std::vector<char>> buffers(STREAMS, std::vector<char>(BYTES + 256));
        StreamsContext context;
        for (std::vector<char>& b : buffers)
        {
            own->setStaticBuffer(b.data(), int(b.size()), false);
            while (own->m_end - own->m_start < BYTES)
            {
                ZV_TIMER_BEGIN("Ttbench outer");
                ZV_TIMER_BEGIN("Ttbench inner");
                ZV_TIMER_END();
                ZV_TIMER_END();
            }
            context.m_monitorStreamBegins.pushBack(own->m_start);
            context.m_monitorStreamEnds.pushBack(own->m_end);
        }
        own->releaseBuffer();
        zvArray<zvProcessContext*> contexts;
        contexts.pushBack(&context);
        SinkWriter* sink = new SinkWriter();
        zvDisplaySerializeOStream* out = new zvDisplaySerializeOStream(sink);
        zvStatisticsProcess* process = new zvStatisticsProcess(contexts);
        process->m_outStream = out;
        for (auto _ : state)
            process->step(16.0f);
        state.SetBytesProcessed(state.iterations() * STREAMS * BYTES);
        process->removeReference();
        out->removeReference();
        sink->removeReference();
        contexts.clearAndDeallocate();
        if (created)
            zvMonitorStream::quit();
    }

#if ZV_BENCH_HAVE_BOXPILE
    /// The settled 1,000-box world and all it reaches, as data packets into a writer that takes every byte.
    void BM_WorldObjectTree(benchmark::State& state)
    {
        zvBench::init();
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
        zvBoxPile::Lattice lattice;
        zvBoxPile::Scene scene(lattice);
        for (int i = 0; i < 60; ++i)
            scene.step();
        SinkWriter* sink = new SinkWriter();
        zvPlatformObjectWriter::Cache* cache = new zvPlatformObjectWriter::Cache();
        {
            zvOArchive archive(sink);
            scene.m_world->markForRead();
            for (auto _ : state)
            {
                zvObjectSerialize::writeObjectTree(archive, 0x24, scene.m_world, zvpWorldClass, true, true, false,
                                                   ZV_NULL, cache, 0);
            }
            scene.m_world->unmarkForRead();
        }
        state.counters["bytes_per_tree"] = double(sink->m_bytes) / double(state.iterations());
        cache->removeReference();
        sink->removeReference();
    }

    constexpr int PILE_STEPS = 600;
    constexpr int PILE_FALL_END = 60;
    constexpr int PILE_SETTLE_END = 300;

    /// The thread's CPU time: the wait for the viewer's batch is not the application's work.
    double threadMs()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return 1e3 * double(t.tv_sec) + 1e-6 * double(t.tv_nsec);
    }

    /// CPU time so far of the server's sender threads (what serving costs off the stepping thread), from
    /// the scheduler's account of each thread: 0 where it keeps none.
    double senderMs()
    {
        double ms = 0.0;
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr)
            return ms;
        while (const dirent* e = readdir(tasks))
        {
            if (e->d_name[0] == '.')
                continue;
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            char name[32] = "";
            if (FILE* f = std::fopen((task + "/comm").c_str(), "r"))
            {
                if (std::fgets(name, sizeof(name), f) == nullptr)
                    name[0] = 0;
                std::fclose(f);
            }
            if (std::strncmp(name, "zvVdbSender", 11) != 0)
                continue;
            if (FILE* f = std::fopen((task + "/schedstat").c_str(), "r"))
            {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1)
                    ms += 1e-6 * double(ns);
                std::fclose(f);
            }
        }
        closedir(tasks);
        return ms;
    }

    /// range(0): boxes; range(1): viewers served.
    void BM_PileServed(benchmark::State& state)
    {
        zvBench::init();
        // The world's simulation classes come from the static lists.
        static const bool registered =
            (zvModuleRegistration::registerModule(), zvBaseSystem::initProductFeatures(), true);
        (void)registered;
        const int n = int(state.range(0));
        const int viewers = int(state.range(1));
        const bool serve = viewers > 0;
        zvBoxPile::Lattice lattice;
        lattice.m_x = lattice.m_z = n == 10000 ? 20 : 10;
        lattice.m_y = n == 10000 ? 25 : 10;
        double world[3] = {0, 0, 0}, served[3] = {0, 0, 0}, sender[3] = {0, 0, 0};
        for (auto _ : state)
        {
            zvBoxPile::Scene scene(lattice);
            std::unique_ptr<zvBoxPile::Served> server;
            std::vector<std::unique_ptr<DrainClient>> clients;
            if (serve)
            {
                server = std::make_unique<zvBoxPile::Served>(scene, 0);
                // One at a time: the listening socket keeps a short queue of waiting connections.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                for (int v = 0; v < viewers; ++v)
                {
                    clients.push_back(std::make_unique<DrainClient>(
                        server->port(), std::vector<std::string>{"Shapes", "Debug Display"}));
                    while (server->server()->m_clients.getSize() <= v && std::chrono::steady_clock::now() < end)
                    {
                        if (server->waitForViewer(0.05))
                            server->server()->pollForNewClients();
                    }
                }
                // Connecting ends with the server's step that takes the viewers' batches: it starts the
                // processes they turned on, whose first packets (every box added) are not a step's serving.
                scene.m_world->markForRead();
                const int active = scene.numActive();
                const float speed = scene.meanSpeed();
                scene.m_world->unmarkForRead();
                server->step(0, active, speed);
            }
            double total = 0.0;
            // Read between phases only: the reads are not the steps' work. From the first step's end on: its
            // read of the viewer's batch waited for every box added before it to have been sent.
            double senderAt = 0.0;
            for (int step = 1; step <= PILE_STEPS; ++step)
            {
                const int phase = step <= PILE_FALL_END ? 0 : step <= PILE_SETTLE_END ? 1 : 2;
                double start = threadMs();
                scene.step();
                const double w = threadMs() - start;
                world[phase] += w;
                total += w;
                if (server)
                {
                    scene.m_world->markForRead();
                    const int active = scene.numActive();
                    const float speed = scene.meanSpeed();
                    scene.m_world->unmarkForRead();
                    start = threadMs();
                    server->step(step, active, speed);
                    const double s = threadMs() - start;
                    served[phase] += s;
                    total += s;
                    if (step == 1)
                    {
                        senderAt = senderMs();
                    }
                    else if (step == PILE_FALL_END || step == PILE_SETTLE_END || step == PILE_STEPS)
                    {
                        const double now = senderMs();
                        sender[phase] += now - senderAt;
                        senderAt = now;
                    }
                }
            }
            if (server && server->server()->m_clients.getSize() != viewers)
                state.SkipWithError("viewer lost");
            server.reset();
            clients.clear();
            state.SetIterationTime(total / 1000.0);
        }
        const auto avg = benchmark::Counter::kAvgIterations;
        const double steps[3] = {PILE_FALL_END, PILE_SETTLE_END - PILE_FALL_END, PILE_STEPS - PILE_SETTLE_END};
        const char* names[3] = {"fall", "settle", "rest"};
        for (int i = 0; i < 3; ++i)
        {
            state.counters[std::string(names[i]) + "_ms"] = benchmark::Counter(world[i] / steps[i], avg);
            if (serve)
            {
                state.counters[std::string(names[i]) + "_serve_ms"] = benchmark::Counter(served[i] / steps[i], avg);
                state.counters[std::string(names[i]) + "_serve_pct"] = 100.0 * served[i] / world[i];
                state.counters[std::string(names[i]) + "_sender_ms"] =
                    benchmark::Counter(sender[i] / (i == 0 ? steps[i] - 1 : steps[i]), avg);
            }
        }
    }
#endif
} // namespace

BENCHMARK(BM_StatisticsStep)->Unit(benchmark::kMicrosecond);
#if ZV_BENCH_HAVE_BOXPILE
BENCHMARK(BM_WorldObjectTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PileServed)
    ->ArgNames({"boxes", "viewers"})
    ->ArgsProduct({{1000, 10000}, {0, 1, 4}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(BM_DisplayPacket);
BENCHMARK(BM_StepOfThousandUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackedUpdatesOfTenThousand)->Unit(benchmark::kMicrosecond);

ZV_BENCHMARK_MAIN();
