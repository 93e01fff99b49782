/*
 * Keeps an owner's running solver totals in step with the record of each constraint. Adding
 * updates the record first, because that step can fail; removing takes the delta off both.
 */
#include <Rigidsim/Dynamics/Constraint/zvpConstraintOwner.h>

#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>

zvResult zvpConstraintOwner::addConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta)
{
    checkAccessRw();
    zvConstraintInternal* record = constraint->m_internal;
    if (record == ZV_NULL)
        return ZV_SUCCESS;
    // The record is checked first: a constraint too big for its counters leaves the totals alone too.
    if (record->addConstraintInfo(delta).isFailure())
        return ZV_FAILURE;
    // The record must be read after its own update: a constraint that grows by 48 and then by 32
    // needs a schema maximum of 80, which neither delta shows alone.
    m_constraintInfo.m_maxSizeOfSchema =
        zvMax2(m_constraintInfo.m_maxSizeOfSchema, zvMax2(delta.m_maxSizeOfSchema, delta.m_sizeOfSchemas));
    m_constraintInfo.add(delta.m_sizeOfSchemas, delta.m_numSolverResults, delta.m_numSolverElemTemps);
    m_constraintInfo.m_maxSizeOfSchema = zvMax2(m_constraintInfo.m_maxSizeOfSchema, int(record->m_sizeOfSchemas));
    return ZV_SUCCESS;
}

void zvpConstraintOwner::removeConstraintInfo(zvpConstraintInstance* constraint, const zvpConstraintInfo& delta)
{
    checkAccessRw();
    zvConstraintInternal* record = constraint->m_internal;
    if (record == ZV_NULL)
        return;
    // Subtracts by adding the negated sizes; the schema maximum is not touched.
    m_constraintInfo.add(-delta.m_sizeOfSchemas, -delta.m_numSolverResults, -delta.m_numSolverElemTemps);
    record->subConstraintInfo(delta);
}
