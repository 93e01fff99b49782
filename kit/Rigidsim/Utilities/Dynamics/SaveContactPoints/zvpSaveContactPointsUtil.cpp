#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsUtil.h>

#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnMachine.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>
#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/ConvexListAgent3/zvpConvexListAgent3.h>
#include <Rigidsim/Collide/Dispatch/zvpCollisionDispatcher.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexList/zvpConvexListShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShapeBase.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifold.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGskCache.h>
#include <Rigidsim/Dynamics/Collide/zvpContactEventFiring.h>
#include <Rigidsim/Dynamics/Collide/zvpSimpleConstraintContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSaveContactPointsEndianUtil.h>
#include <Rigidsim/Utilities/Dynamics/SaveContactPoints/zvpSavedAgentStream.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

// The agent-entry heads are read at their fields' offsets.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvpSerializedAgentNnEntry Record;
    typedef zvpSaveContactPointsUtil Util;
    typedef zvpSimpleContactConstraintAtomUtil AtomUtil;
    using zvpSavedAgentStream::EntryInfo;

    constexpr int HEAD = Record::NN_ENTRY_HEAD_SIZE;

    ZV_FORCE_INLINE zvUint8* bytesOf(zvpAgentNnEntry* entry)
    {
        return reinterpret_cast<zvUint8*>(entry);
    }

    zvpEntity* entityOf(const zvpLinkedCollidable* collidable)
    {
        if (collidable->getBroadPhaseHandle()->getType() != BROAD_PHASE_ENTITY)
            return ZV_NULL;
        return static_cast<zvpEntity*>(static_cast<zvpWorldObject*>(collidable->getOwner()));
    }

    zvpSimpleConstraintContactMgr* simpleMgrOf(const zvpAgentNnEntry* entry)
    {
        zvpContactMgr* mgr = entry->m_contactMgr;
        if (mgr == ZV_NULL || mgr->m_type != zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR)
            return ZV_NULL;
        return static_cast<zvpSimpleConstraintContactMgr*>(mgr);
    }

    zvResult refuse(zvUint32 id, const char* text)
    {
        ZV_WARN(id, text);
        return ZV_FAILURE;
    }

    /// Clears the array header of a nested track in a copy: a live track's storage means nothing saved.
    ZV_FORCE_INLINE void clearTrackBytes(zvUint8* at)
    {
        std::memset(at, 0, sizeof(zvpAgent1nTrack));
    }

    /// An empty live track over whatever bytes were copied there.
    ZV_FORCE_INLINE zvpAgent1nTrack* resetTrack(zvUint8* at)
    {
        return new (at) zvpAgent1nTrack();
    }

    /// The Nn entry's agent and, for agents with a nested track, that track, into the record.
    zvResult saveAgentStream(zvpAgentNnEntry* entry, const zvpCollisionDispatcher& dispatcher, Record& record)
    {
        EntryInfo info;
        const int size = zvpSavedAgentStream::getNnEntrySize(entry->m_nnTrackType);
        if (zvpSavedAgentStream::describeEntry(dispatcher, bytesOf(entry), size, true, size,
                                               zvpSavedAgentStream::PURPOSE_SAVE, info)
                .isFailure())
            return ZV_FAILURE;
        if (info.m_nestedTrackOffset >= 0)
        {
            const zvpAgent1nTrack& track =
                *reinterpret_cast<const zvpAgent1nTrack*>(bytesOf(entry) + info.m_nestedTrackOffset);
            if (Util::saveTrack(track, dispatcher, record.m_trackInfo).isFailure())
                return ZV_FAILURE;
        }
        record.m_agentType = info.m_agentType;
        std::memcpy(record.m_nnEntryData, entry, size);
        // Keep the head's counts and types; its manager and collidables are this world's addresses.
        std::memset(record.m_nnEntryData + offsetof(zvpAgentNnEntry, m_contactMgr), 0, sizeof(void*));
        std::memset(record.m_nnEntryData + offsetof(zvpAgentNnEntry, m_collidable), 0, 2 * sizeof(void*));
        if (info.m_nestedTrackOffset >= 0)
            clearTrackBytes(record.m_nnEntryData + info.m_nestedTrackOffset);
        return ZV_SUCCESS;
    }

    /// False, with a warning, when the record or its place in the list is refused: the save stops there.
    bool saveIntoRecords(const Util::SavePointsInput& input, zvpAgentNnEntry* entry,
                         const zvpCollisionInput& collisionInput, Util::Records& recordsOut)
    {
        Record* record = new Record;
        if (record == ZV_NULL || recordsOut.reserve(recordsOut.getSize() + 1).isFailure())
        {
            if (record != ZV_NULL)
                record->removeReference();
            ZV_WARN(0x5A17E025, "Out of memory saving contact points: the pair's points and those after it are not "
                                "saved.");
            return false;
        }
        if (Util::saveEntry(input, entry, collisionInput, *record).isSuccess())
        {
            record->addReference();
            recordsOut.pushBack(record);
        }
        record->removeReference();
        return true;
    }

    bool saveNnTrack(const Util::SavePointsInput& input, zvpAgentNnTrack& track,
                     const zvpCollisionInput& collisionInput, Util::Records& recordsOut)
    {
        const int entrySize = track.getEntrySize();
        for (int i = 0; i < track.m_sectors.getSize(); ++i)
        {
            zvUint8* begin = track.m_sectors[i]->m_data;
            const int used = track.getSectorSize(i);
            for (int offset = 0; offset < used; offset += entrySize)
                if (!saveIntoRecords(input, reinterpret_cast<zvpAgentNnEntry*>(begin + offset), collisionInput,
                                     recordsOut))
                    return false;
        }
        return true;
    }

    /// The island whose agents' contact constraints the entry's manager adds to.
    zvpSimulationIsland* ownerIsland(zvpEntity* bodyA, zvpEntity* bodyB, const zvpAgentNnEntry* entry)
    {
        zvpSimulationIsland* islandA = bodyA->getSimulationIsland();
        zvpSimulationIsland* islandB = bodyB->getSimulationIsland();
        if (islandA == islandB || bodyA->isFixed())
            return islandB;
        if (bodyB->isFixed())
            return islandA;
        ZV_WARN(0xAD810240, "This shoudl never happen if this utility is used outside of the deltaStep");
        zvpSimulationIsland* fewer = islandA;
        zvpSimulationIsland* other = islandB;
        const bool narrow = entry->m_nnTrackType == ZV_AGENT3_NARROWPHASE_TRACK;
        auto trackOf = [narrow](zvpSimulationIsland* island) -> zvpAgentNnTrack&
        { return narrow ? island->m_narrowphaseAgentTrack : island->m_midphaseAgentTrack; };
        if (trackOf(other).m_sectors.getSize() < trackOf(fewer).m_sectors.getSize())
            std::swap(fewer, other);
        return zvAgentNnMachine_CheckTrackType(trackOf(fewer), entry) ? fewer : other;
    }

    /// Exactly numPoints ids map to distinct point indices below numPoints; every other id is free.
    bool isSoundIdTable(const zvArray<zvUint8>& table, int numPoints)
    {
        bool seen[256] = {};
        int used = 0;
        for (zvUint8 value : table)
        {
            if (value == zvpDynamicsCpIdMgr::FREE_VALUE)
                continue;
            if (int(value) >= numPoints || seen[value])
                return false;
            seen[value] = true;
            ++used;
        }
        return used == numPoints;
    }

    zvpEntity* resolve(const Util::LoadPointsInput& input, zvpEntity* body, zvUint32 id, bool useIds)
    {
        return useIds ? input.m_getEntityFromId(id) : body;
    }

    void fireRestoredPoints(const Util::LoadPointsInput& input, zvpSimpleConstraintContactMgr* mgr, zvpEntity* bodyA,
                            zvpEntity* bodyB, const zvpProcessCollisionInput& collisionInput)
    {
        zvArray<zvUint16> ids;
        mgr->getAllContactPointIds(ids);
        zvpWorld* world = bodyA->getWorld();
        if (input.m_fireContactPointAddedCallbacks)
            for (zvUint16 id : ids)
            {
                zvpManifoldPointAddedEvent event;
                event.m_contactPointId = id;
                event.m_contactPoint = mgr->getContactPoint(id);
                event.m_contactPointProperties = mgr->getContactPointProperties(id);
                event.m_internalContactMgr = mgr;
                event.m_collisionInput = &collisionInput;
                if (input.m_passCollidables)
                {
                    event.m_bodyA = bodyA->getCollidable();
                    event.m_bodyB = bodyB->getCollidable();
                }
                zvpContactEventFiring::fireAdded(world, bodyA, bodyB, event);
                ZV_WARN_IF(event.m_status != 0, 0xAD810241, "Deserialized contact points cannot be rejected.");
            }
        if (input.m_fireContactPointCallbacks)
            for (zvUint16 id : ids)
            {
                zvpContactPointProperties* properties = mgr->getContactPointProperties(id);
                if (properties == ZV_NULL || (properties->m_flags & zvpContactPointProperties::CONTACT_IS_NEW))
                    continue;
                zvpContactPointEvent event;
                event.m_type = zvpContactPointEvent::TYPE_RESTORED_POINT;
                event.m_bodies[0] = static_cast<zvpRigidBody*>(bodyA);
                event.m_bodies[1] = static_cast<zvpRigidBody*>(bodyB);
                event.m_contactMgr = mgr;
                event.m_contactPoint = mgr->getContactPoint(id);
                event.m_contactPointProperties = properties;
                zvpContactEventFiring::fireContactPoint(world, bodyA, bodyB, event);
            }
        ids.clearAndDeallocate();
    }
} // namespace

