// Step 17: every partition is rebuilt from its simplified border. The border is
// projected into a 2-D integer domain, inserted as constrained edges tagged with
// the input edge they replace, and the triangles an odd number of borders away
// from the domain corner become the partition's new faces.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenTriangulator.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationInternal.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Error/zvWarnOnce.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

#include <algorithm>
#include <cmath>

namespace
{
    // A border edge moves through the helpers here in a fixed order: quantize its points, insert
    // them as vertices, insert the constrained pieces between them, then label regions. The inside
    // test and the triangle extraction both read those region labels, so they mean nothing before
    // computeRegions() has run.
    typedef zvaiPartitionTriangulator Tri;
    typedef zvaiNavMeshSimplificationUtils Utils;

    const zvUint32 LOCAL_DOMAIN_WARNING = 0x19B3707E;
    // The accepted box is 4 units smaller per side than the shared domain, so a point that passes
    // isInside() stays clear of the domain's rim even after rounding to integer coordinates.
    const zvReal GLOBAL_DOMAIN_EXTENT = 1996.0f;
    const zvReal SHARED_DOMAIN_EXTENT = 2000.0f;
    /// Tag of a triangle edge that no border edge made.
    const int INSIDE_TAG = -2;

    /// -X, +X, -Y, +Y, -Z, +Z.
    zvVector4f axisDirection(int axis)
    {
        // axis / 2 picks the component and the low bit picks the sign. Axis 3 gives component 1
        // and +1, which is +Y; axis 4 gives component 2 and -1, which is -Z.
        zvVector4f d(0.0f, 0.0f, 0.0f, 0.0f);
        d.setComponent(axis / 2, (axis & 1) ? 1.0f : -1.0f);
        return d;
    }

    // A unit square that only serves as a starting state. A triangulator that is really used gets
    // its domain replaced through setDomainFromPlane(), either by setSharedDomain() or by the
    // local fallback in triangulatePartition().
    void setInitialDomain(Tri& tri)
    {
        tri.setDomain(zvVector4f(-1.0f, -1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 1.0f, 0.0f, 0.0f), 0.0f, true);
    }

    /// Sets the shared domain of a projection and the world box whose points it may take.
    void setSharedDomain(Tri& tri, const zvVector4f& direction, zvAabb& boxOut)
    {
        // Two opposite corners are passed as a point list with a stride of one vector, so the
        // domain depends only on the direction and not on any partition. That is what lets one
        // triangulator serve many partitions.
        const zvVector4f corners[2] = {
            zvVector4f(-SHARED_DOMAIN_EXTENT, -SHARED_DOMAIN_EXTENT, -SHARED_DOMAIN_EXTENT, -SHARED_DOMAIN_EXTENT),
            zvVector4f(SHARED_DOMAIN_EXTENT, SHARED_DOMAIN_EXTENT, SHARED_DOMAIN_EXTENT, SHARED_DOMAIN_EXTENT)};
        tri.setDomainFromPlane(reinterpret_cast<const zvReal*>(corners), 2, int(sizeof(zvVector4f)), direction, false,
                               true, false);
        boxOut.m_min =
            zvVector4f(-GLOBAL_DOMAIN_EXTENT, -GLOBAL_DOMAIN_EXTENT, -GLOBAL_DOMAIN_EXTENT, -GLOBAL_DOMAIN_EXTENT);
        boxOut.m_max =
            zvVector4f(GLOBAL_DOMAIN_EXTENT, GLOBAL_DOMAIN_EXTENT, GLOBAL_DOMAIN_EXTENT, GLOBAL_DOMAIN_EXTENT);
        // The projection flattens its dominant axis, so any extent along it fits.
        const int dominant = zvaiSimplification::upAxisOf(direction);
        // This must come after both corners are filled in, since it overwrites one component of
        // each.
        boxOut.m_min.setComponent(dominant, -ZV_REAL_MAX);
        boxOut.m_max.setComponent(dominant, ZV_REAL_MAX);
    }

    bool isInside(const zvAabb& box, const zvVector4f& p)
    {
        for (int k = 0; k < 3; ++k)
        {
            const zvReal v = p.getComponent(k);
            // The comparison is written as a negated "within range" so that a NaN coordinate
            // counts as outside; testing v < min || v > max would let it through.
            if (!(v >= box.m_min.getComponent(k) && v <= box.m_max.getComponent(k)))
            {
                return false;
            }
        }
        return true;
    }

    bool isInsideTriangle(const Tri::Triangle* t)
    {
        // The region number counts border crossings from the domain corner, so its parity decides.
        // Region 1 is inside, region 2 is a hole in it, region 3 is an island within that hole.
        return (t->getRegion() & 1) != 0;
    }

    int vertexIndex(const Tri::Vertex* v)
    {
        // The index sits above the two low bits of m_data, which belong to other users of the
        // word. Index 5 with low bits 3 is stored as 23, and 23 >> 2 gives 5 again.
        return zvInt32(v->m_data) >> 2;
    }

    void setVertexIndex(Tri::Vertex* v, int index)
    {
        // Keeps the two low bits as they are and replaces only the index part, so vertices may be
        // re-indexed at any time after insertion.
        v->m_data = (zvUint32(index) << 2) | (v->m_data & 3u);
    }

    /// Locates and inserts with Delaunay restoration, splitting a constrained edge the point lies on.
    Tri::Insertion insertSplitting(Tri& tri, int x, int y)
    {
        // The first attempt passes false as its last argument and only reports a constrained edge.
        // The second reuses the edge that was reported as the location, so no new search is made,
        // and passes true to allow the split.
        const Tri::Location location = tri.locateVertex(x, y);
        Tri::Insertion ins = tri.insertVertexAt(x, y, true, location, false);
        if (ins.m_type == Tri::Insertion::ON_CONSTRAINED_EDGE)
        {
            const Tri::Location onEdge = {Tri::Location::ON_EDGE, ins.m_edge};
            ins = tri.insertVertexAt(x, y, true, onEdge, true);
        }
        return ins;
    }

