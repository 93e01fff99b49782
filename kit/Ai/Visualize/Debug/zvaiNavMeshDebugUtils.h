/*
 * Declares a stateless set of static drawing calls: whatever a call needs arrives through its
 * arguments, and most of the choices travel in one DebugInfo passed by const reference. The entry
 * points take a whole collection, a single instance or a bare mesh, while the finer calls work on
 * one face or one user edge and can also be used alone. A face's colour is obtained separately and
 * then passed to the calls that draw the face and its edges. The later calls draw search results
 * and selected faces or edges from plain colour and size arguments, without a DebugInfo.
 */
#pragma once

// Immediate-mode debug drawing of navigation meshes: faces as filled fans,
// edges coloured by kind, user edges with their connections, labels, normals
// and markers, chosen by one settings record; and the drawing of paths,
// corridors, edge lists and single faces. Primitives go to a given handler
// with the caller's tag or, without one, to the process-wide debug display.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Ai/Visualize/Debug/zvaiGraphDebugUtils.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

// Forward declarations are enough for types used here only by pointer, by reference or in extern
// declarations. The box, the bit field and the graph settings are held by value inside DebugInfo,
// so their full headers must stay included above.
class zvClass;
class zvTypeInfo;
class zvDebugDisplayHandler;
class zvaiNavMeshInstance;
class zvaiStreamingCollection;
class zvClass;
struct zvaiDebugDrawTarget;

class zvaiNavMeshDebugUtils
{
public:
    // This record and the two after it have their own constructors because DebugInfo holds them by
    // value. Their defaults are set before the body of DebugInfo's constructor runs, so that body
    // can still override them.
    struct SmallEdgeSettings
    {
        SmallEdgeSettings();
        zvBool m_markSmallEdges;
        zvBool m_markDegenerateEdges;
        zvUint32 m_smallBoundaryEdgeColor;
        zvUint32 m_smallSharedEdgeColor;
        zvReal m_smallEdgeTolerance;
        zvVector4f m_markerOffset;
    };

    struct NonplanarFacesSettings
    {
        NonplanarFacesSettings();
        zvBool m_highlightNonplanarFaces;
        zvBool m_drawNonplanarity;
        zvReal m_scaleMultiplier;
    };

    struct FaceNormalSettings
    {
        FaceNormalSettings();
        zvBool m_highlightFaceNormals;
        zvBool m_drawFaceNormal;
        zvReal m_scaleMultiplier;
        // A cosine, not an angle, so a larger value means a narrower angle: 0.5 stands for 60
        // degrees and 0 for 90 degrees.
        zvReal m_cosAngleThreshold;
        zvVector4f m_up;
    };

    /// What is drawn and how; the constructor fixes the default look.
    struct DebugInfo
    {
        DebugInfo();

        bool needsFacePass() const;
        bool needsEdgePass() const;
        // Depends on m_showUserEdges alone. Setting m_colorUserEdgesByData or a user edge colour
        // does not make this return true.
        bool needsUserEdgePass() const { return m_showUserEdges; }

        zvVector4f m_displayOffset;
        zvVector4f m_hiddenFaceOffset;
        zvBool m_allowFaceTransparency;
        zvBool m_showFaces;
        zvBool m_showEdges;
        zvBool m_showFanEdges;
        zvBool m_showUserEdges;
        zvBool m_showVertices;
        zvBool m_showNormals;
        zvBool m_labelVertices;
        zvBool m_labelEdges;
        zvBool m_labelFaces;
        zvBool m_showEdgeNormals;
        zvBool m_showVertexNormals;
        zvBool m_showEdgeConnections;
        // The region map holds one int per face, and its size is the test for using it: for an
        // instance of 100 faces, a map of 100 entries is used and one of 99 is not. The test
        // compares sizes, not identity, so when a collection is drawn with one map, any section
        // with that same face count matches it. Rebuild the map whenever the mesh's faces change.
        zvBool m_colorRegions;
        /// Borrowed; used when its size equals the instance's face count.
        const zvArray<int>* m_regionMap;
        // Set this together with m_materialColors: a count of 4 promises that entries 0 to 3 can
        // be read. Copying a DebugInfo copies the pointers to the colours and to the region map,
        // not the arrays, so the owner must keep both alive as long as any copy is used for
        // drawing.
        zvInt32 m_numMaterialColors;
        /// Borrowed; m_numMaterialColors colours.
        const zvUint32* m_materialColors;
        zvBool m_showHiddenFaces;
        zvBool m_showEdgeData;
        zvBool m_showFaceData;
        zvBool m_showClusters;
        zvBool m_colorUserEdgesByData;
        zvUint32 m_faceColor;
        zvUint32 m_boundaryEdgeColor;
        zvUint32 m_sharedEdgeColor;
        zvUint32 m_externalEdgeColor;
        zvUint32 m_userEdgeColor;
        zvInt32 m_fanEdgeColor;
        zvUint32 m_normalsColor;
        zvUint32 m_faceLabelColor;
        zvUint32 m_edgeLabelColor;
        zvUint32 m_vertexLabelColor;
        zvUint32 m_edgeNormalColor;
        zvUint32 m_vertexNormalColor;
        // Works with the fraction below. At 0.1, a point 2 units from the face centroid is drawn
        // 1.8 units from it; 0 leaves it in place and 1 collapses it onto the centroid. Since two
        // neighbouring faces pull towards different centroids, the two sides of a shared edge
        // separate and can be told apart.
        zvBool m_contractEdges;
        /// Fraction of the way towards the face centroid.
        zvReal m_edgeContractionRadius;
        zvReal m_vertexDisplaySize;
        zvInt32 m_showSingleRegionIndex;
        zvInt32 m_highlightSingleRegionIndex;
        // Alpha blending depends on draw order, so overlapping transparent faces blend correctly
        // only when the farther ones are drawn first. m_sortDirection supplies the direction for
        // that ordering and has to follow the view if the camera turns.
        zvBool m_sortTransparentFaces;
        zvVector4f m_sortDirection;
        zvBool m_lightFaces;
        zvVector4f m_lightDirection;
        zvVector4f m_faceOffset;
        /// Labels only for faces whose box overlaps it, unless it is empty.
        zvAabb m_pruneLabelsAabb;
        SmallEdgeSettings m_smallEdgeSettings;
        NonplanarFacesSettings m_nonplanarFacesSettings;
        FaceNormalSettings m_faceNormalSettings;
        /// Carried for the viewers; not read here.
        zvaiGraphDebugUtils::DebugInfo m_clusterGraphSettings;
        /// A section below the bit count whose bit is clear is not drawn.
        zvBitField m_instanceEnabled;
    };

