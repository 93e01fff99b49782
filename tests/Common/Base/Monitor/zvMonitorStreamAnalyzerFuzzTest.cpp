/*
 * Feeds the stream analyzer random bytes for a limited time and passes if nothing crashes and the
 * few asserts hold. One generator makes streams with real label pointers, which go through tree
 * building, timer totals, string collection and a full capture and report. The other makes streams
 * with numeric identifiers, which go to resolveStrings first and are walked only if that succeeds.
 * Both tests seed their generator with a constant, so the sequence of streams repeats from run to
 * run, while the number of rounds depends on the machine's speed.
 */
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Monitor/zvMonitorStreamEntrySizes.h>
#include <Common/Base/System/Io/OStream/zvOStream.h>

#include <Support/zvTestSupport.h>

#include "zvMonitorStreamTestStreams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

using zvMonitorTest::StreamBuilder;
typedef zvMonitorStreamAnalyzer::Node Node;

namespace
{
    const char* const s_labels[] = {"TtA", "TtB", "RtA", "EtA", "Et", "LtL", "StA", "StB", "lt", "YtA", "Wt", "MiV",
                                    "MfW", "OtO", "PtG", "pt",  "Nt", "mtM", "Ft",  "Qt",  "T",  "",    "/",  "Tt/A"};
    const int s_numLabels = int(sizeof(s_labels) / sizeof(s_labels[0]));

    /// Random entries of every kind with random tick words, fillers and a
    /// possibly cut last entry. Second pointers of L and O entries are labels,
    /// fillers or null.
    StreamBuilder randomEntries(std::mt19937& rng)
    {
        StreamBuilder s;
        const int n = int(rng() % 64);
        for (int i = 0; i < n; ++i)
        {
            if (rng() % 8 == 0)
            {
                s.filler(rng() % 256);
                continue;
            }
            const char* label = s_labels[rng() % s_numLabels];
            int size = zvMonitorStreamEntrySizes::getEntrySize(label[0]);
            // A first letter without a known size still gets 8 bytes, since the label pointer
            // copied in below needs that much room.
            size = size ? size : 8;
            std::vector<char> e(static_cast<size_t>(size));
            for (char& c : e)
                c = char(rng());
            std::memcpy(e.data(), &label, 8);
            if (size == 24)
            {
                // The walk may follow this pointer, so the random bytes are replaced by a small
                // filler number or a real label.
                const char* second = (rng() % 4 == 0) ? reinterpret_cast<const char*>(zvUlong(rng() % 256))
                                                      : s_labels[rng() % s_numLabels];
                std::memcpy(e.data() + 16, &second, 8);
            }
            s.raw(e.data(), e.size());
        }
        // The cut takes 1 to 8 bytes: a 24-byte stream keeps 16 to 23. The last modulo keeps the
        // cut from exceeding the stream's length, so the size can't wrap below zero.
        if (s.size() > 0 && rng() % 3 == 0)
            s.m_bytes.resize(s.m_bytes.size() - 1 - rng() % 8 % s.m_bytes.size());
        return s;
    }

    /// A sender's stream: identifiers (some unknown) in place of labels.
    std::vector<char> randomIdStream(std::mt19937& rng)
    {
        std::vector<char> bytes;
        const int n = int(rng() % 48);
        for (int i = 0; i < n; ++i)
        {
            // Known identifiers are 1000 to 1023, one for each of the 24 labels; the + 2 lets 1024
            // and 1025 through as unknown ones.
            zvUint64 id = (rng() % 10 == 0) ? zvUint64(rng()) : 1000 + rng() % (s_numLabels + 2);
            if (rng() % 8 == 0)
                id = rng() % 256;
            // The size is drawn without regard to the identifier, so an entry may be longer or
            // shorter than its label's kind calls for.
            const int size = 8 * int(1 + rng() % 3);
            std::vector<char> e(static_cast<size_t>(size));
            for (char& c : e)
                c = char(rng());
            std::memcpy(e.data(), &id, 8);
            if (size == 24 && rng() % 2)
            {
                const zvUint64 second = 1000 + rng() % (s_numLabels + 2);
                std::memcpy(e.data() + 16, &second, 8);
            }
            bytes.insert(bytes.end(), e.begin(), e.end());
        }
        if (!bytes.empty() && rng() % 3 == 0)
            bytes.resize(bytes.size() - 1 - rng() % 8 % bytes.size());
        return bytes;
    }

    // Stops after 20000 rounds or 800 ms, whichever comes first. A failed ASSERT in the body ends
    // only that round, as it returns from the lambda and not from the test.
    template <typename F> void forAboutASecond(F body)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < until; ++i)
            body(i);
    }
} // namespace

TEST(zvMonitorStreamAnalyzerFuzz, WalksSurviveRandomEntries)
{
    std::mt19937 rng(0x5EED);
    std::vector<char> text(1 << 20);
    forAboutASecond(
        [&](int)
        {
            zvTest::MessageCapture cap;
            const StreamBuilder s = randomEntries(rng);
            zvMonitorStreamFrameInfo info;
            // Draws -1 to 12, which covers an absent timer as well as slot 12, one past the last
            // index.
            info.m_indexOfTimer0 = int(rng() % 14) - 1;
            info.m_indexOfTimer1 = int(rng() % 14) - 1;

            Node* root = zvMonitorStreamAnalyzer::buildFrameTree(s.begin(), s.end(), info, "root", rng() % 2);
            ASSERT_NE(nullptr, root);
            zvMonitorStreamAnalyzer::deleteNode(root);

            const char* names[] = {"A", "L", "V", "O", ""};
            float totals[5];
            zvMonitorStreamAnalyzer::extractTimerTotals(s.begin(), s.end(), info, names, 5, totals);

            zvMonitorStreamAnalyzer::StringSet strings;
            zvMonitorStreamAnalyzer::collectStrings(s.begin(), s.end(), strings);

            zvMonitorStreamAnalyzer analyzer(4096, 1, 0);
            ASSERT_TRUE(analyzer.captureFrame(s.begin(), s.end(), info));
            zvOstream os(text.data(), int(text.size()), true);
            analyzer.writeRawData(os);
            analyzer.writeStatistics(os, zvMonitorStreamAnalyzer::REPORT_ALL);
        });
}

TEST(zvMonitorStreamAnalyzerFuzz, ResolveSurvivesRandomIdentifiers)
{
    std::mt19937 rng(0xBEEF);
    zvMonitorStreamAnalyzer::StringIdMap ids;
    for (int i = 0; i < s_numLabels; ++i)
        ids.insert(zvUint64(1000 + i), s_labels[i]);
    forAboutASecond(
        [&](int)
        {
            zvTest::MessageCapture cap;
            std::vector<char> bytes = randomIdStream(rng);
            const bool swap = rng() % 2;
            const bool resolved =
                zvMonitorStreamAnalyzer::resolveStrings(bytes.data(), bytes.data() + bytes.size(), ids, swap);
            // A refused stream may still hold numbers where the walk expects label pointers, so it
            // is not walked.
            if (resolved)
            {
                // A resolved stream is safe to walk.
                Node* root = zvMonitorStreamAnalyzer::buildFrameTree(bytes.data(), bytes.data() + bytes.size(),
                                                                     zvMonitorStreamFrameInfo(), "root", false);
                zvMonitorStreamAnalyzer::deleteNode(root);
            }
        });
}
