/*
 * Cuts convex hulls by a plane, thins them out, measures them with fitted rectangles and boxes,
 * and lists which vertices and planes touch each vertex. The public hull methods first deal with a
 * hull that has no data, then forward to the implementation object, which walks its linked lists
 * of vertices and triangles. Splitting and simplifying share one pattern: collect source positions
 * into an array, then run a full build on them, so vertex and triangle pointers must not be kept
 * across a rebuild. The box search runs the rectangle search on one hull face after another, and
 * the extent and axis queries read their answers from that box. Vertices carry scratch state,
 * namely the signed distance used while cutting and the index that simplification sets to -1 to
 * mark a removal.
 */
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHullImpl.h>

#include <cmath>
#include <initializer_list>

namespace
{
    typedef zvgpConvexHullImpl::Vertex ImplVertex;
    typedef zvgpConvexHullImpl::Triangle ImplTriangle;
    typedef zvgpConvexHullImpl::Edge ImplEdge;

    // Starting value for the searches for a smallest area, width or volume.
    // getMinimumAreaRectangle also compares against it at the end to tell whether any candidate
    // was accepted.
    constexpr zvReal FAR_VALUE = 3.40282e38f;

    // Finds where segment a-b meets the plane, given the signed distances of its ends. The
    // distances must have opposite signs, which also keeps the divisor away from zero. With da = 3
    // and db = -1 the factor is 3 / 4, so the point lies three quarters of the way from a to b.
    zvVector4f lerpCrossing(const zvVector4f& a, const zvVector4f& b, zvReal da, zvReal db)
    {
        zvVector4f d, p;
        d.setSub(b, a);
        p.setAddMul(a, d, zvSimdReal(da / (da - db)));
        return p;
    }

    // Scales x, y and z to unit length and clears w. A zero vector comes back as zero instead of
    // being divided by its length, and getMinimumAreaRectangle relies on that to reject degenerate
    // directions.
    zvVector4f normalized3(const zvVector4f& v)
    {
        zvVector4f n = v;
        n.setComponent<3>(0.0f);
        const zvReal l2 = n.lengthSquared<3>().getReal();
        if (l2 > 0.0f)
        {
            n.mul(zvSimdReal(1.0f / std::sqrt(l2)));
        }
        return n;
    }

    zvVector4f cross3(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        // Clears w so that four-component operations on the result, such as setAddMul, carry
        // nothing extra along.
        c.setComponent<3>(0.0f);
        return c;
    }

    /// A new hull of the points in the source's domain; null unless it keeps the source's dimension.
    zvgpConvexHull* buildPart(const zvgpConvexHullImpl& source, const zvArray<zvVector4f>& points, bool planar)
    {
        // The caller owns the reference to the returned part. Each failure path below gives it up
        // before returning null.
        zvgpConvexHull* part = new zvgpConvexHull();
        zvgpConvexHullImpl* data = part ? part->getData() : ZV_NULL;
        if (data == ZV_NULL)
        {
            if (part)
            {
                part->removeReference();
            }
            return ZV_NULL;
        }
        // Configuration and projection plane are copied before the build, so they are already in
        // place while it runs.
        data->m_config = source.m_config;
        data->m_projectionPlane = source.m_projectionPlane;
        const int dimension = data->build(points.begin(), points.getSize(), planar, &source);
        // A part that loses a dimension is refused. If a slice of a solid has points that build
        // only a flat hull, the result is 2 against the source's 3 and the caller gets null.
        if (dimension != source.m_dimension)
        {
            part->removeReference();
            return ZV_NULL;
        }
        return part;
    }

    /// Rebuilds the hull from positions, indices too when it comes out solid.
    int rebuild(zvgpConvexHullImpl& data, const zvArray<zvVector4f>& points)
    {
        // Callers have to look at the dimension afterwards, because removing points can flatten a
        // solid hull, and then no indices are built.
        const int dimension = data.build(points.begin(), points.getSize(), false, ZV_NULL);
        if (dimension == 3)
        {
            data.buildIndices();
        }
        return dimension;
    }
    /// One list per vertex index, filled by add(list, triangle, corner) for every triangle corner.
    template <typename Add> void perVertexLists(const zvgpConvexHullImpl& data, zvArray<zvArray<int>>& lists, Add add)
    {
        const int n = data.m_mesh.m_vertices.getSize();
        lists.setSize(n);
        for (const ImplTriangle* t = data.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                // The vertex index picks the list, so indices must be current before this runs;
                // both callers invoke checkIndices first. A corner whose index lies outside 0 to n
                // - 1 is skipped.
                const int vi = t->vertices[k]->m_index;
                if (vi >= 0 && vi < n)
                {
                    add(lists[vi], *t, k);
                }
            }
        }
    }
} // namespace

