/*
 * Checks the mediator that answers nav mesh queries from a static tree with one leaf per face: its
 * construction, its answers and its refusals. Closest points and vertical rays are compared with a
 * loop over the faces of random hilly grids, while small flat grids give box, layer, filter and
 * section results that can be worked out by hand. Queries that name an instance work in world
 * space and return keys with its runtime id from bit 22 up; without one, keys are plain face
 * indices. Meshes and mediators are reference counted, so the tests release both and in places
 * check the counts.
 */
#include <Ai/Pathfinding/Collide/NavMesh/zvaiStaticTreeNavMeshQueryMediator.h>

#include <Ai/Pathfinding/Collide/NavMesh/zvaiNavMeshQueryTestWorld.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticAabbTree.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using zvaiTest::Mediator;

namespace
{
    /// A grid of quads whose vertex heights vary, so faces differ in every query.
    zvaiNavMesh* makeHillyGrid(std::mt19937& random, int n)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh();
        zvaiTest::buildGrid(*mesh, n, n);
        std::uniform_real_distribution<float> height(-0.3f, 0.3f);
        for (int v = 0; v < mesh->getNumVertices(); ++v)
        {
            mesh->m_vertices[v].setComponent(2, height(random));
        }
        // The stored box has to follow the moved vertices, which now reach up to 0.3 above and
        // below the flat grid.
        zvAabbUtil::calcAabbOfPoints(mesh->m_vertices.begin(), mesh->getNumVertices(), mesh->m_aabb);
        return mesh;
    }

    // Logs the nav mesh filter calls in order, -1 for the instance and the face index for a face,
    // so that a test can tell which hook ran first and whether faces were asked at all. The volume
    // hooks accept everything and log nothing.
    struct CountingFilter : public zvaiSpatialQueryHitFilter
    {
        bool isNavMeshInstanceEnabled(const zvaiNavMeshInstance*, zvUint32, zvUlong) const override
        {
            m_calls.push_back(-1);
            return m_instanceEnabled;
        }
        bool isNavMeshFaceEnabled(const zvaiNavMeshInstance*, int f, zvUint32, zvUlong) const override
        {
            m_calls.push_back(f);
            return f != m_rejectedFace;
        }
        bool isNavVolumeInstanceEnabled(const zvaiNavVolumeInstance*, zvUint32, zvUlong) const override { return true; }
        bool isNavVolumeCellEnabled(const zvaiNavVolumeInstance*, int, zvUint32, zvUlong) const override
        {
            return true;
        }

        bool m_instanceEnabled = true;
        // -1 matches no face index, so by default no face is refused.
        int m_rejectedFace = -1;
        mutable std::vector<int> m_calls;
    };

    // The box reaches 10000 units each way, which covers the test grids even when a section is
    // moved by 100; the instance, layer mask and filter in base still apply.
    std::vector<zvUint32> allFaces(const Mediator& mediator, const Mediator::QueryInputBase& base)
    {
        return zvaiTest::queryBox(mediator, base, zvVector4f(-1e4f, -1e4f, -1e4f), zvVector4f(1e4f, 1e4f, 1e4f));
    }
} // namespace

TEST(StaticTreeMediatorTest, TreeHasOneLeafPerFaceAndAnyTypeBuildsIt)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 3, 2);
    zvTest::MessageCapture capture;
    zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh, 1);
    ASSERT_NE(nullptr, mediator);
    EXPECT_EQ(1, capture.countId(0x70AC6957));
    EXPECT_TRUE(capture.contains("zvaiNavMeshUtils::setupQueryMediator only supports MEDIATOR_STATIC_TREE."));
    EXPECT_EQ(6, mediator->getTree()->getNumLeaves());
    EXPECT_EQ((std::vector<zvUint32>{0, 1, 2, 3, 4, 5}), allFaces(*mediator, Mediator::QueryInputBase()));
    // One reference is the test's own, the other is held by the mediator.
    EXPECT_EQ(2, mesh->getReferenceCount());
    mediator->removeReference();
    mesh->removeReference();
}

