/*
 * Checks and repairs the way a mesh's triangles are joined. Two triangles are joined when an edge
 * of one is bound to an edge of the other that runs between the same two vertices the opposite
 * way; an edge without such a twin is naked. The binding methods pair such edges, flipPart
 * reverses a part and pairs its edges afresh, and the boundary search strings naked edges into
 * chains. Fans are walked across these bindings, so edges should be bound before fixButterflies
 * compares fan sizes with vertex use.
 */
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMesh.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>

namespace
{
    typedef zvgpMesh::Vertex Vertex;
    typedef zvgpMesh::Triangle Triangle;
    typedef zvgpMesh::Edge Edge;
    using zvgpTopology::nextIndex;
    using zvgpTopology::prevIndex;

    /// a's start is b's end and a's end is b's start.
    ZV_FORCE_INLINE bool runOpposite(const Edge& a, const Edge& b)
    {
        // Compares vertex pointers, not positions, so edges that coincide in space but use
        // separate vertex records do not match.
        return a.start() == b.end() && a.end() == b.start();
    }

    ZV_FORCE_INLINE zvUint64 key(const void* p)
    {
        return zvUint64(reinterpret_cast<std::uintptr_t>(p));
    }
} // namespace

// Fans

void zvgpMesh::FanEdgeCollector::collect(const Edge& start)
{
    // Clearing first lets one collector serve many fans in turn, as fixButterflies does. Each
    // entry is the triangle's edge that starts at the fan's vertex, so its m_index is also the
    // corner that vertex occupies.
    m_edges.clear();
    zvgpMeshInternals::walkFan(start, [this](Triangle* t, int corner) { m_edges.pushBack(Edge(t, corner)); });
}

bool zvgpMesh::FanEdgeCollector::hasNakedEdge() const
{
    for (const Edge& e : m_edges)
    {
        // Two edges of a fan triangle touch the centre vertex: the stored one leaves it and prev()
        // arrives at it. The third lies on the rim and is not tested.
        if (e.isNaked() || e.prev().isNaked())
        {
            return true;
        }
    }
    return false;
}

// Validation

int zvgpMesh::validateTopology(bool testOrphans) const
{
    // The lists are gathered once, so that membership costs a lookup rather than a walk per element.
    zvMap<zvUint64, zvUint64> listedVertices;
    zvMap<zvUint64, zvUint64> listedTriangles;
    zvMap<zvUint64, zvUint64> referenced;
    listedVertices.reserve(m_vertices.getSize());
    listedTriangles.reserve(m_triangles.getSize());
    for (const Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        listedVertices.insert(key(v), 1);
    }
    for (const Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        listedTriangles.insert(key(t), 1);
    }
    // The first defect met decides the code: 2 for an unlisted vertex, 7 for two equal corners, 6
    // for a triangle bound to itself, 3 for a twin in an unlisted triangle, 5 for a twin that does
    // not run opposite, 4 for twins with the same apex. After the loop, 1 means an unused vertex
    // and 0 that no test failed.
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            const Vertex* v = t->vertices[i];
            if (!listedVertices.hasKey(key(v)))
            {
                return 2;
            }
            referenced.insert(key(v), 1);
            if (v == t->vertices[nextIndex(i)])
            {
                return 7;
            }
            const Edge e(t, i);
            if (e.isNaked())
            {
                continue;
            }
            const Edge twin = e.link();
            if (twin.m_triangle == t)
            {
                return 6;
            }
            // Must precede the tests below, which read the twin's vertices through its triangle
            // pointer. Up to here that pointer has only been compared, not followed.
            if (!listedTriangles.hasKey(key(twin.m_triangle)))
            {
                return 3;
            }
            if (!runOpposite(e, twin))
            {
                return 5;
            }
            // Twins that share the apex as well use the same three vertices, so the pair is folded
            // flat onto itself.
            if (e.apex() == twin.apex())
            {
                return 4;
            }
        }
    }
    // Each referenced vertex has passed the list test, so equal counts mean that no listed vertex
    // is unused.
    if (testOrphans && referenced.getSize() != m_vertices.getSize())
    {
        return 1;
    }
    return 0;
}

bool zvgpMesh::checkTopology(bool report) const
{
    const int code = validateTopology(true);
    if (report && code != 0)
    {
        ZV_ERROR(0x4C5C2AFA, "Invalid mesh topology (" << code << ")");
    }
    return code == 0;
}

// Binding

