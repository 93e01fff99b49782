/*
 * Checks chain constraints from size queries through single solver builds to a simulated rope and
 * removal from a world. Two helper functions make chain data that still holds its creation
 * reference; a test hands it to a rig that builds the schema over harness bodies, or to
 * WorldChain, which puts a real instance into a scene. Reports are matched by id, so a message
 * capture has to exist before the call that reports. The motor log is one static list that grows
 * with each motor call, so it is cleared before each build that reads it.
 */
#include "zvpChainTestRig.h"

#include "../zvpConstraintTestSupport.h"

#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Constraint/Motor/zvpMotorBuildJacobian.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
    const zvVector4f ORIGIN(0.0f, 0.0f, 0.0f);
    const zvVector4f HALF_LEFT(-0.5f, 0.0f, 0.0f);
    const zvVector4f HALF_RIGHT(0.5f, 0.0f, 0.0f);

    // The caller gets the creation reference. Link 0 starts at the origin of the first body, later
    // links at x = 0.5 of the previous body, and each ends at x = -0.5 of the next, so bodies one
    // unit apart close the rope.
    zvpBallSocketChainData* ballSocketChain(int numLinks)
    {
        zvpBallSocketChainData* data = new zvpBallSocketChainData;
        for (int i = 0; i < numLinks; i++)
            data->addConstraintInfo(i == 0 ? ORIGIN : HALF_RIGHT, HALF_LEFT);
        return data;
    }

    /// Records every motor input it is asked for and drives nothing.
    struct MotorLog
    {
        static std::vector<zvpConstraintMotorInput>& inputs()
        {
            static std::vector<zvpConstraintMotorInput> s_inputs;
            return s_inputs;
        }
        static void record(const zvpCallbackConstraintMotor&, const zvpConstraintMotorInput* in,
                           zvpConstraintMotorOutput* out)
        {
            inputs().push_back(*in);
            std::memset(static_cast<void*>(out), 0, sizeof(*out));
        }
    };

    // One motor serves the three axes of each link, so n links add 3n references to it, 9 for
    // three links. The identity target frame asks for no relative rotation.
    zvpPoweredChainData* poweredChain(int numLinks, zvpConstraintMotor* motor)
    {
        zvpPoweredChainData* data = new zvpPoweredChainData;
        for (int i = 0; i < numLinks; i++)
            data->addConstraintInfo(i == 0 ? ORIGIN : HALF_RIGHT, HALF_LEFT, zvQuaternionf::getIdentity(), motor, motor,
                                    motor);
        return data;
    }
} // namespace

