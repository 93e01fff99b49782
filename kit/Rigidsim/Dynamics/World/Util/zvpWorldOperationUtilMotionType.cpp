// Changing a body's motion type while it is in a world: the body moves
// between the fixed island and the movable islands together with its
// constraints, actions and collision agents.

#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpRigidBodyAccess.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Dynamics/Action/zvpAction.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpBodyWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpAgentTrackMove.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationQueue.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <cstring>
#include <new>

namespace
{
    bool isDynamicType(int type)
    {
        return type != zvpMotion::MOTION_KEYFRAMED && type != zvpMotion::MOTION_FIXED;
    }

    /// Qualities 0, 1 and 9 are those of fixed and keyframed bodies.
    bool isFixedOrKeyframedQuality(int quality)
    {
        return quality == 0 || quality == 1 || quality == 9;
    }

    /// Raw storage for a byte copy of a motion: the copy is never constructed or destroyed.
    struct alignas(16) MotionBytes
    {
        unsigned char m_bytes[sizeof(zvpMaxSizeMotion)];
        zvpMotion* get() { return std::launder(reinterpret_cast<zvpMotion*>(m_bytes)); }
    };

    /// Places new contents over the embedded motion keeping its own reference word.
    template <typename F> zvpMotion* replaceInPlace(zvpEntity* body, F construct)
    {
        zvpMotion* old = body->getMotion();
        const zvUint32 word = old->m_memSizeAndRefCount;
        zvpMotion* motion = construct(static_cast<void*>(old));
        motion->m_memSizeAndRefCount = word;
        return motion;
    }

    /// Where each of the body's agents in the track goes: those with a fixed partner into the temporary
    /// track, those with a movable partner (only when the body becomes fixed) into the partner's island.
    auto agentTargetsOfBody(zvpEntity* body, zvpAgentNnTrack& track, zvpAgentNnTrack& temporary, bool becomesFixed)
    {
        zvpSimulationIsland* island = body->getSimulationIsland();
        ZV_ASSERT(0x0E6C6078, &track == &island->m_narrowphaseAgentTrack || &track == &island->m_midphaseAgentTrack,
                  "( &trackToScan == &entity->m_simulationIsland->m_narrowphaseAgentTrack) || ( &trackToScan == "
                  "&entity->m_simulationIsland->m_midphaseAgentTrack)");
        const zvpLinkedCollidable* own = body->getCollidable();
        return [island, own, &track, &temporary, becomesFixed](const zvpAgentNnEntry* entry) -> zvpAgentNnTrack*
        {
            if (entry->m_collidable[0] != own && entry->m_collidable[1] != own)
                return ZV_NULL;
            zvpEntity* partner = zvpGetRigidBodyFromCollidable(entry->m_collidable[0] == own ? entry->m_collidable[1]
                                                                                             : entry->m_collidable[0]);
            if (partner->isFixed())
                return &temporary;
            zvpSimulationIsland* other = partner->getSimulationIsland();
            if (!becomesFixed || other == island)
                return ZV_NULL;
            return track.m_nnTrackType == ZV_AGENT3_MIDPHASE_TRACK ? &other->m_midphaseAgentTrack
                                                                   : &other->m_narrowphaseAgentTrack;
        };
    }

    /// The island the body's moving actions leave: its own when it becomes fixed, else the fixed island.
    zvpSimulationIsland* actionsLeave(zvpWorld* world, zvpEntity* body, bool becomesFixed)
    {
        return becomesFixed ? body->getSimulationIsland() : world->m_fixedIsland;
    }

    /// Whether the action of the body's island it leaves moves with it: to the fixed island, one whose
    /// other entities are all fixed; from the fixed island, every one it simulates.
    bool movesWithBody(const zvpEntity* body, bool becomesFixed, zvpAction* action,
                       const zvpSimulationIsland* island)
    {
        if (action->getSimulationIsland() != island)
            return false;
        if (!becomesFixed)
            return true;
        zvLocalArray<zvpEntity*> entities(8);
        action->getEntities(entities);
        for (const zvpEntity* e : entities)
            if (e != body && e != ZV_NULL && !e->isFixed())
                return false;
        return true;
    }

