/*
 * Tests what a contact constraint does with a new point, and how modifiers, end-of-step callbacks
 * and the single-contact solver treat a contact. ManifoldCase builds a scene with one approaching
 * point, copies the bodies' motions into accumulators and fires the event on them; the tests then
 * compare accumulators, motions and the point's properties. The accumulators are snapshots, so a
 * test that changes a motion first has to fill them again. The later tests use a ContactScene
 * directly and read the modifier chain, the island's totals or the list of followed collisions.
 * The hex ids are messages, counted only while a MessageCapture is in scope.
 */
#include "zvpContactTestSupport.h"

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Dynamics/Collide/Util/zvpCollisionCallbackUtil.h>
#include <Rigidsim/Dynamics/Collide/zvpReportContactMgr.h>
#include <Rigidsim/Dynamics/Collide/zvpResponseModifier.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleCollisionResponse.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace zvTest;

namespace
{
    /// The accumulator of a body as the solver set-up builds it: identity rotation, world values.
    void fillAccumulator(const zvpRigidBody* body, zvpVelocityAccumulator& acc)
    {
        // Fields that are not assigned below read as zero instead of stack garbage.
        std::memset(&acc, 0, sizeof(acc));
        acc.setTypeAndContext(zvpVelocityAccumulator::ZV_RIGID_BODY,
                              zvpVelocityAccumulator::ACCUMULATOR_CONTEXT_BUILD_JACOBIANS);
        const zvpMotion* m = body->getMotion();
        // These are copies: a later write to the motion does not reach acc. VelocityChanger
        // depends on that gap, and the locality test calls this function again after changing A's
        // speed.
        acc.m_linearVel = m->getLinearVelocity();
        acc.m_angularVel = m->getAngularVelocity();
        acc.m_invMasses = m->m_inertiaAndMassInv;
        acc.m_worldToPrincipal0.set(1, 0, 0, 0);
        acc.m_worldToPrincipal1.set(0, 1, 0, 0);
        acc.m_worldToPrincipal2.set(0, 0, 1, 0);
        acc.m_centerOfMassInWorld = m->getCenterOfMassInWorld();
    }

    /// One manager with one new point approaching at -5 along the normal.
    struct ManifoldCase
    {
        explicit ManifoldCase(zvReal restitution)
        {
            a = scene.body(1);
            b = scene.body(2);
            // The restitutions go in before scene.add because the point takes its combined value
            // when it is added. Equal values on both bodies combine to the same value, so the
            // argument is also the restitution of the point.
            a->getMaterial().m_restitution = restitution;
            b->getMaterial().m_restitution = restitution;
            // The normal is +Y and B is at rest, so a negative Y velocity of A closes the gap and
            // a positive one opens it.
            a->getMotion()->m_linearVelocity.set(0, -5, 0);
            mgr = scene.mgr(a, b);
            id = scene.add(mgr);
            fillAccumulator(a, accA);
            fillAccumulator(b, accB);
            std::memset(static_cast<void*>(&in), 0, sizeof(in));
            in.m_bodyA = &accA;
            in.m_bodyB = &accB;
            in.m_constraintInstance = &mgr->m_constraint;
            // The substep length enters the expected solver data: the restitution distance is a
            // velocity divided by 60.
            in.m_substepDeltaTime = 1.0f / 60.0f;
        }
        // Fires the event on the manager's atom directly, without a solver step around it. The
        // type is a parameter so that a test can also pass one that the event must refuse.
        void fire(int type = zvpContactPointEvent::TYPE_MANIFOLD)
        {
            zvpSimpleContactConstraintData::fireManifoldEvent(&mgr->m_contactConstraintData, in,
                                                              mgr->m_contactConstraintData.m_atom, type);
        }
        zvpContactPointProperties* props() { return mgr->getContactPointProperties(id); }

        // Declared first and so destroyed last: the pointers and the query below refer to objects
        // that the scene owns.
        ContactScene scene;
        zvpRigidBody* a;
        zvpRigidBody* b;
        zvpSimpleConstraintContactMgr* mgr;
        zvUint16 id;
        zvpVelocityAccumulator accA, accB;
        zvpConstraintQueryIn in;
    };

