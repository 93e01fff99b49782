#pragma once

// The character step's own records: the scratch record of one character
// (steering result and the neighbours found for it), the context the
// step's two listener callbacks receive, and the recordable form a listener
// may keep or write out after the step has freed its own data.

#include <Ai/Pathfinding/Character/Behavior/zvaiBehavior.h>
#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Ai/Pathfinding/Multithreaded/Task/LocalSteering/zvaiLocalSteeringOutput.h>
#include <Ai/Pathfinding/World/zvaiWorld.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

/// Lives from the step's set-up to its clean-up; the lists are not reference counted and point
/// into buffers the step holds for all characters.
struct zvaiWorld::CharacterStepRecord
{
    /// Empty lists and a zero output.
    CharacterStepRecord();

    zvaiLocalSteeringOutput m_output;
    zvArray<const zvaiCharacter*> m_nearbyCharacters;
    zvArray<const zvaiObstacleGenerator*> m_obstacleGenerators;
};

/// Points into the step's data; valid only during the callback.
struct zvaiWorld::CharacterStepCallbackContext
{
    CharacterStepCallbackContext(CharacterCallbackType callbackType, zvaiWorld* world, zvReal timestep,
                                 const zvArrayBase<zvaiCharacter*>* characters,
                                 const zvArrayBase<zvaiLocalSteeringInput>* localSteeringInputs)
        : m_world(world), m_callbackType(callbackType), m_timestep(timestep), m_characters(characters),
          m_localSteeringInputs(localSteeringInputs)
    {
    }

    zvaiWorld* m_world;
    CharacterCallbackType m_callbackType;
    zvReal m_timestep;
    const zvArrayBase<zvaiCharacter*>* m_characters;
    /// Null in the post-step context.
    const zvArrayBase<zvaiLocalSteeringInput>* m_localSteeringInputs;
};

/// A callback context that may outlive the step: it references every character and every
/// obstacle generator of the world, and holds its own copy of the steering inputs.
class zvaiWorld::CharacterStepSerializableContext : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(CharacterStepSerializableContext)

    explicit CharacterStepSerializableContext(const CharacterStepCallbackContext& context);
    explicit CharacterStepSerializableContext(zvFinishFlag) {}
    ~CharacterStepSerializableContext() override;
    const zvClass* getReflectedClass() const override;

    CharacterStepSerializableContext(const CharacterStepSerializableContext&) = delete;
    CharacterStepSerializableContext& operator=(const CharacterStepSerializableContext&) = delete;

    /// Not serialised.
    zvaiWorld* m_world;
    /// A CharacterCallbackType.
    zvUint8 m_callbackType;
    zvReal m_timestep;
    /// One reference each.
    zvArray<zvaiCharacter*> m_characters;
    zvArray<zvaiLocalSteeringInput> m_localSteeringInputs;
    /// The world's generators when recorded; one reference each.
    zvArray<zvaiObstacleGenerator*> m_obstacleGenerators;
};
