/*
 * Builds the reflection records of the dynamics classes and the steps that make their loaded
 * objects usable again. Member tables, versions and defaults are declared first as specialisations
 * of zvpRecordTables. The class list macro then expands once to define each row's record and hooks
 * according to its KIND, once to collect the record addresses and once to set the vtables. The
 * finish functions take a loaded object and a finishFlag, and put right what a file can't hold,
 * such as listeners, world pointers and derived sizes. The tables must stay above the first list
 * expansion, because a template can't be specialised after it has been used.
 */
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>

#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Physics/Constraint/Registration/zvpConstraintReflection.h>
#include <Rigidsim/Dynamics/Action/zvpActionClassRecords.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpGenericConstraintData.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpCharacterMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpFixedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpKeyframedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpSphereMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpThinBoxMotion.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Geometry/Internal/Types/zvcdShapeReflection.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpClassRecordMacros.h>
#include <Rigidsim/Collide/Shape/Reflection/zvpCollideClassRecords.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpConstraintCollisionFilter.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Malleable/zvpMalleableConstraintData.h>
#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableBody.h>
#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableShape.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpExtendedMeshShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpListShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpSimpleBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpStaticCompoundShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpCachingShapePhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Dynamics/World/Memory/Default/zvpDefaultWorldMemoryWatchDog.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintDataReflection.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpChainDataReflection.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstanceReflection.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityReflection.h>
#include <Rigidsim/Dynamics/Motion/zvpMotionReflection.h>
#include <Rigidsim/Dynamics/Registration/zvpRecordTables.h>
#include <Rigidsim/Dynamics/World/zvpWorldObjectReflection.h>

// The reflected names of nested records.
typedef zvpBreakableMultiMaterial::InverseMapping zvpBreakableMultiMaterialInverseMapping;
// Nested records need a flat alias because the macros paste the name into an identifier:
// NAME##Class works for zvpBreakableBodyController and gives zvpBreakableBodyControllerClass, but
// a name containing :: can't be pasted that way.
typedef zvpBreakableMultiMaterial::InverseMapping::Descriptor zvpBreakableMultiMaterialInverseMappingDescriptor;
typedef zvpSimpleShapePhantom::CollisionDetail zvpSimpleShapePhantomCollisionDetail;
typedef zvpPairCollisionFilter::PairMap zvpPairCollisionFilterMapPairFilterKeyOverrideType;
typedef zvpBreakableBody::Controller zvpBreakableBodyController;
typedef zvpSmallArraySerializeOverrideType zvpEntitySmallArraySerializeOverrideType;
typedef zvpSmallArraySerializeOverrideType zvpConstraintInstanceSmallArraySerializeOverrideType;
// Both small array aliases above are the same type, so this one check covers the entity and the
// constraint instance. It compares total size only; reordering fields of equal size would still
// pass.
static_assert(sizeof(zvpSmallArraySerializeOverrideType) == sizeof(zvSmallArray<void*>), "the stored small array");

