// The overlapping-triangle fixer: coplanar triangles that overlap each other
// (a floor modelled twice, a decal over a floor) are grouped by a sweep and a
// union-find, and each group holding a walkable triangle is replaced by one
// non-overlapping retriangulation of its union. Ray tests against the group's
// own triangles decide which input triangle each new triangle belongs to.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>

#include <cmath>

namespace
{
    typedef zv1AxisSweep::AabbInt AabbInt;

    /// Closes the fixer's timer list on every way out.
    struct TimerList
    {
        TimerList() { ZV_TIMER_BEGIN_LIST("LtfixOverlap", "Stinit"); }
        ~TimerList() { ZV_TIMER_END_LIST(); }
        TimerList(const TimerList&) = delete;
        TimerList& operator=(const TimerList&) = delete;
    };

    /// v scaled so that its x, y, z part has unit length; zero when that part has none.
    zvVector4f unitByXyz(const zvVector4f& v)
    {
        // The fourth lane is scaled by the same factor but left out of the length, so a sum of
        // planes becomes a plane again: (0, 0, 2, -6) turns into (0, 0, 1, -3).
        const zvReal x = v.getComponent<0>(), y = v.getComponent<1>(), z = v.getComponent<2>();
        const zvReal len = std::sqrt(x * x + y * y + z * z);
        // The negated test also sends a NaN length to the zero result.
        if (!(len > 0.0f))
        {
            return zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        const zvReal inv = 1.0f / len;
        return zvVector4f(x * inv, y * inv, z * inv, v.getComponent<3>() * inv);
    }

    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.getComponent<0>() * b.getComponent<0>() + a.getComponent<1>() * b.getComponent<1>() +
               a.getComponent<2>() * b.getComponent<2>();
    }

    void corners(const zvGeometry& geometry, int triangle, zvVector4f* p)
    {
        const zvGeometry::Triangle& t = geometry.m_triangles[triangle];
        p[0] = geometry.m_vertices[t.m_a];
        p[1] = geometry.m_vertices[t.m_b];
        p[2] = geometry.m_vertices[t.m_c];
    }

