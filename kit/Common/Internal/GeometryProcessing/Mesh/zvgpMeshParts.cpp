#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>

#include <algorithm>
#include <cmath>

namespace
{
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;

    zvReal crossLength(const Triangle* t)
    {
        zvVector4f ab, ac, n;
        ab.setSub(t->vertices[1]->m_position, t->vertices[0]->m_position);
        ac.setSub(t->vertices[2]->m_position, t->vertices[0]->m_position);
        n.setCross(ab, ac);
        return zvgpMeshInternals::lengthFromSquared(n.lengthSquared<3>().getReal());
    }

    /// The sort key: a NaN length sorts last instead of breaking the order.
    zvReal areaKey(const Triangle* t)
    {
        const zvReal l = crossLength(t);
        return l == l ? l : -1.0f;
    }

    /// Depth-first flood over bound edges from seed: join(edge, neighbour) admits the
    /// neighbour across the edge, whose two other edges are then followed.
    template <typename JOIN> void flood(zvArray<Edge>& stack, Triangle* seed, JOIN&& join)
    {
        for (int i = 0; i < 3; i++)
        {
            stack.pushBack(Edge(seed, i));
        }
        while (!stack.isEmpty())
        {
            const Edge e = stack.back();
            stack.popBack();
            if (e.isNaked())
            {
                continue;
            }
            const Edge twin = e.link();
            if (join(e, twin.m_triangle))
            {
                stack.pushBack(twin.next());
                stack.pushBack(twin.prev());
            }
        }
    }

    const zvgpMesh::FloodFillDetachedPartsPolicy s_detachedPartsPolicy;
    const zvgpMesh::FloodFillDetachedOrMaterialBoundariesPartsPolicy s_materialPartsPolicy;
} // namespace

template <typename PREDICATE> void zvgpMesh::removeTrianglesWhere(const PREDICATE& predicate)
{
    for (Triangle* t = m_triangles.getFirst(); t;)
    {
        Triangle* next = t->next;
        if (predicate(t))
        {
            removeTriangle(t);
        }
        t = next;
    }
    m_normalsAssigned = 0;
}

bool zvgpMesh::SortByArea::operator()(const Triangle* a, const Triangle* b) const
{
    return areaKey(a) > areaKey(b);
}

void zvgpMesh::collectTrianglesByArea(zvArray<Triangle*>& trianglesOut, bool resetPlaneIndices)
{
    trianglesOut.clear();
    if (!m_triangles.getFirst())
    {
        return;
    }
    trianglesOut.reserve(m_triangles.getSize());
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (resetPlaneIndices)
        {
            t->m_planeIndex = -1;
        }
        trianglesOut.pushBack(t);
    }
    std::sort(trianglesOut.begin(), trianglesOut.end(), SortByArea());
}

int zvgpMesh::buildPlanes(zvReal cosineTolerance, zvReal distanceTolerance, bool sameMaterial)
{
    m_planes.clear();
    m_planeRoots.clear();
    if (!m_triangles.getFirst())
    {
        return 0;
    }
    zvArray<Triangle*> order;
    collectTrianglesByArea(order, true);
    zvArray<Edge> stack;
    for (Triangle* root : order)
    {
        if (root->m_planeIndex >= 0 || !isValidPlane(root->m_plane))
        {
            continue;
        }
        const int k = m_planes.getSize();
        root->m_planeIndex = k;
        m_planes.pushBack(root->m_plane);
        m_planeRoots.pushBack(root);
        flood(stack, root,
              [&](const Edge&, Triangle* u)
              {
                  if (u->m_planeIndex != -1 || (sameMaterial && u->m_material != root->m_material))
                  {
                      return false;
                  }
                  // Against the root, so the plane cannot drift along a gently curved surface.
                  if (!(root->m_plane.dot<3>(u->m_plane).getReal() >= cosineTolerance) ||
                      !(std::fabs(root->m_plane.getComponent<3>() - u->m_plane.getComponent<3>()) <= distanceTolerance))
                  {
                      return false;
                  }
                  u->m_planeIndex = k;
                  return true;
              });
    }
    stack.clearAndDeallocate();
    order.clearAndDeallocate();
    return m_planes.getSize();
}

