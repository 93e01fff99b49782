/*
 * Checks the generic constraint, whose behavior is a small program of integer opcodes. The
 * construction kit appends opcodes to m_commands, vectors to m_data and motors to m_motors between
 * begin and end, with pivots and bases set before the rows that use them. The sizes kept in m_info
 * come from a pass over that program, are counted again when a data is loaded, and limit what
 * buildJacobian may write. The tests follow this path: the kit's output and its order checks, the
 * size pass, loading of good and bad programs, single builds, and a pendulum compared with the
 * ordinary joint.
 */
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Physics/ConstraintSolver/Constraint/Atom/zvpBuildJacobianFromAtoms.h>
#include <Physics/ConstraintSolver/Support/zvpSolverHarness.h>
#include "../Chain/zvpChainTestRig.h"
#include <Rigidsim/Dynamics/Constraint/Generic/zvpConstraintConstructionKit.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
    typedef zvpGenericConstraintDataScheme Scheme;
    const zvVector4f ORIGIN(0.0f, 0.0f, 0.0f);

    std::vector<int> commandsOf(const zvpGenericConstraintData& data)
    {
        return std::vector<int>(data.m_scheme.m_commands.begin(), data.m_scheme.m_commands.end());
    }

    // The pivots have to come before constrainAllLinearDof, which reports two ids when they are
    // missing. The caller owns the returned reference.
    zvpGenericConstraintData* ballAndSocket(const zvVector4f& pivotA, const zvVector4f& pivotB)
    {
        zvpGenericConstraintData* data = new zvpGenericConstraintData;
        zvpConstraintConstructionKit kit;
        kit.begin(data);
        kit.setPivotA(pivotA);
        kit.setPivotB(pivotB);
        kit.constrainAllLinearDof();
        kit.end();
        return data;
    }

    /// The bytes of a data as a loader leaves them: arrays that own nothing, the modifiers' pointers stale.
    struct LoadedCopy
    {
        // Only the object's bytes are copied, so the three arrays still point into the original's
        // storage, and the original has to outlive this copy. Marking them as user memory keeps
        // the copy from freeing it. As the copy is a plain byte array, no destructor runs and no
        // reference is given back.
        explicit LoadedCopy(const zvpGenericConstraintData& original)
        {
            std::memcpy(m_bytes, static_cast<const void*>(&original), sizeof(m_bytes));
            zvpGenericConstraintDataScheme& s = data().m_scheme;
            s.m_commands.setDataUserFree(s.m_commands.begin(), s.m_commands.getSize(), s.m_commands.getSize());
            s.m_data.setDataUserFree(s.m_data.begin(), s.m_data.getSize(), s.m_data.getSize());
            s.m_motors.setDataUserFree(s.m_motors.begin(), s.m_motors.getSize(), s.m_motors.getSize());
            // The filler makes sizes that were not counted again stand out, since the right
            // numbers copied from the original would hide that.
            std::memset(static_cast<void*>(&s.m_info), 0xCD, sizeof(s.m_info));
        }
        zvpGenericConstraintData& data() { return *reinterpret_cast<zvpGenericConstraintData*>(m_bytes); }
        void finish()
        {
            zvFinishInPlace<zvpGenericConstraintData>(m_bytes, 1);
            data().finishLoaded(1);
        }

        alignas(16) unsigned char m_bytes[sizeof(zvpGenericConstraintData)];
    };
} // namespace

