// Monitor-stream analysis of 10^6 entries: building the timer trees, and the
// trees plus the text report, reported per entry.

#include <Support/BenchSupport.h>

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
    // Times the analyzer on a synthetic monitor stream. makeFrame packs timer, list and value
    // records back to back into one byte vector, and each benchmark captures that frame 100 times
    // before timing starts. One benchmark builds and deletes a thread tree, the other writes the
    // full report into a writer that only counts bytes. The item count comes from walking the
    // finished frame, not from the requested size.
    constexpr int NUM_FRAMES = 100;
    constexpr int ENTRIES_PER_FRAME = 10000;

    class DiscardingWriter : public zvStreamWriter
    {
    public:
        // The writer lives on the benchmark's stack, so it is marked as not owned and must not be
        // deleted through its reference count.
        DiscardingWriter() { setNotOwned(); }
        bool isOk() const override { return true; }
        int write(const void*, int n) override
        {
            m_bytes += n;
            // Reports the whole block as written, so the caller sees no short write.
            return n;
        }
        zvInt64 m_bytes = 0;
    };

    // Copies the record's raw bytes, padding included, so T must be a plain struct. Callers zero
    // the record first to keep the padding defined.
    template <typename T> void append(std::vector<char>& bytes, const T& record)
    {
        const char* p = reinterpret_cast<const char*>(&record);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }

    void timer(std::vector<char>& bytes, const char* label, zvUint32& clock)
    {
        zvMonitorStream::TimerCommand c;
        std::memset(&c, 0, sizeof(c));
        // Stores the pointer and not the text, so labels must outlive the stream; the callers pass
        // string literals.
        c.m_commandAndMonitor = label;
        // Advances the shared clock and stores the new value, so the first timers read 7, 14, 21.
        c.m_time0 = clock += 7;
        append(bytes, c);
    }

    /// One frame: a list of three sections, each with nested timers and a value.
    std::vector<char> makeFrame(int entries)
    {
        static const char* const names[] = {"TtBroadphase", "TtNarrowphase", "TtSolve", "TtIntegrate", "TtExport"};
        std::vector<char> bytes;
        zvUint32 clock = 0;
        zvMonitorStream::TimerBeginListCommand list;
        std::memset(&list, 0, sizeof(list));
        list.m_commandAndMonitor = "LtStepWorld";
        list.m_nameOfFirstSplit = "StCollide";
        append(bytes, list);
        int n = 1;
        // Each round adds five records and rounds 499, 999 and 1499 add a split as well. For 10000
        // entries, 1999 rounds bring n to 9999, and the closing record makes exactly 10000.
        for (int i = 0; n < entries - 2; ++i)
        {
            timer(bytes, names[i % 5], clock);
            // Opens inside the previous timer. The offset of 2 in a table of 5 keeps the two names
            // different, such as TtBroadphase around TtSolve in round 0.
            timer(bytes, names[(i + 2) % 5], clock);
            timer(bytes, "Et", clock);
            zvMonitorStream::AddValueCommand v;
            std::memset(&v, 0, sizeof(v));
            v.m_commandAndMonitor = "MiNumPairs";
            v.m_value = float(i);
            append(bytes, v);
            // Closes the outer timer; the value above therefore lies in the outer timer, after the
            // inner one has ended.
            timer(bytes, "Et", clock);
            n += 5;
            if (i % 500 == 499)
            {
                timer(bytes, i % 1000 == 999 ? "StSolve" : "StIntegrate", clock);
                ++n;
            }
        }
        timer(bytes, "lt", clock);
        return bytes;
    }

    int countEntries(const std::vector<char>& frame)
    {
        int n = 0;
        for (size_t off = 0; off < frame.size(); ++n)
        {
            const char* label;
            std::memcpy(&label, &frame[off], sizeof(label));
            // Steps by record size, told from the label's first letter: 24 bytes for the list
            // record, 16 for the others. These must match the structs makeFrame appends, or the
            // next label pointer is read from the wrong place.
            off += label[0] == 'L' ? 24 : 16;
        }
        return n;
    }

    void BM_BuildTrees(benchmark::State& state)
    {
        const std::vector<char> frame = makeFrame(ENTRIES_PER_FRAME);
        // Sized to hold all the frames: 9999 records of 16 bytes and one of 24 make 160008 bytes a
        // frame, about 16 MB for 100.
        zvMonitorStreamAnalyzer analyzer(int(frame.size()) * NUM_FRAMES, 1, 0);
        for (int f = 0; f < NUM_FRAMES; ++f)
            analyzer.captureFrame(frame.data(), frame.data() + frame.size(), zvMonitorStreamFrameInfo());
        for (auto _ : state)
        {
            zvMonitorStreamAnalyzer::Node* tree = analyzer.buildThreadTree(0, state.range(0) != 0);
            benchmark::DoNotOptimize(tree);
            zvMonitorStreamAnalyzer::deleteNode(tree);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(countEntries(frame)) * NUM_FRAMES);
    }

    void BM_TreesAndReport(benchmark::State& state)
    {
        const std::vector<char> frame = makeFrame(ENTRIES_PER_FRAME);
        zvMonitorStreamAnalyzer analyzer(int(frame.size()) * NUM_FRAMES, 1, 0);
        for (int f = 0; f < NUM_FRAMES; ++f)
            analyzer.captureFrame(frame.data(), frame.data() + frame.size(), zvMonitorStreamFrameInfo());
        DiscardingWriter writer;
        zvOstream os(&writer);
        for (auto _ : state)
        {
            analyzer.writeStatistics(os, zvMonitorStreamAnalyzer::REPORT_TOTAL |
                                             zvMonitorStreamAnalyzer::REPORT_PERFRAME_TIME |
                                             zvMonitorStreamAnalyzer::REPORT_PERFRAME_SUMMARY);
        }
        state.SetItemsProcessed(state.iterations() * zvInt64(countEntries(frame)) * NUM_FRAMES);
        // The writer's total spans all iterations, so dividing gives the size of one report.
        state.counters["reportBytes"] = double(writer.m_bytes) / double(state.iterations());
    }
} // namespace

BENCHMARK(BM_BuildTrees)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreesAndReport)->Unit(benchmark::kMillisecond);

ZV_BENCHMARK_MAIN();