    // Changes the velocity of the first body in its motion but not in the accumulator that the
    // event works on, so the two disagree after the callback.
    class VelocityChanger : public zvpContactListener
    {
    public:
        void contactPointCallback(const zvpContactPointEvent& e) override
        {
            e.m_bodies[0]->getMotion()->m_linearVelocity.set(0, 3, 0);
        }
    };

    // Walks the chain from the outermost modifier through m_child. The walk ends at null or at the
    // first atom that is not a modifier, so the contact atom itself is not cast to a modifier. A
    // constraint without modifiers gives 0.
    int countModifiers(const zvpConstraintInstance& c, int type)
    {
        int n = 0;
        for (const zvpConstraintAtom* atom = c.m_constraintModifiers; atom != ZV_NULL && atom->isModifierType();
             atom = static_cast<const zvpModifierConstraintAtom*>(atom)->m_child)
            n += atom->m_type == type;
        return n;
    }
} // namespace

TEST(zvpSimpleContactConstraintDataManifold, FastApproachWithRestitutionBouncesAtOnce)
{
    // Restitution 0.5 at speed 5 is enough for an immediate bounce. The table in the locality test
    // shows that 0.25 at speed 5, or 0.5 at speed 0.5, is not.
    ManifoldCase c(0.5f);
    MessageCapture capture;
    // Both request bits are raised by hand, so that the zero expected after firing proves that the
    // event consumed them.
    c.mgr->m_constraint.m_internal->m_callbackRequest |= zvpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT |
                                                         zvpConstraintAtom::CALLBACK_REQUEST_CONTACT_POINT_CALLBACK;
    c.fire();
    EXPECT_GT(c.accA.m_linearVel.getComponent<1>() - c.accB.m_linearVel.getComponent<1>(), 0.0f) << "separating";
    // The bounce has to reach the motion as well as the accumulator. If the two differed, the
    // event would report a velocity change it did not track, and the empty capture below would
    // fail.
    EXPECT_FLOAT_EQ(c.accA.m_linearVel.getComponent<1>(), c.a->getMotion()->getLinearVelocity().getComponent<1>());
    EXPECT_EQ(0.0f, c.props()->m_impulseApplied);
    EXPECT_EQ(0, c.props()->m_flags & zvpContactPointProperties::CONTACT_IS_NEW);
    EXPECT_EQ(0, c.mgr->m_constraint.m_internal->m_callbackRequest);
    EXPECT_EQ("", capture.text());
}

TEST(zvpSimpleContactConstraintDataManifold, SmallRestitutionGetsTheImpulseEstimate)
{
    // Below the bounce threshold the event leaves the velocities alone and prepares the solver
    // instead.
    ManifoldCase c(0.25f);
    c.fire();
    const zvReal invMasses = c.a->getMotion()->getMassInv().getReal() + c.b->getMotion()->getMassInv().getReal();
    // With two masses of 2 the inverse masses add up to 1, so the estimate is 0.2 * 5 * 1.25 =
    // 1.25, where 1.25 is one plus the restitution. The 1e-10 keeps the division defined when
    // neither body can move.
    EXPECT_FLOAT_EQ(-0.2f * -5.0f * 1.25f / (invMasses + 1e-10f), c.props()->m_impulseApplied);
    // In numbers: 1.3 * 0.25 * 5 / 60 is about 0.0271. The next check takes this from the point's
    // distance of 0.01, which ContactScene::add sets, and gets about -0.0171, so the solver sees a
    // penetration that pushes the bodies apart.
    EXPECT_FLOAT_EQ(-1.3f * 0.25f * -5.0f / 60.0f, c.props()->m_internalSolverData);
    EXPECT_FLOAT_EQ(0.01f - c.props()->m_internalSolverData, c.props()->m_solverDistance);
    EXPECT_FLOAT_EQ(-5.0f, c.accA.m_linearVel.getComponent<1>()) << "no immediate response";
}

