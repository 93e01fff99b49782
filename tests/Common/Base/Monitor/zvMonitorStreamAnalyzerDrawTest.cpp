/*
 * Checks the pictures drawn from captured timer streams, pixel by pixel. A scene captures streams
 * for each thread, builds one tree per stream and passes the trees to the drawing code, which
 * returns pixels, a height and the time range used. The tests cover bar geometry, colours, picking
 * a node from a pixel, refused input, time range handling, digits and the TGA output. Captures
 * must come before the trees are built, and the trees before drawing. Some state is global, such
 * as the heap and the frame time estimate, so tests that touch it set it themselves.
 */
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <Support/zvTestSupport.h>

#include "zvMonitorStreamTestStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using zvMonitorTest::StreamBuilder;
typedef zvMonitorStreamAnalyzer::Node Node;
typedef zvMonitorStreamAnalyzer::ThreadDrawInput DrawInput;

namespace
{
    /// Captures frames, builds the thread trees and frees them.
    struct Scene
    {
        zvMonitorStreamAnalyzer m_analyzer;
        zvArray<Node*> m_trees;

        explicit Scene(int numThreads) : m_analyzer(1 << 20, numThreads, 0) {}
        // Runs before the members are destroyed, so the trees go while the analyzer they were
        // built from still exists.
        ~Scene() { clearTrees(); }

        // A failed assertion leaves only this helper, not the calling test. The event labels and
        // times come from the builder.
        void capture(int thread, const StreamBuilder& s)
        {
            zvMonitorStreamFrameInfo info;
            info.m_threadId = thread;
            info.m_indexOfTimer1 = -1;
            ASSERT_TRUE(m_analyzer.captureFrame(s.begin(), s.end(), info));
        }
        // Frees earlier trees first, so it may be called again after further captures. The trees
        // are kept in stream order.
        void buildTrees()
        {
            clearTrees();
            for (int s = 0; s < m_analyzer.getNumStreams(); ++s)
                m_trees.pushBack(m_analyzer.buildThreadTree(s, false));
        }
        void clearTrees()
        {
            for (Node* t : m_trees)
                zvMonitorStreamAnalyzer::deleteNode(t);
            m_trees.clear();
        }

        struct Image
        {
            // Filled by the drawing code and owned by this object from then on. It stays null when
            // no image is made.
            zvUint32* m_pixels = ZV_NULL;
            int m_width = 0;
            int m_height = 0;
            float m_range = 0.0f;
            ~Image()
            {
                if (m_pixels)
                    zvMemoryRouter::getInstance().heap().freeBlock(m_pixels, m_width * m_height * 4);
            }
            // Row 0 is the bottom of the picture, as in the later checks, where the first thread's
            // bar has the higher row numbers.
            zvUint32 at(int x, int y) const { return m_pixels[y * m_width + x]; }
        };

        void draw(const DrawInput& input, Image& image)
        {
            // The width is not returned by the call, so it is taken from the input. Both at() and
            // the release depend on it.
            image.m_width = input.m_outputPixelWidth;
            zvMonitorStreamAnalyzer::drawThreads(m_trees, input, m_analyzer, image.m_pixels, image.m_height,
                                                 &image.m_range);
        }
    };

    // The first two letters of a label are the event kind, and the rest is the timer's name: "TtA"
    // opens timer A and "Et" closes it.
    StreamBuilder oneTimer(const char* label, zvUint32 start, zvUint32 end)
    {
        StreamBuilder s;
        s.timer(label, start).timer("Et", end);
        return s;
    }

    // With these sizes a frame takes 10 rows per thread plus a gap of 4. A range of 0 leaves the
    // choice of time range to the drawing code.
    DrawInput input(int width, float fixedRange = 0.0f)
    {
        DrawInput in;
        in.m_outputPixelWidth = width;
        in.m_heightPerThread = 8;
        in.m_gapBetweenThreads = 2;
        in.m_gapBetweenFrames = 4;
        in.m_fixedTimeRange = fixedRange;
        return in;
    }

    class MemoryWriter : public zvStreamWriter
    {
    public:
        // Tests keep the writer on the stack, so it must not be treated as an object that
        // reference counting may delete.
        MemoryWriter() { setNotOwned(); }
        bool isOk() const override { return true; }
        int write(const void* buf, int n) override
        {
            m_bytes.insert(m_bytes.end(), static_cast<const char*>(buf), static_cast<const char*>(buf) + n);
            return n;
        }
        std::vector<char> m_bytes;
    };

