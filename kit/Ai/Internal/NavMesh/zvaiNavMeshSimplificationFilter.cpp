/*
 * Finds small groups of connected boundary edges that can be dropped from a navmesh because no
 * geometry stands where they are. Boundary edges are first linked through a vertex-to-edge map,
 * then a flood fill over shared vertices gathers each connected group. Each group is reduced to a
 * minimum-area rectangle in its own plane, or to a segment midpoint when it is just two opposed
 * edges, and Probe casts short rays across that shape. A group is reported only when its area is
 * within the threshold and its probes miss. Edges are only reported here; the mesh itself is
 * const.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationPartitioner.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/PointerMultiMap/zvMultiMap.h>
#include <Common/Base/Math/Quaternion/zvQuaternionUtil.h>
#include <Common/Base/Math/Util/zvVector2fUtil.h>
#include <Common/Base/Math/Vector/zvVector2f.h>
#include <Common/Base/Math/zvMath.h>

typedef zvaiNavMesh::Edge Edge;
using zvaiSimplification::append;

namespace
{
    // Bundles the raycaster with vectors that stay the same for the whole run, so each test needs
    // only points and directions. The raycaster is borrowed, not owned, and filterBoundaryEdges
    // fills every field before the first cast.
    struct Probe
    {
        const zvaiEdgeGeometryRaycaster* m_raycaster;
        // Points against up, since it is up scaled by minus the character height, and goes
        // unchanged into each cast.
        zvVector4f m_characterHeight;
        // Lift added to both ends of a probe, 0.6 of the maximum step height along up. With a step
        // height of 0.5, probes run 0.3 above the edges.
        zvVector4f m_step;
        zvVector4f m_up;

        bool hits(const zvVector4f& from, const zvVector4f& to) const
        {
            return m_raycaster->castRay(from, to, m_characterHeight);
        }

        /// Probe of length 0.02 across centre, raised by the step, from centre + 0.01 * sign * dir
        /// to centre - 0.01 * sign * dir.
        bool across(const zvVector4f& centre, const zvVector4f& dir, zvReal sign) const
        {
            zvVector4f a, b;
            a.setAdd(centre, m_step);
            b = a;
            // The two ends move in opposite directions, so the sign only chooses which way the ray
            // travels. The segment covered is the same for 1 and -1.
            a.addMul(dir, zvSimdReal(0.01f * sign));
            b.subMul(dir, zvSimdReal(0.01f * sign));
            return hits(a, b);
        }

        /// (first - second) x up normalised; false when it has no length.
        bool perpendicular(const zvVector4f& first, const zvVector4f& second, zvVector4f& out) const
        {
            zvVector4f d;
            d.setSub(first, second);
            out.setCross(d, m_up);
            const zvReal len2 = out.lengthSquared<3>().getReal();
            // Written as a negated test so that a NaN length fails as well as zero. Zero arises
            // when the points coincide or when their difference is parallel to up, as for a
            // vertical edge.
            if (!(len2 > 0.0f))
            {
                return false;
            }
            out.mul(zvSimdReal(1.0f / zvMath::sqrt(len2)));
            return true;
        }

        /// One probe across a rectangle from side midpoint near to far, 0.01 beyond each; a side
        /// too short to give a direction is crossed at its centre instead. False (removable)
        /// when it misses; true when it hits or no direction exists.
        bool blocksAcross(const zvVector4f& near, const zvVector4f& far) const
        {
            zvVector4f d;
            d.setSub(far, near);
            const zvReal len = zvMath::sqrt(d.lengthSquared<3>().getReal());
            if (len >= 0.0001f)
            {
                // The overshoot keeps geometry lying exactly on a side within reach of the ray.
                // For near (2,0,0) and far (-2,0,0), d is (-1,0,0) and the ray runs from x = 2.01
                // to x = -2.01, before the lift.
                d.mul(zvSimdReal(1.0f / len));
                zvVector4f a, b;
                a.setAdd(near, m_step);
                a.subMul(d, zvSimdReal(0.01f));
                b.setAdd(far, m_step);
                b.addMul(d, zvSimdReal(0.01f));
                return hits(a, b);
            }
            zvVector4f dir;
            // The points nearly coincide here, but their difference can still give a direction
            // once crossed with up and normalised. Only a zero difference, or one parallel to up,
            // leaves nothing to probe along, and the group is then kept.
            if (!perpendicular(near, far, dir))
            {
                return true;
            }
            zvVector4f centre;
            // d has not been normalised on this path, so half of it leads from near to the
            // midpoint.
            centre.setAddMul(near, d, zvSimdReal(0.5f));
            return across(centre, dir, -1.0f);
        }
    };

    /// The group's best-fit plane, or the thinnest axis through the mean when the fit fails.
    void groupPlane(const zvArray<zvVector4f>& points, zvVector4f& planeOut)
    {
        zvaiNavMeshSimplificationUtils::PlaneFitter fitter;
        for (const zvVector4f& p : points)
        {
            fitter.addPoint(p);
        }
        if (fitter.fitPlane(planeOut).isFailure())
        {
            // Reading points[0] requires a non-empty list. The caller guarantees this, because a
            // group has at least one edge and each edge adds two points.
            zvVector4f lo = points[0], hi = points[0], mean;
            mean.setZero();
            for (const zvVector4f& p : points)
            {
                lo.setMin(lo, p);
                hi.setMax(hi, p);
                mean.add(p);
            }
            mean.mul(zvSimdReal(1.0f / zvReal(points.getSize())));
            int axis = 0;
            for (int k = 1; k < 3; ++k)
            {
                // The strict comparison keeps the earlier axis on a tie. Extents of 4, 3 and 0.1
                // choose axis 2, giving a plane with normal (0,0,1) through the mean.
                if (hi.getComponent(k) - lo.getComponent(k) < hi.getComponent(axis) - lo.getComponent(axis))
                {
                    axis = k;
                }
            }
            planeOut.setZero();
            planeOut.setComponent(axis, 1.0f);
            planeOut.setComponent<3>(-mean.getComponent(axis));
        }
        const zvReal len2 = planeOut.lengthSquared<3>().getReal();
        // All four components are scaled together, so the plane stays where it is while its normal
        // becomes unit length. A zero normal gives a zero plane instead of a division by zero.
        planeOut.mul(zvSimdReal(len2 > 0.0f ? 1.0f / zvMath::sqrt(len2) : 0.0f));
    }
} // namespace

// Results are added to whatever the outputs already hold: arrays are appended to and bits are only
// set. The two arrays are written only when both are given, with group sizes in one and the edges
// of all groups end to end in the other, so groups of 2 and 5 edges add sizes 2, 5 and seven
// indices. After a failure the outputs may already contain earlier groups.
zvResult zvaiNavMeshSimplificationUtils::filterBoundaryEdges(
    const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh, const zvaiEdgeGeometryRaycaster* raycaster,
    zvArray<int>* groupSizesOut, zvArray<int>* removableEdgeIndicesOut, zvBitField* removableEdgesOut)
{
    // A base threshold that is zero, negative or NaN ends the work only if there are no overrides,
    // because an override may still give some groups a positive threshold.
    if (settings.m_overrideSettings.isEmpty() &&
        !(settings.m_simplificationSettings.m_boundaryEdgeFilterThreshold > 0.0f))
    {
        return ZV_SUCCESS;
    }
    if (!raycaster)
    {
        ZV_WARN(0x5D984EA2, "raycaster is null; boundary edge filtering will be skipped");
        return ZV_SUCCESS;
    }
    ZV_ASSERT(0x3F88AA26, !removableEdgesOut || removableEdgesOut->getSize() >= mesh.getNumEdges(),
              "!removableEdges || removableEdges->getSize() >= mesh.getNumEdges()");
    // The code below follows m_a and m_b into the vertices without checks of its own, so a mesh
    // that fails this test must be rejected first.
    if (!areMeshIndicesInRange(mesh))
    {
        return ZV_FAILURE;
    }
    const bool writeArrays = groupSizesOut && removableEdgeIndicesOut;
    Probe probe;
    probe.m_raycaster = raycaster;
    probe.m_up = settings.m_up;
    probe.m_characterHeight.setMul(settings.m_up, zvSimdReal(-settings.m_characterHeight));
    probe.m_step.setMul(settings.m_up, zvSimdReal(0.6f * settings.m_edgeMatchingParams.m_maxStepHeight));

    zvArray<int> boundary;
    for (int e = 0; e < mesh.getNumEdges(); ++e)
    {
        if (mesh.getEdge(e).m_oppositeEdge == ZVAI_INVALID_PACKED_KEY && !append(boundary, e))
        {
            return ZV_FAILURE;
        }
    }
    if (boundary.isEmpty())
    {
        return ZV_SUCCESS;
    }
    // Maps a vertex to positions in the boundary list, not to mesh edge indices, so that the
    // values can also index visited.
    zvMultiMap<zvUint32, zvUint32> vertexEdges;
    zvArray<zvUint8> visited;
    zvArray<int> group, queue;
    zvArray<zvVector4f> points;
    zvArray<zvVector2f> flat;
    visited.setSize(boundary.getSize());
    // The room for 8 entries covers the unchecked pushes that seed each group: one edge and two
    // vertices.
    if (visited.getSize() != boundary.getSize() || vertexEdges.reserve(2 * boundary.getSize()).isFailure() ||
        group.reserve(8).isFailure() || queue.reserve(8).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < boundary.getSize(); ++i)
    {
        const Edge& edge = mesh.getEdge(boundary[i]);
        visited[i] = 0;
        // An edge whose ends are the same vertex is entered once, so a lookup does not return it
        // twice.
        if (vertexEdges.tryInsert(zvUint32(edge.m_a), zvUint32(i)).isFailure() ||
            (edge.m_b != edge.m_a && vertexEdges.tryInsert(zvUint32(edge.m_b), zvUint32(i)).isFailure()))
        {
            return ZV_FAILURE;
        }
    }
    const zvVector4f zAxis(0.0f, 0.0f, 1.0f, 0.0f);
    for (int start = 0; start < boundary.getSize(); ++start)
    {
        if (visited[start])
        {
            continue;
        }
        visited[start] = 1;
        group.clear();
        queue.clear();
        group.pushBackUnchecked(boundary[start]);
        queue.pushBackUnchecked(mesh.getEdge(boundary[start]).m_a);
        queue.pushBackUnchecked(mesh.getEdge(boundary[start]).m_b);
        // The queue grows while it is being read, and the loop ends when no vertex brings in a new
        // edge. A vertex may be queued more than once, which costs only a repeated lookup because
        // its edges are already marked.
        for (int head = 0; head < queue.getSize(); ++head)
        {
            const zvUint32 v = zvUint32(queue[head]);
            for (int it = vertexEdges.findKey(v); vertexEdges.isValid(it); it = vertexEdges.findNextIndex(it, v))
            {
                const int j = int(vertexEdges.getValue(it));
                if (visited[j])
                {
                    continue;
                }
                // Marking on discovery, before the edge is expanded, puts each boundary edge in
                // exactly one group even when it is reachable from both ends.
                visited[j] = 1;
                const Edge& edge = mesh.getEdge(boundary[j]);
                // Continues from the far end: reaching edge (3,8) through vertex 3 queues 8, and
                // reaching it through 8 queues 3.
                const int other = edge.m_a == int(v) ? edge.m_b : edge.m_a;
                if (!append(queue, other) || !append(group, boundary[j]))
                {
                    return ZV_FAILURE;
                }
            }
        }

        points.clear();
        if (points.reserve(2 * group.getSize()).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int e : group)
        {
            points.pushBackUnchecked(mesh.getVertex(mesh.getEdge(e).m_a));
            points.pushBackUnchecked(mesh.getVertex(mesh.getEdge(e).m_b));
        }
        // Settings are looked up from the group's own points, so two groups in one mesh can have
        // different thresholds.
        const Settings& groupSettings = settings.getSimplificationSettingsForFaces(points, -1);
        const zvReal threshold = groupSettings.m_boundaryEdgeFilterThreshold;
        bool removable = false;
        const Edge& e0 = mesh.getEdge(group[0]);
        const bool twoSided =
            group.getSize() == 2 && e0.m_a == mesh.getEdge(group[1]).m_b && e0.m_b == mesh.getEdge(group[1]).m_a;
        if (twoSided)
        {
            // Both sides of one segment are boundary: probe across its midpoint.
            const zvVector4f& a = mesh.getVertex(e0.m_a);
            const zvVector4f& b = mesh.getVertex(e0.m_b);
            zvVector4f n, m;
            // A segment parallel to up has no sideways direction, so it is not probed and stays.
            if (threshold > 0.0f && probe.perpendicular(a, b, n))
            {
                m.setInterpolate(a, b, zvSimdReal(0.5f));
                removable = !probe.across(m, n, 1.0f);
            }
        }
        else if (threshold > 0.0f)
        {
            zvVector4f plane;
            groupPlane(points, plane);
            zvVector4f normal = plane;
            normal.setComponent<3>(0.0f);
            const zvReal d = plane.getComponent<3>();
            zvQuaternionf q;
            zvQuaternion::setShortestRotation(normal, zAxis, q);
            ZV_ASSERT(0x1A3C5EA1, q.isNormalized(0.001f), "Resulting quaternion is not normalized.");
            flat.clear();
            if (flat.reserve(points.getSize()).isFailure())
            {
                return ZV_FAILURE;
            }
            zvReal h = 0.0f;
            for (const zvVector4f& p : points)
            {
                zvVector4f onPlane = p;
                // Drops the point onto the plane by removing its signed distance along the unit
                // normal. With normal (0,1,0) and d = -2, a point at y = 2.5 has distance 0.5 and
                // moves to y = 2.
                onPlane.subMul(normal, zvSimdReal(normal.dot<3>(p).getReal() + d));
                zvVector4f r;
                r.setRotatedDirQuaternion(q, onPlane);
                flat.pushBackUnchecked(zvVector2f(r.getComponent<0>(), r.getComponent<1>()));
                // After the rotation the normal lies along z, so all projected points share one z
                // up to rounding. Its average is the height at which the rectangle is put back
                // into space.
                h += r.getComponent<2>();
            }
            h /= zvReal(points.getSize());
            zvVector2f c(0.0f, 0.0f), u(0.0f, 0.0f), v(0.0f, 0.0f);
            zvResult rectResult = ZV_SUCCESS;
            const zvReal area = zvVector2fUtil::minimumAreaRectangle(flat, c, u, v, rectResult);
            if (rectResult.isFailure())
            {
                return ZV_FAILURE;
            }
            // A group with a larger rectangle is kept without casting a ray.
            if (area <= threshold)
            {
                // Walks round the rectangle so that neighbouring entries share a side. With c =
                // (0,0), u = (2,0) and v = (0,1) the corners are (-2,1), (2,1), (2,-1), (-2,-1),
                // and the side midpoints below become (0,1), (2,0), (0,-1), (-2,0).
                const zvReal signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
                zvVector4f corners[4];
                for (int k = 0; k < 4; ++k)
                {
                    const zvVector4f local(c.m_x + signs[k][0] * u.m_x + signs[k][1] * v.m_x,
                                           c.m_y + signs[k][0] * u.m_y + signs[k][1] * v.m_y, h, 0.0f);
                    corners[k].setRotatedInverseDirQuaternion(q, local);
                }
                zvVector4f mid[4];
                for (int k = 0; k < 4; ++k)
                {
                    mid[k].setInterpolate(corners[k], corners[(k + 1) & 3], zvSimdReal(0.5f));
                }
                // mid: M12, M23, M34, M41. Across u from M23 to M41, then across v from M12 to M34.
                removable = !probe.blocksAcross(mid[1], mid[3]) && !probe.blocksAcross(mid[0], mid[2]);
            }
        }
        if (!removable)
        {
            continue;
        }
        if (writeArrays)
        {
            // dst stays valid across the append because that call grows the other array.
            int* dst = removableEdgeIndicesOut->expandBy(group.getSize());
            if (!dst || !append(*groupSizesOut, group.getSize()))
            {
                return ZV_FAILURE;
            }
            for (int e : group)
            {
                *dst++ = e;
            }
        }
        if (removableEdgesOut)
        {
            // A field shorter than the edge count (asserted above) gets no bit beyond its end.
            for (int e : group)
            {
                if (e < removableEdgesOut->getSize())
                {
                    removableEdgesOut->set(e);
                }
            }
        }
    }
    return ZV_SUCCESS;
}
