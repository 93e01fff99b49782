#pragma once

// Hears about a constraint's life in a world: added, removed, deleted,
// violated during a step, broken and repaired. Every default is empty.

class zvpConstraintInstance;
struct zvpConstraintBrokenEvent;
struct zvpConstraintRepairedEvent;

class zvpConstraintListener
{
public:
    virtual ~zvpConstraintListener() {}
    virtual void constraintAddedCallback(zvpConstraintInstance*) {}
    virtual void constraintRemovedCallback(zvpConstraintInstance*) {}
    virtual void constraintDeletedCallback(zvpConstraintInstance*) {}
    /// Fired by the world, after the step that recorded the violation.
    virtual void constraintViolatedCallback(zvpConstraintInstance*) {}
    virtual void constraintBreakingCallback(const zvpConstraintBrokenEvent&) {}
    virtual void constraintRepairedCallback(const zvpConstraintRepairedEvent&) {}
};
