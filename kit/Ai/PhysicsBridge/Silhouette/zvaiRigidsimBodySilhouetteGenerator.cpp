#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimBodySilhouetteGenerator.h>

#include <Ai/Pathfinding/Dynamic/PhysicsBridge/zvaiPhysicsBridgeBase.h>
#include <Ai/PhysicsBridge/Silhouette/zvaiRigidsimSilhouetteBuilder.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Rigidsim/Dynamics/Registration/zvpDynamicsReflection.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiRigidsimBodySilhouetteGenerator Generator;
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Generator, m_rigidBody, POINTER, STRUCT, &zvpRigidBodyClass),
        ZV_MEMBER(Generator, m_physicsWorldListener, POINTER, VOID, ZV_NULL, ZV_NULL, zvClassMember::SERIALIZE_IGNORED),
    };

    /// A read mark on the body's world, when it has one, while the body's motion is read:
    /// the AI step may run while another thread owns the physics world.
    class BodyReadMark
    {
    public:
        explicit BodyReadMark(const zvpRigidBody* body) : m_world(body->getWorld())
        {
            if (m_world != ZV_NULL)
            {
                m_world->markForRead();
            }
            body->checkReadAccess();
        }
        ~BodyReadMark()
        {
            if (m_world != ZV_NULL)
            {
                m_world->unmarkForRead();
            }
        }
        BodyReadMark(const BodyReadMark&) = delete;
        BodyReadMark& operator=(const BodyReadMark&) = delete;

    private:
        zvpWorld* m_world;
    };
} // namespace

ZV_CLASS_RECORD(zvaiRigidsimBodySilhouetteGenerator, Generator, &zvaiPhysicsBodySilhouetteGeneratorBaseClass, 2, 0,
                ZV_NULL, s_members, ZV_NULL);

ZV_TYPE_INFO(zvaiRigidsimBodySilhouetteGenerator, zvaiRigidsimBodySilhouetteGenerator,
             zvaiRigidsimBodySilhouetteGenerator_finishCtor, zvaiRigidsimBodySilhouetteGenerator_cleanup);

void zvaiRigidsimBodySilhouetteGenerator_finishCtor(void* object, int finishFlag)
{
    zvFinishInPlace<zvaiRigidsimBodySilhouetteGenerator>(object, finishFlag);
}

void zvaiRigidsimBodySilhouetteGenerator_cleanup(void* object)
{
    zvCleanupInPlace<zvaiRigidsimBodySilhouetteGenerator>(object);
}

const void* zvaiRigidsimBodySilhouetteGenerator_getVtable()
{
    return zvVtableOf<zvaiRigidsimBodySilhouetteGenerator>();
}

const zvClass* zvaiRigidsimBodySilhouetteGenerator::getReflectedClass() const
{
    return &zvaiRigidsimBodySilhouetteGeneratorClass;
}

zvaiRigidsimBodySilhouetteGenerator::zvaiRigidsimBodySilhouetteGenerator(zvpRigidBody* body,
                                                                         const zvaiPhysicsBridgeBase* listener)
    : zvaiPhysicsBodySilhouetteGeneratorBase(GENERATOR_RIGIDSIM_BODY), m_rigidBody(ZV_NULL),
      m_physicsWorldListener(listener)
{
    zvQuaternionf rotation;
    zvVector4f translation;
    zvVector4f velocity;
    rotation.setIdentity();
    translation.setZero();
    velocity.setZero();
    if (body != ZV_NULL)
    {
        m_rigidBody = body;
        getBodyTransform(rotation, translation);
        getBodyLinearVelocity(velocity);
        m_rigidBody = ZV_NULL;
    }
    setRigidBody(body);
    updateFromBody(rotation, translation, velocity);
    m_weldTolerance = 1e-6f;
}

zvaiRigidsimBodySilhouetteGenerator::~zvaiRigidsimBodySilhouetteGenerator()
{
    if (m_rigidBody != ZV_NULL)
    {
        m_rigidBody->removeReference();
        m_rigidBody = ZV_NULL;
    }
}

void zvaiRigidsimBodySilhouetteGenerator::setRigidBody(zvpRigidBody* body)
{
    if (body != ZV_NULL)
    {
        body->addReference();
    }
    if (m_rigidBody != ZV_NULL)
    {
        m_rigidBody->removeReference();
    }
    m_rigidBody = body;
    if (body == ZV_NULL)
    {
        return;
    }
    body->checkReadAccess();
    zvArray<zvVector4f> points;
    zvArray<int> sizes;
    const zvpShape* shape = body->getCollidable()->getShape();
    if (shape != ZV_NULL)
    {
        zvQsTransformf identity;
        identity.setIdentity();
        zvaiRigidsimSilhouetteBuilder::getSilhouettePoints(shape, identity, points, sizes);
    }
    setLocalPoints(points, sizes);
    points.clearAndDeallocate();
    sizes.clearAndDeallocate();
}

void zvaiRigidsimBodySilhouetteGenerator::getBodyTransform(zvQuaternionf& rotationOut, zvVector4f& translationOut) const
{
    const BodyReadMark mark(m_rigidBody);
    rotationOut = m_rigidBody->getRotation();
    translationOut = m_rigidBody->getPosition();
    if (m_physicsWorldListener != ZV_NULL)
    {
        translationOut.add(m_physicsWorldListener->getWorldOffset());
    }
}

void zvaiRigidsimBodySilhouetteGenerator::getBodyLinearVelocity(zvVector4f& velocityOut) const
{
    const BodyReadMark mark(m_rigidBody);
    velocityOut = m_rigidBody->getLinearVelocity();
}

bool zvaiRigidsimBodySilhouetteGenerator::isBodyInWorld() const
{
    return m_rigidBody != ZV_NULL && m_rigidBody->getWorld() != ZV_NULL;
}
