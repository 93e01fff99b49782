// Timeline image of the captured frames: one band per frame, one bar per
// stream, each column coloured after the innermost timer running then.

#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzer.h>

#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamAnalyzerUtil.h>
#include <Common/Base/Monitor/MonitorStreamAnalyzer/zvMonitorStreamColorTable.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/Writer/zvStreamWriter.h>

#include <cstring>

using namespace zvMonitorStreamAnalyzerUtil;

// Draws captured frames as one pixel buffer and maps a pixel of that image back to the node shown
// there. Both paths share the same steps: computeLayout fixes the geometry, computeFrameRanges
// finds each frame's start and the common time scale, and sampleFrame picks one node per column,
// so both need the same trees and input to agree. The trees are changed on the way: wrapped start
// times are shifted and each sampled frame's root gets a new start and duration. Single-frame
// timelines also share s_frameTimeEstimate, which drawing moves and picking just reads. Rows are
// stored bottom-up, so the first frame lies at the highest row indices.
typedef zvMonitorStreamAnalyzer::Node Node;
typedef zvMonitorStreamAnalyzer::ThreadDrawInput ThreadDrawInput;

namespace
{
    // Wide enough for a frame number: four digits at an advance of 7 with 8-column glyphs take 3 *
    // 7 + 8 = 29 columns.
    const int MARGIN_WITH_FRAME_NUMBERS = 32;
    // The image header stores width and height in 16 bits each.
    const int MAX_TGA_SIDE = 0xFFFF;
    const zvUint32 DEFAULT_BAR_COLOR = 0xFF7F7F7Fu;
    const zvUint32 MILLISECOND_GRID_COLOR = 0xFF0000FFu;
    const zvUint32 FRAME_GRID_COLOR = 0xFF00FF00u;
    const zvUint32 INK_COLOR = 0xFF000000u;

    // Each word is one glyph row, top row first, and each of its eight hex digits is one pixel,
    // leftmost in the highest bits. drawNumber inks a pixel wherever the digit is not zero.
    const zvUint32 s_digitFont[10][7] = {
        {0x00000800, 0x00008080, 0x00080008, 0x00080008, 0x00080008, 0x00008080, 0x00000800},
        {0x00008800, 0x00080800, 0x00000800, 0x00000800, 0x00000800, 0x00000800, 0x00088888},
        {0x00008880, 0x00080008, 0x00000008, 0x00000080, 0x00000800, 0x00008000, 0x00088888},
        {0x00088880, 0x00000008, 0x00000008, 0x00000888, 0x00000008, 0x00000008, 0x00088880},
        {0x00000080, 0x00000880, 0x00008080, 0x00008080, 0x00088888, 0x00000080, 0x00000080},
        {0x00008888, 0x00008000, 0x00008000, 0x00008880, 0x00000008, 0x00000008, 0x00008880},
        {0x00000880, 0x00008000, 0x00080000, 0x00080880, 0x00088008, 0x00080008, 0x00008880},
        {0x00088888, 0x00000008, 0x00000080, 0x00000800, 0x00008000, 0x00008000, 0x00008000},
        {0x00008880, 0x00080008, 0x00080008, 0x00008880, 0x00080008, 0x00080008, 0x00008880},
        {0x00008880, 0x00080008, 0x00080008, 0x00008888, 0x00000008, 0x00000080, 0x00088800},
    };

    const int GLYPH_ROWS = 7;
    const int GLYPH_COLUMNS = 8;
    // One less than GLYPH_COLUMNS, so neighbouring cells overlap by a column. That works because
    // drawNumber leaves pixels under zero digits untouched.
    const int GLYPH_ADVANCE = 7;
    const int NUMBER_DIGITS = 4;

    /// Geometry shared by drawing and picking.
    struct Layout
    {
        int m_numStreams = 0;
        int m_numFrames = 0;
        int m_margin = 0;
        int m_timelineWidth = 0;
        int m_threadStride = 0;
        int m_bandHeight = 0;
        int m_height = 0;
        /// False when no image can be made from the input.
        bool m_ok = false;
    };

