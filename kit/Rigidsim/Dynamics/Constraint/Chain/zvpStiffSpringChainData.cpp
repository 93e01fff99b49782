/*
 * Turns a chain of distance links into one linear row per link and passes the rows to the chain
 * solver's builder. For each record, buildJacobian takes both pivots to world space, uses their
 * separation as the row's direction and the length error as its right side. The shared setup
 * object supplies the bodies of each link and the accumulator offsets for the final call.
 */
#include <Rigidsim/Dynamics/Constraint/Chain/zvpStiffSpringChainData.h>

#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpElementaryRowBuilders.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpChainJacobianSetup.h>

#include <bit>

zvpStiffSpringChainData::zvpStiffSpringChainData()
    : m_tau(0.6f), m_damping(1.0f), m_cfm(std::bit_cast<zvReal>(0x324CCCCDu))
{
}

void zvpStiffSpringChainData::addConstraintInfo(const zvVector4f& pivotInA, const zvVector4f& pivotInB,
                                                zvReal springLength)
{
    m_infos.pushBack(ConstraintInfo{pivotInA, pivotInB, springLength});
}

void zvpStiffSpringChainData::getConstraintInfo(zvpConstraintData::ConstraintInfo& infoOut) const
{
    const int n = m_infos.getSize();
    // One 80-byte block per link plus 80 bytes beyond them, and one solver result per link.
    fillConstraintInfo(80 * n + 80, n, infoOut);
}

void zvpStiffSpringChainData::getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const
{
    const int n = m_infos.getSize();
    // Unlike the powered chain, this passes the caller's wish for a runtime on.
    setRuntimeInfo(wantRuntime, 8 * n, n, infoOut);
}

void zvpStiffSpringChainData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvpChainJacobianSetup setup(in, out, m_infos.getSize());
    const int n = setup.m_numLinks;
    if (n <= 0)
        return;
    zvp1Lin2AngJacobian* rows = setup.schema<zvpJacobianStiffSpringChainSchema>(out)->getElements();
    for (int i = 0; i < n; i++)
    {
        zvVector4f pA, pB;
        setup.setLink(i, m_infos[i].m_pivotInA, m_infos[i].m_pivotInB, pA, pB);
        zvVector4f d;
        d.setSub(pA, pB);
        const zvSimdReal lengthSqrd = d.lengthSquared<3>();
        zvSimdReal length = zvSimdReal_0;
        // Coincident pivots have no direction, so this unit axis stays in use with length zero.
        zvVector4f dir = zvVector4f::getConstant<ZV_QUADREAL_1000>();
        if (lengthSqrd.isGreaterZero())
        {
            length = lengthSqrd.sqrt();
            // Tested again after the root, so that a zero is never inverted.
            if (length.isGreaterZero())
                dir.setMul(d, length.reciprocal());
        }
        zvp1dLinearBilateralInfo link;
        link.m_pivotA = pA;
        link.m_pivotB = pB;
        link.m_constrainedDofW = dir;
        // Positive when the pivots are too close: a spring length of 2 with pivots 2.5 apart gives
        // -0.5.
        zvpBuildJacobianRowRhs(link, zvSimdReal(m_infos[i].m_springLength) - length, setup.m_in, rows[i]);
    }
    setup.checkAccumulators();
    zvpBuildStiffSpringChainJacobian(n, m_tau, m_damping, m_cfm, setup.m_offsets.begin(), setup.m_accumulatorsBase,
                                     rows + n, setup.m_in, out);
}
