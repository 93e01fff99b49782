// Memory-tracker layouts of the dynamics library, in link order: the powered
// chain in "zvpDynamicszvpPoweredChainData", the world, its objects and their
// helpers in "zvpDynamics", the simulations, contact managers and jobs in
// "zvpDynamicsClient". Plain types are TYPE_BASIC; classes list their
// pointer-bearing members where the tracker has to follow them. Sizes,
// alignments and offsets come from the compiler.

#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Contact/zvpSimpleContactConstraintAtom.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Action/zvpArrayAction.h>
#include <Rigidsim/Dynamics/Action/zvpBinaryAction.h>
#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactEvents.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpConstraintCollisionFilter.h>
#include <Rigidsim/Dynamics/Collide/Filter/Pair/zvpPairCollisionFilter.h>
#include <Rigidsim/Dynamics/Collide/Util/zvpCollisionCallbackUtil.h>
#include <Rigidsim/Dynamics/Collide/Util/zvpEndOfStepCallbackUtil.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Collide/zvpReportContactMgr.h>
#include <Rigidsim/Dynamics/Collide/zvpResponseModifier.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleCollisionResponse.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Breakable/zvpBreakableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpConstraintChainInstance.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpPoweredChainData.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpConstraintConstructionKit.h>
#include <Rigidsim/Dynamics/Constraint/Generic/zvpGenericConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Malleable/zvpMalleableConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverResources.h>
#include <Rigidsim/Dynamics/Constraint/Setup/zvpConstraintSolverSetup.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintCallbackUtil.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpConstraintDataCloningUtil.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintEvents.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableBody.h>
#include <Rigidsim/Dynamics/Destruction/BreakableBody/zvpBreakableShape.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpBreakableMultiMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpExtendedMeshShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpListShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpSimpleBreakableMaterial.h>
#include <Rigidsim/Dynamics/Destruction/BreakableMaterial/zvpStaticCompoundShapeBreakableMaterial.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/Entity/zvpMaterial.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpBoxMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpCharacterMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpFixedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpKeyframedRigidMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpSphereMotion.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpThinBoxMotion.h>
#include <Rigidsim/Dynamics/Motion/zvpMotion.h>
#include <Rigidsim/Dynamics/Phantom/zvpAabbPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpCachingShapePhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantomOverlapListener.h>
#include <Rigidsim/Dynamics/Phantom/zvpShapePhantom.h>
#include <Rigidsim/Dynamics/Phantom/zvpSimpleShapePhantom.h>
#include <Rigidsim/Dynamics/World/BroadPhaseBorder/zvpBroadPhaseBorder.h>
#include <Rigidsim/Dynamics/World/CommandQueue/zvpPhysicsCommandQueue.h>
#include <Rigidsim/Dynamics/World/Extension/zvpWorldExtension.h>
#include <Rigidsim/Dynamics/World/Listener/zvpContactImpulseLimitBreachedListener.h>
#include <Rigidsim/Dynamics/World/Maintenance/Default/zvpDefaultWorldMaintenanceMgr.h>
#include <Rigidsim/Dynamics/World/Maintenance/zvpWorldMaintenanceMgr.h>
#include <Rigidsim/Dynamics/World/Memory/Default/zvpDefaultWorldMemoryWatchDog.h>
#include <Rigidsim/Dynamics/World/Memory/zvWorldMemoryAvailableWatchDog.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpContinuousSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/Continuous/zvpPhantomBroadPhaseListener.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpDeferredConstraintOwner.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/Cpu/zvpMtSimulationServices.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpBuildJacobianTask.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpDynamicsJob.h>
#include <Rigidsim/Dynamics/World/Simulation/Multithreaded/zvpMultiThreadedSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulation.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpStepResult.h>
#include <Rigidsim/Dynamics/World/Util/zvpMtThreadStructure.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldAgentUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>
#include <Rigidsim/Dynamics/World/zvpWorldObject.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpContactPointProperties.h>