TEST(zvpSimpleContactConstraintDataManifold, DisabledOrImmovablePointsAreZeroed)
{
    // Variant 0 disables the point; variant 1 takes the inverse masses away from both
    // accumulators. The motions keep their masses in variant 1, so it passes only if the event
    // judges mobility by the accumulators.
    for (int variant = 0; variant < 2; ++variant)
    {
        ManifoldCase c(0.25f);
        if (variant == 0)
            c.props()->m_flags |= zvpContactPointProperties::CONTACT_IS_DISABLED;
        else
            c.accA.m_invMasses.setZero(), c.accB.m_invMasses.setZero();
        // A non-zero start value, so that the zero below must have been written by the event.
        c.props()->m_impulseApplied = 9.0f;
        c.fire();
        EXPECT_EQ(0.0f, c.props()->m_impulseApplied) << variant;
        EXPECT_EQ(0.0f, c.props()->m_solverDistance) << variant;
        EXPECT_EQ(0, c.props()->m_flags & zvpContactPointProperties::CONTACT_IS_NEW) << variant;
    }
}

TEST(zvpSimpleContactConstraintDataManifold, ReportsWrongTypesAndUntrackedVelocityChanges)
{
    ManifoldCase c(0.25f);
    MessageCapture capture;
    // A time-of-impact type does not belong to this event: it is reported and the point stays new.
    // The second fire below therefore still meets a new point and calls the listeners.
    c.fire(zvpContactPointEvent::TYPE_TOI);
    EXPECT_EQ(1, capture.countId(0x10DE67AB));
    EXPECT_NE(0, c.props()->m_flags & zvpContactPointProperties::CONTACT_IS_NEW) << "nothing done";

    VelocityChanger changer;
    c.scene.world()->addContactListener(&changer);
    c.fire();
    EXPECT_EQ(1, capture.countId(0x45F29ACE));
    // The changer is destroyed before the world, which belongs to the earlier declared c, so it
    // has to be unregistered first.
    c.scene.world()->removeContactListener(&changer);
}

namespace
{
    // Counts contact point callbacks and changes nothing, so a velocity that differs after firing
    // cannot come from the listener.
    class CountingListener : public zvpContactListener
    {
    public:
        void contactPointCallback(const zvpContactPointEvent&) override { m_calls++; }
        int m_calls = 0;
    };

    // Compares all four components bit by bit. This is stricter than ==: 0 and -0 count as
    // different, so even a write that gives an equal value back with another sign is noticed.
    bool sameBits(const zvVector4f& a, const zvVector4f& b)
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }
} // namespace

// The multithreaded set-up runs such events side by side only when each writes nothing but its own points: the
// answer must hold exactly when firing leaves every velocity alone and no listener hears of it.
TEST(zvpSimpleContactConstraintDataManifold, StaysLocalExactlyWhenTheEventTouchesNothingButItsPoints)
{
    enum Listener
    {
        NONE,
        WORLD,
        BODY_B
    };
    struct Case
    {
        const char* m_name;
        zvReal m_restitution;
        zvReal m_approach;
        bool m_disabled;
        Listener m_listener;
        bool m_local;
    };
    // The rows isolate one reason each. The three after the first take away the restitution, the
    // speed or the approach; the disabled row keeps the bouncing values to show that the flag
    // alone prevents the bounce. The two listener rows use 0.25, which does not bounce, so that
    // only the listener makes the event reach outside its points.
    const Case cases[] = {
        {"bounces", 0.5f, -5.0f, false, NONE, false},
        {"too little restitution to bounce", 0.25f, -5.0f, false, NONE, true},
        {"too slow to bounce", 0.5f, -0.5f, false, NONE, true},
        {"separating", 0.5f, 2.0f, false, NONE, true},
        {"disabled point", 0.5f, -5.0f, true, NONE, true},
        {"heard by the world", 0.25f, -5.0f, false, WORLD, false},
        {"heard by body B", 0.25f, -5.0f, false, BODY_B, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.m_name);
        ManifoldCase c(k.m_restitution);
        c.a->getMotion()->m_linearVelocity.set(0, k.m_approach, 0);
        // The constructor filled accA with a speed of -5; without this second fill the event would
        // see that speed in every row.
        fillAccumulator(c.a, c.accA);
        if (k.m_disabled)
            c.props()->m_flags |= zvpContactPointProperties::CONTACT_IS_DISABLED;
        CountingListener listener;
        if (k.m_listener == WORLD)
            c.scene.world()->addContactListener(&listener);
        if (k.m_listener == BODY_B)
            c.b->addContactListener(&listener);

        // Asked before firing, since firing clears CONTACT_IS_NEW and the answer is about the
        // event still to come.
        const bool local = zvpSimpleContactConstraintData::manifoldEventStaysLocal(
            &c.mgr->m_contactConstraintData, c.in, c.mgr->m_contactConstraintData.m_atom);
        EXPECT_EQ(k.m_local, local);
        EXPECT_NE(0, c.props()->m_flags & zvpContactPointProperties::CONTACT_IS_NEW) << "the question writes nothing";
        // Copies taken after the question and before the event, so the comparison below covers the
        // event alone.
        const zvpVelocityAccumulator accA = c.accA, accB = c.accB;
        const zvVector4f motionA = c.a->getMotion()->getLinearVelocity();
        c.fire();
        const bool untouched = sameBits(accA.m_linearVel, c.accA.m_linearVel) &&
                               sameBits(accB.m_linearVel, c.accB.m_linearVel) &&
                               sameBits(accA.m_angularVel, c.accA.m_angularVel) &&
                               sameBits(motionA, c.a->getMotion()->getLinearVelocity());
        // An equality rather than an implication: a wrong "local" would let events race, and a
        // wrong "not local" would give up parallel work for nothing. Both fail here.
        EXPECT_EQ(k.m_local, untouched && listener.m_calls == 0);

        if (k.m_listener == WORLD)
            c.scene.world()->removeContactListener(&listener);
        if (k.m_listener == BODY_B)
            c.b->removeContactListener(&listener);
    }
}

