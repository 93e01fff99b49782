/*
 * Builds the empty world and supplies its access marks, listener lists, extensions and
 * violated-constraint callbacks. Most entry points begin with an access check on
 * m_multiThreadCheck, and the mark methods carry the broadphase's own check along with the world's
 * so that both agree. Listener removal only nulls a slot; a callback pass such as
 * fireViolatedConstraintCallbacks squeezes the nulls out once it has finished calling. Constraint
 * changes made while island jobs run are bracketed by a begin and end pair that holds one critical
 * section and marks both the island and the fixed island. Each mark, lock or begin call needs its
 * matching counterpart, released by the same caller.
 */
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/BroadPhase/zvpBroadPhase.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintListener.h>
#include <Rigidsim/Dynamics/World/Extension/zvpWorldExtension.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <new>

namespace
{
    // The report ids and texts of one listener array, kept as data so that the two templates below
    // serve every listener type.
    struct ListenerMessages
    {
        zvUint32 m_addId;
        const char* m_addText;
        zvUint32 m_removeId;
        const char* m_removeText;
    };

    // Shared body of the generated add methods. The array stores the bare pointer, so a listener
    // must be removed before it is destroyed.
    template <typename T>
    void addListener(const zvpWorld& world, zvArray<T*>& listeners, T* listener, const ListenerMessages& messages)
    {
        world.checkReadWrite();
        // A listener added twice is called twice per pass.
        ZV_ASSERT(messages.m_addId, listeners.indexOf(listener) < 0, messages.m_addText);
        // Runs even after a duplicate was reported. Appending also keeps the index of each
        // listener already there, so a pass in progress is not disturbed.
        listeners.pushBack(listener);
    }

    /// The slot stays, null, so that a callback pass running over the array keeps its place.
    template <typename T>
    void removeListener(const zvpWorld& world, zvArray<T*>& listeners, T* listener, const ListenerMessages& messages)
    {
        world.checkReadWrite();
        const int i = listeners.indexOf(listener);
        // An unknown listener is reported and the array stays as it was. This also covers a second
        // remove of a listener that was added once, because its slot is already null.
        if (i < 0)
        {
            ZV_ASSERT(messages.m_removeId, false, messages.m_removeText);
            return;
        }
        // Clears one slot per call, so a listener that was added twice stays registered once until
        // it is removed again.
        listeners[i] = ZV_NULL;
    }

    // Compacts in place and keeps the order: [A, null, B] becomes [A, B] with kept = 2. Indices
    // after a null slot shift down, so it may run only when no loop is still walking the array by
    // index.
    template <typename T> void removeNullSlots(zvArray<T*>& listeners)
    {
        int kept = 0;
        // kept never runs ahead of i, so each write lands on a slot that has already been read.
        for (int i = 0; i < listeners.getSize(); ++i)
            if (listeners[i])
                listeners[kept++] = listeners[i];
        listeners.setSize(kept);
    }

    // Does nothing without a broadphase, which is the state the default constructor leaves, so a
    // world can be marked before its components are filled in.
    ZV_FORCE_INLINE void markBroadPhaseForRead(zvpBroadPhase* broadPhase)
    {
        if (broadPhase)
            broadPhase->m_multiThreadCheck.markForRead(zvMultiThreadCheck::RECURSIVE);
    }
} // namespace