TEST(zvpGenericConstraint, BallAndSocketProgram)
{
    zvpGenericConstraintData* data = ballAndSocket(ORIGIN, ORIGIN);
    EXPECT_EQ(data->getType(), zvpConstraintData::CONSTRAINT_TYPE_GENERIC);
    const zvpConstraintInfo& info = data->m_scheme.m_info;
    EXPECT_EQ(info.m_maxSizeOfSchema, 0);
    // A 16-byte header plus 144 for the three linear rows. The runtime below is 3 results of 8
    // bytes, 24 in all, and is demanded whether wanted or not.
    EXPECT_EQ(info.m_sizeOfSchemas, 160);
    EXPECT_EQ(info.m_numSolverResults, 3);
    EXPECT_EQ(info.m_numSolverElemTemps, 3);
    zvpConstraintData::ConstraintInfo ci;
    data->getConstraintInfo(ci);
    EXPECT_EQ(ci.m_sizeOfSchemas, 160);
    EXPECT_EQ(ci.m_atoms->m_type, zvpConstraintAtom::TYPE_BRIDGE);
    for (bool wanted : {true, false})
    {
        zvpConstraintData::RuntimeInfo runtime;
        data->getRuntimeInfo(wanted, runtime);
        EXPECT_EQ(runtime.m_sizeOfRuntime, 24);
        EXPECT_EQ(runtime.m_numSolverResults, 3);
    }
    // The two pivots, then the one opcode for three linear rows, then the 0 that ends the program.
    // None of these opcodes carries an operand here.
    EXPECT_EQ(commandsOf(*data), (std::vector<int>{1, 2, 7, 0}));
    data->removeReference();
}

