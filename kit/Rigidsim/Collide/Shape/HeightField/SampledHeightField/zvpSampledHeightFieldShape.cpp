/*
 * Implements a terrain of raw heights on a regular grid: its scales and bounds, a coarse min/max
 * tree, sphere distances and the entry points for casts. The constructor derives the scales that
 * convert between local and grid space, and later steps read heights through the virtual
 * getHeightAtImpl. The bounding box and the tree are therefore computed by separate calls once the
 * subclass is fully constructed, not by the base constructor. Sphere queries find the cell under
 * each centre and measure against one of its two triangles. Casts go to process-wide function
 * pointers, which must be installed first, with small collector adapters shaping the results.
 */
#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>
#include <xmmintrin.h>

// Shared by all fields in the process and null until a component installs them, so each cast below
// tests its pointer before calling.
zvpSampledHeightFieldShape::RayCastFunction zvpSampledHeightFieldShape::s_rayCastFunc = ZV_NULL;
zvpSampledHeightFieldShape::SphereCastFunction zvpSampledHeightFieldShape::s_sphereCastFunc = ZV_NULL;

namespace
{
// Cell index of a grid coordinate the way the grid quantises it: clamped below
// at 0, saturated at 0x7FFFFFFF, low 16 bits.
ZV_FORCE_INLINE zvUint32 quantiseCell(zvReal v)
{
    // Written as a negated comparison so that NaN also gives cell 0 instead of reaching the
    // integer conversion.
    if (!(v > 0.0f))
        return 0;
    // Converting a float of 2^31 or more to a 32-bit integer is undefined in C++, so such values
    // take the saturated result 0xFFFF directly.
    if (v >= 2147483648.0f)
        return 0x7FFFFFFFu & 0xFFFFu;
    // Keeping 16 bits makes large coordinates wrap: 65537.5 becomes cell 1. Callers must check the
    // range on the float first.
    return zvUint32(zvInt32(v)) & 0xFFFFu;
}

// Levels of the coarse tree over an xRes x zRes grid and the node counts of its finest level.
struct CoarseTreeShape
{
    // At least 1, even when one block is larger than the whole grid.
    int m_numLevels;
    int m_xRes;
    int m_zRes;
};

// Shared by the tree builder and the consistency check, so both must agree on it. For 257 x 257
// points and coarseness 3 the depth is 9, giving 6 levels; 33 blocks per axis pair up into 17
// nodes, and the levels then shrink 17, 9, 5, 3, 2, 1.
CoarseTreeShape coarseTreeShapeOf(int xRes, int zRes, int coarseness)
{
    int depth = 1;
    for (int t = zvMax2(xRes, zRes) - 1; t > 1; t >>= 1)
        depth++;
    // 64-bit: a loaded grid is not limited to the sizes the constructor asserts on.
    const zvInt64 a = zvInt64(1) << coarseness;
    // Rounds up, so a partly filled last block still counts: 257 points in blocks of 8 give 33
    // blocks.
    const zvInt64 bx = (zvInt64(xRes) + a - 1) / a;
    const zvInt64 bz = (zvInt64(zRes) + a - 1) / a;
    return {zvMax2(depth - coarseness, 1), int((bx + 1) / 2), int((bz + 1) / 2)};
}

// Keeps the inverse of a zero scale finite. The sign of the zero is preserved, so -0.0 gives
// -ZV_REAL_MAX.
ZV_FORCE_INLINE zvReal reciprocalOrMax(zvReal v)
{
    if (v == 0.0f)
        return std::signbit(v) ? -ZV_REAL_MAX : ZV_REAL_MAX;
    return 1.0f / v;
}

// Rotates the ray-hit normal into the space of the body that the caller's collector works in.
class RotateNormalHitCollector : public zvpRayHitCollector
{
public:
    explicit RotateNormalHitCollector(zvpRayHitCollector& target) : m_target(target)
    {
        // Starting from the target's limit lets a cast skip hits that the target would already
        // refuse.
        m_earlyOutHitFraction = target.m_earlyOutHitFraction;
    }
    void addRayHit(const zvpCdBody& cdBody, const zvpShapeRayCastCollectorOutput& hit) override
    {
        zvpShapeRayCastOutput copy;
        // The cast copies just the collector part of the output; the hit itself is const, so its
        // normal is replaced in this copy.
        static_cast<zvpShapeRayCastCollectorOutput&>(copy) = hit;
        copy.m_normal.setRotatedDir(cdBody.getTransform().getRotation(), hit.m_normal);
        m_target.addRayHit(cdBody, copy);
        // The target may have tightened its limit while taking the hit. Without copying it back,
        // the running cast would keep looking with the old one.
        m_earlyOutHitFraction = m_target.m_earlyOutHitFraction;
    }
    // Held by reference, so the target must outlive this adapter.
    zvpRayHitCollector& m_target;
};

// Keeps the nearest hit in the caller's closest-hit output.
class NearestHitCollector : public zvpRayHitCollector
{
public:
    explicit NearestHitCollector(zvpShapeRayCastOutput& output) : m_hit(false), m_output(output)
    {
        // The fraction already in the output is the starting limit, so the caller must set it
        // before the cast and results of earlier casts compete with this one.
        m_earlyOutHitFraction = output.m_hitFraction;
    }
    void addRayHit(const zvpCdBody&, const zvpShapeRayCastCollectorOutput& hit) override
    {
        // Strict, so on equal fractions the first hit stays. Starting at 1.0, hits at 0.6, 0.8 and
        // 0.3 store 0.6, skip 0.8 and end at 0.3.
        if (m_earlyOutHitFraction > hit.m_hitFraction)
        {
            m_earlyOutHitFraction = hit.m_hitFraction;
            m_output.m_normal = hit.m_normal;
            m_output.m_hitFraction = hit.m_hitFraction;
            m_output.m_extraInfo = hit.m_extraInfo;
            m_output.setKey(ZV_INVALID_SHAPE_KEY);
            m_hit = true;
        }
    }
    // True once this cast has improved the output; an older hit left in the output does not set
    // it.
    bool m_hit;
    zvpShapeRayCastOutput& m_output;
};
} // namespace

