#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/Constraint/Data/LimitedHinge/zvpLimitedHingeConstraintData.h>
#include <Physics/Constraint/Data/PointToPath/zvpLinearParametricCurve.h>
#include <Physics/Constraint/Data/PointToPath/zvpPointToPathConstraintData.h>
#include <Physics/Constraint/Data/Ragdoll/zvpRagdollConstraintData.h>
#include <Physics/Constraint/Data/WheelFriction/zvpWheelFrictionConstraintData.h>
#include <Physics/Constraint/Motor/zvpCallbackConstraintMotor.h>
#include <Physics/Constraint/Motor/zvpVelocityConstraintMotor.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpConstraintConstructionKit.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Support/zvTestSupport.h>

#include "../Constraint/zvpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    const zvTypeInfo* const s_typeInfos[] = {
#define ZVP_LIST_TYPE_INFO(CLASS, PARENT, FIX) &CLASS##TypeInfo,
        ZVP_CONSTRAINT_HOOKED_CLASSES(ZVP_LIST_TYPE_INFO) ZVP_DYNAMICS_HOOKED_CLASSES(ZVP_LIST_TYPE_INFO)
#undef ZVP_LIST_TYPE_INFO
    };

    /// Zero-filled, 16-byte aligned room for any hooked object.
    struct Scratch
    {
        Scratch() { std::memset(m_bytes, 0, sizeof(m_bytes)); }
        void* get() { return m_bytes; }
        const void* table() const
        {
            const void* t;
            std::memcpy(&t, m_bytes, sizeof(t));
            return t;
        }
        alignas(16) unsigned char m_bytes[4096];
    };

    /// The bytes of a live object as a loader leaves them, arrays owning nothing; finished with flag 1.
    template <class T> struct Loaded
    {
        explicit Loaded(const T& original) { std::memcpy(m_bytes, static_cast<const void*>(&original), sizeof(T)); }
        T& get() { return *reinterpret_cast<T*>(m_bytes); }
        template <class E> void disown(zvArray<E>& a) { a.setDataUserFree(a.begin(), a.getSize(), a.getSize()); }
        T& finish(const zvTypeInfo& info)
        {
            info.m_finishLoadedObjectFunction(m_bytes, 1);
            return get();
        }
        alignas(16) unsigned char m_bytes[sizeof(T)];
    };

    void expectSameAnswers(const zvpConstraintData& a, const zvpConstraintData& b)
    {
        zvpConstraintData::ConstraintInfo ia, ib;
        a.getConstraintInfo(ia);
        b.getConstraintInfo(ib);
        EXPECT_EQ(ia.m_sizeOfSchemas, ib.m_sizeOfSchemas);
        EXPECT_EQ(ia.m_numSolverResults, ib.m_numSolverResults);
        EXPECT_EQ(ia.m_numSolverElemTemps, ib.m_numSolverElemTemps);
        EXPECT_EQ(ia.m_sizeOfAllAtoms, ib.m_sizeOfAllAtoms);
        EXPECT_EQ(ib.m_atoms, b.getType() >= 0 ? ib.m_atoms : nullptr);
        for (bool wanted : {true, false})
        {
            zvpConstraintData::RuntimeInfo ra, rb;
            a.getRuntimeInfo(wanted, ra);
            b.getRuntimeInfo(wanted, rb);
            EXPECT_EQ(ra.m_sizeOfRuntime, rb.m_sizeOfRuntime);
            EXPECT_EQ(ra.m_numSolverResults, rb.m_numSolverResults);
        }
        EXPECT_EQ(a.isValid(), b.isValid());
        EXPECT_EQ(a.getType(), b.getType());
    }
} // namespace

// Every hooked class: a null address does nothing, the getter answers the table a finished object carries.
TEST(zvpDynamicsReflection, EntriesOfEveryHookedClass)
{
    // As the start-up registration does in a program that registers its module.
    zvpConstraintReflection_setVtables();
    zvpDynamicsReflection_setVtables();
    for (const zvTypeInfo* info : s_typeInfos)
    {
        SCOPED_TRACE(info->getTypeName());
        ASSERT_LE(info->getSize(), 4096);
        info->m_finishLoadedObjectFunction(ZV_NULL, 1);
        Scratch s;
        info->m_finishLoadedObjectFunction(s.get(), 0);
        ASSERT_NE(s.table(), nullptr);
        EXPECT_EQ(s.table(), info->m_vtable);
    }
}

