#pragma once

// Application filter of a character's neighbour search: which other
// characters and obstacle generators the character avoids.

#include <Common/Base/Object/zvReferencedObject.h>

class zvaiCharacter;
class zvaiObstacleGenerator;

class zvaiLocalSteeringFilter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiLocalSteeringFilter)

    virtual bool isCharacterEnabled(const zvaiCharacter* character, const zvaiCharacter* other) const = 0;
    virtual bool isObstacleGeneratorEnabled(const zvaiCharacter* character,
                                            const zvaiObstacleGenerator* generator) const = 0;
};