// The alias loses the enclosing class, so the scoped spelling is kept here as a string. It has to
// be edited by hand if the nested type is renamed, since nothing ties the text to the type.
template <> struct zvpScopedNameOf<zvpBreakableMultiMaterialInverseMapping>
{
    static constexpr const char* s_name = "!zvpBreakableMultiMaterial::InverseMapping";
};
template <> struct zvpScopedNameOf<zvpBreakableBodyController>
{
    static constexpr const char* s_name = "!zvpBreakableBody::Controller";
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <> struct zvpRecordTables<zvpBreakableBodyController> : zvpNoRecordTables
{
    typedef zvpBreakableBodyController C;
    static constexpr zvClassMember s_members[] = {ZV_MEMBER(C, m_breakingImpulse, REAL, VOID)};
    // The block is built from s_members, so the member table has to be declared before it. A
    // controller's breaking impulse defaults to -1, not zero.
    static constexpr auto s_defaultBlock =
        zvReflect::defaults(s_members, ZV_DEFAULT_VALUE(C, m_breakingImpulse, -1.0f));
    // The type of the block depends on the members it was made from, so it is published as an
    // untyped pointer. The block must be static for its address to be a constant expression.
    static constexpr const void* s_defaults = &s_defaultBlock;
};

template <> struct zvpRecordTables<zvpBreakableBody> : zvpNoRecordTables
{
    typedef zvpBreakableBody C;
    static constexpr int s_version = 1;
    // The struct pointers name the record of the class they point to. Only the address of that
    // record is taken, so a declaration is enough here and the record itself can be defined
    // further down.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_controller, POINTER, STRUCT, &zvpBreakableBodyControllerClass),
        ZV_MEMBER(C, m_breakableShape, POINTER, STRUCT, &zvpBreakableShapeClass),
        ZV_MEMBER(C, m_bodyTypeAndFlags, UINT8, VOID),
        ZV_MEMBER(C, m_constraintStrength, REAL, VOID),
    };
    // Only the flags and the constraint strength are given a default, both zero. The two pointers
    // have no default entry.
    static constexpr auto s_defaultBlock = zvReflect::defaults(s_members, ZV_DEFAULT_ZERO(C, m_bodyTypeAndFlags),
                                                               ZV_DEFAULT_ZERO(C, m_constraintStrength));
    static constexpr const void* s_defaults = &s_defaultBlock;
};
#pragma GCC diagnostic pop

// The filters' interface faces carry tables of their own.
template <typename T>
requires std::is_base_of_v<zvpCollisionFilter, T>
struct zvpInterfaceTables<T>
{
    static constexpr bool s_present = true;
    // A filter inherits several polymorphic bases, and each such subobject can have its own vtable
    // pointer at its own address. The static_cast moves the pointer to that subobject, so passing
    // t unconverted would register the wrong place.
    static void add(T* t, zvFinishTableSlots& slots)
    {
        slots.add(t, sizeof(T), static_cast<zvpCollidableCollidableFilter*>(t));
        slots.add(t, sizeof(T), static_cast<zvpShapeCollectionFilter*>(t));
        slots.add(t, sizeof(T), static_cast<zvpRayShapeCollectionFilter*>(t));
        slots.add(t, sizeof(T), static_cast<zvpRayCollidableFilter*>(t));
        // The cast is compiled only for filters that also listen to constraints. A plain if would
        // not do, because the cast to an unrelated class would still be compiled and rejected for
        // the other filters.
        if constexpr (std::is_base_of_v<zvpConstraintListener, T>)
            slots.add(t, sizeof(T), static_cast<zvpConstraintListener*>(t));
    }
};

void zvpGenericConstraintDataScheme_finish(zvpGenericConstraintDataScheme& scheme, int finishFlag)
{
    scheme.finishLoadedObject(finishFlag);
}

// Recomputes the striding of the contact properties, then checks the point counts against the
// stored block size. With a zero flag the atom is left exactly as it is.
void zvpSimpleContactConstraintAtom_finish(zvpSimpleContactConstraintAtom& atom, int finishFlag)
{
    if (!finishFlag)
        return;
    // Each user data of either body adds one 4-byte word to five fixed ones. With 1 for body A and
    // 2 for body B the striding is (1 + 2 + 5) * 4 = 32 bytes. The stored value is replaced even
    // when the atom passes the check below, and the size check depends on this result.
    const int striding = (atom.m_numUserDatasForBodyA + atom.m_numUserDatasForBodyB + 5) * 4;
    atom.m_contactPointPropertiesStriding = zvUint8(striding);
    // The points and their properties are read from these counts every step: they must describe the block.
    const bool fits = atom.m_numContactPoints <= atom.m_numReservedContactPoints &&
                      atom.m_numReservedContactPoints <= atom.m_maxNumContactPoints &&
                      atom.m_sizeOfAllAtoms ==
                          zvpSimpleContactConstraintAtomUtil::computeSize(atom.m_numReservedContactPoints, striding);
    // For example, 3 points with 4 reserved and a maximum of 8 pass the count tests, and the size
    // must then equal computeSize(4, striding) exactly; a larger block fails too. 5 points with 4
    // reserved fail whatever the size is.
    if (fits)
        return;
    ZV_WARN(0x2C5E7A10, "A loaded contact atom's point counts do not match its size; its points are dropped.");
    // The counts and the size change together, so that the atom again satisfies the test above as
    // one with no points. The maximum, the user data counts and the new striding are kept.
    atom.m_numContactPoints = 0;
    atom.m_numReservedContactPoints = 0;
    atom.m_sizeOfAllAtoms = zvUint16(zvpSimpleContactConstraintAtomUtil::computeSize(0, striding));
}

