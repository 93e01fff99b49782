#pragma once

// The contact manager as the dynamics sees it: the world it lives in, the
// properties and points behind its ids, its contact constraint and the
// time-of-impact hooks of the continuous simulation. Every default is the
// answer of a manager that keeps no points and builds no constraint.

#include <Common/Base/Container/Array/zvArray.h>
#include <Physics/Constraint/Atom/zvpModifierConstraintAtoms.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>

class zvpConstraintInstance;
class zvpEntity;
class zvpWorld;
struct zvpBodyVelocity;
struct zvpSimpleConstraintInfoInitInput;
struct zvpToiEvent;

class zvpDynamicsContactMgr : public zvpContactMgr
{
public:
    /// What the begin of one collision response keeps for its end.
    typedef zvpSoftContactModifierConstraintAtom::SavedVelocities ResponseState;

    zvpDynamicsContactMgr(Type type, zvpWorld* world) : zvpContactMgr(type), m_world(world) {}

    virtual zvpContactPointProperties* getContactPointProperties(zvUint16 /*id*/) { return ZV_NULL; }
    virtual zvContactPoint* getContactPoint(zvUint16 /*id*/) { return ZV_NULL; }
    /// Appends the ids in use.
    virtual void getAllContactPointIds(zvArray<zvUint16>& /*idsOut*/) const {}
    virtual Type getType() const = 0;
    virtual void toiCollisionResponseBegin(const zvContactPoint& /*cp*/, zvpSimpleConstraintInfoInitInput& /*inA*/,
                                           zvpBodyVelocity& /*velA*/, zvpSimpleConstraintInfoInitInput& /*inB*/,
                                           zvpBodyVelocity& /*velB*/, ResponseState& /*state*/)
    {
    }
    virtual void toiCollisionResponseEnd(const zvContactPoint& /*cp*/, zvReal /*impulse*/,
                                         zvpSimpleConstraintInfoInitInput& /*inA*/, zvpBodyVelocity& /*velA*/,
                                         zvpSimpleConstraintInfoInitInput& /*inB*/, zvpBodyVelocity& /*velB*/,
                                         const ResponseState& /*state*/)
    {
    }
    virtual zvpConstraintInstance* getConstraintInstance() { return ZV_NULL; }
    /// Whether the continuous simulation shall apply a collision response.
    virtual zvBool fireCallbacksForEarliestToi(zvpToiEvent& /*event*/, zvReal& /*rotateNormal*/) { return false; }
    virtual void confirmToi(zvpToiEvent& /*event*/, zvReal /*rotateNormal*/, zvArray<zvpEntity*>& /*activateEntities*/)
    {
    }

public:
    /// Not referenced.
    zvpWorld* m_world;
};
