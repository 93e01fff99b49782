/*
 * Forwards the solver sizes, validity, runtime layout and solver results of a wrapper to its
 * child, which one counted reference keeps alive.
 */
#include <Physics/Constraint/Data/zvpWrappedConstraintData.h>

zvpWrappedConstraintData::zvpWrappedConstraintData(zvpConstraintData* constraintData) : m_constraintData(constraintData)
{
    if (constraintData)
    {
        constraintData->addReference();
    }
}

zvpWrappedConstraintData::~zvpWrappedConstraintData()
{
    if (m_constraintData)
    {
        m_constraintData->removeReference();
    }
    m_constraintData = ZV_NULL;
}

void zvpWrappedConstraintData::getConstraintInfo(ConstraintInfo& infoOut) const
{
    // Requires a child: unlike the constructor and destructor, the four forwarders dereference the
    // pointer without a null test.
    m_constraintData->getConstraintInfo(infoOut);
}

zvBool zvpWrappedConstraintData::isValid() const
{
    return m_constraintData->isValid();
}

void zvpWrappedConstraintData::getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const
{
    m_constraintData->getRuntimeInfo(wantRuntime, infoOut);
}

zvpSolverResults* zvpWrappedConstraintData::getSolverResults(void* runtime) const
{
    return m_constraintData->getSolverResults(runtime);
}
