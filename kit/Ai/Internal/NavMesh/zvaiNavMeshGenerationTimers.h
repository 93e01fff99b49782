#pragma once

// Accumulated timers of nav-mesh generation and simplification. The stages
// run once per triangle or face, too often for a stream timer each, so every
// stage sums its runs into a MultiTimerCommand on the owner's stack and the
// owner writes the whole set into a monitor stream once, as a tree of
// "Yt" + name / "Wt" entries, when the stage is over.
//
// Word m_time0 of a timer sums microseconds, not counter ticks: nanosecond
// sums in 32 bits wrap after about four seconds, which a generation over
// 10^5 triangles passes; microseconds last over an hour. m_time1 stays 0.

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/Types/zvBaseTypes.h>

namespace zvaiGenerationTimer
{
    typedef zvMonitorStream::MultiTimerCommand Timer;

    /// A monotonic microsecond count (low 32 bits) from a high-resolution
    /// counter reading at the given frequency (counts per second).
    ZV_FORCE_INLINE zvUint32 ticksFromCounter(zvUint64 counter, zvUint64 frequency)
    {
        const zvUint64 perTick = frequency >= 1000000u ? frequency / 1000000u : 1u;
        return zvUint32(counter / perTick);
    }

    /// The current coarse tick of the timed scopes.
    zvUint32 readTicks();

    /// Adds one run from startTicks to endTicks (modulo 2^32) to the timer.
    ZV_FORCE_INLINE void addRun(Timer& timer, zvUint32 startTicks, zvUint32 endTicks)
    {
        timer.m_timerCommand.m_time0 += endTicks - startTicks;
        timer.m_callCount++;
    }

    /// Every word zero: a timer that never ran.
    ZV_FORCE_INLINE void clear(Timer& timer)
    {
        timer = Timer();
    }

    /// The begin entry ("Yt" + name) when the stream has room.
    void writeBegin(zvMonitorStream& stream, const char* label);
    /// The end entry (the timer's words under "Wt") when the stream has room.
    void writeEnd(zvMonitorStream& stream, const Timer& timer);
    /// Begin and end, each when there is room, only when the timer ran.
    void writeLeaf(zvMonitorStream& stream, const char* label, const Timer& timer);
} // namespace zvaiGenerationTimer

/// Times the enclosing block into one timer: one run from construction to
/// the end of the block, or to end() on an early exit.
class zvaiTimedScope
{
public:
    explicit zvaiTimedScope(zvMonitorStream::MultiTimerCommand& timer) : zvaiTimedScope(&timer) {}
    /// A null timer times nothing.
    explicit zvaiTimedScope(zvMonitorStream::MultiTimerCommand* timer)
        : m_timer(timer), m_start(timer ? zvaiGenerationTimer::readTicks() : 0)
    {
    }
    ~zvaiTimedScope() { end(); }
    zvaiTimedScope(const zvaiTimedScope&) = delete;
    zvaiTimedScope& operator=(const zvaiTimedScope&) = delete;

    /// Adds the run now; later calls and the destructor add nothing.
    void end()
    {
        if (m_timer)
        {
            zvaiGenerationTimer::addRun(*m_timer, m_start, zvaiGenerationTimer::readTicks());
            m_timer = ZV_NULL;
        }
    }

private:
    zvMonitorStream::MultiTimerCommand* m_timer;
    zvUint32 m_start;
};

/// The carver and painter extraction of one walkable triangle's neighbourhood.
struct zvaiExtractCarversTimers
{
    zvaiExtractCarversTimers() { clear(); }
    void clear();
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_treeQuery;
    /// A volume writing its triangles.
    zvMonitorStream::MultiTimerCommand m_timer_calcGeom;
    /// Keeping the triangles inside the box.
    zvMonitorStream::MultiTimerCommand m_timer_getGeometry;
    zvMonitorStream::MultiTimerCommand m_timer_edgeGeomSet;
    zvMonitorStream::MultiTimerCommand m_timer_concat;
};

/// Gathering the cutting geometry near one walkable triangle.
struct zvaiCsgGetNearbyGeomTimers
{
    zvaiCsgGetNearbyGeomTimers() { clear(); }
    void clear();
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_treeQuery;
    zvMonitorStream::MultiTimerCommand m_timer_boxPrismSetup;
    zvMonitorStream::MultiTimerCommand m_timer_triPrism;
    zvMonitorStream::MultiTimerCommand m_timer_triAabb;
    zvMonitorStream::MultiTimerCommand m_timer_vertexMap;
    zvMonitorStream::MultiTimerCommand m_timer_convertGeom;
};

/// Triangulating one cut face.
struct zvaiCsgTriangulateTimers
{
    zvaiCsgTriangulateTimers() { clear(); }
    void clear();
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_reset;
    zvMonitorStream::MultiTimerCommand m_timer_setDomain;
    zvMonitorStream::MultiTimerCommand m_timer_addEdges;
    zvMonitorStream::MultiTimerCommand m_timer_partition;
    zvMonitorStream::MultiTimerCommand m_timer_output;
    zvMonitorStream::MultiTimerCommand m_timer_raycastAgainstCuttingGeom;
};

/// The per-face stage of generation: cutting and triangulating every walkable triangle.
struct zvaiCsgTimers
{
    zvaiCsgTimers() { clear(); }
    void clear();
    /// Writes into the calling thread's stream (nothing without one).
    void writeToMonitorStream() const;
    void writeToMonitorStream(zvMonitorStream& stream) const;

