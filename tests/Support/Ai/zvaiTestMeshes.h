#pragma once

// Shared nav meshes and graphs for the AI tests and benchmarks, header-only C++
// over the kit alone: grids of unit squares (with holes, blocked edges, face
// and edge data, user edges), two sections joined across their border, a
// floor-and-wall climbing mesh, a two-storey layout joined by ramps, and
// small directed graphs.

#include <Ai/Pathfinding/Graph/zvaiDirectedGraphExplicitCost.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>

#include <Common/Base/Math/Aabb/zvAabbUtil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include <vector>

namespace zvaiTest
{
    /// nx x ny unit quads in the xy plane at height z, wound anticlockwise
    /// seen from +z; face y * nx + x owns edges 4f .. 4f + 3 (bottom, right,
    /// top, left) and neighbours are linked both ways.
    void buildGrid(zvaiNavMesh& mesh, int nx, int ny, float z = 0.0f);

    /// One face whose own edges run around the corners in order, all boundary edges.
    int addPolygon(zvaiNavMesh& mesh, const std::vector<zvVector4f>& corners);

    /// Sides of a grid face, in the order of its edges.
    enum GridSide
    {
        SIDE_BOTTOM = 0,
        SIDE_RIGHT = 1,
        SIDE_TOP = 2,
        SIDE_LEFT = 3
    };

    struct GridOptions
    {
        int m_nx = 4;
        int m_ny = 4;
        float m_z = 0.0f;
        /// Cells (y * nx + x) left out; the faces of the others keep their cell order.
        std::vector<int> m_holes;
        /// Cell and side of edges marked EDGE_BLOCKED on both sides (the cells stay linked).
        std::vector<std::pair<int, GridSide>> m_blocked;
        /// Data words per face and per edge: word k of face f is f * 16 + k, of edge e is e * 16 + k.
        int m_faceDataStriding = 1;
        int m_edgeDataStriding = 1;
    };

    /// A grid of unit quads from its cells (holes left out), linked across shared sides. Answers
    /// the face of each cell, -1 for a hole.
    std::vector<int> buildGrid(zvaiNavMesh& mesh, const GridOptions& options);

    /// A 6 x 6 room whose middle column of cells is missing but for the top row: the way round passes
    /// the gap at y in [5, 6].
    inline zvaiNavMesh* roomAroundAWall()
    {
        GridOptions options;
        options.m_nx = 6;
        options.m_ny = 6;
        options.m_holes = {2, 8, 14, 20, 26};
        zvaiNavMesh* mesh = new zvaiNavMesh();
        buildGrid(*mesh, options);
        return mesh;
    }

    /// A pair of user edges between the faces: from's edge runs along its side edge, to's back
    /// along its own; each is the other's opposite. Answers the user edge of from.
    int addUserEdgePair(zvaiNavMesh& mesh, int from, int fromSideEdge, int to, int toSideEdge, float cost);

    /// Two n x n grids side by side (b starts at x = n): a's right boundary and b's left boundary
    /// are joined by EDGE_EXTERNAL_OPPOSITE links naming the faces and edges of the other section
    /// by packed keys of runtime ids sectionA and sectionB.
    void buildTwoSections(zvaiNavMesh& a, zvaiNavMesh& b, int n, int sectionA = 0, int sectionB = 1);

    /// An n x n floor at z = 0 and a wall of n x h unit quads standing on the floor's top side
    /// (y = n), joined along it; the mesh is flagged MESH_CLIMBING.
    void buildClimbingMesh(zvaiNavMesh& mesh, int n, int h);

    /// Two 12 x 12 floors, one 3 above the other, joined by a ramp (6 x 2, rising along +x from
    /// the lower floor's right side), a 2 x 4 landing and a flat bridge (6 x 2) back onto the
    /// upper floor's right side: 320 faces.
    void buildTwoStoreys(zvaiNavMesh& mesh);

    /// A directed graph of five nodes on a unit square and its centre: 0 (0,0), 1 (1,0),
    /// 2 (1,1), 3 (0,1), 4 (0.5,0.5); edges both ways along the square's sides and from each
    /// corner to the centre and back, costs the distances.
    void buildFiveNodeGraph(zvaiDirectedGraphExplicitCost& graph);

