#pragma once

// Tells the listeners of one constraint instance about its life: walked from
// the last to the first, skipping emptied slots, compacted after the pass so
// that listeners may remove themselves while being called.

class zvpConstraintInstance;
struct zvpConstraintBrokenEvent;
struct zvpConstraintRepairedEvent;

class zvpConstraintCallbackUtil
{
public:
    static void fireConstraintAdded(zvpConstraintInstance* constraint);
    static void fireConstraintRemoved(zvpConstraintInstance* constraint);
    static void fireConstraintDeleted(zvpConstraintInstance* constraint);
    static void fireConstraintBroken(const zvpConstraintBrokenEvent& event);
    static void fireConstraintRepaired(const zvpConstraintRepairedEvent& event);
};