namespace
{
    // The functions in this namespace share one shape, an object reference and the finish flag,
    // which suits the FIX column that the class list hands to the finish-hook macros.
    template <class T> void instanceFix(T& instance, int finishFlag)
    {
        instance.finishLoaded(finishFlag);
    }

    // A loaded action is in no world yet: the world and island words are not stored.
    void chainActionFix(zvpConstraintChainInstanceAction& action, int)
    {
        // The flag is ignored, so both pointers are cleared on every call, also when the flag is
        // zero.
        action.m_world = ZV_NULL;
        action.m_island = ZV_NULL;
    }

    template <class T> void dataFix(T& data, int finishFlag)
    {
        data.finishLoaded(finishFlag);
    }

    // Acts only on a nonzero flag. The gravity factor is set to 1 whatever it held before, and the
    // motion's own repair runs after that, so it sees the final factor.
    template <class T> void motionFix(T& motion, int finishFlag)
    {
        if (finishFlag)
        {
            motion.setGravityFactor(1.0f);
            motion.repairLoadedState();
        }
    }

    // Listeners and overlaps belong to the saving run: a loaded phantom starts without them.
    void phantomFix(zvpPhantom& phantom, int finishFlag)
    {
        // The phantom finishes itself before its lists are emptied. The emptying does not depend
        // on the flag, and the box and shape variants below rely on this function for the shared
        // part before they clear their own lists.
        phantom.finishLoadedObject(finishFlag);
        zvpEmptyUnstored(phantom.m_overlapListeners);
        zvpEmptyUnstored(phantom.m_phantomListeners);
    }

    void aabbPhantomFix(zvpAabbPhantom& phantom, int finishFlag)
    {
        phantomFix(phantom, finishFlag);
        zvpEmptyUnstored(phantom.m_overlappingCollidables);
    }

    // T must derive from zvpPhantom and have m_collisionDetails. The details describe overlaps of
    // the saving run, so they are dropped together with the listeners.
    template <class T> void shapePhantomFix(T& phantom, int finishFlag)
    {
        phantomFix(phantom, finishFlag);
        zvpEmptyUnstored(phantom.m_collisionDetails);
    }

    /// The disabled pairs name the saving run's entities: a loaded filter starts with none.
    template <class T> void pairFilterFix(T& filter, int)
    {
        zvpEmptyUnstored(filter.m_disabledPairs);
    }

    void simpleMaterialFix(zvpSimpleBreakableMaterial& material, int finishFlag)
    {
        // The type word is a constant of the class, so it is written again instead of being taken
        // from the file. Strength and properties stay as loaded.
        if (finishFlag)
            material.m_typeAndFlags = zvpSimpleBreakableMaterial::TYPE_AND_FLAGS;
    }

