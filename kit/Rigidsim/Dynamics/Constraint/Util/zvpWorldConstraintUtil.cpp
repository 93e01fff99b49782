/*
 * Puts constraints into a world, takes them out, and edits the chain of modifier atoms in front of
 * a constraint's own atoms. An added constraint has a record in its master entity's sorted list,
 * an entry in the slave entity's list, a share in its island's solver sizes and, if its data asks
 * for one, a block in the master's runtime bytes. addConstraint reserves room before it changes
 * any of these, and removeConstraintImmediately undoes them. Instances point at their records and
 * records into the runtime bytes, so code that moves either storage must also correct those
 * pointers.
 */
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>

#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
    typedef zvpModifierConstraintAtom Modifier;

    ZV_FORCE_INLINE Modifier* asModifier(zvpConstraintAtom* atom)
    {
        return static_cast<Modifier*>(atom);
    }

    /// The constraint's first own atom: behind the modifiers, else the internal record's or data's.
    const zvpConstraintAtom* firstOwnAtom(const zvpConstraintInstance* constraint)
    {
        const zvpConstraintAtom* atom = constraint->m_constraintModifiers;
        while (atom != ZV_NULL && atom->isModifierType())
            atom = static_cast<const Modifier*>(atom)->m_child;
        if (atom != ZV_NULL)
            return atom;
        // Without modifiers, the record of an added constraint points straight at its own atoms.
        // removeModifier relies on this after it has taken out the last modifier.
        if (constraint->m_internal != ZV_NULL)
            return constraint->m_internal->m_atoms;
        zvpConstraintData::ConstraintInfo info = {};
        constraint->m_data->getConstraintInfo(info);
        return info.m_atoms;
    }

    ZV_FORCE_INLINE bool isContact(const zvpConstraintAtom* atom)
    {
        return atom != ZV_NULL && atom->getType() == zvpConstraintAtom::TYPE_CONTACT;
    }

    ZV_FORCE_INLINE zvUint8 entityResponseFlags(const zvpConstraintInstance* constraint)
    {
        // A response modifier on either entity concerns the constraint, so the flags of both are
        // joined.
        return zvUint8(constraint->m_entities[0]->m_responseModifierFlags |
                       constraint->m_entities[1]->m_responseModifierFlags);
    }

    /// The leading atom type, one set-local atom skipped.
    int leadingAtomType(const zvpConstraintAtom* atom)
    {
        if (atom->isModifierType())
            return static_cast<const Modifier*>(atom)->m_child->getType();
        // Atoms lie packed one behind the other, so the atom after a set-local one starts exactly
        // at that atom's size.
        const char* p = reinterpret_cast<const char*>(atom);
        switch (atom->getType())
        {
        case zvpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS:
            p += sizeof(zvpSetLocalTransformsConstraintAtom);
            break;
        case zvpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS:
            p += sizeof(zvpSetLocalTranslationsConstraintAtom);
            break;
        case zvpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS:
            p += sizeof(zvpSetLocalRotationsConstraintAtom);
            break;
        default:
            return atom->getType();
        }
        return reinterpret_cast<const zvpConstraintAtom*>(p)->getType();
    }

    /// Ordered by priority, then constraint uid, then the slave's uid.
    bool isGreater(const zvConstraintInternal& a, const zvConstraintInternal& b)
    {
        // A record with priority 1 and uid 9 therefore stands in front of one with priority 2 and
        // uid 5; uids count only between equal priorities.
        if (a.m_priority != b.m_priority)
            return a.m_priority > b.m_priority;
        const zvUint32 uidA = a.m_constraint->m_uid;
        const zvUint32 uidB = b.m_constraint->m_uid;
        if (uidA != uidB)
            return uidA > uidB;
        return a.getSlaveEntity()->m_uid > b.getSlaveEntity()->m_uid;
    }

    // m_internal is the address of an array element, so it goes stale when elements shift or the
    // array is reallocated. Pass the first index that moved, or 0 when the whole storage did.
    void repointInternals(zvSmallArray<zvConstraintInternal>& records, int from)
    {
        for (int i = from; i < records.getSize(); ++i)
            records[i].m_constraint->m_internal = &records[i];
    }

    /// Moves a runtime pointer by a byte distance.
    ZV_FORCE_INLINE void* shifted(void* p, std::intptr_t bytes)
    {
        // The sum is made on unsigned integers, where a negative distance wraps round to the right
        // address; pointer arithmetic between two different allocations would be undefined.
        return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(bytes));
    }

    /// Opens a block of size bytes in the master's runtime for the record at index; answers it.
    void* insertRuntime(zvpEntity* master, int index, int size)
    {
        // Runtime blocks stand in the same order as their records, without gaps. The new record
        // must already be in the list at index, with its m_runtime still null.
        zvSmallArray<zvConstraintInternal>& records = master->m_constraintsMaster;
        zvArray<zvUint8>& bytes = master->m_constraintRuntime;
        std::uintptr_t offset = 0;
        // The new block starts where the nearest earlier block ends, passing over records without
        // a runtime. With A holding 32 bytes, B none, and 48 new bytes for index 2 in front of C's
        // 16, the offset is 32.
        for (int i = index - 1; i >= 0; --i)
        {
            if (records[i].m_runtime != ZV_NULL)
            {
                offset = reinterpret_cast<std::uintptr_t>(records[i].m_runtime) -
                         reinterpret_cast<std::uintptr_t>(bytes.begin()) + records[i].m_runtimeSize;
                break;
            }
        }
        // Kept as a number because expandBy may free the old storage, after which only the
        // distance to the new one is of use.
        const std::uintptr_t oldBase = reinterpret_cast<std::uintptr_t>(bytes.begin());
        const int oldSize = bytes.getSize();
        bytes.expandBy(size);
        ZV_ASSERT(0x39192e68, bytes.getSize() == oldSize + size, "n <= getCapacity()");
        zvUint8* base = bytes.begin();
        // Source and target can overlap, hence memmove. In the example above, C's 16 bytes go from
        // offset 32 to 80 and the array grows from 48 to 96 bytes.
        std::memmove(base + offset + size, base + offset, size_t(oldSize) - offset);
        const std::intptr_t moved = std::intptr_t(reinterpret_cast<std::uintptr_t>(base) - oldBase);
        // Records in front of the new one move only when the storage did.
        for (int i = moved == 0 ? index + 1 : 0; i < records.getSize(); ++i)
            if (i != index && records[i].m_runtime != ZV_NULL)
                records[i].m_runtime = shifted(records[i].m_runtime, moved + (i > index ? size : 0));
        return base + offset;
    }

    // Closes the gap in the bytes only: the pointers of records behind it still show the old
    // places until eraseRecord shifts them. Taking the 48 bytes at offset 32 out of 96 moves the
    // last 16 bytes down.
    void removeRuntime(zvpEntity* master, const zvConstraintInternal& record)
    {
        zvArray<zvUint8>& bytes = master->m_constraintRuntime;
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(record.m_runtime) - reinterpret_cast<std::uintptr_t>(bytes.begin());
        const int size = record.m_runtimeSize;
        zvUint8* base = bytes.begin();
        std::memmove(base + offset, base + offset + size, size_t(bytes.getSize()) - offset - size);
        ZV_ASSERT(0x5b57310e, bytes.getSize() >= size, "m_size >= numToRemove");
        bytes.popBack(size);
    }
} // namespace

