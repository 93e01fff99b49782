#pragma once

// Tyre friction of one wheel, solved with the other wheels of its axle through
// a shared axle record that the caller owns.

#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

struct zvpWheelFrictionConstraintAtom : public zvpConstraintAtom
{
    /// Shared by the wheels of one axle; its use by the solver is the solver's.
    struct Axle
    {
        zvReal m_spinVelocity;
        zvReal m_sumVelocity;
        zvInt32 m_numWheels;
        zvInt32 m_wheelsSolved;
        zvInt32 m_stepsSolved;
        zvReal m_invInertia;
        zvReal m_inertia;
        zvReal m_impulseScaling;
        zvReal m_impulseMax;
        zvBool m_isFixed;
        zvInt32 m_numWheelsOnGround;
    };

    zvpWheelFrictionConstraintAtom() : zvpConstraintAtom(TYPE_WHEEL_FRICTION) {}
    ZVP_CONSTRAINT_ATOM_STRIDE(zvpWheelFrictionConstraintAtom)
    ZVP_CONSTRAINT_ATOM_COST(112, 0, 2, 0)

    ZV_FORCE_INLINE zvReal getSpinVelocity() const { return m_axle->m_spinVelocity; }
    ZV_FORCE_INLINE void setSpinVelocity(zvReal velocity) { m_axle->m_spinVelocity = velocity; }
    ZV_FORCE_INLINE void setImpulseScaling(zvReal scaling, zvReal maximum)
    {
        m_axle->m_impulseScaling = scaling;
        m_axle->m_impulseMax = maximum;
    }

    zvUint8 m_isEnabled;
    zvUint8 m_forwardAxis;
    zvUint8 m_sideAxis;
    zvReal m_maxFrictionForce;
    zvReal m_torque;
    zvReal m_radius;
    /// Forward and side, written by the solver.
    zvReal m_frictionImpulse[2];
    zvReal m_slipImpulse[2];
    /// Not owned.
    Axle* m_axle;
};

/// The record name the stored data uses for the axle.
typedef zvpWheelFrictionConstraintAtom::Axle zvpWheelFrictionConstraintAtomAxle;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(zvpWheelFrictionConstraintAtom, m_slipImpulse) == 28 &&
              offsetof(zvpWheelFrictionConstraintAtom, m_axle) == 40 && sizeof(zvpWheelFrictionConstraintAtom) == 48);
static_assert(sizeof(zvpWheelFrictionConstraintAtom::Axle) == 44);
#pragma GCC diagnostic pop
