/*
 * Describes the stored planes and their collection to the reflection system and supplies the hooks
 * a loader runs on objects whose bytes were loaded in place. The class records are built from the
 * member tables, and the type infos tie each class to its finish and cleanup functions. What the
 * tables mark as ignored has to be rebuilt by those hooks: a plane recomputes its approximate
 * equation, while a collection goes through finishCollection to finishLoaded.
 */
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollectionReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPlanesCollection.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPlanesCollection Collection;
    constexpr int IGNORED = zvClassMember::SERIALIZE_IGNORED;

    // dEqn is described with iEqn's type: four 64-bit words that are never stored.
    constexpr zvClassMember s_planeMembers[] = {
        ZV_MEMBER(Plane, m_iEqn, INT64, VOID),
        zvReflect::memberAt("dEqn", offsetof(Plane, m_dEqn), zvClassMember::TYPE_INT64, zvClassMember::TYPE_VOID, 4,
                            ZV_NULL, ZV_NULL, IGNORED),
    };

    constexpr zvClassEnum::Item s_boundsItems[] = {
        ZV_ENUM_ITEM(Collection, BOUND_POS_X), ZV_ENUM_ITEM(Collection, BOUND_NEG_X),
        ZV_ENUM_ITEM(Collection, BOUND_POS_Y), ZV_ENUM_ITEM(Collection, BOUND_NEG_Y),
        ZV_ENUM_ITEM(Collection, BOUND_POS_Z), ZV_ENUM_ITEM(Collection, BOUND_NEG_Z),
        ZV_ENUM_ITEM(Collection, NUM_BOUNDS),
    };

    // The serial has no entry because finishLoaded sets it anew. The cache and the lock are listed
    // but ignored, as their pointers would mean nothing after a load. A new ignored member also
    // needs its value set up in finishLoaded.
    constexpr zvClassMember s_collectionMembers[] = {
        ZV_MEMBER(Collection, m_offsetAndScale, VECTOR4, VOID),
        ZV_MEMBER(Collection, m_planes, ARRAY, STRUCT, &zvcdPlanarGeometryPrimitivesPlaneClass),
        ZV_MEMBER(Collection, m_cache, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
        ZV_MEMBER(Collection, m_criticalAccess, POINTER, VOID, ZV_NULL, ZV_NULL, IGNORED),
    };

    // Adapts the member function to the plain function that zvFinishObject takes as its last
    // argument.
    void finishCollection(Collection& c, int flag)
    {
        c.finishLoaded(flag);
    }
} // namespace

constinit const zvClassEnum zvcdPlanarGeometryPlanesCollectionBoundsEnum = ZV_ENUM("Bounds", s_boundsItems);

ZV_CONST_CLASS_RECORD(zvcdPlanarGeometryPrimitivesPlane, Plane, ZV_NULL, 0, 0, ZV_NULL, s_planeMembers, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdPlanarGeometryPlanesCollection, Collection, &zvReferencedObjectClass, 0, 0,
                      zvReflect::single(zvcdPlanarGeometryPlanesCollectionBoundsEnum), s_collectionMembers, ZV_NULL);

const zvClass* zvcdPlanarGeometryPrimitivesPlane_staticClass()
{
    return &zvcdPlanarGeometryPrimitivesPlaneClass;
}
const zvClass* zvcdPlanarGeometryPlanesCollection_staticClass()
{
    return &zvcdPlanarGeometryPlanesCollectionClass;
}

void zvcdPlanarGeometryPrimitivesPlane_finishCtor(void* object, int finishFlag)
{
    // With a zero flag dEqn keeps whatever the loaded memory held.
    if (object != ZV_NULL && finishFlag)
    {
        static_cast<Plane*>(object)->computeApproxEquation();
    }
}

// A plane holds only plain numbers and owns nothing, so there is nothing to release.
void zvcdPlanarGeometryPrimitivesPlane_cleanup(void*) {}

void zvcdPlanarGeometryPlanesCollection_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Collection>(object, finishFlag, finishCollection);
}

void zvcdPlanarGeometryPlanesCollection_cleanup(void* object)
{
    zvCleanupInPlace<Collection>(object);
}

const void* zvcdPlanarGeometryPlanesCollection_getVtable()
{
    // Looked up on the first call and then kept, so later calls return the same pointer.
    static const void* const s_vtable = zvVtableOf<Collection>();
    return s_vtable;
}

ZV_TYPE_INFO_SCOPED(zvcdPlanarGeometryPrimitivesPlane, "!zvcdPlanarGeometryPrimitives::Plane", Plane,
                    zvcdPlanarGeometryPrimitivesPlane_finishCtor, zvcdPlanarGeometryPrimitivesPlane_cleanup);
ZV_TYPE_INFO(zvcdPlanarGeometryPlanesCollection, Collection, zvcdPlanarGeometryPlanesCollection_finishCtor,
             zvcdPlanarGeometryPlanesCollection_cleanup);