    void assertInsertion(const Tri::Insertion& ins)
    {
        ZV_ASSERT(0x19B37080, ins.isSuccess(),
                  "ins.m_type == zvaiPartitionTriangulator::Insertion::SUCCESS || ins.m_type == "
                  "zvaiPartitionTriangulator::Insertion::ALREADY_PRESENT");
    }

    // Smallest accumulated weight that addExtraVertices() will divide by.
    const zvReal EPSILON = 1.1920929e-7f;

    void triangleCorners(const Tri& tri, const Tri::Triangle* t, zvVector4f* corners)
    {
        for (int k = 0; k < 3; ++k)
        {
            // Corners are rebuilt from the integer coordinates, so they lie on the flat domain
            // plane. Areas and smoothing targets computed from them ignore the height of the real
            // surface.
            corners[k] = Utils::domainToWorld(tri, t->vertices[k]->m_x, t->vertices[k]->m_y);
        }
    }

    zvReal twiceArea(const zvVector4f* c)
    {
        // The length of the cross product of two sides is twice the triangle's area. Sides (2,0,0)
        // and (0,3,0) give (0,0,6), so 6 for an area of 3. A degenerate or NaN triangle yields 0.
        zvVector4f e1, e2, n;
        e1.setSub(c[1], c[0]);
        e2.setSub(c[2], c[0]);
        n.setCross(e1, e2);
        const zvReal sq = n.lengthSquared<3>().getReal();
        return sq > 0.0f ? std::sqrt(sq) : 0.0f;
    }

