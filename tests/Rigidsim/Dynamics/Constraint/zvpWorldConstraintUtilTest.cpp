/*
 * Checks the bookkeeping done when constraints and modifiers are added to or removed from bodies
 * in a world. One body of each pair, the master, stores a sorted array of records by value and a
 * single buffer for all their runtimes, while the other keeps only a list of instance pointers.
 * Instances, records, slave indices, runtime pointers and the island's totals refer to each other,
 * so a change to one has to be carried through to the rest. The tests compare exact byte counts
 * and offsets to catch a link that was not updated.
 */
#include "zvpConstraintTestSupport.h"

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>

using zvTest::ConstraintScene;
using zvTest::FakeConstraintData;
using zvTest::newModifier;

namespace
{
    // Returns the instances in the order of the records, so a test can compare the sorting with a
    // plain list.
    std::vector<zvpConstraintInstance*> masterOrder(const zvpEntity* e)
    {
        std::vector<zvpConstraintInstance*> order;
        for (const zvConstraintInternal& r : e->m_constraintsMaster)
            order.push_back(r.m_constraint);
        return order;
    }

    // Sorting in, removing and growing the array all move records in memory. Each instance's back
    // pointer must follow; a stale one fails here.
    void expectInternalsPointIntoMaster(const zvpEntity* e)
    {
        for (const zvConstraintInternal& r : e->m_constraintsMaster)
            EXPECT_EQ(r.m_constraint->m_internal, &r);
    }

    // Byte offset of a runtime inside the master's buffer. Offsets can be compared even after the
    // buffer has been reallocated. A null runtime gives a meaningless number, so the tests check
    // for null separately.
    std::intptr_t runtimeOffset(const zvpEntity* master, const zvpConstraintInstance* c)
    {
        return reinterpret_cast<std::intptr_t>(c->m_internal->m_runtime) -
               reinterpret_cast<std::intptr_t>(master->m_constraintRuntime.begin());
    }
} // namespace

// Sorting goes by priority, then by the constraint's uid, then by the slave's uid. The constraints
// are added in an order that differs from the expected one, so plain appending would fail.
TEST(zvpWorldConstraintUtil, MasterRecordsSortByPriorityUidAndSlaveUid)
{
    ConstraintScene scene;
    zvpEntity* m = scene.body(1);
    zvpEntity* s5 = scene.body(5);
    zvpEntity* s3 = scene.body(3);
    zvpConstraintInstance* toi = scene.constraint(m, s3, new FakeConstraintData, zvpConstraintInstance::PRIORITY_TOI);
    zvpConstraintInstance* first = scene.constraint(m, s5, new FakeConstraintData);
    zvpConstraintInstance* later = scene.constraint(m, s3, new FakeConstraintData);
    scene.add(toi);
    scene.add(first);
    scene.add(later);
    // toi was added first but sorts last by priority. first precedes later although its slave uid
    // is 5 against 3, so the constraint's uid is compared before the slave's.
    EXPECT_EQ(masterOrder(m), (std::vector<zvpConstraintInstance*>{first, later, toi}));

    // Equal priority and uid: the slave's uid decides.
    zvpEntity* n = scene.body(2);
    zvpConstraintInstance* toS5 = scene.constraint(n, s5, new FakeConstraintData);
    zvpConstraintInstance* toS3 = scene.constraint(n, s3, new FakeConstraintData);
    // Forces a tie in the second key so that only the third can decide.
    toS5->m_uid = toS3->m_uid = 99;
    zvpWorldConstraintUtil::addConstraint(scene.m_world.m_world, toS5);
    zvpWorldConstraintUtil::addConstraint(scene.m_world.m_world, toS3);
    EXPECT_EQ(masterOrder(n), (std::vector<zvpConstraintInstance*>{toS3, toS5}));
    // Three constraints on one master and two on the other, all counted in the same island.
    EXPECT_EQ(scene.m_island.m_numConstraints, 5);
    EXPECT_EQ(toS3->getReferenceCount(), 2) << "the world's reference";
}

