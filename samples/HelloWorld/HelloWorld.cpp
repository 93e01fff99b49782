// The first program: start the kit, make a world with a ground and a falling box, step it for one second.
#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/Base/System/zvBaseSystem.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Dispatch/zvpAgentRegisterUtil.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>
#include <Rigidsim/Dynamics/World/zvpWorldCinfo.h>

#include <cstdio>
#include <xmmintrin.h>

static int printReport(const char* text, void*)
{
    std::fputs(text, stderr);
    return 0;
}

int main()
{
    _mm_setcsr(_mm_getcsr() | 0x8040); // the kit expects flush-to-zero and denormals-are-zero
    zvDefaultMemorySystem memorySystem;
    zvMemorySystem::replaceInstance(&memorySystem);
    zvMemoryRouter* router = memorySystem.mainInit(0);
    zvModuleRegistration::registerModule();
    if (zvBaseSystem::init(router, printReport) != ZV_SUCCESS)
        return 1;
    zvpWorld* world = new zvpWorld(zvpWorldCinfo(), zvpWorld::KIT_VERSION);
    zvpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    world->markForWrite();

    zvpRigidBodyCinfo ground; // a fixed 20 x 1 x 20 box with its top at y = 0
    ground.m_shape = new zvpBoxShape(zvVector4f(10, 0.5f, 10, 0));
    ground.m_motionType = zvpMotion::MOTION_FIXED;
    ground.m_position.set(0, -0.5f, 0);
    world->addEntity(new zvpRigidBody(ground))->removeReference();
    ground.m_shape->removeReference();

    zvpRigidBodyCinfo box; // a 1 m box of 1 kg, its centre 5 m up
    box.m_shape = new zvpBoxShape(zvVector4f(0.5f, 0.5f, 0.5f, 0));
    box.m_motionType = zvpMotion::MOTION_BOX_INERTIA;
    box.m_position.set(0, 5, 0);
    zvMassProperties mass;
    zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(0.5f, 0.5f, 0.5f, 0), 1, mass);
    box.setMassProperties(mass);
    zvpRigidBody* body = new zvpRigidBody(box);
    world->addEntity(body);
    box.m_shape->removeReference();
    world->unmarkForWrite();

    for (int i = 0; i < 60; ++i)
        world->stepDeltaTime(1.0f / 60);
    std::printf("box height after 1 s: %.3f m\n", body->getPosition().getComponent<1>());

    world->markForWrite();
    body->removeReference();
    world->removeReference();
    zvBaseSystem::quit();
    memorySystem.mainQuit(0);
    zvMemorySystem::replaceInstance(ZV_NULL);
    return 0;
}
