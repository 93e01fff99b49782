#include "DunerigPhysics.h"

#include <Rigidsim/Dynamics/Action/zvpUnaryAction.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <Orvex/vZentov/vZentovPhysics.h>

#include <cmath>

namespace
{
    constexpr float RADIANS_TO_DEGREES = 57.29577951308232f;

    // Worlds that cannot take actions yet get the action on the island of its
    // one entity, as the world's own add does for a unary action.
    template <class World> void addActionTo(World& world, zvpUnaryAction* action)
    {
        if constexpr (requires { world.addAction(action); })
        {
            world.addAction(action);
        }
        else
        {
            zvpEntity* entity = action->getEntity();
            action->addReference();
            action->m_world = &world;
            entity->getActionsRw().pushBack(action);
            entity->getSimulationIsland()->addAction(action);
        }
    }

    template <class World> void removeActionFrom(World& world, zvpUnaryAction* action)
    {
        if constexpr (requires { world.removeAction(action); })
        {
            world.removeAction(action);
        }
        else
        {
            zvSmallArray<zvpAction*>& actions = action->getEntity()->getActionsRw();
            for (int i = 0; i < actions.getSize(); i++)
            {
                if (actions[i] == action)
                {
                    actions.removeAt(i);
                    break;
                }
            }
            action->getSimulationIsland()->removeAction(action);
            action->m_world = ZV_NULL;
            action->removeReference();
        }
    }
} // namespace

void DunerigPhysics::addAction(zvpWorld& world, zvpUnaryAction* action)
{
    addActionTo(world, action);
}

void DunerigPhysics::removeAction(zvpWorld& world, zvpUnaryAction* action)
{
    removeActionFrom(world, action);
}

zvpWorld* DunerigPhysics::world()
{
    vZentovPhysicsModule* module = vZentovPhysicsModule::GetInstance();
    return module ? module->GetPhysicsWorld() : nullptr;
}

zvvVec3 DunerigPhysics::eulerOf(const zvvMat3& r)
{
    // The inverse of zvvMat3::setRotationMatrix: R = Rz(yaw) Ry(pitch) Rx(roll).
    const float pitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, -r.m[2][0])));
    const float yaw = std::atan2(r.m[1][0], r.m[0][0]);
    const float roll = std::atan2(r.m[2][1], r.m[2][2]);
    return {yaw * RADIANS_TO_DEGREES, pitch * RADIANS_TO_DEGREES, roll * RADIANS_TO_DEGREES};
}

zvvMat3 DunerigPhysics::axisRotation(const zvvVec3& a, float angle)
{
    const float radians = angle / RADIANS_TO_DEGREES;
    const float c = std::cos(radians), s = std::sin(radians), t = 1.0f - c;
    zvvMat3 r;
    r.m[0][0] = t * a.x * a.x + c;
    r.m[0][1] = t * a.x * a.y - s * a.z;
    r.m[0][2] = t * a.x * a.z + s * a.y;
    r.m[1][0] = t * a.x * a.y + s * a.z;
    r.m[1][1] = t * a.y * a.y + c;
    r.m[1][2] = t * a.y * a.z - s * a.x;
    r.m[2][0] = t * a.x * a.z - s * a.y;
    r.m[2][1] = t * a.y * a.z + s * a.x;
    r.m[2][2] = t * a.z * a.z + c;
    return r;
}
