/*
 * Walks a shape tree depth first by recursion, where the shape's type picks the path: keyed
 * container, placement wrapper, multi-sphere, BV wrapper or plain leaf. preVisit runs before
 * anything below the shape is touched and can cut the branch; postVisit runs last, and only if
 * nothing ended the branch earlier. Wrappers compose their placement into a copy of the transform,
 * so siblings all start from the same one.
 */
#include <Rigidsim/Collide/Shape/zvpShapeHierarchyWalker.h>

#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>

namespace
{
    /// 1 stops the walk (1), 2 ends the branch (0); anything else goes on (-1).
    int branchResult(int r)
    {
        // SKIP_BRANCH becomes 0, which the level above reads as CONTINUE, so a child skipped in
        // preVisit does not end its siblings. STOP stays 1 at each level and unwinds the whole
        // recursion.
        return r == zvpShapeHierarchyWalker::STOP ? 1 : r == zvpShapeHierarchyWalker::SKIP_BRANCH ? 0 : -1;
    }
} // namespace

// Scale comes first, then rotation, then translation: scale 2, a quarter turn about z and
// translation (5, 0, 0) take (1, 0, 0) to (2, 0, 0), (0, 2, 0) and finally (5, 2, 0).
void zvpShapeHierarchyWalker::placePoint(const zvQsTransformf& t, const zvVector4f& p, zvVector4f& out)
{
    zvVector4f scaled;
    scaled.setMul(t.m_scale, p);
    zvVector4f rotated;
    rotated.setRotatedDirQuaternion(t.m_rotation, scaled);
    out.setAdd(t.m_translation, rotated);
}

bool zvpShapeHierarchyWalker::isContainerType(int type)
{
    using namespace zvcdShapeType;
    // Decides whether walk asks for children by key. A compound type not listed here, and without
    // a branch of its own in walk, is visited as a single leaf.
    switch (type)
    {
    case TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
    case TRI_SAMPLED_HEIGHT_FIELD_BV_TREE:
    case LIST:
    case TAZU:
    case EXTENDED_MESH:
    case COMPRESSED_MESH:
    case STATIC_COMPOUND:
    case BV_COMPRESSED_MESH:
    case COLLECTION:
    case BV_TREE:
    case CONVEX_LIST:
    case TRIANGLE_COLLECTION:
        return true;
    default:
        return false;
    }
}

int zvpShapeHierarchyWalker::walk(const zvpShape* shape, zvpShapeHierarchyWalker& walker, const zvQsTransformf& transform)
{
    using namespace zvcdShapeType;
    // The shape must not be null, as its type is read next; the recursive calls below check each
    // child beforehand.
    int r = branchResult(walker.preVisit(shape, transform));
    if (r >= 0)
    {
        return r;
    }
    const int type = shape->getType();
    if (isContainerType(type))
    {
        if (const zvpShapeContainer* container = shape->getContainer())
        {
            // Reused for each child, so a child built in it is valid only until the next
            // getChildShape; a visitor must not keep the pointer. Nested containers use the buffer
            // of their own call.
            zvpShapeBufferStorage buffer;
            for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY;
                 key = container->getNextKey(key))
            {
                const zvpShape* child = container->getChildShape(key, buffer);
                if (child == ZV_NULL)
                {
                    continue;
                }
                // The child's postVisit code comes back unmapped, so SKIP_BRANCH from there ends
                // this loop and also bypasses this shape's postVisit.
                r = branchResult(walk(child, walker, transform));
                if (r >= 0)
                {
                    return r;
                }
            }
        }
        return walker.postVisit(shape, transform);
    }
    if (type == CONVEX_TRANSLATE || type == CONVEX_TRANSFORM || type == TRANSFORM)
    {
        const zvpShape* child = ZV_NULL;
        // Starts as a full copy because some wrappers change only part of it: a translate wrapper
        // keeps rotation and scale, a transform wrapper keeps scale.
        zvQsTransformf placed = transform;
        zvVector4f c;
        if (type == CONVEX_TRANSLATE)
        {
            const zvpConvexTranslateShape* s = static_cast<const zvpConvexTranslateShape*>(shape);
            child = s->getChildShape();
            placePoint(transform, s->getTranslation(), placed.m_translation);
        }
        else if (type == CONVEX_TRANSFORM)
        {
            const zvpConvexTransformShape* s = static_cast<const zvpConvexTransformShape*>(shape);
            const zvQsTransformf& own = s->getQsTransform();
            child = s->getChildShape();
            // The wrapper's offset is turned into the parent's frame before it is added: under a
            // quarter turn about z at (5, 0, 0), offset (1, 0, 0) lands at (5, 1, 0).
            c.setRotatedDirQuaternion(transform.m_rotation, own.m_translation);
            placed.m_translation.setAdd(transform.m_translation, c);
            // Parent on the left, so the wrapper's own rotation applies to the child first.
            placed.m_rotation.setMul(transform.m_rotation, own.m_rotation);
            placed.m_scale.setMul(transform.m_scale, own.m_scale);
        }
        else
        {
            const zvpTransformShape* s = static_cast<const zvpTransformShape*>(shape);
            child = s->getChildShape();
            c.setRotatedDirQuaternion(transform.m_rotation, s->getTransform().getTranslation());
            placed.m_translation.setAdd(transform.m_translation, c);
            placed.m_rotation.setMul(transform.m_rotation, s->getRotation());
        }
        if (child == ZV_NULL)
        {
            return walker.postVisit(shape, transform);
        }
        r = branchResult(walk(child, walker, placed));
        return r >= 0 ? r : walker.postVisit(shape, transform);
    }
    if (type == MULTI_SPHERE)
    {
        const zvpMultiSphereShape* s = static_cast<const zvpMultiSphereShape*>(shape);
        for (int j = 0; j < s->getNumSpheres(); ++j)
        {
            // Centre in xyz, radius in w. The leaf gets the radius unscaled; the accumulated scale
            // reaches the visitor through placed.
            const zvVector4f& sphere = s->getSpheres()[j];
            zvQsTransformf placed = transform;
            placePoint(transform, sphere, placed.m_translation);
            zvpSphereShape* leaf = new zvpSphereShape(sphere.getComponent(3));
            const int leafResult = walker.visitLeaf(leaf, placed);
            // Released before the result is examined, so that stopping or skipping does not leak
            // the leaf. A visitor that keeps it must add its own reference.
            leaf->removeReference();
            r = branchResult(leafResult);
            if (r >= 0)
            {
                return r;
            }
        }
        return walker.postVisit(shape, transform);
    }
    if (type == BV)
    {
        const zvpShape* child = static_cast<const zvpBvShape*>(shape)->getChildShape();
        // 0 is CONTINUE, so a missing child still leads to this shape's postVisit.
        r = branchResult(child != ZV_NULL ? walk(child, walker, transform) : 0);
    }
    else
    {
        r = branchResult(walker.visitLeaf(shape, transform));
    }
    return r >= 0 ? r : walker.postVisit(shape, transform);
}