// Returns the side the hull lies on, CROSSING when it is cut, or 4 for a dimension that cannot be
// split. Both outputs are nulled before anything else, so every early return leaves them null.
// CROSSING does not promise parts: either pointer can still be null if a list refused a point or a
// part was rejected, so callers must test them.
int zvgpConvexHullImpl::split(const zvVector4f& plane, zvgpConvexHull** frontOut, zvgpConvexHull** backOut,
                              zvReal tolerance)
{
    if (frontOut)
    {
        *frontOut = ZV_NULL;
    }
    if (backOut)
    {
        *backOut = ZV_NULL;
    }
    zvArray<zvVector4f> front, back;
    // A list refused a point would build a smaller part: then no part is built.
    bool complete = true;
    // Detects a refused append by comparing the list size before and after. Once false, the flag
    // stays false for the rest of the split.
    auto add = [&complete](zvArray<zvVector4f>& list, const zvVector4f& p)
    {
        const int n = list.getSize();
        list.pushBack(p);
        complete = complete && list.getSize() > n;
    };
    if (m_dimension == 2)
    {
        int numFront = 0, numBehind = 0;
        for (Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            const zvReal d = plane.dot<3>(v->m_source).getReal() + plane.getComponent<3>();
            // Distances within the tolerance are snapped to exactly zero. Such a vertex then goes
            // to both parts below and never yields a crossing point, which avoids tiny slivers
            // beside the plane. With a tolerance of 0.01, a distance of -0.004 becomes 0 and 0.5
            // stays as it is.
            v->m_distance = tolerance < std::fabs(d) ? d : 0.0f;
            if (tolerance < std::fabs(d))
            {
                (d < 0.0f ? numBehind : numFront)++;
            }
        }
        if (numBehind == 0)
        {
            return numFront ? zvgpConvexHull::POSITIVE : zvgpConvexHull::ON_PLANE;
        }
        if (numFront == 0)
        {
            return zvgpConvexHull::NEGATIVE;
        }
        // Starts prev at the last vertex so that the loop also tests the closing edge from last to
        // first. The vertex list is treated as the outline in order.
        const Vertex* prev = m_mesh.m_vertices.getFirst();
        while (prev->next)
        {
            prev = prev->next;
        }
        for (const Vertex* c = m_mesh.m_vertices.getFirst(); c; prev = c, c = c->next)
        {
            // The product is negative only when the ends lie strictly on opposite sides, so an
            // edge that merely touches the plane adds no extra point. A square with corners at x =
            // -1 and x = 1 cut at x = 0 has two such edges, and each part gets two corners and two
            // crossing points.
            if (prev->m_distance * c->m_distance < 0.0f)
            {
                const zvVector4f x = lerpCrossing(prev->m_source, c->m_source, prev->m_distance, c->m_distance);
                add(front, x);
                add(back, x);
            }
            if (c->m_distance <= 0.0f)
            {
                add(back, c->m_source);
            }
            if (c->m_distance >= 0.0f)
            {
                add(front, c->m_source);
            }
        }
    }
    else if (m_dimension == 3)
    {
        int counts[2];
        zvVector4f range[2];
        // Has to run before the loops below, which read m_distance from the vertices; this branch
        // does not set it itself.
        const int side = classify(plane, zvSimdReal(tolerance), counts, range);
        if (side != zvgpConvexHull::CROSSING)
        {
            return side;
        }
        const zvReal mn = range[0].getComponent<0>(), mx = range[1].getComponent<0>();
        // A hull that barely reaches past the plane is not cut.
        if (!(tolerance < zvMin2(std::fabs(mn), std::fabs(mx)) && tolerance < mx - mn))
        {
            return (mx + mn) * 0.5f >= 0.0f ? zvgpConvexHull::POSITIVE : zvgpConvexHull::NEGATIVE;
        }
        // A quarter of the vertex count is only a guess at the number of crossing points.
        const int quarter = m_mesh.m_vertices.getSize() / 4;
        front.reserve(quarter + counts[0]);
        back.reserve(quarter + counts[1]);
        for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            // Both comparisons include zero, so a vertex on the plane belongs to both parts and
            // they share that boundary point.
            if (v->m_distance >= 0.0f)
            {
                add(front, v->m_source);
            }
            if (v->m_distance <= 0.0f)
            {
                add(back, v->m_source);
            }
        }
        for (const Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const Vertex* a = t->vertices[i];
                const Vertex* b = t->vertices[(i + 1) % 3];
                // Two triangles share each edge of a closed mesh and walk it in opposite
                // directions. Requiring the start to be in front accepts the edge from just one of
                // them, so each crossing point is added once.
                if (a->m_distance > 0.0f && a->m_distance * b->m_distance < 0.0f)
                {
                    const zvVector4f x = lerpCrossing(a->m_source, b->m_source, a->m_distance, b->m_distance);
                    add(front, x);
                    add(back, x);
                }
            }
        }
    }
    else
    {
        ZV_ERROR(0x3A86E3EF, "Current dimension not implemented for that operation");
        return 4;
    }
    const bool planar = m_dimension == 2;
    if (frontOut && complete)
    {
        *frontOut = buildPart(*this, front, planar);
    }
    if (backOut && complete)
    {
        *backOut = buildPart(*this, back, planar);
    }
    front.clearAndDeallocate();
    back.clearAndDeallocate();
    return zvgpConvexHull::CROSSING;
}

