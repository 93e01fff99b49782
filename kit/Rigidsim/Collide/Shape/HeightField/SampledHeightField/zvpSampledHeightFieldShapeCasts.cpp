// The two walkers of sampled height fields and the optional components that
// install them as the process-wide cast functions.

#include <Rigidsim/Collide/Shape/HeightField/SampledHeightField/zvpSampledHeightFieldShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpRayHitCollector.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>

#include <xmmintrin.h>
#include <cmath>

namespace
{
// Null until the matching registerComponent function at the end of the file has run. The cast
// functions reach these through markUsed, which tolerates null, so a cast works without a
// registered component.
zvOptionalComponent* s_allCastsComponent = ZV_NULL;
zvOptionalComponent* s_ddaComponent = ZV_NULL;
zvOptionalComponent* s_coarseComponent = ZV_NULL;

ZV_FORCE_INLINE void markUsed(zvOptionalComponent* c)
{
    if (c != ZV_NULL)
        c->setUsed();
}

// Reciprocal square root estimate refined by one Newton-Raphson step; 0 for a zero length.
void setUnitNormal(zvVector4f& out, zvReal nx, zvReal ny, zvReal nz, const zvVector4f& floatToIntScale)
{
    zvVector4f n(nx, ny, nz, 0.0f);
    // Grid coordinates are shape coordinates times floatToIntScale, so a normal found in grid
    // space returns to shape space by multiplying with that same scale, not by dividing. With
    // scale (2, 1, 2) the grid normal (-1, 1, 0) becomes (-2, 1, 0): a rise of 1 per cell is a
    // rise of 2 per unit.
    n.mul(floatToIntScale);
    n.zeroComponent3();
    const zvReal len2 = n.lengthSquared<3>().getReal();
    // Written as a negation so that a NaN length ends up here too, not just a zero one.
    if (!(len2 > 0.0f))
    {
        out.setZero();
        return;
    }
    const zvReal e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(len2)));
    // For len2 = 4 an estimate of 0.49 becomes 0.49 * 0.5 * (3 - 0.9604), about 0.4997, where the
    // exact value is 0.5.
    const zvReal inv = e * 0.5f * (3.0f - len2 * e * e);
    out.setMul(n, zvSimdReal(inv));
}

// Height and grid normal of one triangle of a cell at (subX, subZ), extended as a plane.
struct CellHeights
{
    // The first digit is the x offset and the second the z offset, so h10 is the height at (x + 1,
    // z).
    zvReal h00, h10, h01, h11;

    // With flip the diagonal runs from (0, 0) to (1, 1) and triangle 1 is the side where subX >
    // subZ; without it the diagonal joins (1, 0) and (0, 1) and triangle 1 has subX + subZ > 1. nx
    // and nz are the negated slopes along x and z, the y part being an implied 1. Unflipped
    // triangle 1 with h10 = 2, h11 = 3, h01 = 1 at (0.75, 0.5) gives h = 2 + 0.5 - 0.5 = 2, nx =
    // -2, nz = -1.
    void eval(bool flip, int tri, zvReal subX, zvReal subZ, zvReal& h, zvReal& nx, zvReal& nz) const
    {
        if (flip)
        {
            if (tri == 1)
            {
                h = h00 + subX * (h10 - h00) + subZ * (h11 - h10);
                nx = h00 - h10;
                nz = h10 - h11;
            }
            else
            {
                h = h00 + subZ * (h01 - h00) + subX * (h11 - h01);
                nx = h01 - h11;
                nz = h00 - h01;
            }
        }
        else
        {
            if (tri == 1)
            {
                h = h10 + subZ * (h11 - h10) + (subX - 1.0f) * (h11 - h01);
                nx = h01 - h11;
                nz = h10 - h11;
            }
            else
            {
                h = h00 + subZ * (h01 - h00) + subX * (h10 - h00);
                nx = h00 - h10;
                nz = h00 - h01;
            }
        }
    }
};

// The walkers refuse grids whose cell coordinates do not fit the key's 15 bits
// (the constructor asserts on them) instead of walking them wrongly.
ZV_FORCE_INLINE bool isWalkableGrid(const zvpSampledHeightFieldShape& s)
{
    // A cell needs two grid points along each axis, so a field with a resolution of 0 or 1 has
    // nothing to walk. This also turns away height fields that were left empty.
    return s.m_xRes >= 2 && s.m_zRes >= 2 && s.m_xRes < 0x8000 && s.m_zRes < 0x8000;
}

