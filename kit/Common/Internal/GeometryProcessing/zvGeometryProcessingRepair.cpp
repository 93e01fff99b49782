/*
 * Repairs and measures whole triangle geometries in place: unsharing, subdividing, smoothing and
 * welding vertices, closing T-junctions, and computing edge angles or closedness. Each operation
 * first passes the geometry through checkGeometry, because vertex indices are then used without
 * further tests. Those that need to know which triangles meet at an edge build a temporary indexed
 * mesh, whose vertex indices and triangle ids are used directly as indices into the geometry's
 * arrays. Such a mesh describes the geometry as it was when built, so T-junction repair, which
 * changes triangles, builds a new one on each pass. Where a refused allocation is detected, the
 * work stops with a warning and the geometry keeps what was finished.
 */
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/Weld/zvGeometryWeld.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessingHashTable.h>

namespace
{
    typedef zvgpIndexedMesh::Edge MeshEdge;
    typedef zvgpIndexedMesh::EdgeIterator MasterEdges;
    typedef zvcdDynamicTree::DefaultTree48Storage VertexTree;

    /// Indices outside the vertex array would be read past its end: such a geometry is left alone.
    bool checkGeometry(const zvGeometry& geometry)
    {
        if (geometry.isValid())
        {
            return true;
        }
        ZV_WARN(0x5A3E91C5, "Invalid geometry (NaN position or index out of range) left unchanged");
        return false;
    }

    /// The T-junction repair's stop when the heap refuses it: what it has cut stays whole.
    void warnJunctionsLeft()
    {
        ZV_WARN(0x5A17E0E8, "Out of memory fixing the geometry's T-junctions: those left are not fixed.");
    }

    /// n zeroed flags, or false when the heap refused their room.
    bool setZeroed(zvArray<zvUint8>& flags, int n)
    {
        // A refused allocation shows only in the size, so it is compared before the flags are
        // written.
        flags.setSize(n);
        if (flags.getSize() != n)
        {
            return false;
        }
        for (zvUint8& f : flags)
        {
            f = 0;
        }
        return true;
    }

    // The midpoint of a and b, computed as a + (b - a) / 2.
    zvVector4f lerpHalf(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f m;
        m.setSub(b, a);
        m.mul(zvSimdReal(0.5f));
        m.add(a);
        return m;
    }

    /// Leaf data of every leaf whose box overlaps box, depth first, first child first, until visit
    /// returns false. refusedOut is set when the heap refused the walk's stack a step, whose leaves were
    /// then not seen.
    template <typename VISIT>
    void queryTree(const VertexTree& tree, const zvAabb& box, zvArray<zvUint32>& stack, bool& refusedOut, VISIT&& visit)
    {
        // The caller owns the stack so that its storage is reused from one query to the next.
        stack.setSize(0);
        // Node index 0 stands for no node, so a root of 0 is an empty tree.
        if (tree.getRoot() == 0)
        {
            return;
        }
        // Each push's room is taken first: a refused push would drop a subtree unsaid.
        if (stack.reserve(1).isFailure())
        {
            refusedOut = true;
            return;
        }
        stack.pushBack(tree.getRoot());
        while (!stack.isEmpty())
        {
            const zvUint32 i = stack.back();
            stack.popBack();
            const VertexTree::Node& n = tree.getNode(i);
            if (!n.getAabb().overlaps(box))
            {
                // A node's box encloses its children, so a miss rules out the whole subtree.
                continue;
            }
            if (n.isLeaf())
            {
                if (!visit(zvUint32(n.getLeafData())))
                {
                    return;
                }
                continue;
            }
            // An inner node is popped and pushes two children, so room for two more is enough.
            if (stack.reserve(stack.getSize() + 2).isFailure())
            {
                refusedOut = true;
                return;
            }
            // The stack is last in, first out: child 1 goes in first so that child 0 is visited
            // first.
            stack.pushBack(zvUint32(n.getChild(1)));
            stack.pushBack(zvUint32(n.getChild(0)));
        }
    }
} // namespace

