#pragma once

// Hears at the end of every simulation step, and when an inactive entity is moved.

class zvpEntity;
class zvpWorld;

class zvpWorldPostSimulationListener
{
public:
    virtual ~zvpWorldPostSimulationListener() {}
    virtual void postSimulationCallback(zvpWorld* world) = 0;
    virtual void inactiveEntityMovedCallback(zvpEntity*) {}
};
