#pragma once

// The part of a simulated body that does not depend on how it moves: its
// material, the constraints and actions attached to it, its island, its
// listeners and identifiers, and the motion embedded in it. Rigid bodies
// derive from it.

#include <Common/Base/Memory/Allocator/zvMemoryAllocator.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/Array/zvSmallArray.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpMaterial.h>
#include <Rigidsim/Dynamics/Motion/Rigid/zvpMaxSizeMotion.h>
#include <Rigidsim/Dynamics/World/zvpWorldObject.h>

#include <new>

class zvLocalFrame;
class zvpAction;
class zvpBreakableBody;
class zvpContactListener;
class zvpContactMgr;
class zvpEntityActivationListener;
class zvpEntityListener;
class zvpSimulationIsland;
class zvpWorld;

/// Collision-event forwarding set-up of an entity.
struct zvpEntitySpuCollisionCallback
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpEntitySpuCollisionCallback)

    /// Not stored.
    void* m_util = nullptr;
    /// Not stored.
    zvUint16 m_capacity = 0;
    zvUint8 m_eventFilter = 3;
    zvUint8 m_userFilter = 1;
};

/// The activation and entity listener lists, allocated the first time either gets a listener.
struct zvpEntityExtendedListeners
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvpEntityExtendedListeners)

    zvSmallArray<zvpEntityActivationListener*> m_activationListeners;
    zvSmallArray<zvpEntityListener*> m_entityListeners;
};

class zvpEntity : public zvpWorldObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpEntity)

    typedef zvpEntityExtendedListeners ExtendedListeners;

    enum SpuCollisionCallbackEventFilter
    {
        SPU_SEND_NONE = 0,
        SPU_SEND_CONTACT_POINT_ADDED = 1,
        SPU_SEND_CONTACT_POINT_PROCESS = 2,
        SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS = 3,
        SPU_SEND_CONTACT_POINT_REMOVED = 4
    };

    /// Motion types the entity code tests.
    static constexpr int MOTION_KEYFRAMED = zvpMotion::MOTION_KEYFRAMED;
    static constexpr int MOTION_FIXED = zvpMotion::MOTION_FIXED;

    /// The entity must be out of every world with no actions or constraints left.
    ~zvpEntity() override;

    zvpEntity(const zvpEntity&) = delete;
    zvpEntity& operator=(const zvpEntity&) = delete;

    /// The entity has no motion state of its own; the rigid body's is its motion's.
    zvMotionState* getMotionState() override { return ZV_NULL; }
    /// Frees the arrays of an entity loaded in place, which do not own their memory.
    virtual void deallocateInternalArrays();

    // Constraints

    /// Masters plus slaves.
    int getNumConstraints() const;
    /// Masters first, then slaves; null (after the assertion) outside [0, getNumConstraints()).
    zvpConstraintInstance* getConstraint(int index);
    const zvpConstraintInstance* getConstraintConst(int index) const;
    /// The records of the constraints this entity masters.
    const zvSmallArray<zvConstraintInternal>& getConstraintMasters() const;
    zvSmallArray<zvConstraintInternal>& getConstraintMastersRw();
    /// Resizes constraintsOut to every constraint, masters first.
    void getAllConstraints(zvArray<zvpConstraintInstance*>& constraintsOut);
    /// On a fixed body warns once that the order depends on the order of addition.
    const zvArray<zvpConstraintInstance*>& getConstraintSlavesImpl() const;
    /// Fixed bodies only: slaves by constraint uid, then the other entity's uid; master records
    /// get the new slave indices.
    void sortConstraintsSlavesDeterministically();

    // Listeners: a removed listener leaves a null slot, which the next add reuses.

    void addContactListener(zvpContactListener* listener);
    void removeContactListener(zvpContactListener* listener);
    void addEntityListener(zvpEntityListener* listener);
    void removeEntityListener(zvpEntityListener* listener);
    void addEntityActivationListener(zvpEntityActivationListener* listener);
    void removeEntityActivationListener(zvpEntityActivationListener* listener);

    // Activation

    /// False without an island, else whether the island is active.
    bool isActive() const;
    /// Nothing for an active, fixed or world-less entity.
    void activate();
    /// The island deactivates at its next check once the body stays still.
    void requestDeactivation();
    /// Deprecated: marks the island for deactivation at once.
    void deactivate();
    /// Queued while the world's critical operations are locked.
    void activateAsCriticalOperation();
    void requestDeactivationAsCriticalOperation();
    void deactivateAsCriticalOperation();

    /// The contact manager of the first agent between this entity and the other, or null.
    zvpContactMgr* findContactMgrTo(const zvpEntity* other) const;

    /// The child-shape box cache of collections, when the body enters a world or its shape or
    /// motion type changes.
    void setupBoundingVolumeData(zvpWorld* world, const zvpShape* shape);

    // Plain accessors

    ZV_FORCE_INLINE zvpMaterial& getMaterial() { return m_material; }
    ZV_FORCE_INLINE const zvpMaterial& getMaterial() const { return m_material; }
    /// The motion as the class placed into the storage: virtual calls must go through here, since
    /// the storage member's own type is only the max-size class.
    ZV_FORCE_INLINE zvpMotion* getMotion() { return std::launder(static_cast<zvpMotion*>(&m_motion)); }
    ZV_FORCE_INLINE const zvpMotion* getMotion() const
    {
        return std::launder(static_cast<const zvpMotion*>(&m_motion));
    }
    ZV_FORCE_INLINE int getMotionType() const { return m_motion.m_type; }
    ZV_FORCE_INLINE bool isFixed() const { return m_motion.m_type == MOTION_FIXED; }
    ZV_FORCE_INLINE bool isFixedOrKeyframed() const
    {
        return m_motion.m_type == MOTION_FIXED || m_motion.m_type == MOTION_KEYFRAMED;
    }
    ZV_FORCE_INLINE zvUint32 getUid() const { return m_uid; }
    ZV_FORCE_INLINE zvpSimulationIsland* getSimulationIsland() const { return m_simulationIsland; }
    ZV_FORCE_INLINE ExtendedListeners* getExtendedListeners() const { return m_extendedListeners; }
    ZV_FORCE_INLINE const zvSmallArray<zvpAction*>& getActions() const { return m_actions; }
    ZV_FORCE_INLINE zvSmallArray<zvpAction*>& getActionsRw() { return m_actions; }
    ZV_FORCE_INLINE const zvSmallArray<zvpContactListener*>& getContactListeners() const { return m_contactListeners; }

    /// The contact-impulse limiting utility, present when the word is above 1 (bit 0 is a flag).
    ZV_FORCE_INLINE zvUlong getLimitContactImpulseUtil() const
    {
        return m_limitContactImpulseUtilAndFlag & ~zvUlong(1);
    }

    /// Fix-up of an entity of class T loaded in place.
    template <typename T> static void finishLoaded(void* object, int finishFlag)
    {
        zvFinishInPlace<T>(object, finishFlag);
        if (object != ZV_NULL)
            static_cast<T*>(object)->finishLoadedEntity(finishFlag);
    }

