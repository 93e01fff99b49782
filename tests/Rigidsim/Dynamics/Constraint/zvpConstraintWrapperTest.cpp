/*
 * Tests the breakable and malleable wrapper datas, deep cloning, the clone modes of an instance,
 * pivot lookup through wrappers and the transform of a world attachment. The breakable tests play
 * the solver's part by hand: they fill the query structures, write impulses into the constraint's
 * runtime, then call buildJacobian and buildJacobianCallback in the order of a step. The function
 * hooks in zvpConstraintWorldOperations are statics shared by the whole program, so a test that
 * swaps one has to put it back. Reference counts matter throughout, since a wrapper or an instance
 * holds its own reference to the data given to it.
 */
#include "zvpConstraintTestSupport.h"

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/Constraint/Motor/zvpPositionConstraintMotor.h>
#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Malleable/zvpMalleableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintDataCloningUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintEvents.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using zvTest::ConstraintScene;

namespace
{
    // Counts the two events and keeps the figures of the latest break, so a test can tell a
    // repeated notification from a single one and check what the event reported.
    struct BreakCounter : zvpConstraintListener
    {
        void constraintBreakingCallback(const zvpConstraintBrokenEvent& e) override
        {
            ++m_broken;
            m_impulse = e.m_actualImpulse;
            m_limit = e.m_impulseLimit;
        }
        void constraintRepairedCallback(const zvpConstraintRepairedEvent&) override { ++m_repaired; }
        int m_broken = 0;
        int m_repaired = 0;
        zvReal m_impulse = 0.0f;
        zvReal m_limit = 0.0f;
    };

    /// A breakable hinge in the scene's world, with its solver input as the solver set-up would give it.
    /// The wrappers' own bookkeeping, without the child's rows: the library's registration (run by
    /// other tests of this program) installs the real atom walk, which needs schema buffers.
    struct NoChildRows
    {
        // Saves whatever hook is installed at this moment, null or the real walk, so the tests
        // give the same result whether or not the registration ran before them.
        NoChildRows() : m_saved(zvpConstraintWorldOperations::s_buildAtoms)
        {
            zvpConstraintWorldOperations::s_buildAtoms = ZV_NULL;
        }
        ~NoChildRows() { zvpConstraintWorldOperations::s_buildAtoms = m_saved; }
        zvpConstraintWorldOperations::BuildAtomsFunc m_saved;
    };

    // Fixture for the breakable tests. It leaves the limit at its default, which the tests rely on
    // as 10.
    struct BreakableHinge
    {
        // Declared first, so it is built before the scene and destroyed after it: the hook stays
        // null for as long as the scene and its constraint exist.
        NoChildRows m_noChildRows;

        BreakableHinge()
        {
            m_data = new zvpBreakableConstraintData(new zvpHingeConstraintData);
            // The wrapper took its own reference in the constructor. Dropping the creation
            // reference here leaves it the sole owner of the hinge.
            m_data->m_constraintData->removeReference();
            // The scene's constraint() uses up the creation reference. This extra one keeps m_data
            // valid for the tests, and the destructor gives it back.
            m_data->addReference();
            m_constraint = m_scene.constraint(m_scene.body(1), m_scene.body(2), m_data);
            // Has to come before m_internal is read below: the record and its runtime block are
            // set up when the constraint is added to the world.
            m_scene.add(m_constraint);
            m_constraint->addConstraintListener(&m_listener);
            m_in = {};
            m_in.m_bodyA = &m_a;
            m_in.m_bodyB = &m_b;
            m_in.m_constraintInstance = m_constraint;
            // No schema buffer is supplied. That works only while the child's rows are switched
            // off.
            m_out.m_jacobianSchemas = ZV_NULL;
            m_out.m_constraintRuntime = m_constraint->m_internal->m_runtime;
            // Both pointers name the same block, so what the callback writes is seen directly by
            // broken() and by the tests.
            m_out.m_constraintRuntimeInMainMemory = m_out.m_constraintRuntime;
        }
        ~BreakableHinge()
        {
            // m_listener is declared after m_scene and therefore destroyed before it. Without this
            // call the constraint would still point to a dead listener while the scene is torn
            // down.
            m_constraint->removeConstraintListener(&m_listener);
            m_data->removeReference();
        }
        // The runtime starts with the child's solver results, so it can be viewed as their array.
        // Just entries 0 and 3 are written. The wrapper compares the length of all impulses with
        // the limit, so x = 6 and y = 8 count as 10.
        void setImpulses(zvReal x, zvReal y)
        {
            zvpSolverResults* r = static_cast<zvpSolverResults*>(m_out.m_constraintRuntime);
            r[0].m_impulseApplied = x;
            r[3].m_impulseApplied = y;
        }
        // The broken flag lives in the constraint's runtime and not in the data object, hence the
        // lookup through getRuntime().
        bool broken() const { return m_data->getRuntime(m_out.m_constraintRuntime)->m_isBroken != 0; }

