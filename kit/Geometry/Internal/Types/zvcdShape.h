#pragma once

// The header every collision shape starts with: its type number, the
// dispatch kind the narrow phase keys on, the key bits it uses and its codec.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

/// Shape type numbers. Stored in one byte of every shape and used as indices
/// of the dispatcher's tables: never renumber them.
namespace zvcdShapeType
{
    enum ShapeTypeEnum
    {
        SPHERE = 0,
        CYLINDER = 1,
        TRIANGLE = 2,
        BOX = 3,
        CAPSULE = 4,
        CONVEX_VERTICES = 5,
        TRI_SAMPLED_HEIGHT_FIELD_COLLECTION = 6,
        TRI_SAMPLED_HEIGHT_FIELD_BV_TREE = 7,
        LIST = 8,
        TAZU = 9,
        CONVEX_TRANSLATE = 10,
        CONVEX_TRANSFORM = 11,
        SAMPLED_HEIGHT_FIELD = 12,
        EXTENDED_MESH = 13,
        TRANSFORM = 14,
        COMPRESSED_MESH = 15,
        STATIC_COMPOUND = 16,
        BV_COMPRESSED_MESH = 17,
        COLLECTION = 18,
        USER0 = 19,
        USER1 = 20,
        USER2 = 21,
        BV_TREE = 22,
        CONVEX = 23,
        CONVEX_PIECE = 24,
        MULTI_SPHERE = 25,
        CONVEX_LIST = 26,
        TRIANGLE_COLLECTION = 27,
        HEIGHT_FIELD = 28,
        SPHERE_REP = 29,
        BV = 30,
        PLANE = 31,
        PHANTOM_CALLBACK = 32,
        MULTI_RAY = 33,
        INVALID = 34,
        MAX_SHAPE_TYPE = 35,
        MAX_PPU_SHAPE_TYPE = MAX_SHAPE_TYPE,
        ALL_SHAPE_TYPES = -1,
        FIRST_SHAPE_TYPE = SPHERE,
        MAX_SPU_SHAPE_TYPE = BV_TREE
    };
}

namespace zvcdShapeDispatchType
{
    enum ShapeDispatchTypeEnum
    {
        CONVEX_IMPLICIT = 0,
        CONVEX = 1,
        HEIGHT_FIELD = 2,
        COMPOSITE = 3,
        USER = 4,
        NUM_DISPATCH_TYPES = 5
    };
}

namespace zvcdShapeInfoCodecType
{
    enum ShapeInfoCodecTypeEnum
    {
        NULL_CODEC = 0,
        UFM358 = 1,
        MAX_NUM_CODECS = 16
    };
}

class zvcdShape : public zvReferencedObject
{
public:
    ZV_FORCE_INLINE zvcdShape() = default;
    /// Finishing constructor: the loader puts the stored bytes back after it.
    ZV_FORCE_INLINE explicit zvcdShape(zvFinishFlag) {}
    ZV_FORCE_INLINE explicit zvcdShape(zvcdShapeType::ShapeTypeEnum type)
        : m_type(zvUint8(type)), m_dispatchType(zvcdShapeDispatchType::USER), m_bitsPerKey(0),
          m_shapeInfoCodecType(zvcdShapeInfoCodecType::NULL_CODEC)
    {
    }

    ZV_FORCE_INLINE zvcdShapeType::ShapeTypeEnum getType() const { return zvcdShapeType::ShapeTypeEnum(m_type); }
    ZV_FORCE_INLINE void setType(zvcdShapeType::ShapeTypeEnum type) { m_type = zvUint8(type); }
    ZV_FORCE_INLINE zvcdShapeDispatchType::ShapeDispatchTypeEnum getDispatchType() const
    {
        return zvcdShapeDispatchType::ShapeDispatchTypeEnum(m_dispatchType);
    }

    zvUint8 m_type = zvcdShapeType::INVALID;
    zvUint8 m_dispatchType = zvcdShapeDispatchType::USER;
    zvUint8 m_bitsPerKey = 0;
    zvUint8 m_shapeInfoCodecType = zvcdShapeInfoCodecType::NULL_CODEC;
};
// The four header bytes sit in the padding after the reference word.
static_assert(sizeof(zvcdShape) == 16, "zvcdShape layout (64-bit): vptr, reference word, 4 header bytes");