    // Checks the input and turns it into pixel sizes; m_ok stays false on each early return. With
    // 2 streams, bars of 8, thread gaps of 2 and a frame gap of 4, the stride is 10 and a band is
    // 2 * 10 + 4 = 24 rows, so 3 frames need 72 rows.
    Layout computeLayout(const zvArray<Node*>& trees, const ThreadDrawInput& input)
    {
        Layout l;
        l.m_numStreams = trees.getSize();
        if (l.m_numStreams == 0 || !trees[0] || input.m_frameStart < 0)
        {
            return l;
        }
        // Stream 0 alone decides how many frames exist. A stream with fewer frames is still drawn,
        // since frameOf yields null for the ones it lacks.
        const int available = trees[0]->m_children.getSize() - input.m_frameStart;
        l.m_numFrames = zvMin2(input.m_numFrames, available);
        if (l.m_numFrames <= 0)
        {
            return l;
        }
        // A single frame gets no number, so the timeline may use the full width.
        l.m_margin = l.m_numFrames > 1 ? MARGIN_WITH_FRAME_NUMBERS : 0;
        l.m_timelineWidth = input.m_outputPixelWidth - l.m_margin;
        if (l.m_timelineWidth < 1 || input.m_outputPixelWidth > MAX_TGA_SIDE || input.m_heightPerThread < 0 ||
            input.m_gapBetweenThreads < 0 || input.m_gapBetweenFrames < 0)
        {
            return l;
        }
        // Worked out in 64 bits so that large inputs are rejected by the height test below instead
        // of overflowing an int first.
        const zvInt64 stride = zvInt64(input.m_heightPerThread) + input.m_gapBetweenThreads;
        const zvInt64 band = zvInt64(l.m_numStreams) * stride + input.m_gapBetweenFrames;
        const zvInt64 height = zvInt64(l.m_numFrames) * band;
        if (height < 1 || height > MAX_TGA_SIDE)
        {
            return l;
        }
        l.m_threadStride = int(stride);
        l.m_bandHeight = int(band);
        l.m_height = int(height);
        l.m_ok = true;
        return l;
    }

    // Picks the value slot and tick factor of the timer that holds absolute time. Any setting
    // other than ABSOLUTE_TIME_TIMER_0 selects timer 1, so drawThreads turns away untimed streams
    // before it relies on this.
    void timeSlotOf(const zvMonitorStreamFrameInfo& info, int& slot, float& factor)
    {
        const bool timer1 = info.m_absoluteTimeCounter != zvMonitorStreamFrameInfo::ABSOLUTE_TIME_TIMER_0;
        slot = timer1 ? info.m_indexOfTimer1 : info.m_indexOfTimer0;
        factor = timer1 ? info.m_timerFactor1 : info.m_timerFactor0;
    }

    ZV_FORCE_INLINE float slotValue(const Node* n, int slot)
    {
        return isSlot(slot) ? n->m_value[slot] : 0.0f;
    }
    ZV_FORCE_INLINE double endOf(const Node* n, int slot)
    {
        return n->m_absoluteStartTime + slotValue(n, slot);
    }

    Node* frameOf(const zvArray<Node*>& trees, int stream, int frame)
    {
        const Node* tree = trees[stream];
        return (tree && frame >= 0 && frame < tree->m_children.getSize()) ? tree->m_children[frame] : ZV_NULL;
    }

    // Walks the timers depth first, parent before children, carrying the latest start seen so far.
    // A start in the lower half that lies more than half a span behind that maximum means the
    // counter wrapped. Smaller steps back do not count as a wrap.
    void findLatestStartBeforeWrap(const Node* node, double half, double& maxStart, bool& wrapped)
    {
        for (const Node* child : node->m_children)
        {
            if (child->m_type == Node::NODE_VALUE)
            {
                continue;
            }
            const double start = child->m_absoluteStartTime;
            // With factor 1, half is about 2147483647. A start of 200 after one of 4294967000 is a
            // wrap, while 200 after 5000 is not.
            if (start < half && maxStart > start + half)
            {
                wrapped = true;
            }
            maxStart = zvMax2(maxStart, start);
            findLatestStartBeforeWrap(child, half, maxStart, wrapped);
        }
    }

