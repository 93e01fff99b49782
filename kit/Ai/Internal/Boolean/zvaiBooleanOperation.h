#pragma once

// Imprints one edge geometry (B, the cutting geometry) onto another (A, the
// walkable geometry): the output holds A's faces and vertices, A's edges
// split where they pass through faces of B, and inside every face of A the
// segments along which faces of B cross it, split where they cross one
// another and stored with their twins. Nothing of A is removed. z is up.
//
// The decisions use no tolerance: exact ties are broken as though A were
// moved by an infinitesimal amount toward -x, -y and -z relative to B, with
// mirrored rules for points of A and of B so both sides agree.

#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiFaceEdges.h>
#include <Ai/Internal/Boolean/zvaiUniqueEdges.h>

#include <Common/Base/Algorithm/Collide/1AxisSweep/zv1AxisSweep.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>

/// Decides which pairs (face of A, face of B) take part in a boolean run.
class zvaiBooleanFilter
{
public:
    virtual ~zvaiBooleanFilter() = default;
    /// Whether face faceA of A and face faceB of B may intersect.
    virtual bool isFaceIncluded(int faceA, int faceB);
    /// Called once per run after both face-edge indices are built.
    virtual void setup(zvResult& result, const zvaiFaceEdges* faceEdgesA, const zvaiFaceEdges* faceEdgesB) = 0;
};

class zvaiBooleanOperation
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiBooleanOperation)

    typedef zvaiEdgeGeometry::Edge Edge;

    /// Derived data of one operand.
    struct GeometricInfo
    {
        /// Fills everything from geometry; ZV_FAILURE when an index cannot be built. With
        /// edgeBox, the unique edges hold only the groups whose box meets it.
        zvResult set(const zvaiEdgeGeometry& geometry, const zvAabb* edgeBox = ZV_NULL);
        void reset();
        /// Marks empty faces and faces that are not closed loops of three or more edges bad.
        zvResult markUnclosedFaces();
        ZV_FORCE_INLINE bool isFaceUsable(int face) const
        {
            // In range once checked here, the bit is read straight from the words: the pair
            // tests ask this for every candidate and the field's own read is not inlined.
            return face > 0 && face < m_badFaces.getSize() &&
                   ((m_badFaces.m_storage.m_words.begin()[face >> 5] >> (face & 31)) & 1u) == 0;
        }

        const zvVector4f* m_vertices = ZV_NULL;
        const zvaiEdgeGeometry* m_geometry = ZV_NULL;
        zvaiUniqueEdges m_uniqueEdges;
        zvaiFaceEdges m_faceEdges;
        zvAabb m_aabb;
        /// Faces touching a non-finite or missing vertex; they take no part.
        zvBitField m_badFaces;
        /// Scratch of the closed-loop check (a face's starts, then its ends), kept between runs.
        zvArray<zvUint32> m_loopScratch;
    };

    /// Result of the predicates: a signed crossing or winding count, the
    /// same count when the A-side point is at or below the B side (else 0),
    /// and the higher and the lower of the two points.
    struct ShadowResult
    {
        zvInt32 m_x;
        zvInt32 m_s;
        zvVector4f m_upper;
        zvVector4f m_lower;
    };

    struct SortVertex
    {
        zvUint32 m_feature;
        zvInt32 m_index;
        zvInt32 m_vertex;
        zvReal m_sortKey;
    };

    struct EdgeEdgeIntersect
    {
        zvInt32 m_edge;
        zvInt32 m_vertex;
        zvReal m_sortKey;
    };

    struct FacePair
    {
        zvInt32 m_faceA;
        zvInt32 m_faceB;
    };

    /// Output edges m_startEdge .. m_startEdge + m_numEdges - 1 come from one
    /// face-face edge of face m_faceA cut by face m_faceB.
    struct FaceFaceEdgeRange
    {
        zvInt32 m_faceA;
        zvInt32 m_faceB;
        zvInt32 m_startEdge;
        zvInt32 m_numEdges;
    };

    // Sort orders of the working records: 1 when left sorts before right, else 0. Equal keys and
    // comparisons with a NaN answer 0, so each is a strict weak ordering.

    /// By word 0 (unsigned), then word 1 (signed): a feature of 0xFFFFFFFF sorts last.
    static ZV_FORCE_INLINE int lessByIndexPair(const SortVertex* left, const SortVertex* right)
    {
        return (left->m_feature < right->m_feature ||
                (left->m_feature == right->m_feature && left->m_index < right->m_index))
                   ? 1
                   : 0;
    }
    /// By the float in word 3.
    static ZV_FORCE_INLINE int lessByFourthField(const SortVertex* left, const SortVertex* right)
    {
        return left->m_sortKey < right->m_sortKey ? 1 : 0;
    }
    /// By word 0 (signed), then the float in word 2.
    static ZV_FORCE_INLINE int lessByIndexThenValue(const EdgeEdgeIntersect* left, const EdgeEdgeIntersect* right)
    {
        return (left->m_edge < right->m_edge || (left->m_edge == right->m_edge && left->m_sortKey < right->m_sortKey))
                   ? 1
                   : 0;
    }
    /// By word 2 (unsigned), after the 64-bit key: the end marker 0xFFFFFFFF sorts last.
    static ZV_FORCE_INLINE int lessByThirdField(const Edge* left, const Edge* right)
    {
        return left->m_face < right->m_face ? 1 : 0;
    }

    zvaiBooleanOperation();
    ~zvaiBooleanOperation();
    zvaiBooleanOperation(const zvaiBooleanOperation&) = delete;
    zvaiBooleanOperation& operator=(const zvaiBooleanOperation&) = delete;

    /// Empties the derived data and the work arrays, capacity kept. Call before every run.
    void reset();
    /// Imprints b onto a into out (not an operand). ranges (optional) receives
    /// which output edges came from which face of B.
    void run(zvResult& result, const zvaiEdgeGeometry& a, const zvaiEdgeGeometry& b, zvaiEdgeGeometry& out,
             zvArray<FaceFaceEdgeRange>* ranges, zvaiBooleanFilter* filter);

    // The predicates; they read the operands' positions and face-edge indices.
    int shadowPointOnFaceB(const zvVector4f& p, int faceB, ShadowResult& out) const;
    int shadowPointOnFaceA(int faceA, const zvVector4f& p, ShadowResult& out) const;
    static int interpolateShadow(const ShadowResult& ab, const ShadowResult& ba, ShadowResult& inOut);
    static void interpolatePiercePoint(const ShadowResult& ab, const ShadowResult& ba, zvVector4f& pointOut);
    /// Segment a0-a1 of A against b0-b1 of B; returns m_s.
    static int crossSegments(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1,
                             ShadowResult& out);
    /// The same; returns m_x.
    static int crossSegmentsX(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1,
                              ShadowResult& out);
    int pierceEdgeAFaceB(const Edge& edgeA, int faceB, zvVector4f& pointOut) const;
    int pierceEdgeBFaceA(int faceA, const Edge& edgeB, zvVector4f& pointOut) const;

    /// The last step of run: pairs the start and end records into A's split
    /// edges and the face-face edges. Records that do not pair are reported
    /// and left out (their A edge copied whole), never read past.
    zvResult buildOutputEdges(zvaiEdgeGeometry& out, zvArray<FaceFaceEdgeRange>* ranges);

    ZV_FORCE_INLINE bool _isEdgeBFeature(zvUint32 f) const
    {
        return f >= zvUint32(m_firstEdgeBFeature) && f < zvUint32(m_firstFaceFaceFeature);
    }

    GeometricInfo m_a;
    GeometricInfo m_b;
    zvInt32 m_nextFaceFaceFeature = 0;
    zvInt32 m_firstFaceFaceFeature = 0;
    zvInt32 m_firstEdgeBFeature = 0;
    zvInt32 m_firstIntersectVertex = 0;
    /// A pierce of this run could not be recorded for want of memory: the run fails.
    bool m_outOfMemory = false;
    zvBitField m_edgeAIntersected;
    zvArray<zvVector4f> m_intersectVertices;
    zvArray<SortVertex> m_startVertices;
    zvArray<SortVertex> m_endVertices;
    zvArray<Edge> m_faceFaceEdges;
    zvArray<EdgeEdgeIntersect> m_edgeEdgeIntersects;
    zvArray<FacePair> m_featureFacePairMap;

    // Scratch kept between runs so repeated runs do not allocate.
    zvMap<zvUint64, zvUint64> m_featureMap;
    zvArray<zvVector4f> m_faceNormals;
    zvArray<zv1AxisSweep::AabbInt> m_aabbsA;
    zvArray<zv1AxisSweep::AabbInt> m_aabbsB;
    zvArray<zv1AxisSweep::AabbInt> m_sortedAabbs;
    zvArray<zvRadixSort::SortData32> m_sortKeys;

