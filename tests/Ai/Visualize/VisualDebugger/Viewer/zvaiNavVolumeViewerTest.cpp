// The nav-volume viewer on worlds that load and unload volume instances: one
// green geometry per instance, found at the first step when it was loaded
// earlier, placed at the display offset every step, new ids on every
// addition, and one display for an instance two worlds share.

#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeTestVolumes.h>

#include "../zvaiViewerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using zvaiViewerTest::Handler;
using zvaiViewerTest::Viewer;
using zvaiViewerTest::World;

namespace
{
    // One nav-volume instance with the grid it was made from and the mediator that loading it
    // needs. It holds its own reference on the instance and the mediator, so a test can unload the
    // instance, still use its address, and load it again.
    struct Volume
    {
        explicit Volume(zvUint32 uid) : m_grid(2, 2, 1)
        {
            m_instance = new zvaiNavVolumeInstance();
            m_instance->init(m_grid.m_volume, uid);
            m_mediator = zvaiNavVolumeUtils::createAabbTreeMediator(m_grid.m_volume);
        }
        ~Volume()
        {
            // The destructor body runs before the members are destroyed, so both objects are
            // released while the grid volume they were built from still exists.
            m_mediator->removeReference();
            m_instance->removeReference();
        }
        // The id expected for a viewer's first addition. Later additions are checked as this value
        // plus an even offset.
        zvDisplayId address() const { return zvDisplayId(zvUlong(m_instance)); }

        zvaiTest::GridVolume m_grid;
        zvaiNavVolumeInstance* m_instance;
        zvaiNavVolumeMediator* m_mediator;
    };

    class zvaiNavVolumeViewerTest : public ::testing::Test
    {
    protected:
        // The world joins the context before a test makes its viewer, so each viewer starts on a
        // context that already has one world.
        void SetUp() override
        {
            m_context = new zvaiViewerContext();
            m_context->addWorld(m_world.m_world);
        }
        // Viewers are locals of the test bodies and are gone by now, while m_world, a member,
        // outlives this release of the context.
        void TearDown() override { m_context->removeReference(); }

        World m_world;
        zvaiViewerContext* m_context = ZV_NULL;
        Handler m_handler;
    };
} // namespace

TEST_F(zvaiNavVolumeViewerTest, AVolumeIsShownOnceInGreenAndPlacedAtTheDisplayOffsetEveryStep)
{
    Volume volume(3);
    {
        // Scoped so that this viewer is gone before the volume is loaded; it shares m_handler with
        // the next one, and its calls would otherwise be counted too.
        Viewer<zvaiNavVolumeViewer> empty({m_context}, &m_handler);
        m_world.step();
        EXPECT_TRUE(m_handler.m_calls.empty()) << "no volumes, no calls";
    }
    ASSERT_TRUE(m_world.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator));
    Viewer<zvaiNavVolumeViewer> viewer({m_context}, &m_handler);
    // Construction alone sends nothing for a volume that is already loaded; the step below is what
    // finds it.
    EXPECT_TRUE(m_handler.m_calls.empty());
    m_world.step();
    // The addition comes first and the placement last. An ASSERT, because the checks below index
    // into the recorded calls.
    ASSERT_EQ(3u, m_handler.m_calls.size());
    EXPECT_EQ("addGeometry", m_handler.m_calls[0].m_op);
    EXPECT_EQ(volume.address(), m_handler.m_calls[0].m_id);
    ASSERT_EQ(1u, m_handler.m_added[0].second.size());
    EXPECT_EQ(ZV_DISPLAY_CONVEX, m_handler.m_added[0].second[0].m_type);
    EXPECT_GT(m_handler.m_added[0].second[0].m_triangles, 0);
    EXPECT_EQ(0xFF008000u, m_handler.colorOf(volume.address()));
    EXPECT_EQ("updateGeometry", m_handler.m_calls[2].m_op);
    EXPECT_TRUE(m_handler.allTagged(zvaiNavVolumeViewer::s_tag));

    // Every step places it again at the offset; the instance's own translation is not followed.
    m_handler.clear();
    m_context->setDisplayOffset(zvVector4f(1.0f, 2.0f, 3.0f, 0.0f));
    // Chosen to differ from the display offset: if the viewer added it, the point checked below
    // would be (6, 2, 3) instead of (1, 2, 3).
    m_world.m_world->m_streamingCollection->setVolumeTranslation(volume.m_instance, zvVector4f(5.0f, 0.0f, 0.0f, 0.0f));
    m_world.step();
    m_world.step();
    ASSERT_EQ(2u, m_handler.m_calls.size());
    for (const auto& c : m_handler.m_calls)
    {
        EXPECT_EQ("updateGeometry", c.m_op);
        EXPECT_EQ(volume.address(), c.m_id);
        // Compares x, y and z only.
        EXPECT_TRUE(c.m_points[0].allExactlyEqual<3>(zvVector4f(1.0f, 2.0f, 3.0f, 0.0f)));
    }

    // Unloaded and loaded again: a new id, twice the count further on.
    m_handler.clear();
    m_world.m_world->unloadNavVolumeInstance(volume.m_instance);
    EXPECT_EQ(std::vector<zvDisplayId>({volume.address()}), m_handler.ids("removeGeometry"));
    ASSERT_TRUE(m_world.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator));
    // One addition was counted before this one, so the id is the address plus 2 * 1, and the count
    // then stands at 2.
    EXPECT_EQ(std::vector<zvDisplayId>({volume.address() + 2}), m_handler.ids("addGeometry"));
    EXPECT_EQ(2, viewer->m_numAdded);
    m_world.m_world->unloadNavVolumeInstance(volume.m_instance);
    EXPECT_TRUE(viewer->m_volumes.isEmpty());
}

