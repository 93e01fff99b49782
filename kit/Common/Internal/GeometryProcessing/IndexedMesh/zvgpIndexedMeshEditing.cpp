/*
 * Edits a triangle mesh in place by removing triangles and by collapsing, flipping and splitting
 * edges. Neighbouring triangles refer to each other through link words, and each vertex counts the
 * triangle corners that use it, so an edit has to keep corners, counts and links in step. A
 * collapse first gathers the triangles around both ends of the edge, moves the corners of one end
 * to the other, drops the triangles that became flat and then sews up the open edges. Flips and
 * splits save the outer link words, rewrite the corners and bind the saved neighbours again. An
 * edit that goes ahead sets m_edited, which releasing a vertex requires.
 */
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMeshSort.h>

namespace zvgpIndexedMeshInternals
{
    /// Accepts every collapse and ignores the notifications.
    class DefaultEdgeCollapseInterface : public zvgpIndexedMesh::IEdgeCollapse
    {
    public:
        void vertexRemoved(zvgpIndexedMesh::Vertex*) override {}
        void triangleRemoved(zvgpIndexedMesh::Triangle*) override {}
        bool canCollapse(const zvArray<zvgpIndexedMesh::Triangle*>&, const zvgpIndexedMesh::Vertex*,
                         const zvgpIndexedMesh::Vertex*) override
        {
            return true;
        }
        void edgesBound(zvgpIndexedMesh::Triangle*, int, zvgpIndexedMesh::Triangle*, int) override {}
    };
} // namespace zvgpIndexedMeshInternals

namespace
{
    typedef zvgpIndexedMesh::Triangle Triangle;
    typedef zvgpIndexedMesh::Vertex Vertex;
    typedef zvgpIndexedMesh::Edge Edge;

    // Writes the corners alone: the callers adjust the vertex counts and rebind the links
    // themselves.
    void setCorners(Triangle* t, Vertex* a, Vertex* b, Vertex* c)
    {
        t->vertices[0] = a;
        t->vertices[1] = b;
        t->vertices[2] = c;
    }

    // Gives 0 to 3. A result of 2 or more means that the triangle has collapsed onto an edge or a
    // point.
    int countCorner(const Triangle* t, const Vertex* v)
    {
        return int(t->vertices[0] == v) + int(t->vertices[1] == v) + int(t->vertices[2] == v);
    }
} // namespace

// Both callers have first taken V's count down to zero, so no corner still refers to it when the
// pool takes it back.
void zvgpIndexedMesh::releaseVertex(Vertex* v)
{
    // Only an edit releases a vertex, and an edited mesh appends nothing until its reset, which
    // empties the map: emptied at the first release, it names no released vertex, where a removal
    // per released vertex was a hash look-up and a probe fix-up on every collapse.
    ZV_ASSERT(0x6C0E51A2, m_edited, "A vertex is released only by an edit");
    if (m_vertexMap.getSize())
    {
        m_vertexMap.clear();
    }
    m_vertices.release(v);
}

// Binds E to the neighbour that a saved link word names. A word of 3 or less names no triangle, so
// E is then left naked instead of being decoded into an edge.
void zvgpIndexedMesh::bindToLink(const Edge& e, zvgpTopology::Link l)
{
    if (l > 3)
    {
        bindEdges(e, Edge::fromLink(l));
    }
    else
    {
        e.linkWord() = 0;
    }
}

// Unbinds the three edges, which leaves the neighbours' sides naked, and releases each vertex
// whose last corner goes. The counts are per corner: a flat triangle with corners K, K, A takes
// two from K, so K is released at the second of them at the earliest.
void zvgpIndexedMesh::removeTriangle(Triangle* t, ITriangleRemoval* callbacks)
{
    m_edited = true;
    if (callbacks)
    {
        // Told before any link or corner is undone, so the callback still sees the triangle whole.
        callbacks->triangleRemoved(t);
    }
    for (int k = 0; k < 3; k++)
    {
        unbindEdge(Edge(t, k));
        Vertex* v = t->vertices[k];
        if (--v->m_numTriangles == 0)
        {
            if (callbacks)
            {
                callbacks->vertexRemoved(v);
            }
            releaseVertex(v);
        }
    }
    // The pool's release check reports a still-linked triangle and writes the all-ones words.
    m_triangles.release(t);
}

