/*
 * Softens a child constraint by multiplying the query's virtual-mass factor by m_strength before
 * the child's rows are built. getConstraintInfo keeps the child's sizes but hands out the bridge
 * atom, which leads the solver back to buildJacobian here, where the child's own atoms are fetched
 * and built.
 */
#include <Rigidsim/Dynamics/Constraint/Malleable/zvpMalleableConstraintData.h>

#include <Physics/Constraint/Data/Util/zvpConstraintDataUtils.h>
#include <Physics/ConstraintSolver/Constraint/zvpConstraintQuery.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintWorldOperations.h>

zvpMalleableConstraintData::zvpMalleableConstraintData(zvpConstraintData* child)
    : zvpWrappedConstraintData(child), m_strength(0.01f)
{
    m_atoms.m_bridgeAtom.init(this);
}

void zvpMalleableConstraintData::getConstraintInfo(ConstraintInfo& infoOut) const
{
    m_constraintData->getConstraintInfo(infoOut);
    infoOut.m_atoms = m_atoms.getAtoms();
    infoOut.m_sizeOfAllAtoms = zvUint32(m_atoms.getSizeOfAllAtoms());
}

void zvpMalleableConstraintData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    // The caller's query is const and stays unscaled; with strength 0.01, a factor of 1 becomes
    // 0.01 in this copy only.
    zvpConstraintQueryIn softer = in;
    softer.m_virtMassFactor *= m_strength;
    zvpConstraintData::ConstraintInfo info = {};
    m_constraintData->getConstraintInfo(info);
    if (zvpConstraintWorldOperations::s_buildAtoms != ZV_NULL)
        zvpConstraintWorldOperations::s_buildAtoms(info.m_atoms, int(info.m_sizeOfAllAtoms), softer, out);
}

zvpWrappedConstraintData* zvpMalleableConstraintData::clone() const
{
    zvpConstraintData* child = zvpConstraintDataUtils::copyConstraintData(m_constraintData);
    if (child == ZV_NULL)
        return ZV_NULL;
    zvpMalleableConstraintData* copy = new zvpMalleableConstraintData(child);
    // Drops this function's own reference, leaving the child to the wrapper.
    child->removeReference();
    copy->m_strength = m_strength;
    return copy;
}
