/*
 * Implements what world entities share: lifetime, listener lists, constraint bookkeeping,
 * activation and the child box cache of the collidable. Constraints are kept in a master and a
 * slave array that indexed access presents as one range, masters first. Being active is a state of
 * the simulation island, so the activation methods work on the island and on the motion's
 * deactivation data, and need a world. Their critical-operation variants run the same methods at
 * once, or queue them while the world is locked. Before destruction an entity must have left its
 * world and lost its constraints and actions.
 */
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactListener.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityAabbUtil.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstddef>

namespace
{
    constexpr int SLAVE_ORDER_WARNING = 0xad901260;

    // Forgets the storage without freeing it. A capacity of 0 with the flag set tells
    // freeSmallArray that the array owns nothing.
    template <typename T> void emptySmallArray(zvSmallArray<T>& a)
    {
        a.m_data = ZV_NULL;
        a.m_size = 0;
        a.m_capacityAndFlags = zvSmallArray<T>::DONT_DEALLOCATE_FLAG;
    }

    // Builds a new array over the old bytes without running a destructor, so a pointer that came
    // with loaded data is dropped and not freed.
    template <typename T> void emptyArray(zvArray<T>& a)
    {
        ::new (static_cast<void*>(&a)) zvArray<T>();
    }

    /// Frees the storage the array owns and leaves it empty.
    template <typename T> void freeSmallArray(zvSmallArray<T>& a)
    {
        // Storage with the flag set belongs to someone else and is left alone. The heap wants the
        // size of the allocation, so the capacity counts and not the entries in use: room for 4
        // pointers is 4 * 8 = 32 bytes on a 64-bit platform, even if one slot is filled.
        if ((a.m_capacityAndFlags & zvSmallArray<T>::DONT_DEALLOCATE_FLAG) == 0 && a.m_data != ZV_NULL)
            zvMemoryRouter::getInstance().heap().freeBlock(a.m_data, a.getCapacity() * int(sizeof(T)));
        emptySmallArray(a);
    }

    // Cleared slots still count in getSize(), so an array of two null slots has size 2 and yet no
    // listener.
    template <typename T> bool hasLiveListener(const zvSmallArray<T*>& a)
    {
        for (const T* listener : a)
            if (listener != ZV_NULL)
                return true;
        return false;
    }

    // Returns the first match or -1. Searching for null finds a free slot, which is how
    // addListener uses it.
    template <typename T> int findListener(const zvSmallArray<T*>& a, const T* listener)
    {
        for (int i = 0; i < a.getSize(); ++i)
            if (a[i] == listener)
                return i;
        return -1;
    }

    /// Reuses the first null slot, else appends.
    template <typename T> void addListener(zvSmallArray<T*>& a, T* listener, int twiceId, const char* twiceText)
    {
        ZV_ASSERT(twiceId, findListener(a, listener) < 0, twiceText);
        // Adding C to [A, null, B] gives [A, C, B]: the array does not grow and no other entry
        // moves, but the position in the array then no longer tells the order of registration.
        const int freeSlot = findListener<T>(a, ZV_NULL);
        if (freeSlot >= 0)
            a[freeSlot] = listener;
        else
            a.pushBack(listener);
    }

    /// Clears the slot: callbacks may be walking the list.
    template <typename T> void removeListener(zvSmallArray<T*>& a, T* listener, int absentId, const char* absentText)
    {
        const int i = findListener(a, listener);
        ZV_ASSERT(absentId, i >= 0, absentText);
        // The size stays as it was, so isEmpty() cannot tell whether listeners are left;
        // hasLiveListener can. A listener that is not in the list is reported and otherwise
        // ignored.
        if (i >= 0)
            a[i] = ZV_NULL;
    }

    // An entity without an island has no owner whose access could be checked, so it passes.
    void checkIslandAccess(const zvpSimulationIsland* island, zvMultiThreadCheck::AccessType type)
    {
        if (island != ZV_NULL)
            island->checkAccess(type);
    }