void zvgpIndexedMesh::removeSet(int set)
{
    zvArray<Triangle*> triangles;
    // The list is complete before the first removal, so no removal disturbs the collecting.
    collectSetTriangles(set, triangles);
    for (Triangle* t : triangles)
    {
        removeTriangle(t, ZV_NULL);
    }
    triangles.clearAndDeallocate();
}

zvInt32 zvgpIndexedMesh::collectFan(Triangle* t, int i, zvArray<Triangle*>& out) const
{
    // Bounded by the triangle count, so broken links cannot loop for ever.
    const int limit = m_triangles.getSize();
    zvInt32 n = 1;
    out.pushBack(t);
    Edge e(t, i);
    for (;;)
    {
        const Edge in = e.prev();
        if (in.isNaked())
        {
            break;
        }
        e = in.link();
        if (e == Edge(t, i) || n >= limit)
        {
            return n;
        }
        out.pushBack(e.m_triangle);
        n++;
    }
    Edge h(t, i);
    while (!h.isNaked() && n < limit)
    {
        // The twin runs into the fan's vertex, so the edge after it starts there again and the
        // walk keeps turning about the same vertex.
        h = h.link();
        out.pushBack(h.m_triangle);
        n++;
        h = h.next();
    }
    return n;
}

// Fills RING with the triangles touching either end of the edge, once each and sorted by id. The
// fans of the two ends overlap in the triangles beside the edge, so repeats are expected: two ends
// with 6 triangles each and an interior edge between them give 12 entries, of which 10 remain.
void zvgpIndexedMesh::collectEdgeRing(Triangle* t, int i, zvArray<Triangle*>& ring) const
{
    const Edge e(t, i);
    Vertex* s = e.start();
    Vertex* en = e.end();
    ring.clear();
    const int needed = s->m_numTriangles + en->m_numTriangles;
    if (ring.getCapacity() < needed)
    {
        const int twice = 2 * ring.getCapacity();
        ring.reserve(twice > needed ? twice : needed);
    }
    const zvInt32 n0 = collectFan(t, i, ring);
    const zvInt32 n1 = collectFan(t, zvgpTopology::nextIndex(i), ring);
    if (n0 != s->m_numTriangles || n1 != en->m_numTriangles)
    {
        // A vertex with several fans: the walks missed some of its triangles.
        for (Triangle* x = m_triangles.getFirst(); x; x = x->next)
        {
            // The scan adds triangles that the walks had already found as well; the pass over
            // equal ids below removes them.
            if (countCorner(x, s) || countCorner(x, en))
            {
                ring.pushBack(x);
            }
        }
    }
    if (ring.getSize() >= 2)
    {
        zvgpIndexedMeshSort::quickSort(ring.begin(), 0, ring.getSize() - 1,
                                       [](const Triangle* x) { return zvUint32(x->m_id); });
    }
    // Equal triangles now sit in one run of equal ids, but split triangles share their source's
    // id, so a repeat need not follow its first entry: look back over the whole run.
    int w = 0;
    for (int r = 0; r < ring.getSize(); r++)
    {
        bool repeat = false;
        // For a run of equal ids holding the triangles A, B, A, the third entry differs from B but
        // matches A one step further back, so it is dropped and W stays at 2.
        for (int q = w - 1; q >= 0 && ring[q]->m_id == ring[r]->m_id && !repeat; q--)
        {
            repeat = ring[q] == ring[r];
        }
        if (!repeat)
        {
            ring[w++] = ring[r];
        }
    }
    ring.setSize(w);
}

