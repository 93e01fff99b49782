/*
 * Builds the class record and type info of zvcdPlanarEntity, together with the functions that
 * finish, clean up and identify such an object in place. The record marks m_debugger as ignored by
 * serialization, so finishEntity, handed to zvFinishObject, sets that field to null rather than
 * leaving it undefined.
 */
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntityReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarEntity.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // The debugger has no record of its own: an untyped pointer that is never stored.
    constexpr zvClassMember s_entityMembers[] = {
        ZV_MEMBER(zvcdPlanarEntity, m_debugger, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
    };

    void finishEntity(zvcdPlanarEntity& e, int)
    {
        e.m_debugger = ZV_NULL;
    }
} // namespace

ZV_CLASS_RECORD(zvcdPlanarEntity, zvcdPlanarEntity, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_entityMembers, ZV_NULL);

const zvClass* zvcdPlanarEntity_staticClass()
{
    return &zvcdPlanarEntityClass;
}

void zvcdPlanarEntity_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<zvcdPlanarEntity>(object, finishFlag, finishEntity);
}

void zvcdPlanarEntity_cleanup(void* object)
{
    zvCleanupInPlace<zvcdPlanarEntity>(object);
}

const void* zvcdPlanarEntity_getVtable()
{
    // The function-local static is initialised once, on the first call; later calls return the
    // same pointer.
    static const void* const s_vtable = zvVtableOf<zvcdPlanarEntity>();
    return s_vtable;
}

ZV_TYPE_INFO(zvcdPlanarEntity, zvcdPlanarEntity, zvcdPlanarEntity_finishCtor, zvcdPlanarEntity_cleanup);
