/*
 * Describes the planar geometry class to the reflection system, so that a stored object can be
 * finished and cleaned up in place. The member table feeds the class record, which also links to
 * the parent entity's record, and the type info ties the finish and cleanup functions to the
 * class. Finishing runs through zvFinishObject into finishGeometry and from there into the
 * object's own constructLoaded.
 */
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryReflection.h>

#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollectionReflection.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntityReflection.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdPlanarGeometry Geometry;

    constexpr zvClassMember s_geometryMembers[] = {
        ZV_MEMBER(Geometry, m_planes, POINTER, STRUCT, &zvcdPlanarGeometryPlanesCollectionClass),
        ZV_MEMBER(Geometry, m_polys, POINTER, STRUCT, &zvcdPlanarGeometryPolygonCollectionClass),
        ZV_MEMBER(Geometry, m_vertices, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
    };

    // Wraps the member call as a plain function, the form in which zvFinishObject is given it.
    void finishGeometry(Geometry& g, int flag)
    {
        g.constructLoaded(flag);
    }
} // namespace

ZV_CLASS_RECORD(zvcdPlanarGeometry, Geometry, &zvcdPlanarEntityClass, 0, 0, ZV_NULL, s_geometryMembers, ZV_NULL);

const zvClass* zvcdPlanarGeometry_staticClass()
{
    return &zvcdPlanarGeometryClass;
}

void zvcdPlanarGeometry_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Geometry>(object, finishFlag, finishGeometry);
}
void zvcdPlanarGeometry_cleanup(void* object)
{
    zvCleanupInPlace<Geometry>(object);
}
const void* zvcdPlanarGeometry_getVtable()
{
    // Looked up on the first call and kept for later ones.
    static const void* const s_vtable = zvVtableOf<Geometry>();
    return s_vtable;
}

ZV_TYPE_INFO(zvcdPlanarGeometry, Geometry, zvcdPlanarGeometry_finishCtor, zvcdPlanarGeometry_cleanup);