        ConstraintScene m_scene;
        zvpBreakableConstraintData* m_data;
        zvpConstraintInstance* m_constraint;
        BreakCounter m_listener;
        zvpVelocityAccumulator m_a = {};
        zvpVelocityAccumulator m_b = {};
        zvpConstraintQueryIn m_in;
        zvpConstraintQueryOut m_out;
    };
} // namespace

// Walks through one full cycle: at the limit, above it, broken, repaired. Impulses 6 and 8 have
// length sqrt(36 + 64) = 10, which equals the limit and must hold; 6 and 8.1 give sqrt(101.61),
// about 10.08, and must break.
TEST(zvpBreakableConstraintData, BreaksStrictlyAboveTheLimit)
{
    BreakableHinge h;
    zvpConstraintData::RuntimeInfo child;
    h.m_data->m_constraintData->getRuntimeInfo(true, child);
    zvpConstraintData::RuntimeInfo own;
    h.m_data->getRuntimeInfo(false, own);
    // The child is asked with true and the wrapper with false, yet the wrapper's size still
    // contains the child's full runtime, followed by 52 bytes of its own. The number of solver
    // results stays the child's.
    EXPECT_EQ(own.m_sizeOfRuntime, child.m_sizeOfRuntime + 52);
    EXPECT_EQ(own.m_numSolverResults, child.m_numSolverResults);
    // Bit 4 of the request asks for the callback after solving. It is set when the constraint is
    // added, cleared when it breaks and set again on repair.
    EXPECT_EQ(h.m_constraint->m_internal->m_callbackRequest & 4, 4);

    h.setImpulses(6.0f, 8.0f);
    h.m_data->buildJacobianCallback(h.m_in, h.m_out);
    EXPECT_FALSE(h.broken());
    // The callback clears the impulse after reading it, even when nothing breaks. The impulses
    // must therefore be set anew before the next call.
    EXPECT_EQ(static_cast<zvpSolverResults*>(h.m_out.m_constraintRuntime)[3].m_impulseApplied, 0.0f);

    h.setImpulses(6.0f, 8.1f);
    h.m_data->buildJacobianCallback(h.m_in, h.m_out);
    EXPECT_TRUE(h.broken());
    EXPECT_EQ(h.m_listener.m_broken, 1);
    // The event carries the length of the impulses, not its square.
    EXPECT_FLOAT_EQ(h.m_listener.m_impulse, std::sqrt(101.61f));
    EXPECT_EQ(h.m_listener.m_limit, 10.0f);
    EXPECT_EQ(h.m_constraint->m_internal->m_callbackRequest & 4, 0);

    // The same state again fires nothing; repairing asks for the callback again.
    h.m_data->setBroken(h.m_constraint, true, 50.0f);
    // The count stays at 1 and the 50 passed in is not announced, because the constraint was
    // broken already.
    EXPECT_EQ(h.m_listener.m_broken, 1);
    h.m_data->setBroken(h.m_constraint, false);
    EXPECT_EQ(h.m_listener.m_repaired, 1);
    EXPECT_EQ(h.m_constraint->m_internal->m_callbackRequest & 4, 4);
    // Repairing an intact constraint is likewise silent, so the repaired count stays at 1.
    h.m_data->setBroken(h.m_constraint, false);
    EXPECT_EQ(h.m_listener.m_repaired, 1);
}

