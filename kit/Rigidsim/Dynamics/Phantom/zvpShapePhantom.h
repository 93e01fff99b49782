#pragma once

// A phantom with a real collision shape placed by a transform. The
// broadphase finds the collidables whose boxes overlap the shape's box; the
// subclasses keep them and answer exact queries against them: closest
// points, penetrations and linear casts of the phantom's own shape.

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCollidable.h>
#include <Rigidsim/Dynamics/Phantom/zvpPhantom.h>

class zvpCdBodyPairCollector;
class zvpCdPointCollector;
struct zvpCollisionInput;
struct zvpLinearCastCollisionInput;
struct zvpLinearCastInput;

class zvpShapePhantom : public zvpPhantom
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpShapePhantom)

    /// Queued (result 0) while the world's critical operations are locked.
    Result setShape(const zvpShape* shape) override;
    zvMotionState* getMotionState() override;
    /// The shape's box at the transform with half the world's collision tolerance.
    void calcAabb(zvAabb& aabb) const override;

    /// Moves the phantom to position, then sweeps its shape from there to
    /// input.m_to against every overlapping collidable (the broadphase box
    /// covers the sweep first).
    virtual void setPositionAndLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                                          zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector) = 0;
    /// Takes the rotation of transform, then casts as setPositionAndLinearCast.
    void setTransformAndLinearCast(const zvTransformf& transform, const zvpLinearCastInput& input,
                                   zvpCdPointCollector& castCollector, zvpCdPointCollector* startCollector);
    /// input null: the world's collision input.
    virtual void getClosestPoints(zvpCdPointCollector& collector, const zvpCollisionInput* input = ZV_NULL) = 0;
    virtual void getPenetrations(zvpCdBodyPairCollector& collector, const zvpCollisionInput* input = ZV_NULL) = 0;

    /// extraTolerance widens the broadphase box.
    void setPosition(const zvVector4f& position, zvReal extraTolerance = 0.0f);
    /// A rotation that is not orthonormal asserts and is still taken.
    void setTransform(const zvTransformf& transform);
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_motionState.getTransform(); }

protected:
    zvpShapePhantom(const zvpShape* shape, const zvTransformf& transform);
    explicit zvpShapePhantom(zvFinishFlag flag) : zvpPhantom(flag) {}

    /// The world's half collision tolerance (0 outside a world).
    zvReal halfTolerance() const;
    /// The query input: input, else the world's; null after the not-added
    /// assertion when the phantom is in no world.
    const zvpCollisionInput* queryInput(const zvpCollisionInput* input, zvUint32 notAddedId,
                                        const char* notAddedText) const;
    /// Steps 1-4 of a linear cast: the move, the broadphase box over the
    /// sweep and the cast input; false (after the assertion) outside a world.
    bool prepareLinearCast(const zvVector4f& position, const zvpLinearCastInput& input,
                           zvpLinearCastCollisionInput& castInput, zvUint32 notAddedId, const char* notAddedText);

    /// The accepted-collidable test of both detail lists: shaped, and no overlap listener rejects it.
    bool acceptsCollidable(const zvpCollidable* collidable)
    {
        checkWriteAccess();
        return collidable->getShape() != ZV_NULL && fireCollidableAdded(collidable) == ZV_COLLIDABLE_ACCEPT;
    }
    /// Tells the overlap listeners, then release(detail) and the last detail takes its place.
    template <typename Detail, typename Release>
    void removeDetail(zvArray<Detail>& details, zvBool& orderDirty, const zvpCollidable* collidable, Release release)
    {
        checkWriteAccess();
        if (collidable->getShape() == ZV_NULL)
            return;
        const int i = findDetail(details, collidable);
        fireCollidableRemoved(collidable, i >= 0);
        if (i < 0)
            return;
        release(details[i]);
        details.removeAt(i);
        orderDirty = true;
    }
    /// A T with the shape, the transform, the filter info, the listeners and the properties.
    template <typename T> zvpPhantom* cloneAs() const
    {
        checkReadAccess();
        T* copy = new T(m_collidable.getShape(), getTransform(),
                        m_collidable.getBroadPhaseHandle()->getCollisionFilterInfo());
        copyListenersAndProperties(*copy);
        return copy;
    }

    /// What both detail lists share: each record has m_collidable.
    template <typename Detail> static int findDetail(const zvArray<Detail>& details, const zvpCollidable* collidable)
    {
        for (int i = details.getSize() - 1; i >= 0; --i)
            if (details[i].m_collidable == collidable)
                return i;
        return -1;
    }
    template <typename Detail> static void sortDetails(zvArray<Detail>& details, zvBool& orderDirty)
    {
        if (!orderDirty)
            return;
        zvAlgorithm::sort(
            details.begin(), details.getSize(),
            [](const Detail& a, const Detail& b)
            { return a.m_collidable->getBroadPhaseHandle()->m_id < b.m_collidable->getBroadPhaseHandle()->m_id; });
        orderDirty = false;
    }
    /// Frees the list unless details remain (warned and kept), then the base arrays.
    template <typename Detail> void deallocateDetails(zvArray<Detail>& details)
    {
        checkWriteAccess();
        if (!details.isEmpty())
            warnDetailsLeft();
        else
            details.clearAndDeallocate();
        zvpPhantom::deallocateInternalArrays();
    }
    void warnDetailsLeft() const;
    /// The warning of a penetration query over a list not yet ordered, once per process.
    static void warnOrderDirty(bool orderDirty);

public:
    zvMotionState m_motionState;
};
