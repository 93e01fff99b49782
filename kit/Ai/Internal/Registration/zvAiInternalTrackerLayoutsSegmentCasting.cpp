// Memory-tracker layouts of the AI internal library's segment casting
// classes. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only.

#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvaiIntervalPartition Partition;

    const char s_scope[] = "zvaiInternal";

    constexpr Member s_partitionMembers[] = {
        ZV_TRACKED(Partition, m_intervals, zvArray<zvaiIntervalPartition::Interval, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<Partition>("zvaiIntervalPartition", s_scope, s_partitionMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Partition::Op>("zvaiIntervalPartition::Op", s_scope),
        zvReflect::basicLayoutRow<Partition::Interval>("zvaiIntervalPartition::Interval", s_scope),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvAiInternalTrackerLayoutsSegmentCasting, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
}
