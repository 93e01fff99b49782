/*
 * Grows a convex polytope one vertex at a time by replacing the triangles that see a new point. A
 * simplex gives the first tetrahedron; collectBoundary then retires the visible triangles and
 * records the rim of the hole on its vertices, and addVertexFan closes that rim with new triangles
 * around the point. The triangle states and boundary links are shared scratch data, so they must
 * be reset between one flood or walk and the next. After a failed flood or fan the polytope may be
 * partly taken apart and must not be grown further.
 */
#include <Geometry/Internal/Types/zvcdWingedEdge.h>

#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    // Distance given to retired triangles, so that findClosestTriangle passes over them while any
    // live triangle is nearer.
    const zvReal s_realMax = 3.40282e38f;

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }
    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setCross(a, b);
        return r;
    }

    // Start vertex and twin (triangle, edge) of each edge of the initial tetrahedron.
    struct TetraEdge
    {
        int m_vertex;
        int m_twinTriangle;
        int m_twinEdge;
    };
    // Row t holds the edges of triangle t in winding order. Triangle 0 is V0, V2, V1: its edge 0
    // runs V0 to V2 and names triangle 2, edge 2, which runs V2 to V0 and names triangle 0, edge 0
    // in return. Any change must keep both directions matched.
    const TetraEdge s_tetrahedron[4][3] = {
        {{0, 2, 2}, {2, 3, 0}, {1, 1, 0}},
        {{0, 0, 2}, {1, 3, 2}, {3, 2, 0}},
        {{0, 1, 2}, {3, 3, 1}, {2, 0, 0}},
        {{1, 0, 1}, {2, 2, 1}, {3, 1, 1}},
    };
}

void zvcdWingedEdge::Triangle::computePlane()
{
    const zvVector4f& v0 = getVertex(0);
    zvVector4f n = cross(sub(getVertex(1), v0), sub(getVertex(2), v0));
    n.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    m_normal = n;
    // Signed distance of the plane from the origin: V0 = (0, 0, 2) with normal (0, 0, 1) gives 2.
    m_distance = n.dot<3>(v0).getReal();
}

zvResult zvcdWingedEdge::Triangle::computePlaneChecked(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2)
{
    zvVector4f n = cross(sub(p1, p0), sub(p2, p0));
    // Coincident or collinear points give a zero cross product, which has no direction to
    // normalise.
    if (!n.lengthSquared<3>().isGreaterZero())
        return ZV_FAILURE;
    n.normalize<3, ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>();
    m_normal = n;
    m_distance = n.dot<3>(p0).getReal();
    return ZV_SUCCESS;
}

void zvcdWingedEdge::initFromSimplex(const zvVector4f* positions, const zvVector4f* pointsA, const zvVector4f* pointsB)
{
    for (int i = 0; i < 4; ++i)
    {
        m_vertices[i].m_position = positions[i];
        m_vertices[i].m_pointA = pointsA[i];
        m_vertices[i].m_pointB = pointsB[i];
        m_vertices[i].m_boundaryEdge = ZV_NULL;
    }
    m_numVertices = 4;
    initTetrahedron();
    // initTetrahedron leaves the free stack and the vertex count alone, so both are set here.
    m_numFreeTriangles = 0;
}

