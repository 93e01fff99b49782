/*
 * Runs the constraint data classes through shared tables that pair a factory with expected
 * answers, so one loop checks many classes. The first table covers types, solver sizes and runtime
 * sizes, a second the joints with a ball socket and a stabilization atom, and a third the motor
 * slots. Separate tests cover breach impulses, the base class's answers to unsupported calls, the
 * bridge atom and wrapped data. Message captures show which calls report something and which stay
 * silent, while reference and destruction counts show who owns children and motors.
 */
#include "zvpConstraintDataTestUtil.h"

#include <Physics/Constraint/Atom/zvpBridgeAtoms.h>
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>

#include <bit>
#include <cstring>

using namespace zvpTest;

namespace
{
    // One class with the answers expected from a freshly made object. A new constraint class is
    // covered by adding a row to the table below.
    struct ClassRow
    {
        const char* m_name;
        zvpConstraintData* (*m_make)();
        int m_type;
        // getConstraintInfo of the defaults: schema bytes, results, temps, extra schema bytes.
        int m_schemas, m_results, m_temps, m_extra;
        // getRuntimeInfo with a runtime wanted, and without.
        int m_runtime, m_runtimeResults, m_runtimeUnwanted;
    };

    // A solver result takes 8 bytes and a class's own state follows: the limited hinge needs 10 *
    // 8 + 16 = 96, the hinge limits 3 * 8 + 4 = 28. The last column is either zero, when the class
    // can do without a runtime, or equal to the wanted size. Extra schema bytes may be negative.
    // Wheel friction is the odd one, with two temps but no results.
    const ClassRow s_classes[] = {
        {"ball and socket", &make<zvpBallAndSocketConstraintData>, 0, 176, 3, 3, -16, 24, 3, 0},
        {"hinge", &make<zvpHingeConstraintData>, 1, 240, 5, 5, -16, 40, 5, 0},
        {"limited hinge", &make<zvpLimitedHingeConstraintData>, 2, 400, 10, 10, -16, 96, 10, 96},
        {"prismatic", &make<zvpPrismaticConstraintData>, 6, 432, 10, 10, 0, 88, 10, 88},
        {"ragdoll", &make<zvpRagdollConstraintData>, 7, 656, 18, 18, -16, 176, 18, 176},
        {"stiff spring", &make<zvpStiffSpringConstraintData>, 8, 80, 1, 1, 64, 8, 1, 0},
        {"wheel", &make<zvpWheelConstraintData>, 9, 320, 6, 6, 0, 48, 6, 0},
        {"point to plane", &make<zvpPointToPlaneConstraintData>, 14, 80, 1, 1, 0, 8, 1, 0},
        {"pulley", &make<zvpPulleyConstraintData>, 15, 96, 1, 1, 0, 8, 1, 0},
        {"rotational", &make<zvpRotationalConstraintData>, 16, 128, 3, 3, 0, 24, 3, 0},
        {"hinge limits", &make<zvpHingeLimitsData>, 18, 144, 3, 3, 0, 28, 3, 28},
        {"ragdoll limits", &make<zvpRagdollLimitsData>, 19, 176, 3, 3, 0, 28, 3, 28},
        {"wheel friction", &make<zvpWheelFrictionConstraintData>, 20, 144, 0, 2, 0, 1, 0, 0},
        {"rack and pinion", &make<zvpRackAndPinionConstraintData>, 21, 96, 1, 1, 0, 20, 1, 20},
        {"cog wheel", &make<zvpCogWheelConstraintData>, 22, 96, 1, 1, 0, 32, 1, 32},
        {"fixed", &make<zvpFixedConstraintData>, 23, 224, 6, 6, 48, 48, 6, 0},
        {"deformable fixed", &make<zvpDeformableFixedConstraintData>, 24, 288, 6, 6, 128, 48, 6, 0},
        {"linear clearance", &make<zvpLinearClearanceConstraintData>, 25, 592, 14, 14, 0, 120, 14, 120},
    };
} // namespace

