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
#include <Common/Base/System/Error/zvError.h>
#include <Common/Internal/GeometryProcessing/Triangulator/zvgpTriangulator.h>

#include <algorithm>

namespace
{
    typedef zvaiPartitionTriangulator Tri;
    typedef zvaiNavMeshSimplificationUtils Utils;

    const zvUint32 LOCAL_DOMAIN_WARNING = 0x19B3707E;
    const zvReal GLOBAL_DOMAIN_EXTENT = 1996.0f;
    const zvReal SHARED_DOMAIN_EXTENT = 2000.0f;
    /// Tag of a triangle edge that no border edge made.
    const int INSIDE_TAG = -2;

    /// -X, +X, -Y, +Y, -Z, +Z.
    zvVector4f axisDirection(int axis)
    {
        zvVector4f d(0.0f, 0.0f, 0.0f, 0.0f);
        d.setComponent(axis / 2, (axis & 1) ? 1.0f : -1.0f);
        return d;
    }

    void setInitialDomain(Tri& tri)
    {
        tri.setDomain(zvVector4f(-1.0f, -1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 1.0f, 0.0f, 0.0f), 0.0f, true);
    }

    /// Sets the shared domain of a projection and the world box whose points it may take.
    void setSharedDomain(Tri& tri, const zvVector4f& direction, zvAabb& boxOut)
    {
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
        boxOut.m_min.setComponent(dominant, -ZV_REAL_MAX);
        boxOut.m_max.setComponent(dominant, ZV_REAL_MAX);
    }

    bool isInside(const zvAabb& box, const zvVector4f& p)
    {
        for (int k = 0; k < 3; ++k)
        {
            const zvReal v = p.getComponent(k);
            if (!(v >= box.m_min.getComponent(k) && v <= box.m_max.getComponent(k)))
            {
                return false;
            }
        }
        return true;
    }

    void quantize(const Tri& tri, const zvVector4f& p, int& x, int& y)
    {
        zvVector4f q = tri.m_toDomain.getColumn<3>();
        q.addMul(tri.m_toDomain.getColumn<0>(), zvSimdReal::fromFloat(p.getComponent<0>()));
        q.addMul(tri.m_toDomain.getColumn<1>(), zvSimdReal::fromFloat(p.getComponent<1>()));
        q.addMul(tri.m_toDomain.getColumn<2>(), zvSimdReal::fromFloat(p.getComponent<2>()));
        tri.quantize(q, x, y);
    }

    bool isInsideTriangle(const Tri::Triangle* t)
    {
        return (t->getRegion() & 1) != 0;
    }

    int vertexIndex(const Tri::Vertex* v)
    {
        return zvInt32(v->m_data) >> 2;
    }

    void setVertexIndex(Tri::Vertex* v, int index)
    {
        v->m_data = (zvUint32(index) << 2) | (v->m_data & 3u);
    }

    /// Locates and inserts with Delaunay restoration, splitting a constrained edge the point lies on.
    Tri::Insertion insertSplitting(Tri& tri, int x, int y)
    {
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
        if (u < 0 || u >= vertices.getSize() || v < 0 || v >= vertices.getSize())
        {
            return ZV_SUCCESS;
        }
        zvVector4f start = vertices[u];
        start.setComponent<3>(0.0f);
        zvVector4f end = vertices[v];
        end.setComponent<3>(1.0f);
        const int first = segment.m_boundary.isEmpty() ? -1 : segment.m_boundary[0];
        const bool meshBoundary = first >= 0 && first < boundaryEdges.getSize() && boundaryEdges.get(first);
        int tag;
        if (meshBoundary)
        {
            tag = -1;
            if (Utils::generateSegmentPoints(start, end, settings, true, userVertices, usedUserVertices, points)
                    .isFailure())
            {
                return ZV_FAILURE;
            }
        }
        else
        {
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
        if (vertices.reserve(vertices.getSize() + std::max(0, n - 2)).isFailure() || records.reserve(n).isFailure())
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < n; ++i)
        {
            int x, y;
            quantize(tri, points[i], x, y);
            const Tri::Insertion ins = insertSplitting(tri, x, y);
            if (ins.m_type == Tri::Insertion::OUT_OF_MEMORY || tri.m_hasErrors)
            {
                return ZV_FAILURE;
            }
            assertInsertion(ins);
            int index;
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
                p.setComponent<3>(0.0f);
                vertices.pushBackUnchecked(p);
            }
            PointRecord record = {x, y, (zvUint32(index) << 2)};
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
            if (a.m_x == b.m_x && a.m_y == b.m_y)
            {
                continue;
            }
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
            if (i0 == i1 || i1 == i2 || i0 == i2)
            {
                continue;
            }
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= numVertices || i1 >= numVertices || i2 >= numVertices)
            {
                ZV_ASSERT(0x19B37081, false, "Invalid indices - did notifyNewVertex fail to reindex.\n");
                continue;
            }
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
        if (!edge.isExternal() && o < mesh.getNumEdges())
        {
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
    (void)mesh;
    (void)faceSlice;
    ZV_ASSERT(0x19B37084, globalDomainAabb, "globalDomainAabb");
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
        zvError* handler = zvError::getInstancePtr();
        if (!handler || handler->isEnabled(int(LOCAL_DOMAIN_WARNING)))
        {
            ZV_WARN(LOCAL_DOMAIN_WARNING, "Partition vertices lie outside global domain. Using local domain instead.");
            if (handler)
            {
                handler->setEnabled(int(LOCAL_DOMAIN_WARNING), false);
            }
        }
        local.setDomainFromPlane(reinterpret_cast<const zvReal*>(partitionPoints.begin()), partitionPoints.getSize(),
                                 int(sizeof(zvVector4f)), normal, true, true, false);
    }
    else
    {
        sharedTriangulator->reset(true);
        tri = sharedTriangulator;
    }
    if (tri->m_hasErrors)
    {
        return ZV_FAILURE;
    }

