/*
 * Gives a shape phantom one collision agent per overlapping collidable and answers linear cast,
 * closest point and penetration queries through those agents. An agent is created when the overlap
 * is added and released when it is removed or the phantom is destroyed. Adding needs a world with
 * a dispatcher and a collision input, because the agent is built from them. Queries walk the
 * details from last to first and skip those without an agent.
 */
#include <Rigidsim/Dynamics/Phantom/zvpCachingShapePhantom.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Query/zvpCdBodyPairCollector.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    // Shared by the entry points that need a world, so they report the same condition under one
    // id.
    constexpr zvUint32 s_notAddedId = 0x14a410e1;
    constexpr const char* s_notAddedText = "zvpCachingShapePhantom has not been added to an zvpWorld.";
    /// What the narrow phase may leave in an input's spare-sector slot.
    constexpr int s_agentSectorSize = 512;

    /// Agents of a phantom have no contact manager, so nothing reaches the owner.
    struct LocalConstraintOwner : zvpConstraintOwner
    {
        LocalConstraintOwner() { m_constraintInfo.clear(); }
    };

    // A detail may hold a null agent and still count as an overlap, which is why null is accepted
    // here and tested in each query. The agent must not be used after cleanup.
    void releaseAgent(zvpCollisionAgent* agent)
    {
        if (agent == ZV_NULL)
            return;
        LocalConstraintOwner owner;
        agent->cleanup(&owner);
    }
} // namespace

zvpCachingShapePhantom::zvpCachingShapePhantom(const zvpShape* shape, const zvTransformf& transform,
                                               zvUint32 collisionFilterInfo)
    : zvpShapePhantom(shape, transform), m_orderDirty(false)
{
    m_collidable.getBroadPhaseHandle()->setCollisionFilterInfo(collisionFilterInfo);
}

// Runs before the base destructor notifies the phantom listeners, so the agents are already gone
// when they hear of the deletion.
zvpCachingShapePhantom::~zvpCachingShapePhantom()
{
    for (const CollisionDetail& detail : m_collisionDetails)
        releaseAgent(detail.m_agent);
}

// The shape types are read without a further check, so acceptsCollidable must have turned away a
// collidable with no shape.
void zvpCachingShapePhantom::addOverlappingCollidable(zvpCollidable* collidable)
{
    // The room is taken first: an agent made for a detail that could not be listed would never be freed.
    if (!takeOverlapRoom(m_collisionDetails) || !acceptsCollidable(collidable))
        return;
    const zvpWorld* world = m_world;
    if (world == ZV_NULL || world->m_collisionDispatcher == ZV_NULL || world->m_collisionInput == ZV_NULL)
    {
        ZV_ASSERT(s_notAddedId, false, s_notAddedText);
        return;
    }
    zvpCollisionDispatcher* dispatcher = world->m_collisionDispatcher;
    // Works on a copy because the next lines change fields for this creation only, and the world's
    // own input has to stay as it is.
    zvpProcessCollisionInput input = *world->m_collisionInput;
    input.m_createPredictiveAgents = 0;
    input.m_collisionQualityInfo = dispatcher->getCollisionQualityInfo(0);
    // Cleared so that a non-null slot after creation can only be a sector left by the create
    // function. Otherwise the free below could release a block belonging to the world.
    input.m_spareAgentSector = ZV_NULL;
    const zvpCollisionDispatcher::CreateFunc create =
        dispatcher->getCreateFunc(m_collidable.getShape()->getType(), collidable->getShape()->getType(), false);
    m_collisionDetails.pushBackUnchecked({create(m_collidable, *collidable, input, ZV_NULL), collidable});
    m_orderDirty = true;
    if (input.m_spareAgentSector != ZV_NULL)
        zvMemoryRouter::getInstance().heap().freeBlock(input.m_spareAgentSector, s_agentSectorSize);
}

bool zvpCachingShapePhantom::isOverlappingCollidableAdded(const zvpCollidable* collidable) const
{
    checkReadAccess();
    return findDetail(m_collisionDetails, collidable) >= 0;
}

