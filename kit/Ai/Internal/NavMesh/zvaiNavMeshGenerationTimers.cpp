/*
 * Clears the timer sets of nav mesh generation and writes them to a monitor stream as labelled
 * begin and end entries. A set writes its own timers as leaves and lets nested sets write theirs
 * between the begin and end of an enclosing node, so the order of the calls forms the hierarchy a
 * reader of the stream sees. The overloads without a parameter fetch the current stream and do
 * nothing if there is none. Timers with no calls are mostly left out, apart from a few nodes that
 * are always written.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>

#include <Common/Base/System/Platform/zvPlatform.h>

#include <cstring>
#include <type_traits>

namespace
{
    typedef zvMonitorStream::MultiTimerCommand Timer;

    /// Every set is timers and nested sets of timers only, so zero bytes are a set that never ran.
    template <typename Set> void zeroSet(Set& set)
    {
        // Clearing by bytes is valid only for trivially copyable types, so adding a virtual
        // function or an owning container to a set stops the build here. The size check also
        // rejects a set whose size is no longer a whole number of timers.
        static_assert(std::is_trivially_copyable_v<Set> && sizeof(Set) % sizeof(Timer) == 0);
        std::memset(static_cast<void*>(&set), 0, sizeof(Set));
    }

    bool hasRoom(const zvMonitorStream& stream)
    {
        // Addresses are compared as integers. Once the end reaches the limit, further entries are
        // dropped silently and m_end stays where it is.
        return zvUlong(stream.m_end) < zvUlong(stream.m_capacityMinus16);
    }

    /// A node whose begin and end entries (written always, or only when it
    /// ran) enclose what writeChildren writes; the children are written in any case.
    template <typename WriteChildren>
    void writeNode(zvMonitorStream& stream, const char* label, const Timer& timer, bool always,
                   const WriteChildren& writeChildren)
    {
        // Evaluated once and used for both entries, so the decision to write a begin and the
        // decision to write its end always agree.
        const bool own = always || timer.m_callCount != 0;
        if (own)
        {
            zvaiGenerationTimer::writeBegin(stream, label);
        }
        // With no entries of its own the node vanishes, and whatever the children write lands one
        // level further out.
        writeChildren();
        if (own)
        {
            zvaiGenerationTimer::writeEnd(stream, timer);
        }
    }

    template <typename Set> void writeToThreadStream(const Set& set)
    {
        // Picks the overload that takes a stream, so the parameterless methods can call this
        // without recursing into themselves.
        if (zvMonitorStream* stream = zvMonitorStream::getInstance())
        {
            set.writeToMonitorStream(*stream);
        }
    }
} // namespace

zvUint32 zvaiGenerationTimer::readTicks()
{
    // Passes the counter together with its frequency, so the conversion to ticks does not depend
    // on a fixed counter rate.
    return ticksFromCounter(zvPlatform::getHighResCounter(), zvPlatform::getHighResFrequency());
}

void zvaiGenerationTimer::writeBegin(zvMonitorStream& stream, const char* label)
{
    if (hasRoom(stream))
    {
        zvMonitorStream::Command begin;
        // Only the pointer is stored, not the text, so a label must outlive every reading of the
        // stream. The string literals used in this code do.
        begin.m_commandAndMonitor = label;
        // Copied as bytes because the stream is a raw buffer in which no Command object exists
        // yet.
        std::memcpy(stream.m_end, &begin, sizeof(begin));
        stream.m_end += sizeof(begin);
    }
}

void zvaiGenerationTimer::writeEnd(zvMonitorStream& stream, const Timer& timer)
{
    if (hasRoom(stream))
    {
        // Works on a copy: the command field has to be replaced, while the set's timer is const
        // and may be written again later.
        Timer end = timer;
        end.m_timerCommand.m_commandAndMonitor = "Wt";
        // The record's tail is padding: stored as zeros, as the stream stores its own entries.
        constexpr zv_size_t dataSize = sizeof(zvMonitorStream::TimerCommand) + sizeof(zvUint32);
        std::memcpy(stream.m_end, &end, dataSize);
        // Both writes are relative to the start of the entry, so m_end may move only after them.
        // It then advances by the full record size, padding included.
        std::memset(stream.m_end + dataSize, 0, sizeof(Timer) - dataSize);
        stream.m_end += sizeof(Timer);
    }
}

void zvaiGenerationTimer::writeLeaf(zvMonitorStream& stream, const char* label, const Timer& timer)
{
    // A timer that never ran leaves neither entry; one that ran gets its begin followed directly
    // by its end.
    if (timer.m_callCount != 0)
    {
        writeBegin(stream, label);
        writeEnd(stream, timer);
    }
}

using zvaiGenerationTimer::writeLeaf;

void zvaiExtractCarversTimers::clear()
{
    zeroSet(*this);
}

// Writes a flat list without a node of its own; zvaiCsgTimers puts it between the begin and end of
// YtaddInRegion.
void zvaiExtractCarversTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "YttreeQuery", m_timer_treeQuery);
    writeLeaf(s, "YtcalcGeom", m_timer_calcGeom);
    writeLeaf(s, "YtgetGeometry", m_timer_getGeometry);
    writeLeaf(s, "YtedgeGeomSet", m_timer_edgeGeomSet);
    writeLeaf(s, "Ytconcat", m_timer_concat);
}

void zvaiCsgGetNearbyGeomTimers::clear()
{
    zeroSet(*this);
}

// Also a flat list, enclosed by YtgetNearbyCuttingGeometry when zvaiCsgTimers writes it.
void zvaiCsgGetNearbyGeomTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "YttreeQuery", m_timer_treeQuery);
    writeLeaf(s, "YtboxPrismSetup", m_timer_boxPrismSetup);
    writeLeaf(s, "YttriPrism", m_timer_triPrism);
    writeLeaf(s, "YttriAabb", m_timer_triAabb);
    writeLeaf(s, "YtvertexMap", m_timer_vertexMap);
    writeLeaf(s, "YtconvertGeom", m_timer_convertGeom);
}

void zvaiCsgTriangulateTimers::clear()
{
    zeroSet(*this);
}

// Enclosed by Yttriangulate in zvaiCsgTimers, which keeps leaf names such as Ytreset apart from
// the one written there directly.
void zvaiCsgTriangulateTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "Ytreset", m_timer_reset);
    writeLeaf(s, "YtsetDomain", m_timer_setDomain);
    writeLeaf(s, "YtaddEdges", m_timer_addEdges);
    writeLeaf(s, "Ytpartition", m_timer_partition);
    writeLeaf(s, "Ytoutput", m_timer_output);
    writeLeaf(s, "YtraycastAgainstCuttingGeom", m_timer_raycastAgainstCuttingGeom);
}

void zvaiCsgTimers::clear()
{
    // The nested sets are members and lie within the cleared bytes, so they need no clear of their
    // own.
    zeroSet(*this);
}

void zvaiCsgTimers::writeToMonitorStream() const
{
    writeToThreadStream(*this);
}

void zvaiCsgTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    // The outer node appears only if it ran, but three nodes inside are always written. A freshly
    // cleared set therefore still yields six entries if there is room: begin and end for
    // YtgetNearbyCuttingGeometry, YtaddInRegion and Yttriangulate.
    writeNode(s, "Ytcsg", m_timer_csg, false,
              [&]
              {
                  writeLeaf(s, "YtisWalkable", m_timer_isWalkable);
                  writeLeaf(s, "YtpruneTriangles", m_timer_pruneTriangles);
                  writeLeaf(s, "Ytreset", m_timer_reset);
                  writeNode(s, "YtgetNearbyCuttingGeometry", m_timer_getNearbyCuttingGeometry, true,
                            [&] { m_nearbyGeomTimers.writeToMonitorStream(s); });
                  writeLeaf(s, "Ytextrude", m_timer_extrude);
                  writeNode(s, "YtaddInRegion", m_timer_addInRegion, true,
                            [&] { m_extractCarversTimer.writeToMonitorStream(s); });
                  writeLeaf(s, "YtsetFilter", m_timer_setFilter);
                  writeLeaf(s, "Ytsubtract", m_timer_subtract);
                  writeNode(s, "Yttriangulate", m_timer_triangulate, true,
                            [&] { m_triangulationTimers.writeToMonitorStream(s); });
              });
}

void zvaiRemoveUnreachableTimers::clear()
{
    zeroSet(*this);
}

void zvaiRemoveUnreachableTimers::writeToMonitorStream() const
{
    writeToThreadStream(*this);
}

void zvaiRemoveUnreachableTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    // No node here is forced, so a cleared set writes nothing at all.
    writeNode(s, "YtRemoveUnreachable", m_timer_RemoveUnreachable, false,
              [&]
              {
                  writeLeaf(s, "Ytsetup", m_timer_setup);
                  writeLeaf(s, "YtrayCast", m_timer_rayCast);
                  writeLeaf(s, "YtrayBundleCast", m_timer_rayBundleCast);
                  writeLeaf(s, "YtcarverContains", m_timer_carverContains);
                  writeLeaf(s, "YtremoveTriangles", m_timer_removeTriangles);
              });
}

void zvaiConnectEdgesTimers::clear()
{
    zeroSet(*this);
}

void zvaiConnectEdgesTimers::writeToMonitorStream() const
{
    writeToThreadStream(*this);
}

void zvaiConnectEdgesTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    // One set serves both kinds of search, and the call count tells which label and timer to use.
    // Any exact call selects YtfindExact; a cleared set falls back to YtfindConnectable, whose
    // pair is written even with zero calls.
    const bool exact = m_timer_findExact.m_callCount != 0;
    writeNode(s, exact ? "YtfindExact" : "YtfindConnectable", exact ? m_timer_findExact : m_timer_findConnectable, true,
              [&]
              {
                  writeLeaf(s, "Ytsetup", m_timer_setup);
                  writeLeaf(s, "YtcalcConnectivity", m_timer_calcConnectivity);
              });
}

void zvaiSimplifySegmentsConvexTimers::clear()
{
    zeroSet(*this);
}

// A flat list that zvaiSimplifySegmentsTimers encloses in YtsimplifyConvex.
void zvaiSimplifySegmentsConvexTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "Ytsetup", m_timer_setup);
    writeLeaf(s, "YttriKeys", m_timer_triKeys);
    writeLeaf(s, "Ytsort", m_timer_sort);
    writeLeaf(s, "YtsortColinear", m_timer_sortColinear);
    writeLeaf(s, "YtheightError", m_timer_heightError);
    writeLeaf(s, "YtintersectPartition", m_timer_intersectPartition);
    writeLeaf(s, "YtsignedPartitionAreas", m_timer_signedPartitionAreas);
    writeLeaf(s, "YtcorridorImpassable", m_timer_corridorImpassable);
}

void zvaiSimplifySegmentsTimers::clear()
{
    zeroSet(*this);
}

void zvaiSimplifySegmentsTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "YtgatherSegments", m_timer_gatherSegments);
    writeLeaf(s, "YtbuildTree", m_timer_buildTree);
    writeLeaf(s, "YtconvertToObb", m_timer_convertToObb);
    // The convex timers are written even if the enclosing timer has no calls; they then appear
    // beside YtbuildTree instead of one level below.
    writeNode(s, "YtsimplifyConvex", m_timer_simplifyConvex, false, [&] { m_convexTimers.writeToMonitorStream(s); });
    writeLeaf(s, "YtsimplifyConcave", m_timer_simplifyConcave);
}

void zvaiPartitionTimers::clear()
{
    zeroSet(*this);
}

// Enclosed by Ytpartition when written through zvaiSimplificationTimers.
void zvaiPartitionTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "Ytreset", m_timer_reset);
    writeLeaf(s, "YtcanInclude", m_timer_canInclude);
    writeLeaf(s, "Ytinclude", m_timer_include);
}

void zvaiSimplificationTimers::clear()
{
    zeroSet(*this);
}

void zvaiSimplificationTimers::writeToMonitorStream() const
{
    writeToThreadStream(*this);
}

void zvaiSimplificationTimers::writeToMonitorStream(zvMonitorStream& s) const
{
    writeLeaf(s, "YtmergeShared", m_timer_mergeShared);
    writeLeaf(s, "YtedgeFilter", m_timer_edgeFilter);
    writeNode(s, "Ytpartition", m_timer_partition, false, [&] { m_partitionTimers.writeToMonitorStream(s); });
    writeLeaf(s, "Yttrace", m_timer_trace);
    // The deepest branch of this set: segment timers go inside this node, and the convex timers
    // one level further down, as in YtsimplifySegments, YtsimplifyConvex, YttriKeys.
    writeNode(s, "YtsimplifySegments", m_timer_simplifySegments, false,
              [&] { m_simplifySegmentsTimers.writeToMonitorStream(s); });
    writeLeaf(s, "YtaddVertices", m_timer_addVertices);
    writeLeaf(s, "Yttriangulate", m_timer_triangulate);
    writeLeaf(s, "YthertelMehlhorn", m_timer_hertelMehlhorn);
}
