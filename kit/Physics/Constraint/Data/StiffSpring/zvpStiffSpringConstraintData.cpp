/*
 * Starts both pivots at the body origins; the lengths must be set before isValid succeeds.
 */
#include <Physics/Constraint/Data/StiffSpring/zvpStiffSpringConstraintData.h>

zvpStiffSpringConstraintDataAtoms::zvpStiffSpringConstraintDataAtoms()
{
    m_pivots.m_translationA.setZero();
    m_pivots.m_translationB.setZero();
    m_setupStabilization.m_enabled = true;
    m_spring.m_length = 0.0f;
    m_spring.m_maxLength = 0.0f;
}
