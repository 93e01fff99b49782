#include <Common/Base/Math/zvMath.h>
#include <Common/Base/Memory/Util/zvMemUtil.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdTreeQueries.h>

#include <cmath>

using zvgpMeshInternals::lengthFromSquared;
using zvgpMeshInternals::reciprocal;
using zvgpMeshInternals::reciprocalSqrt;

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;

    /// The nearest triangle found so far.
    struct Nearest
    {
        zvReal m_distanceSquared = ZV_REAL_MAX;
        const Triangle* m_triangle = ZV_NULL;
        zvVector4f m_direction;
        zvVector4f m_weights;

        void test(const zvVector4f& point, const Triangle* t)
        {
            zvSimdReal d2;
            zvVector4f direction, weights;
            zvGeometryProcessing::pointTriangleDistanceSquared(d2, point, t->vertices[0]->m_position,
                                                               t->vertices[1]->m_position, t->vertices[2]->m_position,
                                                               direction, &weights);
            // Ties keep the earlier triangle.
            if (d2.getReal() < m_distanceSquared)
            {
                m_distanceSquared = d2.getReal();
                m_triangle = t;
                m_direction = direction;
                m_weights = weights;
            }
        }
    };

    ZV_FORCE_INLINE zvReal boxDistanceSquared(const zvAabb& box, const zvVector4f& p)
    {
        return _mm_cvtss_f32(zvcdTreeQueries::distanceSquared(box, p.m_quad));
    }

    /// A node waiting in the closest-point walk with its box's squared distance.
    struct PendingNode
    {
        zvUint32 m_node;
        zvReal m_distanceSquared;
    };

    /// Locates the point: its signed distance (negative inside) and, in outwardOut, the
    /// located direction turned outwards, so that from an inner point it leads back to the surface.
    zvReal locateSigned(const zvgpMesh& mesh, const zvVector4f& point, zvVector4f& outwardOut)
    {
        zvVector4fComparison inside;
        const zvReal s = zvgpMeshInternals::lengthFromSquared(mesh.locate(point, outwardOut, inside).getReal());
        if (inside.anyIsSet())
        {
            outwardOut.setNeg<4>(outwardOut);
            return -s;
        }
        return s;
    }

    void checkPoint(const zvVector4f& p, const char* text)
    {
        if (!p.isOk<3>())
        {
            ZV_ASSERT(0x00054421, false, text);
        }
    }
} // namespace

zvgpMesh::Location::Location()
{
    m_direction.setZero();
    m_normal.setZero();
    m_weights.setZero();
    m_closestPoint.setZero();
    m_distanceSquared = zvSimdReal(ZV_REAL_MAX);
    m_sign = zvSimdReal(-1.0f);
}

void zvgpMesh::assignVertexNormals()
{
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        v->m_normal.setZero();
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        const zvVector4f& p0 = t->vertices[0]->m_position;
        const zvVector4f& p1 = t->vertices[1]->m_position;
        const zvVector4f& p2 = t->vertices[2]->m_position;
        zvVector4f d;
        d.setSub(p0, p1);
        const zvReal l2 = lengthFromSquared(d.lengthSquared<3>().getReal());
        d.setSub(p1, p2);
        const zvReal l0 = lengthFromSquared(d.lengthSquared<3>().getReal());
        d.setSub(p2, p0);
        const zvReal l1 = lengthFromSquared(d.lengthSquared<3>().getReal());
        const zvReal cosines[3] = {(l1 * l1 + l2 * l2 - l0 * l0) * reciprocal(2.0f * l1 * l2),
                                   (l0 * l0 + l2 * l2 - l1 * l1) * reciprocal(2.0f * l0 * l2),
                                   (l0 * l0 + l1 * l1 - l2 * l2) * reciprocal(2.0f * l0 * l1)};
        for (int i = 0; i < 3; i++)
        {
            const zvReal c = cosines[i];
            if (c > -1.0f && c < 1.0f)
            {
                t->vertices[i]->m_normal.setAddMul(t->vertices[i]->m_normal, t->m_plane, zvMath::acos(zvSimdReal(c)));
            }
        }
    }
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        const zvReal l2 = v->m_normal.lengthSquared<3>().getReal();
        if (l2 > 0.0f)
        {
            v->m_normal.setMul(v->m_normal, zvSimdReal(reciprocalSqrt(l2)));
        }
        else
        {
            v->m_normal.setZero();
        }
        v->m_normal.setComponent<3>(0.0f);
    }
    m_normalsAssigned = 1;
}

