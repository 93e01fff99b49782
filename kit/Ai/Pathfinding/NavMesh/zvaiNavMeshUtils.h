#pragma once

// Static measures, geometry, single-face casts and consistency checks over
// nav meshes and their instances.
//
// Each face measure comes in a mesh form (vertices as stored, section space)
// and a World form over an instance (faces and edges through its index
// scheme, every vertex through its reference frame); some also in a Local
// form (section space, owned elements included). A face's corners are the
// start vertices of its own edges in order; a face of n own edges is the fan
// of triangles (first corner, start and end of edge i) for i = 1 .. n - 2.
// A vertex loop holds a polygon's corners with the first repeated at the end.

#include <Ai/Pathfinding/Astar/EdgeFilter/zvaiAstarEdgeFilter.h>
#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/Utilities/ComputeRegion/zvaiComputeRegionUtils.h>

struct zvcdRay;
class zvaiStaticTreeNavMeshQueryMediator;
class zvPseudoRandomGenerator;
class zvaiNavVolume;

class zvaiNavMeshUtils
{
public:
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;

    // Face measures.

    /// Writes the face's vertex loop into out, which must already hold m_numEdges + 1 entries.
    static void getFaceVertices(const zvaiNavMesh& mesh, const Face& face, zvArrayBase<zvVector4f>& out);
    /// The same for an instance face, in section space.
    /// Whether a section sits exactly at the identity, bit for bit: its corners are then its world positions.
    static bool isAtIdentity(const zvaiNavMeshInstance& instance);

