/*
 * Exercises constraint instances through their life in a small scene: attaching to the world's
 * fixed body, swapping an entity, bookkeeping of solver costs, and listener callbacks. Costs are
 * kept twice, in the internal record of an added constraint and in the totals of its island, and
 * the tests compare both after additions, removals and refusals. Refusals are observed through a
 * MessageCapture, which has to be constructed ahead of the call that reports. Apart from the
 * counter table, which works on bare records, the tests take their bodies and constraints from a
 * ConstraintScene that releases them at the end.
 */
#include "zvpConstraintTestSupport.h"

#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using zvTest::ConstraintScene;
using zvTest::FakeConstraintData;

TEST(zvpConstraintInstance, WorldFixedBodyIsSubstitutedAndReleased)
{
    ConstraintScene scene;
    zvpEntity* a = scene.body(1);
    // A null second entity stands for the world, so the instance already counts as constrained to
    // it before the scene adds it.
    zvpConstraintInstance* c = scene.constraint(a, ZV_NULL, new FakeConstraintData);
    EXPECT_TRUE(c->isConstrainedToWorld());
    scene.add(c);
    // The scene's add substitutes the fixed body before it registers the constraint, so entity B
    // is no longer null here while the constraint still counts as attached to the world.
    EXPECT_EQ(c->getEntityB(), scene.m_fixed);
    EXPECT_TRUE(c->isConstrainedToWorld());
    EXPECT_EQ(c->getOwner(), &scene.m_island);
    // Index 0 is entity A, the moving body; the fixed body does not become the master.
    EXPECT_EQ(c->m_internal->m_whoIsMaster, 0);
    scene.remove(c);
    // The scene's remove also undoes the substitution, which returns entity B to the null it was
    // created with.
    EXPECT_EQ(c->getEntityB(), nullptr);
    EXPECT_EQ(c->getOwner(), nullptr);
    EXPECT_EQ(c->m_internal, nullptr);

    // Between two moving bodies the constraint is not attached to the world.
    zvpConstraintInstance* between = scene.constraint(a, scene.body(2), new FakeConstraintData);
    EXPECT_FALSE(between->isConstrainedToWorld());

    zvTest::MessageCapture capture;
    // With neither entity there is no world to be found. The constructor itself reports this, and
    // the later substitution has to leave both pointers null instead of failing.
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
    // The count is taken after the constraint was made, so it includes the constraint's own
    // reference, which the swap must give back.
    const int before = b->getReferenceCount();
    c->replaceEntity(b, n);
    EXPECT_EQ(c->getEntityB(), n);
    EXPECT_EQ(b->getReferenceCount(), before - 1);
    // One reference comes from the creation in the scene and one from the constraint.
    EXPECT_EQ(n->getReferenceCount(), 2);

    zvTest::MessageCapture capture;
    // After the first swap b is no longer an entity of this constraint, so the second call is
    // reported and moves no reference.
    c->replaceEntity(b, a);
    EXPECT_TRUE(capture.hasId(0xad831134));
    EXPECT_EQ(c->getEntityB(), n) << "nothing changes";
    EXPECT_EQ(b->getReferenceCount(), before - 1);
}

TEST(zvpConstraintInternal, CountersOutsideSixteenBitsAreReportedAndLeftUnchanged)
{
    // Counters are {schemas, results, temps}; deltas {max schema, schemas, results, temps}.
    struct Row
    {
        // The start and end values are 16 bits wide like the range under test, while the deltas
        // are wider and can push a sum past 65535 or a difference below zero.
        zvUint16 m_start[3];
        zvpConstraintInfo m_delta;
        bool m_add;
        std::vector<zvUint32> m_ids;
        zvUint16 m_end[3];
    } rows[] = {
        {{0, 65530, 0}, {0, 0, 10, 0}, true, {0xF0FF3244}, {0, 65530, 0}},
        {{0, 65530, 0}, {0, 0, 5, 0}, true, {}, {0, 65535, 0}},
        {{0, 0, 0}, {0, 0xFFFF, 0xFFFF, 0xFFFF}, true, {}, {0xFFFF, 0xFFFF, 0xFFFF}},
        {{0, 0, 65535}, {0, 1, 0, 1}, true, {0xF0FF3244}, {0, 0, 65535}},
        {{65535, 65535, 65535}, {0, 1, 1, 1}, true, {0xF0FF3244, 0xF0FF3244, 0xF0FF3246}, {65535, 65535, 65535}},
        {{3, 3, 3}, {0, 1, 1, 1}, false, {}, {2, 2, 2}},
        {{0, 5, 5}, {0, 1, 6, 0}, false, {0xF0FE3244, 0xF0FE3246}, {0, 5, 5}},
        {{5, 5, 0}, {0, 0, 0, 1}, false, {0xF0FE3244}, {5, 5, 0}},
    };
    for (const Row& r : rows)
    {
        zvConstraintInternal record = {};
        record.m_sizeOfSchemas = r.m_start[0];
        record.m_numSolverResults = r.m_start[1];
        record.m_numSolverElemTemps = r.m_start[2];
        zvTest::MessageCapture capture;
        const zvResult result = r.m_add ? record.addConstraintInfo(r.m_delta) : record.subConstraintInfo(r.m_delta);
        EXPECT_EQ(result.isSuccess(), r.m_ids.empty());
        // Each report in order, and no other.
        const std::string text = capture.text();
        const char* message = r.m_add ? "Constraint too big for system" : "Constraint internal inconsistency";
        // The count rules out additional reports; the loop below then checks the ids and their
        // order.
        EXPECT_EQ(capture.count(message), int(r.m_ids.size()));
        size_t at = 0;
        for (zvUint32 id : r.m_ids)
        {
            char idText[16];
            std::snprintf(idText, sizeof(idText), "[0x%08X]", id);
            at = text.find(idText, at);
            ASSERT_NE(at, std::string::npos) << idText << " in order";
            // Moving one character on makes the next search start behind this match, so a repeated
            // id has to be found a second time.
            at += 1;
        }
        EXPECT_EQ(record.m_sizeOfSchemas, r.m_end[0]);
        EXPECT_EQ(record.m_numSolverResults, r.m_end[1]);
        EXPECT_EQ(record.m_numSolverElemTemps, r.m_end[2]);
    }
}