    /// Fails every request of at least a megabyte; the rest go to the heap.
    class BigBlockFailingAllocator : public zvMemoryAllocator
    {
    public:
        explicit BigBlockFailingAllocator(zvMemoryAllocator& inner) : m_inner(inner) {}
        // The limit is 1048576 bytes. Small requests still succeed, so only the pixel block of a
        // large image fails.
        void* allocateBlock(int size) override { return size >= (1 << 20) ? ZV_NULL : m_inner.allocateBlock(size); }
        void freeBlock(void* p, int size) override { m_inner.freeBlock(p, size); }
        void getStatistics(MemoryStatistics& stats) const override { m_inner.getStatistics(stats); }
        int getAllocatedSize(const void* p, int size) const override { return m_inner.getAllocatedSize(p, size); }

    private:
        zvMemoryAllocator& m_inner;
    };
} // namespace

TEST(zvMonitorStreamAnalyzerDraw, GeometryOfOneAndTwoFrames)
{
    Scene scene(2);
    // Thread 0 is busy for ticks 0 to 600 of each 1000 and thread 1 for 100 to 400. At 1000 ticks
    // over 100 columns, one column stands for 10 ticks.
    for (int f = 0; f < 8; ++f)
    {
        scene.capture(0, oneTimer("TtA", 1000 * f, 1000 * f + 600));
        scene.capture(1, oneTimer("TtB", 1000 * f + 100, 1000 * f + 400));
    }
    scene.buildTrees();
    {
        Scene::Image image;
        DrawInput in = input(100, 1000.0f);
        scene.draw(in, image);
        ASSERT_NE(nullptr, image.m_pixels);
        // Two threads of 8 + 2 rows and the frame gap of 4 give 24.
        EXPECT_EQ(24, image.m_height);
        // Thread 0's bar: rows 12..19 (below the 4-row frame gap); A covers 60 columns from column 0,
        // where the frame-time grid line takes columns 0 and 1.
        EXPECT_EQ(0xFF00FF00u, image.at(1, 0));
        EXPECT_EQ(0xFF7F7F7Fu, image.at(2, 19));
        EXPECT_EQ(0xFF7F7F7Fu, image.at(2, 12));
        EXPECT_EQ(0u, image.at(2, 11));
        EXPECT_EQ(0u, image.at(2, 20));
        // A ends at tick 600, which is column 60, so column 61 is already background.
        EXPECT_EQ(0u, image.at(61, 15));
        // Thread 1's bar: rows 2..9, B from column 10 to 40.
        EXPECT_EQ(0u, image.at(5, 5));
        EXPECT_EQ(0xFF7F7F7Fu, image.at(20, 5));
    }
    {
        Scene::Image image;
        DrawInput in = input(100, 1000.0f);
        // Five frames are asked for from frame 6 on, but only 6 and 7 exist. The count is cut to
        // two, hence the height of 2 * 24 = 48.
        in.m_frameStart = 6;
        in.m_numFrames = 5;
        scene.draw(in, image);
        ASSERT_NE(nullptr, image.m_pixels);
        EXPECT_EQ(48, image.m_height);
        // Frame 7 is the lower band; its number stands on row 10, the lowest row of the first
        // thread's slot (bar and gap). Fourth digit "7": top glyph row 00088888 -> columns 3..7.
        for (int c = 3; c < 8; ++c)
            EXPECT_EQ(0xFF000000u, image.at(21 + c, 10 + 6)) << c;
        // Digits are 7 columns wide, so the fourth starts at column 21. They are 7 rows high, and
        // offset 6 is the top row because rows count upwards.
        EXPECT_EQ(0u, image.at(21 + 2, 10 + 6));
        // First digit "0": top row 00000800 -> column 5 only.
        EXPECT_EQ(0xFF000000u, image.at(5, 16));
        EXPECT_EQ(0u, image.at(4, 16));
        // No bar pixel in the margin.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_TRUE(image.at(x, y) == 0 || image.at(x, y) == 0xFF000000u) << x << "," << y;
        // With several frames the timeline starts after the 32-column margin, and columns 32 and
        // 33 are left out because of the grid line. Row 24 + 15 lies in thread 0's bar of frame 6,
        // the upper band.
        EXPECT_EQ(0xFF7F7F7Fu, image.at(34, 24 + 15));
    }
}

