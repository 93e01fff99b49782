/*
 * Repairs and reduces a mesh in place. fixTJunctions splits naked edges at vertices that lie on
 * them, using NakedCorners to find those vertices. simplifyPlanes and decimate both collapse
 * edges, the first where the planes around a vertex allow it, the second by lowest vertex weight.
 * smoothSurface moves vertices without changing the connectivity. Fans of edges around a vertex
 * are the common tool for deciding whether a change is allowed, and they are collected anew for
 * each decision because a collapse or split changes them.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>

#include <cfloat>

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;
    using namespace zvgpMeshInternals;
    using zvgpTopology::nextIndex;
    using zvgpTopology::prevIndex;

    /// Whether both ends of the edge already carry a triangle on the edge's two apexes: the
    /// collapse would leave two triangles on the same three vertices (a tetrahedron folds flat).
    bool collapseDoublesATriangle(const Edge& e)
    {
        const Vertex* p = e.apex();
        const Vertex* q = e.link().apex();
        const auto holdsApexes = [p, q](const Edge& start)
        {
            const zvgpMesh::FanEdgeCollector fan(start);
            for (const Edge& f : fan.m_edges)
            {
                // Each fan edge starts at the shared vertex, so its end and apex are the
                // triangle's other two corners. Both orders are compared because the winding is
                // not known beforehand.
                if ((f.end() == p && f.apex() == q) || (f.end() == q && f.apex() == p))
                {
                    return true;
                }
            }
            return false;
        };
        // One end with such a triangle does no harm. Only when both have one do the two triangles
        // become copies of each other after the ends merge.
        return holdsApexes(e) && holdsApexes(e.link());
    }
} // namespace

// T-junctions

namespace
{
    /// The corners of a triangle of the tree that a naked edge starts or ends at: the only
    /// corners a T-junction can be split at. Kept per vertex so that one vertex tree, built
    /// once (splits create no vertex), answers every edge's search.
    class NakedCorners
    {
    public:
        // Needs the mesh's triangle tree to be built already, because count passes over triangles
        // without a leaf.
        explicit NakedCorners(zvgpMesh& mesh)
        {
            for (Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
            {
                // All vertices get an entry, even with count 0, so that count can later look up a
                // corner's vertex and change its value in place.
                m_counts.insert(v, 0);
                zvAabb box;
                box.m_min = v->m_position;
                box.m_max = v->m_position;
                box.m_min.setComponent<3>(0.0f);
                box.m_max.setComponent<3>(0.0f);
                // The leaf data is the index the vertex is about to get. The vertex is stored only
                // if the insertion succeeded, which keeps leaf data and array positions in step.
                if (m_tree.insert(box, zvUint32(m_vertices.getSize())) != 0)
                {
                    m_vertices.pushBack(v);
                }
            }
            if (!m_tree.isEmpty())
            {
                m_tree.rebuildSAH(m_tree.getRoot(), true, 32, 16);
            }
            for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
            {
                count(t, 1);
            }
        }

        /// Adds (sign 1) or takes away (sign -1) the triangle's naked corners.
        void count(Triangle* t, int sign)
        {
            if (!t->m_leaf)
            {
                return;
            }
            for (int j = 0; j < 3; j++)
            {
                if (isNakedCorner(t, j))
                {
                    const zvPointerMap<Vertex*, int>::Iterator it = m_counts.findKey(t->vertices[j]);
                    m_counts.setValue(it, m_counts.getValue(it) + sign);
                }
            }
        }

        /// Whether either edge at corner j of t is naked.
        static bool isNakedCorner(Triangle* t, int j)
        {
            // Edge j starts at corner j, and the edge before it ends there.
            return Edge(t, j).isNaked() || Edge(t, prevIndex(j)).isNaked();
        }

        /// Whether some triangle other than t has a naked corner at v.
        bool isNakedCornerBesides(const Vertex* v, Triangle* t) const
        {
            // The total includes t's own corner if it is naked, so that share is worked out and
            // compared. With a total of 1 that comes from t itself, the answer is no.
            int own = 0;
            if (t->m_leaf)
            {
                for (int j = 0; j < 3; j++)
                {
                    own += t->vertices[j] == v && isNakedCorner(t, j) ? 1 : 0;
                }
            }
            return m_counts.getWithDefault(const_cast<Vertex*>(v), 0) > own;
        }

        /// Of the vertices in the box that the predicate accepts, the one whose projection on
        /// direction is nearest target (the first found on a tie). Subtrees that cannot come
        /// nearer than the best so far are skipped, so a row of junctions costs a descent, not a scan.
        template <typename ACCEPT>
        Vertex* findNearest(const zvAabb& box, const zvVector4f& direction, zvReal target, ACCEPT&& accept) const
        {
            Vertex* found = ZV_NULL;
            if (m_tree.isEmpty())
            {
                return found;
            }
            zvReal best = ZV_REAL_MAX;
            // Gives the distance from target to the range that the box covers when projected on
            // direction, and zero if target is inside the range. A negative direction component
            // swaps the ends for that axis, hence the min and max per component. For direction (1,
            // -1, 0) and a box from (0, 0, 0) to (2, 1, 0) the range is -1 to 2, so target 5 has
            // gap 3.
            const auto gap = [&](const zvAabb& b)
            {
                zvVector4f lo, hi, t;
                lo.setMul(b.m_min, direction);
                hi.setMul(b.m_max, direction);
                t.setMin(lo, hi);
                hi.setMax(lo, hi);
                const zvReal below = t.horizontalAdd<3>().getReal() - target;
                const zvReal above = target - hi.horizontalAdd<3>().getReal();
                return below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
            };
            zvArray<zvUint32, zvContainerTempAllocator> stack;
            stack.pushBack(m_tree.getRoot());
            while (!stack.isEmpty())
            {
                const zvgpMesh::TrianglesTree::Node& node = m_tree.getNode(stack.back());
                stack.popBack();
                // Before anything is found, only the box test prunes. Afterwards a subtree has to
                // promise strictly less than the best distance, since an equal one could not
                // replace it.
                if (!node.getAabb().overlaps(box) || (found && !(gap(node.getAabb()) < best)))
                {
                    continue;
                }
                if (node.isLeaf())
                {
                    Vertex* v = m_vertices[int(node.getLeafData())];
                    const zvReal offset = v->m_position.dot<3>(direction).getReal() - target;
                    const zvReal d = offset < 0.0f ? -offset : offset;
                    // The cheap distance comparison comes before accept, which may have to compute
                    // a segment distance.
                    if ((!found || d < best) && accept(v))
                    {
                        found = v;
                        best = d;
                    }
                    continue;
                }
                // The nearer child is taken first.
                const zvUint32 c0 = node.getChild(0), c1 = node.getChild(1);
                const bool firstIsNearer = gap(m_tree.getNode(c0).getAabb()) <= gap(m_tree.getNode(c1).getAabb());
                // The nearer child is pushed last because the stack returns the last entry first.
                // An early good hit lets the gap test skip more of the rest.
                stack.pushBack(firstIsNearer ? c1 : c0);
                stack.pushBack(firstIsNearer ? c0 : c1);
            }
            return found;
        }

    private:
        zvgpMesh::TrianglesTree m_tree;
        zvArray<Vertex*, zvContainerTempAllocator> m_vertices;
        zvPointerMap<Vertex*, int> m_counts;
    };
} // namespace

void zvgpMesh::fixTJunctions(zvReal tolerance, bool report)
{
    ZV_WARN(0xBDC2708E, "zvgpMesh::fixTJunctions as been deprecated, use zvGeometryProcessing::fixTJunctions instead.");
    const zvReal tol2 = tolerance * tolerance;
    // This gives the triangles the leaves that NakedCorners relies on, so it has to precede the
    // constructor.
    rebuildTrianglesTree(0.0f);
    NakedCorners corners(*this);
    int splits = 0;
    for (bool split = true; split;)
    {
        split = false;
        for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (!e.isNaked())
                {
                    continue;
                }
                const zvVector4f& a = e.start()->m_position;
                const zvVector4f& b = e.end()->m_position;
                zvAabb box;
                box.m_min.setMin(a, b);
                box.m_max.setMax(a, b);
                // The box is widened so that vertices slightly off the edge are still found, also
                // when the edge runs along an axis and its box is flat. The exact tolerance test
                // follows in the predicate.
                const zvVector4f grow(2.0f * tolerance, 2.0f * tolerance, 2.0f * tolerance, 0.0f);
                box.m_min.sub(grow);
                box.m_max.add(grow);
                box.m_min.setComponent<3>(0.0f);
                box.m_max.setComponent<3>(0.0f);
                // The junction nearest the edge's middle splits it: every pass then halves
                // each edge that still carries junctions, so a row of n takes log n passes.
                zvVector4f direction, middle;
                direction.setSub(b, a);
                middle.setAdd(a, b);
                // The variable middle holds a + b, hence the half. For a = (0, 0, 0) and b = (8,
                // 0, 0) the target is 0.5 * 64 = 32. A vertex at x = 3 projects to 24 and one at x
                // = 7 to 56, so the first is nearer and splits the edge.
                const zvReal target = 0.5f * middle.dot<3>(direction).getReal();
                Vertex* found = corners.findNearest(
                    box, direction, target,
                    [&](const Vertex* v)
                    {
                        zvVector4f da, db;
                        da.setSub(v->m_position, a);
                        db.setSub(v->m_position, b);
                        // Vertices within the tolerance of either end are refused, which also
                        // excludes the ends themselves.
                        if (!(da.lengthSquared<3>().getReal() > tol2) || !(db.lengthSquared<3>().getReal() > tol2))
                        {
                            return false;
                        }
                        zvSimdReal param;
                        const zvReal d2 =
                            zvGeometryProcessing::pointSegmentDistanceSquared(v->m_position, a, b, param).getReal();
                        const zvReal s = param.getReal();
                        // The vertex must project strictly between the ends, lie within the
                        // tolerance of the segment and belong to an open corner of another
                        // triangle. Without the last condition t could be split at a vertex that
                        // no other open edge meets.
                        return s > EPSILON && s < 1.0f - EPSILON && d2 <= tol2 && corners.isNakedCornerBesides(v, t);
                    });
                if (found)
                {
                    // The split leaves t inside its old leaf box, so only the new triangle
                    // (across t's previous edge) needs a leaf; one rebuild at the end rebalances.
                    corners.count(t, -1);
                    Edge out;
                    splitEdge(out, e, found, false);
                    if (out.isValid())
                    {
                        Triangle* piece = out.link().m_triangle;
                        // The new triangle needs its leaf before it is counted, because count
                        // ignores triangles without one.
                        insertTreeTriangle(piece, 0.0f);
                        corners.count(piece, 1);
                    }
                    corners.count(t, 1);
                    splits++;
                    // Another pass follows, since the pieces of a split edge can carry further
                    // junctions. The loop ends with the first pass that splits nothing.
                    split = true;
                }
            }
        }
    }
    if (splits > 0)
    {
        rebuildTrianglesTree(0.0f);
    }
    if (report && splits > 0)
    {
        ZV_REPORT(0xFFFFFFFF, "T-Junctions fixed: " << splits);
        bindNakedEdges();
        m_normalsAssigned = 0;
    }
}

// Plane simplification

void zvgpMesh::simplifyPlanes(bool report)
{
    const int before = m_triangles.getSize();
    // The explicit return type keeps the result a reference to the stored plane instead of a copy.
    const auto planeOf = [this](const Triangle* t) -> const zvVector4f&
    {
        // Without a plane index the triangle's own plane decides.
        return t->m_planeIndex >= 0 && t->m_planeIndex < m_planes.getSize() ? m_planes[t->m_planeIndex] : t->m_plane;
    };
    // A collapse can make another one possible nearby, so passes repeat until one changes nothing.
    for (bool collapsed = true; collapsed;)
    {
        collapsed = false;
        for (Triangle* t = m_triangles.getFirst(); t;)
        {
            Triangle* successor = t->next;
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (e.isNaked())
                {
                    continue;
                }
                const FanEdgeCollector fan(e);
                // A naked edge in the fan means that the start vertex lies on a border, and moving
                // it would change the outline.
                if (fan.hasNakedEdge())
                {
                    continue;
                }
                Triangle* twin = e.link().m_triangle;
                const int k = countFanPlanes(e);
                const bool samePlane = t->m_planeIndex == twin->m_planeIndex;
                // The start vertex may go in two cases: it lies within one plane, or it lies on
                // the crease between two planes and moves along that crease. On a finely divided
                // cube, a vertex inside a face counts 1 plane and one along a cube edge counts 2,
                // while a corner counts 3 and stays.
                if (!((samePlane && k == 1) || (!samePlane && k == 2)))
                {
                    continue;
                }
                const Vertex* target = e.end();
                bool keeps = true;
                // Checks the triangles that survive the collapse as they will be, with the start
                // vertex moved to the target. The two triangles at the edge are skipped because
                // they vanish.
                for (const Edge& f : fan.m_edges)
                {
                    if (f.m_triangle == t || f.m_triangle == twin)
                    {
                        continue;
                    }
                    const zvVector4f n = crossOf(target->m_position, f.end()->m_position, f.apex()->m_position);
                    // The new normal must still point to the same side as the triangle's plane.
                    // The margin also refuses triangles that would shrink to almost no area.
                    if (!(n.dot<3>(planeOf(f.m_triangle)).getReal() > EPSILON))
                    {
                        keeps = false;
                        break;
                    }
                }
                if (!keeps)
                {
                    continue;
                }
                // The collapse removes both t and its twin, so the saved successor has to move
                // past them. At the end of the list it becomes null, which ends the loop as well.
                while (successor == t || successor == twin)
                {
                    successor = successor->next;
                }
                collapseEdge(e, false);
                collapsed = true;
                // The triangle t is gone now, so its remaining edges must not be looked at.
                break;
            }
            t = successor;
        }
    }
    const int after = m_triangles.getSize();
    if (report && after != before)
    {
        ZV_REPORT(0xFFFFFFFF, "Planes simplify: " << before << " => " << after);
    }
}

// Weighted decimation and smoothing

void zvgpMesh::computeVertexWeights()
{
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            computeVertexWeight(Edge(t, i));
        }
    }
}

// Collapses at most one edge per iteration, chosen by a full scan. Component x of m_data must
// already hold the vertex weights, as the cost of an edge is the sum of the weights at its ends.
void zvgpMesh::decimate(int iterations, zvReal maxCost)
{
    if (iterations < 1)
    {
        return;
    }
    int lastPercent = -1;
    for (int i = 0; i < iterations; i++)
    {
        // The product is formed in 64 bits because i * 100 would overflow 32 bits from about 21.5
        // million iterations on.
        const int percent = int((zvInt64(i) * 100) / iterations);
        if (percent != lastPercent)
        {
            ZV_REPORT(0xFFFFFFFF, "Progress: " << percent << " %");
            lastPercent = percent;
        }
        Edge best;
        zvReal bestCost = FLT_MAX;
        for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                const Edge e(t, k);
                if (e.isNaked())
                {
                    continue;
                }
                const zvReal cost = e.start()->m_data.getComponent<0>() + e.end()->m_data.getComponent<0>();
                // Collapsing an edge whose ends share other than two neighbours would pinch the
                // surface into a non-manifold one, and one that doubles a triangle would flatten
                // it: such an edge gives way to the next cheapest.
                if (cost < bestCost && countCommonNeighbours(e) == 2 && !collapseDoublesATriangle(e))
                {
                    bestCost = cost;
                    best = e;
                }
            }
        }
        // No usable edge, or one that is not below maxCost, ends the work early. Later iterations
        // would find the same state.
        if (!best.isValid() || !(bestCost < maxCost))
        {
            break;
        }
        Vertex* v = best.start();
        Vertex* w = best.end();
        // The merged vertex inherits the sum, so costs build up where the mesh has already been
        // thinned. Weights 0.2 and 0.3 merge to 0.5, and an edge from there to a vertex of weight
        // 0.1 then costs 0.6.
        v->m_data.setComponent<0>(bestCost);
        w->m_data.setComponent<0>(bestCost);
        zvVector4f mid;
        mid.setAdd(v->m_position, w->m_position);
        mid.mul(zvSimdReal(0.5f));
        // The midpoint is written to the end vertex before the collapse, and setXYZ leaves its w
        // as it was.
        w->m_position.setXYZ(mid);
        collapseEdge(best, true);
    }
}

void zvgpMesh::smoothSurface(zvReal amount)
{
    if (!(amount > 0.0f))
    {
        return;
    }
    // Whole units of amount are full passes and the remainder is a weaker last one: 2.5 runs with
    // factors 1, 1 and 0.5.
    for (zvReal r = amount; r > 0.0f; r -= 1.0f)
    {
        const zvReal f = r < 1.0f ? r : 1.0f;
        for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                // The loop goes over triangle corners, so a vertex is visited once for each
                // triangle that holds it and can move several times in a pass. Moves take effect
                // at once and later corners see the new positions.
                const FanEdgeCollector fan(Edge(t, i));
                if (fan.hasNakedEdge())
                {
                    // Vertices on a border stay where they are, so open edges keep their shape.
                    continue;
                }
                zvVector4f sum;
                sum.setZero();
                zvReal weights = 0.0f;
                for (const Edge& e : fan.m_edges)
                {
                    const zvVector4f& a = e.start()->m_position;
                    const zvVector4f& b = e.end()->m_position;
                    const zvVector4f& c = e.apex()->m_position;
                    const zvVector4f n = crossOf(a, b, c);
                    // The length of the cross product is twice the triangle's area. The factor
                    // cancels when the sum is divided by the weights, so larger triangles pull in
                    // proportion to their area.
                    const zvReal w = lengthFromSquared(n.lengthSquared<3>().getReal());
                    zvVector4f centroid;
                    centroid.setAdd(a, b);
                    centroid.add(c);
                    centroid.mul(zvSimdReal(1.0f / 3.0f));
                    sum.addMul(centroid, zvSimdReal(w));
                    weights += w;
                }
                // A fan with hardly any area has no meaningful centre, and this test also prevents
                // a division by zero.
                if (weights > EPSILON)
                {
                    Vertex* v = t->vertices[i];
                    zvVector4f g;
                    g.setMul(sum, zvSimdReal(1.0f / weights));
                    zvVector4f d;
                    d.setSub(g, v->m_position);
                    zvVector4f moved = v->m_position;
                    // The factor blends between the old position and the weighted centre: 1 moves
                    // the vertex all the way and 0.5 half of it.
                    moved.addMul(d, zvSimdReal(f));
                    v->m_position.setXYZ(moved);
                }
            }
        }
    }
}
