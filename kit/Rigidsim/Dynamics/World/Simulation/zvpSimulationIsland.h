#pragma once

// A group of entities joined by agents, constraints or actions, together
// with those actions and agents: the unit the world steps, deactivates and
// wakes. The world owns its islands; merging, splitting and activation are
// the world operation utility's.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpAgentNnTrack.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>

class zvpAction;
class zvpConstraintInstance;
class zvpEntity;
class zvpWorld;
class zvUnionFind;
struct zvConstraintInternal;

/// Storage indices of islands and entities; this value means "not stored".
constexpr zvUint16 ZV_INVALID_OBJECT_INDEX = 0xFFFF;

class zvpSimulationIsland : public zvpConstraintOwner
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimulationIsland)

    /// A 16-bit storage index cannot number more entities.
    static constexpr int MAX_ENTITIES = 0xFFFF;
    /// The split check's walks over the entities go out in pieces of this many on the step's threads, from
    /// the second count on: below it one thread walks about as fast as several.
    static constexpr int SPLIT_ENTITIES_PER_PIECE = 256;
    static constexpr int SPLIT_PARALLEL_MIN_ENTITIES = 2048;

    /// Active and wanted active; storage index and split counter are the creator's.
    explicit zvpSimulationIsland(zvpWorld* world);
    /// Reports what was not taken out before (dirty-list slot, actions, constraints, entities, agents).
    ~zvpSimulationIsland() override;

    /// In the world of the constraint's first entity, which has critical operations locked.
    void addConstraintToCriticalLockedIsland(zvpConstraintInstance* constraint) override;
    void removeConstraintFromCriticalLockedIsland(zvpConstraintInstance* constraint) override;
    /// Ors the request into the constraint's internal record.
    void addCallbackRequest(zvpConstraintInstance* constraint, int request) override;

    zvpSimulationIsland(const zvpSimulationIsland&) = delete;
    zvpSimulationIsland& operator=(const zvpSimulationIsland&) = delete;

    ZV_FORCE_INLINE bool isProcessedByMultithreadedSimulation() const { return m_collisionJobRunning != 0; }
    ZV_FORCE_INLINE bool isFixed() const { return m_storageIndex == ZV_INVALID_OBJECT_INDEX; }
    ZV_FORCE_INLINE zvpWorld* getWorld() const { return m_world; }
    ZV_FORCE_INLINE int getNumEntities() const { return m_entities.getSize(); }
    /// The larger of the entity and constraint counts, the measure small islands are joined by.
    ZV_FORCE_INLINE int getSize() const { return zvMath::max2(m_entities.getSize(), int(m_numConstraints)); }

    /// Appends the entity; false when the island is full (after the report) or the heap refused its slot,
    /// and the entity stays out.
    bool addEntity(zvpEntity* entity);
    /// Moves the last entity into the freed slot.
    void removeEntity(zvpEntity* entity);
    void addAction(zvpAction* action);
    /// Nulls the slot; the dirty-list pass squeezes it out.
    void removeAction(zvpAction* action);
    /// Drops the null entries of m_actions, keeping the order.
    void compactActions();

    void mergeConstraintInfo(const zvpSimulationIsland& other);
    /// Bytes of solver memory one integration of the island needs.
    int estimateSolverMemory() const;

    bool isFullyConnected();
    /// Joins the entities (by storage index) that agents, constraints and actions connect; true as
    /// soon as every entity is in node 0's group.
    bool buildConnectivity(zvUnionFind& unionFind);

    /// Reports every broken invariant; changes nothing.
    void isValid() const;

    /// Gives a constraint's owner slot to an island.
    static void setConstraintOwner(zvpConstraintInstance* constraint, zvpSimulationIsland* island);

public:
    // m_constraintInfo, the solver totals, comes first from zvpConstraintOwner.
    zvpWorld* m_world;
    zvInt32 m_numConstraints;
    zvUint16 m_storageIndex;
    zvUint16 m_dirtyListIndex;
    zvUint8 m_splitCheckCounter;
    // Two-bit fields holding 0 or 1, four to a byte from the lowest bits up.
    zvUint8 m_needsSplitCheck : 2;
    zvUint8 m_looselyConnected : 2;
    zvUint8 m_actionCompactionNeeded : 2;
    /// Set for good on the fixed island; on others while a multithreaded collide job holds the island.
    zvUint8 m_collisionJobRunning : 2;
    zvUint8 m_isInActiveIslandsArray : 2;
    /// Wanted active; when it differs from m_isInActiveIslandsArray the island is on the dirty list.
    zvUint8 m_activeMark : 2;
    zvUint8 m_growRequested : 2;
    zvUint8 m_inIntegrateJob : 2;
    /// Set bits ask the world's deactivation pass to look at the island once its bodies rest.
    zvUint8 m_deactivationCheckRequests : 2;
    zvMultiThreadCheck m_islandAccessMark;

    /// The island's access under its world's: a write mark on the world stands for the island's own.
    void checkAccess(zvMultiThreadCheck::AccessType type) const;
    zvReal m_auxValue0;
    zvReal m_auxValue1;
    /// May hold nulls while m_actionCompactionNeeded is set.
    zvArray<zvpAction*> m_actions;
    zvReal m_timeOfDeactivation;
    /// An entity's storage index is its place here.
    zvInplaceArray<zvpEntity*, 1> m_entities;
    zvpAgentNnTrack m_midphaseAgentTrack;
    zvpAgentNnTrack m_narrowphaseAgentTrack;
};

/// True for one island, a fixed one, or two whose merge is queued.
bool zvSimulationIsland_isSameIslandOrToBeMerged(zvpWorld* world, zvpSimulationIsland* islandA,
                                                 zvpSimulationIsland* islandB);

/// Bare record (no members) in neither static list: only code that names it reaches it.
extern const zvClass zvpSimulationIslandClass;