// Generates one add and remove pair together with its message record. NAME is pasted into both
// method names and the record's name, so it has to be unique among the uses below and match the
// declarations in the class.
#define ZVP_WORLD_LISTENER_ARRAY(NAME, TYPE, MEMBER, ADD_ID, ADD_TEXT, REMOVE_ID, REMOVE_TEXT)                         \
    namespace                                                                                                          \
    {                                                                                                                  \
        constexpr ListenerMessages s_messages##NAME = {ADD_ID, ADD_TEXT, REMOVE_ID, REMOVE_TEXT};                      \
    }                                                                                                                  \
    void zvpWorld::add##NAME(TYPE* listener)                                                                           \
    {                                                                                                                  \
        addListener(*this, MEMBER, listener, s_messages##NAME);                                                        \
    }                                                                                                                  \
    void zvpWorld::remove##NAME(TYPE* listener)                                                                        \
    {                                                                                                                  \
        removeListener(*this, MEMBER, listener, s_messages##NAME);                                                     \
    }

// To add a listener kind, declare the array and both methods in the class and add one use here;
// the argument order is name, type, member, add id and text, remove id and text.
ZVP_WORLD_LISTENER_ARRAY(ActionListener, zvpActionListener, m_actionListeners, 0x7D1E9387,
                         "You tried to add a world action listener twice", 0x52E10E50,
                         "You tried to remove a world action listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(EntityListener, zvpEntityListener, m_entityListeners, 0x41FECF63,
                         "You tried to add a world entity listener twice", 0x7E5DCF64,
                         "You tried to remove a world entity listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(PhantomListener, zvpPhantomListener, m_phantomListeners, 0x4AA03AAF,
                         "You tried to add a zvpPhantomListener twice", 0x25CE777C,
                         "You tried to remove a zvpPhantomListener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(WorldConstraintListener, zvpConstraintListener, m_constraintListeners, 0x1A5B73B6,
                         "You tried to add a world constraint listener twice", 0x14E7D731,
                         "You tried to remove a world constraint listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(WorldDeletionListener, zvpWorldDeletionListener, m_worldDeletionListeners, 0x2AD1617F,
                         "You tried to add a world deletion listener twice", 0x12F005E2,
                         "You tried to remove a world deletion listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(IslandActivationListener, zvpIslandActivationListener, m_islandActivationListeners, 0x1A14BF93,
                         "You tried to add a world activation listener twice", 0x137408F4,
                         "You tried to remove a world activation listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(WorldPostSimulationListener, zvpWorldPostSimulationListener, m_worldPostSimulationListeners,
                         0x619DAE7F, "You tried to add a world post simulation listener twice", 0x5EB3CB29,
                         "You tried to remove a world post simulation listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(WorldPostIntegrateListener, zvpWorldPostIntegrateListener, m_worldPostIntegrateListeners,
                         0x619DAE7F, "You tried to add a world post simulation listener twice", 0x5EB3CB29,
                         "You tried to remove a world post simulation listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(WorldPostCollideListener, zvpWorldPostCollideListener, m_worldPostCollideListeners, 0x63A352B1,
                         "You tried to add a world post detection listener twice", 0x67C333B0,
                         "You tried to remove a world post detection listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(IslandPostIntegrateListener, zvpIslandPostIntegrateListener, m_islandPostIntegrateListeners,
                         0x4654251A, "You tried to add a island post simulation listener twice", 0x143FDEF2,
                         "You tried to remove a island post simulation listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(IslandPostCollideListener, zvpIslandPostCollideListener, m_islandPostCollideListeners,
                         0x5C983E76, "You tried to add a island post detection listener twice", 0x60701A8C,
                         "You tried to remove a island post detection listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(ContactListener, zvpContactListener, m_contactListeners, 0x1DEBCC37,
                         "You tried to add a world collision listener twice", 0x6C3FE017,
                         "You tried to remove a world collision listener, which was never added")
ZVP_WORLD_LISTENER_ARRAY(ContactImpulseLimitBreachedListener, zvpContactImpulseLimitBreachedListener,
                         m_contactImpulseLimitBreachedListeners, 0x2AD1617F,
                         "You tried to add a zvpContactImpulseLimitBreachedListener twice", 0x12F005E2,
                         "You tried to remove a zvpContactImpulseLimitBreachedListener, which was never added")

#undef ZVP_WORLD_LISTENER_ARRAY

zvpWorld::zvpWorld()
    : m_simulation(ZV_NULL), m_gravity(0.0f, 0.0f, 0.0f, 0.0f), m_fixedIsland(ZV_NULL), m_fixedRigidBody(ZV_NULL),
      m_maintenanceMgr(ZV_NULL), m_memoryWatchDog(ZV_NULL), m_assertOnRunningOutOfSolverMemory(true),
      m_broadPhaseType(zvpWorldCinfo::BROADPHASE_TYPE_SAP), m_broadPhase(ZV_NULL), m_broadPhaseDispatcher(ZV_NULL),
      m_phantomBroadPhaseListener(ZV_NULL), m_entityEntityBroadPhaseListener(ZV_NULL),
      m_broadPhaseBorderListener(ZV_NULL), m_multithreadedSimulationJobData(ZV_NULL), m_collisionInput(ZV_NULL),
      m_collisionFilter(ZV_NULL), m_collisionDispatcher(ZV_NULL), m_convexListFilter(ZV_NULL),
      m_pendingOperations(ZV_NULL), m_pendingOperationsCount(0), m_pendingBodyOperationsCount(0),
      m_criticalOperationsLockCount(0), m_criticalOperationsLockCountForPhantoms(0),
      m_blockExecutingPendingOperations(false), m_criticalOperationsAllowed(true), m_pendingOperationQueues(ZV_NULL),
      m_pendingOperationQueueCount(1), m_processActionsInSingleThread(true),
      m_allowIntegrationOfIslandsWithoutConstraintsInASeparateJob(false), m_minDesiredIslandSize(0),
      m_modifyConstraintCriticalSection(ZV_NULL), m_isLocked(0), m_islandDirtyListCriticalSection(ZV_NULL),
      m_propertyMasterLock(ZV_NULL), m_wantSimulationIslands(true), m_snapCollisionToConvexEdgeThreshold(0.0f),
      m_snapCollisionToConcaveEdgeThreshold(0.0f), m_enableToiWeldRejection(false), m_wantDeactivation(true),
      m_shouldActivateOnRigidBodyTransformChange(true), m_deactivationReferenceDistance(0.0f),
      m_toiCollisionResponseRotateNormal(0.0f), m_maxSectorsPerMidphaseCollideTask(0),
      m_maxSectorsPerNarrowphaseCollideTask(0), m_processToisMultithreaded(false),
      m_maxEntriesPerToiMidphaseCollideTask(0), m_maxEntriesPerToiNarrowphaseCollideTask(0),
      m_maxNumToiCollisionPairsSinglethreaded(0), m_simulationType(zvpWorldCinfo::SIMULATION_TYPE_INVALID),
      m_numToisTillAllowedPenetrationSimplifiedToi(0.0f), m_numToisTillAllowedPenetrationToi(0.0f),
      m_numToisTillAllowedPenetrationToiHigher(0.0f), m_numToisTillAllowedPenetrationToiForced(0.0f),
      m_lastEntityUid(0xFFFFFFFF), m_lastIslandUid(0), m_lastConstraintUid(0xFFFFFFFF),
      m_violatedConstraintArray(ZV_NULL), m_broadPhaseBorder(ZV_NULL), m_destructionWorld(ZV_NULL), m_npWorld(ZV_NULL),
      m_dynamicsStepInfo(), m_broadPhaseNumMarkers(0), m_sizeOfToiEventQueue(0), m_broadPhaseQuerySize(0),
      m_broadPhaseUpdateSize(0), m_contactPointGeneration(zvpWorldCinfo::CONTACT_POINT_REJECT_MANY),
      m_useCompoundSpuElf(false), m_deactivationNumInactiveFramesSelectFlag0(0),
      m_deactivationNumInactiveFramesSelectFlag1(0), m_deactivationIntegrateCounter(0)
{
    // The router hands out raw memory, so the record is constructed in place on the next line.
    // Because it does not come from a new expression, it has to be given back to the same heap
    // after an explicit destructor call, not with delete.
    void* violated = zvMemoryRouter::getInstance().heap().allocateBlock(int(sizeof(zvpViolatedConstraintArray)));
    m_violatedConstraintArray = ::new (violated) zvpViolatedConstraintArray;
    // Starts the record empty, so a call to fireViolatedConstraintCallbacks before the first step
    // finds nothing to report.
    m_violatedConstraintArray->reset();
    // The extents are an array member that the initializer list leaves out, so they are zeroed
    // here.
    m_broadPhaseExtents[0].setZero();
    m_broadPhaseExtents[1].setZero();
    // The queue receives the world's address while the constructor is still running. It is created
    // after the initializer list, so the counters and flags it belongs to already hold their start
    // values.
    m_pendingOperations = new zvpWorldOperationQueue(this);
    zvpDebugInfoOnPendingOperationQueues::createDebugInfo(this);
    // A static method that is called again for each world built this way; the seams it sets are
    // process-wide and do not belong to this instance.
    installWorldOperations();
}

// The parameter is unnamed because both marks are taken in recursive mode, which lets nested
// readers mark again.
void zvpWorld::markForRead(zvMultiThreadCheck::ReadMode)
{
    m_multiThreadCheck.markForRead(zvMultiThreadCheck::RECURSIVE);
    markBroadPhaseForRead(m_broadPhase);
}

// Needs a broadphase that was already there when the mark was taken; installing or dropping one
// between mark and unmark would leave the two checks unbalanced.
void zvpWorld::unmarkForRead()
{
    m_multiThreadCheck.unmarkForRead();
    if (m_broadPhase)
        m_broadPhase->m_multiThreadCheck.unmarkForRead();
}

// Pairs with unmarkForWrite, which releases in the opposite order, so the broadphase mark is held
// strictly inside the world's.
void zvpWorld::markForWrite()
{
    m_multiThreadCheck.markForWrite();
    if (m_broadPhase)
        m_broadPhase->m_multiThreadCheck.markForWrite();
}

void zvpWorld::unmarkForWrite()
{
    if (m_broadPhase)
        m_broadPhase->m_multiThreadCheck.unmarkForWrite();
    m_multiThreadCheck.unmarkForWrite();
}

void zvpWorld::lock()
{
    // Taken before the mark, so a thread that has to wait here does so without holding a write
    // mark on the world.
    zvReferencedObject::lockAll();
    markForWrite();
    // Changed only while the write mark is held. Two nested lock calls bring it to 2, and it takes
    // two unlock calls to return to 0.
    ++m_isLocked;
}

// Undoes lock step by step in reverse: the count drops while the world is still marked, and the
// process-wide lock goes last.
void zvpWorld::unlock()
{
    --m_isLocked;
    unmarkForWrite();
    zvReferencedObject::unlockAll();
}

// Switches both checks together, because getMultithreadedAccessChecking reports a world and
// broadphase that differ. A broadphase installed later does not pick up the mode from here.
void zvpWorld::setMultithreadedAccessChecking(MtAccessChecking mode)
{
    zvMultiThreadCheck* broadPhaseCheck = m_broadPhase ? &m_broadPhase->m_multiThreadCheck : ZV_NULL;
    if (mode == MT_ACCESS_CHECKING_DISABLED)
    {
        m_multiThreadCheck.disableChecks();
        if (broadPhaseCheck)
            broadPhaseCheck->disableChecks();
    }
    else
    {
        m_multiThreadCheck.enableChecks();
        if (broadPhaseCheck)
            broadPhaseCheck->enableChecks();
    }
}

zvpWorld::MtAccessChecking zvpWorld::getMultithreadedAccessChecking() const
{
    const bool worldChecks = m_multiThreadCheck.isCheckingEnabled();
    // A mismatch is only reported; the answer below still follows the world's own check.
    if (m_broadPhase && m_broadPhase->m_multiThreadCheck.isCheckingEnabled() != worldChecks)
    {
        ZV_ASSERT(0xAD906241, false,
                  "zvpWorld's and zvpBroadPhase's m_multiThreadedChecks enable/disable state is not the same.");
    }
    return worldChecks ? MT_ACCESS_CHECKING_ENABLED : MT_ACCESS_CHECKING_DISABLED;
}

// The return value is true whatever is found, so the result of the test is visible only through
// the report.
bool zvpWorld::checkUnmarked() const
{
    // With checks off, isMarkedForWrite answers true, so without this guard an unmarked world
    // would be reported as locked.
    if (m_multiThreadCheck.isCheckingEnabled())
    {
        ZV_ASSERT(0xF032E323,
                  !m_multiThreadCheck.isMarkedForWrite() &&
                      m_multiThreadCheck.getThreadId() != zvMultiThreadCheck::MARKED_RO,
                  "You cannot have a lock on the world now");
    }
    return true;
}

void zvpWorld::checkMarkedOrMultithreaded() const
{
    checkReadOnly();
    // isMarkedForWrite also answers true while checks are off.
    const bool marked =
        m_multiThreadCheck.isMarkedForWrite() ||
        (m_multiThreadCheck.isCheckingEnabled() && m_multiThreadCheck.getThreadId() == zvMultiThreadCheck::MARKED_RO);
    // A multithreaded simulation passes without any mark. With checks off, marked is true and
    // nothing is reported either.
    ZV_ASSERT(0xF0232344, marked || m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED,
              "m_simulationType == zvpWorldCinfo::SIMULATION_TYPE_MULTITHREADED");
}

void zvpWorld::beginConstraintModification(zvpSimulationIsland* island) const
{
    // Without the section there is nothing to serialize, so the call returns before the caller
    // test and island is never touched.
    if (!m_modifyConstraintCriticalSection)
        return;
    ZV_ASSERT(0xF02134ED, m_multiThreadCheck.isMarkedForWrite() || island->isProcessedByMultithreadedSimulation(),
              "You can only call this function during collision callbacks or when the world is locked");
    // The test above only reports; the section is entered even when it fails, so the matching end
    // call is still required.
    beginConstraintModificationUnchecked(island);
}

void zvpWorld::endConstraintModification(zvpSimulationIsland* island) const
{
    if (!m_modifyConstraintCriticalSection)
        return;
    // Tested before anything is released, while the marks taken by the begin call are still in
    // place.
    ZV_ASSERT(0xF02134FD, m_multiThreadCheck.isMarkedForWrite() || island->isProcessedByMultithreadedSimulation(),
              "You can only call this function during collision callbacks or when the world is locked");
    endConstraintModificationUnchecked(island);
}

void zvpWorld::beginConstraintModificationUnchecked(zvpSimulationIsland* island) const
{
    if (!m_modifyConstraintCriticalSection)
        return;
    // Entered before the marks, because the fixed island is shared by callers working on different
    // islands. The section lets one of them at a time mark it for writing.
    m_modifyConstraintCriticalSection->enter();
    island->m_islandAccessMark.markForWrite();
    // Marked whichever island was passed. When island is the fixed island itself it is marked
    // twice here and unmarked twice in the end call.
    m_fixedIsland->m_islandAccessMark.markForWrite();
}

void zvpWorld::endConstraintModificationUnchecked(zvpSimulationIsland* island) const
{
    if (!m_modifyConstraintCriticalSection)
        return;
    // Both marks are dropped before the section is left; otherwise the next thread could enter and
    // find the fixed island still marked for writing.
    island->m_islandAccessMark.unmarkForWrite();
    m_fixedIsland->m_islandAccessMark.unmarkForWrite();
    m_modifyConstraintCriticalSection->leave();
}

// A linear search in array order. No reference is added for the caller, so the pointer is good
// only while something else keeps the extension alive.
zvpWorldExtension* zvpWorld::findWorldExtension(int id) const
{
    checkReadOnly();
    // Only reported: the search still runs with -1 and would return an extension carrying that id.
    ZV_ASSERT(0x3A89E12D, id != -1, "You should not search for an extension with id -1.");
    for (zvpWorldExtension* extension : m_worldExtensions)
        if (extension->m_id == id)
            return extension;
    return ZV_NULL;
}

void zvpWorld::addWorldExtension(zvpWorldExtension* extension)
{
    checkReadWrite();
    ZV_ASSERT(0x34A7E8B5, m_worldExtensions.indexOf(extension) < 0,
              "Cannot add an extension which is already in the world.");
    // Stored, referenced and linked to the world before performAttachments, so that the extension
    // can already be found by id and can use m_world while it attaches.
    m_worldExtensions.pushBack(extension);
    extension->addReference();
    extension->m_world = this;
    extension->performAttachments(this);
}

void zvpWorld::removeWorldExtension(zvpWorldExtension* extension)
{
    checkReadWrite();
    const int i = m_worldExtensions.indexOf(extension);
    if (i < 0)
    {
        ZV_ASSERT(0x34A7E8B2, false, "Cannot remove an extension which isn't in the world.");
        return;
    }
    // Runs while the extension is still listed, linked and referenced, mirroring the state it had
    // during performAttachments. It must not remove other extensions, since i was looked up before
    // this call and is used again below.
    extension->performDetachments(this);
    extension->m_world = ZV_NULL;
    // This may be the last reference, so m_world is cleared before it and the pointer is not used
    // after it.
    extension->removeReference();
    // Works from the index alone. Removing A from [A, B, C] leaves [C, B], so callers cannot rely
    // on extensions staying in the order they were added.
    m_worldExtensions.removeAt(i);
}

void zvpWorld::fireViolatedConstraintCallbacks()
{
    checkReadWrite();
    zvpViolatedConstraintArray& violated = *m_violatedConstraintArray;
    // A relaxed load orders nothing else, so the threads that recorded violations must already
    // have been synchronized with this one, or the entries read below might not be visible yet.
    int count = violated.m_numConstraints.load(std::memory_order_relaxed);
    // A record that is exactly full warns too, since further violations would have had no room.
    // With a capacity of 128, a count of 128 warns and stays 128, while 140 warns and is cut to
    // 128, which keeps the loop inside the array.
    if (count >= zvpViolatedConstraintArray::CAPACITY)
    {
        ZVP_WARN_ONCE(0x34FE3455, "Running out of violated constraint buffer, this will lead to nondeterministic "
                                  "behavior");
        count = zvpViolatedConstraintArray::CAPACITY;
    }
    // With no violations or no listeners the calls and the compaction are skipped, so null slots
    // can stay in the array until a later pass that has something to report.
    if (count > 0 && !m_constraintListeners.isEmpty())
    {
        // Each constraint goes to all listeners before the next one is taken. The listener count
        // is read again per constraint, so a listener added during a callback is first called for
        // the following constraint.
        for (int c = 0; c < count; ++c)
        {
            // Last to first, so that a listener removing itself leaves the ones still to call in place.
            for (int i = m_constraintListeners.getSize() - 1; i >= 0; --i)
            {
                // A callback may shrink the array, for instance through a nested pass that
                // compacts it. If it drops from 3 to 1 while i is 2, then i = 1 is skipped and i =
                // 0 is still called.
                if (i >= m_constraintListeners.getSize())
                    continue;
                // Slots nulled by a remove, including one made earlier in this same pass, are
                // passed over.
                if (zvpConstraintListener* listener = m_constraintListeners[i])
                    listener->constraintViolatedCallback(violated.m_constraints[c]);
            }
        }
        // Left until the last constraint is done, because compacting between calls would move
        // listeners under the index loop.
        removeNullSlots(m_constraintListeners);
    }
    // Also reached when nobody listens; otherwise old violations would add up over the steps and
    // be reported again.
    violated.reset();
}