    /// The body's actions that move with it, taken off the island they leave.
    void takeActions(zvpWorld* world, zvpEntity* body, bool becomesFixed, zvArray<zvpAction*>& actionsOut)
    {
        zvpSimulationIsland* island = actionsLeave(world, body, becomesFixed);
        ZV_ASSERT(0xF0FF0065, island != ZV_NULL, "island");
        if (island == ZV_NULL)
            return;
        if (!becomesFixed)
            ZV_ASSERT(0x5B68462E, island->m_isInActiveIslandsArray == island->m_activeMark, "Internal: just checking.");
        for (zvpAction* action : body->getActions())
        {
            if (!movesWithBody(body, becomesFixed, action, island))
                continue;
            ZV_ASSERT(0xAD000350, action->getSimulationIsland() == island, "action->getSimulationIsland() == island");
            action->addReference();
            island->removeAction(action);
            actionsOut.pushBack(action);
        }
        if (!actionsOut.isEmpty())
        {
            island->m_actionCompactionNeeded = 1;
            zvpWorldOperationUtil::addIslandToDirtyList(world, island);
        }
    }

    /// The action's other movable entities in another island join the body's island.
    void mergeWithActionEntities(zvpWorld* world, zvpEntity* body, zvpAction* action)
    {
        zvLocalArray<zvpEntity*> entities(8);
        action->getEntities(entities);
        for (zvpEntity* e : entities)
            if (e != ZV_NULL && e != body && !e->isFixed() && !body->isFixed() &&
                e->getSimulationIsland() != body->getSimulationIsland())
            {
                const bool merged = zvpWorldOperationUtil::mergeIslandsOfEntities(world, body, e);
                ZV_ASSERT(0x5A17E023, merged, "The room of a body's merges was taken before the change");
            }
    }

    void putBackActions(zvpWorld* world, zvpEntity* body, zvArray<zvpAction*>& actions)
    {
        zvpSimulationIsland* island = body->getSimulationIsland();
        for (zvpAction* action : actions)
        {
            island->addAction(action);
            mergeWithActionEntities(world, body, action);
            action->removeReference();
        }
        // The body's other actions stayed in the movable islands that simulate them (a tie to a keyframed
        // body, a chain): a body that is movable now shares their island too.
        if (body->isFixed())
            return;
        for (zvpAction* action : body->getActions())
            if (action->getSimulationIsland() != body->getSimulationIsland())
                mergeWithActionEntities(world, body, action);
    }

    /// The body's new quality may change which of its pairs keep or get agents.
    void reapplyCollisionFilter(zvpWorld* world, zvpRigidBody* body, int filterMode)
    {
        world->updateCollisionFilterOnEntity(body, zvpUpdateCollisionFilterOnEntityMode(filterMode),
                                             ZV_UPDATE_COLLECTION_FILTER_PROCESS_SHAPE_COLLECTIONS);
    }