    // No island counts as inactive, which covers an entity that is in no world.
    bool isIslandActive(const zvpSimulationIsland* island)
    {
        return island != ZV_NULL && island->m_activeMark != 0;
    }
} // namespace

// The extended listener block starts out null and is allocated on demand, so an entity without
// entity or activation listeners pays for one pointer.
zvpEntity::zvpEntity(const zvpShape* shape)
    : zvpWorldObject(shape, BROAD_PHASE_ENTITY), m_limitContactImpulseUtilAndFlag(0), m_damageMultiplier(1.0f),
      m_breakableBody(ZV_NULL), m_solverData(0), m_storageIndex(0xFFFF), m_contactPointCallbackDelay(0xFFFF),
      m_simulationIsland(ZV_NULL), m_autoRemoveLevel(0), m_numShapeKeysInContactPointProperties(0),
      m_responseModifierFlags(0), m_uid(0xFFFFFFFF), m_localFrame(ZV_NULL), m_extendedListeners(ZV_NULL),
      m_npData(0xFFFFFFFF)
{
}

zvpEntity::~zvpEntity()
{
    checkWriteAccess();
    // A world still listing the entity would point at a dead object: it leaves the world first.
    if (m_world != ZV_NULL)
    {
        ZV_ASSERT(0x140a19b8, false, "removeReference() or destructor called while zvpEntity is still in simulation");
        if (zvpEntityWorldAccess::s_removeEntityBeingDestroyed != ZV_NULL)
            zvpEntityWorldAccess::s_removeEntityBeingDestroyed(m_world, this);
    }
    // The utility sits in m_contactListeners but belongs to the entity, so it is deleted here
    // while that array still exists.
    releaseLimitContactImpulseUtil();
    ZV_ASSERT(0xad000212, m_actions.isEmpty(), "m_actions.isEmpty()");
    ZV_ASSERT(0xad000213, m_constraintsMaster.isEmpty(), "m_constraintsMaster.isEmpty()");
    ZV_ASSERT(0xad000214, m_constraintsSlave.isEmpty(), "m_constraintsSlave.isEmpty()");
    // Runs while the entity's members are still alive and before the block that holds the
    // listeners is freed.
    zvpEntityCallbackUtil::fireEntityDeleted(this);
    if (m_extendedListeners != ZV_NULL)
    {
        // The block was built by placement new in raw heap memory, so destruction and freeing are
        // two steps, and the size must be the one it was allocated with.
        m_extendedListeners->~ExtendedListeners();
        zvMemoryRouter::getInstance().heap().freeBlock(m_extendedListeners, int(sizeof(ExtendedListeners)));
        m_extendedListeners = ZV_NULL;
    }
    if (m_localFrame != ZV_NULL)
        m_localFrame->removeReference();
    // The class placed into the storage goes first; the member's own destructor then finds the
    // storage class it expects.
    getMotion()->~zvpMotion();
    ::new (static_cast<void*>(&m_motion)) zvpMaxSizeMotion();
    m_constraintRuntime.clearAndDeallocate();
    m_constraintsSlave.clearAndDeallocate();
}

// The destructor and deallocateInternalArrays both call this; a second call finds 0 in the field
// and does nothing.
void zvpEntity::releaseLimitContactImpulseUtil()
{
    // One word holds a pointer and a flag: 0 and 1 mean there is no utility to delete, and a
    // larger value contains its address.
    if (m_limitContactImpulseUtilAndFlag > 1)
    {
        // The utility is a contact listener of this entity that the entity owns.
        zvpContactListener* util = reinterpret_cast<zvpContactListener*>(getLimitContactImpulseUtil());
        // The slot is cleared before the delete, so that a later contact pass does not call a dead
        // object. It is nulled and not removed, like the slots of other listeners.
        const int i = findListener<zvpContactListener>(m_contactListeners, util);
        if (i >= 0)
            m_contactListeners[i] = ZV_NULL;
        delete util;
        m_limitContactImpulseUtilAndFlag = 0;
    }
}