// The release step is passed in as a callback, so the agent goes together with its detail.
void zvpCachingShapePhantom::removeOverlappingCollidable(zvpCollidable* collidable)
{
    removeDetail(m_collisionDetails, m_orderDirty, collidable,
                 [](const CollisionDetail& detail) { releaseAgent(detail.m_agent); });
}

void zvpCachingShapePhantom::ensureDeterministicOrder()
{
    sortDetails(m_collisionDetails, m_orderDirty);
}

zvpPhantom* zvpCachingShapePhantom::clone() const
{
    return cloneAs<zvpCachingShapePhantom>();
}

// Existing agents are updated in place, so the details and their order stay unchanged and the
// order flag is not touched. One temporary owner serves all the calls.
void zvpCachingShapePhantom::updateShapeCollectionFilter()
{
    checkWriteAccess();
    const zvpCollisionInput* worldInput = queryInput(ZV_NULL, s_notAddedId, s_notAddedText);
    if (worldInput == ZV_NULL)
        return;
    const zvpCollisionInput input = *worldInput;
    LocalConstraintOwner owner;
    for (const CollisionDetail& detail : m_collisionDetails)
        if (detail.m_agent != ZV_NULL)
            detail.m_agent->updateShapeCollectionFilter(m_collidable, *detail.m_collidable, input, &owner);
}

void zvpCachingShapePhantom::deallocateInternalArrays()
{
    deallocateDetails(m_collisionDetails);
}

// When preparation fails, nothing is cast and the collectors receive nothing from this call. Each
// agent was chosen for its pair of shapes when the overlap was added, so the loop needs no
// dispatcher lookup.
void zvpCachingShapePhantom::setPositionAndLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                                                      zvpCdPointCollector& castCollector,
                                                      zvpCdPointCollector* startCollector)
{
    zvpLinearCastCollisionInput castInput;
    if (!prepareLinearCast(position, input, castInput, s_notAddedId, s_notAddedText))
        return;
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i)
    {
        const CollisionDetail& detail = m_collisionDetails[i];
        if (detail.m_agent != ZV_NULL)
            detail.m_agent->linearCast(m_collidable, *detail.m_collidable, castInput, castCollector, startCollector);
    }
}

// With no input given, the world's is used; if neither is available the collector is left
// untouched. Write access is demanded although this is a query, because it works through agents
// that keep caches between calls.
void zvpCachingShapePhantom::getClosestPoints(zvpCdPointCollector& collector, const zvpCollisionInput* input)
{
    checkWriteAccess();
    const zvpCollisionInput* in = queryInput(input, s_notAddedId, s_notAddedText);
    if (in == ZV_NULL)
        return;
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i)
    {
        const CollisionDetail& detail = m_collisionDetails[i];
        if (detail.m_agent != ZV_NULL)
            detail.m_agent->getClosestPoints(m_collidable, *detail.m_collidable, *in, collector);
    }
}

// List order matters because the walk can stop early. With details A, B, C it starts at C, and a
// collector satisfied there never sees B or A, hence the warning about a dirty order.
void zvpCachingShapePhantom::getPenetrations(zvpCdBodyPairCollector& collector, const zvpCollisionInput* input)
{
    checkWriteAccess();
    const zvpCollisionInput* in = queryInput(input, s_notAddedId, s_notAddedText);
    if (in == ZV_NULL)
        return;
    warnOrderDirty(m_orderDirty);
    for (int i = m_collisionDetails.getSize() - 1; i >= 0; --i)
    {
        const CollisionDetail& detail = m_collisionDetails[i];
        if (detail.m_agent != ZV_NULL)
            detail.m_agent->getPenetrations(m_collidable, *detail.m_collidable, *in, collector);
        // Tested after the agent call, so a collector that arrives with the flag already set still
        // gets the last detail examined. Reset it between queries.
        if (collector.m_earlyOut)
            break;
    }
}