void zvgpMesh::computeLocation(const zvVector4f& point, Location& location, bool useTree) const
{
    if (!m_normalsAssigned)
    {
        ZV_ERROR(0x672B48D7, "assignVertexNormals not called");
    }
    Nearest nearest;
    if (useTree)
    {
        const TrianglesTree& tree = *m_trianglesTree;
        if (!tree.isEmpty())
        {
            // Nearer child first, and every box farther than the best so far is pruned;
            // each box is measured once, when its parent is opened.
            PendingNode stack[128];
            int size = 0;
            zvArray<PendingNode, zvContainerTempAllocator> overflow;
            auto push = [&](zvUint32 node, zvReal d2)
            {
                if (size < 128)
                {
                    stack[size++] = {node, d2};
                }
                else
                {
                    overflow.pushBack({node, d2});
                }
            };
            push(tree.getRoot(), boxDistanceSquared(tree.getNode(tree.getRoot()).getAabb(), point));
            while (size > 0 || !overflow.isEmpty())
            {
                PendingNode pending;
                if (!overflow.isEmpty())
                {
                    pending = overflow.back();
                    overflow.popBack();
                }
                else
                {
                    pending = stack[--size];
                }
                if (!(pending.m_distanceSquared <= nearest.m_distanceSquared))
                {
                    continue;
                }
                const TrianglesTree::Node& node = tree.getNode(pending.m_node);
                if (node.isLeaf())
                {
                    // The next pending leaf's corners, while this one is measured.
                    if (size > 0 && overflow.isEmpty() && tree.getNode(stack[size - 1].m_node).isLeaf())
                    {
                        const Triangle* next = m_treeTriangles[int(tree.getNode(stack[size - 1].m_node).getLeafData())];
                        for (const Vertex* v : next->vertices)
                        {
                            zvMemUtil::prefetch(&v->m_position, int(sizeof(v->m_position)));
                        }
                    }
                    nearest.test(point, m_treeTriangles[int(node.getLeafData())]);
                    continue;
                }
                const zvUint32 c0 = node.getChild(0), c1 = node.getChild(1);
                const TrianglesTree::Node& n0 = tree.getNode(c0);
                const TrianglesTree::Node& n1 = tree.getNode(c1);
                const zvReal d0 = boxDistanceSquared(n0.getAabb(), point);
                const zvReal d1 = boxDistanceSquared(n1.getAabb(), point);
                // A leaf child is usually tested next: ask for its triangle's corner list now.
                for (const TrianglesTree::Node* c : {&n0, &n1})
                {
                    if (c->isLeaf())
                    {
                        zvMemUtil::prefetch(m_treeTriangles[int(c->getLeafData())]->vertices,
                                            int(sizeof(Triangle::vertices)));
                    }
                }
                if (d1 < d0)
                {
                    push(c0, d0);
                    push(c1, d1);
                }
                else
                {
                    push(c1, d1);
                    push(c0, d0);
                }
            }
        }
    }
    else
    {
        for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
        {
            nearest.test(point, t);
        }
    }

    if (nearest.m_distanceSquared < 1.1920929e-7f)
    {
        nearest.m_distanceSquared = 0.0f;
    }
    const Triangle* t = nearest.m_triangle;
    if (!t)
    {
        location.m_direction.setZero();
        location.m_normal.setZero();
        location.m_weights.setZero();
        location.m_distanceSquared = zvSimdReal(ZV_REAL_MAX);
        location.m_sign = zvSimdReal(1.0f);
        location.m_region.m_type = Location::Region::NONE;
        location.m_region.m_feature = nullEdge();
        return;
    }
    location.m_distanceSquared = zvSimdReal(nearest.m_distanceSquared);
    location.m_direction = nearest.m_direction;
    const zvReal dl2 = location.m_direction.lengthSquared<3>().getReal();
    if (dl2 > 0.0f)
    {
        const zvReal w = location.m_direction.getComponent<3>();
        location.m_direction.setMul(location.m_direction, zvSimdReal(reciprocalSqrt(dl2)));
        location.m_direction.setComponent<3>(w);
    }
    location.m_weights = nearest.m_weights;
    location.m_closestPoint.setMul(t->vertices[0]->m_position, zvSimdReal(nearest.m_weights.getComponent<0>()));
    location.m_closestPoint.setAddMul(location.m_closestPoint, t->vertices[1]->m_position,
                                      zvSimdReal(nearest.m_weights.getComponent<1>()));
    location.m_closestPoint.setAddMul(location.m_closestPoint, t->vertices[2]->m_position,
                                      zvSimdReal(nearest.m_weights.getComponent<2>()));
    location.m_normal = t->m_plane;
    location.m_sign = zvSimdReal(1.0f);
    location.m_region.m_type = Location::Region::TRIANGLE;
    location.m_region.m_feature = Edge(const_cast<Triangle*>(t), 0);

    const int mask = (nearest.m_weights.getComponent<0>() != 0.0f ? 1 : 0) |
                     (nearest.m_weights.getComponent<1>() != 0.0f ? 2 : 0) |
                     (nearest.m_weights.getComponent<2>() != 0.0f ? 4 : 0);
    Triangle* mt = const_cast<Triangle*>(t);
    switch (mask)
    {
    case 1:
    case 2:
    case 4:
    {
        const int i = mask == 1 ? 0 : (mask == 2 ? 1 : 2);
        location.m_region.m_type = Location::Region::VERTEX;
        location.m_region.m_feature = Edge(mt, i);
        location.m_normal = t->vertices[i]->m_normal;
        break;
    }
    case 3:
    case 5:
    case 6:
    {
        const int i = mask == 3 ? 0 : (mask == 5 ? 2 : 1);
        const Edge e(mt, i);
        location.m_region.m_type = Location::Region::EDGE;
        location.m_region.m_feature = e;
        if (!e.isNaked())
        {
            location.m_normal.add(e.link().m_triangle->m_plane);
        }
        break;
    }
    case 7:
        if (nearest.m_distanceSquared == 0.0f)
        {
            location.m_sign = zvSimdReal(-1.0f);
        }
        break;
    default:
        ZV_ASSERT(0x049FBB29, false, "internal error");
        break;
    }
    if (!(location.m_normal.dot<3>(location.m_direction).getReal() > 0.0f))
    {
        location.m_sign = zvSimdReal(-1.0f);
    }
}

