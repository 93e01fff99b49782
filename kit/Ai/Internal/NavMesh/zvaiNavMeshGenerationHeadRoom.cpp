/*
 * Finds walkable triangles without enough head room by casting rays from them along up, or along
 * their own normal when wall climbing, and removes them. raycastAgainstCuttingGeometry is a broad
 * first pass for a batch of triangles: it sweeps ray boxes against face boxes and records one
 * blocking face for each triangle, or -1. removeUnreachableTriangles can take such records as
 * hints, confirms them with a single ray, and falls back to a bundle of rays and the carvers. A
 * helper path recognises triangles lying flush on the underside of a solid, which the confirming
 * ray passes. The raycaster carries its filter, face mask and ignored face as state between calls,
 * so each entry point sets them before casting.
 */
#include <Ai/Internal/NavMesh/zvaiCuttingGeometryRaycaster.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationProgressCallback.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectRayTriangle.h>

#include <cfloat>

zvaiCuttingGeometryRaycaster::zvaiCuttingGeometryRaycaster() : m_filter(0.001f) {}

namespace
{
    // One side of a face, running from m_a to m_b. Two faces that share an edge with consistent
    // winding hold it in opposite directions, which is how neighbours are found.
    struct DirectedEdge
    {
        int m_a, m_b, m_face;
    };

    /// The raycaster's input edges, from an edge geometry or from its triangles (face t + 1), their
    /// ends numbered by position so that unwelded copies of a vertex are one.
    zvResult gatherInputEdges(const zvaiEdgeGeometryRaycaster& raycaster, zvArray<DirectedEdge>& edges)
    {
        const zvArray<zvVector4f>* vertices = raycaster.m_edgeGeometry != ZV_NULL
                                                  ? &raycaster.m_edgeGeometry->m_vertices
                                              : raycaster.m_geometry != ZV_NULL ? &raycaster.m_geometry->m_vertices
                                                                                : ZV_NULL;
        zvArray<int> byPosition;
        if (vertices == ZV_NULL)
        {
            // A raycaster with no geometry simply has no edges; that is not a failure.
            return ZV_SUCCESS;
        }
        if (zvaiNavMeshGenerationUtils::weldExact(*vertices, byPosition).isFailure())
        {
            return ZV_FAILURE;
        }
        const int numVertices = byPosition.getSize();
        const auto add = [&](int a, int b, int face)
        {
            // An index outside the vertices stands for itself: it matches no other edge's end.
            const int ra = a >= 0 && a < numVertices ? byPosition[a] : a;
            const int rb = b >= 0 && b < numVertices ? byPosition[b] : b;
            edges.pushBackUnchecked({ra, rb, face});
        };
        if (raycaster.m_edgeGeometry != ZV_NULL)
        {
            const zvaiEdgeGeometry& g = *raycaster.m_edgeGeometry;
            // The edges are then appended unchecked, so the array must arrive empty for this
            // reservation to cover them.
            if (edges.reserve(g.getNumEdges()).isFailure())
            {
                return ZV_FAILURE;
            }
            for (const zvaiEdgeGeometry::Edge& e : g.m_edges)
            {
                add(int(e.m_a), int(e.m_b), int(e.m_face));
            }
        }
        else
        {
            const zvArray<zvGeometry::Triangle>& triangles = raycaster.m_geometry->m_triangles;
            if (edges.reserve(3 * triangles.getSize()).isFailure())
            {
                return ZV_FAILURE;
            }
            for (int t = 0; t < triangles.getSize(); ++t)
            {
                const zvGeometry::Triangle& tri = triangles[t];
                add(tri.m_a, tri.m_b, t + 1);
                add(tri.m_b, tri.m_c, t + 1);
                add(tri.m_c, tri.m_a, t + 1);
            }
        }
        return ZV_SUCCESS;
    }

} // namespace

