#pragma once

// Resolves one contact point between two bodies at once, outside the
// iterative solver: the single impulse along the normal (with friction,
// restitution and an impulse limit) that stops the bodies approaching at the
// point, applied to their motions or to their velocity accumulators.

#include <Physics/ConstraintSolver/SimpleConstraints/zvpSimpleConstraintUtil.h>

class zvContactPoint;
class zvpDynamicsContactMgr;
class zvpEntity;
class zvpMotion;
class zvpSimpleContactConstraintData;
class zvpVelocityAccumulator;

class zvpSimpleCollisionResponse
{
public:
    struct SolveSingleOutput
    {
        zvReal m_impulse;
        /// Normal velocity with body A kept on its swept velocity and B on its new one.
        zvReal m_velocityKeyframedA;
        /// The same with B kept on its swept velocity.
        zvReal m_velocityKeyframedB;
    };

    struct SolveSingleOutput2
    {
        zvReal m_impulse;
    };

    /// On the bodies' motions at the contact's time within their swept interval.
    static void solveSingleContact(const zvContactPoint& cp, zvReal time, zvpSimpleConstraintUtilCollideParams& params,
                                   zvpMotion* motionA, zvpMotion* motionB, zvpDynamicsContactMgr* mgr,
                                   SolveSingleOutput& output);

    /// On the bodies' velocity accumulators while Jacobians are built; non-fixed motions follow.
    static void solveSingleContact2(zvpSimpleContactConstraintData* data, const zvContactPoint& cp,
                                    zvpSimpleConstraintUtilCollideParams& params, zvpEntity* entityA,
                                    zvpEntity* entityB, zvpVelocityAccumulator* accumulatorA,
                                    zvpVelocityAccumulator* accumulatorB, SolveSingleOutput2& output);

    /// Columns normal, tangent 1, tangent 2.
    static void buildContactBasis(const zvVector4f& normal, zvMatrix3f& basisOut);
};