TEST(zvpGenericConstraint, StoredLimitAndMotorData)
{
    zvpGenericConstraintData* data = new zvpGenericConstraintData;
    zvpConstraintConstructionKit kit;
    kit.begin(data);
    kit.setAngularBasisABodySpace();
    kit.setAngularBasisBBodySpace();
    // The setters return an index into m_data. The first lane holds the cosine of the cone angle,
    // so 0 gives 1 and pi gives -1.
    const int straight = kit.setConeLimit(0, 0.0f);
    const int reversed = kit.setConeLimit(0, std::numbers::pi_v<zvReal>);
    zvpVelocityConstraintMotor* motor = new zvpVelocityConstraintMotor;
    const int first = kit.setAngularMotor(0, motor);
    const int second = kit.setAngularMotor(1, motor);
    kit.end();
    const zvArray<zvVector4f>& d = data->m_scheme.m_data;
    EXPECT_TRUE(d[straight].allExactlyEqual<4>(zvVector4f(1.0f, 100.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(d[reversed].allExactlyEqual<4>(zvVector4f(-1.0f, 100.0f, 0.0f, 0.0f)));
    // For a motor the first lane is its index in m_motors. Setting the same motor twice makes two
    // entries with a reference each, so the count goes from 1 to 3 and falls back to 1 with the
    // data.
    EXPECT_EQ(d[first].getComponent<0>(), 0.0f);
    EXPECT_EQ(d[second].getComponent<0>(), 1.0f);
    EXPECT_EQ(motor->getReferenceCount(), 3);
    data->removeReference();
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();
}

// Every order check of the kit, each on a fresh program that lacks what it needs.
TEST(zvpGenericConstraint, KitChecksReportTheirIds)
{
    typedef std::function<void(zvpConstraintConstructionKit&)> Step;
    struct Case
    {
        Step m_setUp;
        Step m_step;
        std::vector<zvUint32> m_ids;
    };
    auto none = [](zvpConstraintConstructionKit&) {};
    auto pivots = [](zvpConstraintConstructionKit& k)
    {
        k.setPivotA(ORIGIN);
        k.setPivotB(ORIGIN);
    };
    // Starting from nothing, a linear row lacks both pivots and the linear basis and reports three
    // ids. With the pivots set, only the basis id is expected. The last two rows bring the kit
    // into a state that end reports: a changed strength and a changed damping reference.
    const Case cases[] = {
        {none, [](auto& k) { k.constrainLinearDof(0); }, {0x1583F683, 0x2404229B, 0x6BF36A59}},
        {none, [](auto& k) { k.constrainAllLinearDof(); }, {0x57A68A69, 0x6311D307}},
        {none, [](auto& k) { k.constrainAngularDof(0); }, {0x530D4B4D, 0x21A81142}},
        {none, [](auto& k) { k.constrainAllAngularDof(); }, {0x66D851D1, 0x34708BB6}},
        {none, [](auto& k) { k.setLinearLimit(0, -1.0f, 1.0f); }, {0x55AC42EF, 0x330B7C7E, 0x6533BE94}},
        {none, [](auto& k) { k.setAngularLimit(0, -1.0f, 1.0f); }, {0x1396CEE8, 0x7C1A15E6}},
        {none, [](auto& k) { k.setConeLimit(0, 1.0f); }, {0x6FF88EBA, 0x3F73C278}},
        {none, [](auto& k) { k.setTwistLimit(0, 1, -1.0f, 1.0f); }, {0x7D13F7FC, 0x2ADC9420}},
        {none, [](auto& k) { k.setAngularMotor(0, ZV_NULL); }, {0x647F8842}},
        {none, [](auto& k) { k.setLinearMotor(0, ZV_NULL); }, {0x6838C050}},
        {none, [](auto& k) { k.setAngularFriction(0, 1.0f); }, {0x1FA2673C, 0x526A3B98}},
        {none, [](auto& k) { k.setLinearFriction(0, 1.0f); }, {0x3E9305FF, 0x32B39556, 0x2E60E5F2}},
        {pivots, [](auto& k) { k.constrainLinearDof(1); }, {0x6BF36A59}},
        {[](auto& k) { k.setStrength(0.5f); }, [](auto& k) { k.end(); }, {0x61BD39B8}},
        {[](auto& k) { k.m_dampingReference = 1; }, [](auto& k) { k.end(); }, {0x38259980}},
    };
    for (const Case& c : cases)
    {
        zvpGenericConstraintData* data = new zvpGenericConstraintData;
        zvpConstraintConstructionKit kit;
        kit.begin(data);
        c.m_setUp(kit);
        // Opened after the set-up, so that only reports of the tested step are counted. Listed ids
        // must come exactly once; other ids are not looked at.
        zvTest::MessageCapture messages;
        c.m_step(kit);
        for (zvUint32 id : c.m_ids)
            EXPECT_EQ(messages.countId(id), 1) << std::hex << id;
        data->removeReference();
    }
}

TEST(zvpGenericConstraint, SizePassCountsPastUnknownOpcodes)
{
    zvArray<zvInt32> commands;
    // 25 and -3 are unknown, so each is reported and skipped, and counting goes on behind them.
    // The known rows add 144, 48 and 96 bytes with 3, 1 and 2 results. The last 7 stands behind
    // the closing 0 and adds nothing, or there would be another 144 bytes. The pass leaves out the
    // 16-byte header.
    for (int c : {7, 25, -3, 6, 1, 12, 0, 0, 7})
        commands.pushBack(c);
    zvpConstraintInfo info;
    info.clear();
    zvTest::MessageCapture messages;
    zvpConstraintConstructionKit::interpretOpcode(commands, info);
    EXPECT_EQ(messages.countId(0x1B6CD4A1), 2);
    EXPECT_EQ(info.m_sizeOfSchemas, 144 + 48 + 96);
    EXPECT_EQ(info.m_numSolverResults, 3 + 1 + 2);
    EXPECT_EQ(info.m_numSolverElemTemps, 3 + 1 + 2);
}

TEST(zvpGenericConstraint, LoadedSchemeIsRecountedAndChecked)
{
    zvpGenericConstraintData* built = ballAndSocket(ORIGIN, ORIGIN);
    EXPECT_EQ(built->m_scheme.m_info.m_maxSizeOfSchema, 0);
    {
        LoadedCopy copy(*built);
        copy.finish();
        const zvpConstraintInfo& info = copy.data().m_scheme.m_info;
        EXPECT_EQ(info.m_sizeOfSchemas, 160);
        EXPECT_EQ(info.m_maxSizeOfSchema, 160);
        EXPECT_EQ(info.m_numSolverResults, 3);
        const zvpBridgeConstraintAtom& bridge = copy.data().m_atoms.m_bridgeAtom;
        // The bytes were copied with the original's pointer, so finishing has to aim the bridge at
        // the copy itself.
        EXPECT_EQ(bridge.m_constraintData, &copy.data());
        EXPECT_NE(bridge.m_buildJacobianFunc, nullptr);
    }
    {
        // Flag 0 (a table getter's temporary) leaves the information alone; an empty program counts the header.
        LoadedCopy copy(*built);
        zvpGenericConstraintDataScheme& scheme = copy.data().m_scheme;
        const zvpConstraintInfo stale = scheme.m_info;
        scheme.finishLoadedObject(0);
        // The bytes are filler with no meaning as values, so they are compared raw to show that
        // nothing was written.
        EXPECT_EQ(std::memcmp(&stale, &scheme.m_info, sizeof(stale)), 0);
        scheme.m_commands.setDataUserFree(scheme.m_commands.begin(), 0, 0);
        scheme.finishLoadedObject(1);
        EXPECT_EQ(scheme.m_info.m_sizeOfSchemas, 16);
        EXPECT_EQ(scheme.m_info.m_maxSizeOfSchema, 16);
        EXPECT_EQ(scheme.m_info.m_numSolverResults, 0);
    }

    // Programs a file may hold that would read or write out of bounds, each over one data vector and one
    // motor: emptied with a report.
    zvpVelocityConstraintMotor* motor = new zvpVelocityConstraintMotor;
    struct Bad
    {
        std::vector<int> m_program;
        zvReal m_lane0;
    };
    // In the motor programs 14 and 15 the first lane is a motor index, and there is one motor: 1.0
    // lies past it, -1.0 before it, and 0.5 is no whole number. The program {3} has no closing 0,
    // so reading on would leave the array.
    const Bad bad[] = {
        {{30, 0}, 0.0f},    {{3}, 0.0f},        {{3, 5, 0}, 0.0f},   {{19, 0, 3, 0}, 0.0f}, {{1, 2, 0}, 0.0f},
        {{14, 0, 0}, 1.0f}, {{15, 1, 0}, 0.5f}, {{14, 0, 0}, -1.0f}, {{24, 7, 0}, 0.0f},
    };
    for (const Bad& b : bad)
    {
        zvpGenericConstraintData* data = new zvpGenericConstraintData;
        zvpConstraintConstructionKit kit;
        kit.begin(data);
        // Called for its side effects, one vector in m_data and one motor in m_motors. The
        // vector's first lane and the program are then overwritten, so the kit is never ended.
        kit.setLinearMotor(0, motor);
        data->m_scheme.m_data[0].setComponent<0>(b.m_lane0);
        data->m_scheme.m_commands.clear();
        for (int c : b.m_program)
            data->m_scheme.m_commands.pushBack(c);
        // Taken after the edits, because the copy fixes array pointers and sizes at this moment.
        // The data is released only after the copy's last use, as they share storage.
        LoadedCopy copy(*data);
        zvTest::MessageCapture messages;
        copy.finish();
        EXPECT_TRUE(messages.hasId(0x1B6CD4A2)) << b.m_program[0];
        EXPECT_EQ(copy.data().m_scheme.m_commands.getSize(), 0);
        EXPECT_EQ(copy.data().m_scheme.m_info.m_sizeOfSchemas, 16);
        data->removeReference();
    }
    motor->removeReference();
    built->removeReference();
}

namespace
{
    /// One body behind the harness's fixed dummy, the data built between them.
    struct GenericRig
    {
        zvpTest::SolverHarness m_harness{1};

        void build(zvpGenericConstraintData* data)
        {
            m_harness.beginStep();
            // The moving body is A and the fixed one B. Only rows are built; nothing is solved or
            // integrated, so the body stays where a test puts it.
            zvpConstraintQueryIn& in = m_harness.query(1, 0);
            data->buildJacobian(in, m_harness.m_out);
        }
    };
} // namespace

TEST(zvpGenericConstraint, StepChecksTheProgramAndItsSizes)
{
    GenericRig rig;
    zvpGenericConstraintData* data = ballAndSocket(ORIGIN, ORIGIN);
    // A changed program asking for more rows than were counted stops before overflowing.
    data->m_scheme.m_commands[2] = 13;
    // The program is now {1, 2, 13, 7, 0}, while m_info still holds the counts for {1, 2, 7, 0}:
    // 160 bytes and three results. The build has to compare against those counts as it goes.
    data->m_scheme.m_commands.insertAt(3, 7);
    zvTest::MessageCapture messages;
    rig.build(data);
    EXPECT_TRUE(messages.hasId(0x1B6CD4A3));
    messages.clear();
    data->m_scheme.m_commands[0] = 40;
    rig.build(data);
    EXPECT_TRUE(messages.hasId(0x1B6CD4A4));
    data->removeReference();
}

// Followed through three full turns the measured angle keeps growing without a jump at +-pi.
TEST(zvpGenericConstraint, AngularLimitAngleStaysContinuous)
{
    GenericRig rig;
    zvpGenericConstraintData* data = new zvpGenericConstraintData;
    zvpConstraintConstructionKit kit;
    kit.begin(data);
    kit.setAngularBasisABodySpace();
    kit.setAngularBasisBBodySpace();
    // The range of 100 radians to either side is far wider than the 20 reached here, so the limit
    // itself stays out of play.
    const int limit = kit.setAngularLimit(0, -100.0f, 100.0f);
    kit.end();
    zvReal last = 0.0f;
    for (int step = 1; step <= 40; step++)
    {
        // The rotation is set absolutely, 0.5 radians further per step. From step 6 to 7 it passes
        // pi: 3.5 alone would read as 3.5 - 2 pi = -2.78, but measured against the stored 3.0 it
        // continues to 3.5. The third lane carries that last angle between builds, so the same
        // data has to be used throughout.
        rig.m_harness.m_bodies[0].m_rotation.setAxisAngle(zvVector4f(1.0f, 0.0f, 0.0f), 0.5f * zvReal(step));
        rig.build(data);
        const zvReal angle = data->m_scheme.m_data[limit].getComponent<2>();
        EXPECT_NEAR(std::fabs(angle - last), 0.5f, 1e-3f) << step;
        last = angle;
    }
    EXPECT_NEAR(std::fabs(last), 20.0f, 1e-2f);
    data->removeReference();
}

namespace
{
    constexpr int PENDULUM_LINKS = 5;
    const zvVector4f HALF_LEFT(-0.5f, 0.0f, 0.0f);
    const zvVector4f HALF_RIGHT(0.5f, 0.0f, 0.0f);

    /// Worst pivot gap over 600 frames of a pendulum of unit links released horizontal.
    template <class BUILD> zvReal pendulumGap(BUILD build)
    {
        zvpTest::SolverHarness h(PENDULUM_LINKS);
        zvTest::layOutUnitRope(h);
        zvReal worst = 0.0f;
        for (int frame = 0; frame < 600; frame++)
        {
            h.beginStep();
            // Runs between beginStep and the solve, joining body i to body i + 1. Unlike a settled
            // measurement, the gap counts from the first frame.
            for (int i = 0; i < PENDULUM_LINKS; i++)
                build(i, h.query(i, i + 1), h.m_out);
            h.solveAndIntegrate();
            worst = std::max(worst, zvTest::unitRopeGap(h));
        }
        return worst;
    }
} // namespace

TEST(zvpGenericConstraint, BallAndSocketKeepsPivotsLikeTheJoint)
{
    std::vector<zvpGenericConstraintData*> generic;
    std::vector<zvpBallAndSocketConstraintData*> joints;
    for (int i = 0; i < PENDULUM_LINKS; i++)
    {
        generic.push_back(ballAndSocket(i == 0 ? ORIGIN : HALF_RIGHT, HALF_LEFT));
        joints.push_back(new zvpBallAndSocketConstraintData);
        joints.back()->setInBodySpace(i == 0 ? ORIGIN : HALF_RIGHT, HALF_LEFT);
    }
    zvTest::MessageCapture messages;
    const zvReal genericGap = pendulumGap([&](int i, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
                                          { generic[i]->buildJacobian(in, out); });
    const zvReal jointGap = pendulumGap(
        [&](int i, const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
        { zvpBuildJacobianFromAtoms(joints[i]->m_atoms.getAtoms(), joints[i]->m_atoms.getSizeOfAllAtoms(), in, out); });
    EXPECT_TRUE(messages.lines().empty()) << messages.text();
    std::printf("pendulum gap: generic %g, ball-and-socket %g\n", genericGap, jointGap);
    // Allows half again the joint's gap plus a small absolute part, which matters when that gap is
    // near zero: a joint gap of 0.01 allows just under 0.016.
    EXPECT_LT(genericGap, 1.5f * jointGap + 1e-3f);
    for (int i = 0; i < PENDULUM_LINKS; i++)
    {
        generic[i]->removeReference();
        joints[i]->removeReference();
    }
}