    /// The loaded bridge names the saved wrapper: it is pointed at this one.
    template <class T> void wrapperFix(T& data, int finishFlag)
    {
        if (finishFlag)
            data.m_atoms.m_bridgeAtom.init(&data);
    }
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <> struct zvpRecordTables<zvpMassChangerModifierConstraintAtom> : zvpNoRecordTables
{
    typedef zvpMassChangerModifierConstraintAtom C;
    static constexpr int s_version = 1;
    static constexpr zvClassMember s_members[] = {ZV_MEMBER(C, m_factorA, VECTOR4, VOID),
                                                  ZV_MEMBER(C, m_factorB, VECTOR4, VOID)};
};
template <> struct zvpRecordTables<zvpDefaultWorldMemoryWatchDog> : zvpNoRecordTables
{
    typedef zvpDefaultWorldMemoryWatchDog C;
    static constexpr int s_version = 1;
    static constexpr zvClassMember s_members[] = {ZV_MEMBER(C, m_freeHeapMemoryRequested, INT32, VOID)};
};
// Files keep only the connectedness: the chained bodies and the action belong to the running world.
template <> struct zvpRecordTables<zvpConstraintChainInstance> : zvpNoRecordTables
{
    typedef zvpConstraintChainInstance C;
    static constexpr int s_version = 1;
    // The two ignored members stay in the table, so reflection still describes them although they
    // are not stored. Dropping the ignore flag would make the running world's bodies and action
    // part of the file.
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_chainedEntities, ARRAY, POINTER, &zvpEntityClass, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_action, POINTER, STRUCT, &zvpConstraintChainInstanceActionClass, ZV_NULL,
                  zvClassMember::SERIALIZE_IGNORED),
        ZV_MEMBER(C, m_chainConnectedness, UINT32, VOID)};
};
template <> struct zvpRecordTables<zvpBreakableMaterial> : zvpNoRecordTables
{
    typedef zvpBreakableMaterial C;
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_strength, REAL, VOID), ZV_MEMBER(C, m_typeAndFlags, INT32, VOID),
        ZV_MEMBER(C, m_properties, POINTER, STRUCT, &zvRefCountedPropertiesClass)};
};
template <> struct zvpRecordTables<zvpBreakableShape> : zvpNoRecordTables
{
    typedef zvpBreakableShape C;
    static constexpr int s_version = 1;
    static constexpr zvClassMember s_members[] = {
        ZV_MEMBER(C, m_physicsShape, POINTER, STRUCT, &zvcdShapeClass),
        ZV_MEMBER(C, m_material, POINTER, STRUCT, &zvpBreakableMaterialClass)};
};
#pragma GCC diagnostic pop

// Versions and flags of records that declare no tables yet.
#define ZVP_RECORD_VERSION(CLASS, VERSION, FLAGS)                                                                      \
    template <> struct zvpRecordTables<CLASS> : zvpNoRecordTables                                                      \
    {                                                                                                                  \
        static constexpr int s_version = VERSION;                                                                      \
        static constexpr zvUint32 s_flags = FLAGS;                                                                     \
    };
// These rows set a version and flags but no member table. The collision detail is marked as not
// serializable, in line with shapePhantomFix, which empties the details of a loaded phantom.
ZVP_RECORD_VERSION(zvpModifierConstraintAtom, 1, 0)
ZVP_RECORD_VERSION(zvpMalleableConstraintData, 1, 0)
ZVP_RECORD_VERSION(zvpSimpleShapePhantomCollisionDetail, 0, zvClass::FLAGS_NOT_SERIALIZABLE)
#undef ZVP_RECORD_VERSION

// Every record of this unit, the stand-ins of the finish-hook forms included, is built from its declared tables.
#undef ZVP_DEFINE_CLASS_RECORD
#define ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT) ZVP_DEFINE_DECLARED_RECORD(CLASS, PARENT)
#define ZVP_DEFINE_DYNAMICS_LISTED(NAME, KIND, PARENT, FIX) ZVP_DEFINE_DYNAMICS_LISTED_##KIND(NAME, PARENT, FIX)
#define ZVP_DEFINE_DYNAMICS_LISTED_TYPE_INFO(NAME, PARENT, FIX) ZVP_DEFINE_FINISH_HOOKS(NAME, PARENT, FIX)
#define ZVP_DEFINE_DYNAMICS_LISTED_OWN_FINISH(NAME, PARENT, FIX) ZVP_DEFINE_OWN_FINISH_HOOKS(NAME, PARENT, FIX)
#define ZVP_DEFINE_DYNAMICS_LISTED_OUTSIDE_TYPE_INFO(NAME, PARENT, FIX)
// Plain records finish with their owners; their type infos only name and size them.
#define ZVP_DEFINE_DYNAMICS_LISTED_CONSTANT(NAME, PARENT, FIX)                                                         \
    ZVP_DEFINE_CLASS_RECORD(NAME, PARENT)                                                                              \
    ZV_TYPE_INFO_CONSTANT(NAME, NAME, ZV_NULL, zvCleanupInPlace<NAME>);
