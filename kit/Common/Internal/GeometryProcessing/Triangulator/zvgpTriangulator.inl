// Member definitions of zvgpTriangulatorType; included by its header only.

#define ZV_TRI_TEMPLATE                                                                                                \
    template <typename ALLOCATOR, typename VERTEX_BASE, typename TRIANGLE_BASE, typename EDGE_DATA, typename POLICY,   \
              int RESERVED0, int G, int D, int RESERVED1>
#define ZV_TRI                                                                                                         \
    zvgpTriangulatorType<ALLOCATOR, VERTEX_BASE, TRIANGLE_BASE, EDGE_DATA, POLICY, RESERVED0, G, D, RESERVED1>

// ---------------------------------------------------------------------------
// Object, domain and transforms

ZV_TRI_TEMPLATE
ZV_TRI::zvgpTriangulatorType()
    : m_domainMargin(0), m_hasErrors(false), m_numVertexSlotsUsed(0), m_vertexWalkSteps(0), m_mayHoldDenseData(false)
{
    for (Triangle*& c : m_cache)
    {
        c = ZV_NULL;
    }
    m_fromDomain.setIdentity();
    m_toDomain.setIdentity();
    setDomain(zvVector4f(-1.0f, -1.0f, 0.0f, 0.0f), zvVector4f(1.0f, 1.0f, 0.0f, 0.0f), 0.0f, true);
}

ZV_TRI_TEMPLATE
ZV_TRI::~zvgpTriangulatorType()
{
    reset(false);
    destroyEdgeDataStore();
    m_stack.clearAndDeallocate();
    m_vertexSlots.clearAndDeallocate();
}