TEST(zvpConstraintDataTest, EachClassAnswersItsTypeSolverSizesAndRuntime)
{
    // Spans the whole loop, so the final check fails if even one class reports a message for its
    // default state.
    zvTest::MessageCapture capture;
    for (const ClassRow& row : s_classes)
    {
        SCOPED_TRACE(row.m_name);
        // The holder keeps the new object for one round of the loop. The object has to start with
        // exactly one reference, the one from its creation.
        DataRef data(row.m_make());
        EXPECT_EQ(1, data->getReferenceCount());
        EXPECT_EQ(0u, data->m_userData);
        EXPECT_EQ(row.m_type, data->getType());

        zvpConstraintData::ConstraintInfo info;
        // Set before the call so that the comparison below does not depend on what the struct
        // held.
        info.m_extraSchemaBytes = 0;
        data->getConstraintInfo(info);
        EXPECT_EQ(row.m_schemas, info.m_sizeOfSchemas);
        EXPECT_EQ(row.m_results, info.m_numSolverResults);
        EXPECT_EQ(row.m_temps, info.m_numSolverElemTemps);
        EXPECT_EQ(row.m_extra, info.m_extraSchemaBytes);
        // The block lies inside the object, from its first atom.
        const char* object = reinterpret_cast<const char*>(data.m_data);
        const char* atoms = reinterpret_cast<const char*>(info.m_atoms);
        // The atoms start 16 bytes into each object, which also keeps them on a 16-byte boundary
        // relative to it.
        EXPECT_EQ(16, atoms - object);
        EXPECT_EQ(0u, (atoms - object) % 16);

        zvpConstraintData::RuntimeInfo runtime;
        data->getRuntimeInfo(true, runtime);
        EXPECT_EQ(row.m_runtime, runtime.m_sizeOfRuntime);
        EXPECT_EQ(row.m_runtimeResults, runtime.m_numSolverResults);
        // The runtime starts with one solver result per result of the atoms.
        EXPECT_EQ(info.m_numSolverResults, runtime.m_numSolverResults);
        // The same struct is used again, so a class that needs no runtime has to overwrite the
        // earlier values with zero.
        data->getRuntimeInfo(false, runtime);
        EXPECT_EQ(row.m_runtimeUnwanted, runtime.m_sizeOfRuntime);
        // Size and result count go together: without a runtime there are no results, otherwise the
        // full number from the row.
        EXPECT_EQ(row.m_runtimeUnwanted ? row.m_runtimeResults : 0, runtime.m_numSolverResults);
    }
    EXPECT_TRUE(capture.lines().empty()) << capture.text();
}

TEST(zvpConstraintDataTest, ABreachImpulseAsksForTheRuntimeOfBallSocketAndFixed)
{
    zvpBallAndSocketConstraintData* ball = new zvpBallAndSocketConstraintData();
    // With a breach impulse set, the runtime is requested although the caller passes false: 3
    // results of 8 bytes, where the default ball and socket answers 0.
    ball->setBreachImpulse(100.0f);
    EXPECT_EQ(100.0f, ball->getBreachImpulse());
    zvpConstraintData::RuntimeInfo runtime;
    ball->getRuntimeInfo(false, runtime);
    EXPECT_EQ(24, runtime.m_sizeOfRuntime);
    EXPECT_EQ(3, runtime.m_numSolverResults);
    ball->removeReference();

    // The fixed data keeps the base breach slots but reads its atom.
    zvpFixedConstraintData* fixed = new zvpFixedConstraintData();
    fixed->setBreachImpulse(100.0f);
    // The value given to the setter does not come back, and the runtime size stays 0.
    EXPECT_EQ(ZV_REAL_MAX, fixed->getBreachImpulse());
    fixed->getRuntimeInfo(false, runtime);
    EXPECT_EQ(0, runtime.m_sizeOfRuntime);
    // Writing the atom directly is what counts for the fixed joint. It then asks for 6 * 8 = 48
    // bytes.
    fixed->m_atoms.m_ballSocket.setBreachImpulse(100.0f);
    fixed->getRuntimeInfo(false, runtime);
    EXPECT_EQ(48, runtime.m_sizeOfRuntime);
    EXPECT_EQ(6, runtime.m_numSolverResults);
    fixed->removeReference();
}

