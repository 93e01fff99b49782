#pragma once

// Base of everything a world holds: entities and phantoms. Carries the back
// pointer to the world, a user word, the collidable through which collision
// code sees the object, its read/write mark, a name and typed properties.
// Collision code gets back from the collidable or its broadphase handle to
// the object through signed byte offsets.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Thread/MultiThreadCheck/zvMultiThreadCheck.h>
#include <Common/Base/Types/Properties/zvSimpleProperty.h>
#include <Rigidsim/Collide/Agent3/Machine/Nn/zvpLinkedCollidable.h>

class zvpShape;
class zvpShapeModifier;
class zvpWorld;
class zvMotionState;

class zvpWorldObject : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpWorldObject)

    enum MtChecks
    {
        MULTI_THREADING_CHECKS_ENABLE = 0,
        MULTI_THREADING_CHECKS_IGNORE = 1
    };

    /// The type byte of the collidable's broadphase handle.
    enum BroadPhaseType
    {
        BROAD_PHASE_INVALID = 0,
        BROAD_PHASE_ENTITY = 1,
        BROAD_PHASE_PHANTOM = 2,
        BROAD_PHASE_BORDER = 3,
        BROAD_PHASE_MAX_ID = 4
    };

    /// Of operations that the world may defer while it is busy.
    enum Result
    {
        POSTPONED = 0,
        DONE = 1
    };

    /// Asserts when the object is still in a world.
    ~zvpWorldObject() override;

    /// Overridden by entities and phantoms; the base asserts.
    virtual Result setShape(const zvpShape* shape);
    virtual Result updateShape(zvpShapeModifier* shapeModifier);
    virtual zvMotionState* getMotionState() = 0;

    ZV_FORCE_INLINE zvpWorld* getWorld() const { return m_world; }
    ZV_FORCE_INLINE zvpLinkedCollidable* getCollidableRw() { return &m_collidable; }
    ZV_FORCE_INLINE const zvpLinkedCollidable* getCollidable() const { return &m_collidable; }

    /// Against the object's own mark, a suitable mark on its world standing in for it.
    void checkReadAccess() const;
    void checkWriteAccess() const;
    /// Asserts while the world holds a recursive read mark, then marks the object for writing.
    void markForWrite();

    /// The world's property lock, when the object is in a world that has one.
    void lockProperty();
    void unlockProperty();

    /// An existing key asserts and adds nothing.
    void addProperty(zvUint32 key, zvSimplePropertyValue value);
    /// The removed value, later entries keeping their order; a missing key asserts and answers 0.
    zvSimplePropertyValue removeProperty(zvUint32 key);
    /// Overwrites an existing entry; a missing key asserts.
    void editProperty(zvUint32 key, zvSimplePropertyValue value, MtChecks mtCheck = MULTI_THREADING_CHECKS_ENABLE);
    /// Overwrites or appends.
    void setProperty(zvUint32 key, zvSimplePropertyValue value);
    /// Whether a property with the key exists; no access check.
    bool hasProperty(zvUint32 key) const;

    /// Fix-up of an object loaded in place; a just-loaded one (flag set) also gets its owner offsets.
    void finishLoadedObject(int flag);

    /// Store the offset from the part that holds it to owner when it lies
    /// strictly within -128..127 bytes; otherwise assert and leave the stored
    /// value (0 for the collidable, the placeholder 127 for the handle).
    static bool setCollidableOwnerOffset(zvpCollidable& collidable, const void* owner);
    static bool setBroadPhaseHandleOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner);

protected:
    /// One reference on a non-null shape; the collidable has no motion yet.
    zvpWorldObject(const zvpShape* shape, BroadPhaseType type);
    /// For an object loaded in place: every byte stays as loaded.
    explicit zvpWorldObject(zvFinishFlag) : m_collidable(BROAD_PHASE_INVALID), m_name() {}

    zvSimpleProperty* findProperty(zvUint32 key);

public:
    /// Null outside a world; the world references the object, not the other way round.
    zvpWorld* m_world;
    zvUlong m_userData;
    zvpLinkedCollidable m_collidable;
    mutable zvMultiThreadCheck m_multiThreadCheck;
    zvStringPtr m_name;
    zvArray<zvSimpleProperty> m_properties;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpWorldObject, m_collidable) == 32 && sizeof(zvpWorldObject) == 200,
              "zvpWorldObject layout (64-bit)");
/// The collidable stores the distance back to its world object in one signed byte.
static_assert(offsetof(zvpWorldObject, m_collidable) < 127, "the collidable lies within a signed byte of its owner");
#pragma GCC diagnostic pop