// Turns loaded bytes into a working entity. The arrays below describe runtime connections that are
// made anew after loading, so they are reset without freeing whatever their pointers held.
void zvpEntity::finishLoadedEntity(int finishFlag)
{
    finishLoadedObject(finishFlag);
    emptySmallArray(m_constraintsMaster);
    emptyArray(m_constraintsSlave);
    emptyArray(m_constraintRuntime);
    emptySmallArray(m_contactListeners);
    emptySmallArray(m_actions);
    if (finishFlag == 0)
    {
        // With flag 0 the motion is finished as the largest class, whatever its type byte says.
        zvpMotion::finishLoaded<zvpMaxSizeMotion>(&m_motion, finishFlag);
        return;
    }
    void* motion = &m_motion;
    // The embedded motion has no virtual table until it is finished below: its type is read as a byte.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    const zvUint8 motionType = static_cast<const zvUint8*>(motion)[offsetof(zvpMotion, m_type)];
#pragma GCC diagnostic pop
    // The class chosen here decides which virtual functions the motion answers with, so it has to
    // agree with the stored type. A new motion type needs its own case, or it ends up in the
    // default.
    switch (motionType)
    {
    case zvpMotion::MOTION_SPHERE_INERTIA:
        zvpMotion::finishLoaded<zvpSphereMotion>(motion, finishFlag);
        break;
    case zvpMotion::MOTION_BOX_INERTIA:
        zvpMotion::finishLoaded<zvpBoxMotion>(motion, finishFlag);
        break;
    case zvpMotion::MOTION_KEYFRAMED:
        zvpMotion::finishLoaded<zvpKeyframedRigidMotion>(motion, finishFlag);
        break;
    case zvpMotion::MOTION_FIXED:
        zvpMotion::finishLoaded<zvpFixedRigidMotion>(motion, finishFlag);
        break;
    case zvpMotion::MOTION_THIN_BOX_INERTIA:
        zvpMotion::finishLoaded<zvpThinBoxMotion>(motion, finishFlag);
        break;
    case zvpMotion::MOTION_CHARACTER:
        zvpMotion::finishLoaded<zvpCharacterMotion>(motion, finishFlag);
        break;
    // An unknown type is reported and still finished as the largest motion class, so that the
    // storage holds a usable object, which the destructor needs for its virtual call.
    default:
        ZV_ASSERT(0x5ba44035, false, "false\nInvalid motion type " << int(motionType));
        zvpMotion::finishLoaded<zvpMaxSizeMotion>(motion, finishFlag);
        break;
    }
}

int zvpEntity::getNumConstraints() const
{
    checkReadAccess();
    return m_constraintsMaster.getSize() + m_constraintsSlave.getSize();
}

// Checks no access itself; the two public callers do that, each with its own assertion id. With 2
// masters and 3 slaves, index 1 gives master 1, index 4 gives slave 4 - 2 = 2, and index 5 is
// reported and gives null.
const zvpConstraintInstance* zvpEntity::constraintAt(int index, int rangeId) const
{
    const int numMasters = m_constraintsMaster.getSize();
    const bool inRange = index >= 0 && index < numMasters + m_constraintsSlave.getSize();
    ZV_ASSERT(rangeId, inRange, "Constraint index out of range.");
    if (!inRange)
        return ZV_NULL;
    return index < numMasters ? m_constraintsMaster[index].m_constraint : m_constraintsSlave[index - numMasters];
}

zvpConstraintInstance* zvpEntity::getConstraint(int index)
{
    checkWriteAccess();
    // Removes a const that comes from sharing constraintAt with the const getter; both arrays hold
    // pointers to non-const constraints.
    return const_cast<zvpConstraintInstance*>(constraintAt(index, 0x52bba259));
}

const zvpConstraintInstance* zvpEntity::getConstraintConst(int index) const
{
    checkReadAccess();
    return constraintAt(index, 0x2314c376);
}

