#pragma once

// Hears after each collision pass of a world.

class zvpWorld;
struct zvStepInfo;

class zvpWorldPostCollideListener
{
public:
    virtual ~zvpWorldPostCollideListener() {}
    virtual void postCollideCallback(zvpWorld* world, const zvStepInfo& stepInfo) = 0;
};
