/*
 * Prepares the linear systems that treat all links of a chain together. Row builders turn pivot
 * pairs into Jacobian rows; the triple builders read such rows and the bodies' inverse masses and
 * run one forward elimination over a tridiagonal matrix, in which link i meets link i + 1 only
 * through the body they share. The schema builders initialise the schema at the cursor, factorize
 * the rows already placed in it, check the layout and move the cursor. The stabilized variant does
 * no factorization here.
 */
#include <Physics/ConstraintSolver/Constraint/Chain/zvpChainBuildJacobian.h>

#include <Physics/ConstraintSolver/Accumulator/zvpVelocityAccumulator.h>
#include <Physics/ConstraintSolver/Jacobian/zvpJacobianBuilder.h>
#include <Common/Base/System/Error/zvError.h>

#include <algorithm>
#include <cfloat>

namespace
{
    typedef zvpVelocityAccumulator Acc;

    /// sqrt(FLT_EPSILON): the floor of the reduced 3 x 3 diagonals.
    constexpr zvReal BLOCK_PIVOT_FLOOR = 3.4526698e-4f;

    const zvVector4f s_axes[3] = {zvVector4f(1.0f, 0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 1.0f, 0.0f, 0.0f),
                                  zvVector4f(0.0f, 0.0f, 1.0f, 0.0f)};

    /// Rows k = 0, 1, 2 along the world axes with the lever points pA, pB and right-hand sides rhs(k).
    void setAxisRows(const zvVector4f& leverA, const zvVector4f& leverB, const zvVector4f& rhs,
                     const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian* rows)
    {
        const zvSimdReal factor(in.m_virtMassFactor);
        for (int k = 0; k < 3; k++)
            zvpSetLinearRow(s_axes[k], leverA, leverB, factor, zvSimdReal(rhs.getComponent(k)), in, rows[k]);
    }

    zvVector4f pivotGap(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in)
    {
        // The gap runs from A to B: pivots at x = 1 and x = 3 with an m_rhsFactor of 0.5 give 1
        // along x.
        zvVector4f gap;
        gap.setSub(pivotB, pivotA);
        gap.mul(zvSimdReal(in.m_rhsFactor));
        return gap;
    }

    /// The parts of a link's three rows (l, a, b) as the columns of three matrices, so that the dot products
    /// of all three with one vector are one transposed product.
    struct LinkParts
    {
        zvMatrix3f m_l, m_a, m_b;

        explicit LinkParts(const zvp1Lin2AngJacobian* rows)
        {
            for (int r = 0; r < 3; r++)
            {
                zvpCheckUnitDirection(rows[r].m_linear0);
                m_l.setColumn(r, rows[r].m_linear0);
                m_a.setColumn(r, rows[r].m_angular[0]);
                m_b.setColumn(r, rows[r].m_angular[1]);
            }
        }
    };

    /// (x(0) . y, x(1) . y, x(2) . y) over x, y, z, with x(r) the columns of x; w is not meaningful.
    zvVector4f dots(const zvMatrix3f& x, const zvVector4f& y)
    {
        zvVector4f d;
        d.setRotatedInverseDir(x, y);
        return d;
    }

    /// The product of the B parts of link rows x with the A parts of link rows y through body s, column t of y.
    void setCoupling(const LinkParts& x, const LinkParts& y, const Acc& s, zvMatrix3f& out)
    {
        // Entry (r, t) is the velocity that a unit impulse on row t of y causes along row r of x.
        // The linear product is subtracted because s is body B of x, pushed along -m_linear0, but
        // body A of y, pushed along +m_linear0.
        for (int t = 0; t < 3; t++)
        {
            zvVector4f ma;
            ma.setMul(s.m_invMasses, y.m_a.getColumn(t));
            zvVector4f c = dots(x.m_b, ma);
            c.subMul(dots(x.m_l, y.m_l.getColumn(t)), s.m_invMasses.getW());
            c.zeroComponent3();
            out.setColumn(t, c);
        }
    }

