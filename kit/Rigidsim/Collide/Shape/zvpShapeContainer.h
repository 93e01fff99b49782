#pragma once

// The face a compound shape shows its callers: its children named by keys,
// each built on demand into a buffer that the caller supplies.

#include <Rigidsim/Collide/Shape/zvpShapeKey.h>
#include <Rigidsim/Collide/Shape/zvpShapeBufferStorage.h>

class zvpShape;

class zvpShapeContainer
{
public:
    enum ReferencePolicy
    {
        REFERENCE_POLICY_IGNORE = 0,
        REFERENCE_POLICY_INCREMENT = 1
    };

    virtual ~zvpShapeContainer() {}

    /// Counts the keys from getFirstKey through getNextKey.
    virtual int getNumChildShapes() const;
    /// ZV_INVALID_SHAPE_KEY when there are no children.
    virtual zvpShapeKey getFirstKey() const = 0;
    /// ZV_INVALID_SHAPE_KEY after the last child.
    virtual zvpShapeKey getNextKey(zvpShapeKey oldKey) const = 0;
    virtual zvUint32 getCollisionFilterInfo(zvpShapeKey key) const;
    /// The child named key, built in buffer or a stored child (buffer untouched).
    /// A child in buffer lives until the buffer is reused and is never reference counted.
    virtual const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const = 0;
    virtual bool isWeldingEnabled() const { return true; }
    /// How far a child's new contact point may lie off the plane of another child's point and still be
    /// covered by it when the one-to-n pass welds the children's points.
    virtual zvReal getWeldingDistance() const { return 0.01f; }
};