    /// Unit normal n of the triangle (zero when degenerate) and offset -n.a.
    zvVector4f trianglePlane(const zvVector4f* p)
    {
        zvVector4f e1, e2, n;
        e1.setSub(p[1], p[0]);
        e2.setSub(p[2], p[0]);
        n.setCross(e1, e2);
        const zvReal x = n.getComponent<0>(), y = n.getComponent<1>(), z = n.getComponent<2>();
        const zvReal len = std::sqrt(x * x + y * y + z * z);
        if (!(len > 0.0f))
        {
            return zvVector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        const zvReal inv = 1.0f / len;
        n = zvVector4f(x * inv, y * inv, z * inv, 0.0f);
        // For the corners (0, 0, 3), (1, 0, 3), (0, 1, 3) the normal is (0, 0, 1) and the offset
        // -3, so a point on the plane gives dot3 plus offset equal to zero.
        return zvVector4f(x * inv, y * inv, z * inv, -dot3(n, p[0]));
    }

    /// The triangle's box widened towards extension, as a sweep record keyed by key.
    void setExtendedBox(AabbInt& record, const zvVector4f* p, const zvVector4f& extension, int key)
    {
        zvAabb box;
        box.m_min.setMin(p[0], p[1]);
        box.m_min.setMin(box.m_min, p[2]);
        box.m_max.setMax(p[0], p[1]);
        box.m_max.setMax(box.m_max, p[2]);
        // Joining the box with its moved copy widens each axis on one side only: a flat triangle
        // at z = 1 with extension (0, 0, 0.1) covers z from 1 to 1.1.
        zvVector4f moved;
        moved.setAdd(box.m_min, extension);
        box.m_min.setMin(box.m_min, moved);
        moved.setAdd(box.m_max, extension);
        box.m_max.setMax(box.m_max, moved);
        record.set(box, zvUint32(key));
    }

    /// Sorts the records (padding already appended) by minimum x; FAILURE when the buffers cannot be had.
    zvResult sortRecords(zvArray<AabbInt>& records)
    {
        const int count = records.getSize() - zv1AxisSweep::NUM_PADDING;
        // Rounds the buffer size up to a multiple of four: 5 records get 8 slots, 8 records stay
        // at 8.
        const int sortSize = (count + 3) & ~3;
        zvArray<zvRadixSort::SortData32> keys;
        zvArray<AabbInt> sorted;
        if (keys.reserveExactly(sortSize).isFailure() || sorted.reserveExactly(sortSize).isFailure())
        {
            return ZV_FAILURE;
        }
        keys.setSizeUnchecked(sortSize);
        sorted.setSizeUnchecked(sortSize);
        zv1AxisSweep::sortAabbsUsingBuffers(records.begin(), count, keys, sorted);
        return ZV_SUCCESS;
    }

    void appendPadding(zvArray<AabbInt>& records)
    {
        // Appends without a capacity check, so callers reserve NUM_PADDING records beyond their
        // own. The markers have to follow the last real record, where the sweep stops.
        for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
        {
            records.expandByUnchecked(1)->setEndMarker();
        }
    }

    bool sameVertex(const zvVector4f& a, const zvVector4f& b)
    {
        // Exact comparison without tolerance: positions that differ in the last bit count as two
        // vertices, both here and when solids are matched by position.
        return a.getComponent<0>() == b.getComponent<0>() && a.getComponent<1>() == b.getComponent<1>() &&
               a.getComponent<2>() == b.getComponent<2>();
    }

    /// Some edge of a has every vertex of b, other than that edge's own end points, off the third vertex's side.
    bool edgeSeparates(const zvVector4f* a, const zvVector4f* b, const zvVector4f& normal)
    {
        for (int k = 0; k < 3; ++k)
        {
            const zvVector4f& a0 = a[k];
            const zvVector4f& a1 = a[(k + 1) % 3];
            zvVector4f side, e, rel;
            side.setSub(a1, a0);
            // e lies in the plane at right angles to the edge. The sign of s tells on which side
            // a's third vertex lies, so the test works for either winding.
            e.setCross(normal, side);
            rel.setSub(a[(k + 2) % 3], a0);
            const zvReal s = dot3(e, rel);
            bool separates = true;
            for (int i = 0; i < 3 && separates; ++i)
            {
                // A shared end point lies on the edge's line, but rounding could give it a tiny
                // value on the inner side and hide the separation, so it is skipped.
                if (sameVertex(b[i], a0) || sameVertex(b[i], a1))
                {
                    continue;
                }
                rel.setSub(b[i], a0);
                // With a = (0, 0), (1, 0), (0, 1) and b = (0, 0), (1, 0), (0, -1), the first edge
                // gives s = 1 and -1 for b's free corner: the product is negative and neighbours
                // that merely share an edge are separated. A zero s, as from a triangle without
                // area, makes every product zero and separates as well.
                separates = !(dot3(e, rel) * s > 0.0f);
            }
            if (separates)
            {
                return true;
            }
        }
        return false;
    }

    /// The plane of a pair when the two planes agree within tolerance in all four lanes (either way round),
    /// else false.
    bool coplanarPairNormal(const zvVector4f& ps, const zvVector4f& pr, zvReal tolerance, zvVector4f& normalOut)
    {
        // The four lanes share one tolerance, so it limits the tilt of the normals as well as the
        // distance between the planes. With 0.01, (0, 0, 1, -3) and (0, 0, -1, 3.005) match as
        // opposites; their difference (0, 0, 2, -6.005) becomes (0, 0, 1, -3.0025), facing the way
        // ps does.
        bool same = true, opposite = true;
        for (int i = 0; i < 4; ++i)
        {
            same = same && std::fabs(ps.getComponent(i) - pr.getComponent(i)) <= tolerance;
            opposite = opposite && std::fabs(ps.getComponent(i) + pr.getComponent(i)) <= tolerance;
        }
        zvVector4f x;
        if (same)
        {
            x.setAdd(ps, pr);
        }
        else if (opposite)
        {
            x.setSub(ps, pr);
        }
        else
        {
            return false;
        }
        normalOut = unitByXyz(x);
        return true;
    }

    /// An edge of a triangle between two vertex positions, lo < hi, and whether the triangle walks it
    /// from hi to lo (bit 0 of triAndDir; the triangle index above it).
    struct EdgeRecord
    {
        int m_lo, m_hi, m_triAndDir;
    };

    /// The edge lies wholly on the far side of one of the box's planes.
    bool isEdgeOutside(const zvVector4f& a, const zvVector4f& b, const zvAabb& box)
    {
        for (int i = 0; i < 3; ++i)
        {
            const zvReal lo = zvMin2(a.getComponent(i), b.getComponent(i));
            const zvReal hi = zvMax2(a.getComponent(i), b.getComponent(i));
            // An edge that touches the box counts as inside. One that passes a corner of the box
            // without being beyond a single plane is not reported either, so the answer errs
            // towards inside.
            if (hi < box.m_min.getComponent(i) || lo > box.m_max.getComponent(i))
            {
                return true;
            }
        }
        return false;
    }

    /// Sets each triangle of the geometry that is part of a closed solid: a surface, its triangles joined
    /// through edges matched by vertex position, that walks every edge as often one way as the other and
    /// encloses a volume (a two-sided sheet encloses none). The geometry may be the part of a scene that
    /// overlaps bounds (when not empty): an edge wholly outside may have lost its other side to the cut,
    /// and a surface closed only thanks to such edges is taken for a solid when it does not lie in one
    /// plane. FAILURE when the buffers cannot be had.
    zvResult findClosedSolids(const zvGeometry& g, const zvAabb& bounds, zvReal tolerance, zvBitField& solid)
    {
        const int numVertices = g.m_vertices.getSize();
        const int n = g.m_triangles.getSize();
        const bool clipped = !bounds.isEmpty();
        zvArray<int> order, position;
        zvArray<EdgeRecord> edges;
        // Both are summed per surface at the index of its union-find root; the other entries stay
        // zero.
        zvArray<double> volume, area;
        // Marks are first set on single triangles and later folded into the root's bit: open for
        // an unmatched edge, cut for one that the bounds may explain, planar while all planes
        // agree with the root's.
        zvBitField open, cut, planar;
        if (order.reserveExactly(numVertices).isFailure() || position.reserveExactly(numVertices).isFailure() ||
            edges.reserveExactly(3 * n).isFailure() || volume.reserveExactly(n).isFailure() ||
            area.reserveExactly(n).isFailure() || open.tryResize(n, 0).isFailure() || cut.tryResize(n, 0).isFailure() ||
            planar.tryResize(n, 1).isFailure() || solid.tryResize(n, 0).isFailure())
        {
            return ZV_FAILURE;
        }
        zvLocalBuffer<int> parents(n);
        if (parents.getSize() != n)
        {
            return ZV_FAILURE;
        }
        open.assignAll(0);
        cut.assignAll(0);
        planar.assignAll(1);
        solid.assignAll(0);
        // Each vertex is named by the first of the vertices at its position: a mesh's sides often come
        // with vertices of their own.
        for (int v = 0; v < numVertices; ++v)
        {
            order.pushBackUnchecked(v);
            position.pushBackUnchecked(v);
        }
        const zvArray<zvVector4f>& vertices = g.m_vertices;
        zvAlgorithm::sort(order.begin(), numVertices,
                          [&vertices](int a, int b)
                          {
                              for (int i = 0; i < 3; ++i)
                              {
                                  const zvReal x = vertices[a].getComponent(i), y = vertices[b].getComponent(i);
                                  if (x != y)
                                  {
                                      return x < y;
                                  }
                              }
                              // Breaking ties by index puts the lowest index first in each run of
                              // equal positions, which makes the chosen name independent of the
                              // sort algorithm.
                              return a < b;
                          });
        for (int i = 1; i < numVertices; ++i)
        {
            if (sameVertex(vertices[order[i - 1]], vertices[order[i]]))
            {
                // Copying from the predecessor passes the first name down the run: with vertices
                // 2, 5 and 7 at one place, 5 takes 2 from its neighbour and 7 then takes 2 from 5.
                position[order[i]] = position[order[i - 1]];
            }
        }
        for (int t = 0; t < n; ++t)
        {
            const zvGeometry::Triangle& tri = g.m_triangles[t];
            const int c[3] = {position[tri.m_a], position[tri.m_b], position[tri.m_c]};
            for (int k = 0; k < 3; ++k)
            {
                const int a = c[k], b = c[(k + 1) % 3];
                if (a == b)
                {
                    // A triangle with two corners at one position has no proper edge here, and its
                    // whole surface is then ruled out as a solid.
                    open.set(t);
                    continue;
                }
                EdgeRecord& e = *edges.expandByUnchecked(1);
                e.m_lo = zvMin2(a, b);
                e.m_hi = zvMax2(a, b);
                // Triangle 5 walking from vertex 9 to vertex 4 is stored as lo 4, hi 9 and 11;
                // shifting 11 right gives 5 back, and its low bit says it ran from hi to lo.
                e.m_triAndDir = (t << 1) | (a > b ? 1 : 0);
            }
        }
        // Brings all uses of an edge next to each other, which the run loop below depends on.
        zvAlgorithm::sortRecords(edges.begin(), edges.getSize(),
                                 [](const EdgeRecord& a, const EdgeRecord& b) {
                                     return a.m_lo != b.m_lo
                                                ? a.m_lo < b.m_lo
                                                : (a.m_hi != b.m_hi ? a.m_hi < b.m_hi : a.m_triAndDir < b.m_triAndDir);
                                 });
        zvUnionFind unionFind(parents, n);
        unionFind.beginAddEdges();
        for (int first = 0, end = 0; first < edges.getSize(); first = end)
        {
            const int lo = edges[first].m_lo, hi = edges[first].m_hi;
            int balance = 0;
            for (end = first; end < edges.getSize() && edges[end].m_lo == lo && edges[end].m_hi == hi; ++end)
            {
                // Two triangles walking an edge in opposite directions cancel to 0, as do four
                // with two each way. A lone triangle, or two walking it the same way, leaves a
                // remainder.
                balance += (edges[end].m_triAndDir & 1) ? 1 : -1;
                if (end > first)
                {
                    // Joins every user of the edge to the first, balanced or not, so a surface
                    // stays one piece even where several sheets meet.
                    unionFind.addEdge(edges[first].m_triAndDir >> 1, edges[end].m_triAndDir >> 1);
                }
            }
            if (balance != 0)
            {
                zvBitField& mark = clipped && isEdgeOutside(vertices[lo], vertices[hi], bounds) ? cut : open;
                // Marking the run's first triangle is enough: the whole run has been joined, and
                // the mark reaches the common root below.
                mark.set(edges[first].m_triAndDir >> 1);
            }
        }
        unionFind.endAddEdges();
        for (int t = 0; t < n; ++t)
        {
            volume.pushBackUnchecked(0.0);
            area.pushBackUnchecked(0.0);
        }
        // Volume by the divergence theorem, from a corner of each surface's first triangle to keep the
        // products small.
        for (int t = 0; t < n; ++t)
        {
            // Roots are read only after endAddEdges, once all edges are in, so every triangle of a
            // surface adds to the same entry.
            const int root = unionFind.findRoot(t);
            zvVector4f p[3], o[3];
            corners(g, t, p);
            corners(g, root, o);
            zvVector4f normal;
            // Compared with the root triangle's plane and not with the previous triangle's, so
            // small tilts cannot add up along a curved surface.
            if (!coplanarPairNormal(trianglePlane(p), trianglePlane(o), tolerance, normal))
            {
                planar.clear(root);
            }
            if (open.get(t))
            {
                open.set(root);
            }
            if (cut.get(t))
            {
                cut.set(root);
            }
            double d[3][3];
            for (int k = 0; k < 3; ++k)
            {
                for (int i = 0; i < 3; ++i)
                {
                    d[k][i] = double(p[k].getComponent(i)) - double(o[0].getComponent(i));
                }
            }
            const double cross[3] = {d[1][1] * d[2][2] - d[1][2] * d[2][1], d[1][2] * d[2][0] - d[1][0] * d[2][2],
                                     d[1][0] * d[2][1] - d[1][1] * d[2][0]};
            // Signed volume of the tetrahedron from the origin corner to this triangle. Corners at
            // offsets (1, 0, 0), (0, 1, 0), (0, 0, 1) give 1/6, and faces through the origin add
            // 0. A surface wound inwards sums to a negative volume and fails the test below.
            volume[root] += (d[0][0] * cross[0] + d[0][1] * cross[1] + d[0][2] * cross[2]) / 6.0;
            double e1[3], e2[3];
            for (int i = 0; i < 3; ++i)
            {
                e1[i] = d[1][i] - d[0][i];
                e2[i] = d[2][i] - d[0][i];
            }
            const double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2],
                         nz = e1[0] * e2[1] - e1[1] * e2[0];
            area[root] += 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
        }
        for (int t = 0; t < n; ++t)
        {
            const int root = unionFind.findRoot(t);
            // A solid thinner than the coplanarity tolerance is taken for a sheet.
            const bool closed = !open.get(root) && !cut.get(root);
            // For a thin slab of face area A and thickness h, the volume is A * h and the area
            // about 2 * A, so the test comes down to h > tolerance. A surface that was only cut
            // has no reliable volume, so being non-planar decides instead; an open one is never a
            // solid.
            if (closed ? volume[root] > 0.5 * double(tolerance) * area[root] : !open.get(root) && !planar.get(root))
            {
                solid.set(t);
            }
        }
        return ZV_SUCCESS;
    }