zvUint8 zvpSaveContactPointsUtil::getSerializedAgentType(const zvpCollisionDispatcher& dispatcher, int agent3Type)
{
    return zvpSavedAgentStream::getSerializedAgentType(dispatcher, agent3Type);
}

void zvpSaveContactPointsUtil::getConstraintInfo(const zvpSimpleContactConstraintAtom& atom, zvpConstraintInfo& info)
{
    // The island's totals hold what the contact data added for the atom: take it off and on with the same sums.
    zvpSimpleContactConstraintData::getConstraintInfoForNumPoints(
        atom.m_numContactPoints, atom.m_info.m_rollingFrictionMultiplier.m_value != 0, info);
}

zvResult zvpSaveContactPointsUtil::saveTrack(const zvpAgent1nTrack& track, const zvpCollisionDispatcher& dispatcher,
                                             zvpSerializedTrack1nInfo& info)
{
    // Refused the room of a copy, the track is not saved (the caller says so).
    if (info.m_sectors.reserve(info.m_sectors.getSize() + track.m_sectors.getSize()).isFailure())
        return ZV_FAILURE;
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int i = 0; i < track.m_sectors.getSize(); ++i)
    {
        const zvpAgent1nSector* sector = track.m_sectors[i];
        if (sector->m_bytesAllocated > zvUint32(zvpAgent1nSector::NET_SECTOR_SIZE))
            return refuse(0xAD810242, "unsigned(m_bytesAllocated) <= NET_SECTOR_SIZE");
        zvpAgent1nSector* copy = static_cast<zvpAgent1nSector*>(heap.allocateBlock(int(sizeof(zvpAgent1nSector))));
        if (copy == ZV_NULL)
            return ZV_FAILURE;
        std::memcpy(copy, sector, sizeof(zvpAgent1nSector));
        // Owned by info from here (its room was taken above), so that a failure below frees it with the rest.
        info.m_sectors.pushBack(copy);
        const int used = int(sector->m_bytesAllocated);
        for (int offset = 0; offset < used;)
        {
            EntryInfo entry;
            if (zvpSavedAgentStream::describeEntry(dispatcher, sector->m_data + offset, used - offset, false, 0,
                                                   zvpSavedAgentStream::PURPOSE_SAVE, entry)
                    .isFailure())
                return ZV_FAILURE;
            if (entry.m_nestedTrackOffset >= 0)
            {
                const int at = offset + entry.m_nestedTrackOffset;
                zvpSerializedSubTrack1nInfo* sub = new zvpSerializedSubTrack1nInfo;
                if (sub == ZV_NULL)
                    return ZV_FAILURE;
                const zvResult result =
                    saveTrack(*reinterpret_cast<const zvpAgent1nTrack*>(sector->m_data + at), dispatcher, *sub);
                if (result.isFailure() || sub->m_sectors.isEmpty())
                {
                    delete sub;
                    if (result.isFailure())
                        return ZV_FAILURE;
                }
                else if (zvpSerializedSubTrack1nInfo** slot = info.m_subTracks.expandBy(1))
                {
                    sub->m_sectorIndex = info.m_sectors.getSize() - 1;
                    sub->m_offsetInSector = at;
                    *slot = sub;
                }
                else
                {
                    delete sub;
                    return ZV_FAILURE;
                }
                clearTrackBytes(copy->m_data + at);
            }
            offset += entry.m_size;
        }
    }
    return ZV_SUCCESS;
}