    /// The circumcentre projected into the triangle when it falls strictly inside, else the nearest
    /// point on the triangle's edges.
    zvVector4f relaxationTarget(const zvVector4f* c)
    {
        const zvVector4f centre = Utils::calcCircumcentre(c[0], c[1], c[2]);
        zvVector4f e1, e2, n;
        e1.setSub(c[1], c[0]);
        e2.setSub(c[2], c[0]);
        n.setCross(e1, e2);
        const zvReal nSq = n.lengthSquared<3>().getReal();
        // A triangle without area has no usable normal, so projection is skipped and the edge
        // search below supplies the answer.
        if (nSq > 0.0f)
        {
            zvVector4f rel;
            rel.setSub(centre, c[0]);
            zvVector4f projected = centre;
            // Removes the part of rel that points along n, which puts the centre back into the
            // triangle's plane. Dividing by nSq stands in for normalizing n, as n enters the
            // product twice.
            projected.subMul(n, zvSimdReal::fromFloat(n.dot<3>(rel).getReal() / nSq));
            // Barycentric signs from sub-triangle normals against n.
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k)
            {
                zvVector4f a, b, m;
                a.setSub(c[(k + 1) % 3], c[k]);
                b.setSub(projected, c[k]);
                m.setCross(a, b);
                // The strict test sends a centre lying exactly on a side, as in a right-angled
                // triangle, to the edge search.
                inside = m.dot<3>(n).getReal() > 0.0f;
            }
            if (inside)
            {
                return projected;
            }
        }
        // An obtuse triangle has its circumcentre outside. Using the closest point on the sides
        // keeps the target on the triangle, so smoothing is not pulled far away by a sliver.
        zvVector4f best = c[0];
        zvReal bestSq = ZV_REAL_MAX;
        for (int k = 0; k < 3; ++k)
        {
            zvVector4f closest;
            const zvReal d = Utils::pointSegmentDistanceSq(centre, c[k], c[(k + 1) % 3], &closest);
            if (d < bestSq)
            {
                bestSq = d;
                best = closest;
            }
        }
        return best;
    }

    // A point of the current edge in domain coordinates, together with its vertex data word. The
    // pieces are inserted only after all points are in, and records copy the values rather than
    // hold vertex pointers, because later insertions may change the triangulation.
    struct PointRecord
    {
        int m_x;
        int m_y;
        zvUint32 m_data;
    };

    /// One segment edge: its points (with the user vertices and splits of a mesh-boundary edge) as
    /// vertices, then the constrained pieces between them with the edge's tag.
    zvResult insertSegmentEdge(Tri& tri, const Utils::ExtraVertexSettings& settings,
                               const zvArrayBase<zvVector4f>& userVertices, zvArray<zvVector4f>& vertices,
                               const Utils::Segment& segment, int j, const zvBitField& boundaryEdges,
                               zvBitField& usedUserVertices, zvArray<zvVector4f>& points, zvArray<PointRecord>& records)
    {
        const int u = segment.m_indices[j];
        const int v = segment.m_indices[j + 1];
        // An edge with an index outside the vertex array is skipped and reported as success, so
        // the rest of the border is still inserted.
        if (u < 0 || u >= vertices.getSize() || v < 0 || v >= vertices.getSize())
        {
            return ZV_SUCCESS;
        }
        zvVector4f start = vertices[u];
        // The fourth component is 0 at the start and 1 at the end when the pair goes to
        // generateSegmentPoints(). quantizeToDomain() reads only the first three components, so
        // this marking does not shift the point.
        start.setComponent<3>(0.0f);
        zvVector4f end = vertices[v];
        end.setComponent<3>(1.0f);
        // The segment's first input edge decides for the whole segment whether it lies on the mesh
        // boundary.
        const int first = segment.m_boundary.isEmpty() ? -1 : segment.m_boundary[0];
        const bool meshBoundary = first >= 0 && first < boundaryEdges.getSize() && boundaryEdges.get(first);
        int tag;
        if (meshBoundary)
        {
            // Pieces of a mesh-boundary edge carry no input edge, so -1 is used. This call may
            // also mark user vertices as used, which later keeps insertUserVertices() from adding
            // them again.
            tag = -1;
            if (Utils::generateSegmentPoints(start, end, settings, true, userVertices, usedUserVertices, points)
                    .isFailure())
            {
                return ZV_FAILURE;
            }
        }
        else
        {
            // Simplified edge j is tagged with input edge j of the segment. With m_boundary {12,
            // 40}, edge 1 gets tag 40, and an edge past the end of the list gets -1.
            tag = j < segment.m_boundary.getSize() ? segment.m_boundary[j] : -1;
            points.clear();
            if (points.reserve(2).isFailure())
            {
                return ZV_FAILURE;
            }
            points.pushBackUnchecked(start);
            points.pushBackUnchecked(end);
        }
        const int n = points.getSize();
        records.clear();
        // Both reservations are needed for the unchecked pushes below. Only points between the
        // ends become new vertices: 4 points add 2 vertices but need 4 records.
        if (vertices.reserve(vertices.getSize() + std::max(0, n - 2)).isFailure() || records.reserve(n).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < n; ++i)
        {
            int x, y;
            Utils::quantizeToDomain(tri, points[i], x, y);
            const Tri::Insertion ins = insertSplitting(tri, x, y);
            if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || tri.m_hasErrors)
            {
                return ZV_FAILURE;
            }
            assertInsertion(ins);
            int index;
            // The ends reuse the simplified border's own indices, so neighbouring edges and
            // partitions that share a corner refer to the same mesh vertex.
            if (i == 0)
            {
                index = u;
            }
            else if (i == n - 1)
            {
                index = v;
            }
            else
            {
                index = vertices.getSize();
                zvVector4f p = points[i];
                // Clears the fourth component before the point is stored as a mesh vertex.
                p.setComponent<3>(0.0f);
                vertices.pushBackUnchecked(p);
            }
            PointRecord record = {x, y, (zvUint32(index) << 2)};
            // The index is written into the triangulator's vertex, and the record then takes the
            // full word back so that it includes the low bits. Without a valid edge the record
            // keeps the plain shifted index.
            if (ins.m_edge.isValid())
            {
                setVertexIndex(ins.m_edge.start(), index);
                record.m_data = ins.m_edge.start()->m_data;
            }
            records.pushBackUnchecked(record);
        }
        const zvgpTriangulatorBase::DefaultEdgeData tags = {tag};
        for (int i = 0; i + 1 < n; ++i)
        {
            const PointRecord& a = records[i];
            const PointRecord& b = records[i + 1];
            // Neighbouring points can round to the same integer position. A piece between them
            // would have no length, so it is left out.
            if (a.m_x == b.m_x && a.m_y == b.m_y)
            {
                continue;
            }
            // The inserter carries both ends of the piece with their data. Its notifyNewVertex()
            // uses them when the piece creates a vertex where it meets another constrained edge.
            Utils::PartitionEdgeInserter inserter = {{a.m_x, a.m_y, a.m_data}, {b.m_x, b.m_y, b.m_data}, &tri};
            const Tri::Insertion ins = tri.insertCrossingEdge(a.m_x, a.m_y, b.m_x, b.m_y, true, &inserter, &tags);
            if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || tri.m_hasErrors)
            {
                return ZV_FAILURE;
            }
            assertInsertion(ins);
            if (ins.m_edge.isValid())
            {
                tri.setConstrained(ins.m_edge);
            }
        }
        return ZV_SUCCESS;
    }

    /// Appends each inside triangle's indices and its half-edges' first tags.
    zvResult extractTriangles(const Tri& tri, int numVertices, zvArray<int>& triangleIndicesOut,
                              zvArray<int>& edgeTagsOut)
    {
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            if (!isInsideTriangle(t))
            {
                continue;
            }
            const int i0 = vertexIndex(t->vertices[0]);
            const int i1 = vertexIndex(t->vertices[1]);
            const int i2 = vertexIndex(t->vertices[2]);
            // A vertex created at a crossing takes over data from an existing vertex, so two
            // corners can name the same mesh vertex. Such a triangle has collapsed and would make
            // a degenerate face.
            if (i0 == i1 || i1 == i2 || i0 == i2)
            {
                continue;
            }
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= numVertices || i1 >= numVertices || i2 >= numVertices)
            {
                ZV_ASSERT(0x19B37081, false, "Invalid indices - did notifyNewVertex fail to reindex.\n");
                continue;
            }
            // Both arrays grow by three together, which keeps tag k of a triangle matched with its
            // half-edge k. triangulatePartitions() relies on this pairing.
            int* indices = triangleIndicesOut.expandBy(3);
            int* tags = edgeTagsOut.expandBy(3);
            if (!indices || !tags)
            {
                return ZV_FAILURE;
            }
            indices[0] = i0;
            indices[1] = i1;
            indices[2] = i2;
            for (int k = 0; k < 3; ++k)
            {
                const Tri::EdgeData* data = tri.getEdgeData(Tri::Edge(t, k));
                // Where borders overlap, an edge can hold several tags, and the first one wins. An
                // edge without data gets -2, which stays distinct from -1, the tag of a border
                // piece that has no input edge.
                tags[k] = (data && data->getSize() > 0) ? (*data)[0] : INSIDE_TAG;
            }
        }
        return ZV_SUCCESS;
    }
} // namespace

void zvaiNavMeshSimplificationUtils::PartitionEdgeInserter::notifyNewVertex(
    const zvgpTriangulatorBase::VertexBase* a, const zvgpTriangulatorBase::VertexBase* b,
    zvgpTriangulatorBase::VertexBase* created) const
{
    // The vertex array is out of reach here, so no new mesh vertex is made. The created vertex
    // gets its data from the ends of the crossed edge and of the piece being inserted.
    zvaiTakeNearestVertexData(a, b, &m_start, &m_end, created);
}

