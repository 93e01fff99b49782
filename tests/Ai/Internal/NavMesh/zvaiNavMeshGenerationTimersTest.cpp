/*
 * Checks the monitor stream entries written by the generation timer sets and the way runs are
 * added to a timer. The GenerationTimers fixture points the calling thread's stream at a buffer of
 * its own. A test gives timers known numbers through ran(), writes the set, and compares what
 * entries() reads from the buffer with the expected entries or labels. Moving m_end back to
 * m_start empties the stream between two writes. The last two tests need no stream and work on
 * ticks and scopes directly.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    typedef zvMonitorStream::MultiTimerCommand Timer;

    /// One entry read back: a begin label, or "Wt" with the timer's words.
    struct Entry
    {
        std::string m_label;
        zvUint32 m_time0 = 0;
        zvUint32 m_time1 = 0;
        zvUint32 m_count = 0;

        // Compares all four fields, so a timer entry must also have a second time of 0.
        bool operator==(const Entry&) const = default;
    };

    Entry begin(const char* label)
    {
        return {label};
    }
    Entry end(zvUint32 time0, zvUint32 count)
    {
        return {"Wt", time0, 0, count};
    }

    Timer ran(zvUint32 time0, zvUint32 count)
    {
        // Starts from zeros, so the words not set here, m_time1 among them, match what end()
        // expects.
        Timer t = {};
        t.m_timerCommand.m_time0 = time0;
        t.m_callCount = count;
        return t;
    }

    /// The calling thread's stream over a buffer of the test's own; the
    /// stream's previous state is put back afterwards.
    class GenerationTimers : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The thread may have no stream yet. One created here is also taken down by TearDown,
            // while an existing one is only restored.
            m_created = zvMonitorStream::getInstance() == ZV_NULL;
            if (m_created)
            {
                zvMonitorStream::init();
            }
            m_stream = zvMonitorStream::getInstance();
            ASSERT_NE(m_stream, nullptr);
            // Copied before the buffer is exchanged, so the copy still describes the stream's
            // earlier buffer and positions.
            m_saved.emplace(*m_stream);
            // The pattern marks bytes that nothing has written, which lets tests tell untouched
            // memory from stored zeros.
            std::memset(m_buffer, 0xAB, sizeof(m_buffer));
            m_stream->setStaticBuffer(m_buffer, sizeof(m_buffer), false);
        }

        void TearDown() override
        {
            // Detaches the test's buffer first, then assigns the saved state back, so the stream
            // no longer points into this fixture once it is gone.
            m_stream->setStaticBuffer(ZV_NULL, 0, false);
            *m_stream = *m_saved;
            if (m_created)
            {
                zvMonitorStream::quit();
            }
        }

        // Walks the buffer from m_start to m_end. Each entry begins with a pointer to its label,
        // and the label's first letter gives the entry's size: 'W' means a whole Timer, anything
        // else a single Command. A wrong step would make the next label pointer garbage.
        std::vector<Entry> entries() const
        {
            std::vector<Entry> out;
            for (const char* p = m_stream->m_start; p < m_stream->m_end;)
            {
                const char* label;
                // The buffer holds raw bytes, so the pointer is copied out instead of being read
                // through a cast.
                std::memcpy(&label, p, sizeof(label));
                if (label[0] == 'W')
                {
                    Timer w;
                    std::memcpy(&w, p, sizeof(w));
                    out.push_back({label, w.m_timerCommand.m_time0, w.m_timerCommand.m_time1, w.m_callCount});
                    p += sizeof(Timer);
                }
                else
                {
                    out.push_back({label});
                    p += sizeof(zvMonitorStream::Command);
                }
            }
            return out;
        }

        zvMonitorStream& stream() { return *m_stream; }

        alignas(16) char m_buffer[2048];
        zvMonitorStream* m_stream = ZV_NULL;
        std::optional<zvMonitorStream> m_saved;
        bool m_created = false;
    };
} // namespace

TEST_F(GenerationTimers, PerFaceSetThatNeverRanWritesItsThreeNodesWithZeros)
{
    zvaiCsgTimers timers;
    // These runs are set so that the zeros expected below have to come from clear().
    timers.m_timer_csg = ran(7, 1);
    timers.m_nearbyGeomTimers.m_timer_triAabb = ran(3, 2);
    timers.clear();
    // Without an argument the set goes to the calling thread's stream, which is the one the
    // fixture prepared.
    timers.writeToMonitorStream();
    // The root Ytcsg is missing because it has no runs, and so are the unrun children. The three
    // stage nodes appear even with a count of 0.
    const std::vector<Entry> expected = {begin("YtgetNearbyCuttingGeometry"),
                                         end(0, 0),
                                         begin("YtaddInRegion"),
                                         end(0, 0),
                                         begin("Yttriangulate"),
                                         end(0, 0)};
    EXPECT_EQ(expected, entries());
    // The W entry's padding is stored as zeros.
    EXPECT_EQ(0, m_buffer[sizeof(zvMonitorStream::Command) + sizeof(Timer) - 1]);
}

TEST_F(GenerationTimers, PerFaceSetNestsEachStageUnderItsParent)
{
    zvaiCsgTimers timers;
    timers.m_timer_csg = ran(100, 1);
    timers.m_timer_isWalkable = ran(1, 4);
    timers.m_timer_getNearbyCuttingGeometry = ran(20, 4);
    timers.m_nearbyGeomTimers.m_timer_treeQuery = ran(2, 4);
    timers.m_nearbyGeomTimers.m_timer_convertGeom = ran(3, 4);
    // Its parent YtaddInRegion has no run of its own, yet it must still enclose this child and end
    // with zeros. The same holds for Yttriangulate below.
    timers.m_extractCarversTimer.m_timer_concat = ran(5, 6);
    timers.m_timer_subtract = ran(8, 4);
    timers.m_triangulationTimers.m_timer_raycastAgainstCuttingGeom = ran(9, 3);
    timers.writeToMonitorStream(stream());
    // A parent's timer entry follows its children: YttreeQuery and YtconvertGeom both lie between
    // the begin of YtgetNearbyCuttingGeometry and its end(20, 4).
    const std::vector<Entry> expected = {begin("Ytcsg"),
                                         begin("YtisWalkable"),
                                         end(1, 4),
                                         begin("YtgetNearbyCuttingGeometry"),
                                         begin("YttreeQuery"),
                                         end(2, 4),
                                         begin("YtconvertGeom"),
                                         end(3, 4),
                                         end(20, 4),
                                         begin("YtaddInRegion"),
                                         begin("Ytconcat"),
                                         end(5, 6),
                                         end(0, 0),
                                         begin("Ytsubtract"),
                                         end(8, 4),
                                         begin("Yttriangulate"),
                                         begin("YtraycastAgainstCuttingGeom"),
                                         end(9, 3),
                                         end(0, 0),
                                         end(100, 1)};
    EXPECT_EQ(expected, entries());
}

TEST_F(GenerationTimers, RemovalRootIsWrittenOnlyWhenItRan)
{
    zvaiRemoveUnreachableTimers timers;
    // The root stays at a count of 0 in this first write, so its two children stand at the top
    // level without a parent.
    timers.m_timer_rayCast = ran(4, 2);
    timers.m_timer_removeTriangles = ran(1, 1);
    timers.writeToMonitorStream(stream());
    EXPECT_EQ((std::vector<Entry>{begin("YtrayCast"), end(4, 2), begin("YtremoveTriangles"), end(1, 1)}), entries());

    stream().m_end = stream().m_start;
    // With one run the root is written, and it encloses the same two children as before.
    timers.m_timer_RemoveUnreachable = ran(9, 1);
    timers.writeToMonitorStream(stream());
    EXPECT_EQ((std::vector<Entry>{begin("YtRemoveUnreachable"), begin("YtrayCast"), end(4, 2),
                                  begin("YtremoveTriangles"), end(1, 1), end(9, 1)}),
              entries());
}

TEST_F(GenerationTimers, EdgeConnectionParentIsTheExactMatchingOnlyWhenItRan)
{
    zvaiConnectEdgesTimers timers;
    // Even when nothing ran, the YtfindConnectable node is written with zeros.
    timers.writeToMonitorStream(stream());
    EXPECT_EQ((std::vector<Entry>{begin("YtfindConnectable"), end(0, 0)}), entries());

    stream().m_end = stream().m_start;
    // Both possible parents have run, but only YtfindExact is written, so the time of 30 given
    // here must not appear.
    timers.m_timer_findConnectable = ran(30, 5);
    timers.m_timer_calcConnectivity = ran(6, 1);
    timers.m_timer_findExact = ran(40, 2);
    timers.writeToMonitorStream(stream());
    EXPECT_EQ((std::vector<Entry>{begin("YtfindExact"), begin("YtcalcConnectivity"), end(6, 1), end(40, 2)}),
              entries());
}

TEST_F(GenerationTimers, SimplificationWritesItsLabelledMembersInOrder)
{
    zvaiSimplificationTimers timers;
    // Treats the whole set as an array of Timers to give each one a run, with its index as the
    // time. This holds only while the set and its nested sets consist of nothing but Timers.
    Timer* all = reinterpret_cast<Timer*>(&timers);
    for (int i = 0; i < int(sizeof(timers) / sizeof(Timer)); i++)
    {
        all[i] = ran(zvUint32(i), 1);
    }
    // Nodes that did not run leave their children at their own level.
    timers.m_timer_partition = Timer();
    // YtsimplifySegments, the node above this one, still has its run, so its other children stay
    // enclosed.
    timers.m_simplifySegmentsTimers.m_timer_simplifyConvex = Timer();
    timers.writeToMonitorStream(stream());
    std::vector<std::string> labels;
    for (const Entry& e : entries())
    {
        // Only the order of the begin labels matters here, so the timer entries are left out.
        if (e.m_label != "Wt")
        {
            labels.push_back(e.m_label);
        }
    }
    // Neither Ytpartition nor YtsimplifyConvex is listed, while labels such as
    // YtintersectPartition and YtsignedPartitionAreas remain.
    const std::vector<std::string> expected = {"YtmergeShared",
                                               "YtedgeFilter",
                                               "Ytreset",
                                               "YtcanInclude",
                                               "Ytinclude",
                                               "Yttrace",
                                               "YtsimplifySegments",
                                               "YtgatherSegments",
                                               "YtbuildTree",
                                               "YtconvertToObb",
                                               "Ytsetup",
                                               "YttriKeys",
                                               "Ytsort",
                                               "YtsortColinear",
                                               "YtheightError",
                                               "YtintersectPartition",
                                               "YtsignedPartitionAreas",
                                               "YtcorridorImpassable",
                                               "YtsimplifyConcave",
                                               "YtaddVertices",
                                               "Yttriangulate",
                                               "YthertelMehlhorn"};
    EXPECT_EQ(expected, labels);
}

TEST_F(GenerationTimers, EachEntryNeedsRoomOfItsOwn)
{
    zvaiConnectEdgesTimers timers;
    timers.m_timer_findExact = ran(1, 1);
    // A child that ran, so a full write would take four entries: two begin labels and two timers.
    timers.m_timer_setup = ran(2, 1);

    // At the limit: nothing is written and the buffer is left alone.
    stream().m_end = stream().m_capacityMinus16;
    timers.writeToMonitorStream(stream());
    EXPECT_EQ(stream().m_capacityMinus16, stream().m_end);
    for (const char* p = stream().m_end; p < stream().m_capacity; p++)
    {
        ASSERT_EQ(char(0xAB), *p);
    }

    // One begin entry short of the limit: only that entry fits.
    stream().m_end = stream().m_capacityMinus16 - sizeof(zvMonitorStream::Command);
    char* const at = stream().m_end;
    // The begin of YtfindExact brings m_end to the limit, so the child's entries and the closing
    // timer are dropped. A full stream can therefore end with a node still open.
    timers.writeToMonitorStream(stream());
    EXPECT_EQ(at + sizeof(zvMonitorStream::Command), stream().m_end);
    const char* label;
    std::memcpy(&label, at, sizeof(label));
    EXPECT_STREQ("YtfindExact", label);

    // A thread without a buffer drops everything.
    stream().setStaticBuffer(ZV_NULL, 0, false);
    zvaiCsgTimers().writeToMonitorStream();
    EXPECT_EQ(stream().m_start, stream().m_end);
}

TEST(zvaiGenerationTimer, SumsOfLongRunsDoNotWrap)
{
    // A hundred runs of half a second on a nanosecond counter, the first
    // starting just before the microsecond count's own wrap: 50 s in all,
    // far past the 4.3 s that 32-bit nanosecond sums hold.
    const zvUint64 ns = 1000000000u;
    // In microseconds the first run starts at 4294717296, which is 250000 before 2^32, and ends at
    // 250000 after the wrap. The unsigned 32-bit difference is still 500000.
    zvUint64 at = (zvUint64(1) << 32) * 1000u - 250000000u;
    Timer t = {};
    for (int i = 0; i < 100; i++)
    {
        zvaiGenerationTimer::addRun(t, zvaiGenerationTimer::ticksFromCounter(at, ns),
                                    zvaiGenerationTimer::ticksFromCounter(at + ns / 2, ns));
        // The counter moves on a full second per round while each run covers half of it, so the
        // pauses must not be added: 100 times 500000 makes 50000000.
        at += ns;
    }
    EXPECT_EQ(50000000u, t.m_timerCommand.m_time0);
    EXPECT_EQ(100u, t.m_callCount);
    EXPECT_EQ(0u, t.m_timerCommand.m_time1);
    // Counters slower than a microsecond count their own units.
    EXPECT_EQ(12345u, zvaiGenerationTimer::ticksFromCounter(12345u, 1000u));
}

TEST(zvaiGenerationTimer, TimedScopeAddsOneRunAtItsEnd)
{
    Timer t = {};
    {
        zvaiTimedScope scope(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // Ends the run early. The destructor must not add a second one, so the count is still 1
        // after the closing brace.
        scope.end();
        EXPECT_EQ(1u, t.m_callCount);
        // The sleep lasts at least 3 ms, about 3000 ticks of a microsecond; the lower bound of
        // 2000 leaves room for coarse clocks.
        EXPECT_GE(t.m_timerCommand.m_time0, 2000u);
    }
    EXPECT_EQ(1u, t.m_callCount);
    {
        // Without a call to end(), the destructor adds the run, which brings the count to 2.
        zvaiTimedScope scope(t);
    }
    EXPECT_EQ(2u, t.m_callCount);
    {
        // A null timer is accepted and nothing is recorded. The cast gives the null its pointer
        // type, as the scopes above are built from a Timer itself.
        zvaiTimedScope nothing(static_cast<Timer*>(ZV_NULL));
    }
    EXPECT_EQ(2u, t.m_callCount);
}
