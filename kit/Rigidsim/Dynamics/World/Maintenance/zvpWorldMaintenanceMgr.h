#pragma once

// Housekeeping a world runs between steps through its maintenance manager.
// Each step calls one of the two operations exactly once, before
// integration, with the information of the step about to run; the manager
// may rewrite it.

#include <Common/Base/Math/Types/zvStepInfo.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvpWorld;

class zvpWorldMaintenanceMgr : public zvReferencedObject
{
public:
    /// Called when the manager is attached to a world.
    virtual void init(zvpWorld* world) = 0;
    /// The single-threaded step's maintenance.
    virtual void performMaintenance(zvpWorld* world, zvStepInfo& stepInfo) = 0;
    /// The multithreaded step's, whose island splits are done by jobs.
    virtual void performMaintenanceNoSplit(zvpWorld* world, zvStepInfo& stepInfo) = 0;
};
