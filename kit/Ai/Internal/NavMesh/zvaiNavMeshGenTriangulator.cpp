/*
 * Holds the one explicit instantiation that the header declares extern, plus two helpers for
 * feeding the triangulator: one flattens 3-D points to 2-D, the other labels vertices created at
 * crossings.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenTriangulator.h>

template class zvgpTriangulatorType<zvContainerHeapAllocator, zvgpTriangulatorBase::VertexBase,
                                    zvgpTriangulatorBase::TriangleBase, zvaiNavMeshGenTriangulatorEdgeData,
                                    zvgpTriangulatorBase::DenseEdgeDataPolicy, -1, 4, 23, 0>;

void zvaiProjectToAxisPlane(const zvVector4f* points, int index, int axis, zvReal& uOut, zvReal& vOut)
{
    const zvVector4f& p = points[index];
    const zvReal x = p.getComponent<0>();
    const zvReal y = p.getComponent<1>();
    const zvReal z = p.getComponent<2>();
    // In each case u crossed with v gives the signed axis: for axis 1, x × -z = +y, and for axis
    // 4, z × -x = -y. Changing the sign or order in one case alone would flip its winding.
    switch (axis)
    {
    case 0:
        uOut = y;
        vOut = z;
        return;
    case 1:
        uOut = x;
        vOut = -z;
        return;
    case 2:
        uOut = x;
        vOut = y;
        return;
    case 3:
        uOut = z;
        vOut = y;
        return;
    case 4:
        uOut = z;
        vOut = -x;
        return;
    case 5:
        uOut = y;
        vOut = x;
        return;
    default:
        uOut = 0.0f;
        vOut = 0.0f;
        return;
    }
}

void zvaiTakeNearestVertexData(const zvgpTriangulatorBase::VertexBase* a, const zvgpTriangulatorBase::VertexBase* b,
                               const zvgpTriangulatorBase::VertexBase* c, const zvgpTriangulatorBase::VertexBase* d,
                               zvgpTriangulatorBase::VertexBase* created)
{
    const zvgpTriangulatorBase::VertexBase* candidates[4] = {a, b, c, d};
    const zvgpTriangulatorBase::VertexBase* nearest = ZV_NULL;
    zvInt64 best = 0;
    for (const zvgpTriangulatorBase::VertexBase* v : candidates)
    {
        // Widened before the subtraction: 23-bit coordinates can differ by nearly 2^23, whose
        // square needs about 46 bits.
        const zvInt64 dx = zvInt64(v->m_x) - created->m_x;
        const zvInt64 dy = zvInt64(v->m_y) - created->m_y;
        const zvInt64 d2 = dx * dx + dy * dy;
        if (!nearest || d2 < best)
        {
            nearest = v;
            best = d2;
        }
    }
    // The low two bits are the flags; the rest of the word comes from the nearest vertex.
    created->m_data = (nearest->m_data & ~3u) | (created->m_data & 3u);
}