#define ZVP_DEFINE_DYNAMICS_LISTED_NONE(NAME, PARENT, FIX) ZVP_DEFINE_CLASS_RECORD(NAME, PARENT)
#define ZVP_DEFINE_DYNAMICS_LISTED_OUTSIDE_NONE(NAME, PARENT, FIX) ZVP_DEFINE_STATIC_CLASS_ACCESSOR(NAME)
ZVP_DYNAMICS_CLASS_RECORDS(ZVP_DEFINE_DYNAMICS_LISTED)
#undef ZVP_DEFINE_DYNAMICS_LISTED
#undef ZVP_DEFINE_DYNAMICS_LISTED_TYPE_INFO
#undef ZVP_DEFINE_DYNAMICS_LISTED_OWN_FINISH
#undef ZVP_DEFINE_DYNAMICS_LISTED_OUTSIDE_TYPE_INFO
#undef ZVP_DEFINE_DYNAMICS_LISTED_CONSTANT
#undef ZVP_DEFINE_DYNAMICS_LISTED_NONE
#undef ZVP_DEFINE_DYNAMICS_LISTED_OUTSIDE_NONE

#define ZVP_DEFINE_REFLECTED_CLASS(CLASS)                                                                              \
    const zvClass* CLASS::getReflectedClass() const                                                                    \
    {                                                                                                                  \
        return &CLASS##Class;                                                                                          \
    }
ZVP_DEFINE_REFLECTED_CLASS(zvpBreakableMaterial)
ZVP_DEFINE_REFLECTED_CLASS(zvpBreakableMultiMaterial)
ZVP_DEFINE_REFLECTED_CLASS(zvpSimpleBreakableMaterial)
ZVP_DEFINE_REFLECTED_CLASS(zvpStaticCompoundShapeBreakableMaterial)
ZVP_DEFINE_REFLECTED_CLASS(zvpListShapeBreakableMaterial)
ZVP_DEFINE_REFLECTED_CLASS(zvpExtendedMeshShapeBreakableMaterial)
#undef ZVP_DEFINE_REFLECTED_CLASS

// The construction record's record, finish and cleanup entries are its own.
const zvClass* zvpWorldCinfo_staticClass()
{
    return &zvpWorldCinfoClass;
}

const void* zvpWorldCinfo_getVtable()
{
    // The vtable is looked up on the first call and kept in a function static, whose
    // initialisation the language makes thread-safe. Later calls return the stored pointer.
    static const void* const s_vtable = zvpVtableOfFinishedBy<zvpWorldCinfo>(zvpWorldCinfo_finishCtor);
    return s_vtable;
}

// Unlike the CONSTANT rows, which pass a null finish entry and clean up in place, this type info
// is given the record's own finish and cleanup functions.
ZV_TYPE_INFO(zvpWorldCinfo, zvpWorldCinfo, zvpWorldCinfo_finishCtor, zvpWorldCinfo_cleanup);

namespace
{
#define ZVP_DYNAMICS_RECORD_OF(NAME, KIND, PARENT, FIX) &NAME##Class,
    // Takes the address of NAME##Class for every row whatever its KIND. A row of kind
    // OUTSIDE_TYPE_INFO expands to nothing in the defining pass, so its record must be defined in
    // another unit or the link fails. Each row ends with its own comma, and the null closes the
    // array.
    const zvClass* const s_linkOrder[] = {ZVP_DYNAMICS_CLASS_RECORDS(ZVP_DYNAMICS_RECORD_OF) ZV_NULL};
#undef ZVP_DYNAMICS_RECORD_OF
} // namespace

// The list is returned without a count, so callers must walk it until they meet the null entry.
// The array is static and must not be freed.
const zvClass* const* zvpDynamicsReflection_getClassList()
{
    return s_linkOrder;
}

void zvpDynamicsReflection_setVtables()
{
    // Uses the same list as the records and the link order, so a row added there reaches all three
    // without an edit here.
    ZVP_DYNAMICS_CLASS_RECORDS(ZVP_DYNAMICS_SET_VTABLE)
}

// The bodies are empty, so a call has no effect; the functions only provide three separate
// external symbols.
void zvpDynamicsFeatureStubA() {}
void zvpDynamicsFeatureStubB() {}
void zvpDynamicsFeatureStubC() {}