// Normally A holds the record. When A is fixed the role goes to B, which m_whoIsMaster = 1
// expresses, and the fixed body merely lists the instance among its slaves.
TEST(zvpWorldConstraintUtil, FixedEntityAMakesBTheMaster)
{
    ConstraintScene scene;
    zvpEntity* ground = scene.body(7, zvpMotion::MOTION_FIXED);
    zvpEntity* b = scene.body(8);
    zvpConstraintInstance* c = scene.constraint(ground, b, new FakeConstraintData);
    scene.add(c);
    EXPECT_EQ(c->m_internal->m_whoIsMaster, 1);
    EXPECT_EQ(c->m_internal->getMasterEntity(), b);
    EXPECT_EQ(b->m_constraintsMaster.getSize(), 1);
    ASSERT_EQ(ground->m_constraintsSlave.getSize(), 1);
    EXPECT_EQ(ground->m_constraintsSlave[0], c);
    EXPECT_EQ(c->getOwner(), &scene.m_island);
}

// Runtimes lie one behind the other in the order of the records, each rounded up to a multiple of
// 16: 20 bytes take 32, 40 take 48. Inserting or removing a block must move just the blocks behind
// it, and the pointers to them.
TEST(zvpWorldConstraintUtil, RuntimeBlocksShiftOnlyLaterRuntimes)
{
    ConstraintScene scene;
    zvpEntity* m = scene.body(1);
    zvpEntity* s = scene.body(2);
    // Priorities place the constraints on m in the order a, none, b whatever the adding order.
    zvpConstraintInstance* b =
        scene.constraint(m, s, new FakeConstraintData(5, 20), zvpConstraintInstance::PRIORITY_TOI);
    // A constraint that needs no runtime keeps a null pointer. A shift that added an offset to
    // every record would turn this into a bogus address.
    zvpConstraintInstance* none = scene.constraint(m, s, new FakeConstraintData(5, 0));
    scene.add(b);
    scene.add(none);
    EXPECT_EQ(b->m_internal->m_runtimeSize, 32);
    EXPECT_EQ(none->m_internal->m_runtime, nullptr);
    EXPECT_EQ(runtimeOffset(m, b), 0);

    zvpConstraintInstance* a =
        scene.constraint(m, s, new FakeConstraintData(5, 40), zvpConstraintInstance::PRIORITY_INVALID);
    // Sorts to the front, so its 48 bytes go in before b: b moves from offset 0 to 48 and the
    // buffer grows to 48 + 32 = 80.
    scene.add(a);
    EXPECT_EQ(masterOrder(m), (std::vector<zvpConstraintInstance*>{a, none, b}));
    EXPECT_EQ(a->m_internal->m_runtimeSize, 48);
    EXPECT_EQ(runtimeOffset(m, a), 0);
    EXPECT_EQ(runtimeOffset(m, b), 48);
    EXPECT_EQ(none->m_internal->m_runtime, nullptr);
    EXPECT_EQ(m->m_constraintRuntime.getSize(), 80);
    expectInternalsPointIntoMaster(m);

    // Enough records to move the master array: every record follows.
    for (int i = 0; i < 6; ++i)
        scene.add(scene.constraint(m, s, new FakeConstraintData(5, 16), zvpConstraintInstance::PRIORITY_TOI_FORCED));
    expectInternalsPointIntoMaster(m);
    // The six new blocks sort behind b, so its offset does not change even if the buffer was moved
    // to grow.
    EXPECT_EQ(runtimeOffset(m, b), 48);

    // Closes the gap of 48 bytes at the front, so b returns to offset 0 and the six later blocks
    // move down by the same amount.
    scene.remove(a);
    EXPECT_EQ(runtimeOffset(m, b), 0);
    EXPECT_EQ(none->m_internal->m_runtime, nullptr);
    EXPECT_EQ(m->m_constraintRuntime.getSize(), 32 + 6 * 16);
    expectInternalsPointIntoMaster(m);
    // Index 0 is the record without a runtime and index 1 is b with 32 bytes. The six blocks of 16
    // therefore start at 32 and end with offset 112.
    std::intptr_t expected = 32;
    for (int i = 2; i < m->m_constraintsMaster.getSize(); ++i, expected += 16)
        EXPECT_EQ(runtimeOffset(m, m->m_constraintsMaster[i].m_constraint), expected);
}