TEST(zvpDynamicsReflection, CleanupDestroysWithoutFreeing)
{
    zvpVelocityConstraintMotor* motor = new zvpVelocityConstraintMotor;
    alignas(16) unsigned char bytes[sizeof(zvpGenericConstraintData)];
    zvpGenericConstraintData* data = ::new (static_cast<void*>(bytes)) zvpGenericConstraintData;
    zvpConstraintConstructionKit kit;
    kit.begin(data);
    kit.setAngularMotor(0, motor);
    kit.end();
    EXPECT_EQ(motor->getReferenceCount(), 2);
    zvpGenericConstraintDataTypeInfo.m_cleanupLoadedObjectFunction(bytes);
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();
}

TEST(zvpDynamicsReflection, ChainAndGenericDataRoundTrip)
{
    zvpVelocityConstraintMotor* motor = new zvpVelocityConstraintMotor;
    zvpBallSocketChainData* ball = new zvpBallSocketChainData;
    zvpStiffSpringChainData* spring = new zvpStiffSpringChainData;
    zvpPoweredChainData* powered = new zvpPoweredChainData;
    for (int i = 0; i < 3; i++)
    {
        ball->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
        spring->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f), 0.1f);
        powered->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f),
                                   zvQuaternionf::getIdentity(), motor, motor, motor);
    }
    zvpGenericConstraintData* generic = new zvpGenericConstraintData;
    zvpConstraintConstructionKit kit;
    kit.begin(generic);
    kit.setPivotA(zvVector4f(0.0f, 0.0f, 0.0f));
    kit.setPivotB(zvVector4f(0.0f, 0.0f, 0.0f));
    kit.constrainAllLinearDof();
    kit.setAngularBasisABodySpace();
    kit.setAngularBasisBBodySpace();
    kit.setAngularMotor(0, motor);
    kit.end();

    auto check = [](auto* original, const zvTypeInfo& info, auto disownArrays)
    {
        typedef std::remove_pointer_t<decltype(original)> T;
        Loaded<T> copy(*original);
        disownArrays(copy);
        std::memset(static_cast<void*>(&copy.get().m_atoms), 0, sizeof(copy.get().m_atoms));
        T& loaded = copy.finish(info);
        expectSameAnswers(*original, loaded);
        EXPECT_EQ(loaded.m_atoms.m_bridgeAtom.m_constraintData, &loaded);
        EXPECT_EQ(loaded.m_atoms.m_bridgeAtom.m_buildJacobianFunc, original->m_atoms.m_bridgeAtom.m_buildJacobianFunc);
    };
    check(ball, zvpBallSocketChainDataTypeInfo, [](auto& c) { c.disown(c.get().m_infos); });
    check(spring, zvpStiffSpringChainDataTypeInfo, [](auto& c) { c.disown(c.get().m_infos); });
    check(powered, zvpPoweredChainDataTypeInfo, [](auto& c) { c.disown(c.get().m_infos); });
    check(generic, zvpGenericConstraintDataTypeInfo,
          [](auto& c)
          {
              c.disown(c.get().m_scheme.m_commands);
              c.disown(c.get().m_scheme.m_data);
              c.disown(c.get().m_scheme.m_motors);
          });
    for (zvpConstraintData* d : std::vector<zvpConstraintData*>{ball, spring, powered, generic})
        d->removeReference();
    motor->removeReference();
}