TEST(zvpConstraintChain, SizesFollowTheLinkCount)
{
    struct Row
    {
        int n;
        zvpConstraintChainData* data;
        int schema, results, temps, runtimeWanted, runtimeNotWanted;
    };
    zvpCallbackConstraintMotor* motor =
        new zvpCallbackConstraintMotor(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, MotorLog::record);
    zvpStiffSpringChainData* spring1 = new zvpStiffSpringChainData;
    spring1->addConstraintInfo(ORIGIN, ORIGIN, 1.0f);
    zvpStiffSpringChainData* spring3 = new zvpStiffSpringChainData;
    for (int i = 0; i < 3; i++)
        spring3->addConstraintInfo(ORIGIN, ORIGIN, 1.0f);
    // Schema sizes add slack, round down to 16 and add 32: three ball-socket links give 308 * 3 +
    // 67 = 991, cut to 976, plus 32 = 1008; one link gives the 400. Springs take 80 bytes per link
    // on top of 80. Runtime is 8 bytes per result; a powered chain adds a state byte per link,
    // padded to 4, and a 16-byte frame per link, so three links need 144 + 4 + 48 = 196.
    const Row rows[] = {
        {1, ballSocketChain(1), 400, 3, 3, 24, 0},
        {3, ballSocketChain(3), ((308 * 3 + 67) & ~15) + 32, 9, 9, 72, 0},
        {1, spring1, 160, 1, 1, 8, 0},
        {3, spring3, 320, 3, 3, 24, 0},
        {1, poweredChain(1, motor), ((1332 + 83) & ~15) + 32, 6, 6, 68, 68},
        {3, poweredChain(3, motor), ((1332 * 3 + 83) & ~15) + 32, 18, 18, 196, 196},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.data->getType() * 10 + r.n);
        EXPECT_EQ(r.data->getNumConstraintInfos(), r.n);
        zvpConstraintData::ConstraintInfo info;
        r.data->getConstraintInfo(info);
        EXPECT_EQ(info.m_maxSizeOfSchema, 0);
        EXPECT_EQ(info.m_sizeOfSchemas, r.schema);
        EXPECT_EQ(info.m_numSolverResults, r.results);
        EXPECT_EQ(info.m_numSolverElemTemps, r.temps);
        EXPECT_EQ(info.m_sizeOfAllAtoms, sizeof(zvpBridgeAtoms));
        EXPECT_EQ(info.m_atoms->m_type, zvpConstraintAtom::TYPE_BRIDGE);
        EXPECT_EQ(static_cast<const zvpBridgeConstraintAtom*>(info.m_atoms)->m_constraintData, r.data);
        zvpConstraintData::RuntimeInfo runtime;
        r.data->getRuntimeInfo(true, runtime);
        EXPECT_EQ(runtime.m_sizeOfRuntime, r.runtimeWanted);
        EXPECT_EQ(runtime.m_numSolverResults, r.results);
        // Ball-socket and spring chains need no runtime when none is wanted. A powered chain still
        // demands its full size, since it keeps motor states and previous frames there.
        r.data->getRuntimeInfo(false, runtime);
        EXPECT_EQ(runtime.m_sizeOfRuntime, r.runtimeNotWanted);
        EXPECT_TRUE(r.data->isValid());
        // Drops the creation reference. For the two powered rows this destroys the data and
        // returns its 3 + 9 motor references, which the count after the loop relies on.
        r.data->removeReference();
    }
    // Each powered link holds a reference on each of its three motors.
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();
}

TEST(zvpConstraintChain, BuildsOneLinkPerRecordOverTheBodiesAccumulators)
{
    for (bool stabilized : {false, true})
    {
        SCOPED_TRACE(stabilized);
        zvpBallSocketChainData* data = ballSocketChain(2);
        data->m_useStabilizedCode = stabilized;
        zvTest::ChainRig rig(2, data);
        zvTest::layOutUnitRope(rig.m_harness);
        zvTest::MessageCapture messages;
        rig.build();
        EXPECT_TRUE(messages.lines().empty()) << messages.text();
        const zvpVelocityAccumulatorOffset* offsets =
            stabilized ? rig.schema<zvpJacobianStabilizedBallSocketChainSchema>()->getOffsets()
                       : rig.schema<zvpJacobianBallSocketChainSchema>()->getOffsets();
        // The count is read through the plain schema type even when the stabilized one was built,
        // so both layouts have to keep it in the same place.
        EXPECT_EQ(rig.schema<zvpJacobianBallSocketChainSchema>()->getNumLinks(), 2);
        // Two links join three bodies. Offsets are in bytes from the first accumulator, so body 2
        // expects 2 * sizeof(zvpVelocityAccumulator).
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(offsets[k], zvUint32(k * sizeof(zvpVelocityAccumulator)));
        zvpConstraintData::ConstraintInfo info;
        data->getConstraintInfo(info);
        EXPECT_LE(rig.bytesWritten(), info.m_sizeOfSchemas + zvTest::ChainRig::HEADER_GROWTH);
    }
}

// Three links over two records: reported, and only the two links with pivots are built.
TEST(zvpConstraintChain, FewerRecordsThanLinksBuildOnlyTheRecordedLinks)
{
    zvTest::ChainRig rig(3, ballSocketChain(2));
    zvTest::layOutUnitRope(rig.m_harness);
    zvTest::MessageCapture messages;
    rig.build();
    EXPECT_TRUE(messages.hasId(0xad567755));
    EXPECT_EQ(rig.schema<zvpJacobianBallSocketChainSchema>()->getNumLinks(), 2);
    zvpConstraintData::ConstraintInfo info;
    // The reported size follows the two records, not the three links, so building a third link
    // could write past it.
    rig.m_chain->getData()->getConstraintInfo(info);
    EXPECT_LE(rig.bytesWritten(), info.m_sizeOfSchemas + zvTest::ChainRig::HEADER_GROWTH);
}