TEST(StaticTreeMediatorTest, ClosestPointAndRayMatchABruteForce)
{
    std::mt19937 random(0xA17E);
    for (int round = 0; round < 4; ++round)
    {
        zvaiNavMesh* mesh = makeHillyGrid(random, 6);
        zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
        // Samples reach one unit past the 6 x 6 grid, so some can find nothing: (-1, -1, 1) is at
        // least sqrt(2 + 0.7 * 0.7) = 1.58 from the surface, beyond the radius of 1.5.
        std::uniform_real_distribution<float> xy(-1.0f, 7.0f), z(-1.0f, 1.0f);
        for (int q = 0; q < 50; ++q)
        {
            Mediator::GetClosestPointInput input;
            input.m_position.set(xy(random), xy(random), z(random));
            input.m_queryRadius = 1.5f;
            zvVector4f point;
            const zvaiPackedKey key = mediator->getClosestPoint(input, point);

            // Starting at the squared radius, 2.25, with a strict comparison leaves bestFace at -1
            // when no face is nearer than the radius.
            float best = input.m_queryRadius * input.m_queryRadius;
            int bestFace = -1;
            for (int f = 0; f < mesh->getNumFaces(); ++f)
            {
                zvVector4f candidate;
                zvaiNavMeshUtils::getClosestPointOnFace(*mesh, input.m_position, f, candidate);
                const float d = candidate.distanceToSquared(input.m_position).getReal();
                if (d < best)
                {
                    best = d;
                    bestFace = f;
                }
            }
            if (bestFace < 0)
            {
                EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, key);
                continue;
            }
            ASSERT_NE(ZVAI_INVALID_PACKED_KEY, key);
            // Distances are compared and not faces, since a point nearest to a shared edge or
            // vertex may rightly be answered with either neighbour.
            EXPECT_FLOAT_EQ(best, point.distanceToSquared(input.m_position).getReal());

            // A vertical ray through the same place.
            zvVector4f from = input.m_position, to = input.m_position;
            from.setComponent(2, 2.0f);
            to.setComponent(2, -2.0f);
            Mediator::HitDetails hit;
            const bool hits = mediator->castRay(zvaiTest::ray(from, to), hit);
            zvcdRay ray;
            ray.setEndPoints(from, to);
            // 2 lies past the end of the segment, so it stands for no hit. Heights within 0.3 of
            // zero put real hits between (2 - 0.3) / 4 = 0.425 and 0.575.
            float bestFraction = 2.0f;
            for (int f = 0; f < mesh->getNumFaces(); ++f)
            {
                zvSimdReal fraction;
                if (zvaiNavMeshUtils::castRayFace(*mesh, f, ray, fraction) && fraction.getReal() < bestFraction)
                {
                    bestFraction = fraction.getReal();
                }
            }
            ASSERT_EQ(bestFraction <= 1.0f, hits);
            if (hits)
            {
                EXPECT_FLOAT_EQ(bestFraction, hit.m_hitFraction.getReal());
            }
        }
        mediator->removeReference();
        mesh->removeReference();
    }
}

TEST(StaticTreeMediatorTest, InstanceNamesTheSectionAndItsLayerAndFilterGate)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 2);
    zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, false);
    // The id is set by hand, since no collection loads this instance; it becomes the section part
    // of the keys, (5 << 22) | face.
    instance.setRuntimeId(5);
    instance.m_layer = 2;
    instance.getReferenceFrame().m_transform.setTranslation(zvVector4f(100.0f, 0.0f, 0.0f));

    Mediator::GetClosestPointInput input;
    input.setInstance(&instance);
    // World x = 101.5 less the offset of 100 is 1.5 in the mesh, on face 1; the answered point is
    // back in world space, 0.2 lower at z = 0.
    input.m_position.set(101.5f, 0.5f, 0.2f);
    zvVector4f point;
    EXPECT_EQ(zvaiGetPackedKey(5, 1), mediator->getClosestPoint(input, point));
    EXPECT_FLOAT_EQ(101.5f, point.getComponent(0));
    EXPECT_FLOAT_EQ(0.0f, point.getComponent(2));
    for (zvUint32 key : allFaces(*mediator, input))
    {
        EXPECT_EQ(5u, key >> 22);
    }

    // A layer the mask misses: nothing, and the output point stays as it was.
    input.m_layerMask = 1;
    zvVector4f untouched(7.0f, 7.0f, 7.0f, 7.0f);
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator->getClosestPoint(input, untouched));
    EXPECT_FLOAT_EQ(7.0f, untouched.getComponent(0));
    Mediator::HitDetails hit;
    EXPECT_FALSE(
        mediator->castRay(zvaiTest::ray(zvVector4f(101.5f, 0.5f, 1.0f), zvVector4f(101.5f, 0.5f, -1.0f)), hit));
    EXPECT_TRUE(allFaces(*mediator, input).empty());

    // The instance filter runs before any face filter; a refused face never wins.
    input.m_layerMask = 0xFFFFFFFF;
    CountingFilter filter;
    // Face 1 holds the query point, so refusing it forces a farther face to win.
    filter.m_rejectedFace = 1;
    input.m_hitFilter = &filter;
    const zvaiPackedKey key = mediator->getClosestPoint(input, point);
    ASSERT_FALSE(filter.m_calls.empty());
    EXPECT_EQ(-1, filter.m_calls.front());
    EXPECT_NE(zvaiGetPackedKey(5, 1), key);
    EXPECT_NE(ZVAI_INVALID_PACKED_KEY, key);
    filter.m_calls.clear();
    filter.m_instanceEnabled = false;
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator->getClosestPoint(input, point));
    // A single -1 shows that refusing the instance ends the query before a face is asked.
    EXPECT_EQ((std::vector<int>{-1}), filter.m_calls);

    instance.setRuntimeId(-1);
    mediator->removeReference();
    mesh->removeReference();
}