const zvSmallArray<zvConstraintInternal>& zvpEntity::getConstraintMasters() const
{
    checkIslandAccess(m_simulationIsland, zvMultiThreadCheck::ACCESS_RO);
    return m_constraintsMaster;
}

// Hands out the live array. The m_slaveIndex of a record must keep matching the constraint's
// position in the other entity's slave array, so changes to one side have to be carried over to
// the other.
zvSmallArray<zvConstraintInternal>& zvpEntity::getConstraintMastersRw()
{
    checkIslandAccess(m_simulationIsland, zvMultiThreadCheck::ACCESS_RW);
    return m_constraintsMaster;
}

// Replaces what constraintsOut held. The order matches getConstraint(), so entry i here is the
// constraint that method returns for index i.
void zvpEntity::getAllConstraints(zvArray<zvpConstraintInstance*>& constraintsOut)
{
    checkReadAccess();
    const int numMasters = m_constraintsMaster.getSize();
    const int n = numMasters + m_constraintsSlave.getSize();
    constraintsOut.reserve(n);
    constraintsOut.setSize(n);
    for (int i = 0; i < numMasters; ++i)
        constraintsOut[i] = m_constraintsMaster[i].m_constraint;
    for (int i = numMasters; i < n; ++i)
        constraintsOut[i] = m_constraintsSlave[i - numMasters];
}

const zvArray<zvpConstraintInstance*>& zvpEntity::getConstraintSlavesImpl() const
{
    checkIslandAccess(m_simulationIsland, zvMultiThreadCheck::ACCESS_RO);
    // Code that needs a repeatable order for a fixed entity has to call
    // sortConstraintsSlavesDeterministically() first.
    if (isFixed())
        ZVP_WARN_ONCE(SLAVE_ORDER_WARNING, "Calling zvpEntity::getConstraintSlavesImpl() for a fixed objects. "
                                           "Constraints' order is nondeterministic.");
    return m_constraintsSlave;
}

// Does nothing for an entity that is not fixed. For a fixed one it reorders the slave array and
// then repairs the indices that the masters keep into it.
void zvpEntity::sortConstraintsSlavesDeterministically()
{
    checkIslandAccess(m_simulationIsland, zvMultiThreadCheck::ACCESS_RW);
    if (!isFixed())
        return;
    // The old state is remembered so that a warning the user had switched off stays off after the
    // sort.
    const bool warningWasEnabled = zvpIsWarningEnabled(SLAVE_ORDER_WARNING);
    zvpDisableWarning(SLAVE_ORDER_WARNING);

    const zvpEntity* self = this;
    zvAlgorithm::sort(m_constraintsSlave.begin(), m_constraintsSlave.getSize(),
                      [self](const zvpConstraintInstance* a, const zvpConstraintInstance* b)
                      {
                          // The order rests on uids because pointers differ from run to run. For
                          // constraints with equal uids the other entity decides: uid 7 with
                          // partners 9 and 3 puts the one with partner 3 first.
                          if (a->m_uid != b->m_uid)
                              return a->m_uid < b->m_uid;
                          return a->getOtherEntity(self)->m_uid < b->getOtherEntity(self)->m_uid;
                      });
    // Sorting moved the entries, so the masters' records now point at old positions. A constraint
    // that went from slot 4 to slot 1 needs 1 in its record, or a later lookup by m_slaveIndex
    // would hit another constraint.
    for (int i = 0; i < m_constraintsSlave.getSize(); ++i)
    {
        const zvpConstraintInstance* c = m_constraintsSlave[i];
        // This entity is the slave of these constraints, so the other one holds the master record.
        zvpEntity* master = c->getOtherEntity(this);
        for (zvConstraintInternal& record : master->m_constraintsMaster)
            if (record.m_constraint == c)
                record.m_slaveIndex = zvUint16(i);
    }

    if (warningWasEnabled)
        if (zvError* handler = zvError::getInstancePtr())
            handler->setEnabled(SLAVE_ORDER_WARNING, true);
}