protected:
    /// The defaults of a body not in a world; references the shape.
    explicit zvpEntity(const zvpShape* shape);
    /// For an entity loaded in place: every byte stays as loaded.
    explicit zvpEntity(zvFinishFlag flag) : zvpWorldObject(flag), m_motion(flag) {}
    /// The loader's finish step of a plain entity reaches the constructor above.
    template <typename T> friend void zvFinishInPlace(void* object, int finishFlag);

    /// After the bytes are restored: the run-time arrays emptied, and when finishing, the embedded
    /// motion given the class its type byte names and gravity factor 1.
    void finishLoadedEntity(int finishFlag);

    /// Removes the contact-impulse limiting utility from the contact listeners and deletes it.
    void releaseLimitContactImpulseUtil();

    ExtendedListeners* getOrCreateExtendedListeners();

private:
    const zvpConstraintInstance* constraintAt(int index, int rangeId) const;

public:
    zvpMaterial m_material;
    /// Owned utility pointer with a flag in bit 0 (not stored).
    zvUlong m_limitContactImpulseUtilAndFlag;
    zvReal m_damageMultiplier;
    /// Not stored.
    zvpBreakableBody* m_breakableBody;
    /// Scratch word of the solver (not stored).
    zvUint32 m_solverData;
    /// Index in the island's entity array; 0xFFFF: none.
    zvUint16 m_storageIndex;
    zvUint16 m_contactPointCallbackDelay;
    /// One record per constraint whose master this entity is (not stored).
    zvSmallArray<zvConstraintInternal> m_constraintsMaster;
    /// Constraints whose slave this entity is; not owned (not stored).
    zvArray<zvpConstraintInstance*> m_constraintsSlave;
    /// Runtime blocks of the master constraints (not stored).
    zvArray<zvUint8> m_constraintRuntime;
    /// Not stored.
    zvpSimulationIsland* m_simulationIsland;
    zvInt8 m_autoRemoveLevel;
    zvUint8 m_numShapeKeysInContactPointProperties;
    zvUint8 m_responseModifierFlags;
    /// Given by the world; 0xFFFFFFFF outside one.
    zvUint32 m_uid;
    zvpEntitySpuCollisionCallback m_spuCollisionCallback;
    zvpMaxSizeMotion m_motion;
    /// Not stored.
    zvSmallArray<zvpContactListener*> m_contactListeners;
    /// Not stored.
    zvSmallArray<zvpAction*> m_actions;
    /// Referenced.
    zvLocalFrame* m_localFrame;
    /// Not stored.
    ExtendedListeners* m_extendedListeners;
    /// Narrow-phase index; 0xFFFFFFFF: none.
    zvUint32 m_npData;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpEntity, m_material) == 200 && offsetof(zvpEntity, m_motion) % 16 == 0,
              "zvpEntity layout (64-bit): the motion storage keeps its 16-byte alignment");
#pragma GCC diagnostic pop