TEST(zvpDynamicsReflection, InstancesMotionsAndContactAtomsAreReset)
{
    {
        zvTest::ConstraintScene scene;
        zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), new zvTest::FakeConstraintData);
        Loaded<zvpConstraintInstance> copy(*c);
        std::memset(static_cast<void*>(&copy.get().m_listeners), 0x5A, sizeof(copy.get().m_listeners));
        copy.get().m_uid = 7;
        zvpConstraintInstance& loaded = copy.finish(zvpConstraintInstanceTypeInfo);
        EXPECT_EQ(loaded.m_uid, 0xFFFFFFF0u);
        EXPECT_EQ(loaded.m_listeners.getSize(), 0);
        EXPECT_EQ(loaded.m_name.cString(), c->m_name.cString());
    }
    {
        zvpBoxMotion motion(zvVector4f(0.0f, 0.0f, 0.0f), zvQuaternionf::getIdentity());
        motion.setGravityFactor(0.5f);
        Loaded<zvpBoxMotion> copy(motion);
        EXPECT_EQ(copy.finish(zvpBoxMotionTypeInfo).getGravityFactor(), 1.0f);
    }

    struct Case
    {
        int m_userDatasA, m_userDatasB, m_points, m_capacity, m_max, m_sizeDelta;
        bool m_kept;
    };
    const Case cases[] = {
        {2, 1, 2, 4, 8, 0, true},   {2, 1, 5, 4, 8, 0, false}, {2, 1, 2, 9, 8, 0, false},
        {2, 1, 2, 4, 8, 16, false}, {0, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        zvpSimpleContactConstraintAtom atom;
        atom.m_numUserDatasForBodyA = zvUint8(c.m_userDatasA);
        atom.m_numUserDatasForBodyB = zvUint8(c.m_userDatasB);
        atom.m_contactPointPropertiesStriding = 0;
        atom.m_numContactPoints = zvUint16(c.m_points);
        atom.m_numReservedContactPoints = zvUint16(c.m_capacity);
        atom.m_maxNumContactPoints = zvUint16(c.m_max);
        const int striding = (c.m_userDatasA + c.m_userDatasB + 5) * 4;
        atom.m_sizeOfAllAtoms = zvUint16((((striding + 32) * c.m_capacity + 63) & ~15) + c.m_sizeDelta);
        zvTest::MessageCapture messages;
        zvpSimpleContactConstraintAtom_finish(atom, 1);
        EXPECT_EQ(atom.m_contactPointPropertiesStriding, striding);
        EXPECT_EQ(messages.hasId(0x2C5E7A10), !c.m_kept) << c.m_points;
        EXPECT_EQ(atom.m_numContactPoints, c.m_kept ? c.m_points : 0);
        EXPECT_LE(atom.m_numContactPoints, atom.m_numReservedContactPoints);
    }
}