int zvpWorldConstraintUtil::getResponseModifierReserve(int flags)
{
    // Indexed by the three response bits; an entry for several bits is the sum of the single ones,
    // so index 3 holds 80 + 208 = 288 and index 7 holds 80 + 208 + 80 = 368. The assert below
    // recomputes the sum, so a changed SCHEMA_BYTES needs a changed table.
    static const zvUint16 s_reserve[8] = {0, 80, 208, 288, 80, 160, 288, 368};
    const int bits = flags & 7;
    const int expected =
        ((bits & Modifier::RESPONSE_MASS_CHANGER) ? zvpMassChangerModifierConstraintAtom::SCHEMA_BYTES : 0) +
        ((bits & Modifier::RESPONSE_CENTER_OF_MASS_CHANGER) ? zvpCenterOfMassChangerModifierConstraintAtom::SCHEMA_BYTES
                                                            : 0) +
        ((bits & Modifier::RESPONSE_MOVING_SURFACE) ? zvpMovingSurfaceModifierConstraintAtom::SCHEMA_BYTES : 0);
    ZV_ASSERT(0x45f518e3, s_reserve[bits] == expected, "The look-up table is out of date.");
    return s_reserve[bits];
}

// Fills a record from the constraint's data and current modifiers without changing the constraint
// or its entities. Runtime and slave index stay zero until insertRecord and linkToSlave set them,
// and the solver sizes go out through sizes for the island to add.
void zvpWorldConstraintUtil::makeRecord(const zvpConstraintInstance* constraint, zvConstraintInternal& record,
                                        zvpConstraintInfo& sizes)
{
    zvpConstraintData::ConstraintInfo info = {};
    info.m_extraSchemaBytes = 0;
    constraint->m_data->getConstraintInfo(info);

    record = {};
    record.m_constraint = const_cast<zvpConstraintInstance*>(constraint);
    record.m_entities[0] = constraint->m_entities[0];
    record.m_entities[1] = constraint->m_entities[1];
    // With modifiers, the record starts at the head of the chain and its size covers that head
    // atom alone; the constraint's own atoms are reached through the m_child links.
    if (constraint->m_constraintModifiers != ZV_NULL)
    {
        record.m_atoms = constraint->m_constraintModifiers;
        record.m_atomsSize = constraint->m_constraintModifiers->m_modifierAtomSize;
    }
    else
    {
        record.m_atoms = const_cast<zvpConstraintAtom*>(info.m_atoms);
        record.m_atomsSize = zvUint16(info.m_sizeOfAllAtoms);
    }
    record.m_priority = constraint->m_priority;
    record.m_constraintType = zvpConstraintInstance::TYPE_NORMAL;
    // Entity 0 is the master unless it is fixed. A fixed entity thus becomes master only when both
    // are fixed, and then it is entity 1.
    record.m_whoIsMaster = constraint->m_entities[0]->isFixed() ? 1 : 0;

    if (record.m_atoms != ZV_NULL)
    {
        switch (leadingAtomType(record.m_atoms))
        {
        case zvpConstraintAtom::TYPE_BRIDGE:
            record.m_callbackRequest = zvpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY;
            if (constraint->m_data->isBuildJacobianCallbackRequired())
                record.m_callbackRequest |= zvpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK;
            record.m_constraintType = zvUint8(constraint->getType());
            break;
        case zvpConstraintAtom::TYPE_PULLEY:
            record.m_callbackRequest = zvpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY;
            break;
        case zvpConstraintAtom::TYPE_WHEEL_FRICTION:
            record.m_callbackRequest = zvpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY;
            record.m_constraintType = zvpConstraintInstance::TYPE_DISABLE_SPU;
            break;
        default:
            break;
        }
    }

    zvUint8 modifierFlags = 0;
    if (constraint->m_constraintModifiers != ZV_NULL)
        record.m_callbackRequest =
            zvUint8(record.m_callbackRequest |
                    Modifier::addModifierChainInfo(constraint->m_constraintModifiers, info, modifierFlags));
    // A contact constraint sets schema bytes aside for the response modifiers its entities' flags
    // announce. Those already in the chain are masked out because the chain's own info counts
    // them: entity flags 3 with chain flag 1 leave index 2, which is 208 bytes.
    if (isContact(firstOwnAtom(constraint)))
        info.m_sizeOfSchemas += getResponseModifierReserve(entityResponseFlags(constraint) & ~modifierFlags);
    sizes = info;
}

