#pragma once

// Configuration of local avoidance, shared by the characters of one kind:
// movement limits, the sensor box, the solver's penalties, and the share of
// the avoidance effort between two avoidance types.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Aabb/zvAabb.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

struct zvaiMovementProperties
{
    ZV_DECLARE_CLASS_ALLOCATOR(zvaiMovementProperties)

    enum KinematicConstraintType
    {
        CONSTRAINTS_NONE = 0,
        CONSTRAINTS_LINEAR_AND_ANGULAR = 1,
        CONSTRAINTS_LINEAR_ONLY = 2
    };

    zvaiMovementProperties()
        : m_minVelocity(0.02f), m_maxVelocity(5.64f), m_maxAcceleration(20.0f), m_maxDeceleration(30.0f),
          m_leftTurnRadius(-1.0f), m_rightTurnRadius(-1.0f), m_maxAngularVelocity(3.9269910f), m_maxTurnVelocity(2.82f),
          m_kinematicConstraintType(CONSTRAINTS_LINEAR_ONLY)
    {
    }

    /// maxTurnVelocity for angular constraints, else maxVelocity.
    zvReal getTurnVelocityLimit() const
    {
        return m_kinematicConstraintType == CONSTRAINTS_LINEAR_AND_ANGULAR ? m_maxTurnVelocity : m_maxVelocity;
    }
    /// Warns once that it is deprecated for types other than CONSTRAINTS_LINEAR_AND_ANGULAR.
    zvReal getMaxAngularVelocity() const;

    /// Lowest speed under angular constraints, metres per second, >= 0.
    zvReal m_minVelocity;
    /// Top speed and radius of the candidate set, metres per second, > 0.
    zvReal m_maxVelocity;
    /// Speed gain per second, > 0.
    zvReal m_maxAcceleration;
    /// Speed loss per second, > 0.
    zvReal m_maxDeceleration;
    zvReal m_leftTurnRadius;
    zvReal m_rightTurnRadius;
    /// Turn rate limit, radians per second.
    zvReal m_maxAngularVelocity;
    /// Speed cap while turning at the limit, metres per second.
    zvReal m_maxTurnVelocity;
    zvUint8 m_kinematicConstraintType;
};

class zvaiAvoidanceProperties : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiAvoidanceProperties)

    enum NearbyBoundariesSearchType
    {
        SEARCH_NEIGHBORS = 0,
        SEARCH_FLOOD_FILL = 1
    };

    zvaiAvoidanceProperties();
    /// Loading in place: members keep their loaded values.
    explicit zvaiAvoidanceProperties(zvFinishFlag) {}
    const zvClass* getReflectedClass() const override;

    zvaiMovementProperties m_movementProperties;
    zvUint8 m_nearbyBoundariesSearchType;
    /// Box relative to the character in which obstacles and boundaries are gathered.
    zvAabb m_localSensorAabb;
    /// Radians; wall following is on above 0.
    zvReal m_wallFollowingAngle;
    /// Weight of the sideways part of the deviation from the desired velocity.
    zvReal m_dodgingPenalty;
    /// Score bonus of the current, desired and current-heading candidates.
    zvReal m_velocityHysteresis;
    /// Scale of the penalty for passing another agent on the other side.
    zvReal m_sidednessChangingPenalty;
    /// Numerator of the time-to-contact penalty.
    zvReal m_collisionPenalty;
    /// Gain of the push out of overlapped obstacles.
    zvReal m_penetrationPenalty;
    /// Neighbour limit of the nearby-character gathering; the solver does not read it.
    zvInt32 m_maxNeighbors;
};

class zvaiAvoidancePairProperties : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiAvoidancePairProperties)

    struct PairData
    {
        /// (second avoidance type << 16) | first avoidance type.
        zvUint32 m_key = 0;
        /// Share of the avoidance effort, in [0, 1]; see addPair.
        zvReal m_weight = 0.5f;
        zvReal m_cosViewAngle = -0.4216f;
    };

    zvaiAvoidancePairProperties() {}
    /// Loading in place: members keep their loaded values.
    explicit zvaiAvoidancePairProperties(zvFinishFlag) {}
    const zvClass* getReflectedClass() const override;
    /// A view of caller records that this object never frees.
    zvaiAvoidancePairProperties(PairData* pairs, int numPairs);

    /// After addPair(A, B, w), an agent of type B takes the share w when it
    /// avoids one of type A, and one of type A takes 1 - w against type B.
    void addPair(zvUint16 typeA, zvUint16 typeB, zvReal weight);
    /// The first record keyed (b << 16) | a.
    bool getPairData(zvUint16 a, zvUint16 b, PairData& out) const;

    zvArray<PairData> m_avoidancePairDataMap;
};