    /// The new triangle lies over the input triangle: one of its centroid and three points towards its
    /// corners, moved along +-length q, hits it.
    bool isOver(const zvVector4f* p, const zvVector4f* t, const zvVector4f& q, zvReal length)
    {
        const zvReal third = 1.0f / 3.0f;
        zvVector4f g;
        g.setAdd(p[0], p[1]);
        g.add(p[2]);
        g = zvVector4f(g.getComponent<0>() * third, g.getComponent<1>() * third, g.getComponent<2>() * third, 0.0f);
        const zvVector4f reach(q.getComponent<0>() * length, q.getComponent<1>() * length, q.getComponent<2>() * length,
                               0.0f);
        // Step -1 samples the centroid itself. The other three lie 0.51 of the way to each corner:
        // for (0, 0), (3, 0), (0, 3) the centroid is (1, 1) and the sample towards (3, 0) is
        // (2.02, 0.49). Several samples catch an input triangle that covers only part of the new
        // one.
        for (int k = -1; k < 3; ++k)
        {
            zvVector4f sample = g;
            if (k >= 0)
            {
                zvVector4f toCorner;
                toCorner.setSub(p[k], g);
                sample = zvVector4f(g.getComponent<0>() + 0.51f * toCorner.getComponent<0>(),
                                    g.getComponent<1>() + 0.51f * toCorner.getComponent<1>(),
                                    g.getComponent<2>() + 0.51f * toCorner.getComponent<2>(), 0.0f);
            }
            zvVector4f from, to;
            // The ray runs through the sample from below to above, so an input triangle slightly
            // to either side of the new one can be hit.
            from.setSub(sample, reach);
            to.setAdd(sample, reach);
            zvcdRay ray;
            ray.setEndPoints(from, to);
            zvVector4f fraction, normal;
            fraction.setAll(1.0f);
            if (zvcdIntersectRayTriangleFraction(ray, t[0], t[1], t[2], 0, fraction, normal) != 0)
            {
                return true;
            }
            // Reset because the first test may have changed the fraction; the second has to see
            // the full ray again.
            fraction.setAll(1.0f);
            if (zvcdIntersectRayTriangle(ray, t[0], t[1], t[2], 0, fraction, normal) != 0)
            {
                return true;
            }
        }
        return false;
    }