    /// Two graphs of n nodes on a line (b continues a at x = n), each with edges both ways
    /// between neighbours; a's last node and b's first are joined by EDGE_EXTERNAL_OPPOSITE
    /// edges naming the other section's node by packed key, and by a streaming set each.
    void buildTwoSectionGraphs(zvaiDirectedGraphExplicitCost& a, zvaiDirectedGraphExplicitCost& b, int n, zvUint32 uidA,
                               zvUint32 uidB, int sectionA = 0, int sectionB = 1);
} // namespace zvaiTest

// Definitions.

namespace zvaiTestDetail
{
    typedef std::array<float, 3> Point;

    /// Quads and triangles (anticlockwise seen from above, or from the side they face) welded at
    /// equal corners; sides that two faces share in opposite directions are linked.
    struct QuadMesh
    {
        int vertex(const Point& p)
        {
            auto it = m_index.find(p);
            if (it != m_index.end())
                return it->second;
            const int i = int(m_points.size());
            m_points.push_back(p);
            m_index.emplace(p, i);
            return i;
        }
        void quad(const Point& a, const Point& b, const Point& c, const Point& d)
        {
            m_quads.push_back({vertex(a), vertex(b), vertex(c), vertex(d)});
        }
        void triangle(const Point& a, const Point& b, const Point& c)
        {
            m_quads.push_back({vertex(a), vertex(b), vertex(c)});
        }

        void build(zvaiNavMesh& mesh) const
        {
            const int v0 = mesh.getNumVertices();
            const int f0 = mesh.getNumFaces();
            const int e0 = mesh.getNumEdges();
            for (const Point& p : m_points)
                mesh.m_vertices.pushBack(zvVector4f(p[0], p[1], p[2], 0.0f));
            const int nf = int(m_quads.size());
            std::vector<int> firstEdge(size_t(nf) + 1, 0);
            for (int q = 0; q < nf; ++q)
                firstEdge[size_t(q) + 1] = firstEdge[size_t(q)] + int(m_quads[size_t(q)].size());
            mesh.expandFacesBy(nf);
            mesh.expandEdgesBy(firstEdge.back());
            std::map<std::pair<int, int>, std::pair<int, int>> halfEdges;
            for (int q = 0; q < nf; ++q)
            {
                const std::vector<int>& poly = m_quads[size_t(q)];
                for (size_t k = 0; k < poly.size(); ++k)
                    halfEdges[{poly[k], poly[(k + 1) % poly.size()]}] = {q, firstEdge[size_t(q)] + int(k)};
            }
            for (int q = 0; q < nf; ++q)
            {
                const std::vector<int>& poly = m_quads[size_t(q)];
                zvaiNavMesh::Face& face = mesh.m_faces[f0 + q];
                face = zvaiNavMesh::Face();
                face.m_startEdgeIndex = e0 + firstEdge[size_t(q)];
                face.m_numEdges = zvInt16(poly.size());
                for (size_t k = 0; k < poly.size(); ++k)
                {
                    const int a = poly[k];
                    const int b = poly[(k + 1) % poly.size()];
                    zvaiNavMesh::Edge& e = mesh.m_edges[e0 + firstEdge[size_t(q)] + int(k)];
                    e.m_a = v0 + a;
                    e.m_b = v0 + b;
                    e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                    e.m_paddingByte = 0;
                    e.m_userEdgeCost.setBits(0);
                    auto twin = halfEdges.find({b, a});
                    e.m_oppositeFace =
                        twin == halfEdges.end() ? ZVAI_INVALID_PACKED_KEY : zvUint32(f0 + twin->second.first);
                    e.m_oppositeEdge =
                        twin == halfEdges.end() ? ZVAI_INVALID_PACKED_KEY : zvUint32(e0 + twin->second.second);
                }
            }
            zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
        }

        std::vector<Point> m_points;
        std::map<Point, int> m_index;
        std::vector<std::vector<int>> m_quads;
    };

    /// The unit quad of cell (x, y) at height z, from its bottom-left corner anticlockwise.
    inline void flatQuad(QuadMesh& m, float x, float y, float z)
    {
        m.quad({x, y, z}, {x + 1, y, z}, {x + 1, y + 1, z}, {x, y + 1, z});
    }

