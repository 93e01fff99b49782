// Start-up part of the geometry collide library's planar records: the
// virtual tables of its type infos (the shape root's too), and its tracker
// layouts in scope "zvcdCollide" in link order (the shape root's rows of the
// scope follow them).

#include <Geometry/Collide/Registration/zvGeometryCollideStaticLists.h>

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperand.h>
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperandReflection.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    const char s_collideScope[] = "zvcdCollide";

    // Short names for the ZV_TRACKED entries and the layout templates below. The strings in the
    // rows and the member types still spell the full names.
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarCsgOperand::GeomSource Source;
    typedef zvcdPlanarGeometry Geometry;
    typedef zvcdPlanarGeometryPlanesCollection Planes;
    typedef zvcdPlanarSolid Solid;
    typedef zvcdPlanarSolid::NodeStorage NodeStorage;
    typedef zvcdPlanarEntity Entity;

    // Each member table closes with END_OF_MEMBERS, so a new entry has to go in front of that
    // marker. The fields listed are pointers and arrays; a class that gains another one needs its
    // entry here as well as in its class record.
    constexpr zvMemoryTracker::Member s_operandMembers[] = {
        ZV_TRACKED(Operand, m_geometry, zvcdPlanarGeometry*),
        ZV_TRACKED(Operand, m_danglingGeometry, zvcdPlanarGeometry*),
        ZV_TRACKED(Operand, m_solid, zvcdPlanarSolid*),
        ZV_TRACKED(Operand, m_geomSources, zvArray<zvcdPlanarCsgOperand::GeomSource, zvContainerHeapAllocator>),
        ZV_TRACKED(Operand, m_regions, zvcdConvexCellsTree3D*),
        zvReflect::END_OF_MEMBERS,
    };
    // A source has its own table because the operand holds its sources by value in the
    // m_geomSources array; the operand's table names only the array, and this one describes an
    // element.
    constexpr zvMemoryTracker::Member s_sourceMembers[] = {
        ZV_TRACKED(Source, m_geometry, zvcdPlanarGeometry*),
        zvReflect::END_OF_MEMBERS,
    };
    constexpr zvMemoryTracker::Member s_geometryMembers[] = {
        ZV_TRACKED(Geometry, m_planes, zvcdPlanarGeometryPlanesCollection*),
        ZV_TRACKED(Geometry, m_polys, zvcdPlanarGeometryPolygonCollection*),
        ZV_TRACKED(Geometry, m_vertices, zvcdPlanarGeometry::VertexStorage*),
        zvReflect::END_OF_MEMBERS,
    };
    constexpr zvMemoryTracker::Member s_planesMembers[] = {
        ZV_TRACKED(Planes, m_planes, zvArray<zvcdPlanarGeometryPrimitives::Plane, zvContainerHeapAllocator>),
        ZV_TRACKED(Planes, m_cache, zvcdPlanarGeometryPredicates::OrientationCache*),
        ZV_TRACKED(Planes, m_criticalAccess, zvCriticalSection*),
        zvReflect::END_OF_MEMBERS,
    };
    // The solid and the geometry each list a pointer to a planes collection. What the collection
    // itself holds is described once, in s_planesMembers.
    constexpr zvMemoryTracker::Member s_solidMembers[] = {
        ZV_TRACKED(Solid, m_nodes, zvcdPlanarSolid::NodeStorage*),
        ZV_TRACKED(Solid, m_planes, zvcdPlanarGeometryPlanesCollection*),
        zvReflect::END_OF_MEMBERS,
    };
    constexpr zvMemoryTracker::Member s_storageMembers[] = {
        ZV_TRACKED(NodeStorage, m_storage, zvArray<zvcdPlanarSolid::Node, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS,
    };
    // The debugger pointer is tracked here although the entity's class record excludes it from
    // serialization: the two tables are independent, and a change to one does not carry over to
    // the other.
    constexpr zvMemoryTracker::Member s_entityMembers[] = {
        ZV_TRACKED(Entity, m_debugger, zvcdPlanarEntityDebugger*),
        zvReflect::END_OF_MEMBERS,
    };

    // One row per type: name, scope, member table where there is one, parent name, and a flag.
    // Parents are given as strings, so the compiler does not catch a misspelt one. GeomSource is
    // the classLayout row with no parent, and it passes false where the others pass true. Types
    // described without members or parent use basicLayoutRow.
    constexpr zvMemoryTracker::ClassDefinition s_planarRows[] = {
        zvReflect::classLayout<Operand>("zvcdPlanarCsgOperand", s_collideScope, s_operandMembers, "zvReferencedObject",
                                        true),
        zvReflect::classLayout<Source>("zvcdPlanarCsgOperand::GeomSource", s_collideScope, s_sourceMembers, ZV_NULL,
                                       false),
        zvReflect::classLayout<Geometry>("zvcdPlanarGeometry", s_collideScope, s_geometryMembers, "zvcdPlanarEntity",
                                         true),
        zvReflect::classLayout<Planes>("zvcdPlanarGeometryPlanesCollection", s_collideScope, s_planesMembers,
                                       "zvReferencedObject", true),
        zvReflect::basicLayoutRow<Planes::Bounds>("zvcdPlanarGeometryPlanesCollection::Bounds", s_collideScope),
        zvReflect::classLayout<zvcdPlanarGeometryPolygonCollection>(
            "zvcdPlanarGeometryPolygonCollection", s_collideScope, "zvcdPlanarGeometryPrimitivesCollection28", true),
        zvReflect::basicLayoutRow<zvcdPlanarGeometryPrimitives::Plane>("zvcdPlanarGeometryPrimitives::Plane",
                                                                       s_collideScope),
        zvReflect::classLayout<Solid>("zvcdPlanarSolid", s_collideScope, s_solidMembers, "zvcdPlanarEntity", true),
        zvReflect::basicLayoutRow<Solid::NodeTypes>("zvcdPlanarSolid::NodeTypes", s_collideScope),
        zvReflect::classLayout<NodeStorage>("zvcdPlanarSolid::NodeStorage", s_collideScope, s_storageMembers,
                                            "zvReferencedObject", true),
        zvReflect::basicLayoutRow<zvcdPlanarSolid::Node>("zvcdPlanarSolid::Node", s_collideScope),
        zvReflect::classLayout<Entity>("zvcdPlanarEntity", s_collideScope, s_entityMembers, "zvReferencedObject", true),
    };
    // Sized from s_planarRows, so adding a row also adds its node and the two arrays handed to
    // registerLayouts keep equal lengths.
    zvMemoryTracker::zvTypeRegistrationNode s_planarNodes[ZV_COUNT_OF(s_planarRows)];
} // namespace

// The body is the library's record list expanded with ZV_SET_LISTED_VTABLE, so a class added to
// that list is handled here with no edit. The second argument of each entry, TYPE_INFO or
// CONSTANT, selects the treatment.
ZV_REGISTRATION_UNIT(zvGeometryCollidePlanarTypeInfos, 110){ZV_GEOMETRY_COLLIDE_CLASS_RECORDS(ZV_SET_LISTED_VTABLE)}

ZV_REGISTRATION_UNIT(zvGeometryCollidePlanarPostFinish, 111)
{
    // A function pointer cast to void* is not a constant expression, so the attribute cannot hold
    // it as a compile-time constant and receives it at start-up instead.
    zvcdPlanarCsgOperand_postFinishAttribute.m_postFinishFunction =
        reinterpret_cast<void*>(&zvcdPlanarCsgOperand_postFinish);
}

ZV_REGISTRATION_UNIT(zvGeometryCollidePlanarTrackerLayouts, 230)
{
    // Rows are constant and nodes are writable, which is why they are separate arrays; both have
    // static storage and outlive this call.
    zvReflect::registerLayouts(s_planarNodes, s_planarRows);
}