// Both listener kinds share this block, so adding one kind also creates the empty list of the
// other. It is freed by the destructor, or by deallocateInternalArrays once both lists are free of
// listeners.
zvpEntity::ExtendedListeners* zvpEntity::getOrCreateExtendedListeners()
{
    if (m_extendedListeners == ZV_NULL)
    {
        void* block = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(ExtendedListeners)));
        m_extendedListeners = ::new (block) ExtendedListeners();
    }
    return m_extendedListeners;
}

void zvpEntity::addContactListener(zvpContactListener* listener)
{
    checkWriteAccess();
    addListener(m_contactListeners, listener, 0x6515b54e, "You tried to add a contact listener twice");
}

// The cleared slot goes away at the next contact callback pass, or is reused by the next
// addContactListener, whichever comes first.
void zvpEntity::removeContactListener(zvpContactListener* listener)
{
    checkWriteAccess();
    removeListener(m_contactListeners, listener, 0x403757e4,
                   "You tried to remove a contact listener, which was never added");
}

void zvpEntity::addEntityListener(zvpEntityListener* listener)
{
    checkWriteAccess();
    addListener(getOrCreateExtendedListeners()->m_entityListeners, listener, 0x63a5ad5d,
                "You tried to add an entity listener twice");
}

// The slot is cleared and waits for the next addEntityListener to reuse it.
void zvpEntity::removeEntityListener(zvpEntityListener* listener)
{
    checkWriteAccess();
    static const char* const absent = "You tried to remove an entity listener, which was never added";
    // Without the block no entity listener can have been added, so the call is reported and
    // ignored.
    ZV_ASSERT(0x79e1d7d7, m_extendedListeners != ZV_NULL, absent);
    if (m_extendedListeners != ZV_NULL)
        removeListener(m_extendedListeners->m_entityListeners, listener, 0x79e1d7d7, absent);
}

void zvpEntity::addEntityActivationListener(zvpEntityActivationListener* listener)
{
    checkWriteAccess();
    addListener(getOrCreateExtendedListeners()->m_activationListeners, listener, 0x6515b54d,
                "You tried to add an entity activation listener twice");
}

void zvpEntity::removeEntityActivationListener(zvpEntityActivationListener* listener)
{
    checkWriteAccess();
    static const char* const absent = "You tried to remove an entity activation listener, which was never added";
    ZV_ASSERT(0x271bc75a, m_extendedListeners != ZV_NULL, absent);
    if (m_extendedListeners != ZV_NULL)
        removeListener(m_extendedListeners->m_activationListeners, listener, 0x271bc759, absent);
}

// Bodies of one island share the answer, because the mark belongs to the island.
bool zvpEntity::isActive() const
{
    checkReadAccess();
    return isIslandActive(m_simulationIsland);
}

void zvpEntity::activate()
{
    checkWriteAccess();
    // An active island needs no waking, a fixed entity has no activity to start, and without a
    // world there is nothing to ask, so these cases return silently.
    if (isIslandActive(m_simulationIsland) || isFixed() || m_world == ZV_NULL)
        return;
    // The counts of inactive frames start over, so that frames counted before the entity fell
    // asleep do not help to put it back to sleep.
    m_motion.m_deactivationNumInactiveFrames[0] = 0;
    m_motion.m_deactivationNumInactiveFrames[1] = 0;
    zvpEntityWorldAccess::requestIslandActivation(m_world, m_simulationIsland);
    // The values kept from the last active time may no longer match the world's counters, so they
    // are taken from the world again.
    m_motion.setDeactivationWorldSelectFlags(m_world->m_deactivationNumInactiveFramesSelectFlag0,
                                             m_world->m_deactivationNumInactiveFramesSelectFlag1,
                                             m_world->m_deactivationIntegrateCounter);
}