ZV_TRI_TEMPLATE
void ZV_TRI::setFromDomain(const zvMatrix4f& fromDomain)
{
    zvMatrix4f inv;
    if (inv.setInverse(fromDomain, 0.0f).isSuccess())
    {
        m_fromDomain = fromDomain;
        m_toDomain = inv;
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::setDomain(const zvVector4f& min, const zvVector4f& max, zvReal angle, bool margin)
{
    ZV_ASSERT(0x00454797,
              max.getComponent<0>() > min.getComponent<0>() && max.getComponent<1>() > min.getComponent<1>(),
              "Invalid domain");
    m_domainMargin = margin ? 1 : 0;
    zvMatrix4f from;
    computeRectangleTransform(min, max, angle, m_domainMargin, MAX_COORD - 2 * m_domainMargin, from);
    setFromDomain(from);
    reset(true);
}

ZV_TRI_TEMPLATE
void ZV_TRI::setDomainFromPoints(const zvReal* points, int numPoints, int strideBytes, const zvMatrix4f& transform,
                                 bool margin, bool square)
{
    m_domainMargin = margin ? 1 : 0;
    zvMatrix4f to;
    computePointsTransform(points, numPoints, strideBytes, transform, m_domainMargin, MAX_COORD - 2 * m_domainMargin,
                           square, to);
    zvMatrix4f from;
    if (from.setInverse(to, 0.0f).isSuccess())
    {
        m_toDomain = to;
        m_fromDomain = from;
    }
    reset(true);
}

ZV_TRI_TEMPLATE
void ZV_TRI::setDomainFromPlane(const zvReal* points, int numPoints, int strideBytes, const zvVector4f& normal,
                                bool margin, bool square, bool axisAligned)
{
    zvMatrix4f transform;
    computePlaneTransform(normal, axisAligned, transform);
    setDomainFromPoints(points, numPoints, strideBytes, transform, margin, square);
}

ZV_TRI_TEMPLATE
void ZV_TRI::quantize(const zvVector4f& p, int& xOut, int& yOut) const
{
    const int lo = m_domainMargin;
    const int hi = MAX_COORD - m_domainMargin;
    xOut = quantizeCoordinate(p.getComponent<0>(), lo, hi);
    yOut = quantizeCoordinate(p.getComponent<1>(), lo, hi);
}

ZV_TRI_TEMPLATE
void ZV_TRI::reset(bool createInitial)
{
    clearEdgeData();
    // The pages go whole, so the triangles' links need no unlinking visit first.
    m_mesh.m_vertices.clear();
    m_mesh.m_triangles.clear();
    for (Triangle*& c : m_cache)
    {
        c = ZV_NULL;
    }
    m_stack.clear();
    dropVertexSlots();
    m_vertexWalkSteps = 0;
    if (!createInitial)
    {
        return;
    }
    const int m = MAX_COORD;
    Vertex* v00 = createVertex(0, 0, CORNER_VERTEX_DATA);
    Vertex* v0m = createVertex(0, m, CORNER_VERTEX_DATA);
    Vertex* vm0 = createVertex(m, 0, CORNER_VERTEX_DATA);
    Vertex* vmm = createVertex(m, m, CORNER_VERTEX_DATA);
    if (!v00 || !v0m || !vm0 || !vmm)
    {
        m_hasErrors = true;
        return;
    }
    Triangle* t1 = createTriangle(v00, vm0, vmm);
    Triangle* t2 = createTriangle(v00, vmm, v0m);
    if (!t1 || !t2)
    {
        m_hasErrors = true;
        return;
    }
    Edge(t1, 2).bind(Edge(t2, 0));
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Vertex* ZV_TRI::createVertex(int x, int y, zvUint32 data)
{
    Vertex* v = m_mesh.m_vertices.allocate();
    if (v)
    {
        v->m_x = x;
        v->m_y = y;
        v->m_data = data;
    }
    return v;
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Triangle* ZV_TRI::createTriangle(Vertex* a, Vertex* b, Vertex* c)
{
    Triangle* t = m_mesh.m_triangles.allocate();
    if (!t)
    {
        return ZV_NULL;
    }
    t->vertices[0] = a;
    t->vertices[1] = b;
    t->vertices[2] = c;
    t->m_flags = 0;
    t->m_userValue = 0;
    cacheTriangle(t);
    return t;
}

ZV_TRI_TEMPLATE
void ZV_TRI::cacheTriangle(Triangle* t)
{
    const Vertex* a = t->vertices[0];
    const Vertex* b = t->vertices[1];
    const Vertex* c = t->vertices[2];
    // Four times the weighted centre, so the shift drops two more bits than the cell size.
    int col = (b->m_x + 2 * a->m_x + c->m_x) >> (D + 2 - G);
    int row = (b->m_y + 2 * a->m_y + c->m_y) >> (D + 2 - G);
    col = col < 0 ? 0 : (col >= GRID_SIZE ? GRID_SIZE - 1 : col);
    row = row < 0 ? 0 : (row >= GRID_SIZE ? GRID_SIZE - 1 : row);
    m_cache[row * GRID_SIZE + col] = t;
    t->m_flags = zvUint16(t->m_flags | 8);
}

ZV_TRI_TEMPLATE
void ZV_TRI::releaseTriangle(Triangle* t)
{
    if (!t)
    {
        return;
    }
    for (Triangle*& c : m_cache)
    {
        c = c == t ? ZV_NULL : c;
    }
    // The slots may name it; a failed split is rare enough to rebuild them later.
    dropVertexSlots();
    m_mesh.m_triangles.release(t);
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Triangle* ZV_TRI::gridStart(int x, int y) const
{
    int col = x >> (D - G);
    int row = y >> (D - G);
    col = col < 0 ? 0 : (col >= GRID_SIZE ? GRID_SIZE - 1 : col);
    row = row < 0 ? 0 : (row >= GRID_SIZE ? GRID_SIZE - 1 : row);
    Triangle* t = m_cache[row * GRID_SIZE + col];
    return t ? t : m_mesh.m_triangles.getFirst();
}

// ---------------------------------------------------------------------------
// Location and lookup

ZV_TRI_TEMPLATE
typename ZV_TRI::Location ZV_TRI::locateFrom(const Edge& start, int x, int y) const
{
    std::int64_t steps = 0;
    return walkTo(start, x, y, steps);
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Location ZV_TRI::walkTo(const Edge& start, int x, int y, std::int64_t& steps) const
{
    ZV_ASSERT(0x09845757, x >= 0 && x <= MAX_COORD && y >= 0 && y <= MAX_COORD, "Vertex out of domain");
    Triangle* restart = m_mesh.m_triangles.getFirst();
    if (!restart)
    {
        return {Location::FAILED, Edge()};
    }
    const int budgetPerWalk = getNumTriangles();
    Edge e = start.isValid() ? start : Edge(restart, 0);
    for (;;)
    {
        // The entry steps and the walk share one budget: neither may circle for ever.
        int budget = budgetPerWalk;
        std::int64_t d0 = orient(e, x, y);
        bool lost = false;
        while (d0 < 0)
        {
            if (e.isNaked())
            {
                // Only a point outside the domain lies beyond a border edge.
                return {Location::FAILED, Edge()};
            }
            if (steps++, budget-- <= 0)
            {
                lost = true;
                break;
            }
            e = e.link().next();
            d0 = orient(e, x, y);
        }
        while (!lost)
        {
            const Edge en = e.next();
            const Edge ep = e.prev();
            // The walk goes on into one of the two neighbours: fetching both while the
            // orientations are computed hides most of a large mesh's cache misses.
            const Edge ln = en.link();
            const Edge lp = ep.link();
            // A pool slot straddles cache lines: fetch the line of the corners and of the links,
            // not that of the list pointers at the record's head.
            if (ln.isValid())
            {
                __builtin_prefetch(&ln.m_triangle->vertices[0]);
                __builtin_prefetch(&ln.m_triangle->links[2]);
            }
            if (lp.isValid())
            {
                __builtin_prefetch(&lp.m_triangle->vertices[0]);
                __builtin_prefetch(&lp.m_triangle->links[2]);
            }
            const std::int64_t d1 = orient(en, x, y);
            const std::int64_t d2 = orient(ep, x, y);
            // By now the neighbours have mostly arrived: fetching their far corners too lets the
            // next step's orientations start without a second miss in a row.
            if (ln.isValid())
            {
                __builtin_prefetch(&ln.apex()->m_x);
            }
            if (lp.isValid())
            {
                __builtin_prefetch(&lp.apex()->m_x);
            }
            const bool takeNext = d1 < d2;
            const std::int64_t dmin = takeNext ? d1 : d2;
            if (dmin < 0)
            {
                const Edge cross = takeNext ? en : ep;
                if (cross.isNaked())
                {
                    return {Location::FAILED, Edge()};
                }
                if (steps++, budget-- <= 0)
                {
                    lost = true;
                    break;
                }
                e = cross.link();
                d0 = -dmin;
                continue;
            }
            const int zeros = (d0 == 0 ? 1 : 0) | (d1 == 0 ? 2 : 0) | (d2 == 0 ? 4 : 0);
            switch (zeros)
            {
            case 0:
                return {Location::IN_TRIANGLE, e};
            case 1:
                return {Location::ON_EDGE, e};
            case 2:
                return {Location::ON_EDGE, en};
            case 4:
                return {Location::ON_EDGE, ep};
            case 3:
                return {Location::ON_VERTEX, en};
            case 5:
                return {Location::ON_VERTEX, e};
            case 6:
                return {Location::ON_VERTEX, ep};
            default:
                return {Location::DEGENERATE, Edge()};
            }
        }
        if (!restart)
        {
            ZV_ERROR(0xB8C66B5F, "Cycle detected during point location");
            return {Location::FAILED, Edge()};
        }
        e = Edge(restart, 0);
        restart = restart->next;
    }
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Location ZV_TRI::locate(int x, int y) const
{
    Triangle* t = gridStart(x, y);
    return locateFrom(t ? Edge(t, 0) : Edge(), x, y);
}

ZV_TRI_TEMPLATE
void ZV_TRI::dropVertexSlots()
{
    m_vertexSlots.clear();
    m_numVertexSlotsUsed = 0;
}

ZV_TRI_TEMPLATE
bool ZV_TRI::buildVertexSlots(int capacity)
{
    dropVertexSlots();
    if (m_vertexSlots.reserveExactly(capacity).isFailure())
    {
        return false;
    }
    m_vertexSlots.setSizeUnchecked(capacity);
    for (VertexSlot& s : m_vertexSlots)
    {
        s = {ZV_NULL, ZV_NULL};
    }
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        for (int k = 0; k < 3; k++)
        {
            noteVertex(t->vertices[k], t);
        }
    }
    return m_vertexSlots.getSize() > 0;
}

ZV_TRI_TEMPLATE
bool ZV_TRI::growVertexSlots()
{
    // The slots already name every vertex: moving them over reads the table in order, where a
    // build from the triangles would visit each corner of a mesh several times larger.
    zvArray<VertexSlot, ALLOCATOR> old;
    old.swap(m_vertexSlots);
    const int capacity = 2 * old.getSize();
    if (m_vertexSlots.reserveExactly(capacity).isFailure())
    {
        return false;
    }
    m_vertexSlots.setSizeUnchecked(capacity);
    for (VertexSlot& s : m_vertexSlots)
    {
        s = {ZV_NULL, ZV_NULL};
    }
    for (const VertexSlot& s : old)
    {
        if (s.m_vertex)
        {
            *findVertexSlot(s.m_vertex->m_x, s.m_vertex->m_y) = s;
        }
    }
    old.clearAndDeallocate();
    return true;
}

ZV_TRI_TEMPLATE
typename ZV_TRI::VertexSlot* ZV_TRI::findVertexSlot(int x, int y)
{
    const unsigned mask = unsigned(m_vertexSlots.getSize()) - 1u;
    unsigned h = unsigned(x) * 0x9E3779B1u ^ unsigned(y) * 0x85EBCA77u;
    h ^= h >> 15;
    for (unsigned i = h & mask;; i = (i + 1u) & mask)
    {
        VertexSlot& s = m_vertexSlots[int(i)];
        if (!s.m_vertex || (s.m_vertex->m_x == x && s.m_vertex->m_y == y))
        {
            return &s;
        }
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::noteVertex(Vertex* v, Triangle* t)
{
    if (m_vertexSlots.getSize() == 0)
    {
        return;
    }
    VertexSlot* s = findVertexSlot(v->m_x, v->m_y);
    if (!s->m_vertex)
    {
        if (2 * (m_numVertexSlotsUsed + 1) > m_vertexSlots.getSize())
        {
            if (!growVertexSlots())
            {
                dropVertexSlots();
                return;
            }
            s = findVertexSlot(v->m_x, v->m_y);
        }
        m_numVertexSlotsUsed++;
    }
    *s = {v, t};
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Location ZV_TRI::locateKnownVertex(int x, int y)
{
    if (m_vertexSlots.getSize() == 0)
    {
        if (getNumVertices() < VERTEX_SLOTS_MIN_VERTICES || 4 * m_vertexWalkSteps < std::int64_t(getNumTriangles()))
        {
            Triangle* t = gridStart(x, y);
            return walkTo(t ? Edge(t, 0) : Edge(), x, y, m_vertexWalkSteps);
        }
        int capacity = 1;
        while (capacity < 4 * getNumVertices())
        {
            capacity *= 2;
        }
        if (!buildVertexSlots(capacity))
        {
            dropVertexSlots();
            return locate(x, y);
        }
    }
    VertexSlot* s = findVertexSlot(x, y);
    if (!s->m_vertex)
    {
        // Not a vertex the slots know: the ordinary location decides.
        return locate(x, y);
    }
    Triangle* t = s->m_triangle;
    for (int k = 0; k < 3; k++)
    {
        if (t->vertices[k] == s->m_vertex)
        {
            return {Location::ON_VERTEX, Edge(t, k)};
        }
    }
    // Flips took the triangle off the vertex; it is still close by.
    const Location loc = locateFrom(Edge(t, 0), x, y);
    if (loc.m_type == Location::ON_VERTEX)
    {
        s->m_triangle = loc.m_edge.m_triangle;
    }
    return loc;
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Location ZV_TRI::locateKnownVertex(const Edge& hint, int x, int y)
{
    if (!hint.isValid())
    {
        return locateKnownVertex(x, y);
    }
    const Vertex* v = hint.start();
    if (v->m_x == x && v->m_y == y)
    {
        return {Location::ON_VERTEX, hint};
    }
    // A split or flips since took the hint's triangle off the vertex; it is still close by.
    return locateFrom(hint, x, y);
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Edge ZV_TRI::findVertex(const Edge& hint, const Vertex* v) const
{
    if (hint.isValid() && hint.start() == v)
    {
        return hint;
    }
    const Location loc = hint.isValid() ? locateFrom(hint, v->m_x, v->m_y) : locate(v->m_x, v->m_y);
    const bool found = loc.m_edge.isValid() && loc.m_edge.start() == v;
    ZV_ASSERT(0x00078244, found, "Vertex does not exist");
    return found ? loc.m_edge : Edge();
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Edge ZV_TRI::findEdge(const Edge& hint, const Vertex* s, const Vertex* t) const
{
    Edge e = findVertex(hint, s);
    if (!e.isValid())
    {
        return Edge();
    }
    if (e.end() == t)
    {
        return e;
    }
    // A fan around s has no more edges than the mesh has triangles, plus the border edge.
    const int maxTurns = getNumTriangles() + 1;
    const bool onBorder = s->m_x == 0 || s->m_y == 0 || s->m_x == MAX_COORD || s->m_y == MAX_COORD;
    if (onBorder)
    {
        for (int n = 0; n < maxTurns && !e.isNaked(); n++)
        {
            e = e.link().next();
        }
    }
    const Edge first = e;
    for (int n = 0; n < maxTurns; n++)
    {
        if (e.end() == t)
        {
            return e;
        }
        const Edge p = e.prev();
        if (p.isNaked())
        {
            break;
        }
        e = p.link();
        if (e == first)
        {
            break;
        }
    }
    ZV_ASSERT(0x00078754, false, "Edge does not exist");
    return Edge();
}

ZV_TRI_TEMPLATE
bool ZV_TRI::isConstrained(const Edge& e) const
{
    if (!e.isValid())
    {
        return false;
    }
    // The bit lives on the master half-edge, e or its twin: when neither triangle holds any
    // constrained bit the vertex order need not be looked at (every edge of a point set).
    if ((e.m_triangle->m_flags & 7) == 0 && (e.isNaked() || (e.link().m_triangle->m_flags & 7) == 0))
    {
        return false;
    }
    const Edge m = Mesh::master(e);
    return ((m.m_triangle->m_flags >> m.m_index) & 1) != 0;
}

ZV_TRI_TEMPLATE
void ZV_TRI::setConstrained(const Edge& e)
{
    const Edge m = Mesh::master(e);
    m.m_triangle->m_flags = zvUint16(m.m_triangle->m_flags | (1 << m.m_index));
}

ZV_TRI_TEMPLATE
bool ZV_TRI::clearConstrained(const Edge& e)
{
    // As in isConstrained: neither triangle holding a bit, there is none to clear.
    if ((e.m_triangle->m_flags & 7) == 0 && (e.isNaked() || (e.link().m_triangle->m_flags & 7) == 0))
    {
        return false;
    }
    const Edge m = Mesh::master(e);
    const bool was = ((m.m_triangle->m_flags >> m.m_index) & 1) != 0;
    m.m_triangle->m_flags = zvUint16(m.m_triangle->m_flags & ~(1 << m.m_index));
    return was;
}

ZV_TRI_TEMPLATE
int ZV_TRI::computeRegions()
{
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        t->setRegion(TRIANGLE_BASE::REGION_UNASSIGNED);
    }
    Triangle* seed = m_cache[0] ? m_cache[0] : m_mesh.m_triangles.getFirst();
    if (!seed)
    {
        return 0;
    }
    const Location loc = locateFrom(Edge(seed, 0), 0, 0);
    if (!loc.m_edge.isValid())
    {
        return 0;
    }
    zvArray<Triangle*, ALLOCATOR> current;
    zvArray<Triangle*, ALLOCATOR> next;
    auto push = [](zvArray<Triangle*, ALLOCATOR>& a, Triangle* t)
    {
        const int size = a.getSize();
        a.pushBack(t);
        return a.getSize() != size;
    };
    if (!push(current, loc.m_edge.m_triangle))
    {
        return -1;
    }
    for (int r = 0;; r++)
    {
        if (r >= TRIANGLE_BASE::REGION_UNASSIGNED)
        {
            // The 11-bit field holds 2047 as "unassigned": a further region cannot be told apart.
            ZV_REPORT(0xFFFFFFFF,
                      "Too many regions for the region field: more than " << int(TRIANGLE_BASE::REGION_UNASSIGNED - 1));
            return -1;
        }
        next.clear();
        while (current.getSize() > 0)
        {
            Triangle* t = current.back();
            current.popBack();
            if (t->getRegion() != TRIANGLE_BASE::REGION_UNASSIGNED)
            {
                continue;
            }
            t->setRegion(r);
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (e.isNaked())
                {
                    continue;
                }
                Triangle* u = e.link().m_triangle;
                if (u->getRegion() != TRIANGLE_BASE::REGION_UNASSIGNED)
                {
                    continue;
                }
                if (!push(isConstrained(e) ? next : current, u))
                {
                    return -1;
                }
            }
        }
        if (next.getSize() == 0)
        {
            return r + 1;
        }
        current.swap(next);
    }
}

ZV_TRI_TEMPLATE
zvResultEnum ZV_TRI::floodFillRegionsEvenOdd()
{
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        t->setRegion(TRIANGLE_BASE::REGION_UNASSIGNED);
    }
    Triangle* seed = m_cache[0] ? m_cache[0] : m_mesh.m_triangles.getFirst();
    if (!seed)
    {
        return ZV_SUCCESS;
    }
    const Location loc = locateFrom(Edge(seed, 0), 0, 0);
    if (!loc.m_edge.isValid())
    {
        return ZV_SUCCESS;
    }
    // The two stacks trade roles from wave to wave: the current wave's and the next one's.
    zvInplaceArray<Edge, 64, ALLOCATOR> start;
    m_stack.clear();
    zvArray<Edge, ALLOCATOR>* current = &start;
    zvArray<Edge, ALLOCATOR>* next = &m_stack;
    auto push = [](zvArray<Edge, ALLOCATOR>& a, const Edge& e)
    {
        if (a.reserve(a.getSize() + 1).isFailure())
        {
            return false;
        }
        a.pushBack(e);
        return true;
    };
    if (!push(*current, loc.m_edge))
    {
        return ZV_FAILURE;
    }
    for (int region = 0;; region++)
    {
        while (current->getSize() > 0)
        {
            Triangle* t = current->back().m_triangle;
            current->popBack();
            if (t->getRegion() != TRIANGLE_BASE::REGION_UNASSIGNED)
            {
                continue;
            }
            // The 11-bit field keeps its all-ones value for "unassigned".
            t->setRegion(region < TRIANGLE_BASE::REGION_UNASSIGNED ? region : TRIANGLE_BASE::REGION_UNASSIGNED - 1);
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (e.isNaked())
                {
                    continue;
                }
                const Edge twin = e.link();
                if (twin.m_triangle->getRegion() != TRIANGLE_BASE::REGION_UNASSIGNED)
                {
                    continue;
                }
                const bool boundary =
                    isConstrained(e) &&
                    (((getEdgeDataCount(getEdgeData(e)) + getEdgeDataCount(getEdgeData(twin))) & 1) != 0);
                if (!push(boundary ? *next : *current, twin))
                {
                    return ZV_FAILURE;
                }
            }
        }
        if (next->getSize() == 0)
        {
            return ZV_SUCCESS;
        }
        zvArray<Edge, ALLOCATOR>* const done = current;
        current = next;
        next = done;
    }
}

ZV_TRI_TEMPLATE
bool ZV_TRI::isEdgeDataInside() const
{
    int inside = 0;
    int outside = 0;
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        if ((t->getRegion() & 1) == 0)
        {
            continue;
        }
        for (int i = 0; i < 3; i++)
        {
            const Edge e(t, i);
            if (getEdgeData(e))
            {
                inside++;
            }
            else if (e.isNaked() || getEdgeData(e.link()))
            {
                outside++;
            }
        }
    }
    return inside > outside;
}

namespace zvgpTriangulatorDetail
{
    /// Source element to copy, for copyTo.
    struct PointerPair
    {
        const void* m_key;
        void* m_value;
        ZV_FORCE_INLINE zvUint32 getHash() const
        {
            const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(m_key) >> 4;
            return zvUint32(p ^ (p >> 32)) * 2654435761u;
        }
        ZV_FORCE_INLINE bool operator==(const PointerPair& o) const { return m_key == o.m_key; }
    };
} // namespace zvgpTriangulatorDetail

ZV_TRI_TEMPLATE
zvResultEnum ZV_TRI::copyTo(zvgpTriangulatorType& dst) const
{
    using zvgpTriangulatorDetail::PointerPair;
    if (&dst == this)
    {
        return ZV_SUCCESS;
    }
    dst.m_fromDomain = m_fromDomain;
    dst.m_toDomain = m_toDomain;
    dst.m_domainMargin = m_domainMargin;
    dst.reset(false);

    const int numElements = getNumVertices() + getNumTriangles();
    zvGeometryProcessing::HashTable<PointerPair, ALLOCATOR> map(numElements / 2 + 1);
    auto lookup = [&map](const void* key) -> void*
    {
        const PointerPair k = {key, ZV_NULL};
        PointerPair* p = map.find(k);
        return p ? p->m_value : ZV_NULL;
    };
    for (Vertex* v = m_mesh.m_vertices.getFirst(); v; v = v->next)
    {
        Vertex* c = dst.createVertex(v->m_x, v->m_y, v->m_data);
        if (!c || !map.insert(PointerPair{v, c}))
        {
            dst.m_hasErrors = true;
            return ZV_FAILURE;
        }
        static_cast<VERTEX_BASE&>(*c) = static_cast<const VERTEX_BASE&>(*v);
    }
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        Triangle* c = dst.m_mesh.m_triangles.allocate();
        if (!c || !map.insert(PointerPair{t, c}))
        {
            dst.m_hasErrors = true;
            return ZV_FAILURE;
        }
        for (int i = 0; i < 3; i++)
        {
            c->vertices[i] = static_cast<Vertex*>(lookup(t->vertices[i]));
        }
        static_cast<TRIANGLE_BASE&>(*c) = static_cast<const TRIANGLE_BASE&>(*t);
    }
    for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
    {
        Triangle* c = static_cast<Triangle*>(lookup(t));
        for (int i = 0; i < 3; i++)
        {
            const zvgpTopology::Link l = t->links[i];
            if (l < 4)
            {
                c->links[i] = l;
                continue;
            }
            Triangle* n = static_cast<Triangle*>(lookup(reinterpret_cast<void*>(l & ~zvgpTopology::Link(3))));
            c->links[i] = reinterpret_cast<zvgpTopology::Link>(n) + (l & 3);
        }
        for (int i = 0; i < 3; i++)
        {
            if (const EDGE_DATA* data = getEdgeData(Edge(t, i)))
            {
                dst.addEdgeData(Edge(c, i), *data);
            }
        }
    }
    for (int i = 0; i < GRID_SIZE * GRID_SIZE; i++)
    {
        dst.m_cache[i] = m_cache[i] ? static_cast<Triangle*>(lookup(m_cache[i])) : ZV_NULL;
    }
    return dst.m_hasErrors ? ZV_FAILURE : ZV_SUCCESS;
}

// ---------------------------------------------------------------------------
// Stack helpers

ZV_TRI_TEMPLATE
bool ZV_TRI::reserveStack(int extra)
{
    if (m_stack.reserve(m_stack.getSize() + extra).isFailure())
    {
        m_hasErrors = true;
        return false;
    }
    return true;
}

ZV_TRI_TEMPLATE
bool ZV_TRI::pushStack(const Edge& e)
{
    const int size = m_stack.getSize();
    m_stack.pushBack(e);
    if (m_stack.getSize() == size)
    {
        m_hasErrors = true;
        return false;
    }
    return true;
}

ZV_TRI_TEMPLATE
void ZV_TRI::inheritAttributes(Triangle* to, const Triangle* from) const
{
    // Bit 4 and the region; the constrained bits and the grid bit stay the new triangle's own.
    to->m_flags = zvUint16((to->m_flags & 0x0F) | (from->m_flags & 0xFFF0));
    to->m_userValue = from->m_userValue;
}

// ---------------------------------------------------------------------------
// Vertex insertion

ZV_TRI_TEMPLATE
typename ZV_TRI::Insertion ZV_TRI::insertVertex(int x, int y, bool restoreDelaunay)
{
    const int m = m_domainMargin;
    ZV_ASSERT(0x09345757, x >= m && x <= MAX_COORD - m && y >= m && y <= MAX_COORD - m, "Vertex out of domain");
    return insertVertexAt(x, y, restoreDelaunay, locate(x, y), false);
}

namespace zvgpTriangulatorDetail
{
    /// One level of the Hilbert curve as a state machine: the state is the transform the levels
    /// above left on the coordinates (bit 0 x and y swapped, bit 1 both complemented; the two
    /// commute), the cell's bits (rx, ry) under it give the level's digit and the next state.
    constexpr unsigned hilbertStep(unsigned state, unsigned bx, unsigned by, unsigned& digit)
    {
        unsigned rx = (state & 1u) ? by : bx;
        unsigned ry = (state & 1u) ? bx : by;
        rx ^= state >> 1;
        ry ^= state >> 1;
        digit = (3u * rx) ^ ry;
        if (ry == 0u)
        {
            state ^= 1u | (rx << 1);
        }
        return state;
    }

    /// Three levels at once: entry (state << 6 | x bits << 3 | y bits) holds the six digit bits
    /// and the next state above them.
    struct HilbertTable
    {
        unsigned char m_entries[256];
        constexpr HilbertTable() : m_entries()
        {
            for (unsigned e = 0; e < 256u; e++)
            {
                unsigned state = e >> 6;
                unsigned digits = 0;
                for (int level = 2; level >= 0; level--)
                {
                    unsigned digit = 0;
                    state = hilbertStep(state, (e >> (3 + level)) & 1u, (e >> level) & 1u, digit);
                    digits = digits << 2 | digit;
                }
                m_entries[e] = static_cast<unsigned char>(state << 6 | digits);
            }
        }
    };
    inline constexpr HilbertTable HILBERT_TABLE{};
} // namespace zvgpTriangulatorDetail

ZV_TRI_TEMPLATE
std::uint64_t ZV_TRI::hilbertIndex(unsigned x, unsigned y, int bits)
{
    // The levels above a multiple of three one at a time, the rest three at a time: the same
    // digits as turning the quadrants level by level, without a branch per level.
    unsigned state = 0;
    std::uint64_t d = 0;
    int level = bits;
    while (level % 3 != 0)
    {
        level--;
        unsigned digit = 0;
        state = zvgpTriangulatorDetail::hilbertStep(state, (x >> level) & 1u, (y >> level) & 1u, digit);
        d = d << 2 | digit;
    }
    while (level > 0)
    {
        level -= 3;
        const unsigned e = zvgpTriangulatorDetail::HILBERT_TABLE
                               .m_entries[state << 6 | ((x >> level) & 7u) << 3 | ((y >> level) & 7u)];
        state = e >> 6;
        d = d << 6 | (e & 63u);
    }
    return d;
}

ZV_TRI_TEMPLATE
void ZV_TRI::sortCurveKeys(zvArray<std::uint64_t, ALLOCATOR>& keys, int indexBits, int curveKeyBits)
{
    const int count = keys.getSize();
    // The keys start in index order and their curve positions are distinct only in
    // curveKeyBits: stable radix passes over those bits alone give the order of the whole keys.
    // Small sets, or a refused scratch, take the comparison sort.
    const int passes = (curveKeyBits + RADIX_DIGIT_BITS - 1) / RADIX_DIGIT_BITS;
    zvArray<std::uint64_t, ALLOCATOR> scratch;
    if (count < RADIX_MIN_KEYS || passes == 0 || scratch.reserveExactly(count).isFailure())
    {
        std::sort(keys.begin(), keys.end());
        return;
    }
    scratch.setSizeUnchecked(count);
    const int digitBits = (curveKeyBits + passes - 1) / passes;
    const unsigned mask = (1u << digitBits) - 1u;
    int starts[1 << RADIX_DIGIT_BITS];
    for (int pass = 0; pass < passes; pass++)
    {
        const int shift = indexBits + pass * digitBits;
        const std::uint64_t* src = keys.begin();
        std::uint64_t* dst = scratch.begin();
        for (unsigned b = 0; b <= mask; b++)
        {
            starts[b] = 0;
        }
        for (int k = 0; k < count; k++)
        {
            starts[unsigned(src[k] >> shift) & mask]++;
        }
        int sum = 0;
        for (unsigned b = 0; b <= mask; b++)
        {
            const int n = starts[b];
            starts[b] = sum;
            sum += n;
        }
        for (int k = 0; k < count; k++)
        {
            dst[starts[unsigned(src[k] >> shift) & mask]++] = src[k];
        }
        keys.swap(scratch);
    }
}

ZV_TRI_TEMPLATE
zvResultEnum ZV_TRI::insertVertices(const int* xy, int count, Vertex** verticesOut)
{
    if (count <= 0)
    {
        return ZV_SUCCESS;
    }
    if (verticesOut)
    {
        for (int k = 0; k < count; k++)
        {
            verticesOut[k] = ZV_NULL;
        }
    }
    // One 64-bit key per point: its curve position above its index, so the sort needs no second
    // array and equal positions keep the input order.
    int indexBits = 1;
    while ((std::int64_t(1) << indexBits) < count)
    {
        indexBits++;
    }
    // Cells a few times smaller than the points' mean spacing: finer cells order nothing more.
    int curveBits = (indexBits + 1) / 2 + 2;
    curveBits = curveBits < D ? curveBits : D;
    curveBits = curveBits < (64 - indexBits) / 2 ? curveBits : (64 - indexBits) / 2;
    const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1u;
    zvArray<std::uint64_t, ALLOCATOR> order;
    if (order.reserveExactly(count).isFailure())
    {
        m_hasErrors = true;
        return ZV_FAILURE;
    }
    order.setSizeUnchecked(count);
    const int m = m_domainMargin;
    for (int k = 0; k < count; k++)
    {
        const int x = xy[2 * k];
        const int y = xy[2 * k + 1];
        ZV_ASSERT(0x09345757, x >= m && x <= MAX_COORD - m && y >= m && y <= MAX_COORD - m, "Vertex out of domain");
        const unsigned cx = unsigned(x < 0 ? 0 : (x > MAX_COORD ? MAX_COORD : x)) >> (D - curveBits);
        const unsigned cy = unsigned(y < 0 ? 0 : (y > MAX_COORD ? MAX_COORD : y)) >> (D - curveBits);
        order[k] = hilbertIndex(cx, cy, curveBits) << indexBits | std::uint64_t(k);
    }
    sortCurveKeys(order, indexBits, 2 * curveBits);
    Edge last;
    for (int n = 0; n < count; n++)
    {
        const int k = int(order[n] & indexMask);
        // The points are read in curve order, scattered over xy: fetch the next one's while
        // this one is inserted.
        if (n + 1 < count)
        {
            __builtin_prefetch(&xy[2 * (order[n + 1] & indexMask)]);
        }
        const int x = xy[2 * k];
        const int y = xy[2 * k + 1];
        const Insertion r = insertVertexAt(x, y, true, last.isValid() ? locateFrom(last, x, y) : locate(x, y), false);
        if (r.m_type == Insertion::OUT_OF_MEMORY)
        {
            return ZV_FAILURE;
        }
        if (verticesOut && (r.m_type == Insertion::SUCCESS || r.m_type == Insertion::ALREADY_PRESENT))
        {
            verticesOut[k] = r.m_edge.start();
        }
        if (r.m_edge.isValid())
        {
            last = r.m_edge;
        }
    }
    return ZV_SUCCESS;
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Insertion ZV_TRI::insertVertexAt(int x, int y, bool restoreDelaunay, const Location& location,
                                                  bool splitConstrained)
{
    if (!location.m_edge.isValid() || unsigned(location.m_edge.m_index) > 2u)
    {
        return {Insertion::LOCATION_FAILED, Edge()};
    }
    if (location.m_type == Location::ON_VERTEX)
    {
        Vertex* w = location.m_edge.start();
        ZV_ASSERT(0x2B1C5E01, w->m_x == x && w->m_y == y, "Invalid edge");
        if (w->m_data & 1)
        {
            return {Insertion::ALREADY_PRESENT, location.m_edge};
        }
        w->m_data |= 1;
        return {Insertion::SUCCESS, location.m_edge};
    }

    if (location.m_type == Location::IN_TRIANGLE)
    {
        const Edge e = location.m_edge;
        Triangle* t = e.m_triangle;
        const int i = e.m_index;
        const Edge en = e.next();
        const Edge ep = e.prev();
        Vertex* a = e.start();
        Vertex* b = e.end();
        Vertex* c = e.apex();
        Vertex* v = createVertex(x, y, USER_VERTEX_DATA);
        if (!v)
        {
            m_hasErrors = true;
            return {Insertion::OUT_OF_MEMORY, Edge()};
        }
        // The triangles first: a failure then leaves the triangulation as it was, apart from the lone vertex.
        Triangle* tm = createTriangle(b, c, v);
        Triangle* tn = tm ? createTriangle(c, a, v) : ZV_NULL;
        if (!tm || !tn)
        {
            releaseTriangle(tm);
            m_hasErrors = true;
            return {Insertion::OUT_OF_MEMORY, Edge()};
        }
        const bool bitNext = clearConstrained(en);
        const bool bitPrev = clearConstrained(ep);
        inheritAttributes(tm, t);
        inheritAttributes(tn, t);
        const Edge twinNext = en.link();
        const Edge twinPrev = ep.link();
        if constexpr (IS_DENSE)
        {
            moveDenseSlot(en, Edge(tm, 0));
            moveDenseSlot(ep, Edge(tn, 0));
        }
        t->vertices[zvgpTopology::prevIndex(i)] = v;
        Edge(tm, 0).bind(twinNext);
        Edge(tn, 0).bind(twinPrev);
        Edge(tm, 1).bind(Edge(tn, 2));
        Edge(tm, 2).bind(en);
        Edge(tn, 1).bind(ep);
        if (bitNext)
        {
            setConstrained(Edge(tm, 0));
        }
        if (bitPrev)
        {
            setConstrained(Edge(tn, 0));
        }
        Edge result = ep;
        if (restoreDelaunay)
        {
            if (!reserveStack(3))
            {
                return {Insertion::OUT_OF_MEMORY, Edge()};
            }
            pushStack(Edge(tm, 0));
            pushStack(Edge(tn, 0));
            pushStack(e);
            flipStackedEdges();
            result = findVertex(result, v);
        }
        ZV_ASSERT(0x2B1C5E02, result.isValid() && result.start() == v, "Invalid edge");
        if (result.isValid())
        {
            cacheTriangle(result.m_triangle);
            noteVertex(v, result.m_triangle);
        }
        return {Insertion::SUCCESS, result};
    }

    if (location.m_type == Location::ON_EDGE)
    {
        const Edge e = location.m_edge;
        if (!splitConstrained && isConstrained(e))
        {
            return {Insertion::ON_CONSTRAINED_EDGE, e};
        }
        Triangle* t = e.m_triangle;
        const int i = e.m_index;
        const Edge tNext = e.next();
        const Edge tPrev = e.prev();
        Vertex* s = e.start();
        Vertex* en = e.end();
        Vertex* a1 = e.apex();
        const Edge twin = e.link();
        Vertex* v = createVertex(x, y, USER_VERTEX_DATA);
        if (!v)
        {
            m_hasErrors = true;
            return {Insertion::OUT_OF_MEMORY, Edge()};
        }
        // The triangles first: a failure then leaves the triangulation as it was, apart from the lone vertex.
        Triangle* tt = createTriangle(a1, s, v);
        Triangle* tu = (tt && twin.isValid()) ? createTriangle(twin.apex(), en, v) : ZV_NULL;
        if (!tt || (twin.isValid() && !tu))
        {
            releaseTriangle(tt);
            m_hasErrors = true;
            return {Insertion::OUT_OF_MEMORY, Edge()};
        }
        const bool wasConstrained = clearConstrained(e);
        Holder holder;
        if (wasConstrained)
        {
            takeEdgeData(e, holder);
        }
        const bool keepConstraint = wasConstrained && splitConstrained;
        Edge stackEntries[4];
        int numEntries = 0;
        if (!twin.isValid())
        {
            const bool bitPrev = clearConstrained(tPrev);
            Triangle* tn = tt;
            inheritAttributes(tn, t);
            const Edge oldPrev = tPrev.link();
            if constexpr (IS_DENSE)
            {
                moveDenseSlot(tPrev, Edge(tn, 0));
            }
            t->vertices[i] = v;
            Edge(tn, 0).bind(oldPrev);
            Edge(tn, 1).bind(Edge());
            Edge(tn, 2).bind(tPrev);
            if (bitPrev)
            {
                setConstrained(Edge(tn, 0));
            }
            if (keepConstraint)
            {
                setConstrained(Edge(tn, 1));
                setConstrained(e);
                restoreEdgeData(Edge(tn, 1), holder);
                restoreEdgeData(e, holder);
            }
            stackEntries[numEntries++] = tNext;
            stackEntries[numEntries++] = Edge(tn, 0);
        }
        else
        {
            Triangle* u = twin.m_triangle;
            const int j = twin.m_index;
            const Edge uNext = twin.next();
            const Edge uPrev = twin.prev();
            const bool bitT = clearConstrained(tPrev);
            const bool bitU = clearConstrained(uPrev);
            inheritAttributes(tt, t);
            inheritAttributes(tu, u);
            const Edge oldTPrev = tPrev.link();
            const Edge oldUPrev = uPrev.link();
            if constexpr (IS_DENSE)
            {
                moveDenseSlot(tPrev, Edge(tt, 0));
                moveDenseSlot(uPrev, Edge(tu, 0));
            }
            u->vertices[j] = v;
            t->vertices[i] = v;
            Edge(tt, 0).bind(oldTPrev);
            Edge(tu, 0).bind(oldUPrev);
            Edge(tt, 1).bind(twin);
            Edge(tu, 1).bind(e);
            Edge(tt, 2).bind(tPrev);
            Edge(tu, 2).bind(uPrev);
            if (bitT)
            {
                setConstrained(Edge(tt, 0));
            }
            if (bitU)
            {
                setConstrained(Edge(tu, 0));
            }
            if (keepConstraint)
            {
                setConstrained(Edge(tt, 1));
                setConstrained(Edge(tu, 1));
                // The halves running the split edge's way (s->v, v->e) take the first slot.
                restoreEdgeData(Edge(tt, 1), holder);
                restoreEdgeData(e, holder);
            }
            stackEntries[numEntries++] = tNext;
            stackEntries[numEntries++] = uNext;
            stackEntries[numEntries++] = Edge(tt, 0);
            stackEntries[numEntries++] = Edge(tu, 0);
        }
        Edge result = e;
        if (restoreDelaunay)
        {
            if (!reserveStack(numEntries))
            {
                return {Insertion::OUT_OF_MEMORY, Edge()};
            }
            for (int k = 0; k < numEntries; k++)
            {
                pushStack(stackEntries[k]);
            }
            flipStackedEdges();
            result = findVertex(result, v);
        }
        ZV_ASSERT(0x2B1C5E03, result.isValid() && result.start() == v, "Invalid edge");
        if (result.isValid())
        {
            noteVertex(v, result.m_triangle);
        }
        return {Insertion::SUCCESS, result};
    }

    return {Insertion::LOCATION_FAILED, Edge()};
}

// ---------------------------------------------------------------------------
// Delaunay flips

ZV_TRI_TEMPLATE
bool ZV_TRI::canFlip(const Edge& e) const
{
    if (!e.isValid() || e.isNaked() || isConstrained(e))
    {
        return false;
    }
    const Vertex* s = e.start();
    const Vertex* t = e.end();
    const Vertex* a1 = e.apex();
    const Vertex* a2 = e.link().apex();
    return orient(a1, s, a2->m_x, a2->m_y) > 0 && orient(a2, t, a1->m_x, a1->m_y) > 0;
}

ZV_TRI_TEMPLATE
bool ZV_TRI::isDelaunay(const Edge& e) const
{
    if (e.isNaked() || isConstrained(e))
    {
        return true;
    }
    const Vertex* s = e.start();
    const Vertex* t = e.end();
    return inCircle(e.apex(), s, t, e.link().apex());
}

ZV_TRI_TEMPLATE
bool ZV_TRI::inCircle(const Vertex* a, const Vertex* b, const Vertex* c, const Vertex* p)
{
    if constexpr (D <= 15)
    {
        // Differences fit 16 bits, squared lengths and crosses 32; each product fits 64 bits,
        // and their sum is taken wider still so no configuration can overflow.
        const std::int64_t ax = a->m_x - p->m_x, ay = a->m_y - p->m_y;
        const std::int64_t bx = b->m_x - p->m_x, by = b->m_y - p->m_y;
        const std::int64_t cx = c->m_x - p->m_x, cy = c->m_y - p->m_y;
        const std::int64_t la = ax * ax + ay * ay;
        const std::int64_t lb = bx * bx + by * by;
        const std::int64_t lc = cx * cx + cy * cy;
        const __int128 det = __int128(la * (bx * cy - by * cx)) + __int128(lb * (cx * ay - cy * ax)) +
                             __int128(lc * (ax * by - ay * bx));
        return det <= 0;
    }
    else
    {
        const zvReal ax = zvReal(a->m_x - p->m_x), ay = zvReal(a->m_y - p->m_y);
        const zvReal bx = zvReal(b->m_x - p->m_x), by = zvReal(b->m_y - p->m_y);
        const zvReal cx = zvReal(c->m_x - p->m_x), cy = zvReal(c->m_y - p->m_y);
        const zvReal det = (ax * ax + ay * ay) * (bx * cy - by * cx) + (bx * bx + by * by) * (cx * ay - cy * ax) +
                           (cx * cx + cy * cy) * (ax * by - ay * bx);
        return det <= 0.0f;
    }
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Edge ZV_TRI::flipEdge(const Edge& e)
{
    if (!canFlip(e))
    {
        // A naked, constrained or non-convex flip would dereference no twin, invert
        // triangles or misplace constraint bits: refuse it.
        ZV_ASSERT(0x00122374, false, "Invalid flip");
        return Edge();
    }
    return flipConvexEdge(e, false);
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Edge ZV_TRI::flipConvexEdge(const Edge& e, bool withoutData)
{
    Triangle* t = e.m_triangle;
    const int i = e.m_index;
    const Edge twin = e.link();
    Triangle* u = twin.m_triangle;
    const int j = twin.m_index;
    if constexpr (HAS_DATA)
    {
        // The diagonal disappears; data it still carried has no edge to stay with.
        if (!withoutData)
        {
            removeEdgeData(e);
            removeEdgeData(twin);
        }
    }
    const bool bitT = clearConstrained(e.prev());
    const bool bitU = clearConstrained(twin.prev());
    if constexpr (IS_DENSE)
    {
        // The outer half-edges a1->s and a2->t move to (U, j) and (T, i).
        moveDenseSlot(e.prev(), twin);
        moveDenseSlot(twin.prev(), e);
    }
    // The links Edge::flip writes, in its order, without its check that each pair runs
    // opposite: the quadrilateral of a convex edge is whole by construction.
    const int pi = zvgpTopology::prevIndex(i);
    const int pj = zvgpTopology::prevIndex(j);
    t->vertices[i] = u->vertices[pj];
    u->vertices[j] = t->vertices[pi];
    const zvgpTopology::Link outer1 = t->links[pi];
    const zvgpTopology::Link outer2 = u->links[pj];
    u->links[j] = outer1;
    if (outer1 >= 4)
    {
        Edge::fromLink(outer1).linkWord() = reinterpret_cast<zvgpTopology::Link>(u) + zvgpTopology::Link(j);
    }
    t->links[i] = outer2;
    if (outer2 >= 4)
    {
        Edge::fromLink(outer2).linkWord() = reinterpret_cast<zvgpTopology::Link>(t) + zvgpTopology::Link(i);
    }
    t->links[pi] = reinterpret_cast<zvgpTopology::Link>(u) + zvgpTopology::Link(pj);
    u->links[pj] = reinterpret_cast<zvgpTopology::Link>(t) + zvgpTopology::Link(pi);
    const Edge d(t, pi);
    if (bitT)
    {
        setConstrained(Edge(u, j));
    }
    if (bitU)
    {
        setConstrained(Edge(t, i));
    }
    return d;
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Edge ZV_TRI::flipEdgeChecked(const Edge& e)
{
    if (hasAnyEdgeData(e))
    {
        // The data would be lost with the edge: refuse.
        ZV_ASSERT(0x190FF717, false, "Cannot flip an edge with attached data");
        return Edge();
    }
    return flipEdge(e);
}

ZV_TRI_TEMPLATE
void ZV_TRI::flipStackedEdges()
{
    const std::int64_t budget = 3 * std::int64_t(getNumTriangles()) + 1;
    std::int64_t steps = 0;
    while (m_stack.getSize() > 0)
    {
        const Edge e = m_stack.back();
        m_stack.popBack();
        // isDelaunay, canFlip and hasAnyEdgeData over one read of the two triangles: a naked
        // or constrained edge stays, else the in-circle test and the convexity decide.
        Triangle* const t = e.m_triangle;
        const zvgpTopology::Link word = t->links[e.m_index];
        if (word >= 4)
        {
            const Triangle* const u = Edge::fromLink(word).m_triangle;
            const int i = e.m_index;
            const int j = int(word & 3);
            if (((t->m_flags | u->m_flags) & 7) == 0 || !isConstrained(e))
            {
                const Vertex* const s = t->vertices[i];
                const Vertex* const te = t->vertices[zvgpTopology::nextIndex(i)];
                const Vertex* const a1 = t->vertices[zvgpTopology::prevIndex(i)];
                const Vertex* const a2 = u->vertices[zvgpTopology::prevIndex(j)];
                if (!inCircle(a1, s, te, a2) && orient(a1, s, a2->m_x, a2->m_y) > 0 &&
                    orient(a2, te, a1->m_x, a1->m_y) > 0 && !hasAnyEdgeData(e))
                {
                    const Edge d = flipConvexEdge(e, true);
                    if (!reserveStack(2))
                    {
                        return;
                    }
                    const Edge dt = d.link();
                    m_stack.pushBackUnchecked(d.next());
                    m_stack.pushBackUnchecked(dt.prev());
                }
            }
        }
        if (m_stack.getSize() == 0)
        {
            return;
        }
        if (++steps >= budget)
        {
            ZV_WARN(0x0D26E67E, "Infinite cycle detected during triangulation");
            return;
        }
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::makeDelaunay()
{
    const std::int64_t budget = 3 * std::int64_t(getNumTriangles()) + 1;
    for (std::int64_t pass = 0;; pass++)
    {
        int flips = 0;
        for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                const Edge e(t, i);
                if (!isDelaunay(e) && canFlip(e) && !hasAnyEdgeData(e))
                {
                    flipEdge(e);
                    flips++;
                }
            }
        }
        if (flips == 0)
        {
            return;
        }
        if (pass + 1 >= budget)
        {
            ZV_WARN(0x0D26E67D, "Infinite cycle detected during triangulation");
            return;
        }
    }
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Edge ZV_TRI::conformEdge(const Edge& e)
{
    const bool naked = e.isNaked();
    if (!reserveStack(naked ? 2 : 4))
    {
        return Edge();
    }
    Vertex* s = e.start();
    Vertex* t = e.end();
    pushStack(e.next());
    pushStack(e.prev());
    if (!naked)
    {
        const Edge twin = e.link();
        pushStack(twin.next());
        pushStack(twin.prev());
    }
    flipStackedEdges();
    return findEdge(e, s, t);
}

// ---------------------------------------------------------------------------
// Constraint edges

ZV_TRI_TEMPLATE
bool ZV_TRI::onSameBorder(int ax, int ay, int bx, int by) const
{
    return (ax == bx && (ax == 0 || ax == MAX_COORD)) || (ay == by && (ay == 0 || ay == MAX_COORD));
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Insertion ZV_TRI::insertEdge(int x0, int y0, int x1, int y1, bool conform, const EDGE_DATA* data)
{
    return insertEdgeFrom(Edge(), x0, y0, x1, y1, conform, data, ZV_NULL);
}

ZV_TRI_TEMPLATE
typename ZV_TRI::Insertion ZV_TRI::insertEdgeFrom(const Edge& hint, int x0, int y0, int x1, int y1, bool conform,
                                                  const EDGE_DATA* data, Edge* startOut)
{
    if (x0 == x1 && y0 == y1)
    {
        return {Insertion::COINCIDENT, Edge()};
    }
    const Location loc = locateKnownVertex(hint, x0, y0);
    if (loc.m_type != Location::ON_VERTEX)
    {
        return {Insertion::START_NOT_VERTEX, Edge()};
    }
    if (startOut)
    {
        *startOut = loc.m_edge;
    }
    Vertex* vs = loc.m_edge.start();
    Edge e = loc.m_edge;
    const int maxSteps = 3 * getNumTriangles() + 3;

    // The triangle around vs that the segment leaves through.
    int turns = 0;
    while (orient(e, x1, y1) < 0)
    {
        if (e.isNaked() || ++turns > maxSteps)
        {
            return {Insertion::ALONG_BORDER, Edge()};
        }
        e = e.link().next();
    }
    while (orient(e.apex(), vs, x1, y1) <= 0)
    {
        const Edge p = e.prev();
        if (p.isNaked() || ++turns > maxSteps)
        {
            return {Insertion::ALONG_BORDER, Edge()};
        }
        e = p.link();
    }

    auto finish = [&](Edge edge) -> Insertion
    {
        setConstrained(edge);
        if (data)
        {
            setEdgeData(edge, *data);
        }
        if (conform)
        {
            edge = conformEdge(edge);
        }
        if (edge.isValid())
        {
            noteVertex(edge.start(), edge.m_triangle);
            noteVertex(edge.end(), edge.m_triangle);
        }
        return {Insertion::SUCCESS, edge};
    };

    if (e.end()->m_x == x1 && e.end()->m_y == y1)
    {
        if (isConstrained(e))
        {
            return {Insertion::ALREADY_PRESENT, e};
        }
        return finish(e);
    }

    if ((x0 == x1 && x0 == 0 && y1 < y0) || (x0 == x1 && x0 == MAX_COORD && y0 < y1) ||
        (y0 == y1 && y0 == 0 && x0 < x1) || (y0 == y1 && y0 == MAX_COORD && x1 < x0))
    {
        return {Insertion::ALONG_BORDER, Edge()};
    }

    // Check walk: nothing is changed until the segment is known to be free.
    Edge w = e.next();
    int steps = 0;
    while (orient(w, x1, y1) < 0)
    {
        if (isConstrained(w))
        {
            const Vertex* ws = w.start();
            const Vertex* we = w.end();
            if (orient(x0, y0, x1, y1, ws->m_x, ws->m_y) == 0)
            {
                return {Insertion::MEETS_VERTEX, w};
            }
            if (orient(x0, y0, x1, y1, we->m_x, we->m_y) == 0)
            {
                return {Insertion::MEETS_VERTEX, w.next()};
            }
            return {Insertion::CROSSES_CONSTRAINT, w};
        }
        const Edge x = w.link();
        if (!x.isValid() || ++steps > maxSteps)
        {
            return {Insertion::ALONG_BORDER, w};
        }
        const Vertex* a = x.apex();
        const std::int64_t o = orient(vs, a, x1, y1);
        if (o < 0)
        {
            w = x.next();
        }
        else if (o > 0)
        {
            w = x.prev();
        }
        else if (a->m_x == x1 && a->m_y == y1)
        {
            w = x.prev();
        }
        else
        {
            return {Insertion::MEETS_VERTEX, x.prev()};
        }
    }
    if (w.start() == vs)
    {
        return {Insertion::COINCIDENT, Edge()};
    }
    if (orient(w, x1, y1) != 0)
    {
        return {Insertion::END_NOT_VERTEX, Edge()};
    }
    if (w.start()->m_x != x1 || w.start()->m_y != y1)
    {
        ZV_ASSERT(0xF0A7B9C3, locate(x1, y1).m_type != Location::ON_VERTEX, "Inconsistent location results");
        return {Insertion::END_NOT_VERTEX, w};
    }
    Vertex* ve = w.start();
    if (onSameBorder(vs->m_x, vs->m_y, ve->m_x, ve->m_y))
    {
        return {Insertion::ALONG_BORDER, w};
    }
    {
        const std::int64_t o = orient(e, ve->m_x, ve->m_y);
        if (o == 0)
        {
            return {Insertion::MEETS_VERTEX, e.next()};
        }
        if (o < 0)
        {
            return {Insertion::MEETS_VERTEX, w};
        }
    }

    // Flip phase: walk the chain right of the segment, cutting its convex corners off by
    // flipping the edges that cross from them, until the pivot sees ve directly.
    const std::int64_t maxFlipSteps = std::int64_t(getNumTriangles() + 16) * std::int64_t(getNumTriangles() + 16);
    std::int64_t flipSteps = 0;
    int c = 0;
    while (e.end() != ve)
    {
        if (++flipSteps > maxFlipSteps)
        {
            break;
        }
        const Vertex* pivot = e.start();
        const Vertex* b = e.end();
        Edge g = e.next();
        while (orient(vs, ve, g.end()->m_x, g.end()->m_y) > 0)
        {
            g = g.link().next();
        }
        const Vertex* a = g.end();
        if (orient(pivot, b, a->m_x, a->m_y) <= 0)
        {
            e = g;
            c++;
            continue;
        }
        Edge h = e.next();
        int k = 0;
        while (h.end() != a)
        {
            if (++flipSteps > maxFlipSteps)
            {
                break;
            }
            if (canFlip(h))
            {
                const Edge d = flipEdgeChecked(h);
                if (!d.isValid())
                {
                    break;
                }
                h = d.link();
                if (k > 0)
                {
                    h = h.next().link();
                    k--;
                }
                else
                {
                    h = h.prev();
                }
            }
            else
            {
                k++;
                h = h.link().next();
            }
        }
        e = h.next().link();
        if (c > 0)
        {
            while (orient(vs, ve, e.apex()->m_x, e.apex()->m_y) > 0)
            {
                e = e.prev().link();
            }
            e = e.prev();
            c--;
        }
    }
    const bool reached = unsigned(e.m_index) <= 2u && e.start() == vs && e.end() == ve;
    ZV_ASSERT(0x6CC64E18, reached, "Edge insertion internal error");
    if (!reached)
    {
        return {Insertion::ALONG_BORDER, Edge()};
    }
    Insertion r = finish(e);
    if (r.m_edge.isValid())
    {
        cacheTriangle(r.m_edge.m_triangle);
    }
    return r;
}

ZV_TRI_TEMPLATE
bool ZV_TRI::isAcceptableSplitPoint(const Edge& c, int x, int y) const
{
    if (orient(c.next(), x, y) <= 0 || orient(c.prev(), x, y) <= 0)
    {
        return false;
    }
    if (c.isNaked())
    {
        return true;
    }
    const Edge t = c.link();
    return orient(t.next(), x, y) > 0 && orient(t.prev(), x, y) > 0;
}

ZV_TRI_TEMPLATE
template <typename LISTENER>
typename ZV_TRI::Insertion ZV_TRI::insertCrossingEdge(int x0, int y0, int x1, int y1, bool conform, LISTENER* listener,
                                                      const EDGE_DATA* data)
{
    return insertCrossingEdgeFrom(Edge(), x0, y0, x1, y1, conform, listener, data);
}

ZV_TRI_TEMPLATE
template <typename LISTENER>
typename ZV_TRI::Insertion ZV_TRI::insertCrossingEdgeFrom(Edge hint, int x0, int y0, int x1, int y1, bool conform,
                                                          LISTENER* listener, const EDGE_DATA* data)
{
    // Each piece starts where the last one ended, or where the failed attempt just found its
    // start: handing that edge on spares a point location per piece.
    for (;;)
    {
        Edge start;
        Insertion r = insertEdgeFrom(hint, x0, y0, x1, y1, conform, data, &start);
        if (r.m_type == Insertion::ALREADY_PRESENT)
        {
            if (data)
            {
                setEdgeData(r.m_edge, *data);
            }
            return r;
        }
        if (r.m_type != Insertion::CROSSES_CONSTRAINT && r.m_type != Insertion::MEETS_VERTEX)
        {
            return r;
        }
        auto insertPiece = [&](int tx, int ty) -> bool
        {
            const Insertion piece = insertCrossingEdgeFrom(start, x0, y0, tx, ty, conform, listener, data);
            if (piece.m_type == Insertion::OUT_OF_MEMORY)
            {
                r = piece;
                return false;
            }
            if (!piece.isSuccess())
            {
                ZV_ERROR(0x9CABCB60, "Cannot insert crossing edge");
            }
            // The piece ends at the next piece's start.
            hint = piece.m_edge.isValid() ? piece.m_edge.next() : Edge();
            return true;
        };

        if (r.m_type == Insertion::MEETS_VERTEX)
        {
            const Vertex* w = r.m_edge.start();
            ZV_ASSERT(0x00004424, orient(x0, y0, x1, y1, w->m_x, w->m_y) == 0, "Invalid insertion result");
            const int wx = w->m_x, wy = w->m_y;
            if (!insertPiece(wx, wy))
            {
                return r;
            }
            x0 = wx;
            y0 = wy;
            continue;
        }

        const Edge cEdge = r.m_edge;
        Vertex* a = cEdge.start();
        Vertex* b = cEdge.end();
        const std::int64_t den = std::int64_t(y0 - y1) * (b->m_x - a->m_x) + std::int64_t(x0 - x1) * (a->m_y - b->m_y);
        const std::int64_t num = std::int64_t(y0 - a->m_y) * b->m_x + std::int64_t(b->m_y - y0) * a->m_x +
                                 std::int64_t(x0) * (a->m_y - b->m_y);
        const zvReal s = den == 0 ? 0.0f : zvReal(static_cast<long double>(num) / static_cast<long double>(den));
        const zvReal qx = zvReal(x0) + zvReal(x1 - x0) * s;
        const zvReal qy = zvReal(y0) + zvReal(y1 - y0) * s;
        const int cx = int(qx);
        const int cy = int(qy);
        bool found = false;
        int px = cx, py = cy;
        if (isAcceptableSplitPoint(cEdge, cx, cy))
        {
            found = true;
        }
        else if (den != 0)
        {
            for (int rho = 1; rho <= 31 && !found; rho++)
            {
                int u = 0, v = rho, err = -1, f = 1, g = 1 - 2 * rho;
                while (u <= v && !found)
                {
                    const int cand[8][2] = {{cx + v, cy + u}, {cx - v, cy + u}, {cx - v, cy - u}, {cx + v, cy - u},
                                            {cx + u, cy + v}, {cx - u, cy + v}, {cx - u, cy - v}, {cx + u, cy - v}};
                    for (const auto& p : cand)
                    {
                        if (isAcceptableSplitPoint(cEdge, p[0], p[1]))
                        {
                            px = p[0];
                            py = p[1];
                            found = true;
                            break;
                        }
                    }
                    u++;
                    err += f;
                    f += 2;
                    if (g + 2 * err > 0)
                    {
                        err += g;
                        v--;
                        g += 2;
                    }
                }
            }
            if (!found)
            {
                const int dx = a->m_x > b->m_x ? a->m_x - b->m_x : b->m_x - a->m_x;
                const int dy = a->m_y > b->m_y ? a->m_y - b->m_y : b->m_y - a->m_y;
                const int spread = 8 * (dx > dy ? dx : dy);
                const int n = spread >= 121 ? 128 : spread + 4;
                auto dist2 = [&](zvReal x, zvReal y) { return (x - qx) * (x - qx) + (y - qy) * (y - qy); };
                const zvReal da = dist2(zvReal(a->m_x), zvReal(a->m_y));
                const zvReal db = dist2(zvReal(b->m_x), zvReal(b->m_y));
                const zvReal best = da < db ? da : db;
                for (int k = 1; k < n && !found; k++)
                {
                    for (const Vertex* h : {static_cast<const Vertex*>(a), static_cast<const Vertex*>(b)})
                    {
                        const zvReal f = zvReal(k) / zvReal(n);
                        const zvReal sx = qx + (zvReal(h->m_x) - qx) * f;
                        const zvReal sy = qy + (zvReal(h->m_y) - qy) * f;
                        if (!(dist2(sx, sy) < best))
                        {
                            continue;
                        }
                        const int rx = int(sx + 0.5f);
                        const int ry = int(sy + 0.5f);
                        const bool isEnd = (rx == a->m_x && ry == a->m_y) || (rx == b->m_x && ry == b->m_y);
                        if (!isEnd && isAcceptableSplitPoint(cEdge, rx, ry))
                        {
                            px = rx;
                            py = ry;
                            found = true;
                            break;
                        }
                    }
                }
            }
        }

        if (!found)
        {
            // No integer point splits the constraint validly: go through its nearer end.
            const std::int64_t distB = orient(x0, y0, x1, y1, b->m_x, b->m_y);
            const std::int64_t distA = -orient(x0, y0, x1, y1, a->m_x, a->m_y);
            const Vertex* end = distA < distB ? a : b;
            const int ex = end->m_x, ey = end->m_y;
            const bool ccwBorder = (x0 == ex && x0 == 0 && ey < y0) || (x0 == ex && x0 == MAX_COORD && y0 < ey) ||
                                   (y0 == ey && y0 == 0 && x0 < ex) || (y0 == ey && y0 == MAX_COORD && ex < x0);
            if (ccwBorder)
            {
                ZV_ERROR(0x9CABCB60, "Cannot insert crossing edge");
            }
            if (!insertPiece(ex, ey))
            {
                return r;
            }
            x0 = ex;
            y0 = ey;
            continue;
        }

        const zvReal abx = zvReal(b->m_x - a->m_x), aby = zvReal(b->m_y - a->m_y);
        zvReal t = (zvReal(py - a->m_y) * aby + zvReal(px - a->m_x) * abx) / (aby * aby + abx * abx);
        if (!(t > 0.0f))
        {
            t = 1.1920929e-7f;
        }
        else if (t >= 1.0f)
        {
            t = 0.99999988f;
        }
        const Insertion split = insertVertexAt(px, py, false, Location{Location::ON_EDGE, cEdge}, true);
        if (split.m_type == Insertion::OUT_OF_MEMORY)
        {
            return split;
        }
        if (split.m_type != Insertion::SUCCESS)
        {
            ZV_ERROR(0x9CABCB60, "Cannot insert crossing edge");
            return split;
        }
        if (listener)
        {
            listener->onEdgeSplit(a, b, t, s, split.m_edge.start());
        }
        if (!insertPiece(px, py))
        {
            return r;
        }
        x0 = px;
        y0 = py;
    }
}

// ---------------------------------------------------------------------------
// Edge data

ZV_TRI_TEMPLATE
EDGE_DATA* ZV_TRI::findEdgeData(const Edge& e) const
{
    if (!e.isValid())
    {
        return ZV_NULL;
    }
    if constexpr (IS_SPARSE)
    {
        if (!m_edgeData.m_table)
        {
            return ZV_NULL;
        }
        const Vertex* s = e.start();
        const Vertex* t = e.end();
        const typename POLICY::Entry key = {s, t, POLICY::hash(s->m_x, s->m_y, t->m_x, t->m_y), ZV_NULL};
        typename POLICY::Entry* entry = m_edgeData.m_table->find(key.m_hash, key);
        if (!entry)
        {
            return ZV_NULL;
        }
        return &static_cast<typename POLICY::template Record<EDGE_DATA>*>(entry->m_record)->m_data.get();
    }
    else if constexpr (IS_DENSE)
    {
        // No slot filled since the last clear: the triangle's slot lines need not be read.
        if (!m_mayHoldDenseData)
        {
            return ZV_NULL;
        }
        zvgpTriangulatorBase::DenseSlot<EDGE_DATA>& slot = e.m_triangle->m_edgeData[e.m_index];
        return slot.m_present ? &slot.m_data.get() : ZV_NULL;
    }
    else
    {
        return ZV_NULL;
    }
}

ZV_TRI_TEMPLATE
const EDGE_DATA* ZV_TRI::getEdgeData(const Edge& e) const
{
    return findEdgeData(e);
}

ZV_TRI_TEMPLATE
void ZV_TRI::addEdgeData(const Edge& e, const EDGE_DATA& values)
{
    EDGE_DATA* target = findEdgeData(e);
    if constexpr (IS_SPARSE)
    {
        if (!target)
        {
            typedef typename decltype(m_edgeData)::Table Table;
            typedef typename POLICY::template Record<EDGE_DATA> Record;
            if (!m_edgeData.m_table)
            {
                void* block = ALLOCATOR::get().allocateBlock(int(sizeof(Table)));
                if (!block)
                {
                    m_hasErrors = true;
                    return;
                }
                m_edgeData.m_table = ::new (block) Table(POLICY::NUM_BUCKETS);
            }
            if (m_edgeData.m_table->getNumBuckets() != POLICY::NUM_BUCKETS)
            {
                m_edgeData.m_table->reset(POLICY::NUM_BUCKETS);
                if (m_edgeData.m_table->getNumBuckets() != POLICY::NUM_BUCKETS)
                {
                    m_hasErrors = true;
                    return;
                }
            }
            // The record first: an entry without one would be written through later.
            Record* record = m_edgeData.m_records.allocate();
            if (!record)
            {
                m_hasErrors = true;
                return;
            }
            record->m_data.construct();
            const Vertex* s = e.start();
            const Vertex* t = e.end();
            const typename POLICY::Entry entry = {s, t, POLICY::hash(s->m_x, s->m_y, t->m_x, t->m_y), record};
            if (!m_edgeData.m_table->insert(entry.m_hash, entry))
            {
                record->m_data.destroy();
                m_edgeData.m_records.release(record);
                m_hasErrors = true;
                return;
            }
            target = &record->m_data.get();
        }
    }
    else if constexpr (IS_DENSE)
    {
        if (!target)
        {
            zvgpTriangulatorBase::DenseSlot<EDGE_DATA>& slot = e.m_triangle->m_edgeData[e.m_index];
            target = &slot.m_data.construct();
            slot.m_present = true;
            m_mayHoldDenseData = true;
        }
    }
    if (target && !target->merge(values))
    {
        m_hasErrors = true;
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::setEdgeData(const Edge& e, const EDGE_DATA& values)
{
    if constexpr (!HAS_DATA)
    {
        ZV_ASSERT(0x3B7E0C51, false, "Edge data not allowed by the policy");
        return;
    }
    ZV_ASSERT(0x52FAA065, isConstrained(e), "Edge data are only accessible for constrained edges.");
    if constexpr (requires { EDGE_DATA::ON_CANONICAL_HALF_EDGE; })
    {
        // Kept once per edge, on the half-edge that also carries the constrained bit.
        addEdgeData(EDGE_DATA::ON_CANONICAL_HALF_EDGE ? Mesh::master(e) : e, values);
    }
    else
    {
        addEdgeData(e, values);
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::removeEdgeData(const Edge& e)
{
    if (!e.isValid())
    {
        return;
    }
    if constexpr (IS_SPARSE)
    {
        if (!m_edgeData.m_table)
        {
            return;
        }
        const Vertex* s = e.start();
        const Vertex* t = e.end();
        const typename POLICY::Entry key = {s, t, POLICY::hash(s->m_x, s->m_y, t->m_x, t->m_y), ZV_NULL};
        typename POLICY::Entry* entry = m_edgeData.m_table->find(key.m_hash, key);
        if (!entry)
        {
            return;
        }
        auto* record = static_cast<typename POLICY::template Record<EDGE_DATA>*>(entry->m_record);
        record->m_data.destroy();
        m_edgeData.m_records.release(record);
        m_edgeData.m_table->remove(key.m_hash, key);
    }
    else if constexpr (IS_DENSE)
    {
        zvgpTriangulatorBase::DenseSlot<EDGE_DATA>& slot = e.m_triangle->m_edgeData[e.m_index];
        if (slot.m_present)
        {
            slot.m_data.destroy();
            slot.m_present = false;
        }
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::takeEdgeData(const Edge& e, Holder& holder)
{
    for (int k = 0; k < 2; k++)
    {
        const Edge h = k == 0 ? e : e.link();
        if (!h.isValid())
        {
            break;
        }
        if (const EDGE_DATA* d = findEdgeData(h))
        {
            holder.m_data[k] = *d;
            holder.m_present[k] = true;
            removeEdgeData(h);
        }
        if (e.isNaked())
        {
            break;
        }
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::restoreEdgeData(const Edge& e, const Holder& holder)
{
    if (holder.m_present[0])
    {
        setEdgeData(e, holder.m_data[0]);
    }
    if (!e.isNaked() && holder.m_present[1])
    {
        setEdgeData(e.link(), holder.m_data[1]);
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::moveDenseSlot(const Edge& from, const Edge& to)
{
    if constexpr (IS_DENSE)
    {
        if (!m_mayHoldDenseData)
        {
            // Every slot is empty: nothing moves, and nothing is left to drop.
            return;
        }
        zvgpTriangulatorBase::DenseSlot<EDGE_DATA>& src = from.m_triangle->m_edgeData[from.m_index];
        zvgpTriangulatorBase::DenseSlot<EDGE_DATA>& dst = to.m_triangle->m_edgeData[to.m_index];
        if (&src == &dst)
        {
            return;
        }
        if (dst.m_present)
        {
            dst.m_data.destroy();
            dst.m_present = false;
        }
        if (src.m_present)
        {
            ::new (static_cast<void*>(dst.m_data.m_bytes)) EDGE_DATA(src.m_data.get());
            dst.m_present = true;
            src.m_data.destroy();
            src.m_present = false;
        }
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::clearEdgeData()
{
    if constexpr (IS_SPARSE)
    {
        typedef typename POLICY::template Record<EDGE_DATA> Record;
        for (Record* r = m_edgeData.m_records.getFirst(); r; r = r->next)
        {
            r->m_data.destroy();
        }
        m_edgeData.m_records.clear();
        if (m_edgeData.m_table)
        {
            // Buckets keep their storage for the next use.
            for (int i = 0; i < m_edgeData.m_table->m_buckets.getSize(); i++)
            {
                m_edgeData.m_table->m_buckets[i].clear();
            }
            m_edgeData.m_table->m_numItems = 0;
        }
    }
    else if constexpr (IS_DENSE)
    {
        // A slot is only ever filled by addEdgeData (a move takes one already filled): without
        // one since the last clear there is nothing to destroy, and a point set's millions of
        // triangles need no visit.
        if (!m_mayHoldDenseData)
        {
            return;
        }
        m_mayHoldDenseData = false;
        for (Triangle* t = m_mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                if (t->m_edgeData[i].m_present)
                {
                    t->m_edgeData[i].m_data.destroy();
                    t->m_edgeData[i].m_present = false;
                }
            }
        }
    }
}

ZV_TRI_TEMPLATE
void ZV_TRI::destroyEdgeDataStore()
{
    clearEdgeData();
    if constexpr (IS_SPARSE)
    {
        if (m_edgeData.m_table)
        {
            typedef typename decltype(m_edgeData)::Table Table;
            m_edgeData.m_table->~Table();
            ALLOCATOR::get().freeBlock(m_edgeData.m_table, int(sizeof(Table)));
            m_edgeData.m_table = ZV_NULL;
        }
    }
}

#undef ZV_TRI
#undef ZV_TRI_TEMPLATE