TEST_F(zvaiNavVolumeViewerTest, TwoWorldsSharingAnInstanceShowItOnce)
{
    Volume volume(4);
    World other;
    m_context->addWorld(other.m_world);
    Viewer<zvaiNavVolumeViewer> viewer({m_context}, &m_handler);
    ASSERT_TRUE(m_world.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator));
    zvTest::MessageCapture capture; // the second collection renumbers the instance
    other.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator);
    // Both worlds step, so a display made by either one would show up in the count of additions
    // below.
    m_world.step();
    other.step();
    ASSERT_EQ(1, viewer->m_volumes.getSize());
    EXPECT_EQ(m_world.m_world, viewer->m_volumes[0].m_world);
    EXPECT_EQ(1u, m_handler.ids("addGeometry").size());
    // The viewer is still alive here. The second world leaves the context first, and both worlds
    // let go of the instance before the volume's destructor gives up its own references.
    m_context->removeWorld(other.m_world);
    other.m_world->unloadNavVolumeInstance(volume.m_instance);
    m_world.m_world->unloadNavVolumeInstance(volume.m_instance);
}

TEST_F(zvaiNavVolumeViewerTest, AnAdditionWhoseIdAnotherVolumeHoldsTakesAFreshOne)
{
    // Two instances side by side in memory: the lower one's address plus twice the count reaches the
    // upper one's id after enough additions.
    zvaiTest::GridVolume grid(1, 1, 1);
    // Rounds the size up to a multiple of 16 so the upper instance is aligned as well: a size of
    // 200 would give (200 + 15) & ~15 = 208.
    const size_t stride = (sizeof(zvaiNavVolumeInstance) + 15) & ~size_t(15);
    alignas(16) static unsigned char storage[2 * 1024];
    ASSERT_LE(2 * stride, sizeof(storage));
    zvaiNavVolumeInstance* lower = new (storage) zvaiNavVolumeInstance();
    zvaiNavVolumeInstance* upper = new (storage + stride) zvaiNavVolumeInstance();
    lower->init(grid.m_volume, 1);
    upper->init(grid.m_volume, 2);
    {
        // The viewer still records the upper instance when the loop ends, so this scope closes
        // before the instances are destroyed.
        Viewer<zvaiNavVolumeViewer> viewer({m_context}, &m_handler);
        // Called directly, with no load into the world. This addition uses count 0, so the id is
        // the plain address.
        viewer->addVolume(upper, m_world.m_world);
        const zvDisplayId upperId = viewer->m_volumes[0].m_id;
        EXPECT_EQ(zvDisplayId(zvUlong(upper)), upperId);
        std::set<zvDisplayId> seen;
        // The upper volume took count 0, so the nth addition here would get the lower address plus
        // 2 * n. At n = stride / 2 that is exactly the upper address, which is why the bound is
        // inclusive.
        for (size_t n = 1; n <= stride / 2; ++n)
        {
            viewer->addVolume(lower, m_world.m_world);
            // The upper volume stays at index 0, so the lower one is at index 1 on each pass.
            const zvDisplayId id = viewer->m_volumes[1].m_id;
            EXPECT_NE(upperId, id) << n;
            EXPECT_TRUE(seen.insert(id).second) << n;
            viewer->removeVolume(lower);
        }
        // The set is ordered, so its last element is the largest id; a set top bit marks one that
        // was not derived from an address.
        EXPECT_EQ(1u, *seen.rbegin() >> 63) << "the colliding addition took a fresh id";
    }
    // The instances live in static storage, so their destructors are called directly and no memory
    // is freed.
    lower->~zvaiNavVolumeInstance();
    upper->~zvaiNavVolumeInstance();
}

