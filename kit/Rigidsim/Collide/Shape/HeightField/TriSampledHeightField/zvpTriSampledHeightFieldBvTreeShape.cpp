/*
 * Answers box queries on a height field without building a tree: the box is mapped straight to a
 * range of grid cells and two triangle keys are produced per cell. getCellRange has to succeed
 * before collectKeys runs, and collectKeys writes through a sink, so array and fixed-buffer
 * queries share one loop. Ray casts skip the triangles and go to the height field itself. The
 * child is expected to be a tri-sampled collection; without one, queries and casts find nothing.
 */
#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldBvTreeShape.h>

#include <Rigidsim/Collide/Shape/HeightField/TriSampledHeightField/zvpTriSampledHeightFieldCollection.h>
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
// The grid's cell quantisation read as unsigned 16 bits: negative values give
// 0, values of 2^31 or more saturate before the low bits are taken.
ZV_FORCE_INLINE int quantiseCell(zvReal v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 2147483648.0f)
        return int(0x7FFFFFFFu & 0xFFFFu);
    // The low 16 bits are kept, so 65537 would give 1. getCellRange clips to the field's box first
    // and limits the result to the last cell afterwards.
    return int(zvUint32(zvInt32(v)) & 0xFFFFu);
}

// Appends without limit to the caller's array, which it refers to and does not own.
class ArraySink
{
public:
    explicit ArraySink(zvArray<zvpShapeKey>& hits) : m_hits(hits) {}
    ZV_FORCE_INLINE void add(zvpShapeKey key) { m_hits.pushBack(key); }
    zvArray<zvpShapeKey>& m_hits;
};

// Writes into the caller's buffer and drops keys once it is full, so m_numKeys counts stored keys,
// not found ones.
class BufferSink
{
public:
    BufferSink(zvpShapeKey* keys, int capacity) : m_keys(keys), m_capacity(capacity), m_numKeys(0) {}
    ZV_FORCE_INLINE void add(zvpShapeKey key)
    {
        if (m_numKeys < m_capacity)
            m_keys[m_numKeys++] = key;
    }
    zvpShapeKey* m_keys;
    int m_capacity;
    int m_numKeys;
};
} // namespace

zvpTriSampledHeightFieldBvTreeShape::zvpTriSampledHeightFieldBvTreeShape(
    const zvpTriSampledHeightFieldCollection* collection, bool wantAabbRejectionTest)
    : zvpBvTreeShape(zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE, BVTREE_TRISAMPLED_HEIGHTFIELD),
      m_childContainer(collection), m_childSize(0), m_wantAabbRejectionTest(wantAabbRejectionTest)
{
    m_dispatchType = zvcdShapeDispatchType::USER;
}

bool zvpTriSampledHeightFieldBvTreeShape::validateLoadedData()
{
    const zvpShape* child = m_childContainer.getChild();
    if (child && child->getType() == zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION)
        return true;
    ZV_ASSERT(0x3A7C1E43, false, "Loaded tri-sampled height field bv tree shape has no tri-sampled collection.");
    // Another kind of shape would be read as the collection: let go of it.
    if (child)
        child->removeReference();
    // The reference is released before the pointer is cleared. From then on getShapeCollection
    // returns null and the other methods take their no-collection paths.
    m_childContainer.m_childShape = ZV_NULL;
    return false;
}

const zvpTriSampledHeightFieldCollection* zvpTriSampledHeightFieldBvTreeShape::getShapeCollection() const
{
    // The cast is unchecked; for loaded objects it relies on validateLoadedData having checked the
    // type.
    return static_cast<const zvpTriSampledHeightFieldCollection*>(m_childContainer.getChild());
}

void zvpTriSampledHeightFieldBvTreeShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance,
                                                  zvAabb& out) const
{
    if (const zvpTriSampledHeightFieldCollection* c = getShapeCollection())
        c->getAabb(localToWorld, tolerance, out);
    else
        out.setEmpty();
}

bool zvpTriSampledHeightFieldBvTreeShape::castRay(const zvpShapeRayCastInput& input,
                                                  zvpShapeRayCastOutput& output) const
{
    const zvpTriSampledHeightFieldCollection* c = getShapeCollection();
    if (!c || !c->getHeightField())
        return false;
    return c->getHeightField()->castRay(input, output);
}

void zvpTriSampledHeightFieldBvTreeShape::castRayWithCollector(const zvpShapeRayCastInput& input,
                                                               const zvpCdBody& cdBody,
                                                               zvpRayHitCollector& collector) const
{
    const zvpTriSampledHeightFieldCollection* c = getShapeCollection();
    if (c && c->getHeightField())
        c->getHeightField()->castRayWithCollector(input, cdBody, collector);
}

