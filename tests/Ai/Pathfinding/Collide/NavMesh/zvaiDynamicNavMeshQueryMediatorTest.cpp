#include <Ai/Pathfinding/Collide/NavMesh/zvaiDynamicNavMeshQueryMediator.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryTestWorld.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>

using zvaiTest::Mediator;

namespace
{
    zvaiNavMesh* grid(int nx, int ny)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, nx, ny);
        return mesh;
    }

    /// Face 0 of a 2 x 1 grid at z = 0 over a lower polygon at z = -1 under its lower half (y < 0.5).
    zvaiNavMesh* gridOverLedge()
    {
        zvaiNavMesh* mesh = grid(2, 1);
        zvaiTest::addPolygon(*mesh, {zvVector4f(0.0f, 0.0f, -1.0f), zvVector4f(1.0f, 0.0f, -1.0f),
                                     zvVector4f(1.0f, 0.5f, -1.0f), zvVector4f(0.0f, 0.5f, -1.0f)});
        return mesh;
    }

    zvVector4f at(float x, float y, float z)
    {
        return zvVector4f(x, y, z);
    }

    std::vector<zvUint32> boxQuery(const Mediator& mediator, const zvVector4f& lo, const zvVector4f& hi)
    {
        return zvaiTest::queryBox(mediator, Mediator::QueryInputBase(), lo, hi);
    }
} // namespace

TEST(DynamicMediatorTest, NearestSectionWinsAndTiesKeepTheFirst)
{
    zvaiTest::QueryWorld world(grid(2, 2));
    world.addSection(at(0.0f, 0.0f, 0.0f));
    world.addSection(at(0.0f, 0.0f, 1.0f));
    Mediator::GetClosestPointInput input;
    input.m_queryRadius = 5.0f;
    input.m_position.set(0.5f, 0.5f, 0.9f);
    zvVector4f point;
    EXPECT_EQ(zvaiGetPackedKey(1, 0), world.dynamic().getClosestPoint(input, point));
    EXPECT_FLOAT_EQ(1.0f, point.getComponent(2));

    // Exactly between the two sections: one answer, never replaced by an equal one.
    input.m_position.set(0.5f, 0.5f, 0.5f);
    const zvaiPackedKey tie = world.dynamic().getClosestPoint(input, point);
    ASSERT_NE(ZVAI_INVALID_PACKED_KEY, tie);
    EXPECT_EQ(0u, tie & 0x3FFFFF);

    input.m_position.set(50.0f, 50.0f, 0.0f);
    point.setAll(3.0f);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, world.dynamic().getClosestPoint(input, point));
    EXPECT_FLOAT_EQ(50.0f, point.getComponent(0));
}

TEST(DynamicMediatorTest, PickRayFindsTheFaceOfTheSecondSection)
{
    zvaiTest::QueryWorld world(grid(4, 4));
    world.addSection(at(0.0f, 0.0f, 0.0f));
    world.addSection(at(10.0f, 0.0f, 0.0f));
    Mediator::HitDetails hit;
    ASSERT_TRUE(world.dynamic().castRay(zvaiTest::ray(at(12.5f, 1.5f, 5000.0f), at(12.5f, 1.5f, -5000.0f)), hit));
    EXPECT_EQ(zvaiGetPackedKey(1, 6), hit.m_hitFaceKey);
    EXPECT_FLOAT_EQ(0.5f, hit.m_hitFraction.getReal());
}