    // Moves every timer that starts in the lower half up by one span, which puts the times after a
    // wrap behind those before it. The moved starts are then above half, so drawing or picking
    // again with the same tree does not shift them twice.
    void repairWrap(Node* node, double half, double span)
    {
        for (Node* child : node->m_children)
        {
            if (child->m_type == Node::NODE_VALUE)
            {
                continue;
            }
            if (child->m_absoluteStartTime < half)
            {
                child->m_absoluteStartTime += span;
            }
            repairWrap(child, half, span);
        }
    }

    /// Frame starts (one per drawn frame) and the time range across the
    /// timeline. Only drawing moves the shared single-frame estimate.
    float computeFrameRanges(const zvArray<Node*>& trees, const ThreadDrawInput& input,
                             zvMonitorStreamAnalyzer& analyzer, const Layout& l, zvArray<double>& frameStarts,
                             bool updateEstimate)
    {
        frameStarts.setSize(l.m_numFrames);
        double range = 0.0;
        for (int f = 0; f < l.m_numFrames; ++f)
        {
            // f counts drawn frames and indexes frameStarts; frame indexes the trees and the
            // captured infos.
            const int frame = input.m_frameStart + f;
            int slot = 0;
            float factor = 1.0f;
            if (analyzer.getNumStreams() > 0 && frame < analyzer.getNumFrames(0))
            {
                timeSlotOf(analyzer.getFrameInfo(0, frame), slot, factor);
            }

            // The longest time a 32-bit tick counter can hold, in report units: a factor of 0.01
            // gives 42949672.95.
            const double span = double(factor) * 4294967295.0;
            const double half = span / 2.0;
            bool wrapped = false;
            for (int s = 0; s < l.m_numStreams; ++s)
            {
                if (const Node* root = frameOf(trees, s, frame))
                {
                    // Restarted for each stream, because start times are compared only within one
                    // stream. The wrapped flag is shared, so one stream is enough to set it.
                    double maxStart = -3.40282e38;
                    findLatestStartBeforeWrap(root, half, maxStart, wrapped);
                }
            }
            if (wrapped)
            {
                // All streams are shifted together. A stream that began after the wrap shows no
                // jump of its own and would otherwise stay a whole span away from the others.
                for (int s = 0; s < l.m_numStreams; ++s)
                {
                    if (Node* root = frameOf(trees, s, frame))
                    {
                        repairWrap(root, half, span);
                    }
                }
            }

            // The earliest top-level timer of any stream becomes the frame's left edge, so the
            // bars of one frame share a time origin. This must follow the wrap repair, or a
            // wrapped start would be taken as the earliest.
            double start = 3.40282e38;
            for (int s = 0; s < l.m_numStreams; ++s)
            {
                if (const Node* root = frameOf(trees, s, frame))
                {
                    for (const Node* child : root->m_children)
                    {
                        if (child->m_type != Node::NODE_VALUE)
                        {
                            start = zvMin2(start, child->m_absoluteStartTime);
                        }
                    }
                }
            }
            for (int s = 0; s < l.m_numStreams; ++s)
            {
                if (const Node* root = frameOf(trees, s, frame))
                {
                    for (const Node* child : root->m_children)
                    {
                        if (child->m_type != Node::NODE_VALUE)
                        {
                            // The range grows to the longest span of all drawn frames, so every
                            // band has the same scale. It is taken before the time offset is added
                            // and does not depend on it.
                            range = zvMax2(range, double(slotValue(child, slot)) + child->m_absoluteStartTime - start);
                        }
                    }
                }
            }
            frameStarts[f] = start;
        }

        if (input.m_timeOffset > 0.0f)
        {
            for (double& start : frameStarts)
            {
                // A later start scrolls the view: with an offset of 5000, column 0 shows the
                // moment 5000 units after the frame's first timer.
                start += input.m_timeOffset;
            }
        }
        if (input.m_fixedTimeRange > 0.0f)
        {
            return input.m_fixedTimeRange;
        }
        if (l.m_numFrames == 1)
        {
            if (!updateEstimate)
            {
                // Picking must use the scale of the last drawn image. Moving the estimate here
                // would change the picture each time a pixel is queried.
                return zvMonitorStreamAnalyzer::s_frameTimeEstimate;
            }
            const double scaled = range * 0.001;
            // The cap keeps the conversion within 64 bits and lets the doubling below end before p
            // overflows.
            const zvInt64 n = scaled < 1e15 ? zvInt64(scaled) : zvInt64(1e15);
            zvInt64 p = 1;
            // Finds the smallest power of two above n. A range of 20000 gives n = 20 and p = 32,
            // hence a target of 32000.
            while (p <= n)
            {
                p *= 2;
            }
            const float target = float(p) * 1000.0f;
            const float w = zvMonitorStreamAnalyzer::s_frameTimeEstimate;
            // Moves 5% of the way to the target per drawing, and growth is limited to 5% of a
            // quarter of the current value. From 16666 towards 32000 the step is 0.05 * 4166.5,
            // about 208, so the scale changes gradually instead of jumping with each frame.
            float next = w + 0.05f * zvMin2(w / 4.0f, target - w);
            if (next < 16666.0f)
            {
                next = 16666.0f;
            }
            zvMonitorStreamAnalyzer::s_frameTimeEstimate = next;
            return next;
        }
        return float(range);
    }

