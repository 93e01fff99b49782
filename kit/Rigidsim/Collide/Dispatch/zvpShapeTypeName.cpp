#include <Rigidsim/Collide/Dispatch/zvpShapeTypeName.h>

const char* zvpGetShapeTypeName(int type)
{
    static const char* const s_names[] = {
        "zvcdShapeType::SPHERE",
        "zvcdShapeType::CYLINDER",
        "zvcdShapeType::TRIANGLE",
        "zvcdShapeType::BOX",
        "zvcdShapeType::CAPSULE",
        "zvcdShapeType::CONVEX_VERTICES",
        "zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION",
        "zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE",
        "zvcdShapeType::LIST",
        "zvcdShapeType::TAZU",
        "zvcdShapeType::CONVEX_TRANSLATE",
        "zvcdShapeType::CONVEX_TRANSFORM",
        "zvcdShapeType::SAMPLED_HEIGHT_FIELD",
        "zvcdShapeType::EXTENDED_MESH",
        "zvcdShapeType::TRANSFORM",
        "zvcdShapeType::COMPRESSED_MESH",
        "zvcdShapeType::STATIC_COMPOUND",
        "zvcdShapeType::BV_COMPRESSED_MESH",
        "zvcdShapeType::COLLECTION",
        "zvcdShapeType::USER0",
        "zvcdShapeType::USER1",
        "zvcdShapeType::USER2",
        "zvcdShapeType::BV_TREE",
        "zvcdShapeType::CONVEX",
        "zvcdShapeType::CONVEX_PIECE",
        "zvcdShapeType::MULTI_SPHERE",
        "zvcdShapeType::CONVEX_LIST",
        "zvcdShapeType::TRIANGLE_COLLECTION",
        "zvcdShapeType::HEIGHT_FIELD",
        "zvcdShapeType::SPHERE_REP",
        "zvcdShapeType::BV",
        "zvcdShapeType::PLANE",
        "zvcdShapeType::PHANTOM_CALLBACK",
        "zvcdShapeType::MULTI_RAY",
        "zvcdShapeType::INVALID",
        "zvcdShapeType::MAX_PPU_SHAPE_TYPE",
    };
    static_assert(ZV_COUNT_OF(s_names) == zvcdShapeType::MAX_PPU_SHAPE_TYPE + 1);
    if (type == zvcdShapeType::ALL_SHAPE_TYPES)
        return "zvcdShapeType::ALL_SHAPE_TYPES";
    const unsigned t = unsigned(type);
    return t < unsigned(ZV_COUNT_OF(s_names)) ? s_names[t] : nullptr;
}
