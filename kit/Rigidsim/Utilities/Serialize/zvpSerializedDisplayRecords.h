#pragma once

// Records that carry display data of saved scenes between tools and
// applications: markers, the display transforms of rigid bodies and the
// bindings of display objects to bodies and physics systems. They have no
// behaviour beyond owning the references listed with their members.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpPhysicsSystem;
class zvpRigidBody;

/// One display marker's position and orientation.
class zvpSerializedDisplayMarker : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSerializedDisplayMarker)

    zvpSerializedDisplayMarker() { m_transform.setIdentity(); }
    explicit zvpSerializedDisplayMarker(zvFinishFlag) {}

    zvTransformf m_transform;
};

class zvpSerializedDisplayMarkerList : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSerializedDisplayMarkerList)

    zvpSerializedDisplayMarkerList() = default;
    explicit zvpSerializedDisplayMarkerList(zvFinishFlag) {}
    /// Releases the markers in index order.
    ~zvpSerializedDisplayMarkerList() override;

    /// Each element holds one reference.
    zvArray<zvpSerializedDisplayMarker*> m_markers;
};

class zvpSerializedDisplayRbTransforms : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSerializedDisplayRbTransforms)

    struct DisplayTransformPair
    {
        /// Holds one reference.
        zvpRigidBody* m_rb;
        zvTransformf m_localToDisplay;
    };

    zvpSerializedDisplayRbTransforms() = default;
    explicit zvpSerializedDisplayRbTransforms(zvFinishFlag) {}
    /// Releases every pair's body in index order.
    ~zvpSerializedDisplayRbTransforms() override;

    zvArray<DisplayTransformPair> m_transforms;
};

class zvpDisplayBindingData : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDisplayBindingData)

    class RigidBody : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDisplayBindingData::RigidBody)

        RigidBody() : m_rigidBody(ZV_NULL), m_displayObjectPtr(ZV_NULL)
        {
            m_rigidBodyFromDisplayObjectTransform.setIdentity();
        }
        explicit RigidBody(zvFinishFlag) {}
        /// Releases the display object, then the body.
        ~RigidBody() override;

        zvpRigidBody* m_rigidBody;
        zvReferencedObject* m_displayObjectPtr;
        zvMatrix4f m_rigidBodyFromDisplayObjectTransform;
    };

    class PhysicsSystem : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDisplayBindingData::PhysicsSystem)

        PhysicsSystem() : m_system(ZV_NULL) {}
        explicit PhysicsSystem(zvFinishFlag) {}
        /// Releases the system, then the bindings from the last to the first.
        ~PhysicsSystem() override;

        zvArray<RigidBody*> m_bindings;
        zvpPhysicsSystem* m_system;
    };

    zvpDisplayBindingData() = default;
    explicit zvpDisplayBindingData(zvFinishFlag) {}
    /// Releases the system bindings, then the body bindings, each from the last to the first.
    ~zvpDisplayBindingData() override;

    zvArray<RigidBody*> m_rigidBodyBindings;
    zvArray<PhysicsSystem*> m_physicsSystemBindings;
};

static_assert(sizeof(zvpSerializedDisplayMarker) == 80, "zvpSerializedDisplayMarker layout (64-bit)");
static_assert(sizeof(zvpSerializedDisplayMarkerList) == 32, "zvpSerializedDisplayMarkerList layout (64-bit)");
static_assert(sizeof(zvpSerializedDisplayRbTransforms) == 32, "zvpSerializedDisplayRbTransforms layout (64-bit)");
static_assert(sizeof(zvpSerializedDisplayRbTransforms::DisplayTransformPair) == 80,
              "the body pointer pads to the transform's alignment (64-bit)");
static_assert(sizeof(zvpDisplayBindingData::RigidBody) == 96, "zvpDisplayBindingData::RigidBody layout (64-bit)");
static_assert(sizeof(zvpDisplayBindingData::PhysicsSystem) == 40,
              "zvpDisplayBindingData::PhysicsSystem layout (64-bit)");
static_assert(sizeof(zvpDisplayBindingData) == 48, "zvpDisplayBindingData layout (64-bit)");