TEST(zvpConstraintChain, CoincidentSpringPivotsPullAlongX)
{
    // Both pivots lie at their body's origin and the bodies are not moved apart, so the distance
    // is zero and gives no direction to normalize. The row has to fall back to the x axis.
    zvpStiffSpringChainData* data = new zvpStiffSpringChainData;
    data->addConstraintInfo(ORIGIN, ORIGIN, 0.25f);
    zvTest::ChainRig rig(1, data);
    rig.build();
    const zvp1Lin2AngJacobian& row = rig.schema<zvpJacobianStiffSpringChainSchema>()->getElements()[0];
    EXPECT_EQ(row.m_linear0.getComponent<0>(), 1.0f);
    EXPECT_EQ(row.m_linear0.getComponent<1>(), 0.0f);
    EXPECT_EQ(row.m_linear0.getComponent<2>(), 0.0f);
    EXPECT_NEAR(row.getRhs().getReal(), 0.25f * rig.m_harness.m_in.m_rhsFactor, 1e-6f);
}

// The first build takes m_aTc as the previous frame (no change of target); a changed m_aTc is a change once.
TEST(zvpConstraintChain, PoweredTargetChangeIsSeenOnce)
{
    zvpCallbackConstraintMotor* motor =
        new zvpCallbackConstraintMotor(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, MotorLog::record);
    zvpPoweredChainData* data = poweredChain(1, motor);
    motor->removeReference();
    zvTest::ChainRig rig(1, data);
    rig.m_harness.m_bodies[0].m_position.set(0.5f, 0.0f, 0.0f);
    // Declared outside the lambda because the previous target frame is carried in it from build to
    // build. One link takes 68 bytes: 48 for six results, 4 for the padded state byte and 16 for
    // the frame.
    alignas(16) zvUint8 runtime[68] = {};

    // Builds once and sums the target changes of the link's three motors. Absolute values keep
    // changes of opposite sign from cancelling out.
    auto deltaTargets = [&]
    {
        MotorLog::inputs().clear();
        rig.build(runtime);
        EXPECT_EQ(MotorLog::inputs().size(), 3u);
        zvReal sum = 0.0f;
        for (const zvpConstraintMotorInput& in : MotorLog::inputs())
            sum += std::abs(in.m_deltaTarget);
        return sum;
    };
    EXPECT_EQ(deltaTargets(), 0.0f);
    EXPECT_EQ(deltaTargets(), 0.0f);
    data->m_infos[0].m_aTc.setAxisAngle(zvVector4f(0.0f, 0.0f, 1.0f), 0.3f);
    // The target turns about z alone, so the sum over the axes is about 0.3. That build also
    // stores the new frame, which brings the next call back to zero.
    EXPECT_NEAR(deltaTargets(), 0.3f, 0.01f);
    EXPECT_EQ(deltaTargets(), 0.0f);
    // The runtime keeps the last frame behind the results and the padded state bytes, off 16-byte alignment.
    ASSERT_EQ(zvpPoweredChainData::getPreviousFrames(runtime, 1), runtime + 52);
    zvQuaternionf kept;
    // Offset 52 is not a multiple of 16, so the quaternion is copied out by bytes instead of being
    // loaded through an aligned pointer.
    std::memcpy(&kept, zvpPoweredChainData::getPreviousFrames(runtime, 1), sizeof(kept));
    EXPECT_TRUE(kept.m_vec.allExactlyEqual<4>(data->m_infos[0].m_aTc.m_vec));
}

