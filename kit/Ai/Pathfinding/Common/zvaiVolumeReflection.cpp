// Class records of the volume interface, the carver and the material painter.
// A carver and a painter keep their volume reference when stored; a loaded
// object gets its table back and keeps every stored byte.

#include <Ai/Pathfinding/Common/zvaiCarver.h>
#include <Ai/Pathfinding/Common/zvaiMaterialPainter.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiCarver Carver;
    typedef zvaiMaterialPainter Painter;

    constexpr zvClassEnum::Item s_carverFlagItems[] = {ZV_ENUM_ITEM(Carver, CARVER_ERODE_EDGES)};
    constexpr zvClassEnum s_carverEnums[] = {ZV_ENUM("FlagBits", s_carverFlagItems)};
    constexpr zvClassMember s_carverMembers[] = {
        ZV_MEMBER(Carver, m_volume, POINTER, STRUCT, &zvaiVolumeClass),
        ZV_MEMBER(Carver, m_flags, FLAGS, UINT32, ZV_NULL, &s_carverEnums[0]),
    };
    constexpr auto s_carverDefaults = zvReflect::defaults(
        s_carverMembers, ZV_DEFAULT_VALUE(Carver, m_flags, zvUint32(Carver::CARVER_ERODE_EDGES)));

    constexpr zvClassMember s_painterMembers[] = {
        ZV_MEMBER(Painter, m_material, INT32, VOID),
        ZV_MEMBER(Painter, m_volume, POINTER, STRUCT, &zvaiVolumeClass),
    };
} // namespace

// The interface has no members and no type info: only the classes that implement it are created.
ZV_CLASS_RECORD(zvaiVolume, zvaiVolume, &zvReferencedObjectClass, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);
ZV_CLASS_RECORD(zvaiCarver, Carver, &zvReferencedObjectClass, 1, 0, s_carverEnums, s_carverMembers,
                &s_carverDefaults);
ZV_CLASS_RECORD(zvaiMaterialPainter, Painter, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_painterMembers, ZV_NULL);

/// Their virtual tables are filled by the start-up registration of the library's table.
ZV_TYPE_INFO(zvaiCarver, Carver, zvaiCarver_finishCtor, zvaiCarver_cleanup);
ZV_TYPE_INFO(zvaiMaterialPainter, Painter, zvaiMaterialPainter_finishCtor, zvaiMaterialPainter_cleanup);

const zvClass* zvaiVolume::getReflectedClass() const
{
    return &zvaiVolumeClass;
}

const zvClass* zvaiCarver::getReflectedClass() const
{
    return &zvaiCarverClass;
}

void zvaiCarver_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Carver>(object, finishFlag);
}

void zvaiCarver_cleanup(void* object)
{
    zvCleanupInPlace<Carver>(object);
}

const void* zvaiCarver_getVtable()
{
    return zvVtableOf<Carver>();
}

const zvClass* zvaiMaterialPainter::getReflectedClass() const
{
    return &zvaiMaterialPainterClass;
}

void zvaiMaterialPainter_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<Painter>(object, finishFlag);
}

void zvaiMaterialPainter_cleanup(void* object)
{
    zvCleanupInPlace<Painter>(object);
}

const void* zvaiMaterialPainter_getVtable()
{
    return zvVtableOf<Painter>();
}