void reportHit(const zvpSampledHeightFieldShape& shape, const zvpCdBody* cdBody, zvpRayHitCollector& collector,
               zvReal fraction, int cx, int cz, int tri, zvReal nx, zvReal nz)
{
    zvpShapeRayCastOutput hit;
    // The normal of a plane h(x, z) is (-dh/dx, 1, -dh/dz); callers pass the two slopes and the 1
    // is filled in here.
    setUnitNormal(hit.m_normal, nx, 1.0f, nz, shape.m_floatToIntScale);
    hit.m_hitFraction = fraction;
    hit.m_extraInfo = zvInt32(zvpSampledHeightFieldShape::makeKey(cx, cz, tri));
    hit.m_shapeKeys[0] = ZV_INVALID_SHAPE_KEY;
    hit.m_shapeKeyIndex = 0;
    if (cdBody != ZV_NULL)
    {
        collector.addRayHit(*cdBody, hit);
    }
    else
    {
        // addRayHit needs a body object, so a cast without one hands over a default-constructed
        // body that exists just for this call.
        const zvpCdBody none;
        collector.addRayHit(none, hit);
    }
}

// Entry test of one straight piece [a, b] of the ray inside one triangle: returns
// the hit fraction, or -1 when the piece reports nothing. curA and curB are the
// ray's height above the triangle's plane at both ends.
ZV_FORCE_INLINE zvReal entryFraction(zvReal a, zvReal b, zvReal curA, zvReal curB, bool isSphere, zvReal tolerance)
{
    // A plain ray hits when it goes from on or above the plane to below it, so upward crossings
    // and starts under the surface report nothing. With a = 0.2, b = 0.6, curA = 3 and curB = -1
    // the result is 0.2 + 0.4 * 3 / 4 = 0.5. The divisor is positive because curA >= 0 > curB.
    if (!isSphere)
    {
        if (curA >= 0.0f && curB < 0.0f)
            return a + (b - a) * curA / (curA - curB);
        return -1.0f;
    }
    if (curB >= 0.0f)
        return -1.0f;
    // A sphere must sink faster than the tolerance allows before it counts.
    if (curB >= curA - (b - a) * tolerance)
        return -1.0f;
    // The sphere already starts this piece at or below the plane and is still sinking, so the hit
    // lies at the start of the piece. With tolerance 0.1 and a piece of length 0.5 it has to sink
    // by more than 0.05 to get here.
    if (curA <= 0.0f)
        return zvMax2(a, 0.0f);
    return a + (b - a) * curA / (curA - curB);
}

