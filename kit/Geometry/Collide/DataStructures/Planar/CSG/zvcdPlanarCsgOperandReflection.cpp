/*
 * Describes two types, a CSG operand and its geometry source, to the reflection system as constant
 * member tables, class records and type infos. Loading an operand takes two steps: the finish
 * function completes the object through finishLoaded, and the post-finish hook later runs
 * checkLoaded. That hook is found through the attribute list attached to the operand's class
 * record. Cleanup functions undo either object in place. The geometry source has no parent class
 * and no post-finish step.
 */
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperandReflection.h>

#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseValueClassRecords.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Geometry/Collide/DataStructures/Planar/CSG/zvcdPlanarCsgOperand.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryReflection.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolidReflection.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvcdPlanarCsgOperand Operand;
    typedef zvcdPlanarCsgOperand::GeomSource Source;

    // Each pointer entry names the class of its target, so a loader can follow it; the plain
    // 32-bit entries have none.
    constexpr zvClassMember s_sourceMembers[] = {
        ZV_MEMBER(Source, m_geometry, POINTER, STRUCT, &zvcdPlanarGeometryClass),
        ZV_MEMBER(Source, m_materialOffset, INT32, VOID),
        ZV_MEMBER(Source, m_numMaterialIds, INT32, VOID),
        ZV_MEMBER(Source, m_flipPolygons, UINT32, VOID),
    };

    // The regions are rebuilt from the solid on demand: an untyped pointer, never stored.
    constexpr zvClassMember s_operandMembers[] = {
        ZV_MEMBER(Operand, m_geometry, POINTER, STRUCT, &zvcdPlanarGeometryClass),
        ZV_MEMBER(Operand, m_danglingGeometry, POINTER, STRUCT, &zvcdPlanarGeometryClass),
        ZV_MEMBER(Operand, m_solid, POINTER, STRUCT, &zvcdPlanarSolidClass),
        ZV_MEMBER(Operand, m_geomSources, ARRAY, STRUCT, &zvcdPlanarCsgOperandGeomSourceClass),
        ZV_MEMBER(Operand, m_regions, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
    };

    // Adapter with the signature zvFinishObject expects; the flag goes through to finishLoaded
    // unchanged.
    void finishOperand(Operand& o, int flag)
    {
        o.finishLoaded(flag);
    }
} // namespace

ZV_CLASS_RECORD(zvcdPlanarCsgOperandGeomSource, Source, ZV_NULL, 0, 0, ZV_NULL, s_sourceMembers, ZV_NULL);
// Constant initialisation puts the null in place before any dynamic initialiser runs, so this
// definition cannot overwrite an address stored during start-up. The object is not const for the
// same reason.
constinit zvPostFinishAttribute zvcdPlanarCsgOperand_postFinishAttribute = {ZV_NULL};

namespace
{
    // The member checks wait for the loaders' last step: a refused operand
    // gives its members back, which frees them only once their counts are set.
    constexpr zvCustomAttributesAttribute s_operandAttributeList[] = {
        {"zv.PostFinish", zvVariant{&zvcdPlanarCsgOperand_postFinishAttribute, &zvPostFinishAttributeClass}}};
    // The count has to match the number of entries in the list above.
    constexpr zvCustomAttributes s_operandAttributes = {s_operandAttributeList, 1};
} // namespace

ZV_CLASS_RECORD_WITH(zvcdPlanarCsgOperandClass, "zvcdPlanarCsgOperand", Operand, &zvReferencedObjectClass, 0, 0,
                     ZV_NULL, s_operandMembers, ZV_NULL, 0, &s_operandAttributes);

const zvClass* zvcdPlanarCsgOperandGeomSource_staticClass()
{
    return &zvcdPlanarCsgOperandGeomSourceClass;
}
const zvClass* zvcdPlanarCsgOperand_staticClass()
{
    return &zvcdPlanarCsgOperandClass;
}

// The geometry reference stays as loaded; the cleanup gives it back.
void zvcdPlanarCsgOperandGeomSource_finishCtor(void*, int) {}
// Ends the object's lifetime by an explicit destructor call and leaves its storage to the caller;
// null is accepted.
void zvcdPlanarCsgOperandGeomSource_cleanup(void* object)
{
    if (object != ZV_NULL)
    {
        static_cast<Source*>(object)->~Source();
    }
}

void zvcdPlanarCsgOperand_finishCtor(void* object, int finishFlag)
{
    zvFinishObject<Operand>(object, finishFlag, finishOperand);
}
void zvcdPlanarCsgOperand_cleanup(void* object)
{
    zvCleanupInPlace<Operand>(object);
}
// Has to run after finishCtor, because checkLoaded works on an operand that is already finished.
void zvcdPlanarCsgOperand_postFinish(void* object)
{
    if (object != ZV_NULL)
    {
        static_cast<Operand*>(object)->checkLoaded();
    }
}
const void* zvcdPlanarCsgOperand_getVtable()
{
    // Looked up on the first call and kept; the language makes this initialisation happen once
    // even with several threads.
    static const void* const s_vtable = zvVtableOf<Operand>();
    return s_vtable;
}

ZV_TYPE_INFO_SCOPED(zvcdPlanarCsgOperandGeomSource, "!zvcdPlanarCsgOperand::GeomSource", Source,
                    zvcdPlanarCsgOperandGeomSource_finishCtor, zvcdPlanarCsgOperandGeomSource_cleanup);
ZV_TYPE_INFO(zvcdPlanarCsgOperand, Operand, zvcdPlanarCsgOperand_finishCtor, zvcdPlanarCsgOperand_cleanup);
