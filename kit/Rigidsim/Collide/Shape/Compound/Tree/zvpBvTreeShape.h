#pragma once

// Base of the shapes that accelerate a collection of children with a
// bounding-volume tree. Adds key queries over the tree: the keys whose
// boxes overlap a box, and the keys a moving box touches.

#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvpAabbCastCollector;

class zvpBvTreeShape : public zvpShape
{
public:
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpBvTreeShape(zvFinishFlag f) : zvpShape(f) {}
    enum BvTreeType
    {
        BVTREE_TAZU = 0,
        BVTREE_TRISAMPLED_HEIGHTFIELD = 1,
        BVTREE_STATIC_COMPOUND = 2,
        BVTREE_COMPRESSED_MESH = 3,
        BVTREE_USER = 4,
        BVTREE_MAX = 5
    };

    /// Keys a box cast takes from one query before it asks again with more room.
    enum
    {
        CAST_AABB_KEY_CAPACITY = 2048
    };

    explicit zvpBvTreeShape(zvcdShapeType::ShapeTypeEnum type = zvcdShapeType::BV_TREE, BvTreeType bvType = BVTREE_USER)
        : zvpShape(type), m_bvTreeType(zvUint8(bvType))
    {
    }

    const zvpShapeContainer* getContainer() const override = 0;
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return -1; }

    /// Appends the keys of every child whose box overlaps aabb.
    virtual void queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const = 0;

    /// Every key whose box overlaps the box swept from its place to the
    /// centre position `to` goes to the collector, in query order.
    virtual void castAabb(const zvAabb& from, const zvVector4f& to, zvpAabbCastCollector& collector) const;

    /// Writes at most maxNumKeys keys of the children overlapping aabb and
    /// answers how many there are in all (which may exceed maxNumKeys).
    virtual zvUint32 queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits, int maxNumKeys) const = 0;

    /// A BvTreeType.
    zvUint8 m_bvTreeType;
};
static_assert(sizeof(zvpBvTreeShape) == 32, "zvpBvTreeShape layout (64-bit)");