bool zvgpMesh::bindNakedEdge(const Edge& e, bool onlyNaked, bool report)
{
    // An edge that already has a twin counts as success and is left as it is.
    if (!e.isNaked())
    {
        return true;
    }
    // Linear scan in which the first match wins. With onlyNaked false, a candidate that already
    // has a twin is accepted too.
    for (Triangle* u = m_triangles.getFirst(); u; u = u->next)
    {
        for (int k = 0; k < 3; k++)
        {
            const Edge candidate(u, k);
            if (onlyNaked && !candidate.isNaked())
            {
                continue;
            }
            if (runOpposite(e, candidate))
            {
                e.bind(candidate);
                return true;
            }
        }
    }
    if (report)
    {
        ZV_ERROR(0x1FB636C8, "Unmatched edge");
    }
    return false;
}

void zvgpMesh::bindNakedEdges()
{
    zvArray<Edge> edges;
    edges.reserve(1024);
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            if (Edge(t, i).isNaked())
            {
                edges.pushBack(Edge(t, i));
            }
        }
    }
    // Taken before pairing shrinks the array. A match fixes two edges, so six naked edges with two
    // matches report 6 found and 4 fixed.
    const int n = edges.getSize();
    int matches = 0;
    for (int a = 0; a < edges.getSize(); a++)
    {
        for (int b = a + 1; b < edges.getSize(); b++)
        {
            if (runOpposite(edges[a], edges[b]))
            {
                edges[a].bind(edges[b]);
                // Only b's entry has to go: the outer loop moves past a, and b always starts after
                // a, so a's entry is not looked at again.
                edges.removeAt(b);
                matches++;
                // A bound edge takes no further partner: a third opposite edge (a non-manifold
                // edge) would otherwise steal it and leave its first twin pointing at it.
                break;
            }
        }
    }
    if (n != 0)
    {
        ZV_REPORT(0xFFFFFFFF, "Naked edges found: " << n << " fixed:" << 2 * matches);
    }
    edges.clearAndDeallocate();
    m_normalsAssigned = 0;
}

void zvgpMesh::bindMatchingEdges(zvArray<Edge>& edges)
{
    // The index advances only when no partner is found. After a match both entries are gone and
    // slot a holds an edge not yet tried. Unmatched edges stay in the caller's array.
    for (int a = 0; a < edges.getSize();)
    {
        bool paired = false;
        for (int b = a + 1; b < edges.getSize(); b++)
        {
            const Edge other = edges[b];
            if (other.m_triangle && !runOpposite(edges[a], other))
            {
                continue;
            }
            edges[a].bind(other);
            // b is larger than a, so removing it first keeps index a valid.
            edges.removeAt(b);
            edges.removeAt(a);
            paired = true;
            break;
        }
        if (!paired)
        {
            a++;
        }
    }
}

void zvgpMesh::flipPart(int part)
{
    zvArray<Edge> edges;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (t->m_partId != part)
        {
            continue;
        }
        // All four components change sign, so the plane's offset turns with its normal and the
        // same points stay on the plane.
        t->m_plane.setNeg<4>(t->m_plane);
        for (int i = 0; i < 3; i++)
        {
            edges.pushBack(Edge(t, i));
        }
        Vertex* v = t->vertices[0];
        // Swapping two corners reverses the winding and also moves edges between slots: in (a, b,
        // c) slot 1 ran b to c, in (b, a, c) it runs a to c. The old links no longer fit their
        // slots, hence the unbinding and new matching below.
        t->vertices[0] = t->vertices[1];
        t->vertices[1] = v;
    }
    for (const Edge& e : edges)
    {
        e.unbind();
    }
    // The list holds this part's edges only, so an edge that was joined to another part is not
    // bound again here.
    bindMatchingEdges(edges);
    edges.clearAndDeallocate();
    m_normalsAssigned = 0;
}

// Boundary loops

namespace
{
    ZV_FORCE_INLINE bool isLoop(const zvgpMesh::EdgeChain& c)
    {
        // Reads the first and last edge, so the chain must not be empty.
        return c.back().end() == c[0].start();
    }
} // namespace