    static void getFaceVerticesInstance(const zvaiNavMeshInstance& instance, const Face& face,
                                        zvArrayBase<zvVector4f>& out);
    /// The same moved into world space.
    static void getFaceVerticesWorld(const zvaiNavMeshInstance& instance, const Face& face,
                                     zvArrayBase<zvVector4f>& out);
    /// Unit normal of the face ((0, 0, 1, 0) when degenerate); answers the face's area.
    static zvSimdReal calcFaceNormal(const zvaiNavMesh& mesh, int faceIndex, zvVector4f& normalOut);
    static zvSimdReal calcFaceNormalWorld(const zvaiNavMeshInstance& instance, int faceIndex, zvVector4f& normalOut);
    /// Plane through the mean of the corners; a zero plane for a degenerate face or one without edges.
    static void calcFacePlane(const zvaiNavMesh& mesh, int faceIndex, zvVector4f& planeOut);
    static void calcFacePlaneWorld(const zvaiNavMeshInstance& instance, int faceIndex, zvVector4f& planeOut);
    /// Box of the corners grown by extent; inverted for a face without edges.
    static void calcFaceAabb(const zvaiNavMesh& mesh, int faceIndex, const zvVector4f& extent, zvAabb& aabbOut);
    static void calcFaceAabbWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvVector4f& extent,
                                  zvAabb& aabbOut);
    /// Mean of the corners (not the area centroid); the zero point for a face without edges.
    static void calcFaceCentroid(const zvaiNavMesh& mesh, int faceIndex, zvVector4f& centroidOut);
    static void calcFaceCentroidWorld(const zvaiNavMeshInstance& instance, int faceIndex, zvVector4f& centroidOut);
    static void calcEdgeMidpoint(const zvaiNavMesh& mesh, int edgeIndex, zvVector4f& midpointOut);
    static void calcEdgeMidpointWorld(const zvaiNavMeshInstance& instance, int edgeIndex, zvVector4f& midpointOut);
    /// Vertical plane through edgeIndex (absolute, one of the face's own edges), pointing out of an
    /// anticlockwise face.
    static void calcFaceEdgePlane(const zvaiNavMesh& mesh, int faceIndex, int edgeIndex, const zvVector4f& up,
                                  zvVector4f& planeOut);
    static void calcFaceEdgePlaneWorld(const zvaiNavMeshInstance& instance, int faceIndex, int edgeIndex,
                                       const zvVector4f& up, zvVector4f& planeOut);
    /// Vertical plane at corner k bisecting the two edges that meet there.
    static void calcFaceVertexPlane(const zvaiNavMesh& mesh, int faceIndex, int k, const zvVector4f& up,
                                    zvVector4f& planeOut);
    static void calcFaceVertexPlaneWorld(const zvaiNavMeshInstance& instance, int faceIndex, int k,
                                         const zvVector4f& up, zvVector4f& planeOut);

    // Polygon geometry.

    /// Unit normal of a loop, (0, 0, 1, 0) when degenerate.
    static void calcVertexLoopNormal(const zvArrayBase<zvVector4f>& loop, zvVector4f& normalOut);
    /// Plane of a loop through the mean of its corners; a zero normal when degenerate.
    static void calcPolygonNormal(const zvArrayBase<zvVector4f>& loop, zvVector4f& planeOut);
    static void calcVertexLoopEdgePlane(const zvArrayBase<zvVector4f>& loop, int i, const zvVector4f& up,
                                        zvVector4f& planeOut);
    static void getClosestPointOnFace(const zvaiNavMesh& mesh, const zvVector4f& point, int faceIndex,
                                      zvVector4f& pointOut);
    static void getClosestPointOnFaceWorld(const zvaiNavMeshInstance& instance, const zvVector4f& point, int faceIndex,
                                           zvVector4f& pointOut);
    static void getClosestPointOnFaceLocal(const zvaiNavMeshInstance& instance, const zvVector4f& point, int faceIndex,
                                           zvVector4f& pointOut);
    static void getClosestPointOnVertexLoop(const zvArrayBase<zvVector4f>& loop, const zvVector4f& point,
                                            zvVector4f& pointOut);
    /// Squared distance of p to segment ab in all lanes; pointOut (when given) gets the closest
    /// point with its parameter (0 at a, 1 at b) in w.
    /// Inline: the boundary floods ask it for every edge they pass.
    static ZV_FORCE_INLINE void getClosestPointOnSegment(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                                         zvVector4f& distanceSquaredOut, zvVector4f* pointOut = ZV_NULL)
    {
        zvVector4f d, ap, q;
        d.setSub(a, b);
        ap.setSub(a, p);
        zvSimdReal t;
        t.setDiv<ZV_ACCURACY_FAST, ZV_DIV_RESULT_ZERO>(ap.dot<3>(d), d.lengthSquared<3>());
        t.setClamped(t, zvSimdReal(0.0f), zvSimdReal(1.0f));
        q.setSubMul(a, d, t);
        distanceSquaredOut.setAll(q.distanceToSquared(p));
        if (pointOut)
        {
            pointOut->setXYZ_W(q, t);
        }
    }
    static bool aabbOverlapsVertexLoop(const zvAabb& aabb, const zvArrayBase<zvVector4f>& loop);
    static bool aabbOverlapsFace(const zvAabb& aabb, const zvaiNavMesh& mesh, int faceIndex);
    /// Whether the line through point along direction crosses the triangle (either winding, edges
    /// included, |direction . normal| above tolerance). fractionOut is always written: where the
    /// line meets the triangle's plane, in units of direction.
    static bool intersectLineTriangle(const zvVector4f& point, const zvVector4f& direction, const zvVector4f& t0,
                                      const zvVector4f& t1, const zvVector4f& t2, const zvVector4f& tolerance,
                                      zvSimdReal& fractionOut);
    static bool isPointInsideFaceEdgePlanes(const zvaiNavMeshInstance& instance, int faceIndex, const zvVector4f& up,
                                            const zvVector4f& point, zvSimdReal tolerance);
    /// Whether the closed segment touches the closed box.
    static bool segmentOverlapsAabb(const zvVector4f& start, const zvVector4f& end, const zvAabb& aabb);
    static bool edgeOverlapsAabbWorld(const zvaiNavMeshInstance& instance, const zvAabb& aabb, int edgeIndex);
    /// Minimum width across up of a convex polygon wound anticlockwise seen from up (corners, no
    /// repeated first corner), with the edge start and the antipodal corner that give it.
    static void calcConvexPolygonWidth(const zvArrayBase<zvVector4f>& corners, const zvVector4f& up, int& baseOut,
                                       int& antipodeOut, zvVector4f& widthOut);
    static void calcPointsAabb(const zvArrayBase<zvVector4f>& loop, const zvVector4f& extent, zvAabb& aabbOut);
    static void recalcMeshAabb(const zvaiNavMesh& mesh, const zvVector4f& extent, zvAabb& aabbOut);
    static void transformMesh(const zvTransformf& transform, zvaiNavMesh& mesh, bool transformOldAabb);

    // Single-face casts and point queries.

    /// Nearest hit of the ray (never beyond its own fraction) on the face's fan; fractionOut is
    /// written only on a hit.
    static bool castRayFace(const zvaiNavMesh& mesh, int faceIndex, const zvcdRay& ray, zvSimdReal& fractionOut);
    static bool castRayFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvcdRay& ray,
                                 zvSimdReal& fractionOut);
    /// Nearest hit of a sphere swept along the ray's whole direction; fractionOut written only on a hit.
    static bool castSphereFace(const zvaiNavMesh& mesh, int faceIndex, const zvcdRay& ray, zvSimdReal radius,
                               zvSimdReal& fractionOut);
    static bool castSphereFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvcdRay& ray,
                                    zvSimdReal radius, zvSimdReal& fractionOut);
    /// Whether the infinite line of the ray crosses the face; parameterOut written only then.
    static bool lineIntersectsFace(const zvaiNavMesh& mesh, int faceIndex, const zvcdRay& ray,
                                   zvSimdReal& parameterOut);
    static bool lineIntersectsFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex, const zvcdRay& ray,
                                        zvSimdReal& parameterOut);
    /// Nearest boundary edge in the plane through the origin perpendicular to unit up: its
    /// absolute index or -1; resultOut gets the closest point and the squared distance in w.
    static int getClosestBoundaryEdgeOnFace(const zvaiNavMesh& mesh, int faceIndex, const zvVector4f& point,
                                            const zvVector4f& up, zvVector4f& resultOut);
    static int getClosestBoundaryEdgeOnFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex,
                                                 const zvVector4f& point, const zvVector4f& up, zvVector4f& resultOut);
    static int getClosestBoundaryEdgeOnFaceLocal(const zvaiNavMeshInstance& instance, int faceIndex,
                                                 const zvVector4f& point, const zvVector4f& up, zvVector4f& resultOut);
    /// A point on the face's fan, triangles chosen by area; pointOut untouched for fewer than three edges.
    static void getRandomPointOnFace(const zvaiNavMesh& mesh, int faceIndex, zvPseudoRandomGenerator& random,
                                     zvVector4f& pointOut);
    static void getRandomPointOnFaceWorld(const zvaiNavMeshInstance& instance, int faceIndex,
                                          zvPseudoRandomGenerator& random, zvVector4f& pointOut);
    /// Closest point of the triangle; true when p projects strictly inside it.
    static bool closestPointOnTriangle(const zvVector4f& p, const zvVector4f& t0, const zvVector4f& t1,
                                       const zvVector4f& t2, zvVector4f& pointOut, zvVector4f* normalOut = ZV_NULL);

    // Consistency checks: each failed check is an assert report; the answer
    // says whether every check held. Nothing is read outside an array.

    static bool validateMesh(const zvaiNavMesh& mesh, bool checkVerticesInsideAabb);
    static bool validateInstance(const zvaiNavMeshInstance& instance, bool checkVerticesInsideAabb,
                                 bool checkClearanceCache);

    // Face centres.

    /// The edge that should become the face's first, so that its start vertex
    /// lies closest to a boundary stretch enclosed by connected edges; the
    /// face's own first edge for triangles and faces with fewer than two
    /// connected edges. up must be of unit length.
    static int findBestFaceCenterEdge(const zvaiNavMesh& mesh, int faceIndex, const zvVector4f& up);

    // Removing faces and compacting mesh arrays. These work on a plain mesh
    // whose opposite links are local indices. Out of memory answers
    // ZV_FAILURE with the mesh as it was (removeFaces leaves the list sorted).

    /// Removes the listed faces (sorted in place) and every edge no kept face reaches, renumbering
    /// all links; with clearOppositeLinks the removed faces' neighbours become boundaries.
    static zvResult removeFaces(zvaiNavMesh& mesh, zvArray<int>& facesToRemove, bool clearOppositeLinks);
    static void removeFace(zvaiNavMesh& mesh, int faceIndex, bool clearOppositeLinks);
    /// Drops the edges from edgeStartIdx on that no face reaches; with checkDeadEdgeMarkers,
    /// reports unused edges not marked DEAD_EDGE in their first data word and used ones that are.
    static zvResult removeUnusedEdges(zvaiNavMesh& mesh, int edgeStartIdx, bool checkDeadEdgeMarkers);
    /// Drops the vertices from vertexStartIdx on that no edge uses.
    static zvResult removeUnusedVertices(zvaiNavMesh& mesh, int edgeStartIdx, int vertexStartIdx);
    /// Rotates the face's own edges (and their data) so that newFirstEdgeIndex comes first, fixing
    /// the neighbours' back links.
    static void setFaceFirstEdge(zvaiNavMesh& mesh, int faceIndex, int newFirstEdgeIndex);
    static void copyEdge(zvaiNavMesh& mesh, int dst, int src);
    static void copyFace(zvaiNavMesh& mesh, int dst, int src);
    /// out[e] = the face whose walk reaches edge e, -1 for none.
    static void buildEdgeToFaceMap(const zvaiNavMesh& mesh, zvArray<int>& out);
    /// Makes each face's first edge the one findBestFaceCenterEdge chooses.
    static void setBestFaceCenters(zvaiNavMesh& mesh, const zvVector4f& up);

    // Owned faces and instance storage. Instance indices follow the
    // instance's scheme: originals (through their instanced copies), then
    // owned elements. With a collection, external links are followed into
    // the section their key names; without one they are left alone.

    /// Removes the listed owned faces (sorted in place), drops owned edges no face reaches and user
    /// edges that lost their partner, and relinks every opposite of a moved owned edge. A list
    /// naming a face twice or a face that is not owned is reported and refused; so is a run out of
    /// scratch memory, before anything changed.
    static void removeOwnedFaces(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection,
                                 zvArray<int>& facesToRemove, bool skipIfEmpty);
    /// Only the compaction and relinking of removeOwnedFaces.
    static void compactOwnedFaces(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection);
    /// Drops the instanced edges no original edge maps to.
    static void compactInstancedEdges(zvaiNavMeshInstance& instance);
    /// The same, told original edges that may have copies: when their entries name every slot, the
    /// whole map is not walked to pair the copies with their originals (nor, then, searched for an
    /// unlisted original naming a slot a listed one names, which instancing never makes).
    static void compactInstancedEdges(zvaiNavMeshInstance& instance, const int* candidates, int numCandidates);
    /// Lays the per-face clearance cache out for the current faces, keeping the known entries.
    static void resizeClearanceCache(zvaiNavMeshInstance& instance);
    /// Drops the owned vertices no edge uses, with their global clearance entries.
    static void removeUnusedOwnedVertices(zvaiNavMeshInstance& instance);
    /// Rotates the own edges of an owned face so that the given edge comes first, fixing the back
    /// links of its neighbours; keys of two sections are reported and change nothing.
    static void setFaceFirstEdgeInCollection(zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                             zvaiPackedKey newFirstEdgeKey);
    /// The instanced copy of an original edge, made (with striding data words) when there is none;
    /// null when out of memory.
    static Edge* instanceOriginalEdge(zvArray<Edge>& instancedEdges, const Edge& originalEdge,
                                      const zvaiNavMesh::EdgeData* originalEdgeData,
                                      zvArray<zvaiNavMesh::EdgeData>& instancedEdgeData, zvArray<zvInt32>& edgeMap,
                                      int originalIndex, int edgeDataStriding);

    // Region labelling (see zvaiComputeRegionUtils).

    typedef zvaiComputeRegionUtils::RegionsResult ComputeRegionsResult;
    static zvResult computeRegionsMesh(const zvaiNavMesh& mesh, bool sortBySize, zvArray<int>& regionsOut,
                                       ComputeRegionsResult& resultOut, zvArray<zvReal>* regionSizesOut);
    static zvResult computeRegions(const zvaiNavMeshInstance& instance, bool sortBySize, zvArray<int>& regionsOut,
                                   ComputeRegionsResult& resultOut, zvArray<zvReal>* regionSizesOut);
    static zvResult computeRegionsVolume(const zvaiNavVolume& volume, bool sortBySize, zvArray<int>& regionsOut,
                                         ComputeRegionsResult& resultOut, zvArray<zvReal>* regionSizesOut);
    /// The number of regions, or -1 on failure.
    static int computeRegionCountMesh(const zvaiNavMesh& mesh, bool sortBySize, zvArray<int>& regionsOut,
                                      zvArray<zvReal>* regionSizesOut);
    static int computeRegionCount(const zvaiNavMeshInstance& instance, bool sortBySize, zvArray<int>& regionsOut,
                                  zvArray<zvReal>* regionSizesOut);

    // Boundary queries around a point (world space, over the loaded sections).
    // A boundary edge is an own edge without an opposite, or blocked, or
    // refused by the edge filter where one is given. Boundary outputs hold
    // two points (start, end) per edge; they never grow: a query stops when
    // its output's capacity is reached.

    struct FaceEdgeKeyPair
    {
        zvaiPackedKey m_faceKey;
        zvaiPackedKey m_edgeKey;
    };

    enum NearbyBoundariesSearchType
    {
        SEARCH_NEIGHBORS = 0,
        SEARCH_FLOOD_FILL = 1
    };

    struct DistanceToBoundaryInput
    {
        DistanceToBoundaryInput();

        zvaiPackedKey m_startFaceKey;
        zvVector4f m_position;
        zvSimdReal m_maxDistance;
        /// Handed to the edge filter's context by address.
        zvaiAgentTraversalInfo m_agentInfo;
        const zvaiAstarEdgeFilter* m_edgeFilter;
    };

    struct DistanceToBoundaryResult
    {
        zvaiPackedKey m_edgeKey;
        zvSimdReal m_distanceSquared;
    };

    /// Appends (face, edge) for every own edge of the faces the mediator finds in the box whose
    /// world segment touches the box; ZV_FAILURE, reported and with pairsOut as it was, when the
    /// list could not grow.
    static zvResult getEdgesOverlappingAabb(const zvaiStreamingCollection& collection,
                                            const zvaiNavMeshQueryMediator& mediator,
                                            const zvaiNavMeshQueryMediator::QueryInputBase& input, const zvAabb& aabb,
                                            zvArray<FaceEdgeKeyPair>& pairsOut);
    static zvResult getEdgesOverlappingAabbDefault(const zvaiStreamingCollection& collection,
                                                   const zvaiNavMeshQueryMediator& mediator, const zvAabb& aabb,
                                                   zvArray<FaceEdgeKeyPair>& pairsOut);
    /// The same for one instance (keys in section 0).
    static zvResult getEdgesOverlappingAabbInInstance(const zvaiNavMeshInstance& instance,
                                                      const zvaiNavMeshQueryMediator& mediator,
                                                      const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                                      const zvAabb& aabb, zvArray<FaceEdgeKeyPair>& pairsOut);
    static void getNearbyBoundaries(const zvaiStreamingCollection::InstanceInfo* infos, int numInfos,
                                    zvaiPackedKey startFaceKey, const zvAabb& aabb,
                                    const zvaiAgentTraversalInfo* userData, const zvaiAstarEdgeFilter* filter,
                                    NearbyBoundariesSearchType searchType, const zvVector4f& position,
                                    const zvVector4f& up, zvArray<zvVector4f>& boundaryOut,
                                    const zvVector4f* const* worldVertices = ZV_NULL);
    /// Walks the faces around the box from the start face, across edges that face its centre.
    /// worldVertices, when given, holds one array per section of its instance's vertex positions
    /// in world space, as getVertexPositionWorld gives them (a null array: positions are
    /// transformed as they are read); the walk's output is the same either way.
    static void getNearbyBoundariesFlood(const zvaiStreamingCollection::InstanceInfo* infos, int numInfos,
                                         zvaiPackedKey startFaceKey, const zvAabb& aabb,
                                         const zvaiAgentTraversalInfo* userData, const zvaiAstarEdgeFilter* filter,
                                         const zvVector4f& up, zvArray<zvVector4f>& boundaryOut,
                                         const zvVector4f* const* worldVertices = ZV_NULL);
    /// The boundary edges in the box of the face and its direct neighbours.
    static void getBoundariesNeighbors(const zvaiStreamingCollection::InstanceInfo* infos, int numInfos,
                                       zvaiPackedKey faceKey, const zvAabb& aabb,
                                       const zvaiAgentTraversalInfo* userData, const zvaiAstarEdgeFilter* filter,
                                       const zvVector4f& position, zvArray<zvVector4f>& boundaryOut);
    static void getDistanceToNearestBoundary(const zvaiStreamingCollection& collection,
                                             const DistanceToBoundaryInput& input, DistanceToBoundaryResult& resultOut);
    /// Moves the point off the walls within radius, staying on its face. A failure, reported, when
    /// the heap refused the list of walls: pointOut is then the point as it was, unresolved.
    static zvResult resolveEdgePenetrations(const zvaiStreamingCollection& collection,
                                            const zvaiNavMeshQueryMediator& mediator,
                                            const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                            const zvVector4f& point, zvSimdReal radius, zvVector4f& pointOut);
    static zvResult resolveEdgePenetrations(const zvaiStreamingCollection& collection,
                                            const zvaiNavMeshQueryMediator& mediator,
                                            const zvaiNavMeshQueryMediator::QueryInputBase& input,
                                            const zvVector4f& point, zvaiPackedKey faceKey, zvSimdReal radius,
                                            zvVector4f& pointOut);
    /// False when a wall lies within radius of the point, or, said, when the heap refused the query its room.
    static bool isPointClearOfBoundaries(const zvaiStreamingCollection& collection,
                                         const zvaiNavMeshQueryMediator& mediator,
                                         const zvaiNavMeshQueryMediator::QueryInputBase& input, const zvVector4f& point,
                                         zvSimdReal radius);
    /// A point on the mesh in the box, clear of walls by radius, found by casting along the box's
    /// main axis; ZV_FAILURE after the last try, or without a mediator or a valid box.
    static zvResult findRandomClearPoint(const zvaiStreamingCollection& collection,
                                         const zvaiNavMeshQueryMediator* mediator,
                                         const zvaiNavMeshQueryMediator::QueryInputBase& input, const zvAabb& aabb,
                                         const zvVector4f& axis, zvPseudoRandomGenerator& random, zvSimdReal radius,
                                         zvVector4f& pointOut, int numTries);

    // Query mediators.

    enum MediatorType
    {
        MEDIATOR_STATIC_TREE = 0
    };
    /// Validates the mesh and builds a static-tree mediator over it (whatever the type, after a
    /// warning for any other); the caller owns the one reference. Null when out of memory.
    static zvaiStaticTreeNavMeshQueryMediator* setupQueryMediator(zvaiNavMesh& mesh,
                                                                  int mediatorType = MEDIATOR_STATIC_TREE);
};