// Sets a 1 for each input face that points down and is not the back of a two-sided surface.
// Down-facing faces start as candidates and lose the mark when a neighbour across a shared edge
// points almost exactly the other way. A box's bottom meets its sides at a dot product of 0 and
// stays marked; the underside of a two-sided quad meets the top at -1 and is cleared.
zvResult zvaiNavMeshGenerationUtils::markSolidBottoms(const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& up,
                                                      zvArray<zvUint8>& bottoms)
{
    const zvArray<zvVector4f>& planes = raycaster.m_facePlanes;
    const int numFaces = planes.getSize();
    zvArray<DirectedEdge> edges;
    if (bottoms.reserve(numFaces).isFailure() || gatherInputEdges(raycaster, edges).isFailure())
    {
        return ZV_FAILURE;
    }
    bottoms.setSizeUnchecked(numFaces);
    for (int face = 0; face < numFaces; ++face)
    {
        // Face 0 is never a candidate, matching the numbering of triangles from 1.
        bottoms[face] = zvUint8(face > 0 && raycaster.getNumFaceEdges(face) > 0 &&
                                (raycaster.getFaceFlags(face) & zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY) != 0 &&
                                planes[face].dot<3>(up).getReal() < 0.0f);
    }
    // The edges by start vertex, to find an edge's reverse among the few leaving its end.
    int numVertices = 0;
    for (const DirectedEdge& e : edges)
    {
        if (e.m_a < 0 || e.m_b < 0 || e.m_face < 0 || e.m_face >= numFaces)
        {
            // Not an edge of this geometry: no face is taken for a solid's bottom.
            for (zvUint8& b : bottoms)
            {
                b = 0;
            }
            return ZV_SUCCESS;
        }
        // Taken over both ends, so that an end vertex from which no edge leaves can still be
        // looked up and gives an empty run.
        numVertices = zvMax2(numVertices, zvMax2(e.m_a, e.m_b) + 1);
    }
    zvArray<int> first;
    zvArray<int> byStart;
    if (first.reserve(numVertices + 1).isFailure() || byStart.reserve(edges.getSize()).isFailure())
    {
        return ZV_FAILURE;
    }
    // One entry more than there are vertices, so that first[v + 1] closes the run of the last
    // vertex too.
    first.setSizeUnchecked(numVertices + 1);
    byStart.setSizeUnchecked(edges.getSize());
    for (int i = 0; i <= numVertices; ++i)
    {
        first[i] = 0;
    }
    for (const DirectedEdge& e : edges)
    {
        // Counted one slot late, so that the running sum turns counts into start positions. Edges
        // starting at 0, 0 and 2 among 3 vertices give 0, 2, 0, 1 and then 0, 2, 2, 3.
        ++first[e.m_a + 1];
    }
    for (int i = 0; i < numVertices; ++i)
    {
        first[i + 1] += first[i];
    }
    for (int k = 0; k < edges.getSize(); ++k)
    {
        // first[a] runs ahead while filling and ends at the start of a + 1's run.
        byStart[first[edges[k].m_a]++] = k;
    }
    // Undoes the advance made while filling, from the top down so that no value is overwritten
    // before it is copied. In the example above the filled array 2, 2, 3, 3 becomes 0, 2, 2, 3
    // again.
    for (int i = numVertices; i > 0; --i)
    {
        first[i] = first[i - 1];
    }
    first[0] = 0;
    for (const DirectedEdge& e : edges)
    {
        if (bottoms[e.m_face] == 0)
        {
            continue;
        }
        for (int j = first[e.m_b]; j < first[e.m_b + 1]; ++j)
        {
            const DirectedEdge& r = edges[byStart[j]];
            // The reverse edge must lead back to this edge's start, and the two normals must be
            // within about 8 degrees of opposite. One such neighbour is enough to clear the face.
            if (r.m_b == e.m_a && planes[r.m_face].dot<3>(planes[e.m_face]).getReal() < -0.99f)
            {
                bottoms[e.m_face] = 0;
                break;
            }
        }
    }
    return ZV_SUCCESS;
}

namespace
{
    /// The farthest any input vertex of the raycaster, over triangles or an edge geometry, lies along d
    /// (at least 0).
    zvReal farthestAlong(const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& d)
    {
        const zvArray<zvVector4f>* vertices = raycaster.m_geometry != ZV_NULL ? &raycaster.m_geometry->m_vertices
                                              : raycaster.m_edgeGeometry != ZV_NULL
                                                  ? &raycaster.m_edgeGeometry->m_vertices
                                                  : ZV_NULL;
        // Starting at 0 can only put the top too high, which merely lengthens the ray. With all
        // vertices below the origin, the highest at -3, a centre at -4 gets a reach of 5 instead
        // of 2.
        zvReal farthest = 0.0f;
        if (vertices != ZV_NULL)
        {
            for (const zvVector4f& p : *vertices)
            {
                farthest = zvMath::max2(farthest, p.dot<3>(d).getReal());
            }
        }
        return farthest;
    }

