/*
 * Supplies the life cycle shared by agents whose whole state is a one-to-n track: building it in
 * the entry's memory, passing filter and time changes on to the machine, and tearing it down.
 * Create must run before any of the other track functions, and destroy ends the track's life. The
 * same code also builds the dispatcher record and hands out scratch key arrays from the thread's
 * stack.
 */
#include <Rigidsim/Collide/Agent3/BvTreeAgent3/zvpMidphaseAgent3.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/1n/zvpAgent1nMachine.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>

#include <new>

namespace
{
    constexpr zvUint32 MARKER = 0xCDCDCDCDu;

    // Allocation and release both take their size from here, so they agree as long as the count
    // does. With 4-byte keys, a count of 2047 needs 8192 bytes, already a multiple of 128; a count
    // of 2048 needs 8196 and rounds up to 8320.
    int keyBytes(int count)
    {
        return (int(sizeof(zvpShapeKey)) * (count + 1) + 127) & ~127;
    }
} // namespace

zvpAgentData* zvpMidphaseAgent3_create(const zvpAgent3Input& input, zvpAgentEntry*, zvpAgentData* data)
{
    const zvpCollisionDispatcher* d = input.m_input->m_dispatcher;
    const int typeB = input.m_bodyB->getShape()->getType();
    ZV_ASSERT(0xF031ED46,
              d->hasAlternateType(typeB, zvcdShapeType::BV_TREE) ||
                  d->hasAlternateType(typeB, zvcdShapeType::COLLECTION),
              "The bodyB's shape must implement the zvpShapeCollection or zvpBvTreeShape interface.");
    // The entry's memory is raw, so the track's array has to be constructed in place before the
    // machine sets it up.
    zvpMidphaseAgentData* m = new (data) zvpMidphaseAgentData;
    m->m_marker = MARKER;
    zvAgent1nMachine_InitTrack(m->m_agent1nTrack);
    return zvpMidphaseAgent3_getEnd(data);
}

// The machine goes first, as it needs the dispatcher, manager and owner to take down the child
// agents. The explicit destructor then matches the placement new in create; the entry's own memory
// is not freed here.
void zvpMidphaseAgent3_destroy(zvpAgentEntry*, zvpAgentData* data, zvpContactMgr* mgr, zvpConstraintOwner* owner,
                               zvpCollisionDispatcher* dispatcher)
{
    zvpMidphaseAgentData* m = zvpMidphaseAgent3_getData(data);
    zvAgent1nMachine_Destroy(m->m_agent1nTrack, dispatcher, mgr, owner);
    m->~zvpMidphaseAgentData();
}

void zvpMidphaseAgent3_invalidateTim(zvpAgentEntry*, zvpAgentData* data, const zvpCollisionInput& input)
{
    zvAgent1nMachine_InvalidateTim(zvpMidphaseAgent3_getData(data)->m_agent1nTrack, input);
}

void zvpMidphaseAgent3_warpTime(zvpAgentEntry*, zvpAgentData* data, zvReal oldTime, zvReal newTime,
                                const zvpCollisionInput& input)
{
    zvAgent1nMachine_WarpTime(zvpMidphaseAgent3_getData(data)->m_agent1nTrack, oldTime, newTime, input);
}

// The visitor input only borrows pointers and lives on the stack, so it is good for this one call.
// Child shapes are looked up through the container of B's shape.
void zvpMidphaseAgent3_updateFilterSingle(zvpAgent1nTrack& track, const zvpCdBody& bodyA, const zvpCdBody& bodyB,
                                          const zvpCollisionInput& input, zvpContactMgr* mgr, zvpConstraintOwner* owner)
{
    zvpAgent1nMachine_VisitorInput v;
    v.m_bodyA = &bodyA;
    v.m_collectionBodyB = &bodyB;
    v.m_containerShapeB = bodyB.getShape()->getContainer();
    v.m_input = &input;
    v.m_contactMgr = mgr;
    v.m_constraintOwner = owner;
    zvAgent1nMachine_UpdateFilterSingle(track, v);
}

// Sets no functions for cleanup or for single contact points: this agent's data holds just a track
// and no contact-point ids of its own.
zvpCollisionDispatcher::Agent3Funcs zvpMidphaseAgent3_makeFuncs(zvpCollisionDispatcher::Agent3ProcessFunc process,
                                                                zvpCollisionDispatcher::Agent3UpdateFilterFunc filter)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = zvpMidphaseAgent3_create;
    f.m_destroyFunc = zvpMidphaseAgent3_destroy;
    f.m_updateFilterFunc = filter;
    f.m_invalidateTimFunc = zvpMidphaseAgent3_invalidateTim;
    f.m_warpTimeFunc = zvpMidphaseAgent3_warpTime;
    f.m_processFunc = process;
    f.m_isPredictive = 1;
    return f;
}

zvpShapeKey* zvpMidphaseAgent3_allocateKeys(int count)
{
    return static_cast<zvpShapeKey*>(zvMemoryRouter::getInstance().stack().allocateBlock(keyBytes(count)));
}

// Stack blocks are given back in reverse order of allocation, so free the keys before any block
// taken earlier.
void zvpMidphaseAgent3_freeKeys(zvpShapeKey* keys, int count)
{
    zvMemoryRouter::getInstance().stack().freeBlock(keys, keyBytes(count));
}