    zvArray<zvVector4f> points;
    zvArray<PointRecord> records;
    for (int s : segmentIndices)
    {
        if (s < 0 || s >= segments.getSize())
        {
            continue;
        }
        const Segment& segment = segments[s];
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
    if (tri->computeRegions() < 0)
    {
        return ZV_FAILURE;
    }
    return extractTriangles(*tri, vertices.getSize(), triangleIndicesOut, edgeTagsOut);
}

zvResult zvaiNavMeshSimplificationUtils::triangulatePartitions(
    const zvaiNavMeshGenerationSettings& settings, bool wallClimbing, const zvaiNavMesh& mesh, zvaiNavMesh& meshOut,
    const zvArrayBase<Segment>& segments, const zvArrayBase<int>& partitionFaces,
    const zvArrayBase<int>& facesPerPartition, const zvArrayBase<int>& partitionAxes, zvArray<int>& facePartitionsOut,
    const zvBitField& boundaryEdges, zvBitField& usedUserVertices, const zvArrayBase<int>& inputFaceData)
{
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
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& x, const Pair& y) { return x.m_partition < y.m_partition; });

    ExtraVertexSettings wallSettings;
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
    int s = 0;
    for (int p = 0; p < numPartitions; ++p)
    {
        segmentIndices.clear();
        triangleIndices.clear();
        tags.clear();
        points.clear();
        for (; pairIndex < pairs.getSize() && pairs[pairIndex].m_partition == p; ++pairIndex)
        {
            if (!zvaiSimplification::append(segmentIndices, pairs[pairIndex].m_segment))
            {
                return ZV_FAILURE;
            }
        }
        const int axis = wallClimbing && p < partitionAxes.getSize() ? std::clamp(partitionAxes[p], 0, 5) : 0;
        const zvVector4f normal = wallClimbing ? axisDirection(axis) : settings.m_up;
        const int numFaces = std::max(0, facesPerPartition[p]);
        const int sliceStart = std::min(s, partitionFaces.getSize());
        const int sliceSize = std::min(numFaces, partitionFaces.getSize() - sliceStart);
        const zvArrayBase<int> faceSlice(const_cast<int*>(partitionFaces.begin()) + sliceStart, sliceSize, sliceSize);
        const int material = segmentIndices.isEmpty() ? 0 : segments[segmentIndices[0]].m_material;
        for (int si : segmentIndices)
        {
            for (int index : segments[si].m_indices)
            {
                if (index >= 0 && index < meshOut.getNumVertices() &&
                    !zvaiSimplification::append(points, meshOut.m_vertices[index]))
                {
                    return ZV_FAILURE;
                }
            }
        }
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
            const int firstFace = meshOut.getNumFaces();
            const int firstEdge = meshOut.getNumEdges();
            if (!meshOut.expandFacesBy(n) || !meshOut.expandEdgesBy(3 * n) ||
                facePartitionsOut.reserve(facePartitionsOut.getSize() + n).isFailure())
            {
                return ZV_FAILURE;
            }
            const int firstInputFace = sliceSize > 0 ? faceSlice[0] : -1;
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
                    edge.m_a = triangleIndices[3 * t + k];
                    edge.m_b = triangleIndices[3 * t + (k + 1) % 3];
                    edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                    edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                    edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                    edge.m_paddingByte = 0;
                    edge.m_userEdgeCost.setBits(0);
                    if (zvaiNavMesh::EdgeData* data = meshOut.getEdgeDataPtr(e))
                    {
                        data[0] = tags[3 * t + k];
                    }
                }
                facePartitionsOut.pushBackUnchecked(p);
            }
        }
        s += numFaces;
    }
    return ZV_SUCCESS;
}
