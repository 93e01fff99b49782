#pragma once

// A shape collection accelerated by a compiled Tazu code: ray casts and box
// queries visit only the children whose cells they reach. The code is built
// elsewhere for the collection and handed in with it.

#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvTazuBvTreeShapeBase.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>

class zvpShapeCollection;

class zvpTazuBvTreeShape : public zvTazuBvTreeShapeBase
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTazuBvTreeShape);
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpTazuBvTreeShape(zvFinishFlag f) : zvTazuBvTreeShapeBase(f), m_child(f) {}

    /// Holds one reference to the child and one to the code (a null code asserts and gives an empty shape).
    zvpTazuBvTreeShape(const zvpShapeCollection* child, const zvpTazuCode* code);
    ~zvpTazuBvTreeShape() override;

    bool isConvex() const override { return false; }
    /// The child's box.
    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    zvVector4fComparison castRayBundle(const zvpShapeRayBundleCastInput& input, zvpShapeRayBundleCastOutput& output,
                                       zvVector4fComparison mask) const override;
    /// The child's container.
    const zvpShapeContainer* getContainer() const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    /// Appends the keys of the children whose cells meet aabb.
    void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const override;
    /// Writes the first maxNumKeys keys into hits and answers how many there are in all.
    zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override;
    /// Appends the keys of the children whose cells meet the oriented box grown by tolerance.
    void queryObb(const zvTransformf& transform, const zvVector4f& halfExtents, zvReal tolerance,
                  zvArray<zvpShapeKey>& hits) const;

    ZV_FORCE_INLINE const zvpShapeCollection* getShapeCollection() const;

    zvpSingleShapeContainer m_child;
    /// Child size of the last calcSizeForSpu.
    mutable zvInt32 m_childSize;

private:
    /// Whether the code can be walked at all.
    bool hasCode() const { return m_code != ZV_NULL && m_tazuDataSize > 0; }
    const zvpShapeContainer* getChildContainer() const;
};
static_assert(sizeof(zvpTazuBvTreeShape) == 112, "zvpTazuBvTreeShape layout (64-bit)");

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>

ZV_FORCE_INLINE const zvpShapeCollection* zvpTazuBvTreeShape::getShapeCollection() const
{
    return static_cast<const zvpShapeCollection*>(m_child.getChild());
}
