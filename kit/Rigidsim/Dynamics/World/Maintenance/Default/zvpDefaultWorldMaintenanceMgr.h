#pragma once

// The world's default housekeeping: islands that may have fallen apart are
// split, and the simulation time is kept small so that float times keep
// their precision: once a step would start at or after m_maxTime, every time
// the world holds moves back so that the step starts at m_resetTime.

#include <Rigidsim/Dynamics/World/Maintenance/zvpWorldMaintenanceMgr.h>

class zvpDefaultWorldMaintenanceMgr : public zvpWorldMaintenanceMgr
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpDefaultWorldMaintenanceMgr)

    zvpDefaultWorldMaintenanceMgr() : m_resetTime(33.0f), m_maxTime(63.0f) {}

    /// The simulation starts at m_resetTime.
    void init(zvpWorld* world) override;
    void performMaintenance(zvpWorld* world, zvStepInfo& stepInfo) override;
    void performMaintenanceNoSplit(zvpWorld* world, zvStepInfo& stepInfo) override;

    /// Moves the world's, the simulation's, the active bodies' and the agents'
    /// times so that the step starts at m_resetTime; stepInfo becomes the new step.
    void resetTime(zvpWorld* world, zvStepInfo& stepInfo);

public:
    zvReal m_resetTime;
    zvReal m_maxTime;
};