// Works in stages on a solid hull: decimation to a vertex limit, removal of small triangles,
// removal of vertices that no face uses, then a final build. A point, segment or flat hull
// succeeds unchanged, while dimension -1 fails.
zvResultEnum zvgpConvexHullImpl::simplify(const zvgpConvexHull::SimplifyConfig& config)
{
    ZV_ASSERT(0x00054312, config.m_areaThreshold >= 0.0f, "Invalid configuration");
    if (m_dimension == -1)
    {
        // Disabling the id after the first report keeps repeated calls from flooding the log.
        if (zvError::getInstance().isEnabled(0x3E0ABBAB))
        {
            ZV_WARN(0x3E0ABBAB, "Operation not implemented for that dimension");
            zvError::getInstance().setEnabled(0x3E0ABBAB, false);
        }
        return ZV_FAILURE;
    }
    if (m_dimension != 3)
    {
        return ZV_SUCCESS;
    }
    bool changed = config.m_alwaysRebuild;
    // Recorded now because the rebuilds below create indices along the way; the last step uses
    // both flags to restore only what the hull had on entry.
    const bool hadIndices = m_hasIndices;
    const bool hadMassProperties = m_hasMassProperties;
    zvArray<zvVector4f> points;

    // A solid needs at least four vertices, so a limit of 3 or less means that no decimation is
    // done.
    if (config.m_vertexLimit > 3 && m_hull)
    {
        const int before = m_mesh.m_vertices.getSize();
        m_hull->decimateVertices(config.m_vertexLimit, config.m_ensureContainment);
        changed = m_mesh.m_vertices.getSize() != before;
    }

    const zvReal area = config.m_areaThreshold;
    // Each pass removes one corner of the smallest triangle under the threshold and rebuilds. The
    // loop ends when no triangle is small enough or the hull is no longer solid.
    while (area > 0.0f && m_dimension == 3)
    {
        const Triangle* smallest = ZV_NULL;
        // The length of the cross product is twice the triangle's area, so the threshold is
        // doubled instead of halving every result. For a threshold of 0.5 the limit is 1; a right
        // triangle with legs 1 and 0.5 measures 0.5 and qualifies.
        zvReal best = 2.0f * area;
        for (const Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            zvVector4f ca, ba;
            ca.setSub(t->vertices[2]->m_source, t->vertices[0]->m_source);
            ba.setSub(t->vertices[1]->m_source, t->vertices[0]->m_source);
            const zvReal a2 = std::sqrt(cross3(ca, ba).lengthSquared<3>().getReal());
            if (a2 < best)
            {
                best = a2;
                smallest = t;
            }
        }
        if (!smallest)
        {
            break;
        }
        int longest = 0;
        zvReal longestLength = -1.0f;
        for (int e = 0; e < 3; e++)
        {
            zvVector4f d;
            d.setSub(smallest->vertices[(e + 1) % 3]->m_source, smallest->vertices[e]->m_source);
            const zvReal l2 = d.lengthSquared<3>().getReal();
            if (l2 > longestLength)
            {
                longestLength = l2;
                longest = e;
            }
        }
        // Marks the corner opposite the longest edge, which is the one closest to the line through
        // the other two, so dropping it changes the shape least. Edge e joins corners e and e + 1,
        // so for longest = 0 the corner is 2. The value -1 is just a marker for the copy loop that
        // follows.
        smallest->vertices[(longest + 2) % 3]->m_index = -1;
        points.clear();
        for (const Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
        {
            if (v->m_index != -1)
            {
                points.pushBack(v->m_source);
            }
        }
        rebuild(*this, points);
        changed = true;
    }

    if (config.m_dropUnusedVertices && m_dimension == 3)
    {
        checkIndices();
        // A rebuild can produce different faces and so leave other vertices unused, which is why
        // the check repeats until every vertex is used or the hull stops being solid.
        for (;;)
        {
            zvArray<int> sizes, indices;
            generateIndexedFaces(sizes, indices, false, false);
            const int n = m_mesh.m_vertices.getSize();
            zvArray<zvVector4f> byIndex;
            appendSourcePositions(byIndex);
            zvArray<char> used;
            used.setSize(n);
            for (int i = 0; i < n; i++)
            {
                used[i] = 0;
            }
            points.clear();
            for (int i = 0; i < indices.getSize(); i++)
            {
                const int k = indices[i];
                // A vertex appears in several faces, so the flag lets its position through only
                // once. The count of points can then be compared directly with n.
                if (k >= 0 && k < n && !used[k])
                {
                    used[k] = 1;
                    points.pushBack(byIndex[k]);
                }
            }
            if (points.getSize() == n)
            {
                break;
            }
            changed = true;
            if (rebuild(*this, points) != 3)
            {
                break;
            }
        }
    }

    if (changed && m_dimension == 3)
    {
        points.clear();
        appendSourcePositions(points);
        // Both build options are switched off for this one build and then restored, so indices and
        // mass properties are recreated below only if the hull had them on entry.
        const zvgpConvexHull::BuildConfig keep = m_config;
        m_config.m_buildIndices = false;
        m_config.m_buildMassProperties = false;
        build(points.begin(), points.getSize(), false, ZV_NULL);
        m_config = keep;
        if (hadIndices)
        {
            buildIndices();
        }
        if (hadMassProperties)
        {
            buildMassProperties();
        }
    }
    points.clearAndDeallocate();
    return ZV_SUCCESS;
}

// Finds the smallest rectangle around the hull's projection along the plane normal and returns its
// area. It relies on the known result that a smallest enclosing rectangle has a side along an edge
// of the convex outline, so only directions taken from such edges are tried. The frame's third
// column is the given plane itself.
zvSimdReal zvgpConvexHullImpl::getMinimumAreaRectangle(const zvVector4f& projectionPlane, zvVector4f& halfExtentsOut,
                                                       zvTransformf& transformOut)
{
    const zvReal n2 = projectionPlane.lengthSquared<3>().getReal();
    // The NaN test is explicit because a comparison with NaN is false and would let such a plane
    // through.
    ZV_ASSERT(0x00875454, !(std::isnan(n2) || std::fabs(n2 - 1.0f) >= 1e-4f), "Projection plane must be normalized");
    checkIndices();
    zvReal best = FAR_VALUE;
    zvVector4f bestU, bestV;
    bestU.setZero();
    bestV.setZero();
    zvReal extentU = FAR_VALUE, extentV = FAR_VALUE, centreU = FAR_VALUE, centreV = FAR_VALUE;
    // Measures the hull along both axes and keeps the pair if its area is strictly smaller, so the
    // first of equal candidates wins. The centre on each axis is the midpoint of the range: from
    // -1 to 5 it is 2.
    auto consider = [&](const zvVector4f& u, const zvVector4f& v)
    {
        zvSimdReal minU, maxU, minV, maxV;
        const zvReal wu = getWidth(u, minU, maxU).getReal();
        const zvReal wv = getWidth(v, minV, maxV).getReal();
        const zvReal a = wu * wv;
        if (a < best)
        {
            best = a;
            bestU = u;
            bestV = v;
            extentU = wu;
            extentV = wv;
            centreU = (minU.getReal() + maxU.getReal()) * 0.5f;
            centreV = (minV.getReal() + maxV.getReal()) * 0.5f;
        }
    };
    if (m_dimension == 3)
    {
        for (const Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const ImplEdge e(const_cast<Triangle*>(t), i);
                const ImplEdge other = e.link();
                // Each edge is met from both of its triangles with the ends swapped; the order
                // test keeps one of the two visits. An edge without a neighbouring triangle is
                // skipped.
                if (!other.isValid() || Vertex::compareOrder(*e.start(), *e.end()) > 0)
                {
                    continue;
                }
                const int pa = t->m_planeIndex, pb = other.m_triangle->m_planeIndex;
                // Equal plane indices mean that the edge is a diagonal inside one flat face and
                // not an edge of the hull.
                if (pa < 0 || pb < 0 || pa == pb || pa >= m_planes.getSize() || pb >= m_planes.getSize())
                {
                    continue;
                }
                const zvVector4f& na = m_planes[pa];
                const zvVector4f& nb = m_planes[pb];
                // When both faces point to the same side of the projection direction, the edge
                // lies inside the projected outline. A zero product is kept, since a face seen
                // edge-on borders the outline.
                if (na.dot<3>(projectionPlane).getReal() * nb.dot<3>(projectionPlane).getReal() > 0.0f)
                {
                    continue;
                }
                // The cross product of the two face normals runs along the shared edge, and
                // crossing it with the projection direction gives the in-plane direction at right
                // angles to the edge. For normals (1,0,0) and (0,0,1) projected along z, the edge
                // is (0,-1,0) and u is (1,0,0). An edge parallel to the projection direction gives
                // zero and is dropped.
                const zvVector4f u = normalized3(cross3(projectionPlane, cross3(na, nb)));
                if (u.lengthSquared<3>().getReal() == 0.0f)
                {
                    continue;
                }
                const zvVector4f v = normalized3(cross3(u, projectionPlane));
                if (v.lengthSquared<3>().getReal() == 0.0f)
                {
                    continue;
                }
                consider(u, v);
            }
        }
    }
    else if (m_dimension == 2)
    {
        for (int i = 0; i < m_planes.getSize(); i++)
        {
            zvVector4f u = m_planes[i];
            u.setComponent<3>(0.0f);
            // A normal parallel to the projection direction gives a zero v and cannot span a
            // rectangle, so it is passed over.
            const zvVector4f v = normalized3(cross3(projectionPlane, u));
            if (v.lengthSquared<3>().getReal() == 0.0f)
            {
                continue;
            }
            consider(u, v);
        }
    }
    transformOut.getRotation().setColumns(bestU, bestV, projectionPlane);
    zvVector4f origin;
    // Without an accepted candidate the centres still hold FAR_VALUE, so zero takes their place.
    origin.setMul(bestU, zvSimdReal(best < FAR_VALUE ? centreU : 0.0f));
    origin.setAddMul(origin, bestV, zvSimdReal(best < FAR_VALUE ? centreV : 0.0f));
    // Moves the centre onto the projection plane. For the plane (0, 0, 1, -2) the step is 2 along
    // z, which satisfies z - 2 = 0.
    origin.setAddMul(origin, projectionPlane, zvSimdReal(-projectionPlane.getComponent<3>()));
    origin.setComponent<3>(0.0f);
    transformOut.setTranslation(origin);
    halfExtentsOut = zvVector4f(extentU * 0.5f, extentV * 0.5f, 0.0f, 0.0f);
    return zvSimdReal(best);
}