TEST(zvMonitorStreamAnalyzerDraw, ColoursComeFromTheNearestNamedAncestor)
{
    Scene scene(1);
    StreamBuilder s;
    // Child runs inside Parent from 200 to 400, and Parent ends at 500. Acc is an accumulated
    // entry without a colour of its own in the table.
    s.timer("TtParent", 0).timer("TtChild", 200).timer("Et", 400).multi("YtAcc", 5, 0, 1).timer("Et", 500);
    s.timer("TtStray", 600).timer("Et", 900);
    scene.capture(0, s);
    scene.buildTrees();

    zvMonitorStreamColorTable* table = new zvMonitorStreamColorTable();
    // Only Parent has a colour, so Child has to borrow it, while Stray, with no named ancestor,
    // falls back to the default.
    table->addColor("Parent", 0xFF204080u);
    DrawInput in = input(100, 1000.0f);
    in.m_colorTable = table;
    in.m_warnAboutMissingTimers = true;

    zvTest::MessageCapture cap;
    Scene::Image image;
    scene.draw(in, image);
    ASSERT_NE(nullptr, image.m_pixels);
    const int row = 4 + 1;
    // Bars show the table colour at half brightness with full alpha, so 204080 becomes 102040.
    // Columns 10 and 30 stand for ticks 100 and 300, inside Parent and Child.
    EXPECT_EQ(0xFF102040u, image.at(10, row));
    EXPECT_EQ(0xFF102040u, image.at(30, row));
    EXPECT_EQ(0xFF7F7F7Fu, image.at(70, row));
    EXPECT_EQ(0u, image.at(95, row));
    EXPECT_EQ(1, cap.count("Unknown timer when drawing monitor output: Child"));
    EXPECT_EQ(1, cap.count("Unknown timer when drawing monitor output: Stray"));
    // Each unknown timer is reported once, however many pixels it covers, and Acc adds no message.
    EXPECT_EQ(2, cap.countId(0x94696EEE));
    table->removeReference();

    zvMonitorStreamColorTable defaults;
    defaults.setupDefaultColors();
    // The first pair of the default table must carry this name, so entries put in front of it
    // would break the match.
    EXPECT_STREQ(zvMonitorStreamAnalyzer::s_defaultNodeIdForFrameOverview,
                 defaults.m_colorPairs[0].m_colorName.cString());
    EXPECT_EQ(defaults.m_defaultColor, defaults.findColor("not a timer"));
    EXPECT_NE(defaults.m_defaultColor, defaults.findColor("GetNextJob"));
}