    /// The sectors of the movable islands' tracks of the type: an island joined of some of them has no more.
    int sectorsOfMovableIslands(const zvpWorld* world, const zvpAgentNnTrack& temporary)
    {
        const bool midphase = temporary.m_nnTrackType == ZV_AGENT3_MIDPHASE_TRACK;
        int total = 0;
        for (const zvArray<zvpSimulationIsland*>* list :
             {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
            for (const zvpSimulationIsland* island : *list)
                total += (midphase ? island->m_midphaseAgentTrack : island->m_narrowphaseAgentTrack).m_sectors.getSize();
        return total;
    }

    /// The island a body made movable lands in, as addEntitySI picks it: a small active island, the world's one
    /// island without islands, else the spare.
    zvpSimulationIsland* landingIsland(zvpWorld* world, int activation, zvpSimulationIsland* spare)
    {
        if (!world->m_wantSimulationIslands)
            return world->m_activeSimulationIslands.isEmpty() ? ZV_NULL : world->m_activeSimulationIslands[0];
        zvpSimulationIsland* small =
            activation ? zvpWorldOperationUtil::findSmallIslandForMerge(world->m_activeSimulationIslands, world, 4,
                                                                        ZV_NULL, true)
                       : ZV_NULL;
        return small != ZV_NULL ? small : spare;
    }

    /// Made movable, the body then joins the islands of its movable partners (through its agents, constraints
    /// and actions): the island it lands in and each of those take the room of all of them joined, and the
    /// lists of islands and of queued merges a place for each merge, so that none of the merges is refused.
    /// False when refused, or when the joined island could not be numbered.
    bool takeJoinRoom(zvpWorld* world, zvpEntity* body, zvpSimulationIsland* landing)
    {
        if (!world->m_wantSimulationIslands)
            return true;
        zvArray<zvpSimulationIsland*> islands;
        bool taken = islands.reserve(4) == ZV_SUCCESS;
        auto add = [&](zvpSimulationIsland* island)
        {
            if (!taken || island == ZV_NULL || island->isFixed() || islands.indexOf(island) >= 0)
                return;
            taken = islands.reserve(islands.getSize() + 1) == ZV_SUCCESS;
            if (taken)
                islands.pushBackUnchecked(island);
        };
        auto addOf = [&](const zvpEntity* e)
        {
            if (e != ZV_NULL && e != body && !e->isFixed())
                add(e->getSimulationIsland());
        };
        add(landing);
        for (const zvpLinkedCollidable::CollisionEntry& entry : body->getCollidable()->getCollisionEntries())
            addOf(zvpGetRigidBodyFromCollidable(entry.m_partner));
        for (const zvConstraintInternal& intern : body->m_constraintsMaster)
            addOf(intern.getSlaveEntity());
        for (const zvpConstraintInstance* constraint : body->m_constraintsSlave)
            addOf(constraint->getOtherEntity(body));
        for (zvpAction* action : body->getActions())
        {
            zvLocalArray<zvpEntity*> entities(8);
            action->getEntities(entities);
            for (const zvpEntity* e : entities)
                addOf(e);
        }
        if (!taken)
            return false;
        const int merges = islands.getSize() - 1;
        if (merges <= 0)
            return true;
        int numEntities = 1, numActions = body->getActions().getSize(), midphase = 0, narrowphase = 0;
        for (const zvpSimulationIsland* island : islands)
        {
            numEntities += island->m_entities.getSize();
            numActions += island->m_actions.getSize();
            midphase += island->m_midphaseAgentTrack.m_sectors.getSize();
            narrowphase += island->m_narrowphaseAgentTrack.m_sectors.getSize();
        }
        if (numEntities > zvpSimulationIsland::MAX_ENTITIES)
            return false;
        for (zvpSimulationIsland* island : islands)
            if (island->m_entities.reserve(numEntities) != ZV_SUCCESS ||
                island->m_actions.reserve(numActions) != ZV_SUCCESS ||
                !zvAgentNnMachine_ReserveSectors(island->m_midphaseAgentTrack,
                                                 midphase - island->m_midphaseAgentTrack.m_sectors.getSize()) ||
                !zvAgentNnMachine_ReserveSectors(island->m_narrowphaseAgentTrack,
                                                 narrowphase - island->m_narrowphaseAgentTrack.m_sectors.getSize()))
                return false;
        // The constraints put back queue their merges.
        zvArray<zvWorldOperation::BiggestOperation>& queued = world->m_pendingOperations->m_islandMerges;
        const int numConstraints = body->m_constraintsMaster.getSize() + body->m_constraintsSlave.getSize();
        // A spare island it lands in is listed first.
        return world->m_activeSimulationIslands.reserve(world->m_activeSimulationIslands.getSize() + merges + 1) ==
                   ZV_SUCCESS &&
               world->m_dirtySimulationIslands.reserve(world->m_dirtySimulationIslands.getSize() + merges) ==
                   ZV_SUCCESS &&
               queued.reserve(queued.getSize() + numConstraints) == ZV_SUCCESS;
    }

    void warnQualityMismatch(const zvpRigidBody* body, bool oldDynamic)
    {
        if (isFixedOrKeyframedQuality(body->getQualityType()) != oldDynamic)
            return;
        ZV_WARN(0xAD4BB4DE, "Old quality type doesn't correspond to the old motionType. DO NOT call "
                            "entity->getCollidable()->setQualityType(ZV_COLLIDABLE_QUALITY_chosen_type) before the "
                            "call to zvpRigidBody::setMotionType(). Quality type changes are now handled by "
                            "setMotionType internally. ");
        ZV_WARN(0xAD4BB4DE, "This is important as the default collision filtering relies on qualityTypes of bodies "
                            "(and filters out fixed-fixed, fixed-keyframed, keyframed-keyframed interactions). Also "
                            "further asserts may be fired when processing TOI events for bodies with such inconsistent "
                            "motion-quality types settings.");
    }
} // namespace

void zvpWorldOperationUtil::replaceMotionObject(zvpRigidBody* body, int newType, bool newIsDynamic, bool oldIsDynamic,
                                                zvpWorld* world, zvpMaxSizeMotion* saved)
{
    if (world)
        world->checkReadWrite();
    zvpLinkedCollidable* collidable = body->getCollidableRw();
    zvpTypedBroadPhaseHandle* handle = collidable->getBroadPhaseHandle();
    zvpMotion* motion = body->getMotion();

    if (newIsDynamic && !oldIsDynamic)
    {
        zvpMaxSizeMotion* saved = motion->m_savedMotion;
        ZV_ASSERT(0xAD675DDD, saved != ZV_NULL,
                  "Cannot change a fixed or keyframed body into a dynamic body if it has not been initially created "
                  "as dynamic.");
        if (saved == ZV_NULL)
            return;
        motion->getMotionStateAndVelocities(saved);
        saved->m_deactivationNumInactiveFrames[0] = 0;
        saved->m_deactivationNumInactiveFrames[1] = 0;
        handle->m_objectQualityType = zvInt8(motion->m_savedQualityTypeIndex);
        motion = replaceInPlace(body,
                                [saved](void* storage)
                                {
                                    std::memcpy(storage, static_cast<const void*>(saved), sizeof(zvpMaxSizeMotion));
                                    return std::launder(static_cast<zvpMotion*>(storage));
                                });
        motion->m_savedMotion = ZV_NULL;
        saved->removeReference();
        body->setupBoundingVolumeData(world, collidable->getShape());
    }

    if (newIsDynamic && newType != motion->getType() && newType != zvpMotion::MOTION_DYNAMIC)
    {
        MotionBytes old;
        std::memcpy(old.m_bytes, static_cast<const void*>(motion), sizeof(old.m_bytes));
        zvMatrix3f inertia;
        old.get()->getInertiaLocal(inertia);
        const zvMotionState& state = *old.get()->getMotionState();
        motion = zvpRigidBody::createMotion(
            newType, old.get()->getPosition(), old.get()->getRotation(), old.get()->getMass(), inertia,
            state.getSweptTransform().m_centerOfMassLocal, state.m_maxLinearVelocity.getReal(),
            state.m_maxAngularVelocity.getReal(), &body->m_motion);
        motion->m_memSizeAndRefCount = old.get()->m_memSizeAndRefCount;
        old.get()->getMotionStateAndVelocities(motion);
        motion->m_savedMotion = old.get()->m_savedMotion;
        motion->m_savedQualityTypeIndex = old.get()->m_savedQualityTypeIndex;
    }

    if (!newIsDynamic)
    {
        MotionBytes copyBytes;
        std::memcpy(copyBytes.m_bytes, static_cast<const void*>(motion), sizeof(copyBytes.m_bytes));
        zvpMotion* copy = copyBytes.get();
        const zvVector4f position = copy->getPosition();
        const zvQuaternionf rotation = copy->getRotation();
        if (newType == zvpMotion::MOTION_FIXED)
        {
            motion = replaceInPlace(body, [&](void* storage)
                                    { return new (storage) zvpFixedRigidMotion(position, rotation); });
            motion->m_motionState = copy->m_motionState;
            motion->m_deactivationIntegrateCounter = copy->m_deactivationIntegrateCounter;
            if (copy->m_motionState.getSweptTransform().getInvDeltaTime().getReal() != 0.0f)
            {
                const zvReal time =
                    world ? world->m_dynamicsStepInfo.m_stepInfo.m_startTime
                          : copy->m_motionState.getSweptTransform().getBaseTime().getReal() +
                                1.0f / copy->m_motionState.getSweptTransform().getInvDeltaTime().getReal();
                zvSweptTransformfUtil::freezeMotionState(zvSimdReal(time), motion->m_motionState);
            }
        }
        else
        {
            motion = replaceInPlace(body, [&](void* storage)
                                    { return new (storage) zvpKeyframedRigidMotion(position, rotation); });
            copy->getMotionStateAndVelocities(motion);
        }
        ZV_ASSERT(0x5A17E00B, !oldIsDynamic || saved != ZV_NULL, "A dynamic motion made fixed needs its saved block");
        if (oldIsDynamic && saved != ZV_NULL)
        {
            const zvUint32 word = saved->m_memSizeAndRefCount;
            std::memcpy(static_cast<void*>(saved), copyBytes.m_bytes, sizeof(zvpMaxSizeMotion));
            saved->m_memSizeAndRefCount = word;
            saved->m_savedMotion = ZV_NULL;
            motion->m_savedMotion = saved;
            motion->m_savedQualityTypeIndex = zvUint16(handle->m_objectQualityType);
            body->setupBoundingVolumeData(world, collidable->getShape());
        }
        else
        {
            motion->m_savedMotion = copy->m_savedMotion;
            motion->m_savedQualityTypeIndex = copy->m_savedQualityTypeIndex;
        }
        body->m_solverData = 0;
        handle->m_objectQualityType = newType == zvpMotion::MOTION_FIXED ? 0 : 1;
    }

    // The body is out of its world here, so its own access check would ask for a mark of its own.
    collidable->setMotionState(&body->getMotion()->m_motionState);
    if (world)
        setDeactivationSelectFlags(world, body);
    ZV_ASSERT(0xAD56BCCD, collidable->getAllowedPenetrationDepth() > 0.0f,
              "Incorrect motion after a call to setMotionType.");
    ZV_ASSERT(0xAD56BCCE, body->getMotion()->m_motionState.m_objectRadius > 0.0f,
              "Incorrect motion after a call to setMotionType.");
}

void zvpWorldOperationUtil::setRigidBodyMotionType(zvpRigidBody* body, int newType, int activation, int filterMode)
{
    zvpWorld* world = body->getWorld();
    if (world)
    {
        world->checkReadWrite();
        if (body == world->m_fixedRigidBody)
        {
            ZV_ASSERT(0xAD4848B3, false, "Cannot call setMotionType for zvpWorld::getFixedRigidBody.");
            return;
        }
    }
    const int oldType = body->getMotionType();
    if (newType == oldType)
        return;
    if (oldType == zvpMotion::MOTION_FIXED)
        body->getCollidableRw()->getCollisionEntriesDeterministic();

    const bool oldIsDynamic = isDynamicType(oldType);
    const bool newIsDynamic = isDynamicType(newType);
    warnQualityMismatch(body, oldIsDynamic);
    if (newIsDynamic && !oldIsDynamic && body->getMotion()->m_savedMotion == ZV_NULL)
    {
        ZV_ASSERT(0x7585F7AB, false,
                  "Attempting to change zvpRigidBody's zvMotionType to a dynamic type. This cannot be performed for "
                  "bodies which were not initially constructed as dynamic.");
        return;
    }

    // The blocks the change needs come first: refused, nothing has changed. A dynamic body made fixed or
    // keyframed keeps its dynamic motion to come back to.
    zvpMaxSizeMotion* saved = ZV_NULL;
    if (oldIsDynamic && !newIsDynamic)
    {
        saved = new zvpMaxSizeMotion();
        if (saved == ZV_NULL)
        {
            ZV_WARN(0x5A17E00A, "Out of memory keeping a body's dynamic motion: its motion type stays as it was.");
            return;
        }
    }
    body->addReference();
    const bool becomesFixed = newType == zvpMotion::MOTION_FIXED;
    if (world == ZV_NULL || (oldType == zvpMotion::MOTION_FIXED) == becomesFixed)
    {
        replaceMotionObject(body, newType, newIsDynamic, oldIsDynamic, world, saved);
        if (world)
            reapplyCollisionFilter(world, body, filterMode);
        body->removeReference();
        return;
    }
    // A body made movable goes into a new island unless it joins a small one (or, without islands, into
    // the world's one island, which removeAll may have taken away): the island and its place in the list
    // are taken here.
    zvpSimulationIsland* spare = ZV_NULL;
    auto refuse = [&](const char* text)
    {
        ZV_WARN(0x5A17E002, text);
        if (saved != ZV_NULL)
            saved->removeReference();
        delete spare;
        body->removeReference();
    };
    if (!becomesFixed && world->m_wantSimulationIslands)
    {
        spare = new zvpSimulationIsland(world);
        zvArray<zvpSimulationIsland*>& islands =
            activation ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
        if (spare == ZV_NULL || islands.reserve(islands.getSize() + 1) != ZV_SUCCESS)
        {
            refuse("Out of memory making a body's island: its motion type stays as it was.");
            return;
        }
    }
    if (!becomesFixed && !world->m_wantSimulationIslands && world->m_activeSimulationIslands.isEmpty() &&
        addSingleActiveIsland(world) == ZV_NULL)
    {
        refuse("Out of memory making a body's island: its motion type stays as it was.");
        return;
    }

    // The room the body's agents take in their new tracks comes first: refused, nothing has changed.
    zvpSimulationIsland* island = body->getSimulationIsland();
    zvpAgentNnTrack narrowphase(ZV_AGENT3_NARROWPHASE_TRACK);
    zvpAgentNnTrack midphase(ZV_AGENT3_MIDPHASE_TRACK);
    const auto narrowphaseTargets =
        agentTargetsOfBody(body, island->m_narrowphaseAgentTrack, narrowphase, becomesFixed);
    const auto midphaseTargets = agentTargetsOfBody(body, island->m_midphaseAgentTrack, midphase, becomesFixed);
    zvpAgentMoveRoom room;
    zvpCountAgentMoves(island->m_narrowphaseAgentTrack, narrowphaseTargets, room);
    zvpCountAgentMoves(island->m_midphaseAgentTrack, midphaseTargets, room);
    // Made fixed, the body's agents with fixed partners go from the temporary tracks to the fixed island's,
    // whose sector lists take the temporary tracks' sectors.
    auto sectorsFor = [&room](const zvpAgentNnTrack& temporary)
    {
        const int perSector = zvpAgentNnSector::SECTOR_SIZE / temporary.getEntrySize();
        return (room.countOf(&temporary) + perSector - 1) / perSector;
    };
    // Made movable, the body learns its island only after the merges: the temporary tracks' lists take room
    // for that island's sectors too, so that joining them to it needs no block.
    auto joinRoom = [&](zvpAgentNnTrack& temporary)
    {
        return room.countOf(&temporary) == 0 ||
               temporary.m_sectors.reserve(sectorsFor(temporary) + sectorsOfMovableIslands(world, temporary)) ==
                   ZV_SUCCESS;
    };
    // Made movable, the body then joins the islands of its movable partners, read from a copy of its
    // agents' list whose room comes first too.
    zvArray<zvpLinkedCollidable::CollisionEntry> entries;
    // The island the body lands in takes its slot, and, made movable, the room of the merges that join it to
    // its partners' islands.
    zvpSimulationIsland* landing = becomesFixed ? world->m_fixedIsland : landingIsland(world, activation, spare);
    // So do the lists of the constraints and actions that leave and come back with the body.
    zvArray<zvpConstraintInstance*> constraints;
    zvArray<zvpAction*> actions;
    // A constraint whose master changes with the body's motion type is put back into its new master's
    // lists after the change has begun: their room comes first too.
    auto takeNewMastersRoom = [&]() -> bool
    {
        auto masterOf = [&](const zvpConstraintInstance* c, bool after)
        {
            zvpEntity* a = c->getEntityA();
            const bool fixedA = (after && a == body) ? becomesFixed : a->isFixed();
            return fixedA ? c->getEntityB() : a;
        };
        auto slaveOf = [&](const zvpConstraintInstance* c)
        { return masterOf(c, true) == c->getEntityA() ? c->getEntityB() : c->getEntityA(); };
        zvLocalArray<const zvpConstraintInstance*> moving(8);
        auto take = [&](const zvpConstraintInstance* c) -> bool
        {
            zvpEntity* master = masterOf(c, true);
            if (c->getEntityA() == c->getEntityB() || master == masterOf(c, false))
                return true;
            // A master's records and a slave's list are counted apart: a body made fixed becomes the slave of
            // every partner that takes its constraints over.
            zvpEntity* slave = slaveOf(c);
            int numRecords = 1, numSlaved = 1, bytes = zvpWorldConstraintUtil::getRuntimeBytes(c);
            for (const zvpConstraintInstance* other : moving)
            {
                if (masterOf(other, true) == master)
                {
                    numRecords++;
                    bytes += zvpWorldConstraintUtil::getRuntimeBytes(other);
                }
                numSlaved += slaveOf(other) == slave ? 1 : 0;
            }
            zvArray<zvpConstraintInstance*>& slaved = slave->m_constraintsSlave;
            if (!zvpWorldConstraintUtil::takeMasterRoom(master, slave, numRecords, bytes) ||
                slaved.reserve(slaved.getSize() + numSlaved) != ZV_SUCCESS ||
                moving.reserve(moving.getSize() + 1) != ZV_SUCCESS)
                return false;
            moving.pushBack(c);
            return true;
        };
        for (const zvConstraintInternal& intern : body->m_constraintsMaster)
            if (!take(intern.m_constraint))
                return false;
        for (const zvpConstraintInstance* c : body->m_constraintsSlave)
            if (!take(c))
                return false;
        return true;
    };
    // The actions that move with the body join the island it lands in when it is put back.
    auto takeLandingActionRoom = [&]() -> bool
    {
        const zvpSimulationIsland* leaves = actionsLeave(world, body, becomesFixed);
        if (landing == ZV_NULL || leaves == ZV_NULL)
            return true;
        int moving = 0;
        for (zvpAction* action : body->getActions())
            moving += movesWithBody(body, becomesFixed, action, leaves) ? 1 : 0;
        return moving == 0 || landing->m_actions.reserve(landing->m_actions.getSize() + moving) == ZV_SUCCESS;
    };
    if (!room.reserve() ||
        !takeNewMastersRoom() ||
        !takeLandingActionRoom() ||
        constraints.reserve(body->m_constraintsMaster.getSize() + body->m_constraintsSlave.getSize()) !=
            ZV_SUCCESS ||
        actions.reserve(body->getActions().getSize()) != ZV_SUCCESS ||
        (landing != ZV_NULL && landing->m_entities.reserve(landing->m_entities.getSize() + 1) != ZV_SUCCESS) ||
        (!becomesFixed && !takeJoinRoom(world, body, landing)) ||
        (!becomesFixed && entries.reserve(body->getCollidable()->getCollisionEntries().getSize()) != ZV_SUCCESS) ||
        (becomesFixed &&
         (!zvAgentNnMachine_ReserveSectors(world->m_fixedIsland->m_narrowphaseAgentTrack, sectorsFor(narrowphase)) ||
          !zvAgentNnMachine_ReserveSectors(world->m_fixedIsland->m_midphaseAgentTrack, sectorsFor(midphase)))) ||
        (!becomesFixed && (!joinRoom(narrowphase) || !joinRoom(midphase))))
    {
        refuse("Out of memory moving a body's agents: its motion type stays as it was.");
        return;
    }

    zvpWorldOperationUtil::blockExecutingPendingOperations(world, true);
    world->allowCriticalOperations(false);

    // Constraints leave without callbacks and come back after the move.
    for (int i = body->m_constraintsMaster.getSize() - 1; i >= 0; i--)
        constraints.pushBack(body->m_constraintsMaster[i].m_constraint);
    // A constraint between the body and itself is in both lists: take it once.
    for (int i = body->m_constraintsSlave.getSize() - 1; i >= 0; i--)
        if (body->m_constraintsSlave[i]->getEntityA() != body->m_constraintsSlave[i]->getEntityB())
            constraints.pushBack(body->m_constraintsSlave[i]);
    for (zvpConstraintInstance* constraint : constraints)
    {
        constraint->addReference();
        removeConstraintFromCriticalLockedIsland(world, constraint, false);
    }

    takeActions(world, body, becomesFixed, actions);

    world->beginConstraintModificationUnchecked(island);
    zvpMoveAgentEntries(island->m_narrowphaseAgentTrack, narrowphaseTargets, room);
    zvpMoveAgentEntries(island->m_midphaseAgentTrack, midphaseTargets, room);
    world->endConstraintModificationUnchecked(island);
    if (!island->isFixed() && island->m_entities.getSize() > 2)
        island->m_needsSplitCheck = 1;

    removeEntitySI(world, body);
    replaceMotionObject(body, newType, newIsDynamic, oldIsDynamic, world, saved);
    const bool added = addEntitySI(world, body, activation, &spare);
    ZV_ASSERT(0x5A17E00C, added, "The body's island was taken before the change");
    delete spare; // it joined a small island
    putBackActions(world, body, actions);
    world->allowCriticalOperations(true);

    for (zvpConstraintInstance* constraint : constraints)
    {
        addConstraintToCriticalLockedIsland(world, constraint, false);
        constraint->removeReference();
    }

    if (!becomesFixed)
    {
        const bool copied = body->getCollidable()->getCollisionEntriesSorted(entries);
        ZV_ASSERT(0x5A17E00E, copied, "The room for a copy of a body's agents' list was taken before the change");
        for (const zvpLinkedCollidable::CollisionEntry& entry : entries)
        {
            zvpEntity* partner = zvpGetRigidBodyFromCollidable(entry.m_partner);
            if (!partner->isFixed() && partner->getSimulationIsland() != body->getSimulationIsland())
            {
                const bool merged = mergeIslandsOfEntities(world, body, partner);
                ZV_ASSERT(0x5A17E023, merged, "The room of a body's merges was taken before the change");
            }
        }
    }
    zvpSimulationIsland* newIsland = body->getSimulationIsland();
    ZV_ASSERT(0x5A17E008, !becomesFixed || newIsland == world->m_fixedIsland, "A fixed body in a moving island");
    for (zvpAgentNnTrack* temporary : {&narrowphase, &midphase})
    {
        zvpAgentNnTrack& target =
            temporary == &narrowphase ? newIsland->m_narrowphaseAgentTrack : newIsland->m_midphaseAgentTrack;
        // Refused its sector list's growth, the island takes the list built in the temporary track's room.
        const bool joined = zvAgentNnMachine_AppendTrackInEitherList(target, *temporary);
        ZV_ASSERT(0x5A17E009, joined, "The room for a body's agents in its new island was taken before the change");
    }

    if (becomesFixed)
    {
        zvSweptTransformfUtil::freezeMotionState(zvSimdReal(world->m_dynamicsStepInfo.m_stepInfo.m_startTime),
                                                 body->getMotion()->m_motionState);
        world->lockCriticalOperations();
        zvpEntity* entity = body;
        if (world->m_simulation && zvpWorld::s_simulationSlots.m_resetCollisionInformation)
            zvpWorld::s_simulationSlots.m_resetCollisionInformation(world->m_simulation, &entity, 1, world, 7);
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_collideEntity, world, entity);
        zvpWorldCallbackUtil::fireEntityMoved(world, entity);
        world->unlockCriticalOperations();
    }

    reapplyCollisionFilter(world, body, filterMode);

    zvpWorldOperationUtil::blockExecutingPendingOperations(world, false);
    body->removeReference();
}