// Writes one block per vertex: its neighbour count, then the neighbour indices, with offsetsOut[i]
// pointing at the count. A tetrahedron gives 16 entries and the offsets 0, 4, 8 and 12.
void zvgpConvexHullImpl::getVertexNeighbours(zvArray<int>& adjacencyOut, zvArray<int>& offsetsOut) const
{
    checkIndices();
    const int n = m_mesh.m_vertices.getSize();
    zvArray<zvArray<int>> lists;
    perVertexLists(*this, lists,
                   [](zvArray<int>& list, const Triangle& t, int k)
                   { list.pushBack(t.vertices[(k + 1) % 3]->m_index); });
    adjacencyOut.clear();
    adjacencyOut.reserve(3 * m_mesh.m_triangles.getSize() + n);
    offsetsOut.setSize(n);
    for (int i = 0; i < n; i++)
    {
        offsetsOut[i] = adjacencyOut.getSize();
        adjacencyOut.pushBack(lists[i].getSize());
        for (int j = 0; j < lists[i].getSize(); j++)
        {
            adjacencyOut.pushBack(lists[i][j]);
        }
        lists[i].clearAndDeallocate();
    }
    lists.clearAndDeallocate();
}

void zvgpConvexHullImpl::getVertexPlanes(zvArray<int>& offsetsOut, zvArray<int>& planeIndicesOut) const
{
    checkIndices();
    const int n = m_mesh.m_vertices.getSize();
    zvArray<zvArray<int>> lists;
    perVertexLists(*this, lists,
                   [](zvArray<int>& list, const Triangle& t, int)
                   {
                       // Coplanar triangles share a plane index. A cube corner on a face diagonal
                       // touches two triangles of that face, and this test lists the plane once.
                       if (list.indexOf(t.m_planeIndex) < 0)
                       {
                           list.pushBack(t.m_planeIndex);
                       }
                   });
    // One entry more than there are vertices, so the last vertex also has an end offset.
    offsetsOut.setSize(n + 1);
    offsetsOut[0] = 0;
    for (int i = 0; i < n; i++)
    {
        for (int j = 0; j < lists[i].getSize(); j++)
        {
            planeIndicesOut.pushBack(lists[i][j]);
        }
        offsetsOut[i + 1] = planeIndicesOut.getSize();
        lists[i].clearAndDeallocate();
    }
    lists.clearAndDeallocate();
}