zvResult zvpSaveContactPointsUtil::saveEntry(const SavePointsInput& input, zvpAgentNnEntry* entry,
                                             const zvpCollisionInput& collisionInput, zvpSerializedAgentNnEntry& record)
{
    zvpSimpleConstraintContactMgr* mgr = simpleMgrOf(entry);
    if (mgr == ZV_NULL)
        return ZV_FAILURE;
    const zvpSimpleContactConstraintAtom* atom = mgr->m_contactConstraintData.m_atom;
    const int n = atom->m_numContactPoints;
    if (n == 0)
        return ZV_FAILURE;
    zvpEntity* bodyA = entityOf(entry->m_collidable[0]);
    zvpEntity* bodyB = entityOf(entry->m_collidable[1]);
    if (bodyA == ZV_NULL || bodyB == ZV_NULL)
        return ZV_FAILURE;
    if (input.m_useEntityIds && input.m_getIdForEntity == ZV_NULL)
    {
        ZV_ASSERT(0xAD810243, false, "Callback function not specified.");
        return ZV_FAILURE;
    }
    if (saveAgentStream(entry, *collisionInput.m_dispatcher, record).isFailure())
    {
        ZV_WARN(0xAD810244, "Contacts not saved");
        return ZV_FAILURE;
    }

    const zvpDynamicsCpIdMgr& ids = mgr->m_contactConstraintData.m_idMgrA;
    record.m_cpIdMgr.setSize(0);
    record.m_cpIdMgr.append(ids.m_values.begin(), ids.m_values.getSize());
    const int striding = atom->m_contactPointPropertiesStriding;
    const zvUint8* properties =
        reinterpret_cast<const zvUint8*>(atom->getContactPoints() + atom->m_numReservedContactPoints);
    record.m_propertiesStream.setSize(0);
    record.m_propertiesStream.append(properties, n * striding);
    record.m_contactPoints.setSize(0);
    record.m_contactPoints.append(atom->getContactPoints(), n);
    // Refused a copy, the pair is not saved rather than saved without its points.
    if (record.m_cpIdMgr.getSize() != ids.m_values.getSize() || record.m_propertiesStream.getSize() != n * striding ||
        record.m_contactPoints.getSize() != n)
    {
        ZV_WARN(0xAD810244, "Contacts not saved: out of memory copying the pair's points.");
        return ZV_FAILURE;
    }
    std::memcpy(static_cast<void*>(&record.m_atom), atom, sizeof(zvpSimpleContactConstraintAtom));

    record.m_useEntityIds = input.m_useEntityIds;
    if (input.m_useEntityIds)
    {
        record.m_bodyAId = input.m_getIdForEntity(bodyA);
        record.m_bodyBId = input.m_getIdForEntity(bodyB);
    }
    else
    {
        bodyA->addReference();
        bodyB->addReference();
        record.m_bodyA = bodyA;
        record.m_bodyB = bodyB;
    }
    return ZV_SUCCESS;
}

void zvpSaveContactPointsUtil::saveContactPoints(const SavePointsInput& input, zvpWorld* world, Records& recordsOut)
{
    world->checkMarkedOrMultithreaded();
    const zvpCollisionInput& collisionInput = *world->m_collisionInput;
    for (const zvArray<zvpSimulationIsland*>* islands :
         {&world->m_activeSimulationIslands, &world->m_inactiveSimulationIslands})
        for (zvpSimulationIsland* island : *islands)
        {
            if (!saveNnTrack(input, island->m_narrowphaseAgentTrack, collisionInput, recordsOut) ||
                !saveNnTrack(input, island->m_midphaseAgentTrack, collisionInput, recordsOut))
                return;
        }
}

void zvpSaveContactPointsUtil::saveContactPoints(const SavePointsInput& input, zvpEntity* const* entities,
                                                 int numEntities, Records& recordsOut)
{
    if (numEntities <= 0)
        return;
    zvpWorld* world = entities[0]->getWorld();
    if (world == ZV_NULL)
    {
        ZV_WARN(0xAD810245, "Attempting to save contact points of an zvpEntity that's not in an zvpWorld.");
        return;
    }
    // The bodies whose pairs are saved: unmarked, a pair of two listed bodies would be saved twice.
    zvPointerMap<const zvpLinkedCollidable*, int> visited;
    zvResult marked = visited.reserve(numEntities);
    zvArray<zvpLinkedCollidable::CollisionEntry> entries;
    bool saving = true;
    for (int i = 0; i < numEntities && saving; ++i)
    {
        entities[i]->checkReadAccess();
        const zvpLinkedCollidable* collidable = entities[i]->getCollidable();
        if (marked.isSuccess())
            visited.tryInsert(collidable, 1, marked);
        if (marked.isFailure())
        {
            ZV_WARN(0x5A17E025, "Out of memory marking the listed bodies: the contact points of this body and those "
                                "after it are not saved.");
            break;
        }
        entries.setSize(0);
        if (!collidable->getCollisionEntriesSorted(entries))
        {
            ZV_WARN(0x5A17E022, "Out of memory copying a body's agents: its contact points and those of the bodies "
                                "after it are not saved.");
            break;
        }
        for (const zvpLinkedCollidable::CollisionEntry& e : entries)
            if (!visited.hasKey(e.m_partner) &&
                !(saving = saveIntoRecords(input, e.m_agentEntry, *world->m_collisionInput, recordsOut)))
                break;
    }
    entries.clearAndDeallocate();
    visited.clearAndDeallocate();
}

void zvpSaveContactPointsUtil::saveContactPoints(const SavePointsInput& input, zvpAgentNnEntry* const* nnEntries,
                                                 int numEntries, Records& recordsOut)
{
    if (numEntries <= 0)
        return;
    zvpEntity* first = entityOf(nnEntries[0]->m_collidable[0]);
    zvpWorld* world = first ? first->getWorld() : ZV_NULL;
    if (world == ZV_NULL)
    {
        ZV_WARN(0xAD810246, "Attempting to save contact points of an zvpEntity that's not in an zvpWorld.");
        return;
    }
    for (int i = 0; i < numEntries; ++i)
        if (!saveIntoRecords(input, nnEntries[i], *world->m_collisionInput, recordsOut))
            return;
}

namespace
{
    constexpr zvUint16 NO_CONTACT_POINT = 0xFFFF;

    /// The contact-point ids a record's agents name: each must be a used id of the record's table, and none
    /// may be named twice, since the agents remove their points through them.
    class IdCheck
    {
    public:
        explicit IdCheck(const zvArray<zvUint8>& table) : m_table(table) {}