// Copies the corners out triangle by triangle and renumbers them in that order, so triangle i ends
// up with vertices 3i, 3i + 1 and 3i + 2. Materials are untouched, and vertices no triangle uses
// disappear.
void zvGeometryProcessing::unshareVertices(zvGeometry& geometry)
{
    if (!checkGeometry(geometry))
    {
        return;
    }
    zvArray<zvVector4f> vertices;
    vertices.reserve(3 * geometry.m_triangles.getSize());
    for (int i = 0; i < geometry.m_triangles.getSize(); i++)
    {
        zvGeometry::Triangle& t = geometry.m_triangles[i];
        // The old vertices must stay in place until the loop ends, since later triangles still
        // refer to them; hence the separate array.
        vertices.pushBack(geometry.m_vertices[t.m_a]);
        vertices.pushBack(geometry.m_vertices[t.m_b]);
        vertices.pushBack(geometry.m_vertices[t.m_c]);
        t.m_a = 3 * i;
        t.m_b = 3 * i + 1;
        t.m_c = 3 * i + 2;
    }
    geometry.m_vertices.clearAndDeallocate();
    geometry.m_vertices.append(vertices.begin(), vertices.getSize());
    vertices.clearAndDeallocate();
}

void zvGeometryProcessing::subdivideTriangles(zvGeometry& geometry)
{
    const int n = geometry.m_triangles.getSize();
    if (n == 0 || !checkGeometry(geometry))
    {
        return;
    }
    // One bucket per triangle. The table cannot work with zero buckets, which the early return for
    // n == 0 rules out.
    HashTable<EdgeKey> midpoints(n);
    // Returns the index of the vertex halfway along edge i-j, creating it on first use. EdgeKey
    // sorts its two indices, so the edge (2, 0) of one triangle and (0, 2) of its neighbour find
    // the same vertex and no crack opens between them.
    const auto midpoint = [&](int i, int j)
    {
        const EdgeKey key(i, j);
        if (const EdgeKey* found = midpoints.find(key))
        {
            return found->m_value;
        }
        const zvVector4f m = lerpHalf(geometry.m_vertices[key.m_a], geometry.m_vertices[key.m_b]);
        geometry.m_vertices.pushBack(m);
        EdgeKey item = key;
        // Equality and hash ignore m_value, so the payload can be set on the stored item while
        // lookups use a key without it.
        item.m_value = geometry.m_vertices.getSize() - 1;
        midpoints.insert(item);
        return item.m_value;
    };
    // The original n slots stay in front and the corner triangles follow from n on: with n = 2,
    // triangle 1 keeps slot 1 for its centre and puts its corners in 5, 6 and 7.
    geometry.m_triangles.setSize(4 * n);
    for (int i = 0; i < n; i++)
    {
        // Taken by value, because slot i is overwritten before the corners are read for the last
        // time.
        const zvGeometry::Triangle t = geometry.m_triangles[i];
        const int mca = midpoint(t.m_c, t.m_a);
        const int mab = midpoint(t.m_a, t.m_b);
        const int mbc = midpoint(t.m_b, t.m_c);
        geometry.m_triangles[i].set(mab, mbc, mca, t.m_material);
        // Each corner triangle starts at its old vertex and runs in the winding of the original,
        // so the normals keep their side.
        geometry.m_triangles[n + 3 * i].set(t.m_a, mab, mca, t.m_material);
        geometry.m_triangles[n + 3 * i + 1].set(t.m_b, mbc, mab, t.m_material);
        geometry.m_triangles[n + 3 * i + 2].set(t.m_c, mca, mbc, t.m_material);
    }
    midpoints.clear();
}

