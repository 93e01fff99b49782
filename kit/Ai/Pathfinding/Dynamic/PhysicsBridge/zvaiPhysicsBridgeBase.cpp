/*
 * Holds one reference on the AI world from constructor to destructor, skipping a null world in
 * both; code that replaces m_aiWorld must move that reference along.
 */
#include <Ai/Pathfinding/Dynamic/PhysicsBridge/zvaiPhysicsBridgeBase.h>

#include <Ai/Pathfinding/World/zvaiWorld.h>

zvaiPhysicsBridgeBase::zvaiPhysicsBridgeBase(zvaiWorld* aiWorld)
    : m_aiWorld(aiWorld), m_worldOffset(0.0f, 0.0f, 0.0f, 0.0f), m_silhouetteBodyTypes(BODY_TYPE_MOVABLE),
      m_obstacleBodyTypes(BODY_TYPE_MOVABLE)
{
    if (m_aiWorld != ZV_NULL)
    {
        m_aiWorld->addReference();
    }
}

zvaiPhysicsBridgeBase::~zvaiPhysicsBridgeBase()
{
    if (m_aiWorld != ZV_NULL)
    {
        m_aiWorld->removeReference();
        m_aiWorld = ZV_NULL;
    }
}