    inline void fillData(zvaiNavMesh& mesh, int faceStriding, int edgeStriding)
    {
        mesh.setFaceDataStriding(faceStriding, 0);
        mesh.setEdgeDataStriding(edgeStriding, 0);
        for (int f = 0; f < mesh.getNumFaces(); ++f)
            for (int k = 0; k < faceStriding; ++k)
                mesh.getFaceDataPtr(f)[k] = zvaiNavMesh::FaceData(f * 16 + k);
        for (int e = 0; e < mesh.getNumEdges(); ++e)
            for (int k = 0; k < edgeStriding; ++k)
                mesh.getEdgeDataPtr(e)[k] = zvaiNavMesh::EdgeData(e * 16 + k);
    }

    inline void addEdge(zvaiDirectedGraphExplicitCost& g, int from, zvUint32 target, zvReal cost, zvUint16 flags)
    {
        zvaiDirectedGraphExplicitCost::Node& node = g.m_nodes[from];
        // Edges are added node by node, so the node's run is the tail of the edges.
        if (node.m_numEdges == 0)
            node.m_startEdgeIndex = g.m_edges.getSize();
        zvaiDirectedGraphExplicitCost::Edge e;
        e.m_cost.setRealRounded(cost);
        e.m_flags = flags;
        e.m_target = target;
        g.m_edges.pushBack(e);
        ++node.m_numEdges;
    }

    inline void addNode(zvaiDirectedGraphExplicitCost& g, const zvVector4f& p)
    {
        g.m_positions.pushBack(p);
        g.m_nodes.pushBack({0, 0});
    }
} // namespace zvaiTestDetail

inline void zvaiTest::buildGrid(zvaiNavMesh& mesh, int nx, int ny, float z)
{
    const int vx = nx + 1;
    for (int y = 0; y <= ny; ++y)
    {
        for (int x = 0; x <= nx; ++x)
        {
            mesh.m_vertices.pushBack(zvVector4f(float(x), float(y), z, 0.0f));
        }
    }
    mesh.expandFacesBy(nx * ny);
    mesh.expandEdgesBy(4 * nx * ny);
    for (int y = 0; y < ny; ++y)
    {
        for (int x = 0; x < nx; ++x)
        {
            const int f = y * nx + x;
            zvaiNavMesh::Face& face = mesh.m_faces[f];
            face = zvaiNavMesh::Face();
            face.m_startEdgeIndex = 4 * f;
            face.m_numEdges = 4;
            const int v[4] = {y * vx + x, y * vx + x + 1, (y + 1) * vx + x + 1, (y + 1) * vx + x};
            // Neighbour face and its edge across each side, or -1.
            const int nf[4] = {y > 0 ? f - nx : -1, x + 1 < nx ? f + 1 : -1, y + 1 < ny ? f + nx : -1,
                               x > 0 ? f - 1 : -1};
            for (int k = 0; k < 4; ++k)
            {
                zvaiNavMesh::Edge& e = mesh.m_edges[4 * f + k];
                e.m_a = v[k];
                e.m_b = v[(k + 1) % 4];
                e.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                e.m_paddingByte = 0;
                e.m_userEdgeCost.setBits(0);
                e.m_oppositeFace = nf[k] < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(nf[k]);
                e.m_oppositeEdge = nf[k] < 0 ? ZVAI_INVALID_PACKED_KEY : zvUint32(4 * nf[k] + (k + 2) % 4);
            }
        }
    }
    zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
}

inline int zvaiTest::addPolygon(zvaiNavMesh& mesh, const std::vector<zvVector4f>& corners)
{
    const int v0 = mesh.getNumVertices();
    const int e0 = mesh.getNumEdges();
    const int n = int(corners.size());
    for (const zvVector4f& c : corners)
    {
        mesh.m_vertices.pushBack(c);
    }
    zvaiNavMesh::Face* face = mesh.expandFacesBy(1);
    *face = zvaiNavMesh::Face();
    face->m_startEdgeIndex = e0;
    face->m_numEdges = zvInt16(n);
    zvaiNavMesh::Edge* edges = mesh.expandEdgesBy(n);
    for (int k = 0; k < n; ++k)
    {
        edges[k].m_a = v0 + k;
        edges[k].m_b = v0 + (k + 1) % n;
        edges[k].m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        edges[k].m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
        edges[k].m_flags = zvaiNavMesh::EDGE_ORIGINAL;
        edges[k].m_paddingByte = 0;
        edges[k].m_userEdgeCost.setBits(0);
    }
    zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    return mesh.getNumFaces() - 1;
}

