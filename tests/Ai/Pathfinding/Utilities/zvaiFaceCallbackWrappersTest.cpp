/*
 * Exercises two wrappers: one passes the faces a search reaches on to a callback, the other keeps
 * a search within a radius. No search is run; the edge pairs and contexts are built by hand and
 * given to the wrappers directly. The cost wrapper has to return the plain cost unchanged, report
 * a face once however often it is reached, and raise m_stop when the callback answers false. The
 * edge filter is tried on one grid edge with several centres and radii, then with a refusing inner
 * filter and a goal step.
 */
#include <Ai/Pathfinding/Utilities/zvaiFaceCallbackWrappers.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshEdgePairInfo.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct RecordingCallback : public zvaiPathfindingUtil::NearestFeatureCallback
    {
        bool edgeCallback(zvaiPackedKey, const zvaiAgentTraversalInfo&) override { return true; }
        bool faceCallback(zvaiPackedKey faceKey, const zvaiAgentTraversalInfo&) override
        {
            // Recorded before the answer is given, so the face that stops the search is in the
            // list as well.
            m_faces.push_back(faceKey);
            return faceKey != m_stopAt;
        }
        std::vector<zvaiPackedKey> m_faces;
        zvaiPackedKey m_stopAt = ZVAI_INVALID_PACKED_KEY;
    };

    struct RefuseAll : public zvaiAstarEdgeFilter
    {
        bool isEnabledNavMeshEdge(const NavMeshEdgeFilterContext&) const override { return false; }
    };
} // namespace

TEST(zvaiFaceCallbackWrappersTest, CostWrapperReportsEachFaceOnceAndStopsAfterFalse)
{
    zvaiNavMesh::Edge edges[3] = {};
    // Edges 0 and 2 both lead to face 4, so repeats have to be told by face and not by edge.
    const int opposite[3] = {4, 5, 4};
    for (int i = 0; i < 3; ++i)
        edges[i].m_oppositeFace = zvUint32(opposite[i]);
    RecordingCallback callback;
    // The reported key combines the section of the outgoing edge's key, 2, with the edge's local
    // opposite face.
    callback.m_stopAt = zvaiGetPackedKey(2, 5);
    FaceCallbackCostModifierWrapper wrapper(ZV_NULL, &callback);
    const zvaiAgentTraversalInfo agent;
    // These edges reach faces 4, 4, 5, 4 and 5. Face 4 is reported at the first step and face 5 at
    // the third, where the callback answers false; the last two steps must add nothing and still
    // return 2.5.
    const int order[5] = {0, 2, 1, 0, 1};
    for (const int e : order)
    {
        const zvaiNavMeshEdgePairInfo::EdgeInfo in(ZVAI_INVALID_PACKED_KEY, ZV_NULL, ZV_NULL);
        const zvaiNavMeshEdgePairInfo::EdgeInfo out(zvaiGetPackedKey(2, e), &edges[e], ZV_NULL);
        const zvaiNavMeshEdgePairInfo pair(in, out, 0, ZV_NULL, ZV_NULL);
        const zvaiAstarCostModifier::NavMeshCostModifierContext context{ZV_NULL, &agent, &pair, 1, 0.0f, 2.5f};
        EXPECT_EQ(2.5f, wrapper.getModifiedNavMeshCost(context).getReal());
    }
    EXPECT_EQ((std::vector<zvaiPackedKey>{zvaiGetPackedKey(2, 4), zvaiGetPackedKey(2, 5)}), callback.m_faces);
    EXPECT_TRUE(wrapper.m_stop);
}

TEST(zvaiFaceCallbackWrappersTest, EdgeWrapperLimitsTheRadiusAroundTheStart)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 2);
    zvaiNavMeshInstance* instance = new zvaiNavMeshInstance();
    instance->init(mesh, 1, false);
    zvVector4f a, b;
    instance->getEdgePointsWorld(0, a, b);
    const zvVector4f mid((a.getComponent<0>() + b.getComponent<0>()) * 0.5f,
                         (a.getComponent<1>() + b.getComponent<1>()) * 0.5f,
                         (a.getComponent<2>() + b.getComponent<2>()) * 0.5f, 0.0f);

    const zvaiAgentTraversalInfo agent;
    const zvaiNavMeshEdgePairInfo::EdgeInfo in(ZVAI_INVALID_PACKED_KEY, ZV_NULL, ZV_NULL);
    const zvaiNavMeshEdgePairInfo::EdgeInfo out(zvaiGetPackedKey(0, 0), &mesh->getEdge(0), ZV_NULL);
    const zvaiNavMeshEdgePairInfo pair(in, out, 0, ZV_NULL, ZV_NULL);
    const zvaiAstarEdgeFilter::NavMeshEdgeFilterContext context{instance, &agent, &pair, 1};
    const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
    zvVector4f above = mid;
    above.setComponent<2>(mid.getComponent<2>() + 10.0f);

    struct Case
    {
        zvVector4f center;
        bool projected;
        zvReal radius;
        bool expected;
    };
    // A radius of 0.1 is enough at the edge's own midpoint. Ten units above it, 0.5 is too small
    // by plain distance but passes once the offset along up is projected away. A negative radius
    // turns the limit off.
    for (const Case& c : {Case{mid, false, 0.1f, true}, Case{above, false, 0.5f, false}, Case{above, true, 0.5f, true},
                          Case{above, false, -1.0f, true}})
    {
        const FaceCallbackEdgeFilterWrapper wrapper(ZV_NULL, c.projected, c.center, up, c.radius);
        EXPECT_EQ(c.expected, wrapper.isEnabledNavMeshEdge(context)) << c.radius << " " << c.projected;
    }
    const RefuseAll refuse;
    // The radius is off here, so the refusal can only come from the caller's filter.
    const FaceCallbackEdgeFilterWrapper refusing(&refuse, false, mid, up, -1.0f);
    EXPECT_FALSE(refusing.isEnabledNavMeshEdge(context));
    // A goal step has no outgoing edge and passes unless the caller refuses.
    const zvaiNavMeshEdgePairInfo goal(in, zvaiNavMeshEdgePairInfo::EdgeInfo(ZVAI_INVALID_PACKED_KEY, ZV_NULL, ZV_NULL),
                                       0, ZV_NULL, ZV_NULL);
    // With a centre ten units off and a radius of 0.01 this filter would refuse edge 0, so a pass
    // shows that the radius is not applied to a goal step.
    const FaceCallbackEdgeFilterWrapper far(ZV_NULL, false, above, up, 0.01f);
    EXPECT_TRUE(far.isEnabledNavMeshEdge({instance, &agent, &goal, 1}));

    instance->removeReference();
    mesh->removeReference();
}
