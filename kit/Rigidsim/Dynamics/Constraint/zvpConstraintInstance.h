#pragma once

// A constraint between two entities through one piece of constraint data,
// and the record the solver keeps of it while it is in a world. Declared
// here with what the entities need of it: its members, its entity
// callbacks and its references on its bodies; the rest of its operations
// come with the constraint instances.

#include <Common/Base/Container/Array/zvSmallArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

struct zvpConstraintAtom;
class zvpConstraintData;
class zvpConstraintInstance;
class zvpConstraintListener;
class zvpConstraintOwner;
class zvpEntity;
struct zvpModifierConstraintAtom;
class zvpSimulationIsland;
class zvpWorld;
struct zvpConstraintInfo;
class zvVector4f;
class zvTransformf;

/// The solver's view of a constraint in a world, stored by value in its master entity's list.
struct zvConstraintInternal
{
    zvpConstraintInstance* m_constraint;
    zvpEntity* m_entities[2];
    /// The head modifier when there are modifiers, else the data's first atom.
    zvpConstraintAtom* m_atoms;
    zvUint16 m_atomsSize;
    zvUint8 m_callbackRequest;
    zvUint8 m_priority;
    zvUint16 m_sizeOfSchemas;
    zvUint16 m_numSolverResults;
    zvUint16 m_numSolverElemTemps;
    /// 0: entity A is the master, 1: entity B.
    zvUint8 m_whoIsMaster;
    zvUint8 m_constraintType;
    /// Into the master entity's runtime bytes, or null.
    void* m_runtime;
    zvUint16 m_runtimeSize;
    /// Index of the constraint in the slave entity's slave list.
    zvUint16 m_slaveIndex;

    ZV_FORCE_INLINE zvpEntity* getMasterEntity() const { return m_entities[m_whoIsMaster]; }
    ZV_FORCE_INLINE zvpEntity* getSlaveEntity() const { return m_entities[1 - m_whoIsMaster]; }

    /// Adds the three sums of the info. A sum past 16 bits is reported, nothing is stored and the
    /// answer is ZV_FAILURE: the constraint is too big for the solver.
    zvResult addConstraintInfo(const zvpConstraintInfo& delta);
    /// Subtracts the three sums; a result below zero is reported, nothing is stored, ZV_FAILURE.
    zvResult subConstraintInfo(const zvpConstraintInfo& delta);
};
static_assert(sizeof(zvConstraintInternal) == 64, "zvConstraintInternal layout (64-bit)");

class zvpConstraintInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConstraintInstance)

    enum ConstraintPriority
    {
        PRIORITY_INVALID = 0,
        PRIORITY_PSI = 1,
        PRIORITY_SIMPLIFIED_TOI_UNUSED = 2,
        PRIORITY_TOI = 3,
        PRIORITY_TOI_HIGHER = 4,
        PRIORITY_TOI_FORCED = 5,
        NUM_PRIORITIES = 6
    };

    enum InstanceType
    {
        TYPE_NORMAL = 0,
        TYPE_CHAIN = 1,
        TYPE_DISABLE_SPU = 2
    };

    enum AddReferences
    {
        DO_NOT_ADD_REFERENCES = 0,
        DO_ADD_REFERENCES = 1
    };

    enum CloningMode
    {
        CLONE_SHALLOW_IF_NOT_CONSTRAINED_TO_WORLD = 0,
        CLONE_DATAS_WITH_MOTORS = 1,
        CLONE_FORCE_SHALLOW = 2
    };

    enum OnVovevavevivRemapInfo
    {
        ON_VOVEVAVEVIV_REMAP = 0,
        ON_VOVEVAVEVIV_REMOVE = 1,
        ON_VOVEVAVEVIV_RESET_REMOVE = 2
    };

    /// Entity A must be non-null; B null constrains A to the world. References A, B and the data.
    zvpConstraintInstance(zvpEntity* entityA, zvpEntity* entityB, zvpConstraintData* data,
                          ConstraintPriority priority = PRIORITY_PSI);
    /// For derived classes, which set the data and the entities themselves.
    explicit zvpConstraintInstance(ConstraintPriority priority);
    /// Installs the tables only; the loader keeps every other byte.
    explicit zvpConstraintInstance(zvFinishFlag) {}
    /// After the bytes of a loaded instance are back: no listeners, the loaded name, no uid yet.
    void finishLoaded(int finishFlag);
    /// Tells the listeners, releases the entities and the data and frees the modifier chain.
    ~zvpConstraintInstance() override;

    zvpConstraintInstance(const zvpConstraintInstance&) = delete;
    zvpConstraintInstance& operator=(const zvpConstraintInstance&) = delete;

    /// Never expected.
    virtual void entityAddedCallback(zvpEntity* entity);
    /// A constraint in a world takes itself out of it when one of its entities leaves.
    virtual void entityRemovedCallback(zvpEntity* entity);
    /// Never expected: the instance holds references on its entities.
    virtual void entityDeletedCallback(zvpEntity* entity);
    virtual InstanceType getType() const { return TYPE_NORMAL; }

    ZV_FORCE_INLINE zvpEntity* getEntityA() const { return m_entities[0]; }
    ZV_FORCE_INLINE zvpEntity* getEntityB() const { return m_entities[1]; }
    /// The entity of the two that is not the given one.
    ZV_FORCE_INLINE zvpEntity* getOtherEntity(const zvpEntity* entity) const
    {
        return m_entities[m_entities[0] == entity ? 1 : 0];
    }
    ZV_FORCE_INLINE zvpConstraintOwner* getOwner() const { return m_owner; }
    ZV_FORCE_INLINE zvUint32 getUid() const { return m_uid; }
    ZV_FORCE_INLINE zvpConstraintData* getData() const { return m_data; }
    ZV_FORCE_INLINE ConstraintPriority getPriority() const { return ConstraintPriority(m_priority); }

    /// B null, or B the fixed body of A's world.
    zvBool isConstrainedToWorld() const;
    /// A's island, or B's when A is fixed.
    zvpSimulationIsland* getSimulationIsland() const;
    /// No ignore modifier in the chain.
    zvBool isEnabled() const;
    /// Only in a world: takes the ignore modifier off again.
    void enable();
    /// Only in a world: puts an ignore modifier in front of the atoms.
    void disable();
    void setEnabled(zvBool enabled);
    /// Only in a world: one mass changer in front of the atoms, holding the latest factors.
    void setVirtualMassInverse(const zvVector4f& invMassFactorA, const zvVector4f& invMassFactorB);
    /// Also in the internal record; the master list is not re-sorted.
    void setPriority(ConstraintPriority priority);
    /// Only out of a world.
    void replaceEntity(zvpEntity* oldEntity, zvpEntity* newEntity);
    /// Fills an empty slot with the fixed body of the other entity's world (before adding).
    void substituteWorldFixedBody();
    /// Empties the slots holding the world's fixed body (after removing).
    void releaseWorldFixedBody(zvpWorld* world);
    /// A new instance on the given entities with this priority and name; the data is shared, or copied
    /// as the mode says. One reference belongs to the caller. Not for chains.
    zvpConstraintInstance* clone(zvpEntity* entityA, zvpEntity* entityB, CloningMode mode) const;
    /// Moves the world side of a constraint attached to the world by t (looks through wrappers).
    void transform(const zvTransformf& t);
    /// The data's pivots taken to world space by the entities' transforms.
    void getPivotsInWorld(zvVector4f& pivotAOut, zvVector4f& pivotBOut) const;
    /// Takes the first empty slot, else appends.
    void addConstraintListener(zvpConstraintListener* listener);
    /// Nulls the slot; the array is compacted after the next callback pass.
    void removeConstraintListener(zvpConstraintListener* listener);

    /// Removes a constraint from its world when one of its entities leaves; installed by the world's
    /// operations. Without it the removal is left to the caller.
    typedef void (*RemoveFromWorldFunc)(zvpConstraintInstance* constraint, zvpEntity* removedEntity);
    static RemoveFromWorldFunc s_removeFromWorld;

public:
    /// The island that owns the instance while it is in a world.
    zvpConstraintOwner* m_owner;
    zvpConstraintData* m_data;
    zvpModifierConstraintAtom* m_constraintModifiers;
    zvpEntity* m_entities[2];
    zvUint8 m_priority;
    zvBool m_wantRuntime;
    zvUint8 m_vovevavevivRemapInfo;
    zvSmallArray<zvpConstraintListener*> m_listeners;
    zvStringPtr m_name;
    zvUlong m_userData;
    zvConstraintInternal* m_internal;
    zvUint32 m_uid;
};