// Overwrites the w of each vertex, even when the mesh cannot be built; w and maxOut are then 0.
// Vertices that touch no shared edge also keep 0.
void zvGeometryProcessing::computeMaxEdgeAngles(zvGeometry& geometry, zvSimdReal& maxOut)
{
    maxOut = zvSimdReal(0.0f);
    if (!checkGeometry(geometry))
    {
        return;
    }
    for (zvVector4f& v : geometry.m_vertices)
    {
        v.setComponent<3>(0.0f);
    }
    zvArray<zvVector4f> normals;
    normals.reserve(geometry.m_triangles.getSize());
    for (const zvGeometry::Triangle& t : geometry.m_triangles)
    {
        zvVector4f n = zvgpMeshInternals::crossOf(geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b],
                                                  geometry.m_vertices[t.m_c]);
        n.setComponent<3>(0.0f);
        if (!zvgpMeshInternals::normalize3(n))
        {
            // A triangle without a usable normal still needs an entry, because the array is
            // indexed by triangle id. Its zero normal gives a dot product of 0 and thus the angle
            // 1.5707964 with its neighbours.
            n.setZero();
        }
        normals.pushBack(n);
    }
    zvgpIndexedMesh mesh;
    if (mesh.appendFromGeometry(geometry).isFailure())
    {
        ZV_WARN(0x5A17E0D5, "Out of memory building the geometry's mesh: no edge angles are computed.");
        return;
    }
    zvReal largest = 0.0f;
    for (MasterEdges it(mesh); it.isValid(); it.next())
    {
        const MeshEdge& e = *it;
        // A naked edge has no second triangle to form an angle with.
        if (e.isNaked())
        {
            continue;
        }
        const zvReal c = normals[e.m_triangle->m_id].dot<3>(normals[e.link().m_triangle->m_id]).getReal();
        // Rounding can push the dot product of two unit vectors slightly past 1 or -1, outside the
        // domain of the arc sine.
        const zvReal clamped = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
        // Near zero the arc sine equals its argument to within float precision, so the call is
        // skipped.
        const zvReal arcSine = std::fabs(clamped) < 1e-4f ? clamped : zvMath::asin(zvSimdReal(clamped)).getReal();
        // This is the arc cosine, written as pi/2 - asin(c): c = 1 gives 0 for coplanar triangles,
        // c = 0 gives pi/2, and c = -1 gives pi for a triangle folded back onto its neighbour.
        const zvReal angle = 1.5707964f - arcSine;
        for (const int index : {e.start()->m_index, e.end()->m_index})
        {
            zvVector4f& v = geometry.m_vertices[index];
            const zvReal w = v.getComponent<3>() > angle ? v.getComponent<3>() : angle;
            v.setComponent<3>(w);
            largest = w > largest ? w : largest;
        }
    }
    maxOut = zvSimdReal(largest);
    normals.clearAndDeallocate();
}