    /// A cutting face lying in the walkable triangle's plane and facing down onto it sits in the hit
    /// filter's band at the confirmation ray's start, so the ray passes it. Standing on such a face's
    /// back is standing inside the closed solid it bottoms, as long as the solid goes on above the
    /// character's height: the triangle is unreachable when a ray from just above it meets anything
    /// up to the top of the input. A two-sided floor under open sky meets nothing and stays.
    template <typename IsSolidBottom>
    bool isUnderFlushBottom(const zvaiEdgeGeometryRaycaster& raycaster, int face, const zvVector4f& c,
                            const zvVector4f& d, zvSimdReal startOffset, bool& topKnown, zvReal& top,
                            IsSolidBottom&& isSolidBottom)
    {
        if (face <= 0 || face >= raycaster.m_facePlanes.getSize())
        {
            return false;
        }
        const zvVector4f& plane = raycaster.m_facePlanes[face];
        const zvReal facing = plane.dot<3>(d).getReal();
        const zvReal distance = plane.dot<3>(c).getReal() + plane.getComponent<3>();
        // The comparisons are negated so that a NaN also ends in false. isSolidBottom comes last
        // because its first call may have to build the table for the whole geometry. With a start
        // offset of 0.001 the face's plane may lie at most 0.00105 from the centre.
        if (!(facing < 0.0f) || !(zvMath::fabs(distance) <= 1.05f * startOffset.getReal()) || !isSolidBottom(face))
        {
            return false;
        }
        if (!topKnown)
        {
            top = farthestAlong(raycaster, d);
            topKnown = true;
        }
        // One unit past the top, so that a face at the very top is crossed and not just touched: a
        // top of 12 and a centre at 3 give a reach of 10.
        const zvReal reach = top - c.dot<3>(d).getReal() + 1.0f;
        if (!(reach > 0.0f))
        {
            return false;
        }
        zvVector4f from, to;
        // Starts on the far side of the centre from the flush face, so only what lies above can be
        // hit.
        from.setAddMul(c, d, startOffset);
        to.setAddMul(c, d, zvSimdReal(reach));
        return raycaster.castSegment(from, to);
    }
} // namespace

zvaiCuttingGeometryRaycaster::~zvaiCuttingGeometryRaycaster()
{
    // The raycaster would otherwise release the filter and the geometry after they are gone.
    m_raycaster.setHitFilter(ZV_NULL);
    m_raycaster.setTriangleGeometry(ZV_NULL);
    m_sortKeys.clearAndDeallocate();
    m_sortedAabbs.clearAndDeallocate();
    m_rayEnds.clearAndDeallocate();
    m_rayStarts.clearAndDeallocate();
    m_rayAabbs.clearAndDeallocate();
    m_faceAabbs.clearAndDeallocate();
}

// Needed before a context is used again, because the box and ray arrays are filled by appending
// and the raycaster still refers to the last call's geometry.
void zvaiCuttingGeometryRaycaster::reset()
{
    m_raycaster.reset();
    m_raycaster.setHitFilter(ZV_NULL);
    m_raycaster.setTriangleGeometry(ZV_NULL);
    m_faceAabbs.clear();
    m_rayAabbs.clear();
    m_rayStarts.clear();
    m_rayEnds.clear();
    m_sortedAabbs.clear();
    m_sortKeys.clear();
}

namespace
{
    // The caller must have reserved room for the markers and noted the number of real boxes
    // beforehand, since the array's size includes the markers afterwards.
    ZV_FORCE_INLINE void appendPadding(zvArray<zv1AxisSweep::AabbInt>& boxes)
    {
        for (int i = 0; i < zv1AxisSweep::NUM_PADDING; ++i)
        {
            boxes.expandByUnchecked(1)->setEndMarker();
        }
    }
} // namespace