TEST_F(zvaiNavVolumeViewerTest, RemovingTheWorldRemovesItsVolumesFromTheClient)
{
    Volume volume(6);
    World other;
    Volume kept(7);
    m_context->addWorld(other.m_world);
    Viewer<zvaiNavVolumeViewer> viewer({m_context}, &m_handler);
    ASSERT_TRUE(m_world.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator));
    ASSERT_TRUE(other.m_world->loadNavVolumeInstance(kept.m_instance, kept.m_mediator));
    ASSERT_EQ(2, viewer->m_volumes.getSize());
    m_handler.clear();
    m_context->removeWorld(m_world.m_world);
    EXPECT_EQ(std::vector<zvDisplayId>({volume.address()}), m_handler.ids("removeGeometry"));
    ASSERT_EQ(1, viewer->m_volumes.getSize()) << "no record keeps the removed world";
    EXPECT_EQ(kept.m_instance, viewer->m_volumes[0].m_volume);
    // A negative index means the viewer no longer listens to the removed world, so the unload
    // below happens without it.
    EXPECT_LT(m_world.m_world->m_listeners.indexOf(viewer.m_viewer), 0);
    m_world.m_world->unloadNavVolumeInstance(volume.m_instance);
    m_context->removeWorld(other.m_world);
    other.m_world->unloadNavVolumeInstance(kept.m_instance);
}

TEST_F(zvaiNavVolumeViewerTest, AVolumeTheCollectionRefusesLeavesNoRecord)
{
    Volume volume(8);
    Volume sameUid(8);
    Viewer<zvaiNavVolumeViewer> viewer({m_context}, &m_handler);
    ASSERT_TRUE(m_world.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator));
    {
        zvTest::MessageCapture capture; // another instance of that UID is loaded
        EXPECT_FALSE(m_world.m_world->loadNavVolumeInstance(sameUid.m_instance, sameUid.m_mediator));
    }
    ASSERT_EQ(1, viewer->m_volumes.getSize());
    EXPECT_EQ(volume.m_instance, viewer->m_volumes[0].m_volume);
    // Whatever the refused one was given in the client is taken back.
    const std::vector<zvDisplayId> added = m_handler.ids("addGeometry");
    const std::vector<zvDisplayId> removed = m_handler.ids("removeGeometry");
    // Holds whether the refused volume was added and removed again (2 and 1) or never added (1 and
    // 0).
    EXPECT_EQ(added.size(), removed.size() + 1);
    // Loading the shown volume again is refused and leaves it shown.
    {
        zvTest::MessageCapture capture;
        EXPECT_FALSE(m_world.m_world->loadNavVolumeInstance(volume.m_instance, volume.m_mediator));
    }
    ASSERT_EQ(1, viewer->m_volumes.getSize());
    // Compared with the count taken before the second load, so a removal caused by that refusal
    // would show.
    EXPECT_EQ(removed.size(), m_handler.ids("removeGeometry").size());
    m_world.m_world->unloadNavVolumeInstance(volume.m_instance);
}

TEST_F(zvaiNavVolumeViewerTest, IdsStayInsideTheInstanceAndThenComeFromTheUniqueSource)
{
    Volume volume(9);
    Viewer<zvaiNavVolumeViewer> viewer({m_context}, &m_handler);
    std::set<zvDisplayId> seen;
    // Runs a little past the instance's end to cover both sources: with a size of 200, n = 99
    // still gives offset 198, while n = 100 to 102 must take unique ids.
    for (size_t n = 0; 2 * n <= sizeof(zvaiNavVolumeInstance) + 4; ++n)
    {
        viewer->addVolume(volume.m_instance, m_world.m_world);
        const zvDisplayId id = viewer->m_volumes[0].m_id;
        if (2 * n < sizeof(zvaiNavVolumeInstance))
            EXPECT_EQ(volume.address() + 2 * n, id) << n;
        else
            EXPECT_EQ(1u, id >> 63) << n << ": past the instance's own bytes another object's address begins";
        EXPECT_TRUE(seen.insert(id).second) << n;
        // Removing the volume does not turn the count back, so the next addition gets a new id.
        viewer->removeVolume(volume.m_instance);
    }
}
