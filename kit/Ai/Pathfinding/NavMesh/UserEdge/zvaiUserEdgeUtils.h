#pragma once

// User edges: one-way or two-way connections between two faces that the
// mesh geometry does not join, within a section or between two sections.
// A pair becomes one owned edge on each face (flag EDGE_USER), each naming
// the other as its opposite: plain indices when both faces lie in one
// section, packed keys with EDGE_EXTERNAL_OPPOSITE otherwise. A face's user
// edges are one contiguous run of owned edges; a face that gains edges gets
// a new run, and the old slots are marked DEAD_EDGE until the owned arrays
// are compacted.

#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvaiNavMeshCutter;
class zvaiNavMeshInstance;
class zvaiNavMeshQueryMediator;
class zvaiStreamingCollection;

class zvaiUserEdgeUtils
{
public:
    enum UserEdgeDirection : zvUint8
    {
        USER_EDGE_BLOCKED = 0,
        USER_EDGE_A_TO_B = 1,
        USER_EDGE_B_TO_A = 2,
        USER_EDGE_BIDIRECTIONAL = 3
    };

    enum ClearanceResetMode : zvUint8
    {
        RESET_CLEARANCE_CACHE = 0,
        DONT_RESET_CLEARANCE_CACHE = 1
    };

    /// A segment on face A and one on face B, each in its section's own space.
    struct alignas(16) UserEdgePair
    {
        UserEdgePair();

        /// Point k: A0, A1, B0, B1 for k = 0 .. 3 (w = 0).
        void getPoint(int k, zvVector4f& out) const;
        void setPoint(int k, const zvVector4f& p);

        /// Lane k holds point k.
        zvVector4f m_x;
        zvVector4f m_y;
        zvVector4f m_z;
        zvUint32 m_instanceUidA;
        zvUint32 m_instanceUidB;
        zvInt32 m_faceA;
        zvInt32 m_faceB;
        zvInt32 m_userDataA;
        zvInt32 m_userDataB;
        /// Negative: the distance between the two segments' centres.
        zvHalf m_costAtoB;
        zvHalf m_costBtoA;
        /// UserEdgeDirection.
        zvUint8 m_direction;
    };

    enum UserEdgeSetupSpace : zvUint8
    {
        USER_EDGE_SPACE_WORLD = 0,
        USER_EDGE_SPACE_LOCAL = 1
    };

    /// A thin box: centre the translation, axes the rotation columns, half sizes the first three
    /// lanes of m_halfExtents.
    struct alignas(16) Obb
    {
        Obb();

        /// The box of segment p..q, its height |up| along up and almost no thickness.
        void setFromSegment(const zvVector4f& p, const zvVector4f& q, const zvVector4f& up);
        /// The segment along whichever of the two long axes runs more across up (unit length),
        /// and the end points of the other one as the height pair. A box that is not thin across
        /// its third axis is reported.
        void getSegment(const zvVector4f& up, zvVector4f& h0, zvVector4f& h1, zvVector4f& s0, zvVector4f& s1) const;

        zvTransformf m_transform;
        zvVector4f m_halfExtents;
    };

    /// Two boxes, one on each side of a connection, from which pairs are made.
    struct alignas(16) UserEdgeSetup
    {
        UserEdgeSetup();

        /// Boxes of segments (a0, a1) and (b0, b1); up's length is their half height.
        void setFromSegments(const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0, const zvVector4f& b1,
                             const zvVector4f& up);
        void setWorldUp(const zvVector4f& up);

        Obb m_obbA;
        Obb m_obbB;
        zvUint32 m_userDataA;
        zvUint32 m_userDataB;
        /// Negative: the distance between the two segments' centres.
        zvReal m_costAtoB;
        zvReal m_costBtoA;
        /// Must be of unit length.
        zvVector4f m_worldUpA;
        zvVector4f m_worldUpB;
        /// UserEdgeDirection.
        zvUint8 m_direction;
        /// UserEdgeSetupSpace.
        zvUint8 m_space;
        bool m_forceAlign;
    };

    struct UpdateParameters
    {
        UpdateParameters()
            : m_clearanceResetMode(RESET_CLEARANCE_CACHE), m_updateClusterGraphs(true), m_compactClusterGraphs(false)
        {
        }
        zvUint8 m_clearanceResetMode;
        bool m_updateClusterGraphs;
        bool m_compactClusterGraphs;
    };