TEST(StaticTreeMediatorTest, EmptyBoxAppendsNothingAfterWhatIsThere)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 2);
    zvaiStaticTreeNavMeshQueryMediator* mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh);
    zvArray<zvUint32> hits;
    hits.pushBack(77);
    Mediator::AabbQueryInput input;
    {
        zvTest::MessageCapture capture;
        // The input's box is still in its default, empty state: it must add nothing and report
        // nothing either.
        mediator->queryAabb(input, hits);
        EXPECT_EQ("", capture.text());
    }
    EXPECT_EQ(1, hits.getSize());
    // The box spans cells (0, 0) and (0, 1), which are faces 0 and 2 in a grid two cells wide. The
    // test leaves their order in the list open, hence the min and max below.
    input.m_aabb.m_min.set(0.2f, 0.2f, -1.0f);
    input.m_aabb.m_max.set(0.8f, 1.2f, 1.0f);
    mediator->queryAabb(input, hits);
    ASSERT_EQ(3, hits.getSize());
    EXPECT_EQ(77u, hits[0]);
    EXPECT_EQ((std::vector<zvUint32>{0, 2}),
              (std::vector<zvUint32>{std::min(hits[1], hits[2]), std::max(hits[1], hits[2])}));
    hits.clearAndDeallocate();
    mediator->removeReference();
    mesh->removeReference();
}

TEST(StaticTreeMediatorTest, DisagreeingMeshAndTreeAreRefused)
{
    zvaiNavMesh* small = new zvaiNavMesh();
    zvaiTest::buildGrid(*small, 1, 2);
    zvaiNavMesh* big = new zvaiNavMesh();
    zvaiTest::buildGrid(*big, 3, 3);
    zvaiStaticTreeNavMeshQueryMediator* built = zvaiNavMeshUtils::setupQueryMediator(*big);

    zvaiStaticTreeNavMeshQueryMediator mediator;
    {
        zvTest::MessageCapture capture;
        EXPECT_TRUE(mediator.setNavMeshAndTree(small, built->m_tree).isFailure());
        EXPECT_TRUE(capture.hasId(0x67F41D41));
        EXPECT_TRUE(capture.contains("Mismatch between nav mesh and tree size: 2 faces, but 9 leaves in tree."));
    }
    EXPECT_EQ(nullptr, mediator.m_navMesh);
    EXPECT_EQ(1, small->getReferenceCount());
    // No tree: every query misses.
    Mediator::GetClosestPointInput input;
    input.m_position.set(0.5f, 0.5f, 0.0f);
    zvVector4f point;
    EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, mediator.getClosestPoint(input, point));

    // An instance of another mesh: its face indices mean nothing here.
    zvaiNavMeshInstance instance;
    // The position lies on face 0 in both grids, so the miss comes from the mesh check and not
    // from distance.
    instance.init(small, 0, false);
    input.setInstance(&instance);
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(ZVAI_INVALID_PACKED_KEY, built->getClosestPoint(input, point));
        EXPECT_TRUE(capture.hasId(0x460E8522));
    }
    built->removeReference();
    big->removeReference();
    small->removeReference();
}

TEST(StaticTreeMediatorTest, ARefusedHeapAtEachAllocationGivesNoMediatorAndKeepsNothing)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 3, 2);
    zvMemoryAllocator* saved = &zvMemoryRouter::getInstance().heap();
    zvTest::FailingAllocator failing;
    // The mesh was built before the swap, so its blocks belong to the saved heap and are not
    // counted by failing.
    zvMemoryRouter::getInstance().setHeap(&failing);
    zvaiStaticTreeNavMeshQueryMediator* mediator = ZV_NULL;
    int allowed = 0;
    // Each round lets one more allocation through before the heap refuses, so the build is stopped
    // at a later allocation each time until it succeeds; 64 bounds the loop should it never do so.
    for (; mediator == ZV_NULL && allowed < 64; ++allowed)
    {
        zvTest::MessageCapture capture;
        failing.setAllocationsBeforeFailure(allowed);
        mediator = zvaiNavMeshUtils::setupQueryMediator(*mesh, zvaiNavMeshUtils::MEDIATOR_STATIC_TREE);
        // The limit is lifted at once, so that refusals hit the build and not the checks or the
        // later release.
        failing.setAllocationsBeforeFailure(0x7FFFFFFF);
        if (mediator == ZV_NULL)
        {
            EXPECT_EQ(0, failing.getNumBlocksInUse()) << allowed;
            EXPECT_EQ(1, mesh->getReferenceCount()) << allowed;
        }
    }
    ASSERT_NE(ZV_NULL, mediator);
    EXPECT_GT(allowed, 3); // the mediator, both trees and their storage were each refused once
    EXPECT_EQ(6, mediator->getTree()->getNumLeaves());
    mediator->removeReference();
    // The mediator's blocks came from failing, so it is released before the swap back; the mesh is
    // released after it, to the heap that supplied it.
    zvMemoryRouter::getInstance().setHeap(saved);
    EXPECT_EQ(0, failing.getNumBlocksInUse());
    mesh->removeReference();
}
