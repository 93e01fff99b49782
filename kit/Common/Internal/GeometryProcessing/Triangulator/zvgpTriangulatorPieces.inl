// The edge-set flood and the convex pieces of zvgpTriangulatorType; included by its header only.

#include <algorithm>

#define ZV_TRI_TEMPLATE                                                                                                \
    template <typename ALLOCATOR, typename VERTEX_BASE, typename TRIANGLE_BASE, typename EDGE_DATA, typename POLICY,   \
              int RESERVED0, int G, int D, int RESERVED1>
#define ZV_TRI                                                                                                         \
    zvgpTriangulatorType<ALLOCATOR, VERTEX_BASE, TRIANGLE_BASE, EDGE_DATA, POLICY, RESERVED0, G, D, RESERVED1>

ZV_TRI_TEMPLATE
bool ZV_TRI::floodFillEdgeSets()
{
    // Only an instance whose triangles keep set masks and whose edge data counts loops has sets to flood.
    if constexpr (requires(Triangle t, EDGE_DATA d) {
                      t.m_sets;
                      d.m_winding;
                  })
    {
        // Every set's winding number, walked from the corner triangle (outside every loop): crossing an
        // edge into the side a loop lies on adds one, out of it takes one away. A loop is closed, so the
        // numbers do not depend on the walk, and a sliver a rounded crossing turned over stays a sliver.
        const int n = getNumTriangles();
        if (n == 0)
        {
            return true;
        }
        zvArray<Triangle*, ALLOCATOR> triangles;
        zvArray<zvInt16, ALLOCATOR> windings;
        zvArray<int, ALLOCATOR> stack;
        triangles.reserve(n);
        windings.reserve(16 * n);
        stack.reserve(n);
        if (triangles.getCapacity() < n || windings.getCapacity() < 16 * n || stack.getCapacity() < n)
        {
            return false;
        }
        for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            triangles.pushBackUnchecked(t);
        }
        std::sort(triangles.begin(), triangles.end(), [](const Triangle* a, const Triangle* b) { return a < b; });
        auto indexOf = [&triangles](const Triangle* t) -> int
        {
            Triangle* const* p = std::lower_bound(triangles.begin(), triangles.end(), t,
                                                  [](const Triangle* a, const Triangle* b) { return a < b; });
            return int(p - static_cast<Triangle* const*>(triangles.begin()));
        };
        windings.setSize(16 * n);
        for (int i = 0; i < 16 * n; i++)
        {
            windings[i] = 0;
        }
        Triangle* seed = m_cache[0] ? m_cache[0] : m_mesh.m_triangles.getFirst();
        const Location loc = locateFrom(Edge(seed, 0), 0, 0);
        const int first = indexOf(loc.m_edge.isValid() ? loc.m_edge.m_triangle : seed);
        for (Triangle* t : triangles)
        {
            t->m_sets = 0;
            // Bit 4 marks a walked triangle here; the convex pieces clear it before they use it.
            t->m_flags = zvUint16(t->m_flags & ~0x10);
        }
        triangles[first]->m_flags = zvUint16(triangles[first]->m_flags | 0x10);
        stack.pushBackUnchecked(first);
        while (stack.getSize() > 0)
        {
            const int ti = stack.back();
            stack.popBack();
            Triangle* t = triangles[ti];
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (e.isNaked())
                {
                    continue;
                }
                const Edge twin = e.link();
                Triangle* u = twin.m_triangle;
                if ((u->m_flags & 0x10) != 0)
                {
                    continue;
                }
                // Crossing from t's side of e to u's: the loops on u's side count once more.
                int delta[16] = {};
                if (const EDGE_DATA* d = getEdgeData(e))
                {
                    for (int k = 0; k < 16; k++)
                    {
                        delta[k] -= d->m_winding[k];
                    }
                }
                if (const EDGE_DATA* d = getEdgeData(twin))
                {
                    for (int k = 0; k < 16; k++)
                    {
                        delta[k] += d->m_winding[k];
                    }
                }
                const int ui = indexOf(u);
                zvUint16 sets = 0;
                for (int k = 0; k < 16; k++)
                {
                    const int w = windings[16 * ti + k] + delta[k];
                    windings[16 * ui + k] = zvInt16(w);
                    sets = zvUint16(sets | (w != 0 ? (1 << k) : 0));
                }
                u->m_sets = sets;
                u->m_flags = zvUint16(u->m_flags | 0x10);
                stack.pushBackUnchecked(ui);
            }
        }
        return true;
    }
    else
    {
        return false;
    }
}

