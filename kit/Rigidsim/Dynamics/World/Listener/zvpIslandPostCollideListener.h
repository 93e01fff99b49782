#pragma once

// Hears after each island has collided.

class zvpSimulationIsland;
struct zvStepInfo;

class zvpIslandPostCollideListener
{
public:
    virtual ~zvpIslandPostCollideListener() {}
    virtual void postCollideCallback(zvpSimulationIsland* island, const zvStepInfo& stepInfo) = 0;
};