    // Id of the material warning, which assignOwners switches off after its first report so that a
    // large scene does not repeat it.
    const zvUint32 DIFFERENT_MATERIALS = 0x22AA90DE;

    /// Everything one fixOverlap call works on.
    struct Fixer
    {
        Fixer(const zvaiOverlappingTriangles::Settings& settings, const zvaiNavMeshGenerationSettings& generation,
              const zvGeometry& input, zvGeometry& output)
            : m_settings(settings), m_generation(generation), m_input(input), m_output(output)
        {
        }

        zvResult run();
        zvResult setUpAabbs();
        zvResult fixGroup(const zvArrayBase<int>& group);
        zvResult assignOwners(const zvArrayBase<int>& group, int first, const zvVector4f& q);

        // These four are references, so the caller's objects have to outlive the Fixer.
        const zvaiOverlappingTriangles::Settings& m_settings;
        const zvaiNavMeshGenerationSettings& m_generation;
        const zvGeometry& m_input;
        zvGeometry& m_output;
        zvaiMaterialFlagsMap m_materialFlags;
        // One bit per input triangle, set when it faces up at a walkable slope and its material is
        // walkable too.
        zvBitField m_walkable;
        // Indexed by input triangle and filled for all of them, including those that get no sweep
        // record.
        zvArray<zvVector4f> m_planes;
        // Holds records only for triangles that may be merged, so a position here is not a
        // triangle index; the record's key is.
        zvArray<AabbInt> m_aabbs;
        // For each new triangle of the current group, counted from the group's first, the input
        // triangle it lies over, or -1. Walkable and other owners are kept apart because a new
        // triangle can have both, and fixGroup chooses between them.
        zvArray<int> m_walkableOwner;
        zvArray<int> m_otherOwner;
    };