// Leaves an empty grid with unit scales. The type stays HEIGHTFIELD_USER until the subclass sets
// it, because copyGridFrom does not copy it.
zvpSampledHeightFieldShape::zvpSampledHeightFieldShape()
    : zvpHeightFieldShape(zvcdShapeType::SAMPLED_HEIGHT_FIELD), m_coarseness(0), m_raycastMinY(0.0f),
      m_raycastMaxY(0.0f), m_xRes(0), m_zRes(0), m_heightCenter(0.0f), m_useProjectionBasedHeight(false),
      m_heightfieldType(HEIGHTFIELD_USER)
{
    m_intToFloatScale.set(1.0f, 1.0f, 1.0f, 1.0f);
    m_floatToIntScale.set(1.0f, 1.0f, 1.0f, 1.0f);
    m_floatToIntOffsetFloorCorrected.setZero();
    m_extents.setZero();
}

zvpSampledHeightFieldShape::zvpSampledHeightFieldShape(const zvpSampledHeightFieldBaseCinfo& cinfo, HeightFieldType type)
    : zvpHeightFieldShape(zvcdShapeType::SAMPLED_HEIGHT_FIELD), m_coarseness(0), m_xRes(cinfo.m_xRes),
      m_zRes(cinfo.m_zRes), m_useProjectionBasedHeight(cinfo.m_useProjectionBasedHeight),
      m_heightfieldType(zvUint8(type))
{
    const zvVector4f& s = cinfo.m_scale;
    const zvReal sx = s.getComponent<0>(), sy = s.getComponent<1>(), sz = s.getComponent<2>();
    // N points span N - 1 cells, so 257 points at scale 2 are 512 units wide. The extents keep the
    // sign of the scale.
    m_extents.set(zvReal(cinfo.m_xRes - 1) * sx, (cinfo.m_maxHeight - cinfo.m_minHeight) * sy,
                  zvReal(cinfo.m_zRes - 1) * sz, 0.0f);
    if (cinfo.m_minHeight > cinfo.m_maxHeight)
    {
        m_raycastMinY = -ZV_REAL_MAX;
        m_raycastMaxY = ZV_REAL_MAX;
        m_heightCenter = -1.0f;
        // A negative height extent is the mark by which getAabb knows that it must scan the
        // samples. The default construction record, with range 0 to -1, ends up here.
        m_extents.setComponent<1>(-1.0f);
    }
    else
    {
        m_raycastMinY = cinfo.m_minHeight;
        m_raycastMaxY = cinfo.m_maxHeight;
        m_heightCenter = (cinfo.m_maxHeight + cinfo.m_minHeight) * 0.5f * sy;
    }
    m_intToFloatScale = s;
    m_floatToIntScale.set(reciprocalOrMax(sx), reciprocalOrMax(sy), reciprocalOrMax(sz), 1.0f);

    // The largest value below 11 that still quantises to 10, minus 11: the
    // correction that makes truncation behave as floor on the grid (0 in IEEE
    // single precision).
    volatile zvReal lo = 10.0f, hi = 11.0f;
    // Bisects between 10 and 11. Neighbouring floats there are 2^-20 apart, so 23 halvings are
    // enough to close in on the last value below 11. The volatile bounds force each step to be
    // stored as zvReal, so wider registers cannot change the outcome.
    for (int i = 0; i < 23; i++)
    {
        const zvReal mid = (hi + lo) * 0.5f;
        if (quantiseCell(mid * 1.0f) < 11u)
            lo = mid;
        else
            hi = mid;
    }
    const zvReal r = (hi + lo) * 0.5f - 11.0f;
    // Scaled to local units because collideSpheresImpl adds the offset before it multiplies by
    // m_floatToIntScale.
    m_floatToIntOffsetFloorCorrected.set(r * sx, 0.0f, r * sz, r * s.getComponent<3>());

    ZV_ASSERT(0x746BD538, m_xRes < 0x8000 && m_zRes < 0x8000,
              "The current heightfield dimension is limited to 16k * 16k cells");
}

