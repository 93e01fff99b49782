/*
 * Checks the finish and cleanup functions held by the type infos of the constraint and dynamics
 * libraries, and the class records beside them. Most tests copy the bytes of a live object into a
 * Loaded buffer, spoil the fields that must be rebuilt, run the finish function on the buffer and
 * compare the outcome with the original or with fixed start values. The buffer borrows the
 * original's pointers and runs no destructor, so the original has to outlive it and releases the
 * references. Tests that compare against a type info's table entry set the libraries' tables
 * first.
 */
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
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Data/BallAndSocket/zvpBallAndSocketConstraintData.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpConstraintCollisionFilter.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Malleable/zvpMalleableConstraintData.h>
#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableShape.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpExtendedMeshShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpSimpleBreakableMaterial.h>
#include <Rigidsim/Dynamics/Entity/zvpMaterial.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Support/zvClassRecordChecks.h>
#include <Support/zvTestSupport.h>

#include "../Constraint/zvpConstraintTestSupport.h"
#include "../World/zvpQueryTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>
#include <vector>

namespace
{
    // The list is made by pasting each entry's kind onto a macro name: TYPE_INFO yields the
    // address of NAME##TypeInfo and a comma, while CONSTANT and NONE expand to nothing. Entries of
    // the dynamics list carry their own kinds, which are first mapped through
    // ZVP_DYNAMICS_LIST_KIND_ to one of these.
    const zvTypeInfo* const s_typeInfos[] = {
#define ZVP_LIST_LISTED_TYPE_INFO(NAME, KIND) ZVP_LIST_LISTED_TYPE_INFO_##KIND(NAME)
#define ZVP_LIST_LISTED_TYPE_INFO_TYPE_INFO(NAME) &NAME##TypeInfo,
#define ZVP_LIST_LISTED_TYPE_INFO_CONSTANT(NAME)
#define ZVP_LIST_LISTED_TYPE_INFO_NONE(NAME)
#define ZVP_LIST_DYNAMICS_TYPE_INFO(NAME, KIND, PARENT, FIX)                                                          \
    ZVP_DYNAMICS_APPLY_LISTED(ZVP_LIST_LISTED_TYPE_INFO, NAME, ZVP_DYNAMICS_LIST_KIND_##KIND)
        ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_LIST_LISTED_TYPE_INFO) ZVP_DYNAMICS_CLASS_RECORDS(ZVP_LIST_DYNAMICS_TYPE_INFO)
#undef ZVP_LIST_DYNAMICS_TYPE_INFO
    };

    /// Every record of the two libraries' lists.
    const zvClass* const s_records[] = {
#define ZVP_LIST_LISTED_RECORD(NAME, KIND) &NAME##Class,
#define ZVP_LIST_DYNAMICS_RECORD(NAME, KIND, PARENT, FIX) &NAME##Class,
        ZVP_CONSTRAINT_CLASS_RECORDS(ZVP_LIST_LISTED_RECORD) ZVP_DYNAMICS_CLASS_RECORDS(ZVP_LIST_DYNAMICS_RECORD)
#undef ZVP_LIST_LISTED_RECORD
#undef ZVP_LIST_DYNAMICS_RECORD
    };

    /// The table word of the sub-object at p.
    const void* tableAt(const void* p)
    {
        const void* t;
        // Copying the word avoids reading the object through an unrelated pointer type. It relies
        // on the table pointer being the first word of the sub-object.
        std::memcpy(&t, p, sizeof(t));
        return t;
    }

    /// Zero-filled, 16-byte aligned room for any hooked object.
    struct Scratch
    {
        // Starting from zeros means that a nonzero field seen after a finish call was written by
        // that call.
        Scratch() { std::memset(m_bytes, 0, sizeof(m_bytes)); }
        void* get() { return m_bytes; }
        const void* table() const
        {
            const void* t;
            std::memcpy(&t, m_bytes, sizeof(t));
            return t;
        }
        // Tests cast this room to a class without comparing sizes, so a class used with it must
        // fit in 4096 bytes.
        alignas(16) unsigned char m_bytes[4096];
    };