void zvaiNavMeshSimplificationUtils::disconnectEdge(zvaiNavMesh& mesh, int edgeIndex)
{
    ZV_ASSERT(0x19B37082, edgeIndex >= 0 && edgeIndex < mesh.getNumEdges(),
              "edgeIndex >= 0 && edgeIndex < mesh.getNumEdges()");
    if (edgeIndex < 0 || edgeIndex >= mesh.getNumEdges())
    {
        return;
    }
    zvaiNavMesh::Edge& edge = mesh.getEdge(edgeIndex);
    if (edge.hasOpposite())
    {
        const int o = edge.getOppositeEdgeIndex();
        ZV_ASSERT(0x19B37083, o != edgeIndex, "edge.getOppositeEdgeIndex() != e");
        // The opposite index of an external edge does not refer to this mesh's edge array, so only
        // the near side is cleared for it. The range test also protects against an index past the
        // end.
        if (!edge.isExternal() && o < mesh.getNumEdges())
        {
            // The twin is cleared first, while the edge still holds the index that leads to it.
            // Clearing one side only would leave the twin pointing at an edge that no longer
            // points back.
            mesh.getEdge(o).m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
            mesh.getEdge(o).m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        }
    }
    edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
}

zvResult zvaiNavMeshSimplificationUtils::triangulatePartition(
    const ExtraVertexSettings& settings, const zvArrayBase<zvVector4f>& userVertices, const zvaiNavMesh& mesh,
    zvArray<zvVector4f>& vertices, const zvArrayBase<Segment>& segments, const zvArrayBase<int>& segmentIndices,
    const zvArrayBase<zvVector4f>& partitionPoints, const zvArrayBase<int>& faceSlice, const zvVector4f& normal,
    zvArray<int>& triangleIndicesOut, zvArray<int>& edgeTagsOut, const zvBitField& boundaryEdges,
    zvBitField& usedUserVertices, zvaiPartitionTriangulator* sharedTriangulator, const zvAabb* globalDomainAabb)
{
    ZV_ASSERT(0x19B37084, globalDomainAabb, "globalDomainAabb");
    // A single point outside the box is enough to send the whole partition to its own
    // triangulator, since all of its borders must share one integer grid.
    bool useShared = sharedTriangulator && globalDomainAabb;
    for (int i = 0; useShared && i < partitionPoints.getSize(); ++i)
    {
        useShared = isInside(*globalDomainAabb, partitionPoints[i]);
    }
    Tri local;
    setInitialDomain(local);
    Tri* tri = &local;
    if (!useShared)
    {
        ZV_WARN_ONCE(LOCAL_DOMAIN_WARNING, "Partition vertices lie outside global domain. Using local domain instead.");
        // The local domain is fitted to this partition's points alone, so its grid differs from
        // the shared one.
        local.setDomainFromPlane(reinterpret_cast<const zvReal*>(partitionPoints.begin()), partitionPoints.getSize(),
                                 int(sizeof(zvVector4f)), normal, true, true, false);
    }
    else
    {
        // The shared triangulator still holds the previous partition's triangles, which must go
        // before this border is inserted.
        sharedTriangulator->reset(true);
        tri = sharedTriangulator;
    }
    if (tri->m_hasErrors)
    {
        return ZV_FAILURE;
    }

    // Scratch buffers kept outside the loops so that their storage is reused from edge to edge.
    zvArray<zvVector4f> points;
    zvArray<PointRecord> records;
    for (int s : segmentIndices)
    {
        if (s < 0 || s >= segments.getSize())
        {
            continue;
        }
        const Segment& segment = segments[s];
        // m_indices lists the corners of the chain, so k corners give k - 1 edges, and a list with
        // fewer than two gives none.
        for (int j = 0; j + 1 < segment.m_indices.getSize(); ++j)
        {
            if (insertSegmentEdge(*tri, settings, userVertices, vertices, segment, j, boundaryEdges, usedUserVertices,
                                  points, records)
                    .isFailure())
            {
                return ZV_FAILURE;
            }
        }
    }
    // All borders must be in before labelling, because parity is only right for closed loops. The
    // counting and the user-vertex and extra-vertex steps below depend on these labels.
    if (tri->computeRegions() < 0)
    {
        return ZV_FAILURE;
    }

    int insideTriangles = 0;
    // The count is used only in the product with the fraction, so it is skipped when the fraction
    // is not positive; the product is then 0 anyway.
    if (settings.m_vertexFraction > 0.0f)
    {
        for (const Tri::Triangle* t = tri->m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            insideTriangles += isInsideTriangle(t) ? 1 : 0;
        }
    }
    bool added = false;
    if (!userVertices.isEmpty())
    {
        // Runs before the extra vertices, so that those are chosen and smoothed in a triangulation
        // that already contains the user's points.
        if (insertUserVertices(mesh, faceSlice, normal, *tri, userVertices, usedUserVertices, vertices).isFailure())
        {
            return ZV_FAILURE;
        }
        added = true;
    }
    // This only decides whether addExtraVertices() is called; selectExtraVertices() works out the
    // final number itself. 40 inside triangles at a fraction of 0.25 give a product of 10. A
    // negative result also passes the test, and is then turned into a failure there.
    const int requested = zvaiSimplification::countFromProduct(double(insideTriangles) * settings.m_vertexFraction);
    if (requested != 0 || settings.m_vertexSelectionMethod == ExtraVertexSettings::PROPORTIONAL_TO_AREA)
    {
        if (addExtraVertices(faceSlice, normal, mesh, *tri, settings, insideTriangles, vertices).isFailure())
        {
            return ZV_FAILURE;
        }
        added = true;
    }
    // Inserting vertices replaced triangles, so the labels are rebuilt before extractTriangles()
    // filters by them.
    if (added && tri->computeRegions() < 0)
    {
        return ZV_FAILURE;
    }
    // The vertex count is read after all insertions. A count taken earlier would make the new
    // vertices' indices look out of range and drop their triangles.
    return extractTriangles(*tri, vertices.getSize(), triangleIndicesOut, edgeTagsOut);
}