// On a break the wrapper keeps only the share of the step's velocity change that the limit allows.
// With limit 10 and impulse 20 the share is 0.5: the linear velocity goes from 1 to 3 and ends at
// 1 + 0.5 * 2 = 2, the angular one goes from 2 to 6 and ends at 2 + 0.5 * 4 = 4.
TEST(zvpBreakableConstraintData, RevertScalesTheStepsVelocityChange)
{
    BreakableHinge h;
    h.m_data->setRevertBackVelocityOnBreak(true);
    h.m_a.m_linearVel.set(1, 0, 0);
    h.m_b.m_angularVel.set(0, 2, 0);
    // This call stores the velocities at the start of the step, so it must run before they are
    // changed below. The callback blends back towards these stored values.
    h.m_data->buildJacobian(h.m_in, h.m_out);
    h.m_a.m_linearVel.set(3, 0, 0);
    h.m_b.m_angularVel.set(0, 6, 0);
    h.setImpulses(20.0f, 0.0f);
    h.m_data->buildJacobianCallback(h.m_in, h.m_out);
    EXPECT_TRUE(h.broken());
    EXPECT_FLOAT_EQ(h.m_a.m_linearVel.getComponent(0), 2.0f);
    EXPECT_FLOAT_EQ(h.m_b.m_angularVel.getComponent(1), 4.0f);
}

// Follows a constraint that is to be removed when broken over two calls: the callback that breaks
// it and the following build, where the removal takes place.
TEST(zvpBreakableConstraintData, BrokenRegistersNoResultsAndRemovesAtTheNextBuild)
{
    // The hooks below capture nothing, so what they record has to go into statics.
    static int s_registered;
    static zvpConstraintInstance* s_removed;
    static const zvpSolverResults* s_results;
    // Statics keep their values when the test is repeated in one process, so they are reset on
    // entry.
    s_registered = 0;
    s_removed = ZV_NULL;
    BreakableHinge h;
    h.m_in.m_beginConstraints = [](const zvpConstraintQueryIn&, zvpJacobianSchema*&, zvpSolverResults* results, int)
    {
        ++s_registered;
        s_results = results;
    };
    zvpConstraintWorldOperations::s_removeConstraint = [](zvpWorld*, zvpConstraintInstance* c) { s_removed = c; };
    h.m_data->setRemoveWhenBroken(true);
    // Length 11 against the limit of 10 breaks it in one call.
    h.setImpulses(11.0f, 0.0f);
    h.m_data->buildJacobianCallback(h.m_in, h.m_out);
    EXPECT_TRUE(h.broken());
    EXPECT_EQ(s_removed, nullptr) << "not in the callback that broke it";
    // The removal is put off until this build, so the constraint is not taken out of the world
    // while the callback is still working on its runtime.
    h.m_data->buildJacobian(h.m_in, h.m_out);
    EXPECT_EQ(s_removed, h.m_constraint);
    // A broken constraint still announces itself once to the solver, but with a null results
    // pointer, so no impulses are stored for it.
    EXPECT_EQ(s_registered, 1);
    EXPECT_EQ(s_results, nullptr);
    zvpConstraintWorldOperations::s_removeConstraint = ZV_NULL;

    zvTest::MessageCapture capture;
    // Without a runtime the wrapper has no broken flag to read. It reports this under the id
    // checked below.
    h.m_out.m_constraintRuntime = ZV_NULL;
    h.m_data->buildJacobian(h.m_in, h.m_out);
    EXPECT_TRUE(capture.hasId(0xf06521fe));
}