TEST(zvpDynamicsReflection, JointDataFinishSteps)
{
    const zvTypeInfo& hingeInfo = zvpLimitedHingeConstraintDataTypeInfo;
    {
        // A temporary finished with flag 0 (the getter's) keeps the offsets unset; a loaded joint gets its own.
        Scratch s;
        hingeInfo.m_finishLoadedObjectFunction(s.get(), 0);
        const zvpAngMotorConstraintAtom& temp =
            reinterpret_cast<zvpLimitedHingeConstraintData*>(s.get())->m_atoms.m_angMotor;
        EXPECT_EQ(temp.m_initializedOffset, -1);
        EXPECT_EQ(temp.m_previousTargetAngleOffset, -1);
        EXPECT_EQ(temp.m_correspondingAngLimitSolverResultOffset, -1);
        zvpLimitedHingeConstraintData* hinge = new zvpLimitedHingeConstraintData;
        Loaded<zvpLimitedHingeConstraintData> copy(*hinge);
        copy.get().m_atoms.m_angMotor.m_initializedOffset = 4000;
        const zvpAngMotorConstraintAtom& m = copy.finish(hingeInfo).m_atoms.m_angMotor;
        EXPECT_EQ(m.m_initializedOffset, 80);
        EXPECT_EQ(m.m_previousTargetAngleOffset, 84);
        EXPECT_EQ(m.m_correspondingAngLimitSolverResultOffset, 32);
        hinge->removeReference();
    }
    for (bool stabilized : {true, false})
    {
        zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData;
        ragdoll->setConeLimitStabilization(stabilized);
        Loaded<zvpRagdollConstraintData> copy(*ragdoll);
        EXPECT_EQ(copy.finish(zvpRagdollConstraintDataTypeInfo).getConeLimitStabilization(), stabilized);
        ragdoll->removeReference();
        Scratch s;
        zvpRagdollConstraintDataTypeInfo.m_finishLoadedObjectFunction(s.get(), 0);
        const zvpRagdollConstraintData* temp = reinterpret_cast<zvpRagdollConstraintData*>(s.get());
        EXPECT_FALSE(temp->getConeLimitStabilization());
        EXPECT_EQ(temp->m_atoms.m_ragdollMotors.m_initializedOffset, -1);
    }
    {
        zvpWheelFrictionConstraintData* wheel = new zvpWheelFrictionConstraintData;
        Loaded<zvpWheelFrictionConstraintData> copy(*wheel);
        copy.get().m_atoms.m_friction.m_frictionImpulse[1] = 3.0f;
        copy.get().m_atoms.m_friction.m_slipImpulse[0] = 2.0f;
        const zvpWheelFrictionConstraintAtom& f =
            copy.finish(zvpWheelFrictionConstraintDataTypeInfo).m_atoms.m_friction;
        for (int i = 0; i < 2; i++)
        {
            EXPECT_EQ(f.m_frictionImpulse[i], 0.0f);
            EXPECT_EQ(f.m_slipImpulse[i], 0.0f);
        }
        wheel->removeReference();
    }
    {
        zvpPointToPathConstraintData* path = new zvpPointToPathConstraintData;
        Loaded<zvpPointToPathConstraintData> copy(*path);
        std::memset(static_cast<void*>(&copy.get().m_atoms), 0, sizeof(copy.get().m_atoms));
        EXPECT_EQ(copy.finish(zvpPointToPathConstraintDataTypeInfo).m_atoms.m_bridgeAtom.m_constraintData, &copy.get());
        path->removeReference();
    }
    {
        // A loaded callback motor has no function: the solver would jump to the saving run's address.
        zvpCallbackConstraintMotor* motor = new zvpCallbackConstraintMotor(
            zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0,
            [](const zvpCallbackConstraintMotor&, const zvpConstraintMotorInput*, zvpConstraintMotorOutput*) {});
        Loaded<zvpCallbackConstraintMotor> copy(*motor);
        EXPECT_EQ(copy.finish(zvpCallbackConstraintMotorTypeInfo).m_callbackFunc, nullptr);
        motor->removeReference();
    }
}

// A loaded curve's distances follow its points, whatever length the file gave them.
TEST(zvpDynamicsReflection, CurveDistancesAreRecomputed)
{
    zvpLinearParametricCurve* curve = new zvpLinearParametricCurve;
    curve->addPoint(zvVector4f(0.0f, 0.0f, 0.0f));
    curve->addPoint(zvVector4f(3.0f, 0.0f, 0.0f));
    curve->addPoint(zvVector4f(3.0f, 4.0f, 0.0f));
    Loaded<zvpLinearParametricCurve> copy(*curve);
    copy.disown(copy.get().m_points);
    zvReal stale[1] = {9.0f};
    copy.get().m_distance.setDataUserFree(stale, 1, 1);
    zvpLinearParametricCurve& loaded = copy.finish(zvpLinearParametricCurveTypeInfo);
    ASSERT_EQ(loaded.m_distance.getSize(), 3);
    EXPECT_EQ(loaded.m_distance[1], 3.0f);
    EXPECT_EQ(loaded.m_distance[2], 7.0f);
    loaded.m_distance.clearAndDeallocate();
    curve->removeReference();
}

TEST(zvpDynamicsReflection, SchemeAllocationChecksItsSize)
{
    alignas(16) unsigned char bytes[sizeof(zvpGenericConstraintDataScheme)];
    zvTest::MessageCapture messages;
    zvpGenericConstraintDataScheme::operator new(sizeof(zvpGenericConstraintDataScheme) - 16, bytes);
    EXPECT_TRUE(messages.hasId(0x77BB90A1));
    messages.clear();
    zvpGenericConstraintDataScheme::operator new(sizeof(zvpGenericConstraintDataScheme), bytes);
    EXPECT_TRUE(messages.lines().empty());
}
