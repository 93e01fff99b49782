#pragma once

// Deprecated: convex children that share one convex radius and together
// stand for the convex hull of their union. The support mapping runs over
// every child; the container interface offers them one by one (key = index).
// A vertex id of the list is (child index << 8) + the child's id.

#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Common/Base/Container/Array/zvArray.h>

class alignas(16) zvpConvexListShape : public zvpConvexShape, public zvpShapeContainer
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexListShape(zvFinishFlag f) : zvpConvexShape(f), zvpShapeContainer() {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexListShape);

    /// Holds one reference per non-null child; the radius is the first child's.
    zvpConvexListShape(const zvpConvexShape* const* shapes, int numShapes);
    ~zvpConvexListShape() override;

    /// Fills the child list; only once, during construction.
    void setShapes(const zvpConvexShape* const* shapes, int numShapes);
    /// On: getAabb moves a box cached now; off: it takes the union of the children.
    void setUseCachedAabb(bool useCachedAabb);
    ZV_FORCE_INLINE bool getUseCachedAabb() const { return m_useCachedAabb; }
    ZV_FORCE_INLINE int getNumChildren() const { return m_childShapes.getSize(); }

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    /// The nearest child hit, with that child's key.
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    void getSupportingVertex(const zvVector4f& direction, zvcdVertex& supportingVertexOut) const override;
    void convertVertexIdsToVertices(const zvpVertexId* ids, int numIds, zvcdVertex* verticesOut) const override;
    int getNumCollisionSpheres() const override;
    /// The children's spheres one after the other, in child order.
    const zvSphere* getCollisionSpheres(zvSphere* sphereBuffer) const override;
    const zvpShapeContainer* getContainer() const override { return this; }
    void getFirstVertex(zvVector4f& v) const override;

    int getNumChildShapes() const override { return m_childShapes.getSize(); }
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey key) const override;
    /// Warns once that filtering is not supported; always 0.
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    /// Child key; the buffer is not used. Null for a key past the list.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    /// Read by the collision agents.
    zvReal m_minDistanceToUseConvexHullForGetClosestPoints;
    /// Cached box of the children, their radii included.
    zvVector4f m_aabbHalfExtents;
    zvVector4f m_aabbCenter;
    bool m_useCachedAabb;
    zvArray<const zvpConvexShape*> m_childShapes;
};
static_assert(sizeof(zvpConvexListShape) == 112, "zvpConvexListShape layout (64-bit)");