// Each pass welds, rebuilds the mesh, puts the vertices of naked edges into a tree and looks along
// each naked edge for one lying on it. The triangle is cut at that existing vertex, so no vertex
// is added and the new edges can pair up with those across the gap after the next rebuild.
void zvGeometryProcessing::fixTJunctions(zvGeometry& geometry, float tolerance)
{
    if (geometry.m_vertices.isEmpty() || !checkGeometry(geometry))
    {
        return;
    }
    // The lower bound keeps the distance tests meaningful for a zero or negative tolerance.
    const zvReal t = tolerance > zvgpMeshInternals::EPSILON ? tolerance : zvgpMeshInternals::EPSILON;
    const zvReal t2 = t * t;
    zvArray<zvUint32> stack;
    zvArray<zvUint8> marked, split;
    for (int pass = 0;; pass++)
    {
        // Welding may renumber the vertices, so the mesh, the flags and the tree are all made
        // after it.
        if (zvGeometryWeld::weldVertices(geometry, tolerance).isFailure())
        {
            ZV_WARN(0x5A17E0E7, "Out of memory welding the geometry: the T-junctions left are not fixed.");
            return;
        }
        zvgpIndexedMesh mesh;
        if (mesh.appendFromGeometry(geometry).isFailure())
        {
            ZV_WARN(0x5A17E0D5, "Out of memory building the geometry's mesh: the T-junctions left are not fixed.");
            return;
        }
        const int numVertices = geometry.m_vertices.getSize();
        VertexTree built;
        built.reserveNodes(numVertices);
        if (!setZeroed(marked, numVertices))
        {
            warnJunctionsLeft();
            break;
        }
        zvVector4f half;
        half.setAll(t);
        bool refused = false;
        for (MasterEdges it(mesh); it.isValid() && !refused; it.next())
        {
            if (!it->isNaked())
            {
                continue;
            }
            for (const int index : {it->start()->m_index, it->end()->m_index})
            {
                // Neighbouring naked edges share a vertex; the flag puts it into the tree only
                // once.
                if (marked[index])
                {
                    continue;
                }
                marked[index] = 1;
                zvAabb box;
                // The boxes in the tree are grown by the tolerance, so the queries below can use
                // the plain box of an edge and still meet each vertex within that distance.
                box.m_min.setSub(geometry.m_vertices[index], half);
                box.m_max.setAdd(geometry.m_vertices[index], half);
                // A vertex missing from the tree would leave its junction unfixed unsaid.
                if (built.insert(box, zvUint32(index)) == 0)
                {
                    refused = true;
                    break;
                }
            }
        }
        if (refused)
        {
            warnJunctionsLeft();
            break;
        }
        VertexTree compact;
        // The compact copy only replaces the tree when both steps succeed; otherwise the queries
        // walk the one first built.
        const VertexTree* tree = &built;
        if (built.rebuildSAH(built.getRoot(), true, 32, 16) == ZV_SUCCESS && !built.isEmpty() &&
            built.copyCompactInto(compact) == ZV_SUCCESS)
        {
            tree = &compact;
        }
        if (!MasterEdges(mesh).isValid())
        {
            break;
        }
        if (!setZeroed(split, geometry.m_triangles.getSize()))
        {
            warnJunctionsLeft();
            break;
        }
        bool changed = false;
        for (MasterEdges it(mesh); it.isValid(); it.next())
        {
            const MeshEdge& e = *it;
            const int tri = e.m_triangle->m_id;
            // A triangle is cut at most once per pass: after the cut, the mesh's edges no longer
            // describe it. Its other junctions wait for the next pass. Triangles appended in this
            // pass have no mesh edges yet and so need no flag.
            if (!e.isNaked() || split[tri])
            {
                continue;
            }
            const int s = e.start()->m_index, f = e.end()->m_index, o = e.apex()->m_index;
            const zvVector4f vs = geometry.m_vertices[s];
            const zvVector4f vf = geometry.m_vertices[f];
            // A cut must lie more than t from both ends, which is impossible on an edge of length
            // 2t or less; squared, that is 4 t2.
            if (!(vs.distanceToSquared(vf).getReal() > 4.0f * t2))
            {
                continue;
            }
            zvAabb box;
            box.m_min.setMin(vs, vf);
            box.m_max.setMax(vs, vf);
            bool done = false;
            queryTree(*tree, box, stack, refused,
                      [&](zvUint32 leaf)
                      {
                          const int v = int(leaf);
                          if (v == s || v == f || v == o)
                          {
                              return true;
                          }
                          const zvVector4f p = geometry.m_vertices[v];
                          zvSimdReal d2;
                          const zvVector4f q = closestPointOnSegment(d2, ZV_NULL, p, vs, vf);
                          zvVector4f qp = q;
                          // The closest point carries its segment parameter in w, which must not
                          // enter the distances.
                          qp.setComponent<3>(0.0f);
                          // The vertex must be within t of the edge, and its foot on the edge more
                          // than t from either end. A foot nearer to an end would give a sliver.
                          if (!(qp.distanceToSquared(p).getReal() <= t2) ||
                              !(qp.distanceToSquared(vs).getReal() > t2) || !(qp.distanceToSquared(vf).getReal() > t2))
                          {
                              return true;
                          }
                          // The second half's room first: the triangle is cut only when both halves are kept.
                          if (geometry.m_triangles.reserve(geometry.m_triangles.getSize() + 1).isFailure())
                          {
                              refused = true;
                              return false;
                          }
                          zvGeometry::Triangle copy = geometry.m_triangles[tri];
                          // Cuts (s, f, o) at v into (f, o, v) and (o, s, v), which keep the
                          // winding and the material. With s = 0, f = 1, o = 2 and v = 5 they are
                          // (1, 2, 5) and (2, 0, 5).
                          copy.set(f, o, v, copy.m_material);
                          geometry.m_triangles[tri].set(o, s, v, geometry.m_triangles[tri].m_material);
                          geometry.m_triangles.pushBack(copy);
                          done = true;
                          // Returning false ends the query, so the first vertex that qualifies
                          // decides the cut.
                          return false;
                      });
            if (refused)
            {
                break;
            }
            if (done)
            {
                split[tri] = 1;
                changed = true;
            }
        }
        if (refused)
        {
            warnJunctionsLeft();
            break;
        }
        // The vertex count also bounds the number of passes, so the loop ends even if cuts keep
        // producing changes.
        if (!changed || pass + 1 >= geometry.m_vertices.getSize())
        {
            break;
        }
    }
    stack.clearAndDeallocate();
    marked.clearAndDeallocate();
    split.clearAndDeallocate();
}

