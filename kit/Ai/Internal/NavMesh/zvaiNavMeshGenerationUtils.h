#pragma once

// The stages of nav-mesh generation, from the input checks and preparation
// through the per-triangle cut, triangulation and mesh creation to edge
// connection and clean-up. The edge-pair tests also have run-time forms over
// instances without a raycaster: the streaming set-up joins sections with
// them, and the nav-mesh cutter re-stitches cut faces to their neighbours.

#include <Ai/Internal/NavMesh/zvaiEdgeValueMap.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiNavMeshEdgeMatchingParameters.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/System/Error/zvError.h>

class zvaiCarverTree;
class zvaiEdgeGeometryRaycaster;
class zvaiNavMeshGenerationProgressCallback;
struct zvaiNavMeshGenerationProgressCallbackContext;
struct zvaiRemoveUnreachableTimers;
class zvaiCuttingGeometryRaycaster;
class zvaiEdgeGeometry;
struct zvaiCsgGetNearbyGeomTimers;
class zvaiNavMesh;
class zvaiNavMeshInstance;
class zvcdDynamicAabbTree;
struct zvaiConnectEdgesTimers;
class zvaiNavMeshTriangulationInfo;
class zvGeometry;
struct zvaiCsgTriangulateTimers;

/// The driver's answer.
enum zvaiNavMeshGenerationResult
{
    GENERATION_ABORTED = 0,
    GENERATION_EMPTY = 1,
    GENERATION_OUT_OF_RESOURCES = 2,
    GENERATION_SUCCESS = 5
};

/// What a generation fills besides its answer; every member may be null and stays the caller's.
struct zvaiNavMeshGenerationOutputs
{
    zvGeometry* m_weldedGeometry = ZV_NULL;
    zvBitField* m_walkableTriangles = ZV_NULL;
    zvBitField* m_cuttingTriangles = ZV_NULL;
    /// Only with simplification: the mesh as it was before it.
    zvaiNavMesh* m_unsimplifiedNavMesh = ZV_NULL;
    zvaiNavMesh* m_navMesh = ZV_NULL;
};

struct zvaiNavMeshGenerationUtils
{
    typedef zvaiNavMeshEdgePair EdgePair;
    typedef zvaiNavMeshSharedEdgeSplit SharedEdgeSplit;

    // The generation driver: a nav mesh from a triangle soup.

    /// Builds the nav mesh of triMesh into outputs. raycaster, when given, is a raycaster over the
    /// input that edge connection uses; the driver builds its own for the other stages anyway.
    static zvaiNavMeshGenerationResult generateNavMesh(const zvaiNavMeshGenerationSettings& settings,
                                                       const zvGeometry& triMesh, zvaiNavMeshGenerationOutputs& outputs,
                                                       zvaiNavMeshGenerationProgressCallback* callback,
                                                       zvaiEdgeGeometryRaycaster* raycaster);
    /// generateNavMesh filling only navMesh.
    static zvaiNavMeshGenerationResult generateNavMeshOnly(const zvaiNavMeshGenerationSettings& settings,
                                                           const zvGeometry& geometry, zvaiNavMesh& navMesh,
                                                           zvaiNavMeshGenerationProgressCallback* callback);
    static zvaiNavMeshGenerationResult generateNavMeshOutputs(const zvaiNavMeshGenerationSettings& settings,
                                                              const zvGeometry& geometry,
                                                              zvaiNavMeshGenerationOutputs& outputs,
                                                              zvaiNavMeshGenerationProgressCallback* callback);
    /// buildMaterialMap under the name the older drivers call it by.
    static void buildMaterialFlagsMap(zvResult& resultOut, const zvaiNavMeshGenerationSettings& settings,
                                      zvaiMaterialFlagsMap& mapOut);

    // Generation inputs: materials, carvers and the clipped working copy, early region pruning, the
    // cutting geometry near a walkable triangle, head-room ray tests, the edge value map.

    typedef zvaiEdgeValueMap EdgeValueMap;

    /// Each material-map entry's flags by its material, a later entry of the same material replacing
    /// an earlier one; ZV_FAILURE, with the map unchanged, when it cannot grow.
    static zvResult buildMaterialMap(const zvaiNavMeshGenerationSettings& settings, zvaiMaterialFlagsMap& mapOut);
    /// The settings' carvers (a reference each) and, for non-empty bounds, a carver removing everything
    /// outside them (grown by half the character width when the mesh is shrunk); clipBoxOut is the bounds
    /// grown by the character height, and carvers wholly outside it are dropped.
    static zvResult gatherCarvers(const zvaiNavMeshGenerationSettings& settings, zvArray<const zvaiCarver*>& carversOut,
                                  zvAabb& clipBoxOut);
    /// The source's triangles whose box overlaps clipBox (touching counts; all of them for an empty box),
    /// their vertices renumbered by first use, wound counter-clockwise.
    static zvResult copyInputGeometry(zvGeometry& geometryOut, const zvGeometry& geometry, const zvAabb& clipBox,
                                      zvUint8 winding);
    /// Exchanges the second and third vertex of every triangle.
    static void flipTriangleWinding(zvGeometry& geometry);
    /// One leaf per triangle whose bit is set, its index as leaf data.
    static zvResult buildDynamicTree(const zvGeometry& geometry, const zvaiNavMeshGenerationSettings& settings,
                                     const zvBitField& triangles, zvcdDynamicAabbTree& treeOut);
    /// Min and max of the three vertices, all four lanes.
    static void getTriangleAabb(const zvGeometry& geometry, int triangle, zvAabb& boxOut);
    static void getTriangleVertices(const zvGeometry& geometry, const zvaiNavMeshGenerationSettings& settings,
                                    int triangle, zvVector4f& aOut, zvVector4f& bOut, zvVector4f& cOut);
    /// A walkable material, a walkable slope at the centre (not asked with wall climbing), and not carved.
    static bool isTriangleWalkable(const zvGeometry& geometry, int triangle,
                                   const zvaiNavMeshGenerationSettings& settings, const zvaiCarverTree& carvers,
                                   const zvaiMaterialFlagsMap& materialMap);
    static bool isTriangleCutting(const zvGeometry& geometry, int triangle,
                                  const zvaiNavMeshGenerationSettings& settings,
                                  const zvaiMaterialFlagsMap& materialMap);