    // m_instanceEnabled filters the sections. With 3 bits and only bit 1 clear, section 1 is
    // skipped, sections 0 and 2 are drawn, and so is section 5, which lies beyond the bit count.
    // An empty field therefore hides nothing.
    static void showStreamingCollection(zvDebugDisplayHandler* handler, int tag, const DebugInfo& settings,
                                        const zvaiStreamingCollection& collection);
    static void showStreamingCollection(const DebugInfo& settings, const zvaiStreamingCollection& collection);
    static void showNavMeshInstance(zvDebugDisplayHandler* handler, int tag, const DebugInfo& settings,
                                    const zvaiNavMeshInstance& instance);
    static void showNavMeshInstance(const DebugInfo& settings, const zvaiNavMeshInstance& instance);
    // The per-face calls below accept an instance, not a mesh, so a bare mesh has to be presented
    // as an instance before they can draw it.
    static void showNavMesh(zvDebugDisplayHandler* handler, int tag, const DebugInfo& settings,
                            const zvaiNavMesh& mesh);
    static void showNavMesh(const DebugInfo& settings, const zvaiNavMesh& mesh);

    // Takes the regions by reference, so an array must be passed even when the settings' region
    // map pointer is null. The result can be given to both drawFace and drawFaceEdges to keep a
    // face and its edges in matching colours.
    static zvUint32 getFaceColor(const zvaiNavMeshInstance& instance, const DebugInfo& settings,
                                 const zvArrayBase<int>& regions, int faceIndex);
    static void drawFace(zvDebugDisplayHandler* handler, int tag, const zvaiNavMeshInstance& instance,
                         const DebugInfo& settings, int faceIndex, zvUint32 faceColor);
    // The collection is optional here and defaults to null, unlike in drawUserEdges, which takes
    // it by reference. A caller holding just one instance can therefore still draw its edges.
    static void drawFaceEdges(zvDebugDisplayHandler* handler, int tag, const zvaiNavMeshInstance& instance,
                              const DebugInfo& settings, int faceIndex, zvUint32 faceColor,
                              const zvaiStreamingCollection* collection = ZV_NULL);
    static void drawUserEdges(zvDebugDisplayHandler* handler, int tag, const zvaiStreamingCollection& collection,
                              const zvaiNavMeshInstance& instance, const DebugInfo& settings, int faceIndex);
    // No instance is passed, so the face and the edge must be found from the collection and the
    // two packed keys alone. Plain face or edge indices, as used by the calls above, are not a
    // substitute.
    static void drawUserEdge(const zvaiStreamingCollection& collection, const DebugInfo& settings,
                             zvaiPackedKey faceKey, zvaiPackedKey edgeKey, zvDebugDisplayHandler* handler, int tag);

    /// The colour with its red, green and blue moved by up to amount, the same for equal seeds.
    static zvUint32 varyColor(zvUint32 color, int seed, float amount);
    /// Shaded by the light direction over the triangle's normal; alpha unchanged.
    static zvUint32 calcLitColor(zvUint32 color, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                 const zvVector4f& lightDirection);
    /// Appends "[w]" or "[w0, w1, ...]"; nothing when every word is 0.
    static void formatUserData(int numWords, zvStringBuf& text, const zvUint32* words);