const zvpShapeContainer* zvpTriSampledHeightFieldBvTreeShape::getContainer() const
{
    const zvpTriSampledHeightFieldCollection* c = getShapeCollection();
    return c ? c->getContainer() : ZV_NULL;
}

int zvpTriSampledHeightFieldBvTreeShape::calcSizeForSpu(const CalcSizeForSpuInput& input, int) const
{
    const zvpTriSampledHeightFieldCollection* c = getShapeCollection();
    // The collection gets a fixed budget of 256 bytes, whatever buffer size the caller passed. A
    // child that exceeds it, or is absent, makes the whole shape report -1.
    const int child = c ? c->calcSizeForSpu(input, 256) : -1;
    if (child < 0 || child > 256)
        return -1;
    m_childSize = child;
    return int(sizeof(*this));
}

// Returns false if there are no cells or the box, grown by the collection's radius, misses the
// field in x or z. On success the range is inclusive at both ends and lies inside the grid.
bool zvpTriSampledHeightFieldBvTreeShape::getCellRange(const zvAabb& aabb, CellRange& range) const
{
    const zvpTriSampledHeightFieldCollection* c = getShapeCollection();
    if (!c || !c->hasCells())
        return false;
    const zvpSampledHeightFieldShape& hf = *c->getHeightField();

    const zvReal r = c->getRadius();
    const zvVector4f radius(r, r, r, 0.0f);
    range.m_box.m_min.setSub(aabb.m_min, radius);
    range.m_box.m_max.setAdd(aabb.m_max, radius);

    zvAabb fieldBox;
    hf.getAabb(zvTransformf::getIdentity(), 0.0f, fieldBox);
    zvAabb& b = range.m_box;
    zvVector4f clippedMin, clippedMax;
    clippedMin.setMax(b.m_min, fieldBox.m_min);
    clippedMax.setMin(b.m_max, fieldBox.m_max);
    // Only x and z are clipped: whether the box is above or below the surface is the rejection test's call.
    b.m_min.set(clippedMin.getComponent<0>(), b.m_min.getComponent<1>(), clippedMin.getComponent<2>(), 0.0f);
    b.m_max.set(clippedMax.getComponent<0>(), b.m_max.getComponent<1>(), clippedMax.getComponent<2>(), 0.0f);
    // Clipping a box that lies beside the field leaves a minimum above its maximum. The negated
    // form also rejects NaN bounds.
    if (!(b.m_max.getComponent<0>() >= b.m_min.getComponent<0>() &&
          b.m_max.getComponent<1>() >= b.m_min.getComponent<1>() &&
          b.m_max.getComponent<2>() >= b.m_min.getComponent<2>()))
        return false;

    zvVector4f q0, q1;
    q0.setAdd(b.m_min, hf.m_floatToIntOffsetFloorCorrected);
    q0.mul(hf.m_floatToIntScale);
    q1.setAdd(b.m_max, hf.m_floatToIntOffsetFloorCorrected);
    q1.mul(hf.m_floatToIntScale);
    // m_xRes points make m_xRes - 1 cells, so with 5 points the last cell is 3. A box touching the
    // far border quantises to 4 and is brought back to 3.
    const int maxCellX = hf.m_xRes - 2, maxCellZ = hf.m_zRes - 2;
    const int x0 = zvMin2(quantiseCell(q0.getComponent<0>()), maxCellX);
    const int x1 = zvMin2(quantiseCell(q1.getComponent<0>()), maxCellX);
    const int z0 = zvMin2(quantiseCell(q0.getComponent<2>()), maxCellZ);
    const int z1 = zvMin2(quantiseCell(q1.getComponent<2>()), maxCellZ);
    range.m_minX = zvMin2(x0, x1);
    range.m_maxX = zvMax2(x0, x1);
    range.m_minZ = zvMin2(z0, z1);
    range.m_maxZ = zvMax2(z0, z1);
    return true;
}