// Visits the cells under the ray in order of increasing fraction, cuts the ray at cell borders and
// diagonals, and tests each straight piece against the one triangle it lies over. Since the pieces
// come in order, the walk can end at the first hit that is not before the collector's early-out
// fraction.
void walkDda(const zvpSampledHeightFieldShape& shape, const zvpShapeRayCastInput& input, const zvpCdBody* cdBody,
             bool isSphere, zvReal tolerance, zvpRayHitCollector& collector)
{
    if (!isWalkableGrid(shape))
        return;
    zvVector4f s4, e4;
    // Scaling both ends leaves the fraction along the ray unchanged, so the t values below can be
    // reported without converting them back.
    s4.setMul(input.m_from, shape.m_floatToIntScale);
    e4.setMul(input.m_to, shape.m_floatToIntScale);
    const zvReal sx = s4.getComponent<0>(), sh = s4.getComponent<1>(), sz = s4.getComponent<2>();
    const zvReal dx = e4.getComponent<0>() - sx, dh = e4.getComponent<1>() - sh, dz = e4.getComponent<2>() - sz;
    // Rays with NaN or infinite coordinates would never leave the walk.
    if (!(std::isfinite(sx) && std::isfinite(sh) && std::isfinite(sz) && std::isfinite(dx) && std::isfinite(dh) &&
          std::isfinite(dz)))
        return;
    const bool flip = shape.getTriangleFlipImpl();
    // X and Z count cells, one fewer than the grid points along that axis. Cell X - 1 is the last
    // one and still reads the points at X.
    const int X = shape.m_xRes - 1, Z = shape.m_zRes - 1;
    const zvReal minDelta = 3.0517578e-05f;

    if (std::fabs(dx) < minDelta && std::fabs(dz) < minDelta)
    {
        // Nearly vertical: one cell, one triangle.
        if (!(sx >= 0.0f && sz >= 0.0f && sx < zvReal(X) && sz < zvReal(Z)))
            return;
        const int cx = int(sx), cz = int(sz);
        zvVector4f n;
        n.setZero();
        zvReal h;
        int tri;
        // The ray barely moves in x and z, so one surface height serves for both of its ends.
        shape.getHeightAndNormalAt(cx, cz, sx - zvReal(cx), sz - zvReal(cz), n, h, tri);
        const zvReal sd = sh - h, ed = sh + dh - h;
        // A ray that rises cannot enter the surface from above.
        if (ed > sd)
            return;
        zvReal f;
        if (sd < 0.0f)
        {
            // A start below the surface counts just for spheres, and only if the end is deeper by
            // at least the tolerance: with sd = -0.5 and tolerance 0.2, ed must be -0.7 or less.
            // The hit is then at fraction 0.
            if (!isSphere || !(ed <= sd - tolerance))
                return;
            f = 0.0f;
        }
        else
        {
            if (!(ed < 0.0f))
                return;
            // Here sd >= 0 > ed, so the divisor is positive: sd = 3 and ed = -1 give 0.75.
            f = sd / (sd - ed);
        }
        if (f < collector.m_earlyOutHitFraction)
            reportHit(shape, cdBody, collector, f, cx, cz, tri, n.getComponent<0>(), n.getComponent<2>());
        return;
    }

    // Clip the ray to the grid first, so that origins far outside it give the right start cell.
    zvReal t0 = 0.0f, t1 = 1.0f;
    // Narrows [t0, t1] to the part of the ray where this coordinate lies in [0, hi], and returns
    // false once nothing is left. For p = -2, d = 8, hi = 4 the interval is 0.25 to 0.75. A ray
    // parallel to the axis's borders is kept whole or rejected whole, which also avoids dividing
    // by zero.
    auto clip = [&](zvReal p, zvReal d, zvReal hi) {
        if (d == 0.0f)
            return p >= 0.0f && p <= hi;
        zvReal ta = (0.0f - p) / d, tb = (hi - p) / d;
        if (ta > tb)
        {
            const zvReal t = ta;
            ta = tb;
            tb = t;
        }
        t0 = zvMax2(t0, ta);
        t1 = zvMin2(t1, tb);
        return t0 <= t1;
    };
    if (!clip(sx, dx, zvReal(X)) || !clip(sz, dz, zvReal(Z)))
        return;

    // A ray that starts exactly on a grid line and moves down belongs to the cell below it: p = 3
    // with d < 0 gives cell 2. The clamp takes care of the far border, where p = maxCell + 1 still
    // has to give maxCell, and of rounding in the clipped start point.
    auto startCell = [](zvReal p, zvReal d, int maxCell) {
        int c = int(std::floor(p));
        if (d < 0.0f && zvReal(c) == p)
            c--;
        return zvClamp(c, 0, maxCell);
    };
    int cx = startCell(sx + dx * t0, dx, X - 1);
    int cz = startCell(sz + dz * t0, dz, Z - 1);
    const int stepX = dx > 0.0f ? 1 : -1, stepZ = dz > 0.0f ? 1 : -1;

    // ta and tb bound the part of the ray inside the current cell; each step hands tb on as the
    // next ta, so no part is skipped or tested twice.
    zvReal ta = t0;
    CellHeights c = {0.0f, 0.0f, 0.0f, 0.0f};
    int moved = 0; // 0: fresh cell, 1: stepped along x, 2: along z
    for (;;)
    {
        // Read again for every cell, because addRayHit may have changed it. Later cells have
        // larger fractions, so none of them could report a closer hit.
        if (ta > collector.m_earlyOutHitFraction)
            return;
        // Fraction at which the ray reaches the next grid line in x. With sx = 0.5, dx = 4 and cx
        // = 0 it is 0.5 / 4 = 0.125. An axis without movement gets ZV_REAL_MAX so that it loses
        // the minimum below.
        const zvReal tx = dx > 0.0f ? (zvReal(cx + 1) - sx) / dx : (dx < 0.0f ? (zvReal(cx) - sx) / dx : ZV_REAL_MAX);
        const zvReal tz = dz > 0.0f ? (zvReal(cz + 1) - sz) / dz : (dz < 0.0f ? (zvReal(cz) - sz) / dz : ZV_REAL_MAX);
        zvReal tb = zvMin2(zvMin2(tx, tz), t1);
        // Rounding can place the exit slightly before the entry; the piece then has length zero
        // instead of running backwards.
        if (tb < ta)
            tb = ta;

        // A step along one axis shares an edge with the previous cell: read only the other two heights.
        if (moved == 1 && stepX > 0)
        {
            // The old right edge becomes the left edge. The copies have to come before the reads,
            // which overwrite their sources; the three branches below follow the same order.
            c.h00 = c.h10;
            c.h01 = c.h11;
            c.h10 = shape.getHeightAtImpl(cx + 1, cz);
            c.h11 = shape.getHeightAtImpl(cx + 1, cz + 1);
        }
        else if (moved == 1)
        {
            c.h10 = c.h00;
            c.h11 = c.h01;
            c.h00 = shape.getHeightAtImpl(cx, cz);
            c.h01 = shape.getHeightAtImpl(cx, cz + 1);
        }
        else if (moved == 2 && stepZ > 0)
        {
            c.h00 = c.h01;
            c.h10 = c.h11;
            c.h01 = shape.getHeightAtImpl(cx, cz + 1);
            c.h11 = shape.getHeightAtImpl(cx + 1, cz + 1);
        }
        else if (moved == 2)
        {
            c.h01 = c.h00;
            c.h11 = c.h10;
            c.h00 = shape.getHeightAtImpl(cx, cz);
            c.h10 = shape.getHeightAtImpl(cx + 1, cz);
        }
        else
        {
            c.h00 = shape.getHeightAtImpl(cx, cz);
            c.h10 = shape.getHeightAtImpl(cx + 1, cz);
            c.h01 = shape.getHeightAtImpl(cx, cz + 1);
            c.h11 = shape.getHeightAtImpl(cx + 1, cz + 1);
        }

        // The diagonal splits the piece in the cell in at most two.
        auto diag = [&](zvReal t) {
            // Signed side of the diagonal: positive over triangle 1, as eval splits the cell.
            // Unflipped, (0.75, 0.5) gives 0.25 and therefore triangle 1. The value is linear in
            // t, so its zero can be interpolated.
            const zvReal ux = sx + dx * t - zvReal(cx), uz = sz + dz * t - zvReal(cz);
            return flip ? ux - uz : ux + uz - 1.0f;
        };
        zvReal pieces[3] = {ta, tb, tb};
        int numPieces = 1;
        const zvReal ga = diag(ta), gb = diag(tb);
        if ((ga > 0.0f) != (gb > 0.0f) && ga != gb)
        {
            // ga = -0.5 and gb = 0.25 put the crossing at -0.5 / -0.75, two thirds of the way from
            // ta to tb. The clamp keeps rounding from moving it outside the cell.
            pieces[1] = zvClamp(ta + (tb - ta) * ga / (ga - gb), ta, tb);
            numPieces = 2;
        }
        for (int p = 0; p < numPieces; p++)
        {
            const zvReal a = pieces[p], b = pieces[p + 1];
            // The side is taken at the middle of the piece, since an end may lie right on the
            // diagonal, where the sign says little.
            const int tri = diag((a + b) * 0.5f) > 0.0f ? 1 : 0;
            zvReal surfA, surfB, nx, nz;
            // Both ends are measured against the plane of the same triangle. The slopes do not
            // depend on the position, so the second call writes the same nx and nz again.
            c.eval(flip, tri, sx + dx * a - zvReal(cx), sz + dz * a - zvReal(cz), surfA, nx, nz);
            c.eval(flip, tri, sx + dx * b - zvReal(cx), sz + dz * b - zvReal(cz), surfB, nx, nz);
            const zvReal f = entryFraction(a, b, sh + dh * a - surfA, sh + dh * b - surfB, isSphere, tolerance);
            if (f < 0.0f)
                continue;
            // This and every later piece would lie at or beyond the early-out fraction, so the
            // whole walk ends, not just this cell.
            if (!(f < collector.m_earlyOutHitFraction))
                return;
            reportHit(shape, cdBody, collector, f, cx, cz, tri, nx, nz);
            // After its first hit a sphere is treated as a plain ray. Otherwise it would report
            // again for each further triangle under which it goes on sinking.
            isSphere = false;
        }

        if (tb >= t1)
            return;
        // Both are true when the ray passes through a grid point, and the walk then steps
        // diagonally: from (0, 0) towards (2, 2) it goes straight to cell (1, 1). That cell shares
        // just one corner with the last, so moved becomes 0 and all four heights are read again.
        const bool crossX = tx <= tb, crossZ = tz <= tb;
        if (!crossX && !crossZ)
            return;
        if (crossX)
            cx += stepX;
        if (crossZ)
            cz += stepZ;
        moved = (crossX && crossZ) ? 0 : (crossX ? 1 : 2);
        if (cx < 0 || cx >= X || cz < 0 || cz >= Z)
            return;
        ta = tb;
    }
}

