// Memory-tracker layouts of the AI physics bridge, in the library's scope and
// link order. Classes list their pointer-bearing members only.

#include <Ai/PhysicsBridge/Collide/zvaiRigidsimBodyObstacleGenerator.h>
#include <Ai/PhysicsBridge/Collide/zvaiRigidsimShapeVolume.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimSilhouetteBuilder.h>
#include <Ai/PhysicsBridge/World/zvaiRigidsimWorldListener.h>
#include <Common/Base/Memory/Tracker/zvMemoryTracker.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>

#include <cstddef>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvMemoryTracker::ClassDefinition ClassDef;
    typedef zvMemoryTracker::Member Member;

    const char s_scope[] = "zvaiRigidsimBridge";

    // The dispatcher is borrowed from the physics world; the shape and the
    // geometry built from it are the volume's.
    constexpr Member s_shapeVolumeMembers[] = {
        ZV_TRACKED(zvaiRigidsimShapeVolume, m_dispatcher, zvpCollisionDispatcher*),
        ZV_TRACKED(zvaiRigidsimShapeVolume, m_shape, const zvpShape*),
        ZV_TRACKED(zvaiRigidsimShapeVolume, m_geometry, zvGeometry), zvReflect::END_OF_MEMBERS};
    constexpr Member s_obstacleGeneratorMembers[] = {
        ZV_TRACKED(zvaiRigidsimBodyObstacleGenerator, m_rigidBody, zvpRigidBody*),
        ZV_TRACKED(zvaiRigidsimBodyObstacleGenerator, m_physicsWorldListener, const zvaiPhysicsBridgeBase*),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_silhouetteGeneratorMembers[] = {
        ZV_TRACKED(zvaiRigidsimBodySilhouetteGenerator, m_rigidBody, zvpRigidBody*),
        ZV_TRACKED(zvaiRigidsimBodySilhouetteGenerator, m_physicsWorldListener, const zvaiPhysicsBridgeBase*),
        zvReflect::END_OF_MEMBERS};
    constexpr Member s_worldListenerMembers[] = {
        ZV_TRACKED(zvaiRigidsimWorldListener, m_physicsWorld, zvpWorld*),
        ZV_TRACKED(zvaiRigidsimWorldListener, m_entityToSilGenMap,
                   zvPointerMap<zvpEntity*, zvaiSilhouetteGenerator*, zvContainerHeapAllocator>),
        ZV_TRACKED(zvaiRigidsimWorldListener, m_entityToObsGenMap,
                   zvPointerMap<zvpEntity*, zvaiObstacleGenerator*, zvContainerHeapAllocator>),
        zvReflect::END_OF_MEMBERS};

    constexpr ClassDef s_rows[] = {
        zvReflect::classLayout<zvaiRigidsimShapeVolume>("zvaiRigidsimShapeVolume", s_scope, s_shapeVolumeMembers,
                                                        ZV_NULL, false),
        zvReflect::classLayout<zvaiRigidsimBodyObstacleGenerator>("zvaiRigidsimBodyObstacleGenerator", s_scope,
                                                                  s_obstacleGeneratorMembers, ZV_NULL, false),
        zvReflect::classLayout<zvaiRigidsimBodySilhouetteGenerator>("zvaiRigidsimBodySilhouetteGenerator", s_scope,
                                                                    s_silhouetteGeneratorMembers, ZV_NULL, false),
        zvReflect::basicLayoutRow<zvaiRigidsimSilhouetteBuilder>("zvaiRigidsimSilhouetteBuilder", s_scope),
        zvReflect::classLayout<zvaiRigidsimWorldListener>("zvaiRigidsimWorldListener", s_scope, s_worldListenerMembers,
                                                          "zvaiPhysicsBridgeBase", true),
    };
    zvMemoryTracker::zvTypeRegistrationNode s_nodes[ZV_COUNT_OF(s_rows)];
} // namespace

ZV_REGISTRATION_UNIT(zvAiPhysicsBridgeTrackerLayouts, 200)
{
    zvReflect::registerLayouts(s_nodes, s_rows);
}