// Fills results with one entry per triangle: -1 for no hit, otherwise the material of the blocking
// nearby triangle plus 1. The material serves as a source index here, and triangles whose material
// equals triangleIndex are left out. The length of direction is the length of the cast. On return
// the context still refers to nearbyGeometry, which must therefore live until the context is reset
// or destroyed.
zvResult zvaiNavMeshGenerationUtils::raycastAgainstCuttingGeometry(
    zvaiCuttingGeometryRaycaster& context, int triangleIndex, const zvArrayBase<zvVector4f>& vertices,
    const zvArrayBase<zvInt32>& triangles, zvArray<zvInt32>& results, const zvGeometry& nearbyGeometry,
    const zvVector4f& /*length*/, const zvVector4f& direction)
{
    ZV_ASSERT(0x6F74FCB9, (triangles.getSize() % 3) == 0, "( triangles.getSize() % 3) == 0");
    const int n = triangles.getSize() / 3;
    context.reset();
    context.m_filter.setEpsilon(0.001f);
    zvaiEdgeGeometryRaycaster& raycaster = context.m_raycaster;
    raycaster.m_faceFlagMask = zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY | zvaiEdgeGeometry::FLAGS_EXTRUDED;
    // No face is ignored by the raycaster itself; the triangle's own faces are kept out of the
    // sweep below instead.
    raycaster.m_ignoredFaceIndex = -1;
    raycaster.setHitFilter(&context.m_filter);
    const int numFaces = nearbyGeometry.m_triangles.getSize();
    if (raycaster.setTriangleGeometry(&nearbyGeometry).isFailure() || results.reserve(n).isFailure() ||
        context.m_faceAabbs.reserve(numFaces + zv1AxisSweep::NUM_PADDING).isFailure())
    {
        return ZV_FAILURE;
    }
    results.setSizeUnchecked(n);
    // Filled before the early return, so that a call with no face to test still reports "no hit"
    // for each triangle.
    for (int t = 0; t < n; ++t)
    {
        results[t] = -1;
    }
    for (int k = 0; k < numFaces; ++k)
    {
        if (nearbyGeometry.m_triangles[k].m_material != triangleIndex)
        {
            zvAabb box;
            getTriangleAabb(nearbyGeometry, k, box);
            context.m_faceAabbs.expandByUnchecked(1)->set(box, zvUint32(k));
        }
    }
    // Read before the padding goes in, so it counts real boxes only.
    const int numBoxes = context.m_faceAabbs.getSize();
    if (numBoxes == 0)
    {
        return ZV_SUCCESS;
    }

    // One pair of buffers serves both sorts, one after the other, so it is sized for the larger: 5
    // rays and 9 boxes give (9 + 3) & ~3 = 12.
    const int sortSize = (zvMax2(n, numBoxes) + 3) & ~3;
    if (context.m_rayAabbs.reserve(n + zv1AxisSweep::NUM_PADDING).isFailure() ||
        context.m_rayStarts.reserve(n).isFailure() || context.m_rayEnds.reserve(n).isFailure() ||
        context.m_sortedAabbs.reserve(sortSize).isFailure() || context.m_sortKeys.reserve(sortSize).isFailure())
    {
        return ZV_FAILURE;
    }
    zvVector4f margin;
    margin.setAll(FLT_EPSILON);
    for (int t = 0; t < n; ++t)
    {
        zvVector4f c;
        c.setAdd(vertices[triangles[3 * t]], vertices[triangles[3 * t + 1]]);
        c.add(vertices[triangles[3 * t + 2]]);
        c.mul(zvSimdReal(0.333333343f));
        zvVector4f start, end;
        // The step back scales with the direction's length: for a height of 1.8 the ray starts
        // 0.0018 behind the centre. That puts a face lying in the triangle's own plane inside the
        // segment, for the filter to judge.
        start.setSubMul(c, direction, zvSimdReal(0.001f));
        // The segment reaches the character's height above the centre: the direction already carries it.
        end.setAdd(c, direction);
        context.m_rayStarts.pushBackUnchecked(start);
        context.m_rayEnds.pushBackUnchecked(end);
        zvAabb box;
        box.m_min.setMin(start, end);
        box.m_max.setMax(start, end);
        box.m_min.sub(margin);
        box.m_max.add(margin);
        context.m_rayAabbs.expandByUnchecked(1)->set(box, zvUint32(t));
    }
    appendPadding(context.m_faceAabbs);
    appendPadding(context.m_rayAabbs);
    context.m_sortedAabbs.setSizeUnchecked(sortSize);
    context.m_sortKeys.setSizeUnchecked(sortSize);
    // Both lists must be sorted before the pair sweep, and the keys keep the link to the ray and
    // the face after the reordering.
    zv1AxisSweep::sortAabbsUsingBuffers(context.m_rayAabbs.begin(), n, context.m_sortKeys, context.m_sortedAabbs);
    zv1AxisSweep::sortAabbsUsingBuffers(context.m_faceAabbs.begin(), numBoxes, context.m_sortKeys,
                                        context.m_sortedAabbs);

    for (zv1AxisSweep::PairIterator it(context.m_rayAabbs.begin(), n, context.m_faceAabbs.begin(), numBoxes);
         it.next();)
    {
        const int t = int(it.getKeyA());
        const int k = int(it.getKeyB());
        // Any one blocking face is enough, so later pairs are skipped. The recorded face is the
        // first confirmed in sweep order, not necessarily the nearest.
        if (results[t] != -1)
        {
            continue;
        }
        zvVector4f fraction;
        fraction.setAll(1.0f);
        // Two numberings meet here: the raycaster counts nearby triangles from 1, while the result
        // counts source triangles from 1. Nearby triangle 4 with material 37 is cast against as
        // face 5 and recorded as 38.
        if (raycaster.castRayAgainstFace(k + 1, context.m_rayStarts[t], context.m_rayEnds[t], fraction))
        {
            results[t] = nearbyGeometry.m_triangles[k].m_material + 1;
        }
    }
    return ZV_SUCCESS;
}