        bool take(zvUint16 id)
        {
            if (id == NO_CONTACT_POINT)
                return true;
            if (int(id) >= m_table.getSize())
                return false;
            // The table's used values are distinct point indices, so an id named twice names its value twice;
            // the values, unlike the ids of a long loaded table, fit the marks.
            const zvUint8 point = m_table[int(id)];
            if (point == zvpDynamicsCpIdMgr::FREE_VALUE || m_seen[point])
                return false;
            m_seen[point] = true;
            return true;
        }

    private:
        const zvArray<zvUint8>& m_table;
        bool m_seen[256] = {};
    };

    template <typename T> ZV_FORCE_INLINE T readAt(const zvUint8* at)
    {
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    }

    /// Whether a saved GSK vertex id names a vertex of the live convex shape. The shapes that index their
    /// vertices with it assert on an id past them; the others map any id to one of theirs.
    bool isVertexIdOf(const zvpShape* shape, zvUint16 id)
    {
        switch (shape->getType())
        {
        case zvcdShapeType::BOX:
            return id < 8;
        case zvcdShapeType::CONVEX_VERTICES:
            return int(id) < 4 * static_cast<const zvpConvexVerticesShape*>(shape)->getRotatedVertices().getSize();
        case zvcdShapeType::CONVEX_TRANSLATE:
        case zvcdShapeType::CONVEX_TRANSFORM:
            return isVertexIdOf(static_cast<const zvpConvexTransformShapeBase*>(shape)->getChildShape(), id);
        case zvcdShapeType::CONVEX_LIST:
        {
            const zvpConvexListShape* list = static_cast<const zvpConvexListShape*>(shape);
            const int child = id >> 8;
            return child < list->getNumChildren() && isVertexIdOf(list->m_childShapes[child], zvUint16(id & 0xFF));
        }
        default:
            return true;
        }
    }

    /// A saved GSK cache against the pair its agent runs on: the simplex fits the four ids, and each id is a
    /// vertex of its side's shape. GSK copies dimA + dimB vertices into fixed arrays.
    bool isGskCacheSound(const zvUint8* data, const zvpShape* shapeA, const zvpShape* shapeB)
    {
        zvpGskCache cache;
        std::memcpy(&cache, data, sizeof(cache));
        if (!cache.isValid())
            return false;
        for (int k = 0; k < cache.m_dimA + cache.m_dimB; ++k)
            if (!isVertexIdOf(k < cache.m_dimA ? shapeA : shapeB, cache.m_vertexIds[k]))
                return false;
        return true;
    }

    /// The indices in an agent's data, which describeEntry sized but did not read: contact-point ids against
    /// the record's table, a GSK cache's vertex ids against the shapes the agent runs on (A, B), and a GSK
    /// manifold's vertex references against its vertex block.
    bool areAgentIndicesSound(zvUint8 type, const zvUint8* data, const zvpShape* shapeA, const zvpShape* shapeB,
                              IdCheck& ids)
    {
        switch (type)
        {
        case Record::BOX_BOX_AGENT3:
        {
            const zvpBoxBoxManifold& m = *reinterpret_cast<const zvpBoxBoxManifold*>(data);
            for (int i = 0; i < m.m_numPoints; ++i)
                if (!ids.take(m.m_contactPoints[i].m_contactPointId))
                    return false;
            return true;
        }
        case Record::CAPSULE_TRIANGLE_AGENT3:
        {
            const zvpCapsuleTriangleCache3& c = *reinterpret_cast<const zvpCapsuleTriangleCache3*>(data);
            for (zvUint16 id : c.m_contactPointId)
                if (!ids.take(id))
                    return false;
            return true;
        }
        case Record::CONVEX_LIST_AGENT3:
            if (!(data[offsetof(zvpGskCache, m_gskFlags)] & zvpConvexListAgent3Data::GSK_MODE))
                return true;
            [[fallthrough]];
        case Record::PRED_GSK_AGENT3:
        case Record::PRED_GSK_CYLINDER_AGENT3:
        {
            if (!isGskCacheSound(data, shapeA, shapeB))
                return false;
            // The manifold's bytes are packed behind the cache; its points are read field by field.
            const zvUint8* m = data + sizeof(zvpGskCache);
            const int numVertsA = m[offsetof(zvpGskManifold, m_numVertsA)];
            const int numVerts = numVertsA + m[offsetof(zvpGskManifold, m_numVertsB)];
            const int numPoints = m[offsetof(zvpGskManifold, m_numContactPoints)];
            for (int i = 0; i < numPoints; ++i)
            {
                const zvUint8* p =
                    m + offsetof(zvpGskManifold, m_contactPoints) + i * sizeof(zvpGskManifold::ContactPoint);
                const int dimA = p[offsetof(zvpGskManifold::ContactPoint, m_dimA)];
                const int dims = dimA + p[offsetof(zvpGskManifold::ContactPoint, m_dimB)];
                if (dims > 4 || !ids.take(readAt<zvUint16>(p + offsetof(zvpGskManifold::ContactPoint, m_id))))
                    return false;
                // A point's first dimA references name A's vertices, the rest B's, which follow A's in the block.
                for (int k = 0; k < dims; ++k)
                {
                    const zvUint8 vert = p[offsetof(zvpGskManifold::ContactPoint, m_vert) + k];
                    const int index = vert >> 4;
                    if ((vert & 15) != 0 || index >= (k < dimA ? numVertsA : numVerts) ||
                        (k >= dimA && index < numVertsA))
                        return false;
                }
            }
            return true;
        }
        default:
            return true;
        }
    }

    /// The shape a chain of transform shapes leads to, as the agent machines collapse it (collapsed set when
    /// there was one); null for a longer chain than they follow.
    const zvpShape* leafOf(const zvpShape* shape, bool& collapsed)
    {
        for (int level = 0; shape != ZV_NULL && shape->getType() == zvcdShapeType::TRANSFORM; ++level)
        {
            if (level == ZV_MAX_NUM_TRANSFORM_LEVELS)
                return ZV_NULL;
            shape = static_cast<const zvpTransformShape*>(shape)->getChildShape();
            collapsed = true;
        }
        return shape;
    }

    /// Whether a one-to-n track's pair runs A's children against B's (the collection-collection agent) rather
    /// than A against B's children.
    bool isDoubleTrack(zvUint8 type)
    {
        return type == Record::COLLECTION_COLLECTION_AGENT3;
    }

