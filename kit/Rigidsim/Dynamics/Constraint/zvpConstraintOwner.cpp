#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>

#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

void zvpConstraintOwner::addConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta)
{
    checkAccessRw();
    zvConstraintInternal* record = constraint->m_internal;
    if (record == ZV_NULL)
        return;
    m_constraintInfo.m_maxSizeOfSchema =
        zvMax2(m_constraintInfo.m_maxSizeOfSchema, zvMax2(delta.m_maxSizeOfSchema, delta.m_sizeOfSchemas));
    m_constraintInfo.add(delta.m_sizeOfSchemas, delta.m_numSolverResults, delta.m_numSolverElemTemps);
    record->addConstraintInfo(delta);
    m_constraintInfo.m_maxSizeOfSchema = zvMax2(m_constraintInfo.m_maxSizeOfSchema, int(record->m_sizeOfSchemas));
}

void zvpConstraintOwner::subConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta)
{
    checkAccessRw();
    zvConstraintInternal* record = constraint->m_internal;
    if (record == ZV_NULL)
        return;
    m_constraintInfo.add(-delta.m_sizeOfSchemas, -delta.m_numSolverResults, -delta.m_numSolverElemTemps);
    record->subConstraintInfo(delta);
}