// Marks each triangle that is blocked and then removes all marked ones in one go. The caller
// supplies either walkableGeometry or both vertices and faceKeys, and tris must hold its triangles
// face by face in the order and numbers of trisPerFace. With no triangles it returns at once and
// does not write compactedTrisPerFace.
zvResult zvaiNavMeshGenerationUtils::removeUnreachableTriangles(
    const zvaiNavMeshGenerationSettings& settings, zvaiEdgeGeometryRaycaster& raycaster,
    const zvaiEdgeGeometry* walkableGeometry, zvaiRemoveUnreachableTimers& timers, const zvaiCarverTree& carvers,
    const zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& tris, zvArray<zvInt32>& triConnectivity,
    zvArray<zvInt32>& compactedTrisPerFace, zvArray<zvInt32>* perTriangleData, const zvArray<zvInt32>* faceKeys,
    const zvArray<zvVector4f>* vertices, zvArray<zvInt32>* rayResults, zvaiNavMeshGenerationProgressCallback* callback,
    zvaiNavMeshGenerationProgressCallbackContext* callbackContext)
{
    const int numTriangles = tris.getSize() / 3;
    if (numTriangles == 0)
    {
        return ZV_SUCCESS;
    }
    // Marks are collected first because the loop addresses tris and rayResults by the same index;
    // removing during the loop would shift the entries still to come.
    zvBitField unreachable(numTriangles, 0);
    if (unreachable.getSize() != numTriangles)
    {
        return ZV_FAILURE;
    }
    const zvArray<zvVector4f>& points = walkableGeometry ? walkableGeometry->m_vertices : *vertices;
    zvaiRemoveUnreachableHitFilter filter(points, walkableGeometry, faceKeys, trisPerFace, tris, unreachable, 0.001f);
    if (filter.init().isFailure())
    {
        return ZV_FAILURE;
    }
    raycaster.m_faceFlagMask = zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY | zvaiEdgeGeometry::FLAGS_EXTRUDED;
    raycaster.m_ignoredFaceIndex = -1;
    raycaster.setHitFilter(&filter);

    const bool climbing = settings.m_wallClimbingSettings.m_enableWallClimbing;
    const zvSimdReal h(settings.m_characterHeight);
    const zvSimdReal startOffset(0.001f);
    const int numFaces = trisPerFace.getSize();
    // The top of the input along up, found on first need; a climbing triangle has its own up.
    bool topKnown = false;
    zvReal top = 0.0f;
    // Which downward faces bottom a solid rather than back a two-sided surface, found on first need. A
    // climbing triangle's up is its own, so there every downward face in its plane counts.
    zvArray<zvUint8> solidBottoms;
    // The check below can only answer yes or no, so a failure to build the table is remembered
    // here and reported after the loop.
    bool bottomsKnown = false, bottomsFailed = false;
    const auto isSolidBottom = [&](int face)
    {
        if (climbing)
        {
            return true;
        }
        // The flag is set before the attempt, so a failed build is not repeated for each triangle.
        if (!bottomsKnown)
        {
            bottomsKnown = true;
            bottomsFailed = markSolidBottoms(raycaster, settings.m_up, solidBottoms).isFailure();
        }
        return !bottomsFailed && face < solidBottoms.getSize() && solidBottoms[face] != 0;
    };
    // t is not reset between faces; it runs through tris once while face selects the run it
    // belongs to.
    for (int face = 0, t = 0; face < numFaces; ++face)
    {
        if (callback && callbackContext)
        {
            // Removal is step 5 of the generation; a request to stop is honoured only after it.
            callback->stepProgress(5, face, numFaces, callbackContext);
        }
        // Keeps a triangle from being blocked by the face it was cut from. Entry 0 of the face
        // tables is skipped, hence face + 1.
        raycaster.m_ignoredFaceIndex =
            walkableGeometry ? zvInt32(walkableGeometry->m_faces[face + 1].m_faceIndex) : (*faceKeys)[face + 1];
        for (const int end = t + trisPerFace[face]; t < end; ++t)
        {
            const zvVector4f p[3] = {points[tris[3 * t]], points[tris[3 * t + 1]], points[tris[3 * t + 2]]};
            zvVector4f c;
            c.setAdd(p[0], p[1]);
            c.add(p[2]);
            c.mul(zvSimdReal(0.333333343f));
            zvVector4f d = settings.m_up;
            if (climbing)
            {
                zvVector4f e1, e2;
                e1.setSub(p[1], p[0]);
                e2.setSub(p[2], p[0]);
                // When climbing, the triangle's own normal replaces the global up, so head room is
                // measured away from the wall.
                d.setCross(e1, e2);
                d = unitOrZero(d);
            }
            zvVector4f from[4], to[4];
            from[0].setSubMul(c, d, startOffset);
            to[0].setAddMul(c, d, h);
            bool marked = false;
            // The hint is tried first because one face is far cheaper to test than the whole
            // geometry. If it does not confirm, the triangle is not cleared but goes on to the
            // full tests.
            if (rayResults && (*rayResults)[t] >= 0)
            {
                zvaiTimedScope scope(timers.m_timer_rayCast);
                zvVector4f fraction;
                fraction.setAll(1.0f);
                marked =
                    raycaster.castRayAgainstFace((*rayResults)[t], from[0], to[0], fraction) ||
                    isUnderFlushBottom(raycaster, (*rayResults)[t], c, d, startOffset, topKnown, top, isSolidBottom);
                // The cached top was measured along this triangle's d, so a climbing triangle must
                // not pass it on to the next one.
                topKnown = topKnown && !climbing;
            }
            if (!marked)
            {
                zvaiTimedScope scope(timers.m_timer_rayBundleCast);
                for (int j = 0; j < 3; ++j)
                {
                    zvVector4f q;
                    q.setSub(p[j], c);
                    // The three extra rays stand 0.51 of the way from the centre to each corner,
                    // so they stay inside the triangle: a corner 10 away gives a ray 5.1 out. With
                    // the centre ray they also sample obstacles that miss the middle.
                    q.setAddMul(c, q, zvSimdReal(0.51f));
                    from[j + 1].setAddMul(q, d, startOffset);
                    to[j + 1].setAddMul(q, d, h);
                }
                marked = raycaster.castRayBundle(from, to, zvaiEdgeGeometryRaycaster::BUNDLE_EARLY_OUT_PER_RAY);
            }
            if (!marked)
            {
                zvaiTimedScope scope(timers.m_timer_carverContains);
                // Only the centre is tested against the carvers, and only for triangles the rays
                // did not mark.
                marked = carvers.isPointCarved(c);
            }
            if (marked)
            {
                unreachable.set(t);
            }
        }
    }
    // Leaving here skips the removal, since marks made without the table could be incomplete.
    if (bottomsFailed)
    {
        raycaster.setHitFilter(ZV_NULL);
        return ZV_FAILURE;
    }
    {
        zvaiTimedScope scope(timers.m_timer_removeTriangles);
        removeTriangles(unreachable, tris, triConnectivity, compactedTrisPerFace, perTriangleData, rayResults);
    }
    // The filter is a local object, so the raycaster must let go of it before this function
    // returns.
    raycaster.setHitFilter(ZV_NULL);
    return ZV_SUCCESS;
}

// Tests the segment from start to start + direction, so the fraction is measured in lengths of
// direction: with direction (0, 0, 2) and a triangle 0.5 above the start it is 0.25. fractionOut
// is written on a miss as well, so the return value has to be checked first.
bool zvaiNavMeshGenerationUtils::castRayTriangle(const zvVector4f& start, const zvVector4f& direction,
                                                 const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                 zvReal& fractionOut)
{
    zvVector4f end;
    end.setAdd(start, direction);
    zvcdRay ray;
    ray.setEndPoints(start, end);
    zvVector4f fraction;
    // Starting at 1 limits hits to the length of the segment.
    fraction.setAll(1.0f);
    zvVector4f normal;
    const bool hit = zvcdIntersectRayTriangle(ray, a, b, c, 0, fraction, normal) != 0;
    fractionOut = fraction.getComponent<0>();
    return hit;
}
