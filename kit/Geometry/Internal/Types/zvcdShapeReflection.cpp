/*
 * Builds the constant reflection data of the shape root and its three enum holders. Item tables
 * feed the enum records, the class records point at those or at the member table, and the type
 * infos at the end tie each class to its finish and cleanup functions. A loader goes through the
 * free functions to finish or destroy a shape in place. Only the shape root has a virtual table,
 * so only its type info needs a start-up step.
 */
#include <Geometry/Internal/Types/zvcdShapeReflection.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Geometry/Internal/Types/zvcdShape.h>

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // NUM_DISPATCH_TYPES is listed with the real kinds, so the table has six items for five kinds,
    // and 5 resolves to a name without being a valid dispatch type.
    constexpr zvClassEnum::Item s_dispatchItems[] = {
        ZV_ENUM_ITEM(zvcdShapeDispatchType, CONVEX_IMPLICIT),
        ZV_ENUM_ITEM(zvcdShapeDispatchType, CONVEX),
        ZV_ENUM_ITEM(zvcdShapeDispatchType, HEIGHT_FIELD),
        ZV_ENUM_ITEM(zvcdShapeDispatchType, COMPOSITE),
        ZV_ENUM_ITEM(zvcdShapeDispatchType, USER),
        ZV_ENUM_ITEM(zvcdShapeDispatchType, NUM_DISPATCH_TYPES),
    };
    // The values are 0, 1 and 16, so an item's position in the table is not its value.
    constexpr zvClassEnum::Item s_codecItems[] = {
        ZV_ENUM_ITEM(zvcdShapeInfoCodecType, NULL_CODEC),
        ZV_ENUM_ITEM(zvcdShapeInfoCodecType, UFM358),
        ZV_ENUM_ITEM(zvcdShapeInfoCodecType, MAX_NUM_CODECS),
    };

// Takes value and name from the same token, so the two cannot drift apart when an entry is added.
#define ZVCD_TYPE_ITEM(X)                                                                                              \
    {                                                                                                                  \
        zvcdShapeType::X, #X                                                                                           \
    }
    // The bounds follow the numbered types, so a value reads back as its type's name.
    constexpr zvClassEnum::Item s_typeItems[] = {
        ZVCD_TYPE_ITEM(SPHERE),
        ZVCD_TYPE_ITEM(CYLINDER),
        ZVCD_TYPE_ITEM(TRIANGLE),
        ZVCD_TYPE_ITEM(BOX),
        ZVCD_TYPE_ITEM(CAPSULE),
        ZVCD_TYPE_ITEM(CONVEX_VERTICES),
        ZVCD_TYPE_ITEM(TRI_SAMPLED_HEIGHT_FIELD_COLLECTION),
        ZVCD_TYPE_ITEM(TRI_SAMPLED_HEIGHT_FIELD_BV_TREE),
        ZVCD_TYPE_ITEM(LIST),
        ZVCD_TYPE_ITEM(TAZU),
        ZVCD_TYPE_ITEM(CONVEX_TRANSLATE),
        ZVCD_TYPE_ITEM(CONVEX_TRANSFORM),
        ZVCD_TYPE_ITEM(SAMPLED_HEIGHT_FIELD),
        ZVCD_TYPE_ITEM(EXTENDED_MESH),
        ZVCD_TYPE_ITEM(TRANSFORM),
        ZVCD_TYPE_ITEM(COMPRESSED_MESH),
        ZVCD_TYPE_ITEM(STATIC_COMPOUND),
        ZVCD_TYPE_ITEM(BV_COMPRESSED_MESH),
        ZVCD_TYPE_ITEM(COLLECTION),
        ZVCD_TYPE_ITEM(USER0),
        ZVCD_TYPE_ITEM(USER1),
        ZVCD_TYPE_ITEM(USER2),
        ZVCD_TYPE_ITEM(BV_TREE),
        ZVCD_TYPE_ITEM(CONVEX),
        ZVCD_TYPE_ITEM(CONVEX_PIECE),
        ZVCD_TYPE_ITEM(MULTI_SPHERE),
        ZVCD_TYPE_ITEM(CONVEX_LIST),
        ZVCD_TYPE_ITEM(TRIANGLE_COLLECTION),
        ZVCD_TYPE_ITEM(HEIGHT_FIELD),
        ZVCD_TYPE_ITEM(SPHERE_REP),
        ZVCD_TYPE_ITEM(BV),
        ZVCD_TYPE_ITEM(PLANE),
        ZVCD_TYPE_ITEM(PHANTOM_CALLBACK),
        ZVCD_TYPE_ITEM(MULTI_RAY),
        ZVCD_TYPE_ITEM(INVALID),
        ZVCD_TYPE_ITEM(FIRST_SHAPE_TYPE),
        ZVCD_TYPE_ITEM(MAX_SPU_SHAPE_TYPE),
        {zvcdShapeType::MAX_SHAPE_TYPE, "MAX_PPU_SHAPE_TYPE"},
        ZVCD_TYPE_ITEM(ALL_SHAPE_TYPES),
    };