    zvResult Fixer::setUpAabbs()
    {
        const int n = m_input.m_triangles.getSize();
        const zvReal t = m_settings.m_coplanarityTolerance;
        bool anyDownward = false;
        for (int i = 0; i < n; ++i)
        {
            zvVector4f p[3];
            corners(m_input, i, p);
            const zvVector4f plane = trianglePlane(p);
            // Stored before any of the skips below, which keeps m_planes[i] in step with triangle
            // i.
            m_planes.pushBackUnchecked(plane);
            const int material = m_input.m_triangles[i].m_material;
            zvArray<zvVector4f> points(p, 3, 3);
            const zvVector4f normal(plane.getComponent<0>(), plane.getComponent<1>(), plane.getComponent<2>(), 0.0f);
            const bool walkableUp = m_generation.isWalkableSlope(normal, points, material);
            if (!walkableUp)
            {
                // A skipped triangle gets no box, so it can never be paired; run copies it through
                // unchanged as a group of one.
                if (m_settings.m_walkableTriangleSettings == zvaiOverlappingTriangles::ONLY_FIX_WALKABLE)
                {
                    continue;
                }
                zvVector4f flipped;
                flipped.setNeg<4>(normal);
                // Too steep whichever way it faces, so this is a wall and is skipped too. One that
                // passes is a floor seen from below and may be merged with a walkable floor.
                if (!m_generation.isWalkableSlope(flipped, points, material))
                {
                    continue;
                }
                anyDownward = true;
            }
            const zvVector4f extension(t * normal.getComponent<0>(), t * normal.getComponent<1>(),
                                       t * normal.getComponent<2>(), 0.0f);
            setExtendedBox(*m_aabbs.expandByUnchecked(1), p, extension, i);
            if (walkableUp)
            {
                // A triangle with a walkable slope but an unwalkable material still takes part in
                // the sweep, with its bit at 0. Downward triangles keep the 0 set by run.
                m_walkable.assign(i, m_generation.isMaterialWalkable(material, m_materialFlags) ? 1 : 0);
            }
        }
        // The bottom of a closed solid standing on a floor faces down onto it. Where the floor is to win,
        // merging the two would lose the bottom and with it the only sign that the floor under the solid
        // is shut in; the bottom stays as it is instead. Where the bottom is to win it takes the floor's
        // place, which shuts the floor in as well.
        if (anyDownward && m_settings.m_walkableTriangleSettings == zvaiOverlappingTriangles::PREFER_WALKABLE)
        {
            zvBitField solid;
            if (findClosedSolids(m_input, m_generation.m_boundsAabb, t, solid).isFailure())
            {
                return ZV_FAILURE;
            }
            int kept = 0;
            for (int r = 0; r < m_aabbs.getSize(); ++r)
            {
                const int i = int(m_aabbs[r].getKey());
                // Drops those triangles of solids that face down or sideways; the upward ones
                // stay, so a solid's top can still be merged with a floor lying on it.
                if (!(solid.get(i) && dot3(m_planes[i], m_generation.m_up) <= 0.0f))
                {
                    // The write position never passes the read position, so the records can be
                    // compacted in place.
                    m_aabbs[kept++] = m_aabbs[r];
                }
            }
            m_aabbs.setSize(kept);
        }
        // Added last, since compacting would otherwise leave the end markers in the wrong place.
        // The capacity was reserved in run.
        appendPadding(m_aabbs);
        return ZV_SUCCESS;
    }

