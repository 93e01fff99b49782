/*
 * Splits the symmetric strength matrices of the two deformable atoms into vector pairs, through
 * one shared helper, so that both atoms keep the same lane order.
 */
#include <Physics/Constraint/Atom/zvpConstraintAtom.h>

namespace
{
    /// A symmetric matrix as its diagonal and its off-diagonal (xy, xz, yz).
    void splitSymmetric(const zvMatrix3f& m, zvVector4f& diagOut, zvVector4f& offDiagOut)
    {
        diagOut.set(m(0, 0), m(1, 1), m(2, 2), 0.0f);
        // Only the upper triangle is read, so the matrix must be symmetric: a differing m(1, 0)
        // would be dropped silently.
        offDiagOut.set(m(0, 1), m(0, 2), m(1, 2), 0.0f);
    }
} // namespace

void zvpDeformableLinConstraintAtom::setYieldStrength(const zvMatrix3f& yieldStrength)
{
    splitSymmetric(yieldStrength, m_yieldStrengthDiag, m_yieldStrengthOffDiag);
}

void zvpDeformableLinConstraintAtom::setUltimateStrength(const zvMatrix3f& ultimateStrength)
{
    splitSymmetric(ultimateStrength, m_ultimateStrengthDiag, m_ultimateStrengthOffDiag);
}

void zvpDeformableAngConstraintAtom::setYieldStrength(const zvMatrix3f& yieldStrength)
{
    splitSymmetric(yieldStrength, m_yieldStrengthDiag, m_yieldStrengthOffDiag);
}

void zvpDeformableAngConstraintAtom::setUltimateStrength(const zvMatrix3f& ultimateStrength)
{
    splitSymmetric(ultimateStrength, m_ultimateStrengthDiag, m_ultimateStrengthOffDiag);
}