    struct CutMeshUpdateParameters
    {
        CutMeshUpdateParameters()
            : m_clearanceResetMode(RESET_CLEARANCE_CACHE), m_updateClusterGraphs(true), m_compactClusterGraphs(false),
              m_minEdgeLength(0.0f)
        {
        }
        zvUint8 m_clearanceResetMode;
        bool m_updateClusterGraphs;
        bool m_compactClusterGraphs;
        /// Stretches on cut pieces no longer than this give no pair.
        zvReal m_minEdgeLength;
    };

    struct RemoveParameters
    {
        RemoveParameters() : m_updateClusterGraphs(true) {}
        bool m_updateClusterGraphs;
    };

    /// Pairs over the faces under the two boxes' long axes: one per overlapping stretch of the two
    /// sides, each in its section's own space. Stretches not longer than tolerance are dropped.
    static void createUserEdgePairs(const UserEdgeSetup& setup, const zvaiNavMeshInstance& instanceA,
                                    const zvaiNavMeshInstance& instanceB, const zvaiNavMeshQueryMediator& mediatorA,
                                    const zvaiNavMeshQueryMediator& mediatorB, zvArray<UserEdgePair>& pairsOut,
                                    zvReal tolerance);
    static void createUserEdgePairs(const UserEdgeSetup& setup, const zvaiNavMeshInstance& instance,
                                    const zvaiNavMeshQueryMediator& mediator, zvArray<UserEdgePair>& pairsOut,
                                    zvReal tolerance);

    /// Appends the pieces of a pair made for original faces: one pair per cut piece (or piece
    /// pair) whose stretch is longer than minEdgeLength, nothing for a face whose pairs the
    /// cutter drops, the pair itself when neither face is cut.
    static void splitPairForCutMesh(const zvaiNavMeshCutter& cutter, zvArray<UserEdgePair>& pairsOut,
                                    const zvaiStreamingCollection& collection, const UserEdgePair& pair, int runtimeIdA,
                                    int runtimeIdB, zvReal minEdgeLength);
    /// Splits every loaded pair over the cut pieces and adds the results.
    static void addUserEdgePairsToCutMesh(zvaiStreamingCollection& collection, const zvArrayBase<UserEdgePair>& pairs,
                                          const zvaiNavMeshCutter& cutter, const CutMeshUpdateParameters& params);
    /// The same for the pairs whose face A or B is in either key list.
    static void addUserEdgePairsForCutFaces(zvaiStreamingCollection& collection, const zvArrayBase<UserEdgePair>& pairs,
                                            const zvaiNavMeshCutter& cutter,
                                            const zvArrayBase<zvaiPackedKey>& faceKeys1,
                                            const zvArrayBase<zvaiPackedKey>& faceKeys2,
                                            const CutMeshUpdateParameters& params);

    /// Adds every pair whose two section UIDs are loaded. Pairs naming a face outside their
    /// instance are reported and skipped, as pair arrays come from files.
    static void addUserEdgePairs(zvaiStreamingCollection& collection, const zvArrayBase<UserEdgePair>& pairs,
                                 const UpdateParameters& params);
    static void addUserEdgePair(zvaiStreamingCollection& collection, const UserEdgePair& pair,
                                const UpdateParameters& params);
    /// Within one instance; the pair's UIDs must be the instance's.
    static void addUserEdgePairToInstance(zvaiNavMeshInstance& instance, const UserEdgePair& pair,
                                          const UpdateParameters& params);
    static void addUserEdgePairFromPoints(zvaiStreamingCollection& collection, zvaiPackedKey faceKeyA,
                                          zvaiPackedKey faceKeyB, const zvVector4f& a0, const zvVector4f& a1,
                                          const zvVector4f& b0, const zvVector4f& b1, bool allowAtoB, bool allowBtoA,
                                          zvReal costAtoB, zvReal costBtoA);
    static void addUserEdgePairFromPointsToInstance(zvaiNavMeshInstance& instance, int faceA, int faceB,
                                                    const zvVector4f& a0, const zvVector4f& a1, const zvVector4f& b0,
                                                    const zvVector4f& b1, bool allowAtoB, bool allowBtoA,
                                                    zvReal costAtoB, zvReal costBtoA);