TEST(zvMonitorStreamAnalyzerDraw, PickingReturnsTheSampledNodeOfEveryBarPixel)
{
    Scene scene(2);
    std::mt19937 rng(5);
    for (int f = 0; f < 3; ++f)
        for (int t = 0; t < 2; ++t)
        {
            // One top-level timer: groups and accumulated timers carry no start time.
            StreamBuilder s;
            // Frames start 100000 ticks apart, and thread 1 starts 50 ticks after thread 0, so the
            // bars of one frame do not line up exactly.
            zvUint32 clock = 100000 * f + 50 * t;
            s.timer("TtFrame", clock);
            // Adds random timers until the stream reaches the wanted size, all of them inside the
            // timer opened above.
            while (s.size() < 600)
                zvMonitorTest::randomNestedFrame(s, rng, clock);
            s.timer("Et", clock += 3);
            scene.capture(t, s);
        }
    scene.buildTrees();

    // Every node name gets its own colour, so a pixel names its node.
    zvMonitorStreamColorTable* table = new zvMonitorStreamColorTable();
    const char* names[] = {"A", "B", "C", "Obj", "G", "self", "Frame"};
    // Gives red values from 0x20 to 0xE0 in steps of 0x20. They are even, so they remain distinct
    // after halving, from 0x10 to 0x70.
    for (int i = 0; i < 7; ++i)
        table->addColor(names[i], 0xFF000000u | zvUint32(0x20 + 0x20 * i) << 16);
    DrawInput in = input(400);
    in.m_numFrames = 3;
    in.m_colorTable = table;
    Scene::Image image;
    scene.draw(in, image);
    ASSERT_NE(nullptr, image.m_pixels);

    int checked = 0;
    for (int y = 0; y < image.m_height; ++y)
        for (int x = 0; x < image.m_width; ++x)
        {
            const zvUint32 pixel = image.at(x, y);
            // Asked for every pixel, even those skipped next, so that picking is also run on
            // margins, gaps and lines.
            Node* node = zvMonitorStreamAnalyzer::getNodeAtPixel(x, y, scene.m_trees, in, scene.m_analyzer);
            // These are background, digit and line pixels. The table's colours differ only in the
            // red byte, so none of these values can be a bar here.
            if (pixel == 0 || pixel == 0xFF000000u || pixel == 0xFF00FF00u || pixel == 0xFF0000FFu)
                continue;
            ASSERT_NE(nullptr, node) << x << "," << y;
            ASSERT_EQ(Node::NODE_TIMER, node->m_type);
            const Node* named = node;
            // Accumulated timers are drawn in their ancestor's colour, so the name to look up is
            // that of the nearest ordinary timer. The enclosing Frame timer ensures that the climb
            // ends.
            while (named->m_buildFlags & Node::BUILD_MULTI_TIMER)
                named = named->m_parent;
            const zvUint32 c = table->findColor(named->m_name);
            // Shifting moves each channel's lowest bit into its neighbour, and the mask removes
            // it. For 0xFF400000 the shift gives 0x7FA00000, the mask leaves 0x200000, and with
            // the alpha put back the pixel is 0xFF200000.
            ASSERT_EQ((c & 0xFF000000u) | ((c >> 1) & 0x7F7F7F), pixel) << x << "," << y << " " << named->m_name;
            ++checked;
        }
    // Guards against a picture so empty that the loop would skip everything and pass.
    EXPECT_GT(checked, 1000);
    // Column 5 is in the margin. The next two calls are one step past the top and the right edge,
    // where picking must return null.
    EXPECT_EQ(nullptr, zvMonitorStreamAnalyzer::getNodeAtPixel(5, 5, scene.m_trees, in, scene.m_analyzer));
    EXPECT_EQ(nullptr,
              zvMonitorStreamAnalyzer::getNodeAtPixel(40, image.m_height, scene.m_trees, in, scene.m_analyzer));
    EXPECT_EQ(nullptr, zvMonitorStreamAnalyzer::getNodeAtPixel(400, 3, scene.m_trees, in, scene.m_analyzer));
    table->removeReference();
}

TEST(zvMonitorStreamAnalyzerDraw, NoImageForUnusableInput)
{
    Scene scene(1);
    scene.capture(0, oneTimer("TtA", 0, 100));
    scene.capture(0, oneTimer("TtA", 200, 300));
    scene.buildTrees();

    struct Row
    {
        const char* m_what;
        DrawInput m_input;
    };
    std::vector<Row> rows;
    // A TGA header stores each side in 16 bits, so 65535 is the largest possible.
    rows.push_back({"wider than a TGA side", input(70000, 100.0f)});
    rows.push_back({"no timeline beside the margin", input(32, 100.0f)});
    // Two frames bring in the 32-column margin, which uses up the whole width.
    rows.back().m_input.m_numFrames = 2;
    rows.push_back({"taller than a TGA side", input(100, 100.0f)});
    rows.back().m_input.m_heightPerThread = 40000;
    // One frame of 40006 rows would still fit; two make 80012 and do not.
    rows.back().m_input.m_numFrames = 2;
    rows.push_back({"no frames from the start", input(100, 100.0f)});
    // Only frames 0 and 1 were captured, so frame 2 is the first start that is out of range.
    rows.back().m_input.m_frameStart = 2;
    rows.push_back({"negative start", input(100, 100.0f)});
    rows.back().m_input.m_frameStart = -1;
    rows.push_back({"zero frames", input(100, 100.0f)});
    rows.back().m_input.m_numFrames = 0;
    for (const Row& row : rows)
    {
        Scene::Image image;
        scene.draw(row.m_input, image);
        EXPECT_EQ(nullptr, image.m_pixels) << row.m_what;
        EXPECT_EQ(0, image.m_height) << row.m_what;
    }

    // Both frames exist but contain no timers, so there is no time to draw even though the input
    // is usable.
    Scene empty(1);
    empty.capture(0, StreamBuilder());
    empty.capture(0, StreamBuilder());
    empty.buildTrees();
    DrawInput in = input(100);
    in.m_numFrames = 2;
    Scene::Image image;
    empty.draw(in, image);
    EXPECT_EQ(nullptr, image.m_pixels);

    zvMemoryAllocator* heap = &zvMemoryRouter::getInstance().heap();
    BigBlockFailingAllocator failing(*heap);
    // The failing heap is in place for a single draw and is removed before anything is checked.
    // The image needs 60000 * 14 * 4 = 3360000 bytes, well over the limit.
    zvMemoryRouter::getInstance().setHeap(&failing);
    Scene::Image big;
    DrawInput wide = input(60000, 100.0f);
    scene.draw(wide, big);
    zvMemoryRouter::getInstance().setHeap(heap);
    EXPECT_EQ(nullptr, big.m_pixels);
}