zvpSampledHeightFieldShape::~zvpSampledHeightFieldShape()
{
    m_coarseTreeData.clearAndDeallocate();
}

// Copies neither the heights nor the field type; both are left to the subclass. An unscanned
// height range is copied as it is, so the copy does its own scan in getAabb. The source must be
// another object, since this field's tree is released before the source's is read.
void zvpSampledHeightFieldShape::copyGridFrom(const zvpSampledHeightFieldShape& hf)
{
    m_xRes = hf.m_xRes;
    m_zRes = hf.m_zRes;
    m_coarseness = hf.m_coarseness;
    m_raycastMinY = hf.m_raycastMinY;
    m_raycastMaxY = hf.m_raycastMaxY;
    m_heightCenter = hf.m_heightCenter;
    m_useProjectionBasedHeight = hf.m_useProjectionBasedHeight;
    m_intToFloatScale = hf.m_intToFloatScale;
    m_floatToIntScale = hf.m_floatToIntScale;
    m_floatToIntOffsetFloorCorrected = hf.m_floatToIntOffsetFloorCorrected;
    m_extents = hf.m_extents;
    m_coarseTreeData.clearAndDeallocate();
    if (hf.m_coarseness != 0)
    {
        m_coarseTreeData.setSize(hf.m_coarseTreeData.getSize());
        for (int i = 0; i < hf.m_coarseTreeData.getSize(); i++)
        {
            m_coarseTreeData[i].m_minMaxData = hf.m_coarseTreeData[i].m_minMaxData;
            m_coarseTreeData[i].m_xRes = hf.m_coarseTreeData[i].m_xRes;
            m_coarseTreeData[i].m_zRes = hf.m_coarseTreeData[i].m_zRes;
        }
    }
}