    /// The bytes of a live object as a loader leaves them, arrays owning nothing; finished with flag 1.
    template <class T> struct Loaded
    {
        // A raw byte copy runs no constructor and adds no references. Pointers inside still lead
        // to the original's data, and pointers to the original itself stay wrong until finish
        // replaces them.
        explicit Loaded(const T& original) { std::memcpy(m_bytes, static_cast<const void*>(&original), sizeof(T)); }
        T& get() { return *reinterpret_cast<T*>(m_bytes); }
        // Keeps the elements where they are but marks the storage as not owned. An array of three
        // entries becomes size 3 and capacity 3 over the original's memory, which the copy must
        // not free.
        template <class E> void disown(zvArray<E>& a) { a.setDataUserFree(a.begin(), a.getSize(), a.getSize()); }
        T& finish(const zvTypeInfo& info)
        {
            // Flag 1 asks for the full treatment of a loaded object; flag 0, used elsewhere in
            // these tests, is for a temporary that only needs its table.
            info.m_finishLoadedObjectFunction(m_bytes, 1);
            return get();
        }
        alignas(16) unsigned char m_bytes[sizeof(T)];
    };

    void expectSameAnswers(const zvpConstraintData& a, const zvpConstraintData& b)
    {
        // Compares what two data objects report, not their bytes. Sizes and counts must agree, but
        // the atom addresses of the two are not compared with each other, because each object
        // holds its own atoms.
        zvpConstraintData::ConstraintInfo ia, ib;
        a.getConstraintInfo(ia);
        b.getConstraintInfo(ib);
        EXPECT_EQ(ia.m_sizeOfSchemas, ib.m_sizeOfSchemas);
        EXPECT_EQ(ia.m_numSolverResults, ib.m_numSolverResults);
        EXPECT_EQ(ia.m_numSolverElemTemps, ib.m_numSolverElemTemps);
        EXPECT_EQ(ia.m_sizeOfAllAtoms, ib.m_sizeOfAllAtoms);
        EXPECT_EQ(ib.m_atoms, b.getType() >= 0 ? ib.m_atoms : nullptr);
        // Both values of the request flag are tried, since the runtime size a data reports may
        // depend on it.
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
    // The tables must be set before the loop, which compares each finished block with the m_vtable
    // entry of its type info.
    zvpDynamicsReflection_setVtables();
    for (const zvTypeInfo* info : s_typeInfos)
    {
        SCOPED_TRACE(info->getTypeName());
        info->m_finishLoadedObjectFunction(ZV_NULL, 1);
        // The block has exactly the size the type info states, and its zeros make sure that the
        // table word found afterwards came from the finish call.
        zvTest::ZeroedBlock block(info->getSize());
        info->m_finishLoadedObjectFunction(block.get(), 0);
        // Without this check two null pointers would compare equal below and an unset table would
        // go unnoticed.
        ASSERT_NE(tableAt(block.get()), nullptr);
        EXPECT_EQ(tableAt(block.get()), info->m_vtable);
    }
}

// The records are sound, and the ones named beside other classes keep their names, parents and sizes.
TEST(zvpDynamicsReflection, ClassRecords)
{
    // The last check of this test reads m_vtable of a dynamics type info, so that library's tables
    // have to be set.
    zvpDynamicsReflection_setVtables();
    for (const zvClass* record : s_records)
        zvTest::expectSoundClassRecord(*record);
    struct Row
    {
        const zvClass* m_record;
        const char* m_name;
        const zvClass* m_parent;
        int m_size;
    };
    typedef zvpBreakableMultiMaterial::InverseMapping InverseMapping;
    // A null parent marks a record without a base record. Nested types have their names joined, so
    // zvpSimpleShapePhantom::CollisionDetail is recorded as zvpSimpleShapePhantomCollisionDetail.
    // Sizes come from sizeof where the type is named here and are literal numbers for the others.
    const Row rows[] = {
        {&zvpAabbPhantomClass, "zvpAabbPhantom", &zvpPhantomClass, int(sizeof(zvpAabbPhantom))},
        {&zvpSimpleShapePhantomClass, "zvpSimpleShapePhantom", &zvpShapePhantomClass,
         int(sizeof(zvpSimpleShapePhantom))},
        {&zvpSimpleShapePhantomCollisionDetailClass, "zvpSimpleShapePhantomCollisionDetail", ZV_NULL,
         int(sizeof(zvpSimpleShapePhantom::CollisionDetail))},
        {&zvpShapePhantomClass, "zvpShapePhantom", &zvpPhantomClass, int(sizeof(zvpShapePhantom))},
        {&zvpPhantomClass, "zvpPhantom", &zvpWorldObjectClass, int(sizeof(zvpPhantom))},
        {&zvpConstraintCollisionFilterClass, "zvpConstraintCollisionFilter", &zvpPairCollisionFilterClass,
         int(sizeof(zvpConstraintCollisionFilter))},
        {&zvpPairCollisionFilterMapPairFilterKeyOverrideTypeClass, "zvpPairCollisionFilterMapPairFilterKeyOverrideType",
         ZV_NULL, 16},
        {&zvpBreakableMultiMaterialInverseMappingClass, "zvpBreakableMultiMaterialInverseMapping",
         &zvReferencedObjectClass, int(sizeof(InverseMapping))},
        {&zvpEntitySmallArraySerializeOverrideTypeClass, "zvpEntitySmallArraySerializeOverrideType", ZV_NULL, 16},
        {&zvpBreakableMultiMaterialInverseMappingDescriptorClass, "zvpBreakableMultiMaterialInverseMappingDescriptor",
         ZV_NULL, 4},
        {&zvpExtendedMeshShapeBreakableMaterialClass, "zvpExtendedMeshShapeBreakableMaterial",
         &zvpBreakableMultiMaterialClass, int(sizeof(zvpExtendedMeshShapeBreakableMaterial))},
        {&zvpRigidBodyClass, "zvpRigidBody", &zvpEntityClass, int(sizeof(zvpRigidBody))},
        {&zvpSoftContactModifierConstraintAtomClass, "zvpSoftContactModifierConstraintAtom",
         &zvpModifierConstraintAtomClass, int(sizeof(zvpSoftContactModifierConstraintAtom))},
        {&zvpWorldCinfoClass, "zvpWorldCinfo", &zvReferencedObjectClass, int(sizeof(zvpWorldCinfo))},
        {&zvpActionClass, "zvpAction", &zvReferencedObjectClass, int(sizeof(zvpAction))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        EXPECT_STREQ(row.m_record->getName(), row.m_name);
        EXPECT_EQ(row.m_record->getParent(), row.m_parent);
        EXPECT_EQ(row.m_record->getObjectSize(), row.m_size);
    }
    // Unlike the record names above, the type infos keep the scope: the raw name has "::" between
    // the outer and the nested class, after a leading "!".
    EXPECT_STREQ(zvpBreakableBodyControllerTypeInfo.getScopedNameRaw(), "!zvpBreakableBody::Controller");
    EXPECT_STREQ(zvpBreakableMultiMaterialInverseMappingTypeInfo.getScopedNameRaw(),
                 "!zvpBreakableMultiMaterial::InverseMapping");
    EXPECT_STREQ(zvpBreakableShapeTypeInfo.getScopedNameRaw(), "!zvpBreakableShape");
    EXPECT_EQ(zvpWorldCinfo_staticClass(), &zvpWorldCinfoClass);
    EXPECT_EQ(zvpWorldCinfoTypeInfo.m_vtable, zvpWorldCinfo_getVtable());
}

TEST(zvpDynamicsReflection, CleanupDestroysWithoutFreeing)
{
    zvpVelocityConstraintMotor* motor = new zvpVelocityConstraintMotor;
    // The object lives on the stack, so a cleanup that also freed its memory would hand a stack
    // address to the heap. Only the destructor may run.
    alignas(16) unsigned char bytes[sizeof(zvpGenericConstraintData)];
    zvpGenericConstraintData* data = ::new (static_cast<void*>(bytes)) zvpGenericConstraintData;
    zvpConstraintConstructionKit kit;
    kit.begin(data);
    kit.setAngularMotor(0, motor);
    kit.end();
    // One reference is from creating the motor and the second is held by the data the kit filled.
    EXPECT_EQ(motor->getReferenceCount(), 2);
    zvpGenericConstraintDataTypeInfo.m_cleanupLoadedObjectFunction(bytes);
    // Falling back to 1 shows that the destructor really ran and gave up the data's reference;
    // only the test's own is left.
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();

    // A breakable shape lets go of its material and its shape.
    zvpBoxShape* box = new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f);
    zvpSimpleBreakableMaterial* material = new zvpSimpleBreakableMaterial(1.0f);
    // Stack storage again, for the same reason as above. Neither this object nor the first is
    // destroyed by the test itself, since the cleanup call does that.
    alignas(16) unsigned char pair[sizeof(zvpBreakableShape)];
    ::new (static_cast<void*>(pair)) zvpBreakableShape(box, material);
    EXPECT_EQ(material->getReferenceCount(), 2);
    zvpBreakableShapeTypeInfo.m_cleanupLoadedObjectFunction(pair);
    EXPECT_EQ(material->getReferenceCount(), 1);
    // Only the creating reference may remain. A higher count would mean the shape kept its hold, a
    // lower one that it was released twice.
    EXPECT_EQ(box->getReferenceCount(), 1);
    material->removeReference();
    box->removeReference();
}

TEST(zvpDynamicsReflection, ChainAndGenericDataRoundTrip)
{
    zvpVelocityConstraintMotor* motor = new zvpVelocityConstraintMotor;
    zvpBallSocketChainData* ball = new zvpBallSocketChainData;
    zvpStiffSpringChainData* spring = new zvpStiffSpringChainData;
    zvpPoweredChainData* powered = new zvpPoweredChainData;
    // Three links give each chain a filled array, so the sizes compared later depend on the copied
    // entries and not on an empty chain.
    for (int i = 0; i < 3; i++)
    {
        ball->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f));
        spring->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f), 0.1f);
        powered->addConstraintInfo(zvVector4f(0.5f, 0.0f, 0.0f), zvVector4f(-0.5f, 0.0f, 0.0f),
                                   zvQuaternionf::getIdentity(), motor, motor, motor);
    }
    zvpGenericConstraintData* generic = new zvpGenericConstraintData;
    zvpConstraintConstructionKit kit;
    // The kit writes into the data between begin and end, so the data is complete, and fit for
    // copying, only after end.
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
        // The arrays are marked as borrowed before finish runs, so that nothing done to the copy
        // can free the memory the original still uses.
        disownArrays(copy);
        // The byte copy brought a usable bridge atom along. Wiping it shows that finish builds the
        // atom anew and does not merely keep the old one.
        std::memset(static_cast<void*>(&copy.get().m_atoms), 0, sizeof(copy.get().m_atoms));
        T& loaded = copy.finish(info);
        expectSameAnswers(*original, loaded);
        // The bridge atom must lead to the copy. The pointer in the original's atom names the
        // original, which would be wrong for a loaded object.
        EXPECT_EQ(loaded.m_atoms.m_bridgeAtom.m_constraintData, &loaded);
        EXPECT_EQ(loaded.m_atoms.m_bridgeAtom.m_buildJacobianFunc, original->m_atoms.m_bridgeAtom.m_buildJacobianFunc);
    };
    // Each caller names the arrays of its own class: the chains have only m_infos here, while the
    // generic data keeps three arrays inside its scheme.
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
    // The test's own motor reference goes last, after the data objects that were given the motor
    // have been released.
    motor->removeReference();
}