// Slab test of a grid-space box; true when the ray reaches it before maxFraction.
ZV_FORCE_INLINE bool slabTest(const zvVector4f& from, const zvVector4f& invDir, const zvVector4f& mn, const zvVector4f& mx,
                              zvReal maxFraction, zvReal& enterOut)
{
    zvVector4f lo, hi;
    lo.setSub(mn, from);
    lo.mul(invDir);
    hi.setSub(mx, from);
    hi.mul(invDir);
    zvVector4f tMin, tMax;
    // With a negative direction the near and far planes swap places, so the two products are
    // sorted per axis. From x = -2 with invDir 0.25, a box from 0 to 1 gives 0.5 and 0.75.
    tMin.setMin(lo, hi);
    tMax.setMax(lo, hi);
    // The entry is the latest of the three axes and the exit the earliest. Clamping the entry to 0
    // lets a ray that starts inside the box pass, and w takes no part.
    const zvReal enter = zvMax2(tMin.horizontalMax<3>().getReal(), 0.0f);
    const zvReal leave = zvMin2(tMax.horizontalMin<3>().getReal(), maxFraction);
    enterOut = enter;
    return enter <= leave;
}

zvReal refinedReciprocal(zvReal v)
{
    // A large finite value replaces infinity because slabTest multiplies it by distances that may
    // be 0, and 0 times infinity is NaN.
    if (v == 0.0f)
        return std::signbit(v) ? -ZV_REAL_MAX : ZV_REAL_MAX;
    const zvReal e = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v)));
    return e * (2.0f - v * e);
}