ZV_TRI_TEMPLATE
int ZV_TRI::decomposeIntoConvexPieces(zvArrayBase<int>& pieceSizes, Edge* edgeStorage, int capacity, int& totalEdgesOut,
                                      int& largestPieceOut)
{
    // Bit 4 of the flags marks a triangle taken into a piece.
    constexpr zvUint16 VISITED = 0x10;
    ZV_ASSERT(0x4C2B9E01, pieceSizes.isEmpty(), "pieceSize.isEmpty()");
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        t->m_flags = zvUint16(t->m_flags & ~VISITED);
    }
    int total = 0;
    int largest = -1;
    int numPieces = 0;
    bool full = false;
    for (Triangle* seed = m_mesh.m_triangles.getFirst(); seed && !full; seed = seed->next)
    {
        const int region = seed->getRegion();
        if ((seed->m_flags & VISITED) != 0 || (region & 1) == 0)
        {
            continue;
        }
        if (total + 3 > capacity || pieceSizes.getSize() >= pieceSizes.getCapacity())
        {
            ZV_ASSERT(0x4C2B9E02, total + 3 <= capacity, "numEdgesOut <= capacity");
            ZV_ASSERT(0x3A2B4ABB, pieceSizes.getSize() < pieceSizes.getCapacity(), "m_size < getCapacity()");
            break;
        }
        Edge* piece = edgeStorage + total;
        int n = 3;
        for (int i = 0; i < 3; i++)
        {
            piece[i] = Edge(seed, i);
        }
        seed->m_flags = zvUint16(seed->m_flags | VISITED);
        for (bool grew = true; grew && !full;)
        {
            grew = false;
            for (int p = 0; p < n; p++)
            {
                const Edge e = piece[p];
                if (e.isNaked())
                {
                    continue;
                }
                const Edge twin = e.link();
                Triangle* u = twin.m_triangle;
                if ((u->m_flags & VISITED) != 0 || u->getRegion() != region)
                {
                    continue;
                }
                const Vertex* far = twin.apex();
                const Edge& before = piece[(p + n - 1) % n];
                const Edge& after = piece[(p + 1) % n];
                if (orient(before, far->m_x, far->m_y) < 0 || orient(after, far->m_x, far->m_y) < 0)
                {
                    continue;
                }
                if (total + n + 1 > capacity)
                {
                    ZV_ASSERT(0x4C2B9E02, false, "numEdgesOut <= capacity");
                    full = true;
                    break;
                }
                // e (s to t) gives way to s -> far and far -> t of the neighbour.
                for (int q = n; q > p + 1; q--)
                {
                    piece[q] = piece[q - 1];
                }
                piece[p] = twin.next();
                piece[p + 1] = twin.prev();
                n++;
                u->m_flags = zvUint16(u->m_flags | VISITED);
                grew = true;
            }
        }
        pieceSizes.pushBackUnchecked(n);
        total += n;
        largest = n > largest ? n : largest;
        numPieces++;
    }
    ZV_ASSERT(0x4C2B9E02, total <= capacity, "numEdgesOut <= capacity");
    totalEdgesOut = total;
    largestPieceOut = largest;
    return numPieces;
}

#undef ZV_TRI
#undef ZV_TRI_TEMPLATE
