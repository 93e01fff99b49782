#pragma once

// Operations over constraint instances: switching one in a world off and
// on with the ignore modifier (here, in the dynamics library), and the
// conversions and adjustments that build new constraints from existing
// ones (defined in the utilities library, Rigidsim/Utilities/Constraint/
// Bilateral). Nothing here adds to a world; new constraints come back with
// one reference for the caller.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/zvBaseTypes.h>

class zvpConstraintInstance;
class zvpConstraintMotor;
class zvpConstraintOwner;
class zvpEntity;
class zvpRigidBody;

class zvpConstraintUtils
{
public:
    /// Decides which constraints collectConstraints lists.
    class CollectFilter
    {
    public:
        virtual ~CollectFilter() {}
        virtual zvBool acceptConstraint(zvpConstraintInstance* constraint) = 0;
    };

    /// Adds an ignore modifier unless there is one.
    static void disableConstraint(zvpConstraintInstance* constraint, zvpConstraintOwner* owner);
    /// Removes the ignore modifier and zeroes the solver results in the constraint's runtime.
    static void enableConstraint(zvpConstraintInstance* constraint, zvpConstraintOwner* owner);

    /// A limited hinge or ragdoll copy (same bodies, priority and name) driven by the motor; the copied
    /// motors are referenced once more. Null, with two warnings, for other types.
    static zvpConstraintInstance* convertToPowered(const zvpConstraintInstance* constraint, zvpConstraintMotor* motor,
                                                   zvBool enableMotors);
    /// A constraint over the limits-only twin of the data; null when the data has none.
    static zvpConstraintInstance* convertToLimits(const zvpConstraintInstance* constraint);
    /// A hinge (or limited hinge) between one wheel of a cog-wheel constraint and another body, on that
    /// wheel's axis. Null for another constraint type.
    static zvpConstraintInstance* createCogWheelHinge(const zvpConstraintInstance* cogWheel, zvBool useEntityA,
                                                      zvpRigidBody* otherBody, zvBool createLimitedHinge);
    /// A hinge (or limited hinge) between the pinion (entity A) and another body. Null for another type.
    static zvpConstraintInstance* createPinionHinge(const zvpConstraintInstance* rackAndPinion, zvpRigidBody* otherBody,
                                                    zvBool createLimitedHinge);
    /// A prismatic between the rack (entity B) and another body along the shift axis, its pivot moved out
    /// to the pinion's rim. Null for another type.
    static zvpConstraintInstance* createRackPrismatic(const zvpConstraintInstance* rackAndPinion,
                                                      zvpRigidBody* otherBody);
    /// Slides both hinge pivots along their axes so that the bodies' weights across the axis balance.
    static void setHingePivotToOptimalPosition(zvpConstraintInstance* constraint);
    /// Moves body A onto the constraint (blend 0: on B's pivot, 1: on B's position) and gives it B's
    /// velocities, unless the pivots are within maxDistance; answers whether A moved.
    static zvBool snapChildToConstraint(zvpConstraintInstance* constraint, zvReal maxDistance, zvReal blend);
    /// Appends each accepted constraint of the entities once, in the order first met; out is not cleared.
    static void collectConstraints(const zvArray<zvpEntity*>& entities, zvArray<zvpConstraintInstance*>& out,
                                   CollectFilter* filter = ZV_NULL);
};
