#pragma once

// What the constraint code needs of the world core and of the solver's atom
// walk, installed by them. A null entry does nothing: islands are not merged
// or split-checked, broken constraints stay in the world and wrapped atoms
// build no rows.

struct zvpConstraintAtom;
class zvpConstraintInstance;
class zvpConstraintQueryIn;
class zvpConstraintQueryOut;
class zvpEntity;
class zvpSimulationIsland;
class zvpWorld;

struct zvpConstraintWorldOperations
{
    /// False when the merge was refused: the entities stay in their islands.
    typedef bool (*MergeIslandsOfEntitiesFunc)(zvpWorld* world, zvpEntity* entityA, zvpEntity* entityB);
    typedef void (*RequestSplitCheckFunc)(zvpSimulationIsland* island);
    /// The world's removal, queued while its critical operations are locked.
    typedef void (*RemoveConstraintFunc)(zvpWorld* world, zvpConstraintInstance* constraint);
    /// Builds the rows of an atom block (contact atoms through the contact builder).
    typedef void (*BuildAtomsFunc)(const zvpConstraintAtom* atoms, int sizeOfAllAtoms, const zvpConstraintQueryIn& in,
                                   zvpConstraintQueryOut& out);

    static inline MergeIslandsOfEntitiesFunc s_mergeIslandsOfEntities = nullptr;
    static inline RequestSplitCheckFunc s_requestSplitCheck = nullptr;
    static inline RemoveConstraintFunc s_removeConstraint = nullptr;
    static inline BuildAtomsFunc s_buildAtoms = nullptr;
};