TEST(zvpResponseModifier, ModifiersOnTheContactConstraint)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* b = scene.body(2);
    zvpSimpleConstraintContactMgr* mgr = scene.mgr(a, b);
    scene.add(mgr);
    zvpConstraintInstance& c = mgr->m_constraint;

    zvpResponseModifier::setSoftContact(mgr, a, b, &scene.m_island, 0.3f, 5.0f);
    // A second call updates the atom that is already attached, so the count stays 1 and the later
    // values, 0.4 and 6, win.
    zvpResponseModifier::setSoftContact(mgr, a, b, &scene.m_island, 0.4f, 6.0f);
    EXPECT_EQ(1, countModifiers(c, zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT));
    auto* soft = static_cast<zvpSoftContactModifierConstraintAtom*>(
        zvpWorldConstraintUtil::findModifier(&c, zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT));
    EXPECT_FLOAT_EQ(0.4f, soft->m_tau);
    EXPECT_FLOAT_EQ(6.0f, soft->m_maxAcceleration);

    // Both factors come in with a w of 0 and are expected back with a w of 1. B is set before A,
    // and setting A must leave B's half of the shared atom alone.
    zvpResponseModifier::setMassChanger(mgr, b, &scene.m_island, zvVector4f(1, 1, 1, 0));
    zvpResponseModifier::setMassChanger(mgr, a, &scene.m_island, zvVector4f(1, 1, 1, 0));
    auto* mass = static_cast<zvpMassChangerModifierConstraintAtom*>(
        zvpWorldConstraintUtil::findModifier(&c, zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER));
    EXPECT_EQ(1.0f, mass->m_factorA.getComponent<3>());
    EXPECT_EQ(1.0f, mass->m_factorB.getComponent<3>());

    const zvVector4f v(1, 2, 3, 4);
    // The stored velocity is relative to B's side: given for A it is negated in all four
    // components, given for B it keeps its sign. The second call writes into the same atom, which
    // is why moving can still be read after it.
    zvpResponseModifier::setSurfaceVelocity(mgr, a, &scene.m_island, v);
    auto* moving = static_cast<zvpMovingSurfaceModifierConstraintAtom*>(
        zvpWorldConstraintUtil::findModifier(&c, zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE));
    EXPECT_EQ(-2.0f, moving->m_velocity.getComponent<1>());
    EXPECT_EQ(-4.0f, moving->m_velocity.getComponent<3>());
    zvpResponseModifier::setSurfaceVelocity(mgr, b, &scene.m_island, v);
    EXPECT_EQ(2.0f, moving->m_velocity.getComponent<1>());
    // Noted while the surface modifier is attached, to show below that clearing it also gives its
    // bytes back to the island's totals.
    const int schemasWithSurface = scene.m_island.m_constraintInfo.m_sizeOfSchemas;
    zvpResponseModifier::clearSurfaceVelocity(mgr, &scene.m_island);
    EXPECT_EQ(0, countModifiers(c, zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE));
    EXPECT_EQ(1, countModifiers(c, zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT)) << "the others stay";
    EXPECT_LT(scene.m_island.m_constraintInfo.m_sizeOfSchemas, schemasWithSurface) << "its schema bytes go too";
    zvpResponseModifier::clearSurfaceVelocity(mgr, &scene.m_island); // none left: nothing happens
    zvpResponseModifier::setSurfaceVelocity(mgr, b, &scene.m_island, v);

    zvpConstraintUtils::disableConstraint(&c, &scene.m_island);
    // Disabling twice must not stack a second ignore atom; otherwise a single enable might not be
    // enough to bring the constraint back.
    zvpConstraintUtils::disableConstraint(&c, &scene.m_island);
    EXPECT_EQ(1, countModifiers(c, zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT));
    EXPECT_TRUE(mgr->isConstraintDisabled());
    EXPECT_FALSE(c.isEnabled());
    c.enable();
    EXPECT_TRUE(c.isEnabled());
    EXPECT_FALSE(mgr->isConstraintDisabled());

    // A report manager has no contact constraint to modify, so these calls check only that the
    // modifier functions cope with one. It lives on the stack and is marked as not owned before it
    // goes out of scope.
    zvpReportContactMgr report(scene.world(), a, b);
    zvpResponseModifier::setSurfaceViscosity(&report, &scene.m_island);
    zvpResponseModifier::setSoftContact(&report, a, b, &scene.m_island, 0.3f, 5.0f);
    zvpResponseModifier::clearSurfaceVelocity(&report, &scene.m_island);
    report.setNotOwned();
}