    /// The innermost non-value node whose run contains time, starting from
    /// the previous sample's node while it still contains the time.
    Node* findNodeAtTime(Node* root, Node* previous, double time, int slot)
    {
        Node* current = root;
        // Neighbouring columns often fall into the same timer, so the search can go on below the
        // previous node instead of from the root. Both ends count as inside.
        if (previous && previous->m_absoluteStartTime <= time && time <= endOf(previous, slot))
        {
            current = previous;
        }
        ZV_ASSERT(0x43CEDD3E, current->m_absoluteStartTime <= time, "currentNode->m_absoluteStartTime <= sampleTime");
        for (;;)
        {
            const zvArray<Node*>& children = current->m_children;
            int lo = 0;
            int hi = children.getSize();
            // Narrows the children by start time, which relies on them being in time order. For
            // starts 0, 10, 20, 30 and time 25, lo moves to 2 and the scan below begins there.
            while (hi - lo > 2)
            {
                const int mid = (lo + hi) >> 1;
                // A value node has no usable start time to compare, so the narrowing ends here and
                // the linear scan covers what is left.
                if (children[mid]->m_type == Node::NODE_VALUE)
                {
                    break;
                }
                if (children[mid]->m_absoluteStartTime <= time)
                {
                    lo = mid;
                }
                else
                {
                    hi = mid;
                }
            }
            Node* next = ZV_NULL;
            for (int i = lo; i < children.getSize(); ++i)
            {
                Node* child = children[i];
                // The first timer that ends at or after the time decides. If it has not started
                // yet, the time lies in a gap between children and the current node is the answer.
                if (child->m_type != Node::NODE_VALUE && endOf(child, slot) >= time)
                {
                    if (time >= child->m_absoluteStartTime)
                    {
                        next = child;
                    }
                    break;
                }
            }
            if (!next)
            {
                return current;
            }
            current = next;
        }
    }

