#pragma once

// Hears after each integration of a world.

class zvpWorld;
struct zvStepInfo;

class zvpWorldPostIntegrateListener
{
public:
    virtual ~zvpWorldPostIntegrateListener() {}
    virtual void postIntegrateCallback(zvpWorld* world, const zvStepInfo& stepInfo) = 0;
};
