#pragma once

// Picks up bodies in front of the viewer, carries them at a point in view
// space (100 times lighter while carried) and throws them; pushes or pulls
// what it cannot pick.

#include <Rigidsim/Utilities/Weapons/zvpFirstPersonGun.h>

class zvpEntity;

class zvpGravityGun : public zvpFirstPersonGun
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpGravityGun)

    zvpGravityGun();
    explicit zvpGravityGun(zvFinishFlag flag) : zvpFirstPersonGun(flag) {}
    /// Drops every carried body, so none stays 100 times lighter.
    ~zvpGravityGun() override;

    /// fire throws the first carried body (or pushes the best candidate); else fireRmb grabs (or pulls,
    /// or drops the first when full). Carried bodies follow the view in every case.
    void stepGun(zvReal timeStep, zvpWorld* world, const zvpRigidBody* characterBody, const zvTransformf& viewTransform,
                 bool fire, bool fireRmb) override;
    /// Drops every carried body.
    void reset(zvpWorld* world) override;

    /// The entity nearest the view axis in reach, not hidden, not carried, not the character; null if none.
    zvpRigidBody* findBodyToPick(zvpWorld* world, const zvpRigidBody* characterBody,
                                 const zvTransformf& viewTransform) const;

    /// Not stored; one reference each.
    zvArray<zvpRigidBody*> m_grabbedBodies;
    int m_maxNumObjectsPicked;
    zvReal m_maxMassOfObjectPicked;
    zvReal m_maxDistOfObjectPicked;
    zvReal m_impulseAppliedWhenObjectNotPicked;
    zvReal m_throwVelocity;
    zvVector4f m_capturedObjectPosition;
    zvVector4f m_capturedObjectsOffset;

private:
    void drop(int index);
    void throwOrPush(zvpWorld* world, const zvpRigidBody* characterBody, const zvTransformf& viewTransform);
    void grabOrPull(zvpWorld* world, const zvpRigidBody* characterBody, const zvTransformf& viewTransform);
    void updateGrabbedBodies(zvReal timeStep, const zvpRigidBody* characterBody, const zvTransformf& viewTransform);
    bool isGrabbed(const zvpEntity* entity) const;
};