TEST(DynamicMediatorTest, HiddenFacesAnswerWithTheirPieces)
{
    zvaiTest::QueryWorld world(gridOverLedge());
    zvaiNavMeshInstance* section = world.addSection(at(0.0f, 0.0f, 0.0f));
    // Face 0 is cut into a right half (recorded first) and a left strip.
    const int right = world.addPiece(
        *section, 0, {at(0.5f, 0.0f, 0.0f), at(1.0f, 0.0f, 0.0f), at(1.0f, 1.0f, 0.0f), at(0.5f, 1.0f, 0.0f)});
    const int left = world.addPiece(
        *section, 0, {at(0.0f, 0.0f, 0.0f), at(0.2f, 0.0f, 0.0f), at(0.2f, 1.0f, 0.0f), at(0.0f, 1.0f, 0.0f)});
    Mediator& dynamic = world.dynamic();
    Mediator::HitDetails hit;

    ASSERT_TRUE(dynamic.castRay(zvaiTest::ray(at(0.75f, 0.5f, 1.0f), at(0.75f, 0.5f, -3.0f)), hit));
    EXPECT_EQ(zvaiGetPackedKey(0, right), hit.m_hitFaceKey);
    EXPECT_FLOAT_EQ(0.25f, hit.m_hitFraction.getReal());

    // Through the hole: the ledge below it answers; where nothing lies below, the section is missed.
    ASSERT_TRUE(dynamic.castRay(zvaiTest::ray(at(0.35f, 0.25f, 1.0f), at(0.35f, 0.25f, -3.0f)), hit));
    EXPECT_EQ(zvaiGetPackedKey(0, 2), hit.m_hitFaceKey);
    EXPECT_FLOAT_EQ(0.5f, hit.m_hitFraction.getReal());
    EXPECT_FALSE(dynamic.castRay(zvaiTest::ray(at(0.35f, 0.75f, 1.0f), at(0.35f, 0.75f, -3.0f)), hit));

    // A sphere rolling along +x meets the left strip first, though the right half is listed first.
    Mediator::SphereCastInput sphere;
    sphere.m_from = at(-1.0f, 0.7f, 0.1f);
    sphere.m_to = at(3.0f, 0.7f, 0.1f);
    sphere.m_radius = zvSimdReal(0.2f);
    ASSERT_TRUE(dynamic.castSphere(sphere, hit));
    EXPECT_EQ(zvaiGetPackedKey(0, left), hit.m_hitFaceKey);

    // Boxes: only pieces whose boxes grown by 0.05 reach the query box, never the hidden face.
    EXPECT_TRUE(boxQuery(dynamic, at(0.3f, 0.6f, -0.1f), at(0.4f, 0.7f, 0.1f)).empty());
    EXPECT_EQ((std::vector<zvUint32>{zvUint32(right)}),
              boxQuery(dynamic, at(0.46f, 0.6f, -0.1f), at(0.48f, 0.7f, 0.1f)));
    EXPECT_EQ((std::vector<zvUint32>{zvUint32(right), zvUint32(left)}),
              boxQuery(dynamic, at(0.24f, 0.6f, -0.1f), at(0.46f, 0.7f, 0.1f)));
}

TEST(DynamicMediatorTest, WithoutACutterHiddenFacesAreFaces)
{
    zvaiTest::QueryWorld world(grid(2, 1));
    zvaiNavMeshInstance* section = world.addSection(at(0.0f, 0.0f, 0.0f));
    world.addPiece(*section, 0, {at(0.5f, 0.0f, 0.0f), at(1.0f, 0.0f, 0.0f), at(1.0f, 1.0f, 0.0f)});
    Mediator& dynamic = world.dynamic(false);
    Mediator::HitDetails hit;
    ASSERT_TRUE(dynamic.castRay(zvaiTest::ray(at(0.25f, 0.5f, 1.0f), at(0.25f, 0.5f, -1.0f)), hit));
    EXPECT_EQ(zvaiGetPackedKey(0, 0), hit.m_hitFaceKey);
    EXPECT_EQ((std::vector<zvUint32>{0}), boxQuery(dynamic, at(0.1f, 0.1f, -0.1f), at(0.2f, 0.2f, 0.1f)));
}

TEST(DynamicMediatorTest, SectionInputsAreReportedAndAnsweredInWorldSpace)
{
    zvaiTest::QueryWorld world(grid(2, 2));
    zvaiNavMeshInstance* section = world.addSection(at(10.0f, 0.0f, 0.0f));
    zvTransformf elsewhere;
    elsewhere.setIdentity();
    elsewhere.setTranslation(at(-10.0f, 0.0f, 0.0f));
    Mediator::GetClosestPointInput input;
    input.m_position.set(10.5f, 0.5f, 0.3f);
    input.m_localToWorldTransform = &elsewhere;
    zvVector4f point;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvaiGetPackedKey(0, 0), world.dynamic().getClosestPoint(input, point));
        EXPECT_TRUE(capture.hasId(0x7CCA7908));
    }
    EXPECT_FLOAT_EQ(10.5f, point.getComponent(0));
    input.m_localToWorldTransform = ZV_NULL;
    input.m_instance = section;
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvaiGetPackedKey(0, 0), world.dynamic().getClosestPoint(input, point));
    EXPECT_TRUE(capture.hasId(0x7CCA7907));
}

