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