namespace
{
    /// A chain in the constraint scene's world, its action in the world as the world would put it.
    struct WorldChain
    {
        // Takes over the caller's reference, which may go once the instance holds the data. A
        // chain of n links needs n + 1 bodies, so the default of three fits two links.
        explicit WorldChain(zvpConstraintChainData* data, int numBodies = 3)
        {
            m_chain = new zvpConstraintChainInstance(data);
            data->removeReference();
            for (int k = 0; k < numBodies; k++)
                m_chain->addEntity(m_scene.body(zvUint32(k + 1)));
            m_scene.m_constraints.push_back(m_chain);
            m_chain->getInstanceAction()->m_world = m_scene.m_world.m_world;
            m_scene.add(m_chain);
        }
        // A destructor body runs before the members are destroyed, so the action has let go of the
        // world by the time m_scene is torn down.
        ~WorldChain() { m_chain->getInstanceAction()->m_world = ZV_NULL; }

        zvTest::ConstraintScene m_scene;
        zvpConstraintChainInstance* m_chain;
    };

    zvpAction* s_removedAction = ZV_NULL;
} // namespace

TEST(zvpConstraintChain, MotorStateBitsAndTheirChecks)
{
    zvpCallbackConstraintMotor* motor =
        new zvpCallbackConstraintMotor(zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0, MotorLog::record);
    WorldChain w(poweredChain(2, motor));
    motor->removeReference();
    ASSERT_NE(w.m_chain->m_internal, nullptr);
    zvUint8* states = zvpPoweredChainData::getMotorStates(w.m_chain->m_internal->m_runtime, 2);
    // Each motor has two bits, and motor 1 owns mask 0x0C. Those bits are clear in 0xF3, so
    // disabling leaves 0xF3, and enabling sets the upper one, giving 0xFB. The set bits on both
    // sides show that motors 0 and 2 are not touched.
    states[0] = 0xF3;
    zvpPoweredChainData::disableMotor(w.m_chain, 0, 1);
    EXPECT_EQ(states[0], 0xF3 & ~0x0C);
    zvpPoweredChainData::enableMotor(w.m_chain, 0, 1);
    EXPECT_EQ(states[0], (0xF3 & ~0x0C) | 0x08);
    EXPECT_EQ(states[1], 0);

    zvTest::MessageCapture messages;
    // A link has motors 0 to 2, so 3 is the first bad index, and for two links -1 and 2 are the
    // nearest bad ones. A refused call must leave the state bytes as they were.
    zvpPoweredChainData::enableMotor(w.m_chain, 0, 3);
    EXPECT_TRUE(messages.hasId(0xad7899dd));
    for (int link : {-1, 2})
    {
        messages.clear();
        zvpPoweredChainData::enableMotor(w.m_chain, link, 0);
        EXPECT_TRUE(messages.hasId(0xad8bdd9d)) << link;
    }
    EXPECT_EQ(states[0], (0xF3 & ~0x0C) | 0x08);
    EXPECT_EQ(states[1], 0);

    WorldChain ballSocket(ballSocketChain(2));
    messages.clear();
    zvpPoweredChainData::enableMotor(ballSocket.m_chain, 0, 0);
    EXPECT_TRUE(messages.hasId(0xad8bdd9d));
}