inline std::vector<int> zvaiTest::buildGrid(zvaiNavMesh& mesh, const GridOptions& options)
{
    zvaiTestDetail::QuadMesh quads;
    std::vector<int> faceOfCell(size_t(options.m_nx * options.m_ny), -1);
    for (int c = 0; c < options.m_nx * options.m_ny; ++c)
    {
        if (std::find(options.m_holes.begin(), options.m_holes.end(), c) != options.m_holes.end())
            continue;
        faceOfCell[size_t(c)] = mesh.getNumFaces() + int(quads.m_quads.size());
        zvaiTestDetail::flatQuad(quads, float(c % options.m_nx), float(c / options.m_nx), options.m_z);
    }
    quads.build(mesh);
    for (const std::pair<int, GridSide>& b : options.m_blocked)
    {
        const int f = faceOfCell[size_t(b.first)];
        if (f < 0)
            continue;
        zvaiNavMesh::Edge& e = mesh.m_edges[mesh.m_faces[f].m_startEdgeIndex + int(b.second)];
        e.m_flags = zvUint8(e.m_flags | zvaiNavMesh::EDGE_BLOCKED);
        if (e.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY)
        {
            zvaiNavMesh::Edge& twin = mesh.m_edges[int(e.m_oppositeEdge)];
            twin.m_flags = zvUint8(twin.m_flags | zvaiNavMesh::EDGE_BLOCKED);
        }
    }
    zvaiTestDetail::fillData(mesh, options.m_faceDataStriding, options.m_edgeDataStriding);
    return faceOfCell;
}

inline int zvaiTest::addUserEdgePair(zvaiNavMesh& mesh, int from, int fromSideEdge, int to, int toSideEdge, float cost)
{
    const int e0 = mesh.getNumEdges();
    mesh.expandEdgesBy(2);
    const int faces[2] = {from, to};
    const int sides[2] = {fromSideEdge, toSideEdge};
    for (int i = 0; i < 2; ++i)
    {
        const zvaiNavMesh::Edge side = mesh.m_edges[sides[i]];
        zvaiNavMesh::Edge& e = mesh.m_edges[e0 + i];
        e.m_a = side.m_a;
        e.m_b = side.m_b;
        e.m_flags = zvaiNavMesh::EDGE_USER;
        e.m_paddingByte = 0;
        e.m_userEdgeCost.setRealRounded(cost);
        e.m_oppositeFace = zvUint32(faces[1 - i]);
        e.m_oppositeEdge = zvUint32(e0 + 1 - i);
        zvaiNavMesh::Face& f = mesh.m_faces[faces[i]];
        f.m_startUserEdgeIndex = e0 + i;
        f.m_numUserEdges = 1;
    }
    return e0;
}

inline void zvaiTest::buildTwoSections(zvaiNavMesh& a, zvaiNavMesh& b, int n, int sectionA, int sectionB)
{
    buildGrid(a, n, n);
    buildGrid(b, n, n);
    for (int v = 0; v < b.getNumVertices(); ++v)
    {
        zvVector4f& p = b.m_vertices[v];
        p.set(p.getComponent(0) + zvReal(n), p.getComponent(1), p.getComponent(2), 0.0f);
    }
    zvAabbUtil::calcAabbOfPoints(b.m_vertices.begin(), b.getNumVertices(), b.m_aabb);
    for (int y = 0; y < n; ++y)
    {
        const int fa = y * n + n - 1;
        const int fb = y * n;
        zvaiNavMesh::Edge& ea = a.m_edges[4 * fa + SIDE_RIGHT];
        zvaiNavMesh::Edge& eb = b.m_edges[4 * fb + SIDE_LEFT];
        ea.m_flags = zvUint8(ea.m_flags | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE);
        ea.m_oppositeFace = zvaiGetPackedKey(sectionB, fb);
        ea.m_oppositeEdge = zvaiGetPackedKey(sectionB, 4 * fb + SIDE_LEFT);
        eb.m_flags = zvUint8(eb.m_flags | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE);
        eb.m_oppositeFace = zvaiGetPackedKey(sectionA, fa);
        eb.m_oppositeEdge = zvaiGetPackedKey(sectionA, 4 * fa + SIDE_RIGHT);
    }
}

