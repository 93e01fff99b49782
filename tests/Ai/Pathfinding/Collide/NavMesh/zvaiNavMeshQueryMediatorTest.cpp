/*
 * Checks the queries of a nav mesh query mediator that depend on more than plain geometry: layer
 * masks, rays that look both ways along their line, and coherent queries that start from a
 * remembered face. The fixture loads one flat 3 x 3 grid as a section and queries it through the
 * world's static tree mediator. Cells are unit squares numbered along x first, so (1.5, 1.5) lies
 * on face 4 and its +x neighbour is face 5. Expected fractions are signed distances divided by the
 * segment length.
 */
#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryMediator.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using zvaiTest::Mediator;

namespace
{
    zvVector4f at(float x, float y, float z)
    {
        return zvVector4f(x, y, z);
    }

    // Only the end points are set, so a cast with this input names no section and keeps the
    // default layer mask and filter.
    Mediator::BidirectionalRaycastInput biRay(const zvVector4f& from, const zvVector4f& to)
    {
        Mediator::BidirectionalRaycastInput input;
        input.m_from = from;
        input.m_to = to;
        return input;
    }

    /// One 3 x 3 grid at z = 0 loaded as section 0, and a second one at z = 2 over its first row.
    struct MediatorFixture : public ::testing::Test
    {
        // The world takes over the mesh's reference and later drops the section's, so m_section is
        // borrowed and the fixture needs no teardown of its own.
        MediatorFixture() : m_world(makeMesh()) { m_section = m_world.addSection(at(0.0f, 0.0f, 0.0f)); }

        static zvaiNavMesh* makeMesh()
        {
            zvaiNavMesh* mesh = new zvaiNavMesh();
            zvaiTest::buildGrid(*mesh, 3, 3);
            return mesh;
        }

        zvaiTest::QueryWorld m_world;
        zvaiNavMeshInstance* m_section;
    };
} // namespace

TEST_F(MediatorFixture, LayerMissFindsNothingAnywhere)
{
    const Mediator& mediator = *m_world.m_mediator;
    // Layer 4 and mask 3 share no bit (4 & 3 = 0), so the section is out of reach for each input
    // copied from base below.
    m_section->m_layer = 4;
    Mediator::QueryInputBase base;
    base.setInstance(m_section);
    base.m_layerMask = 3;
    Mediator::GetClosestPointInput gcp(base);
    gcp.m_position = at(1.5f, 1.5f, 0.0f);
    // The 9s are a marker: neither point query may write its output on a miss, which is checked
    // once at the end.
    zvVector4f point(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator.getClosestPoint(gcp, point));
    Mediator::GetClosestBoundaryEdgeInput gcb(base);
    gcb.m_position = at(0.1f, 0.1f, 0.0f);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator.getClosestBoundaryEdge(gcb, point));
    Mediator::RaycastInput ray(base);
    // Without the mask this ray would meet face 4 halfway, so the miss comes from the layer alone.
    ray.m_from = at(1.5f, 1.5f, 1.0f);
    ray.m_to = at(1.5f, 1.5f, -1.0f);
    Mediator::HitDetails hit;
    EXPECT_FALSE(mediator.castRay(ray, hit));
    Mediator::BidirectionalRaycastInput bi(base);
    bi.m_from = ray.m_from;
    bi.m_to = ray.m_to;
    EXPECT_FALSE(mediator.castBidirectionalRay(bi, hit));
    Mediator::AabbQueryInput box(base);
    box.m_aabb.m_min.setAll(-5.0f);
    box.m_aabb.m_max.setAll(5.0f);
    zvArray<zvUint32> hits;
    mediator.queryAabb(box, hits);
    EXPECT_EQ(0, hits.getSize());
    EXPECT_FLOAT_EQ(9.0f, point.getComponent(0));
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, hit.m_hitFaceKey);
    hits.clearAndDeallocate();
}

TEST_F(MediatorFixture, BidirectionalRayLooksBehindAndPrefersTheNearerSide)
{
    const Mediator& mediator = *m_world.m_mediator;
    Mediator::HitDetails hit;
    // The only face lies 0.5 behind the start of a segment of length 2.
    ASSERT_TRUE(mediator.castBidirectionalRay(biRay(at(1.5f, 1.5f, 0.5f), at(1.5f, 1.5f, 2.5f)), hit));
    EXPECT_FLOAT_EQ(-0.25f, hit.m_hitFraction.getReal());
    EXPECT_EQ(zvaiGetPackedKey(0, 4), hit.m_hitFaceKey);
    // Ahead at 0.75 of the segment, behind at 0.25: the nearer side wins.
    ASSERT_TRUE(mediator.castBidirectionalRay(biRay(at(1.5f, 1.5f, -0.25f), at(1.5f, 1.5f, 0.75f)), hit));
    EXPECT_FLOAT_EQ(0.25f, hit.m_hitFraction.getReal());
    // A miss on both sides.
    EXPECT_FALSE(mediator.castBidirectionalRay(biRay(at(9.5f, 1.5f, 0.5f), at(9.5f, 1.5f, 2.5f)), hit));
}