// Merges the start vertex G into the end vertex K. OUT is null when the collapse is refused or no
// ring triangle survives; otherwise it is an edge that starts at K. RINGIN must hold each triangle
// that uses G exactly once, as collectEdgeRing provides.
void zvgpIndexedMesh::collapseEdgeInRing(const zvArray<Triangle*>& ringIn, Triangle* t, int i, Edge* out,
                                         IEdgeCollapse* callbacks)
{
    zvgpIndexedMeshInternals::DefaultEdgeCollapseInterface defaults;
    IEdgeCollapse* cb = callbacks ? callbacks : &defaults;
    if (out)
    {
        *out = nullEdge();
    }
    const Edge e(t, i);
    Vertex* g = e.start();
    Vertex* k = e.end();

    // Every corner of G must lie in the ring, or G would be released while still used.
    int cornersOfG = 0;
    for (const Triangle* x : ringIn)
    {
        cornersOfG += countCorner(x, g);
    }
    if (cornersOfG != g->m_numTriangles)
    {
        ZV_ASSERT(0x1B8DB3D1, false, "Internal error");
        return;
    }

    // A working copy, since flat triangles are taken out of it below while the caller's ring stays
    // as it was.
    zvInplaceArray<Triangle*, 128> ring(ringIn);
    // The last point at which the collapse can be refused: nothing in the mesh has changed yet.
    if (!cb->canCollapse(ring, g, k))
    {
        return;
    }
    m_edited = true;
    for (Triangle* x : ring)
    {
        for (Vertex*& c : x->vertices)
        {
            if (c == g)
            {
                c = k;
                // The counts move corner by corner. If G and K have 6 each, K reaches 12 and G
                // reaches 0; the two flat triangles then take 2 each from K, which leaves 8 for
                // the 8 triangles that remain.
                g->m_numTriangles--;
                k->m_numTriangles++;
            }
        }
    }
    cb->vertexRemoved(g);
    releaseVertex(g);

    for (int r = 0; r < ring.getSize();)
    {
        // The triangles along the collapsed edge now have K twice. Removing them leaves the outer
        // neighbours with naked edges, which the loop below pairs up. R stays put after a removal
        // because another entry now sits at that place.
        if (countCorner(ring[r], k) >= 2)
        {
            removeTriangle(ring[r], cb);
            ring.removeAt(r);
        }
        else
        {
            r++;
        }
    }

    for (Triangle* f : ring)
    {
        for (int m = 0; m < 3; m++)
        {
            if (f->vertices[m] != k)
            {
                continue;
            }
            if (out)
            {
                *out = Edge(f, m);
            }
            const Edge fm(f, m);
            if (!fm.isNaked())
            {
                continue;
            }
            // A naked edge from K to FROM needs a naked edge from FROM to K as its twin. The first
            // one found in the ring is taken; without one the edge stays a border.
            const Vertex* from = fm.end();
            bool bound = false;
            for (Triangle* h : ring)
            {
                for (int j = 0; j < 3 && !bound; j++)
                {
                    const Edge hk(h, j);
                    if (hk.isNaked() && hk.start() == from && hk.end() == k)
                    {
                        bindEdges(fm, hk);
                        cb->edgesBound(f, m, h, j);
                        bound = true;
                    }
                }
                if (bound)
                {
                    break;
                }
            }
        }
    }
}

void zvgpIndexedMesh::collapseEdge(Triangle* t, int i, Edge* out, IEdgeCollapse* callbacks)
{
    Ring ring;
    collectEdgeRing(t, i, ring);
    collapseEdgeInRing(ring, t, i, out, callbacks);
}

// Refuses a border edge, and a pair whose two apexes are one vertex, since the new edge would
// start and end there. It also refuses when one neighbour lies across two of the four outer edges.
bool zvgpIndexedMesh::canFlipEdge(const Triangle* t, int a) const
{
    // Edge holds a non-const triangle; nothing is written through it here.
    const Edge e(const_cast<Triangle*>(t), a);
    if (e.isNaked())
    {
        return false;
    }
    const Edge u = e.link();
    if (e.apex() == u.apex())
    {
        return false;
    }
    const Triangle* l1 = e.next().link().m_triangle;
    const Triangle* l2 = e.prev().link().m_triangle;
    const Triangle* l3 = u.next().link().m_triangle;
    const Triangle* l4 = u.prev().link().m_triangle;
    // The null test keeps two missing neighbours from counting as one. If L1 and L4 are the same
    // triangle, it has the corners P, Q and EN, the very corners U would get from the flip.
    auto same = [](const Triangle* x, const Triangle* y) { return x && x == y; };
    return !(same(l1, l2) || same(l3, l4) || same(l1, l4) || same(l2, l3));
}