zvVector4f zvgpConvexHullImpl::getTrianglePlane(const Triangle& triangle, bool normalize) const
{
    // Uses internal positions, whereas the splitting and simplifying code above works on source
    // positions, so the plane belongs to the internal space.
    const zvVector4f a = getInternalPosition(*triangle.vertices[0]);
    zvVector4f ba, ca;
    ba.setSub(getInternalPosition(*triangle.vertices[1]), a);
    ca.setSub(getInternalPosition(*triangle.vertices[2]), a);
    zvVector4f n = cross3(ba, ca);
    if (normalize)
    {
        n = normalized3(n);
    }
    // Computed after the optional scaling so that w matches the final normal and the first corner
    // satisfies the plane equation. For the normal (0,0,1) and a corner at z = 2, w is -2.
    n.setComponent<3>(-n.dot<3>(a).getReal());
    return n;
}

int zvgpConvexHull::split(const zvVector4f& plane, zvgpConvexHull** frontOut, zvgpConvexHull** backOut,
                          zvReal tolerance) const
{
    if (!m_data)
    {
        if (frontOut)
        {
            *frontOut = ZV_NULL;
        }
        if (backOut)
        {
            *backOut = ZV_NULL;
        }
        // The same value that the implementation returns for a dimension it cannot split.
        return 4;
    }
    return m_data->split(plane, frontOut, backOut, tolerance);
}