TEST(zvpMalleableConstraintData, ScalesOnlyTheCopiedVirtualMassFactor)
{
    static zvReal s_factor;
    // Serves here for saving and restoring only; the null it installs is replaced by the next
    // statement.
    NoChildRows restore;
    zvpConstraintWorldOperations::s_buildAtoms = [](const zvpConstraintAtom*, int, const zvpConstraintQueryIn& in,
                                                    zvpConstraintQueryOut&) { s_factor = in.m_virtMassFactor; };
    zvpMalleableConstraintData* data = new zvpMalleableConstraintData(new zvpHingeConstraintData);
    data->m_constraintData->removeReference();
    data->setStrength(0.5f);
    // Zeroed input with null bodies is enough, as the replaced hook reads nothing but the factor.
    zvpConstraintQueryIn in = {};
    in.m_virtMassFactor = 0.8f;
    zvpConstraintQueryOut out = {};
    data->buildJacobian(in, out);
    EXPECT_FLOAT_EQ(s_factor, 0.4f);
    EXPECT_EQ(in.m_virtMassFactor, 0.8f);
    data->removeReference();
}

// Builds breakable around malleable around hinge, with a distinct setting on each wrapper. The
// clone must repeat the nesting and the settings without sharing an object with the source.
TEST(zvpConstraintDataCloningUtil, DeepCloneGivesEveryLevelItsOwnCopy)
{
    zvpHingeConstraintData* hinge = new zvpHingeConstraintData;
    zvpMalleableConstraintData* malleable = new zvpMalleableConstraintData(hinge);
    // From here on the malleable data alone keeps the hinge alive. The same hand-over follows for
    // the malleable data and its breakable parent.
    hinge->removeReference();
    malleable->setStrength(0.25f);
    zvpBreakableConstraintData* breakable = new zvpBreakableConstraintData(malleable);
    malleable->removeReference();
    breakable->setSolverResultLimit(3.0f);
    breakable->setRemoveWhenBroken(true);
    breakable->m_userData = 77;

    zvpConstraintData* clone = zvpConstraintDataCloningUtil::deepClone(breakable);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, breakable);
    auto* b = static_cast<zvpBreakableConstraintData*>(clone);
    auto* m = static_cast<zvpMalleableConstraintData*>(b->m_constraintData);
    ASSERT_EQ(m->getType(), zvpConstraintData::CONSTRAINT_TYPE_MALLEABLE);
    EXPECT_NE(m, malleable);
    EXPECT_NE(m->m_constraintData, hinge);
    EXPECT_EQ(m->m_constraintData->getType(), zvpConstraintData::CONSTRAINT_TYPE_HINGE);
    // A count of 1 means that only the cloned parent holds the child. Releasing the outer clone
    // then frees all three levels; a higher count would leak the inner ones.
    EXPECT_EQ(m->getReferenceCount(), 1);
    EXPECT_EQ(m->m_constraintData->getReferenceCount(), 1);
    EXPECT_EQ(b->getSolverResultLimit(), 3.0f);
    EXPECT_TRUE(b->getRemoveWhenBroken());
    EXPECT_EQ(b->m_userData, 77u);
    EXPECT_EQ(m->getStrength(), 0.25f);
    clone->removeReference();

    // A child that cannot be copied.
    zvTest::FakeConstraintData* fake = new zvTest::FakeConstraintData;
    zvpBreakableConstraintData* around = new zvpBreakableConstraintData(fake);
    fake->removeReference();
    zvTest::MessageCapture capture;
    // One level that cannot be copied makes the whole clone fail with null, not with a half-copied
    // chain. The message names the outer wrapper, although it is the child that cannot be copied.
    EXPECT_EQ(zvpConstraintDataCloningUtil::deepClone(around), nullptr);
    EXPECT_TRUE(capture.hasId(0xad76ba32));
    EXPECT_TRUE(capture.contains("zvpBreakableConstraintData is not clonable"));
    around->removeReference();
    breakable->removeReference();
}

