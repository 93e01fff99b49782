/*
 * Groups a mesh's triangles into planes, pairs and connected parts, then sorts, removes or copies
 * out triangles. Grouping leaves its result on the triangles: buildPlanes writes m_planeIndex,
 * while pairTriangles and floodFill both write m_partId, so the later of those two replaces the
 * earlier. removePart, removePlane and extractParts read these numbers, so a grouping call has to
 * come first. buildPlanes and floodFill share one flood across edges and differ in the test that
 * admits a neighbour.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>

#include <algorithm>
#include <cmath>

namespace
{
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;

    // Twice the triangle's area, as the length of the cross product of two sides: legs of 3 and 4
    // at a right angle give 12. The factor of two does not affect ordering.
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
        // l == l is false for NaN alone. The substitute -1 lies below any real length, which gives
        // std::sort the consistent order it requires.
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
                // The shared edge is not pushed, since it leads back to the triangle just left.
                // prev goes on last and is therefore followed first.
                stack.pushBack(twin.next());
                stack.pushBack(twin.prev());
            }
        }
    }

    // These objects only select a floodFill instantiation: its parameter is unnamed, and the
    // policy's type supplies canCross.
    const zvgpMesh::FloodFillDetachedPartsPolicy s_detachedPartsPolicy;
    const zvgpMesh::FloodFillDetachedOrMaterialBoundariesPartsPolicy s_materialPartsPolicy;
} // namespace

template <typename PREDICATE> void zvgpMesh::removeTrianglesWhere(const PREDICATE& predicate)
{
    for (Triangle* t = m_triangles.getFirst(); t;)
    {
        // Read before the removal, because t's own link cannot be relied on once t has left the
        // list.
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

// Fills trianglesOut with the largest triangle first, dropping its former content even when the
// mesh is empty. std::sort is not stable, so triangles of equal area may come in any order.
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

// Grows planes greedily from the largest unassigned triangle. Entry k of m_planes and of
// m_planeRoots describe the same plane, and its triangles carry k in m_planeIndex. A triangle
// refused by one root keeps -1 and may join a later root or become one itself. Returns the number
// of planes.
int zvgpMesh::buildPlanes(zvReal cosineTolerance, zvReal distanceTolerance, bool sameMaterial)
{
    m_planes.clear();
    m_planeRoots.clear();
    if (!m_triangles.getFirst())
    {
        return 0;
    }
    zvArray<Triangle*> order;
    // Passing true resets every index to -1, which both the root test and the join test below
    // depend on.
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

// Reorders the mesh's own linked list, unlike collectTrianglesByArea, which fills a separate
// array. A positive scale puts large triangles first, a negative one small triangles first. Equal
// values keep their order, which also lets the passes end. The cost can grow with the square of
// the triangle count.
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
    // The list is relinked in both directions from the sorted array; the outer ends become null,
    // and the head must then be moved to list[0].
    for (int i = 0; i < n; i++)
    {
        list[i]->prev = i > 0 ? list[i - 1] : ZV_NULL;
        list[i]->next = i + 1 < n ? list[i + 1] : ZV_NULL;
    }
    m_triangles.m_used = list[0];
    list.clearAndDeallocate();
    value.clearAndDeallocate();
}

// Joins neighbouring triangles two by two into convex quads. The choice is greedy: the first
// acceptable edge in iteration order claims both triangles. Ids run from 0 without gaps, so five
// triangles forming two pairs get ids 0 and 1 for the pairs and 2 for the one left over, and 3 is
// returned.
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
        // The quad is convex when the edge's end points lie strictly on opposite sides of the
        // other diagonal, p to q. Take t's normal as +z, s (0,0), en (1,0) and p (0.5,1). With q
        // at (0.5,-1) both cross products have z = 1 and the pair is kept; with q at (3,-1) the
        // first gives -1.5 and it is refused. Three corners in line give 0 and are refused too.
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

// Numbers connected regions from 0 in list order of their first triangle and returns how many
// there are. Earlier part ids are overwritten.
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
                  // canCross compares the two triangles on either side of the edge, not the seed
                  // and v, so admission is decided step by step.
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

// The template body lives in this source file, so other translation units can link only against
// instantiations made here. A new policy used elsewhere needs its own line.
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

// The remaining ids are not renumbered, so a gap stays where the part was; extractParts turns such
// a gap into a null entry.
void zvgpMesh::removePart(int part)
{
    removeTrianglesWhere([part](const Triangle* t) { return t->m_partId == part; });
}

void zvgpMesh::removePlane(int planeIndex)
{
    removeTrianglesWhere([planeIndex](const Triangle* t) { return t->m_planeIndex == planeIndex; });
}

// Part extraction and hollows

namespace
{
    ZV_FORCE_INLINE zvUint64 pointerKey(const void* p)
    {
        return zvUint64(reinterpret_cast<std::uintptr_t>(p));
    }

    /// True when no point of the list, located on the mesh, lies outside it.
    template <typename POINTS> bool pointsNotOutside(const zvgpMesh& mesh, POINTS&& forEachPoint)
    {
        bool ok = true;
        forEachPoint(
            [&](const zvVector4f& p)
            {
                if (ok)
                {
                    zvgpMesh::Location location;
                    mesh.computeLocation(p, location, true);
                    ok = !(location.m_sign.getReal() > 0.0f);
                }
                return ok;
            });
        return ok;
    }

    /// a is a hollow of b: closed a lies within b, facing inwards, and their surfaces do not cross.
    bool isHollowOf(zvgpMesh& a, zvgpMesh& b, zvgpMesh::eHollows hollows)
    {
        const auto vertices = [](const zvgpMesh& m)
        {
            return [&m](auto&& visit)
            {
                for (const zvgpMesh::Vertex* v = m.m_vertices.getFirst(); v; v = v->next)
                {
                    if (!visit(v->m_position))
                    {
                        return;
                    }
                }
            };
        };
        // With a facing inwards, the space around the cavity counts as its inside, so b's vertices
        // pass against a as well. This pair of tests reads the same with a and b exchanged.
        if (!pointsNotOutside(b, vertices(a)) || !pointsNotOutside(a, vertices(b)))
        {
            return false;
        }
        // Where b is concave, a triangle can have its corners within b and its middle outside; the
        // centroids catch such cases.
        const bool centroidsInside =
            pointsNotOutside(b,
                             [&a](auto&& visit)
                             {
                                 for (const Triangle* t = a.m_triangles.getFirst(); t; t = t->next)
                                 {
                                     zvVector4f c;
                                     c.setAdd(t->vertices[0]->m_position, t->vertices[1]->m_position);
                                     c.add(t->vertices[2]->m_position);
                                     c.mul(zvSimdReal(1.0f / 3.0f));
                                     if (!visit(c))
                                     {
                                         return;
                                     }
                                 }
                             });
        if (!centroidsInside)
        {
            return false;
        }
        for (const Triangle* t = a.m_triangles.getFirst(); t; t = t->next)
        {
            if (t->m_leaf != 0 && b.intersectsTriangle(t->vertices[0]->m_position, t->vertices[1]->m_position,
                                                       t->vertices[2]->m_position))
            {
                return false;
            }
        }
        // Discarding loses a for good, so the roles matter here: a shell of hull volume 8 is not
        // accepted as the hollow of a cavity of volume 1.
        if (hollows == zvgpMesh::HOLLOWS_DISCARD)
        {
            a.buildConvexHull();
            b.buildConvexHull();
            if (a.getConvexHullVolume().getReal() > b.getConvexHullVolume().getReal())
            {
                return false;
            }
        }
        return true;
    }
} // namespace

// Appends one mesh per part id to partsOut, leaving existing entries in place. Ids 0 and 2 alone
// give three entries, the middle one null, and the result 3. Triangles with a negative id are left
// out; if no triangle has an id of 0 or more, nothing is appended and 0 is returned.
int zvgpMesh::extractParts(zvArray<zvgpMesh*>& partsOut, bool simplify, bool buildHull, bool sort,
                           eHollows hollows) const
{
    int largest = -1;
    for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        largest = t->m_partId > largest ? t->m_partId : largest;
    }
    if (largest < 0)
    {
        return 0;
    }
    const int base = partsOut.getSize();
    // One entry per id up to the largest: ids far beyond what the arrays can hold are refused.
    if (largest >= (1 << 28) - base)
    {
        ZV_WARN(0x4F2A61C3, "Too many parts to extract");
        return 0;
    }
    int n = largest + 1;
    zvArray<zvMap<zvUint64, zvUint64>*> vertexMaps;
    partsOut.setSize(base + n);
    vertexMaps.setSize(n);
    // A size that falls short means an array could not grow, so partsOut is put back to its former
    // length before giving up.
    if (partsOut.getSize() != base + n || vertexMaps.getSize() != n)
    {
        ZV_WARN(0x4F2A61C3, "Too many parts to extract");
        partsOut.setSize(base);
        vertexMaps.clearAndDeallocate();
        return 0;
    }
    zvgpMesh** parts = partsOut.begin() + base;
    for (int i = 0; i < n; i++)
    {
        parts[i] = ZV_NULL;
    }
    for (int i = 0; i < n; i++)
    {
        vertexMaps[i] = ZV_NULL;
    }
    zvMap<zvUint64, zvUint64> edgeMap;
    edgeMap.reserve(3 * m_triangles.getSize());
    for (const Triangle* s = m_triangles.getFirst(); s; s = s->next)
    {
        const int p = s->m_partId;
        if (p < 0)
        {
            continue;
        }
        // Meshes are created on the first triangle of their id, so unused ids stay null. Each part
        // has its own vertex map, because a vertex shared by two parts needs a copy in each.
        if (!parts[p])
        {
            parts[p] = new zvgpMesh();
            parts[p]->m_iconvexoverlap = m_iconvexoverlap;
            vertexMaps[p] = new zvMap<zvUint64, zvUint64>();
        }
        zvgpMesh& part = *parts[p];
        zvMap<zvUint64, zvUint64>& vertexMap = *vertexMaps[p];
        Triangle* t = part.copyTriangle(s);
        if (!t)
        {
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            const Vertex* sv = s->vertices[i];
            Vertex* v = reinterpret_cast<Vertex*>(std::uintptr_t(vertexMap.getWithDefault(pointerKey(sv), 0)));
            if (!v)
            {
                v = part.m_vertices.allocate();
                if (v)
                {
                    zvgpMeshInternals::copyVertexAttributes(*v, *sv);
                    vertexMap.insert(pointerKey(sv), pointerKey(v));
                }
            }
            t->vertices[i] = v;
        }
        for (int k = 0; k < 3; k++)
        {
            const Edge se(const_cast<Triangle*>(s), k);
            // An edge towards another part is left unbound and becomes an open border of the copy.
            if (se.isNaked() || se.link().m_triangle->m_partId != p)
            {
                continue;
            }
            // Whichever side of an edge comes first files its copy under its own triangle address
            // plus edge index. The second side finds it through its link word, which has the same
            // form. If edge 2 of A meets edge 0 of B, A is stored under A+2, and B's edge 0 looks
            // up A+2, binds the two copies and removes the entry.
            const zvUint64 twinKey = zvUint64(se.linkWord());
            const zvMap<zvUint64, zvUint64>::Iterator it = edgeMap.findKey(twinKey);
            if (edgeMap.isValid(it))
            {
                Edge(t, k).bind(Edge::fromLink(zvgpTopology::Link(edgeMap.getValue(it))));
                edgeMap.remove(it);
            }
            else
            {
                edgeMap.insert(pointerKey(s) + zvUint64(k), pointerKey(t) + zvUint64(k));
            }
        }
    }
    for (zvMap<zvUint64, zvUint64>* m : vertexMaps)
    {
        delete m;
    }
    vertexMaps.clearAndDeallocate();

    // Normals and trees are prepared for all parts before the first comparison, since isHollowOf
    // queries both meshes of a pair.
    if (hollows != HOLLOWS_IGNORE)
    {
        for (int i = 0; i < n; i++)
        {
            if (parts[i])
            {
                parts[i]->assignVertexNormals();
                parts[i]->rebuildTrianglesTree(0.0f);
            }
        }
        int found = 0;
        for (int a = 0; a < n;)
        {
            // Unused part ids leave null entries; they are never closed parts.
            zvgpMesh* pa = parts[a];
            bool removed = false;
            if (pa && pa->isClosed())
            {
                for (int b = 0; b < n; b++)
                {
                    zvgpMesh* pb = parts[b];
                    if (b == a || !pb || !pb->isClosed() || !isHollowOf(*pa, *pb, hollows))
                    {
                        continue;
                    }
                    found++;
                    if (hollows == HOLLOWS_MERGE)
                    {
                        // pb has gained triangles, so its normals and tree are renewed before it
                        // is compared with further parts.
                        pb->appendMesh(*pa);
                        pb->assignVertexNormals();
                        pb->rebuildTrianglesTree(0.0f);
                    }
                    pa->removeReference();
                    // The last entry fills the freed slot: with n = 4 and a = 1, entry 3 moves to
                    // 1 and n becomes 3. From here on an index no longer has to match the part id.
                    parts[a] = parts[n - 1];
                    n--;
                    partsOut.setSize(base + n);
                    // Fetched again after the resize, so that parts always points into the array's
                    // current storage.
                    parts = partsOut.begin() + base;
                    removed = true;
                    break;
                }
            }
            a = removed ? 1 : a + 1;
        }
        if (found > 0)
        {
            ZV_REPORT(0xFFFFFFFF, "Hollows found: " << found);
        }
    }

    // Ascending by triangle count, so the smallest part comes first. This too breaks the match
    // between index and part id.
    if (sort && n > 1)
    {
        // Null entries (unused part ids) go last.
        std::sort(parts, parts + n,
                  [](const zvgpMesh* x, const zvgpMesh* y)
                  {
                      if (!x || !y)
                      {
                          return x && !y;
                      }
                      return x->m_triangles.getSize() < y->m_triangles.getSize();
                  });
    }
    for (int i = 0; i < n; i++)
    {
        if (!parts[i])
        {
            continue;
        }
        // Simplification comes before the hull, so the hull is built from the final triangles.
        if (simplify)
        {
            parts[i]->simplifyFlatRegions(SimplifyConfig());
        }
        if (buildHull)
        {
            parts[i]->buildConvexHull();
        }
    }
    // Counts null entries as well, so callers must test each pointer among the last n entries of
    // partsOut.
    return n;
}
