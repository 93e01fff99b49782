#include <Ai/PhysicsBridge/World/zvaiRigidsimWorldListener.h>

#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Ai/PhysicsBridge/Collide/zvaiRigidsimBodyObstacleGenerator.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

namespace
{
    zvUint32 bodyTypeBit(const zvpEntity* entity)
    {
        switch (entity->getMotionType())
        {
        case zvpMotion::MOTION_FIXED:
            return zvaiPhysicsBridgeBase::BODY_TYPE_FIXED;
        case zvpMotion::MOTION_KEYFRAMED:
            return zvaiPhysicsBridgeBase::BODY_TYPE_KEYFRAMED;
        default:
            return zvaiPhysicsBridgeBase::BODY_TYPE_DYNAMIC;
        }
    }

    /// One sphere around the body's shape, so characters steer round the body when it moves fast.
    void addBoundingSphere(const zvpRigidBody* body, zvaiObstacleGenerator& generator)
    {
        const zvpShape* shape = body->getCollidable()->getShape();
        if (shape == ZV_NULL)
        {
            return;
        }
        zvTransformf identity;
        identity.setIdentity();
        zvAabb box;
        shape->getAabb(identity, 0.0f, box);
        zvVector4f centre, half;
        centre.setAdd(box.m_min, box.m_max);
        centre.mul(zvSimdReal(0.5f));
        half.setSub(box.m_max, box.m_min);
        half.mul(zvSimdReal(0.5f));
        zvaiAvoidanceSolver::SphereObstacle sphere;
        sphere.m_sphere = zvSphere(centre, half.length<3>());
        sphere.m_velocity.setZero();
        generator.m_spheres.pushBack(sphere);
    }

    /// Takes the body's generator out of the map and the AI world, and drops the map's reference.
    template <typename GENERATOR, typename MAP>
    void releaseMapped(MAP& map, zvpEntity* body, zvaiWorld* world, void (zvaiWorld::*remove)(GENERATOR*))
    {
        GENERATOR* generator = ZV_NULL;
        if (map.get(body, &generator).isFailure())
        {
            return;
        }
        map.removeKey(body);
        if (world != ZV_NULL)
        {
            (world->*remove)(generator);
        }
        generator->removeReference();
    }

    /// Releases every mapped generator. The AI world's list is walked from the back, so
    /// where its other generators end up depends on that list, not on the map's
    /// address order.
    template <typename GENERATOR, typename MAP>
    void releaseAllMapped(MAP& map, zvaiWorld* world, const zvArray<GENERATOR*>& worldList,
                          void (zvaiWorld::*remove)(GENERATOR*))
    {
        if (world != ZV_NULL && map.getSize() > 0)
        {
            zvPointerMap<GENERATOR*, zvpEntity*, zvContainerHeapAllocator> owners;
            for (auto it = map.getIterator(); map.isValid(it); it = map.getNext(it))
            {
                owners.insert(map.getValue(it), map.getKey(it));
            }
            for (int i = worldList.getSize() - 1; i >= 0; --i)
            {
                zvpEntity* body = owners.getWithDefault(worldList[i], ZV_NULL);
                if (body != ZV_NULL)
                {
                    releaseMapped(map, body, world, remove);
                }
            }
            owners.clearAndDeallocate();
        }
        // What is left was taken out of the AI world directly.
        while (map.getSize() > 0)
        {
            releaseMapped(map, map.getKey(map.getIterator()), world, remove);
        }
    }
} // namespace

zvaiRigidsimWorldListener::zvaiRigidsimWorldListener(zvpWorld* physicsWorld, zvaiWorld* aiWorld)
    : zvaiPhysicsBridgeBase(aiWorld), m_physicsWorld(ZV_NULL)
{
    connect(physicsWorld);
}

zvaiRigidsimWorldListener::~zvaiRigidsimWorldListener()
{
    disconnect();
    removeAllBodies();
    m_entityToSilGenMap.clearAndDeallocate();
    m_entityToObsGenMap.clearAndDeallocate();
}

void zvaiRigidsimWorldListener::connect(zvpWorld* physicsWorld)
{
    disconnect();
    m_physicsWorld = physicsWorld;
    if (physicsWorld != ZV_NULL)
    {
        physicsWorld->addEntityListener(this);
        physicsWorld->addWorldDeletionListener(this);
    }
}

void zvaiRigidsimWorldListener::disconnect()
{
    if (m_physicsWorld != ZV_NULL)
    {
        m_physicsWorld->removeEntityListener(this);
        m_physicsWorld->removeWorldDeletionListener(this);
        m_physicsWorld = ZV_NULL;
    }
}