// Splits a copy of the hull in rounds, so there are at most 2 to the power of levels pieces; with
// levels at 0 or below the copy is the only one. The caller owns a reference to each piece. The
// list comes back empty if the copy cannot be made or stored.
void zvgpConvexHull::decompose(int levels, zvArray<zvgpConvexHull*>& piecesOut, zvReal tolerance) const
{
    piecesOut.clear();
    // Null for a hull refused its data, or when the copy is refused.
    zvgpConvexHull* whole = clone();
    if (!whole)
    {
        return;
    }
    piecesOut.pushBack(whole);
    if (piecesOut.isEmpty())
    {
        whole->removeReference();
        return;
    }
    for (int level = 0; level < levels; level++)
    {
        // The count is fixed before the round, so front parts appended during it wait for the next
        // level.
        const int n = piecesOut.getSize();
        for (int i = 0; i < n; i++)
        {
            zvgpConvexHull* piece = piecesOut[i];
            piece->buildMassProperties();
            zvgpConvexHull *front = ZV_NULL, *back = ZV_NULL;
            // Any other result leaves both pointers null, so there is nothing to release and the
            // piece stays in its slot.
            if (piece->split(piece->getSplittingPlane(), &front, &back, tolerance) != CROSSING)
            {
                continue;
            }
            // Room is reserved before the old piece is touched, so the append below has space and
            // the slot can be overwritten without losing a part.
            if (front && back && piecesOut.reserve(piecesOut.getSize() + 1) == ZV_SUCCESS)
            {
                // Append both, then move the last (back) into the old piece's slot.
                piecesOut.pushBack(front);
                piecesOut[i] = back;
                piece->removeReference();
            }
            else
            {
                // A lone part would lose the rest of the piece (and a list refused room would lose the
                // front): keep the piece whole.
                for (zvgpConvexHull* part : {front, back})
                {
                    if (part)
                    {
                        part->removeReference();
                    }
                }
            }
        }
    }
}