TEST(zvpDynamicsReflection, InstancesMotionsAndContactAtomsAreReset)
{
    {
        zvTest::ConstraintScene scene;
        zvpConstraintInstance* c = scene.constraint(scene.body(1), scene.body(2), new zvTest::FakeConstraintData);
        Loaded<zvpConstraintInstance> copy(*c);
        // The filler bytes give the listener array a nonsense pointer and size, so a size of 0
        // afterwards can only come from a reset.
        std::memset(static_cast<void*>(&copy.get().m_listeners), 0x5A, sizeof(copy.get().m_listeners));
        copy.get().m_uid = 7;
        zvpConstraintInstance& loaded = copy.finish(zvpConstraintInstanceTypeInfo);
        // The 7 written above stands for a number from the saving run; finish replaces it with
        // this fixed value.
        EXPECT_EQ(loaded.m_uid, 0xFFFFFFF0u);
        EXPECT_EQ(loaded.m_listeners.getSize(), 0);
        // Both sides are character pointers, so this compares addresses: finish must leave the
        // loaded name pointer as it was.
        EXPECT_EQ(loaded.m_name.cString(), c->m_name.cString());
    }
    {
        zvpBoxMotion motion(zvVector4f(0.0f, 0.0f, 0.0f), zvQuaternionf::getIdentity());
        // A value other than 1 is needed here, because finish is expected to put the factor back
        // to 1 and would otherwise change nothing visible.
        motion.setGravityFactor(0.5f);
        Loaded<zvpBoxMotion> copy(motion);
        EXPECT_EQ(copy.finish(zvpBoxMotionTypeInfo).getGravityFactor(), 1.0f);
    }

    struct Case
    {
        int m_userDatasA, m_userDatasB, m_points, m_capacity, m_max, m_sizeDelta;
        bool m_kept;
    };
    // The first row is consistent and keeps its points. The next three each break one rule: 5
    // points in room for 4, room for 9 with a maximum of 8, and a total size 16 too large. The
    // last row, all zeros, is a valid empty atom.
    const Case cases[] = {
        {2, 1, 2, 4, 8, 0, true},   {2, 1, 5, 4, 8, 0, false}, {2, 1, 2, 9, 8, 0, false},
        {2, 1, 2, 4, 8, 16, false}, {0, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        zvpSimpleContactConstraintAtom atom;
        atom.m_numUserDatasForBodyA = zvUint8(c.m_userDatasA);
        atom.m_numUserDatasForBodyB = zvUint8(c.m_userDatasB);
        // Cleared so that the value checked below must have been worked out by finish from the two
        // user data counts.
        atom.m_contactPointPropertiesStriding = 0;
        atom.m_numContactPoints = zvUint16(c.m_points);
        atom.m_numReservedContactPoints = zvUint16(c.m_capacity);
        atom.m_maxNumContactPoints = zvUint16(c.m_max);
        // With 2 and 1 user datas this is (2 + 1 + 5) * 4 = 32 bytes per point; with none it is
        // 20.
        const int striding = (c.m_userDatasA + c.m_userDatasB + 5) * 4;
        // For the first row (32 + 32) * 4 + 63 = 319, and clearing the low four bits gives 304.
        // The empty atom gives 63, rounded down to 48. The row with a delta of 16 claims 320 where
        // 304 is right.
        atom.m_sizeOfAllAtoms = zvUint16((((striding + 32) * c.m_capacity + 63) & ~15) + c.m_sizeDelta);
        zvTest::MessageCapture messages;
        zvpSimpleContactConstraintAtom_finish(atom, 1);
        EXPECT_EQ(atom.m_contactPointPropertiesStriding, striding);
        // The message has to appear exactly when the atom is rejected, so a kept atom must also
        // stay silent.
        EXPECT_EQ(messages.hasId(0x2C5E7A10), !c.m_kept) << c.m_points;
        // A rejected atom loses all its points instead of being cut to fit: 5 points with room for
        // 4 become 0, not 4.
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
        // The room was filled with zeros, so the -1 in these three fields was written by finish,
        // even with flag 0.
        EXPECT_EQ(temp.m_initializedOffset, -1);
        EXPECT_EQ(temp.m_previousTargetAngleOffset, -1);
        EXPECT_EQ(temp.m_correspondingAngLimitSolverResultOffset, -1);
        zvpLimitedHingeConstraintData* hinge = new zvpLimitedHingeConstraintData;
        Loaded<zvpLimitedHingeConstraintData> copy(*hinge);
        // A wrong offset is planted so that the test fails if finish trusts the loaded value.
        copy.get().m_atoms.m_angMotor.m_initializedOffset = 4000;
        const zvpAngMotorConstraintAtom& m = copy.finish(hingeInfo).m_atoms.m_angMotor;
        // Finish derives the offsets from the layout of the joint's own results: the previous
        // target angle follows the initialized flag by 4, and 4000 is gone.
        EXPECT_EQ(m.m_initializedOffset, 80);
        EXPECT_EQ(m.m_previousTargetAngleOffset, 84);
        EXPECT_EQ(m.m_correspondingAngLimitSolverResultOffset, 32);
        hinge->removeReference();
    }
    // Both settings are tried because the choice must survive loading; a finish that forced one
    // setting would fail in one of the two rounds.
    for (bool stabilized : {true, false})
    {
        zvpRagdollConstraintData* ragdoll = new zvpRagdollConstraintData;
        ragdoll->setConeLimitStabilization(stabilized);
        Loaded<zvpRagdollConstraintData> copy(*ragdoll);
        EXPECT_EQ(copy.finish(zvpRagdollConstraintDataTypeInfo).getConeLimitStabilization(), stabilized);
        ragdoll->removeReference();
        // The temporary starts from zeros, where stabilization is off, and finish with flag 0 must
        // not turn it on.
        Scratch s;
        zvpRagdollConstraintDataTypeInfo.m_finishLoadedObjectFunction(s.get(), 0);
        const zvpRagdollConstraintData* temp = reinterpret_cast<zvpRagdollConstraintData*>(s.get());
        EXPECT_FALSE(temp->getConeLimitStabilization());
        EXPECT_EQ(temp->m_atoms.m_ragdollMotors.m_initializedOffset, -1);
    }
    {
        zvpWheelFrictionConstraintData* wheel = new zvpWheelFrictionConstraintData;
        Loaded<zvpWheelFrictionConstraintData> copy(*wheel);
        // One entry of each impulse array is made nonzero. The loop then checks both entries of
        // both arrays, so clearing only the first of each would fail.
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
        // As with the chains, the atoms are wiped so that the pointer back to the data must be set
        // again by finish.
        std::memset(static_cast<void*>(&copy.get().m_atoms), 0, sizeof(copy.get().m_atoms));
        EXPECT_EQ(copy.finish(zvpPointToPathConstraintDataTypeInfo).m_atoms.m_bridgeAtom.m_constraintData, &copy.get());
        path->removeReference();
    }
    {
        // A loaded callback motor has no function: the solver would jump to the saving run's address.
        zvpCallbackConstraintMotor* motor = new zvpCallbackConstraintMotor(
            zvpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_0,
            [](const zvpCallbackConstraintMotor&, const zvpConstraintMotorInput*, zvpConstraintMotorOutput*) {});
        // The original motor holds a real function address, so the null found after finish shows
        // that the address was dropped.
        Loaded<zvpCallbackConstraintMotor> copy(*motor);
        EXPECT_EQ(copy.finish(zvpCallbackConstraintMotorTypeInfo).m_callbackFunc, nullptr);
        motor->removeReference();
    }
}

// A loaded curve's distances follow its points, whatever length the file gave them.
TEST(zvpDynamicsReflection, CurveDistancesAreRecomputed)
{
    // The points lie 3 apart along x and then 4 along y, so the running distances are 0, 3 and 3 +
    // 4 = 7.
    zvpLinearParametricCurve* curve = new zvpLinearParametricCurve;
    curve->addPoint(zvVector4f(0.0f, 0.0f, 0.0f));
    curve->addPoint(zvVector4f(3.0f, 0.0f, 0.0f));
    curve->addPoint(zvVector4f(3.0f, 4.0f, 0.0f));
    Loaded<zvpLinearParametricCurve> copy(*curve);
    copy.disown(copy.get().m_points);
    zvReal stale[1] = {9.0f};
    // The array gets one wrong entry for three points. It lies on the stack and is marked as not
    // owned, so finish can replace it with larger storage without freeing it.
    copy.get().m_distance.setDataUserFree(stale, 1, 1);
    zvpLinearParametricCurve& loaded = copy.finish(zvpLinearParametricCurveTypeInfo);
    // The size is asserted first because the next two lines index the array.
    ASSERT_EQ(loaded.m_distance.getSize(), 3);
    EXPECT_EQ(loaded.m_distance[1], 3.0f);
    EXPECT_EQ(loaded.m_distance[2], 7.0f);
    // Loaded runs no destructor, so the storage that finish allocated for the distances has to be
    // given back by hand.
    loaded.m_distance.clearAndDeallocate();
    curve->removeReference();
}

TEST(zvpDynamicsReflection, PlacementAllocationChecksTheSize)
{
    // The argument is a null pointer used only to deduce T and is not dereferenced. That way one
    // body serves classes that cannot all be built simply.
    auto check = [](auto* type)
    {
        typedef std::remove_pointer_t<decltype(type)> T;
        SCOPED_TRACE(typeid(T).name());
        zvTest::ZeroedBlock block(sizeof(T));
        zvTest::MessageCapture messages;
        // A size 4 bytes short of the class must be reported. The returned pointer is ignored,
        // since only the message matters.
        T::operator new(sizeof(T) - 4, block.get());
        EXPECT_TRUE(messages.hasId(0x77BB90A1));
        // Drops the expected report, so that the exact size below can be required to pass without
        // any message.
        messages.clear();
        EXPECT_EQ(T::operator new(sizeof(T), block.get()), block.get());
        EXPECT_TRUE(messages.lines().empty());
    };
    check(static_cast<zvpGenericConstraintDataScheme*>(ZV_NULL));
    check(static_cast<zvpModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpSoftContactModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpMassChangerModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpViscousSurfaceModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpMovingSurfaceModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpIgnoreModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpCenterOfMassChangerModifierConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpSimpleContactConstraintAtom*>(ZV_NULL));
    check(static_cast<zvpMaterial*>(ZV_NULL));
    check(static_cast<zvpEntitySpuCollisionCallback*>(ZV_NULL));

    // The sized release reports a size that is not the class's and gives the block back as it was allocated.
    auto release = [](auto* type)
    {
        typedef std::remove_pointer_t<decltype(type)> T;
        SCOPED_TRACE(typeid(T).name());
        zvTest::MessageCapture messages;
        void* p = T::operator new(sizeof(T));
        T::operator delete(p, sizeof(T));
        EXPECT_TRUE(messages.lines().empty());
        // The larger block is allocated and released with the same size, so the two calls agree
        // and only the comparison with the class size is off.
        p = T::operator new(sizeof(T) + 16);
        messages.clear();
        T::operator delete(p, sizeof(T) + 16);
        EXPECT_TRUE(messages.hasId(0x6C787B7F));
        // A null pointer must get through the release even with a size that fits no block.
        T::operator delete(ZV_NULL, 1);
    };
    release(static_cast<zvpGenericConstraintDataScheme*>(ZV_NULL));
    release(static_cast<zvpEntityExtendedListeners*>(ZV_NULL));
}

// A loaded phantom keeps its box or shape transform and starts without listeners, overlaps or details.
TEST(zvpDynamicsReflection, PhantomsStartWithoutRuntimeArrays)
{
    const zvAabb box(zvVector4f(-1, -2, -3), zvVector4f(1, 2, 3));
    zvpAabbPhantom* aabb = new zvpAabbPhantom(box);
    {
        Loaded<zvpAabbPhantom> copy(*aabb);
        // The three arrays hold different element types, but an array object has the same size for
        // each pointer type, so one sizeof serves them all.
        for (void* a :
             {static_cast<void*>(&copy.get().m_overlapListeners), static_cast<void*>(&copy.get().m_phantomListeners),
              static_cast<void*>(&copy.get().m_overlappingCollidables)})
            std::memset(a, 0x5A, sizeof(zvArray<void*>));
        zvpAabbPhantom& loaded = copy.finish(zvpAabbPhantomTypeInfo);
        EXPECT_EQ(tableAt(&loaded), tableAt(aabb));
        EXPECT_EQ(loaded.m_overlapListeners.getSize(), 0);
        EXPECT_EQ(loaded.m_phantomListeners.getSize(), 0);
        EXPECT_EQ(loaded.m_overlappingCollidables.getSize(), 0);
        EXPECT_TRUE(loaded.m_aabb.m_max.allExactlyEqual<3>(box.m_max));
        // The collidable inside the phantom refers back to its owner. The copied bytes still named
        // the original, so finish has to set this link again.
        EXPECT_EQ(loaded.getCollidable()->getOwner(), &loaded);
    }
    aabb->removeReference();

    zvpBoxShape* shape = new zvpBoxShape(zvVector4f(1, 1, 1), 0.0f);
    zvTransformf at;
    at.setIdentity();
    at.setTranslation(zvVector4f(4, 5, 6));
    // The translation (4, 5, 6) differs from the identity, so a finish that reset the transform
    // would be noticed below.
    zvpSimpleShapePhantom* simple = new zvpSimpleShapePhantom(shape, at);
    {
        Loaded<zvpSimpleShapePhantom> copy(*simple);
        // Nonsense bytes again, so that an empty detail list must be the work of finish and not of
        // the fresh original.
        std::memset(static_cast<void*>(&copy.get().m_collisionDetails), 0x5A, sizeof(copy.get().m_collisionDetails));
        zvpSimpleShapePhantom& loaded = copy.finish(zvpSimpleShapePhantomTypeInfo);
        EXPECT_EQ(loaded.m_collisionDetails.getSize(), 0);
        EXPECT_TRUE(loaded.getTransform().getTranslation().allExactlyEqual<3>(zvVector4f(4, 5, 6)));
    }
    simple->removeReference();
    shape->removeReference();
}

// Every interface face of a loaded filter answers through its own table; the disabled pairs start empty.
TEST(zvpDynamicsReflection, FiltersKeepEveryTableAndDropTheirPairs)
{
    zvTest::QueryWorld scene;
    zvpEntity* a = scene.body(zvVector4f(0, 0, 0));
    zvpEntity* b = scene.body(zvVector4f(3, 0, 0));
    zvpNullCollisionFilter* child = new zvpNullCollisionFilter;
    auto check = [&](auto* filter, const zvTypeInfo& info)
    {
        typedef std::remove_pointer_t<decltype(filter)> T;
        SCOPED_TRACE(info.getTypeName());
        // The pair is disabled on the original before copying, so the copied map has an entry that
        // finish must drop.
        filter->disableCollisionsBetween(a, b);
        Loaded<T> copy(*filter);
        // A filter inherits several interfaces, each with its own table word at its own offset.
        // The casts shift the pointer to each of these sub-objects.
        std::vector<const void*> faces = {static_cast<const zvpCollidableCollidableFilter*>(filter),
                                          static_cast<const zvpShapeCollectionFilter*>(filter),
                                          static_cast<const zvpRayShapeCollectionFilter*>(filter),
                                          static_cast<const zvpRayCollidableFilter*>(filter)};
        // Only a filter that is also a constraint listener has this further face; for the plain
        // pair filter the branch is not compiled.
        if constexpr (std::is_base_of_v<zvpConstraintListener, T>)
            faces.push_back(static_cast<const zvpConstraintListener*>(filter));
        // A loader leaves whatever the file held in the table words.
        for (const void* face : faces)
            std::memset(copy.m_bytes +
                            (static_cast<const unsigned char*>(face) - reinterpret_cast<const unsigned char*>(filter)),
                        0, sizeof(void*));
        T& loaded = copy.finish(info);
        for (const void* face : faces)
        {
            // The distance from the start of the original is the same in the copy, so it finds the
            // matching table word there.
            const std::ptrdiff_t at =
                static_cast<const unsigned char*>(face) - reinterpret_cast<const unsigned char*>(filter);
            EXPECT_EQ(tableAt(copy.m_bytes + at), tableAt(face)) << at;
        }
        EXPECT_EQ(loaded.m_disabledPairs.getSize(), 0);
        // A null element pointer with a hash mask of -1 is the map's empty state. The map's memory
        // belongs to the original, so the copy must let go of it without freeing it.
        EXPECT_EQ(loaded.m_disabledPairs.m_elem, nullptr);
        EXPECT_EQ(loaded.m_disabledPairs.m_hashMod, -1);
        // Unlike the pairs, the child filter is kept: the copied pointer must come through finish
        // unchanged.
        EXPECT_EQ(loaded.m_childFilter, child);
        // The same two bodies were disabled on the original, so a true answer here shows the
        // dropped pairs in effect.
        EXPECT_TRUE(loaded.isCollisionEnabled(a, b));
    };
    zvpPairCollisionFilter* pair = new zvpPairCollisionFilter(child);
    check(pair, zvpPairCollisionFilterTypeInfo);
    zvpConstraintCollisionFilter* constraint = new zvpConstraintCollisionFilter(child);
    check(constraint, zvpConstraintCollisionFilterTypeInfo);
    pair->removeReference();
    constraint->removeReference();
    child->removeReference();
}

TEST(zvpDynamicsReflection, MaterialsAndWrappersAreFinished)
{
    zvpSimpleBreakableMaterial* material = new zvpSimpleBreakableMaterial(2.0f);
    {
        Loaded<zvpSimpleBreakableMaterial> copy(*material);
        // The field is cleared so that the 0x11 below must be set by finish and is not just the
        // copied value.
        copy.get().m_typeAndFlags = 0;
        zvpSimpleBreakableMaterial& loaded = copy.finish(zvpSimpleBreakableMaterialTypeInfo);
        EXPECT_EQ(loaded.m_typeAndFlags, 0x11);
        // The material answers with itself even for a null shape and an arbitrary key, and it must
        // be the copy, not the original.
        EXPECT_EQ(loaded.getShapeKeyMaterial(ZV_NULL, 5), &loaded);
        EXPECT_EQ(loaded.getReflectedClass(), &zvpSimpleBreakableMaterialClass);
    }
    material->removeReference();

    // One child serves both wrappers, which is why it is released after them.
    zvpBallAndSocketConstraintData* child = new zvpBallAndSocketConstraintData;
    zvpMalleableConstraintData* malleable = new zvpMalleableConstraintData(child);
    zvpBreakableConstraintData* breakable = new zvpBreakableConstraintData(child);
    auto check = [](auto* original, const zvTypeInfo& info)
    {
        typedef std::remove_pointer_t<decltype(original)> T;
        Loaded<T> copy(*original);
        // The bridge atom of a wrapper is wiped too, while the pointer to the child stays, since
        // the answers compared below are drawn from the wrapped data.
        std::memset(static_cast<void*>(&copy.get().m_atoms), 0, sizeof(copy.get().m_atoms));
        T& loaded = copy.finish(info);
        EXPECT_EQ(loaded.m_atoms.m_bridgeAtom.m_constraintData, &loaded);
        expectSameAnswers(*original, loaded);
    };
    check(malleable, zvpMalleableConstraintDataTypeInfo);
    check(breakable, zvpBreakableConstraintDataTypeInfo);
    malleable->removeReference();
    breakable->removeReference();
    child->removeReference();
}
