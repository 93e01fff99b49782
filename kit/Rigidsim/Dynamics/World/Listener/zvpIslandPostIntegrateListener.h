#pragma once

// Hears after each island is integrated.

class zvpSimulationIsland;
struct zvStepInfo;

class zvpIslandPostIntegrateListener
{
public:
    virtual ~zvpIslandPostIntegrateListener() {}
    virtual void postIntegrateCallback(zvpSimulationIsland* island, const zvStepInfo& stepInfo) = 0;
};