TEST(zvpConstraintDataTest, BaseAnswersOfUnsupportedSlots)
{
    DataRef hinge(new zvpHingeConstraintData());
    // Compared as bits, because the engine's maximum is not the largest finite float: 0x7F7FFFEE
    // is 17 steps below 0x7F7FFFFF, and a mix-up of the two would be easy to miss in decimal.
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(hinge->getMaximumLinearImpulse()));
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(hinge->getMaximumAngularImpulse()));
    EXPECT_EQ(0x7F7FFFEEu, std::bit_cast<zvUint32>(hinge->getBreachImpulse()));

    zvTest::MessageCapture capture;
    // A hinge does not support this limit: the setter reports once and the getter still gives the
    // maximum.
    hinge->setMaximumLinearImpulse(5.0f);
    EXPECT_EQ(1, capture.countId(0xad809031));
    EXPECT_EQ(ZV_REAL_MAX, hinge->getMaximumLinearImpulse());

    DataRef ball(new zvpBallAndSocketConstraintData());
    // The ball and socket supports the linear limit but not the angular one, which has its own
    // message.
    ball->setMaximumAngularImpulse(5.0f);
    EXPECT_EQ(1, capture.countId(0xad809032));
    EXPECT_EQ(ZV_REAL_MAX, ball->getMaximumAngularImpulse());

    DataRef prismatic(new zvpPrismaticConstraintData());
    // 255 is the answer when the class has no notion of a notified body, and asking is reported.
    EXPECT_EQ(255, prismatic->getNotifiedBodyIndex());
    EXPECT_EQ(1, capture.countId(0xad809034));
    // A recognisable value: the failing getter has to leave its output untouched.
    zvReal factor = 7.0f;
    EXPECT_EQ(ZV_FAILURE, prismatic->setInertiaStabilizationFactor(0.5f));
    EXPECT_EQ(ZV_FAILURE, prismatic->getInertiaStabilizationFactor(factor));
    EXPECT_EQ(7.0f, factor);
    EXPECT_FALSE(prismatic->isBuildJacobianCallbackRequired());

    // The buffer is larger than the size passed on, and filled with a pattern. Byte 31 has to be
    // cleared and byte 32 must keep 0xAB, which shows that the clearing stops exactly at the given
    // size.
    alignas(16) unsigned char runtime[40];
    std::memset(runtime, 0xAB, sizeof(runtime));
    prismatic->initRuntime(runtime, 32);
    EXPECT_EQ(0, runtime[31]);
    EXPECT_EQ(0xAB, runtime[32]);
    // A null runtime is accepted even with a non-zero size.
    prismatic->initRuntime(nullptr, 32);
    // The solver results lie at the very start of the runtime, so the address comes back
    // unchanged.
    EXPECT_EQ(static_cast<void*>(runtime), static_cast<void*>(prismatic->getSolverResults(runtime)));

    // Empties the capture, so the count of 1 below belongs to the build call alone.
    capture.clear();
    // Raw bytes that only give the two query references an address. The call is expected to report
    // that this class does not build its own rows.
    alignas(16) char query[16];
    prismatic->buildJacobian(*reinterpret_cast<const zvpConstraintQueryIn*>(query),
                             *reinterpret_cast<zvpConstraintQueryOut*>(query));
    EXPECT_EQ(1, capture.countId(0xad567bbd));
}

namespace
{
    // The m_atoms member has a different type in each class, so it cannot be reached through the
    // base. Each row therefore carries accessors for the two atoms the test has to inspect.
    struct StabilizedRow
    {
        const char* m_name;
        zvpConstraintData* (*m_make)();
        zvpBallSocketConstraintAtom& (*m_ballSocket)(zvpConstraintData*);
        zvpSetupStabilizationAtom& (*m_stabilization)(zvpConstraintData*);
    };

    // The cast is unchecked: DATA has to be the class that the row's factory makes.
    template <class DATA> zvpBallSocketConstraintAtom& ballSocketOf(zvpConstraintData* d)
    {
        return static_cast<DATA*>(d)->m_atoms.m_ballSocket;
    }
    template <class DATA> zvpSetupStabilizationAtom& stabilizationOf(zvpConstraintData* d)
    {
        return static_cast<DATA*>(d)->m_atoms.m_setupStabilization;
    }
    // Takes the factory and both accessors from one DATA, so they cannot get out of step within a
    // row.
    template <class DATA> StabilizedRow stabilizedRow(const char* name)
    {
        return {name, &make<DATA>, &ballSocketOf<DATA>, &stabilizationOf<DATA>};
    }

