// The monitor-stream analyzer over a stream received from another process:
// identifiers stand where the sender's labels were. A stream that resolves is
// walked by every analysis and report.

#include "../zvFuzzTarget.h"

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <cstring>

namespace
{
    typedef zvMonitorStreamAnalyzer Analyzer;

    // A label's position gives its identifier: "TtA" is 1000 and "RtA", the twentieth, is 1019.
    // Reordering the table changes which label an existing input names, so new labels belong at
    // the end. The first letter selects the kind of entry, which labelsToIds relies on for sizes.
    const char* const s_labels[] = {"TtA", "TtB", "EtA", "Et",  "LtL", "StA", "StB", "lt", "YtA", "Wt",
                                    "MiV", "MfW", "mtM", "OtO", "PtG", "pt",  "Nt",  "Ft", "Qt",  "RtA"};
    constexpr int NUM_LABELS = int(sizeof(s_labels) / sizeof(s_labels[0]));
    constexpr zvUint64 FIRST_ID = 1000;

    // Built on first use and kept for the life of the process, so later inputs share one map. Its
    // labels are string literals, so pointers to them stay valid however long a resolved stream or
    // tree holds them.
    const Analyzer::StringIdMap& ids()
    {
        static const Analyzer::StringIdMap* s_ids = []
        {
            Analyzer::StringIdMap* m = new Analyzer::StringIdMap();
            for (int i = 0; i < NUM_LABELS; ++i)
                m->insert(FIRST_ID + zvUint64(i), s_labels[i]);
            return m;
        }();
        return *s_ids;
    }

    /// Input: flags (bit 0 byte swap, bit 1 reuse nodes), two timer indices, then the stream.
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvFuzz::Input in(data, size);
        const zvUint8 flags = in.u8();
        zvMonitorStreamFrameInfo info;
        // A byte becomes an index from -1 to 6: byte 0 gives -1, byte 1 gives 0 and byte 7 gives
        // 6.
        info.m_indexOfTimer0 = int(in.u8() % 8) - 1;
        info.m_indexOfTimer1 = int(in.u8() % 8) - 1;
        std::size_t len;
        const std::uint8_t* bytes = in.rest(len);
        // An exact-size copy: the stream is resolved in place and reads past it are caught.
        std::vector<char> stream(bytes, bytes + len);
        char* start = stream.data();
        char* end = start + len;
        // This has to come before any analysis: until it succeeds the label words are identifiers,
        // not pointers that can be read as text.
        if (!Analyzer::resolveStrings(start, end, ids(), flags & 1))
            return;

        const bool reuse = flags & 2;
        Analyzer::Node* root = Analyzer::buildFrameTree(start, end, info, "root", reuse);
        zvFuzz::require(root != ZV_NULL, "a resolved stream builds a tree");
        char text[1 << 14];
        {
            // The inner scope ends this output stream before the same text buffer is handed to a
            // second one below.
            zvOstream os(text, int(sizeof(text)), true);
            Analyzer::printNodeTree(os, root, 0, 1.0f);
            Analyzer::writePerTypeTimes(os, root, 0.0f);
        }
        Analyzer::deleteNode(root);

        const char* names[] = {"A", "L", "V", "O", ""};
        float totals[5];
        // The count must match the lengths of both names and totals.
        Analyzer::extractTimerTotals(start, end, info, names, 5, totals);
        Analyzer::StringSet strings;
        Analyzer::collectStrings(start, end, strings);

        Analyzer analyzer(1 << 16, 1, 0);
        // Capturing one frame twice gives the statistics more than a single frame to work on.
        for (int frame = 0; frame < 2; ++frame)
            analyzer.captureFrame(start, end, info);
        zvOstream os(text, int(sizeof(text)), true);
        analyzer.writeStatistics(os, Analyzer::REPORT_ALL);
        Analyzer::Node* thread = analyzer.buildThreadTree(0, reuse);
        Analyzer::deleteNode(thread);
    }

    /// The sender's side: each label word of a stream the kit wrote becomes its identifier.
    bool labelsToIds(char* p, char* end)
    {
        // Compares text, not addresses, because equal literals in two places need not share one
        // address. On a match the comma expression sets id and then returns true.
        auto idOf = [](const char* label, zvUint64& id)
        {
            for (int i = 0; i < NUM_LABELS; ++i)
                if (std::strcmp(label, s_labels[i]) == 0)
                    return id = FIRST_ID + zvUint64(i), true;
            return false;
        };
        while (p < end)
        {
            const char* label;
            // The copy puts no alignment demand on p. Writing the identifier back over the pointer
            // relies on both having the same size.
            std::memcpy(&label, p, sizeof(label));
            zvUint64 id;
            if (!idOf(label, id))
                return false;
            const int n = zvMonitorStreamEntrySizes::getEntrySize(label[0]);
            std::memcpy(p, &id, sizeof(id));
            // These two kinds carry a second label 16 bytes into the entry. For "LtL" with "StA"
            // the two words become 1004 and 1005. A failure here leaves the first word already
            // rewritten, so the caller has to discard the buffer.
            if (label[0] == 'L' || label[0] == 'O')
            {
                const char* second;
                std::memcpy(&second, p + 16, sizeof(second));
                if (!idOf(second, id))
                    return false;
                std::memcpy(p + 16, &id, sizeof(id));
            }
            p += n;
        }
        return true;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        zvMonitorStream::init();
        zvMonitorStream& s = *zvMonitorStream::getInstance();
        static char buffer[4096];
        for (int variant = 0; variant < 3; ++variant)
        {
            // All variants record into the same buffer, which is why the bytes are copied out
            // before the next pass.
            s.setStaticBuffer(buffer, int(sizeof(buffer)), true);
            ZV_TIMER_BEGIN("TtA");
            ZV_TIMER_BEGIN_LIST("LtL", "StA");
            ZV_MONITOR_ADD_VALUE("MiV", 2.5f);
            ZV_TIMER_SPLIT_LIST("StB");
            if (variant > 0)
            {
                zvMonitorStream::writeTimerBeginObjectName("OtO", "TtB");
                ZV_TIMER_END("EtA");
                zvMonitorStream::MultiTimerCommand acc;
                std::memset(&acc, 0, sizeof(acc));
                acc.m_callCount = 3;
                zvMonitorStream::writeMultiTimer("YtA", acc);
            }
            if (variant > 1)
                zvMonitorStream::writeMemory("mtM", buffer, 64);
            ZV_TIMER_END_LIST();
            ZV_TIMER_END("EtA");
            std::vector<char> stream(s.m_start, s.m_end);
            if (!labelsToIds(stream.data(), stream.data() + stream.size()))
                continue;
            zvFuzz::SeedWriter w;
            // Header bytes in the order run reads them: flags, where 2 asks for node reuse without
            // a byte swap, then 1 and 2, which become timer indices 0 and 1.
            w.u8(zvUint8(variant == 2 ? 2 : 0)).u8(1).u8(2).bytes(stream.data(), stream.size());
            out.push_back(w.m_bytes);
        }
        s.releaseBuffer();
        zvMonitorStream::quit();
    }
} // namespace

ZV_FUZZ_TARGET(monitorStream, run, seeds);