// Emits the keys and tests the heights in one pass, so when it returns false the sink already
// holds keys that the caller has to discard. The collection and its field are used without a null
// check, which getCellRange has covered.
template <typename KeySink>
bool zvpTriSampledHeightFieldBvTreeShape::collectKeys(const CellRange& range, KeySink& sink) const
{
    const zvpSampledHeightFieldShape& hf = *getShapeCollection()->getHeightField();
    const zvReal scaleY = hf.m_intToFloatScale.getComponent<1>();
    const zvReal bottom = range.m_box.m_min.getComponent<1>();
    const zvReal top = range.m_box.m_max.getComponent<1>();
    // Both start false when no rejection is wanted, so no height is tested and the result is true.
    // Otherwise a flag survives only if no sampled height contradicts it; a surface that merely
    // touches the box's top or bottom counts as outside.
    bool allBelow = m_wantAabbRejectionTest;
    bool allAbove = m_wantAabbRejectionTest;
    auto test = [&](int x, int z) {
        const zvReal h = hf.getHeightAtImpl(x, z) * scaleY;
        if (h > bottom)
            allBelow = false;
        if (h < top)
            allAbove = false;
    };

    for (int x = range.m_minX; x <= range.m_maxX; x++)
    {
        for (int z = range.m_minZ; z <= range.m_maxZ; z++)
        {
            const zvpShapeKey key = zvpSampledHeightFieldShape::makeKey(x, z, 0);
            // A cell's two triangles differ in the lowest bit of the key.
            sink.add(key);
            sink.add(key | 1);
            if (allBelow || allAbove)
                test(x, z);
        }
    }
    if (allBelow || allAbove)
    {
        // The far rows of grid points bound the covered cells too.
        for (int x = range.m_minX; x <= range.m_maxX + 1 && (allBelow || allAbove); x++)
            test(x, range.m_maxZ + 1);
        // The main loop tested just the lower corner of each cell. For cells 0 to 1 on both axes,
        // these two loops add the points with z = 2 and then those with x = 2. Triangles never go
        // beyond the heights of their corners, so these points bound the surface.
        for (int z = range.m_minZ; z <= range.m_maxZ + 1 && (allBelow || allAbove); z++)
            test(range.m_maxX + 1, z);
    }
    return !(allBelow || allAbove);
}

zvUint32 zvpTriSampledHeightFieldBvTreeShape::queryAabbImpl(const zvAabb& aabb, zvpShapeKey* hits,
                                                            int maxNumKeys) const
{
    const zvpTriSampledHeightFieldCollection* c = getShapeCollection();
    if (!c)
        return 0;
    zvAabb grown;
    zvVector4f back;
    // An extruded triangle meets the box when the plain triangle meets the box swept the opposite
    // way. With an extrusion of -2 in y, the maximum rises by 2 and the minimum stays.
    back.setSub(aabb.m_min, c->getTriangleExtrusion());
    grown.m_min.setMin(back, aabb.m_min);
    back.setSub(aabb.m_max, c->getTriangleExtrusion());
    grown.m_max.setMax(back, aabb.m_max);

    CellRange range;
    if (!getCellRange(grown, range))
        return 0;
    // A null buffer or a negative limit becomes capacity 0, so nothing is written and the result
    // is 0.
    BufferSink sink(hits, hits ? zvMax2(maxNumKeys, 0) : 0);
    if (!collectKeys(range, sink))
        return 0;
    return zvUint32(sink.m_numKeys);
}

void zvpTriSampledHeightFieldBvTreeShape::queryAabb(const zvAabb& aabb, zvArray<zvpShapeKey>& hits) const
{
    CellRange range;
    if (!getCellRange(aabb, range))
        return;
    // New keys are appended after what the array already holds; on rejection it is cut back to
    // this size, which keeps the earlier entries.
    const int sizeOnEntry = hits.getSize();
    ArraySink sink(hits);
    if (!collectKeys(range, sink))
        hits.setSize(sizeOnEntry);
}

// Queries the axis-aligned box around the oriented one, so it can return cells that the oriented
// box itself misses. Half extents (2, 1, 1) turned by 90 degrees about z give (1, 2, 1), plus the
// tolerance on each axis.
void zvpTriSampledHeightFieldBvTreeShape::queryObb(const zvTransformf& obbTransform, const zvVector4f& halfExtents,
                                                   zvReal tolerance, zvArray<zvpShapeKey>& hits) const
{
    const zvRotationf& r = obbTransform.getRotation();
    zvVector4f c0, c1, c2;
    c0.setAbs(r.getColumn<0>());
    c1.setAbs(r.getColumn<1>());
    c2.setAbs(r.getColumn<2>());
    zvVector4f e;
    e.setMul(c0, halfExtents.getX());
    e.addMul(c1, halfExtents.getY());
    e.addMul(c2, halfExtents.getZ());
    e.add(zvSimdReal(tolerance));
    zvAabb box;
    box.m_min.setSub(obbTransform.getTranslation(), e);
    box.m_max.setAdd(obbTransform.getTranslation(), e);
    queryAabb(box, hits);
}