    const StabilizedRow s_stabilized[] = {
        stabilizedRow<zvpBallAndSocketConstraintData>("ball and socket"),
        stabilizedRow<zvpHingeConstraintData>("hinge"),
        stabilizedRow<zvpLimitedHingeConstraintData>("limited hinge"),
        stabilizedRow<zvpRagdollConstraintData>("ragdoll"),
        stabilizedRow<zvpFixedConstraintData>("fixed"),
    };
} // namespace

TEST(zvpConstraintDataTest, StabilizedJointsShareTheBallSocketOperations)
{
    for (const StabilizedRow& row : s_stabilized)
    {
        SCOPED_TRACE(row.m_name);
        DataRef data(row.m_make());
        // Both references point into the object held by data, so what the setters do can be seen
        // in the atoms directly.
        zvpBallSocketConstraintAtom& ballSocket = row.m_ballSocket(data.m_data);
        zvpSetupStabilizationAtom& stabilization = row.m_stabilization(data.m_data);
        zvTest::MessageCapture capture;

        data->setBodyToNotify(1);
        EXPECT_EQ(1, data->getNotifiedBodyIndex());
        data->setBodyToNotify(0);
        EXPECT_EQ(0, data->getNotifiedBodyIndex());
        EXPECT_FALSE(capture.hasId(0xad808071));
        // Only 0 and 1 name a body. Both are accepted silently, while 2 is reported.
        data->setBodyToNotify(2);
        EXPECT_EQ(1, capture.countId(0xad808071));
        // With no body marked in the atom the getter has nothing to answer and reports that.
        ballSocket.m_bodiesToNotify = 0;
        data->getNotifiedBodyIndex();
        EXPECT_EQ(1, capture.countId(0xad809032));

        // Starts outside the range 0 to 1, so a getter that writes nothing would be noticed.
        zvReal factor = -1.0f;
        // Values are clamped to 0..1 rather than refused: 1.5 succeeds and is stored as 1, and
        // -0.2 is stored as 0.
        EXPECT_EQ(ZV_SUCCESS, data->setInertiaStabilizationFactor(1.5f));
        EXPECT_EQ(ZV_SUCCESS, data->getInertiaStabilizationFactor(factor));
        EXPECT_EQ(1.0f, factor);
        data->setInertiaStabilizationFactor(-0.2f);
        data->getInertiaStabilizationFactor(factor);
        EXPECT_EQ(0.0f, factor);

        // Switching the method changes two atoms together, the enabled flag of the stabilization
        // and the method in the ball socket. isValid depends on the two agreeing.
        data->setSolvingMethod(zvpConstraintAtom::METHOD_STABILIZED);
        EXPECT_TRUE(stabilization.m_enabled);
        EXPECT_EQ(zvpConstraintAtom::METHOD_STABILIZED, ballSocket.m_solvingMethod);
        EXPECT_TRUE(data->isValid());
        // An unknown method is reported and leaves both atoms as they were, so the joint stays in
        // its stabilized state.
        data->setSolvingMethod(7);
        EXPECT_EQ(1, capture.countId(0x3ce72932));
        EXPECT_TRUE(stabilization.m_enabled);
        EXPECT_EQ(zvpConstraintAtom::METHOD_STABILIZED, ballSocket.m_solvingMethod);
        data->setSolvingMethod(zvpConstraintAtom::METHOD_OLD);
        EXPECT_FALSE(stabilization.m_enabled);
        EXPECT_EQ(zvpConstraintAtom::METHOD_OLD, ballSocket.m_solvingMethod);
        EXPECT_TRUE(data->isValid());

        // Stabilized solving without the stabilization atom is inconsistent.
        ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
        // Only one half of the pair was changed, while the stabilization flag is still off from
        // the switch to the old method.
        EXPECT_FALSE(data->isValid());
    }
}