    zvResult Fixer::assignOwners(const zvArrayBase<int>& group, int first, const zvVector4f& q)
    {
        const int k = m_output.m_triangles.getSize() - first;
        // The ray reaches this far to each side of a sample: a multiplier of 2 and a tolerance of
        // 0.01 give 0.02 above and 0.02 below.
        const zvReal length = m_settings.m_raycastLengthMultiplier * m_settings.m_coplanarityTolerance;
        // Both lists are widened the same way along q, so boxes meet whichever triangle is the
        // higher one: with length 0.02, an input at 0 covers 0 to 0.02 and a new triangle at 0.015
        // covers 0.015 to 0.035.
        const zvVector4f extension(length * q.getComponent<0>(), length * q.getComponent<1>(),
                                   length * q.getComponent<2>(), 0.0f);
        zvArray<AabbInt> inputBoxes, newBoxes;
        if (inputBoxes.reserveExactly(group.getSize() + zv1AxisSweep::NUM_PADDING).isFailure() ||
            newBoxes.reserveExactly(k + zv1AxisSweep::NUM_PADDING).isFailure())
        {
            return ZV_FAILURE;
        }
        zvVector4f p[3];
        for (int g = 0; g < group.getSize(); ++g)
        {
            corners(m_input, group[g], p);
            setExtendedBox(*inputBoxes.expandByUnchecked(1), p, extension, group[g]);
        }
        // New triangles are keyed by their index in the output and input ones by their index in
        // the input, so the two keys of a pair must not be mixed up.
        for (int h = first; h < first + k; ++h)
        {
            corners(m_output, h, p);
            setExtendedBox(*newBoxes.expandByUnchecked(1), p, extension, h);
        }
        // The padding has to be in place before sorting, because sortRecords subtracts it to find
        // the number of real records.
        appendPadding(inputBoxes);
        appendPadding(newBoxes);
        if (sortRecords(inputBoxes).isFailure() || sortRecords(newBoxes).isFailure())
        {
            return ZV_FAILURE;
        }
        zvVector4f t[3];
        for (zv1AxisSweep::PairIterator it(inputBoxes.begin(), group.getSize(), newBoxes.begin(), k); it.next();)
        {
            const int s = int(it.getKeyA());
            const int h = int(it.getKeyB());
            zvArray<int>& owners = m_walkable.get(s) ? m_walkableOwner : m_otherOwner;
            int& owner = owners[h - first];
            // The first triangle hit becomes the owner and stays it; where several of one kind
            // overlap, the sweep order decides.
            if (owner == -1)
            {
                corners(m_output, h, p);
                corners(m_input, s, t);
                if (isOver(p, t, q, length))
                {
                    owner = s;
                }
            }
            else if (zvError::getInstancePtr() != ZV_NULL && zvError::getInstance().isEnabled(DIFFERENT_MATERIALS) &&
                     m_input.m_triangles[owner].m_material != m_input.m_triangles[s].m_material)
            {
                // Reached only while the warning is enabled, so the extra ray tests cost nothing
                // afterwards. The comparison is with the owner of the same kind; a walkable and an
                // unwalkable triangle with different materials raise no warning here.
                corners(m_output, h, p);
                corners(m_input, s, t);
                if (isOver(p, t, q, length))
                {
                    ZV_WARN(DIFFERENT_MATERIALS,
                            "Different materials on overlapping triangles. Resulting materials may be unreliable.");
                    zvError::getInstance().setEnabled(DIFFERENT_MATERIALS, false);
                }
            }
        }
        return ZV_SUCCESS;
    }

