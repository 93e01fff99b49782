/*
 * Edits a linked triangle mesh in place and measures what such an edit would do. Splits copy a
 * triangle, rewrite corners and bind the half-edges again; a collapse walks the fan around an
 * edge's start, moves that corner to the edge's end and drops the triangles on the edge.
 * simplifyFlatRegions joins the parts: it rates an edge with CollapseMetric, checks its neighbours
 * through m_tag, and only then collapses it. Outer links are read before corners or links change,
 * since they could not be found afterwards.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>

#include <cfloat>
#include <cmath>

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;
    using namespace zvgpMeshInternals;
    using zvgpTopology::nextIndex;
    using zvgpTopology::prevIndex;

    /// Tags the one-ring of the start of e (the fan's edge ends, and for an open fan the start
    /// of the naked arriving edge) by adding bit to m_tag.
    void tagNeighbours(const zvgpMesh::FanEdgeCollector& fan, int bit, bool reset)
    {
        for (const Edge& f : fan.m_edges)
        {
            Vertex* ends[2] = {f.end(), f.prev().isNaked() ? f.prev().start() : ZV_NULL};
            for (Vertex* v : ends)
            {
                if (v)
                {
                    v->m_tag = reset ? 0 : v->m_tag | bit;
                }
            }
        }
    }
} // namespace

zvgpMesh::Triangle* zvgpMesh::copyTriangle(const Triangle* t)
{
    Triangle* c = m_triangles.allocate();
    if (!c)
    {
        return ZV_NULL;
    }
    for (int i = 0; i < 3; i++)
    {
        c->vertices[i] = t->vertices[i];
        c->links[i] = 0;
    }
    copyTriangleAttributes(*c, *t);
    return c;
}

zvgpMesh::Edge zvgpMesh::flipEdge(const Edge& e)
{
    if (e.isNaked())
    {
        return nullEdge();
    }
    return e.flip();
}

// With t as (s, end, p), t shrinks to (v, end, p) and the copy n1 becomes (v, p, s). Across the
// edge, (end, s, q) shrinks to (v, s, q) and n2 becomes (v, q, end). An inner edge thus turns two
// triangles into four, a naked one turns one into two. On failure out is the null edge and no link
// has been touched.
zvgpMesh::Edge& zvgpMesh::splitEdge(Edge& out, const Edge& e, Vertex* v, bool updatePlanes)
{
    Triangle* t = e.m_triangle;
    const int a = e.m_index;
    Vertex* s = e.start();
    Vertex* p = e.apex();
    const Edge tPrev(t, prevIndex(a));
    const Edge oldT = tPrev.link();
    const Edge twin = e.link();
    Triangle* n1 = copyTriangle(t);
    if (!n1)
    {
        out = nullEdge();
        return out;
    }
    n1->vertices[0] = v;
    n1->vertices[1] = p;
    n1->vertices[2] = s;
    t->vertices[a] = v;
    if (twin.isValid())
    {
        Triangle* t2 = twin.m_triangle;
        const int b = twin.m_index;
        Vertex* q = twin.apex();
        Vertex* end = e.end();
        const Edge t2Prev(t2, prevIndex(b));
        const Edge oldT2 = t2Prev.link();
        Triangle* n2 = copyTriangle(t2);
        if (!n2)
        {
            // Leave the first triangle whole again.
            t->vertices[a] = s;
            m_triangles.release(n1);
            out = nullEdge();
            return out;
        }
        n2->vertices[0] = v;
        n2->vertices[1] = q;
        n2->vertices[2] = end;
        t2->vertices[b] = v;
        Edge(n1, 1).bind(oldT);
        Edge(n2, 1).bind(oldT2);
        Edge(n1, 0).bind(tPrev);
        Edge(n2, 0).bind(t2Prev);
        Edge(n1, 2).bind(twin);
        Edge(n2, 2).bind(e);
        if (updatePlanes)
        {
            updateTrianglePlane(n1);
            updateTrianglePlane(n2);
            updateTrianglePlane(t);
            updateTrianglePlane(t2);
        }
    }
    else
    {
        Edge(n1, 1).bind(oldT);
        Edge(n1, 0).bind(tPrev);
        if (updatePlanes)
        {
            updateTrianglePlane(n1);
            updateTrianglePlane(t);
        }
    }
    // tPrev keeps its triangle and index while its end has moved from s to v, so the caller gets
    // the edge p-v.
    out = tPrev;
    return out;
}

zvgpMesh::Edge& zvgpMesh::splitEdgeAt(Edge& out, const Edge& e, const zvVector4f& position, bool updatePlanes)
{
    Vertex* v = newVertex(position);
    if (!v)
    {
        out = nullEdge();
        return out;
    }
    return splitEdge(out, e, v, updatePlanes);
}

// Splits (A, B, C) around the new vertex v into t = (v, B, C), n1 = (A, v, C) and n2 = (A, B, v).
// t keeps side B-C with its link, while A-B passes to n2 and C-A to n1.
void zvgpMesh::splitTriangle(Triangle* t, const zvVector4f& position)
{
    Vertex* v = newVertex(position);
    Triangle* n1 = v ? copyTriangle(t) : ZV_NULL;
    Triangle* n2 = n1 ? copyTriangle(t) : ZV_NULL;
    // Each allocation depends on the one before, so a null n2 covers a failure of any of the three
    // while t is still unchanged.
    if (!n2)
    {
        m_triangles.release(n1);
        m_vertices.release(v);
        return;
    }
    const Edge old0 = Edge(t, 0).link();
    const Edge old2 = Edge(t, 2).link();
    t->vertices[0] = v;
    n1->vertices[1] = v;
    n2->vertices[2] = v;
    Edge(n1, 2).bind(old2);
    Edge(n2, 0).bind(old0);
    Edge(t, 0).bind(Edge(n2, 1));
    Edge(n1, 0).bind(Edge(n2, 2));
    Edge(n1, 1).bind(Edge(t, 2));
}

namespace
{
    /// Removes the triangle of a collapsed edge: its two outer neighbours meet.
    void dropCollapsedTriangle(zvgpMesh::TrianglePool& pool, Triangle* t, int index)
    {
        Edge a = Edge(t, nextIndex(index)).link();
        Edge b = Edge(t, prevIndex(index)).link();
        // After the swap a is valid if either neighbour is, so bind is called on a real edge even
        // when one outer side was naked.
        if (b.isValid())
        {
            const Edge x = a;
            a = b;
            b = x;
        }
        if (a.isValid())
        {
            a.bind(b);
        }
        for (int i = 0; i < 3; i++)
        {
            t->links[i] = 0;
        }
        pool.release(t);
    }
} // namespace

void zvgpMesh::CollapseEdgePolicy::accumulate(Triangle* t, int corner)
{
    t->vertices[corner] = m_newVertex;
    if (m_updatePlanes)
    {
        m_mesh->updateTrianglePlane(t);
    }
}

// Moves the start of e onto its end, then removes the one or two triangles on e, which now have a
// doubled corner. The start vertex is not released here; simplifyFlatRegions removes orphans when
// it is done. Shape and neighbours are for the caller to check first.
void zvgpMesh::collapseEdge(const Edge& e, bool updatePlanes)
{
    CollapseEdgePolicy policy{this, e.end(), updatePlanes};
    walkFan(e, [&policy](Triangle* t, int corner) { policy.accumulate(t, corner); });
    const Edge twin = e.link();
    if (twin.isValid())
    {
        // Both sides of the shared link are cleared so that the second triangle does not point at
        // the first once that one is released.
        e.linkWord() = 0;
        twin.linkWord() = 0;
        dropCollapsedTriangle(m_triangles, twin.m_triangle, twin.m_index);
    }
    dropCollapsedTriangle(m_triangles, e.m_triangle, e.m_index);
}

// Collapse measures

bool& zvgpMesh::collapseKeepsOrientation(bool& out, const FanEdgeCollector& fan, const Edge& e)
{
    const Vertex* w = e.end();
    const Triangle* twin = e.isNaked() ? ZV_NULL : e.link().m_triangle;
    out = true;
    for (const Edge& f : fan.m_edges)
    {
        if (f.m_triangle == e.m_triangle || f.m_triangle == twin)
        {
            continue;
        }
        const zvVector4f& r = f.start()->m_position;
        const zvVector4f& s = f.end()->m_position;
        const zvVector4f& t = f.apex()->m_position;
        const zvVector4f before = crossOf(r, s, t);
        const zvVector4f after = crossOf(w->m_position, s, t);
        // For corners (0,0), (1,0), (0,1) and w at (2,2) the cross product goes from 1 to -3, so
        // the dot is negative and the collapse is refused. A triangle that loses its area gives 0
        // and passes; the negated test also refuses NaN.
        if (!(before.dot<3>(after).getReal() >= 0.0f))
        {
            out = false;
            break;
        }
    }
    return out;
}

bool& zvgpMesh::fanKeepsOrientation(bool& out, const Edge& e)
{
    const FanEdgeCollector fan(e);
    return collapseKeepsOrientation(out, fan, e);
}

int zvgpMesh::countFanPlanes(const Edge& e)
{
    const FanEdgeCollector fan(e);
    zvMap<zvUint64, zvUint64> seen;
    for (const Edge& f : fan.m_edges)
    {
        // The map serves as a set. The 32-bit cast turns -1 into the key 4294967295, so planes 3,
        // 3, 5 and -1 count as 3.
        seen.insert(zvUint64(zvUint32(f.m_triangle->m_planeIndex)), 1);
    }
    return seen.getSize();
}

// The weight is the sum of squared determinants over the fan's inner edges, divided by its summed
// cross lengths. A flat fan weighs 0, and squaring keeps ridges and valleys from cancelling out.
// Naked edges add area only.
void zvgpMesh::computeVertexWeight(const Edge& e)
{
    Vertex* v = e.start();
    const FanEdgeCollector fan(e);
    zvReal area = 0.0f;
    zvReal volume = 0.0f;
    for (const Edge& f : fan.m_edges)
    {
        area += crossLength(f.start()->m_position, f.end()->m_position, f.apex()->m_position);
        if (!f.isNaked())
        {
            const zvReal d =
                determinant(v->m_position, f.end()->m_position, f.apex()->m_position, f.link().apex()->m_position);
            volume += d * d;
        }
    }
    v->m_data.setComponent<0>(volume * zvgpMeshInternals::reciprocal(area));
}

// Neighbours of the start get bit 1 and those of the end bit 2, so a tag of 3 marks a shared
// vertex. An ordinary inner edge gives 2, its two apexes.
int zvgpMesh::countCommonNeighbours(const Edge& e)
{
    if (e.isNaked())
    {
        return 0;
    }
    const FanEdgeCollector vFan(e);
    const FanEdgeCollector wFan(e.link());
    // Both fans are reset before either is tagged: a reset in between would wipe bits on shared
    // vertices. Without a reset, the -1 that simplifyFlatRegions leaves behind could never become
    // 3.
    tagNeighbours(vFan, 0, true);
    tagNeighbours(wFan, 0, true);
    tagNeighbours(vFan, 1, false);
    tagNeighbours(wFan, 2, false);
    int common = 0;
    for (const Edge& f : vFan.m_edges)
    {
        Vertex* ends[2] = {f.end(), f.prev().isNaked() ? f.prev().start() : ZV_NULL};
        for (Vertex* n : ends)
        {
            // Counted once: the tag is cleared as it is met.
            if (n && n->m_tag == 3)
            {
                common++;
                n->m_tag = 0;
            }
        }
    }
    return common;
}

zvgpMesh::CollapseMetric::CollapseMetric(zvgpMesh* mesh, const zvVector4f& target)
    : m_mesh(mesh), m_target(target), m_minCosine(1.0f), m_areaBefore(0.0f), m_areaAfter(0.0f)
{
}

void zvgpMesh::CollapseMetric::accumulate(Triangle* t, int corner)
{
    const zvVector4f* p[3] = {&t->vertices[0]->m_position, &t->vertices[1]->m_position, &t->vertices[2]->m_position};
    m_areaBefore = m_areaBefore + zvSimdReal(crossLength(*p[0], *p[1], *p[2]));
    zvVector4f before, after;
    m_mesh->computePlane(*p[0], *p[1], *p[2], before, true);
    Vertex* v = t->vertices[corner];
    const zvVector4f saved = v->m_position;
    // p points at the live positions, so the calls below see the moved corner. It must be restored
    // before the early return, because other triangles share this vertex.
    v->m_position = m_target;
    const zvReal c = crossLength(*p[0], *p[1], *p[2]);
    m_mesh->computePlane(*p[0], *p[1], *p[2], after, true);
    v->m_position = saved;
    // A triangle that shrinks to nothing, such as those on the collapsed edge, counts in the area
    // before but neither in the area after nor in the cosine.
    if (!(c > EPSILON))
    {
        return;
    }
    const zvReal cosine = before.dot<3>(after).getReal();
    if (cosine < m_minCosine.getReal())
    {
        m_minCosine = zvSimdReal(cosine);
    }
    m_areaAfter = m_areaAfter + zvSimdReal(c);
}

void zvgpMesh::simplifyFlatRegions(const SimplifyConfig& config)
{
    for (bool collapsed = true; collapsed;)
    {
        collapsed = false;
        for (Triangle* t = m_triangles.getFirst(); t;)
        {
            Triangle* successor = t->next;
            bool done = false;
            for (int a = 0; a < 3 && !done; a++)
            {
                const Edge e(t, a);
                if (e.isNaked())
                {
                    continue;
                }
                const Edge twin = e.link();
                CollapseMetric metric(this, e.end()->m_position);
                walkFan(e, [&metric](Triangle* u, int corner) { metric.accumulate(u, corner); });
                const zvReal areaChange = metric.m_areaBefore.getReal() - metric.m_areaAfter.getReal();
                if (!(metric.m_minCosine.getReal() >= config.m_minCosine.getReal()) ||
                    !(std::fabs(areaChange) <= config.m_maxAreaChange.getReal()))
                {
                    continue;
                }
                // An open fan would pull the border inwards, and further common neighbours would
                // leave an edge shared by more than two triangles.
                if (FanEdgeCollector(e).hasNakedEdge() || countCommonNeighbours(e) != 2)
                {
                    continue;
                }
                // The collapse releases the twin's triangle too, so the walk must not go on from
                // it. Triangles skipped by continuing across the next edge are met in the
                // following pass, which setting collapsed brings about.
                if (successor == twin.m_triangle)
                {
                    const Edge across = Edge(t, nextIndex(a)).link();
                    successor = across.m_triangle;
                }
                collapseEdge(e, false);
                collapsed = true;
                done = true;
            }
            t = successor;
        }
    }
    removeOrphanVertices();
    releaseConvexHull();
    setVerticesTag(-1);
}

zvSimdReal zvgpMesh::edgeConcavity(const Edge& e)
{
    if (e.isNaked())
    {
        return zvSimdReal(0.0f);
    }
    return zvSimdReal(
        determinant(e.start()->m_position, e.end()->m_position, e.apex()->m_position, e.link().apex()->m_position));
}

// A naked edge has concavity 0, so it is not convex at threshold 0 but is at any threshold above
// it.
bool zvgpMesh::isEdgeConvex(const Edge& e, zvReal threshold)
{
    return !(edgeConcavity(e).getReal() >= threshold);
}

// Two passes are needed because the limit is relative to the largest angle. Angles 0.2, 0.5 and
// 1.0 with a fraction of 0.4 give two markers. Gathering first also keeps new markers out of the
// walk when source is this mesh.
void zvgpMesh::appendConcaveEdgeMarkers(zvReal fraction, zvReal offset, const zvgpMesh& source)
{
    zvArray<Edge> taken;
    zvArray<zvReal> angles;
    zvReal largest = 0.0f;
    for (Triangle* t = source.m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            const Edge e(t, i);
            if (e.isNaked() || !isMaster(e) || !(edgeConcavity(e).getReal() > 0.0f))
            {
                continue;
            }
            const zvReal angle =
                zvMath::acos(zvSimdReal(t->m_plane.dot<3>(e.link().m_triangle->m_plane).getReal())).getReal();
            largest = angle > largest ? angle : largest;
            taken.pushBack(e);
            angles.pushBack(angle);
        }
    }
    for (int k = 0; k < taken.getSize(); k++)
    {
        // The test is strict, so a fraction of 1 yields nothing. If all angles are 0 the division
        // gives NaN, which is skipped as well.
        if (!(angles[k] / largest > fraction))
        {
            continue;
        }
        const Edge& e = taken[k];
        zvVector4f p[2];
        p[0].setAddMul(e.start()->m_position, e.start()->m_normal, zvSimdReal(offset));
        p[1].setAddMul(e.end()->m_position, e.end()->m_normal, zvSimdReal(offset));
        Vertex* v[2];
        for (int j = 0; j < 2; j++)
        {
            // A marker stands for its own position: source and data say so, no normal.
            v[j] = newVertex(p[j]);
            if (v[j])
            {
                v[j]->m_source = p[j];
            }
        }
        if (!v[0] || !v[1])
        {
            continue;
        }
        if (Triangle* marker = newTriangle(v[0], v[1], v[0]))
        {
            // The degenerate marker has no plane; keep it zero rather than non-finite.
            marker->m_plane.setZero();
        }
    }
    taken.clearAndDeallocate();
    angles.clearAndDeallocate();
}