TEST_F(MediatorFixture, BidirectionalRayTakesTheForwardHitAtEqualDistance)
{
    // A second face at z = 1 over the centre: from z = 0.5, both lie 0.5 away.
    zvaiNavMesh* mesh = new zvaiNavMesh();
    // This mesh is queried through its own mediator with no section, so the keys are bare face
    // indices: 0 for the grid cell at z = 0 and 1 for the added polygon.
    zvaiTest::buildGrid(*mesh, 1, 1, 0.0f);
    zvaiTest::addPolygon(*mesh,
                         {at(0.0f, 0.0f, 1.0f), at(1.0f, 0.0f, 1.0f), at(1.0f, 1.0f, 1.0f), at(0.0f, 1.0f, 1.0f)});
    zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
    Mediator::HitDetails hit;
    ASSERT_TRUE(mediator->castBidirectionalRay(biRay(at(0.5f, 0.5f, 0.5f), at(0.5f, 0.5f, 1.5f)), hit));
    EXPECT_EQ(1u, hit.m_hitFaceKey);
    EXPECT_FLOAT_EQ(0.5f, hit.m_hitFraction.getReal());
    // Turning the segment round swaps the two: face 0 is now ahead and face 1 behind, so the
    // answer follows the direction and not the face order.
    ASSERT_TRUE(mediator->castBidirectionalRay(biRay(at(0.5f, 0.5f, 0.5f), at(0.5f, 0.5f, -0.5f)), hit));
    EXPECT_EQ(0u, hit.m_hitFaceKey);
    mediator->removeReference();
    mesh->removeReference();
}

TEST_F(MediatorFixture, CoherentQueriesTryThePreviousFaceFirst)
{
    const Mediator& mediator = *m_world.m_mediator;
    const zvaiStreamingCollection& collection = *m_world.m_collection;
    Mediator::GetClosestPointInput input;
    input.m_position = at(1.5f, 1.55f, 0.05f);
    Mediator::CoherentInput coherent;
    coherent.m_up = at(0.0f, 0.0f, 1.0f);
    coherent.m_previousPosition = at(1.5f, 1.5f, 0.0f);

    zvVector4f full, point;
    const zvaiPackedKey expected = mediator.getClosestPoint(input, full);
    EXPECT_EQ(expected, mediator.coherentGCP(collection, input, coherent, point));
    EXPECT_FLOAT_EQ(full.getComponent(2), point.getComponent(2));

    // Previous face 4 holds the point; moving into face 5 crosses the edge between them.
    coherent.m_previousFaceKey = zvaiGetPackedKey(0, 4);
    EXPECT_EQ(zvaiGetPackedKey(0, 4), mediator.coherentGCP(collection, input, coherent, point));
    // x = 2.05 is 0.05 past the edge x = 2 that faces 4 and 5 share.
    input.m_position = at(2.05f, 1.5f, 0.05f);
    EXPECT_EQ(zvaiGetPackedKey(0, 5), mediator.coherentGCP(collection, input, coherent, point));
    // Farther than the coherent distance above the face: the full query decides.
    input.m_position = at(1.5f, 1.5f, 0.5f);
    EXPECT_EQ(zvaiGetPackedKey(0, 4), mediator.coherentGCP(collection, input, coherent, point));
    EXPECT_FLOAT_EQ(0.0f, point.getComponent(2));

    // A hidden previous face goes straight to the full query, even when its neighbours hold the point.
    m_section->m_faceFlags[4] |= zvaiNavMesh::FACE_HIDDEN;
    input.m_position = at(2.05f, 1.5f, 0.05f);
    EXPECT_EQ(mediator.getClosestPoint(input, full), mediator.coherentGCP(collection, input, coherent, point));
    // Face 4 must be visible again, because the ray casts below still use it as the previous face.
    m_section->m_faceFlags[4] = 0;

    // Ray casts on the previous face near m_from; the bidirectional fraction stays in -1 .. 1.
    Mediator::HitDetails hit;
    EXPECT_TRUE(
        mediator.coherentRc(collection, zvaiTest::ray(at(1.5f, 1.5f, 0.05f), at(1.5f, 1.5f, -1.0f)), coherent, hit));
    EXPECT_EQ(zvaiGetPackedKey(0, 4), hit.m_hitFaceKey);
    for (float z : {-0.05f, 0.05f})
    {
        ASSERT_TRUE(
            mediator.coherentBrc(collection, biRay(at(1.5f, 1.5f, z), at(1.5f, 1.5f, z + 1.0f)), coherent, hit));
        EXPECT_EQ(zvaiGetPackedKey(0, 4), hit.m_hitFaceKey);
        EXPECT_GE(hit.m_hitFraction.getReal(), -1.0f);
        EXPECT_LE(hit.m_hitFraction.getReal(), 1.0f);
        // With a segment of length 1 the fraction is the signed distance to z = 0: starting at
        // -0.05 gives 0.05 ahead, starting at 0.05 gives -0.05 behind.
        EXPECT_NEAR(-z, hit.m_hitFraction.getReal(), 1e-5f);
    }
}