    /// Clears the walkable bits of every group of walkable triangles (boxes within the step height along
    /// up or the separation across it join) whose area is below the minimum or that lies far from every
    /// seed point, unless it reaches the border of the domain or would take every walkable triangle.
    /// ZV_FAILURE with the bits unchanged when memory ran out.
    static zvResult pruneTriangleRegions(const zvGeometry& geometry, const zvaiNavMeshGenerationSettings& settings,
                                         zvBitField& walkable);
    /// The numWalkable triangles whose bit is set joined into groups by their boxes grown by half the
    /// pruning reach, every other triangle a group of its own: the member count of each group and the
    /// triangle indices group after group; domainOut is the union of the grown boxes within the bounds.
    static zvResult groupWalkableTriangles(const zvGeometry& geometry, const zvaiNavMeshGenerationSettings& settings,
                                           const zvBitField& walkable, int numWalkable, zvAabb& domainOut,
                                           zvArray<int>& membersPerGroup, zvArray<int>& membersOut);
    /// The input triangles that intrude into the space above triangleIndex (its prism along up, or along
    /// its normal with wall climbing, of the character height) among the tree's leaves in queryAabb, copied
    /// into nearbyGeometry in the tree's order with the input triangle's index as material and each input
    /// vertex copied once; nearbyEdgeGeometry is rebuilt from them.
    static zvResult getNearbyCuttingGeometry(const zvAabb& queryAabb, const zvGeometry& geometry, int triangleIndex,
                                             const zvaiNavMeshGenerationSettings& settings,
                                             const zvcdDynamicAabbTree& tree, zvGeometry& nearbyGeometry,
                                             zvaiEdgeGeometry& nearbyEdgeGeometry, zvaiCsgGetNearbyGeomTimers& timers);
    /// What the older whole-mesh driver hands back beyond the mesh; a null member gets a local object.
    struct DeprecatedGenerationOutputs
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvaiNavMeshGenerationUtils::DeprecatedGenerationOutputs)

        DeprecatedGenerationOutputs()
            : m_cuttingGeom(ZV_NULL), m_walkableGeom(ZV_NULL), m_extrudedCuttingGeom(ZV_NULL),
              m_unsimplifiedNavMesh(ZV_NULL), m_navMesh(ZV_NULL)
        {
        }

        zvaiEdgeGeometry* m_cuttingGeom;
        zvaiEdgeGeometry* m_walkableGeom;
        zvaiEdgeGeometry* m_extrudedCuttingGeom;
        zvaiNavMesh* m_unsimplifiedNavMesh;
        zvaiNavMesh* m_navMesh;
    };

    typedef zvaiCuttingGeometryRaycaster CuttingGeometryRaycaster;
    /// For each new triangle (vertex-index triples into vertices) of walkable triangle triangleIndex, the
    /// first nearby cutting triangle (not triangleIndex's own) that the segment from just below its centre
    /// to direction (the character's height along up) above it crosses: its input index + 1, or -1.
    static zvResult raycastAgainstCuttingGeometry(zvaiCuttingGeometryRaycaster& context, int triangleIndex,
                                                  const zvArrayBase<zvVector4f>& vertices,
                                                  const zvArrayBase<zvInt32>& triangles, zvArray<zvInt32>& results,
                                                  const zvGeometry& nearbyGeometry, const zvVector4f& length,
                                                  const zvVector4f& direction);
    /// Removes, face by face, every triangle whose recorded ray hit is confirmed, whose centre and three
    /// inner corner rays of the character's height all hit the raycaster's cutting geometry, or whose
    /// centre lies in a carver. The face keys come from walkableGeometry (face i + 1) or faceKeys (entry
    /// i + 1) with vertices. ZV_FAILURE, nothing removed, when memory ran out.
    static zvResult removeUnreachableTriangles(
        const zvaiNavMeshGenerationSettings& settings, zvaiEdgeGeometryRaycaster& raycaster,
        const zvaiEdgeGeometry* walkableGeometry, zvaiRemoveUnreachableTimers& timers, const zvaiCarverTree& carvers,
        const zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& tris, zvArray<zvInt32>& triConnectivity,
        zvArray<zvInt32>& compactedTrisPerFace, zvArray<zvInt32>* perTriangleData, const zvArray<zvInt32>* faceKeys,
        const zvArray<zvVector4f>* vertices, zvArray<zvInt32>* rayResults,
        zvaiNavMeshGenerationProgressCallback* callback, zvaiNavMeshGenerationProgressCallbackContext* callbackContext);
    /// Per face of the raycaster, 1 for a downward input face that bottoms a solid: not the back of a
    /// two-sided surface, whose edges run against those of a face in its plane facing the other way.
    /// Input edges are matched by position, so unwelded copies of a vertex are one.
    static zvResult markSolidBottoms(const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& up,
                                     zvArray<zvUint8>& bottoms);
    /// Whether the segment from start along direction (its whole length) crosses the triangle, either side;
    /// fractionOut is where, 1 without a hit.
    static bool castRayTriangle(const zvVector4f& start, const zvVector4f& direction, const zvVector4f& a,
                                const zvVector4f& b, const zvVector4f& c, zvReal& fractionOut);
    static void closestPointOnTriangle(const zvVector4f& p, const zvVector4f& a, const zvVector4f& b,
                                       const zvVector4f& c, zvVector4f& out);

    /// v / |v| over x, y, z; the zero vector when the squared length is not positive.
    static zvVector4f unitOrZero(const zvVector4f& v);

    /// A walkable triangle swept along a direction: the space a character standing on it occupies.
    /// Plane normals point either way; each plane's inner side is that of a prism corner off it.
    struct alignas(16) ExtrudedTrianglePrism
    {
        void set(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, const zvVector4f& direction,
                 zvSimdReal length);
        /// Some face plane has the whole triangle on its outer side, touching included.
        bool separatesTriangle(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
        /// As separatesTriangle, with the triangle more than FLT_EPSILON beyond the plane.
        bool separatesTriangleStrict(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c) const;
        /// The plane of p, q, r has all six corners more than FLT_EPSILON on one side.
        bool isSeparatedByTrianglePlane(const zvVector4f& p, const zvVector4f& q, const zvVector4f& r) const;

        /// Normal in x, y, z, offset in w: base, top, sides V0-V1, V1-V2, V2-V0.
        zvVector4f m_planes[5];
        zvVector4f m_vertices[3];
        /// The direction times the length.
        zvVector4f m_extrusion;
    };

    /// Signed distances of p0..p3 in the four lanes.
    static zvVector4f calcPlaneDistances(const zvVector4f& plane, const zvVector4f& p0, const zvVector4f& p1,
                                         const zvVector4f& p2, const zvVector4f& p3);
    /// a, b and c on the side of the plane away from reference, or on it; NaN never is.
    static bool isTriangleBeyondPlane(const zvVector4f& plane, const zvVector4f& a, const zvVector4f& b,
                                      const zvVector4f& c, const zvVector4f& reference);
    static bool isTriangleBeyondPlaneStrict(const zvVector4f& plane, const zvVector4f& a, const zvVector4f& b,
                                            const zvVector4f& c, const zvVector4f& reference);
    /// p, q and r each more than FLT_EPSILON (as a product of signed distances) on the side away from reference.
    static bool isTriangleOppositeToPoint(const zvVector4f& plane, const zvVector4f& p, const zvVector4f& q,
                                          const zvVector4f& r, const zvVector4f& reference);
    /// Any index of the triple t1 equal to any of t2.
    static bool trianglesShareVertex(const zvInt32* t1, const zvInt32* t2);
    /// Writes the generation snapshot of the geometry and a copy of the settings that does not ask for
    /// another snapshot to the settings' snapshot file; a file that cannot be written is warned about
    /// once per process and generation goes on.
    static void saveInputSnapshot(const zvaiNavMeshGenerationSettings& settings, const zvGeometry& geometry);

    // Input checks and quantization: diagnostics offered to callers, the grid snapping of the working
    // geometry, the removal of triangles the generation cannot read, and the mesh-size limit.

    /// Largest half extents the input may have across and along the up direction.
    struct InputRangeSettings
    {
        InputRangeSettings() : m_maxHorizontalRange(10000.0f), m_maxVerticalRange(1000.0f) {}
        zvReal m_maxHorizontalRange;
        zvReal m_maxVerticalRange;
    };

    /// checkVertexRanges on the geometry's vertices, then checkTriangleOverlaps. Reports only.
    static void checkInputGeometry(const zvaiNavMeshGenerationSettings& settings, const InputRangeSettings& ranges,
                                   const zvGeometry& geometry);
    /// Warns once per vertex with a NaN coordinate; asserts when the vertices give no valid box (none, or
    /// a NaN) and then checks no range; otherwise warns for each half extent of the box, along two
    /// directions across up and along up, at or beyond its range.
    static void checkVertexRanges(const zvArray<zvVector4f>& vertices, zvReal maxHorizontalRange,
                                  zvReal maxVerticalRange, const zvVector4f& up);
    /// For 100000 triangles and more: warns for each triangle with a NaN or out-of-range vertex and for
    /// each triangle whose box overlaps 100000 or more of the boxes after it in sweep order (counting
    /// stops there).
    static void checkTriangleOverlaps(const zvGeometry& geometry);
    /// Snaps every lane of every vertex to the grid of size g counted from each whole unit, downwards for
    /// non-negative values and to the nearest point for negative ones. A g outside (0, 1) is asserted
    /// and leaves the vertices unchanged.
    static void quantizeGeometry(zvGeometry& geometry, zvReal g);
    /// The per-vector step of quantizeGeometry, with g and 1/g in all four lanes; a NaN lane stays NaN.
    static void quantizeVector(zvVector4f& v, const zvVector4f& g, const zvVector4f& invG);
    /// The source's triangles whose three indices name vertices and whose vertices have finite x, y and z,
    /// with those vertices renumbered by first use and materials kept. Warns with the number dropped;
    /// ZV_FAILURE, with geometryOut emptied, when the arrays cannot grow.
    static zvResult copyValidTriangles(zvGeometry& geometryOut, const zvGeometry& geometry, int& numDroppedOut);
    /// Warns and gives ZV_FAILURE when a mesh of these counts reaches the 0x400000 faces or edges that a
    /// packed key can index.
    static zvResult checkNavMeshSize(int numFaces, int numEdges);

    /// Rejection codes of the edge-pair tests; MATCH (-1) when the edges match.
    enum MatchResult
    {
        MATCH = -1,
        REJECT_PLANAR_ALIGNMENT = 0,
        REJECT_VERTICAL_ALIGNMENT = 1,
        REJECT_SEPARATION = 2,
        REJECT_NO_OVERLAP = 3,
        REJECT_SHORT_OVERLAP = 4,
        REJECT_EMPTY_SHARED_PART = 5,
        REJECT_STEP_HEIGHT = 6,
        REJECT_OVERHANG = 7,
        REJECT_BEHIND_FACE = 8,
        REJECT_NO_DEPTH = 9,
        REJECT_TRAVERSAL_BLOCKED = 11,
        REJECT_FACE_NORMAL_ALIGNMENT = 12,
        REJECT_EDGE_ALIGNMENT = 13
    };

    /// Judges edgeA of faceA and edgeB of faceB (plain indices within each instance) relative to
    /// the world up direction. characterHeight is read only by the traversal check, which needs a
    /// raycaster and so never runs here.
    static int matchPlanarEdgePair(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                   const zvVector4f& characterHeight, const zvaiNavMeshInstance& instanceA,
                                   const zvaiNavMeshInstance& instanceB, int edgeA, int edgeB, int faceA, int faceB,
                                   EdgePair& pairOut);

    /// Judges the edges in 3-D against the faces' own normals (wall-climbing meshes). up is the
    /// zero vector for every caller.
    static int matchClimbingEdgePair(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                     const zvVector4f& characterHeight, const zvaiNavMeshInstance& instanceA,
                                     const zvaiNavMeshInstance& instanceB, int edgeA, int edgeB, int faceA, int faceB,
                                     EdgePair& pairOut);

    /// The planar test, the climbing test, or both (one climbing mesh), chosen from the meshes'
    /// flags. With both, the shared parts are intersected; an empty intersection is rejected.
    static int matchEdgePair(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                             const zvaiNavMeshInstance& instanceA, const zvaiNavMeshInstance& instanceB, int edgeA,
                             int edgeB, int faceA, int faceB, EdgePair& pairOut);

    /// Given pairs sorted best last, drops (clears m_isValid) each pair whose interval on an edge
    /// overlaps that of a better pair of the same edge, trimming overlaps below 0.01 instead.
    /// ZV_FAILURE only when the working arrays cannot be allocated.
    static zvResult resolveEdgeMatches(zvArray<EdgePair>& pairs);

    /// Moves interval ends within tolerance (a positive parameter distance) of 0, of 1 or of the
    /// neighbouring interval on the same edge onto them, side A first, then side B. Leaves the
    /// pairs ordered by B's edge key and start.
    static void snapSharedIntervals(zvArray<EdgePair>& pairs, zvReal tolerance);

    // Triangles of cut faces: tris holds three vertex indices per triangle, triConnectivity one flag
    // per triangle edge (edge k of triangle t runs from tris[3t+k] to tris[3t+(k+1)%3]; 1 on an
    // edge of the input face), trisPerFace the number of triangles of each input face in turn.

    /// Triangulates every face but the zero face of the cut geometry with the generation
    /// triangulator under the even-odd rule, appending triangles over the geometry's own vertex
    /// indices, their edge flags, one count per face and, when given, each triangle's face data.
    /// A face with a non-finite vertex gives no triangles (reported). forceLocalDomain fits the
    /// triangulator to every face. ZV_FAILURE (memory or a failed triangulator) keeps the faces
    /// done before.
    static zvResult triangulate(const zvaiNavMeshGenerationSettings& settings, const zvaiEdgeGeometry& geometry,
                                zvArray<zvInt32>& tris, zvArray<zvInt32>& trisPerFace,
                                zvArray<zvInt32>& triConnectivity, zvArray<zvInt32>* triangleFaceData,
                                bool forceLocalDomain);
    /// triangulate with a work record and timers the caller keeps over many calls.
    static zvResult triangulateFaces(const zvaiNavMeshGenerationSettings& settings, const zvaiEdgeGeometry& geometry,
                                     zvaiCsgTriangulateTimers& timers, zvaiNavMeshTriangulationInfo& info,
                                     zvArray<zvInt32>& tris, zvArray<zvInt32>& trisPerFace,
                                     zvArray<zvInt32>& triConnectivity, zvArray<zvInt32>* triangleFaceData,
                                     bool forceLocalDomain);

    // One group of triangles (an input face's): 3T vertex indices, edge slot 3t+k from entry 3t+k to
    // 3t+(k+1)%3, and oppBase: per slot the group-local slot on the other side of the edge, or -1.

    /// Work storage of the convex merge, kept over every group of one nav-mesh creation.
    struct HertelMehlhornStorage
    {
        /// Per piece its vertex indices in boundary order.
        zvArray<zvArray<zvInt32>> m_convexPieces;
        /// Per piece edge (from vertex i to i + 1): (neighbour piece << 32) | neighbour's edge, or all ones.
        zvArray<zvArray<zvUint64>> m_sharedEdges;
        /// Per piece its first edge in the group's output.
        zvArray<zvInt32> m_edgeBase;
    };

    /// Links the slots of every edge shared by exactly two triangles; edges of one triangle, or
    /// of three or more, stay -1. ZV_FAILURE (oppBase all -1) when the sort records cannot be had.
    static zvResult calcTriangleOpposites(const zvInt32* tris, int numTriEdges, zvInt32* oppBase);
    /// Merges neighbouring triangles of equal material into convex polygons of fewer than
    /// m_maxNumEdgesPerFace vertices, a reflex corner passing when it is under 180 degrees plus
    /// |m_convexThreshold| (threshold 0: none). Writes the polygons' vertices, counts, materials and
    /// per polygon edge the group-local index of its opposite polygon edge, or -1. The outputs hold
    /// room for the unmerged case (3T vertices and opposites, T counts and materials).
    static zvResult hertelMehlhornFace(const zvArrayBase<zvVector4f>& vertices, const zvInt32* tris,
                                       const zvInt32* triMaterials, const zvInt32* oppBase, int numTriEdges,
                                       const zvaiNavMeshGenerationSettings& settings, zvInt32* polyVerticesOut,
                                       zvInt32* polyMaterialsOut, zvInt32* oppositesOut, zvInt32* vertexCountsOut,
                                       int& numPolysOut, const zvVector4f& normal, HertelMehlhornStorage& storage);
    /// Every triangle as a polygon of its own.
    static zvResult trianglesToPolygons(const zvInt32* tris, const zvInt32* triMaterials, const zvInt32* oppBase,
                                        int numTriEdges, zvInt32* polyVerticesOut, zvInt32* polyMaterialsOut,
                                        zvInt32* oppositesOut, zvInt32* vertexCountsOut, int& numPolysOut);
    /// The entries of a that occur in b, each entry of a counted once.
    static int countSharedVertices(const zvArrayBase<zvInt32>& a, const zvArrayBase<zvInt32>& b);

    /// Makes the nav-mesh faces of the cleaned triangles: duplicates (any rotation or winding) go,
    /// each input face's triangles are merged into convex faces (or kept as triangles when
    /// m_convexThreshold < 0) with materials from the input triangles (faceData: per edge-geometry
    /// face the input triangle index + 1) or the painters over their centroids, their interior edges
    /// linked both ways, edges on input-face borders left open; then the vertices are swapped in.
    /// ZV_FAILURE (memory, or the painter query) leaves the mesh as it was.
    static zvResult createNavMesh(zvArray<zvVector4f>& vertices, zvArray<zvInt32>& tris, zvArray<zvInt32>& trisPerFace,
                                  zvArray<zvInt32>& triConnectivity, const zvArray<zvInt32>& faceData,
                                  const zvGeometry& geometry, const zvaiCarverTree& carverTree,
                                  const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& navMesh);
    /// createNavMesh with one material per triangle (compacted with the triangles).
    static zvResult createNavMeshFromTriangleMaterials(zvArray<zvVector4f>& vertices, zvArray<zvInt32>& tris,
                                                       zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                                       zvArray<zvInt32>& perTriangleData,
                                                       const zvaiCarverTree& carverTree,
                                                       const zvaiNavMeshGenerationSettings& settings,
                                                       zvaiNavMesh& navMesh);
    /// The body of both: exactly one of perTriangleData and faceData (with geometry) is given.
    static zvResult createNavMeshInternal(zvArray<zvVector4f>& vertices, zvArray<zvInt32>& tris,
                                          zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                          zvArray<zvInt32>* perTriangleData, const zvArray<zvInt32>* faceData,
                                          const zvGeometry* geometry, const zvaiCarverTree& carverTree,
                                          const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& navMesh);

    /// Drops triangles with a repeated index, twice the area below m_degenerateAreaThreshold, a
    /// height over the longest edge below m_degenerateWidthThreshold (a threshold of 0 or NaN skips
    /// its test), and, without wall climbing, those facing away from m_up; a NaN flags. ZV_FAILURE,
    /// the arrays unchanged, only when the bit field cannot be allocated.
    static zvResult removeDegenerateTriangles(const zvArrayBase<zvVector4f>& vertices, zvArray<zvInt32>& tris,
                                              zvArray<zvInt32>& trisPerFace, zvArray<zvInt32>& triConnectivity,
                                              zvArray<zvInt32>* perTriangleDataInOut,
                                              const zvaiNavMeshGenerationSettings& settings);
    /// Removes the flagged triangles in place, keeping the order of the rest, their faces' counts
    /// (faces left empty keep a count of 0) and the given per-triangle arrays alike.
    static void removeTriangles(const zvBitField& trianglesToRemove, zvArray<zvInt32>& tris,
                                zvArray<zvInt32>& triConnectivity, zvArray<zvInt32>& trisPerFace,
                                zvArray<zvInt32>* perTriangleDataInOut, zvArray<zvInt32>* perTriangleDataInOut2);
    /// The squared height of the triangle over its longest edge.
    static zvReal calcTriangleHeightSquared(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2);
    /// ((p1 - p0) x (p2 - p0)) . up, not normalised.
    static zvReal calcTriangleUpDot(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                    const zvVector4f& up);

    // Wall climbing: the box around a walkable triangle extruded along its normal.

    struct alignas(16) ExtrudedTriangleObb
    {
        /// Box over the triangle's bounding rectangle in its plane, from the
        /// plane to 2h along n (centre h along n), every side widened by 1e-4.
        static void setFromTriangle(ExtrudedTriangleObb& boxOut, const zvVector4f& p0, const zvVector4f& p1,
                                    const zvVector4f& p2, const zvVector4f& n, zvSimdReal h);
        /// Separating-axis test over 13 axes; touching counts as overlap.
        static bool overlapsTriangle(const ExtrudedTriangleObb& box, const zvVector4f& q0, const zvVector4f& q1,
                                     const zvVector4f& q2);
        static void projectOntoAxis(const ExtrudedTriangleObb& box, const zvVector4f& axis, zvSimdReal& minOut,
                                    zvSimdReal& maxOut);

        zvVector4f m_center;
        /// The extrusion axis, the longest edge's direction, and the direction from it towards the opposite vertex.
        zvVector4f m_axes[3];
        /// Along the three axes in x, y, z; the margin in w.
        zvVector4f m_halfExtents;
    };

    static void projectTriangleOntoAxis(const zvVector4f& axis, const zvVector4f& q0, const zvVector4f& q1,
                                        const zvVector4f& q2, zvSimdReal& minOut, zvSimdReal& maxOut);
    /// s + t (e - s), t unclamped; s itself when the line points (nearly) coincide.
    static void closestPointOnLine(const zvVector4f& p, const zvVector4f& s, const zvVector4f& e, zvVector4f& out);
    /// Within tolerance of the plane of T0, T1, T2 and inside its edges; false for a degenerate triangle.
    static bool isPointOnTriangle(const zvVector4f& t1, const zvVector4f& t0, const zvVector4f& p, const zvVector4f& t2,
                                  zvSimdReal tolerance);

    /// One split per side of every valid pair (keys are packed keys; faces are read through each
    /// side's instance), sorted by face, edge position and start, followed in storage by an end
    /// marker {-1, -1, null, -1, -1} outside the count. ZV_FAILURE only when the array cannot grow.
    static zvResult gatherSharedEdgeSplits(const zvaiNavMeshInstance& instanceA, const zvaiNavMeshInstance& instanceB,
                                           zvArray<EdgePair>& pairs, zvArray<SharedEdgeSplit>& splitsOut);

    // Edge connection of a mesh being generated: the mesh forms of the edge-pair tests, the
    // traversal checks over the input geometry, candidates, splitting, linking and clean-up.

    /// Both whole edges and their shared parts: the current parameters, the points at them and
    /// those points flattened along up.
    struct alignas(16) EdgePairGeometry
    {
        EdgePairGeometry(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1);
        void setParameters(zvReal tStartA, zvReal tEndA, zvReal tStartB, zvReal tEndB);
        bool isEmpty() const { return !(m_tStartA < m_tEndA && m_tStartB < m_tEndB); }
        void flatten(const zvVector4f& up);
        void storeParameters(EdgePair& pair) const;

        zvVector4f m_a0, m_a1, m_b0, m_b1;
        zvVector4f m_aStart, m_aEnd, m_bStart, m_bEnd;
        zvVector4f m_flatAStart, m_flatAEnd, m_flatBStart, m_flatBEnd;
        zvReal m_tStartA, m_tEndA, m_tStartB, m_tEndB;
    };

    enum GapMode
    {
        GAP_VERTICAL = 0,
        GAP_HORIZONTAL = 1
    };

    /// Cuts the shared part down to where the gap between the edges (vertical: along up, against
    /// m_maxStepHeight; horizontal: of the flattened points, against m_maxSeparation) stays within
    /// the limit. -1, REJECT_EMPTY_SHARED_PART, or the overlap codes of the clipped part.
    static int clipSharedPartByGap(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up, GapMode mode,
                                   const zvVector4f& dA, const zvVector4f& dB, EdgePairGeometry& geometry);

    /// Mesh forms: both edges belong to the mesh being generated (passed twice). With a raycaster
    /// over the input geometry the shared part is clipped by the gaps and the step across it is
    /// checked for obstacles.
    static int matchPlanarEdgePair(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                   const zvVector4f& characterHeight, const zvaiNavMesh& meshA,
                                   const zvaiNavMesh& meshB, const zvaiEdgeGeometryRaycaster* raycaster, int edgeA,
                                   int edgeB, int faceA, int faceB, EdgePair& pairOut);
    static int matchClimbingEdgePair(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                     const zvVector4f& characterHeight, const zvaiNavMesh& meshA,
                                     const zvaiNavMesh& meshB, const zvaiEdgeGeometryRaycaster* raycaster, int edgeA,
                                     int edgeB, int faceA, int faceB, EdgePair& pairOut);

    /// -1, or REJECT_TRAVERSAL_BLOCKED when the way from just inside face A to just inside face B
    /// is blocked at every one of three levels up to m_maxStepHeight. insetA and insetB (every
    /// lane) bound how far the probes move into their faces.
    static int checkPlanarTraversability(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                         const zvVector4f& characterHeight, const zvaiEdgeGeometryRaycaster& raycaster,
                                         const zvVector4f& aStart, const zvVector4f& bStart, const zvVector4f& aEnd,
                                         const zvVector4f& bEnd, const zvVector4f& normalA, const zvVector4f& normalB,
                                         const zvVector4f& insetA, const zvVector4f& insetB, const EdgePair& pair);
    /// -1, or REJECT_TRAVERSAL_BLOCKED when a column above either face or between them, or a path
    /// between the columns, hits the geometry.
    static int checkClimbingTraversability(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                           const zvVector4f& characterHeight,
                                           const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& aStart,
                                           const zvVector4f& bStart, const zvVector4f& aEnd, const zvVector4f& bEnd,
                                           const zvVector4f& normalA, const zvVector4f& normalB, const zvVector4f& dirA,
                                           const zvVector4f& dirB, const EdgePair& pair);

    /// remapOut[i] = the first vertex in hash order at exactly vertex i's position (x, y, z
    /// compared as floats, so +0 and -0 hash apart and NaN never welds).
    static zvResult weldExact(const zvArrayBase<zvVector4f>& vertices, zvArray<int>& remapOut);
    /// The pairs of triangles of g that run along one edge in opposite directions (matched by exact
    /// position) and face opposite ways (their normals' cosine below -0.99): the two sides of a
    /// two-sided surface, or a solid's face pressed flat on another. pairsOut holds each pair's two
    /// triangle indices, the lower first.
    static zvResult findOpposedTrianglePairs(const zvGeometry& g, zvArray<int>& pairsOut);
    /// Merges vertices closer than tolerance and rebuilds every face's edge loop without the
    /// edges that collapsed; faces left with at most one edge are removed. On ZV_FAILURE the
    /// mesh is unchanged.
    static zvResult mergeVertices(zvaiNavMesh& mesh, zvReal tolerance);
    /// Face's edges with remapped vertices, collapsed ones dropped; a face pinched at one vertex
    /// keeps its loop of largest area (the first on a tie), one pinched twice keeps nothing.
    static zvResult rebuildFaceEdges(const zvaiNavMesh& mesh, int face, const zvArrayBase<int>& remap,
                                     zvArray<zvaiNavMesh::Edge>& edgesOut, zvArray<int>& oldEdgeIndicesOut);
    /// |sum of a x b| squared over the run of edges, in every lane.
    static zvSimdReal calcLoopAreaSquared(int numEdges, const zvaiNavMesh::Edge* firstEdge, const zvaiNavMesh& mesh);
    /// Removes faces with fewer than 3 edges or a zero or NaN area.
    static zvResult removeDegenerateFaces(zvaiNavMesh& mesh);

    /// Removes every region of faces with no more than m_minRegionArea or far from all seed points,
    /// unless its box grown by the border tolerance reaches past the mesh's box; when nothing
    /// would stay, the largest region stays (with a warning). ZV_FAILURE before any change.
    static zvResult pruneRegions(zvaiNavMesh& mesh, const zvVector4f& up,
                                 const zvaiNavMeshGenerationSettings::RegionPruningSettings& settings);

    /// The character-width step: with m_minCharacterWidth above 0, SHRINK_NAV_MESH erodes the mesh
    /// (its box rebuilt first when invalid) and BLOCK_EDGES blocks the narrow edges. ZV_FAILURE
    /// when memory runs out, the mesh then unchanged.
    static zvResult applyErosion(zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                 const zvaiEdgeGeometryRaycaster* raycaster,
                                 zvaiNavMeshGenerationProgressCallback* callback);
    /// Disconnects, on both sides, every internal edge shorter than m_minCharacterWidth whose ends
    /// both lie on walls (or at positions that meet wall vertices across a seam). ZV_FAILURE
    /// before any change.
    static zvResult blockNarrowEdges(zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                     const zvaiEdgeGeometryRaycaster* raycaster);

    /// Pairs of boundary edges joining the same two vertices, only where exactly two edges do,
    /// that pass the edge-pair test. ZV_FAILURE only when memory runs out.
    static zvResult findExact(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                              const zvaiEdgeGeometryRaycaster* raycaster, zvArray<EdgePair>& pairsOut,
                              zvaiConnectEdgesTimers& timers, zvaiNavMeshGenerationProgressCallback* callback,
                              zvaiNavMeshGenerationProgressCallbackContext* context);
    /// Pairs of boundary (or blocked) edges of different faces whose boxes, grown by the matching
    /// distances, overlap, that pass the edge-pair test. pass (1 or more) numbers the progress.
    static zvResult findConnectable(const zvaiNavMeshGenerationSettings& settings, const zvaiNavMesh& mesh,
                                    const zvaiEdgeGeometryRaycaster* raycaster, zvArray<EdgePair>& pairsOut, int pass,
                                    zvaiConnectEdgesTimers& timers, zvaiNavMeshGenerationProgressCallback* callback,
                                    zvaiNavMeshGenerationProgressCallbackContext* context);
    /// Edges of the faces without an opposite or carrying EDGE_BLOCKED.
    static int countBoundaryEdges(const zvaiNavMesh& mesh);
    /// fn(edge index, face index) for those edges, in face and edge order; an edge whose
    /// opposite edge and face keys disagree is reported.
    template <typename Fn> static void forEachBoundaryEdge(const zvaiNavMesh& mesh, Fn fn);

    /// The mesh form: both sides in the mesh being generated, keys plain indices.
    static zvResult gatherSharedEdgeSplits(const zvaiNavMesh& meshA, const zvaiNavMesh& meshB, zvArray<EdgePair>& pairs,
                                           zvArray<SharedEdgeSplit>& splitsOut);

    /// Runs of consecutive edges a face no longer uses, by length, for faces rebuilt longer.
    struct FreeEdgeBlocks
    {
        /// The start of a free block of exactly size edges, or -1.
        int take(int size);
        zvResult giveBack(int start, int size);

        zvArray<zvArray<int>> m_startsBySize;
    };

    /// Rebuilds the face's loop with its edges cut at the ends of the shared parts of its splits
    /// (firstSplit and those after it of the same face) and points each split's pair field at
    /// the piece that covers its shared part. A face that would pass 32767 edges keeps its loop
    /// and its pairs are marked unlinkable (keys -1), with a warning.
    static zvResult splitFaceEdges(zvaiNavMesh& mesh, zvUint32 faceKey, SharedEdgeSplit* firstSplit,
                                   FreeEdgeBlocks& freeBlocks, int& consumedOut);

    /// One pass of edge connection: pass 0 pairs edges on the same two vertices, later passes any
    /// edges that run along each other; matched edges are split where their shared parts end and
    /// linked, and the unused edges are compacted away. ZV_FAILURE only when memory runs out.
    static zvResult connectEdges(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh,
                                 const zvaiEdgeGeometryRaycaster* raycaster, int pass,
                                 zvaiNavMeshGenerationProgressCallback* callback,
                                 zvaiNavMeshGenerationProgressCallbackContext* context);

    // The older whole-mesh driver and the wall-climbing driver, with the stages they share.

    /// The older pipeline: the whole input converted, extruded and subtracted once. raycaster, when
    /// given, serves edge connection, erosion and simplification; otherwise one over the cutting
    /// geometry does. Refuses outputs naming one object and an invalid triMesh (FAILED, nothing touched).
    static zvaiNavMeshGenerationResult generateNavMeshDeprecated(const zvaiNavMeshGenerationSettings& settings,
                                                                 const zvGeometry& triMesh,
                                                                 DeprecatedGenerationOutputs& outputs,
                                                                 zvaiEdgeGeometryRaycaster* raycaster);
    static zvaiNavMeshGenerationResult generateNavMeshDeprecated(const zvaiNavMeshGenerationSettings& settings,
                                                                 const zvGeometry& triMesh, zvaiNavMesh& navMeshOut);
    /// Gives carved triangles the reserved materials (walkable only: carvedMaterial, walkable and
    /// cutting: carvedCuttingMaterial) and maps those to cutting only and to nothing.
    static void markCarvedTriangles(zvGeometry& geometry, int carvedCuttingMaterial, int carvedMaterial,
                                    zvaiMaterialFlagsMap& flagsMap, zvUint32 defaultFlags,
                                    const zvaiCarverTree& carverTree);
    /// Removes every face but the zero face whose material's flags share no bit with flagMask.
    static void removeFacesWithoutFlags(zvaiEdgeGeometry& geometry, const zvaiMaterialFlagsMap& flagsMap,
                                        zvUint32 defaultFlags, zvUint32 flagMask);
    /// geometryIn swept down the character height along -up into geometryOut.
    static zvResult _extrude(const zvaiNavMeshGenerationSettings& settings, const zvaiEdgeGeometry& geometryIn,
                             zvaiEdgeGeometry& geometryOut);
    /// walkableGeometryInOut minus cuttingGeometry.
    static zvResult _subtract(const zvaiNavMeshGenerationSettings& settings, const zvaiEdgeGeometry& cuttingGeometry,
                              zvaiEdgeGeometry& walkableGeometryInOut);
    /// Edge connection passes 0 .. lastPass (passes from 1 under "TtconnectEdges"), each followed by the
    /// size limit: -1 to go on, or the result that ends the run (after its warning).
    static int connectEdgePasses(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& mesh,
                                 zvaiEdgeGeometryRaycaster& raycaster, int lastPass);
    /// After connection: unused vertices out, near ones merged (0.0004), degenerate faces out.
    static zvResult cleanUpConnectedMesh(zvaiNavMesh& mesh);
    /// Region pruning, unused vertices out, and the box of the vertices grown by the character height.
    static zvResult pruneAndBound(zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings);
    /// Simplifies working into target, both at edge-data striding 1, copying working into unsimplifiedOut
    /// first when given; target is emptied unless the simplification succeeds. -1 to go on, or the
    /// result that ends the run (FAILED after the out-of-memory warning, ABORTED when cancelled).
    static int simplifyGeneratedMesh(const zvaiNavMeshGenerationSettings& settings, zvaiNavMesh& working,
                                     zvaiNavMesh& target, const zvaiEdgeGeometryRaycaster* raycaster,
                                     zvaiNavMeshGenerationProgressCallback* callback, zvaiNavMesh* unsimplifiedOut);
    /// The out-of-memory warning; FAILED.
    static zvaiNavMeshGenerationResult warnOutOfMemory();
    /// Sets the mesh's box (when there is a mesh) to min = max = 0, as every warning that ends a run does.
    static zvaiNavMeshGenerationResult emptyWithZeroAabb(zvaiNavMesh* mesh);
    /// weldVerticesCore with its scratch reserved first, so a shortage is a ZV_FAILURE before any change.
    static zvResult weldWithReservedScratch(zvGeometry& geometry, zvReal threshold);

    /// One floor per walkable triangle, its own normal as up; the mesh carries MESH_CLIMBING.
    static zvaiNavMeshGenerationResult generateWallClimbingNavMesh(const zvaiNavMeshGenerationSettings& settings,
                                                                   const zvGeometry& triMesh, zvaiNavMesh& navMeshOut,
                                                                   zvaiNavMeshGenerationProgressCallback* callback,
                                                                   zvaiEdgeGeometryRaycaster* raycaster);
    /// The five-argument form over a copy of the settings with wall climbing switched on.
    static zvaiNavMeshGenerationResult generateWallClimbingNavMesh(const zvaiNavMeshGenerationSettings& settings,
                                                                   const zvGeometry& triMesh, zvaiNavMesh& navMeshOut);
    /// The main driver in its wall-climbing mode (warning once per process that it is in beta).
    static zvaiNavMeshGenerationResult generateNavMeshWithWallClimbing(const zvaiNavMeshGenerationSettings& settings,
                                                                       const zvGeometry& triMesh,
                                                                       zvaiNavMesh& navMeshOut,
                                                                       zvaiNavMeshGenerationProgressCallback* callback);

    /// A monitor-stream timer ("Tt" + name ... "Et") closed at the latest when it goes out of scope;
    /// a null label times nothing.
    class StageTimer
    {
    public:
        explicit StageTimer(const char* label);
        ~StageTimer() { close(); }
        StageTimer(const StageTimer&) = delete;
        StageTimer& operator=(const StageTimer&) = delete;
        void close();

    private:
        bool m_isOpen;
    };
};

template <typename Fn> void zvaiNavMeshGenerationUtils::forEachBoundaryEdge(const zvaiNavMesh& mesh, Fn fn)
{
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
            ZV_ASSERT(0x7E0B12A6,
                      (edge.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) ==
                          (edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY),
                      "(m_oppositeEdge == ZVAI_INVALID_PACKED_KEY) == (m_oppositeFace == ZVAI_INVALID_PACKED_KEY)");
            if (!edge.hasOpposite() || edge.isBlocked())
            {
                fn(e, f);
            }
        }
    }
}