    void setDiagonal(const LinkParts& x, const Acc& a, const Acc& b, zvSimdReal cfm, zvMatrix3f& out)
    {
        // Both bodies add to a link's own block. The linear part needs no sign change, since the
        // two minus signs of body B cancel, so one product times the summed inverse masses covers
        // both.
        const zvSimdReal masses = a.m_invMasses.getW() + b.m_invMasses.getW();
        for (int t = 0; t < 3; t++)
        {
            zvVector4f mb, ma;
            mb.setMul(b.m_invMasses, x.m_b.getColumn(t));
            ma.setMul(a.m_invMasses, x.m_a.getColumn(t));
            zvVector4f c = dots(x.m_b, mb);
            c.add(dots(x.m_a, ma));
            c.addMul(dots(x.m_l, x.m_l.getColumn(t)), masses);
            // cfm goes on the diagonal only; a positive value softens the link and moves the block
            // away from being singular.
            c.setComponent(t, c.getComponent(t) + cfm.getReal());
            c.zeroComponent3();
            out.setColumn(t, c);
        }
    }
} // namespace

// Builds one row along u through p for both bodies, with ((y - x) . u) * *rhsFactor as right-hand
// side. A gap of (0, 2, 0) along u = (0, 1, 0) with a factor of 0.5 gives 1.
void zvp1Lin2AngJacobian::setAtPoint(const zvpVelocityAccumulator& a, const zvpVelocityAccumulator& b,
                                     const zvVector4f& x, const zvVector4f& y, const zvVector4f& p, const zvVector4f& u,
                                     const zvReal* rhsFactor, zvSimdReal virtMassFactor)
{
    // Only the two bodies are filled in and the other fields stay zero; both factors enter the row
    // through the call's arguments instead.
    zvpConstraintQueryIn in{};
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    zvVector4f gap;
    gap.setSub(y, x);
    zvVector4f d;
    d.setMul(gap, u);
    zvpSetLinearRow(u, p, p, virtMassFactor, d.horizontalAdd<3>() * zvSimdReal(*rhsFactor), in, *this);
}

// With one common point the equal and opposite impulses on the two bodies form no couple, so a
// pair of separated pivots adds no net angular momentum.
void zvpBuildBallSocketChainLinkRows(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                                     zvp1Lin2AngJacobian* rowsOut)
{
    zvpCheckBuildContext(in);
    zvVector4f mid;
    mid.setInterpolate(pivotA, pivotB, zvSimdReal(0.5f));
    setAxisRows(mid, mid, pivotGap(pivotA, pivotB, in), in, rowsOut);
}

// The levers end at different points while the pivots are apart. Without a gap the result equals
// that of zvpBuildBallSocketChainLinkRows.
void zvpBuildChainLinkLinearRows(const zvVector4f& pivotA, const zvVector4f& pivotB, const zvpConstraintQueryIn& in,
                                 zvp1Lin2AngJacobian* rowsOut)
{
    zvpCheckBuildContext(in);
    setAxisRows(pivotA, pivotB, pivotGap(pivotA, pivotB, in), in, rowsOut);
}

void zvpBuildPoweredChainLinkRows(const zvVector4f& pivotA, const zvVector4f& pivotB, zvReal maxErrorDistance,
                                  const zvpConstraintQueryIn& in, zvp1Lin2AngJacobian* rowsOut)
{
    zvpCheckBuildContext(in);
    const zvVector4f error = pivotGap(pivotA, pivotB, in);
    // All three rows are complete after this call, so an error within the bound can return early;
    // a longer one overwrites them below.
    setAxisRows(pivotA, pivotB, error, in, rowsOut);
    const zvSimdReal length = error.lengthSquared<3>().sqrt();
    // m_rhsFactor scales error and bound alike, so for a positive factor the test compares the
    // plain pivot distance with maxErrorDistance.
    const zvSimdReal bound = zvSimdReal(in.m_rhsFactor) * zvSimdReal(maxErrorDistance);
    if (!length.isGreater(bound))
        return;
    // The fourth root keeps most of the lever while the error shrinks to the bound.
    const zvSimdReal f = (bound * length.reciprocal()).sqrt().sqrt();
    // A bound of 0.1 and a length of 1.6 give f = (1/16)^(1/4) = 0.5: both levers end halfway
    // between centre of mass and pivot, and the right-hand side shrinks to a length of 0.8. A zero
    // bound gives f = 0, so the rows act through the centres of mass with nothing to correct.
    zvVector4f leverA, leverB, rhs;
    leverA.setInterpolate(in.m_bodyA->m_centerOfMassInWorld, pivotA, f);
    leverB.setInterpolate(in.m_bodyB->m_centerOfMassInWorld, pivotB, f);
    rhs.setMul(error, f);
    setAxisRows(leverA, leverB, rhs, in, rowsOut);
}