bool zvaiRigidsimWorldListener::addBody(zvpRigidBody* body)
{
    if (body == ZV_NULL || m_aiWorld == ZV_NULL)
    {
        return false;
    }
    const zvUint32 bit = bodyTypeBit(body);
    bool added = false;
    if ((m_silhouetteBodyTypes & bit) != 0 && !m_entityToSilGenMap.hasKey(body))
    {
        zvaiRigidsimBodySilhouetteGenerator* generator = new zvaiRigidsimBodySilhouetteGenerator(body, this);
        zvResult result;
        m_entityToSilGenMap.tryInsert(body, generator, result);
        if (result.isSuccess())
        {
            // The map entry keeps the reference new gave.
            m_aiWorld->addSilhouetteGenerator(generator);
            added = true;
        }
        else
        {
            generator->removeReference();
        }
    }
    if ((m_obstacleBodyTypes & bit) != 0 && !m_entityToObsGenMap.hasKey(body))
    {
        zvaiRigidsimBodyObstacleGenerator* generator = new zvaiRigidsimBodyObstacleGenerator(body, this);
        addBoundingSphere(body, *generator);
        zvResult result;
        m_entityToObsGenMap.tryInsert(body, generator, result);
        if (result.isSuccess())
        {
            // The map entry keeps the reference new gave.
            m_aiWorld->addObstacleGenerator(generator);
            added = true;
        }
        else
        {
            generator->removeReference();
        }
    }
    return added;
}

void zvaiRigidsimWorldListener::removeBody(zvpEntity* body)
{
    releaseMapped(m_entityToSilGenMap, body, m_aiWorld, &zvaiWorld::removeSilhouetteGenerator);
    releaseMapped(m_entityToObsGenMap, body, m_aiWorld, &zvaiWorld::removeObstacleGenerator);
}

void zvaiRigidsimWorldListener::removeAllBodies()
{
    static const zvArray<zvaiSilhouetteGenerator*> s_noSilhouettes;
    static const zvArray<zvaiObstacleGenerator*> s_noObstacles;
    releaseAllMapped(m_entityToSilGenMap, m_aiWorld,
                     m_aiWorld != ZV_NULL ? m_aiWorld->m_silhouetteGenerators : s_noSilhouettes,
                     &zvaiWorld::removeSilhouetteGenerator);
    releaseAllMapped(m_entityToObsGenMap, m_aiWorld,
                     m_aiWorld != ZV_NULL ? m_aiWorld->m_obstacleGenerators : s_noObstacles,
                     &zvaiWorld::removeObstacleGenerator);
}

zvaiSilhouetteGenerator* zvaiRigidsimWorldListener::getSilhouetteGenerator(const zvpEntity* body) const
{
    return m_entityToSilGenMap.getWithDefault(const_cast<zvpEntity*>(body), ZV_NULL);
}

zvaiObstacleGenerator* zvaiRigidsimWorldListener::getObstacleGenerator(const zvpEntity* body) const
{
    return m_entityToObsGenMap.getWithDefault(const_cast<zvpEntity*>(body), ZV_NULL);
}

void zvaiRigidsimWorldListener::entityAddedCallback(zvpEntity* entity)
{
    // Every entity a world holds is a rigid body.
    addBody(static_cast<zvpRigidBody*>(entity));
}

void zvaiRigidsimWorldListener::entityRemovedCallback(zvpEntity* entity)
{
    removeBody(entity);
}

void zvaiRigidsimWorldListener::entitySetMotionTypeCallback(zvpEntity* entity)
{
    const zvUint32 bit = bodyTypeBit(entity);
    const bool wantsSilhouette = (m_silhouetteBodyTypes & bit) != 0;
    const bool wantsObstacle = (m_obstacleBodyTypes & bit) != 0;
    if (wantsSilhouette == m_entityToSilGenMap.hasKey(entity) && wantsObstacle == m_entityToObsGenMap.hasKey(entity))
    {
        return;
    }
    removeBody(entity);
    addBody(static_cast<zvpRigidBody*>(entity));
}

void zvaiRigidsimWorldListener::entityDeletedCallback(zvpEntity* entity)
{
    removeBody(entity);
}

void zvaiRigidsimWorldListener::worldRemoveAllCallback(zvpWorld*)
{
    removeAllBodies();
}

void zvaiRigidsimWorldListener::worldDeletedCallback(zvpWorld* world)
{
    removeAllBodies();
    if (world == m_physicsWorld)
    {
        disconnect();
    }
}
