/*
 * Checks how the tree agent turns one box query per step into a set of child agents. A brute-force
 * tree over a box list answers the query and remembers its box, while the global child log notes
 * which children are created, run, destroyed and still alive. The tests move body A and compare
 * the keys run in a step, then look at overfull queries, the size of the query box and refused
 * allocations. Lists are released by hand at the end of each test.
 */
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpBvTreeAgent3.h>

#include <Common/Base/Memory/Util/zvMemoryExceptionTestingUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>

#include "../zvpMidphaseAgentTestUtil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zvTest;

namespace
{
    zvpCollisionDispatcher::Agent3Funcs bvTreeFuncs()
    {
        return zvpMidphaseAgent3_makeFuncs(zvpBvTreeAgent3_process, zvpBvTreeAgent3_updateFilter);
    }

    // Child i sits at x = i, so a key in an expected result is also the child's position.
    std::vector<zvVector4f> row(int n)
    {
        std::vector<zvVector4f> c;
        for (int i = 0; i < n; ++i)
            c.push_back(zvVector4f(zvReal(i), 0, 0));
        return c;
    }

    /// Keeps the given number of keys when a query overflows.
    class LimitFilter : public zvpNullCollisionFilter
    {
    public:
        // Leaves the key array as it is, so the first m_keep keys survive. The count is returned
        // without a range check, which lets a test hand the agent values that are too large or
        // negative.
        int numShapeKeyHitsLimitBreached(const zvpCollisionInput&, const zvpCdBody&, const zvpCdBody&,
                                         const zvpBvTreeShape*, zvAabb&, zvpShapeKey*, int) const override
        {
            return m_keep;
        }
        int m_keep = 5;
    };
} // namespace

TEST(zvpBvTreeAgent3, ChildrenFollowTheQueryAlongTheTree)
{
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(row(10));
    BruteForceTree tree(list);
    zvpSphereShape sphere(0.3f);
    MovingBody a(&sphere, zvVector4f(3.5f, 0, 0)), b(&tree);
    const zvpCollisionDispatcher::Agent3Funcs funcs = bvTreeFuncs();
    f.create(funcs, a, b);

    // The sphere spans 3.2 to 3.8. With half extents of 0.4, box 3 ends at 3.4 and box 4 begins at
    // 3.6, so both are hit.
    EXPECT_EQ((std::vector<zvUint32>{3, 4}), f.step());
    a.place(zvVector4f(7.0f, 0, 0));
    EXPECT_EQ((std::vector<zvUint32>{7}), f.step());
    EXPECT_EQ((std::vector<zvUint32>{3, 4}), ChildLog::keysB(g_childLog.destroyed));
    // A query that hits nothing leaves no child.
    a.place(zvVector4f(7.0f, 10.0f, 0));
    EXPECT_TRUE(f.step().empty());
    EXPECT_TRUE(g_childLog.live.empty());
    // Keys 3, 4 and 7 were each created once over the whole run.
    EXPECT_EQ(3u, g_childLog.created.size());
    list->removeReference();
}

TEST(zvpBvTreeAgent3, OverfullQueriesGoThroughTheFilterAndAreCut)
{
    MidphaseFixture f;
    // All boxes share one place, so every one of the 2100 is hit and the query overflows.
    zvpListShape* list = makeBoxList(std::vector<zvVector4f>(2100, zvVector4f(0, 0, 0)));
    BruteForceTree tree(list);
    zvpSphereShape sphere(0.3f);
    MovingBody a(&sphere), b(&tree);
    const zvpCollisionDispatcher::Agent3Funcs funcs = bvTreeFuncs();
    f.create(funcs, a, b);
    {
        MessageCapture capture;
        // The end of the range is exclusive: keys 0 to 2046 run, and the other 53 hits are cut.
        EXPECT_EQ(keyRange(0, 2047), f.step());
        EXPECT_TRUE(capture.hasId(0xAD345A23));
        EXPECT_TRUE(capture.hasId(0xAD87BACA));
    }
    LimitFilter keep;
    // One count within the limit, one above it and one below zero: 5 stays 5, 5000 is held at 2047
    // and -3 becomes 0, so no child runs.
    for (int k : {5, 5000, -3})
    {
        keep.m_keep = k;
        f.m_input.m_filter = &keep;
        MessageCapture capture;
        EXPECT_EQ(keyRange(0, zvUint32(std::clamp(k, 0, 2047))), f.step()) << k;
        EXPECT_FALSE(capture.hasId(0xAD87BACA));
    }
    // keep is destroyed before f, so the fixture gets its own filter back.
    f.m_input.m_filter = &f.m_filter;
    list->removeReference();
}

