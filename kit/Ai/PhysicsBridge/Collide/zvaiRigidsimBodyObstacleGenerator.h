#pragma once

// A rigid body as an obstacle for local steering: every step the generator
// takes the body's placement, and its sphere obstacles move with the body
// while the body is fast (a slow body is left to the nav-mesh cut).

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>

class zvTypeInfo;
class zvpRigidBody;
class zvaiPhysicsBridgeBase;

class zvaiRigidsimBodyObstacleGenerator : public zvaiObstacleGenerator
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiRigidsimBodyObstacleGenerator)

    /// Bodies carrying this property always give moving spheres.
    static const zvUint32 FORCE_SPHERES_PROPERTY = 0x654E4323;

    explicit zvaiRigidsimBodyObstacleGenerator(zvpRigidBody* body, const zvaiPhysicsBridgeBase* listener = ZV_NULL);
    explicit zvaiRigidsimBodyObstacleGenerator(zvFinishFlag flag) : zvaiObstacleGenerator(flag)
    {
        if (flag.m_finishing)
        {
            m_physicsWorldListener = ZV_NULL;
        }
    }
    ~zvaiRigidsimBodyObstacleGenerator() override;

    const zvClass* getReflectedClass() const override;

    void update() override;
    /// The body's shape under its motion's transform.
    void getAabb(zvAabb& aabbOut) const override;

    zvReal getVelocityThreshold() const { return m_velocityThreshold; }
    void setVelocityThreshold(zvReal threshold) { m_velocityThreshold = threshold; }

    zvReal m_velocityThreshold;
    zvpRigidBody* m_rigidBody;
    /// Not owned and not saved.
    const zvaiPhysicsBridgeBase* m_physicsWorldListener;
};

extern zvClass zvaiRigidsimBodyObstacleGeneratorClass;
extern zvTypeInfo zvaiRigidsimBodyObstacleGeneratorTypeInfo;
void zvaiRigidsimBodyObstacleGenerator_finishCtor(void* object, int finishFlag);
void zvaiRigidsimBodyObstacleGenerator_cleanup(void* object);
const void* zvaiRigidsimBodyObstacleGenerator_getVtable();