    /// One sample per column; samples are null where no timer runs.
    void sampleFrame(Node* root, double frameStart, double step, int numSamples, int slot, Node** samples)
    {
        // Filled up front because the paths below can stop early: a missing frame, a frame without
        // timers, or columns past the last timer's end stay null.
        for (int i = 0; i < numSamples; ++i)
        {
            samples[i] = ZV_NULL;
        }
        if (!root)
        {
            return;
        }
        Node* first = ZV_NULL;
        Node* last = ZV_NULL;
        for (Node* child : root->m_children)
        {
            if (child->m_type != Node::NODE_VALUE)
            {
                first = first ? first : child;
                last = child;
            }
        }
        if (!first)
        {
            return;
        }
        int i = 0;
        double sampleTime = 0.0;
        while (i < numSamples && sampleTime < first->m_absoluteStartTime - frameStart)
        {
            samples[i++] = ZV_NULL;
            // Multiplied afresh instead of summed, so rounding errors do not build up across the
            // columns.
            sampleTime = step * i;
        }
        const double lastEnd = endOf(last, slot);
        // Makes the frame's root span its top-level timers. findNodeAtTime asserts that its
        // starting node has begun by the sample time, and it returns this root for gaps between
        // those timers.
        root->m_absoluteStartTime = first->m_absoluteStartTime;
        if (isSlot(slot))
        {
            root->m_value[slot] = float(lastEnd - first->m_absoluteStartTime + 1.0);
        }
        Node* previous = ZV_NULL;
        while (i < numSamples && sampleTime < lastEnd - frameStart)
        {
            const double t = frameStart + sampleTime;
            // The loop above already skipped the time before the first timer, so t can fall short
            // of the root's start only through rounding. Null then avoids the assertion in
            // findNodeAtTime.
            previous = (t >= root->m_absoluteStartTime) ? findNodeAtTime(root, previous, t, slot) : ZV_NULL;
            samples[i++] = previous;
            sampleTime = step * i;
        }
    }

    // Uses the info of the stream's first frame for all its frames, and slot 0 if the stream has
    // none.
    int sampleSlotOf(zvMonitorStreamAnalyzer& analyzer, int stream)
    {
        int slot = 0;
        float factor = 1.0f;
        if (stream < analyzer.getNumStreams() && analyzer.getNumFrames(stream) > 0)
        {
            timeSlotOf(analyzer.getFrameInfo(stream, 0), slot, factor);
        }
        return slot;
    }

    void drawNumberClipped(zvUint32* pixels, int width, int height, int x, int y, int number)
    {
        // A number that would not fit whole is left out, since drawNumber itself checks no bounds.
        if (y < 0 || y + GLYPH_ROWS > height || x < 0 ||
            x + (NUMBER_DIGITS - 1) * GLYPH_ADVANCE + GLYPH_COLUMNS > width)
        {
            return;
        }
        zvMonitorStreamAnalyzer::drawNumber(pixels + zvLong(y) * width + x, number, width);
    }

    // Finds bar colours by timer name. The cache lives as long as this object, while the set of
    // names without a colour belongs to the caller and lasts for a whole drawing.
    class BarColors
    {
    public:
        BarColors(const zvMonitorStreamColorTable* table, zvStringMap<int>& missing)
            : m_table(table), m_missing(missing)
        {
        }

        zvUint32 colorOf(const Node* node)
        {
            // Climbs towards the root until a name has a colour, so a timer without one takes that
            // of its nearest coloured ancestor. Accumulated timers are passed over, as are names
            // already found missing, which saves searching the table again.
            for (const Node* n = node; n; n = n->m_parent)
            {
                if ((n->m_buildFlags & Node::BUILD_MULTI_TIMER) || m_missing.hasKey(n->m_name))
                {
                    continue;
                }
                zvUint64 cached;
                if (m_cache.get(n->m_name, &cached) == ZV_SUCCESS)
                {
                    return halve(zvUint32(cached));
                }
                const int index = m_table ? m_table->findColorIndex(n->m_name) : -1;
                if (index >= 0)
                {
                    const zvUint32 color = m_table->m_colorPairs[index].m_color;
                    m_cache.insert(n->m_name, color);
                    return halve(color);
                }
                // Only timers are recorded, which keeps group and value names out of the
                // missing-timer warnings.
                if (n->m_type == Node::NODE_TIMER)
                {
                    m_missing.insert(n->m_name, 1);
                }
            }
            return DEFAULT_BAR_COLOR;
        }