namespace
{
    /// The runtime bytes of the constraint's record, rounded as its master keeps them.
    int runtimeBytesOf(const zvpConstraintInstance* constraint)
    {
        zvpConstraintData::RuntimeInfo runtimeInfo = {};
        constraint->m_data->getRuntimeInfo(constraint->m_wantRuntime, runtimeInfo);
        // Rounds up to a multiple of 16, so that each block starts at a multiple of 16 from the
        // start of the array: 20 becomes 32, 32 stays 32 and 0 stays 0.
        return (runtimeInfo.m_sizeOfRuntime + 15) & ~15;
    }

    /// Grows the lists insertRecord and linkToSlave fill by the rule of their own growth, keeping the records'
    /// pointers into them; false when refused.
    bool takeRoomFor(zvpEntity* master, zvpEntity* slave, int numRecords, int runtimeBytes)
    {
        // Only capacities change here, not sizes, so a refusal halfway needs no undoing: what was
        // already reserved simply remains as spare room.
        zvSmallArray<zvConstraintInternal>& records = master->m_constraintsMaster;
        const zvConstraintInternal* oldRecords = records.begin();
        records.reserve(records.getSize() + numRecords);
        if (records.begin() != oldRecords)
            repointInternals(records, 0);
        // The reserve call above is not asked for a result, so success is read from the capacity.
        if (records.getCapacity() < records.getSize() + numRecords)
            return false;
        zvArray<zvUint8>& bytes = master->m_constraintRuntime;
        const std::uintptr_t oldBase = reinterpret_cast<std::uintptr_t>(bytes.begin());
        if (bytes.reserve(bytes.getSize() + runtimeBytes) != ZV_SUCCESS)
            return false;
        // The bytes may have been carried to a new address, so each runtime pointer moves by the
        // same distance.
        const std::intptr_t moved = std::intptr_t(reinterpret_cast<std::uintptr_t>(bytes.begin()) - oldBase);
        if (moved != 0)
            for (zvConstraintInternal& r : records)
                if (r.m_runtime != ZV_NULL)
                    r.m_runtime = shifted(r.m_runtime, moved);
        // Nothing points into this list, since records keep an index into it, so its growth needs
        // no correction.
        zvArray<zvpConstraintInstance*>& slaves = slave->m_constraintsSlave;
        return slaves.reserve(slaves.getSize() + numRecords) == ZV_SUCCESS;
    }

