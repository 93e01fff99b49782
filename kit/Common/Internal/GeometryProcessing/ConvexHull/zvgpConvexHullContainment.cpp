/*
 * Reduces the vertex count of a convex hull and reshapes hulls so that they hold a given set of
 * points. Decimation either hands the surface to the geometry optimizer and rebuilds from its
 * output, or drops the corners that matter least, one by one for a polygon and in passes for a
 * solid. When containment is asked for, the vertex positions from before the decimation are kept
 * and the smaller hull is fitted around them, which for a solid may call for further decimation.
 * Solid containment works on the stored face planes, so indices have to be built before it. The
 * vertex fields m_distance and m_index serve as scratch marks during a pass, and whether indices
 * and mass properties existed is noted before a rebuild so that they can be restored after it.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/CollisionGeometryOptimizer/zvgpCgo.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <algorithm>
#include <cmath>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;
    typedef zvgpConvexHullImpl::Edge ImplEdge;

    // Gives the unit plane with normal n3 through a point, so that dot<3>(p) + w is the signed
    // distance of p. The w of n3 is ignored. A normal without length gives the all-zero plane,
    // which maximumDistance skips.
    zvVector4f normalizedPlane(const zvVector4f& n3, const zvVector4f& through)
    {
        zvVector4f n = n3;
        n.setComponent<3>(0.0f);
        const zvReal l2 = n.lengthSquared<3>().getReal();
        // Written as a negation so that a NaN length also takes this branch.
        if (!(l2 > 0.0f))
        {
            n.setZero();
            return n;
        }
        n.mul(zvSimdReal(1.0f / std::sqrt(l2)));
        n.setComponent<3>(-n.dot<3>(through).getReal());
        return n;
    }

    /// The largest signed distance of a point beyond a boundary plane of a polygon or solid.
    zvReal maximumDistance(const zvgpConvexHullImpl& data, const zvArray<zvVector4f>& points, zvVector4f& planeOut)
    {
        // Stays at this value, with planeOut untouched, when no usable plane or no point exists;
        // callers therefore set planeOut beforehand.
        zvReal best = -3.40282e38f;
        auto consider = [&](const zvVector4f& plane)
        {
            // A zero normal comes from coincident vertices or a sliver; its distance of 0 would
            // otherwise beat the negative distances of points that lie inside.
            if (plane.lengthSquared<3>().getReal() == 0.0f)
            {
                return;
            }
            for (int i = 0; i < points.getSize(); i++)
            {
                const zvReal d = plane.dot<3>(points[i]).getReal() + plane.getComponent<3>();
                if (d > best)
                {
                    best = d;
                    planeOut = plane;
                }
            }
        };
        if (data.m_dimension == 2)
        {
            const ImplVertex* first = data.m_mesh.m_vertices.getFirst();
            // q starts at the last vertex, so the first edge handled is the one that closes the
            // polygon.
            const ImplVertex* q = first;
            while (q && q->next)
            {
                q = q->next;
            }
            for (const ImplVertex* p = first; p; q = p, p = p->next)
            {
                zvVector4f edge, n;
                edge.setSub(p->m_source, q->m_source);
                // The cross product with the polygon's plane normal lies in that plane and is
                // perpendicular to the edge, so only movement within the plane counts.
                n.setCross(data.m_projectionPlane, edge);
                consider(normalizedPlane(n, q->m_source));
            }
        }
        else if (data.m_dimension == 3)
        {
            for (const ImplTriangle* t = data.m_mesh.m_triangles.getFirst(); t; t = t->next)
            {
                const zvVector4f& a = t->vertices[0]->m_source;
                zvVector4f ba, ca, n;
                ba.setSub(t->vertices[1]->m_source, a);
                ca.setSub(t->vertices[2]->m_source, a);
                n.setCross(ba, ca);
                consider(normalizedPlane(n, a));
            }
        }
        return best;
    }

    // Scalar triple product a . (b x c): six times the signed volume of the tetrahedron the three
    // vectors span.
    ZV_FORCE_INLINE zvReal det3(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        zvVector4f bc;
        bc.setCross(b, c);
        return a.dot<3>(bc).getReal();
    }

    struct Candidate
    {
        ImplVertex* m_vertex;
        zvReal m_cost;
    };

    /// Removes cheap vertices of a solid hull, in passes, until at most numVertices remain. A pass
    /// whose rebuild fails restores the hull it started from and gives false.
    bool decimateSolid(zvgpConvexHullImpl& data, int numVertices)
    {
        // Holds the surviving source positions by value, because the build that consumes them
        // replaces the vertices they came from.
        zvArray<zvVector4f> points;
        while (data.m_mesh.m_vertices.getSize() > numVertices)
        {
            zvArray<zvVector4f> copy;
            // Snapshot of the hull at the start of this pass, used to bring it back if the rebuild
            // fails.
            data.appendSourcePositions(copy);
            for (ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
            {
                v->m_distance = 0.0f;
            }
            zvArray<Candidate> candidates;
            for (ImplTriangle* t = data.m_mesh.m_triangles.getFirst(); t; t = t->next)
            {
                for (int k = 0; k < 3; k++)
                {
                    ImplVertex* v = t->vertices[k];
                    // A vertex belongs to several triangles; a distance of 1 marks one whose cost
                    // is already listed.
                    if (v->m_distance != 0.0f)
                    {
                        continue;
                    }
                    const zvVector4f pv = data.getInternalPosition(*v);
                    zvReal cost = 0.0f;
                    const ImplEdge start(t, k);
                    ImplEdge e = start;
                    // Turns about v: e leaves v, its predecessor arrives at v, and the link of
                    // that leaves v again in the next triangle. The validity test ends the walk at
                    // an open edge.
                    do
                    {
                        const zvVector4f pn = data.getInternalPosition(*e.end());
                        zvVector4f a, b, c;
                        a.setSub(pv, pn);
                        b.setSub(data.getInternalPosition(*e.apex()), pn);
                        c.setSub(data.getInternalPosition(*e.link().apex()), pn);
                        // Each term is six times the signed volume between v, one neighbour and
                        // the corners on both sides of their shared edge. A vertex in the middle
                        // of a flat face has only coplanar neighbours, so its terms are 0 and it
                        // goes first.
                        cost += det3(a, b, c);
                        e = e.prev().link();
                    } while (e.isValid() && !(e == start));
                    candidates.pushBack(Candidate{v, cost});
                    v->m_distance = 1.0f;
                }
            }
            // The same field now changes meaning from a visited mark to a neighbour count, so it
            // has to start from 0 again.
            for (ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
            {
                v->m_distance = 0.0f;
            }
            // Stable, so vertices of equal cost keep the order in which the mesh walk met them.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& x, const Candidate& y) { return x.m_cost < y.m_cost; });
            // Neighbour counts stop the pass before it removes neighbours or neighbours' neighbours.
            const int limit = data.m_mesh.m_vertices.getSize() - numVertices;
            // Counts the vertices accepted in this pass. Going from 20 vertices to 12 the limit is
            // 8, but a clash may end the pass earlier and leave the rest to the next one, with
            // costs computed afresh.
            int selected = 0;
            for (; selected < candidates.getSize() && selected < limit; selected++)
            {
                ImplVertex* v = candidates[selected].m_vertex;
                bool clash = false;
                ImplEdge e;
                // Searches the triangles for an edge leaving v, the starting point of the turn
                // below.
                for (ImplTriangle* t = data.m_mesh.m_triangles.getFirst(); t && !e.isValid(); t = t->next)
                {
                    for (int k = 0; k < 3; k++)
                    {
                        if (t->vertices[k] == v)
                        {
                            e = ImplEdge(t, k);
                        }
                    }
                }
                // A removal adds 1 to the vertex and to each of its neighbours. If A is taken and
                // B is next to it, B already holds 1 and reaches 2; if they only share a neighbour
                // N, N reaches 2. Either way the cost of B was computed with a surrounding that
                // A's removal changes.
                v->m_distance += 1.0f;
                clash = v->m_distance > 1.0f;
                const ImplEdge start = e;
                do
                {
                    e.end()->m_distance += 1.0f;
                    clash = clash || e.end()->m_distance > 1.0f;
                    e = e.prev().link();
                } while (e.isValid() && !(e == start));
                if (clash)
                {
                    // Ends the selection instead of skipping to a dearer vertex, so no vertex is
                    // removed ahead of a cheaper one.
                    break;
                }
                // Marks the vertex as removed; -2 differs from both the unnumbered value -1 and
                // the list numbers from 0 up.
                v->m_index = -2;
            }
            points.clear();
            for (const ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
            {
                if (v->m_index != -2)
                {
                    points.pushBack(v->m_source);
                }
            }
            candidates.clearAndDeallocate();
            bool result = true;
            // With nothing selected the build is skipped and the hull stays as it is, which still
            // counts as success; only a build that gives -1 leads to the restore.
            const bool stop = selected == 0 || data.build(points.begin(), points.getSize(), false, ZV_NULL) == -1;
            if (stop && selected != 0)
            {
                data.build(copy.begin(), copy.getSize(), false, ZV_NULL);
                result = false;
            }
            copy.clearAndDeallocate();
            if (stop)
            {
                points.clearAndDeallocate();
                return result;
            }
        }
        points.clearAndDeallocate();
        return true;
    }
} // namespace

// Changes the hull so that it holds the points. A solid has its planes moved outwards and is
// rebuilt from them; a polygon is stretched within its own plane, one direction at a time.
bool zvgpConvexHull::ensureContainment(const zvArray<zvVector4f>& points)
{
    if (!m_data)
    {
        return false;
    }
    zvgpConvexHullImpl& data = *m_data;
    // Read before anything is rebuilt, since the rebuild decides these flags anew.
    const bool hadIndices = data.m_hasIndices;
    const bool hadMassProperties = data.m_hasMassProperties;
    if (data.m_dimension == 3)
    {
        // Works on a copy, so the hull's own planes are not altered while the new ones are
        // prepared.
        zvArray<zvVector4f> planes = data.m_planes;
        if (planes.getSize() < 4)
        {
            ZV_WARN(0x2D09166C, "zvgpConvexHull::ensureContainment requires at least 4 planes to work, make sure to "
                                "call buildIndices.");
        }
        for (int i = 0; i < planes.getSize(); i++)
        {
            // Starting from 0 means a plane can move outwards but not inwards. For the plane x - 1
            // = 0 and a point at x = 3, m is 2 and w goes from -1 to -3, which puts the plane
            // through the point.
            zvReal m = 0.0f;
            for (int j = 0; j < points.getSize(); j++)
            {
                m = zvMax2(m, planes[i].dot<3>(points[j]).getReal() + planes[i].getComponent<3>());
            }
            planes[i].setComponent<3>(planes[i].getComponent<3>() - m);
        }
        const BuildConfig config = data.m_config;
        const int dimension = buildFromPlanes(planes.begin(), planes.getSize(), config);
        planes.clearAndDeallocate();
        if (hadIndices)
        {
            m_data->buildIndices();
        }
        if (hadMassProperties)
        {
            m_data->buildMassProperties();
        }
        // The old hull stayed: it does not contain the points.
        return dimension != -1;
    }
    bool changed = false;
    // The stretch for one edge moves the other edges too, so the worst edge is looked up again
    // each pass; the bound guarantees an end. Without points the loop does not run.
    for (int pass = 0; pass < 2 * points.getSize(); pass++)
    {
        zvVector4f plane;
        // If no plane is found it stays zero, which makes a equal to 0 below and ends the loop.
        plane.setZero();
        const zvReal d = maximumDistance(data, points, plane);
        // Tests the magnitude: a clearly negative d, with every point strictly inside, also goes
        // on and draws the polygon in.
        if (std::fabs(d) <= 1e-5f)
        {
            break;
        }
        // The vertex deepest behind the chosen plane is the fixed side of the stretch.
        const ImplVertex* lowest = data.m_mesh.m_vertices.getFirst();
        if (!lowest)
        {
            ZV_ASSERT(0x00054241, false, "No vertices");
            break;
        }
        for (const ImplVertex* v = lowest->next; v; v = v->next)
        {
            if (plane.dot<3>(v->m_source).getReal() < plane.dot<3>(lowest->m_source).getReal())
            {
                lowest = v;
            }
        }
        const zvReal w = plane.getComponent<3>();
        const zvReal m = plane.dot<3>(lowest->m_source).getReal() + w;
        // Shifts the plane so that it passes through the lowest vertex; distances from it are then
        // 0 there and a at the chosen edge.
        const zvReal ow = w - m;
        const zvReal a = -m;
        const zvReal b = d - m;
        // The polygon has next to no extent across this direction, so the ratio below would divide
        // by almost nothing.
        if (a <= 1.1920929e-7f)
        {
            break;
        }
        // With the lowest vertex 2 behind the edge and a point 0.5 beyond it, a is 2, b is 2.5 and
        // t is 1.25. A vertex on the edge then moves by 0.25 * 2 = 0.5 and reaches the point,
        // while the lowest one stays.
        const zvReal t = b / a;
        for (ImplVertex* v = data.m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            const zvReal ou = plane.dot<3>(v->m_source).getReal() + ow;
            // The plane's w would be added in as well, and the vertex's w may carry a tagged
            // source index, so it is put back afterwards.
            const zvReal keepW = v->m_source.getComponent<3>();
            v->m_source.setAddMul(v->m_source, plane, zvSimdReal((t - 1.0f) * ou));
            v->m_source.setComponent<3>(keepW);
        }
        changed = true;
    }
    if (changed)
    {
        // Only the source positions were moved; the quantised ones and the cached values still
        // describe the old shape. Planes and mass properties are equally out of date, so those
        // that existed are built again.
        data.requantize();
        data.m_hasIndices = data.m_hasMassProperties = false;
        if (hadIndices)
        {
            data.buildIndices();
        }
        if (hadMassProperties)
        {
            data.buildMassProperties();
        }
    }
    return true;
}

// Needs a non-null m_data, which decimateVertices checks before calling. Hulls below dimension 2
// have no surface to collapse and give false.
bool zvgpConvexHull::decimateVerticesByOptimizer(int numVertices, bool containment)
{
    zvgpConvexHullImpl& data = *m_data;
    if (numVertices >= getNumVertices())
    {
        return true;
    }
    if (data.m_dimension < 2)
    {
        return false;
    }
    zvGeometry geometry;
    generateGeometry(SOURCE_VERTICES, geometry, 0, false);
    zvgpCgo::Config config;
    // Takes the error bound out of play, leaving the vertex count as the limit that matters.
    config.m_maxError = 3.40282e38f;
    config.m_minVertices = numVertices;
    // Collapsed corners stay on the planes around them: without the pull onto the edge the
    // coarse hull keeps every input point inside.
    config.m_edgeAttraction = containment ? 0.0f : 1.0f;
    config.m_solverAccuracy = zvgpCgo::Config::SA_ACCURATEST;
    zvgpCgo::optimize(config, geometry, ZV_NULL, ZV_NULL);

    BuildConfig rebuild = data.m_config;
    // The rebuild makes indices and mass properties again only if the hull has them now.
    rebuild.m_buildIndices = data.m_hasIndices;
    rebuild.m_buildMassProperties = data.m_hasMassProperties;
    // The vertices are read as floats with a stride of 16 bytes, one four-float vector each.
    const zvStridedVertices vertices(reinterpret_cast<const zvFloat32*>(geometry.m_vertices.begin()),
                                     geometry.m_vertices.getSize(), 16);
    // A copy, because the planar build is given this plane while it rebuilds the record that holds
    // it.
    const zvVector4f plane = data.m_projectionPlane;
    const int dimension = data.m_dimension == 3 ? build(vertices, rebuild) : buildPlanar(vertices, plane, rebuild);
    return dimension != -1;
}

// Gives false for a null or empty hull. Without the optimizer, points and segments are left
// unchanged and count as success, and requests below 3 for a polygon or 4 for a solid are raised
// to that minimum with a warning.
bool zvgpConvexHull::decimateVertices(int numVertices, bool containment, bool useOptimizer)
{
    if (!m_data)
    {
        return false;
    }
    if (useOptimizer)
    {
        return decimateVerticesByOptimizer(numVertices, containment);
    }
    zvgpConvexHullImpl& data = *m_data;
    bool result = data.m_dimension != -1;
    const bool hadIndices = data.m_hasIndices;
    const bool hadMassProperties = data.m_hasMassProperties;
    zvArray<zvVector4f> original;
    if (containment)
    {
        // Taken before any corner is removed: containment is measured against the hull as it was
        // on entry.
        data.appendSourcePositions(original);
    }
    zvArray<zvVector4f> points;
    if (data.m_dimension == 2)
    {
        if (numVertices < 3)
        {
            ZV_WARN(0xC25BDDE7, "The number of vertices requested(" << numVertices << ") is less than 3.");
            numVertices = 3;
        }
        if (getNumVertices() > numVertices)
        {
            data.appendSourcePositions(points);
            // Removes one corner at a time and measures again, because each removal gives its two
            // neighbours new triangles.
            while (points.getSize() > numVertices)
            {
                const int n = points.getSize();
                int best = -1;
                zvReal bestArea = 0.0f;
                for (int s = 0; s < n; s++)
                {
                    // Starts at the last corner and wraps round: for n = 5 and s = 0, k is 4,
                    // between corners 3 and 0. The strict comparison below keeps the first of
                    // equal corners in this order.
                    const int k = (s + n - 1) % n;
                    const zvVector4f& pj = points[(k + n - 1) % n];
                    zvVector4f lj, kj, c;
                    lj.setSub(points[(k + 1) % n], pj);
                    kj.setSub(points[k], pj);
                    c.setCross(lj, kj);
                    // Twice the area of the triangle cut off with corner k; the factor does not
                    // affect which is smallest.
                    const zvReal area = std::sqrt(c.lengthSquared<3>().getReal());
                    if (best < 0 || area < bestArea)
                    {
                        best = k;
                        bestArea = area;
                    }
                }
                // Closes the gap by shifting, since the neighbours are found by position and the
                // cyclic order must hold.
                for (int i = best; i + 1 < n; i++)
                {
                    points[i] = points[i + 1];
                }
                points.popBack();
            }
            const BuildConfig config = data.m_config;
            const zvVector4f plane = data.m_projectionPlane;
            buildPlanarFromPoints(points.begin(), points.getSize(), plane, config);
            if (containment && result)
            {
                ensureContainment(original);
            }
            // Clears both flags so that indices and mass properties are made from the final
            // polygon, after any stretch.
            data.m_hasIndices = data.m_hasMassProperties = false;
            if (hadIndices)
            {
                data.buildIndices();
            }
            if (hadMassProperties)
            {
                data.buildMassProperties();
            }
        }
    }
    else if (data.m_dimension == 3)
    {
        if (numVertices < 4)
        {
            ZV_WARN(0xC25BDDE6, "The number of vertices requested(" << numVertices << ") is less than 4.");
            numVertices = 4;
        }
        if (getNumVertices() > numVertices)
        {
            result = decimateSolid(data, numVertices);
            // Planes moved out over the points meet in more corners than the decimated hull had:
            // decimate further until the contained hull keeps the limit too. A tetrahedron keeps
            // its four corners, so the target need not go below 4.
            for (int target = numVertices; result && containment;)
            {
                zvArray<zvVector4f> decimated;
                // Keeps the decimated hull from before containment, so that a further round can
                // continue from it instead of from the grown one.
                data.appendSourcePositions(decimated);
                // Supplies the face planes that ensureContainment moves outwards.
                data.buildIndices();
                ensureContainment(original);
                const int excess = getNumVertices() - numVertices;
                if (excess <= 0 || target == 4)
                {
                    decimated.clearAndDeallocate();
                    break;
                }
                data.build(decimated.begin(), decimated.getSize(), false, ZV_NULL);
                decimated.clearAndDeallocate();
                // Each corner of a decimated hull becomes up to about four after containment.
                target = zvMax2(4, target - zvMax2(1, (excess + 3) / 4));
                result = decimateSolid(data, target);
            }
            // Done last, so that the numbering and the mass properties belong to the hull that is
            // finally kept.
            if (hadIndices)
            {
                data.buildIndices();
            }
            if (hadMassProperties)
            {
                data.buildMassProperties();
            }
        }
    }
    points.clearAndDeallocate();
    original.clearAndDeallocate();
    return result;
}