    /// The whole stage; written only when it ran.
    zvMonitorStream::MultiTimerCommand m_timer_csg;
    zvMonitorStream::MultiTimerCommand m_timer_isWalkable;
    zvMonitorStream::MultiTimerCommand m_timer_pruneTriangles;
    zvMonitorStream::MultiTimerCommand m_timer_reset;
    /// Always written, parent of m_nearbyGeomTimers.
    zvMonitorStream::MultiTimerCommand m_timer_getNearbyCuttingGeometry;
    zvaiCsgGetNearbyGeomTimers m_nearbyGeomTimers;
    zvMonitorStream::MultiTimerCommand m_timer_extrude;
    /// Always written, parent of m_extractCarversTimer.
    zvMonitorStream::MultiTimerCommand m_timer_addInRegion;
    zvaiExtractCarversTimers m_extractCarversTimer;
    zvMonitorStream::MultiTimerCommand m_timer_setFilter;
    zvMonitorStream::MultiTimerCommand m_timer_subtract;
    /// Always written, parent of m_triangulationTimers.
    zvMonitorStream::MultiTimerCommand m_timer_triangulate;
    zvaiCsgTriangulateTimers m_triangulationTimers;
};

/// Removal of the triangles no character can reach.
struct zvaiRemoveUnreachableTimers
{
    zvaiRemoveUnreachableTimers() { clear(); }
    void clear();
    /// Writes into the calling thread's stream (nothing without one).
    void writeToMonitorStream() const;
    void writeToMonitorStream(zvMonitorStream& stream) const;

    /// The whole removal; written only when it ran.
    zvMonitorStream::MultiTimerCommand m_timer_RemoveUnreachable;
    zvMonitorStream::MultiTimerCommand m_timer_setup;
    zvMonitorStream::MultiTimerCommand m_timer_rayCast;
    zvMonitorStream::MultiTimerCommand m_timer_rayBundleCast;
    zvMonitorStream::MultiTimerCommand m_timer_carverContains;
    zvMonitorStream::MultiTimerCommand m_timer_removeTriangles;
};

/// Edge connection. The parent written is the exact matching when it ran,
/// else the search for connectable edges (even when it did not run).
struct zvaiConnectEdgesTimers
{
    zvaiConnectEdgesTimers() { clear(); }
    void clear();
    /// Writes into the calling thread's stream (nothing without one).
    void writeToMonitorStream() const;
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_findExact;
    zvMonitorStream::MultiTimerCommand m_timer_findConnectable;
    zvMonitorStream::MultiTimerCommand m_timer_setup;
    zvMonitorStream::MultiTimerCommand m_timer_calcConnectivity;
};

/// The convex-segment simplification of one boundary.
struct zvaiSimplifySegmentsConvexTimers
{
    zvaiSimplifySegmentsConvexTimers() { clear(); }
    void clear();
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_setup;
    zvMonitorStream::MultiTimerCommand m_timer_triKeys;
    zvMonitorStream::MultiTimerCommand m_timer_sort;
    zvMonitorStream::MultiTimerCommand m_timer_sortColinear;
    zvMonitorStream::MultiTimerCommand m_timer_heightError;
    zvMonitorStream::MultiTimerCommand m_timer_intersectPartition;
    zvMonitorStream::MultiTimerCommand m_timer_signedPartitionAreas;
    zvMonitorStream::MultiTimerCommand m_timer_corridorImpassable;
};

struct zvaiSimplifySegmentsTimers
{
    zvaiSimplifySegmentsTimers() { clear(); }
    void clear();
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_gatherSegments;
    zvMonitorStream::MultiTimerCommand m_timer_buildTree;
    zvMonitorStream::MultiTimerCommand m_timer_convertToObb;
    /// Written only when it ran; its children are written in any case.
    zvMonitorStream::MultiTimerCommand m_timer_simplifyConvex;
    zvaiSimplifySegmentsConvexTimers m_convexTimers;
    zvMonitorStream::MultiTimerCommand m_timer_simplifyConcave;
};

struct zvaiPartitionTimers
{
    zvaiPartitionTimers() { clear(); }
    void clear();
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_reset;
    zvMonitorStream::MultiTimerCommand m_timer_canInclude;
    zvMonitorStream::MultiTimerCommand m_timer_include;
};

/// Filled by the simplification; its owner writes it afterwards.
struct zvaiSimplificationTimers
{
    zvaiSimplificationTimers() { clear(); }
    void clear();
    /// Writes into the calling thread's stream (nothing without one).
    void writeToMonitorStream() const;
    void writeToMonitorStream(zvMonitorStream& stream) const;

    zvMonitorStream::MultiTimerCommand m_timer_mergeShared;
    /// Accumulated by the simplification but never written.
    zvMonitorStream::MultiTimerCommand m_timer_selectiveMergeShared;
    zvMonitorStream::MultiTimerCommand m_timer_mergeDegen;
    zvMonitorStream::MultiTimerCommand m_timer_removeDegen;
    zvMonitorStream::MultiTimerCommand m_timer_edgeFilter;
    /// Written only when it ran; its children are written in any case.
    zvMonitorStream::MultiTimerCommand m_timer_partition;
    zvaiPartitionTimers m_partitionTimers;
    zvMonitorStream::MultiTimerCommand m_timer_trace;
    /// Written only when it ran; its children are written in any case.
    zvMonitorStream::MultiTimerCommand m_timer_simplifySegments;
    zvaiSimplifySegmentsTimers m_simplifySegmentsTimers;
    zvMonitorStream::MultiTimerCommand m_timer_addVertices;
    zvMonitorStream::MultiTimerCommand m_timer_triangulate;
    zvMonitorStream::MultiTimerCommand m_timer_hertelMehlhorn;
};