bool zvpSampledHeightFieldShape::isCoarseTreeConsistent() const
{
    // The walkers read the tree only with a positive coarseness; the shift limit keeps the block edge in range.
    if (m_coarseness == 0)
        return m_coarseTreeData.isEmpty();
    if (m_coarseness < 0 || m_coarseness > 30)
        return false;
    // Recomputes the shape from the grid and compares each level with it, halving and rounding up
    // exactly as the builder does. The heights in the tree are not compared with the samples.
    const CoarseTreeShape shape = coarseTreeShapeOf(m_xRes, m_zRes, m_coarseness);
    if (m_coarseTreeData.getSize() != shape.m_numLevels)
        return false;
    int xRes = shape.m_xRes, zRes = shape.m_zRes;
    for (int i = 0; i < m_coarseTreeData.getSize(); i++)
    {
        const CoarseMinMaxLevel& l = m_coarseTreeData[i];
        // 64-bit: the node count of a large loaded grid does not fit an int.
        if (l.m_xRes != xRes || l.m_zRes != zRes || l.m_minMaxData.getSize() != 2 * zvInt64(xRes) * zRes)
            return false;
        xRes = (xRes + 1) / 2;
        zRes = (zRes + 1) / 2;
    }
    return true;
}

bool zvpSampledHeightFieldShape::validateLoadedData(zvInt64 numStoredHeights)
{
    bool ok = true;
    // Negative sizes are tested first because two of them would multiply to a positive count. More
    // stored heights than grid points are accepted.
    if (m_xRes < 0 || m_zRes < 0 || zvInt64(m_xRes) * zvInt64(m_zRes) > numStoredHeights)
    {
        ZV_ASSERT(0x3A7C1E40, false,
                  "Loaded sampled height field has a " << m_xRes << " x " << m_zRes << " grid but only "
                                                       << numStoredHeights << " stored heights.");
        ok = false;
    }
    else if (!isCoarseTreeConsistent())
    {
        ZV_ASSERT(0x3A7C1E41, false,
                  "Loaded sampled height field has a coarse tree (coarseness " << m_coarseness
                                                                               << ") that does not match its grid.");
        ok = false;
    }
    if (!ok)
    {
        // The tree belongs to the loaded data: forget it, free nothing.
        m_coarseTreeData.setDataUserFree(ZV_NULL, 0, 0);
        // With zero sizes getAabb returns an empty box and collideSpheresImpl skips every sphere,
        // so neither reads a height from the refused data.
        m_coarseness = 0;
        m_xRes = 0;
        m_zRes = 0;
    }
    return ok;
}

// Fallback for a subclass without its own version: it warns on each call and describes a flat
// field at height 0.
zvReal zvpSampledHeightFieldShape::getHeightAtImpl(int, int) const
{
    ZV_WARN(0x4B50036B, "You must implement getHeightAtImpl!");
    return 0.0f;
}

bool zvpSampledHeightFieldShape::getTriangleFlipImpl() const
{
    ZV_WARN(0x4B50036C, "You must implement getTriangleFlipImpl!");
    return false;
}

void zvpSampledHeightFieldShape::collideSpheres(const CollideSpheresInput&, zvVector4f*) const
{
    ZV_WARN(0x4B50036A, "You must implement collideSpheres!");
}

void zvpSampledHeightFieldShape::getCinfo(zvpSampledHeightFieldBaseCinfo&) const
{
    ZV_ASSERT(0x4B50036D, false, "getCinfo for Sampled Height Field is not implemented yet.");
}