zvResult zvaiNavMeshSimplificationUtils::triangulatePartitions(
    const zvaiNavMeshGenerationSettings& settings, bool wallClimbing, const zvaiNavMesh& mesh, zvaiNavMesh& meshOut,
    const zvArrayBase<Segment>& segments, const zvArrayBase<int>& partitionFaces,
    const zvArrayBase<int>& facesPerPartition, const zvArrayBase<int>& partitionAxes, zvArray<int>& facePartitionsOut,
    const zvBitField& boundaryEdges, zvBitField& usedUserVertices, const zvArrayBase<int>& inputFaceData)
{
    // With wall climbing there is one triangulator and box per axis direction. Otherwise only slot
    // 0 gets a shared domain, which matches the axis of 0 chosen for every partition further down.
    Tri triangulators[6];
    zvAabb boxes[6];
    for (Tri& tri : triangulators)
    {
        setInitialDomain(tri);
    }
    if (wallClimbing)
    {
        for (int a = 0; a < 6; ++a)
        {
            setSharedDomain(triangulators[a], axisDirection(a), boxes[a]);
        }
    }
    else
    {
        setSharedDomain(triangulators[0], settings.m_up, boxes[0]);
    }

    const int numPartitions = facesPerPartition.getSize();
    // Segments grouped by partition; equal partitions keep segment order.
    struct Pair
    {
        int m_segment;
        int m_partition;
    };
    zvArray<Pair> pairs;
    if (pairs.reserve(segments.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < segments.getSize(); ++i)
    {
        pairs.pushBackUnchecked(Pair{i, segments[i].m_partition});
    }
    // Sorting by partition lets one cursor hand out the segments in a single pass. Stability
    // matters because insertion order and the material choice both follow the segment order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& x, const Pair& y) { return x.m_partition < y.m_partition; });

    ExtraVertexSettings wallSettings;
    // On walls the fraction asks for no extra vertices, and no finite area reaches the minimum, so
    // the vertex-proportional method adds none.
    wallSettings.m_vertexFraction = 0.0f;
    wallSettings.m_minPartitionArea = ZV_REAL_MAX;
    const zvArrayBase<zvVector4f>& userVertices =
        wallClimbing ? wallSettings.m_userVertices
                     : settings.m_simplificationSettings.m_extraVertexSettings.m_userVertices;

    zvArray<int> segmentIndices, triangleIndices, tags;
    zvArray<zvVector4f> points;
    int pairIndex = 0;
    // Pairs of partitions outside 0 .. P - 1 are never triangulated.
    while (pairIndex < pairs.getSize() && pairs[pairIndex].m_partition < 0)
    {
        ++pairIndex;
    }
    // Offset of the current partition's first entry in partitionFaces.
    int s = 0;
    for (int p = 0; p < numPartitions; ++p)
    {
        segmentIndices.clear();
        triangleIndices.clear();
        tags.clear();
        points.clear();
        // Takes the run of pairs that belong to p. With partitions 0, 0, 2 in the list, p = 0
        // takes two segments, p = 1 takes none and p = 2 takes the last.
        for (; pairIndex < pairs.getSize() && pairs[pairIndex].m_partition == p; ++pairIndex)
        {
            if (!zvaiSimplification::append(segmentIndices, pairs[pairIndex].m_segment))
            {
                return ZV_FAILURE;
            }
        }
        // A partition without an axis entry uses axis 0, and the clamp keeps the value a valid
        // index into the six triangulators and boxes.
        const int axis = wallClimbing && p < partitionAxes.getSize() ? std::clamp(partitionAxes[p], 0, 5) : 0;
        const zvVector4f normal = wallClimbing ? axisDirection(axis) : settings.m_up;
        const int numFaces = std::max(0, facesPerPartition[p]);
        // The slice is cut to what partitionFaces really holds. With 10 entries, an offset of 8
        // and 5 faces expected, it starts at 8 and has size 2.
        const int sliceStart = std::min(s, partitionFaces.getSize());
        const int sliceSize = std::min(numFaces, partitionFaces.getSize() - sliceStart);
        // A view into partitionFaces, not a copy. The const_cast is there for the constructor's
        // pointer type; the slice itself is const and is only read.
        const zvArrayBase<int> faceSlice(const_cast<int*>(partitionFaces.begin()) + sliceStart, sliceSize, sliceSize);
        const int material = segmentIndices.isEmpty() ? 0 : segments[segmentIndices[0]].m_material;
        for (int si : segmentIndices)
        {
            for (int index : segments[si].m_indices)
            {
                // Positions are copied out of meshOut because triangulatePartition() appends to
                // the same vertex array and may reallocate it. Corners shared by two segments
                // appear twice, which does no harm to the box test or the plane fit.
                if (index >= 0 && index < meshOut.getNumVertices() &&
                    !zvaiSimplification::append(points, meshOut.m_vertices[index]))
                {
                    return ZV_FAILURE;
                }
            }
        }
        // Outside wall climbing, each partition gets its own settings from its points and
        // material, while the user vertices are the same list for all of them.
        const ExtraVertexSettings& extra =
            wallClimbing ? wallSettings : settings.getSimplificationSettings(points, material).m_extraVertexSettings;
        if (triangulatePartition(extra, userVertices, mesh, meshOut.m_vertices, segments, segmentIndices, points,
                                 faceSlice, normal, triangleIndices, tags, boundaryEdges, usedUserVertices,
                                 &triangulators[axis], &boxes[axis])
                .isFailure())
        {
            return ZV_FAILURE;
        }

        const int n = triangleIndices.getSize() / 3;
        if (n > 0)
        {
            // The first indices must be read before the arrays grow, since they become the base of
            // the new faces and edges.
            const int firstFace = meshOut.getNumFaces();
            const int firstEdge = meshOut.getNumEdges();
            if (!meshOut.expandFacesBy(n) || !meshOut.expandEdgesBy(3 * n) ||
                facePartitionsOut.reserve(facePartitionsOut.getSize() + n).isFailure())
            {
                return ZV_FAILURE;
            }
            const int firstInputFace = sliceSize > 0 ? faceSlice[0] : -1;
            // All triangles of a partition inherit the data of its first input face, or 0 when
            // that face has no entry.
            const int faceData =
                firstInputFace >= 0 && firstInputFace < inputFaceData.getSize() ? inputFaceData[firstInputFace] : 0;
            for (int t = 0; t < n; ++t)
            {
                zvaiNavMesh::Face& face = meshOut.getFace(firstFace + t);
                face.m_startEdgeIndex = firstEdge + 3 * t;
                face.m_startUserEdgeIndex = -1;
                face.m_numEdges = 3;
                face.m_numUserEdges = 0;
                face.m_clusterIndex = -1;
                face.m_padding = 0xCDCD;
                if (zvaiNavMesh::FaceData* data = meshOut.getFaceDataPtr(firstFace + t))
                {
                    data[0] = faceData;
                }
                for (int k = 0; k < 3; ++k)
                {
                    const int e = firstEdge + 3 * t + k;
                    zvaiNavMesh::Edge& edge = meshOut.getEdge(e);
                    // Edge k runs from corner k to the next one and wraps at the end, so the third
                    // edge goes from corner 2 back to corner 0.
                    edge.m_a = triangleIndices[3 * t + k];
                    edge.m_b = triangleIndices[3 * t + (k + 1) % 3];
                    // Every new edge starts without a twin, including edges between two triangles
                    // of the same partition.
                    edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                    edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                    edge.m_paddingByte = 0;
                    edge.m_userEdgeCost.setBits(0);
                    if (zvaiNavMesh::EdgeData* data = meshOut.getEdgeDataPtr(e))
                    {
                        // The edge data temporarily carries the tag: an input edge index, -1 for a
                        // border piece without one, or INSIDE_TAG.
                        data[0] = tags[3 * t + k];
                    }
                }
                facePartitionsOut.pushBackUnchecked(p);
            }
        }
        // Advances by the declared face count even when the partition produced no triangles;
        // otherwise every later partition would read the wrong slice.
        s += numFaces;
    }
    return ZV_SUCCESS;
}

void zvaiNavMeshSimplificationUtils::quantizeToDomain(const zvaiPartitionTriangulator& tri, const zvVector4f& p,
                                                      int& xOut, int& yOut)
{
    // Column 3 is the translation, and the other columns are scaled by x, y and z. The fourth
    // component of p is ignored.
    zvVector4f q = tri.m_toDomain.getColumn<3>();
    q.addMul(tri.m_toDomain.getColumn<0>(), zvSimdReal::fromFloat(p.getComponent<0>()));
    q.addMul(tri.m_toDomain.getColumn<1>(), zvSimdReal::fromFloat(p.getComponent<1>()));
    q.addMul(tri.m_toDomain.getColumn<2>(), zvSimdReal::fromFloat(p.getComponent<2>()));
    tri.quantize(q, xOut, yOut);
}

zvVector4f zvaiNavMeshSimplificationUtils::domainToWorld(const zvaiPartitionTriangulator& tri, int x, int y)
{
    // The reverse mapping with a domain height of zero, so the result lies on the projection
    // plane. A point that needs its true height has to go through dropPointOntoSurface().
    zvVector4f p = tri.m_fromDomain.getColumn<3>();
    p.addMul(tri.m_fromDomain.getColumn<0>(), zvSimdReal::fromFloat(zvReal(x)));
    p.addMul(tri.m_fromDomain.getColumn<1>(), zvSimdReal::fromFloat(zvReal(y)));
    p.setComponent<3>(0.0f);
    return p;
}

zvResult zvaiNavMeshSimplificationUtils::selectExtraVertices(const ExtraVertexSettings& settings,
                                                             zvArray<zvVector4f>& pointsOut,
                                                             const zvaiPartitionTriangulator& tri, int countBasis)
{
    // An inside triangle with the summed area of those before it. Areas 2, 3 and 5 give 0, 2 and
    // 5, with a total of 10.
    struct Entry
    {
        const Tri::Triangle* m_triangle;
        zvReal m_areaBefore;
    };
    zvArray<Entry> entries;
    zvReal total = 0.0f;
    for (const Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        if (!isInsideTriangle(t))
        {
            continue;
        }
        zvVector4f c[3];
        triangleCorners(tri, t, c);
        if (!zvaiSimplification::append(entries, Entry{t, total}))
        {
            return ZV_FAILURE;
        }
        total += 0.5f * twiceArea(c);
    }
    if (entries.isEmpty())
    {
        return ZV_SUCCESS;
    }
    int count = 0;
    if (settings.m_vertexSelectionMethod == ExtraVertexSettings::PROPORTIONAL_TO_AREA)
    {
        // Here the number of points depends on the projected area alone; countBasis and the
        // minimum area play no part.
        count = zvaiSimplification::countFromProduct(double(settings.m_areaFraction * total));
    }
    else if (settings.m_vertexSelectionMethod == ExtraVertexSettings::PROPORTIONAL_TO_VERTICES)
    {
        // A partition below the minimum area gets no extra vertices, which is a success and not an
        // error.
        if (total < settings.m_minPartitionArea)
        {
            return ZV_SUCCESS;
        }
        count = zvaiSimplification::countFromProduct(double(settings.m_vertexFraction * zvReal(countBasis)));
    }
    else
    {
        ZV_ASSERT(0x2E71B5C3, false,
                  "Invalid value for zvaiNavMeshSimplificationUtils::ExtraVertexSettings::m_vertexSelectionMethod");
    }
    if (count == 0)
    {
        return ZV_SUCCESS;
    }
    // A negative count marks a product that cannot be used as a count. Reserving here covers the
    // unchecked pushes below.
    if (count < 0 || pointsOut.reserve(pointsOut.getSize() + count).isFailure())
    {
        return ZV_FAILURE;
    }
    // Seeding with the number of inside triangles makes the choice repeatable: the same
    // triangulation and settings give the same points.
    zvPseudoRandomGenerator random(zvUint32(entries.getSize()));
    for (int i = 0; i < count; ++i)
    {
        const zvReal r = random.nextReal01() * total;
        // Picks a triangle with a chance in proportion to its area. For areas 2, 3 and 5, r = 4
        // stops at the third entry (5 >= 4) and takes the second. r = 6 finds no entry and keeps
        // the last, which is why that is the default.
        const Tri::Triangle* chosen = entries.back().m_triangle;
        for (int k = 1; k < entries.getSize(); ++k)
        {
            if (entries[k].m_areaBefore >= r)
            {
                chosen = entries[k - 1].m_triangle;
                break;
            }
        }
        zvVector4f c[3];
        triangleCorners(tri, chosen, c);
        zvVector4f point = random.nextPointInTriangle(c[0], c[1], c[2]);
        point.setComponent<3>(0.0f);
        pointsOut.pushBackUnchecked(point);
    }
    return ZV_SUCCESS;
}

bool zvaiNavMeshSimplificationUtils::dropPointOntoSurface(const zvArrayBase<zvVector4f>& vertices,
                                                          const zvaiPartitionTriangulator& tri, const zvaiNavMesh& mesh,
                                                          const zvArrayBase<int>& faceSlice, const zvVector4f& normal,
                                                          int x, int y, zvVector4f& pointInOut)
{
    // Widens the mesh's box so that the ray begins and ends beyond the surface, even where the
    // mesh is flat along the normal.
    const zvVector4f offset(0.1f, 0.1f, 0.1f, 0.0f);
    zvVector4f top, bottom;
    top.setAdd(mesh.m_aabb.m_max, offset);
    bottom.setSub(mesh.m_aabb.m_min, offset);
    zvVector4f h = pointInOut;
    // Strips the point's height along the normal, which takes a normal of unit length. With normal
    // +Z and a mesh from z = 1 to z = 5, the ray then runs from 5.1 down to 0.9.
    h.subMul(normal, normal.dot<3>(pointInOut));
    zvVector4f start = h;
    start.addMul(normal, normal.dot<3>(top));
    zvVector4f end = h;
    end.addMul(normal, normal.dot<3>(bottom));
    zvcdRay ray;
    ray.setEndPoints(start, end);
    zvVector4f direction;
    // Left at full length on purpose: a hit fraction between 0 and 1 multiplies it directly to
    // give the hit point.
    direction.setSub(end, start);

    for (int f : faceSlice)
    {
        if (f < 0 || f >= mesh.getNumFaces())
        {
            continue;
        }
        // The fraction is reset for each face, and the first face hit ends the search. If several
        // faces of the slice overlap along the ray, their order in the slice decides.
        zvSimdReal fraction = zvSimdReal::fromFloat(1.0f);
        if (zvaiNavMeshUtils::castRayFace(mesh, f, ray, fraction))
        {
            pointInOut = start;
            pointInOut.addMul(direction, fraction);
            return true;
        }
    }
    // When the ray misses every input face, for example because the simplified border reaches past
    // the original one, the rebuilt triangle around (x, y) is tried instead.
    const Tri::Location location = tri.locateVertex(x, y);
    if (!location.m_edge.isValid() || !isInsideTriangle(location.m_edge.m_triangle))
    {
        return false;
    }
    zvVector4f corners[3];
    for (int k = 0; k < 3; ++k)
    {
        const int index = vertexIndex(location.m_edge.m_triangle->vertices[k]);
        if (index < 0 || index >= vertices.getSize())
        {
            return false;
        }
        // Uses the mesh vertices and not the domain coordinates, so the triangle has its true
        // heights and the hit lands on the simplified surface.
        corners[k] = vertices[index];
    }
    zvVector4f fraction = zvVector4f(1.0f, 1.0f, 1.0f, 1.0f);
    zvVector4f hitNormal;
    if (zvcdIntersectRayTriangle(ray, corners[0], corners[1], corners[2], 0, fraction, hitNormal) == 0)
    {
        // pointInOut is written only on a hit, so after a false result the caller still has its
        // original point.
        return false;
    }
    pointInOut = start;
    pointInOut.addMul(direction, fraction.getX());
    return true;
}

zvResult zvaiNavMeshSimplificationUtils::insertUserVertices(const zvaiNavMesh& mesh, const zvArrayBase<int>& faceSlice,
                                                            const zvVector4f& normal, zvaiPartitionTriangulator& tri,
                                                            const zvArrayBase<zvVector4f>& userVertices,
                                                            const zvBitField& usedUserVertices,
                                                            zvArray<zvVector4f>& vertices)
{
    // Enough room for every user vertex to be accepted, as the push below is unchecked.
    if (vertices.reserve(vertices.getSize() + userVertices.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int i = 0; i < userVertices.getSize(); ++i)
    {
        // Vertices already placed on a mesh-boundary edge are skipped. This method marks none
        // itself; the surface test below decides whether the current partition takes a vertex.
        if (i < usedUserVertices.getSize() && usedUserVertices.get(i))
        {
            continue;
        }
        zvVector4f point = userVertices[i];
        int x, y;
        quantizeToDomain(tri, point, x, y);
        // A vertex that misses this partition's surface is no error, as it may belong to another
        // partition.
        if (!dropPointOntoSurface(vertices, tri, mesh, faceSlice, normal, x, y, point))
        {
            continue;
        }
        const Tri::Insertion ins = insertSplitting(tri, x, y);
        if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || tri.m_hasErrors)
        {
            return ZV_FAILURE;
        }
        // If the position is already occupied, the existing vertex keeps its index and no mesh
        // vertex is added. The new index equals the array size, so the push must follow directly.
        if (ins.m_type == Tri::Insertion::SUCCESS && ins.m_edge.isValid())
        {
            setVertexIndex(ins.m_edge.start(), vertices.getSize());
            point.setComponent<3>(0.0f);
            vertices.pushBackUnchecked(point);
        }
    }
    return ZV_SUCCESS;
}

zvResult zvaiNavMeshSimplificationUtils::addExtraVertices(const zvArrayBase<int>& faceSlice, const zvVector4f& normal,
                                                          const zvaiNavMesh& mesh, zvaiPartitionTriangulator& tri,
                                                          const ExtraVertexSettings& settings, int insideTriangles,
                                                          zvArray<zvVector4f>& vertices)
{
    zvArray<zvVector4f> candidates;
    // Candidates are picked once. The passes below only move or drop them, and nothing is written
    // to tri or vertices before the last pass.
    if (selectExtraVertices(settings, candidates, tri, insideTriangles).isFailure())
    {
        return ZV_FAILURE;
    }
    if (candidates.isEmpty())
    {
        return ZV_SUCCESS;
    }
    // Stays fixed during smoothing, when candidate j is known by the temporary index base + j, and
    // vertices does not grow.
    const int base = vertices.getSize();
    if (vertices.reserve(base + candidates.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    zvArray<zvVector4f> sums;
    const int passes = settings.m_numSmoothingIterations;
    // The last pass inserts for good and the earlier ones smooth. With 3 passes, 0 and 1 move the
    // candidates and pass 2 inserts them; with 1 there is no smoothing, and with 0 nothing is
    // added.
    for (int r = 0; r < passes; ++r)
    {
        const bool final = r == passes - 1;
        Tri work;
        work.setDomain(zvVector4f(-1.0f, -1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 1.0f, 0.0f, 0.0f), 0.0f, true);
        if (!final && work.m_hasErrors)
        {
            return ZV_FAILURE;
        }
        // Each smoothing pass inserts into a fresh copy, so the candidates' old positions leave no
        // trace in tri.
        if (!final && tri.copyTo(work) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        Tri& pass = final ? tri : work;
        const int numCandidates = candidates.getSize();
        for (int j = 0; j < numCandidates; ++j)
        {
            int x, y;
            quantizeToDomain(pass, candidates[j], x, y);
            // Only the final pass needs the real height. The call replaces the candidate with its
            // surface point, while x and y stay those of the position before the drop.
            if (final && !dropPointOntoSurface(vertices, tri, mesh, faceSlice, normal, x, y, candidates[j]))
            {
                continue;
            }
            const Tri::Insertion ins = insertSplitting(pass, x, y);
            if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || pass.m_hasErrors)
            {
                return ZV_FAILURE;
            }
            // A candidate that falls on an existing vertex gets no index. In a smoothing pass it
            // therefore collects no weight and is removed below.
            if (ins.m_type != Tri::Insertion::SUCCESS || !ins.m_edge.isValid())
            {
                continue;
            }
            if (final)
            {
                setVertexIndex(ins.m_edge.start(), vertices.getSize());
                zvVector4f p = candidates[j];
                p.setComponent<3>(0.0f);
                vertices.pushBackUnchecked(p);
            }
            else
            {
                setVertexIndex(ins.m_edge.start(), base + j);
            }
        }
        if (final)
        {
            break;
        }

        sums.setSize(numCandidates);
        if (sums.getSize() != numCandidates)
        {
            return ZV_FAILURE;
        }
        for (zvVector4f& s : sums)
        {
            // The sums must start from zero in each pass, since the array keeps its contents from
            // the pass before.
            s.setZero();
        }
        for (const Tri::Triangle* t = work.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            if (!isInsideTriangle(t))
            {
                continue;
            }
            zvVector4f c[3];
            triangleCorners(work, t, c);
            const zvReal w = twiceArea(c);
            zvVector4f weighted = relaxationTarget(c);
            weighted.setMul(weighted, zvSimdReal::fromFloat(w));
            // The fourth component carries the weight, so one addition sums both the weighted
            // targets and the weights. Targets x = 1 with weight 2 and x = 3 with weight 6 add up
            // to 20 and 8, an average of 2.5.
            weighted.setComponent<3>(w);
            for (int k = 0; k < 3; ++k)
            {
                // Border and user vertices have indices below base, so j is negative and they do
                // not move.
                const int j = vertexIndex(t->vertices[k]) - base;
                if (j >= 0 && j < numCandidates)
                {
                    sums[j].setAdd(sums[j], weighted);
                }
            }
        }
        // Runs downwards because removeAt() changes the slots from j on. The entries still to be
        // visited keep their place and go on matching their sums.
        for (int j = numCandidates - 1; j >= 0; --j)
        {
            const zvReal weight = sums[j].getComponent<3>();
            if (weight >= EPSILON)
            {
                zvVector4f target = sums[j];
                target.setMul(target, zvSimdReal::fromFloat(1.0f / weight));
                zvVector4f step;
                step.setSub(target, candidates[j]);
                // Damping holds the candidate back: 0 moves it all the way to the target, 0.25
                // moves it three quarters of the way, and 1 leaves it in place.
                candidates[j].addMul(step, zvSimdReal::fromFloat(1.0f - settings.m_iterationDamping));
                candidates[j].setComponent<3>(0.0f);
            }
            else
            {
                // No inside triangle with usable area touched this candidate, so there is no
                // target, and dividing by its weight would blow up.
                candidates.removeAt(j);
            }
        }
    }
    return ZV_SUCCESS;
}
