#pragma once

// Hears about the contacts of one entity or of the whole world. Every
// default is empty.

#include <Rigidsim/Dynamics/Collide/ContactListener/zvpContactEvents.h>

class zvpContactListener
{
public:
    virtual void contactPointCallback(const zvpContactPointEvent&) {}
    virtual void collisionAddedCallback(const zvpCollisionEvent&) {}
    virtual void collisionRemovedCallback(const zvpCollisionEvent&) {}
    virtual ~zvpContactListener() {}
    virtual void contactPointAddedCallback(zvpContactPointAddedEvent&) {}
    virtual void contactPointRemovedCallback(zvpContactPointRemovedEvent&) {}
    virtual void contactProcessCallback(zvpContactProcessEvent&) {}
};
