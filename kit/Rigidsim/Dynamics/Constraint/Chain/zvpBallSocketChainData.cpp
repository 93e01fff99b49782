/*
 * Turns a list of pivot pairs into the solver rows of a whole chain, three rows for each link. The
 * size queries and the build both count from the same list, so the memory reserved by the first
 * must still fit when the second runs. The build walks the links in order, lets the setup object
 * place the pivots of each one, writes that link's rows, and finishes with one call that handles
 * the chain as a whole. A flag chooses between the plain rows and stabilized link records, which
 * have different layouts.
 */
#include <Rigidsim/Dynamics/Constraint/Chain/zvpBallSocketChainData.h>

#include <Physics/ConstraintSolver/Constraint/Atom/zvpAtomJacobianBuilders.h>
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianSchemas.h>
#include <Rigidsim/Dynamics/Constraint/Chain/zvpChainJacobianSetup.h>

#include <bit>

zvpBallSocketChainData::zvpBallSocketChainData()
    : m_tau(0.6f), m_damping(1.0f), m_cfm(std::bit_cast<zvReal>(0x324CCCCDu)), m_maxErrorDistance(0.1f),
      m_useStabilizedCode(false)
{
}

void zvpBallSocketChainData::addConstraintInfo(const zvVector4f& pivotInA, const zvVector4f& pivotInB)
{
    // Each link adds three results and 24 runtime bytes, so sizes asked for before this call are
    // too small afterwards.
    m_infos.pushBack(ConstraintInfo{pivotInA, pivotInB});
}

void zvpBallSocketChainData::getConstraintInfo(zvpConstraintData::ConstraintInfo& infoOut) const
{
    const int n = m_infos.getSize();
    // The schema for n links and one header are sized together; 4 links make 12 rows.
    fillConstraintInfo(zvpJacobianBallSocketChainSchema::getSizeOf(n) + int(sizeof(zvpJacobianHeaderSchema)), 3 * n,
                       infoOut);
}

void zvpBallSocketChainData::getRuntimeInfo(zvBool wantRuntime, RuntimeInfo& infoOut) const
{
    const int n = m_infos.getSize();
    // That is 8 bytes for each row: 4 links ask for 96 bytes and 12 results.
    setRuntimeInfo(wantRuntime, 24 * n, 3 * n, infoOut);
}

namespace
{
    /// The link record a stabilized ball-and-socket between the two pivots writes.
    void buildStabilizedLink(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                             zvpChainLinkData* link)
    {
        // Both atoms live only for this call. They let the single-constraint builder be used for a
        // link of the chain.
        zvpSetupStabilizationAtom stabilization;
        stabilization.m_enabled = true;
        stabilization.m_maxLinImpulse = std::bit_cast<zvReal>(0x7F7FFFEEu);
        stabilization.m_maxAngImpulse = std::bit_cast<zvReal>(0x7F7FFFEEu);
        stabilization.m_maxAngle = std::bit_cast<zvReal>(0x5F7FFFF0u);
        zvpBallSocketConstraintAtom ballSocket;
        ballSocket.m_solvingMethod = zvpConstraintAtom::METHOD_STABILIZED;
        ballSocket.m_breachImpulse = std::bit_cast<zvReal>(0x7F7FFFEEu);

        // Each frame keeps its body's rotation and takes the pivot as its origin.
        zvTransformf frameA = *in.m_transformA, frameB = *in.m_transformB;
        frameA.setTranslation(pivotA);
        frameB.setTranslation(pivotB);
        // Neutral starting values, zero arms and the largest limits, which go through the
        // stabilization setup before the row builder gets them; the order of the two calls
        // matters.
        zvVector4f leverArmA, leverArmB;
        leverArmA.setZero();
        leverArmB.setZero();
        zvSimdReal maxAngular = zvSimdReal_Max, maxLinear = zvSimdReal_Max;
        zvpApplySetupStabilization(stabilization, in, frameA, frameB, leverArmA, leverArmB, maxAngular, maxLinear);
        // The output is pointed at the link's own record, with no runtime, so the chain's output
        // is left alone here.
        zvpConstraintQueryOut linkOut;
        linkOut.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(link);
        linkOut.m_constraintRuntime = ZV_NULL;
        linkOut.m_constraintRuntimeInMainMemory = ZV_NULL;
        zvpBuildBallSocketJacobian(ballSocket, in, frameA, frameB, leverArmA, leverArmB, maxAngular, maxLinear,
                                   linkOut);
    }
} // namespace

void zvpBallSocketChainData::buildJacobian(const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    zvpChainJacobianSetup setup(in, out, m_infos.getSize());
    const int n = setup.m_numLinks;
    // An empty chain builds no rows.
    if (n <= 0)
        return;
    zvVector4f pA, pB;
    if (m_useStabilizedCode)
    {
        zvpChainLinkData* links = zvpJacobianStabilizedBallSocketChainSchema::initBase(
            out.m_jacobianSchemas, n, setup.m_offsets.begin(), m_tau, m_damping, m_cfm, in.m_virtMassFactor);
        // Without link records there is nowhere to write, so the build stops.
        if (links == ZV_NULL)
            return;
        for (int i = 0; i < n; i++)
        {
            // Has to come before the link is built: it fills pA and pB, and the builder reads the
            // setup's query input and not the caller's.
            setup.setLink(i, m_infos[i].m_pivotInA, m_infos[i].m_pivotInB, pA, pB);
            buildStabilizedLink(pA, pB, setup.m_in, links + i);
        }
        setup.checkAccumulators();
        // The address just behind the n link records is handed on as the place where the chain's
        // further data goes.
        zvpBuildStabilizedBallSocketChainJacobian(n, m_tau, m_damping, m_cfm, setup.m_offsets.begin(), links + n,
                                                  setup.m_in, out);
        return;
    }
    // Link i owns rows 3i to 3i + 2, so link 2 starts at row 6. In a chain of 4 the final call
    // gets row 12, the first one behind the links.
    zvp1Lin2AngJacobian* rows = setup.schema<zvpJacobianBallSocketChainSchema>(out)->getElements();
    for (int i = 0; i < n; i++)
    {
        setup.setLink(i, m_infos[i].m_pivotInA, m_infos[i].m_pivotInB, pA, pB);
        zvpBuildBallSocketChainLinkRows(pA, pB, setup.m_in, rows + 3 * i);
    }
    setup.checkAccumulators();
    zvpBuildBallSocketChainJacobian(n, m_tau, m_damping, m_cfm, setup.m_offsets.begin(), setup.m_accumulatorsBase,
                                    rows + 3 * n, setup.m_in, out);
}