    /// A saved one-to-n track against the live pair it is loaded for: it ends as the machine writes every
    /// track, with one END entry that is the last of its last sector; each agent entry's keys name children
    /// of the live shapes, its agent is one the dispatcher gives those children, its head is the one the
    /// one-to-n machine writes for that agent, and its indices are sound; a child's own nested track was
    /// saved with it and is checked against the child's shapes. The machine runs an entry's agent on the
    /// shapes its keys name, so a mismatch would hand an agent shapes of another type; it reads a track up to
    /// its END without asking where the sectors stop, and never reaches entries behind it.
    zvResult checkTrackFitsPair(const zvpSerializedTrack1nInfo& info, const zvpCollisionDispatcher& dispatcher,
                                const zvpShape* shapeA, const zvpShape* shapeB, bool isDouble, IdCheck& ids)
    {
        const zvpShapeContainer* containerB = shapeB->getContainer();
        const zvpShapeContainer* containerA = isDouble ? shapeA->getContainer() : ZV_NULL;
        if (containerB == ZV_NULL || (isDouble && containerA == ZV_NULL))
            return refuse(0xAD81025D, "Agent types don't match.");
        const int numSectors = info.m_sectors.getSize();
        bool ended = false;
        int next = 0;
        for (int j = 0; j < numSectors; ++j)
        {
            const zvpAgent1nSector* sector = info.m_sectors[j];
            const int used = int(sector->m_bytesAllocated);
            for (int offset = 0; offset < used;)
            {
                const zvUint8* bytes = sector->m_data + offset;
                EntryInfo entry;
                if (zvpSavedAgentStream::describeEntry(dispatcher, bytes, used - offset, false, 0,
                                                       zvpSavedAgentStream::PURPOSE_LOAD, entry)
                        .isFailure())
                    return ZV_FAILURE;
                if (ended)
                    return refuse(0xAD810266, "Invalid data in serialized zvpAgentNnEntry.");
                if (entry.m_dataOffset == 0)
                {
                    // Null and end entries run no agent.
                    ended = bytes[0] == zvAgent3::STREAM_END;
                    offset += entry.m_size;
                    continue;
                }
                const zvpAgent1nMachineEntry& head = *reinterpret_cast<const zvpAgent1nMachineEntry*>(bytes);
                zvpShapeBufferStorage bufferA, bufferB;
                bool collapsed = false;
                const zvpShape* childA = leafOf(
                    isDouble ? containerA->getChildShape(head.m_shapeKeyPair.m_shapeKeyA, bufferA) : shapeA, collapsed);
                const zvpShape* childB =
                    leafOf(containerB->getChildShape(head.m_shapeKeyPair.m_shapeKeyB, bufferB), collapsed);
                if (childA == ZV_NULL || childB == ZV_NULL)
                    return refuse(0xAD81025E, "Invalid data in serialized zvpAgentNnEntry.");
                const int agentType = head.m_agentType;
                if (agentType != dispatcher.getAgent3Type(childA->getType(), childB->getType(), true) &&
                    agentType != dispatcher.getAgent3Type(childA->getType(), childB->getType(), false))
                    return refuse(0xAD81025F, "Agent types don't match.");
                const zvpCollisionDispatcher::Agent3FuncsIntern& funcs = dispatcher.getAgent3Funcs(agentType);
                const bool flipped = funcs.m_symmetric == zvpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED;
                const int command = (funcs.m_sepNormalFunc ? zvAgent3::STREAM_CALL_TIM : zvAgent3::STREAM_CALL) +
                                    int(flipped) + (collapsed ? zvAgent3::STREAM_TRANSFORM_FLAG : 0);
                if (head.m_streamCommand != command ||
                    !areAgentIndicesSound(entry.m_agentType, bytes + entry.m_dataOffset, flipped ? childB : childA,
                                          flipped ? childA : childB, ids))
                    return refuse(0xAD810264, "Invalid data in serialized zvpAgentNnEntry.");
                const int at = offset + entry.m_nestedTrackOffset;
                if (entry.m_nestedTrackOffset >= 0)
                {
                    // A live nested track holds at least its END's sector, so it was saved as a sub-track.
                    if (next >= info.m_subTracks.getSize() || info.m_subTracks[next]->m_sectorIndex != j ||
                        info.m_subTracks[next]->m_offsetInSector != at)
                        return refuse(0xAD810267, "Invalid data in serialized zvpAgentNnEntry.");
                    // The child agent runs on the pair as the machine hands it over, turned when flipped.
                    if (checkTrackFitsPair(*info.m_subTracks[next], dispatcher, flipped ? childB : childA,
                                           flipped ? childA : childB, isDoubleTrack(entry.m_agentType), ids)
                            .isFailure())
                        return ZV_FAILURE;
                    ++next;
                }
                offset += entry.m_size;
            }
        }
        if (!ended)
            return refuse(0xAD810268, "Invalid data in serialized zvpAgentNnEntry.");
        return ZV_SUCCESS;
    }