TEST(zvpConstraintOwner, ConstraintTooBigForTheCountersIsRefused)
{
    ConstraintScene scene;
    FakeConstraintData* data = new FakeConstraintData;
    // One more than 65535, the largest result count the internal record can hold.
    data->m_results = 0x10000;
    zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), data);
    const int references = c->getReferenceCount();
    zvTest::MessageCapture capture;
    scene.add(c);
    EXPECT_EQ(capture.countId(0xF0FF3244), 1);
    EXPECT_EQ(c->getOwner(), nullptr);
    EXPECT_EQ(c->m_internal, nullptr);
    // A refused add must leave no trace: no owner, no record, no additional reference, and
    // unchanged totals in the island and the entity.
    EXPECT_EQ(c->getReferenceCount(), references);
    EXPECT_EQ(scene.m_island.m_numConstraints, 0);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, 0);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_numSolverResults, 0);
    EXPECT_EQ(c->getEntityA()->getNumConstraints(), 0);

    // Growing an added constraint past the counters changes neither the record nor the totals.
    zvpConstraintInstance* fits = scene.constraint(scene.body(3), scene.body(4), new FakeConstraintData);
    scene.add(fits);
    const zvpConstraintInfo before = scene.m_island.m_constraintInfo;
    // The record holds 64 schema bytes, and 64 + 65536 exceeds 65535. The failure must come before
    // the island's totals are touched.
    EXPECT_TRUE(scene.m_island.addConstraintInfo(fits, {0, 0x10000, 0, 0}).isFailure());
    EXPECT_EQ(fits->m_internal->m_sizeOfSchemas, 64);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_maxSizeOfSchema, before.m_maxSizeOfSchema);

    // Removing lowers the totals unchecked even when the record refuses.
    capture.clear();
    // Taking 100 from the record's 64 is refused there, yet the island's total drops from 64 to
    // -36. The maximum is not lowered.
    scene.m_island.removeConstraintInfo(fits, {0, 100, 0, 0});
    EXPECT_EQ(capture.countId(0xF0FE3246), 1);
    EXPECT_EQ(fits->m_internal->m_sizeOfSchemas, 64);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas - 100);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_maxSizeOfSchema, before.m_maxSizeOfSchema);
    // Puts back the 100 bytes, so that the total matches the record again when the scene removes
    // the constraint at its end.
    scene.m_island.m_constraintInfo.m_sizeOfSchemas += 100;
}

TEST(zvpConstraintOwner, TotalsFollowDeltasAndTheMaximumNeverFalls)
{
    ConstraintScene scene;
    zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), new FakeConstraintData);
    zvpSimulationIsland& island = scene.m_island;

    // The constraint has not been added yet and so has no record to hold the delta.
    island.addConstraintInfo(c, {0, 500, 1, 1});
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 0) << "no internal record, no change";

    scene.add(c);
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 64);
    // The delta names a largest schema of 10, but the record grows to 64 + 200 = 264, and the
    // larger number becomes the island's maximum.
    island.addConstraintInfo(c, {10, 200, 0, 0});
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 264) << "the record's total counts too";
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 264);
    island.subConstraintInfo(c, {200, 200, 0, 0});
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 64);
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 264);
    scene.remove(c);
    EXPECT_EQ(island.m_constraintInfo.m_sizeOfSchemas, 0);
    EXPECT_EQ(island.m_constraintInfo.m_numSolverResults, 0);
    // The maximum is a high-water mark: it outlasts the constraint that raised it, while the sums
    // return to zero.
    EXPECT_EQ(island.m_constraintInfo.m_maxSizeOfSchema, 264);
    EXPECT_EQ(island.m_numConstraints, 0);
}

namespace
{
    // Appends its id to a list shared by several listeners, which makes the call order visible,
    // and can detach itself from inside the callback.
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
    // Removal leaves an empty slot in the middle, and adding l2 again fills it. The order is
    // therefore l1, l2, l3, not l1, l3, l2.
    c->removeConstraintListener(&l2);
    c->addConstraintListener(&l2);
    ASSERT_EQ(c->m_listeners.getSize(), 3) << "the emptied slot is reused";
    l2.m_removeSelf = true;
    zvpConstraintCallbackUtil::fireConstraintRemoved(c);
    // l2 detaches during the pass and l1 is still called, so removal inside a callback must not
    // disturb the slots yet to be visited.
    EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
    // Firing closes the gap that l2 left, and the remaining listeners keep their relative order.
    ASSERT_EQ(c->m_listeners.getSize(), 2);
    EXPECT_EQ(c->m_listeners[0], &l1);
    EXPECT_EQ(c->m_listeners[1], &l3);

    zvTest::MessageCapture capture;
    c->addConstraintListener(&l1);
    c->removeConstraintListener(&l4);
    EXPECT_TRUE(capture.hasId(0xf0a5ad5d));
    EXPECT_TRUE(capture.hasId(0x79e1d7d7));
    // The listeners are locals declared after the scene and are destroyed before it, so the
    // constraint must not still point to them when the scene releases it.
    c->removeConstraintListener(&l1);
    c->removeConstraintListener(&l3);
}