void zvgpMesh::sortTrianglesByArea(zvReal scale)
{
    const int n = m_triangles.getSize();
    if (n < 2)
    {
        return;
    }
    zvArray<Triangle*> list;
    zvArray<zvReal> value;
    list.reserve(n);
    value.reserve(n);
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        list.pushBack(t);
        value.pushBack(scale * crossLength(t));
    }
    // Passes until nothing moves: a triangle goes in front of its predecessor when strictly larger.
    for (bool moved = true; moved;)
    {
        moved = false;
        for (int i = 1; i < n; i++)
        {
            if (value[i] > value[i - 1])
            {
                std::swap(value[i], value[i - 1]);
                std::swap(list[i], list[i - 1]);
                moved = true;
            }
        }
    }
    for (int i = 0; i < n; i++)
    {
        list[i]->prev = i > 0 ? list[i - 1] : ZV_NULL;
        list[i]->next = i + 1 < n ? list[i + 1] : ZV_NULL;
    }
    m_triangles.m_used = list[0];
    list.clearAndDeallocate();
    value.clearAndDeallocate();
}

int zvgpMesh::pairTriangles(zvReal cosineThreshold)
{
    setPartIds(-1);
    int next = 0;
    for (EdgeIterator it(*this); it.isValid(); it.next())
    {
        const Edge e = *it;
        if (e.isNaked())
        {
            continue;
        }
        const Edge twin = e.link();
        Triangle* t = e.m_triangle;
        Triangle* u = twin.m_triangle;
        if (t->m_partId != -1 || u->m_partId != -1)
        {
            continue;
        }
        if (!(t->m_plane.dot<3>(u->m_plane).getReal() >= cosineThreshold))
        {
            continue;
        }
        const zvVector4f& s = e.start()->m_position;
        const zvVector4f& en = e.end()->m_position;
        const zvVector4f& p = e.apex()->m_position;
        const zvVector4f& q = twin.apex()->m_position;
        zvVector4f a, b, c;
        a.setSub(q, p);
        b.setSub(en, p);
        c.setCross(a, b);
        const bool first = c.dot<3>(t->m_plane).getReal() > 0.0f;
        a.setSub(p, q);
        b.setSub(s, q);
        c.setCross(a, b);
        const bool second = c.dot<3>(t->m_plane).getReal() > 0.0f;
        if (first && second)
        {
            t->m_partId = next;
            u->m_partId = next;
            next++;
        }
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_partId == -1)
        {
            t->m_partId = next++;
        }
    }
    return next;
}

template <typename POLICY> int zvgpMesh::floodFill(const POLICY&)
{
    setPartIds(-1);
    zvArray<Edge> stack;
    int n = 0;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_partId != -1)
        {
            continue;
        }
        t->m_partId = n++;
        flood(stack, t,
              [&](const Edge& e, Triangle* v)
              {
                  if (v->m_partId != -1 || !POLICY::canCross(*e.m_triangle, *v))
                  {
                      return false;
                  }
                  v->m_partId = n - 1;
                  return true;
              });
    }
    stack.clearAndDeallocate();
    return n;
}

template int zvgpMesh::floodFill(const FloodFillDetachedPartsPolicy&);
template int zvgpMesh::floodFill(const FloodFillDetachedOrMaterialBoundariesPartsPolicy&);

int zvgpMesh::floodFillDetachedParts()
{
    return floodFill(s_detachedPartsPolicy);
}

int zvgpMesh::floodFillDetachedOrMaterialBoundariesParts()
{
    return floodFill(s_materialPartsPolicy);
}

void zvgpMesh::removePart(int part)
{
    removeTrianglesWhere([part](const Triangle* t) { return t->m_partId == part; });
}

void zvgpMesh::removePlane(int planeIndex)
{
    removeTrianglesWhere([planeIndex](const Triangle* t) { return t->m_planeIndex == planeIndex; });
}