    /// Detaches the face's user edges and their partners (left with no opposite); answers how many
    /// the face had. Sections touched are added to sectionsOut when given.
    static int removeUserEdgesFromFace(zvaiStreamingCollection& collection, zvaiPackedKey faceKey,
                                       zvArray<int>* sectionsOut, const RemoveParameters& params);
    static int removeUserEdgesFromFaces(zvaiStreamingCollection& collection, const zvArrayBase<zvaiPackedKey>& faceKeys,
                                        zvArray<int>* sectionsOut, const RemoveParameters& params);
    /// Clears every face's user edges and compacts the owned edges; partners elsewhere are kept.
    static void removeUserEdges(zvaiNavMeshInstance& instance, zvaiStreamingCollection* collection);
};

static_assert(sizeof(zvaiUserEdgeUtils::UserEdgePair) == 80);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgePair, m_instanceUidA) == 48);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgePair, m_faceA) == 56);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgePair, m_userDataA) == 64);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgePair, m_costAtoB) == 72);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgePair, m_direction) == 76);
static_assert(sizeof(zvaiUserEdgeUtils::UpdateParameters) == 3);
static_assert(sizeof(zvaiUserEdgeUtils::CutMeshUpdateParameters) == 8);
static_assert(sizeof(zvaiUserEdgeUtils::RemoveParameters) == 1);
static_assert(sizeof(zvaiUserEdgeUtils::Obb) == 80);
static_assert(offsetof(zvaiUserEdgeUtils::Obb, m_halfExtents) == 64);
static_assert(sizeof(zvaiUserEdgeUtils::UserEdgeSetup) == 224);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_obbB) == 80);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_userDataA) == 160);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_costAtoB) == 168);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_worldUpA) == 176);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_worldUpB) == 192);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_direction) == 208);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_space) == 209);
static_assert(offsetof(zvaiUserEdgeUtils::UserEdgeSetup, m_forceAlign) == 210);

/// The serialisable container of user-edge pairs.
class zvaiUserEdgePairArray : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiUserEdgePairArray)

    zvaiUserEdgePairArray() {}
    /// Loading in place: the array keeps its loaded value.
    explicit zvaiUserEdgePairArray(zvFinishFlag) {}

    const zvClass* getReflectedClass() const override;

    zvArray<zvaiUserEdgeUtils::UserEdgePair> m_edgePairs;
};

/// The serialisable container of user-edge setups.
class zvaiUserEdgeSetupArray : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiUserEdgeSetupArray)

    zvaiUserEdgeSetupArray() {}
    /// Loading in place: the array keeps its loaded value.
    explicit zvaiUserEdgeSetupArray(zvFinishFlag) {}

    const zvClass* getReflectedClass() const override;

    zvArray<zvaiUserEdgeUtils::UserEdgeSetup> m_edgeSetups;
};

typedef zvaiUserEdgeUtils::Obb zvaiUserEdgeUtilsObb;
typedef zvaiUserEdgeUtils::UserEdgeSetup zvaiUserEdgeUtilsUserEdgeSetup;
typedef zvaiUserEdgeUtils::UserEdgePair zvaiUserEdgeUtilsUserEdgePair;

class zvClass;
class zvTypeInfo;
extern zvClass zvaiUserEdgePairArrayClass;
extern zvClass zvaiUserEdgeSetupArrayClass;
extern zvClass zvaiUserEdgeUtilsObbClass;
extern zvClass zvaiUserEdgeUtilsUserEdgeSetupClass;
extern zvClass zvaiUserEdgeUtilsUserEdgePairClass;
extern zvClass zvaiUserEdgeUtilsClass;
extern zvTypeInfo zvaiUserEdgePairArrayTypeInfo;
extern zvTypeInfo zvaiUserEdgeSetupArrayTypeInfo;
extern const zvTypeInfo zvaiUserEdgeUtilsObbTypeInfo;
extern const zvTypeInfo zvaiUserEdgeUtilsUserEdgeSetupTypeInfo;
extern const zvTypeInfo zvaiUserEdgeUtilsUserEdgePairTypeInfo;
extern const zvTypeInfo zvaiUserEdgeUtilsTypeInfo;
void zvaiUserEdgePairArray_finishCtor(void* object, int finishFlag);
void zvaiUserEdgePairArray_cleanup(void* object);
const void* zvaiUserEdgePairArray_getVtable();
void zvaiUserEdgeSetupArray_finishCtor(void* object, int finishFlag);
void zvaiUserEdgeSetupArray_cleanup(void* object);
const void* zvaiUserEdgeSetupArray_getVtable();
