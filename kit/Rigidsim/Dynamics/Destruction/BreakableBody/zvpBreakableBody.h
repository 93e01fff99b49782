#pragma once

// What breaking code needs of a body: its breakable shape, the controller
// that decides when it breaks, its type bits and the strength of the
// constraints attached to it. The entity points at it; neither pointer is
// referenced here.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpBreakableShape;

class zvpBreakableBody : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableBody)

    class Controller : public zvReferencedObject
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpBreakableBody::Controller)

        Controller() = default;
        /// For a controller loaded in place: every byte stays as loaded.
        explicit Controller(zvFinishFlag) {}

        /// Negative: the body does not break from impulses.
        zvReal m_breakingImpulse = -1.0f;
    };

    zvpBreakableBody() = default;

public:
    Controller* m_controller = ZV_NULL;
    zvpBreakableShape* m_breakableShape = ZV_NULL;
    zvUint8 m_bodyTypeAndFlags = 0;
    zvReal m_constraintStrength = 0.0f;
};