// A slave entry is removed by moving the last one into its place, so the order is not kept and the
// moved constraint needs its stored index corrected.
TEST(zvpWorldConstraintUtil, RemovingTheFirstOfThreeSlavesMovesTheThird)
{
    ConstraintScene scene;
    zvpEntity* ground = scene.body(1, zvpMotion::MOTION_FIXED);
    zvpConstraintInstance* c[3];
    for (int i = 0; i < 3; ++i)
    {
        c[i] = scene.constraint(scene.body(10 + i), ground, new FakeConstraintData);
        scene.add(c[i]);
    }
    scene.remove(c[0]);
    ASSERT_EQ(ground->m_constraintsSlave.getSize(), 2);
    EXPECT_EQ(ground->m_constraintsSlave[0], c[2]);
    // The index tells a later removal which entry to take out. If it still said 2, removing this
    // constraint would reach past the end of the shortened list.
    EXPECT_EQ(c[2]->m_internal->m_slaveIndex, 0);
    EXPECT_EQ(c[1]->m_internal->m_slaveIndex, 1);
    scene.remove(c[1]);
    scene.remove(c[2]);
    EXPECT_TRUE(ground->m_constraintsSlave.isEmpty());
}

// Adding a constraint looks at the data's leading atom to choose the callback bits and the type of
// the record. A set-local atom in front is stepped over, so the atom behind it decides.
TEST(zvpWorldConstraintUtil, LeadingAtomSetsCallbackRequestsAndType)
{
    struct Row
    {
        int m_first;
        int m_second; // behind a set-local atom when not 0
        // Has an effect for a bridge atom, where it adds 4 to the 2 and gives 6. The ball and
        // socket row sets it too and still expects 0.
        bool m_wantsCallback;
        int m_request;
        int m_type;
    } rows[] = {
        {zvpConstraintAtom::TYPE_BRIDGE, 0, false, 2, zvpConstraintInstance::TYPE_NORMAL},
        {zvpConstraintAtom::TYPE_BRIDGE, 0, true, 6, zvpConstraintInstance::TYPE_NORMAL},
        {zvpConstraintAtom::TYPE_PULLEY, 0, false, 2, zvpConstraintInstance::TYPE_NORMAL},
        {zvpConstraintAtom::TYPE_WHEEL_FRICTION, 0, false, 2, zvpConstraintInstance::TYPE_DISABLE_SPU},
        {zvpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS, zvpConstraintAtom::TYPE_PULLEY, false, 2,
         zvpConstraintInstance::TYPE_NORMAL},
        {zvpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS, zvpConstraintAtom::TYPE_WHEEL_FRICTION, false, 2,
         zvpConstraintInstance::TYPE_DISABLE_SPU},
        {zvpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS, zvpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS, false, 0,
         zvpConstraintInstance::TYPE_NORMAL},
        {zvpConstraintAtom::TYPE_BALL_SOCKET, 0, true, 0, zvpConstraintInstance::TYPE_NORMAL},
    };
    for (const Row& r : rows)
    {
        ConstraintScene scene;
        FakeConstraintData* data = new FakeConstraintData(r.m_first);
        // Set before the constraint is added, since the request bits are worked out at that time.
        data->m_wantsCallback = r.m_wantsCallback;
        if (r.m_second != 0)
        {
            const int skip = r.m_first == zvpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS  ? 144
                             : r.m_first == zvpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS ? 112
                                                                                        : 48;
            // Places the second atom directly behind the first, whose size depends on its type; at
            // another offset the look behind it would read the wrong bytes.
            data->setAtom(skip, r.m_second);
        }
        zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), data);
        scene.add(c);
        EXPECT_EQ(c->m_internal->m_callbackRequest, r.m_request) << r.m_first << " " << r.m_second;
        EXPECT_EQ(c->m_internal->m_constraintType, r.m_type) << r.m_first << " " << r.m_second;
    }
}