TEST(zvpResponseModifier, FixedBodyWithZeroFactorIsReportedAndAttached)
{
    ContactScene scene;
    zvpRigidBody* fixed = scene.body(1, zvpMotion::MOTION_FIXED);
    zvpRigidBody* b = scene.body(2);
    zvpSimpleConstraintContactMgr* mgr = scene.mgr(b, fixed);
    scene.add(mgr);
    MessageCapture capture;
    // The bodies are passed as (fixed, b) while the manager was made as (b, fixed), so the factors
    // have to be swapped on the way in. A factor of 0 on the moving body leaves neither side able
    // to move; that is reported, yet the atom is attached all the same.
    zvpResponseModifier::setMassChanger(mgr, fixed, b, &scene.m_island, zvVector4f(1, 1, 1, 1), zvVector4f(0, 0, 0, 0));
    EXPECT_EQ(1, capture.countId(0x1A6EBBDA));
    auto* mass = static_cast<zvpMassChangerModifierConstraintAtom*>(
        zvpWorldConstraintUtil::findModifier(&mgr->m_constraint, zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER));
    ASSERT_NE(ZV_NULL, mass);
    EXPECT_EQ(0.0f, mass->m_factorA.getComponent<0>()) << "A is the moving body";
    EXPECT_EQ(1.0f, mass->m_factorB.getComponent<0>());
}

TEST(zvpResponseModifier, AnnouncedMassChangerKeepsTheIslandTotals)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1, zvpMotion::MOTION_BOX_INERTIA, 0, zvpModifierConstraintAtom::RESPONSE_MASS_CHANGER);
    zvpSimpleConstraintContactMgr* mgr = scene.mgr(a, scene.body(2));
    scene.add(mgr);
    const zvpConstraintInfo before = scene.m_island.m_constraintInfo;
    // 192 bytes are the schemas of one point, as the constraint info test lists them; the other 80
    // are reserved for the mass changer that the body announced. Attaching it later therefore
    // leaves the totals as they were, while an unannounced modifier would raise them.
    EXPECT_EQ(192 + 80, before.m_sizeOfSchemas) << "the reserve is kept from the start";
    zvpResponseModifier::setMassChanger(mgr, a, &scene.m_island, zvVector4f(2, 2, 2, 2));
    EXPECT_EQ(before.m_sizeOfSchemas, scene.m_island.m_constraintInfo.m_sizeOfSchemas);
    EXPECT_EQ(before.m_numSolverResults, scene.m_island.m_constraintInfo.m_numSolverResults);
}