// Marks the motion and leaves the island as it is, so the entity can still be active when this
// returns. Misuse is reported; an entity whose island is already inactive is left alone without a
// report.
void zvpEntity::requestDeactivation()
{
    ZV_ASSERT(0xf0ff0091, m_world != ZV_NULL,
              "zvpEntity::requestDeactivation() called on zvpEntity which has not been added to an zvpWorld");
    ZV_ASSERT(0xf0ff0092, !(isFixed() && isIslandActive(m_simulationIsland)),
              "zvpEntity::requestDeactivation() called on a fixed zvpEntity");
    ZV_ASSERT(0xf0ff0093, m_motion.isDeactivationEnabled(),
              "zvpEntity::requestDeactivation() called on an entity with deactivation disabled");
    if (m_world == ZV_NULL)
        return;
    m_world->checkReadWrite();
    if (isIslandActive(m_simulationIsland) && m_motion.isDeactivationEnabled())
        m_motion.requestDeactivation();
}

// Puts the entity's island to sleep through the deactivation check: it makes the bodies look still
// and queues the island for that check, and does not change the active mark itself.
void zvpEntity::deactivate()
{
    // The report switches itself off, so it appears once until someone enables the id again.
    if (zvpIsWarningEnabled(0xf0ff0099))
    {
        ZV_REPORT(0xf0ff0099,
                  "zvpEntity::deactivate() is deprecated. Please use zvpEntity::requestDeactivation() instead.");
        zvpDisableWarning(0xf0ff0099);
    }
    ZV_ASSERT(0xf0ff0091, m_world != ZV_NULL,
              "zvpEntity::deactivate() called for zvpEntity which has not been added to an zvpWorld");
    ZV_ASSERT(0xf0ff0092, !(isFixed() && isIslandActive(m_simulationIsland)),
              "zvpEntity::deactivate() about to be executed for a fixed body");
    if (m_world == ZV_NULL)
        return;
    m_world->checkReadWrite();
    zvpSimulationIsland* island = m_simulationIsland;
    if (!isIslandActive(island))
        return;
    // A pending split check or a loose connection means that the island may hold bodies that have
    // nothing to do with this one.
    if (island->m_needsSplitCheck || island->m_looselyConnected)
    {
        // Only the entity's own part may go to sleep. A callback runs inside the step, where the
        // island cannot be split: there the whole island is put to sleep as it stands.
        const bool locked = zvpEntityWorldAccess::areCriticalOperationsLocked(m_world);
        ZV_ASSERT(0xf02343de, !locked,
                  "You cannot call this function from a callback. Call deactivateAsCriticalOperation instead");
        if (!locked)
        {
            zvpEntityWorldAccess::splitIslandNow(m_world, island);
            // The split may have moved this entity to another island, so the pointer taken before
            // it must not be used further.
            island = m_simulationIsland;
        }
    }
    // Every body of the island reads as having been still for long; the next check deactivates it.
    for (zvpEntity* entity : island->m_entities)
    {
        for (zvVector4f& reference : entity->m_motion.m_deactivationRefPosition)
            reference.setW(zvSimdReal(ZV_REAL_MAX));
    }
    // 0xFFFF marks an island that is not in the dirty list, which keeps it from being listed
    // twice. The index is the size before the append: with 3 islands listed, this one gets 3.
    if (island->m_dirtyListIndex == 0xFFFF)
    {
        island->m_dirtyListIndex = zvUint16(m_world->m_dirtySimulationIslands.getSize());
        m_world->m_dirtySimulationIslands.pushBack(island);
    }
}

namespace
{
    /// Queued while the world's critical operations are locked, else run at once.
    void runAsCriticalOperation(zvpEntity* entity, zvpEntityWorldAccess::OperationType type,
                                void (zvpEntity::*operation)())
    {
        zvpWorld* world = entity->getWorld();
        // An entity without a world has no queue and runs the operation directly; activate() then
        // returns silently, while the two deactivating methods report the missing world.
        if (world != ZV_NULL && zvpEntityWorldAccess::areCriticalOperationsLocked(world))
        {
            // The change happens after this returns, so a caller must not count on the new state
            // yet.
            zvpEntityWorldAccess::queueEntityOperation(world, type, entity);
            return;
        }
        (entity->*operation)();
    }
} // namespace

