// Memory-tracker layouts of the AI internal library's segment casting
// classes. Plain types are TYPE_BASIC, classes list their pointer-bearing
// members only.

#include <Ai/Internal/SegmentCasting/zvaiGeometrySegmentCaster.h>
#include <Ai/Internal/SegmentCasting/zvaiIntervalPartition.h>
#include <Ai/Internal/SegmentCasting/zvaiNavMeshInstanceSegmentCaster.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // The aliases serve as the class argument of ZV_TRACKED and as the template argument of the
    // rows, while the member types and the name strings spell the classes out in full.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;
    typedef zvaiIntervalPartition Partition;
    typedef zvaiGeometrySegmentCaster GeometryCaster;
    typedef zvaiNavMeshInstanceSegmentCaster InstanceCaster;

    const char s_scope[] = "zvaiInternal";

    constexpr Member s_geometryCasterMembers[] = {
        ZV_TRACKED(GeometryCaster, m_geometries,
                   zvArray<zvaiGeometrySegmentCaster::Geometry, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};
    // These three members hold the heap memory that AccelerationData::getMemorySize adds to the
    // object's own size.
    constexpr Member s_geometryCasterDataMembers[] = {
        ZV_TRACKED(GeometryCaster::AccelerationData, m_faceTree, zvRefPtr<zvcdDynamicAabbTree>),
        ZV_TRACKED(GeometryCaster::AccelerationData, m_edges,
                   zvArray<zvaiGeometrySegmentCaster::ExtrudedEdge, zvContainerHeapAllocator>),
        ZV_TRACKED(GeometryCaster::AccelerationData, m_edgeTree, zvRefPtr<zvcdDynamicAabbTree>),
        zvReflect::END_OF_MEMBERS};
    // The two pointers differ in ownership: m_geometry is a plain pointer that keeps nothing
    // alive, while m_accelerationData holds a reference.
    constexpr Member s_geometryCasterGeometryMembers[] = {
        ZV_TRACKED(GeometryCaster::Geometry, m_geometry, const zvGeometry*),
        ZV_TRACKED(GeometryCaster::Geometry, m_accelerationData, zvRefPtr<zvaiGeometrySegmentCaster::AccelerationData>),
        zvReflect::END_OF_MEMBERS};

    constexpr Member s_partitionMembers[] = {
        ZV_TRACKED(Partition, m_intervals, zvArray<zvaiIntervalPartition::Interval, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    constexpr Member s_instanceCasterMembers[] = {
        ZV_TRACKED(InstanceCaster, m_navMeshInstance, const zvaiNavMeshInstance*),
        ZV_TRACKED(InstanceCaster, m_accelerationData, zvRefPtr<zvaiNavMeshInstanceSegmentCaster::AccelerationData>),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_instanceCasterDataMembers[] = {
        ZV_TRACKED(InstanceCaster::AccelerationData, m_tree, zvRefPtr<zvcdDynamicAabbTree>), zvReflect::END_OF_MEMBERS};

    // The element types of the tracked arrays (Geometry, ExtrudedEdge and Interval) have rows of
    // their own next to the classes that hold them. ExtrudedEdge is a basic row because it
    // consists of two integers, whereas Geometry needs a member table for its two pointers. A
    // class that gains a pointer-bearing member needs that member in its table here as well.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<GeometryCaster>("zvaiGeometrySegmentCaster", s_scope, s_geometryCasterMembers, ZV_NULL,
                                               false),
        zvReflect::basicLayoutRow<GeometryCaster::HitType>("zvaiGeometrySegmentCaster::HitType", s_scope),
        zvReflect::basicLayoutRow<GeometryCaster::ExtrudedEdge>("zvaiGeometrySegmentCaster::ExtrudedEdge", s_scope),
        zvReflect::classLayout<GeometryCaster::AccelerationData>("zvaiGeometrySegmentCaster::AccelerationData", s_scope,
                                                                 s_geometryCasterDataMembers, ZV_NULL, false),
        zvReflect::classLayout<GeometryCaster::Geometry>("zvaiGeometrySegmentCaster::Geometry", s_scope,
                                                         s_geometryCasterGeometryMembers, ZV_NULL, false),
        zvReflect::classLayout<Partition>("zvaiIntervalPartition", s_scope, s_partitionMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<Partition::Op>("zvaiIntervalPartition::Op", s_scope),
        zvReflect::basicLayoutRow<Partition::Interval>("zvaiIntervalPartition::Interval", s_scope),
        zvReflect::classLayout<InstanceCaster>("zvaiNavMeshInstanceSegmentCaster", s_scope, s_instanceCasterMembers,
                                               ZV_NULL, false),
        zvReflect::classLayout<InstanceCaster::AccelerationData>("zvaiNavMeshInstanceSegmentCaster::AccelerationData",
                                                                 s_scope, s_instanceCasterDataMembers, ZV_NULL, false),
    };
    // Sized from s_rows, so adding a row adds its node and the two arrays cannot differ in length.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvAiInternalTrackerLayoutsSegmentCasting, 200)
{
    // Both arrays have static storage duration, so pointers to nodes and rows stay valid after
    // this unit has run.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
