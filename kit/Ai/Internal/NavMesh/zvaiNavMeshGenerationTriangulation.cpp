/*
 * Turns the faces of a cut edge geometry into triangles that index the geometry's own vertices.
 * For a face, the directed edges are gathered and sorted, one of two triangulators is picked by
 * where the vertices lie, the vertices and then the edges are inserted as constraints, regions are
 * flood filled by the even-odd rule, and the triangles of region 1 are appended to the output. The
 * triangulators and scratch arrays live in the caller's info object and are reused from face to
 * face, so a triangulator is reset before it takes a new face.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshTriangulationInfo.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/System/Error/zvWarnOnce.h>

#include <cfloat>
#include <cmath>

namespace
{
    typedef zvaiNavMeshGenTriangulator Tri;
    typedef zvaiCleanEdgesOutput::CleanEdge CleanEdge;

    /// The global triangulator's domain box: +-2000 projected along up.
    const zvReal GLOBAL_DOMAIN_EXTENT = 2000.0f;
    /// Faces whose vertices stay within +-1996 use the global triangulator, 4 units clear of its border.
    const zvReal GLOBAL_TEST_EXTENT = 1996.0f;
    /// 0x7F7FFFEE: the test box's extent along up, where every height is inside.
    const zvReal UNBOUNDED = 3.40282e38f;

    const zvUint32 LOCAL_DOMAIN_WARNING = 0x56FD42AA;
    const zvUint32 NON_FINITE_FACE_WARNING = 0x56FD42AB;

    /// The largest absolute component of up, the highest of tied axes.
    int majorAxis(const zvVector4f& v)
    {
        // The >= lets a later axis win a tie: (0, 1, -1) moves from axis 0 to 1 and then to 2.
        int best = 0;
        for (int a = 1; a < 3; a++)
        {
            if (std::fabs(v.getComponent(a)) >= std::fabs(v.getComponent(best)))
            {
                best = a;
            }
        }
        return best;
    }

    // Bounds are inclusive. The test is written as a negated "within", so a NaN component counts
    // as outside, and a box with min above max contains no point.
    bool isInside(const zvAabb& box, const zvVector4f& p)
    {
        for (int a = 0; a < 3; a++)
        {
            if (!(p.getComponent(a) >= box.m_min.getComponent(a) && p.getComponent(a) <= box.m_max.getComponent(a)))
            {
                return false;
            }
        }
        return true;
    }

    // The fourth component is not looked at.
    bool isFinite3(const zvVector4f& p)
    {
        return std::isfinite(p.getComponent(0)) && std::isfinite(p.getComponent(1)) && std::isfinite(p.getComponent(2));
    }

    // Appends the face's directed edges to the array, leaving out those with no length.
    zvResult gatherCleanEdges(const zvArrayBase<zvVector4f>& vertices, zvaiEdgeGeometry::EdgeRun begin,
                              zvaiEdgeGeometry::EdgeRun end, zvArray<CleanEdge>& edges)
    {
        if (edges.reserve(edges.getSize() + int(end - begin)).isFailure())
        {
            return ZV_FAILURE;
        }
        for (zvaiEdgeGeometry::EdgeRun e = begin; e != end; e++)
        {
            const int a = int((*e)->m_a);
            const int b = int((*e)->m_b);
            const zvVector4f& pa = vertices[a];
            const zvVector4f& pb = vertices[b];
            // Positions are compared, not indices, so an edge between two distinct vertices at the
            // same place is dropped too. An edge with a NaN end compares unequal to itself and
            // stays in, which lets triangulateFace find it and leave the face out.
            if (pa.getComponent(0) == pb.getComponent(0) && pa.getComponent(1) == pb.getComponent(1) &&
                pa.getComponent(2) == pb.getComponent(2))
            {
                continue;
            }
            edges.pushBack(CleanEdge{a, b});
        }
        // Both directions of one undirected edge become neighbours; each keeps its direction.
        zvAlgorithm::sort(edges.begin(), edges.getSize(),
                          [](const CleanEdge& x, const CleanEdge& y)
                          {
                              // The key is the smaller index, then the larger: 7 to 3 and 3 to 7
                              // both give (3, 7) and compare equal, so their order relative to
                              // each other is not fixed.
                              const int xl = zvMin2(x.m_a, x.m_b), xh = zvMax2(x.m_a, x.m_b);
                              const int yl = zvMin2(y.m_a, y.m_b), yh = zvMax2(y.m_a, y.m_b);
                              return xl != yl ? xl < yl : xh < yh;
                          });
        return ZV_SUCCESS;
    }

    // Applies the triangulator's affine map: the translation column plus each component times its
    // column. The point's fourth component is ignored, so whatever it holds does no harm.
    zvVector4f toDomain(const Tri& tri, const zvVector4f& p)
    {
        zvVector4f q = tri.m_toDomain.getColumn<3>();
        q.addMul(tri.m_toDomain.getColumn<0>(), zvSimdReal(p.getComponent(0)));
        q.addMul(tri.m_toDomain.getColumn<1>(), zvSimdReal(p.getComponent(1)));
        q.addMul(tri.m_toDomain.getColumn<2>(), zvSimdReal(p.getComponent(2)));
        return q;
    }

    // Works in two passes, the end points first and the constrained edges after them, because the
    // edge callback needs the vertices of both ends to exist already.
    zvResult addEdgesToTriangulator(zvaiNavMeshTriangulationInfo& info, Tri& tri,
                                    const zvArrayBase<zvVector4f>& vertices, const zvArray<CleanEdge>& edges)
    {
        info.m_vertices.clear();
        info.m_verticesInserted.clear();
        // Two ends per edge is the most the first pass can push, which is what makes its unchecked
        // pushes fit.
        const int numEnds = 2 * edges.getSize();
        if (info.m_vertices.reserve(numEnds).isFailure() || info.m_verticesInserted.reserve(numEnds).isFailure())
        {
            return ZV_FAILURE;
        }
        for (const CleanEdge& edge : edges)
        {
            for (const int index : {edge.m_a, edge.m_b})
            {
                // quantize clamps explicitly into the usable domain, NaN included.
                int x, y;
                tri.quantize(toDomain(tri, vertices[index]), x, y);
                Tri::Insertion r = tri.insertVertex(x, y, true);
                // A point that falls on a constrained edge is not placed by the first call. It is
                // inserted again with that edge given as its location.
                if (r.m_type == Tri::Insertion::ON_CONSTRAINED_EDGE)
                {
                    r = tri.insertVertexAtLocation(x, y, true, Tri::Location{Tri::Location::ON_EDGE, r.m_edge}, true);
                }
                if (r.m_type == Tri::Insertion::OUT_OF_MEMORY || tri.m_hasErrors)
                {
                    return ZV_FAILURE;
                }
                if (r.isSuccess())
                {
                    Tri::Vertex* v = r.m_edge.start();
                    info.m_vertices.pushBackUnchecked(zvgpTriangulatorBase::VertexBase{x, y, 0});
                    info.m_verticesInserted.pushBackUnchecked(v);
                    // The geometry index goes above the two low bits, which keep their value:
                    // index 5 on a vertex whose low bits are 1 stores 21. When two indices arrive
                    // at the same vertex, the later one stays.
                    v->m_data = (zvUint32(index) << 2) | (v->m_data & 3u);
                }
            }
        }
        const Tri::EdgeData count;
        for (int i = 0; 2 * i + 1 < info.m_vertices.getSize(); i++)
        {
            const zvgpTriangulatorBase::VertexBase& s = info.m_vertices[2 * i];
            const zvgpTriangulatorBase::VertexBase& e = info.m_vertices[2 * i + 1];
            // The callback knows both ends of the edge being inserted, so that a vertex created
            // where this edge crosses another can be given vertex data.
            zvaiNavMeshGenEdgeInsertionCallback callback = {info.m_verticesInserted[2 * i],
                                                            info.m_verticesInserted[2 * i + 1], &tri};
            const Tri::Insertion r = tri.insertCrossingEdge(s.m_x, s.m_y, e.m_x, e.m_y, true, &callback, &count);
            if (r.m_type == Tri::Insertion::OUT_OF_MEMORY || tri.m_hasErrors)
            {
                return ZV_FAILURE;
            }
        }
        return ZV_SUCCESS;
    }

    // Appends three indices and three flags for each triangle of region 1, the inside of the face
    // after the flood fill. On failure the arrays may be left partly extended; triangulateFaces
    // cuts them back.
    zvResult writeRegionOne(const Tri& tri, int numPoints, zvArray<zvInt32>& tris, zvArray<zvInt32>& triConnectivity)
    {
        for (Tri::Triangle* t = tri.m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            if (t->getRegion() != 1)
            {
                continue;
            }
            zvInt32* idx = zvaiExpandArray(tris, 3);
            zvInt32* conn = zvaiExpandArray(triConnectivity, 3);
            if (!idx || !conn)
            {
                return ZV_FAILURE;
            }
            for (int k = 0; k < 3; k++)
            {
                // Undoes the packing of addEdgesToTriangulator: 21 >> 2 gives 5. The shift is
                // signed, so an index of 2^29 or more would come out negative and trip the asserts
                // below.
                idx[k] = zvInt32(t->vertices[k]->m_data) >> 2;
                // 1 marks a side lying on an inserted edge, 0 a side that only divides the face's
                // interior.
                conn[k] = tri.isConstrained(Tri::Edge(t, k)) ? 1 : 0;
            }
            ZV_ASSERT(0x56FD42AC, idx[0] >= 0 && idx[0] < numPoints, "idx0 >= 0 && idx0 < numPoints");
            ZV_ASSERT(0x56FD42AD, idx[1] >= 0 && idx[1] < numPoints, "idx1 >= 0 && idx1 < numPoints");
            ZV_ASSERT(0x56FD42AE, idx[2] >= 0 && idx[2] < numPoints, "idx2 >= 0 && idx2 < numPoints");
        }
        return ZV_SUCCESS;
    }

    // Triangulates one face and appends its triangles. A face with no edges, or with a vertex that
    // is not finite, succeeds without output, so the caller records it with a count of zero.
    zvResult triangulateFace(zvaiNavMeshTriangulationInfo& info, const zvArrayBase<zvVector4f>& vertices,
                             zvaiCsgTriangulateTimers& timers, const zvAabb& testBox, bool localByChoice,
                             const zvArray<CleanEdge>& edges, const zvVector4f& normal, zvArray<zvInt32>& tris,
                             zvArray<zvInt32>& triConnectivity)
    {
        if (edges.isEmpty())
        {
            return ZV_SUCCESS;
        }
        // One vertex outside the test box sends the whole face to the local triangulator. The loop
        // still goes on after that, since a later vertex may turn out not to be finite.
        bool global = true;
        for (const CleanEdge& e : edges)
        {
            if (!isFinite3(vertices[e.m_a]) || !isFinite3(vertices[e.m_b]))
            {
                ZV_WARN(NON_FINITE_FACE_WARNING,
                        "A face to triangulate has a vertex that is not finite; it is left out.");
                return ZV_SUCCESS;
            }
            global = global && isInside(testBox, vertices[e.m_a]) && isInside(testBox, vertices[e.m_b]);
        }
        Tri& tri = global ? info.m_globalTriangulator : info.m_localTriangulator;
        if (tri.m_hasErrors)
        {
            return ZV_FAILURE;
        }
        {
            zvaiTimedScope timer(timers.m_timer_reset);
            tri.reset(true);
        }
        if (tri.m_hasErrors)
        {
            return ZV_FAILURE;
        }
        if (!global)
        {
            // Only a fall-back is news: a caller that forces local domains (wall climbing, every face in
            // its own plane) would otherwise be told of input outside the domain on every face.
            if (!localByChoice)
            {
                ZV_WARN_ONCE(LOCAL_DOMAIN_WARNING,
                             "Edge vertices lie outside global domain. Using local domain instead.");
            }
            zvaiTimedScope timer(timers.m_timer_setDomain);
            zvArray<zvVector4f> points;
            if (points.reserve(2 * edges.getSize()).isFailure())
            {
                return ZV_FAILURE;
            }
            // Both ends of every edge are copied, so a shared vertex appears twice; that does not
            // change the extent of the points.
            for (const CleanEdge& e : edges)
            {
                points.pushBackUnchecked(vertices[e.m_a]);
                points.pushBackUnchecked(vertices[e.m_b]);
            }
            tri.setDomainFromPoints(reinterpret_cast<const zvReal*>(points.begin()), points.getSize(),
                                    int(sizeof(zvVector4f)), normal, true, true, false);
            if (tri.m_hasErrors)
            {
                return ZV_FAILURE;
            }
        }
        {
            zvaiTimedScope timer(timers.m_timer_addEdges);
            if (addEdgesToTriangulator(info, tri, vertices, edges).isFailure())
            {
                return ZV_FAILURE;
            }
        }
        {
            zvaiTimedScope timer(timers.m_timer_partition);
            // By the even-odd rule a loop nested inside another bounds a hole: its interior lies
            // two crossings from the outside and so does not count as inside.
            if (tri.floodFillRegionsEvenOdd() != ZV_SUCCESS)
            {
                return ZV_FAILURE;
            }
        }
        // This scope lasts until the function returns, so the writing in the return expression is
        // included in the run.
        zvaiTimedScope timer(timers.m_timer_output);
        return writeRegionOne(tri, vertices.getSize(), tris, triConnectivity);
    }
} // namespace

// Gives only the global triangulator a domain; the local one gets its own from the points of each
// face that needs it.
zvaiNavMeshTriangulationInfo::zvaiNavMeshTriangulationInfo(const zvVector4f& up)
{
    const zvVector4f corners[2] = {
        zvVector4f(-GLOBAL_DOMAIN_EXTENT, -GLOBAL_DOMAIN_EXTENT, -GLOBAL_DOMAIN_EXTENT, 0.0f),
        zvVector4f(GLOBAL_DOMAIN_EXTENT, GLOBAL_DOMAIN_EXTENT, GLOBAL_DOMAIN_EXTENT, 0.0f)};
    m_globalTriangulator.setDomainFromPoints(reinterpret_cast<const zvReal*>(corners), 2, int(sizeof(zvVector4f)), up,
                                             false, true, false);
}

// Called during insertCrossingEdge. The created vertex has no geometry index of its own, yet
// writeRegionOne reads one from every vertex it meets, so it takes over the data of an existing
// vertex. The output thus never refers to a new position.
void zvaiNavMeshGenEdgeInsertionCallback::vertexCreated(const Vertex* a, const Vertex* b, Vertex* created) const
{
    zvaiTakeNearestVertexData(a, b, m_first, m_second, created);
}

// One-shot form: the info and the timers live on this stack, and the timers are dropped unwritten.
// A caller with many geometries can keep one info and call triangulateFaces directly.
zvResult zvaiNavMeshGenerationUtils::triangulate(const zvaiNavMeshGenerationSettings& settings,
                                                 const zvaiEdgeGeometry& geometry, zvArray<zvInt32>& tris,
                                                 zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                                 zvArray<zvInt32>* triangleFaceData, bool forceLocalDomain)
{
    zvaiNavMeshTriangulationInfo info(settings.m_up);
    zvaiCsgTriangulateTimers timers;
    return triangulateFaces(settings, geometry, timers, info, tris, trisPerFace, triConnectivity, triangleFaceData,
                            forceLocalDomain);
}

// Appends to all output arrays. trisPerFace gets one entry for each face from 1 on, zeros
// included, and triangleFaceData, when given, one entry per triangle. On failure the faces
// finished earlier stay in the output and the failing one is taken out.
zvResult zvaiNavMeshGenerationUtils::triangulateFaces(const zvaiNavMeshGenerationSettings& settings,
                                                      const zvaiEdgeGeometry& geometry,
                                                      zvaiCsgTriangulateTimers& timers,
                                                      zvaiNavMeshTriangulationInfo& info, zvArray<zvInt32>& tris,
                                                      zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                                      zvArray<zvInt32>* triangleFaceData, bool forceLocalDomain)
{
    // This path leaves info and timers untouched and ignores forceLocalDomain. It writes indices
    // 0, 1 and 2, relying on the first three vertices being the corners in order, and flags all
    // three sides as boundary.
    if (geometry.getNumFaces() == 2 && geometry.getNumEdges() == 3)
    {
        // One triangle needs no triangulator.
        if (tris.reserve(tris.getSize() + 3).isFailure() ||
            triConnectivity.reserve(triConnectivity.getSize() + 3).isFailure() ||
            trisPerFace.reserve(trisPerFace.getSize() + 1).isFailure() ||
            (triangleFaceData && triangleFaceData->reserve(triangleFaceData->getSize() + 1).isFailure()))
        {
            return ZV_FAILURE;
        }
        // All the reserves succeeded before anything grows, so a failure above leaves every output
        // at its old size.
        zvInt32* t = tris.expandByUnchecked(3);
        zvInt32* c = triConnectivity.expandByUnchecked(3);
        zvInt32* n = trisPerFace.expandByUnchecked(1);
        zvInt32* d = triangleFaceData ? triangleFaceData->expandByUnchecked(1) : ZV_NULL;
        for (int k = 0; k < 3; k++)
        {
            t[k] = k;
            c[k] = 1;
        }
        *n = 1;
        if (d)
        {
            *d = zvInt32(geometry.m_faces[1].m_data);
        }
        return ZV_SUCCESS;
    }

    info.m_faceEdges.clear();
    if (info.m_faceEdges.setEdgeGeometry(geometry).isFailure())
    {
        return ZV_FAILURE;
    }
    // The count includes face 0, which the loop below skips, so the room reserved in trisPerFace
    // is enough for its unchecked pushes. For triangleFaceData it is only a first estimate, as a
    // face may give several triangles.
    const int numFaces = info.m_faceEdges.getNumFaces();
    if (trisPerFace.reserve(trisPerFace.getSize() + numFaces).isFailure() ||
        (triangleFaceData && triangleFaceData->reserve(triangleFaceData->getSize() + numFaces).isFailure()))
    {
        return ZV_FAILURE;
    }
    if (info.m_globalTriangulator.m_hasErrors)
    {
        return ZV_FAILURE;
    }

    zvAabb testBox;
    if (forceLocalDomain)
    {
        // An inverted box: no value is both at least the huge minimum and at most the huge
        // negative maximum, so every face goes to the local triangulator.
        testBox.m_min.setAll(UNBOUNDED);
        testBox.m_max.setAll(-UNBOUNDED);
    }
    else
    {
        testBox.m_min.setAll(-GLOBAL_TEST_EXTENT);
        testBox.m_max.setAll(GLOBAL_TEST_EXTENT);
        const int up = majorAxis(settings.m_up);
        // Height does not matter to a domain projected along up. With up = (0, 0, 1), the vertex
        // (1990, 5, 9000) is inside, while (1997, 0, 0) sends its face to a local domain.
        testBox.m_min.setComponent(up, -UNBOUNDED);
        testBox.m_max.setComponent(up, UNBOUNDED);
    }

    // Face 0 gets no triangles and no entry in trisPerFace, so entry 0 of a fresh array belongs to
    // face 1.
    for (int f = 1; f < numFaces; f++)
    {
        zvArray<CleanEdge>& edges = info.m_cleanEdgesOutput.m_edges;
        edges.clear();
        if (gatherCleanEdges(geometry.m_vertices, info.m_faceEdges.getFaceEdgesBegin(f),
                             info.m_faceEdges.getFaceEdgesEnd(f), edges)
                .isFailure())
        {
            return ZV_FAILURE;
        }
        zvVector4f normal;
        geometry.calcFaceNormal(info.m_faceEdges, zvaiEdgeGeometry::FaceIndex(f), normal);
        // The normal is used only to fit a local domain; a face that goes to the global
        // triangulator ignores it.
        if (!isFinite3(normal))
        {
            // A face too large for its normal to be computed is fitted along up.
            normal = settings.m_up;
        }
        const int before = tris.getSize();
        const int beforeConnectivity = triConnectivity.getSize();
        if (triangulateFace(info, geometry.m_vertices, timers, testBox, forceLocalDomain, edges, normal, tris,
                            triConnectivity)
                .isFailure())
        {
            // A face is all or nothing, so the counts keep matching the triangles.
            tris.setSize(before);
            triConnectivity.setSize(beforeConnectivity);
            return ZV_FAILURE;
        }
        // Three indices make a triangle: growth from 12 to 18 gives a count of 2.
        const int added = (tris.getSize() - before) / 3;
        trisPerFace.pushBackUnchecked(added);
        if (triangleFaceData)
        {
            zvInt32* d = zvaiExpandArray(*triangleFaceData, added);
            if (!d)
            {
                tris.setSize(before);
                triConnectivity.setSize(beforeConnectivity);
                // Unlike in the failure above, this face's count has already been pushed, so it
                // has to be removed along with the triangles.
                trisPerFace.popBack();
                return ZV_FAILURE;
            }
            for (int k = 0; k < added; k++)
            {
                d[k] = zvInt32(geometry.m_faces[f].m_data);
            }
        }
    }
    return ZV_SUCCESS;
}