TEST(zvpConstraintChain, InstanceChecksAndWorldRemoval)
{
    WorldChain w(ballSocketChain(2));
    zvpConstraintChainInstance* chain = w.m_chain;
    EXPECT_EQ(chain->getType(), zvpConstraintInstance::TYPE_CHAIN);
    EXPECT_EQ(chain->getEntityA(), chain->getChainedEntity(0));
    EXPECT_EQ(chain->getEntityB(), chain->getChainedEntity(1));
    {
        zvTest::MessageCapture messages;
        // The chain is already in the world, so the call is reported, yet the entity is still
        // appended and the count goes from 3 to 4.
        chain->addEntity(w.m_scene.body(9));
        EXPECT_TRUE(messages.hasId(0xad6d5d44));
        EXPECT_EQ(chain->getNumChainedEntities(), 4);
    }
    zvArray<zvpEntity*> entities;
    // This null entry shows that getEntities replaces the contents, as appending would give five
    // entries.
    entities.pushBack(ZV_NULL);
    chain->getInstanceAction()->getEntities(entities);
    ASSERT_EQ(entities.getSize(), 4);
    EXPECT_EQ(entities[3], chain->getChainedEntity(3));

    // A chained body leaving takes the action and the chain out of the world.
    zvpBodyWorldOperations::ActionFunc saved = zvpBodyWorldOperations::s_removeAction;
    // The hook is a shared static, so it is put back right after the callback, or later removals
    // would run this lambda. The lambda captures nothing, hence the global that records the
    // action.
    zvpBodyWorldOperations::s_removeAction = [](zvpWorld*, zvpAction* action)
    {
        s_removedAction = action;
        action->m_world = ZV_NULL;
    };
    chain->getInstanceAction()->entityRemovedCallback(chain->getChainedEntity(2));
    zvpBodyWorldOperations::s_removeAction = saved;
    EXPECT_EQ(s_removedAction, chain->getInstanceAction());
    EXPECT_EQ(chain->getOwner(), nullptr);
    EXPECT_EQ(chain->getInstanceAction()->getWorld(), nullptr);

    zvTest::MessageCapture messages;
    EXPECT_EQ(chain->getInstanceAction()->clone(entities, zvArray<zvpPhantom*>()), nullptr);
    EXPECT_TRUE(messages.hasId(0xad7765dd));
}

TEST(zvpConstraintChain, NonChainDataIsReported)
{
    zvTest::MessageCapture messages;
    zvpBallAndSocketConstraintData* data = new zvpBallAndSocketConstraintData;
    zvpConstraintChainInstance* chain = new zvpConstraintChainInstance(data);
    EXPECT_TRUE(messages.hasId(0xad675544));
    data->removeReference();
    chain->removeReference();
}

namespace
{
    constexpr int ROPE_LINKS = 20;

    /// The largest gap of a rope of unit links hanging from the origin, released horizontal, over frames
    /// 300 to 600.
    template <class STEP, class GAP> zvReal worstLateGap(STEP step, GAP gap)
    {
        zvReal worst = 0.0f;
        for (int frame = 0; frame < 600; frame++)
        {
            // The gap is read from the positions this step has just integrated. The first 300
            // frames, with the initial fall, are simulated but not judged.
            step();
            if (frame >= 300)
                worst = std::max(worst, gap());
        }
        return worst;
    }
} // namespace

TEST(zvpConstraintChain, RopeStretchesLessThanSeparateJoints)
{
    zvTest::ChainRig rig(ROPE_LINKS, ballSocketChain(ROPE_LINKS));
    zvTest::layOutUnitRope(rig.m_harness);
    zvTest::MessageCapture messages;
    const zvReal chainGap = worstLateGap([&] { rig.step(); }, [&] { return zvTest::unitRopeGap(rig.m_harness); });
    EXPECT_TRUE(messages.lines().empty()) << messages.text();

    zvpTest::SolverHarness separate(ROPE_LINKS);
    zvTest::layOutUnitRope(separate);
    std::vector<zvpBallAndSocketConstraintDataAtoms> joints(ROPE_LINKS);
    for (int i = 0; i < ROPE_LINKS; i++)
    {
        joints[i].m_pivots.m_translationA = i == 0 ? ORIGIN : HALF_RIGHT;
        joints[i].m_pivots.m_translationB = HALF_LEFT;
    }
    // Joints are rebuilt after beginStep and before the solve, since their rows depend on the
    // current body positions. Start and pivots equal those of the chain, so the gaps differ only
    // by how the links are solved.
    const zvReal separateGap = worstLateGap(
        [&]
        {
            separate.beginStep();
            for (int i = 0; i < ROPE_LINKS; i++)
                zvpBuildJacobianFromAtoms(joints[i].getAtoms(), joints[i].getSizeOfAllAtoms(), separate.query(i, i + 1),
                                          separate.m_out);
            separate.solveAndIntegrate();
        },
        [&] { return zvTest::unitRopeGap(separate); });
    EXPECT_LT(chainGap, separateGap);
}
