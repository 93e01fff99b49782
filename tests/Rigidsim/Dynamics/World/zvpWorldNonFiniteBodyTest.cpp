// A body moved to a non-finite position loses its own motion and nothing
// else: the broadphase keeps it where it was, it is reported once, and every
// other body steps as it would without it.

#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Rigidsim/Collide/BroadPhase/zvp3AxisSweepTestUtil.h>
#include <Rigidsim/Dynamics/World/zvpBroadPhaseCheck.h>
#include <Rigidsim/Dynamics/World/zvpStepTestWorld.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    using zvTest::Pile;

    /// Default settings but the given broadphase and simulation.
    zvpWorldCinfo cinfoOf(zvpWorldCinfo::BroadPhaseType bp, zvpWorldCinfo::SimulationType sim)
    {
        zvModuleRegistration::registerModule();
        zvpWorldCinfo c;
        c.m_broadPhaseType = zvInt8(bp);
        c.m_simulationType = zvInt8(sim);
        c.setBroadPhaseWorldSize(400.0f);
        // Without a border reaction the sweep itself meets the body's box.
        c.m_broadPhaseBorderBehaviour = zvpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        return c;
    }

    /// Three stacked boxes and, far from them, a box that may be moved to `bad`.
    struct Scene
    {
        Scene(const zvpWorldCinfo& info) : m_pile(info)
        {
            for (int i = 0; i < 3; i++)
                m_pile.addBox(0.1f * float(i), 0.5f + 1.0f * float(i), 0.0f);
            m_far = m_pile.addBox(30.0f, 4.0f, 30.0f);
        }
        std::vector<float> others() const
        {
            std::vector<float> all = m_pile.transforms();
            all.resize(all.size() - 8);
            return all;
        }
        Pile m_pile;
        zvpRigidBody* m_far;
    };

    TEST(zvpWorldNonFiniteBody, LosesItsOwnMotionOnlyOnEveryBroadPhase)
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f};
        const zvpWorldCinfo::BroadPhaseType bps[] = {zvpWorldCinfo::BROADPHASE_TYPE_SAP,
                                                     zvpWorldCinfo::BROADPHASE_TYPE_TREE,
                                                     zvpWorldCinfo::BROADPHASE_TYPE_HYBRID};
        const zvpWorldCinfo::SimulationType sims[] = {zvpWorldCinfo::SIMULATION_TYPE_DISCRETE,
                                                      zvpWorldCinfo::SIMULATION_TYPE_CONTINUOUS};
        for (zvpWorldCinfo::SimulationType sim : sims)
            for (zvpWorldCinfo::BroadPhaseType bp : bps)
            {
                Scene reference(cinfoOf(bp, sim));
                for (int i = 0; i < 60; i++)
                    ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, reference.m_pile.step());
                for (float bad : values)
                {
                    SCOPED_TRACE(testing::Message()
                                 << "simulation " << int(sim) << ", broadphase " << int(bp) << ", value " << bad);
                    Scene scene(cinfoOf(bp, sim));
                    ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, scene.m_pile.step());
                    zvTest::MessageCapture capture;
                    zvError::getInstance().setEnabled(0x2D7C6A11, true); // reported once per run
                    scene.m_far->setPosition(zvVector4f(bad, 4.0f, bad));
                    for (int i = 1; i < 60; i++)
                    {
                        ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, scene.m_pile.step());
                        zvTest::checkBroadPhase(scene.m_pile.m_world);
                    }
                    EXPECT_TRUE(scene.others() == reference.others()) << "the other bodies step as before";
                    if (!std::isfinite(bad))
                    {
                        EXPECT_EQ(1, capture.countId(0x2D7C6A11)) << capture.text();
                    }
                    EXPECT_EQ(zvpWorld::DONE, scene.m_pile.m_world->removeEntity(scene.m_far));
                    zvTest::checkBroadPhase(scene.m_pile.m_world);
                    capture.clear();
                    for (int i = 0; i < 5; i++)
                        ASSERT_EQ(ZV_STEP_RESULT_SUCCESS, scene.m_pile.step());
                    EXPECT_TRUE(capture.lines().empty()) << capture.text();
                }
            }
    }

    /// The boxes a tree broadphase hands its sweep are 32-bit grid boxes: those at and past the grid's top
    /// (a body gone to infinity) stay within the sweep's end padding.
    TEST(zvpWorldNonFiniteBody, GridBoxesPastTheTopStayInTheSweep)
    {
        zvp3AxisSweep* bp = zvBpTest::makeSweep(100.0f, 0);
        std::vector<zvpBroadPhaseHandle> handles(3);
        zvArray<zvpBroadPhaseHandlePair> added, removed;
        for (int i = 0; i < 3; i++)
            bp->addObject(&handles[size_t(i)], zvBpTest::box(float(i), 0, 0, float(i) + 1, 1, 1), added);
        const zvUint32 top = 0xFFFFFFFFu;
        const zvUint32 rows[][2] = {{top, top}, {0, top}, {0x7FFF0000u, 0x7FFFFFFFu}, {top, 0}, {0, 0}};
        for (const auto& row : rows)
        {
            zvAabbUint32 box = {};
            for (int a = 0; a < 3; a++)
            {
                box.m_min[a] = row[0];
                box.m_max[a] = row[1];
            }
            zvpBroadPhaseHandle* h = &handles[1];
            bp->updateAabbsUint32(&h, &box, 1, added, removed);
            zvTest::MessageCapture capture;
            bp->checkConsistency();
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        for (zvpBroadPhaseHandle& h : handles)
            bp->removeObject(&h, removed);
        bp->removeReference();
    }
} // namespace
