/*
 * Captures small streams in an analyzer and compares the reports it writes, in places down to
 * padding and tabs. The usual path is captureFrame, then statistics or rawData, which have the
 * analyzer write into a fresh TextOut and return the text, often cut into lines by linesOf. Two
 * tests pass trees to the static report writers instead. The last test turns a stream into what a
 * sender with the other byte order would deliver, resolves it again and expects the same report as
 * for the original.
 */
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include "zvMonitorStreamTestStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using zvMonitorTest::StreamBuilder;
typedef zvMonitorStreamAnalyzer::Node Node;

namespace
{
    struct TextOut
    {
        std::vector<char> m_buf = std::vector<char>(4 << 20, 0);
        zvOstream m_os{m_buf.data(), int(m_buf.size()), true};
        std::string text() const { return std::string(m_buf.data()); }
    };

    std::vector<std::string> linesOf(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        // getline adds no empty last line for the final newline but keeps blank lines inside the
        // text, and the line counts and indexes in the tests rely on both.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string statistics(zvMonitorStreamAnalyzer& a, int flags)
    {
        TextOut out;
        a.writeStatistics(out.m_os, flags);
        return out.text();
    }

    std::string rawData(zvMonitorStreamAnalyzer& a)
    {
        TextOut out;
        a.writeRawData(out.m_os);
        return out.text();
    }

    /// Column at which '#' stands, tabs counting to the next multiple of four.
    int barColumn(const std::string& line)
    {
        int column = 0;
        for (char c : line)
        {
            if (c == '#')
                return column;
            // From column 5 a tab leads to (5 / 4 + 1) * 4 = 8, and from column 8 to 12, as a tab
            // moves at least one column.
            column = (c == '\t') ? (column / 4 + 1) * 4 : column + 1;
        }
        return -1;
    }
} // namespace

TEST(zvMonitorStreamAnalyzerReport, NothingCapturedWritesTheFirstLineOnly)
{
    zvMonitorStreamAnalyzer a(1024, 2, 0);
    zvTest::MessageCapture cap;
    EXPECT_EQ("Zentov version: zv_2014.1.0-r1\n", statistics(a, zvMonitorStreamAnalyzer::REPORT_ALL));
    EXPECT_EQ("StatisticsDumpInfo(num_threads=2, num_spus=0, num_frames=0)\n", rawData(a));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(zvMonitorStreamAnalyzerReport, TotalsScaleByFrameCount)
{
    zvMonitorStreamAnalyzer a(1 << 16, 1, 0);
    for (int f = 0; f < 4; ++f)
    {
        StreamBuilder s;
        // One frame adds 10 + 5 = 15 to A in slot 0 and 4 + 2 = 6 in slot 1, over two runs.
        s.timer("TtA", 0, 0).timer("Et", 10, 4).timer("TtA", 20, 4).timer("Et", 25, 6);
        zvMonitorStreamFrameInfo info;
        // -1 leaves slot 1 out, so it collects 12 units in 4 runs from the first two frames,
        // against 60 units in 8 runs in slot 0.
        info.m_indexOfTimer1 = f < 2 ? 1 : -1;
        ASSERT_TRUE(a.captureFrame(s.begin(), s.end(), info));
    }
    const std::string text = statistics(a, zvMonitorStreamAnalyzer::REPORT_TOTAL);
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ("Zentov version: zv_2014.1.0-r1", lines[0]);
    EXPECT_EQ("********** Total Times    *******", lines[4]);
    EXPECT_EQ("Timers are added together", lines[6]);
    // Slot 0: 15 per frame; slot 1 (two frames only): 6 per frame, scaled by 8 / 4.
    char expected[256];
    // The label carries the average of 8 / 4 = 2.0 runs per frame. Slot 1 comes out as 12 * (8 /
    // 4) / 4 frames = 6.
    std::snprintf(expected, sizeof(expected), "%-32s\t\t\t% 12.3f: % 12.3f", "A ( 2.0)", 15.0, 6.0);
    EXPECT_EQ(expected, lines[7]);

    zvMonitorStreamAnalyzer one(1 << 16, 1, 0);
    StreamBuilder s;
    s.timer("TtA", 0, 0).timer("TtB", 1, 0).timer("Et", 3, 0).timer("Et", 10, 0).timer("TtA", 10, 0).timer("Et", 11, 0);
    zvMonitorStreamFrameInfo info;
    info.m_indexOfTimer1 = -1;
    ASSERT_TRUE(one.captureFrame(s.begin(), s.end(), info));
    const std::vector<std::string> l1 = linesOf(statistics(one, zvMonitorStreamAnalyzer::REPORT_TOTAL));
    ASSERT_EQ(9u, l1.size());
    // With one frame the run count is printed as a whole number, and with slot 1 off there is a
    // single value column.
    std::snprintf(expected, sizeof(expected), "%-32s\t\t\t% 12.3f", "A (2)", 11.0);
    EXPECT_EQ(expected, l1[7]);
    std::snprintf(expected, sizeof(expected), "\t%-32s\t\t\t% 12.3f", "B", 2.0);
    EXPECT_EQ(expected, l1[8]);
}

TEST(zvMonitorStreamAnalyzerReport, FrameOverviewBars)
{
    zvMonitorStreamAnalyzer a(1 << 16, 1, 0);
    a.m_nodeIdForFrameOverview = "Step";
    const zvUint32 lengths[] = {10, 10, 10, 200, 1, 0};
    for (zvUint32 len : lengths)
    {
        StreamBuilder s;
        // Length 0 gives an empty frame, which gets no bar but still counts in the average. The
        // one unit of Other stays out of it, since only Step is looked at.
        if (len)
            s.timer("TtOther", 0).timer("Et", 1).timer("TtStep", 100).timer("Et", 100 + len);
        ASSERT_TRUE(a.captureFrame(s.begin(), s.end(), zvMonitorStreamFrameInfo()));
    }
    const std::vector<std::string> lines = linesOf(statistics(a, zvMonitorStreamAnalyzer::REPORT_PERFRAME_TIME));
    // The version line, six lines that end with the title, and one bar for each of the five frames
    // with a Step.
    ASSERT_EQ(1u + 6u + 5u, lines.size());
    EXPECT_EQ("Ascii Art all frames overview", lines[6]);
    // Average 231 / 6 = 38.5: 10 -> column 5, 200 -> capped at 39, 1 -> 0.
    const int columns[] = {5, 5, 5, 39, 0};
    // The columns fit a scale of 20 per average: 10 * 20 / 38.5 = 5.2 gives 5, length 1 gives 0.5
    // and so 0, and 200 would reach 103, hence the cap.
    for (int i = 0; i < 5; ++i)
    {
        const std::string& line = lines[7 + i];
        EXPECT_EQ(columns[i], barColumn(line)) << line;
        const std::string tail = line.substr(line.find_first_not_of("\t #"));
        char expected[128];
        std::snprintf(expected, sizeof(expected), "%i %-12s %f", i, "Step", double(lengths[i]));
        EXPECT_EQ(expected, tail);
    }
    // Nine tabs reach column 36 and three spaces column 39; with the '#' that makes the 13
    // characters compared.
    EXPECT_EQ("\t\t\t\t\t\t\t\t\t   #", lines[10].substr(0, 13));
}

TEST(zvMonitorStreamAnalyzerReport, SummariesPerThreadAndCombined)
{
    zvMonitorStreamAnalyzer a(1 << 16, 2, 0);
    for (int t = 0; t < 2; ++t)
    {
        StreamBuilder s;
        s.timer("TtA", 0, 0).timer("Et", 10 + t, 20).timer("TtC", 30, 0).timer("Et", 40, 0);
        zvMonitorStreamFrameInfo info;
        info.m_threadId = t;
        info.m_heading = t ? "Worker" : "Main";
        ASSERT_TRUE(a.captureFrame(s.begin(), s.end(), info));
    }
    const std::string combined = statistics(a, zvMonitorStreamAnalyzer::REPORT_PERFRAME_SUMMARY |
                                                   zvMonitorStreamAnalyzer::REPORT_PERFRAME_PERTYPE |
                                                   zvMonitorStreamAnalyzer::REPORT_PERFRAME_DETAIL);
    EXPECT_NE(std::string::npos, combined.find("****** Summary Frame:0 ******\n")) << combined;
    EXPECT_NE(std::string::npos, combined.find("Timer Name   Thread 0        Thread 1\n\n")) << combined;
    EXPECT_NE(std::string::npos, combined.find("A (2)        10.000 (1)      11.000 (1)\n"));
    EXPECT_NE(std::string::npos, combined.find("********** Per Type Times    *******"));
    EXPECT_NE(
        std::string::npos,
        combined.find("***** Details Frame-0 Thread:1 ******\n***************************************\nWorker\n"));

    zvMonitorStreamAnalyzer b(1 << 16, 1, 1);
    StreamBuilder s;
    s.timer("TtA", 0, 0).timer("Et", 10, 20);
    zvMonitorStreamFrameInfo info;
    info.m_heading = "Main";
    ASSERT_TRUE(b.captureFrame(s.begin(), s.end(), info));
    // Index 1 is past the one regular thread, so this capture belongs to the Spu and the details
    // call it Spu:0.
    info.m_threadId = 1;
    ASSERT_TRUE(b.captureFrame(s.begin(), s.end(), info));
    // The position in the array stands for the thread index. The trees belong to the caller, hence
    // the deleteNode loop once the report is written.
    zvArray<Node*> trees;
    trees.pushBack(b.buildThreadTree(0, false));
    trees.pushBack(b.buildThreadTree(1, false));
    TextOut out;
    zvMonitorStreamAnalyzer::writeReport(
        out.m_os, trees, 1, 1,
        zvMonitorStreamAnalyzer::REPORT_PERFRAME_SUMMARY | zvMonitorStreamAnalyzer::REPORT_PERFRAME_DETAIL, "A", false);
    for (Node* t : trees)
        zvMonitorStreamAnalyzer::deleteNode(t);
    const std::string perThread = out.text();
    EXPECT_NE(std::string::npos, perThread.find("****** Summary Frame:0 Thread:1 ******\n"));
    EXPECT_NE(std::string::npos, perThread.find("***** Details Frame-0 Spu:0 ******\n"));
}

TEST(zvMonitorStreamAnalyzerReport, PerTypeTimesListsCallersAndCallees)
{
    // Root -> X (A, B), Y (A); slot 1 carries the times.
    StreamBuilder s;
    s.timer("TtX", 0, 0).timer("TtA", 0, 0).timer("Et", 0, 30).timer("TtB", 0, 30).timer("Et", 0, 31);
    s.timer("Et", 0, 50).timer("TtY", 0, 50).timer("TtA", 0, 50).timer("Et", 0, 60).timer("Et", 0, 100);
    zvMonitorStreamFrameInfo info;
    // -1 switches slot 0 off, which leaves the times in slot 1. X gets 50 with A 30 and B 1
    // inside, Y gets 50 with A 10, so A totals 40.
    info.m_indexOfTimer0 = -1;
    std::unique_ptr<Node, void (*)(Node*)> root(
        zvMonitorStreamAnalyzer::buildFrameTree(s.begin(), s.end(), info, "Frame", false),
        zvMonitorStreamAnalyzer::deleteNode);
    TextOut out;
    zvMonitorStreamAnalyzer::writePerTypeTimes(out.m_os, root.get(), 0.01f);
    const std::string text = out.text();
    char line[256];
    // A: 40 of the largest (Y and X tie at 50): 80 %.
    std::snprintf(line, sizeof(line), "%-34s%s% 12.3f: \n", "A (2) 80.0%", "\t\t\t", 40.0);
    EXPECT_NE(std::string::npos, text.find(line)) << text;
    // Two tabs mark a line listed under another entry, here X as a caller of A with its own total
    // of 50.
    std::snprintf(line, sizeof(line), "\t\t%-34s%s% 12.3f: \n", "X (1)", "\t\t\t", 50.0);
    EXPECT_NE(std::string::npos, text.find(line)) << text;
    // B took 1 unit: at most 1 % of 50, so it is not listed on its own.
    std::snprintf(line, sizeof(line), "%-34s", "B (1) 2.0%");
    EXPECT_EQ(std::string::npos, text.find(line)) << text;
    EXPECT_NE(std::string::npos, text.find("\t\tB (1)"));
    // Largest first: the frame root (slot 1 empty: 0) is not listed at all.
    EXPECT_LT(text.find("Y (1) 100.0%"), text.find("A (2) 80.0%"));
    // The newline in front of Frame allows only an unindented match, while the two tabs in the
    // next check find it as the caller of X and Y.
    EXPECT_EQ(std::string::npos, text.find("\nFrame (0) "));
    EXPECT_NE(std::string::npos, text.find("\t\tFrame (0) "));
}

TEST(zvMonitorStreamAnalyzerReport, RawDump)
{
    zvMonitorStreamAnalyzer a(1 << 16, 1, 0);
    StreamBuilder s;
    int block = 0;
    // The L entry holds the label of its first split as well, so it comes out as a TimerBegin for
    // L and a TimerSplit for First with the same times. The filler leaves no trace in the text.
    s.timer("TtA", 1, 2).list("LtL", "StFirst", 3, 4).timer("StB", 5, 6).timer("lt", 7, 8).filler(9);
    // The top bit of the size marks a free: 0x80000010 prints as Free with 0x10 = 16 bytes, while
    // a plain 8 prints as Alloc.
    s.multi("YtM", 10, 11, 12).value("MiCount", 3.0f).memory("mtMem", &block, 0x80000010u).memory("mtMem", &block, 8);
    // The entries from Nt to OtO add no line to the text; the walk goes on to the closing Et, and
    // the test looks for messages instead.
    s.command("Nt").command("Ft").command("PtG").command("pt").object("OtO", "Obj", 1, 2).timer("Et", 13, 14);
    zvMonitorStreamFrameInfo info;
    info.m_heading = "Head";
    ASSERT_TRUE(a.captureFrame(s.begin(), s.end(), info));
    zvTest::MessageCapture cap;
    const std::string text = rawData(a);
    char ptr[32];
    // The address differs between runs, so the expected pointer text is made here, with 16
    // upper-case hex digits.
    std::snprintf(ptr, sizeof(ptr), "0x%016llX", static_cast<unsigned long long>(zvUlong(&block)));
    const std::string expected = std::string("StatisticsDumpInfo(num_threads=1, num_spus=0, num_frames=1)\n"
                                             "FrameInfo(heading='Head', frame=0, thread_id=0, time_counter=0)\n"
                                             "TimerBegin('A',1,2)\n"
                                             "  TimerBegin('L', 3, 4)\n"
                                             "  TimerSplit('First', 3, 4)\n"
                                             "  TimerSplit('B', 5, 6)\n"
                                             "  TimerEnd('', 7, 8)\n"
                                             "    MultiTimerBegin('M')\n"
                                             "  MultiTimerEnd('',10,11,12)\n"
                                             "  AddValue(iCount,3.000000)\n"
                                             "  FreetMem(ptr=") +
                                 ptr + ", nbytes=16)\n  AlloctMem(ptr=" + ptr +
                                 ", nbytes=8)\n"
                                 "TimerEnd('',13,14)\n";
    EXPECT_EQ(expected, text);
    for (zvUint32 id : {0x79D692F3u, 0x7A28795Du, 0x43E6B574u, 0x4ECA986Cu})
        EXPECT_TRUE(cap.hasId(id)) << std::hex << id;

    // The stream stores the label's address and not its text, so the characters have to live until
    // the dump has read them.
    static const char kinky[] = "Qtx";
    StreamBuilder bad;
    bad.timer("TtA", 1, 2).command(kinky).timer("Et", 3, 4);
    // Without the reset the first frame would still be dumped, and its TimerEnd would break the
    // last check.
    a.resetCapture();
    ASSERT_TRUE(a.captureFrame(bad.begin(), bad.end(), info));
    cap.clear();
    const std::string badText = rawData(a);
    EXPECT_TRUE(cap.hasId(0x3D7745E3));
    EXPECT_EQ(std::string::npos, badText.find("TimerEnd"));
}

namespace
{
    /// The stream as a sender writes it: label identifiers, other byte order.
    std::vector<char> senderCopy(const StreamBuilder& s, const zvPointerMap<const char*, zvUint64>& idOf)
    {
        std::vector<char> bytes = s.m_bytes;
        // Reverses one 64-bit word in place, after replacing a label address by its identifier.
        // Values up to 255 are fillers and stay as numbers.
        auto swapWord = [&](size_t off, bool isLabel)
        {
            zvUint64 w;
            std::memcpy(&w, &bytes[off], 8);
            if (isLabel && w > 255)
                w = idOf.getWithDefault(reinterpret_cast<const char*>(zvUlong(w)), 0);
            w = __builtin_bswap64(w);
            std::memcpy(&bytes[off], &w, 8);
        };
        for (size_t off = 0; off < bytes.size();)
        {
            const char* label;
            std::memcpy(&label, &bytes[off], 8);
            // label is read before this call, because the word no longer holds an address
            // afterwards and the entry's kind is still needed below.
            swapWord(off, true);
            if (zvUlong(label) <= 255)
            {
                off += 8;
                continue;
            }
            const int size = zvMonitorStreamEntrySizes::getEntrySize(label[0]);
            // Counts the 32-bit words from offset 8: one for M, three for W, otherwise two if the
            // entry has at least 16 bytes. Each is reversed on its own, since one 64-bit swap
            // would also exchange neighbours.
            const int words = label[0] == 'M' ? 1 : (label[0] == 'W' ? 3 : (size >= 16 ? 2 : 0));
            for (int w = 0; w < words; ++w)
            {
                zvUint32 v;
                std::memcpy(&v, &bytes[off + 8 + 4 * w], 4);
                v = __builtin_bswap32(v);
                std::memcpy(&bytes[off + 8 + 4 * w], &v, 4);
            }
            // These entries carry a second label at offset 16, behind the two words at 8 and 12.
            if (label[0] == 'L' || label[0] == 'O')
                swapWord(off + 16, true);
            // The step comes from the size table, so the labels must be of kinds with a nonzero
            // size or the loop would not end.
            off += size_t(size);
        }
        return bytes;
    }
} // namespace

TEST(zvMonitorStreamAnalyzerReport, ResolvedSenderStreamGivesTheSameReport)
{
    std::mt19937 rng(77);
    StreamBuilder s;
    zvUint32 clock = 5;
    while (s.size() < 2000)
        zvMonitorTest::randomNestedFrame(s, rng, clock);

    zvMonitorStreamAnalyzer::StringSet strings;
    zvMonitorStreamAnalyzer::collectStrings(s.begin(), s.end(), strings);
    zvPointerMap<const char*, zvUint64> idOf;
    zvMonitorStreamAnalyzer::StringIdMap ids;
    // Identifiers start well above 255, so that none can be taken for a filler.
    zvUint64 next = 0x10000;
    for (auto it = strings.getIterator(); strings.isValid(it); it = strings.getNext(it), next += 0x40)
    {
        // The two maps are filled together as inverses: idOf makes the sender's copy, ids resolves
        // it.
        idOf.insert(strings.getKey(it), next);
        ids.insert(next, strings.getKey(it));
    }
    std::vector<char> received = senderCopy(s, idOf);
    ASSERT_TRUE(zvMonitorStreamAnalyzer::resolveStrings(received.data(), received.data() + received.size(), ids, true));

    auto report = [](const char* begin, const char* end)
    {
        zvMonitorStreamAnalyzer a(1 << 20, 1, 0);
        // EXPECT is needed here, since ASSERT returns without a value and this lambda returns a
        // string.
        EXPECT_TRUE(a.captureFrame(begin, end, zvMonitorStreamFrameInfo()));
        return statistics(a, zvMonitorStreamAnalyzer::REPORT_ALL) + rawData(a);
    };
    zvTest::MessageCapture cap;
    const std::string original = report(s.begin(), s.end());
    EXPECT_EQ(original, report(received.data(), received.data() + received.size()));
    // Guards against two reports that are equal only because neither holds a timer.
    EXPECT_NE(std::string::npos, original.find("TimerBegin('"));
}