TEST(zvMonitorStreamAnalyzerDraw, ShortFixedRangeAndWrappedCounter)
{
    {
        // The frame starts with thread 0; thread 1's first timer lies far past the short range,
        // so its empty samples fill the whole bar and must stop there.
        Scene scene(2);
        scene.capture(0, oneTimer("TtEarly", 0, 1));
        scene.capture(1, oneTimer("TtLate", 5000, 6000));
        scene.buildTrees();
        DrawInput in = input(64, 2.0f);
        Scene::Image image;
        scene.draw(in, image);
        ASSERT_NE(nullptr, image.m_pixels);
        // Row 5 belongs to thread 1. The loop starts at column 2 because the grid line takes the
        // first two.
        for (int x = 2; x < 64; ++x)
            EXPECT_EQ(0u, image.at(x, 5)) << x;
        EXPECT_EQ(nullptr, zvMonitorStreamAnalyzer::getNodeAtPixel(63, 5, scene.m_trees, in, scene.m_analyzer));
        // Early lasts one of the two ticks, so it covers the left half of thread 0's bar, and
        // column 5 must hit it.
        EXPECT_NE(nullptr, zvMonitorStreamAnalyzer::getNodeAtPixel(5, 15, scene.m_trees, in, scene.m_analyzer));
        EXPECT_FLOAT_EQ(2.0f, image.m_range);
    }
    {
        Scene scene(1);
        StreamBuilder s;
        // The counter passes zero between the two timers. Taken modulo 2 to the 32, After starts
        // 0x110 ticks after Before and ends at 0x200, just inside the range of 0x210.
        s.timer("TtBefore", 0xFFFFFF00u).timer("Et", 0xFFFFFFF0u).timer("TtAfter", 0x10).timer("Et", 0x100);
        scene.capture(0, s);
        scene.buildTrees();
        Scene::Image image;
        DrawInput in = input(100, 0x210);
        scene.draw(in, image);
        ASSERT_NE(nullptr, image.m_pixels);
        // Before: 0xF0 ticks from column 0, After from 0x110 on: one band without the wrap's jump.
        int covered = 0;
        for (int x = 0; x < 100; ++x)
            covered += image.at(x, 5) == 0xFF7F7F7Fu;
        // Both timers together cover about 90 of the 100 columns, less the grid line. A jump at
        // the wrap would leave far fewer.
        EXPECT_GT(covered, 80);
        EXPECT_EQ(0xFF7F7F7Fu, image.at(95, 5));
    }
}

