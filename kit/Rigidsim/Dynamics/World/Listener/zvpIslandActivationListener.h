#pragma once

// Hears when simulation islands are activated or deactivated.

class zvpSimulationIsland;

class zvpIslandActivationListener
{
public:
    virtual ~zvpIslandActivationListener() {}
    virtual void islandActivatedCallback(zvpSimulationIsland* island) = 0;
    virtual void islandDeactivatedCallback(zvpSimulationIsland* island) = 0;
};
