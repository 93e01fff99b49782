#include <Rigidsim/Collide/Dispatch/zvpRegisterAlternateShapeTypes.h>

#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>

void zvpRegisterAlternateShapeTypes(zvpCollisionDispatcher* dispatcher)
{
    using namespace zvcdShapeType;
    static const zvpCollisionDispatcher::ShapeInheritance pairs[] = {
        {SPHERE, CONVEX},
        {TRIANGLE, CONVEX},
        {BOX, CONVEX},
        {CAPSULE, CONVEX},
        {CYLINDER, CONVEX},
        {CONVEX_VERTICES, CONVEX},
        {CONVEX_TRANSLATE, CONVEX},
        {CONVEX_TRANSFORM, CONVEX},
        {CONVEX_PIECE, CONVEX},
        {TRIANGLE_COLLECTION, COLLECTION},
        {LIST, COLLECTION},
        {EXTENDED_MESH, COLLECTION},
        {COMPRESSED_MESH, COLLECTION},
        {TRI_SAMPLED_HEIGHT_FIELD_COLLECTION, COLLECTION},
        {TAZU, BV_TREE},
        {STATIC_COMPOUND, BV_TREE},
        {BV_COMPRESSED_MESH, BV_TREE},
        {TRI_SAMPLED_HEIGHT_FIELD_BV_TREE, BV_TREE},
        {CONVEX, SPHERE_REP},
        {PLANE, HEIGHT_FIELD},
        {SAMPLED_HEIGHT_FIELD, HEIGHT_FIELD},
    };
    for (const auto& p : pairs)
        dispatcher->registerAlternateShapeType(p.m_primaryType, p.m_alternateType);
}
