/*
 * Runs the conversions, pivot balancing, snapping and collecting of zvpConstraintUtils on small
 * hand-built scenes and compares the results with values worked out by hand. A conversion returns
 * a new instance whose bodies, priority, data type and reference counts are inspected, while a
 * refused type gives a null pointer and a message, read through a MessageCapture that must exist
 * before the call. Balancing and snapping change their input in place, so those tests copy or know
 * the earlier state first. Most tests build their scene through Bodies; the collecting test makes
 * its own entities and constraints and releases them by hand.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintUtils.h>

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Data/CogWheel/zvpCogWheelConstraintData.h>
#include <Physics/Constraint/Data/Hinge/zvpHingeConstraintData.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/Prismatic/zvpPrismaticConstraintData.h>
#include <Physics/Constraint/Data/RackAndPinion/zvpRackAndPinionConstraintData.h>
#include <Physics/Constraint/Data/Util/zvpConstraintFrameUtil.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Support/zvTestSupport.h>

#include "../../../Dynamics/Entity/zvpEntityTestSupport.h"
#include "../zvpConstraintToolsTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    using zvTest::Bodies;
    using zvTest::near3;

    const zvVector4f X(1, 0, 0);
    const zvVector4f Y(0, 1, 0);
    const zvVector4f Z(0, 0, 1);
} // namespace

// A plain hinge is refused and left untouched, while a ragdoll gives a new instance with its own
// data. Reference counts serve as the evidence of which object holds which motor, so an extra or
// missing reference in the conversion shows up here.
TEST(zvpConstraintUtils, PoweredCopyOfLimitedHingeAndRagdollOnly)
{
    Bodies s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body(zvVector4f(1, 0, 0));
    zvpHingeConstraintData* hingeData = new zvpHingeConstraintData();
    zvpConstraintInstance* hinge = s.constraint(a, b, hingeData);
    hinge->m_name = "elbow";
    // Taken before the call, so that a refused conversion which leaves a reference behind on the
    // source's data is noticed.
    const int dataReferences = hingeData->getReferenceCount();
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(zvpConstraintUtils::convertToPowered(hinge, ZV_NULL, true), nullptr);
        const std::vector<std::string> lines = capture.lines();
        // This has to be an ASSERT: the two checks below index lines[0] and lines[1], which would
        // read out of bounds if fewer messages had arrived.
        ASSERT_EQ(capture.countId(0xABBA1B34), 2);
        EXPECT_NE(lines[0].find("Cannot convert constraint \"elbow\" to a powered constraint."), std::string::npos);
        EXPECT_NE(lines[1].find("Only limited hinges and ragdoll constraints can be powered."), std::string::npos);
    }
    EXPECT_EQ(hinge->m_data, hingeData);
    EXPECT_EQ(hingeData->getReferenceCount(), dataReferences);

    // A ragdoll holding two motors: the copy shares them until the given motor takes every slot.
    zvpRagdollConstraintData* ragdollData = new zvpRagdollConstraintData();
    zvpVelocityConstraintMotor* twist = new zvpVelocityConstraintMotor();
    zvpVelocityConstraintMotor* cone = new zvpVelocityConstraintMotor();
    zvpVelocityConstraintMotor* drive = new zvpVelocityConstraintMotor();
    ragdollData->setTwistMotor(twist);
    ragdollData->setConeMotor(cone);
    // A non-zero marker on the source data. The copy is expected to read 0 further down, so user
    // data does not travel with a conversion, although name and priority do.
    ragdollData->m_userData = 77;
    zvpConstraintInstance* ragdoll = s.constraint(a, b, ragdollData);
    ragdoll->m_name = "hip";
    ragdoll->m_priority = zvpConstraintInstance::PRIORITY_TOI;
    zvpConstraintInstance* powered = s.keep(zvpConstraintUtils::convertToPowered(ragdoll, drive, true));
    ASSERT_NE(powered, nullptr);
    EXPECT_STREQ(powered->m_name.cString(), "hip");
    EXPECT_EQ(powered->m_priority, zvpConstraintInstance::PRIORITY_TOI);
    EXPECT_EQ(powered->getEntityA(), a);
    EXPECT_EQ(powered->getEntityB(), b);
    EXPECT_NE(powered->m_data, ragdollData);
    EXPECT_EQ(powered->m_data->getReferenceCount(), 1) << "only the instance holds the new data";
    EXPECT_EQ(powered->m_data->m_userData, 0u);
    const zvpRagdollConstraintData* copy = static_cast<const zvpRagdollConstraintData*>(powered->m_data);
    EXPECT_EQ(copy->getTwistMotor(), drive);
    EXPECT_EQ(copy->getPlaneMotor(), drive);
    EXPECT_EQ(copy->getConeMotor(), drive);
    EXPECT_TRUE(copy->m_atoms.m_ragdollMotors.m_isEnabled);
    // One hold from the test's own new, plus one for each of the three slots twist, plane and
    // cone: 1 + 3 = 4.
    EXPECT_EQ(drive->getReferenceCount(), 4);
    EXPECT_EQ(twist->getReferenceCount(), 2) << "the source's hold and the test's";
    EXPECT_EQ(cone->getReferenceCount(), 2);
    EXPECT_EQ(ragdollData->getTwistMotor(), twist) << "the source keeps its motors";

    // Kept motors: the copy holds its own reference on each.
    zvpConstraintInstance* kept = s.keep(zvpConstraintUtils::convertToPowered(ragdoll, twist, false));
    ASSERT_NE(kept, nullptr);
    // The test's hold, the source's twist slot and three slots in the new copy make 1 + 1 + 3 = 5.
    // The cone motor stays at 2, so this copy takes no hold on it: with false as the last argument
    // the given motor still fills the three slots.
    EXPECT_EQ(twist->getReferenceCount(), 5);
    EXPECT_EQ(cone->getReferenceCount(), 2);
    // Gives up only the references the test got from new; the source and the copies keep their own
    // holds on the motors in their slots.
    for (zvpConstraintMotor* m : {static_cast<zvpConstraintMotor*>(twist), static_cast<zvpConstraintMotor*>(cone),
                                  static_cast<zvpConstraintMotor*>(drive)})
        m->removeReference();
}

// A limited hinge yields a separate instance with limits-only data that keeps the source's
// priority. A plain hinge has no such counterpart and yields null with a single message.
TEST(zvpConstraintUtils, LimitsCopy)
{
    Bodies s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body();
    zvpConstraintInstance* limited = s.constraint(a, b, new zvpLimitedHingeConstraintData());
    limited->m_priority = zvpConstraintInstance::PRIORITY_TOI;
    zvpConstraintInstance* limits = s.keep(zvpConstraintUtils::convertToLimits(limited));
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->m_data->getType(), zvpConstraintData::CONSTRAINT_TYPE_HINGE_LIMITS);
    EXPECT_EQ(limits->m_data->getReferenceCount(), 1);
    EXPECT_EQ(limits->m_priority, zvpConstraintInstance::PRIORITY_TOI);

    zvpConstraintInstance* hinge = s.constraint(a, b, new zvpHingeConstraintData());
    // Opened only after the successful conversion, so the single expected line belongs to the
    // refused hinge alone.
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpConstraintUtils::convertToLimits(hinge), nullptr);
    EXPECT_EQ(capture.lines().size(), 1u);
}

// One rack-and-pinion and one cog wheel feed the three helpers that build the supporting joint to
// a base body. The bodies are unrotated, so a world pivot is simply body position plus local
// pivot.
TEST(zvpConstraintUtils, GearConversions)
{
    Bodies s;
    zvpRigidBody* pinion = s.body(zvVector4f(0, 2, 0));
    zvpRigidBody* rack = s.body();
    zvpRigidBody* base = s.body(zvVector4f(0, -3, 0));

    // Pinion turns about z one unit above the rack, which shifts along x.
    zvpRackAndPinionConstraintData* rp = new zvpRackAndPinionConstraintData();
    // Both local pivots name the same world point: the pinion at y = 2 with -1 and the rack at y =
    // 0 with +1 both give (0, 1, 0).
    rp->setInBodySpace(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), Z, X, 0.5f,
                       zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
    zvpConstraintInstance* rackAndPinion = s.constraint(pinion, rack, rp);

    zvpConstraintInstance* prismatic = s.keep(zvpConstraintUtils::createRackPrismatic(rackAndPinion, base));
    ASSERT_NE(prismatic, nullptr);
    ASSERT_EQ(prismatic->m_data->getType(), zvpConstraintData::CONSTRAINT_TYPE_PRISMATIC);
    // The rack becomes entity A and sits at the world origin, so the pivot read from transform A
    // below has the same numbers in body and world space.
    EXPECT_EQ(prismatic->getEntityA(), rack);
    EXPECT_EQ(prismatic->getEntityB(), base);
    EXPECT_EQ(prismatic->m_priority, zvpConstraintInstance::PRIORITY_PSI);
    const zvpPrismaticConstraintData* p = static_cast<const zvpPrismaticConstraintData*>(prismatic->m_data);
    // n = shift x pinion = x x z = -y, so the pivot moves half a unit down.
    EXPECT_TRUE(near3(p->m_atoms.m_transforms.m_transformA.getTranslation(), zvVector4f(0, 0.5f, 0)));
    EXPECT_TRUE(near3(p->m_atoms.m_transforms.m_transformA.getRotation().getColumn<0>(), X));

    // Parallel axes keep the pivot, with the warning.
    rp->setInBodySpace(zvVector4f(0, -1, 0), zvVector4f(0, 1, 0), X, X, 0.5f,
                       zvpRackAndPinionConstraintData::TYPE_RACK_AND_PINION);
    {
        zvTest::MessageCapture capture;
        prismatic = s.keep(zvpConstraintUtils::createRackPrismatic(rackAndPinion, base));
        EXPECT_EQ(capture.countId(0xAD332882), 1);
        ASSERT_NE(prismatic, nullptr);
        p = static_cast<const zvpPrismaticConstraintData*>(prismatic->m_data);
        // The cross product of two parallel axes is zero and gives no direction to shift in, so
        // the pivot stays at (0, 1, 0). A usable prismatic is still returned along with the
        // warning.
        EXPECT_TRUE(near3(p->m_atoms.m_transforms.m_transformA.getTranslation(), zvVector4f(0, 1, 0)));
    }

    // The pinion hinge sits on the pinion's pivot and axis in the world.
    zvpConstraintInstance* hinge = s.keep(zvpConstraintUtils::createPinionHinge(rackAndPinion, base, true));
    ASSERT_NE(hinge, nullptr);
    ASSERT_EQ(hinge->m_data->getType(), zvpConstraintData::CONSTRAINT_TYPE_LIMITEDHINGE);
    EXPECT_EQ(hinge->getEntityA(), pinion);
    zvVector4f pivotA, pivotB;
    hinge->getPivotsInWorld(pivotA, pivotB);
    // The pinion's (0, 2, 0) plus its local pivot (0, -1, 0). Both pivots must agree in the world,
    // which puts the base's local pivot at (0, 4, 0), since the base stands at y = -3.
    EXPECT_TRUE(near3(pivotA, zvVector4f(0, 1, 0)));
    EXPECT_TRUE(near3(pivotB, zvVector4f(0, 1, 0)));

    // A cog wheel's chosen body gets the hinge on its own wheel's frame.
    zvpCogWheelConstraintData* cog = new zvpCogWheelConstraintData();
    // The wheels get different local pivots, so a hinge built on the wrong wheel would fail the
    // position checks. The rack's wheel lies at (0.5, 0, 0) in the world and the pinion's at 2 +
    // 0.25 = 2.25 on y.
    cog->setInBodySpace(zvVector4f(0, 0.25f, 0), Z, 1.0f, zvVector4f(0.5f, 0, 0), Z, 2.0f);
    zvpConstraintInstance* cogWheel = s.constraint(pinion, rack, cog);
    // The second argument picks the wheel: false takes entity B, here the rack, and true takes
    // entity A, the pinion. The last argument picks the joint, false giving a plain hinge where
    // true gave a limited one above.
    hinge = s.keep(zvpConstraintUtils::createCogWheelHinge(cogWheel, false, base, false));
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->m_data->getType(), zvpConstraintData::CONSTRAINT_TYPE_HINGE);
    EXPECT_EQ(hinge->getEntityA(), rack);
    hinge->getPivotsInWorld(pivotA, pivotB);
    EXPECT_TRUE(near3(pivotA, zvVector4f(0.5f, 0, 0)));
    hinge = s.keep(zvpConstraintUtils::createCogWheelHinge(cogWheel, true, base, false));
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->getEntityA(), pinion);
    hinge->getPivotsInWorld(pivotA, pivotB);
    EXPECT_TRUE(near3(pivotA, zvVector4f(0, 2.25f, 0)));

    // The wrong type is reported with each conversion's own id and gives nothing.
    zvTest::MessageCapture capture;
    EXPECT_EQ(zvpConstraintUtils::createCogWheelHinge(rackAndPinion, true, base, false), nullptr);
    EXPECT_EQ(zvpConstraintUtils::createPinionHinge(cogWheel, base, false), nullptr);
    EXPECT_EQ(zvpConstraintUtils::createRackPrismatic(cogWheel, base), nullptr);
    // The ids stand in the order of the three calls above. A count of exactly one for each catches
    // both a missing message and one helper reporting under another's id.
    for (zvUint32 id : {0x40D1E0FDu, 0x28620018u, 0x762A359Bu})
        EXPECT_EQ(capture.countId(id), 1) << std::hex << id;
}

namespace
{
    /// The pivot's offset along the frame axis from the body's centre of mass.
    zvReal axialOffset(const zvpRigidBody* body, const zvTransformf& frame)
    {
        // The frame must be in the body's own space, because the centre of mass is local too.
        // Column 0 is the hinge axis, and the result is signed: a pivot at (3, 0, 0) on axis X
        // with the centre of mass at the origin gives 3.
        zvVector4f d;
        d.setSub(frame.getTranslation(), body->getCenterOfMassLocal());
        return frame.getRotation().getColumn<0>().dot<3>(d).getReal();
    }
} // namespace

// Balancing slides both pivots by one common amount t along their axes until weight0 * offset0 +
// weight1 * offset1 is zero. A hand-worked pair comes first, then random ones check the same rule
// in general.
TEST(zvpConstraintUtils, HingePivotsBalanceTheBodies)
{
    Bodies s;
    zvpRigidBody* a = s.body();
    zvpRigidBody* b = s.body();
    zvpHingeConstraintData* data = new zvpHingeConstraintData();
    // The two bodies are alike, so their weights are equal and t is minus the mean offset: -(1 +
    // 3) / 2 = -2. The pivots therefore go from 1 and 3 to -1 and 1.
    data->setInBodySpace(zvVector4f(1, 0, 0), zvVector4f(3, 0, 0), X, X);
    zvpConstraintInstance* hinge = s.constraint(a, b, data);
    zvpConstraintUtils::setHingePivotToOptimalPosition(hinge);
    EXPECT_TRUE(near3(data->m_atoms.m_transforms.m_transformA.getTranslation(), zvVector4f(-1, 0, 0)));
    EXPECT_TRUE(near3(data->m_atoms.m_transforms.m_transformB.getTranslation(), zvVector4f(1, 0, 0)));

    // Seeded masses, inertias and frames: pivots slide along their axes only, the axial difference
    // stays and the weighted offsets cancel.
    std::mt19937 rng(62);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> positive(0.2f, 5.0f);
    for (int trial = 0; trial < 50; ++trial)
    {
        zvpRigidBody* bodies[2];
        for (zvpRigidBody*& body : bodies)
            body = s.body(zvVector4f(0, 0, 0), positive(rng), zvVector4f(positive(rng), positive(rng), positive(rng)));
        zvVector4f axisA(unit(rng), unit(rng), unit(rng)), axisB(unit(rng), unit(rng), unit(rng));
        axisA.normalize<3>();
        axisB.normalize<3>();
        zvpLimitedHingeConstraintData* limited = new zvpLimitedHingeConstraintData();
        limited->setInBodySpace(
            zvVector4f(unit(rng), unit(rng), unit(rng)), zvVector4f(unit(rng), unit(rng), unit(rng)), axisA, axisB,
            zvpConstraintFrameUtil::perpendicular(axisA), zvpConstraintFrameUtil::perpendicular(axisB));
        zvpConstraintInstance* c = s.constraint(bodies[0], bodies[1], limited);
        // Copied by value because the call overwrites the frames in place; the after array holds
        // pointers instead and so reads the live result.
        const zvTransformf before[2] = {limited->m_atoms.m_transforms.m_transformA,
                                        limited->m_atoms.m_transforms.m_transformB};
        zvpConstraintUtils::setHingePivotToOptimalPosition(c);
        const zvTransformf* after[2] = {&limited->m_atoms.m_transforms.m_transformA,
                                        &limited->m_atoms.m_transforms.m_transformB};
        zvReal weight[2], offset[2], offsetBefore[2];
        for (int i = 0; i < 2; ++i)
        {
            const zvVector4f& axis = after[i]->getRotation().getColumn<0>();
            zvVector4f moved;
            moved.setSub(after[i]->getTranslation(), before[i].getTranslation());
            zvVector4f across;
            // For a unit axis the length of this cross product is the distance moved sideways,
            // which is zero when the pivot slid along the axis only.
            across.setCross(moved, axis);
            EXPECT_LT(across.length<3>().getReal(), 1e-5f) << trial;
            zvMatrix3f m;
            bodies[i]->getMotion()->getInertiaInvLocal(m);
            // The transposed rotation is its inverse, taking body-space vectors into the hinge
            // frame. With it the inverse inertia is re-expressed there, so that index 0 is the
            // hinge axis and 1 and 2 are the directions across it.
            zvMatrix3f toFrame;
            toFrame.setTranspose(after[i]->getRotation());
            m.changeBasis(toFrame);
            // Sums the block of the inverse inertia across the hinge axis and scales it by the
            // mass. With mass 1 and an identity inverse inertia that is (1 + 0 + 0 + 1) * 1 = 2.
            weight[i] = (m(1, 1) + m(1, 2) + m(2, 1) + m(2, 2)) * bodies[i]->getMass();
            offset[i] = axialOffset(bodies[i], *after[i]);
            offsetBefore[i] = axialOffset(bodies[i], before[i]);
        }
        // An equal slide on both sides leaves this difference unchanged; a change would mean that
        // balancing had displaced the bodies relative to each other along the hinge.
        EXPECT_NEAR(offset[0] - offset[1], offsetBefore[0] - offsetBefore[1], 1e-5f) << trial;
        // The tolerance grows with the weights because they multiply any rounding error in the
        // offsets.
        EXPECT_NEAR(weight[0] * offset[0] + weight[1] * offset[1], 0.0f, 1e-5f * (weight[0] + weight[1])) << trial;
    }
}

// Covers the two inputs on which balancing must change nothing: a hinge between two fixed bodies,
// and a constraint type that has no hinge axis.
TEST(zvpConstraintUtils, HingePivotsStayWhereNothingBalances)
{
    Bodies s;
    zvpRigidBody* a = s.body(zvVector4f(0, 0, 0), 1.0f, zvVector4f(1, 1, 1), zvpMotion::MOTION_FIXED);
    zvpRigidBody* b = s.body(zvVector4f(0, 0, 0), 1.0f, zvVector4f(1, 1, 1), zvpMotion::MOTION_FIXED);
    zvpHingeConstraintData* data = new zvpHingeConstraintData();
    // The same pivots that moved to -1 and 1 between two ordinary bodies; here both bodies are
    // fixed and the pivots must remain at 1 and 3.
    data->setInBodySpace(zvVector4f(1, 0, 0), zvVector4f(3, 0, 0), X, X);
    zvpConstraintUtils::setHingePivotToOptimalPosition(s.constraint(a, b, data));
    EXPECT_TRUE(near3(data->m_atoms.m_transforms.m_transformA.getTranslation(), zvVector4f(1, 0, 0)));
    EXPECT_TRUE(near3(data->m_atoms.m_transforms.m_transformB.getTranslation(), zvVector4f(3, 0, 0)));

    zvpBallAndSocketConstraintData* ball = new zvpBallAndSocketConstraintData();
    ball->setInBodySpace(zvVector4f(1, 0, 0), zvVector4f(3, 0, 0));
    zvTest::MessageCapture capture;
    zvpConstraintUtils::setHingePivotToOptimalPosition(s.constraint(s.body(), s.body(), ball));
    EXPECT_EQ(capture.countId(0xAD909031), 1);
    EXPECT_TRUE(near3(ball->m_atoms.m_pivots.m_translationA, zvVector4f(1, 0, 0)));
    EXPECT_TRUE(near3(ball->m_atoms.m_pivots.m_translationB, zvVector4f(3, 0, 0)));
}

// The child, entity A, is moved so that its pivot meets the parent's, but only when the pivots are
// further apart than the given distance. The return value tells whether it was moved.
TEST(zvpConstraintUtils, SnapChildOntoItsConstraint)
{
    Bodies s;
    zvpRigidBody* child = s.body(zvVector4f(5, 5, 5));
    zvpRigidBody* parent = s.body(zvVector4f(1, 0, 0));
    parent->setLinearVelocity(zvVector4f(1, 2, 3));
    parent->setAngularVelocity(zvVector4f(0, 0, 4));
    zvpBallAndSocketConstraintData* ball = new zvpBallAndSocketConstraintData();
    // The parent's pivot lies at (1, 0, 0) + (0, 2, 0) = (1, 2, 0) in the world. The child's is at
    // (5, 5, 5), a gap of (4, 3, 5) or about 7.07, which is below 100 and above 0.1.
    ball->setInBodySpace(zvVector4f(0, 0, 0), zvVector4f(0, 2, 0));
    zvpConstraintInstance* c = s.constraint(child, parent, ball);

    EXPECT_FALSE(zvpConstraintUtils::snapChildToConstraint(c, 100.0f, 0.0f)) << "within the distance";
    EXPECT_TRUE(near3(child->getPosition(), zvVector4f(5, 5, 5)));
    EXPECT_TRUE(zvpConstraintUtils::snapChildToConstraint(c, 0.1f, 0.0f));
    EXPECT_TRUE(near3(child->getPosition(), zvVector4f(1, 2, 0)));
    // The child receives the parent's velocities unchanged. The spin about z is not turned into
    // extra speed at the pivot, which would have added (-8, 0, 0) here.
    EXPECT_TRUE(near3(child->getLinearVelocity(), zvVector4f(1, 2, 3)));
    EXPECT_TRUE(near3(child->getAngularVelocity(), zvVector4f(0, 0, 4)));
    // Moved away again, since after the first snap the gap is zero and the next call would
    // decline.
    child->setPosition(zvVector4f(5, 5, 5));
    EXPECT_TRUE(zvpConstraintUtils::snapChildToConstraint(c, 0.1f, 1.0f));
    // With 1 as the last argument the child lands on the parent's own position, where 0 put it on
    // the pivot at (1, 2, 0).
    EXPECT_TRUE(near3(child->getPosition(), zvVector4f(1, 0, 0)));

    // The child's pivot now lies off its origin. That brings a message but does not stop the snap;
    // the pivots at (1, 1, 0) and (1, 2, 0) are one unit apart, so the distance test is passed.
    ball->setInBodySpace(zvVector4f(0, 1, 0), zvVector4f(0, 2, 0));
    zvTest::MessageCapture capture;
    EXPECT_TRUE(zvpConstraintUtils::snapChildToConstraint(c, 0.1f, 0.0f));
    EXPECT_EQ(capture.countId(0xABBA5DFF), 1);
    EXPECT_FALSE(zvpConstraintUtils::snapChildToConstraint(
        s.constraint(child, parent, new zvpPrismaticConstraintData()), 0.1f, 0.0f))
        << "no pivots";
}

namespace
{
    // Rejects the one constraint with the given uid and accepts the others, to show that a filter
    // drops an entry without ending the walk.
    class SkipUid : public zvpConstraintUtils::CollectFilter
    {
    public:
        explicit SkipUid(zvUint32 uid) : m_uid(uid) {}
        zvBool acceptConstraint(zvpConstraintInstance* c) override { return c->getUid() != m_uid; }
        zvUint32 m_uid;
    };
} // namespace

// Three entities joined in a ring, so the two that are queried share k1 and reach it from both
// ends. It must still be listed only once.
TEST(zvpConstraintUtils, CollectListsEachConstraintOnce)
{
    using zvTest::TestConstraint;
    using zvTest::TestEntity;
    TestEntity* e[3] = {new TestEntity(1), new TestEntity(2), new TestEntity(3)};
    TestConstraint* k[3] = {new TestConstraint(e[0], e[1], 11), new TestConstraint(e[1], e[2], 12),
                            new TestConstraint(e[2], e[0], 13)};
    for (TestConstraint* c : k)
        c->attach();

    zvArray<zvpEntity*> entities;
    // The second entity goes in first on purpose: the output follows the order of this array, not
    // that of the uids.
    entities.pushBack(e[1]);
    entities.pushBack(e[0]);
    zvArray<zvpConstraintInstance*> out;
    zvpConstraintInstance* marker = k[2];
    // k3 is already in the output before the call and is still added by it, because duplicates are
    // dropped only among the entries of one call. The full uid list becomes 13, 12, 11, 13.
    out.pushBack(marker);
    zvpConstraintUtils::collectConstraints(entities, out);
    ASSERT_EQ(out.getSize(), 4) << "out is appended to, and k3 is new to this call";
    EXPECT_EQ(out[0], marker);
    std::vector<zvUint32> uids;
    // Starts at 1 to skip the marker that was there beforehand.
    for (int i = 1; i < out.getSize(); ++i)
        uids.push_back(out[i]->getUid());
    // e2 masters k2 and is slave of k1; e1 then adds k3.
    EXPECT_EQ(uids, (std::vector<zvUint32>{12, 11, 13}));

    SkipUid skip(11);
    // Needed because collecting appends; without it the four earlier entries would precede the
    // filtered ones.
    out.clear();
    zvpConstraintUtils::collectConstraints(entities, out, &skip);
    uids.clear();
    for (zvpConstraintInstance* c : out)
        uids.push_back(c->getUid());
    EXPECT_EQ(uids, (std::vector<zvUint32>{12, 13}));

    // Constraints are detached and released before the entities they join, so no constraint is
    // left attached to an entity that the test has already given up.
    for (TestConstraint* c : k)
    {
        c->detach();
        c->removeReference();
    }
    for (TestEntity* x : e)
        x->removeReference();
}