int zvgpMesh::findBoundaryLoops(zvArray<EdgeChain*>& loopsOut, int part) const
{
    zvArray<EdgeChain*> chains;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        if (part != -1 && t->m_partId != part)
        {
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            if (Edge(t, i).isNaked())
            {
                EdgeChain* chain = new EdgeChain();
                chain->pushBack(Edge(t, i));
                chains.pushBack(chain);
            }
        }
    }
    const auto removeChain = [&chains](int index)
    {
        delete chains[index];
        chains.removeAt(index);
    };
    // Passes repeat until one merges nothing. Given a-b, b-c and c-a, the first chain takes the
    // second, then the third, and is closed. Closed chains are skipped, so a loop that merely
    // touches the same vertex is not joined on.
    for (bool merged = true; merged;)
    {
        merged = false;
        for (int c = 0; c < chains.getSize(); c++)
        {
            for (int n = c + 1; n < chains.getSize();)
            {
                EdgeChain* cc = chains[c];
                EdgeChain* nc = chains[n];
                if (isLoop(*cc) || isLoop(*nc))
                {
                    n++;
                    continue;
                }
                if ((*nc)[0].start() == cc->back().end())
                {
                    cc->append(nc->begin(), nc->getSize());
                    removeChain(n);
                    merged = true;
                }
                else if (nc->back().end() == (*cc)[0].start())
                {
                    nc->append(cc->begin(), cc->getSize());
                    // The joined run is in nc, so the two trade slots: the result stays at c and
                    // removeChain deletes the spent chain at n. n is not advanced, because another
                    // chain may now sit there.
                    chains[c] = nc;
                    chains[n] = cc;
                    removeChain(n);
                    merged = true;
                }
                else
                {
                    n++;
                }
            }
        }
    }
    if (chains.getSize() > 1)
    {
        // Only the largest chain is brought to the front; the others are not sorted. On equal
        // sizes the earlier one wins.
        int best = 0;
        zvReal bestSize = boundaryLoopSize(*chains[0]).getReal();
        for (int i = 1; i < chains.getSize(); i++)
        {
            const zvReal size = boundaryLoopSize(*chains[i]).getReal();
            if (size > bestSize)
            {
                bestSize = size;
                best = i;
            }
        }
        EdgeChain* first = chains[0];
        chains[0] = chains[best];
        chains[best] = first;
    }
    for (EdgeChain* c : chains)
    {
        // The chain objects pass to the caller, who has to delete them. loopsOut is added to, not
        // cleared, and chains that never closed are handed over as well.
        loopsOut.pushBack(c);
    }
    const int count = chains.getSize();
    chains.clearAndDeallocate();
    return count;
}

zvSimdReal zvgpMesh::boundaryLoopSize(const EdgeChain& chain)
{
    if (chain.isEmpty())
    {
        return zvSimdReal(0.0f);
    }
    zvVector4f lo = chain[0].start()->m_position;
    zvVector4f hi = lo;
    for (const Edge& e : chain)
    {
        lo.setMin(lo, e.start()->m_position);
        lo.setMin(lo, e.end()->m_position);
        hi.setMax(hi, e.start()->m_position);
        hi.setMax(hi, e.end()->m_position);
    }
    zvVector4f extent;
    // The size is the sum of the bounding box sides, not the length of the loop: a flat 2 by 3
    // outline gives 5.
    extent.setSub(hi, lo);
    return zvSimdReal(extent.getComponent<0>() + extent.getComponent<1>() + extent.getComponent<2>());
}

// Butterflies

int zvgpMesh::fixButterflies(int tag)
{
    for (Vertex* v = m_vertices.getFirst(); v; v = v->next)
    {
        v->m_counter = 0;
    }
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (Vertex* v : t->vertices)
        {
            // After this pass the counter holds the number of triangle corners that use the
            // vertex.
            v->m_counter++;
        }
    }
    int splits = 0;
    FanEdgeCollector fan;
    for (Triangle* t = m_triangles.getFirst(); t; t = t->next)
    {
        for (int j = 0; j < 3; j++)
        {
            Vertex* v = t->vertices[j];
            fan.collect(Edge(t, j));
            const int k = fan.m_edges.getSize();
            if (k > v->m_counter)
            {
                ZV_ASSERT(0x00742754, false, "Internal topology error");
            }
            else if (k < v->m_counter)
            {
                Vertex* copy = m_vertices.allocate();
                if (!copy)
                {
                    // Without a new vertex the fan stays on the shared one, and no split is
                    // counted.
                    continue;
                }
                zvgpMeshInternals::copyVertexAttributes(*copy, *v);
                // The counters must follow the split. With fans of 3 and 4 triangles the count is
                // 7: the first fan takes a copy with 3 and leaves 4, so the second fan matches its
                // count and keeps the original.
                copy->m_counter = k;
                v->m_counter -= k;
                copy->m_tag = tag;
                v->m_tag = tag;
                for (const Edge& e : fan.m_edges)
                {
                    e.m_triangle->vertices[e.m_index] = copy;
                }
                splits++;
            }
        }
    }
    if (splits != 0)
    {
        ZV_REPORT(0xFFFFFFFF, "Butterflies found: " << splits);
    }
    return splits;
}