    bool takeRecordRoom(const zvConstraintInternal& record)
    {
        return takeRoomFor(record.getMasterEntity(), record.getSlaveEntity(), 1, runtimeBytesOf(record.m_constraint));
    }
} // namespace

// Lets a caller reserve for several constraints between the same master and slave at once.
// runtimeBytes should be the sum of their getRuntimeBytes values, because insertRecord opens
// blocks of that rounded size.
bool zvpWorldConstraintUtil::takeMasterRoom(zvpEntity* master, zvpEntity* slave, int numRecords, int runtimeBytes)
{
    return takeRoomFor(master, slave, numRecords, runtimeBytes);
}

int zvpWorldConstraintUtil::getRuntimeBytes(const zvpConstraintInstance* constraint)
{
    return runtimeBytesOf(constraint);
}

zvConstraintInternal& zvpWorldConstraintUtil::insertRecord(const zvConstraintInternal& record)
{
    zvpConstraintInstance* constraint = record.m_constraint;
    zvpEntity* master = record.getMasterEntity();
    zvSmallArray<zvConstraintInternal>& records = master->m_constraintsMaster;
    // The list is sorted, so the first greater record is found by halving; equal ones stay in front.
    const int index = int(std::upper_bound(records.begin(), records.end(), record,
                                           [](const zvConstraintInternal& value, const zvConstraintInternal& r)
                                           { return isGreater(r, value); }) -
                          records.begin());
    const zvConstraintInternal* oldStorage = records.begin();
    records.insertAt(index, &record, 1);
    // This also turns the new constraint's m_internal from the caller's record to the stored copy.
    // If the storage stayed, records in front of index kept their addresses and are left alone.
    repointInternals(records, records.begin() == oldStorage ? index : 0);
    zvConstraintInternal& stored = records[index];

    const int runtimeSize = runtimeBytesOf(constraint);
    stored.m_runtimeSize = zvUint16(runtimeSize);
    stored.m_runtime = runtimeSize != 0 ? insertRuntime(master, index, runtimeSize) : ZV_NULL;
    // Called even without a runtime, then with null and size 0. The returned reference holds only
    // until the master's list next changes.
    constraint->m_data->initRuntime(stored.m_runtime, runtimeSize);
    return stored;
}