    private:
        // Halves red, green and blue at once and keeps alpha. The mask drops the bit each channel
        // would shift into its neighbour: 0xFFFF8040 becomes 0xFF7F4020.
        static zvUint32 halve(zvUint32 c) { return (c & 0xFF000000u) | ((c >> 1) & 0x007F7F7Fu); }

        const zvMonitorStreamColorTable* m_table;
        zvStringMap<int>& m_missing;
        zvStringMap<zvUint64> m_cache;
    };
} // namespace

// Draws the last four decimal digits with leading zeros: 42 appears as 0042, 12345 as 2345, and a
// negative number as 0000. pixels is the bottom-left corner, and the caller must make sure that 29
// columns and 7 rows fit.
void zvMonitorStreamAnalyzer::drawNumber(zvUint32* pixels, int number, int rowStride)
{
    const unsigned value = number < 0 ? 0u : unsigned(number);
    unsigned divisor = 1000;
    for (int d = 0; d < NUMBER_DIGITS; ++d, divisor /= 10)
    {
        const zvUint32* glyph = s_digitFont[(value / divisor) % 10];
        for (int r = 0; r < GLYPH_ROWS; ++r)
        {
            // Glyph rows are listed from the top while image rows run upwards, so the row order is
            // reversed.
            zvUint32* row = pixels + zvLong(GLYPH_ROWS - 1 - r) * rowStride + d * GLYPH_ADVANCE;
            for (int c = 0; c < GLYPH_COLUMNS; ++c)
            {
                if ((glyph[r] >> (28 - 4 * c)) & 0xF)
                {
                    row[c] = INK_COLOR;
                }
            }
        }
    }
}

