#pragma once

// The world's island bookkeeping: putting entities into islands and taking
// them out, merging islands when a connection joins them, the dirty-list
// pass that moves islands between the active and inactive arrays, and the
// split of islands that may have fallen apart; and the entities' entries in
// the broadphase.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpConstraintInstance;
class zvpEntity;
class zvpMaxSizeMotion;
class zvpPhantom;
class zvpRigidBody;
class zvpSimulationIsland;
class zvpWorld;

class zvpWorldOperationUtil
{
public:
    /// The active island of the highest index, other than skip, that stays below the world's desired
    /// size with sizeToAdd more; it gets the small-island merge mark unless only asked.
    static zvpSimulationIsland* findSmallIslandForMerge(zvArray<zvpSimulationIsland*>& islands, zvpWorld* world,
                                                        int sizeToAdd, const zvpSimulationIsland* skip,
                                                        bool onlyAsk = false);
    /// Puts an entity without island into one (activation 1: active); false when no island could take it.
    /// A new island it needs is spare when given (and then taken: spare is set to null).
    static bool addEntitySI(zvpWorld* world, zvpEntity* entity, int activation, zvpSimulationIsland** spare = ZV_NULL);
    /// Deletes the island when it became empty (except the fixed one and the only one of a world without islands).
    static void removeEntitySI(zvpWorld* world, zvpEntity* entity);
    /// The one active island of a world without simulation islands, at index 0; null when the heap refused
    /// the island or its place in the list.
    static zvpSimulationIsland* addSingleActiveIsland(zvpWorld* world);
    static void removeIslandFromWorld(zvpWorld* world, zvpSimulationIsland* island);
    static void removeIslandFromDirtyList(zvpWorld* world, zvpSimulationIsland* island);
    /// False when the dirty list's growth was refused: the island is left off it, as it was.
    static bool addIslandToDirtyList(zvpWorld* world, zvpSimulationIsland* island);

    /// Now, or queued as a merge while critical operations are locked. False when the merge was refused (its
    /// room, or the queue's record of it): the entities stay in their islands and the caller must not join them.
    static bool mergeIslandsOfEntities(zvpWorld* world, zvpEntity* entityA, zvpEntity* entityB);
    /// Room for one more action in the island and, while critical operations are locked, in every island
    /// the queued merges may leave as the survivor of its union; false when refused.
    static bool takeRoomForOneMoreAction(zvpWorld* world, zvpSimulationIsland* island);
    /// The island with more entities survives; false (both kept) when the result could not be numbered.
    static bool mergeIslands(zvpWorld* world, zvpSimulationIsland* islandA, zvpSimulationIsland* islandB);
    static void keepBiggestActiveIslandFirst(zvpWorld* world, zvpSimulationIsland* island);

    static void markIslandActive(zvpWorld* world, zvpSimulationIsland* island);
    /// What an entity's activate request asks of its island (none for an entity not yet in one).
    static ZV_FORCE_INLINE void requestIslandActivation(zvpWorld* world, zvpSimulationIsland* island)
    {
        if (island != ZV_NULL)
            markIslandActive(world, island);
    }
    static void markIslandInactive(zvpWorld* world, zvpSimulationIsland* island);
    static void markIslandInactiveMt(zvpWorld* world, zvpSimulationIsland* island);
    static void internalActivateIsland(zvpWorld* world, zvpSimulationIsland* island, bool allowMerge);
    static void internalDeactivateIsland(zvpWorld* world, zvpSimulationIsland* island);
    static void processDirtyIslands(zvpWorld* world);

    static void splitSimulationIslands(zvpWorld* world);
    static void splitSimulationIsland(zvpWorld* world, zvpSimulationIsland* island);
    /// Appends the islands split off to islandsOut; the island keeps the biggest group.
    static void splitIsland(zvpSimulationIsland* island, zvpWorld* world, zvArray<zvpSimulationIsland*>& islandsOut,
                            zvArray<zvpEntity*>* oldEntitiesOut = ZV_NULL);