// Goes through the clone modes and checks, by pointer and by reference count, whether the data and
// its motor are shared or copied.
TEST(zvpConstraintInstance, CloneModes)
{
    ConstraintScene scene;
    zvpEntity* a = scene.body(1);
    zvpEntity* b = scene.body(2);
    zvpConstraintInstance* attached = scene.constraint(a, ZV_NULL, new zvpHingeConstraintData);
    attached->m_name = "door";
    scene.add(attached);

    // The source is attached to the world, so this mode copies the data. The world side of the
    // pivots is stored in the data, and two instances sharing it would move together when one is
    // transformed.
    zvpConstraintInstance* own =
        attached->clone(b, scene.m_fixed, zvpConstraintInstance::CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD);
    EXPECT_NE(own->getData(), attached->getData());
    // The scene's fixed body was passed as B, yet the instance reports null: it counts as attached
    // to the world.
    EXPECT_EQ(own->getEntityB(), nullptr);
    EXPECT_STREQ(own->m_name.cString(), "door");
    zvpConstraintInstance* shared = attached->clone(b, ZV_NULL, zvpConstraintInstance::CLONE_FORCE_SHALLOW);
    EXPECT_EQ(shared->getData(), attached->getData());
    // One reference from the source and one from the shallow clone; the first clone has data of
    // its own.
    EXPECT_EQ(shared->getData()->getReferenceCount(), 2);
    own->removeReference();
    shared->removeReference();

    // Motors: shared by a plain copy, copied with the motor-aware mode.
    zvpLimitedHingeConstraintData* limited = new zvpLimitedHingeConstraintData;
    zvpPositionConstraintMotor* motor = new zvpPositionConstraintMotor;
    limited->setMotor(motor);
    zvpConstraintData* copy = zvpConstraintDataUtils::copyConstraintData(limited);
    EXPECT_EQ(static_cast<zvpLimitedHingeConstraintData*>(copy)->getMotor(), motor);
    // Held by this test, by the original data and by its plain copy.
    EXPECT_EQ(motor->getReferenceCount(), 3);
    zvpConstraintInstance* motorised = scene.constraint(a, b, limited);
    zvpConstraintInstance* withMotors = motorised->clone(a, b, zvpConstraintInstance::CLONE_DATAS_WITH_MOTORS);
    zvpConstraintMotor* cloned = static_cast<zvpLimitedHingeConstraintData*>(withMotors->getData())->getMotor();
    EXPECT_NE(cloned, motor);
    EXPECT_NE(cloned, nullptr);
    // Only the cloned data holds the new motor, so releasing the instance below also frees it.
    EXPECT_EQ(cloned->getReferenceCount(), 1);
    withMotors->removeReference();
    copy->removeReference();
    motor->removeReference();
}

TEST(zvpConstraintInstance, CloningAChainIsReported)
{
    // Overrides nothing but the type, which is enough for clone() to take it for a chain.
    struct Chain : zvpConstraintInstance
    {
        using zvpConstraintInstance::zvpConstraintInstance;
        InstanceType getType() const override { return TYPE_CHAIN; }
    };
    ConstraintScene scene;
    zvpConstraintData* data = new zvpHingeConstraintData;
    // Lives on the stack and is declared after the scene, so it is gone before the bodies it
    // refers to.
    Chain chain(scene.body(1), scene.body(2), data);
    data->removeReference();
    zvTest::MessageCapture capture;
    zvpConstraintInstance* copy =
        chain.clone(chain.getEntityA(), chain.getEntityB(), zvpConstraintInstance::CLONE_FORCE_SHALLOW);
    // The report does not stop the clone: an instance is still returned, and the caller has to
    // release it.
    EXPECT_TRUE(capture.hasId(0xad67888a));
    copy->removeReference();
}