void zvpEntity::activateAsCriticalOperation()
{
    runAsCriticalOperation(this, zvpEntityWorldAccess::OPERATION_ACTIVATE_ENTITY, &zvpEntity::activate);
}

void zvpEntity::requestDeactivationAsCriticalOperation()
{
    runAsCriticalOperation(this, zvpEntityWorldAccess::OPERATION_REQUEST_DEACTIVATE_ENTITY,
                           &zvpEntity::requestDeactivation);
}

// The variant for callbacks: it waits until the lock is gone, so that deactivate() can split the
// island and spare the bodies that are not connected to this one.
void zvpEntity::deactivateAsCriticalOperation()
{
    runAsCriticalOperation(this, zvpEntityWorldAccess::OPERATION_DEACTIVATE_ENTITY, &zvpEntity::deactivate);
}

zvpContactMgr* zvpEntity::findContactMgrTo(const zvpEntity* other) const
{
    checkReadAccess();
    other->checkReadAccess();
    // Entries know their partner by collidable, hence the comparison with the address of the one
    // embedded in other. Without a match there is no agent between the two and the result is null.
    for (const zvpLinkedCollidable::CollisionEntry& entry : m_collidable.getCollisionEntries())
        if (entry.m_partner == &other->m_collidable)
            return entry.m_agentEntry->m_contactMgr;
    return ZV_NULL;
}

// Rebuilds the child box cache for a world and a shape. The old cache goes first, so a call with a
// null world or shape merely releases it, as does a shape that gets no cache.
void zvpEntity::setupBoundingVolumeData(zvpWorld* world, const zvpShape* shape)
{
    zvpCollidable::BoundingVolumeData& data = m_collidable.m_boundingVolumeData;
    // The two arrays and the capacity are allocated and freed together, so a mix of set and empty
    // fields is an error.
    const bool allNull =
        data.m_childShapeAabbs == ZV_NULL && data.m_childShapeKeys == ZV_NULL && data.m_capacityChildShapeAabbs == 0;
    const bool allSet =
        data.m_childShapeAabbs != ZV_NULL && data.m_childShapeKeys != ZV_NULL && data.m_capacityChildShapeAabbs != 0;
    ZV_ASSERT(0xad808121, allNull || allSet, "BoundingVolumeData sub-allocations incorrect");
    if (data.m_childShapeAabbs != ZV_NULL)
        m_collidable.freeBoundingVolumeData();

    if (world == ZV_NULL || shape == ZV_NULL || world->m_collisionDispatcher == ZV_NULL)
        return;
    const zvcdShapeType::ShapeTypeEnum type = shape->getType();
    if (type == zvcdShapeType::STATIC_COMPOUND || type == zvcdShapeType::BV_COMPRESSED_MESH)
        return;
    const zvpCollisionDispatcher* dispatcher = world->m_collisionDispatcher;
    bool isBvTree;
    // The order matters for a type registered as both: it counts as a collection and so gets a
    // cache even on a fixed or keyframed body, which a tree shape does not.
    if (dispatcher->hasAlternateType(type, zvcdShapeType::COLLECTION))
        isBvTree = false;
    else if (dispatcher->hasAlternateType(type, zvcdShapeType::BV_TREE))
        isBvTree = true;
    else
        return;
    const zvpShapeContainer* container = shape->getContainer();
    if (container == ZV_NULL || (isBvTree && isFixedOrKeyframed()))
        return;

    // The room is sized for the children the shape has now.
    const int numChildren = type == zvcdShapeType::LIST ? static_cast<const zvpListShape*>(shape)->getNumChildShapes()
                                                        : container->getNumChildShapes();
    m_collidable.allocateBoundingVolumeData(numChildren);
    // The new room holds no boxes yet, so the data is marked as not computed and the next update
    // fills it.
    data.invalidate();
    // A fixed body is never integrated, so its box would otherwise stay unset.
    const zvMotionState* motionState = static_cast<const zvMotionState*>(m_collidable.getMotionState());
    // If the world has no collision input or the collidable no motion state, the data stays marked
    // as not computed.
    if (isFixed() && world->m_collisionInput != ZV_NULL && motionState != ZV_NULL)
        zvpEntityAabbUtil::updateCollidableAabb(*world->m_collisionInput, *motionState, m_collidable);
}