// Descends a quadtree over the cells, nearest child first, pruning nodes whose box the ray misses
// or reaches too late. Unlike walkDda it expects both ends in grid space already.
void walkCoarse(const zvpSampledHeightFieldShape& shape, const zvVector4f& from, const zvVector4f& to,
                const zvpCdBody* cdBody, zvpRayHitCollector& collector)
{
    if (!isWalkableGrid(shape) || !from.isOk<3>() || !to.isOk<3>())
        return;
    zvVector4f dir;
    dir.setSub(to, from);
    // Adding zero turns a -0 component into +0, so a direction that does not move along an axis
    // gets the positive large reciprocal.
    dir.add(zvVector4f::getConstant<ZV_QUADREAL_0>());
    const zvVector4f invDir(refinedReciprocal(dir.getComponent<0>()), refinedReciprocal(dir.getComponent<1>()),
                            refinedReciprocal(dir.getComponent<2>()), 1.0f);
    const bool flip = shape.getTriangleFlipImpl();
    const int X = shape.m_xRes - 1, Z = shape.m_zRes - 1;

    // Clamps before converting, so that negative and huge coordinates never reach the int
    // conversion.
    auto cellOf = [](zvReal v, int maxCell) {
        if (!(v > 0.0f))
            return 0;
        if (v >= zvReal(maxCell))
            return maxCell;
        return int(v);
    };
    const int c0x = cellOf(from.getComponent<0>(), X - 1), c0z = cellOf(from.getComponent<2>(), Z - 1);
    const int c1x = cellOf(to.getComponent<0>(), X - 1), c1z = cellOf(to.getComponent<2>(), Z - 1);
    int level = 0;
    // Counts the bits up to the highest one in which the two end cells differ; shifting by that
    // count gives the smallest node holding both. Cells 5 and 6 differ by 3, so the level is 2 and
    // both give node 1, which covers cells 4 to 7. If both ends share a cell, the root is that
    // single cell.
    for (zvUint32 diff = zvUint32((c0x ^ c1x) | (c0z ^ c1z)); diff != 0; diff >>= 1)
        level++;

    // A pop pushes at most four children (a ray through a node's centre touches all
    // four); with a root level of at most 15 fewer than 64 entries are ever held.
    enum
    {
        STACK_SIZE = 64
    };
    zvpSampledHeightFieldShape::AABBStackElement stack[STACK_SIZE];
    int top = 0;
    {
        zvpSampledHeightFieldShape::AABBStackElement& root = stack[top++];
        root.m_level = level;
        root.m_x = c0x >> level;
        root.m_z = c0z >> level;
        root.m_min.set(zvReal(root.m_x << level), shape.m_raycastMinY, zvReal(root.m_z << level), 0.0f);
        root.m_max.set(zvReal((root.m_x + 1) << level), shape.m_raycastMaxY, zvReal((root.m_z + 1) << level), 0.0f);
    }

    zvcdRay ray;
    while (top > 0)
    {
        // Taken by value, because the children pushed below reuse this stack slot.
        const zvpSampledHeightFieldShape::AABBStackElement node = stack[--top];
        const zvReal early = collector.m_earlyOutHitFraction;
        if (node.m_level > 0)
        {
            const int n = node.m_level;
            zvReal yMin[4], yMax[4];
            for (int i = 0; i < 4; i++)
            {
                // Children start with the parent's height range and keep it where the coarse tree
                // has no data for their level.
                yMin[i] = node.m_min.getComponent<1>();
                yMax[i] = node.m_max.getComponent<1>();
            }
            if (n - 1 >= shape.m_coarseness && shape.m_coarseness > 0)
            {
                zvVector4f mn(yMin[0], yMin[1], yMin[2], yMin[3]), mx(yMax[0], yMax[1], yMax[2], yMax[3]);
                shape.getCoarseMinMax(n - 1, node.m_x, node.m_z, mn, mx);
                for (int i = 0; i < 4; i++)
                {
                    yMin[i] = mn.getComponent(i);
                    yMax[i] = mx.getComponent(i);
                }
            }
            // Child order (0, 0), (1, 0), (1, 1), (0, 1). Component i of the coarse minima and
            // maxima is used for child i, so this order has to agree with getCoarseMinMax.
            static const int laneX[4] = {0, 1, 1, 0};
            static const int laneZ[4] = {0, 0, 1, 1};
            const zvReal half = zvReal(1 << (n - 1));
            zvpSampledHeightFieldShape::AABBStackElement children[4];
            zvReal enter[4];
            int numChildren = 0;
            for (int i = 0; i < 4; i++)
            {
                zvpSampledHeightFieldShape::AABBStackElement ch;
                ch.m_level = n - 1;
                // Node 1 at level 2 covers cells 4 to 7; its children along x are nodes 2 and 3 at
                // level 1, covering 4 to 5 and 6 to 7.
                ch.m_x = 2 * node.m_x + laneX[i];
                ch.m_z = 2 * node.m_z + laneZ[i];
                const zvReal x0 = node.m_min.getComponent<0>() + half * zvReal(laneX[i]);
                const zvReal z0 = node.m_min.getComponent<2>() + half * zvReal(laneZ[i]);
                ch.m_min.set(x0, yMin[i], z0, 0.0f);
                ch.m_max.set(x0 + half, yMax[i], z0 + half, 0.0f);
                zvReal e;
                // A range with its minimum above its maximum holds no surface and is skipped
                // without a slab test.
                if (yMin[i] <= yMax[i] && slabTest(from, invDir, ch.m_min, ch.m_max, early, e))
                {
                    // Keep the children sorted by entry, farthest first.
                    int k = numChildren++;
                    while (k > 0 && enter[k - 1] < e)
                    {
                        children[k] = children[k - 1];
                        enter[k] = enter[k - 1];
                        k--;
                    }
                    children[k] = ch;
                    enter[k] = e;
                }
            }
            // The farthest goes in first, so the nearest child is popped next and its hits can
            // tighten the early-out fraction before the others are opened.
            for (int i = 0; i < numChildren; i++)
            {
                ZV_ASSERT(0x7505445A, top < STACK_SIZE, "height field traversal stack overflow");
                if (top < STACK_SIZE)
                    stack[top++] = children[i];
            }
            continue;
        }

        const int x = node.m_x, z = node.m_z;
        // Nodes span a power of two cells and may stick out past the grid, so such cells are
        // dropped before any height is read.
        if (x >= X || z >= Z)
            continue;
        const zvReal h00 = shape.getHeightAtImpl(x, z), h10 = shape.getHeightAtImpl(x + 1, z);
        const zvReal h11 = shape.getHeightAtImpl(x + 1, z + 1), h01 = shape.getHeightAtImpl(x, z + 1);
        // The node's box may be much taller than this cell; a box from the four real heights
        // rejects most misses before the triangle tests.
        const zvVector4f cellMin(zvReal(x), zvMin2(zvMin2(h00, h10), zvMin2(h11, h01)), zvReal(z), 0.0f);
        const zvVector4f cellMax(zvReal(x + 1), zvMax2(zvMax2(h00, h10), zvMax2(h11, h01)), zvReal(z + 1), 0.0f);
        zvReal e;
        if (!slabTest(from, invDir, cellMin, cellMax, early, e))
            continue;
        const zvVector4f p00(zvReal(x), h00, zvReal(z), 0.0f), p10(zvReal(x + 1), h10, zvReal(z), 0.0f);
        const zvVector4f p11(zvReal(x + 1), h11, zvReal(z + 1), 0.0f), p01(zvReal(x), h01, zvReal(z + 1), 0.0f);
        ray.setEndPoints(from, to, zvSimdReal(early));
        for (int tri = 0; tri < 2; tri++)
        {
            zvVector4f fraction;
            fraction.setAll(early);
            zvVector4f normal;
            // Triangle 0 holds the x = 0 edge and triangle 1 the x + 1 edge, with the third corner
            // chosen by flip. This is the same split as in CellHeights::eval, so the triangle
            // number in the key means the same for both walkers.
            const int r = tri == 0 ? zvcdIntersectRayTriangle(ray, p01, p00, flip ? p11 : p10, 0, fraction, normal)
                                   : zvcdIntersectRayTriangle(ray, p10, p11, flip ? p00 : p01, 0, fraction, normal);
            if (r == 0)
                continue;
            zvpShapeRayCastOutput hit;
            setUnitNormal(hit.m_normal, normal.getComponent<0>(), normal.getComponent<1>(), normal.getComponent<2>(),
                          shape.m_floatToIntScale);
            hit.m_hitFraction = fraction.getComponent<0>();
            hit.m_extraInfo = zvInt32(zvpSampledHeightFieldShape::makeKey(x, z, tri));
            if (cdBody != ZV_NULL)
            {
                collector.addRayHit(*cdBody, hit);
            }
            else
            {
                const zvpCdBody none;
                collector.addRayHit(none, hit);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The six cast functions

void rayCastDda(const zvpSampledHeightFieldShape& shape, const zvpShapeRayCastInput& input, const zvpCdBody* cdBody,
                zvpRayHitCollector& collector)
{
    markUsed(s_ddaComponent);
    shape.castRayDda(input, cdBody, false, 0.0f, collector);
}

void sphereCastDda(const zvpSampledHeightFieldShape& shape, const zvpHeightFieldShape::zvpSphereCastInput& input,
                   const zvpCdBody& cdBody, zvpRayHitCollector& collector)
{
    markUsed(s_ddaComponent);
    // The cast is walked as a ray; what makes it a sphere cast is the flag and tolerance that
    // entryFraction looks at.
    const zvpShapeRayCastInput& ray = input;
    // The tolerance stays in raw height units even when scale.y is not 1: the
    // height-field agent's sphere casts are tuned to it.
    shape.castRayDda(ray, &cdBody, true, input.m_maxExtraPenetration, collector);
}

void rayCastCoarse(const zvpSampledHeightFieldShape& shape, const zvpShapeRayCastInput& input, const zvpCdBody* cdBody,
                   zvpRayHitCollector& collector)
{
    markUsed(s_coarseComponent);
    zvVector4f from, to;
    // castRayCoarseTree takes grid-space ends, whereas castRayDda takes the input as it is and
    // scales it inside the walker.
    from.setMul(input.m_from, shape.m_floatToIntScale);
    to.setMul(input.m_to, shape.m_floatToIntScale);
    shape.castRayCoarseTree(from, to, cdBody, collector);
}

// Turns the sphere cast into a plain ray cast by lifting the path. With the surface at 5, a start
// at 4.5 and an extra penetration of 0.1, p is 0.5 and the lift 0.6: the ray starts at 5.1 and
// hits only if the original end lies below 4.4 over a flat surface.
void sphereCastCoarse(const zvpSampledHeightFieldShape& shape, const zvpHeightFieldShape::zvpSphereCastInput& input,
                      const zvpCdBody& cdBody, zvpRayHitCollector& collector)
{
    markUsed(s_coarseComponent);
    zvVector4f from, to;
    from.setMul(input.m_from, shape.m_floatToIntScale);
    to.setMul(input.m_to, shape.m_floatToIntScale);
    const zvReal fx = from.getComponent<0>(), fz = from.getComponent<2>();
    // Truncation toward zero read as unsigned: (-1, 0) gives cell 0, anything lower fails.
    const zvUint32 cx = (fx > -1.0f && fx < 2147483648.0f) ? zvUint32(zvInt32(fx)) : 0xFFFFFFFFu;
    const zvUint32 cz = (fz > -1.0f && fz < 2147483648.0f) ? zvUint32(zvInt32(fz)) : 0xFFFFFFFFu;
    zvReal p = 0.0f;
    // For a resolution of 0 the subtraction gives -1, which is huge as an unsigned value and would
    // let cell 0 through; the tests for more than one point stop that. Starts outside the grid
    // keep p at 0.
    if (cx < zvUint32(shape.m_xRes - 1) && cz < zvUint32(shape.m_zRes - 1) && shape.m_xRes > 1 && shape.m_zRes > 1)
    {
        zvVector4f n;
        n.setZero();
        zvReal h;
        int tri;
        shape.getHeightAndNormalAt(int(cx), int(cz), fx - zvReal(cx), fz - zvReal(cz), n, h, tri);
        p = zvMax2(h - from.getComponent<1>(), 0.0f);
    }
    // Tolerance in raw height units, as for the DDA walker.
    const zvVector4f lift(0.0f, p + input.m_maxExtraPenetration, 0.0f, 0.0f);
    // Both ends move by the same amount, so the direction and the hit fractions stay those of the
    // original path.
    from.add(lift);
    to.add(lift);
    shape.castRayCoarseTree(from, to, &cdBody, collector);
}

void rayCastDefault(const zvpSampledHeightFieldShape& shape, const zvpShapeRayCastInput& input, const zvpCdBody* cdBody,
                    zvpRayHitCollector& collector)
{
    markUsed(s_allCastsComponent);
    // Chosen per shape at each call. The chosen function marks its own component as used as well.
    if (shape.m_coarseness > 0)
        rayCastCoarse(shape, input, cdBody, collector);
    else
        rayCastDda(shape, input, cdBody, collector);
}

void sphereCastDefault(const zvpSampledHeightFieldShape& shape, const zvpHeightFieldShape::zvpSphereCastInput& input,
                       const zvpCdBody& cdBody, zvpRayHitCollector& collector)
{
    markUsed(s_allCastsComponent);
    if (shape.m_coarseness <= 0)
        sphereCastDda(shape, input, cdBody, collector);
    else
        sphereCastCoarse(shape, input, cdBody, collector);
}
} // namespace

void zvpSampledHeightFieldShape::castRayDda(const zvpShapeRayCastInput& input, const zvpCdBody* cdBody, bool isSphere,
                                            zvReal tolerance, zvpRayHitCollector& collector) const
{
    // The walkers have many early returns; keeping them in separate functions means the timer is
    // closed on each of those paths.
    ZV_TIMER_BEGIN("TtrcHeightField");
    walkDda(*this, input, cdBody, isSphere, tolerance, collector);
    ZV_TIMER_END();
}

void zvpSampledHeightFieldShape::castRayCoarseTree(const zvVector4f& from, const zvVector4f& to,
                                                   const zvpCdBody* cdBody, zvpRayHitCollector& collector) const
{
    ZV_TIMER_BEGIN("TtrcHeightFieldCoarse");
    walkCoarse(*this, from, to, cdBody, collector);
    ZV_TIMER_END();
}

// ---------------------------------------------------------------------------
// Registration

void zvpSampledHeightField_AllCasts_register(zvOptionalComponent*)
{
    // Both function pointers are replaced together, so the component registered last decides for
    // all sampled height fields in the process.
    zvpSampledHeightFieldShape::s_rayCastFunc = &rayCastDefault;
    zvpSampledHeightFieldShape::s_sphereCastFunc = &sphereCastDefault;
}

void zvpSampledHeightFieldShape_DdaCast_register(zvOptionalComponent*)
{
    zvpSampledHeightFieldShape::s_rayCastFunc = &rayCastDda;
    zvpSampledHeightFieldShape::s_sphereCastFunc = &sphereCastDda;
}

void zvpSampledHeightFieldShape_CoarseCast_register(zvOptionalComponent*)
{
    // Sends fields without a coarse tree here too. Their nodes all keep the root's height range,
    // so the pruning there works by x and z until single cells are reached.
    zvpSampledHeightFieldShape::s_rayCastFunc = &rayCastCoarse;
    zvpSampledHeightFieldShape::s_sphereCastFunc = &sphereCastCoarse;
}

zvOptionalComponent& zvpSampledHeightField_AllCasts_registerComponent()
{
    static zvOptionalComponent component("zvpSampledHeightField_AllCasts", &zvpSampledHeightField_AllCasts_register);
    // The component is built on the first call, and repeated calls store the same address again.
    s_allCastsComponent = &component;
    return component;
}

zvOptionalComponent& zvpSampledHeightFieldShape_DdaCast_registerComponent()
{
    static zvOptionalComponent component("zvpSampledHeightFieldShape_DdaCast",
                                         &zvpSampledHeightFieldShape_DdaCast_register);
    s_ddaComponent = &component;
    return component;
}

zvOptionalComponent& zvpSampledHeightFieldShape_CoarseCast_registerComponent()
{
    static zvOptionalComponent component("zvpSampledHeightFieldShape_CoarseCast",
                                         &zvpSampledHeightFieldShape_CoarseCast_register);
    s_coarseComponent = &component;
    return component;
}