#include <cstddef>
#include <type_traits>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    // The row type of s_rows, one element for each type that is registered. A row holds the type's
    // name text, its scope, optionally a member table, the parent's name or ZV_NULL, and the
    // base-object flag. The parent is given as text and not as a pointer to another row, so rows
    // need no particular order among themselves: zvpBallSocketChainData stands before its parent
    // zvpConstraintChainData, and zvpEntity before zvpWorldObject. The compiler does not check
    // that text, so renaming a class means changing its own row and each row that names it as
    // parent.
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    // The element type of the member tables. ZV_TRACKED builds an entry from the class, the member
    // and the member's type; the two entries written by hand in s_entityMembers give offset, size,
    // type text and member name themselves. Those two cast offset and size to zvUint16, so a
    // member described that way has to start, and to be sized, within 16 bits. A type such as
    // zvArray<zvpPhantom*, zvContainerHeapAllocator> has a comma outside parentheses, which the
    // preprocessor treats as an argument separator, so ZV_TRACKED must go on accepting a type that
    // arrives in several pieces.
    typedef zvMemoryTracker::Member Member;

    // Scope text of the first two rows only, zvpPoweredChainData and its nested ConstraintInfo.
    // The ball-socket and stiff-spring chains, and their common parent zvpConstraintChainData, are
    // filed under s_scope instead, so a chain class does not belong here merely because it is a
    // chain. The three scope texts are arrays with static storage, which gives them addresses that
    // are constant expressions; s_rows is constexpr and could not refer to them otherwise.
    const char s_chainScope[] = "zvpDynamicszvpPoweredChainData";
    // Scope text of the long middle run of rows, from zvpAction to zvpWorldObject::BroadPhaseType.
    // Nested types carry the same scope as the class around them, and their outer class appears
    // only in the name text: zvpWorld::CachedAabbUpdate is registered with this scope and the full
    // name "zvpWorld::CachedAabbUpdate".
    const char s_scope[] = "zvpDynamics";
    // Scope text of the closing run of rows, from zvpReportContactMgr to the broad-phase listeners
    // nested in zvpMultiThreadedSimulation. A class and its parent may have different scopes:
    // zvpContinuousSimulation is registered here while its parent zvpSimulation is under s_scope,
    // and zvpDeferredConstraintOwner likewise has its parent zvpConstraintOwner there. The parent
    // text holds the bare class name without a scope, so moving a class from one scope to the
    // other leaves the rows of its derived classes unchanged.
    const char s_clientScope[] = "zvpDynamicsClient";

    /// Objects with a virtual table are base objects to the tracker.
    template <typename T> constexpr bool isBase = std::is_base_of_v<zvBaseObject, T>;

    // Member table of the zvpEntity row. zvpRigidBody names zvpEntity as its parent and passes no
    // table, so these members are described once, here. Members held by value, such as m_motion
    // and m_spuCollisionCallback, have types with rows of their own in s_rows; the callback's type
    // text is spelled exactly like its row name, "zvpEntity::SpuCollisionCallback", and both must
    // change together. The first entry is presented as "void*" although its size is taken from
    // zvUlong, the word that stores address and flag. END_OF_MEMBERS closes the table, so new
    // entries go above it.
    constexpr Member s_entityMembers[] = {
        // The word holds the limit utility's address with a flag in its low bit.
        {zvUint16(offsetof(zvpEntity, m_limitContactImpulseUtilAndFlag)), zvUint16(sizeof(zvUlong)), "void*",
         "m_limitContactImpulseUtilAndFlag", 0},
        ZV_TRACKED(zvpEntity, m_breakableBody, zvpBreakableBody*),
        ZV_TRACKED(zvpEntity, m_constraintsMaster, zvSmallArray<zvConstraintInternal>),
        ZV_TRACKED(zvpEntity, m_constraintsSlave, zvArray<zvpConstraintInstance*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpEntity, m_constraintRuntime, zvArray<zvUint8, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpEntity, m_simulationIsland, zvpSimulationIsland*),
        // The callback struct is declared at namespace scope under its flattened name.
        {zvUint16(offsetof(zvpEntity, m_spuCollisionCallback)), zvUint16(sizeof(zvpEntitySpuCollisionCallback)),
         "zvpEntity::SpuCollisionCallback", "m_spuCollisionCallback", 0},
        ZV_TRACKED(zvpEntity, m_motion, zvpMaxSizeMotion),
        ZV_TRACKED(zvpEntity, m_contactListeners, zvSmallArray<zvpContactListener*>),
        ZV_TRACKED(zvpEntity, m_actions, zvSmallArray<zvpAction*>),
        // The tracker's type text keeps the declaration's spacing.
        // clang-format off
        ZV_TRACKED(zvpEntity, m_localFrame, zvLocalFrame *),
        // clang-format on
        ZV_TRACKED(zvpEntity, m_extendedListeners, zvpEntity::ExtendedListeners*),
        zvReflect::END_OF_MEMBERS};

    // Member table of the zvpConstraintInstance row. zvpConstraintChainInstance names that class
    // as its parent and brings no table, and zvpSimpleConstraintContactMgr holds a whole
    // zvpConstraintInstance by value in m_constraint, so a change here also concerns the
    // description of both. m_entities is a single entry for an array of two pointers, written with
    // the type zvpEntity* [2], so one entry covers both bodies. m_name is listed although it is
    // not declared as a raw pointer, because zvStringPtr is a string holder. The order of the
    // entries puts m_owner first and END_OF_MEMBERS last.
    constexpr Member s_constraintMembers[] = {
        ZV_TRACKED(zvpConstraintInstance, m_owner, zvpConstraintOwner*),
        ZV_TRACKED(zvpConstraintInstance, m_data, zvpConstraintData*),
        ZV_TRACKED(zvpConstraintInstance, m_constraintModifiers, zvpModifierConstraintAtom*),
        ZV_TRACKED(zvpConstraintInstance, m_entities, zvpEntity* [2]),
        ZV_TRACKED(zvpConstraintInstance, m_listeners, zvSmallArray<zvpConstraintListener*>),
        ZV_TRACKED(zvpConstraintInstance, m_name, zvStringPtr),
        ZV_TRACKED(zvpConstraintInstance, m_internal, zvConstraintInternal*),
        zvReflect::END_OF_MEMBERS};

    // Embedded objects are members with layouts of their own.
    constexpr Member s_contactMgrMembers[] = {
        ZV_TRACKED(zvpSimpleConstraintContactMgr, m_contactConstraintData, zvpSimpleContactConstraintData),
        ZV_TRACKED(zvpSimpleConstraintContactMgr, m_constraint, zvpConstraintInstance), zvReflect::END_OF_MEMBERS};

    // The world's pointer-bearing members, in their order.
    constexpr Member s_worldMembers[] = {
        ZV_TRACKED(zvpWorld, m_simulation, zvpSimulation*),
        ZV_TRACKED(zvpWorld, m_fixedIsland, zvpSimulationIsland*),
        ZV_TRACKED(zvpWorld, m_fixedRigidBody, zvpRigidBody*),
        ZV_TRACKED(zvpWorld, m_activeSimulationIslands, zvArray<zvpSimulationIsland*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_inactiveSimulationIslands, zvArray<zvpSimulationIsland*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_dirtySimulationIslands, zvArray<zvpSimulationIsland*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_maintenanceMgr, zvpWorldMaintenanceMgr*),
        ZV_TRACKED(zvpWorld, m_memoryWatchDog, zvWorldMemoryAvailableWatchDog*),
        ZV_TRACKED(zvpWorld, m_broadPhase, zvpBroadPhase*),
        ZV_TRACKED(zvpWorld, m_broadPhaseDispatcher, zvpTypedBroadPhaseDispatcher*),
        ZV_TRACKED(zvpWorld, m_phantomBroadPhaseListener, zvpPhantomBroadPhaseListener*),
        ZV_TRACKED(zvpWorld, m_entityEntityBroadPhaseListener, zvpEntityEntityBroadPhaseListener*),
        ZV_TRACKED(zvpWorld, m_broadPhaseBorderListener, zvpBroadPhaseBorderListener*),
        ZV_TRACKED(zvpWorld, m_multithreadedSimulationJobData, zvpMtThreadStructure*),
        ZV_TRACKED(zvpWorld, m_collisionInput, zvpProcessCollisionInput*),
        ZV_TRACKED(zvpWorld, m_collisionFilter, zvpCollisionFilter*),
        ZV_TRACKED(zvpWorld, m_collisionDispatcher, zvpCollisionDispatcher*),
        ZV_TRACKED(zvpWorld, m_convexListFilter, zvpConvexListFilter*),
        ZV_TRACKED(zvpWorld, m_pendingOperations, zvpWorldOperationQueue*),
        ZV_TRACKED(zvpWorld, m_pendingOperationQueues, zvpDebugInfoOnPendingOperationQueues*),
        ZV_TRACKED(zvpWorld, m_modifyConstraintCriticalSection, zvCriticalSection*),
        ZV_TRACKED(zvpWorld, m_islandDirtyListCriticalSection, zvCriticalSection*),
        ZV_TRACKED(zvpWorld, m_propertyMasterLock, zvCriticalSection*),
        ZV_TRACKED(zvpWorld, m_phantoms, zvArray<zvpPhantom*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_actionListeners, zvArray<zvpActionListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_entityListeners, zvArray<zvpEntityListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_phantomListeners, zvArray<zvpPhantomListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_constraintListeners, zvArray<zvpConstraintListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_worldDeletionListeners, zvArray<zvpWorldDeletionListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_islandActivationListeners,
                   zvArray<zvpIslandActivationListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_worldPostSimulationListeners,
                   zvArray<zvpWorldPostSimulationListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_worldPostIntegrateListeners,
                   zvArray<zvpWorldPostIntegrateListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_worldPostCollideListeners,
                   zvArray<zvpWorldPostCollideListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_islandPostIntegrateListeners,
                   zvArray<zvpIslandPostIntegrateListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_islandPostCollideListeners,
                   zvArray<zvpIslandPostCollideListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_contactListeners, zvArray<zvpContactListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_contactImpulseLimitBreachedListeners,
                   zvArray<zvpContactImpulseLimitBreachedListener*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_worldExtensions, zvArray<zvpWorldExtension*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvpWorld, m_violatedConstraintArray, zvpViolatedConstraintArray*),
        ZV_TRACKED(zvpWorld, m_broadPhaseBorder, zvpBroadPhaseBorder*),
        ZV_TRACKED(zvpWorld, m_destructionWorld, void*),
        ZV_TRACKED(zvpWorld, m_npWorld, void*),
        zvReflect::END_OF_MEMBERS};

    // One row per registered type, built at compile time. classLayout is for classes and takes a
    // member table only for zvpSimpleConstraintContactMgr, zvpConstraintInstance, zvpEntity and
    // zvpWorld; basicLayoutRow takes just name and scope and serves enums and plain types. In a
    // classLayout row the template argument, the name text and the isBase argument must speak of
    // the same type, as a copied row with one of them left behind still compiles. isBase needs the
    // complete class definition, so each header above has to stay included.
    // zvWorldOperation::UserCallback passes a literal false in place of isBase.
    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvpPoweredChainData>("zvpPoweredChainData", s_chainScope, "zvpConstraintChainData",
                                                    isBase<zvpPoweredChainData>),
        zvReflect::classLayout<zvpPoweredChainData::ConstraintInfo>(
            "zvpPoweredChainData::ConstraintInfo", s_chainScope, ZV_NULL, isBase<zvpPoweredChainData::ConstraintInfo>),
        zvReflect::classLayout<zvpAction>("zvpAction", s_scope, "zvReferencedObject", isBase<zvpAction>),
        zvReflect::classLayout<zvpArrayAction>("zvpArrayAction", s_scope, "zvpAction", isBase<zvpArrayAction>),
        zvReflect::classLayout<zvpBinaryAction>("zvpBinaryAction", s_scope, "zvpAction", isBase<zvpBinaryAction>),
        zvReflect::classLayout<zvpUnaryAction>("zvpUnaryAction", s_scope, "zvpAction", isBase<zvpUnaryAction>),
        zvReflect::classLayout<zvpCollisionCallbackUtil>("zvpCollisionCallbackUtil", s_scope, "zvpWorldExtension",
                                                         isBase<zvpCollisionCallbackUtil>),
        zvReflect::classLayout<zvpEndOfStepCallbackUtil>("zvpEndOfStepCallbackUtil", s_scope, "zvReferencedObject",
                                                         isBase<zvpEndOfStepCallbackUtil>),
        zvReflect::classLayout<zvpEndOfStepCallbackUtil::Collision>(
            "zvpEndOfStepCallbackUtil::Collision", s_scope, ZV_NULL, isBase<zvpEndOfStepCallbackUtil::Collision>),
        zvReflect::basicLayoutRow<zvpEndOfStepCallbackUtil::NewCollision>("zvpEndOfStepCallbackUtil::NewCollision",
                                                                          s_scope),
        zvReflect::classLayout<zvpCollisionEvent>("zvpCollisionEvent", s_scope, ZV_NULL, isBase<zvpCollisionEvent>),
        zvReflect::basicLayoutRow<zvpCollisionEvent::CallbackSource>("zvpCollisionEvent::CallbackSource", s_scope),
        zvReflect::classLayout<zvpContactPointEvent>("zvpContactPointEvent", s_scope, "zvpCollisionEvent",
                                                     isBase<zvpContactPointEvent>),
        zvReflect::basicLayoutRow<zvpContactPointEvent::Type>("zvpContactPointEvent::Type", s_scope),
        zvReflect::classLayout<zvpContactPointAddedEvent>("zvpContactPointAddedEvent", s_scope, ZV_NULL,
                                                          isBase<zvpContactPointAddedEvent>),
        zvReflect::basicLayoutRow<zvpContactPointAddedEvent::Type>("zvpContactPointAddedEvent::Type", s_scope),
        zvReflect::basicLayoutRow<zvpToiPointAddedEvent>("zvpToiPointAddedEvent", s_scope),
        zvReflect::basicLayoutRow<zvpManifoldPointAddedEvent>("zvpManifoldPointAddedEvent", s_scope),
        zvReflect::classLayout<zvpContactPointRemovedEvent>("zvpContactPointRemovedEvent", s_scope, ZV_NULL,
                                                            isBase<zvpContactPointRemovedEvent>),
        zvReflect::classLayout<zvpContactProcessEvent>("zvpContactProcessEvent", s_scope, ZV_NULL,
                                                       isBase<zvpContactProcessEvent>),
        zvReflect::classLayout<zvpConstraintCollisionFilter>(
            "zvpConstraintCollisionFilter", s_scope, "zvpPairCollisionFilter", isBase<zvpConstraintCollisionFilter>),
        zvReflect::classLayout<zvpPairCollisionFilter>("zvpPairCollisionFilter", s_scope, "zvpCollisionFilter",
                                                       isBase<zvpPairCollisionFilter>),
        zvReflect::classLayout<zvpDynamicsContactMgr>("zvpDynamicsContactMgr", s_scope, "zvpContactMgr",
                                                      isBase<zvpDynamicsContactMgr>),
        zvReflect::basicLayoutRow<zvpResponseModifier>("zvpResponseModifier", s_scope),
        zvReflect::classLayout<zvpSimpleConstraintContactMgr>("zvpSimpleConstraintContactMgr", s_scope,
                                                              s_contactMgrMembers, "zvpDynamicsContactMgr",
                                                              isBase<zvpSimpleConstraintContactMgr>),
        zvReflect::classLayout<zvpSimpleConstraintContactMgr::Factory>("zvpSimpleConstraintContactMgr::Factory",
                                                                       s_scope, "zvpContactMgrFactory",
                                                                       isBase<zvpSimpleConstraintContactMgr::Factory>),
        zvReflect::basicLayoutRow<zvpMaterial>("zvpMaterial", s_scope),
        zvReflect::classLayout<zvpModifierConstraintAtom>("zvpModifierConstraintAtom", s_scope, "zvpConstraintAtom",
                                                          isBase<zvpModifierConstraintAtom>),
        zvReflect::basicLayoutRow<zvpMassChangerModifierConstraintAtom>("zvpMassChangerModifierConstraintAtom",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvpCenterOfMassChangerModifierConstraintAtom>(
            "zvpCenterOfMassChangerModifierConstraintAtom", s_scope),
        zvReflect::basicLayoutRow<zvpSoftContactModifierConstraintAtom>("zvpSoftContactModifierConstraintAtom",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvpViscousSurfaceModifierConstraintAtom>("zvpViscousSurfaceModifierConstraintAtom",
                                                                           s_scope),
        zvReflect::basicLayoutRow<zvpMovingSurfaceModifierConstraintAtom>("zvpMovingSurfaceModifierConstraintAtom",
                                                                          s_scope),
        zvReflect::basicLayoutRow<zvpIgnoreModifierConstraintAtom>("zvpIgnoreModifierConstraintAtom", s_scope),
        zvReflect::basicLayoutRow<zvpSimpleContactConstraintAtom>("zvpSimpleContactConstraintAtom", s_scope),
        zvReflect::basicLayoutRow<zvpSimpleContactConstraintAtomUtil>("zvpSimpleContactConstraintAtomUtil", s_scope),
        zvReflect::classLayout<zvpBreakableConstraintData>(
            "zvpBreakableConstraintData", s_scope, "zvpWrappedConstraintData", isBase<zvpBreakableConstraintData>),
        zvReflect::basicLayoutRow<zvpBreakableConstraintData::Runtime>("zvpBreakableConstraintData::Runtime", s_scope),
        zvReflect::classLayout<zvpBallSocketChainData>("zvpBallSocketChainData", s_scope, "zvpConstraintChainData",
                                                       isBase<zvpBallSocketChainData>),
        zvReflect::basicLayoutRow<zvpBallSocketChainData::ConstraintInfo>("zvpBallSocketChainData::ConstraintInfo",
                                                                          s_scope),
        zvReflect::classLayout<zvpStiffSpringChainData>("zvpStiffSpringChainData", s_scope, "zvpConstraintChainData",
                                                        isBase<zvpStiffSpringChainData>),
        zvReflect::basicLayoutRow<zvpStiffSpringChainData::ConstraintInfo>("zvpStiffSpringChainData::ConstraintInfo",
                                                                           s_scope),
        zvReflect::classLayout<zvpConstraintChainData>("zvpConstraintChainData", s_scope, "zvpConstraintData",
                                                       isBase<zvpConstraintChainData>),
        zvReflect::classLayout<zvpConstraintChainInstance>("zvpConstraintChainInstance", s_scope,
                                                           "zvpConstraintInstance", isBase<zvpConstraintChainInstance>),
        zvReflect::classLayout<zvpConstraintChainInstanceAction>("zvpConstraintChainInstanceAction", s_scope,
                                                                 "zvpAction", isBase<zvpConstraintChainInstanceAction>),
        zvReflect::classLayout<zvpConstraintConstructionKit>("zvpConstraintConstructionKit", s_scope, ZV_NULL,
                                                             isBase<zvpConstraintConstructionKit>),
        zvReflect::classLayout<zvpGenericConstraintData>("zvpGenericConstraintData", s_scope, "zvpConstraintData",
                                                         isBase<zvpGenericConstraintData>),
        zvReflect::classLayout<zvpGenericConstraintDataScheme>("zvpGenericConstraintDataScheme", s_scope, ZV_NULL,
                                                               isBase<zvpGenericConstraintDataScheme>),
        zvReflect::classLayout<zvpContactImpulseLimitBreachedListenerInfo>(
            "zvpContactImpulseLimitBreachedListenerInfo", s_scope, ZV_NULL,
            isBase<zvpContactImpulseLimitBreachedListenerInfo>),
        zvReflect::classLayout<zvpContactImpulseLimitBreachedListener>(
            "zvpContactImpulseLimitBreachedListener", s_scope, ZV_NULL, isBase<zvpContactImpulseLimitBreachedListener>),
        zvReflect::basicLayoutRow<zvpContactPointProperties>("zvpContactPointProperties", s_scope),
        zvReflect::classLayout<zvpDynamicsCpIdMgr>("zvpDynamicsCpIdMgr", s_scope, ZV_NULL, isBase<zvpDynamicsCpIdMgr>),
        zvReflect::classLayout<zvpSimpleContactConstraintData>(
            "zvpSimpleContactConstraintData", s_scope, "zvpConstraintData", isBase<zvpSimpleContactConstraintData>),
        zvReflect::classLayout<zvpMalleableConstraintData>(
            "zvpMalleableConstraintData", s_scope, "zvpWrappedConstraintData", isBase<zvpMalleableConstraintData>),
        zvReflect::basicLayoutRow<zvpSimpleCollisionResponse>("zvpSimpleCollisionResponse", s_scope),
        zvReflect::basicLayoutRow<zvpSimpleCollisionResponse::SolveSingleOutput>(
            "zvpSimpleCollisionResponse::SolveSingleOutput", s_scope),
        zvReflect::basicLayoutRow<zvpSimpleCollisionResponse::SolveSingleOutput2>(
            "zvpSimpleCollisionResponse::SolveSingleOutput2", s_scope),
        zvReflect::classLayout<zvpConstraintSchemaInfo>("zvpConstraintSchemaInfo", s_scope, ZV_NULL,
                                                        isBase<zvpConstraintSchemaInfo>),
        zvReflect::classLayout<zvpBuildJacobianTask>("zvpBuildJacobianTask", s_scope, ZV_NULL,
                                                     isBase<zvpBuildJacobianTask>),
        zvReflect::classLayout<zvpBuildJacobianTask::AtomInfo>("zvpBuildJacobianTask::AtomInfo", s_scope, ZV_NULL,
                                                               isBase<zvpBuildJacobianTask::AtomInfo>),
        zvReflect::basicLayoutRow<zvpBuildJacobianTaskCollection>("zvpBuildJacobianTaskCollection", s_scope),
        zvReflect::classLayout<zvpBuildJacobianTaskCollection::CallbackPair>(
            "zvpBuildJacobianTaskCollection::CallbackPair", s_scope, ZV_NULL,
            isBase<zvpBuildJacobianTaskCollection::CallbackPair>),
        zvReflect::classLayout<zvpSolveJacobiansTaskCollection>("zvpSolveJacobiansTaskCollection", s_scope, ZV_NULL,
                                                                isBase<zvpSolveJacobiansTaskCollection>),
        zvReflect::classLayout<zvpBuildJacobianTaskHeader>("zvpBuildJacobianTaskHeader", s_scope, ZV_NULL,
                                                           isBase<zvpBuildJacobianTaskHeader>),
        zvReflect::classLayout<zvpSolveConstraintBatchTask>("zvpSolveConstraintBatchTask", s_scope, ZV_NULL,
                                                            isBase<zvpSolveConstraintBatchTask>),
        zvReflect::classLayout<zvpConstraintSolverResources>("zvpConstraintSolverResources", s_scope, ZV_NULL,
                                                             isBase<zvpConstraintSolverResources>),
        zvReflect::basicLayoutRow<zvpConstraintSolverResources::VelocityAccumTransformBackup>(
            "zvpConstraintSolverResources::VelocityAccumTransformBackup", s_scope),
        zvReflect::basicLayoutRow<zvpConstraintSolverSetup>("zvpConstraintSolverSetup", s_scope),
        zvReflect::basicLayoutRow<zvpConstraintCallbackUtil>("zvpConstraintCallbackUtil", s_scope),
        zvReflect::basicLayoutRow<zvpConstraintDataCloningUtil>("zvpConstraintDataCloningUtil", s_scope),
        zvReflect::classLayout<zvpConstraintInstance>("zvpConstraintInstance", s_scope, s_constraintMembers,
                                                      "zvReferencedObject", isBase<zvpConstraintInstance>),
        zvReflect::basicLayoutRow<zvpConstraintInstance::ConstraintPriority>(
            "zvpConstraintInstance::ConstraintPriority", s_scope),
        zvReflect::basicLayoutRow<zvpConstraintInstance::InstanceType>("zvpConstraintInstance::InstanceType", s_scope),
        zvReflect::basicLayoutRow<zvpConstraintInstance::AddReferences>("zvpConstraintInstance::AddReferences",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvpConstraintInstance::CloningMode>("zvpConstraintInstance::CloningMode", s_scope),
        zvReflect::basicLayoutRow<zvpConstraintInstance::OnVovevavevivRemapInfo>(
            "zvpConstraintInstance::OnVovevavevivRemapInfo", s_scope),
        zvReflect::classLayout<zvConstraintInternal>("zvConstraintInternal", s_scope, ZV_NULL,
                                                     isBase<zvConstraintInternal>),
        zvReflect::classLayout<zvpConstraintBrokenEvent>("zvpConstraintBrokenEvent", s_scope, ZV_NULL,
                                                         isBase<zvpConstraintBrokenEvent>),
        zvReflect::classLayout<zvpConstraintRepairedEvent>("zvpConstraintRepairedEvent", s_scope, ZV_NULL,
                                                           isBase<zvpConstraintRepairedEvent>),
        zvReflect::classLayout<zvpConstraintListener>("zvpConstraintListener", s_scope, ZV_NULL,
                                                      isBase<zvpConstraintListener>),
        zvReflect::classLayout<zvpConstraintOwner>("zvpConstraintOwner", s_scope, "zvReferencedObject",
                                                   isBase<zvpConstraintOwner>),
        zvReflect::classLayout<zvpBreakableBody>("zvpBreakableBody", s_scope, "zvReferencedObject",
                                                 isBase<zvpBreakableBody>),
        zvReflect::classLayout<zvpBreakableBody::Controller>(
            "zvpBreakableBody::Controller", s_scope, "zvReferencedObject", isBase<zvpBreakableBody::Controller>),
        zvReflect::classLayout<zvpStaticCompoundShapeBreakableMaterial>(
            "zvpStaticCompoundShapeBreakableMaterial", s_scope, "zvpBreakableMultiMaterial",
            isBase<zvpStaticCompoundShapeBreakableMaterial>),
        zvReflect::classLayout<zvpExtendedMeshShapeBreakableMaterial>("zvpExtendedMeshShapeBreakableMaterial", s_scope,
                                                                      "zvpBreakableMultiMaterial",
                                                                      isBase<zvpExtendedMeshShapeBreakableMaterial>),
        zvReflect::classLayout<zvpListShapeBreakableMaterial>("zvpListShapeBreakableMaterial", s_scope,
                                                              "zvpBreakableMultiMaterial",
                                                              isBase<zvpListShapeBreakableMaterial>),
        zvReflect::classLayout<zvpBreakableMultiMaterial>("zvpBreakableMultiMaterial", s_scope, "zvpBreakableMaterial",
                                                          isBase<zvpBreakableMultiMaterial>),
        zvReflect::classLayout<zvpBreakableMultiMaterial::InverseMapping>(
            "zvpBreakableMultiMaterial::InverseMapping", s_scope, "zvReferencedObject",
            isBase<zvpBreakableMultiMaterial::InverseMapping>),
        zvReflect::classLayout<zvpSimpleBreakableMaterial>("zvpSimpleBreakableMaterial", s_scope,
                                                           "zvpBreakableMaterial", isBase<zvpSimpleBreakableMaterial>),
        zvReflect::classLayout<zvpBreakableMaterial>("zvpBreakableMaterial", s_scope, "zvReferencedObject",
                                                     isBase<zvpBreakableMaterial>),
        zvReflect::classLayout<zvpBreakableMaterial::ShapeKeyCollector>(
            "zvpBreakableMaterial::ShapeKeyCollector", s_scope, ZV_NULL,
            isBase<zvpBreakableMaterial::ShapeKeyCollector>),
        zvReflect::classLayout<zvpBreakableShape>("zvpBreakableShape", s_scope, "zvReferencedObject",
                                                  isBase<zvpBreakableShape>),
        zvReflect::basicLayoutRow<zvpEntityCallbackUtil>("zvpEntityCallbackUtil", s_scope),
        zvReflect::classLayout<zvpEntity>("zvpEntity", s_scope, s_entityMembers, "zvpWorldObject", isBase<zvpEntity>),
        zvReflect::basicLayoutRow<zvpEntity::SpuCollisionCallbackEventFilter>(
            "zvpEntity::SpuCollisionCallbackEventFilter", s_scope),
        zvReflect::classLayout<zvpEntitySpuCollisionCallback>("zvpEntity::SpuCollisionCallback", s_scope, ZV_NULL,
                                                              isBase<zvpEntitySpuCollisionCallback>),
        zvReflect::classLayout<zvpEntity::ExtendedListeners>("zvpEntity::ExtendedListeners", s_scope, ZV_NULL,
                                                             isBase<zvpEntity::ExtendedListeners>),
        zvReflect::classLayout<zvpRigidBody>("zvpRigidBody", s_scope, "zvpEntity", isBase<zvpRigidBody>),
        zvReflect::classLayout<zvpRigidBodyCinfo>("zvpRigidBodyCinfo", s_scope, ZV_NULL, isBase<zvpRigidBodyCinfo>),
        zvReflect::classLayout<zvpThinBoxMotion>("zvpThinBoxMotion", s_scope, "zvpBoxMotion", isBase<zvpThinBoxMotion>),
        zvReflect::classLayout<zvpBoxMotion>("zvpBoxMotion", s_scope, "zvpMotion", isBase<zvpBoxMotion>),
        zvReflect::classLayout<zvpCharacterMotion>("zvpCharacterMotion", s_scope, "zvpMotion",
                                                   isBase<zvpCharacterMotion>),
        zvReflect::classLayout<zvpFixedRigidMotion>("zvpFixedRigidMotion", s_scope, "zvpKeyframedRigidMotion",
                                                    isBase<zvpFixedRigidMotion>),
        zvReflect::classLayout<zvpKeyframedRigidMotion>("zvpKeyframedRigidMotion", s_scope, "zvpMotion",
                                                        isBase<zvpKeyframedRigidMotion>),
        zvReflect::classLayout<zvpMaxSizeMotion>("zvpMaxSizeMotion", s_scope, "zvpKeyframedRigidMotion",
                                                 isBase<zvpMaxSizeMotion>),
        zvReflect::classLayout<zvpSphereMotion>("zvpSphereMotion", s_scope, "zvpMotion", isBase<zvpSphereMotion>),
        zvReflect::classLayout<zvpMotion>("zvpMotion", s_scope, "zvReferencedObject", isBase<zvpMotion>),
        zvReflect::basicLayoutRow<zvpMotion::MotionType>("zvpMotion::MotionType", s_scope),
        zvReflect::classLayout<zvpAabbPhantom>("zvpAabbPhantom", s_scope, "zvpPhantom", isBase<zvpAabbPhantom>),
        zvReflect::classLayout<zvpCachingShapePhantom>("zvpCachingShapePhantom", s_scope, "zvpShapePhantom",
                                                       isBase<zvpCachingShapePhantom>),
        zvReflect::classLayout<zvpCachingShapePhantom::CollisionDetail>(
            "zvpCachingShapePhantom::CollisionDetail", s_scope, ZV_NULL,
            isBase<zvpCachingShapePhantom::CollisionDetail>),
        zvReflect::classLayout<zvpPhantom>("zvpPhantom", s_scope, "zvpWorldObject", isBase<zvpPhantom>),
        zvReflect::classLayout<zvpPhantomBroadPhaseListener>(
            "zvpPhantomBroadPhaseListener", s_scope, "zvReferencedObject", isBase<zvpPhantomBroadPhaseListener>),
        zvReflect::classLayout<zvpCollidableAddedEvent>("zvpCollidableAddedEvent", s_scope, ZV_NULL,
                                                        isBase<zvpCollidableAddedEvent>),
        zvReflect::classLayout<zvpCollidableRemovedEvent>("zvpCollidableRemovedEvent", s_scope, ZV_NULL,
                                                          isBase<zvpCollidableRemovedEvent>),
        zvReflect::classLayout<zvpPhantomOverlapListener>("zvpPhantomOverlapListener", s_scope, ZV_NULL,
                                                          isBase<zvpPhantomOverlapListener>),
        zvReflect::basicLayoutRow<zvpCollidableAccept>("zvpCollidableAccept", s_scope),
        zvReflect::basicLayoutRow<zvpPhantomType>("zvpPhantomType", s_scope),
        zvReflect::classLayout<zvpShapePhantom>("zvpShapePhantom", s_scope, "zvpPhantom", isBase<zvpShapePhantom>),
        zvReflect::classLayout<zvpSimpleShapePhantom>("zvpSimpleShapePhantom", s_scope, "zvpShapePhantom",
                                                      isBase<zvpSimpleShapePhantom>),
        zvReflect::classLayout<zvpSimpleShapePhantom::CollisionDetail>(
            "zvpSimpleShapePhantom::CollisionDetail", s_scope, ZV_NULL, isBase<zvpSimpleShapePhantom::CollisionDetail>),
        zvReflect::classLayout<zvpBroadPhaseBorder>("zvpBroadPhaseBorder", s_scope, "zvReferencedObject",
                                                    isBase<zvpBroadPhaseBorder>),
        zvReflect::basicLayoutRow<zvpPhysicsCommand>("zvpPhysicsCommand", s_scope),
        zvReflect::basicLayoutRow<zvpPhysicsCommandQueue>("zvpPhysicsCommandQueue", s_scope),
        zvReflect::classLayout<zvpWorldExtension>("zvpWorldExtension", s_scope, "zvReferencedObject",
                                                  isBase<zvpWorldExtension>),
        zvReflect::classLayout<zvpDefaultWorldMemoryWatchDog>("zvpDefaultWorldMemoryWatchDog", s_scope,
                                                              "zvWorldMemoryAvailableWatchDog",
                                                              isBase<zvpDefaultWorldMemoryWatchDog>),
        zvReflect::classLayout<zvWorldMemoryAvailableWatchDog>(
            "zvWorldMemoryAvailableWatchDog", s_scope, "zvReferencedObject", isBase<zvWorldMemoryAvailableWatchDog>),
        zvReflect::classLayout<zvpSimulation>("zvpSimulation", s_scope, "zvReferencedObject", isBase<zvpSimulation>),
        zvReflect::basicLayoutRow<zvpSimulation::FindContacts>("zvpSimulation::FindContacts", s_scope),
        zvReflect::basicLayoutRow<zvpSimulation::ResetCollisionInformation>("zvpSimulation::ResetCollisionInformation",
                                                                            s_scope),
        zvReflect::basicLayoutRow<zvpSimulation::LastProcessingStep>("zvpSimulation::LastProcessingStep", s_scope),
        zvReflect::classLayout<zvpBroadPhaseBorderListener>("zvpBroadPhaseBorderListener", s_scope,
                                                            "zvReferencedObject", isBase<zvpBroadPhaseBorderListener>),
        zvReflect::classLayout<zvpEntityEntityBroadPhaseListener>("zvpEntityEntityBroadPhaseListener", s_scope,
                                                                  "zvReferencedObject",
                                                                  isBase<zvpEntityEntityBroadPhaseListener>),
        zvReflect::classLayout<zvpBodyOperation>("zvpBodyOperation", s_scope, "zvReferencedObject",
                                                 isBase<zvpBodyOperation>),
        zvReflect::basicLayoutRow<zvpBodyOperation::ExecutionState>("zvpBodyOperation::ExecutionState", s_scope),
        zvReflect::basicLayoutRow<zvpWorldAgentUtil>("zvpWorldAgentUtil", s_scope),
        zvReflect::basicLayoutRow<zvpWorldCallbackUtil>("zvpWorldCallbackUtil", s_scope),
        zvReflect::basicLayoutRow<zvpWorldConstraintUtil>("zvpWorldConstraintUtil", s_scope),
        zvReflect::classLayout<zvWorldOperation::UserCallback>("zvWorldOperation::UserCallback", s_scope, ZV_NULL,
                                                               false),
        zvReflect::basicLayoutRow<zvWorldOperation::BiggestOperation>("zvWorldOperation::BiggestOperation", s_scope),
        zvReflect::classLayout<zvpBodyOperationEntry>("zvpBodyOperationEntry", s_scope, ZV_NULL,
                                                      isBase<zvpBodyOperationEntry>),
        zvReflect::classLayout<zvpWorldOperationQueue>("zvpWorldOperationQueue", s_scope, ZV_NULL,
                                                       isBase<zvpWorldOperationQueue>),
        zvReflect::classLayout<zvpDebugInfoOnPendingOperationQueues>(
            "zvpDebugInfoOnPendingOperationQueues", s_scope, ZV_NULL, isBase<zvpDebugInfoOnPendingOperationQueues>),
        zvReflect::basicLayoutRow<zvWorldOperation::Type>("zvWorldOperation::Type", s_scope),
        zvReflect::basicLayoutRow<zvpWorldOperationUtil>("zvpWorldOperationUtil", s_scope),
        zvReflect::classLayout<zvpPhysicsSystem>("zvpPhysicsSystem", s_scope, "zvReferencedObject",
                                                 isBase<zvpPhysicsSystem>),
        zvReflect::basicLayoutRow<zvpPhysicsSystem::CloneConstraintMode>("zvpPhysicsSystem::CloneConstraintMode",
                                                                         s_scope),
        zvReflect::classLayout<zvpSimulationIsland>("zvpSimulationIsland", s_scope, "zvpConstraintOwner",
                                                    isBase<zvpSimulationIsland>),
        zvReflect::basicLayoutRow<zvpWorldDynamicsStepInfo>("zvpWorldDynamicsStepInfo", s_scope),
        zvReflect::basicLayoutRow<zvpMultithreadConfig>("zvpMultithreadConfig", s_scope),
        zvReflect::classLayout<zvpWorld>("zvpWorld", s_scope, s_worldMembers, "zvReferencedObject", isBase<zvpWorld>),
        zvReflect::basicLayoutRow<zvpWorld::ReintegrationRecollideMode>("zvpWorld::ReintegrationRecollideMode",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvpWorld::MtAccessChecking>("zvpWorld::MtAccessChecking", s_scope),
        zvReflect::basicLayoutRow<zvpWorld::CachedAabbUpdate>("zvpWorld::CachedAabbUpdate", s_scope),
        zvReflect::basicLayoutRow<zvpUpdateCollisionFilterOnWorldMode>("zvpUpdateCollisionFilterOnWorldMode", s_scope),
        zvReflect::basicLayoutRow<zvpUpdateCollisionFilterOnEntityMode>("zvpUpdateCollisionFilterOnEntityMode",
                                                                        s_scope),
        zvReflect::basicLayoutRow<zvpEntityActivation>("zvpEntityActivation", s_scope),
        zvReflect::basicLayoutRow<zvpUpdateCollectionFilterMode>("zvpUpdateCollectionFilterMode", s_scope),
        zvReflect::basicLayoutRow<zvpStepResult>("zvpStepResult", s_scope),
        zvReflect::classLayout<zvpWorldCinfo>("zvpWorldCinfo", s_scope, "zvReferencedObject", isBase<zvpWorldCinfo>),
        zvReflect::basicLayoutRow<zvpWorldCinfo::SolverType>("zvpWorldCinfo::SolverType", s_scope),
        zvReflect::basicLayoutRow<zvpWorldCinfo::SimulationType>("zvpWorldCinfo::SimulationType", s_scope),
        zvReflect::basicLayoutRow<zvpWorldCinfo::ContactPointGeneration>("zvpWorldCinfo::ContactPointGeneration",
                                                                         s_scope),
        zvReflect::basicLayoutRow<zvpWorldCinfo::BroadPhaseType>("zvpWorldCinfo::BroadPhaseType", s_scope),
        zvReflect::basicLayoutRow<zvpWorldCinfo::BroadPhaseBorderBehaviour>("zvpWorldCinfo::BroadPhaseBorderBehaviour",
                                                                            s_scope),
        zvReflect::classLayout<zvpWorldObject>("zvpWorldObject", s_scope, "zvReferencedObject", isBase<zvpWorldObject>),
        zvReflect::basicLayoutRow<zvpWorldObject::MtChecks>("zvpWorldObject::MtChecks", s_scope),
        zvReflect::basicLayoutRow<zvpWorldObject::BroadPhaseType>("zvpWorldObject::BroadPhaseType", s_scope),
        zvReflect::classLayout<zvpReportContactMgr>("zvpReportContactMgr", s_clientScope, "zvpDynamicsContactMgr",
                                                    isBase<zvpReportContactMgr>),
        zvReflect::classLayout<zvpReportContactMgr::Factory>("zvpReportContactMgr::Factory", s_clientScope,
                                                             "zvpContactMgrFactory",
                                                             isBase<zvpReportContactMgr::Factory>),
        zvReflect::classLayout<zvpDefaultWorldMaintenanceMgr>("zvpDefaultWorldMaintenanceMgr", s_clientScope,
                                                              "zvpWorldMaintenanceMgr",
                                                              isBase<zvpDefaultWorldMaintenanceMgr>),
        zvReflect::classLayout<zvpWorldMaintenanceMgr>("zvpWorldMaintenanceMgr", s_clientScope, "zvReferencedObject",
                                                       isBase<zvpWorldMaintenanceMgr>),
        zvReflect::classLayout<zvpContinuousSimulation>("zvpContinuousSimulation", s_clientScope, "zvpSimulation",
                                                        isBase<zvpContinuousSimulation>),
        zvReflect::basicLayoutRow<zvpContinuousSimulation::CollisionQualityOverride>(
            "zvpContinuousSimulation::CollisionQualityOverride", s_clientScope),
        zvReflect::classLayout<zvpDeferredConstraintOwner>("zvpDeferredConstraintOwner", s_clientScope,
                                                           "zvpConstraintOwner", isBase<zvpDeferredConstraintOwner>),
        zvReflect::classLayout<zvpMtThreadStructure>("zvpMtThreadStructure", s_clientScope, ZV_NULL,
                                                     isBase<zvpMtThreadStructure>),
        zvReflect::classLayout<zvpDynamicsJob>("zvpDynamicsJob", s_clientScope, "zvJob", isBase<zvpDynamicsJob>),
        zvReflect::basicLayoutRow<zvpDynamicsJob::JobSubType>("zvpDynamicsJob::JobSubType", s_clientScope),
        zvReflect::basicLayoutRow<zvpIntegrateJob>("zvpIntegrateJob", s_clientScope),
        zvReflect::classLayout<zvpBuildAccumulatorsJob>("zvpBuildAccumulatorsJob", s_clientScope, "zvpDynamicsJob",
                                                        isBase<zvpBuildAccumulatorsJob>),
        zvReflect::basicLayoutRow<zvpCreateJacobianTasksJob>("zvpCreateJacobianTasksJob", s_clientScope),
        zvReflect::basicLayoutRow<zvpFireJacobianSetupCallback>("zvpFireJacobianSetupCallback", s_clientScope),
        zvReflect::classLayout<zvpBuildJacobiansJob>("zvpBuildJacobiansJob", s_clientScope, "zvpDynamicsJob",
                                                     isBase<zvpBuildJacobiansJob>),
        zvReflect::basicLayoutRow<zvpSplitSimulationIslandJob>("zvpSplitSimulationIslandJob", s_clientScope),
        zvReflect::classLayout<zvpSolveConstraintsJob>("zvpSolveConstraintsJob", s_clientScope, "zvpDynamicsJob",
                                                       isBase<zvpSolveConstraintsJob>),
        zvReflect::classLayout<zvpSolveApplyGravityJob>("zvpSolveApplyGravityJob", s_clientScope, "zvpDynamicsJob",
                                                        isBase<zvpSolveApplyGravityJob>),
        zvReflect::basicLayoutRow<zvpSolveConstraintBatchJob>("zvpSolveConstraintBatchJob", s_clientScope),
        zvReflect::basicLayoutRow<zvpSolveExportResultsJob>("zvpSolveExportResultsJob", s_clientScope),
        zvReflect::classLayout<zvpSolveIntegrateVelocitiesJob>(
            "zvpSolveIntegrateVelocitiesJob", s_clientScope, "zvpDynamicsJob", isBase<zvpSolveIntegrateVelocitiesJob>),
        zvReflect::classLayout<zvpIntegrateMotionJob>("zvpIntegrateMotionJob", s_clientScope, "zvpDynamicsJob",
                                                      isBase<zvpIntegrateMotionJob>),
        zvReflect::basicLayoutRow<zvpBroadPhaseJob>("zvpBroadPhaseJob", s_clientScope),
        zvReflect::classLayout<zvpAgentBaseJob>("zvpAgentBaseJob", s_clientScope, "zvpDynamicsJob",
                                                isBase<zvpAgentBaseJob>),
        zvReflect::classLayout<zvpAgentSectorBaseJob>("zvpAgentSectorBaseJob", s_clientScope, "zvpAgentBaseJob",
                                                      isBase<zvpAgentSectorBaseJob>),
        zvReflect::basicLayoutRow<zvpAgentSectorJob>("zvpAgentSectorJob", s_clientScope),
        zvReflect::basicLayoutRow<zvpAgentNnEntryJob>("zvpAgentNnEntryJob", s_clientScope),
        zvReflect::basicLayoutRow<zvpAgentSectorHeader>("zvpAgentSectorHeader", s_clientScope),
        zvReflect::basicLayoutRow<zvpAgentSectorHeader::JobInfo>("zvpAgentSectorHeader::JobInfo", s_clientScope),
        zvReflect::classLayout<zvpPostCollideJob>("zvpPostCollideJob", s_clientScope, "zvpDynamicsJob",
                                                  isBase<zvpPostCollideJob>),
        zvReflect::classLayout<zvpMultiThreadedSimulation>(
            "zvpMultiThreadedSimulation", s_clientScope, "zvpContinuousSimulation", isBase<zvpMultiThreadedSimulation>),
        zvReflect::classLayout<zvpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener>(
            "zvpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener", s_clientScope, "zvpBroadPhaseListener",
            isBase<zvpMultiThreadedSimulation::MtEntityEntityBroadPhaseListener>),
        zvReflect::classLayout<zvpMultiThreadedSimulation::MtPhantomBroadPhaseListener>(
            "zvpMultiThreadedSimulation::MtPhantomBroadPhaseListener", s_clientScope, "zvpBroadPhaseListener",
            isBase<zvpMultiThreadedSimulation::MtPhantomBroadPhaseListener>),
        zvReflect::classLayout<zvpMultiThreadedSimulation::MtBroadPhaseBorderListener>(
            "zvpMultiThreadedSimulation::MtBroadPhaseBorderListener", s_clientScope, "zvpBroadPhaseListener",
            isBase<zvpMultiThreadedSimulation::MtBroadPhaseBorderListener>),
    };
    // One registration node for each row. The length is computed from s_rows, so a row added to or
    // removed from the table changes this array with it and no count has to be kept by hand: three
    // rows would give three nodes. Unlike the tables above, the array is not const, because
    // registration needs storage it can write to. It has static storage, so the nodes remain valid
    // after the registration body below has returned.
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

// The macro supplies the head of the function whose body follows, and its first argument names
// this unit. The body may rely on s_rows and the member tables whenever it is run: they are
// constexpr, so their values are fixed before any dynamic initialisation starts, and the order in
// which source files are initialised cannot leave them half built.
ZV_REGISTRATION_UNIT(zvRigidsimDynamicsTrackerLayouts, 200)
{
    // The only use of s_rows and s_nodes. Both sit in the unnamed namespace, so no other source
    // file can reach them by name, and without this call none of the layouts above would be handed
    // to the tracker. Both are passed as whole arrays, nodes first and rows second, and their
    // lengths agree because s_nodes is sized from s_rows. The member tables need no call of their
    // own, as they travel with the four rows that refer to them.
    zvReflect::registerLayouts(s_nodes, s_rows);
}