void zvcdWingedEdge::initTetrahedron()
{
    m_numTriangles = 4;
    for (int t = 0; t < 4; ++t)
    {
        Triangle& tri = m_triangles[t];
        tri.m_state = Triangle::ZVCD_NOT_VISITED;
        for (int e = 0; e < 3; ++e)
        {
            Edge& edge = tri.m_edges[e];
            edge.m_vertex = &m_vertices[s_tetrahedron[t][e].m_vertex];
            edge.m_next = &tri.m_edges[(e + 1) % 3];
            edge.m_twin = &m_triangles[s_tetrahedron[t][e].m_twinTriangle].m_edges[s_tetrahedron[t][e].m_twinEdge];
            edge.m_triangle = &tri;
        }
    }
    // Triangle 3 is V1, V2, V3, the face opposite V0, so its plane alone decides the orientation.
    // With V0 at the origin and V1..V3 on the +x, +y and +z axes at 1, the side is about -0.58 and
    // the order is kept.
    m_triangles[3].computePlane();
    // Sign bit clear (also +0): V0 lies on the outer side of triangle 3, the tetrahedron is inside out.
    const zvSimdReal side = sub(m_vertices[0].m_position, m_vertices[1].m_position).dot<3>(m_triangles[3].m_normal);
    if (!side.isSignBitSet())
    {
        // Exchanges V0 and V1 in all six half-edges that start at either one, which reverses every
        // winding. The twin links stay valid because the connectivity is unchanged.
        Vertex* v0 = &m_vertices[0];
        Vertex* v1 = &m_vertices[1];
        m_triangles[0].m_edges[0].m_vertex = v1;
        m_triangles[1].m_edges[0].m_vertex = v1;
        m_triangles[2].m_edges[0].m_vertex = v1;
        m_triangles[3].m_edges[0].m_vertex = v0;
        m_triangles[1].m_edges[1].m_vertex = v0;
        m_triangles[0].m_edges[2].m_vertex = v0;
    }
    // Runs after the possible exchange, since the plane computed for the test would then face the
    // wrong way.
    for (int t = 0; t < 4; ++t)
        m_triangles[t].computePlane();
}

zvcdWingedEdge::Vertex* zvcdWingedEdge::allocateVertex()
{
    ZV_ASSERT(0x2A3C4564, m_numVertices < ZVCD_WINGED_EDGE_VERTICIES_LIMIT, "m_numVertices < ZVCD_WINGED_EDGE_VERTICIES_LIMIT");
    if (m_numVertices >= ZVCD_WINGED_EDGE_VERTICIES_LIMIT)
        return ZV_NULL;
    Vertex* v = &m_vertices[m_numVertices++];
    v->m_boundaryEdge = ZV_NULL;
    return v;
}

// May hand out fewer than n, and those already taken are not given back. Reused slots keep their
// old contents until buildFan fills them.
int zvcdWingedEdge::allocateTriangles(int n, Triangle** out)
{
    int k = 0;
    for (; k < n && m_numFreeTriangles > 0; ++k)
        out[k] = m_freeTriangles[--m_numFreeTriangles];
    for (; k < n; ++k)
    {
        ZV_ASSERT(0x1E5CFAFD, ZVCD_WINGED_EDGE_TRIANGLE_LIMIT > m_numTriangles, "ZVCD_WINGED_EDGE_TRIANGLE_LIMIT > m_numTriangles");
        if (m_numTriangles >= ZVCD_WINGED_EDGE_TRIANGLE_LIMIT)
            break;
        out[k] = &m_triangles[m_numTriangles++];
    }
    return k;
}

zvcdWingedEdge::Triangle* zvcdWingedEdge::findClosestTriangle()
{
    Triangle* best = &m_triangles[0];
    for (int i = 1; i < m_numTriangles; ++i)
        if (m_triangles[i].m_distance < best->m_distance)
            best = &m_triangles[i];
    return best;
}

void zvcdWingedEdge::resetMarks()
{
    for (int i = 0; i < m_numTriangles; ++i)
        m_triangles[i].m_state = Triangle::ZVCD_NOT_VISITED;
    for (int i = 0; i < m_numVertices; ++i)
        m_vertices[i].m_boundaryEdge = ZV_NULL;
}

// Heights share one pair of bounds during a flood, so the answer depends on earlier ones. If the
// lowest visible height was 1.5e-7 and a height of 1e-7 follows, it is hidden and lifts the
// minimum to 2e-7, above the maximum: the two are too close to tell apart, and the result is
// inconsistent.
int zvcdWingedEdge::classify(zvReal h)
{
    int state;
    if (h > m_minDistance)
    {
        state = Triangle::ZVCD_VISIBLE;
        m_maxDistance = zvMin2(m_maxDistance, h);
    }
    else
    {
        state = Triangle::ZVCD_HIDDEN;
        m_minDistance = zvMax2(m_minDistance, h + 1e-7f);
    }
    if (m_minDistance >= m_maxDistance)
        state = Triangle::ZVCD_INCONSISTENT;
    return state;
}