    /// checkRecord, with the saved entry's description it made.
    zvResult checkRecordAndDescribe(const zvpSerializedAgentNnEntry& record, const zvpEntity* bodyA,
                                    const zvpEntity* bodyB, const zvpCollisionDispatcher& dispatcher,
                                    const zvpAgentNnEntry* entry, EntryInfo& info)
    {
        if (!record.isNativePointerSize() || !record.isNativeByteOrder())
            return refuse(0xAD810250, "Invalid data in serialized zvpAgentNnEntry.");
        const int command = entry->m_streamCommand;
        if (command == zvAgent3::STREAM_CALL_BRIDGE)
            return refuse(0xAD810251, "Agent2 agents not supported.");
        if (command != zvAgent3::STREAM_CALL && command != zvAgent3::STREAM_CALL_WITH_TIM)
            return refuse(0xAD810252, "Unhandled command in stream.");
        const zvUint8 liveType = Util::getSerializedAgentType(dispatcher, entry->m_agentType);
        if (liveType == Record::INVALID_AGENT_TYPE || liveType != record.m_agentType)
            return refuse(0xAD810253, "Agent types don't match.");
        if (simpleMgrOf(entry) == ZV_NULL)
            return refuse(0xAD810254, "((zvpDynamicsContactMgr*)(entry->m_contactMgr))->getType() == "
                                      "zvpContactMgr::TYPE_SIMPLE_CONSTRAINT_CONTACT_MGR");

        // The saved entry must be the live one's kind and shape, its agent data within it.
        const zvUint8* saved = record.m_nnEntryData;
        const int liveSize = zvpSavedAgentStream::getNnEntrySize(entry->m_nnTrackType);
        if (saved[0] != command || saved[offsetof(zvpAgentNnEntry, m_nnTrackType)] != entry->m_nnTrackType ||
            liveSize != entry->m_size)
            return refuse(0xAD810255, "Invalid data in serialized zvpAgentNnEntry.");
        if (zvpSavedAgentStream::describeEntry(dispatcher, saved, Record::NN_ENTRY_DATA_SIZE, true, liveSize,
                                               zvpSavedAgentStream::PURPOSE_LOAD, info)
                .isFailure())
            return ZV_FAILURE;
        if (info.m_agentType != record.m_agentType)
            return refuse(0xAD810256, "Agent types don't match.");
        if (info.m_nestedTrackOffset >= 0)
        {
            // A live track holds at least the sector of its END entry, and the machine reads that sector
            // without asking: a saved track without sectors is damaged.
            if (record.m_trackInfo.m_sectors.isEmpty())
                return refuse(0xAD81025C, "Invalid data in serialized zvpAgentNnEntry.");
            if (zvpSaveContactPointsEndianUtil::checkTrack(dispatcher, record.m_trackInfo).isFailure())
                return ZV_FAILURE;
        }
        else if (!record.m_trackInfo.m_sectors.isEmpty() || !record.m_trackInfo.m_subTracks.isEmpty())
            return refuse(0xAD810257, "Invalid data in serialized zvpAgentNnEntry.");

        const zvpLinkedCollidable* a = bodyA->getCollidable();
        const zvpLinkedCollidable* b = bodyB->getCollidable();
        if (!((entry->m_collidable[0] == a && entry->m_collidable[1] == b) ||
              (entry->m_collidable[0] == b && entry->m_collidable[1] == a)))
            return refuse(0xAD810258, "AgentNnEntry corrupted.");

        const zvpSimpleContactConstraintAtom& atom = record.m_atom;
        const int n = atom.m_numContactPoints;
        if (n == 0)
            return refuse(0xAD810259, "Desieralizing a constraint with no contacts.");
        if (atom.m_numUserDatasForBodyA != bodyA->m_numShapeKeysInContactPointProperties ||
            atom.m_numUserDatasForBodyB != bodyB->m_numShapeKeysInContactPointProperties)
            return refuse(0xAD81025A, "zvpEntity::m_numShapeKeysInContactPointProperties doesn't match with the "
                                      "zvpSerializedAgentNnEntry.");
        const int numUserDatas = atom.m_numUserDatasForBodyA + atom.m_numUserDatasForBodyB;
        const int striding = atom.m_contactPointPropertiesStriding;
        if (numUserDatas > AtomUtil::MAX_USER_DATAS ||
            striding != int(sizeof(zvpContactPointProperties)) + 4 * numUserDatas || n > atom.m_maxNumContactPoints ||
            n >= zvpDynamicsCpIdMgr::FREE_VALUE || record.m_propertiesStream.getSize() != n * striding ||
            record.m_contactPoints.getSize() != n || !isSoundIdTable(record.m_cpIdMgr, n))
            return refuse(0xAD81025B, "Invalid data in serialized zvpAgentNnEntry.");

        // The agents' own indices, and a nested track's entries against the live pair's shapes.
        IdCheck ids(record.m_cpIdMgr);
        if (!areAgentIndicesSound(info.m_agentType, saved + info.m_dataOffset, entry->m_collidable[0]->getShape(),
                                  entry->m_collidable[1]->getShape(), ids))
            return refuse(0xAD810265, "Invalid data in serialized zvpAgentNnEntry.");
        if (info.m_nestedTrackOffset >= 0)
            return checkTrackFitsPair(record.m_trackInfo, dispatcher, a->getShape(), b->getShape(),
                                      isDoubleTrack(info.m_agentType), ids);
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvpSaveContactPointsUtil::checkRecord(const zvpSerializedAgentNnEntry& record, const zvpEntity* bodyA,
                                               const zvpEntity* bodyB, const zvpCollisionDispatcher& dispatcher,
                                               const zvpAgentNnEntry* entry)
{
    EntryInfo info;
    return checkRecordAndDescribe(record, bodyA, bodyB, dispatcher, entry, info);
}

namespace
{
    /// Calls visit with the start of each nested track of the sector's entries, in order; fails at an entry
    /// it cannot read (the same one on every walk), after visiting those before it.
    template <typename Visit>
    zvResult forEachNestedTrack(const zvpCollisionDispatcher& dispatcher, zvpAgent1nSector& sector, Visit&& visit)
    {
        const int used = int(sector.m_bytesAllocated);
        for (int offset = 0; offset < used;)
        {
            EntryInfo entry;
            if (zvpSavedAgentStream::describeEntry(dispatcher, sector.m_data + offset, used - offset, false, 0,
                                                   zvpSavedAgentStream::PURPOSE_LOAD, entry)
                    .isFailure())
                return ZV_FAILURE;
            if (entry.m_nestedTrackOffset >= 0 && visit(offset + entry.m_nestedTrackOffset).isFailure())
                return ZV_FAILURE;
            offset += entry.m_size;
        }
        return ZV_SUCCESS;
    }

    /// Frees a track that loadTrack built and no agent owns yet: its sectors and their nested tracks.
    void releaseLoadedTrack(const zvpCollisionDispatcher& dispatcher, zvpAgent1nTrack& track)
    {
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        for (zvpAgent1nSector* sector : track.m_sectors)
        {
            // A sector refused for its size was never walked, so its nested headers are the copy's.
            if (sector->m_bytesAllocated <= zvUint32(zvpAgent1nSector::NET_SECTOR_SIZE))
                (void)forEachNestedTrack(dispatcher, *sector,
                                         [&](int at) -> zvResult
                                         {
                                             zvpAgent1nTrack* nested =
                                                 reinterpret_cast<zvpAgent1nTrack*>(sector->m_data + at);
                                             releaseLoadedTrack(dispatcher, *nested);
                                             nested->~zvpAgent1nTrack();
                                             return ZV_SUCCESS;
                                         });
            heap.freeBlock(sector, int(sizeof(zvpAgent1nSector)));
        }
        track.m_sectors.clearAndDeallocate();
    }

    zvResult loadSectors(const zvpSerializedTrack1nInfo& info, const zvpCollisionDispatcher& dispatcher,
                         zvpAgent1nTrack& track)
    {
        if (track.m_sectors.reserve(info.m_sectors.getSize()).isFailure())
            return ZV_FAILURE;
        zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
        int next = 0;
        for (int j = 0; j < info.m_sectors.getSize(); ++j)
        {
            zvpAgent1nSector* sector =
                static_cast<zvpAgent1nSector*>(heap.allocateBlock(int(sizeof(zvpAgent1nSector))));
            if (sector == ZV_NULL)
                return ZV_FAILURE;
            std::memcpy(sector, info.m_sectors[j], sizeof(zvpAgent1nSector));
            track.m_sectors.pushBackUnchecked(sector);
            if (sector->m_bytesAllocated > zvUint32(zvpAgent1nSector::NET_SECTOR_SIZE))
                return refuse(0xAD810242, "unsigned(m_bytesAllocated) <= NET_SECTOR_SIZE");
            // The copied entries' nested tracks start empty, all of them before the saved ones fill theirs, so
            // that a failure part way leaves no copied header for the release to read.
            if (forEachNestedTrack(dispatcher, *sector,
                                   [&](int at) -> zvResult
                                   {
                                       resetTrack(sector->m_data + at);
                                       return ZV_SUCCESS;
                                   })
                    .isFailure())
                return ZV_FAILURE;
            const zvResult filled = forEachNestedTrack(
                dispatcher, *sector,
                [&](int at) -> zvResult
                {
                    if (next < info.m_subTracks.getSize() && info.m_subTracks[next]->m_sectorIndex == j &&
                        info.m_subTracks[next]->m_offsetInSector == at)
                    {
                        zvpAgent1nTrack* nested = reinterpret_cast<zvpAgent1nTrack*>(sector->m_data + at);
                        if (Util::loadTrack(*info.m_subTracks[next], dispatcher, *nested).isFailure())
                            return refuse(0xAD810261, "Internal error / Unrecoverable error?");
                        ++next;
                    }
                    return ZV_SUCCESS;
                });
            if (filled.isFailure())
                return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvpSaveContactPointsUtil::loadTrack(const zvpSerializedTrack1nInfo& info,
                                             const zvpCollisionDispatcher& dispatcher, zvpAgent1nTrack& track)
{
    if (!track.m_sectors.isEmpty())
        return refuse(0xAD810260, "Output sectors are not empty.");
    // Refused any room, or at an entry it cannot read, the track is left empty and gives back what it took.
    if (loadSectors(info, dispatcher, track).isFailure())
    {
        releaseLoadedTrack(dispatcher, track);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvResult zvpSaveContactPointsUtil::loadEntry(const LoadPointsInput& input, const zvpSerializedAgentNnEntry& record,
                                             zvpEntity* bodyA, zvpEntity* bodyB,
                                             const zvpProcessCollisionInput& collisionInput, zvpAgentNnEntry* entry)
{
    zvpCollisionDispatcher* dispatcher = collisionInput.m_dispatcher;
    EntryInfo info;
    if (checkRecordAndDescribe(record, bodyA, bodyB, *dispatcher, entry, info).isFailure())
        return ZV_FAILURE;
    zvpSimpleConstraintContactMgr* mgr = simpleMgrOf(entry);
    zvpConstraintInstance* constraint = &mgr->m_constraint;
    zvpSimpleContactConstraintData& data = mgr->m_contactConstraintData;
    zvpSimulationIsland* island = ownerIsland(bodyA, bodyB, entry);

    // All the room the load takes is taken while the live agent still collides: refused any of it, the pair
    // goes on as if nothing was loaded for it.
    const zvpSimpleContactConstraintAtom& saved = record.m_atom;
    const int n = saved.m_numContactPoints;
    zvInplaceArray<zvUint8, 8>& ids = data.m_idMgrA.m_values;
    zvpAgent1nTrack track;
    if (info.m_nestedTrackOffset >= 0 && loadTrack(record.m_trackInfo, *dispatcher, track).isFailure())
        return refuse(0xAD810273, "Contacts not loaded: the pair's track could not be copied (out of memory).");
    zvpSimpleContactConstraintAtom* atom =
        ids.reserve(record.m_cpIdMgr.getSize()).isSuccess()
            ? AtomUtil::allocateAtom(n, saved.m_numUserDatasForBodyA, saved.m_numUserDatasForBodyB,
                                     saved.m_maxNumContactPoints)
            : ZV_NULL;
    if (atom == ZV_NULL)
    {
        releaseLoadedTrack(*dispatcher, track);
        return refuse(0xAD810274, "Contacts not loaded: out of memory copying the pair's points.");
    }
    // The load puts the constraint (back) in the island: refused there, the saved points would stay with a
    // constraint nothing solves, and no later point would put it in. A pair with points frees its own room
    // when the live agent goes, but only in its present master's lists: a pair saved the other way round goes
    // back in turned, and with two movable bodies the other one is its master then. The room of the master
    // and slave it will have is taken now, unless the constraint leaves from that very master.
    const bool turned = entry->m_collidable[0] != bodyA->getCollidable();
    zvpEntity* const firstAfter = constraint->m_entities[turned ? 1 : 0];
    zvpEntity* const secondAfter = constraint->m_entities[turned ? 0 : 1];
    zvpEntity* const masterAfter = firstAfter->isFixed() ? secondAfter : firstAfter;
    zvpEntity* const slaveAfter = masterAfter == firstAfter ? secondAfter : firstAfter;
    const bool freesItsRoom =
        constraint->m_owner != ZV_NULL && constraint->m_internal != ZV_NULL &&
        constraint->m_internal->getMasterEntity() == masterAfter;
    if (n > 0 && !freesItsRoom &&
        !zvpWorldConstraintUtil::takeMasterRoom(masterAfter, slaveAfter, 1,
                                                zvpWorldConstraintUtil::getRuntimeBytes(constraint)))
    {
        AtomUtil::deallocateAtom(atom);
        releaseLoadedTrack(*dispatcher, track);
        return refuse(0xAD810275, "Contacts not loaded: out of memory adding the pair's constraint.");
    }

    // The live agent goes, and with its last point the contact constraint leaves the island.
    const int dataOffset = entry->m_streamCommand == zvAgent3::STREAM_CALL_WITH_TIM
                               ? int(sizeof(zvpAgentNnMachineTimEntry))
                               : int(sizeof(zvpAgentNnMachinePaddedEntry));
    dispatcher->getAgent3Funcs(entry->m_agentType)
        .m_destroyFunc(entry, reinterpret_cast<zvpAgentData*>(bytesOf(entry) + dataOffset), mgr, island, dispatcher);

    if (turned)
    {
        // Saved the other way round: turn the live pair.
        ZV_ASSERT(0xAD810262, constraint->m_owner == ZV_NULL,
                  "The constraint should have been automatically removed when destroying the agent.");
        std::swap(entry->m_collidable[0], entry->m_collidable[1]);
        std::swap(entry->m_agentIndexOnCollidable[0], entry->m_agentIndexOnCollidable[1]);
        std::swap(constraint->m_entities[0], constraint->m_entities[1]);
        if (zvConstraintInternal* internal = constraint->m_internal)
        {
            std::swap(internal->m_entities[0], internal->m_entities[1]);
            internal->m_whoIsMaster ^= 1;
        }
    }

    // Behind the head the saved entry replaces the live one; a nested track is the copy built above.
    std::memcpy(bytesOf(entry) + HEAD, record.m_nnEntryData + HEAD, entry->m_size - HEAD);
    if (info.m_agentType <= Record::CONVEX_LIST_AGENT3)
        entry->m_numContactPoints = record.m_nnEntryData[offsetof(zvpAgentEntry, m_numContactPoints)];
    if (info.m_nestedTrackOffset >= 0)
        resetTrack(bytesOf(entry) + info.m_nestedTrackOffset)->m_sectors.swap(track.m_sectors);

    ids.setSizeUnchecked(record.m_cpIdMgr.getSize());
    std::memcpy(ids.begin(), record.m_cpIdMgr.begin(), record.m_cpIdMgr.getSize());

    if (data.m_atom->m_numContactPoints == 0 && constraint->m_owner == ZV_NULL)
        island->addConstraintToCriticalLockedIsland(constraint);
    zvpConstraintOwner* owner = constraint->m_owner;

    // The atom with the saved points replaces the live one in the island's accounting.
    zvpSimpleContactConstraintAtom* oldAtom = data.m_atom;
    ZV_WARN_IF(owner == ZV_NULL, 0xAD810263,
               "You cannot access the master entity, this constraint is not added to the world yet");
    zvpConstraintInfo oldInfo;
    getConstraintInfo(*oldAtom, oldInfo);
    if (owner)
        owner->removeConstraintInfo(constraint, oldInfo);
    atom->m_numContactPoints = zvUint16(n);
    atom->m_info = saved.m_info;
    data.m_atom = atom;
    data.m_atomSize = atom->m_sizeOfAllAtoms;
    zvpWorldConstraintUtil::replaceMovedAtom(constraint, oldAtom, atom, atom->m_sizeOfAllAtoms);
    AtomUtil::deallocateAtom(oldAtom);
    std::memcpy(static_cast<void*>(atom->getContactPoints()), record.m_contactPoints.begin(),
                n * sizeof(zvContactPoint));
    std::memcpy(static_cast<void*>(atom->getContactPointPropertiesStream()), record.m_propertiesStream.begin(),
                record.m_propertiesStream.getSize());
    if (input.m_zeroUserData)
        for (int i = 0; i < n; ++i)
            atom->getContactPointProperties(i)->m_userData = 0;
    zvpConstraintInfo newInfo;
    getConstraintInfo(*atom, newInfo);
    if (owner)
        owner->addConstraintInfo(constraint, newInfo);

    fireRestoredPoints(input, mgr, bodyA, bodyB, collisionInput);
    zvAgentNnMachine_InvalidateTimInEntry(entry, collisionInput);
    return ZV_SUCCESS;
}

void zvpSaveContactPointsUtil::loadWithSelector(const LoadPointsInput& input, Records& records, zvpWorld* world,
                                                EntitySelector& selector)
{
    world->checkMarkedOrMultithreaded();
    if (world->areCriticalOperationsLocked())
    {
        ZV_ASSERT(0xAD810270, false, "Critical operations must be unlocked for loadingContactPoints.");
        return;
    }
    world->lockCriticalOperations();
    for (int i = records.getSize() - 1; i >= 0; --i)
    {
        Record* record = records[i];
        // A record using ids cannot be resolved without the callback.
        if (record->m_useEntityIds && input.m_getEntityFromId == ZV_NULL)
            continue;
        zvpEntity* bodyA = resolve(input, record->m_bodyA, record->m_bodyAId, record->m_useEntityIds);
        zvpEntity* bodyB = resolve(input, record->m_bodyB, record->m_bodyBId, record->m_useEntityIds);
        if (bodyA == ZV_NULL || bodyB == ZV_NULL || bodyA->getWorld() != world || bodyB->getWorld() != world ||
            (!selector.isEntityOk(bodyA) && !selector.isEntityOk(bodyB)))
            continue;
        bodyA->checkWriteAccess();
        bodyB->checkWriteAccess();
        zvpAgentNnEntry* entry = zvAgentNnMachine_FindAgent(bodyA->getCollidable(), bodyB->getCollidable());
        if (entry == ZV_NULL)
            continue;
        bool loaded = record->isNativePointerSize();
        if (loaded && !record->isNativeByteOrder())
            loaded = zvpSaveContactPointsEndianUtil::swapSerializedEntry(*world->m_collisionInput, *record).isSuccess();
        if (loaded)
            loaded = loadEntry(input, *record, bodyA, bodyB, *world->m_collisionInput, entry).isSuccess();
        if (!loaded)
        {
            ZV_WARN(0xAD810271, "Deserialization failed.");
            if (input.m_removeFailedEntries)
            {
                record->removeReference();
                records.removeAt(i);
            }
        }
    }
    world->unlockAndAttemptToExecutePendingOperations();
}

void zvpSaveContactPointsUtil::loadContactPoints(const LoadPointsInput& input, Records& records, zvpWorld* world)
{
    zvEntitySelectorAll all;
    loadWithSelector(input, records, world, all);
}

void zvpSaveContactPointsUtil::loadContactPoints(const LoadPointsInput& input, Records& records,
                                                 zvpEntity* const* entities, int numEntities)
{
    if (numEntities <= 0)
        return;
    zvpWorld* world = entities[0]->getWorld();
    if (world == ZV_NULL)
    {
        ZV_WARN(0xAD810272, "Attempting to load contact points of an zvpEntity that's not in an zvpWorld.");
        return;
    }
    zvEntitySelectorListed listed(entities, numEntities);
    if (!listed.isComplete())
    {
        // A listed body missing from the selection would keep its live pairs while the load reports nothing.
        ZV_WARN(0x5A17E0D3, "Out of memory listing the bodies whose contact points are loaded: none are loaded.");
        return;
    }
    loadWithSelector(input, records, world, listed);
}

zvEntitySelectorListed::zvEntitySelectorListed(zvpEntity* const* entities, int numEntities)
{
    zvResult listed = m_entities.reserve(numEntities);
    for (int i = 0; i < numEntities && listed.isSuccess(); ++i)
        m_entities.tryInsert(entities[i], 1, listed);
    m_complete = listed.isSuccess();
}

bool zvEntitySelectorListed::isEntityOk(const zvpEntity* entity)
{
    return m_entities.getWithDefault(entity, 0) != 0;
}
