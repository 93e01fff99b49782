/*
 * Sets up the collidable of a world object so that the object can be found from it by stored byte
 * offsets, and keeps a small list of keyed values on the object. The offsets are computed by the
 * constructor and again for a just-loaded object, through the same two static setters. Access
 * checks and the property lock both go by way of m_world and do less when it is null. The property
 * methods share one linear search, and none of them takes the property lock itself, so that is
 * left to the caller.
 */
#include <Rigidsim/Dynamics/World/zvpWorldObject.h>

#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Thread/CriticalSection/zvCriticalSection.h>
#include <Rigidsim/Collide/Agent/Util/zvpWarnOnce.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <new>

namespace
{
    /// Offsets that fit a signed byte without meeting the handle's placeholder 127.
    ZV_FORCE_INLINE bool isStorableOffset(zvLong offset)
    {
        // Accepts -127 to 126, so -128 is refused too, although a signed byte could hold it.
        return offset > -128 && offset < 127;
    }

    ZV_FORCE_INLINE zvLong byteDistance(const void* from, const void* to)
    {
        return zvLong(reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from));
    }

    void checkAccess(const zvpWorldObject& object, zvMultiThreadCheck::AccessType access)
    {
        if (object.m_world)
            zvMultiThreadCheck::accessCheckWithParent(&object.m_world->m_multiThreadCheck, access,
                                                      object.m_multiThreadCheck, access);
        else
            object.m_multiThreadCheck.accessCheck(access);
    }
} // namespace

zvpWorldObject::zvpWorldObject(const zvpShape* shape, BroadPhaseType type)
    : m_world(ZV_NULL), m_userData(0), m_collidable(type), m_name()
{
    zvpLinkedCollidable& c = m_collidable;
    c.setShape(shape, ZV_INVALID_SHAPE_KEY);
    c.setMotionState(ZV_NULL);
    c.setParent(ZV_NULL);
    c.m_ownerOffset = 0;
    // The handle's offset is computed anew; it keeps the placeholder should it not fit.
    c.m_broadPhaseHandle.m_ownerOffset = zvpTypedBroadPhaseHandle::OFFSET_INVALID;
    setBroadPhaseHandleOwnerOffset(c.m_broadPhaseHandle, &c);
    c.m_forceCollideOntoPpu = zvpCollidable::FORCE_PPU_SHAPE_UNCHECKED;
    c.m_shapeSizeOnSpu = 0;
    c.checkPerformance();
    // The collidable lies 32 bytes into the object and the distance runs from it back to the
    // owner, so -32 is stored.
    setCollidableOwnerOffset(c, this);
    // The reference taken here is matched in the destructor; a null shape is valid and takes none.
    if (shape)
        shape->addReference();
}

zvpWorldObject::~zvpWorldObject()
{
    ZV_ASSERT(0x3933B5A9, m_world == ZV_NULL, "zvpWorldObject is in an zvpWorld and cannot be deleted.");
    // A shape of the same loaded block is not counted and may already be cleaned up with it.
    const zvpShape* shape = m_collidable.getShape();
    if (shape && zvReferencedObject::isCounted(shape))
        shape->removeReference();
}

zvpWorldObject::Result zvpWorldObject::setShape(const zvpShape*)
{
    ZV_ASSERT(0xAD45FE22, false, "This function must be overridden in derived classes, if it's to be used.");
    return DONE;
}

zvpWorldObject::Result zvpWorldObject::updateShape(zvpShapeModifier*)
{
    ZV_ASSERT(0xAD45FE22, false, "This function must be overridden in derived classes, if it's to be used.");
    return DONE;
}

bool zvpWorldObject::setCollidableOwnerOffset(zvpCollidable& collidable, const void* owner)
{
    const zvLong offset = byteDistance(&collidable, owner);
    if (!isStorableOffset(offset))
    {
        ZV_ASSERT(0xF0232323, false, "ownerOffset > -128 && ownerOffset<127");
        return false;
    }
    collidable.m_ownerOffset = zvInt8(offset);
    return true;
}

bool zvpWorldObject::setBroadPhaseHandleOwnerOffset(zvpTypedBroadPhaseHandle& handle, const void* owner)
{
    const zvLong offset = byteDistance(&handle, owner);
    if (!isStorableOffset(offset))
    {
        ZV_ASSERT(0xFE456F34, false,
                  "Can't store offset to typed broadphase handle owner (more than 128 bytes difference).");
        return false;
    }
    handle.m_ownerOffset = zvInt8(offset);
    return true;
}

void zvpWorldObject::checkReadAccess() const
{
    checkAccess(*this, zvMultiThreadCheck::ACCESS_RO);
}

void zvpWorldObject::checkWriteAccess() const
{
    checkAccess(*this, zvMultiThreadCheck::ACCESS_RW);
}