int zvcdWingedEdge::collectBoundary(Triangle* start, const zvVector4f& point, int& boundaryCount, Edge*& lastBoundaryEdge)
{
    initBounds();
    boundaryCount = 0;
    lastBoundaryEdge = ZV_NULL;
    ZV_ASSERT(0x625C362D, start->m_state == Triangle::ZVCD_NOT_VISITED, "initialTriangle->m_state == Triangle::ZVCD_NOT_VISITED");
    start->m_state = classify(start->calcHeight(point).getReal());
    // Nothing has been retired yet, but start keeps its new mark, so resetMarks must run before it
    // is tried again.
    if (start->m_state != Triangle::ZVCD_VISIBLE)
        return FLOOD_START_NOT_VISIBLE;
    return floodVisible(start, point, boundaryCount, lastBoundaryEdge);
}

// Depth-first over neighbours; t must already be marked visible. Marking a neighbour before
// recursing ensures that each triangle is retired once.
int zvcdWingedEdge::floodVisible(Triangle* t, const zvVector4f& point, int& boundaryCount, Edge*& lastBoundaryEdge)
{
    int result = FLOOD_OK;
    for (int i = 0; i < 3; ++i)
    {
        Edge* twin = t->m_edges[i].m_twin;
        Triangle* nt = twin->m_triangle;
        int tstate = nt->m_state;
        if (tstate == Triangle::ZVCD_NOT_VISITED)
        {
            tstate = classify(nt->calcHeight(point).getReal());
            nt->m_state = tstate;
            if (tstate == Triangle::ZVCD_VISIBLE)
            {
                if (floodVisible(nt, point, boundaryCount, lastBoundaryEdge) == FLOOD_FAILED)
                {
                    result = FLOOD_FAILED;
                    break;
                }
            }
            else if (tstate == Triangle::ZVCD_INCONSISTENT)
            {
                result = FLOOD_FAILED;
                break;
            }
        }
        ZV_ASSERT(0xF0435676, tstate == nt->m_state, "tstate == nt->m_state");
        if (nt->m_state == Triangle::ZVCD_HIDDEN)
        {
            // The link is to the half-edge on the hidden side, which outlives the retired
            // triangle. A vertex holds one link, so a rim passing through it twice loses one, and
            // buildFan then fails to close.
            twin->m_vertex->m_boundaryEdge = twin;
            boundaryCount++;
            lastBoundaryEdge = twin;
        }
    }
    // Reached after a failure too, so t is retired either way.
    t->m_distance = s_realMax;
    if (m_numFreeTriangles >= ZVCD_WINGED_EDGE_TRIANGLE_LIMIT)
        return FLOOD_FAILED;
    m_freeTriangles[m_numFreeTriangles++] = t;
    return result;
}