// Expects a constraint with a record, and leaves the slave's list alone. unlinkFromSlave must run
// first, because it needs the slave index stored in the record.
void zvpWorldConstraintUtil::eraseRecord(zvpConstraintInstance* constraint)
{
    zvConstraintInternal* record = constraint->m_internal;
    zvpEntity* master = record->getMasterEntity();
    const int removedSize = record->m_runtime != ZV_NULL ? record->m_runtimeSize : 0;
    // The runtime goes first, while the record still tells where its block lies and how long it
    // is.
    if (removedSize != 0)
        removeRuntime(master, *record);
    record->m_runtime = ZV_NULL;
    constraint->m_internal = ZV_NULL;

    zvSmallArray<zvConstraintInternal>& records = master->m_constraintsMaster;
    const int index = int(record - records.begin());
    records.removeAtAndCopy(index);
    // The list stays sorted as later records close up by one place. Each of them has a new
    // address, and its runtime block now lies removedSize bytes lower; records in front keep both.
    for (int i = index; i < records.getSize(); ++i)
    {
        records[i].m_constraint->m_internal = &records[i];
        if (records[i].m_runtime != ZV_NULL)
            records[i].m_runtime = shifted(records[i].m_runtime, -std::intptr_t(removedSize));
    }
}

void zvpWorldConstraintUtil::linkToSlave(zvConstraintInternal& record)
{
    zvArray<zvpConstraintInstance*>& slaves = record.getSlaveEntity()->m_constraintsSlave;
    slaves.pushBack(record.m_constraint);
    // Remembering the place lets unlinkFromSlave find the entry without a search.
    record.m_slaveIndex = zvUint16(slaves.getSize() - 1);
}

void zvpWorldConstraintUtil::unlinkFromSlave(const zvConstraintInternal& record)
{
    zvArray<zvpConstraintInstance*>& slaves = record.getSlaveEntity()->m_constraintsSlave;
    ZV_ASSERT(0x52595f9b, slaves.getSize() != 0, "m_size");
    const int slaveIndex = record.m_slaveIndex;
    ZV_ASSERT(0xf0346778, slaves[slaveIndex] == record.m_constraint, "slaves[slaveIndex] == constraint");
    // The last entry fills the hole, so the slave's list has no lasting order. Removing index 1 of
    // four moves entry 3 there and its record must then say 1; removing index 3 leaves nothing to
    // correct.
    slaves[slaveIndex] = slaves.back();
    slaves.popBack();
    if (slaveIndex < slaves.getSize())
        slaves[slaveIndex]->m_internal->m_slaveIndex = zvUint16(slaveIndex);
}

zvResult zvpWorldConstraintUtil::addConstraint(zvpWorld* world, zvpConstraintInstance* constraint)
{
    ZV_ASSERT(0x312cc775, constraint->m_owner == ZV_NULL, "A constraint cannot be added to the world twice.");
    for (zvpEntity* entity : constraint->m_entities)
    {
        ZV_ASSERT(0x1158af49, entity != ZV_NULL, "Both entities must be set before adding a constraint to the world.");
        ZV_ASSERT(0x476bb28b, entity == ZV_NULL || entity->getSimulationIsland() != ZV_NULL,
                  "Both entities must be added to a world before adding the constraint.");
    }
    zvpEntity* entityA = constraint->m_entities[0];
    zvpEntity* entityB = constraint->m_entities[1];
    // The world's own reference, which each failure path below gives back and
    // removeConstraintImmediately releases later.
    constraint->addReference();

    zvConstraintInternal record;
    zvpConstraintInfo info;
    makeRecord(constraint, record, info);

    ZV_ASSERT(0x77f2af97, entityA->getWorld() == entityB->getWorld(),
              "Both constraints must be added to the same world.");
    // The record's slot in its master's list, its runtime's bytes and its place in the slave's list come
    // first: refused, the constraint stays out of the world.
    if (!takeRecordRoom(record))
    {
        ZV_WARN(0x5A17E024, "Out of memory adding a constraint: it stays out of the world.");
        constraint->removeReference();
        return ZV_FAILURE;
    }
    // Only two moving entities in different islands need a merge; a fixed one does not tie islands
    // together. This comes after the reservation, so running out of memory leaves the islands as
    // they were.
    if (!entityA->isFixed() && !entityB->isFixed() &&
        entityA->getSimulationIsland() != entityB->getSimulationIsland() &&
        zvpConstraintWorldOperations::s_mergeIslandsOfEntities != ZV_NULL &&
        !zvpConstraintWorldOperations::s_mergeIslandsOfEntities(world, entityA, entityB))
    {
        // A constraint across two islands that cannot be merged: it stays out of the world.
        constraint->removeReference();
        return ZV_FAILURE;
    }

    // Read after the merge, which may have changed the entity's island. The master's is used
    // because the slave may be the fixed entity.
    zvpSimulationIsland* island = record.getMasterEntity()->getSimulationIsland();
    constraint->m_owner = island;
    island->m_numConstraints++;

    // The island needs the record while it adds the sizes, so the constraint points at this local
    // for now. The pointer must not outlive the call: failure clears it and insertRecord replaces
    // it.
    constraint->m_internal = &record;
    if (island->addConstraintInfo(constraint, info).isFailure())
    {
        // Its solver sizes do not fit the record: the constraint stays out of the world.
        constraint->m_internal = ZV_NULL;
        constraint->m_owner = ZV_NULL;
        island->m_numConstraints--;
        constraint->removeReference();
        return ZV_FAILURE;
    }

    // The room both steps need was reserved above, so the record is stored and linked only after
    // every step that can refuse.
    linkToSlave(insertRecord(record));
    return ZV_SUCCESS;
}