TEST(zvpEndOfStepCallbackUtil, RegistrationsAndReports)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpSimpleConstraintContactMgr* mgr = scene.mgr(a, scene.body(2));
    scene.add(mgr);
    RecordingListener l;
    zvpEndOfStepCallbackUtil util;
    MessageCapture capture;

    // Registering and unregistering before the callback cancel out: nothing is heard, followed or
    // reported.
    util.registerCollision(mgr, &l, 2);
    util.unregisterCollision(mgr, &l, 2);
    util.postSimulationCallback(scene.world());
    EXPECT_TRUE(l.m_points.empty());
    EXPECT_EQ(0, util.m_collisions.getSize());
    EXPECT_TRUE(capture.lines().empty());

    // An unregistration without a matching entry is reported, not ignored.
    util.unregisterCollision(mgr, &l, 2);
    util.postSimulationCallback(scene.world());
    EXPECT_EQ(1, capture.countId(0x34D1459E));

    // A duplicate registration is reported, but both entries stay, so l hears the one new point
    // twice and two unregistrations are needed at the end.
    util.registerCollision(mgr, &l, 2);
    util.registerCollision(mgr, &l, 2);
    util.postSimulationCallback(scene.world());
    EXPECT_EQ(1, capture.countId(0x8FE12EDB));
    EXPECT_EQ(2, util.m_collisions.getSize());
    EXPECT_EQ(2u, l.m_points.size()) << "the new point, once per entry";

    l.m_points.clear();
    mgr->getContactPointProperties(0)->m_flags = 0; // as the solver set-up leaves it
    util.postSimulationCallback(scene.world());
    EXPECT_TRUE(l.m_points.empty()) << "no new point and no contact-point request";

    scene.m_island.m_activeMark = 0;
    // Added while the island is inactive, so there is a new point to report and the silence below
    // can only come from the island's state.
    scene.add(mgr);
    util.postSimulationCallback(scene.world());
    EXPECT_TRUE(l.m_points.empty());
    EXPECT_EQ(2, util.m_collisions.getSize()) << "an inactive island stays followed";
    scene.m_island.m_activeMark = 1;

    // Unlike the entries with source 2, this one names a body as its source, and l was not added
    // to that body. The callback drops it and the size goes back from 3 to 2.
    util.registerCollision(mgr, &l, 0); // l is not one of a's listeners
    util.postSimulationCallback(scene.world());
    EXPECT_EQ(2, util.m_collisions.getSize()) << "a listener away from its entity is dropped";
    util.unregisterCollision(mgr, &l, 2);
    util.unregisterCollision(mgr, &l, 2);
    util.postSimulationCallback(scene.world());
}

TEST(zvpEndOfStepCallbackUtil, DeterministicOrderAndDeletedManagers)
{
    ContactScene scene;
    // Registered in the order (5, 9), (2, 7), (5, 3). Sorting by the first uid and then by the
    // second gives (2, 7), (5, 3), (5, 9), that is managers 1, 2 and 0.
    const zvUint32 uids[][2] = {{5, 9}, {2, 7}, {5, 3}};
    zvpSimpleConstraintContactMgr* mgrs[3];
    for (int i = 0; i < 3; ++i)
    {
        mgrs[i] = scene.mgr(scene.body(uids[i][0]), scene.body(uids[i][1]));
        scene.add(mgrs[i]);
    }
    RecordingListener l;
    zvpEndOfStepCallbackUtil util;
    util.m_deterministicOrder = true;
    for (zvpSimpleConstraintContactMgr* m : mgrs)
        util.registerCollision(m, &l, 2);
    util.postSimulationCallback(scene.world());
    ASSERT_EQ(3, util.m_collisions.getSize());
    EXPECT_EQ(mgrs[1], util.m_collisions[0].m_mgr);
    EXPECT_EQ(mgrs[2], util.m_collisions[1].m_mgr);
    EXPECT_EQ(mgrs[0], util.m_collisions[2].m_mgr);

    // A pair that separates destroys its manager while it is followed.
    delete mgrs[2];
    // The scene deletes what is left in m_mgrs, so the manager deleted here has to leave that
    // list. Its entry in the util is gone at once, before the next callback could follow a
    // dangling pointer.
    scene.m_mgrs.erase(std::find(scene.m_mgrs.begin(), scene.m_mgrs.end(), mgrs[2]));
    EXPECT_EQ(2, util.m_collisions.getSize());
    util.postSimulationCallback(scene.world());
}

