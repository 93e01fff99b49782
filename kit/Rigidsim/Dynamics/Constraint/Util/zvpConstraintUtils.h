#pragma once

// Switches a constraint in a world off and on with the ignore modifier.

class zvpConstraintInstance;
class zvpConstraintOwner;

class zvpConstraintUtils
{
public:
    /// Adds an ignore modifier unless there is one.
    static void disableConstraint(zvpConstraintInstance* constraint, zvpConstraintOwner* owner);
    /// Removes the ignore modifier and zeroes the solver results in the constraint's runtime.
    static void enableConstraint(zvpConstraintInstance* constraint, zvpConstraintOwner* owner);
};