// A wrapper has no pivots of its own, so the lookup has to descend through breakable and malleable
// to the ball and socket data.
TEST(zvpConstraintDataUtils, PivotsAreFoundThroughWrappers)
{
    zvpBallAndSocketConstraintData* ball = new zvpBallAndSocketConstraintData;
    ball->setInBodySpace(zvVector4f(1, 2, 3), zvVector4f(4, 5, 6));
    zvpMalleableConstraintData* malleable = new zvpMalleableConstraintData(ball);
    zvpBreakableConstraintData* breakable = new zvpBreakableConstraintData(malleable);
    ball->removeReference();
    malleable->removeReference();
    EXPECT_EQ(zvpConstraintDataUtils::getPivotA(breakable).getComponent(2), 3.0f);
    EXPECT_EQ(zvpConstraintDataUtils::getPivotB(breakable).getComponent(0), 4.0f);

    ConstraintScene scene;
    zvTest::TestEntity* a = scene.body(1);
    zvTest::TestEntity* b = scene.body(2);
    // Both transforms are set by hand so that the world points can be worked out: A at the origin,
    // B shifted by 10 along x.
    a->getMotion()->getMotionState()->getTransform().setIdentity();
    b->getMotion()->getMotionState()->getTransform().setIdentity();
    b->getMotion()->getMotionState()->getTransform().getTranslation().set(10, 0, 0);
    // Compensates for the reference the scene's constraint() uses up; the matching release follows
    // the world checks.
    breakable->addReference();
    zvpConstraintInstance* c = scene.constraint(a, b, breakable);
    zvVector4f pa, pb;
    c->getPivotsInWorld(pa, pb);
    EXPECT_EQ(pa.getComponent(1), 2.0f);
    // Pivot B is (4, 5, 6) in the body, so its x in the world is 10 + 4 = 14.
    EXPECT_EQ(pb.getComponent(0), 14.0f);
    breakable->removeReference();

    zvTest::MessageCapture capture;
    zvTest::FakeConstraintData* fake = new zvTest::FakeConstraintData;
    // A type without a known pivot gives the zero vector plus a report, so the returned reference
    // can still be read.
    EXPECT_EQ(zvpConstraintDataUtils::getPivotA(fake).getComponent(0), 0.0f);
    EXPECT_TRUE(capture.hasId(0xad873344));
    fake->removeReference();
}

#include <Physics/Constraint/Data/DeformableFixed/zvpDeformableFixedConstraintData.h>
#include <Physics/Constraint/Data/Fixed/zvpFixedConstraintData.h>
#include <Physics/Constraint/Data/PointToPlane/zvpPointToPlaneConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/Pulley/zvpPulleyConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>
#include <Physics/Constraint/Data/Wheel/zvpWheelConstraintData.h>

#include <functional>