// A box over two sections, one with a face cut in two, queried by a section's mediator and by the world's under
// each heap request refused in turn: every face of the unrefused query after those already listed and success, or,
// said, a list the mediator left as it was and failure (a section's faces refused inside the world's query left the
// world's list short, answered as success).
TEST(DynamicMediatorTest, ARefusedBoxQueryListsEveryFaceOrSaysSo)
{
    zvaiTest::QueryWorld world(grid(4, 4));
    zvaiNavMeshInstance* section = world.addSection(at(0.0f, 0.0f, 0.0f));
    world.addSection(at(4.0f, 0.0f, 0.0f));
    world.addPiece(*section, 0,
                   {at(0.0f, 0.0f, 0.0f), at(0.5f, 0.0f, 0.0f), at(0.5f, 1.0f, 0.0f), at(0.0f, 1.0f, 0.0f)});
    world.addPiece(*section, 0,
                   {at(0.5f, 0.0f, 0.0f), at(1.0f, 0.0f, 0.0f), at(1.0f, 1.0f, 0.0f), at(0.5f, 1.0f, 0.0f)});
    const zvUint32 listed = 0xDEADu;
    const zvUint32 sectionSaid = 0x5A1D0A01;
    const zvUint32 worldSaid = 0x5A1D0A02;
    for (int form = 0; form < 2; ++form)
    {
        SCOPED_TRACE(form == 0 ? "section" : "world");
        const Mediator& mediator = form == 0 ? *static_cast<const Mediator*>(world.m_mediator) : world.dynamic();
        Mediator::AabbQueryInput input;
        input.m_aabb.m_min = at(-1.0f, -1.0f, -1.0f);
        input.m_aabb.m_max = at(9.0f, 5.0f, 1.0f);
        const std::vector<zvUint32> expected =
            zvaiTest::queryBox(mediator, input, input.m_aabb.m_min, input.m_aabb.m_max);
        ASSERT_EQ(expected.size(), form == 0 ? 16u : 33u);
        zvArray<zvUint32> hits;
        zvResult result = ZV_SUCCESS;
        const int numRefused = zvTest::underEachRefusal(
            [&]
            {
                hits.clearAndDeallocate();
                hits.pushBack(listed);
            },
            [&] { result = mediator.queryAabb(input, hits); },
            [&](bool refused, const zvTest::MessageCapture& capture)
            {
                ASSERT_FALSE(hits.isEmpty());
                EXPECT_EQ(hits[0], listed);
                std::vector<zvUint32> got(hits.begin() + 1, hits.end());
                std::sort(got.begin(), got.end());
                const bool said = capture.hasId(form == 0 ? sectionSaid : worldSaid);
                EXPECT_EQ(said, result.isFailure()) << capture.text();
                EXPECT_TRUE(!said || refused);
                EXPECT_EQ(said ? std::vector<zvUint32>() : expected, got);
            });
        hits.clearAndDeallocate();
        EXPECT_GT(numRefused, 0);
    }
}

// A ray and a sphere cast onto a face cut in two, under each heap request refused in turn, meet the piece they meet
// unrefused at the same fraction (a refused list of the pieces let the cast fall through them to the ledge below).
TEST(DynamicMediatorTest, ARefusalNeverLetsACastFallThroughThePieces)
{
    zvaiTest::QueryWorld world(gridOverLedge());
    zvaiNavMeshInstance* section = world.addSection(at(0.0f, 0.0f, 0.0f));
    world.addPiece(*section, 0,
                   {at(0.5f, 0.0f, 0.0f), at(1.0f, 0.0f, 0.0f), at(1.0f, 1.0f, 0.0f), at(0.5f, 1.0f, 0.0f)});
    world.addPiece(*section, 0,
                   {at(0.0f, 0.0f, 0.0f), at(0.2f, 0.0f, 0.0f), at(0.2f, 1.0f, 0.0f), at(0.0f, 1.0f, 0.0f)});
    Mediator& dynamic = world.dynamic();
    Mediator::SphereCastInput sphere;
    sphere.m_from = at(0.1f, 0.25f, 1.0f);
    sphere.m_to = at(0.1f, 0.25f, -3.0f);
    sphere.m_radius = zvSimdReal(0.05f);
    const Mediator::RaycastInput ray = zvaiTest::ray(at(0.75f, 0.25f, 1.0f), at(0.75f, 0.25f, -3.0f));
    for (const bool isSphere : {false, true})
    {
        SCOPED_TRACE(isSphere ? "sphere" : "ray");
        auto cast = [&](Mediator::HitDetails& hit)
        { return isSphere ? dynamic.castSphere(sphere, hit) : dynamic.castRay(ray, hit); };
        Mediator::HitDetails expected;
        ASSERT_TRUE(cast(expected));
        ASSERT_GE(zvaiGetIndexFromPacked(expected.m_hitFaceKey), 3u) << "a piece, not the ledge";
        Mediator::HitDetails hit;
        bool hits = false;
        zvTest::underEachRefusal([&] { hits = cast(hit); },
                                 [&](bool, const zvTest::MessageCapture&)
                                 {
                                     ASSERT_TRUE(hits);
                                     EXPECT_EQ(expected.m_hitFaceKey, hit.m_hitFaceKey);
                                     EXPECT_EQ(expected.m_hitFraction.getReal(), hit.m_hitFraction.getReal());
                                 });
    }
}