// Eliminates from the first link to the last: pivot(i) = diag(i) - multiplier(i - 1) * coupling(i
// - 1), multiplier(i) = coupling(i) / pivot(i). Two links with diagonals of 2 and a coupling of -1
// get pivots 2 and 1.5 and multipliers -0.5 and 0.
void zvpBuildStiffSpringChainTriples(int n, zvReal cfm, const zvp1Lin2AngJacobian* rows,
                                     const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                     zvpConstraintChainTriple* triplesOut, int outSize)
{
    ZV_ASSERT(0xad56774d, outSize == int(sizeof(zvpConstraintChainTriple)) * n, "Buffer size incorrect.");
    zvSimdReal previousCoupling = zvSimdReal_0, previousMultiplier = zvSimdReal_0;
    for (int i = 0; i < n; i++)
    {
        const zvp1Lin2AngJacobian& row = rows[i];
        // The linear part of the diagonal below is the bare sum of inverse masses, which holds
        // only for a unit m_linear0.
        zvpCheckUnitDirection(row.m_linear0);
        const Acc& a = zvpChainBody(accumulatorsBase, offsets, i);
        const Acc& b = zvpChainBody(accumulatorsBase, offsets, i + 1);
        zvVector4f d;
        d.setMul(row.m_angular[1], row.m_angular[1]);
        d.mul(b.m_invMasses);
        zvVector4f da;
        da.setMul(row.m_angular[0], row.m_angular[0]);
        d.addMul(da, a.m_invMasses);
        zvSimdReal masses = a.m_invMasses.getW() + b.m_invMasses.getW();
        // Two bodies without inverse mass would otherwise add nothing linear to the diagonal.
        masses.setMax(masses, zvSimdReal(ZVP_MIN_INV_MASS_SUM));
        const zvSimdReal diag = d.horizontalAdd<3>() + masses + zvSimdReal(cfm);

        zvSimdReal coupling = zvSimdReal_0;
        if (i < n - 1)
        {
            const zvp1Lin2AngJacobian& next = rows[i + 1];
            zvVector4f c;
            c.setMul(row.m_angular[1], b.m_invMasses);
            c.mul(next.m_angular[0]);
            zvVector4f l;
            l.setMul(row.m_linear0, next.m_linear0);
            // The shared body is B of this row and A of the next one, hence the minus on the
            // linear term.
            coupling = c.horizontalAdd<3>() - l.horizontalAdd<3>() * b.m_invMasses.getW();
        }
        zvSimdReal pivot;
        // Elimination can cancel the diagonal almost entirely; the floor keeps the pivot positive
        // and its reciprocal finite.
        pivot.setMax(diag - previousMultiplier * previousCoupling, zvSimdReal(FLT_EPSILON));
        const zvSimdReal multiplier = coupling * pivot.reciprocal();
        triplesOut[i].m_previousCoupling = previousCoupling.getReal();
        triplesOut[i].m_pivot = pivot.getReal();
        triplesOut[i].m_multiplier = multiplier.getReal();
        previousCoupling = coupling;
        previousMultiplier = multiplier;
    }
}

void zvpBuildBallSocketChainMatrixTriples(int n, zvReal cfm, const zvp1Lin2AngJacobian* rows,
                                          const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                          zvpConstraintChainMatrixTriple* triplesOut, int outSize)
{
    ZV_ASSERT(0xad56774d, outSize == int(sizeof(zvpConstraintChainMatrixTriple)) * n, "Buffer size incorrect.");
    zvMatrix3f coupling, previousCoupling, previousMultiplier;
    previousCoupling.setZero();
    previousMultiplier.setZero();
    // The LinkParts constructor reads three rows at once, so an empty chain has to leave before
    // it.
    if (n <= 0)
        return;
    LinkParts link(rows);
    for (int i = 0; i < n; i++)
    {
        zvpConstraintChainMatrixTriple& t = triplesOut[i];
        const Acc& a = zvpChainBody(accumulatorsBase, offsets, i);
        const Acc& b = zvpChainBody(accumulatorsBase, offsets, i + 1);
        zvMatrix3f reduced;
        setDiagonal(link, a, b, zvSimdReal(cfm), reduced);
        if (i < n - 1)
        {
            // Each link's parts are gathered once: next serves this coupling and then becomes link
            // for the following turn. setDiagonal has to run before that swap, as it needs the
            // parts of link i.
            const LinkParts next(rows + 3 * (i + 1));
            setCoupling(link, next, b, coupling);
            link = next;
        }
        else
            coupling.setZero();

        // The matrix is symmetric, so the block left of the diagonal is the transpose of the one
        // above it, and the elimination multiplies with that transposed form.
        t.m_previousCoupling.setTranspose(previousCoupling);
        zvMatrix3f product;
        product.setMul(t.m_previousCoupling, previousMultiplier);
        reduced.sub(product);
        // A first link between two bodies of zero inverse mass has an all-zero block when cfm is
        // 0; the floor turns it into a small multiple of the identity, which can be inverted.
        for (int k = 0; k < 3; k++)
            reduced.setElement(k, k, std::max(reduced.getElement(k, k), BLOCK_PIVOT_FLOOR));
        t.m_invPivot = reduced;
        t.m_invPivot.invertSymmetric();
        // The order of the factors matters for blocks: the inverse pivot multiplies the coupling
        // from the left.
        t.m_multiplier.setMul(t.m_invPivot, coupling);
        previousCoupling = coupling;
        previousMultiplier = t.m_multiplier;
    }
}

