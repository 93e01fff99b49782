#include <Ai/Pathfinding/World/zvaiWorldCharacterStep.h>

#include <Ai/Pathfinding/Character/LocalSteering/Obstacle/zvaiObstacleGenerator.h>
#include <Ai/Pathfinding/Character/zvaiCharacter.h>

zvaiWorld::CharacterStepSerializableContext::CharacterStepSerializableContext(
    const CharacterStepCallbackContext& context)
    : m_world(context.m_world), m_callbackType(zvUint8(context.m_callbackType)), m_timestep(context.m_timestep)
{
    // A listener may keep the record past the step (a debugger's queue), and the step frees its
    // inputs at clean-up: the record holds a copy of its own.
    if (context.m_localSteeringInputs != ZV_NULL)
    {
        m_localSteeringInputs = *context.m_localSteeringInputs;
    }
    if (context.m_characters != ZV_NULL)
    {
        m_characters.reserve(context.m_characters->getSize());
        for (int i = 0; i < context.m_characters->getSize(); ++i)
        {
            zvaiCharacter* character = (*context.m_characters)[i];
            character->addReference();
            m_characters.pushBack(character);
        }
    }
    if (m_world != ZV_NULL)
    {
        const zvArray<zvaiObstacleGenerator*>& generators = m_world->m_obstacleGenerators;
        m_obstacleGenerators.reserve(generators.getSize());
        for (int i = 0; i < generators.getSize(); ++i)
        {
            generators[i]->addReference();
            m_obstacleGenerators.pushBack(generators[i]);
        }
    }
}

zvaiWorld::CharacterStepSerializableContext::~CharacterStepSerializableContext()
{
    for (int i = 0; i < m_obstacleGenerators.getSize(); ++i)
    {
        m_obstacleGenerators[i]->removeReference();
    }
    m_obstacleGenerators.clearAndDeallocate();
    // A loaded record's arrays keep their ownership bits: borrowed storage is not freed.
    m_localSteeringInputs.clearAndDeallocate();
    for (int i = 0; i < m_characters.getSize(); ++i)
    {
        m_characters[i]->removeReference();
    }
    m_characters.clearAndDeallocate();
}
