/*
 * Keeps all contact points of a pair in one growable atom and gives callers ids that stay fixed
 * while the points move inside it. Adding a point reserves an id, grows the atom, prepares the new
 * record and reports the extra solver cost to the owner; removing one closes the gap, shifts the
 * ids and takes the cost off again. If either step moves the block, the constraint is given the
 * new address before the call returns. The two response callbacks walk the modifier chain around a
 * collision response, forwards at its beginning and backwards at its end.
 */
#include <Rigidsim/Dynamics/Constraint/Contact/zvpSimpleContactConstraintData.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/System/Error/zvError.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Rigidsim/Dynamics/Constraint/Util/zvpWorldConstraintUtil.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>
#include <Rigidsim/Dynamics/Entity/zvpEntity.h>

namespace
{
    typedef zvpSimpleContactConstraintAtomUtil AtomUtil;

    /// From two points on the friction is the 3d one.
    constexpr int FRICTION_3D_EXTRA = int(sizeof(zvpJacobian3dFrictionSchema) - sizeof(zvpJacobian2dFrictionSchema));

    /// Schema bytes of the first point of a pair (48) or the second (64).
    ZV_FORCE_INLINE int pointSchemaBytes(int count)
    {
        return (count & 1) ? 48 : 64;
    }

    /// What the n-th point (counted from 1) adds to a constraint's cost.
    zvpConstraintInfo pointDelta(int n)
    {
        // Summed over points 1 to n, these deltas must match the growth in
        // getConstraintInfoForNumPoints. Going from one point to two raises the solver results
        // there from 3 to 5, hence the 2 for the second point; every other point adds 1.
        zvpConstraintInfo d;
        // The maximum is no per-point amount: allocateContactPoint overwrites it with a figure for
        // the new point count, and freeContactPoint passes the zero on.
        d.m_maxSizeOfSchema = 0;
        d.m_sizeOfSchemas = pointSchemaBytes(n) + (n == 2 ? FRICTION_3D_EXTRA : 0);
        d.m_numSolverResults = n == 2 ? 2 : 1;
        d.m_numSolverElemTemps = d.m_numSolverResults;
        return d;
    }
} // namespace

zvpSimpleContactConstraintData::zvpSimpleContactConstraintData(zvpConstraintInstance* constraint, zvpEntity* entityA,
                                                               zvpEntity* entityB)
    : m_clientData(ZV_NULL), m_constraint(constraint)
{
    int a = entityA ? entityA->m_numShapeKeysInContactPointProperties : 0;
    int b = entityB ? entityB->m_numShapeKeysInContactPointProperties : 0;
    if (a + b > AtomUtil::MAX_USER_DATAS)
    {
        // The properties striding is an 8-bit field: keep what fits, body B's keys going first.
        ZV_WARN(0x5C1D7A3E, "Too many shape keys in the contact point properties of a pair ("
                                << a + b << "); keeping " << AtomUtil::MAX_USER_DATAS);
        // With 40 and 30 keys, A keeps 40 and B gets 18; with 60 and 5, A is cut to 58 and B gets
        // none. The sum is then exactly the maximum.
        a = zvMin2(a, AtomUtil::MAX_USER_DATAS);
        b = AtomUtil::MAX_USER_DATAS - a;
    }
    // The divisor is the bytes one point takes: 32 for the point, 20 for its properties and 4 per
    // shape key. More keys therefore mean fewer points: 4 keys allow 13312 / 68 = 195, and the
    // full 58 keys allow 13312 / 284 = 46.
    const int maxPoints = 13312 / (52 + 4 * (a + b));
    // Refused its block, the data holds no atom and its manager is not made.
    m_atom = AtomUtil::allocateAtom(1, a, b, maxPoints);
    m_atomSize = m_atom != ZV_NULL ? m_atom->m_sizeOfAllAtoms : 0;
}

zvpSimpleContactConstraintData::~zvpSimpleContactConstraintData()
{
    AtomUtil::deallocateAtom(m_atom);
}

void zvpSimpleContactConstraintData::getConstraintInfoForNumPoints(int n, bool rollingFriction, zvpConstraintInfo& info)
{
    // What the contact builder writes: the header, the points in pairs, then a
    // 2d friction, or the wider 3d friction from two points on.
    const int s = (n / 2) * int(sizeof(zvpJacobianPairContactSchema)) +
                  (n % 2) * int(sizeof(zvpJacobianSingleContactSchema)) + int(sizeof(zvpJacobianHeaderSchema)) +
                  int(sizeof(zvpJacobian2dFrictionSchema));
    info.m_sizeOfSchemas = s;
    // The maximum counts the wider friction even below two points, so it exceeds the actual size
    // there.
    info.m_maxSizeOfSchema = s + FRICTION_3D_EXTRA;
    info.m_numSolverResults = n + 2;
    info.m_numSolverElemTemps = n + 3;
    // The 3d friction takes the place of the 2d one, so only the size difference is added, along
    // with one more result and one more temp. Three points give 6 results and 7 temps.
    if (n >= 2)
    {
        info.m_sizeOfSchemas = s + FRICTION_3D_EXTRA;
        info.m_numSolverResults = n + 3;
        info.m_numSolverElemTemps = n + 4;
    }
    if (rollingFriction)
    {
        info.m_sizeOfSchemas += int(sizeof(zvpJacobian2dRollingFrictionSchema));
        info.m_numSolverResults += 2;
        info.m_numSolverElemTemps += 3;
        // Rebuilt from s, not from m_sizeOfSchemas, so that the 3d friction extra is counted once
        // whatever n is.
        info.m_maxSizeOfSchema = s + FRICTION_3D_EXTRA + int(sizeof(zvpJacobian2dRollingFrictionSchema));
    }
}

void zvpSimpleContactConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    info.m_atoms = m_atom;
    info.m_sizeOfAllAtoms = m_atom->m_sizeOfAllAtoms;
    // A rolling friction multiplier of zero means that no rolling friction rows are counted.
    getConstraintInfoForNumPoints(m_atom->m_numContactPoints, m_atom->m_info.m_rollingFrictionMultiplier.m_value != 0,
                                  info);
}

void zvpSimpleContactConstraintData::atomMoved(zvpSimpleContactConstraintAtom* oldAtom)
{
    // Both callers store the new block in m_atom first, because the new address and size are read
    // from it here; oldAtom only tells which address is being replaced.
    zvpWorldConstraintUtil::replaceMovedAtom(m_constraint, oldAtom, m_atom, m_atom->m_sizeOfAllAtoms);
    m_atomSize = m_atom->m_sizeOfAllAtoms;
}

int zvpSimpleContactConstraintData::allocateContactPoint(zvpConstraintOwner& owner, zvContactPoint** cpOut,
                                                         zvpContactPointProperties** propertiesOut)
{
    // The count before growing is also the index of the new point, and comparing against it
    // afterwards is how a refusal is noticed.
    const int n = m_atom->m_numContactPoints;
    m_atom->m_info.m_flags |= zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS;
    bool reallocated = false;
    zvpSimpleContactConstraintAtom* oldAtom = m_atom;
    // The id's room is taken before the atom grows, so that a refused id leaves the atom as it was.
    if (m_idMgrA.reserveId().isSuccess())
        m_atom = AtomUtil::expandOne(m_atom, reallocated);
    if (m_atom->m_numContactPoints == n)
    {
        // The pair is full (expandOne reported it), its larger atom or its id was refused: hand out nothing.
        *cpOut = ZV_NULL;
        *propertiesOut = ZV_NULL;
        return ZV_INVALID_CONTACT_POINT;
    }

    *cpOut = m_atom->getContactPoints() + n;
    // The pointers handed out lead into the atom's block, so they hold only until a later call
    // reallocates it or moves points down.
    zvpContactPointProperties* p = m_atom->getContactPointProperties(n);
    *propertiesOut = p;
    p->m_impulseApplied = 0.0f;
    p->m_internalSolverData = 0.0f;
    p->m_flags = zvpContactPointProperties::CONTACT_IS_NEW;
    if (n > 0)
    {
        // Neighbouring points alternate: without impulse limits, points 1 and 3 get the path 2
        // flag and points 0 and 2 do not. A point that follows one with an impulse limit never
        // gets it, which clearPath2AfterLimitedPoint upholds later.
        const zvpContactPointProperties* previous = m_atom->getContactPointProperties(n - 1);
        if ((previous->m_flags & zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2) == 0 &&
            previous->m_maxImpulse.m_value == 0)
            p->m_flags |= zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2;
    }

    zvpConstraintInfo delta = pointDelta(n + 1);
    // Computed for all n + 1 points, unlike the other fields of the delta. A pair of points takes
    // 48 + 64 = 112 bytes, so a third point (n = 2) gives 112 + 48 + 160 = 320.
    delta.m_maxSizeOfSchema = ((n + 1) / 2) * 112 + ((n + 1) % 2) * 48 + 160;
    owner.addConstraintInfo(m_constraint, delta);

    if (reallocated)
        atomMoved(oldAtom);
    // Cannot be refused here, since reserveId has already made the room.
    return m_idMgrA.newId(n);
}

int zvpSimpleContactConstraintData::freeContactPoint(zvUint16 id, zvpConstraintOwner& owner)
{
    // The index has to be read before freeId, which gives up the mapping.
    const int index = m_idMgrA.getValueAt(id);
    m_idMgrA.freeId(id);
    const int n = m_atom->m_numContactPoints;
    if (index == zvpDynamicsCpIdMgr::FREE_VALUE)
        return n;

    AtomUtil::removeAtAndCopy(m_atom, index);
    // The point that moved into the gap has a new predecessor, so the alternation it was flagged
    // under may no longer hold, and it goes back to the ordinary path. When the last point was
    // removed, no point has moved and there is nothing to clear.
    if (index < n - 1)
        m_atom->getContactPointProperties(index)->m_flags &=
            zvUint8(~zvpContactPointProperties::CONTACT_USES_SOLVER_PATH2);

    bool reallocated = false;
    zvpSimpleContactConstraintAtom* oldAtom = m_atom;
    m_atom = AtomUtil::shrinkCapacity(m_atom, 1, reallocated);
    // Ids of later points follow the move in the atom: after removing index 1, the ids that mapped
    // to 2 and 3 map to 1 and 2. Callers keep their ids unchanged.
    m_idMgrA.decrementIdsAbove(index);

    owner.checkAccessRw();
    // The cost taken off is that of the n-th point, whichever index was removed, because the cost
    // depends on the count alone. Dropping from two points to one thus also gives back the 3d
    // friction extra.
    if (m_constraint->m_internal != ZV_NULL)
        owner.subConstraintInfo(m_constraint, pointDelta(n));

    if (reallocated)
        atomMoved(oldAtom);
    m_atom->m_info.m_flags |= 1 | zvpSimpleContactConstraintDataInfo::ZV_FLAG_RECOMPUTE_RADIUS;
    return n - 1;
}