    /// The motions' deactivation check over an island; false refuses the deactivation. Installed
    /// by the simulation; without it every deactivation is agreed to.
    typedef bool (*DeactivationCheckFunc)(zvpWorld* world, zvpSimulationIsland* island);
    static DeactivationCheckFunc s_deactivationCheck;

    // Broadphase entries. The callers hold the critical-operation lock; an
    // entity without shape, or a world without broadphase, is left alone.

    /// Recomputes the entity's box, inserts it and creates the agents of the new pairs.
    static void addEntityBroadPhase(zvpWorld* world, zvpEntity* entity);
    /// Drops the entity's time-of-impact events, removes it and the agents of its pairs.
    static void removeEntityBroadPhase(zvpWorld* world, zvpEntity* entity);
    /// True when the world gives the entity a broadphase entry and the broadphase refused it one (its handle
    /// kept id 0, as the broadphase leaves an object it could not take).
    static bool refusedByBroadPhase(const zvpWorld* world, const zvpEntity* entity);
    /// Takes an entity just added to its island, and refused by the broadphase, back out of the world: a body
    /// the broadphase does not hold would collide with nothing and could be neither updated nor removed there.
    /// It gives back what a removal gives back, a loaded entity's internal arrays among them.
    static void takeBackRefusedEntity(zvpWorld* world, zvpEntity* entity);
    /// After a shape change: queued while critical operations are locked.
    static void updateEntityBroadPhase(zvpWorld* world, zvpEntity* entity);
    /// The phantom's box goes into the broadphase and, quantised, into its
    /// bounding volume data; the new pairs reach the pair dispatcher.
    static void addPhantomBroadPhase(zvpWorld* world, zvpPhantom* phantom);
    static void removePhantomBroadPhase(zvpWorld* world, zvpPhantom* phantom);

    // Constraints while critical operations are locked: linked or unlinked with
    // the world's and the constraint's listeners told.

    /// The world must already be locked.
    static void addConstraintImmediately(zvpWorld* world, zvpConstraintInstance* constraint);
    /// The listeners first, then the unlink; the world must already be locked.
    static void removeConstraintImmediately(zvpWorld* world, zvpConstraintInstance* constraint);
    /// Locks the world for the duration; it must not be locked yet.
    static void addConstraintToCriticalLockedIsland(zvpWorld* world, zvpConstraintInstance* constraint,
                                                    bool fireCallbacks);
    /// Asks for a split check of the island; locks the world unless it is locked already.
    static void removeConstraintFromCriticalLockedIsland(zvpWorld* world, zvpConstraintInstance* constraint,
                                                         bool fireCallbacks);

    /// A body moving between the fixed and the movable islands takes its
    /// constraints, actions and agents along; other changes only swap the
    /// motion. Refused for the world's fixed body and, to a dynamic type, for
    /// a body that was never dynamic.
    static void setRigidBodyMotionType(zvpRigidBody* body, int newType, int activation, int filterMode);
    /// Swaps the embedded motion object; world may be null. A dynamic body made fixed or keyframed keeps its
    /// dynamic motion in saved, a block the caller took for it.
    static void replaceMotionObject(zvpRigidBody* body, int newType, bool newIsDynamic, bool oldIsDynamic,
                                    zvpWorld* world, zvpMaxSizeMotion* saved);

    /// Holds back (true) or lets run again (false) the pending operations while an operation adds
    /// several parts; releasing runs them when critical operations are unlocked.
    static void blockExecutingPendingOperations(zvpWorld* world, bool block);

    /// Runs the island check on every island of the world.
    static void validateWorld(zvpWorld* world);

    /// Moves the motion's 2-bit select flags to the world's deactivation round.
    static void setDeactivationSelectFlags(zvpWorld* world, zvpEntity* entity);
    /// An entity counts as moving while both inactive-frame counters are at most 5.
    static bool isMoving(const zvpWorld* world, const zvpEntity* entity);
};
