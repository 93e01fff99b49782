#pragma once

// Joins a physics world to an AI world: every movable body added to the
// physics world gets a silhouette generator (it cuts the nav mesh) and an
// obstacle generator (characters steer around it) in the AI world, and
// loses them when it leaves. Bodies already in the world when the listener
// is made are not seen; hand them to addBody. Callbacks run on the thread
// that changes the physics world, which must not step the AI world meanwhile.

#include <Ai/Pathfinding/Dynamic/PhysicsBridge/zvaiPhysicsBridgeBase.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityListener.h>
#include <Rigidsim/Dynamics/World/Listener/zvpWorldDeletionListener.h>

class zvpWorld;
class zvpEntity;
class zvpRigidBody;
class zvaiSilhouetteGenerator;
class zvaiObstacleGenerator;

class zvaiRigidsimWorldListener : public zvaiPhysicsBridgeBase,
                                  public zvpEntityListener,
                                  public zvpWorldDeletionListener
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiRigidsimWorldListener)

    /// Registers with the physics world (a null world waits for connect).
    zvaiRigidsimWorldListener(zvpWorld* physicsWorld, zvaiWorld* aiWorld);
    /// Takes every generator away and unregisters.
    ~zvaiRigidsimWorldListener() override;

    void connect(zvpWorld* physicsWorld);
    void disconnect();

    /// The generators a body gets by its motion type; true when it got any.
    bool addBody(zvpRigidBody* body);
    void removeBody(zvpEntity* body);
    void removeAllBodies();

    zvaiSilhouetteGenerator* getSilhouetteGenerator(const zvpEntity* body) const;
    zvaiObstacleGenerator* getObstacleGenerator(const zvpEntity* body) const;

    void entityAddedCallback(zvpEntity* entity) override;
    void entityRemovedCallback(zvpEntity* entity) override;
    /// A body whose motion type changes loses or gains generators as the new type asks.
    void entitySetMotionTypeCallback(zvpEntity* entity) override;
    void entityDeletedCallback(zvpEntity* entity) override;
    void worldDeletedCallback(zvpWorld* world) override;
    void worldRemoveAllCallback(zvpWorld* world) override;

    zvpWorld* m_physicsWorld;
    zvPointerMap<zvpEntity*, zvaiSilhouetteGenerator*, zvContainerHeapAllocator> m_entityToSilGenMap;
    zvPointerMap<zvpEntity*, zvaiObstacleGenerator*, zvContainerHeapAllocator> m_entityToObsGenMap;
};