// A contact sets aside schema bytes for modifiers its bodies may need later, so that such a
// modifier can be added without raising the contact's size.
TEST(zvpWorldConstraintUtil, ContactsReserveForTheirBodiesResponseModifiers)
{
    {
        zvTest::MessageCapture capture;
        // The single bits cost 80, 208 and 80 bytes, and combinations add up: flags 3 give 80 +
        // 208 = 288, flags 7 give 368. The two higher bits set by the 0x18 below cost nothing and
        // raise no report.
        const int expected[8] = {0, 80, 208, 288, 80, 160, 288, 368};
        for (int flags = 0; flags < 8; ++flags)
            EXPECT_EQ(zvpWorldConstraintUtil::getResponseModifierReserve(flags | 0x18), expected[flags]);
        EXPECT_FALSE(capture.hasId(0x45f518e3));
    }
    ConstraintScene scene;
    zvpEntity* a = scene.body(1);
    zvpEntity* b = scene.body(2);
    a->m_responseModifierFlags = zvpModifierConstraintAtom::RESPONSE_MASS_CHANGER;
    b->m_responseModifierFlags = zvpModifierConstraintAtom::RESPONSE_MOVING_SURFACE;
    zvpConstraintInstance* contact = scene.constraint(a, b, new FakeConstraintData(zvpConstraintAtom::TYPE_CONTACT));
    scene.add(contact);
    // The flags of both bodies are joined: 64 for the contact itself plus 80 for the mass changer
    // and 80 for the moving surface. The island's total has to carry the same figure.
    EXPECT_EQ(contact->m_internal->m_sizeOfSchemas, 64 + 160);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, 64 + 160);

    // The reserved bytes pay for the modifier; removing it keeps them reserved.
    zvpWorldConstraintUtil::addModifier(contact, contact->getOwner(),
                                        newModifier<zvpMassChangerModifierConstraintAtom>());
    EXPECT_EQ(contact->m_internal->m_sizeOfSchemas, 64 + 160);
    zvpWorldConstraintUtil::removeModifier(contact, contact->getOwner(), zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER);
    EXPECT_EQ(contact->m_internal->m_sizeOfSchemas, 64 + 160);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, 64 + 160);

    // A modifier present when added is not reserved again.
    zvpConstraintInstance* second = scene.constraint(a, b, new FakeConstraintData(zvpConstraintAtom::TYPE_CONTACT));
    // The instance is not in the world yet and has no island, hence the null owner.
    zvpWorldConstraintUtil::addModifier(second, ZV_NULL, newModifier<zvpMovingSurfaceModifierConstraintAtom>());
    scene.add(second);
    // 64 for the contact, 80 for the modifier it already has and 80 reserved for the mass changer.
    // Reserving for the moving surface as well would count it twice.
    EXPECT_EQ(second->m_internal->m_sizeOfSchemas, 64 + 80 + 80);
}

// Modifiers form a linked chain in front of the constraint's own atoms. Each change must keep the
// head pointer in the record, the order of the chain and the schema totals of record and island in
// step.
TEST(zvpWorldConstraintUtil, ModifierChainKeepsIgnoreFirstAndMovingSurfaceLast)
{
    ConstraintScene scene;
    zvpConstraintInstance* hinge = scene.constraint(scene.body(1), scene.body(2), new zvpHingeConstraintData);
    scene.add(hinge);
    // The hinge's own cost and atoms are noted first, so the checks after a removal can ask for
    // exactly the starting state.
    const int hingeSchemas = hinge->m_internal->m_sizeOfSchemas;
    zvpConstraintAtom* own = hinge->m_internal->m_atoms;

    zvpWorldConstraintUtil::addModifier(hinge, hinge->getOwner(), newModifier<zvpMassChangerModifierConstraintAtom>());
    EXPECT_EQ(hinge->m_internal->m_sizeOfSchemas, hingeSchemas + 80);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, hingeSchemas + 80);
    // The record now starts at the modifier, and its atom size of 64 is that of the modifier, not
    // of the hinge atoms behind it.
    EXPECT_EQ(hinge->m_internal->m_atoms, hinge->m_constraintModifiers);
    EXPECT_EQ(hinge->m_internal->m_atomsSize, 64);
    zvpWorldConstraintUtil::removeModifier(hinge, hinge->getOwner(), zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER);
    // Unlike a contact, the hinge had nothing reserved, so removing the modifier gives the 80
    // bytes back.
    EXPECT_EQ(hinge->m_internal->m_sizeOfSchemas, hingeSchemas);
    EXPECT_EQ(scene.m_island.m_constraintInfo.m_sizeOfSchemas, hingeSchemas);
    EXPECT_EQ(hinge->m_internal->m_atoms, own);
    EXPECT_EQ(hinge->m_constraintModifiers, nullptr);

    // The ignore modifier takes back exactly the hinge's cost.
    zvpWorldConstraintUtil::addModifier(hinge, hinge->getOwner(), newModifier<zvpIgnoreModifierConstraintAtom>());
    EXPECT_EQ(hinge->m_internal->m_sizeOfSchemas, 0);
    EXPECT_EQ(hinge->m_internal->m_numSolverResults, 0);
    EXPECT_EQ(hinge->m_internal->m_numSolverElemTemps, 0);
    EXPECT_FALSE(hinge->isEnabled());
    // The moving surface is added before the soft contact but must stay last, so the soft contact
    // has to be linked between it and the ignore modifier.
    zvpWorldConstraintUtil::addModifier(hinge, hinge->getOwner(),
                                        newModifier<zvpMovingSurfaceModifierConstraintAtom>());
    zvpWorldConstraintUtil::addModifier(hinge, hinge->getOwner(), newModifier<zvpSoftContactModifierConstraintAtom>());
    std::vector<int> chain;
    const zvpConstraintAtom* atom = hinge->m_constraintModifiers;
    // The chain has no null end; the walk stops at the first atom that is not a modifier, which
    // has to be the hinge's own.
    for (; atom->isModifierType(); atom = static_cast<const zvpModifierConstraintAtom*>(atom)->m_child)
        chain.push_back(atom->getType());
    EXPECT_EQ(atom, own);
    EXPECT_EQ(chain, (std::vector<int>{zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT,
                                       zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT,
                                       zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE}));
    EXPECT_EQ(zvpWorldConstraintUtil::findLastModifier(hinge)->getType(),
              zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE);
    // The ignore modifier cancels the hinge's cost and the soft contact adds none, which leaves
    // the 80 bytes of the moving surface.
    EXPECT_EQ(hinge->m_internal->m_sizeOfSchemas, 80);

    zvTest::MessageCapture capture;
    zvpSoftContactModifierConstraintAtom* twice = newModifier<zvpSoftContactModifierConstraintAtom>();
    zvpWorldConstraintUtil::addModifier(hinge, hinge->getOwner(), twice);
    EXPECT_TRUE(capture.hasId(0x134ef55e));
    // The reported second one was linked anyway; take it out again by hand.
    zvpWorldConstraintUtil::removeModifier(hinge, hinge->getOwner(), zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT);

    // Copied by value, so it keeps the old figures while the record itself may change. Removing a
    // type that is not in the chain must alter nothing.
    const zvConstraintInternal before = *hinge->m_internal;
    zvpWorldConstraintUtil::removeModifier(hinge, hinge->getOwner(),
                                           zvpConstraintAtom::TYPE_MODIFIER_CENTER_OF_MASS_CHANGER);
    EXPECT_EQ(hinge->m_internal->m_sizeOfSchemas, before.m_sizeOfSchemas);
    EXPECT_EQ(hinge->m_internal->m_atoms, before.m_atoms);
}