TEST(zvpConstraintDataTest, LinearImpulseLimitOfBallSocketAndFixed)
{
    // These two live on the stack and end with the scope, so removeReference must not be called on
    // them.
    zvpBallAndSocketConstraintData ballData;
    zvpFixedConstraintData fixedData;
    zvpConstraintData* datas[] = {&ballData, &fixedData};
    zvpBallSocketConstraintAtom* ballSockets[] = {&ballData.m_atoms.m_ballSocket, &fixedData.m_atoms.m_ballSocket};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        // A finite limit is stored and turns on the atom's flag.
        datas[i]->setMaximumLinearImpulse(50.0f);
        EXPECT_EQ(50.0f, datas[i]->getMaximumLinearImpulse());
        EXPECT_TRUE(ballSockets[i]->m_enableLinearImpulseLimit);
        // Setting the maximum means no limit: the flag goes off again, so this value serves as the
        // off switch.
        datas[i]->setMaximumLinearImpulse(ZV_REAL_MAX);
        EXPECT_EQ(ZV_REAL_MAX, datas[i]->getMaximumLinearImpulse());
        EXPECT_FALSE(ballSockets[i]->m_enableLinearImpulseLimit);
    }
    zvTest::MessageCapture capture;
    // Unlike the ball and socket, the fixed joint supports the angular limit and reports nothing.
    fixedData.setMaximumAngularImpulse(9.0f);
    EXPECT_EQ(9.0f, fixedData.getMaximumAngularImpulse());
    EXPECT_TRUE(capture.lines().empty());
}

TEST(zvpConstraintDataTest, AtomDefaultsOfTheBallSocketAndStabilization)
{
    const zvpBallSocketConstraintAtom ballSocket;
    EXPECT_EQ(zvpConstraintAtom::METHOD_OLD, ballSocket.m_solvingMethod);
    EXPECT_EQ(0, ballSocket.m_bodiesToNotify);
    // The factor is kept in an 8-bit float format, so the encoded bytes are compared instead of
    // the decoded number.
    EXPECT_EQ(zvUFloat8::encode(1.0f).m_value, ballSocket.m_velocityStabilizationFactor.m_value);
    EXPECT_FALSE(ballSocket.m_enableLinearImpulseLimit);
    // The maximum stands for no breach limit. Lowering it is what makes the joint ask for a
    // runtime.
    EXPECT_EQ(ZV_REAL_MAX, ballSocket.m_breachImpulse);
    EXPECT_EQ(0.0f, ballSocket.m_inertiaStabilizationFactor);

    const zvpSetupStabilizationAtom stabilization;
    EXPECT_FALSE(stabilization.m_enabled);
    EXPECT_EQ(ZV_REAL_MAX, stabilization.m_maxLinImpulse);
    EXPECT_EQ(ZV_REAL_MAX, stabilization.m_maxAngImpulse);
    EXPECT_EQ(0x5F7FFFF0u, std::bit_cast<zvUint32>(stabilization.m_maxAngle));
}

namespace
{
    /// A data kept outside atoms: it records the Jacobian build the bridge hands it.
    class BridgedData : public zvpConstraintData
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(BridgedData)
        BridgedData() { m_atoms.m_bridgeAtom.init(this); }
        int getType() const override { return CONSTRAINT_TYPE_POINTTOPATH; }
        // Fills in only the result count, so callers have to initialise the rest of the struct
        // themselves.
        void getConstraintInfo(ConstraintInfo& infoOut) const override { infoOut.m_numSolverResults = 8; }
        zvBool isValid() const override { return m_valid; }
        // Ignores the caller's wish and always asks for 68 bytes, so a forwarded answer is easy to
        // tell from a default one.
        void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override { setRuntimeInfo(true, 68, 8, infoOut); }
        // Keeps the addresses and never looks at the contents, which lets the test pass plain byte
        // buffers as queries.
        void buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out) override
        {
            m_in = &in;
            m_out = &out;
        }
        zvpBridgeAtoms m_atoms;
        bool m_valid = true;
        const zvpConstraintQueryIn* m_in = nullptr;
        zvpConstraintQueryOut* m_out = nullptr;
    };

    // The least a wrapper has to supply itself, a type and a clone; the other answers used here
    // come from the base class, which asks the child.
    class Wrapper : public zvpWrappedConstraintData
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(Wrapper)
        using zvpWrappedConstraintData::zvpWrappedConstraintData;
        int getType() const override { return CONSTRAINT_TYPE_BREAKABLE; }
        // The clone wraps the same child rather than a copy of it, and the constructor takes a
        // further reference.
        zvpWrappedConstraintData* clone() const override { return new Wrapper(m_constraintData); }
    };
} // namespace