// Although const, the first call may write the height range, centre and extents, which later calls
// then reuse.
void zvpSampledHeightFieldShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    if (m_xRes < 1 || m_zRes < 1)
    {
        // A field without grid points (refused heights) has no box.
        out.setEmpty();
        return;
    }
    const zvReal h0 = getHeightAtImpl(0, 0);
    // Also true for a given range with a negative scale.y, because the constructor multiplies by
    // the signed scale. The scan stores a non-negative extent, so it is not repeated, even for a
    // flat field.
    if (m_extents.getComponent<1>() < 0.0f)
    {
        zvReal mn = h0, mx = h0;
        for (int x = 0; x < m_xRes; x++)
        {
            for (int z = 0; z < m_zRes; z++)
            {
                const zvReal h = getHeightAtImpl(x, z);
                mn = zvMin2(mn, h);
                mx = zvMax2(mx, h);
            }
        }
        // This range stays in raw height units, while the centre and extents below are in local
        // units.
        m_raycastMinY = mn;
        m_raycastMaxY = mx;
        const zvReal sy = m_intToFloatScale.getComponent<1>();
        const zvReal a = sy * mn, b = sy * mx;
        // A negative scale swaps the ends: raw 1 to 3 at scale -2 gives -2 and -6, so lo is -6, hi
        // is -2, the centre is -4 and the extent 4.
        const zvReal lo = zvMin2(a, b), hi = zvMax2(a, b);
        m_heightCenter = (lo + hi) * 0.5f;
        m_extents.setComponent<1>(hi - lo);
    }

    zvVector4f half;
    half.setMul(m_extents, zvSimdReal_Inv_2);
    // Grid point (0, 0) is at the local origin, so the centre in x and z equals the signed half
    // extents. It must be taken before the absolute value below, or a negatively scaled field
    // would get its box on the wrong side.
    zvVector4f centre(half.getComponent<0>(), m_heightCenter, half.getComponent<2>(), 0.0f);
    half.setAbs(half);

    const zvRotationf& r = localToWorld.getRotation();
    zvVector4f c0, c1, c2;
    // Absolute rotation columns weighted by the half extents give the tightest axis-aligned box
    // around the rotated one: half extents (3, 1, 2) turned 90 degrees about y become (2, 1, 3).
    c0.setAbs(r.getColumn<0>());
    c1.setAbs(r.getColumn<1>());
    c2.setAbs(r.getColumn<2>());
    zvVector4f e;
    e.setMul(c0, half.getX());
    e.addMul(c1, half.getY());
    e.addMul(c2, half.getZ());
    e.add(zvSimdReal(tolerance));
    zvVector4f c;
    c.setTransformedPos(localToWorld, centre);
    out.m_min.setSub(c, e);
    out.m_max.setAdd(c, e);
}

void zvpSampledHeightFieldShape::getCoarseMinMax(int level, int x, int z, zvVector4f& minOut, zvVector4f& maxOut) const
{
    ZV_ASSERT(0x42893575, !m_coarseTreeData.isEmpty(), "!m_coarseTreeData.isEmpty()");
    ZV_ASSERT(0x42893572, level >= m_coarseness, "level>=m_coarseness");
    // Levels are absolute, so with coarseness 3 level 3 is entry 0. A level outside the tree also
    // leaves the outputs as they were, so callers should not read them uninitialised.
    const int index = level - m_coarseness;
    if (index < 0 || index >= m_coarseTreeData.getSize())
        return;
    const CoarseMinMaxLevel& l = m_coarseTreeData[index];
    if (x < 0 || z < 0 || x >= l.m_xRes || z >= l.m_zRes)
        return;
    // Two vectors per node, z running fastest: with m_zRes 17, node (2, 5) has its minima at 78
    // and its maxima at 79.
    const int node = 2 * (x * l.m_zRes + z);
    minOut = l.m_minMaxData[node];
    maxOut = l.m_minMaxData[node + 1];
}

