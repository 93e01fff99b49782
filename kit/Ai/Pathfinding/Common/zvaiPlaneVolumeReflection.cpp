// Class records of the plane volume and the inverted box volume. Both embed a
// geometry, whose table slot is restored with their own when a loaded object
// is finished; a loaded plane volume with an empty stored box gets the box of
// its geometry back.

#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiPlaneVolume Plane;
    typedef zvaiInvertedAabbVolume Inverted;

    constexpr zvClassMember s_planeMembers[] = {
        ZV_MEMBER(Plane, m_planes, ARRAY, VECTOR4),
        ZV_MEMBER(Plane, m_geometry, STRUCT, VOID, &zvGeometryClass),
        ZV_MEMBER(Plane, m_isInverted, BOOL, VOID),
        ZV_MEMBER(Plane, m_aabb, STRUCT, VOID, &zvAabbClass),
    };
    constexpr auto s_planeDefaults = zvReflect::defaults(s_planeMembers, ZV_DEFAULT_ZERO(Plane, m_isInverted));

    constexpr zvClassMember s_invertedMembers[] = {
        ZV_MEMBER(Inverted, m_aabb, STRUCT, VOID, &zvAabbClass),
        ZV_MEMBER(Inverted, m_geometry, STRUCT, VOID, &zvGeometryClass),
    };

    template <typename T> const zvFinishTableSlots& slotsWithGeometry()
    {
        static const zvFinishTableSlots s_slots =
            zvFinishTableSlots::of<T>([](T* t, zvFinishTableSlots& slots) { slots.add(t, sizeof(T), &t->m_geometry); });
        return s_slots;
    }
} // namespace

ZV_CLASS_RECORD(zvaiPlaneVolume, Plane, &zvaiVolumeClass, 2, 0, ZV_NULL, s_planeMembers, &s_planeDefaults);
ZV_CLASS_RECORD(zvaiInvertedAabbVolume, Inverted, &zvaiVolumeClass, 0, 0, ZV_NULL, s_invertedMembers, ZV_NULL);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiPlaneVolume, Plane, zvaiPlaneVolume_finishCtor, zvaiPlaneVolume_cleanup);
ZV_TYPE_INFO(zvaiInvertedAabbVolume, Inverted, zvaiInvertedAabbVolume_finishCtor, zvaiInvertedAabbVolume_cleanup);

const zvClass* zvaiPlaneVolume::getReflectedClass() const
{
    return &zvaiPlaneVolumeClass;
}

const zvClass* zvaiInvertedAabbVolume::getReflectedClass() const
{
    return &zvaiInvertedAabbVolumeClass;
}

void zvaiPlaneVolume_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Plane>(object, finishFlag, slotsWithGeometry<Plane>(),
                          [](Plane& volume, int flag)
                          {
                              if (flag != 0 && volume.m_aabb.isEmpty())
                              {
                                  volume.recomputeAabb();
                              }
                          });
}

void zvaiPlaneVolume_cleanup(void* object)
{
    zvCleanupInPlace<Plane>(object);
}

const void* zvaiPlaneVolume_getVtable()
{
    return zvVtableOf<Plane>();
}

void zvaiInvertedAabbVolume_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Inverted>(object, finishFlag, slotsWithGeometry<Inverted>(), ZV_NULL);
}

void zvaiInvertedAabbVolume_cleanup(void* object)
{
    zvCleanupInPlace<Inverted>(object);
}

const void* zvaiInvertedAabbVolume_getVtable()
{
    return zvVtableOf<Inverted>();
}
