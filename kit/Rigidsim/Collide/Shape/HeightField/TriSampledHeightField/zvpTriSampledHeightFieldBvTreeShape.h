#pragma once

// The tree face of a tri-sampled collection. The grid is its own tree: a box
// query clamps the box to the grid and lists the covered cells' keys, and ray
// casts go straight to the height field's walkers.

#include <Rigidsim/Collide/Shape/Compound/Tree/zvpBvTreeShape.h>
#include <Rigidsim/Collide/Shape/zvpSingleShapeContainer.h>

class zvpTriSampledHeightFieldCollection;

class zvpTriSampledHeightFieldBvTreeShape : public zvpBvTreeShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpTriSampledHeightFieldBvTreeShape);

    /// Holds one reference to the collection. With the rejection test, box
    /// queries that lie wholly above or below the covered heights give no keys.
    explicit zvpTriSampledHeightFieldBvTreeShape(const zvpTriSampledHeightFieldCollection* collection,
                                                 bool wantAabbRejectionTest = true);
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpTriSampledHeightFieldBvTreeShape(zvFinishFlag f) : zvpBvTreeShape(f), m_childContainer(f) {}

    /// A loaded tree needs a tri-sampled collection as its child; without one
    /// it is reported and answers as empty.
    bool validateLoadedData();

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    bool castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const override;
    void castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                              zvpRayHitCollector& collector) const override;
    const zvpShapeContainer* getContainer() const override;
    int calcSizeForSpu(const CalcSizeForSpuInput& input, int spuBufferSizeLeft) const override;

    /// Appends the keys of the triangles whose cells overlap aabb.
    void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const override;
    /// Writes at most maxNumKeys keys and answers how many it wrote.
    zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const override;
    /// queryAabb over the world box of the oriented box grown by tolerance.
    void queryObb(const zvTransformf& obbTransform, const zvVector4f& halfExtents, zvReal tolerance,
                  zvArray<zvpShapeKey>& hits) const;

    const zvpTriSampledHeightFieldCollection* getShapeCollection() const;

    zvpSingleShapeContainer m_childContainer;
    /// Collection size of the last calcSizeForSpu.
    mutable zvInt32 m_childSize;
    bool m_wantAabbRejectionTest;

private:
    struct CellRange
    {
        zvAabb m_box;
        int m_minX, m_maxX, m_minZ, m_maxZ;
    };
    /// The covered cells of a local box; false when there are none.
    bool getCellRange(const zvAabb& aabb, CellRange& range) const;
    /// Visits the keys of the range and reports whether the rejection test keeps them.
    template <typename KeySink>
    bool collectKeys(const CellRange& range, KeySink& sink) const;
};
static_assert(sizeof(zvpTriSampledHeightFieldBvTreeShape) == 56, "zvpTriSampledHeightFieldBvTreeShape layout (64-bit)");