// Reads all four corners, so x + 1 and z + 1 must be grid points too. The normal is (-dh/dx, 1,
// -dh/dz) of the chosen triangle. With h00 = 0, h10 = 2, h01 = 4, h11 = 8 and both fractions 0.75,
// the height is 6 when flipped and 5.5 when not, so the flip must match the heights' intended
// diagonal.
void zvpSampledHeightFieldShape::getHeightAndNormalAt(int x, int z, zvReal subX, zvReal subZ, zvVector4f& normalOut,
                                                      zvReal& heightOut, int& triangleIndexOut) const
{
    const zvReal h00 = getHeightAtImpl(x, z);
    const zvReal h10 = getHeightAtImpl(x + 1, z);
    const zvReal h01 = getHeightAtImpl(x, z + 1);
    const zvReal h11 = getHeightAtImpl(x + 1, z + 1);
    zvReal nx, nz;
    if (getTriangleFlipImpl())
    {
        // Points on the diagonal go to triangle 0; both triangles give the same height there.
        if (subX > subZ)
        {
            triangleIndexOut = 1;
            heightOut = h00 + subX * (h10 - h00) + subZ * (h11 - h10);
            nx = h00 - h10;
            nz = h10 - h11;
        }
        else
        {
            triangleIndexOut = 0;
            heightOut = h00 + subZ * (h01 - h00) + subX * (h11 - h01);
            nx = h01 - h11;
            nz = h00 - h01;
        }
    }
    else
    {
        if (subX + subZ > 1.0f)
        {
            triangleIndexOut = 1;
            heightOut = h10 + subZ * (h11 - h10) + (subX - 1.0f) * (h11 - h01);
            nx = h01 - h11;
            nz = h10 - h11;
        }
        else
        {
            triangleIndexOut = 0;
            heightOut = h00 + subZ * (h01 - h00) + subX * (h10 - h00);
            nx = h00 - h10;
            nz = h00 - h01;
        }
    }
    // The fourth component is the caller's own value passed through, so it must be initialised
    // before the call.
    normalOut.set(nx, 1.0f, nz, normalOut.getComponent<3>());
}

// The tree is a snapshot of the heights and must be built again when they change. It needs a
// working getHeightAtImpl and the final grid size.
void zvpSampledHeightFieldShape::buildCoarseMinMaxTree(int coarseness)
{
    m_coarseness = coarseness;
    m_coarseTreeData.clearAndDeallocate();
    if (coarseness < 1)
    {
        m_coarseness = 0;
        return;
    }

    const CoarseTreeShape shape = coarseTreeShapeOf(m_xRes, m_zRes, coarseness);
    const int numLevels = shape.m_numLevels;
    m_coarseTreeData.reserve(numLevels);

    const int a = 1 << coarseness;

    // Blocks include their far edge, since the last cells use those points: with a = 8, block 1
    // covers points 8 to 16. A block wholly outside the grid keeps min above max, an empty range
    // that does not widen its parent. For 257 points that is block 33, which would start at 264.
    auto blockRange = [&](int i, int j, zvReal& mn, zvReal& mx) {
        mn = ZV_REAL_MAX;
        mx = -ZV_REAL_MAX;
        const int x1 = zvMin2(a * (i + 1) + 1, m_xRes);
        const int z1 = zvMin2(a * (j + 1) + 1, m_zRes);
        for (int px = a * i; px < x1; px++)
        {
            for (int pz = a * j; pz < z1; pz++)
            {
                const zvReal h = getHeightAtImpl(px, pz);
                mn = zvMin2(mn, h);
                mx = zvMax2(mx, h);
            }
        }
    };

    m_coarseTreeData.setSize(1);
    {
        CoarseMinMaxLevel& l = m_coarseTreeData[0];
        l.m_xRes = shape.m_xRes;
        l.m_zRes = shape.m_zRes;
        l.m_minMaxData.reserve(2 * l.m_xRes * l.m_zRes);
        // Nodes are appended, so x must be the outer loop and z the inner one to match the
        // indexing in getCoarseMinMax.
        for (int x = 0; x < l.m_xRes; x++)
        {
            for (int z = 0; z < l.m_zRes; z++)
            {
                zvReal mn[4], mx[4];
                blockRange(2 * x, 2 * z, mn[0], mx[0]);
                blockRange(2 * x + 1, 2 * z, mn[1], mx[1]);
                blockRange(2 * x + 1, 2 * z + 1, mn[2], mx[2]);
                blockRange(2 * x, 2 * z + 1, mn[3], mx[3]);
                l.m_minMaxData.pushBack(zvVector4f(mn[0], mn[1], mn[2], mn[3]));
                l.m_minMaxData.pushBack(zvVector4f(mx[0], mx[1], mx[2], mx[3]));
            }
        }
    }

    for (int k = 1; k < numLevels; k++)
    {
        m_coarseTreeData.setSize(k + 1);
        // Both references are taken after setSize, because growing an array can move its elements.
        const CoarseMinMaxLevel& p = m_coarseTreeData[k - 1];
        CoarseMinMaxLevel& l = m_coarseTreeData[k];
        l.m_xRes = (p.m_xRes + 1) / 2;
        l.m_zRes = (p.m_zRes + 1) / 2;
        l.m_minMaxData.reserve(2 * l.m_xRes * l.m_zRes);
        // Same lane order as the four blockRange calls above; a reader descending the tree relies
        // on one order at all levels.
        static const int childX[4] = {0, 1, 1, 0};
        static const int childZ[4] = {0, 0, 1, 1};
        for (int x = 0; x < l.m_xRes; x++)
        {
            for (int z = 0; z < l.m_zRes; z++)
            {
                zvReal mn[4], mx[4];
                for (int c = 0; c < 4; c++)
                {
                    const int cx = 2 * x + childX[c], cz = 2 * z + childZ[c];
                    // An odd size leaves the last parent without a second child: of 17 nodes,
                    // parent 8 would own 16 and 17, and 17 gets the empty range.
                    if (cx < p.m_xRes && cz < p.m_zRes)
                    {
                        const int node = 2 * (cx * p.m_zRes + cz);
                        // A child's four lanes collapse into one lane of its parent, so each step
                        // up covers twice the cells per axis.
                        mn[c] = p.m_minMaxData[node].horizontalMin<4>().getReal();
                        mx[c] = p.m_minMaxData[node + 1].horizontalMax<4>().getReal();
                    }
                    else
                    {
                        mn[c] = ZV_REAL_MAX;
                        mx[c] = -ZV_REAL_MAX;
                    }
                }
                l.m_minMaxData.pushBack(zvVector4f(mn[0], mn[1], mn[2], mn[3]));
                l.m_minMaxData.pushBack(zvVector4f(mx[0], mx[1], mx[2], mx[3]));
            }
        }
    }
}

