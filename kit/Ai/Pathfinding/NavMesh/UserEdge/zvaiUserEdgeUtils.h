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
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvaiNavMeshInstance;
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

    struct RemoveParameters
    {
        RemoveParameters() : m_updateClusterGraphs(true) {}
        bool m_updateClusterGraphs;
    };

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
static_assert(sizeof(zvaiUserEdgeUtils::RemoveParameters) == 1);
