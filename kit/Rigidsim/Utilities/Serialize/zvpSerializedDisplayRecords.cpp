/*
 * Gives back the references held by the display records when they are destroyed; the arrays hold
 * plain pointers, so each element is released before its storage goes.
 */
#include <Rigidsim/Utilities/Serialize/zvpSerializedDisplayRecords.h>

#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/Util/zvpReferenceUtil.h>
#include <Rigidsim/Dynamics/World/zvpPhysicsSystem.h>

namespace
{
    /// Releases the elements from the last to the first, then frees the storage (when owned).
    template <typename T> void releaseBackwards(zvArray<T*>& elements)
    {
        // Counting down from size - 1 also covers the empty array: size 0 starts at -1 and the
        // loop is skipped.
        for (int i = elements.getSize() - 1; i >= 0; --i)
            zvpReleaseAndClear(elements[i]);
        elements.clearAndDeallocate();
    }
} // namespace

zvpSerializedDisplayMarkerList::~zvpSerializedDisplayMarkerList()
{
    for (zvpSerializedDisplayMarker* marker : m_markers)
        marker->removeReference();
    m_markers.clearAndDeallocate();
}

zvpSerializedDisplayRbTransforms::~zvpSerializedDisplayRbTransforms()
{
    // Taken by reference, so that the clearing reaches the pointer stored in the array and not
    // that of a copy.
    for (DisplayTransformPair& pair : m_transforms)
        zvpReleaseAndClear(pair.m_rb);
    m_transforms.clearAndDeallocate();
}

zvpDisplayBindingData::RigidBody::~RigidBody()
{
    zvpReleaseAndClear(m_displayObjectPtr);
    zvpReleaseAndClear(m_rigidBody);
}

zvpDisplayBindingData::PhysicsSystem::~PhysicsSystem()
{
    zvpReleaseAndClear(m_system);
    releaseBackwards(m_bindings);
}

zvpDisplayBindingData::~zvpDisplayBindingData()
{
    releaseBackwards(m_physicsSystemBindings);
    releaseBackwards(m_rigidBodyBindings);
}