private:
    int shadowPoint(bool pointOfA, const zvVector4f& point, int face, ShadowResult& out) const;
    /// shadowPointOnFaceA of two points with the same x and y bits, from one walk.
    void shadowVerticalPairOnFaceA(int faceA, const zvVector4f& first, const zvVector4f& second,
                                   ShadowResult& outFirst, ShadowResult& outSecond) const;
    /// faceBox (may be null) bounds the face's vertices.
    int pierceEdgeFace(bool edgeOfA, const Edge& edge, int face, zvVector4f& pointOut, const zvAabb* faceBox) const;
    zvResult runIntersections(zvaiBooleanFilter* filter);
    bool pairIncluded(zvaiBooleanFilter* filter, int faceA, int faceB) const;
    void addSortVertices(zvUint32 feature, int vertex, int index, int count);
    zvUint32 getFaceFaceFeature(int faceB, int faceA);
    void intersectUniqueEdgeAFaceB(int uniqueEdge, int faceB, zvaiBooleanFilter* filter, const zvAabb* faceBox);
    void intersectUniqueEdgeBFaceA(int faceA, int uniqueEdge, zvaiBooleanFilter* filter);
    bool uniqueEdgeUsable(const GeometricInfo& info, int u) const;
    void uniqueEdgeAabb(const GeometricInfo& info, int u, zvAabb& out) const;
    bool faceAabb(const GeometricInfo& info, int face, zvAabb& out) const;
    zvResult collectUniqueEdgeAabbs(const GeometricInfo& info, const zvAabb& box, zvArray<zv1AxisSweep::AabbInt>& out);
    zvResult collectFaceAabbs(const GeometricInfo& info, const zvAabb& box, zvArray<zv1AxisSweep::AabbInt>& out);
    zvResult sortWithPadding(zvArray<zv1AxisSweep::AabbInt>& list);
    zvResult copyUnintersectedEdges(zvaiEdgeGeometry& out);
    zvResult addFaceFaceEdges(zvaiEdgeGeometry& out, zvArray<FaceFaceEdgeRange>* ranges);
    zvResult splitFaceFaceEdgesOfFace(const zvVector4f& normal, const Edge* edges, int numEdges, int faceA,
                                      zvArray<FaceFaceEdgeRange>* ranges, zvaiEdgeGeometry& out);
};