void zvpWorldObject::markForWrite()
{
    if (m_world)
    {
        const zvMultiThreadCheck& worldCheck = m_world->m_multiThreadCheck;
        // The assertion looks at the world's mark only while checking is enabled there; the
        // object's own mark is set in either case.
        ZV_ASSERT(0x0F0213DE,
                  !(worldCheck.isCheckingEnabled() && worldCheck.getThreadId() == zvMultiThreadCheck::MARKED_RO),
                  "You cannot mark an entity read write, if it is already marked as read only by the "
                  "zvpWorld::markForRead(RECURSIVE)");
    }
    m_multiThreadCheck.markForWrite();
}

void zvpWorldObject::lockProperty()
{
    // Without a world, or a lock in it, this does nothing. The same test guards the unlock, so the
    // object must not enter or leave a world between the two calls, or enter and leave would no
    // longer match.
    if (m_world && m_world->m_propertyMasterLock)
        m_world->m_propertyMasterLock->enter();
}

void zvpWorldObject::unlockProperty()
{
    if (m_world && m_world->m_propertyMasterLock)
        m_world->m_propertyMasterLock->leave();
}

zvSimpleProperty* zvpWorldObject::findProperty(zvUint32 key)
{
    // The first match wins; addProperty and setProperty append a key only when it is missing, so
    // they create no duplicates. The returned pointer aims into m_properties and is good just
    // until the array grows or loses an entry.
    for (zvSimpleProperty& p : m_properties)
        if (p.m_key == key)
            return &p;
    return ZV_NULL;
}

bool zvpWorldObject::hasProperty(zvUint32 key) const
{
    return const_cast<zvpWorldObject*>(this)->findProperty(key) != ZV_NULL;
}

void zvpWorldObject::addProperty(zvUint32 key, zvSimplePropertyValue value)
{
    checkWriteAccess();
    if (findProperty(key))
    {
        ZV_ASSERT(0x26CA3B52, false,
                  "You are trying to add a property to a world object, where a property of that type already exists");
        return;
    }
    m_properties.pushBack(zvSimpleProperty{key, 0, value});
}

zvSimplePropertyValue zvpWorldObject::removeProperty(zvUint32 key)
{
    checkWriteAccess();
    zvSimpleProperty* p = findProperty(key);
    if (!p)
    {
        ZV_ASSERT(0x62EE448B, false,
                  "You are trying to remove a property from a world object, where a property of that type does not "
                  "exist");
        return zvSimplePropertyValue{0};
    }
    // The value is copied first, since the removal shifts later entries into its place: taking b
    // out of a, b, c uses index 1 and moves c there.
    const zvSimplePropertyValue value = p->m_value;
    m_properties.removeAtAndCopy(int(p - m_properties.begin()));
    return value;
}

void zvpWorldObject::editProperty(zvUint32 key, zvSimplePropertyValue value, MtChecks mtCheck)
{
    // The check asks for read access and is made just when the world has a property lock. The
    // value is later overwritten in place, so the array neither grows nor moves.
    if (mtCheck == MULTI_THREADING_CHECKS_ENABLE && m_world && m_world->m_propertyMasterLock)
        checkReadAccess();
    zvSimpleProperty* p = findProperty(key);
    if (!p)
    {
        ZV_ASSERT(0x6C6F226B, false,
                  "You are trying to update a property of a world object, where a property of that type does not "
                  "exist");
        return;
    }
    p->m_value = value;
}

void zvpWorldObject::setProperty(zvUint32 key, zvSimplePropertyValue value)
{
    // Write access is needed because a missing key appends an entry, which may move the array.
    checkWriteAccess();
    if (zvSimpleProperty* p = findProperty(key))
        p->m_value = value;
    else
        m_properties.pushBack(zvSimpleProperty{key, 0, value});
}

void zvpWorldObject::finishLoadedObject(int flag)
{
    // With flag 0 the cached boxes and both owner offsets stay as they are; the collision entries
    // and the access mark are rebuilt either way. Placement new writes fresh objects over the old
    // bytes without destroying what they held.
    zvpLinkedCollidable& c = m_collidable;
    if (flag)
    {
        // One non-zero field among the four is enough for the warning, which does not stop the
        // load: they are cleared in any case.
        zvpCollidable::BoundingVolumeData& d = c.m_boundingVolumeData;
        if (d.m_numChildShapeAabbs || d.m_capacityChildShapeAabbs || d.m_childShapeAabbs || d.m_childShapeKeys)
            ZVP_WARN_ONCE(0xAD836432, "Cached AABBs were saved in a packfile!?");
        // The cache is not stored: loaded bytes there point nowhere.
        d.m_numChildShapeAabbs = 0;
        d.m_capacityChildShapeAabbs = 0;
        d.m_childShapeAabbs = ZV_NULL;
        d.m_childShapeKeys = ZV_NULL;
        d.invalidate();
        setBroadPhaseHandleOwnerOffset(c.m_broadPhaseHandle, &c);
    }
    // The entries linked live agents of the saving process.
    ::new (static_cast<void*>(&c.m_collisionEntries)) zvArray<zvpLinkedCollidable::CollisionEntry>();
    ::new (static_cast<void*>(&m_multiThreadCheck)) zvMultiThreadCheck();
    if (flag)
        setCollidableOwnerOffset(c, this);
}