    // Paths, corridors, edge lists and single faces.

    static void showPath(const zvaiPath& path, zvReal radius, const zvVector4f& up, zvUint32 color,
                         zvUint32 lastSegmentColor, zvDebugDisplayHandler* handler, int tag, zvReal upOffset);
    // The two colours are adjacent arguments of the same type, so swapping them compiles silently:
    // the general path colour comes first, then the one for the last segment.
    static void showPath(const zvaiPath& path, zvReal radius, const zvVector4f& up, zvUint32 color,
                         zvUint32 lastSegmentColor, zvReal upOffset);
    // Pass the input that produced this output; a pair from two different searches would mix their
    // data in one drawing.
    static void showPathRequestResult(const zvaiPathfindingUtil::FindPathInput& input,
                                      const zvaiPathfindingUtil::FindPathOutput& output, zvUint32 color,
                                      zvUint32 lastSegmentColor, zvDebugDisplayHandler* handler, int tag,
                                      zvReal upOffset);
    static void showPathRequestResult(const zvaiPathfindingUtil::FindPathInput& input,
                                      const zvaiPathfindingUtil::FindPathOutput& output, zvUint32 color,
                                      zvUint32 lastSegmentColor, zvReal upOffset);
    // From here to showFace the calls have no handler or tag parameter, so their primitives go to
    // the process-wide display and cannot be redirected by the caller.
    static void showEdges(const zvaiNavMeshInstance& instance, const zvArrayBase<zvaiPackedKey>& edges, zvUint32 color,
                          const zvVector4f& offset);
    static void showEdges(const zvaiNavMesh& mesh, const zvArrayBase<zvaiPackedKey>& edges, zvUint32 color,
                          const zvVector4f& offset);
    static void showEdgePath(const zvaiNavMeshInstance& instance, int startFace, const zvVector4f& startPoint,
                             int endFace, const zvVector4f& endPoint, const zvArrayBase<zvaiPackedKey>& edgesVisited,
                             zvUint32 color, zvReal width, zvReal height);
    // Without start and end points, the ends of the drawn path can be derived only from the two
    // faces. Use the longer form when the exact positions matter.
    static void showEdgePath(const zvaiNavMeshInstance& instance, int startFace, int endFace,
                             const zvArrayBase<zvaiPackedKey>& edgesVisited, zvUint32 color, zvReal width,
                             zvReal height);
    static void showEdgePath(const zvaiNavMesh& mesh, int startFace, const zvVector4f& startPoint, int endFace,
                             const zvVector4f& endPoint, const zvArrayBase<zvaiPackedKey>& edgesVisited, zvUint32 color,
                             zvReal width, zvReal height);
    static void showFace(const zvaiNavMeshInstance& instance, int faceIndex, zvUint32 color, zvReal offset,
                         bool labelFace, bool drawEdges, bool labelEdges);
    static void showFace(const zvaiNavMesh& mesh, int faceIndex, zvUint32 color, zvReal offset, bool labelFace,
                         bool drawEdges, bool labelEdges);
    static void reportMemoryUsed(const zvaiNavMesh& mesh);
    static int getMemoryUsed(const zvaiNavMesh& mesh);

    /// Writes the instance as a ZIR construction document projected along up.
    static void dumpToZir(const zvaiNavMeshInstance& instance, const zvVector4f& up, const char* filePath);
    // Projection drops the height along up: with up (0, 0, 1), the points (2, 3, 0) and (2, 3, 5)
    // land on the same spot, so floors stacked above each other overlap in the document.
    static void dumpToZir(const zvaiNavMesh& mesh, const zvVector4f& up, const char* filePath);

private:
    // Takes one target in place of the handler and tag pair, and needs a collection by reference,
    // so even a caller drawing a lone instance has to supply one.
    static void drawInstance(const zvaiDebugDrawTarget& target, const DebugInfo& settings,
                             const zvaiStreamingCollection& collection, const zvaiNavMeshInstance& instance);
};

// One zvClass and one zvTypeInfo object for each of the four settings records. An extern
// declaration may name an incomplete type, but code that uses the objects' members must include
// the full definitions itself.
extern zvClass zvaiNavMeshDebugUtilsSmallEdgeSettingsClass;
extern zvClass zvaiNavMeshDebugUtilsNonplanarFacesSettingsClass;
extern zvClass zvaiNavMeshDebugUtilsFaceNormalSettingsClass;
extern zvClass zvaiNavMeshDebugUtilsDebugInfoClass;
extern const zvTypeInfo zvaiNavMeshDebugUtilsSmallEdgeSettingsTypeInfo;
extern const zvTypeInfo zvaiNavMeshDebugUtilsNonplanarFacesSettingsTypeInfo;
extern const zvTypeInfo zvaiNavMeshDebugUtilsFaceNormalSettingsTypeInfo;
extern const zvTypeInfo zvaiNavMeshDebugUtilsDebugInfoTypeInfo;