// The mesh is built once for all passes, because smoothing moves positions and leaves the
// triangles alone.
void zvGeometryProcessing::smoothVertices(zvGeometry& geometry, int iterations, float factor)
{
    if (!checkGeometry(geometry))
    {
        return;
    }
    const int n = geometry.m_vertices.getSize();
    zvArray<zvVector4f> sums;
    zvArray<int> counts;
    sums.setSize(n);
    counts.setSize(n);
    if (sums.getSize() != n || counts.getSize() != n)
    {
        ZV_WARN(0x5A17E0EA, "Out of memory smoothing the geometry: the vertices are not smoothed.");
        return;
    }
    for (int i = 0; i < n; i++)
    {
        sums[i].setZero();
        counts[i] = 0;
    }
    zvgpIndexedMesh mesh;
    if (mesh.appendFromGeometry(geometry).isFailure())
    {
        ZV_WARN(0x5A17E0D5, "Out of memory building the geometry's mesh: the vertices are not smoothed.");
        return;
    }
    for (int pass = 0; pass < iterations; pass++)
    {
        for (MasterEdges it(mesh); it.isValid(); it.next())
        {
            const int s = it->start()->m_index, e = it->end()->m_index;
            // Sums for all vertices are gathered before any vertex moves, so the result of a pass
            // does not depend on the order of the edges.
            sums[s].add(geometry.m_vertices[e]);
            counts[s]++;
            sums[e].add(geometry.m_vertices[s]);
            counts[e]++;
        }
        for (int i = 0; i < n; i++)
        {
            // A vertex without edges has no mean to move to and stays where it is.
            if (counts[i] <= 0)
            {
                continue;
            }
            zvVector4f m = sums[i];
            m.mul(zvSimdReal(zvgpMeshInternals::reciprocal(zvReal(counts[i]))));
            m.sub(geometry.m_vertices[i]);
            // With neighbours at 2 and 4 the mean is 3; a vertex at 0 with factor 0.5 moves by
            // 1.5. Factor 0 leaves it in place and factor 1 puts it on the mean.
            geometry.m_vertices[i].addMul(m, zvSimdReal(factor));
            // Sum and count return to zero here, ready for the next pass.
            sums[i].setZero();
            counts[i] = 0;
        }
    }
    sums.clearAndDeallocate();
    counts.clearAndDeallocate();
}

// False also covers an invalid geometry and a mesh that could not be built, so it does not prove
// that there is a hole.
bool zvGeometryProcessing::isClosed(const zvGeometry& geometry)
{
    if (!checkGeometry(geometry))
    {
        return false;
    }
    zvgpIndexedMesh mesh;
    if (mesh.appendFromGeometry(geometry).isFailure())
    {
        ZV_WARN(0x5A17E0D5, "Out of memory building the geometry's mesh: it is not known to be closed.");
        return false;
    }
    return mesh.m_numNakedEdges == 0;
}

void zvGeometryProcessing::weldThroughMesh(zvGeometry& geometry)
{
    if (!checkGeometry(geometry))
    {
        return;
    }
    zvgpMesh* mesh = new zvgpMesh();
    zvTransformf identity;
    identity.setIdentity();
    mesh->appendGeometry(geometry, identity, -1, false, false);
    // The mesh must hold the triangles before the geometry is emptied, and the geometry must be
    // empty before the mesh appends to it, or the old triangles would remain beside the new.
    geometry.clear();
    mesh->appendToGeometry(geometry, false);
    // The mesh is reference counted; this gives up the reference that came with new.
    mesh->removeReference();
}