namespace
{
    /// Base block already written: the layout walk, then the cursor moves by m_size.
    template <class T, void (*CHECK)(T*, const void*, const void*)>
    void finishChain(T* s, const void* areaEnd, zvpConstraintQueryOut& out)
    {
        // m_size has to be set by the initialiser before this point. The cursor moves only after
        // the layout check has run.
        char* next = reinterpret_cast<char*>(s) + s->m_size;
        CHECK(s, areaEnd, next);
        out.m_jacobianSchemas = reinterpret_cast<zvpJacobianSchema*>(next);
    }
} // namespace

void zvpBuildStiffSpringChainJacobian(int n, zvReal tau, zvReal damping, zvReal cfm,
                                      const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                      const void* rowsEnd, const zvpConstraintQueryIn&, zvpConstraintQueryOut& out)
{
    auto* s = reinterpret_cast<zvpJacobianStiffSpringChainSchema*>(out.m_jacobianSchemas);
    // On refusal the cursor stays put, so whatever is built next starts at the same place.
    if (!zvpJacobianStiffSpringChainSchema::initBase(s, n, offsets, tau, damping))
        return;
    // The offsets are taken from the schema rather than from the argument, so this has to follow
    // initBase.
    zvpBuildStiffSpringChainTriples(n, cfm, s->getElements(), s->getOffsets(), accumulatorsBase, s->getTriples(),
                                    int(sizeof(zvpConstraintChainTriple)) * n);
    finishChain<zvpJacobianStiffSpringChainSchema, zvpCheckStiffSpringChainLayout>(s, rowsEnd, out);
}

void zvpBuildBallSocketChainJacobian(int n, zvReal tau, zvReal damping, zvReal cfm,
                                     const zvpVelocityAccumulatorOffset* offsets, const void* accumulatorsBase,
                                     const void* rowsEnd, const zvpConstraintQueryIn&, zvpConstraintQueryOut& out)
{
    auto* s = reinterpret_cast<zvpJacobianBallSocketChainSchema*>(out.m_jacobianSchemas);
    if (!zvpJacobianBallSocketChainSchema::initBase(s, n, offsets, tau, damping))
        return;
    // The elements hold three rows per link, while triples and offsets count per link and per
    // body: n links use 3n rows, n triples and n + 1 offsets.
    zvpBuildBallSocketChainMatrixTriples(n, cfm, s->getElements(), s->getOffsets(), accumulatorsBase, s->getTriples(),
                                         int(sizeof(zvpConstraintChainMatrixTriple)) * n);
    finishChain<zvpJacobianBallSocketChainSchema, zvpCheckBallSocketChainLayout>(s, rowsEnd, out);
}

void zvpBuildStabilizedBallSocketChainJacobian(int n, zvReal tau, zvReal damping, zvReal cfm,
                                               const zvpVelocityAccumulatorOffset* offsets, const void* linkDataEnd,
                                               const zvpConstraintQueryIn& in, zvpConstraintQueryOut& out)
{
    auto* s = reinterpret_cast<zvpJacobianStabilizedBallSocketChainSchema*>(out.m_jacobianSchemas);
    // No triples are built for this type; cfm and m_virtMassFactor go to the initialiser instead
    // of into a factorization.
    if (!zvpJacobianStabilizedBallSocketChainSchema::initBaseNoCheck(s, n, offsets, tau, damping, cfm,
                                                                     in.m_virtMassFactor))
        return;
    finishChain<zvpJacobianStabilizedBallSocketChainSchema, zvpCheckStabilizedBallSocketChainLayout>(s, linkDataEnd,
                                                                                                     out);
}
