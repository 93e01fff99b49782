// The generic tree walks over the 32-byte nodes with 16-bit links, read
// through their decoding view: every walk visits exactly what it visits on
// the 48-byte tree built by the same inserts, in the same order, and the
// orders the broadphase relies on hold on the packed nodes.

#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicTreeStorages.h>
#include <Rigidsim/Internal/BroadPhase/TreeBroadPhase/zvcdTreeWalks.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using zvcdDynamicTree::DefaultTree32Storage;
using zvcdDynamicTree::DefaultTree48Storage;
using zvcdDynamicTree::getWalkView;

namespace
{
    zvAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        return zvAabb(zvVector4f(x0, y0, z0), zvVector4f(x1, y1, z1));
    }

    zvAabb randomBox(std::mt19937& rng, float extent, float size)
    {
        std::uniform_real_distribution<float> pos(-extent, extent);
        std::uniform_real_distribution<float> len(0.0f, size);
        const float x = pos(rng), y = pos(rng), z = pos(rng);
        return box(x, y, z, x + len(rng), y + len(rng), z + len(rng));
    }

    /// Records every leaf (and ray) a walk hands over; rays are shortened to a fixed answer.
    struct Visits
    {
        std::vector<std::pair<zvUint32, zvUint32>> m_seen;
        zvAabb m_query = box(0, 0, 0, 0, 0, 0);
        zvReal m_answer = 1.0f;

        bool testBox(const zvAabb& b) const { return zvcdTreeWalks::overlaps(b, m_query); }
        template <typename NODE> void processLeaf(const NODE& n) { m_seen.push_back({n.getLeafData(), 0}); }
        template <typename NODE> zvReal processLeaf(const NODE& n, int ray)
        {
            m_seen.push_back({n.getLeafData(), zvUint32(ray)});
            return m_answer;
        }
        template <typename A, typename B> void processPair(const A& a, const B& b)
        {
            m_seen.push_back({a.getLeafData(), b.getLeafData()});
        }
    };

    struct RayVisits : public Visits
    {
        using Visits::processLeaf;
        template <typename NODE> zvReal processLeaf(const NODE& n)
        {
            m_seen.push_back({n.getLeafData(), 0});
            return m_answer;
        }
    };

    struct Trees
    {
        explicit Trees(unsigned seed, int n, float extent = 50.0f, float size = 12.0f)
        {
            std::mt19937 rng(seed);
            for (int i = 0; i < n; ++i)
            {
                const zvAabb b = randomBox(rng, extent, size);
                m_wide.insert(b, zvUint32(i));
                m_narrow.insert(b, zvUint32(i));
            }
        }
        DefaultTree48Storage m_wide;
        DefaultTree32Storage m_narrow;
    };

    /// Runs walk(view, collector) on both trees and compares what they saw.
    template <typename COLLECTOR, typename WALK>
    std::vector<std::pair<zvUint32, zvUint32>> sameOnBoth(const Trees& t, const COLLECTOR& proto, WALK walk)
    {
        COLLECTOR wide = proto, narrow = proto;
        walk(getWalkView(t.m_wide), wide);
        walk(getWalkView(t.m_narrow), narrow);
        EXPECT_EQ(wide.m_seen, narrow.m_seen);
        return narrow.m_seen;
    }
} // namespace

TEST(zvpTreeBroadPhaseWalks, EveryWalkSeesThePackedTreeAsTheWideOne)
{
    const Trees t(99, 300);
    std::mt19937 rng(7);
    zvcdTreeWalks::Stack stack;
    size_t seen = 0;
    for (int round = 0; round < 20; ++round)
    {
        Visits q;
        q.m_query = randomBox(rng, 50.0f, 30.0f);
        seen +=
            sameOnBoth(t, q, [&](const auto& tree, Visits& c) { zvcdTreeWalks::walkBoxQuery(tree, stack, c); }).size();

        const zvAabb a = randomBox(rng, 60.0f, 1.0f);
        zvcdRay ray;
        ray.setEndPoints(a.m_min, a.m_max.getComponent<0>() > 0 ? zvVector4f(-60, 0, 10) : zvVector4f(60, 5, -10));
        RayVisits r;
        r.m_answer = round % 2 ? 1.0f : 0.7f;
        seen += sameOnBoth(t, r,
                           [&](const auto& tree, RayVisits& c)
                           {
                               zvcdRay copy = ray;
                               zvcdTreeWalks::walkRay(tree, stack, copy, c);
                               zvcdTreeWalks::walkSweptBox(tree, stack, copy, zvVector4f(1, 2, 0.5f), c);
                           })
                    .size();

        zvcdRay rays[3];
        for (zvcdRay& b : rays)
            b.setEndPoints(zvVector4f(0, 0, 0), randomBox(rng, 60.0f, 0.0f).m_min);
        sameOnBoth(t, r,
                   [&](const auto& tree, RayVisits& c)
                   {
                       zvcdRay copy[3] = {rays[0], rays[1], rays[2]};
                       zvcdTreeWalks::walkRayBundle(tree, stack, copy, 3, c);
                   });

        zvVector4f planes[3];
        for (zvVector4f& p : planes)
        {
            std::uniform_real_distribution<float> u(-1.0f, 1.0f);
            p.set(u(rng), u(rng), u(rng), 40.0f * u(rng));
        }
        sameOnBoth(t, q, [&](const auto& tree, Visits& c) { zvcdTreeWalks::walkPlanes(tree, stack, planes, 3, c); });
    }
    EXPECT_EQ(0, stack.getSize());
    EXPECT_GT(seen, 50u) << "the walks met leaves";

    // Tree against tree, the broadphase's batch against a group.
    DefaultTree48Storage batch;
    for (int i = 0; i < 8; ++i)
        batch.insert(randomBox(rng, 50.0f, 20.0f), zvUint32(i));
    zvcdTreeWalks::PairStack pairs;
    Visits v;
    const auto met = sameOnBoth(
        t, v, [&](const auto& tree, Visits& c) { zvcdTreeWalks::walkTreePairs(false, batch, tree, pairs, c); });
    EXPECT_FALSE(met.empty());
}