void zvpWorldConstraintUtil::removeConstraintImmediately(zvpConstraintInstance* constraint)
{
    ZV_ASSERT(0x654d83cc, constraint->m_owner != ZV_NULL,
              "Trying to remove a constraint that has not been added to a world.");
    zvpSimulationIsland* island = static_cast<zvpSimulationIsland*>(constraint->m_owner);
    // The constraint may have been the only link between two groups of bodies, so the island is
    // marked for a check whether it can be split.
    if (zvpConstraintWorldOperations::s_requestSplitCheck != ZV_NULL)
        zvpConstraintWorldOperations::s_requestSplitCheck(island);

    zvConstraintInternal* record = constraint->m_internal;
    zvpConstraintInfo delta;
    // The amounts come from the record rather than from a new makeRecord, because addModifier and
    // removeModifier may have changed them since the constraint was added.
    delta.m_maxSizeOfSchema = record->m_sizeOfSchemas;
    delta.m_sizeOfSchemas = record->m_sizeOfSchemas;
    delta.m_numSolverResults = record->m_numSolverResults;
    delta.m_numSolverElemTemps = record->m_numSolverElemTemps;
    island->subConstraintInfo(constraint, delta);
    island->m_numConstraints--;
    constraint->m_owner = ZV_NULL;

    // Unlinking reads the record and eraseRecord destroys it, so this order is fixed.
    unlinkFromSlave(*record);
    eraseRecord(constraint);
    // May be the last reference, so the constraint must not be touched after this.
    constraint->removeReference();
}

zvpModifierConstraintAtom* zvpWorldConstraintUtil::findModifier(const zvpConstraintInstance* constraint, int type)
{
    // Modifiers stand in front of the constraint's own atoms, so the first other atom ends the
    // search.
    for (zvpConstraintAtom* atom = constraint->m_constraintModifiers; atom != ZV_NULL && atom->isModifierType();
         atom = asModifier(atom)->m_child)
        if (atom->getType() == type)
            return asModifier(atom);
    return ZV_NULL;
}

zvpModifierConstraintAtom* zvpWorldConstraintUtil::findLastModifier(const zvpConstraintInstance* constraint)
{
    Modifier* last = constraint->m_constraintModifiers;
    if (last == ZV_NULL)
        return ZV_NULL;
    // Stops at the modifier whose child is the constraint's own first atom.
    while (last->m_child != ZV_NULL && last->m_child->isModifierType())
        last = asModifier(last->m_child);
    return last;
}