TEST(zvpCollisionCallbackUtil, OneExtensionAndCollisionEvents)
{
    ContactScene scene;
    zvpCollisionCallbackUtil* util = zvpCollisionCallbackUtil::findOrCreate(scene.world());
    // The second call finds the existing extension and only raises its attachment count, hence the
    // 2 below.
    EXPECT_EQ(util, zvpCollisionCallbackUtil::findOrCreate(scene.world()));
    EXPECT_EQ(1001, util->m_id);
    EXPECT_EQ(2, util->m_attachmentCount);

    zvpRigidBody* a = scene.body(1);
    RecordingListener l;
    a->addContactListener(&l);
    zvpSimpleConstraintContactMgr* mgr = scene.mgr(a, scene.body(2));
    const zvUint16 first = scene.add(mgr);
    const zvUint16 second = scene.add(mgr);
    // Two points have been added but one collision: the event belongs to the first point of the
    // pair, and its counterpart to the removal of the last one.
    EXPECT_EQ(1, l.m_collisionsAdded);
    mgr->removeContactPoint(first, &scene.m_island);
    EXPECT_EQ(0, l.m_collisionsRemoved);
    mgr->removeContactPoint(second, &scene.m_island);
    EXPECT_EQ(1, l.m_collisionsRemoved);
    a->removeContactListener(&l);
    scene.world()->removeWorldExtension(util);
}

TEST(zvpSimpleCollisionResponse, SweptStartFixedBodiesAndClippedImpulses)
{
    ContactScene scene;
    zvpRigidBody* a = scene.body(1);
    zvpRigidBody* fixed = scene.body(2, zvpMotion::MOTION_FIXED);
    zvpMotion* ma = a->getMotion();
    zvpMotion* mf = fixed->getMotion();
    zvSweptTransformf& st = ma->getMotionState()->getSweptTransform();
    // The w components carry the timing. A contact at time 2 gives the fraction (2 - 2) * 60 = 0,
    // the very start of the interval, which must not be reported as outside it.
    st.m_centerOfMass0.set(0, 1, 0, 2.0f);  // start time 2
    st.m_centerOfMass1.set(0, 0, 0, 60.0f); // inverse delta time
    ma->m_linearVelocity.set(0, -4, 0);
    mf->m_linearVelocity.set(0, 1, 0);
    zvpReportContactMgr mgr(scene.world(), a, fixed);
    mgr.setNotOwned();
    // The contact lies straight below A's centre at (0, 1, 0), so the arm is parallel to the
    // normal and the impulse causes no spin.
    const zvContactPoint cp(zvVector4f(0, 0.5f, 0), zvVector4f(0, 1, 0));

    MessageCapture capture;
    zvpSimpleConstraintUtilCollideParams params;
    // Practically the largest float, so the first solve is not clipped.
    params.m_maxImpulse = 3.40282e38f;
    zvpSimpleCollisionResponse::SolveSingleOutput out;
    zvpSimpleCollisionResponse::solveSingleContact(cp, 2.0f, params, ma, mf, &mgr, out);
    EXPECT_FALSE(capture.hasId(0xf0ff0080)) << "fraction 0 is inside the interval";
    EXPECT_GT(out.m_impulse, 0.0f);
    // The fixed body moves up at 1, so A must leave with at least that speed, not just stop; the
    // tolerance covers rounding.
    EXPECT_GE(ma->getLinearVelocity().getComponent<1>(), 1.0f - 1e-5f);
    EXPECT_EQ(1.0f, mf->getLinearVelocity().getComponent<1>()) << "a fixed body keeps its velocity";

    // The first solve changed A's velocity, so the approach is set again. An impulse of 0.01 on a
    // mass of 2 changes the speed by 0.005, which leaves A falling at about -3.995 and sets the
    // reached flag.
    ma->m_linearVelocity.set(0, -4, 0);
    params.m_maxImpulse = 0.01f;
    zvpSimpleCollisionResponse::solveSingleContact(cp, 2.0f, params, ma, mf, &mgr, out);
    EXPECT_TRUE(params.m_maxImpulseReached);
    EXPECT_LT(ma->getLinearVelocity().getComponent<1>(), 0.0f);
    EXPECT_FALSE(capture.hasId(0xad45d441));
}