zvResultEnum zvgpConvexHull::simplify(const SimplifyConfig& config)
{
    if (!m_data)
    {
        return ZV_FAILURE;
    }
    return m_data->simplify(config);
}

void zvgpConvexHull::getMinimumAreaRectangle(const zvVector4f& projectionPlane, zvVector4f& halfExtentsOut,
                                             zvTransformf& frameOut) const
{
    if (!m_data)
    {
        halfExtentsOut.setZero();
        frameOut.setIdentity();
        return;
    }
    m_data->getMinimumAreaRectangle(projectionPlane, halfExtentsOut, frameOut);
}

// Tries boxes that have one side flat against a hull face: the width along the face normal times
// the smallest rectangle on that face. A hull that is not solid gets the rectangle in its
// projection plane, with zero thickness. If no face yields a box, the outputs stay untouched, so
// callers should fill them beforehand.
void zvgpConvexHull::getOrientedBoundingBox(zvVector4f& halfExtentsOut, zvTransformf& frameOut) const
{
    if (!m_data)
    {
        halfExtentsOut.setZero();
        frameOut.setIdentity();
        return;
    }
    if (m_data->m_dimension != 3)
    {
        m_data->getMinimumAreaRectangle(m_data->m_projectionPlane, halfExtentsOut, frameOut);
        return;
    }
    m_data->checkIndices();
    zvReal bestWidth = FAR_VALUE, bestVolume = FAR_VALUE;
    bool found = false;
    for (int i = 0; i < m_data->m_planes.getSize(); i++)
    {
        const zvVector4f& plane = m_data->m_planes[i];
        zvVector4f normal = plane;
        normal.setComponent<3>(0.0f);
        zvSimdReal mn, mx;
        const zvReal width = m_data->getWidth(normal, mn, mx).getReal();
        if (!(width < bestWidth))
        {
            continue;
        }
        zvVector4f half;
        zvTransformf frame;
        // The full plane is passed, w included, so that the rectangle's centre lands on the face
        // itself.
        const zvReal area = m_data->getMinimumAreaRectangle(plane, half, frame).getReal();
        const zvReal volume = width * area;
        if (!(volume < bestVolume))
        {
            continue;
        }
        bestVolume = volume;
        bestWidth = width;
        halfExtentsOut = zvVector4f(half.getComponent<0>(), half.getComponent<1>(), width, half.getComponent<3>());
        frameOut = frame;
        found = true;
    }
    if (found)
    {
        // Up to here the third component holds the full width. Half of it becomes the extent, and
        // the centre moves from the face into the hull by the same amount. For a cube of side 2
        // with its face at z = 1, the centre goes from z = 1 to 0.
        const zvReal hz = halfExtentsOut.getComponent<2>() * 0.5f;
        halfExtentsOut.setComponent<2>(hz);
        zvVector4f centre = frameOut.getTranslation();
        centre.setAddMul(centre, frameOut.getRotation().getColumn<2>(), zvSimdReal(-hz));
        centre.setComponent<3>(0.0f);
        frameOut.setTranslation(centre);
    }
}