    zvResult Fixer::fixGroup(const zvArrayBase<int>& group)
    {
        zvVector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (int g = 0; g < group.getSize(); ++g)
        {
            const zvVector4f& plane = m_planes[group[g]];
            // Planes that do not face up are subtracted, so opposite sides of one floor add up
            // instead of cancelling: (0, 0, 1, -3) and (0, 0, -1, 3) give (0, 0, 2, -6).
            if (dot3(plane, m_generation.m_up) > 0.0f)
            {
                sum.add(plane);
            }
            else
            {
                sum.sub(plane);
            }
        }
        const zvVector4f groupPlane = unitByXyz(sum);
        // The group's normal without its offset, since it is used purely as a direction for boxes
        // and rays.
        const zvVector4f q(groupPlane.getComponent<0>(), groupPlane.getComponent<1>(), groupPlane.getComponent<2>(),
                           0.0f);
        // Everything from here to the end of the output list belongs to this group; earlier
        // triangles are finished and must not be touched.
        const int first = m_output.m_triangles.getSize();
        if (zvaiOverlappingTriangles::retriangulateGroup(m_input, group, groupPlane, m_output).isFailure())
        {
            return ZV_FAILURE;
        }
        const int k = m_output.m_triangles.getSize() - first;
        // The owner lists are reused from group to group, so they are emptied and refilled with -1
        // for the k new triangles.
        m_walkableOwner.clear();
        m_otherOwner.clear();
        if (m_walkableOwner.reserve(k).isFailure() || m_otherOwner.reserve(k).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int j = 0; j < k; ++j)
        {
            m_walkableOwner.pushBackUnchecked(-1);
            m_otherOwner.pushBackUnchecked(-1);
        }
        if (assignOwners(group, first, q).isFailure())
        {
            return ZV_FAILURE;
        }

        const bool preferUnwalkable =
            m_settings.m_walkableTriangleSettings == zvaiOverlappingTriangles::PREFER_UNWALKABLE;
        zvArray<zvGeometry::Triangle>& triangles = m_output.m_triangles;
        // Runs backwards because a dropped triangle is replaced by the last one, which has then
        // been handled already. Going forwards, the moved triangle would be matched with the
        // owners of the one it replaced.
        for (int h = triangles.getSize() - 1; h >= first; --h)
        {
            const int w = m_walkableOwner[h - first];
            const int u = m_otherOwner[h - first];
            zvGeometry::Triangle& tri = triangles[h];
            // With both kinds of owner the walkable one wins unless unwalkable triangles are
            // preferred; with only one kind, that one is taken.
            if (w >= 0 && !(u >= 0 && preferUnwalkable))
            {
                tri.m_material = m_input.m_triangles[w].m_material;
            }
            else if (u >= 0)
            {
                tri.m_material = m_input.m_triangles[u].m_material;
                // The group plane was built from planes turned upwards, so an owner that does not
                // face up needs the reverse winding. Swapping two corners turns the normal around.
                if (dot3(m_planes[u], m_generation.m_up) <= 0.0f)
                {
                    const zvInt32 a = tri.m_a;
                    tri.m_a = tri.m_b;
                    tri.m_b = a;
                }
            }
            else
            {
                // None of its rays hit a triangle of the group, so it fills a place where the
                // input had no surface and is removed.
                tri = triangles[triangles.getSize() - 1];
                triangles.setSize(triangles.getSize() - 1);
            }
        }
        return ZV_SUCCESS;
    }