void zvMonitorStreamAnalyzer::drawThreads(const zvArray<Node*>& threadTrees, const ThreadDrawInput& input,
                                          zvMonitorStreamAnalyzer& analyzer, zvUint32*& pixelsOut, int& heightOut,
                                          float* frameTimeRangeOut)
{
    // Set first, so that every early return reports no image.
    pixelsOut = ZV_NULL;
    heightOut = 0;
    const Layout l = computeLayout(threadTrees, input);
    if (!l.m_ok)
    {
        return;
    }
    for (int s = 0; s < analyzer.getNumStreams(); ++s)
    {
        if (analyzer.getNumFrames(s) > 0 &&
            analyzer.getFrameInfo(s, 0).m_absoluteTimeCounter == zvMonitorStreamFrameInfo::ABSOLUTE_TIME_NOT_TIMED)
        {
            ZV_ASSERT(0x8F258165, false, "You cannot draw statistics unless one of your timers is absolute time");
            return;
        }
    }

    zvArray<double> frameStarts;
    const float range = computeFrameRanges(threadTrees, input, analyzer, l, frameStarts, true);
    if (frameTimeRangeOut)
    {
        *frameTimeRangeOut = range;
    }
    if (!(range > 0.0f))
    {
        return;
    }

    const int width = input.m_outputPixelWidth;
    const int height = l.m_height;
    const int numBytes = width * height * int(sizeof(zvUint32));
    zvUint32* pixels = static_cast<zvUint32*>(zvMemoryRouter::getInstance().heap().allocateBlock(numBytes));
    if (!pixels)
    {
        return;
    }
    // Gaps, margins and columns without a timer are never painted by the bars and keep this zero.
    std::memset(pixels, 0, size_t(numBytes));

    zvStringMap<int> missing;
    zvArray<Node*> samples;
    samples.setSize(l.m_timelineWidth);
    const double step = double(range) / double(l.m_timelineWidth);

    // Works down from the top edge: the frame gap comes first, then for each stream its bar and
    // the gap below it.
    int currentY = height;
    for (int f = 0; f < l.m_numFrames; ++f)
    {
        const int frame = input.m_frameStart + f;
        currentY -= input.m_gapBetweenFrames;
        if (l.m_numFrames > 1)
        {
            drawNumberClipped(pixels, width, height, 0, currentY - l.m_threadStride, frame);
        }
        for (int s = 0; s < l.m_numStreams; ++s)
        {
            const int barTop = currentY;
            currentY -= input.m_heightPerThread;
            const int slot = sampleSlotOf(analyzer, s);
            sampleFrame(frameOf(threadTrees, s, frame), frameStarts[f], step, l.m_timelineWidth, slot, samples.begin());
            BarColors colors(input.m_colorTable, missing);
            for (int x = 0; x < l.m_timelineWidth; ++x)
            {
                const Node* node = samples[x];
                // A sample can also be the frame's root or a group, where no timer runs; those
                // columns stay empty.
                if (!node || node->m_type != Node::NODE_TIMER)
                {
                    continue;
                }
                const zvUint32 color = colors.colorOf(node);
                for (int y = currentY; y < barTop; ++y)
                {
                    pixels[zvLong(y) * width + l.m_margin + x] = color;
                }
            }
            currentY -= input.m_gapBetweenThreads;
        }
    }
    // The steps down add up to the height from computeLayout, so a mismatch means the two disagree
    // about the geometry.
    ZV_ASSERT(0xF0212343, currentY == 0, "currentY == 0");

    // u is the width in pixels of 1000 time units, and o shifts the grid left by the part of the
    // offset below 1000. On 640 pixels a range of 16666 gives u = 38.4, and an offset of 2500
    // gives o = 19.2.
    const double u = double(l.m_timelineWidth) * 1000.0 / double(range);
    const double o = double(int(input.m_timeOffset) % 1000) * 0.001 * u;
    // Ignores columns outside the image, which the offset and the second pixel of a frame line can
    // produce. Grid lines are painted after the bars and overwrite them.
    auto paintColumn = [&](double column, zvUint32 color)
    {
        if (column >= 0.0 && column < double(width))
        {
            const int x = int(column);
            for (int y = 0; y < height; ++y)
            {
                pixels[zvLong(y) * width + x] = color;
            }
        }
    };
    if (u > 5.0)
    {
        for (double column = l.m_margin - o; column < width; column += u)
        {
            paintColumn(column, MILLISECOND_GRID_COLOR);
        }
    }
    const double scaledFrame = double(l.m_timelineWidth) * 16666.0 / double(range);
    // Capped before the conversion because a tiny fixed range exceeds an int: 640 pixels at a
    // range of 0.001 give about 1.07e10.
    const int v = scaledFrame < 1e9 ? int(scaledFrame) : int(1e9);
    // Besides hiding the lines, a step of 0 would keep the loop below from ever ending.
    if (v > 0)
    {
        for (double column = l.m_margin - o; column < width; column += v)
        {
            paintColumn(column, FRAME_GRID_COLOR);
            paintColumn(column + 1, FRAME_GRID_COLOR);
        }
    }

    if (input.m_warnAboutMissingTimers)
    {
        for (zvStringMap<int>::Iterator it = missing.getIterator(); missing.isValid(it); it = missing.getNext(it))
        {
            ZV_WARN(0x94696EEE, "Unknown timer when drawing monitor output: " << missing.getKey(it));
        }
    }

    pixelsOut = pixels;
    heightOut = height;
}