// Gives the smallest and largest half extents of the fitted box, not full lengths.
void zvgpConvexHull::getExtents(zvSimdReal& minimumOut, zvSimdReal& maximumOut) const
{
    if (!m_data)
    {
        minimumOut = zvSimdReal(0.0f);
        maximumOut = zvSimdReal(0.0f);
        return;
    }
    zvVector4f half;
    zvTransformf frame;
    half.setZero();
    frame.setIdentity();
    getOrientedBoundingBox(half, frame);
    zvReal mn = half.getComponent<0>(), mx = mn;
    // Only as many components as the hull has dimensions are compared, so the zero thickness of a
    // flat hull is not taken as its minimum. Half extents of 3, 1 and 0 give 1 and 3.
    for (int i = 1; i < m_data->m_dimension && i < 3; i++)
    {
        mn = zvMin2(mn, half.getComponent(i));
        mx = zvMax2(mx, half.getComponent(i));
    }
    minimumOut = zvSimdReal(mn);
    maximumOut = zvSimdReal(mx);
}

// Runs the whole box search on each call; code that needs both extents does the work once by
// calling getExtents.
zvSimdReal zvgpConvexHull::getMinimumExtent() const
{
    zvSimdReal mn, mx;
    getExtents(mn, mx);
    return mn;
}

zvSimdReal zvgpConvexHull::getMaximumExtent() const
{
    zvSimdReal mn, mx;
    getExtents(mn, mx);
    return mx;
}

// Gives the direction in which the hull is thinnest, with w cleared, or a zero vector when there
// is no data or the dimension is not 1, 2 or 3.
zvVector4f zvgpConvexHull::getMinimumExtentAxis() const
{
    if (!m_data)
    {
        return zvVector4f::getConstant<ZV_QUADREAL_0>();
    }
    zvVector4f axis;
    axis.setZero();
    switch (m_data->m_dimension)
    {
    case 1:
    {
        zvVector4f a = m_data->m_projectionAxis;
        a.setComponent<3>(0.0f);
        const zvReal ax = a.getComponent<0>(), ay = a.getComponent<1>(), az = a.getComponent<2>();
        // Builds a vector at right angles to the segment by swapping x with the larger of y and z
        // and negating one of them. This cannot give zero for a nonzero axis: (0,0,1) leads to
        // (-1,0,0), and (1,0,0) leads to (0,1,0).
        axis = normalized3(ay * ay < az * az ? zvVector4f(-az, 0.0f, ax, 0.0f) : zvVector4f(-ay, ax, 0.0f, 0.0f));
        break;
    }
    case 2:
        // A flat hull has no thickness along its plane normal, so no search is needed.
        axis = m_data->m_projectionPlane;
        axis.setComponent<3>(0.0f);
        break;
    case 3:
    {
        zvVector4f half;
        zvTransformf frame;
        half.setZero();
        frame.setIdentity();
        getOrientedBoundingBox(half, frame);
        int k = 0;
        for (int i = 1; i < 3; i++)
        {
            // The strict comparison keeps the lower column when two extents are equal.
            if (half.getComponent(i) < half.getComponent(k))
            {
                k = i;
            }
        }
        axis = frame.getRotation().getColumn(k);
        axis.setComponent<3>(0.0f);
        break;
    }
    default:
        break;
    }
    return axis;
}

void zvgpConvexHull::getVertexNeighbours(zvArray<int>& adjacencyOut, zvArray<int>& offsetsOut) const
{
    if (!m_data)
    {
        adjacencyOut.clear();
        offsetsOut.clear();
        return;
    }
    m_data->getVertexNeighbours(adjacencyOut, offsetsOut);
}

void zvgpConvexHull::getVertexPlanes(zvArray<int>& offsetsOut, zvArray<int>& planeIndicesOut) const
{
    if (!m_data)
    {
        offsetsOut.clear();
        planeIndicesOut.clear();
        return;
    }
    m_data->getVertexPlanes(offsetsOut, planeIndicesOut);
}
