/*
 * Handles a simplex at the end of a query: packing its vertex ids into the cache, and running the
 * penetration solver on it. solvePenetration spreads the simplex over paired slots, lets
 * zvcdConvexPenetrationUtil compute the depth, then cuts each side back to distinct vertices. Both
 * steps work on m_verticesA and m_verticesBinA, while the dimensions belong to the caller. The
 * dimensions that solvePenetration hands back fit the cache, at most 3 per side and 4 in total.
 */
#include <Geometry/Internal/Algorithms/Gsk/zvcdGskImpl.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdConvexPenetrationUtil.h>
#include <Common/Base/System/Error/zvError.h>

void zvcdGskImpl::writeCache(int dimA, int dimB, int status, zvcdGsk::Cache& cache) const
{
    dimA = zvClamp(dimA, 1, 3);
    // B gives way when the total exceeds four slots: dimensions 2 and 3 are stored as 2 and 2.
    dimB = zvClamp(dimB, 1, 4 - dimA);
    int k = 0;
    for (int i = 0; i < dimA; ++i)
        cache.m_vertexIds[k++] = zvUint8(m_verticesA[i].getWBits() & 0xFF);
    // B's ids are read from the vertices held in A's space, so their w bits must still carry the
    // id after the transform.
    for (int i = 0; i < dimB; ++i)
        cache.m_vertexIds[k++] = zvUint8(m_verticesBinA[i].getWBits() & 0xFF);
    while (k < 4)
        cache.m_vertexIds[k++] = 0;
    cache.setInfo(dimA, dimB, status);
}

namespace
{
    /// Drops repeated ids from the first three entries of a side.
    int collapseDuplicateIds(zvcdVertex* v)
    {
        int dim = 3;
        if (v[2].getId() == v[1].getId() || v[2].getId() == v[0].getId())
            dim = 2;
        // Slot 0 takes the last kept entry: ids 5, 5, 7 become 7, 5 with dimension 2. Ids 5, 5, 5
        // lose the third entry first and end at dimension 1.
        if (dim >= 2 && v[0].getId() == v[1].getId())
        {
            dim -= 1;
            v[0] = v[dim];
        }
        return dim;
    }
}

int zvcdGskImpl::solvePenetration(const zvcdGskBase::ShapeInterface& shapeInterface, const void* shapeA, const void* shapeB,
                                  const zvcdGsk::GetClosestPointInput& input, int* dimAInOut, int* dimBInOut,
                                  zvcdGsk::GetClosestPointOutput& output, zvVector4f* supportOut)
{
    zvcdVertex* a = m_verticesA;
    zvcdVertex* b = m_verticesBinA;
    const int dimA = *dimAInOut;
    const int dimB = *dimBInOut;

    // Pair slot k of A with slot k of B so that every used pair is a point of A - B.
    int pairs = 1;
    if (dimB == 4)
    {
        a[1] = a[2] = a[3] = a[0];
        pairs = 4;
    }
    else if (dimB == 3)
    {
        if (dimA >= 2)
        {
            // Slot 3 must save a[1] before the line below overwrites it. The pairs become a0 with
            // b0, b1 and b2, then a1 with b0.
            a[3] = a[1];
            b[3] = b[0];
            a[1] = a[2] = a[0];
            pairs = 4;
        }
        else
        {
            a[1] = a[2] = a[0];
            pairs = 3;
        }
    }
    else if (dimA == 4)
    {
        b[1] = b[2] = b[3] = b[0];
        pairs = 4;
    }
    else if (dimA == 3)
    {
        if (dimB >= 2)
        {
            a[3] = a[0];
            b[3] = b[1];
            b[1] = b[2] = b[0];
            pairs = 4;
        }
        else
        {
            b[1] = b[2] = b[0];
            pairs = 3;
        }
    }
    else
    {
        const int ia = zvClamp(dimA, 0, 2);
        const int ib = zvClamp(dimB, 0, 2);
        a[ia] = a[ia + 1] = a[0];
        b[ib] = b[ib + 1] = b[0];
        pairs = 1;
    }

    zvVector4f simplex[4];
    for (int k = 0; k < 4; ++k)
        simplex[k].setSub(a[k], b[k]);

    zvcdConvexPenetrationUtil context(&shapeInterface, shapeA, shapeB, input.m_aTb, 1e-4f, a, b, simplex, pairs);
    int status = context.calcPenetrationDepth(output);
    if (status == zvcdConvexPenetrationUtil::RESULT_FAILED)
    {
        context.backupPenetration(output);
        *dimAInOut = 1;
        *dimBInOut = 1;
        status = zvcdGsk::STATUS_PD_BACKUP;
    }
    else
    {
        int newA = collapseDuplicateIds(a);
        int newB = collapseDuplicateIds(b);
        // Three vertices on one side and two or more on the other exceed the cache. The larger
        // side keeps three and the other one; 3 and 3 becomes 1 and 3.
        if (newA + newB > 4)
        {
            if (newA > newB)
            {
                newA = 3;
                newB = 1;
            }
            else
            {
                newA = 1;
                newB = 3;
            }
        }
        *dimAInOut = newA;
        *dimBInOut = newB;
    }

    *supportOut = output.m_normalInA;
    const zvSimdReal l2 = supportOut->lengthSquared<3>();
    // A zero normal gives length 0 here instead of a NaN, and so trips the assert.
    const float len = (l2 * l2.sqrtInverse<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>()).getReal();
    ZV_ASSERT(0x46331B68, len < 1.1f && len > 0.9f, "supportOut->length<3>().getReal() < 1.1f && supportOut->length<3>().getReal() > 0.9f");
    for (int i = 0; i < *dimAInOut; ++i)
        for (int j = i + 1; j < *dimAInOut; ++j)
            ZV_ASSERT(0xF0FFED05, a[j].getId() != a[i].getId(), "m_verticesA[j].getId() != m_verticesA[i].getId()");
    for (int i = 0; i < *dimBInOut; ++i)
        for (int j = i + 1; j < *dimBInOut; ++j)
            ZV_ASSERT(0xF0FFED06, b[j].getId() != b[i].getId(), "m_verticesBinA[j].getId() != m_verticesBinA[i].getId()");
    return status;
}
