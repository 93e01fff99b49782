/*
 * Starts a pulley with zeroed points and no rope, so isValid fails until a length is set.
 */
#include <Physics/Constraint/Data/Pulley/zvpPulleyConstraintData.h>

zvpPulleyConstraintDataAtoms::zvpPulleyConstraintDataAtoms()
{
    m_translations.m_translationA.setZero();
    m_translations.m_translationB.setZero();
    m_pulley.m_fixedPivotAinWorld.setZero();
    m_pulley.m_fixedPivotBinWorld.setZero();
    m_pulley.m_ropeLength = 0.0f;
    m_pulley.m_leverageOnBodyB = 1.0f;
}