// With B null the B side of the data is stored in world space, and transform() must move that side
// only. Pivot B starts at (1, 0, 0) and a shift of (0, 5, 0) takes it to (1, 5, 0), while pivot A
// keeps y = 0.
TEST(zvpConstraintInstance, TransformMovesTheWorldSideByType)
{
    const zvVector4f p(0, 0, 0), q(1, 0, 0), x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    zvTransformf frameA, frameB;
    frameA.setIdentity();
    frameB.setIdentity();
    frameB.setTranslation(q);
    // One maker for each supported type, all with pivot B at q. A fresh data is made for each pass
    // because transform() changes it in place. The last maker wraps a hinge, so the transform must
    // also reach a wrapped child.
    const std::function<zvpConstraintData*()> makers[] = {
        [&]
        {
            auto* d = new zvpBallAndSocketConstraintData;
            d->setInBodySpace(p, q);
            return d;
        },
        [&]
        {
            auto* d = new zvpHingeConstraintData;
            d->setInBodySpace(p, q, x, x);
            return d;
        },
        [&]
        {
            auto* d = new zvpLimitedHingeConstraintData;
            d->setInBodySpace(p, q, x, x, y, y);
            return d;
        },
        [&]
        {
            auto* d = new zvpPrismaticConstraintData;
            d->setInBodySpace(p, q, x, x, y, y);
            return d;
        },
        [&]
        {
            auto* d = new zvpRagdollConstraintData;
            d->setInBodySpace(p, q, y, y, x, x);
            return d;
        },
        [&]
        {
            auto* d = new zvpStiffSpringConstraintData;
            // Written straight into the atoms. The maximum is deliberately different from the
            // length, so that the check after the transform can tell them apart.
            d->m_atoms.m_pivots.m_translationB = q;
            d->m_atoms.m_spring.m_length = 1.0f;
            d->m_atoms.m_spring.m_maxLength = 2.0f;
            return d;
        },
        [&]
        {
            auto* d = new zvpWheelConstraintData;
            d->setInBodySpace(p, q, x, x, y, z);
            return d;
        },
        [&]
        {
            auto* d = new zvpPointToPlaneConstraintData;
            d->setInBodySpace(p, q, y);
            return d;
        },
        [&]
        {
            auto* d = new zvpFixedConstraintData;
            d->setInBodySpace(frameA, frameB);
            return d;
        },
        [&]
        {
            auto* d = new zvpDeformableFixedConstraintData;
            d->setInBodySpace(frameA, frameB);
            return d;
        },
        [&]
        {
            auto* d = new zvpHingeConstraintData;
            d->setInBodySpace(p, q, x, x);
            auto* b = new zvpBreakableConstraintData(d);
            d->removeReference();
            return b;
        },
    };
    zvTransformf t;
    t.setIdentity();
    t.setTranslation(zvVector4f(0, 5, 0));
    ConstraintScene scene;
    zvpEntity* a = scene.body(1);
    for (const auto& make : makers)
    {
        zvpConstraintData* data = make();
        // Read from the outer data and used to label failures, so the last maker shows up as the
        // breakable type and not as a hinge.
        const int type = data->getType();
        zvpConstraintInstance* c = scene.constraint(a, ZV_NULL, data);
        // A new capture for each pass ties a report to the type being tested.
        zvTest::MessageCapture capture;
        c->transform(t);
        const zvVector4f& pivotB = zvpConstraintDataUtils::getPivotB(c->getData());
        EXPECT_EQ(pivotB.getComponent(0), 1.0f) << type;
        EXPECT_EQ(pivotB.getComponent(1), 5.0f) << type;
        EXPECT_EQ(zvpConstraintDataUtils::getPivotA(c->getData()).getComponent(1), 0.0f) << type;
        EXPECT_FALSE(capture.hasId(0x0606a378)) << type;
        if (type == zvpConstraintData::CONSTRAINT_TYPE_STIFFSPRING)
        {
            // The maker set a length of 1 and a maximum of 2. After the transform the maximum
            // equals that length, so a longer maximum is not kept.
            EXPECT_EQ(static_cast<zvpStiffSpringConstraintData*>(c->getData())->m_atoms.m_spring.m_maxLength, 1.0f);
        }
    }

    // Between two moving bodies nothing moves; an unsupported type is reported.
    auto* hinge = new zvpHingeConstraintData;
    hinge->setInBodySpace(p, q, x, x);
    zvpConstraintInstance* between = scene.constraint(a, scene.body(2), hinge);
    // With a second moving body neither side is in world space, so the call must leave the data
    // alone.
    between->transform(t);
    EXPECT_EQ(zvpConstraintDataUtils::getPivotB(hinge).getComponent(1), 0.0f);
    zvTest::MessageCapture capture;
    scene.constraint(a, ZV_NULL, new zvpPulleyConstraintData)->transform(t);
    EXPECT_TRUE(capture.hasId(0x0606a378));
}
