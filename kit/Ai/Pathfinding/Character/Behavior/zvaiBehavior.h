#pragma once

// Whatever drives a set of characters (path following and the like): once
// per character step it writes one local steering input per driven
// character, and it is told when the step has applied the velocities. The
// step on tasks calls calcVelocities of different behaviours at once, so an
// implementation must not share writable state between behaviours.

#include <Ai/Pathfinding/Character/LocalSteering/zvaiLocalSteeringInput.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiCharacter;
class zvaiWorld;

class zvaiBehavior : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiBehavior)

    /// world is not referenced; the behaviour's characters have their faces updated through it.
    explicit zvaiBehavior(zvaiWorld* world) : m_world(world) {}

    /// Writes one input per driven character into outputs; answers the number written, at most
    /// outputsBufferSize.
    virtual int calcVelocities(zvReal timestep, zvaiLocalSteeringInput* outputs, int outputsBufferSize) = 0;
    /// Called once per step after the velocities were written into the characters.
    virtual void update(zvReal timestep) = 0;
    virtual int getNumCharacters() const = 0;
    virtual zvaiCharacter* getCharacter(int index) const = 0;
    /// Appends the driven characters.
    virtual void getCharacters(zvArray<zvaiCharacter*>& charactersOut) const = 0;
    /// Appends the points of the path character index follows, for display; none by default.
    virtual void getCurrentPathPoints(int characterIndex, zvArray<zvVector4f>& pointsOut) const
    {
        (void)characterIndex, (void)pointsOut;
    }

    zvaiWorld* m_world;
};