void zvpSampledHeightFieldShape::collideSpheresImpl(const CollideSpheresInput& input, zvVector4f* outputArray) const
{
    const bool flip = getTriangleFlipImpl();
    for (int i = 0; i < input.m_numSpheres; i++)
    {
        zvVector4f& out = outputArray[i];
        // The result for a sphere whose centre is not over a cell: up normal and a huge distance,
        // which reads as no contact.
        out.set(0.0f, 1.0f, 0.0f, ZV_REAL_MAX);
        const zvVector4f& c = input.m_spheres[i].getPositionAndRadius();
        const zvReal r = c.getComponent<3>();
        zvVector4f g;
        // Grid coordinates of the centre, with y in raw height units. At scale 2, a centre at x =
        // 7 gives 3.5, that is cell 3 and fraction 0.5.
        g.setMul(c, m_floatToIntScale);
        zvVector4f q;
        q.setAdd(c, m_floatToIntOffsetFloorCorrected);
        q.mul(m_floatToIntScale);
        const zvReal gx = g.getComponent<0>(), gz = g.getComponent<2>();
        // Compare in floats too: the 16-bit cell of a far-away centre would wrap onto the grid.
        if (!(gx >= 0.0f && gz >= 0.0f && gx < zvReal(m_xRes - 1) && gz < zvReal(m_zRes - 1)))
            continue;
        const zvUint32 cx = quantiseCell(q.getComponent<0>()), cz = quantiseCell(q.getComponent<2>());
        // Repeated on the cells because they come from the offset-corrected position, not from the
        // floats tested above. It guarantees that the + 1 corners exist.
        if (!(int(cx) < m_xRes - 1 && int(cz) < m_zRes - 1))
            continue;
        zvVector4f gridNormal;
        gridNormal.setZero();
        zvReal h;
        int tri;
        getHeightAndNormalAt(int(cx), int(cz), gx - zvReal(cx), gz - zvReal(cz), gridNormal, h, tri);
        zvVector4f n;
        // Normals scale by the inverse: a rise of 1 per cell at scale (2, 1, 2) turns (-1, 1, 0)
        // into (-0.5, 1, 0), the normal of a slope of one half.
        n.setMul(gridNormal, m_floatToIntScale);
        n.zeroComponent3();
        const zvReal len2 = n.lengthSquared<3>().getReal();
        if (len2 > 0.0f)
        {
            // A fast estimate of 1 / sqrt(len2) refined by one Newton step. With len2 = 4, a rough
            // 0.49 would become about 0.4997.
            const zvReal e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(len2)));
            n.mul(zvSimdReal(e * 0.5f * (3.0f - len2 * e * e)));
        }
        else
        {
            n.setZero();
        }
        zvReal d;
        if (m_useProjectionBasedHeight)
        {
            // Distance along the normal from the grid point both triangles of the cell share.
            const int vx = flip ? int(cx) : int(cx) + 1;
            // When flipped the diagonal runs through (cx, cz), otherwise through (cx + 1, cz), so
            // this point is in the plane of whichever triangle was chosen.
            const zvVector4f v(zvReal(vx), getHeightAtImpl(vx, int(cz)), zvReal(cz), 0.0f);
            zvVector4f rel;
            rel.setSub(g, v);
            // Back to local units before the dot product, since n is a unit vector in local space.
            rel.mul(m_intToFloatScale);
            d = rel.dot<3>(n).getReal() - r;
        }
        else
        {
            // Vertical distance, which on a slope exceeds the distance along the normal: 1 above a
            // 45 degree slope with radius 0.5 gives 0.5 here, but about 0.21 with projection.
            d = (g.getComponent<1>() - h) * m_intToFloatScale.getComponent<1>() - r;
        }
        out.setXYZ_W(n, zvSimdReal(d));
    }
}