// Turns the edge S-EN shared by T and U into the edge Q-P between their apexes, reusing both
// triangles. The returned edge runs from Q to P.
zvgpIndexedMesh::Edge zvgpIndexedMesh::flipEdge(const Edge& e)
{
    if (!e.m_triangle || !canFlipEdge(e.m_triangle, e.m_index))
    {
        // Flipping anyway would break the twin structure: refuse.
        ZV_ASSERT(0x09D661F4, false, "Edge cannot be flipped");
        return nullEdge();
    }
    m_edited = true;
    const Edge ue = e.link();
    Triangle* t = e.m_triangle;
    Triangle* u = ue.m_triangle;
    Vertex* s = e.start();
    Vertex* en = e.end();
    Vertex* p = e.apex();
    Vertex* q = ue.apex();
    // Saved before the corners change: afterwards the same slots stand for other edges, and the
    // bindings overwrite the words.
    const zvgpTopology::Link l1 = e.next().linkWord(), l2 = e.prev().linkWord();
    const zvgpTopology::Link l3 = ue.next().linkWord(), l4 = ue.prev().linkWord();
    s->m_numTriangles--;
    en->m_numTriangles--;
    p->m_numTriangles++;
    q->m_numTriangles++;
    setCorners(t, q, p, s);
    setCorners(u, p, q, en);
    bindEdges(Edge(t, 0), Edge(u, 0));
    // Each outer edge keeps its old neighbour under a new slot: P-S takes L2, S-Q takes L3, Q-EN
    // takes L4 and EN-P takes L1.
    bindToLink(Edge(t, 1), l2);
    bindToLink(Edge(t, 2), l3);
    bindToLink(Edge(u, 1), l4);
    bindToLink(Edge(u, 2), l1);
    return Edge(t, 0);
}

// Puts a new vertex N on the edge and cuts each triangle beside it in two: T and U keep the S
// side, while X and Y take the EN side. The returned edge runs from S to N.
zvgpIndexedMesh::Edge zvgpIndexedMesh::splitEdge(const Edge& e)
{
    Triangle* t = e.m_triangle;
    const bool naked = e.isNaked();
    const Edge ue = naked ? Edge() : e.link();
    Triangle* u = ue.m_triangle;
    Vertex* s = e.start();
    Vertex* en = e.end();
    Vertex* p = e.apex();
    Vertex* q = naked ? ZV_NULL : ue.apex();
    const zvgpTopology::Link l1 = e.next().linkWord(), l2 = e.prev().linkWord();
    const zvgpTopology::Link l3 = naked ? 0 : ue.next().linkWord(), l4 = naked ? 0 : ue.prev().linkWord();

    Vertex* n = m_vertices.allocate();
    Triangle* x = n ? m_triangles.allocate() : ZV_NULL;
    Triangle* y = (x && !naked) ? m_triangles.allocate() : ZV_NULL;
    // Y is allocated last, so on this path it is null and only X and N can need giving back.
    if (!n || !x || (!naked && !y))
    {
        // Out of memory: nothing has changed yet.
        m_triangles.release(x);
        if (n)
        {
            m_vertices.release(n);
        }
        return nullEdge();
    }
    m_edited = true;
    auto initTriangle = [this](Triangle* nt, const Triangle* from)
    {
        nt->m_id = from->m_id;
        nt->m_material = from->m_material;
        // The set and the flags are not inherited from the source, unlike the id and the material.
        nt->m_set = -1;
        nt->m_flags = 0;
        // The pool's size already counts both new triangles. With 10 triangles before an interior
        // split it is 12, so 11 is right for Y, while X is set to 10 further down.
        nt->m_number = m_triangles.getSize() - 1;
    };
    n->m_index = s->m_index;
    n->m_number = m_vertices.getSize() - 1;
    n->m_numTriangles = naked ? 2 : 4;
    // P and Q each gain a triangle. S and EN keep their counts: S stays in T and U, and EN passes
    // from T and U to X and Y.
    p->m_numTriangles++;
    initTriangle(x, t);
    setCorners(t, n, p, s);
    setCorners(x, n, en, p);
    t->links[0] = t->links[1] = t->links[2] = 0;
    if (naked)
    {
        bindToLink(Edge(t, 1), l2);
        bindToLink(Edge(x, 1), l1);
        bindEdges(Edge(t, 0), Edge(x, 2));
        return Edge(t, 2);
    }
    q->m_numTriangles++;
    initTriangle(y, u);
    // Creation numbers follow allocation order: Y came last.
    x->m_number = m_triangles.getSize() - 2;
    setCorners(u, n, s, q);
    setCorners(y, n, q, en);
    u->links[0] = u->links[1] = u->links[2] = 0;
    bindToLink(Edge(t, 1), l2);
    bindToLink(Edge(u, 1), l3);
    bindToLink(Edge(x, 1), l1);
    bindToLink(Edge(y, 1), l4);
    // The two halves of the old edge are bound first, S-N and then N-EN, followed by the two new
    // inner edges N-P and N-Q.
    bindEdges(Edge(t, 2), Edge(u, 0));
    bindEdges(Edge(x, 0), Edge(y, 2));
    bindEdges(Edge(t, 0), Edge(x, 2));
    bindEdges(Edge(u, 2), Edge(y, 0));
    return Edge(t, 2);
}
