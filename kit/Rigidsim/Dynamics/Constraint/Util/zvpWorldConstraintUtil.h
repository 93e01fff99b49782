#pragma once

// Links a constraint instance into the world's per-entity structures (the
// master entity's sorted internal records and runtime bytes, the slave
// entity's list, the owning island's totals) and unlinks it again, and
// manages the modifier atoms in front of a constraint's own atoms. The
// world's add and remove operations lock, call listeners and hold
// references around these.

#include <Common/Base/Types/zvBaseTypes.h>

struct zvpConstraintAtom;
class zvpConstraintInstance;
struct zvConstraintInternal;
struct zvpConstraintInfo;
class zvpConstraintOwner;
class zvpEntity;
struct zvpModifierConstraintAtom;
class zvpSimulationIsland;
class zvpWorld;

class zvpWorldConstraintUtil
{
public:
    /// The caller has locked the world, filled empty slots with the fixed body and set the uid.
    /// ZV_FAILURE (reported) when the constraint is too big for the solver's 16-bit counters: it is
    /// left out of the world.
    static zvResult addConstraint(zvpWorld* world, zvpConstraintInstance* constraint);
    /// Unlinks and drops the world's reference (which may destroy the constraint).
    static void removeConstraintImmediately(zvpConstraintInstance* constraint);

    /// The steps of the two above that touch the master entity alone, for a caller that links many constraints
    /// at once and keeps the slave lists, the island's totals and the references itself.
    /// The record addConstraint stores for the constraint (its slave index left 0) and the solver sizes it
    /// adds to the record and the island; reads the constraint only.
    static void makeRecord(const zvpConstraintInstance* constraint, zvConstraintInternal& record,
                           zvpConstraintInfo& sizes);
    /// Puts the record into its master's sorted list with room for the constraint's runtime, which is set
    /// up; every constraint of the list points at its record again. Returns the stored record.
    static zvConstraintInternal& insertRecord(const zvConstraintInternal& record);
    /// Takes the constraint's record and runtime out of its master's list; the constraint has no record then.
    static void eraseRecord(zvpConstraintInstance* constraint);
    /// Room for that many more records and runtime bytes in the master's lists and as many more entries in
    /// the slave's list, for constraints about to change master; false when refused.
    static bool takeMasterRoom(zvpEntity* master, zvpEntity* slave, int numRecords, int runtimeBytes);
    /// The bytes of runtime the constraint's record keeps in its master.
    static int getRuntimeBytes(const zvpConstraintInstance* constraint);
    /// Appends the record's constraint to its slave's list and notes where in the record.
    static void linkToSlave(zvConstraintInternal& record);
    /// Takes the record's constraint out of its slave's list, the list's last moving into its slot: that
    /// one's record (found through its constraint) learns its new index.
    static void unlinkFromSlave(const zvConstraintInternal& record);

    /// At most one modifier per type; an ignore modifier stays first, a moving surface goes last.
    static void addModifier(zvpConstraintInstance* constraint, zvpConstraintOwner* owner,
                            zvpModifierConstraintAtom* modifier);
    /// Unlinks and frees the modifier of the type; nothing when there is none.
    static void removeModifier(zvpConstraintInstance* constraint, zvpConstraintOwner* owner, int type);
    static zvpModifierConstraintAtom* findModifier(const zvpConstraintInstance* constraint, int type);
    static zvpModifierConstraintAtom* findLastModifier(const zvpConstraintInstance* constraint);
    /// An atom of the constraint moved in memory: whoever points at it follows.
    static void replaceMovedAtom(zvpConstraintInstance* constraint, zvpConstraintAtom* oldAtom,
                                 zvpConstraintAtom* newAtom, int newSize);

    /// The first constraint in A's master list whose other entity is B, else the first in B's list with A; null
    /// when none joins them. Reads both islands (an entity in no world has none to read).
    static zvpConstraintInstance* findConstraintBetween(const zvpEntity* entityA, const zvpEntity* entityB);

    /// Schema bytes contact constraints keep for the response modifiers of the low three flag bits.
    static int getResponseModifierReserve(int flags);
};