// ---------------------------------------------------------------------------
// Casts through the installed functions

bool zvpSampledHeightFieldShape::castRay(const zvpShapeRayCastInput& input, zvpShapeRayCastOutput& output) const
{
    NearestHitCollector collector(output);
    ZV_ASSERT(0x7505444D, s_rayCastFunc != ZV_NULL, "No ray cast function registered!");
    if (s_rayCastFunc == ZV_NULL)
        return false;
    // There is no body in this query, so the installed function must accept a null one.
    // NearestHitCollector ignores its body argument.
    s_rayCastFunc(*this, input, ZV_NULL, collector);
    return collector.m_hit;
}

void zvpSampledHeightFieldShape::castRayWithCollector(const zvpShapeRayCastInput& input, const zvpCdBody& cdBody,
                                                      zvpRayHitCollector& collector) const
{
    // Hits arrive with normals in the shape's space; the wrapper turns them by the body's rotation
    // before the caller's collector sees them.
    RotateNormalHitCollector rotating(collector);
    ZV_ASSERT(0x7505444E, s_rayCastFunc != ZV_NULL, "No ray cast function registered!");
    if (s_rayCastFunc == ZV_NULL)
        return;
    s_rayCastFunc(*this, input, &cdBody, rotating);
}

void zvpSampledHeightFieldShape::castSphere(const zvpSphereCastInput& input, const zvpCdBody& cdBody,
                                            zvpRayHitCollector& collector) const
{
    zvpSphereCastInput copy = input;
    // Moves both ends of the path by the radius: with radius 0.5, a path from y = 3 to y = -1 is
    // cast from 2.5 to -1.5. A negative scale.y turns the field over, so the highest point leads
    // instead.
    zvReal dy = -input.m_radius;
    if (std::signbit(m_intToFloatScale.getComponent<1>()))
        dy = -dy;
    const zvVector4f offset(0.0f, dy, 0.0f, 0.0f);
    copy.m_from.add(offset);
    copy.m_to.add(offset);
    ZV_ASSERT(0x7505444F, s_sphereCastFunc != ZV_NULL, "No sphere cast function registered!");
    if (s_sphereCastFunc == ZV_NULL)
        return;
    // The caller's collector is passed unwrapped, unlike in castRayWithCollector, so it receives
    // hits exactly as the installed function reports them.
    s_sphereCastFunc(*this, copy, cdBody, collector);
}
