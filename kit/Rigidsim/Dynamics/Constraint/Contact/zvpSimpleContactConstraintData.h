#pragma once

// The data of a pair's contact constraint: one contact atom holding every
// point of the pair with its properties, the id map the agents' ids go
// through, and the immediate response to new points before the solve.

#include <Physics/Constraint/Data/zvpConstraintData.h>
#include <Rigidsim/Dynamics/Collide/zvpDynamicsContactMgr.h>
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintAtomUtil.h>

class zvpConstraintInstance;
class zvpConstraintOwner;
class zvpEntity;
class zvpConstraintQueryIn;

class zvpSimpleContactConstraintData : public zvpConstraintData
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpSimpleContactConstraintData)

    typedef zvpDynamicsContactMgr::ResponseState ResponseState;

    /// Shape keys per point come from the entities; an atom of capacity 1 is allocated.
    zvpSimpleContactConstraintData(zvpConstraintInstance* constraint, zvpEntity* entityA, zvpEntity* entityB);
    ~zvpSimpleContactConstraintData() override;

    int getType() const override { return CONSTRAINT_TYPE_CONTACT; }
    void getConstraintInfo(ConstraintInfo& infoOut) const override;
    zvBool isValid() const override { return true; }
    void getRuntimeInfo(zvBool, RuntimeInfo& infoOut) const override
    {
        infoOut.m_sizeOfRuntime = 0;
        infoOut.m_numSolverResults = 0;
    }
    zvpSolverResults* getSolverResults(void*) const override { return ZV_NULL; }

    /// The soft-contact, mass-changer, moving-surface and centre-of-mass modifiers of the chain, first to last.
    virtual void collisionResponseBeginCallback(const zvContactPoint& cp, zvpSimpleConstraintInfoInitInput& inA,
                                                zvpBodyVelocity& velA, zvpSimpleConstraintInfoInitInput& inB,
                                                zvpBodyVelocity& velB, ResponseState& state);
    /// The same modifiers, last to first.
    virtual void collisionResponseEndCallback(const zvContactPoint& cp, zvReal impulse,
                                              zvpSimpleConstraintInfoInitInput& inA, zvpBodyVelocity& velA,
                                              zvpSimpleConstraintInfoInitInput& inB, zvpBodyVelocity& velB,
                                              const ResponseState& state);

    /// A new point (flagged new) at the end of the atom; returns its id.
    int allocateContactPoint(zvpConstraintOwner& owner, zvContactPoint** cpOut,
                             zvpContactPointProperties** propertiesOut);
    /// Returns the number of points left; a free id is reported and changes nothing.
    int freeContactPoint(zvUint16 id, zvpConstraintOwner& owner);
    /// Null for a free id.
    zvpContactPointProperties* getContactPointProperties(int id);
    /// Null for a free id.
    zvContactPoint* getContactPoint(int id);
    ZV_FORCE_INLINE int getNumContactPoints() const { return m_atom->m_numContactPoints; }

    /// Settles the new points before the solve and fires the manifold callbacks; type is
    /// zvpContactPointEvent::TYPE_MANIFOLD or TYPE_MANIFOLD_FOR_TOI.
    static void fireManifoldEvent(zvpSimpleContactConstraintData* data, const zvpConstraintQueryIn& in,
                                  zvpSimpleContactConstraintAtom* atom, int type);

    /// Whether fireManifoldEvent (TYPE_MANIFOLD) with the same query would write nothing but the atom's own
    /// points and its record's request bits: no listener hears of the points (the world's, A's or B's) and no
    /// new point bounces, which would change both bodies' velocities. Writes nothing.
    static bool manifoldEventStaysLocal(zvpSimpleContactConstraintData* data, const zvpConstraintQueryIn& in,
                                        zvpSimpleContactConstraintAtom* atom);

    /// The solver cost of a contact atom with n points (and a rolling-friction row when asked).
    static void getConstraintInfoForNumPoints(int n, bool rollingFriction, zvpConstraintInfo& infoOut);

public:
    zvpDynamicsCpIdMgr m_idMgrA;
    /// Free for users.
    void* m_clientData;
    /// Not referenced.
    zvpConstraintInstance* m_constraint;
    /// Owned; replaced whenever the block is reallocated.
    zvpSimpleContactConstraintAtom* m_atom;
    zvInt32 m_atomSize;

private:
    /// Follows a moved atom with the constraint's atom chain.
    void atomMoved(zvpSimpleContactConstraintAtom* oldAtom);
};