zvpContactPointProperties* zvpSimpleContactConstraintData::getContactPointProperties(int id)
{
    // The id is looked up on each call, because removing a point shifts the indices of those
    // behind it.
    const int index = m_idMgrA.getValueAt(id);
    return index == zvpDynamicsCpIdMgr::FREE_VALUE ? ZV_NULL : m_atom->getContactPointProperties(index);
}

zvContactPoint* zvpSimpleContactConstraintData::getContactPoint(int id)
{
    const int index = m_idMgrA.getValueAt(id);
    return index == zvpDynamicsCpIdMgr::FREE_VALUE ? ZV_NULL : m_atom->getContactPoints() + index;
}

void zvpSimpleContactConstraintData::collisionResponseBeginCallback(const zvContactPoint& cp,
                                                                    zvpSimpleConstraintInfoInitInput& inA,
                                                                    zvpBodyVelocity& velA,
                                                                    zvpSimpleConstraintInfoInitInput& inB,
                                                                    zvpBodyVelocity& velB, ResponseState& state)
{
    // The modifiers come first in the chain, so the walk stops at the first atom of a lower type.
    // That test also guards the cast to the modifier type that reads m_child.
    for (zvpConstraintAtom* atom = m_constraint->m_constraintModifiers;
         atom != ZV_NULL && atom->m_type >= zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
         atom = static_cast<zvpModifierConstraintAtom*>(atom)->m_child)
    {
        // Modifiers of other types are passed over, but the walk goes on to their children. Only
        // the soft contact modifier is given the response state.
        switch (atom->m_type)
        {
        case zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT:
            static_cast<zvpSoftContactModifierConstraintAtom*>(atom)->collisionResponseBegin(cp, inA, velA, inB, velB,
                                                                                             state);
            break;
        case zvpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER:
            static_cast<zvpMassChangerModifierConstraintAtom*>(atom)->collisionResponseBegin(cp, inA, velA, inB, velB);
            break;
        case zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE:
            static_cast<zvpMovingSurfaceModifierConstraintAtom*>(atom)->collisionResponseBegin(cp, inA, velA, inB,
                                                                                               velB);
            break;
        case zvpConstraintAtom::TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
            static_cast<zvpCenterOfMassChangerModifierConstraintAtom*>(atom)->collisionResponseBegin(cp, inA, velA, inB,
                                                                                                     velB);
            break;
        default:
            break;
        }
    }
}

void zvpSimpleContactConstraintData::collisionResponseEndCallback(const zvContactPoint& cp, zvReal impulse,
                                                                  zvpSimpleConstraintInfoInitInput& inA,
                                                                  zvpBodyVelocity& velA,
                                                                  zvpSimpleConstraintInfoInitInput& inB,
                                                                  zvpBodyVelocity& velB, const ResponseState& state)
{
    // The chain links only from parent to child, so it is collected first to be walked backwards.
    // Later modifiers are undone before earlier ones, as with nested scopes.
    zvInplaceArray<zvpConstraintAtom*, 16> chain;
    for (zvpConstraintAtom* atom = m_constraint->m_constraintModifiers;
         atom != ZV_NULL && atom->m_type >= zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
         atom = static_cast<zvpModifierConstraintAtom*>(atom)->m_child)
        chain.pushBack(atom);
    for (int i = chain.getSize() - 1; i >= 0; --i)
    {
        zvpConstraintAtom* atom = chain[i];
        // The mass changer takes part only in the begin callback and falls to the default here.
        switch (atom->m_type)
        {
        case zvpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT:
            static_cast<zvpSoftContactModifierConstraintAtom*>(atom)->collisionResponseEnd(cp, impulse, inA, velA, inB,
                                                                                           velB, state);
            break;
        case zvpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE:
            static_cast<zvpMovingSurfaceModifierConstraintAtom*>(atom)->collisionResponseEnd(cp, impulse, inA, velA,
                                                                                             inB, velB);
            break;
        case zvpConstraintAtom::TYPE_MODIFIER_CENTER_OF_MASS_CHANGER:
            static_cast<zvpCenterOfMassChangerModifierConstraintAtom*>(atom)->collisionResponseEnd(cp, impulse, inA,
                                                                                                   velA, inB, velB);
            break;
        default:
            break;
        }
    }
}