// Frees the arrays of an entity whose memory came from a packfile and whose destructor will not
// run. An array still in use is reported and kept, since others may depend on its entries; an
// empty one gives back its storage.
void zvpEntity::deallocateInternalArrays()
{
    checkWriteAccess();
    releaseLimitContactImpulseUtil();
    if (m_motion.getMemorySizeAndFlags() != 0)
        ZV_WARN(0x234f224a, "Entity at address " << static_cast<const void*>(this)
                                                 << " was loaded from a packfile but has a user allocated "
                                                    "zvMotionState.\nPlease call in-place destructor to deallocate.\n");

    const void* self = this;
    auto report = [self](int id, const char* what) {
        ZV_ASSERT(id, false,
                  "Entity at address " << self << what << "\nPlease call in-place destructor to deallocate.\n");
    };

    zvArray<zvpLinkedCollidable::CollisionEntry>& entries = m_collidable.getCollisionEntries();
    if (!entries.isEmpty())
        ZV_ASSERT(0x234f223a, false,
                  "0\nEntity at address " << self << " has linked collidables with non-zero collision entries array."
                                          << "\nPlease call in-place destructor to deallocate.\n");
    else
        entries.clearAndDeallocate();

    if (!m_constraintsMaster.isEmpty())
        report(0x234f2249, " has non-zero m_constraintsMaster array.");
    else
        freeSmallArray(m_constraintsMaster);
    if (!m_constraintsSlave.isEmpty())
        report(0x234f2248, " has non-zero m_constraintsSlave array.");
    else
        m_constraintsSlave.clearAndDeallocate();
    if (!m_constraintRuntime.isEmpty())
        report(0x234f2247, " has non-zero m_constraintRuntime array.");
    else
        m_constraintRuntime.clearAndDeallocate();
    // Asks for live listeners and not for the size, because removal leaves null slots: three
    // cleared slots make an array of size 3 that may be freed.
    if (hasLiveListener(m_contactListeners))
        report(0x234f2246, " has non-zero m_collisionListeners array.");
    else
        freeSmallArray(m_contactListeners);

    if (m_extendedListeners != ZV_NULL)
    {
        const bool liveActivation = hasLiveListener(m_extendedListeners->m_activationListeners);
        const bool liveEntity = hasLiveListener(m_extendedListeners->m_entityListeners);
        if (liveActivation)
            report(0x234f224b, " has non-zero m_activationListeners array.");
        else
            freeSmallArray(m_extendedListeners->m_activationListeners);
        if (liveEntity)
            report(0x234f224c, " has non-zero m_entityListeners array.");
        else
            freeSmallArray(m_extendedListeners->m_entityListeners);
        // The block may go once both lists are free of listeners. Their storage was released
        // above, so no destructor has to run; with one live list the block stays, because that
        // list is inside it.
        if (!liveActivation && !liveEntity)
        {
            zvMemoryRouter::getInstance().heap().freeBlock(m_extendedListeners, int(sizeof(ExtendedListeners)));
            m_extendedListeners = ZV_NULL;
        }
    }

    // Unlike listeners, actions leave no null slots behind when they are detached, so the size
    // alone tells whether one is left.
    if (!m_actions.isEmpty())
        report(0x234f224d, " has non-zero m_actions array.");
    else
        freeSmallArray(m_actions);
}