#undef ZVCD_TYPE_ITEM

    // The type byte is rewritten by every constructor, so it is neither stored nor described.
    constexpr zvClassMember s_shapeMembers[] = {
        ZV_MEMBER(zvcdShape, m_type, ENUM, UINT8, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(zvcdShape, m_dispatchType, ENUM, UINT8, ZV_NULL, &zvcdShapeDispatchTypeEnum),
        ZV_MEMBER(zvcdShape, m_bitsPerKey, UINT8, VOID),
        ZV_MEMBER(zvcdShape, m_shapeInfoCodecType, ENUM, UINT8, ZV_NULL, &zvcdShapeInfoCodecTypeEnum),
    };

    // The holders are namespaces here; as classes they would be empty, one byte.
    struct Holder
    {
    };

    // A holder has no data: nothing to restore or free.
    void holderFinish(void*, int) {}
    void holderCleanup(void*) {}
} // namespace

// constinit makes the build fail if a record needs run-time initialisation. The member table above
// holds addresses of these records, so they have to be ready before any start-up code runs.
constinit const zvClassEnum zvcdShapeDispatchTypeEnum = ZV_ENUM("ShapeDispatchTypeEnum", s_dispatchItems);
constinit const zvClassEnum zvcdShapeInfoCodecTypeEnum = ZV_ENUM("ShapeInfoCodecTypeEnum", s_codecItems);
// Some values occur twice: 0 is SPHERE and FIRST_SHAPE_TYPE, 22 is BV_TREE and MAX_SPU_SHAPE_TYPE.
// A search from the front meets the numbered type first, which is why the order of the table
// matters.
constinit const zvClassEnum zvcdShapeTypeEnum = ZV_ENUM("ShapeTypeEnum", s_typeItems);

// The parent link makes the reference-counted base's members part of every shape's description;
// the table here adds just the four header bytes.
ZV_CONST_CLASS_RECORD(zvcdShape, zvcdShape, &zvReferencedObjectClass, 0, 0, ZV_NULL, s_shapeMembers, ZV_NULL);
// The holders have no parent and no members; each exists to carry its single enum.
ZV_CONST_CLASS_RECORD(zvcdShapeDispatchType, Holder, ZV_NULL, 0, 0, zvReflect::single(zvcdShapeDispatchTypeEnum),
                      ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdShapeInfoCodecType, Holder, ZV_NULL, 0, 0, zvReflect::single(zvcdShapeInfoCodecTypeEnum),
                      ZV_NULL, ZV_NULL);
ZV_CONST_CLASS_RECORD(zvcdShapeType, Holder, ZV_NULL, 0, 0, zvReflect::single(zvcdShapeTypeEnum), ZV_NULL, ZV_NULL);

const zvClass* zvcdShape_staticClass()
{
    return &zvcdShapeClass;
}
const zvClass* zvcdShapeDispatchType_staticClass()
{
    return &zvcdShapeDispatchTypeClass;
}
const zvClass* zvcdShapeInfoCodecType_staticClass()
{
    return &zvcdShapeInfoCodecTypeClass;
}
const zvClass* zvcdShapeType_staticClass()
{
    return &zvcdShapeTypeClass;
}

// The memory already holds a loaded shape. Running the constructor alone would reset the header
// bytes to INVALID, USER, 0 and NULL_CODEC, so the stored bytes have to survive this call.
void zvcdShape_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvcdShape>(object, finishFlag);
}

void zvcdShape_cleanup(void* object)
{
    zvCleanupInPlace<zvcdShape>(object);
}

const void* zvcdShape_getVtable()
{
    // The table address is known only at run time, so it is looked up on the first call and kept
    // for later ones.
    static const void* const s_vtable = zvVtableOf<zvcdShape>();
    return s_vtable;
}

ZV_TYPE_INFO(zvcdShape, zvcdShape, zvcdShape_finishCtor, zvcdShape_cleanup);
// With no virtual table to fill in, the holders' type infos can stay const and need no
// registration step.
ZV_TYPE_INFO_CONSTANT(zvcdShapeDispatchType, Holder, holderFinish, holderCleanup);
ZV_TYPE_INFO_CONSTANT(zvcdShapeInfoCodecType, Holder, holderFinish, holderCleanup);
ZV_TYPE_INFO_CONSTANT(zvcdShapeType, Holder, holderFinish, holderCleanup);