// When a data's atoms move, whatever points to them has to be redirected: the record if there are
// no modifiers, otherwise the child pointer of the modifier in front of them.
TEST(zvpWorldConstraintUtil, ReplaceMovedAtomFollowsTheAtom)
{
    ConstraintScene scene;
    FakeConstraintData* data = new FakeConstraintData;
    zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), data);
    scene.add(c);
    zvpConstraintAtom* own = c->m_internal->m_atoms;
    // Merely another address inside the fake data's bytes; the test compares pointers and sizes.
    zvpConstraintAtom* moved = reinterpret_cast<zvpConstraintAtom*>(data->m_atomBytes + 128);
    zvpWorldConstraintUtil::replaceMovedAtom(c, own, moved, 96);
    EXPECT_EQ(c->m_internal->m_atoms, moved);
    EXPECT_EQ(c->m_internal->m_atomsSize, 96);

    zvpWorldConstraintUtil::addModifier(c, c->getOwner(), newModifier<zvpViscousSurfaceModifierConstraintAtom>());
    // The modifier is now the head, so its child pointer and child size take the new values.
    zvpWorldConstraintUtil::replaceMovedAtom(c, moved, own, 256);
    EXPECT_EQ(c->m_constraintModifiers->m_child, own);
    EXPECT_EQ(c->m_constraintModifiers->m_childSize, 256);

    zvTest::MessageCapture capture;
    // A null replacement is reported, as the constraint would be left without atoms.
    zvpWorldConstraintUtil::replaceMovedAtom(c, own, ZV_NULL, 0);
    EXPECT_TRUE(capture.hasId(0xaf83fe64));
}