inline void zvaiTest::buildClimbingMesh(zvaiNavMesh& mesh, int n, int h)
{
    zvaiTestDetail::QuadMesh quads;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            zvaiTestDetail::flatQuad(quads, float(x), float(y), 0.0f);
    // The wall faces -y (towards the floor): anticlockwise seen from there.
    const float wy = float(n);
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < n; ++x)
            quads.quad({float(x), wy, float(z)}, {float(x + 1), wy, float(z)}, {float(x + 1), wy, float(z + 1)},
                       {float(x), wy, float(z + 1)});
    quads.build(mesh);
    mesh.m_flags = zvUint8(mesh.m_flags | zvaiNavMesh::MESH_CLIMBING);
}

inline void zvaiTest::buildTwoStoreys(zvaiNavMesh& mesh)
{
    zvaiTestDetail::QuadMesh quads;
    const int n = 12;
    const float up = 3.0f;
    for (int storey = 0; storey < 2; ++storey)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                zvaiTestDetail::flatQuad(quads, float(x), float(y), storey * up);
    // Ramp from the lower floor's right side at y 0..2, rising 0.5 per unit along +x.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 2; ++y)
        {
            const float x0 = float(n + x);
            const float z0 = 0.5f * float(x);
            const float z1 = 0.5f * float(x + 1);
            quads.quad({x0, float(y), z0}, {x0 + 1, float(y), z1}, {x0 + 1, float(y + 1), z1}, {x0, float(y + 1), z0});
        }
    // Landing, then a flat bridge at y 2..4 back onto the upper floor's right side.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 4; ++y)
            zvaiTestDetail::flatQuad(quads, float(n + 6 + x), float(y), up);
    for (int x = 0; x < 6; ++x)
        for (int y = 2; y < 4; ++y)
            zvaiTestDetail::flatQuad(quads, float(n + x), float(y), up);
    quads.build(mesh);
}

inline void zvaiTest::buildFiveNodeGraph(zvaiDirectedGraphExplicitCost& graph)
{
    const zvVector4f p[5] = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(0, 1, 0),
                             zvVector4f(0.5f, 0.5f, 0)};
    for (const zvVector4f& q : p)
        zvaiTestDetail::addNode(graph, q);
    const zvReal diagonal = zvReal(std::sqrt(0.5));
    for (int c = 0; c < 4; ++c)
    {
        zvaiTestDetail::addEdge(graph, c, zvUint32((c + 1) % 4), 1.0f, 0);
        zvaiTestDetail::addEdge(graph, c, zvUint32((c + 3) % 4), 1.0f, 0);
        zvaiTestDetail::addEdge(graph, c, 4u, diagonal, 0);
    }
    for (int c = 0; c < 4; ++c)
        zvaiTestDetail::addEdge(graph, 4, zvUint32(c), diagonal, 0);
}

inline void zvaiTest::buildTwoSectionGraphs(zvaiDirectedGraphExplicitCost& a, zvaiDirectedGraphExplicitCost& b, int n,
                                            zvUint32 uidA, zvUint32 uidB, int sectionA, int sectionB)
{
    zvaiDirectedGraphExplicitCost* graphs[2] = {&a, &b};
    for (int g = 0; g < 2; ++g)
    {
        for (int i = 0; i < n; ++i)
            zvaiTestDetail::addNode(*graphs[g], zvVector4f(zvReal(g * n + i), 0, 0));
        for (int i = 0; i < n; ++i)
        {
            if (i > 0)
                zvaiTestDetail::addEdge(*graphs[g], i, zvUint32(i - 1), 1.0f, 0);
            if (i + 1 < n)
                zvaiTestDetail::addEdge(*graphs[g], i, zvUint32(i + 1), 1.0f, 0);
            const bool border = g == 0 ? i == n - 1 : i == 0;
            if (border)
            {
                const zvUint32 target = g == 0 ? zvaiGetPackedKey(sectionB, 0) : zvaiGetPackedKey(sectionA, n - 1);
                zvaiTestDetail::addEdge(*graphs[g], i, target, 1.0f,
                                        zvaiDirectedGraphExplicitCost::EDGE_EXTERNAL_OPPOSITE);
            }
        }
    }
    zvaiStreamingSet setA;
    setA.m_thisUid = uidA;
    setA.m_oppositeUid = uidB;
    zvaiStreamingSet::GraphConnection c;
    c.m_nodeIndex = n - 1;
    c.m_oppositeNodeIndex = 0;
    c.m_edgeData = 0;
    c.m_edgeCost.setRealRounded(1.0f);
    c.m_padding = 0;
    setA.m_graphConnections.pushBack(c);
    zvaiStreamingSet setB;
    setB.m_thisUid = uidB;
    setB.m_oppositeUid = uidA;
    c.m_nodeIndex = 0;
    c.m_oppositeNodeIndex = n - 1;
    setB.m_graphConnections.pushBack(c);
    a.m_streamingSets.pushBack(setA);
    b.m_streamingSets.pushBack(setB);
}

