// The edge-set flood and the convex pieces of zvgpTriangulatorType; included by its header only.

#define ZV_TRI_TEMPLATE                                                                                                \
    template <typename ALLOCATOR, typename VERTEX_BASE, typename TRIANGLE_BASE, typename EDGE_DATA, typename POLICY,   \
              int RESERVED0, int G, int D, int RESERVED1>
#define ZV_TRI                                                                                                         \
    zvgpTriangulatorType<ALLOCATOR, VERTEX_BASE, TRIANGLE_BASE, EDGE_DATA, POLICY, RESERVED0, G, D, RESERVED1>

ZV_TRI_TEMPLATE
bool ZV_TRI::floodFillEdgeSets() requires requires(TRIANGLE_BASE t, EDGE_DATA d)
{
    t.m_sets;
    d.m_sets;
}
{
    if (computeRegions() < 0)
    {
        return false;
    }
    struct Entry
    {
        Triangle* m_triangle;
        int m_edge;
        zvUint32 m_set;
    };
    zvInplaceArray<Entry, 64, ALLOCATOR> stack;
    auto push = [&stack](Triangle* t, int e, zvUint32 set)
    {
        const int size = stack.getSize();
        stack.pushBack(Entry{t, e, set});
        return stack.getSize() != size;
    };
    // The sets of the loop edges t holds on edge i, 0 for an edge without data.
    auto setsOn = [this](Triangle* t, int i) -> zvUint32
    {
        const EDGE_DATA* data = getEdgeData(Edge(t, i));
        return data ? zvUint32(data->m_sets) & 0xFFFFu : 0u;
    };

    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            const Edge e(t, i);
            const zvUint32 sets = setsOn(t, i);
            if (sets == 0 || !isConstrained(e))
            {
                continue;
            }
            if (!e.isNaked() && t->getRegion() <= e.link().m_triangle->getRegion())
            {
                continue;
            }
            for (zvUint32 bits = sets; bits != 0; bits &= bits - 1)
            {
                if (!push(t, i, bits & (~bits + 1)))
                {
                    stack.clearAndDeallocate();
                    return false;
                }
            }
        }
    }

    while (stack.getSize() > 0)
    {
        const Entry top = stack.back();
        stack.popBack();
        Triangle* t = top.m_triangle;
        if ((t->m_sets & top.m_set) != 0)
        {
            continue;
        }
        t->m_sets = zvUint16(t->m_sets | top.m_set);
        for (int k = 1; k <= 2; k++)
        {
            const Edge e(t, (top.m_edge + k) % 3);
            if (e.isNaked())
            {
                continue;
            }
            const Edge twin = e.link();
            if (isConstrained(e) &&
                ((setsOn(t, e.m_index) & top.m_set) != 0 || t->getRegion() >= twin.m_triangle->getRegion()))
            {
                continue;
            }
            if (!push(twin.m_triangle, twin.m_index, top.m_set))
            {
                stack.clearAndDeallocate();
                return false;
            }
        }
    }
    return true;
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
