#pragma once

// Hears when actions are added to or removed from a world.

class zvpAction;

class zvpActionListener
{
public:
    virtual ~zvpActionListener() {}
    virtual void actionAddedCallback(zvpAction*) {}
    virtual void actionRemovedCallback(zvpAction*) {}
};
