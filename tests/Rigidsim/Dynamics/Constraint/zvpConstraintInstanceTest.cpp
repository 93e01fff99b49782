#include "zvpConstraintTestSupport.h"

#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

using zvTest::ConstraintScene;
using zvTest::FakeConstraintData;

TEST(zvpConstraintInstance, WorldFixedBodyIsSubstitutedAndReleased)
{
    ConstraintScene scene;
    zvpEntity* a = scene.body(1);
    zvpConstraintInstance* c = scene.constraint(a, ZV_NULL, new FakeConstraintData);
    EXPECT_TRUE(c->isConstrainedToWorld());
    scene.add(c);
    EXPECT_EQ(c->getEntityB(), scene.m_fixed);
    EXPECT_TRUE(c->isConstrainedToWorld());
    EXPECT_EQ(c->getOwner(), &scene.m_island);
    EXPECT_EQ(c->m_internal->m_whoIsMaster, 0);
    scene.remove(c);
    EXPECT_EQ(c->getEntityB(), nullptr);
    EXPECT_EQ(c->getOwner(), nullptr);
    EXPECT_EQ(c->m_internal, nullptr);

    // Between two moving bodies the constraint is not attached to the world.
    zvpConstraintInstance* between = scene.constraint(a, scene.body(2), new FakeConstraintData);
    EXPECT_FALSE(between->isConstrainedToWorld());

    zvTest::MessageCapture capture;
    zvpConstraintInstance orphan(ZV_NULL, ZV_NULL, ZV_NULL);
    EXPECT_TRUE(capture.hasId(0xf0fe4356));
    orphan.substituteWorldFixedBody();
    EXPECT_EQ(orphan.getEntityA(), nullptr);
    EXPECT_EQ(orphan.getEntityB(), nullptr);
}

TEST(zvpConstraintInstance, ReplaceEntityMovesTheReference)
{
    ConstraintScene scene;
    zvpEntity* a = scene.body(1);
    zvpEntity* b = scene.body(2);
    zvpEntity* n = scene.body(3);
    zvpConstraintInstance* c = scene.constraint(a, b, new FakeConstraintData);
    const int before = b->getReferenceCount();
    c->replaceEntity(b, n);
    EXPECT_EQ(c->getEntityB(), n);
    EXPECT_EQ(b->getReferenceCount(), before - 1);
    EXPECT_EQ(n->getReferenceCount(), 2);

    zvTest::MessageCapture capture;
    c->replaceEntity(b, a);
    EXPECT_TRUE(capture.hasId(0xad831134));
    EXPECT_EQ(c->getEntityB(), n) << "nothing changes";
    EXPECT_EQ(b->getReferenceCount(), before - 1);
}

TEST(zvpConstraintInternal, CountersReportLeavingSixteenBits)
{
    struct Row
    {
        zvpConstraintInfo m_delta;
        bool m_add;
        zvUint32 m_id;
    } rows[] = {
        {{0, 0, 0x10000, 0}, true, 0xf0ff3244}, {{0, 0, 0, 0x10000}, true, 0xf0ff3244},
        {{0, 0x10000, 0, 0}, true, 0xf0ff3246}, {{0, 0, 1, 0}, false, 0xf0fe3244},
        {{0, 0, 0, 1}, false, 0xf0fe3244},      {{0, 1, 0, 0}, false, 0xf0fe3246},
    };
    for (const Row& r : rows)
    {
        zvConstraintInternal record = {};
        zvTest::MessageCapture capture;
        if (r.m_add)
            record.addConstraintInfo(r.m_delta);
        else
            record.subConstraintInfo(r.m_delta);
        EXPECT_EQ(capture.countId(r.m_id), 1) << std::hex << r.m_id;
    }
    zvConstraintInternal record = {};
    zvTest::MessageCapture capture;
    record.addConstraintInfo({0, 0xFFFF, 0xFFFF, 0xFFFF});
    EXPECT_EQ(record.m_sizeOfSchemas, 0xFFFF);
    for (zvUint32 id : {0xf0ff3244u, 0xf0ff3246u})
        EXPECT_FALSE(capture.hasId(id));
}

TEST(zvpConstraintOwner, TotalsFollowDeltasAndTheMaximumNeverFalls)
{
    ConstraintScene scene;
    zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), new FakeConstraintData);
    zvpSimulationIsland& island = scene.m_island;

    island.addConstraintInfo(c, {0, 500, 1, 1});
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 0) << "no internal record, no change";

    scene.add(c);
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 64);
    island.addConstraintInfo(c, {10, 200, 0, 0});
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 264) << "the record's total counts too";
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 264);
    island.subConstraintInfo(c, {200, 200, 0, 0});
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 64);
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 264);
    scene.remove(c);
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 0);
    EXPECT_EQ(island.m_constraintInfo.m_numSolverResults, 0);
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 264);
    EXPECT_EQ(island.m_numConstraints, 0);
}

namespace
{
    struct OrderListener : zvpConstraintListener
    {
        OrderListener(std::vector<int>& calls, int id) : m_calls(calls), m_id(id) {}
        void constraintRemovedCallback(zvpConstraintInstance* c) override
        {
            m_calls.push_back(m_id);
            if (m_removeSelf)
                c->removeConstraintListener(this);
        }
        std::vector<int>& m_calls;
        int m_id;
        bool m_removeSelf = false;
    };
} // namespace

TEST(zvpConstraintInstance, ListenersRunLastFirstAndRemoveThemselves)
{
    ConstraintScene scene;
    zvpConstraintInstance* c = scene.constraint(scene.body(1), ZV_NULL, new FakeConstraintData);
    std::vector<int> calls;
    OrderListener l1(calls, 1), l2(calls, 2), l3(calls, 3), l4(calls, 4);
    c->addConstraintListener(&l1);
    c->addConstraintListener(&l2);
    c->addConstraintListener(&l3);
    c->removeConstraintListener(&l2);
    c->addConstraintListener(&l2);
    ASSERT_EQ(c->m_listeners.getSize(), 3) << "the emptied slot is reused";
    l2.m_removeSelf = true;
    zvpConstraintCallbackUtil::fireConstraintRemoved(c);
    EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
    ASSERT_EQ(c->m_listeners.getSize(), 2);
    EXPECT_EQ(c->m_listeners[0], &l1);
    EXPECT_EQ(c->m_listeners[1], &l3);

    zvTest::MessageCapture capture;
    c->addConstraintListener(&l1);
    c->removeConstraintListener(&l4);
    EXPECT_TRUE(capture.hasId(0xf0a5ad5d));
    EXPECT_TRUE(capture.hasId(0x79e1d7d7));
    c->removeConstraintListener(&l1);
    c->removeConstraintListener(&l3);
}