TEST(zvpBvTreeAgent3, QueryBoxCoversTheStep)
{
    // A sphere of radius 0.5 at the origin, tolerance 0.1, a tree at rest.
    struct Case
    {
        const char* name;
        int continuous;
        // The spins are the angles turned in the step, and radiusB is B's object radius. In the
        // second case the spin adds 0.1 * 0.5 = 0.05 to 0.55, but the clip brings the box back to
        // 0.5 + 0.05 = 0.55. In the swept case only the side facing the motion moves: x max is
        // 0.55 + 1 and z min is -0.55 - 2.
        zvReal spinA, spinB, radiusB;
        zvVector4f motion;
        zvVector4f min, max;
    } cases[] = {
        {"discrete, not swept", 0, 1.0f, 0.0f, 0.0f, zvVector4f(1, 0, 0), zvVector4f(-0.55f, -0.55f, -0.55f),
         zvVector4f(0.55f, 0.55f, 0.55f)},
        {"continuous, spin grows the box", 1, 0.1f, 0.0f, 0.0f, zvVector4f(0, 0, 0), zvVector4f(-0.55f, -0.55f, -0.55f),
         zvVector4f(0.55f, 0.55f, 0.55f)},
        {"continuous, swept by the motion", 1, 0.0f, 0.0f, 0.0f, zvVector4f(1, 0, -2),
         zvVector4f(-0.55f, -0.55f, -2.55f), zvVector4f(1.55f, 0.55f, 0.55f)},
        // Grown by (wA + wB) rA + wB^2 rB = 0.75, then clipped to the cube of 0.5 + 0.05 + wB^2 rB.
        {"continuous, B's spin", 1, 0.0f, 0.5f, 2.0f, zvVector4f(0, 0, 0), zvVector4f(-1.05f, -1.05f, -1.05f),
         zvVector4f(1.05f, 1.05f, 1.05f)},
    };
    MidphaseFixture f;
    zvpListShape* list = makeBoxList(row(1));
    BruteForceTree tree(list);
    zvpSphereShape sphere(0.5f);
    MovingBody a(&sphere), b(&tree);
    // Works on a copy, so that switching m_continuous leaves the quality object the fixture
    // pointed at unchanged.
    zvpCollisionQualityInfo quality = *f.m_input.m_collisionQualityInfo;
    f.m_input.m_collisionQualityInfo = &quality;
    for (const Case& c : cases)
    {
        quality.m_continuous = c.continuous;
        a.m_motion.m_objectRadius = 0.5f;
        // The angle goes in w; the axis part stays zero.
        a.m_motion.m_deltaAngle.set(0, 0, 0, c.spinA);
        b.m_motion.m_objectRadius = c.radiusB;
        b.m_motion.m_deltaAngle.set(0, 0, 0, c.spinB);
        zvTransformf bTa;
        bTa.setIdentity();
        zvpShapeKey keys[4];
        // Called directly, without an agent. The keys are ignored, since the box under test is
        // read from the tree's m_lastQuery.
        zvpBvTreeAgent3_calcAabbAndQueryTree(a, b, bTa, c.motion, f.m_input, keys, 4);
        zvAabb expected;
        expected.m_min = c.min;
        expected.m_max = c.max;
        EXPECT_TRUE(tree.m_lastQuery.m_min.allEqual<3>(expected.m_min, zvSimdReal(1e-5f))) << c.name;
        EXPECT_TRUE(tree.m_lastQuery.m_max.allEqual<3>(expected.m_max, zvSimdReal(1e-5f))) << c.name;
    }
    list->removeReference();
}

// Refuses allocations during a step that needs many new children, then requires the following step
// to run the full set and the final destroy to leave none alive.
TEST(zvpBvTreeAgent3, ARefusedSectorListKeepsEveryChild)
{
    // 300 boxes 0.05 apart under a sphere of radius 10: 32-byte children, 15 to a sector. A track of 20 sectors
    // lists its pass's sectors anew; one of 2 growing to 14 grows its own list.
    struct Case
    {
        const char* name;
        bool stepBefore;
        // The sphere's centre before and at the tested step. At 7.5 it spans -2.5 to 17.5 and
        // covers all centres from 0 to 14.95, which makes 300 / 15 = 20 sectors. From -9 it
        // reaches x = 1, from 0 it reaches x = 10.
        zvReal before, x;
    } cases[] = {{"a fresh track to 300 children", false, 0.0f, 7.5f},
                 {"21 children to 201", true, -9.0f, 0.0f}};
    std::vector<zvVector4f> centres;
    for (int i = 0; i < 300; ++i)
        centres.push_back(zvVector4f(0.05f * zvReal(i), 0, 0));
    zvpListShape* list = makeBoxList(centres, 0.01f);
    BruteForceTree tree(list);
    zvpSphereShape sphere(10.0f);
    const zvpCollisionDispatcher::Agent3Funcs funcs = bvTreeFuncs();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MidphaseFixture> f;
        std::unique_ptr<MovingBody> a, b;
        std::vector<zvUint32> all;
        const int numRefused = underEachRefusal(
            [&]
            {
                // The old fixture must go first. make_unique builds the new object before the
                // assignment drops the old one, so two fixtures would share the global child log,
                // and the old bodies would be replaced while the old agent still refers to them.
                f.reset();
                f = std::make_unique<MidphaseFixture>();
                a = std::make_unique<MovingBody>(&sphere, zvVector4f(c.before, 0, 0));
                b = std::make_unique<MovingBody>(&tree);
                f->create(funcs, *a, *b);
                if (c.stepBefore)
                    f->step();
                a->place(zvVector4f(c.x, 0, 0));
            },
            [&] { f->step(); },
            [&](bool, const MessageCapture&)
            {
                // Ends the refusal, so that the step below can allocate again.
                zvSetOutOfMemoryState(0);
                // The next step runs every child once: one lost with its sector would be made again
                // while still alive, or not run at all.
                const std::vector<zvUint32> keys = f->step();
                // The first run supplies the reference for the later ones. A short reference would
                // hide a loss, which is why its size is checked after the runs.
                if (all.empty())
                    all = keys;
                EXPECT_EQ(all, keys);
                EXPECT_EQ(all.size(), g_childLog.live.size());
                f->destroy();
                EXPECT_TRUE(g_childLog.live.empty()) << g_childLog.live.size() << " children never destroyed";
            });
        // Without a single refusal the checks above would show nothing.
        EXPECT_GT(numRefused, 0);
        EXPECT_GT(all.size(), 200u);
        // Locals die in reverse order, so a and b would otherwise go before the fixture that uses
        // them.
        f.reset();
    }
    list->removeReference();
}