void zvpWorldConstraintUtil::addModifier(zvpConstraintInstance* constraint, zvpConstraintOwner* owner,
                                         zvpModifierConstraintAtom* modifier)
{
    if (owner != ZV_NULL)
        owner->checkAccessRw();
    ZV_ASSERT(0x134ef55e, findModifier(constraint, modifier->getType()) == ZV_NULL,
              "You are trying to add a modifier to a constraint that already has a modifier of that type. Use "
              "findModifier() to check this first.");
    zvConstraintInternal* record = constraint->m_internal;
    Modifier* head = constraint->m_constraintModifiers;
    // The atom to insert after, or null for a new head. An ignore modifier stays first and a
    // moving surface goes last: with ignore, then mass changer, a center-of-mass changer lands
    // between the two and a moving surface behind both.
    Modifier* behind = ZV_NULL;
    if (head != ZV_NULL && modifier->getType() == zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE)
        behind = findLastModifier(constraint);
    else if (head != ZV_NULL && head->getType() == zvpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT)
        behind = head;

    if (behind != ZV_NULL)
    {
        // The head stays the same, so the record needs no change. Each modifier stores its child's
        // size beside the link, and both must be updated together.
        modifier->m_child = behind->m_child;
        modifier->m_childSize = behind->m_childSize;
        behind->m_child = modifier;
        behind->m_childSize = modifier->m_modifierAtomSize;
    }
    else if (record != ZV_NULL)
    {
        // The record points at the old head or, without modifiers, at the constraint's own atoms,
        // so one step serves both cases.
        modifier->m_child = record->m_atoms;
        modifier->m_childSize = record->m_atomsSize;
        record->m_atoms = modifier;
        record->m_atomsSize = modifier->m_modifierAtomSize;
        constraint->m_constraintModifiers = modifier;
    }
    else
    {
        if (head != ZV_NULL)
        {
            modifier->m_child = head;
            modifier->m_childSize = head->m_modifierAtomSize;
        }
        else
        {
            zvpConstraintData::ConstraintInfo info = {};
            constraint->m_data->getConstraintInfo(info);
            modifier->m_child = const_cast<zvpConstraintAtom*>(info.m_atoms);
            modifier->m_childSize = zvUint16(info.m_sizeOfAllAtoms);
        }
        constraint->m_constraintModifiers = modifier;
    }
    // Outside a world there are no solver sizes to correct; makeRecord counts the whole chain when
    // the constraint is added. From here on, owner must not be null.
    if (record == ZV_NULL)
        return;

    zvpConstraintInfo contribution = {};
    zvUint8 flags = 0;
    const int request = Modifier::addModifierInfo(modifier, contribution, flags);
    owner->addConstraintInfo(constraint, contribution);
    if (isContact(firstOwnAtom(constraint)))
    {
        // The modifier's real size has just been added, so the bytes a contact had set aside for
        // it are released from both the owner's total and the record. If the entities' flags lack
        // its bit, nothing was set aside and this is 0.
        const int reserved =
            getResponseModifierReserve(Modifier::getResponseBit(modifier->getType()) & entityResponseFlags(constraint));
        owner->m_constraintInfo.m_sizeOfSchemas -= reserved;
        record->m_sizeOfSchemas = zvUint16(record->m_sizeOfSchemas - reserved);
    }
    record->m_callbackRequest = zvUint8(record->m_callbackRequest | request);
}

void zvpWorldConstraintUtil::removeModifier(zvpConstraintInstance* constraint, zvpConstraintOwner* owner, int type)
{
    if (owner != ZV_NULL)
        owner->checkAccessRw();
    Modifier* head = constraint->m_constraintModifiers;
    if (head == ZV_NULL)
        return;
    ZV_ASSERT(0xf0323454, head->isModifierType(), "modifier->isModifierType()");
    zvConstraintInternal* record = constraint->m_internal;
    Modifier* removed = ZV_NULL;
    if (head->getType() == type)
    {
        removed = head;
        if (record != ZV_NULL)
        {
            // The record follows the new head, whether that is another modifier or the
            // constraint's own atoms. m_constraintModifiers may only hold a modifier, so it
            // becomes null in the second case.
            record->m_atoms = head->m_child;
            record->m_atomsSize = head->m_childSize;
        }
        constraint->m_constraintModifiers =
            head->m_child != ZV_NULL && head->m_child->isModifierType() ? asModifier(head->m_child) : ZV_NULL;
    }
    else
    {
        Modifier* previous = head;
        while (removed == ZV_NULL)
        {
            zvpConstraintAtom* next = previous->m_child;
            // The type is not in the chain: nothing has changed yet, so enableConstraint may call
            // this without looking first.
            if (next == ZV_NULL || !next->isModifierType())
                return;
            if (next->getType() == type)
            {
                removed = asModifier(next);
                previous->m_child = removed->m_child;
                previous->m_childSize = removed->m_childSize;
            }
            else
                previous = asModifier(next);
        }
    }

    if (record != ZV_NULL)
    {
        zvpConstraintInfo contribution = {};
        zvUint8 flags = 0;
        // The removed atom still reaches the constraint's own atoms through its child.
        Modifier::addModifierInfo(removed, contribution, flags);
        if (isContact(firstOwnAtom(constraint)))
        {
            // The mirror of addModifier: a contact sets the bytes aside again, so that the
            // modifier can come back later.
            const int reserved = getResponseModifierReserve(Modifier::getResponseBit(removed->getType()) &
                                                            entityResponseFlags(constraint));
            owner->m_constraintInfo.m_sizeOfSchemas += reserved;
            record->m_sizeOfSchemas = zvUint16(record->m_sizeOfSchemas + reserved);
        }
        owner->subConstraintInfo(constraint, contribution);
    }
    // The chain owns its atoms, so the caller's pointer to this modifier is dead afterwards. The
    // atom must have come from this heap with the size it states.
    zvMemoryRouter::getInstance().heap().freeBlock(removed, removed->m_modifierAtomSize);
}

