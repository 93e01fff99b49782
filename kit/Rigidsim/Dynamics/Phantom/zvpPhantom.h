#pragma once

// A world object that sits in the broadphase and collects what overlaps it,
// but is never simulated. Owns the overlap listeners (which may veto a
// collidable) and the phantom listeners (life cycle), moves itself in the
// broadphase when its box changes and writes that box, without margin, into
// its collidable's bounding volume data.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantomOverlapListener.h>
#include <Rigidsim/Dynamics/World/zvpWorldObject.h>

class zvpPhantomListener;

enum zvpPhantomType
{
    ZV_PHANTOM_AABB = 0,
    ZV_PHANTOM_SIMPLE_SHAPE = 1,
    ZV_PHANTOM_CACHING_SHAPE = 2,
    ZV_PHANTOM_MAX_ID = 3
};

class zvpPhantom : public zvpWorldObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpPhantom)

    /// Tells the phantom listeners, then frees both listener arrays.
    ~zvpPhantom() override;

    virtual zvpPhantomType getPhantomType() const = 0;
    /// The box the phantom takes in the broadphase.
    virtual void calcAabb(zvAabb& aabb) const = 0;
    /// Called by the world's pair dispatch when a collidable starts overlapping.
    virtual void addOverlappingCollidable(zvpCollidable* collidable) = 0;
    virtual bool isOverlappingCollidableAdded(const zvpCollidable* collidable) const = 0;
    virtual void removeOverlappingCollidable(zvpCollidable* collidable) = 0;
    /// Sorts the overlap list by broadphase handle id when it changed since the last call.
    virtual void ensureDeterministicOrder() = 0;
    /// Same box or shape, filter info, listeners and properties; no overlaps, in no world.
    virtual zvpPhantom* clone() const = 0;
    virtual void updateShapeCollectionFilter() {}
    /// For phantoms whose storage the memory system does not own: frees the
    /// arrays, warning about (and keeping) any that is still in use.
    virtual void deallocateInternalArrays();

    /// Adding twice asserts and lists the listener twice.
    void addPhantomOverlapListener(zvpPhantomOverlapListener* listener);
    /// A listener never added asserts; the others keep their order.
    void removePhantomOverlapListener(zvpPhantomOverlapListener* listener);
    void addPhantomListener(zvpPhantomListener* listener);
    void removePhantomListener(zvpPhantomListener* listener);

    ZV_FORCE_INLINE const zvArray<zvpPhantomOverlapListener*>& getPhantomOverlapListeners() const
    {
        return m_overlapListeners;
    }
    ZV_FORCE_INLINE const zvArray<zvpPhantomListener*>& getPhantomListeners() const { return m_phantomListeners; }

    void firePhantomAdded();
    void firePhantomRemoved();
    void firePhantomShapeSet();

    /// Moves the phantom in its world's broadphase to aabb; queued while the
    /// world's critical operations are locked, nothing outside a world.
    void updateBroadPhase(const zvAabb& aabb);
    /// Quantises aabb into the collidable's bounding volume data with no expansion.
    void calcExpandedAabb(const zvAabb& aabb);

protected:
    /// shape may be null (the AABB phantom).
    explicit zvpPhantom(const zvpShape* shape);
    /// For a phantom loaded in place: every byte stays as loaded.
    explicit zvpPhantom(zvFinishFlag flag) : zvpWorldObject(flag) {}

    /// The combined verdict of the overlap listeners, asked last to first.
    zvpCollidableAccept fireCollidableAdded(const zvpCollidable* collidable);
    /// Room for one more overlap in list, taken before the listeners hear of it; false, reported, when the heap
    /// refused it, and the overlap is then not kept.
    template <typename T> static bool takeOverlapRoom(zvArray<T>& list)
    {
        return list.reserve(list.getSize() + 1).isSuccess() || refuseOverlap();
    }
    static bool refuseOverlap();
    void fireCollidableRemoved(const zvpCollidable* collidable, bool wasPresent);
    /// What every clone copies: the listener arrays and the properties.
    void copyListenersAndProperties(zvpPhantom& clone) const;

public:
    zvArray<zvpPhantomOverlapListener*> m_overlapListeners;
    zvArray<zvpPhantomListener*> m_phantomListeners;
};
