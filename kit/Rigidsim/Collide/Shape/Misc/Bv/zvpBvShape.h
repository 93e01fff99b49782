#pragma once

// A child paired with a separate bounding-volume shape: the box is the
// bounding volume's, ray casts go to the child (key 0). Agents use the
// bounding volume to decide when to look at the child.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>

class zvpBvShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpBvShape(zvFinishFlag f) : zvpShape(f), m_childShape(f) {}
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBvShape);

    /// Both get a reference. A null one asserts; a null bounding volume then
    /// falls back to the child's box, a null child to no hits.
    zvpBvShape(const zvpShape* boundingVolumeShape, const zvpShape* childShape);
    ~zvpBvShape() override;

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    const zvpShapeContainer* getContainer() const override { return &m_childShape; }

    ZV_FORCE_INLINE const zvpShape* getBoundingVolumeShape() const { return m_boundingVolumeShape; }
    ZV_FORCE_INLINE const zvpShape* getChildShape() const { return m_childShape.getChild(); }

    const zvpShape* m_boundingVolumeShape;
    zvpSingleShapeContainer m_childShape;
};
static_assert(sizeof(zvpBvShape) == 48, "zvpBvShape layout (64-bit)");