TEST(zvMonitorStreamAnalyzerDraw, SingleFrameRangeCreepsTowardThePowerOfTwo)
{
    Scene scene(1);
    scene.capture(0, oneTimer("TtA", 0, 40000));
    scene.buildTrees();
    // The estimate is static and carries over from one drawing to the next, so it is set here to
    // make the result independent of earlier tests.
    zvMonitorStreamAnalyzer::s_frameTimeEstimate = 16666.6f;
    float previous = 16666.6f;
    for (int i = 0; i < 40; ++i)
    {
        Scene::Image image;
        scene.draw(input(100), image);
        ASSERT_NE(nullptr, image.m_pixels);
        // A step is 5 percent of the smaller of a quarter of the old range and the distance to
        // 64000. The first goes from 16666.6 by 0.05 * 4166.65 to about 16874.9. The distance
        // becomes the smaller one only above 51200.
        const float expected = previous + 0.05f * std::min(previous / 4.0f, 64000.0f - previous);
        EXPECT_FLOAT_EQ(expected, image.m_range) << i;
        previous = image.m_range;
    }
    EXPECT_LT(previous, 64000.0f);
    // Forty steps of 1.25 percent reach roughly 27400, so the range has clearly moved but is still
    // far from its goal.
    EXPECT_GT(previous, 25000.0f);

    Scene tiny(1);
    tiny.capture(0, oneTimer("TtA", 0, 10));
    tiny.buildTrees();
    zvMonitorStreamAnalyzer::s_frameTimeEstimate = 16666.6f;
    Scene::Image image;
    tiny.draw(input(100), image);
    // A frame of only 10 ticks must not shrink the range to its own length; it stays close to the
    // estimate.
    EXPECT_FLOAT_EQ(16666.0f, image.m_range);
}

TEST(zvMonitorStreamAnalyzerDraw, DigitsAndTgaFile)
{
    std::vector<zvUint32> pixels(40 * 7, 0);
    // Only the last four digits are drawn, so 12345 and 2345 must give the same pixels.
    zvMonitorStreamAnalyzer::drawNumber(pixels.data(), 12345, 40);
    std::vector<zvUint32> expected(40 * 7, 0);
    zvMonitorStreamAnalyzer::drawNumber(expected.data(), 2345, 40);
    EXPECT_EQ(expected, pixels);
    // "1" on top: 00008800 -> columns 4, 5 of the second digit.
    std::fill(pixels.begin(), pixels.end(), 0);
    // Drawn as 0100, which puts the "1" in the second digit, starting at column 7. Row 6 is the
    // top row of the glyph.
    zvMonitorStreamAnalyzer::drawNumber(pixels.data(), 100, 40);
    EXPECT_EQ(0xFF000000u, pixels[6 * 40 + 7 + 4]);
    EXPECT_EQ(0xFF000000u, pixels[6 * 40 + 7 + 5]);
    EXPECT_EQ(0u, pixels[6 * 40 + 7 + 3]);

    Scene scene(1);
    scene.capture(0, oneTimer("TtA", 0, 10));
    MemoryWriter writer;
    DrawInput in = input(300, 20.0f);
    // No trees are built in this test beforehand; the call needs only the captured streams.
    scene.m_analyzer.drawThreadsToTga(in, &writer);
    // An 18-byte header is followed by 300 * 14 pixels of 4 bytes, where 14 is one thread's 10
    // rows plus the frame gap.
    ASSERT_EQ(size_t(18 + 300 * 14 * 4), writer.m_bytes.size());
    const unsigned char* h = reinterpret_cast<const unsigned char*>(writer.m_bytes.data());
    // The sides are stored low byte first, so 300 becomes 44 and 1.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300 & 0xFF, 300 >> 8, 14, 0, 32, 0};
    EXPECT_EQ(0, std::memcmp(header, h, 18));
    // The buffer holds just 280 pixels, so the width must be refused before any pixel is read.
    EXPECT_EQ(ZV_FAILURE, zvMonitorStreamAnalyzer::writeTgaImage(pixels.data(), &writer, 70000, 1));
    EXPECT_EQ(ZV_FAILURE, zvMonitorStreamAnalyzer::writeTgaImage(ZV_NULL, &writer, 1, 1));
}

TEST(zvMonitorStreamAnalyzerDraw, UntimedStreamsAreRefused)
{
    zvMonitorStreamAnalyzer analyzer(1024, 1, 0);
    StreamBuilder s = oneTimer("TtA", 0, 10);
    zvMonitorStreamFrameInfo info;
    info.m_absoluteTimeCounter = zvMonitorStreamFrameInfo::ABSOLUTE_TIME_NOT_TIMED;
    // An untimed frame can still be captured; it is the drawing that refuses it.
    ASSERT_TRUE(analyzer.captureFrame(s.begin(), s.end(), info));
    MemoryWriter writer;
    zvTest::MessageCapture cap;
    analyzer.drawThreadsToTga(input(100, 20.0f), &writer);
    EXPECT_TRUE(cap.hasId(0x8F258165));
    // The refusal has to come before the header is written, so the output stays completely empty.
    EXPECT_TRUE(writer.m_bytes.empty());
}