// Corrects whichever link still holds an atom's old address after it was moved: the record, the
// head of the chain or a modifier's m_child. oldAtom is only compared and not read, so its memory
// may already be gone.
void zvpWorldConstraintUtil::replaceMovedAtom(zvpConstraintInstance* constraint, zvpConstraintAtom* oldAtom,
                                              zvpConstraintAtom* newAtom, int newSize)
{
    ZV_ASSERT(0xaf83fe64, newAtom != ZV_NULL, "Updated atom is invalid.");
    zvConstraintInternal* record = constraint->m_internal;
    Modifier* head = constraint->m_constraintModifiers;
    if (head == ZV_NULL)
    {
        if (record != ZV_NULL)
        {
            ZV_ASSERT(0xf0e3ed45, record->m_atoms == oldAtom, "oldAtom == cInternal->m_atoms");
            record->m_atoms = newAtom;
            record->m_atomsSize = zvUint16(newSize);
        }
        return;
    }
    if (head == oldAtom)
    {
        // An atom that replaces the head must itself be a modifier, with its child link already
        // filled in, because the rest of the chain hangs on it.
        constraint->m_constraintModifiers = asModifier(newAtom);
        if (record != ZV_NULL)
        {
            record->m_atoms = newAtom;
            record->m_atomsSize = zvUint16(newSize);
        }
        return;
    }
    for (zvpConstraintAtom* atom = head; atom != ZV_NULL; atom = asModifier(atom)->m_child)
    {
        // Reaching the constraint's own atoms means that no link held oldAtom.
        if (!atom->isModifierType())
        {
            ZV_ASSERT(0xf0323454, false, "Internal inconsistencies with constraint modifiers");
            return;
        }
        if (asModifier(atom)->m_child == oldAtom)
        {
            asModifier(atom)->m_child = newAtom;
            asModifier(atom)->m_childSize = zvUint16(newSize);
            return;
        }
    }
}

namespace
{
    zvpConstraintInstance* findMasteredWith(const zvpEntity* master, const zvpEntity* partner)
    {
        for (const zvConstraintInternal& c : master->getConstraintMasters())
        {
            // The partner may stand at either index, since a fixed entity 0 makes entity 1 the
            // master.
            const zvpEntity* other = c.m_entities[0] == master ? c.m_entities[1] : c.m_entities[0];
            if (other == partner)
                return c.m_constraint;
        }
        return ZV_NULL;
    }
} // namespace

// Either entity may be the master, so both master lists are searched, each in linear time. With
// several constraints between the two, the first in entityA's list wins, then the first in
// entityB's; with none, the answer is null.
zvpConstraintInstance* zvpWorldConstraintUtil::findConstraintBetween(const zvpEntity* entityA, const zvpEntity* entityB)
{
    // Entities outside a world or without an island have nothing to check and go straight to the
    // search.
    if (const zvpWorld* world = entityA->getWorld())
    {
        for (const zvpEntity* e : {entityA, entityB})
            if (e->getSimulationIsland() != ZV_NULL)
                zvMultiThreadCheck::accessCheckWithParent(&world->m_multiThreadCheck, zvMultiThreadCheck::ACCESS_RO,
                                                          e->getSimulationIsland()->m_islandAccessMark,
                                                          zvMultiThreadCheck::ACCESS_RO);
    }
    if (zvpConstraintInstance* c = findMasteredWith(entityA, entityB))
        return c;
    return findMasteredWith(entityB, entityA);
}