TEST(zvpTreeBroadPhaseWalks, PlanesAndRaysOnThePackedNodes)
{
    const Trees t(5, 40);
    zvcdTreeWalks::Stack stack;
    Visits all;
    zvcdTreeWalks::walkPlanes(getWalkView(t.m_narrow), stack, ZV_NULL, 0, all);
    std::vector<zvUint32> preOrder;
    for (zvUint32 n = t.m_narrow.getRoot(); n != 0; n = t.m_narrow.nextDepthFirst(n, 0))
    {
        if (t.m_narrow.isLeaf(n))
            preOrder.push_back(t.m_narrow.getLeafData(n));
    }
    ASSERT_EQ(preOrder.size(), all.m_seen.size()) << "no planes: every leaf";
    for (size_t i = 0; i < preOrder.size(); ++i)
        EXPECT_EQ(preOrder[i], all.m_seen[i].first);

    // Two leaves side by side: a plane x - 1 <= 0 touched from outside by the
    // right one (its low value is 0) still counts it inside.
    DefaultTree32Storage two;
    two.insert(box(0, 0, 0, 1, 1, 1), 10);
    two.insert(box(1, 0, 0, 2, 1, 1), 20);
    const zvVector4f keepLeft(1, 0, 0, -1);
    Visits planeHits;
    zvcdTreeWalks::walkPlanes(getWalkView(two), stack, &keepLeft, 1, planeHits);
    EXPECT_EQ(2u, planeHits.m_seen.size());

    // A ray that ends on a face hits; equal entries take child 0 first.
    RayVisits hits;
    zvcdRay ray;
    ray.setEndPoints(zvVector4f(-1, 0.5f, 0.5f), zvVector4f(0, 0.5f, 0.5f));
    zvcdTreeWalks::walkRay(getWalkView(two), stack, ray, hits);
    EXPECT_EQ((std::vector<std::pair<zvUint32, zvUint32>>{{10, 0}}), hits.m_seen);
    DefaultTree32Storage stacked;
    stacked.insert(box(0, 0, 0, 1, 1, 1), 1);
    stacked.insert(box(0, 0, 2, 1, 1, 3), 2);
    RayVisits order;
    ray.setEndPoints(zvVector4f(-1, 0.5f, 1.5f), zvVector4f(2, 0.5f, 1.5f));
    // Grow both leaves by the same half extent so the swept box enters both at once.
    zvcdTreeWalks::walkSweptBox(getWalkView(stacked), stack, ray, zvVector4f(0, 0, 1), order);
    EXPECT_EQ((std::vector<std::pair<zvUint32, zvUint32>>{{1, 0}, {2, 0}}), order.m_seen);

    // Of three rays, a leaf met by rays 0 and 2 goes to those two, in order.
    DefaultTree32Storage one;
    one.insert(box(0, 0, 0, 1, 1, 1), 7);
    zvcdRay rays[3];
    rays[0].setEndPoints(zvVector4f(-1, 0.5f, 0.5f), zvVector4f(2, 0.5f, 0.5f));
    rays[1].setEndPoints(zvVector4f(-1, 5, 0.5f), zvVector4f(2, 5, 0.5f));
    rays[2].setEndPoints(zvVector4f(-1, 0.2f, 0.2f), zvVector4f(2, 0.2f, 0.2f));
    RayVisits bundle;
    zvcdTreeWalks::walkRayBundle(getWalkView(one), stack, rays, 3, bundle);
    EXPECT_EQ((std::vector<std::pair<zvUint32, zvUint32>>{{7, 0}, {7, 2}}), bundle.m_seen);
}
