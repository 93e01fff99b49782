/*
 * Generates sample points, spheres and segments around a mesh. offsetSample is the shared core: it
 * pushes a point along a normal until it lies about a wanted distance from the surface, and both
 * sampleSurface and the concave-edge jobs build on it. sampleSpheres instead subdivides a cube and
 * emits a sphere for a cell the surface cannot reach. sampleConcaveEdges collects edges into jobs,
 * runs them on a queue or in place, and joins their segments once all are done. The mesh must stay
 * unchanged while jobs run, because they query it through a pointer.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <cmath>

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;
    using namespace zvgpMeshInternals;

    typedef ConcaveEdgeJob::Sample EdgeSample;

    /// Samples per job before it is handed over; one edge adds up to three.
    constexpr int SAMPLES_PER_JOB = 64;

    // The projected points start as copies of the ends and are marked not ok. ConcaveEdgeJob::run
    // replaces them before it reads the flags.
    EdgeSample makeEdgeSample(const zvVector4f& a, const zvVector4f& b, const zvVector4f& da, const zvVector4f& db,
                              zvReal ra, zvReal rb)
    {
        EdgeSample s;
        s.m_ends[0] = a;
        s.m_ends[1] = b;
        s.m_directions[0] = da;
        s.m_directions[1] = db;
        s.m_projected[0] = a;
        s.m_projected[1] = b;
        s.m_offsets[0].setAll(ra);
        s.m_offsets[1].setAll(rb);
        s.m_projectedOk[0] = s.m_projectedOk[1] = 0;
        s.m_depth = 0;
        return s;
    }

    // The queue receives only a handle that points to the job. The job itself stays with the
    // caller's list, which deletes it after completion. Without a queue the job has finished when
    // this returns.
    void handOver(ConcaveEdgeJob* job, zvgpJobQueue* queue)
    {
        if (queue)
        {
            ConcaveEdgeJob::Handle handle;
            handle.m_job = job;
            queue->appendJob(new zvgpJobQueue::Box<ConcaveEdgeJob::Handle>(handle, 1));
        }
        else
        {
            job->run();
        }
    }
} // namespace

// Moves p along n in steps until its distance to the mesh is at least 0.99 of the wanted one, and
// accepts it below 4 times that distance. On return w of p holds the last distance measured, also
// when the result is false. A distance of zero is not accepted, because the outer bound is then
// zero too.
bool zvgpMesh::offsetSample(zvSimdReal distance, const zvVector4f& n, zvVector4f& p, int maxIterations,
                            bool rejectInside) const
{
    const zvReal d = distance.getReal();
    const zvReal inner = 0.99f * d;
    const zvReal outer = 4.0f * d;
    zvReal d2 = 0.0f;
    bool inside = false;
    // Running out of iterations is a failure without a separate check: d2 still holds the value
    // measured before the last move, which was too small to leave the loop, so the final test
    // against inner rejects it.
    for (int it = 0; it < maxIterations; it++)
    {
        Location location;
        computeLocation(p, location, true);
        d2 = location.m_distanceSquared.getReal();
        const zvReal sign = location.m_sign.getReal();
        inside = rejectInside && sign < 0.0f;
        if (d2 + EPSILON >= inner * inner)
        {
            break;
        }
        // The start point may count as inside, as it usually lies on the surface itself. After the
        // first move it has to be outside, or the sample is given up.
        if (it > 0 && inside)
        {
            return false;
        }
        zvVector4f direction = location.m_direction;
        // On the surface the direction to the nearest point has no usable length, so n takes its
        // place.
        if (!(direction.lengthSquared<3>().getReal() > EPSILON) || !(d2 > EPSILON))
        {
            direction = n;
        }
        if (!normalize3(direction))
        {
            return false;
        }
        // This is the cosine between n and the direction, given a unit n. Near zero or below,
        // moving along n gains no distance, so the search ends.
        const zvReal c = n.dot<3>(direction).getReal();
        if (c < EPSILON)
        {
            break;
        }
        // The missing distance is divided by the cosine because a slanted move gains only that
        // share of its length. For d = 1, a point 0.5 outside and c = 0.5, the step is (1 - 0.5) /
        // 0.5 = 1. A point 0.5 inside has sign -1 and needs 1.5 / 0.5 = 3.
        const zvReal step = (d - sign * std::sqrt(d2)) / c;
        if (step > outer)
        {
            break;
        }
        p.addMul(n, zvSimdReal(step));
    }
    const zvReal dist = std::sqrt(d2);
    p.setComponent<3>(dist);
    return !inside && dist >= inner && dist < outer;
}

void zvgpMesh::sampleSurface(const SurfaceSamplingConfig& config, zvArray<zvVector4f>& samplesOut, bool weighted) const
{
    if (weighted)
    {
        ZV_WARN(0xFAC164F0, "Weighted surface sampling not implemented");
    }
    // The position is taken by value because offsetSample moves it, and the mesh's own vertex must
    // not move. A kept sample carries its distance to the surface in w. If the mesh has a hull,
    // samples outside it are dropped.
    const auto keep = [&](zvVector4f p, const zvVector4f& normal)
    {
        if (!offsetSample(config.m_offsetDistance, normal, p, 8, true))
        {
            return;
        }
        if (m_convexHull && !m_convexHull->isPointInside(p, false, 0.0f))
        {
            return;
        }
        samplesOut.pushBack(p);
    };
    if (config.m_sampleVertices)
    {
        for (const Vertex* v = m_vertices.getFirst(); v; v = v->next)
        {
            keep(v->m_position, v->m_normal);
        }
    }
    if (!config.m_sampleEdges)
    {
        return;
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (!isValidPlane(t->m_plane))
        {
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            const Edge e(t, i);
            // Two triangles share an inner edge, and the master test lets only one of them sample
            // it.
            if (!isMaster(e))
            {
                continue;
            }
            const zvVector4f& s = e.start()->m_position;
            const zvVector4f& end = e.end()->m_position;
            zvVector4f normal = t->m_plane;
            if (!e.isNaked())
            {
                const Triangle* u = e.link().m_triangle;
                // A cosine above the limit means the two faces are nearly level, so the edge is
                // passed over.
                if (!isValidPlane(u->m_plane) || t->m_plane.dot<3>(u->m_plane).getReal() > config.m_maxEdgeCosine)
                {
                    continue;
                }
                if (config.m_concaveEdgesOnly &&
                    !(determinant(s, end, e.apex()->m_position, e.link().apex()->m_position) >= EPSILON))
                {
                    continue;
                }
                normal.add(u->m_plane);
            }
            // The fourth component of a plane is its offset, so it is cleared before the sum
            // serves as a direction. Two opposite faces cancel out, and normalize3 then rejects
            // the edge.
            normal.setComponent<3>(0.0f);
            if (!normalize3(normal))
            {
                continue;
            }
            zvVector4f along;
            along.setSub(end, s);
            const zvReal length = lengthFromSquared(along.lengthSquared<3>().getReal());
            // For length 10 and spacing 2 this gives int(5.5) + 3 = 8 intervals, hence 9 samples
            // 1.25 apart. The cap of 64 limits an edge to 65 samples. Both ends are included, so
            // edges that meet at a vertex each sample it.
            int k = int(length / config.m_edgeSpacing.getReal() + 0.5f) + 3;
            k = k > 64 ? 64 : k;
            if (config.m_edgeMidpointsOnly)
            {
                zvVector4f p = s;
                p.addMul(along, zvSimdReal(0.5f));
                keep(p, normal);
                continue;
            }
            for (int j = 0; j <= k; j++)
            {
                zvVector4f p = s;
                p.addMul(along, zvSimdReal(zvReal(j) / zvReal(k)));
                keep(p, normal);
            }
        }
    }
}

// Walks an octree depth first. A cell that the surface may cross is split until maxDepth, and
// cells still undecided there yield nothing. If the vertices are missing or the hull build does
// not return 3, spheresOut is left as it was.
void zvgpMesh::sampleSpheres(int maxDepth, zvReal radiusScale, zvArray<zvVector4f>& spheresOut, bool inside) const
{
    zvArray<zvVector4f> points;
    appendVertexPositions(points);
    zvgpConvexHull hull;
    if (points.isEmpty() || hull.buildFromPoints(points.begin(), points.getSize()) != 3)
    {
        points.clearAndDeallocate();
        return;
    }
    points.clearAndDeallocate();
    zvAabb root = getVerticesAabb();
    zvGeometryProcessing::makeAabbCubic(root);
    // The depth of a cell travels as an integer in w of its minimum corner, so the stack needs no
    // second array.
    root.m_min.setInt24W(0);
    zvArray<zvAabb> stack;
    stack.pushBack(root);
    while (!stack.isEmpty())
    {
        const zvAabb node = stack.back();
        stack.popBack();
        const int depth = node.m_min.getInt24W();
        zvVector4f lo = node.m_min, hi = node.m_max;
        // The stored depth has to be cleared from w before the corners enter float arithmetic.
        lo.setComponent<3>(0.0f);
        hi.setComponent<3>(0.0f);
        zvVector4f c;
        c.setAdd(lo, hi);
        c.mul(zvSimdReal(0.5f));
        zvVector4f half;
        half.setSub(hi, c);
        const zvReal h2 = half.lengthSquared<3>().getReal();
        zvVector4f direction;
        zvVector4fComparison insideMask;
        const zvReal d2 = locate(c, direction, insideMask).getReal();
        bool mask = insideMask.anyIsSet();
        // Without the flag, cells whose centre is marked in insideMask are dropped. With it the
        // test is reversed and the marked ones are kept.
        if (inside)
        {
            mask = !mask;
        }
        // The surface is farther from the centre than the cell's corners, so the whole cell lies
        // on one side. A cell with side 2 has half extents (1, 1, 1) and h2 = 3: at distance 2 it
        // is decided, since 4 > 3, and at distance 1.5 it is split, since 2.25 is not.
        if (d2 > h2)
        {
            if (!mask && hull.isPointInside(c, false, 0.0f))
            {
                zvVector4f sphere = c;
                sphere.setComponent<3>(std::sqrt(d2) * radiusScale);
                spheresOut.pushBack(sphere);
            }
            continue;
        }
        if (depth >= maxDepth)
        {
            continue;
        }
        const zvReal xs[2] = {lo.getComponent<0>(), hi.getComponent<0>()};
        const zvReal ys[2] = {lo.getComponent<1>(), hi.getComponent<1>()};
        const zvReal zs[2] = {lo.getComponent<2>(), hi.getComponent<2>()};
        // The corners in the order (min, min, min), (max, min, min), (max, max, min), (min, max, min),
        // then the same at max z.
        static const int cornerX[4] = {0, 1, 1, 0};
        static const int cornerY[4] = {0, 0, 1, 1};
        for (int i = 0; i < 8; i++)
        {
            // The low two bits of i select x and y and the third selects z: i = 6 gives entry 2
            // and the upper z, which is (max, max, max). The child is the box between that corner
            // and the centre.
            const zvVector4f corner(xs[cornerX[i & 3]], ys[cornerY[i & 3]], zs[i >> 2], 0.0f);
            zvAabb child;
            child.m_min.setMin(c, corner);
            child.m_max.setMax(c, corner);
            child.m_min.setInt24W(depth + 1);
            stack.pushBack(child);
        }
    }
    stack.clearAndDeallocate();
}

// Concave-edge jobs

void zvgpMesh::sampleConcaveEdges(zvReal distance, zvArray<zvVector4f>& output, bool useWeights,
                                  zvgpJobQueue* queue) const
{
    if (useWeights)
    {
        ZV_REPORT(0xFFFFFFFF, "Use weights.");
    }
    // The weight scales the distance per vertex: distance 0.5 and weight 2 give 1. Negative and
    // NaN products become 0, and offsetSample accepts no point for a zero distance.
    const auto radius = [&](const Vertex* v)
    {
        const zvReal weight = useWeights ? v->m_source.getComponent<3>() : 1.0f;
        const zvReal r = distance * weight;
        return r > 0.0f ? r : 0.0f;
    };
    zvArray<ConcaveEdgeJob*> jobs;
    ConcaveEdgeJob* open = ZV_NULL;
    for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (!isValidPlane(t->m_plane))
        {
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            const Edge e(const_cast<Triangle*>(t), i);
            if (!isMaster(e) || e.isNaked())
            {
                continue;
            }
            const Edge twin = e.link();
            const zvVector4f& n0 = t->m_plane;
            const zvVector4f& n1 = twin.m_triangle->m_plane;
            if (!isValidPlane(n1) || n0.dot<3>(n1).getReal() > 0.9999f)
            {
                continue;
            }
            const Vertex* s = e.start();
            const Vertex* f = e.end();
            // The determinant of the edge and the two opposite apexes tells which way the surface
            // bends here. Flat and oppositely bent edges fail the test and add no sample.
            if (!(determinant(s->m_position, f->m_position, e.apex()->m_position, twin.apex()->m_position) >= EPSILON))
            {
                continue;
            }
            zvVector4f d;
            d.setAdd(n0, n1);
            d.setComponent<3>(0.0f);
            if (!normalize3(d))
            {
                continue;
            }
            const zvReal rs = radius(s), rf = radius(f);
            // A job is created only when an edge needs one, so no empty job is handed over. The
            // list owns the jobs until the end of this method.
            if (!open)
            {
                open = new ConcaveEdgeJob();
                open->m_mesh = this;
                jobs.pushBack(open);
            }
            open->m_samples.pushBack(makeEdgeSample(s->m_position, f->m_position, d, d, rs, rf));
            zvVector4f along;
            along.setSub(f->m_position, s->m_position);
            // Where the vertex normal leans away from the edge, the corner gets a fan from it too.
            if (s->m_normal.dot<3>(along).getReal() < 0.0f)
            {
                open->m_samples.pushBack(makeEdgeSample(s->m_position, s->m_position, s->m_normal, d, rs, rf));
            }
            if (f->m_normal.dot<3>(along).getReal() > 0.0f)
            {
                open->m_samples.pushBack(makeEdgeSample(f->m_position, f->m_position, f->m_normal, d, rs, rf));
            }
            // The size is checked after the whole edge is added, so a job holds at most 63 + 3 =
            // 66 samples. Clearing open matters because a worker may already be using the job.
            if (open->m_samples.getSize() >= SAMPLES_PER_JOB)
            {
                handOver(open, queue);
                open = ZV_NULL;
            }
        }
    }
    if (open)
    {
        handOver(open, queue);
    }
    if (queue)
    {
        // The segments are complete, and the jobs may be deleted, only after this wait.
        queue->waitForCompletion();
    }
    // Results are joined in the order the jobs were created, so the output does not depend on
    // which worker finished first. Each pair of consecutive points is one segment.
    for (ConcaveEdgeJob* job : jobs)
    {
        output.append(job->m_segments.begin(), job->m_segments.getSize());
        job->m_samples.clearAndDeallocate();
        job->m_segments.clearAndDeallocate();
        delete job;
    }
    jobs.clearAndDeallocate();
}

// Tries to replace each sample by one segment between its offset ends, and halves the sample where
// that fails. m_samples serves as the stack and is empty afterwards.
void zvgpMeshInternals::ConcaveEdgeJob::run()
{
    const zvgpConvexHull* hull = m_mesh->getConvexHull();
    if (m_samples.isEmpty())
    {
        return;
    }
    // Both ends must be projected before the main loop, since halves later inherit the projected
    // end they share with their parent.
    for (Sample& s : m_samples)
    {
        for (int k = 0; k < 2; k++)
        {
            s.m_projected[k] = s.m_ends[k];
            s.m_projectedOk[k] =
                m_mesh->offsetSample(s.m_offsets[k].getComponent<0>(), s.m_directions[k], s.m_projected[k], 8, true);
        }
    }
    while (!m_samples.isEmpty())
    {
        const Sample s = m_samples.back();
        m_samples.popBack();
        if (s.m_projectedOk[0] && s.m_projectedOk[1])
        {
            zvVector4f mid;
            mid.setSub(s.m_projected[1], s.m_projected[0]);
            mid.mul(zvSimdReal(0.5f));
            mid.add(s.m_projected[0]);
            // A segment whose middle is outside the hull is dropped at once and not split further.
            if (hull && !hull->isPointInside(mid, true, 0.0f))
            {
                continue;
            }
            const zvReal o = (s.m_offsets[0].getComponent<0>() + s.m_offsets[1].getComponent<0>()) * 0.5f;
            zvgpMesh::Location location;
            m_mesh->computeLocation(mid, location, true);
            const zvReal d2 = location.m_distanceSquared.getReal();
            // The sign makes a middle point inside the mesh negative, so it fails the lower bound
            // below.
            const zvReal r = d2 > 0.0f ? std::sqrt(d2) * location.m_sign.getReal() : 0.0f;
            if (0.99f * o < r && r < 2.0f * o)
            {
                const zvVector4f quad[4] = {s.m_ends[0], s.m_ends[1], s.m_projected[0], s.m_projected[1]};
                const zvgpMesh::ExternShape shape(quad, 4);
                // The quad rests on the concave edge or vertex itself, so it touches the mesh in
                // any case. The negative distance lets contact up to one percent of the offset
                // pass and reports only deeper overlap.
                if (!m_mesh->overlapsConvexShape(shape, -0.01f * o, true))
                {
                    m_segments.pushBack(s.m_projected[0]);
                    m_segments.pushBack(s.m_projected[1]);
                    continue;
                }
            }
        }
        // Depth 5 allows at most 32 pieces of one sample. A piece that still fails there is
        // discarded.
        if (s.m_depth >= 5)
        {
            continue;
        }
        zvVector4f m;
        m.setSub(s.m_ends[1], s.m_ends[0]);
        m.mul(zvSimdReal(0.5f));
        m.add(s.m_ends[0]);
        // The direction is halved along with the position. A corner sample has two equal ends, so
        // there the split divides only the angle, and the fan becomes finer.
        zvVector4f dm;
        dm.setSub(s.m_directions[1], s.m_directions[0]);
        dm.mul(zvSimdReal(0.5f));
        dm.add(s.m_directions[0]);
        // Opposite directions average to zero and leave no way to push the middle, so the sample
        // is given up.
        if (!(dm.lengthSquared<3>().getReal() > 0.0f))
        {
            continue;
        }
        normalize3(dm);
        zvVector4f om;
        om.setAdd(s.m_offsets[0], s.m_offsets[1]);
        om.mul(zvSimdReal(0.5f));
        zvVector4f pm = m;
        // The middle is projected once and shared by both halves, so neighbouring segments meet in
        // the same point.
        const bool okm = m_mesh->offsetSample(om.getComponent<0>(), dm, pm, 8, true);
        // The first half, then the second, which is processed next.
        for (int k = 1; k >= 0; k--)
        {
            Sample half = s;
            half.m_ends[k] = m;
            half.m_directions[k] = dm;
            half.m_projected[k] = pm;
            half.m_offsets[k] = om;
            half.m_projectedOk[k] = okm;
            half.m_depth = s.m_depth + 1;
            m_samples.pushBack(half);
        }
    }
}