namespace zvaiTest
{
    /// Faces over the given vertices, each a list of vertex indices in winding order; edge (a, b)
    /// and edge (b, a) of two faces are linked. Faces own consecutive edges in face order.
    inline void buildIndexedMesh(zvaiNavMesh& mesh, const std::vector<zvVector4f>& vertices,
                                 const std::vector<std::vector<int>>& faces)
    {
        const int v0 = mesh.getNumVertices();
        const int e0 = mesh.getNumEdges();
        const int f0 = mesh.getNumFaces();
        for (const zvVector4f& v : vertices)
            mesh.m_vertices.pushBack(v);
        int numEdges = 0;
        for (const std::vector<int>& f : faces)
            numEdges += int(f.size());
        mesh.expandFacesBy(int(faces.size()));
        mesh.expandEdgesBy(numEdges);
        std::map<std::pair<int, int>, std::pair<int, int>> halfEdges;
        int e = e0;
        for (size_t q = 0; q < faces.size(); ++q)
        {
            zvaiNavMesh::Face& face = mesh.m_faces[f0 + int(q)];
            face = zvaiNavMesh::Face();
            face.m_startEdgeIndex = e;
            face.m_numEdges = zvInt16(faces[q].size());
            for (size_t k = 0; k < faces[q].size(); ++k, ++e)
            {
                zvaiNavMesh::Edge& edge = mesh.m_edges[e];
                edge.m_a = v0 + faces[q][k];
                edge.m_b = v0 + faces[q][(k + 1) % faces[q].size()];
                edge.m_flags = zvaiNavMesh::EDGE_ORIGINAL;
                edge.m_paddingByte = 0;
                edge.m_userEdgeCost.setBits(0);
                edge.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
                edge.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
                halfEdges[{edge.m_a, edge.m_b}] = {f0 + int(q), e};
            }
        }
        for (int i = e0; i < e; ++i)
        {
            zvaiNavMesh::Edge& edge = mesh.m_edges[i];
            auto twin = halfEdges.find({edge.m_b, edge.m_a});
            if (twin != halfEdges.end() && edge.m_a != edge.m_b)
            {
                edge.m_oppositeFace = zvUint32(twin->second.first);
                edge.m_oppositeEdge = zvUint32(twin->second.second);
            }
        }
        zvAabbUtil::calcAabbOfPoints(mesh.m_vertices.begin(), mesh.getNumVertices(), mesh.m_aabb);
    }
} // namespace zvaiTest

namespace zvaiTest
{
    /// The faces' signed area in the xy plane (positive for faces counter-clockwise about +z).
    inline double meshAreaXY(const zvaiNavMesh& mesh)
    {
        double area = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); f++)
        {
            const zvaiNavMesh::Face& face = mesh.getFace(f);
            for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); e++)
            {
                const zvVector4f& a = mesh.getVertex(mesh.getEdge(e).m_a);
                const zvVector4f& b = mesh.getVertex(mesh.getEdge(e).m_b);
                area += 0.5 * (double(a.getComponent<0>()) * b.getComponent<1>() -
                               double(b.getComponent<0>()) * a.getComponent<1>());
            }
        }
        return area;
    }
} // namespace zvaiTest