TEST(zvpConstraintDataTest, BridgeAtomForwardsTheJacobianBuildToItsData)
{
    BridgedData* data = new BridgedData();
    const zvpBridgeConstraintAtom& bridge = data->m_atoms.m_bridgeAtom;
    EXPECT_EQ(zvpConstraintAtom::TYPE_BRIDGE, bridge.getType());
    EXPECT_EQ(data, bridge.m_constraintData);
    // The atom list starts with the bridge itself, so code that walks the atoms meets it first.
    EXPECT_EQ(data->m_atoms.getAtoms(), &bridge);

    alignas(16) char in[16];
    alignas(16) char out[16];
    const zvpConstraintQueryIn& queryIn = *reinterpret_cast<const zvpConstraintQueryIn*>(in);
    zvpConstraintQueryOut& queryOut = *reinterpret_cast<zvpConstraintQueryOut*>(out);
    // Calls through the atom's stored function and data pointer. The virtual build of the data
    // behind it has to receive the very same query objects, which the address comparisons check.
    bridge.m_buildJacobianFunc(bridge.m_constraintData, queryIn, queryOut);
    EXPECT_EQ(&queryIn, data->m_in);
    EXPECT_EQ(&queryOut, data->m_out);
    data->removeReference();
}

TEST(zvpConstraintDataTest, WrappedDataAnswersForItsChildAndHoldsAReference)
{
    BridgedData* child = new BridgedData();
    Wrapper* wrapper = new Wrapper(child);
    // One reference from the test and one from the wrapper.
    EXPECT_EQ(2, child->getReferenceCount());
    EXPECT_EQ(0u, wrapper->m_userData);
    EXPECT_EQ(child, wrapper->getWrappedConstraintData());
    EXPECT_EQ(zvpConstraintData::CONSTRAINT_TYPE_BREAKABLE, wrapper->getType());

    // Zeroed first, since the child writes only one of the fields.
    zvpConstraintData::ConstraintInfo info = {};
    wrapper->getConstraintInfo(info);
    EXPECT_EQ(8, info.m_numSolverResults);
    zvpConstraintData::RuntimeInfo runtime;
    wrapper->getRuntimeInfo(false, runtime);
    EXPECT_EQ(68, runtime.m_sizeOfRuntime);
    // Changed on the child after wrapping: the wrapper has to ask each time and not remember an
    // earlier answer.
    child->m_valid = false;
    EXPECT_FALSE(wrapper->isValid());
    char block[8];
    EXPECT_EQ(static_cast<void*>(block), static_cast<void*>(wrapper->getSolverResults(block)));

    zvpWrappedConstraintData* copy = wrapper->clone();
    // The clone shares the child, so the count goes from 2 to 3 and no second child appears.
    EXPECT_EQ(3, child->getReferenceCount());
    copy->removeReference();
    wrapper->removeReference();
    // Both wrappers have given back their reference, and the test's own is the last one.
    EXPECT_EQ(1, child->getReferenceCount());
    child->removeReference();

    // A wrapper without a child has to be constructed and destroyed without touching the null
    // pointer.
    Wrapper* empty = new Wrapper(nullptr);
    EXPECT_EQ(nullptr, empty->getWrappedConstraintData());
    empty->removeReference();
}

namespace
{
    // One motor position of one class. The ragdoll appears three times, because each of its motors
    // has its own setter and getter.
    struct MotorSlot
    {
        const char* m_name;
        zvpConstraintData* (*m_make)();
        void (*m_set)(zvpConstraintData*, zvpConstraintMotor*);
        zvpConstraintMotor* (*m_get)(zvpConstraintData*);
    };

    template <class DATA> void setMotorOf(zvpConstraintData* d, zvpConstraintMotor* m)
    {
        static_cast<DATA*>(d)->setMotor(m);
    }
    template <class DATA> zvpConstraintMotor* getMotorOf(zvpConstraintData* d)
    {
        return static_cast<DATA*>(d)->getMotor();
    }