TEST(zvpConstraintInstance, SetVirtualMassInverseKeepsOneMassChanger)
{
    ConstraintScene scene;
    zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), new zvpHingeConstraintData);
    {
        zvTest::MessageCapture capture;
        c->setVirtualMassInverse(zvVector4f(1, 1, 1, 1), zvVector4f(1, 1, 1, 1));
        EXPECT_TRUE(capture.hasId(0xdbc91737));
        // The call above linked a mass changer in spite of the report. It is taken out so that the
        // next part starts with an empty chain; the owner is null because the constraint is not in
        // the world.
        zvpWorldConstraintUtil::removeModifier(c, ZV_NULL, zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER);
    }
    scene.add(c);
    c->setVirtualMassInverse(zvVector4f(2, 2, 2, 2), zvVector4f(3, 3, 3, 3));
    // A second call must overwrite the factors of the existing mass changer. A second modifier in
    // the chain would multiply 2 by 0.5 and cancel the new setting.
    c->setVirtualMassInverse(zvVector4f(0.5f, 0.5f, 0.5f, 0.5f), zvVector4f(0, 0, 0, 0));
    const zvpMassChangerModifierConstraintAtom* changer =
        static_cast<const zvpMassChangerModifierConstraintAtom*>(c->m_constraintModifiers);
    ASSERT_NE(changer, nullptr);
    EXPECT_EQ(changer->getType(), zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER);
    EXPECT_FALSE(changer->m_child->isModifierType());
    EXPECT_EQ(changer->m_factorA.getComponent(0), 0.5f);
    EXPECT_EQ(changer->m_factorB.getComponent(3), 0.0f);
}

// Checks what each modifier adds to the solver sizes, with atoms linked by hand and no world
// involved.
TEST(zvpModifierConstraintAtom, InfoBySchemaBitsAndIgnore)
{
    zvpMassChangerModifierConstraintAtom mass;
    zvpCenterOfMassChangerModifierConstraintAtom com;
    mass.m_child = &com;
    mass.m_childSize = 64;
    zvpBridgeConstraintAtom bridge;
    com.m_child = &bridge;
    com.m_childSize = sizeof(bridge);
    zvpConstraintInfo info = {};
    zvUint8 flags = 0;
    EXPECT_EQ(zvpModifierConstraintAtom::addModifierChainInfo(&mass, info, flags), 0);
    // 80 for the mass changer plus 208 for the centre of mass changer; each also sets its own
    // response bit, 0x01 and 0x02.
    EXPECT_EQ(info.m_sizeOfSchemas, 288);
    EXPECT_EQ(flags, 0x03);

    // In front of a bridge an ignore modifier takes nothing back; in front of a hinge its cost.
    zvpIgnoreModifierConstraintAtom ignore;
    ignore.m_child = &bridge;
    ignore.m_childSize = sizeof(bridge);
    // Cleared before each case so that the figures below are the contribution of one modifier
    // alone.
    info = {};
    zvpModifierConstraintAtom::addModifierInfo(&ignore, info, flags);
    EXPECT_EQ(info.m_sizeOfSchemas, 0);
    zvpHingeConstraintData hinge;
    zvpConstraintData::ConstraintInfo hingeInfo = {};
    hinge.getConstraintInfo(hingeInfo);
    ignore.m_child = const_cast<zvpConstraintAtom*>(hingeInfo.m_atoms);
    ignore.m_childSize = zvUint16(hingeInfo.m_sizeOfAllAtoms);
    info = {};
    zvpModifierConstraintAtom::addModifierInfo(&ignore, info, flags);
    // The contribution is negative, so adding it to a record that already includes the hinge
    // brings the sizes to zero.
    EXPECT_EQ(info.m_sizeOfSchemas, -hingeInfo.m_sizeOfSchemas);
    EXPECT_EQ(info.m_numSolverResults, -hingeInfo.m_numSolverResults);
    EXPECT_EQ(info.m_numSolverElemTemps, -hingeInfo.m_numSolverElemTemps);

    zvTest::MessageCapture capture;
    // The type is not a modifier's, so it is reported and adds nothing to the sizes.
    zvpModifierConstraintAtom unknown(zvpConstraintAtom::TYPE_BALL_SOCKET, 32);
    info = {};
    zvpModifierConstraintAtom::addModifierInfo(&unknown, info, flags);
    EXPECT_TRUE(capture.hasId(0xaf673682));
    EXPECT_EQ(info.m_sizeOfSchemas, 0);
    // No child is linked, so there is no cost to take back, and the call reports that.
    zvpIgnoreModifierConstraintAtom detached;
    zvpModifierConstraintAtom::addModifierInfo(&detached, info, flags);
    EXPECT_TRUE(capture.hasId(0xad3423ab));
}
