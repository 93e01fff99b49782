#pragma once

// Changes how the contact constraint of one colliding pair is solved,
// without touching the bodies: each operation attaches one modifier atom of
// its kind to the pair's contact constraint, or updates the one attached.
// A manager without a constraint (the report manager) is left alone.

#include <Common/Base/Math/Vector/zvVector4f.h>

class zvpConstraintOwner;
class zvpDynamicsContactMgr;
class zvpEntity;

class zvpResponseModifier
{
public:
    /// Inverse mass and inertia factors of both bodies.
    static void setMassChanger(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpEntity* otherBody,
                               zvpConstraintOwner* owner, const zvVector4f& factorBody, const zvVector4f& factorOther);
    /// One body's factors; a new modifier leaves the other body's at 1.
    static void setMassChanger(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpConstraintOwner* owner,
                               const zvVector4f& factor);
    static void setCenterOfMassChanger(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpEntity* otherBody,
                                       zvpConstraintOwner* owner, const zvVector4f& displacementBody,
                                       const zvVector4f& displacementOther);
    static void setSoftContact(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpEntity* otherBody,
                               zvpConstraintOwner* owner, zvReal tau, zvReal maxAcceleration);
    /// The surface of body moves with velocity.
    static void setSurfaceVelocity(zvpDynamicsContactMgr* mgr, zvpEntity* body, zvpConstraintOwner* owner,
                                   const zvVector4f& velocity);
    /// Takes the moving-surface modifier off again; nothing when there is none.
    static void clearSurfaceVelocity(zvpDynamicsContactMgr* mgr, zvpConstraintOwner* owner);
    static void setSurfaceViscosity(zvpDynamicsContactMgr* mgr, zvpConstraintOwner* owner);
};