zvSimdReal zvgpMesh::locate(const zvVector4f& point, zvVector4f& directionOut, zvVector4fComparison& insideOut) const
{
    Location location;
    computeLocation(point, location, true);
    directionOut = location.m_direction;
    insideOut.set(location.m_sign.getReal() < 0.0f ? 0xF : 0);
    return location.m_distanceSquared;
}

zvSimdReal zvgpMesh::projectToOffset(zvSimdReal& distanceOut, zvReal target, zvVector4f& point, int iterations) const
{
    distanceOut = zvSimdReal(0.0f);
    checkPoint(point, "Invalid input");
    zvVector4f sum;
    sum.setZero();
    int count = 0;
    for (int i = 0; i < iterations; i++)
    {
        zvVector4f u;
        // Stepping along the outward direction brings inner points towards the target too.
        const zvReal s = locateSigned(*this, point, u);
        distanceOut = zvSimdReal(s);
        point.setAddMul(point, u, zvSimdReal((target - s) * 0.5f));
        checkPoint(point, "Invalid output");
        sum.add(point);
        count++;
    }
    if (count > 0)
    {
        // Without iterations the point stays where it is.
        point.setMul(sum, zvSimdReal(1.0f / zvReal(count)));
    }
    zvVector4f u;
    distanceOut = zvSimdReal(locateSigned(*this, point, u));
    return distanceOut;
}

zvSimdReal zvgpMesh::projectAlongDirection(zvSimdReal& distanceOut, zvReal target, const zvVector4f& axis,
                                           zvVector4f& point, int iterations) const
{
    distanceOut = zvSimdReal(0.0f);
    for (int i = 0; i < iterations; i++)
    {
        checkPoint(point, "Invalid input");
        zvVector4f u;
        // The distance is used unclamped: held within half the target, every step
        // would move the point at least that far outwards and the iteration never settles.
        const zvReal s = locateSigned(*this, point, u);
        distanceOut = zvSimdReal(s);
        zvVector4f step;
        step.setMul(u, zvSimdReal(target - s));
        point.setAddMul(point, axis, step.dot<3>(axis));
    }
    return distanceOut;
}

bool zvgpMesh::regionsAreConnected(const Location::Region* const* regions, int count)
{
    zvArray<const Triangle*, zvContainerTempAllocator> touched;
    for (int r = 0; r < count; r++)
    {
        const Location::Region& region = *regions[r];
        const Edge& f = region.m_feature;
        switch (region.m_type)
        {
        case Location::Region::TRIANGLE:
            touched.pushBack(f.m_triangle);
            break;
        case Location::Region::EDGE:
            touched.pushBack(f.m_triangle);
            if (!f.isNaked())
            {
                touched.pushBack(f.link().m_triangle);
            }
            break;
        case Location::Region::VERTEX:
        {
            touched.pushBack(f.m_triangle);
            // Around the vertex through the edge ending at it, one way only.
            Edge e = f.prev();
            // A damaged fan that never closes must not hold the walk.
            for (int steps = 0; !e.isNaked() && steps < (1 << 20); steps++)
            {
                const Edge twin = e.link();
                if (twin.m_triangle == f.m_triangle)
                {
                    break;
                }
                touched.pushBack(twin.m_triangle);
                e = twin.prev();
            }
            break;
        }
        default:
            break;
        }
    }
    for (int r = 0; r < count; r++)
    {
        const Triangle* own = regions[r]->m_feature.m_triangle;
        bool found = false;
        for (const Triangle* t : touched)
        {
            found = found || (own && t == own);
        }
        if (!found)
        {
            return false;
        }
    }
    return true;
}
