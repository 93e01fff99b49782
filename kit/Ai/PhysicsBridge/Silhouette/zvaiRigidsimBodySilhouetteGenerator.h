#pragma once

// A rigid body as an obstacle that cuts the nav mesh: its points come from
// the body's collision shape once, when the body is set; its placement and
// velocity follow the body every step while the body is in a world.

#include <Ai/Pathfinding/Dynamic/Silhouette/SilhouetteGenerator/PhysicsBodyBase/zvaiPhysicsBodySilhouetteGeneratorBase.h>

class zvTypeInfo;
class zvpRigidBody;
class zvaiPhysicsBridgeBase;

class zvaiRigidsimBodySilhouetteGenerator : public zvaiPhysicsBodySilhouetteGeneratorBase
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiRigidsimBodySilhouetteGenerator)

    /// The listener, when given, adds its world offset to every position read from the body.
    explicit zvaiRigidsimBodySilhouetteGenerator(zvpRigidBody* body, const zvaiPhysicsBridgeBase* listener = ZV_NULL);
    explicit zvaiRigidsimBodySilhouetteGenerator(zvFinishFlag flag) : zvaiPhysicsBodySilhouetteGeneratorBase(flag)
    {
        if (flag.m_finishing)
        {
            m_physicsWorldListener = ZV_NULL;
        }
    }
    ~zvaiRigidsimBodySilhouetteGenerator() override;

    const zvClass* getReflectedClass() const override;

    /// Holds the body and rebuilds the points from its shape.
    void setRigidBody(zvpRigidBody* body);
    zvpRigidBody* getRigidBody() const { return m_rigidBody; }

    void getBodyTransform(zvQuaternionf& rotationOut, zvVector4f& translationOut) const override;
    void getBodyLinearVelocity(zvVector4f& velocityOut) const override;
    bool isBodyInWorld() const override;

    zvpRigidBody* m_rigidBody;
    /// Not owned and not saved.
    const zvaiPhysicsBridgeBase* m_physicsWorldListener;
};

extern zvClass zvaiRigidsimBodySilhouetteGeneratorClass;
extern zvTypeInfo zvaiRigidsimBodySilhouetteGeneratorTypeInfo;
void zvaiRigidsimBodySilhouetteGenerator_finishCtor(void* object, int finishFlag);
void zvaiRigidsimBodySilhouetteGenerator_cleanup(void* object);
const void* zvaiRigidsimBodySilhouetteGenerator_getVtable();