    zvResult Fixer::run()
    {
        TimerList timers;
        const int n = m_input.m_triangles.getSize();
        zvResult mapResult;
        // Needed before setUpAabbs, which looks materials up in this map to decide what is
        // walkable.
        zvaiNavMeshGenerationUtils::buildMaterialFlagsMap(mapResult, m_generation, m_materialFlags);
        if (mapResult.isFailure())
        {
            return ZV_FAILURE;
        }
        if (m_output.m_vertices.reserveExactly(m_input.m_vertices.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        // The vertices are taken over in the same order, so triangles copied through unchanged
        // keep valid indices.
        m_output.m_vertices = m_input.m_vertices;
        // Sized for all n triangles, which lets setUpAabbs append planes, records and padding
        // without further checks.
        if (m_walkable.tryResize(n, 0).isFailure() ||
            m_aabbs.reserveExactly(n + zv1AxisSweep::NUM_PADDING).isFailure() || m_planes.reserveExactly(n).isFailure())
        {
            return ZV_FAILURE;
        }
        m_walkable.assignAll(0);

        ZV_TIMER_SPLIT_LIST("StsetupAabbs");
        if (setUpAabbs().isFailure())
        {
            return ZV_FAILURE;
        }
        // Can be smaller than n, since steep triangles and the bottoms of solids may have no
        // record.
        const int numRecords = m_aabbs.getSize() - zv1AxisSweep::NUM_PADDING;

        ZV_TIMER_SPLIT_LIST("StsortAabbs");
        if (sortRecords(m_aabbs).isFailure())
        {
            return ZV_FAILURE;
        }

        ZV_TIMER_SPLIT_LIST("StunionFind");
        // One entry per input triangle and not per record: those without a record still need a
        // group of their own to reach the output.
        zvLocalBuffer<int> parents(n);
        if (parents.getSize() != n)
        {
            return ZV_FAILURE;
        }
        zvUnionFind unionFind(parents, n);
        const zvReal t = m_settings.m_coplanarityTolerance;
        unionFind.beginAddEdges();
        zvVector4f ps[3], pr[3];
        for (zv1AxisSweep::IteratorAA it(m_aabbs.begin(), numRecords); it.next();)
        {
            const int s = int(it.getKeyA());
            const int r = int(it.getKeyB());
            zvVector4f normal;
            // Parallel planes at nearly the same offset come first, since the edge tests below
            // only mean something within one plane.
            if (!coplanarPairNormal(m_planes[s], m_planes[r], t, normal))
            {
                continue;
            }
            corners(m_input, s, ps);
            corners(m_input, r, pr);
            // Each triangle's edges have to be tried, because two separate triangles may be
            // divided only by an edge of one of them.
            if (!edgeSeparates(ps, pr, normal) && !edgeSeparates(pr, ps, normal))
            {
                // Groups grow through chains: with a tolerance of 0.01 and floors at 0, 0.008 and
                // 0.016, the outer two do not match directly but end up together through the
                // middle one.
                unionFind.addEdge(s, r);
            }
        }
        unionFind.endAddEdges();

        ZV_TIMER_SPLIT_LIST("StunionFindGroups");
        zvArray<int> groupSizes, byGroup;
        // byGroup lists the triangle indices group after group, and groupSizes tells how many
        // belong to each.
        if (unionFind.assignGroups(groupSizes).isFailure() || unionFind.sortByGroupId(groupSizes, byGroup).isFailure())
        {
            return ZV_FAILURE;
        }

        ZV_TIMER_SPLIT_LIST("Stretri");
        int start = 0;
        for (int g = 0; g < groupSizes.getSize(); ++g)
        {
            const int size = groupSizes[g];
            // The slice of byGroup for this group: sizes 1, 3 and 2 start at 0, 1 and 4.
            zvArray<int> group(byGroup.begin() + start, size, size);
            start += size;
            // Room for the whole group, which the unchecked copying below relies on.
            if (m_output.m_triangles.reserve(m_output.m_triangles.getSize() + size).isFailure())
            {
                return ZV_FAILURE;
            }
            bool anyWalkable = false;
            for (int i = 0; i < size && !anyWalkable; ++i)
            {
                anyWalkable = m_walkable.get(group[i]) != 0;
            }
            // A triangle overlapping nothing, or a group in which nothing is walkable, keeps its
            // original triangles and materials.
            if (size == 1 || !anyWalkable)
            {
                for (int i = 0; i < size; ++i)
                {
                    m_output.m_triangles.pushBackUnchecked(m_input.m_triangles[group[i]]);
                }
            }
            else if (fixGroup(group).isFailure())
            {
                // Groups handled before the failure are already in the output, so its contents are
                // incomplete and should not be used.
                return ZV_FAILURE;
            }
        }
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvaiOverlappingTriangles::fixOverlap(const Settings& settings,
                                              const zvaiNavMeshGenerationSettings& generationSettings,
                                              const zvGeometry& input, zvGeometry& output)
{
    if (&input == &output)
    {
        // The return below also covers builds in which the assert does nothing.
        ZV_ASSERT(0x573CCCBC, false, "Input and output geometries must be distinct.");
        // Writing the output would overwrite the input as it is read.
        return ZV_FAILURE;
    }
    if (!input.isValid())
    {
        // Every triangle's corners are read, so one index outside the vertices would be read out of bounds.
        ZV_ERROR(0x6F1C0A37, "Input geometry has a vertex index out of range or a non-finite vertex.");
        return ZV_FAILURE;
    }
    // A new Fixer for each call, so no planes, records or owners carry over from one geometry to
    // the next.
    Fixer fixer(settings, generationSettings, input, output);
    return fixer.run();
}

zvResult zvaiOverlappingTriangles::fixOverlap(const zvaiNavMeshGenerationSettings& generationSettings,
                                              const zvGeometry& input, zvGeometry& output)
{
    // Takes the overlap settings stored in the generation settings; the other overload lets a
    // caller supply different ones.
    return fixOverlap(generationSettings.m_overlappingTrianglesSettings, generationSettings, input, output);
}