// Repeats the sampling of drawThreads for one stream and returns the node under the pixel, or
// null. y is a row of the stored image, counted from the bottom. Unlike the drawing, it does not
// filter by type, so a group or the frame's root can be returned.
Node* zvMonitorStreamAnalyzer::getNodeAtPixel(int x, int y, const zvArray<Node*>& threadTrees,
                                              const ThreadDrawInput& input, zvMonitorStreamAnalyzer& analyzer)
{
    const Layout l = computeLayout(threadTrees, input);
    if (!l.m_ok || x < l.m_margin || x >= input.m_outputPixelWidth || y < 0 || y >= l.m_height)
    {
        return ZV_NULL;
    }
    // Distance from the top row, because the first frame is at the top. With bands of 24 rows and
    // one frame, y = 10 gives h = 13 and, after a frame gap of 4, row 9 of the band.
    const int h = l.m_height - y - 1;
    const int frame = input.m_frameStart + h / l.m_bandHeight;
    // Each band starts with its frame gap; no bar lies there.
    const int inBand = h % l.m_bandHeight - input.m_gapBetweenFrames;
    if (inBand < 0 || l.m_threadStride <= 0)
    {
        return ZV_NULL;
    }
    // The gap below a bar counts as part of that bar's stream: with a stride of 10, rows 0 to 9
    // all give stream 0.
    const int stream = inBand / l.m_threadStride;
    if (stream >= l.m_numStreams)
    {
        return ZV_NULL;
    }

    zvArray<double> frameStarts;
    const float range = computeFrameRanges(threadTrees, input, analyzer, l, frameStarts, false);
    if (!(range > 0.0f))
    {
        return ZV_NULL;
    }
    const int column = x - l.m_margin;
    zvArray<Node*> samples;
    // Sampling from column 0 up to this one follows the same chain of previous nodes as the
    // drawing, so the last entry matches what was drawn.
    samples.setSize(column + 1);
    sampleFrame(frameOf(threadTrees, stream, frame), frameStarts[frame - input.m_frameStart],
                double(range) / double(l.m_timelineWidth), column + 1, sampleSlotOf(analyzer, stream), samples.begin());
    return samples[column];
}

zvResult zvMonitorStreamAnalyzer::writeTgaImage(const zvUint32* pixels, zvStreamWriter* writer, int width, int height)
{
    if (!pixels || !writer || width < 1 || height < 1 || width > MAX_TGA_SIDE || height > MAX_TGA_SIDE)
    {
        return ZV_FAILURE;
    }
    unsigned char header[18] = {};
    // Uncompressed true colour. The descriptor in the last byte stays 0, which places the origin
    // at the bottom left, so rows can be written in storage order without flipping.
    header[2] = 2;
    // Sizes are stored low byte first: 640 becomes 0x80, 0x02.
    header[12] = zvUint8(width & 0xFF);
    header[13] = zvUint8(width >> 8);
    header[14] = zvUint8(height & 0xFF);
    header[15] = zvUint8(height >> 8);
    header[16] = 32;
    // A short write ends the output with ZV_FAILURE, and whatever was already written stays in the
    // stream.
    if (writer->write(header, sizeof(header)) != int(sizeof(header)))
    {
        return ZV_FAILURE;
    }
    const char* bytes = reinterpret_cast<const char*>(pixels);
    const int rowBytes = width * int(sizeof(zvUint32));
    for (int y = 0; y < height; ++y)
    {
        if (writer->write(bytes + zvLong(y) * rowBytes, rowBytes) != rowBytes)
        {
            return ZV_FAILURE;
        }
    }
    return ZV_SUCCESS;
}

void zvMonitorStreamAnalyzer::drawTreesToTga(const zvArray<Node*>& threadTrees, const ThreadDrawInput& input,
                                             zvMonitorStreamAnalyzer& analyzer, zvStreamWriter* writer,
                                             float* frameTimeRangeOut)
{
    zvUint32* pixels;
    int height;
    drawThreads(threadTrees, input, analyzer, pixels, height, frameTimeRangeOut);
    if (pixels)
    {
        writeTgaImage(pixels, writer, input.m_outputPixelWidth, height);
        // The heap takes the block size back, so this must match the width * height * 4 bytes that
        // drawThreads allocated.
        zvMemoryRouter::getInstance().heap().freeBlock(pixels,
                                                       input.m_outputPixelWidth * height * int(sizeof(zvUint32)));
    }
}

void zvMonitorStreamAnalyzer::drawThreadsToTga(const ThreadDrawInput& input, zvStreamWriter* writer)
{
    checkFrameCounts();
    zvArray<Node*> trees;
    for (int s = 0; s < m_frameInfos.getSize(); ++s)
    {
        // Built without node reuse: a node holds a single start time, so each run of a timer needs
        // its own node to have a place on the timeline.
        trees.pushBack(buildThreadTree(s, false));
    }
    drawTreesToTga(trees, input, *this, writer);
    for (Node* tree : trees)
    {
        deleteNode(tree);
    }
}
