/*
 * Checks three small helpers on a scene or on bare atoms: the search for a constraint joining two
 * bodies, the sizes that modifier atoms add to a constraint's information, and the marking of
 * bounding volumes as invalid. The tests that use a world keep it marked for writing while they
 * work on its bodies.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>

#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>

#include "zvpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(zvpConstraintHelpers, FindConstraintBetweenLooksAtBothMasterLists)
{
    zvTest::ConstraintScene scene;
    scene.m_world->markForWrite();
    zvpEntity* a = scene.body(1);
    zvpEntity* b = scene.body(2);
    zvpEntity* c = scene.body(3);
    EXPECT_EQ(zvpWorldConstraintUtil::findConstraintBetween(a, b), nullptr);

    // The first body given becomes the master, so this constraint is listed on b alone. Asking for
    // (a, b) finds it only if both bodies' lists are searched.
    zvpConstraintInstance* byB = scene.constraint(b, a, new zvTest::FakeConstraintData());
    scene.add(byB);
    ASSERT_EQ(b->getConstraintMasters().getSize(), 1);
    EXPECT_EQ(zvpWorldConstraintUtil::findConstraintBetween(a, b), byB);

    zvpConstraintInstance* first = scene.constraint(a, c, new zvTest::FakeConstraintData());
    zvpConstraintInstance* second = scene.constraint(a, c, new zvTest::FakeConstraintData());
    scene.add(first);
    scene.add(second);
    ASSERT_EQ(a->getConstraintMasters().getSize(), 2);
    // Two constraints join a and c; the one added first is returned, whichever way round the
    // bodies are passed.
    EXPECT_EQ(zvpWorldConstraintUtil::findConstraintBetween(a, c), first);
    EXPECT_EQ(zvpWorldConstraintUtil::findConstraintBetween(c, a), first);
    EXPECT_EQ(zvpWorldConstraintUtil::findConstraintBetween(b, c), nullptr);
    scene.m_world->unmarkForWrite();
}

TEST(zvpConstraintHelpers, ModifierContributionsAddOnlySchemaBytes)
{
    const zvpSoftContactModifierConstraintAtom soft;
    const zvpMassChangerModifierConstraintAtom mass;
    const zvpViscousSurfaceModifierConstraintAtom viscous;
    const zvpMovingSurfaceModifierConstraintAtom moving;
    const zvpCenterOfMassChangerModifierConstraintAtom com;
    int added[5];
    int i = 0;
    auto run = [&](const auto& atom)
    {
        zvpConstraintInfo info;
        // Values other than zero tell adding from overwriting and show that the other three fields
        // stay as they were. The result is the growth beyond 100, stored in call order, which the
        // expected list follows.
        info.m_maxSizeOfSchema = 7;
        info.m_sizeOfSchemas = 100;
        info.m_numSolverResults = 3;
        info.m_numSolverElemTemps = 2;
        EXPECT_EQ(atom.addToConstraintInfo(info), 0);
        EXPECT_EQ(info.m_maxSizeOfSchema, 7);
        EXPECT_EQ(info.m_numSolverResults, 3);
        EXPECT_EQ(info.m_numSolverElemTemps, 2);
        added[i++] = info.m_sizeOfSchemas - 100;
    };
    run(soft);
    run(mass);
    run(viscous);
    run(moving);
    run(com);
    EXPECT_EQ(std::vector<int>(added, added + 5), (std::vector<int>{0, 80, 0, 80, 208}));
}

TEST(zvpConstraintHelpers, InvalidateAabbsTouchesOnlyTheFirstMinAndMaxWords)
{
    zvTest::ConstraintScene scene;
    scene.m_world->markForWrite();
    zvpEntity* e = scene.body(1);
    zvpCollidableBoundingVolumeData& data = e->getCollidableRw()->m_boundingVolumeData;
    for (int k = 0; k < 3; k++)
    {
        data.m_min[k] = 10 + k;
        data.m_max[k] = 20 + k;
    }
    const zvpCollidableBoundingVolumeData before = data;
    zvpEntity* list[] = {e};
    // One swapped word pair is enough: min 1 above max 0 on the first axis makes the volume
    // invalid. The other axes keep 11, 12 and 21, 22.
    zvpEntityAabbUtil::invalidateAabbs(list, 1);
    EXPECT_FALSE(data.isValid());
    EXPECT_EQ(data.m_min[0], 1u);
    EXPECT_EQ(data.m_max[0], 0u);
    for (int k = 1; k < 3; k++)
    {
        EXPECT_EQ(data.m_min[k], before.m_min[k]);
        EXPECT_EQ(data.m_max[k], before.m_max[k]);
    }
    EXPECT_EQ(std::memcmp(data.m_expansionMin, before.m_expansionMin, 3), 0);
    zvpEntityAabbUtil::invalidateAabbs(list, 0);
    scene.m_world->unmarkForWrite();
}