// chainLength must be the boundary count of the flood. Each new triangle runs end, start, new
// vertex, opposite in direction to the rim edge it is joined to.
zvResult zvcdWingedEdge::buildFan(int chainLength, Triangle** triangles, Edge* chainStart, Vertex* vertex)
{
    ZV_ASSERT(0xF032DEDF, chainLength <= ZVCD_WINGED_EDGE_TRIANGLE_LIMIT, "chainLength <= ZVCD_WINGED_EDGE_TRIANGLE_LIMIT");
    if (chainLength > ZVCD_WINGED_EDGE_TRIANGLE_LIMIT || chainLength < 1)
        return ZV_FAILURE;
    Edge* e = chainStart;
    for (int k = 0; k < chainLength; ++k)
    {
        if (e == ZV_NULL)
        {
            ZV_WARN(0x3D7A1E01, "Numerical instable problem detected, using backup algorithm");
            resetMarks();
            return ZV_FAILURE;
        }
        Triangle* f = triangles[k];
        f->m_state = Triangle::ZVCD_NOT_VISITED;
        for (int i = 0; i < 3; ++i)
        {
            f->m_edges[i].m_next = &f->m_edges[(i + 1) % 3];
            f->m_edges[i].m_triangle = f;
        }
        Vertex* start = e->m_vertex;
        Vertex* end = e->getEnd();
        f->m_edges[0].m_vertex = end;
        f->m_edges[1].m_vertex = start;
        f->m_edges[2].m_vertex = vertex;
        e->m_twin = &f->m_edges[0];
        f->m_edges[0].m_twin = e;
        Triangle* g = triangles[(k + 1) % chainLength];
        // Links the side shared with the next triangle before that one is filled in; its own pass
        // does not overwrite this twin. The modulo joins the last triangle to the first.
        g->m_edges[1].m_twin = &f->m_edges[2];
        f->m_edges[2].m_twin = &g->m_edges[1];
        if (f->computePlaneChecked(end->m_position, start->m_position, vertex->m_position) != ZV_SUCCESS)
        {
            resetMarks();
            return ZV_FAILURE;
        }
        e = end->m_boundaryEdge;
        // Clearing the link stops a short loop from being followed round again: a rim of 3 with
        // chainLength 5 runs into a null edge at the fifth step.
        end->m_boundaryEdge = ZV_NULL;
    }
    resetMarks();
    // A rim longer than chainLength ends here on some other edge.
    if (e != chainStart)
    {
        ZV_WARN(0x3D7A1E02, "Inconsistent boundary edge chain, using backup algorithm");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvResult zvcdWingedEdge::addVertexFan(int chainLength, Edge* chainStart, Vertex* vertex)
{
    // Checked before anything is taken. A tetrahedron with one face retired has 1 - 4 + 100 = 97
    // slots available; its rim of 3 uses the retired slot and two fresh ones.
    if (chainLength < 1 || chainLength > ZVCD_WINGED_EDGE_TRIANGLE_LIMIT || getNumAvailableTriangles() < chainLength)
        return ZV_FAILURE;
    Triangle* tris[ZVCD_WINGED_EDGE_TRIANGLE_LIMIT];
    if (allocateTriangles(chainLength, tris) != chainLength)
        return ZV_FAILURE;
    return buildFan(chainLength, tris, chainStart, vertex);
}

// Leaves its WALKED marks behind, so resetMarks must run before collectBoundary.
zvcdWingedEdge::Triangle* zvcdWingedEdge::walkToContainingTriangle(Triangle* start)
{
    resetMarks();
    Triangle* current = start;
    const Edge* entry = ZV_NULL;
    const zvReal startDistance = start->m_distance;
    for (;;)
    {
        current->m_state = Triangle::ZVCD_WALKED;
        Triangle* next = ZV_NULL;
        const Edge* nextEntry = ZV_NULL;
        for (int i = 0; i < 3; ++i)
        {
            const Edge* edge = &current->m_edges[i];
            // Skips the edge just crossed, so the walk does not step straight back.
            if (edge == entry)
                continue;
            const zvVector4f& s = edge->m_vertex->m_position;
            const zvVector4f e = sub(edge->getEnd()->m_position, s);
            const zvReal d = cross(e, current->m_normal).dot<3>(s).getReal();
            const zvReal e2 = e.lengthSquared<3>().getReal();
            // The cross product points out of the triangle across this edge, so a negative d puts
            // the origin beyond it. As d is that distance times the edge length, comparing squares
            // with the sign kept tests for more than 1e-5 beyond, without a square root.
            if (d * std::fabs(d) < -1e-10f * e2)
            {
                Triangle* nt = edge->m_twin->m_triangle;
                // Refuses a neighbour much nearer the origin than the start: from 1.0, one at 0.85
                // is passed over and the next edge is tried. The walk can therefore end on a
                // triangle that does not hold the projection.
                if (startDistance > 0.0f && nt->m_distance < 0.9f * startDistance)
                    continue;
                next = nt;
                nextEntry = edge->m_twin;
                break;
            }
        }
        if (next == ZV_NULL)
            return current;
        // Reaching a walked triangle again means a cycle, so the walk ends there.
        const bool revisit = next->m_state == Triangle::ZVCD_WALKED;
        current = next;
        entry = nextEntry;
        if (revisit)
            return current;
    }
}