    // The order matters: the ragdoll test further down addresses its twist, plane and cone slots
    // as entries 3, 4 and 5.
    const MotorSlot s_motorSlots[] = {
        {"limited hinge", &make<zvpLimitedHingeConstraintData>, &setMotorOf<zvpLimitedHingeConstraintData>,
         &getMotorOf<zvpLimitedHingeConstraintData>},
        {"prismatic", &make<zvpPrismaticConstraintData>, &setMotorOf<zvpPrismaticConstraintData>,
         &getMotorOf<zvpPrismaticConstraintData>},
        {"linear clearance", &make<zvpLinearClearanceConstraintData>, &setMotorOf<zvpLinearClearanceConstraintData>,
         &getMotorOf<zvpLinearClearanceConstraintData>},
        {"ragdoll twist", &make<zvpRagdollConstraintData>,
         [](zvpConstraintData* d, zvpConstraintMotor* m)
         { static_cast<zvpRagdollConstraintData*>(d)->setTwistMotor(m); },
         [](zvpConstraintData* d) { return static_cast<zvpRagdollConstraintData*>(d)->getTwistMotor(); }},
        {"ragdoll plane", &make<zvpRagdollConstraintData>,
         [](zvpConstraintData* d, zvpConstraintMotor* m)
         { static_cast<zvpRagdollConstraintData*>(d)->setPlaneMotor(m); },
         [](zvpConstraintData* d) { return static_cast<zvpRagdollConstraintData*>(d)->getPlaneMotor(); }},
        {"ragdoll cone", &make<zvpRagdollConstraintData>,
         [](zvpConstraintData* d, zvpConstraintMotor* m)
         { static_cast<zvpRagdollConstraintData*>(d)->setConeMotor(m); },
         [](zvpConstraintData* d) { return static_cast<zvpRagdollConstraintData*>(d)->getConeMotor(); }},
    };
} // namespace

TEST(zvpConstraintDataTest, MotorSettersHoldOneReferenceAndTheDataReleasesItsMotors)
{
    for (const MotorSlot& slot : s_motorSlots)
    {
        SCOPED_TRACE(slot.m_name);
        // The counter is static and shared by the rounds of the loop, so it has to be reset for
        // each slot.
        CountedMotor::s_destroyed = 0;
        CountedMotor* first = new CountedMotor();
        CountedMotor* second = new CountedMotor();
        zvpConstraintData* data = slot.m_make();
        EXPECT_EQ(nullptr, slot.m_get(data));

        slot.m_set(data, first);
        EXPECT_EQ(first, slot.m_get(data));
        // The test's reference plus the data's.
        EXPECT_EQ(2, first->getReferenceCount());
        // Replacing the motor has to release the old one and hold the new one: the counts become 1
        // and 2.
        slot.m_set(data, second);
        EXPECT_EQ(1, first->getReferenceCount());
        EXPECT_EQ(2, second->getReferenceCount());
        // The data no longer holds the first motor, so dropping the test's reference destroys it.
        first->removeReference();
        EXPECT_EQ(1, CountedMotor::s_destroyed);

        // Setting the same motor again keeps one reference.
        slot.m_set(data, second);
        // A setter that added a reference without releasing the earlier one would give 3 here.
        EXPECT_EQ(2, second->getReferenceCount());
        // From here on the data is the second motor's only owner, so the motor may not be
        // destroyed until the data goes.
        second->removeReference();
        EXPECT_EQ(1, CountedMotor::s_destroyed);
        data->removeReference();
        EXPECT_EQ(2, CountedMotor::s_destroyed);
    }

    // The ragdoll holds three motors and releases each.
    CountedMotor::s_destroyed = 0;
    zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData();
    for (int i = 0; i < 3; ++i)
    {
        CountedMotor* motor = new CountedMotor();
        // Index 3 + i steps through the three ragdoll slots, each with a motor of its own.
        s_motorSlots[3 + i].m_set(ragdoll, motor);
        // Leaves the ragdoll as the only owner, so the destruction counts below depend on its
        // references alone.
        motor->removeReference();
    }
    EXPECT_EQ(0, CountedMotor::s_destroyed);
    // Setting null empties one slot and destroys only that motor; the other two go with the
    // ragdoll, which brings the count to 3.
    ragdoll->setPlaneMotor(nullptr);
    EXPECT_EQ(1, CountedMotor::s_destroyed);
    ragdoll->removeReference();
    EXPECT_EQ(3, CountedMotor::s_destroyed);
}
