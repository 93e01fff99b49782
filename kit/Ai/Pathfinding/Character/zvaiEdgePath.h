#pragma once

// The corridor a character follows: the nav-mesh edges a path search crossed,
// each with its end points, signed corner radii (left negative, right
// positive, in the w lanes), the up vector of the face it leaves and the
// transform that folds the next face into its frame, so that paths over
// climbing meshes, section seams and user edges unfold into one frame.

#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiNavMeshCutter.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiSectionAccessor;
class zvClass;
class zvTypeInfo;
class zvaiStreamingCollection;

class zvaiEdgePath : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiEdgePath)

    enum PpivResult
    {
        PPIV_RESULT_SUCCESS = 0,
        PPIV_RESULT_HIT_PATH_END = 1,
        PPIV_RESULT_INVALID_PATH = 2
    };

    /// Cached following-corner search of one corner: bit 15 calculated, bit 14 found, bit 13 the
    /// corner's side (1 left), bits 0-12 the offset of its edge from this one.
    struct FollowingCornerInfo
    {
        enum
        {
            CALCULATED = 0x8000,
            HAS_CORNER = 0x4000,
            CORNER_IS_LEFT = 0x2000,
            OFFSET_MASK = 0x1FFF
        };
        FollowingCornerInfo() : m_data(0) {}
        ZV_FORCE_INLINE bool isCalculated() const { return (m_data & CALCULATED) != 0; }

        zvUint16 m_data;
    };

    struct Edge
    {
        /// xyz the left end point (section-local), w minus the left corner radius.
        zvVector4f m_left;
        /// xyz the right end point, w the right corner radius.
        zvVector4f m_right;
        /// Up of the face the path leaves through this edge.
        zvVector4f m_up;
        /// Maps points of the face after the edge into this edge's frame.
        zvMatrix4f m_followingTransform;
        zvaiPersistentEdgeKey m_edge;
        FollowingCornerInfo m_leftFollowingCorner;
        FollowingCornerInfo m_rightFollowingCorner;
        /// The nav-mesh edge's flags (zvaiNavMesh::EdgeFlagBits).
        zvUint8 m_flags;

        ZV_FORCE_INLINE bool isUserEdge() const { return (m_flags & zvaiNavMesh::EDGE_USER) != 0; }
        /// A point goal: left equals right in all four lanes.
        ZV_FORCE_INLINE bool isPoint() const { return m_left.allExactlyEqual<4>(m_right); }
        /// Section of the face the edge leaves, -1 for none.
        int getSectionId() const;
    };

    /// Where along the path the follower is.
    struct TraversalState
    {
        TraversalState() : m_faceEdgeIndex(-1), m_currentEdgeIndex(0), m_lastPassedUserEdgeIndex(-1) {}

        /// Edge whose face (the face before it) holds the character, -1 when unknown.
        zvInt32 m_faceEdgeIndex;
        /// First edge still to pass.
        zvInt32 m_currentEdgeIndex;
        /// Last user edge crossed; earlier edges are never searched again.
        zvInt32 m_lastPassedUserEdgeIndex;
    };

    zvaiEdgePath();
    explicit zvaiEdgePath(zvFinishFlag) : zvReferencedObject() {}
    ~zvaiEdgePath() override {}

    const zvClass* getReflectedClass() const override;

    /// Builds the path from a search result. Faces are selected through accessor; cutter may be null.
    void init(const zvaiPathfindingUtil::FindPathInput& input, const zvaiPathfindingUtil::FindPathOutput& output,
              zvReal characterRadius, zvReal leftTurnRadius, zvReal rightTurnRadius, const zvVector4f& up,
              zvaiSectionAccessor& accessor, const zvaiNavMeshCutter* cutter);

    /// Fills edge edgeIndex from the traversed edge edgeKey (leaving face faceKey) and walks the
    /// state (up, face, section, climbing) across it.
    void initEdge(zvaiSectionAccessor& accessor, const zvaiNavMeshCutter* cutter, zvaiPackedKey edgeKey, zvVector4f& up,
                  zvaiPackedKey& faceKey, int& sectionId, bool& isClimbing, int edgeIndex);

    /// Grows the edges by n (and the edge data by n * striding); answers the first new edge.
    int expandEdges(int n);
    int expandEdges(int n, zvInt32*& newDataOut);

    /// Replaces the first numEdgesToReplace edges by one edge leaving face faceKey through edgeKey
    /// (0 inserts a new first edge); its up is the face's normal.
    void replaceStartEdges(int numEdgesToReplace, zvaiPackedKey faceKey, zvaiPackedKey edgeKey,
                           const zvaiStreamingCollection& collection, const zvaiNavMeshCutter* cutter);

    TraversalState initTraversalState() const;
    /// Moves the state to the character's face (or the position alone when faceKey is invalid).
    bool updateTraversalState(TraversalState& state, const zvVector4f& position, zvaiPackedKey faceKey, bool strict,
                              zvReal userEdgeTolerance, const zvaiStreamingCollection& collection,
                              const zvaiNavMeshCutter* cutter) const;
    void updateTraversalStateFromPosition(TraversalState& state, const zvVector4f& position) const;

    ZV_FORCE_INLINE int getNumEdges() const { return m_edges.getSize(); }
    ZV_FORCE_INLINE const Edge& getEdge(int i) const { return m_edges[i]; }
    ZV_FORCE_INLINE Edge& getEdge(int i) { return m_edges[i]; }
    ZV_FORCE_INLINE const zvInt32* getEdgeData(int i) const { return m_edgeData.begin() + i * m_edgeDataStriding; }
    /// [first, end) of the edges still to pass.
    void getRemainingEdges(const TraversalState& state, const Edge*& first, const Edge*& end) const;

    ZV_FORCE_INLINE FollowingCornerInfo& getFollowingCornerInfo(int i, bool isLeft)
    {
        return isLeft ? m_edges[i].m_leftFollowingCorner : m_edges[i].m_rightFollowingCorner;
    }
    bool isFollowingCornerCalculated(int i, bool isLeft) const;
    void setNoFollowingCorner(int i, bool isLeft);
    void setFollowingCorner(int i, bool isLeft, int cornerEdgeIndex, bool cornerIsLeft);
    bool getFollowingCorner(int i, bool isLeft, int& cornerEdgeIndex, bool& cornerIsLeft) const;

    /// The edge's end points in world space; its section must be loaded.
    void getEdgePointsWorld(int edgeIndex, const zvaiStreamingCollection& collection, zvVector4f& leftOut,
                            zvVector4f& rightOut) const;
    bool getGoalPoint(zvVector4f& pointOut, int& sectionIdOut) const;
    bool endsAtPoint() const;

    /// Walks the run of edges that turns around edge edgeIndex's corner on side isLeft round the
    /// vertex's other side: 0 changed, 1 the run reaches the path's end, 2 failed (path unchanged).
    /// The run never starts below *lowestIndex.
    int changePassingSide(int edgeIndex, bool isLeft, const int* lowestIndex, const zvaiStreamingCollection& collection,
                          const zvaiNavMeshCutter* cutter);
    /// True when edges edgeIndex and edgeIndex + 1 turn around the same mesh vertex on that side.
    bool sharesCorner(int edgeIndex, bool isLeft, const zvaiStreamingCollection& collection,
                      const zvaiNavMeshCutter* cutter) const;

    // Walking helpers over packed keys; the face is the one holding the edge.
    static void stepToPreviousEdgeInFace(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey, zvaiPackedKey faceKey);
    static void stepToNextEdgeInFace(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey, zvaiPackedKey faceKey);
    /// Cross the edge, then take the previous (left) or next (right) edge of the opposite face.
    /// ZV_FAILURE with both keys -1 at a boundary or a blocked edge.
    static zvResult stepAroundLeftCorner(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey, zvaiPackedKey& faceKey);
    static zvResult stepAroundRightCorner(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey,
                                          zvaiPackedKey& faceKey);

    zvArray<Edge> m_edges;
    zvArray<zvInt32> m_edgeData;
    zvInt32 m_edgeDataStriding;
    zvReal m_leftTurnRadius;
    zvReal m_rightTurnRadius;
    zvReal m_characterRadius;

private:
    /// The current face and edge of a stored edge, -1 when its end points changed.
    zvaiPackedKey resolveEdge(zvaiSectionAccessor& accessor, const zvaiNavMeshCutter* cutter, int edgeIndex,
                              zvaiPackedKey& faceKeyOut) const;
};

extern zvClass zvaiEdgePathFollowingCornerInfoClass;
extern zvClass zvaiEdgePathEdgeClass;
extern zvClass zvaiEdgePathClass;
extern const zvTypeInfo zvaiEdgePathFollowingCornerInfoTypeInfo;
extern const zvTypeInfo zvaiEdgePathEdgeTypeInfo;
extern zvTypeInfo zvaiEdgePathTypeInfo;
void zvaiEdgePath_finishCtor(void* object, int finishFlag);
void zvaiEdgePath_cleanup(void* object);
const void* zvaiEdgePath_getVtable();
