/*
 * Breaks, edits and simplifies small hand-built meshes and checks that triangles, vertices and
 * edge links still agree afterwards. A Soup collects corners and triangles, append turns it into a
 * mesh, and the result is judged by validateTopology, by the count of naked edges and by
 * expectSoundClosedMesh, which also walks the fan at every corner. The triangle list has the
 * newest triangle first, and some tests pick triangles by that order. Expected counts follow from
 * the shapes: a box with n cells along each side has 12 * n * n triangles, and collapsing an inner
 * edge removes two.
 */
#include "zvgpMeshTestUtil.h"

#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Support/zvTestSupport.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace zvgpMeshTest;

namespace
{
    /// One triangle per append: no edge is bound.
    void appendLoose(zvgpMesh& mesh, const std::vector<zvVector4f>& corners)
    {
        // A fresh soup for each triangle keeps its corners apart from those of earlier ones, even
        // at equal positions, since only vertices of one append are welded.
        Soup soup;
        soup.triangle(
            soup.vertex(corners[0].getComponent<0>(), corners[0].getComponent<1>(), corners[0].getComponent<2>()),
            soup.vertex(corners[1].getComponent<0>(), corners[1].getComponent<1>(), corners[1].getComponent<2>()),
            soup.vertex(corners[2].getComponent<0>(), corners[2].getComponent<1>(), corners[2].getComponent<2>()));
        append(mesh, soup);
    }

    // Counts corners, so a triangle that names v twice adds 2. The result is 0 for a vertex that
    // is still in the mesh but has lost its triangles.
    int referenceCount(const zvgpMesh& mesh, const Vertex* v)
    {
        int n = 0;
        for (const Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (const Vertex* w : t->vertices)
            {
                n += w == v ? 1 : 0;
            }
        }
        return n;
    }

    /// The half-edges of the mesh in iteration order.
    std::vector<Edge> halfEdges(const zvgpMesh& mesh)
    {
        // An entry names a triangle and an index, so the list is a snapshot: an edit of the mesh
        // can change which edge an entry stands for.
        std::vector<Edge> out;
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                out.push_back(Edge(t, i));
            }
        }
        return out;
    }

    /// A closed mesh is also manifold at its vertices when every vertex has one fan.
    void expectSoundClosedMesh(zvgpMesh& mesh)
    {
        // Orphans are allowed, because a collapse leaves the merged vertex in the vertex list.
        EXPECT_EQ(mesh.validateTopology(false), 0);
        EXPECT_TRUE(mesh.isClosed());
        expectConsistentLinks(mesh);
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int i = 0; i < 3; i++)
            {
                // The fan reaches only the triangles linked around this corner. If two cones of 3
                // triangles share one vertex, the fan holds 3 edges while the vertex has 6
                // corners, so the counts differ although every edge is bound.
                const zvgpMesh::FanEdgeCollector fan(Edge(t, i));
                EXPECT_EQ(fan.m_edges.getSize(), referenceCount(mesh, t->vertices[i]));
            }
        }
    }
} // namespace

TEST(zvgpMeshTopology, ValidationCodes)
{
    struct Case
    {
        const char* m_name;
        // The code names one problem, and 0 means none. The argument of validateTopology decides
        // whether an unused vertex counts, which changes the result only in the orphan row.
        int m_withOrphans;
        int m_withoutOrphans;
    };
    // Each case breaks a valid two-triangle mesh (a, b, c), (c, b, d) in one way.
    const Case cases[] = {{"clean", 0, 0},      {"orphan", 1, 0},         {"repeated vertex", 7, 7},
                          {"same three", 4, 4}, {"foreign vertex", 2, 2}, {"foreign link", 3, 3},
                          {"wrong way", 5, 5},  {"self link", 6, 6}};
    for (const Case& c : cases)
    {
        const std::string name = c.m_name;
        MeshRef mesh;
        MeshRef other;
        Vertex* a = mesh->newVertex(zvVector4f(0, 0, 0));
        Vertex* b = mesh->newVertex(zvVector4f(1, 0, 0));
        Vertex* v = mesh->newVertex(zvVector4f(0, 1, 0));
        Vertex* d = mesh->newVertex(zvVector4f(1, 1, 0));
        Triangle* t1 = mesh->newTriangle(a, b, v);
        Triangle* t2 = mesh->newTriangle(v, b, d);
        // Edge 1 of t1 runs from b to v and edge 0 of t2 from v to b: two bound edges run in
        // opposite directions.
        Edge(t1, 1).bind(Edge(t2, 0));
        if (name == "orphan")
        {
            mesh->newVertex(zvVector4f(5, 5, 5));
        }
        else if (name == "repeated vertex")
        {
            // The triangle becomes (d, d, v). All four vertices stay in use, and the link from t1
            // now leads to the edge d-d, yet the code for the repeated vertex is the one expected.
            t2->vertices[2] = v;
            t2->vertices[0] = d;
            t2->vertices[1] = d;
        }
        else if (name == "same three")
        {
            // The new triangle is t1 turned over, and the two are correctly bound along a-b. What
            // is left to report is that both have the same three vertices.
            Triangle* t3 = mesh->newTriangle(b, a, v);
            Edge(t1, 0).bind(Edge(t3, 0));
        }
        else if (name == "foreign vertex")
        {
            // This also leaves d without a triangle, but code 2 is expected ahead of the orphan
            // code 1.
            t2->vertices[2] = other->newVertex(zvVector4f(1, 1, 0));
        }
        else if (name == "foreign link")
        {
            // These corners lie where a link from a-b would expect them, and edge 0 of u runs from
            // b's position to a's. Only the mesh that u belongs to is wrong.
            Vertex* o[3] = {other->newVertex(zvVector4f(0, 0, 0)), other->newVertex(zvVector4f(1, 0, 0)),
                            other->newVertex(zvVector4f(0, -1, 0))};
            Triangle* u = other->newTriangle(o[1], o[0], o[2]);
            t1->links[0] = reinterpret_cast<zvgpTopology::Link>(u);
        }
        else if (name == "wrong way")
        {
            // A link word is the address of the neighbour plus the index of its edge, and 0 stands
            // for a naked edge. Here v-a is linked to edge 1 of t2, which is b-d and shares no
            // vertex with it.
            t1->links[2] = reinterpret_cast<zvgpTopology::Link>(t2) + 1;
        }
        else if (name == "self link")
        {
            t1->links[0] = reinterpret_cast<zvgpTopology::Link>(t1) + 2;
        }
        EXPECT_EQ(mesh->validateTopology(true), c.m_withOrphans) << name;
        EXPECT_EQ(mesh->validateTopology(false), c.m_withoutOrphans) << name;
        // Leave every link word sound before the meshes go.
        for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
        {
            t->links[0] = t->links[1] = t->links[2] = 0;
        }
        for (Triangle* t = other->m_triangles.getFirst(); t; t = t->next)
        {
            t->links[0] = t->links[1] = t->links[2] = 0;
        }
        if (name == "foreign vertex")
        {
            // The other mesh is declared later and is therefore released first, so t2 must no
            // longer point at its vertex by then.
            t2->vertices[2] = d;
        }
    }

    MeshRef orphan;
    Soup soup;
    soup.triangle(soup.vertex(0, 0, 0), soup.vertex(1, 0, 0), soup.vertex(0, 1, 0));
    append(*orphan, soup);
    orphan->newVertex(zvVector4f(3, 3, 3));
    zvTest::MessageCapture capture;
    EXPECT_FALSE(orphan->checkTopology(true));
    EXPECT_TRUE(capture.hasId(0x4C5C2AFA));
    EXPECT_TRUE(capture.contains("Invalid mesh topology (1)"));
    capture.clear();
    // Here the argument only switches the message: the orphan makes the check fail both times,
    // while validateTopology(false) would pass it over.
    EXPECT_FALSE(orphan->checkTopology(false));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(zvgpMeshTopology, BindNakedEdgesPairsOppositeEdgesOnce)
{
    const zvVector4f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
    MeshRef mesh;
    appendLoose(*mesh, {a, b, c});
    appendLoose(*mesh, {c, b, d});
    // Welding happens only within one append: weld the two copies by hand.
    std::vector<Triangle*> tris;
    for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        tris.push_back(t);
    }
    // The later append is listed first, so tris[1] is (a, b, c) and tris[0] is (c, b, d).
    Triangle* first = tris[1];
    Triangle* second = tris[0];
    second->vertices[0] = first->vertices[2];
    second->vertices[1] = first->vertices[1];
    // Drops the second copies of b and c, which no triangle uses any more; validateTopology(true)
    // below would otherwise return 1.
    mesh->removeOrphanVertices();
    EXPECT_EQ(mesh->validateTopology(false), 0);
    {
        zvTest::MessageCapture capture;
        mesh->bindNakedEdges();
        // Half-edges are counted: two separate triangles have 6, and pairing b-c fixes 2 of them,
        // which leaves 4.
        EXPECT_TRUE(capture.contains("Naked edges found: 6 fixed:2"));
    }
    EXPECT_EQ(countNakedEdges(*mesh), 4);
    EXPECT_EQ(mesh->validateTopology(true), 0);

    // An edge already bound stays as it is; one without an opposite edge is reported.
    EXPECT_TRUE(mesh->bindNakedEdge(Edge(first, 1), true, true));
    zvTest::MessageCapture capture;
    EXPECT_FALSE(mesh->bindNakedEdge(Edge(first, 0), true, true));
    EXPECT_TRUE(capture.hasId(0x1FB636C8));
    EXPECT_TRUE(capture.contains("Unmatched edge"));
    capture.clear();
    EXPECT_FALSE(mesh->bindNakedEdge(Edge(first, 0), true, false));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(zvgpMeshTopology, ThirdOppositeEdgeDoesNotStealABoundTwin)
{
    // Three triangles on the edge a-b: one runs a to b, two run b to a.
    Soup soup;
    const int a = soup.vertex(0, 0, 0), b = soup.vertex(1, 0, 0);
    soup.triangle(b, a, soup.vertex(0.5f, -1, 0));
    soup.triangle(b, a, soup.vertex(0.5f, 0, 1));
    // Appended last, so listed first: its edge meets both partners.
    soup.triangle(a, b, soup.vertex(0.5f, 1, 0));
    MeshRef mesh;
    append(*mesh, soup);
    for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            // Undoes the pairs made by the append, so that bindNakedEdges alone decides which
            // edges belong together.
            Edge(t, i).unbind();
        }
    }
    mesh->bindNakedEdges();
    expectConsistentLinks(*mesh);
    EXPECT_EQ(mesh->validateTopology(true), 0);
    // Only one pair can form on a-b, so 9 half-edges less 2 stay naked. If the second partner took
    // the edge over, the first would still point at it, and expectConsistentLinks is there to
    // notice that.
    EXPECT_EQ(countNakedEdges(*mesh), 7);
}

TEST(zvgpMeshTopology, FlipPartKeepsAClosedMeshClosed)
{
    Soup soup;
    subdividedBox(soup, 2, 1.0f);
    MeshRef mesh;
    mesh->appendGeometry(*soup.m_geometry, identity(), 4, false, false);
    std::vector<zvVector4f> planes;
    for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        planes.push_back(t->m_plane);
    }
    // Set by hand, so that the reset by flipPart can be seen.
    mesh->m_normalsAssigned = 1;
    mesh->flipPart(4);
    EXPECT_EQ(mesh->m_normalsAssigned, 0);
    expectSoundClosedMesh(*mesh);
    size_t k = 0;
    for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next, k++)
    {
        zvVector4f plane;
        mesh->computeTrianglePlane(t, plane, false);
        for (int i = 0; i < 4; i++)
        {
            // Turning a plane over negates all four components, which is exact in floating point,
            // so no tolerance is needed. The list order is unchanged, so k still finds the old
            // plane. The plane computed from the corners must agree with the stored one, which
            // shows that the winding was turned as well.
            EXPECT_EQ(t->m_plane.getComponent(i), -planes[k].getComponent(i));
        }
        EXPECT_NEAR(plane.dot<3>(t->m_plane).getReal(), 1.0f, 1e-5f);
    }
    // A part no triangle has changes nothing.
    mesh->flipPart(7);
    EXPECT_TRUE(mesh->isClosed());
}

TEST(zvgpMeshTopology, ButterflyApexGetsOneVertexPerCone)
{
    Soup soup;
    const int apex = soup.vertex(0, 0, 0);
    // Two tetrahedra touch at the apex only. The second is the first mirrored in z, so its corners
    // are listed in reverse to keep its triangles facing outwards.
    for (float s : {1.0f, -1.0f})
    {
        const int p = soup.vertex(1, 0, s), q = soup.vertex(-0.5f, 0.8f, s), r = soup.vertex(-0.5f, -0.8f, s);
        if (s > 0)
        {
            soup.triangle(apex, p, q);
            soup.triangle(apex, q, r);
            soup.triangle(apex, r, p);
            soup.triangle(p, r, q);
        }
        else
        {
            soup.triangle(apex, q, p);
            soup.triangle(apex, r, q);
            soup.triangle(apex, p, r);
            soup.triangle(p, q, r);
        }
    }
    MeshRef mesh;
    append(*mesh, soup);
    // Each edge has its twin, so the mesh counts as closed although two fans meet at the apex. Its
    // vertices are 1 + 3 + 3; the repair adds one.
    ASSERT_TRUE(mesh->isClosed());
    ASSERT_EQ(mesh->m_vertices.getSize(), 7);
    zvTest::MessageCapture capture;
    EXPECT_EQ(mesh->fixButterflies(9), 1);
    EXPECT_TRUE(capture.contains("Butterflies found: 1"));
    EXPECT_EQ(mesh->m_vertices.getSize(), 8);
    int apexes = 0;
    for (const Vertex* v : vertexList(*mesh))
    {
        // The other vertices have z = 1 or z = -1, so this picks the copies of the apex. Each must
        // carry the tag passed in and serve the 3 triangles of its own cone.
        if (v->m_position.getComponent<0>() == 0.0f && v->m_position.getComponent<2>() == 0.0f)
        {
            apexes++;
            EXPECT_EQ(v->m_counter, 3);
            EXPECT_EQ(v->m_tag, 9);
            EXPECT_EQ(referenceCount(*mesh, v), 3);
        }
    }
    EXPECT_EQ(apexes, 2);
    expectSoundClosedMesh(*mesh);
    capture.clear();
    EXPECT_EQ(mesh->fixButterflies(9), 0);
    EXPECT_FALSE(capture.contains("Butterflies"));
}

TEST(zvgpMeshTopology, BoundaryLoopsLargestFirst)
{
    const auto check = [](const zvgpMesh& mesh, std::vector<int> sizes)
    {
        // The chains are handed over to the caller, so each is deleted below after its last use.
        zvArray<zvgpMesh::EdgeChain*> loops;
        EXPECT_EQ(mesh.findBoundaryLoops(loops, -1), int(sizes.size()));
        ASSERT_EQ(loops.getSize(), int(sizes.size()));
        for (int i = 0; i < loops.getSize(); i++)
        {
            const zvgpMesh::EdgeChain& c = *loops[i];
            EXPECT_EQ(c.getSize(), sizes[i]);
            for (int k = 0; k < c.getSize(); k++)
            {
                // The index wraps around, so the last edge has to end where the first one starts.
                EXPECT_EQ(c[k].end(), c[(k + 1) % c.getSize()].start());
                EXPECT_TRUE(c[k].isNaked());
            }
            delete loops[i];
        }
        loops.clearAndDeallocate();
    };
    Soup square;
    flatGrid(square, 1, 1, [](int, int) { return false; });
    MeshRef one;
    append(*one, square);
    check(*one, {4});

    // The hole is listed after the outline, whatever the triangle order.
    Soup holed;
    flatGrid(holed, 3, 3, [](int i, int j) { return i == 1 && j == 1; });
    MeshRef two;
    append(*two, holed);
    // Without the middle one of its 3 x 3 cells the grid has an outline of 12 edges and a hole of
    // 4.
    check(*two, {12, 4});
    zvArray<zvgpMesh::EdgeChain*> none;
    EXPECT_EQ(two->findBoundaryLoops(none, 5), 0);
    EXPECT_EQ(zvgpMesh::boundaryLoopSize(zvgpMesh::EdgeChain()).getReal(), 0.0f);
}

TEST(zvgpMeshEdit, SplitsKeepLinksConsistent)
{
    // The shared edge of two triangles inside a closed box, and a naked edge of an open square.
    Soup box;
    subdividedBox(box, 1, 1.0f);
    MeshRef closed;
    append(*closed, box);
    Triangle* t = closed->m_triangles.getFirst();
    const int before = closed->m_triangles.getSize();
    const Edge shared(t, 1);
    // Read before the split changes the triangle: the edge handed back has to run from this apex
    // to the new vertex.
    Vertex* p = shared.apex();
    Edge out;
    // Both triangles at the edge are divided, so 2 are added and 4 meet at the new vertex. The
    // position is the centre of the box and not on the edge, which is enough for a test of the
    // links.
    closed->splitEdgeAt(out, shared, zvVector4f(0.0f, 0.0f, 0.0f), true);
    EXPECT_EQ(closed->m_triangles.getSize(), before + 2);
    EXPECT_EQ(out.start(), p);
    Vertex* v = out.end();
    EXPECT_EQ(referenceCount(*closed, v), 4);
    EXPECT_EQ(closed->validateTopology(true), 0);
    EXPECT_TRUE(closed->isClosed());
    expectConsistentLinks(*closed);

    Soup square;
    flatGrid(square, 1, 1, [](int, int) { return false; });
    MeshRef open;
    append(*open, square);
    Edge naked;
    for (const Edge& e : halfEdges(*open))
    {
        if (e.isNaked())
        {
            naked = e;
            break;
        }
    }
    // A naked edge has one triangle, so only one is added and 2 become 3. The edge itself turns
    // into two naked ones, so 4 become 5.
    open->splitEdgeAt(out, naked, zvVector4f(0.5f, 0.5f, 0.0f), true);
    EXPECT_EQ(open->m_triangles.getSize(), 3);
    EXPECT_EQ(countNakedEdges(*open), 5);
    EXPECT_EQ(open->validateTopology(true), 0);
    expectConsistentLinks(*open);
    // A flip of a naked edge changes nothing.
    EXPECT_FALSE(open->flipEdge(naked).isValid());
}

TEST(zvgpMeshEdit, SplitTriangleAtCentroid)
{
    Soup soup;
    subdividedBox(soup, 1, 1.0f);
    MeshRef mesh;
    append(*mesh, soup);
    Triangle* t = mesh->m_triangles.getFirst();
    // Part id 3 marks the triangle so that its pieces can be found again. All three values have to
    // pass to each piece.
    t->m_partId = 3;
    t->m_material = 8;
    t->m_userData = 11;
    Vertex* a = t->vertices[0];
    Vertex* b = t->vertices[1];
    Vertex* c = t->vertices[2];
    const zvVector4f plane = t->m_plane;
    zvVector4f centroid;
    centroid.setAdd(a->m_position, b->m_position);
    centroid.add(c->m_position);
    centroid.mul(zvSimdReal(1.0f / 3.0f));
    mesh->splitTriangle(t, centroid);
    // The triangle itself is reused as one of the three pieces and has the new vertex in corner 0.
    Vertex* v = t->vertices[0];
    EXPECT_EQ(v->m_counter, -1);
    EXPECT_EQ(v->m_data.getComponent<0>(), 0.0f);
    std::set<std::vector<const Vertex*>> found;
    for (Triangle* u = mesh->m_triangles.getFirst(); u; u = u->next)
    {
        if (u->m_partId == 3)
        {
            found.insert({u->vertices[0], u->vertices[1], u->vertices[2]});
            EXPECT_EQ(u->m_material, 8);
            EXPECT_EQ(u->m_userData, 11);
            for (int i = 0; i < 4; i++)
            {
                EXPECT_EQ(u->m_plane.getComponent(i), plane.getComponent(i));
            }
        }
    }
    // Each piece is the old triangle with one corner replaced by v, which keeps the winding. The
    // corners are therefore compared in order and not as an unordered set.
    const std::set<std::vector<const Vertex*>> expected = {{v, b, c}, {a, v, c}, {a, b, v}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(mesh->validateTopology(true), 0);
    EXPECT_TRUE(mesh->isClosed());
}

TEST(zvgpMeshEdit, CollapseOfAnOctahedronEdge)
{
    Soup soup;
    const int px = soup.vertex(1, 0, 0), nx = soup.vertex(-1, 0, 0), py = soup.vertex(0, 1, 0),
              ny = soup.vertex(0, -1, 0), pz = soup.vertex(0, 0, 1), nz = soup.vertex(0, 0, -1);
    const int ring[4] = {px, py, nx, ny};
    // Each step adds one triangle at the upper pole and one at the lower. The lower one takes the
    // ring backwards, so that it faces outwards too.
    for (int i = 0; i < 4; i++)
    {
        soup.triangle(ring[i], ring[(i + 1) % 4], pz);
        soup.triangle(ring[(i + 1) % 4], ring[i], nz);
    }
    MeshRef mesh;
    append(*mesh, soup);
    ASSERT_TRUE(mesh->isClosed());
    for (const Edge& e : halfEdges(*mesh))
    {
        // The sign tells the shape of an edge: negative is convex and positive concave. A naked
        // edge has no second triangle to compare with and gives 0.
        EXPECT_LT(zvgpMesh::edgeConcavity(e).getReal(), 0.0f);
        EXPECT_TRUE(zvgpMesh::isEdgeConvex(e, 0.0f));
    }
    const Edge e(mesh->m_triangles.getFirst(), 0);
    Vertex* v = e.start();
    EXPECT_EQ(zvgpMesh::countCommonNeighbours(e), 2);
    bool keeps = false;
    EXPECT_TRUE(zvgpMesh::fanKeepsOrientation(keeps, e));
    // The two triangles at the edge vanish, so 8 become 6. The start vertex loses its corners but
    // stays in the vertex list, hence code 1 as soon as orphans are checked.
    mesh->collapseEdge(e, true);
    EXPECT_EQ(mesh->m_triangles.getSize(), 6);
    EXPECT_EQ(referenceCount(*mesh, v), 0);
    EXPECT_EQ(mesh->validateTopology(false), 0);
    EXPECT_EQ(mesh->validateTopology(true), 1);
    expectSoundClosedMesh(*mesh);

    Soup square;
    flatGrid(square, 1, 1, [](int, int) { return false; });
    MeshRef open;
    append(*open, square);
    for (const Edge& n : halfEdges(*open))
    {
        if (n.isNaked())
        {
            EXPECT_EQ(zvgpMesh::edgeConcavity(n).getReal(), 0.0f);
        }
    }
}

TEST(zvgpMeshEdit, SeededEditSequencesKeepTheTopology)
{
    for (unsigned seed = 1; seed <= 6; seed++)
    {
        // The generator gives the same numbers for the same seed on each run, so the seed and step
        // in a failure message are enough to repeat it.
        std::mt19937 rng(seed);
        Soup soup;
        subdividedBox(soup, 4, 1.0f, seed % 2 == 0);
        MeshRef mesh;
        append(*mesh, soup);
        for (int step = 0; step < 60; step++)
        {
            // Read again at each step, since the last edit may have added, removed or relinked
            // triangles.
            const std::vector<Edge> edges = halfEdges(*mesh);
            const Edge e = edges[rng() % edges.size()];
            const unsigned op = rng() % 3;
            if (op == 0)
            {
                zvVector4f mid;
                mid.setAdd(e.start()->m_position, e.end()->m_position);
                mid.mul(zvSimdReal(0.5f));
                Edge out;
                mesh->splitEdgeAt(out, e, mid, true);
            }
            else if (op == 1)
            {
                // Only a flip whose new diagonal is no edge yet keeps the surface manifold.
                const Vertex* p = e.apex();
                const Vertex* q = e.link().apex();
                if (!mesh->findEdge(p, q).isValid() && !mesh->findEdge(q, p).isValid())
                {
                    mesh->flipEdge(e);
                }
            }
            else if (zvgpMesh::countCommonNeighbours(e) == 2 && mesh->m_triangles.getSize() > 8)
            {
                // With a third common neighbour, merging the ends would put more than two
                // triangles on one edge. A closed triangle mesh has an even number of triangles,
                // so a collapse starts from 10 or more here and leaves at least 8, well away from
                // a tetrahedron.
                mesh->collapseEdge(e, true);
            }
            ASSERT_EQ(mesh->validateTopology(false), 0) << "seed " << seed << " step " << step;
            ASSERT_TRUE(mesh->isClosed());
        }
        expectSoundClosedMesh(*mesh);
    }
}

TEST(zvgpMeshEdit, FlatRegionSimplificationKeepsTheBorder)
{
    Soup soup;
    flatGrid(soup, 4, 4, [](int, int) { return false; });
    MeshRef mesh;
    append(*mesh, soup);
    std::set<std::pair<float, float>> border;
    for (const Vertex* v : vertexList(*mesh))
    {
        const float x = v->m_position.getComponent<0>(), y = v->m_position.getComponent<1>();
        if (x == 0 || y == 0 || x == 4 || y == 4)
        {
            border.insert({x, y});
        }
    }
    mesh->simplifyFlatRegions(zvgpMesh::SimplifyConfig());
    std::set<std::pair<float, float>> after;
    for (const Vertex* v : vertexList(*mesh))
    {
        after.insert({v->m_position.getComponent<0>(), v->m_position.getComponent<1>()});
        EXPECT_EQ(v->m_tag, -1);
    }
    // Every interior vertex merged away; the border, with its 16 vertices, stays where it was.
    EXPECT_EQ(after, border);
    // The grid starts with 4 * 4 * 2 = 32 triangles. With 16 border vertices and none inside, 14
    // are enough.
    EXPECT_LT(mesh->m_triangles.getSize(), 32);
    EXPECT_EQ(mesh->validateTopology(true), 0);
    float area = 0.0f;
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        // crossLength is twice the area of the triangle. The sum has to stay at the 16 of the 4 x
        // 4 square.
        area += 0.5f * crossLength(t);
    }
    EXPECT_NEAR(area, 16.0f, 1e-4f);

    // Nothing flat: only the tags are reset.
    Soup box;
    subdividedBox(box, 1, 1.0f);
    MeshRef solid;
    append(*solid, box);
    solid->setVerticesTag(4);
    solid->simplifyFlatRegions(zvgpMesh::SimplifyConfig());
    EXPECT_EQ(solid->m_triangles.getSize(), 12);
    for (const Vertex* v : vertexList(*solid))
    {
        EXPECT_EQ(v->m_tag, -1);
    }
}

TEST(zvgpMeshEdit, ConcaveEdgeMarkers)
{
    // An L-shaped solid: one concave edge along its inner corner.
    MeshRef source;
    {
        Soup l;
        // The profile of the L in x-z, extruded along y from 0 to 1.
        const float profile[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
        int front[6], back[6];
        for (int k = 0; k < 6; k++)
        {
            front[k] = l.vertex(profile[k][0], 0, profile[k][1]);
            back[k] = l.vertex(profile[k][0], 1, profile[k][1]);
        }
        // Front face (y = 0, normal -y) split into convex pieces: the bottom bar and the upright.
        const int frontTris[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}};
        for (const auto& tr : frontTris)
        {
            // The triangles fan out from corner 0, from which the whole L can be seen. The back
            // takes each one in reverse order, so that both faces point outwards.
            l.triangle(front[tr[0]], front[tr[1]], front[tr[2]]);
            l.triangle(back[tr[0]], back[tr[2]], back[tr[1]]);
        }
        for (int k = 0; k < 6; k++)
        {
            const int n = (k + 1) % 6;
            l.triangle(front[k], back[n], front[n]);
            l.triangle(front[k], back[k], back[n]);
        }
        append(*source, l);
    }
    ASSERT_TRUE(source->isClosed());
    source->assignVertexNormals();
    int concave = 0;
    for (const Edge& e : halfEdges(*source))
    {
        concave += zvgpMesh::edgeConcavity(e).getReal() > 0.0f ? 1 : 0;
    }
    // Half-edges are counted, so the one edge at the inner corner appears twice, once from each of
    // its triangles.
    EXPECT_EQ(concave, 2);
    MeshRef markers;
    markers->appendConcaveEdgeMarkers(0.5f, 0.25f, *source);
    // A marker is a line stored as a triangle: corners 0 and 2 are the same vertex, so it has two
    // vertices and no area.
    ASSERT_EQ(markers->m_triangles.getSize(), 1);
    ASSERT_EQ(markers->m_vertices.getSize(), 2);
    const Triangle* m = markers->m_triangles.getFirst();
    EXPECT_EQ(m->vertices[0], m->vertices[2]);
    for (const Vertex* v : vertexList(*markers))
    {
        for (int i = 0; i < 4; i++)
        {
            EXPECT_EQ(v->m_source.getComponent(i), v->m_position.getComponent(i));
            EXPECT_EQ(v->m_normal.getComponent(i), 0.0f);
            EXPECT_EQ(v->m_data.getComponent(i), 0.0f);
        }
        // Pushed off the inner corner (1, y, 1) along its normal, into the open quadrant.
        EXPECT_GT(v->m_position.getComponent<0>(), 1.0f);
        EXPECT_GT(v->m_position.getComponent<2>(), 1.0f);
    }
    EXPECT_EQ(markers->m_hasErrors, 1);
}

namespace
{
    const char* const DEPRECATION =
        "zvgpMesh::fixTJunctions as been deprecated, use zvGeometryProcessing::fixTJunctions instead.";

    /// A triangle over the naked edge (0, 0)-(2, 0) and, below it, one triangle per corner
    /// given, each hanging from that corner.
    void tJunctionMesh(zvgpMesh& mesh, const std::vector<zvVector4f>& corners)
    {
        // The triangles share no vertices, so a lower corner on or near the long edge is a
        // T-junction: it meets the edge between its ends without being part of it.
        appendLoose(mesh, {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0), zvVector4f(1, 1, 0)});
        for (const zvVector4f& c : corners)
        {
            const float x = c.getComponent<0>(), y = c.getComponent<1>();
            appendLoose(mesh, {c, zvVector4f(x - 0.2f, y - 1, 0), zvVector4f(x + 0.2f, y - 1, 0)});
        }
    }
} // namespace

TEST(zvgpMeshTJunctions, SplitsAtVerticesWithinTheTolerance)
{
    struct Case
    {
        std::vector<zvVector4f> m_corners;
        int m_splits;
    };
    // With this tolerance a corner 0.09 below the edge is taken and one 0.11 below is not. The
    // corner (0.05, -0.01) is close enough to the edge, but it is also only about 0.051 from the
    // end (0, 0).
    const float tol = 0.1f;
    const Case cases[] = {
        {{zvVector4f(1.0f, -0.9f * tol, 0)}, 1},
        {{zvVector4f(1.0f, -1.1f * tol, 0)}, 0},
        // Within the tolerance of the edge's end: no sliver.
        {{zvVector4f(0.05f, -0.01f, 0)}, 0},
        {{zvVector4f(0.5f, 0, 0), zvVector4f(1.5f, 0, 0)}, 2},
        // A row of junctions: the edge ends as a fan over every one of them.
        {{zvVector4f(0.25f, 0, 0), zvVector4f(0.7f, 0, 0), zvVector4f(1.15f, -0.05f, 0), zvVector4f(1.6f, 0, 0)}, 4},
    };
    for (const Case& c : cases)
    {
        MeshRef mesh;
        tJunctionMesh(*mesh, c.m_corners);
        const int before = mesh->m_triangles.getSize();
        zvTest::MessageCapture capture;
        mesh->m_normalsAssigned = 1;
        mesh->fixTJunctions(tol, true);
        // The edge is naked, so each split divides a single triangle and adds one.
        EXPECT_EQ(mesh->m_triangles.getSize(), before + c.m_splits);
        EXPECT_EQ(capture.countId(0xBDC2708E), 1);
        EXPECT_TRUE(capture.contains(DEPRECATION));
        EXPECT_EQ(capture.contains("T-Junctions fixed: " + std::to_string(c.m_splits)), c.m_splits > 0);
        EXPECT_EQ(capture.contains("Naked edges found: "), c.m_splits > 0);
        // With the report on, a repair also binds naked edges and clears this flag. If nothing was
        // split, neither happens.
        EXPECT_EQ(mesh->m_normalsAssigned, c.m_splits > 0 ? 0 : 1);
        EXPECT_EQ(mesh->validateTopology(true), 0);
        for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
        {
            // The triangles made by the splits need a leaf just as the old ones do.
            EXPECT_NE(t->m_leaf, 0u);
        }
        // Nothing is left to split.
        mesh->fixTJunctions(tol, false);
        EXPECT_EQ(mesh->m_triangles.getSize(), before + c.m_splits);
    }

    // Without the report only the warning is written, and nothing is bound.
    MeshRef quiet;
    tJunctionMesh(*quiet, {zvVector4f(0.5f, 0, 0), zvVector4f(1.5f, 0, 0)});
    quiet->m_normalsAssigned = 1;
    zvTest::MessageCapture capture;
    quiet->fixTJunctions(tol, false);
    // 3 triangles plus 2 splits: the edge is repaired as before, but the flag for the normals
    // keeps its value.
    EXPECT_EQ(quiet->m_triangles.getSize(), 5);
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(quiet->m_normalsAssigned, 1);
}

TEST(zvgpMeshPlanes, SimplifyPlanesMergesTheCentreIntoAMidpoint)
{
    // A flat square of 8 triangles around its centre: corners and side midpoints on the border.
    Soup soup;
    const int centre = soup.vertex(1, 1, 0);
    const float border[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
    int b[8];
    for (int k = 0; k < 8; k++)
    {
        b[k] = soup.vertex(border[k][0], border[k][1], 0);
    }
    for (int k = 0; k < 8; k++)
    {
        soup.triangle(centre, b[k], b[(k + 1) % 8]);
    }
    MeshRef mesh;
    append(*mesh, soup);
    ASSERT_EQ(mesh->buildPlanes(0.999f, 1e-3f, true), 1);
    zvTest::MessageCapture capture;
    // Merging the centre into a side midpoint such as (1, 0) removes the 2 triangles between them.
    // The other 6 have doubled areas 1, 1, 2, 2, 1 and 1, together 8 for a square of area 4.
    // Merged into a corner instead, it would leave triangles without area along the sides, which
    // the check against 0.5 rules out.
    mesh->simplifyPlanes(true);
    EXPECT_TRUE(capture.contains("Planes simplify: 8 => 6"));
    EXPECT_EQ(mesh->validateTopology(false), 0);
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        EXPECT_GT(crossLength(t), 0.5f);
        for (const Vertex* v : t->vertices)
        {
            EXPECT_FALSE(v->m_position.getComponent<0>() == 1.0f && v->m_position.getComponent<1>() == 1.0f);
        }
    }

    // Every vertex of a box lies on three planes: nothing collapses, nothing is reported.
    Soup box;
    subdividedBox(box, 1, 1.0f);
    MeshRef solid;
    append(*solid, box);
    ASSERT_EQ(solid->buildPlanes(0.999f, 1e-3f, false), 6);
    capture.clear();
    solid->simplifyPlanes(true);
    EXPECT_EQ(solid->m_triangles.getSize(), 12);
    EXPECT_FALSE(capture.contains("Planes simplify"));

    // On a finer box, face interiors go and edge vertices slide only along their edge.
    Soup fine;
    subdividedBox(fine, 4, 1.0f);
    MeshRef faceted;
    append(*faceted, fine);
    ASSERT_EQ(faceted->buildPlanes(0.999f, 1e-3f, false), 6);
    faceted->simplifyPlanes(false);
    expectSoundClosedMesh(*faceted);
    EXPECT_LT(faceted->m_triangles.getSize(), 6 * 32);
    for (const Triangle* t = faceted->m_triangles.getFirst(); t; t = t->next)
    {
        zvVector4f plane;
        faceted->computeTrianglePlane(t, plane, false);
        // A vertex that left its plane would tilt the triangles around it, and their normals would
        // no longer match the stored plane.
        EXPECT_NEAR(plane.dot<3>(faceted->m_planes[t->m_planeIndex]).getReal(), 1.0f, 1e-4f);
    }
}

TEST(zvgpMeshPlanes, RetriangulationKeepsHolesAndSkipsUnassignedPlanes)
{
    Soup soup;
    // Four of the 36 cells are left out, which makes a hole from 2 to 4 in x and y and leaves an
    // area of 32.
    flatGrid(soup, 6, 6, [](int i, int j) { return (i == 2 || i == 3) && (j == 2 || j == 3); });
    MeshRef mesh;
    append(*mesh, soup);
    ASSERT_EQ(mesh->buildPlanes(0.999f, 1e-3f, true), 1);
    mesh->m_normalsAssigned = 1;
    mesh->retriangulatePlanes();
    EXPECT_EQ(mesh->m_normalsAssigned, 0);
    float area = 0.0f;
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        area += 0.5f * crossLength(t);
        EXPECT_EQ(t->m_planeIndex, 0);
        EXPECT_NE(t->m_leaf, 0u);
        EXPECT_NEAR(t->m_plane.getComponent<2>(), 1.0f, 1e-6f);
        // The centroid shows whether a triangle was laid across the hole; the triangle count would
        // not tell.
        zvVector4f c;
        c.setAdd(t->vertices[0]->m_position, t->vertices[1]->m_position);
        c.add(t->vertices[2]->m_position);
        c.mul(zvSimdReal(1.0f / 3.0f));
        const bool inHole =
            c.getComponent<0>() > 2 && c.getComponent<0>() < 4 && c.getComponent<1>() > 2 && c.getComponent<1>() < 4;
        EXPECT_FALSE(inHole);
        // The stored plane would not reveal a reversed triangle, so the plane is computed once
        // more from the corners.
        zvVector4f plane;
        mesh->computeTrianglePlane(t, plane, false);
        EXPECT_GT(plane.getComponent<2>(), 0.99f);
    }
    EXPECT_NEAR(area, 32.0f, 1e-3f);
    // Only the outline's vertices remain.
    EXPECT_EQ(mesh->m_triangles.getSize(), 32);
    // The outline has 24 vertices and the hole 8. With none inside, a region with one hole takes
    // 32 + 2 - 2 = 32 triangles.
    EXPECT_EQ(mesh->m_vertices.getSize(), 32);
    EXPECT_EQ(mesh->validateTopology(true), 0);

    // Planes whose triangles carry no index: nothing but the orphans changes.
    Soup square;
    flatGrid(square, 2, 2, [](int, int) { return false; });
    MeshRef unassigned;
    append(*unassigned, square);
    unassigned->buildPlanes(0.999f, 1e-3f, true);
    for (Triangle* t = unassigned->m_triangles.getFirst(); t; t = t->next)
    {
        // The indices come from buildPlanes, so they can only be taken away after it.
        t->m_planeIndex = -1;
    }
    unassigned->newVertex(zvVector4f(9, 9, 9));
    const int vertices = unassigned->m_vertices.getSize();
    unassigned->retriangulatePlanes();
    EXPECT_EQ(unassigned->m_triangles.getSize(), 8);
    EXPECT_EQ(unassigned->m_vertices.getSize(), vertices - 1);
    for (const Triangle* t = unassigned->m_triangles.getFirst(); t; t = t->next)
    {
        EXPECT_NE(t->m_leaf, 0u);
    }
}

TEST(zvgpMeshDecimation, ProgressAndCosts)
{
    const auto progress = [](const zvTest::MessageCapture& capture)
    {
        std::vector<std::string> out;
        for (const std::string& l : capture.lines())
        {
            const size_t at = l.find("Progress: ");
            if (at != std::string::npos)
            {
                out.push_back(l.substr(at));
            }
        }
        return out;
    };
    {
        Soup soup;
        subdividedBox(soup, 3, 1.0f);
        MeshRef mesh;
        append(*mesh, soup);
        // The first bound half-edge wins the tie of all-zero weights.
        const Edge first(mesh->m_triangles.getFirst(), 0);
        Vertex* v = first.start();
        Vertex* w = first.end();
        // Computed beforehand, because the collapse moves w to this point and merges v into it.
        zvVector4f mid;
        mid.setAdd(v->m_position, w->m_position);
        mid.mul(zvSimdReal(0.5f));
        zvTest::MessageCapture capture;
        mesh->decimate(1, 1.0f);
        EXPECT_EQ(referenceCount(*mesh, v), 0);
        EXPECT_EQ(w->m_position.getComponent<0>(), mid.getComponent<0>());
        EXPECT_EQ(w->m_position.getComponent<1>(), mid.getComponent<1>());
        EXPECT_EQ(w->m_position.getComponent<2>(), mid.getComponent<2>());
        capture.clear();
        mesh->decimate(4, 1.0f);
        EXPECT_EQ(progress(capture),
                  (std::vector<std::string>{"Progress: 0 %", "Progress: 25 %", "Progress: 50 %", "Progress: 75 %"}));
        EXPECT_EQ(mesh->m_triangles.getSize(), 54 * 2 - 10);
        // A maximum cost of 0 takes nothing, even at weight 0.
        capture.clear();
        mesh->decimate(4, 0.0f);
        // The first line appears even though no edge is taken. A cost of 0 is not below a limit of
        // 0, so the run ends there.
        EXPECT_EQ(progress(capture), (std::vector<std::string>{"Progress: 0 %"}));
        EXPECT_EQ(mesh->m_triangles.getSize(), 54 * 2 - 10);
        capture.clear();
        mesh->decimate(0, 1.0f);
        EXPECT_TRUE(progress(capture).empty());
    }

    Soup big;
    subdividedBox(big, 16, 1.0f);
    MeshRef mesh;
    append(*mesh, big);
    zvTest::MessageCapture capture;
    mesh->decimate(1000, 1.0f);
    const std::vector<std::string> lines = progress(capture);
    // 1000 iterations give one line for each full percent, so every tenth iteration writes one,
    // from 0 to 99.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[1], "Progress: 1 %");
    EXPECT_EQ(lines[99], "Progress: 99 %");
    // No iteration was wasted: 1000 collapses take 2000 of the 3072 triangles.
    EXPECT_EQ(mesh->m_triangles.getSize(), 6 * 512 - 2000);
    // Collapses of edges whose ends share more than two neighbours are passed over.
    expectSoundClosedMesh(*mesh);
}

TEST(zvgpMeshDecimation, ClosedMeshesStopAtATetrahedron)
{
    // Six times the enclosed volume, from the outward-wound triangles.
    const auto volume = [](const zvgpMesh& mesh)
    {
        float v = 0.0f;
        for (const Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            zvVector4f bc;
            // The product a . (b x c) is six times the signed volume of the tetrahedron between
            // the origin and the triangle. For a closed mesh that faces outwards the sum is
            // positive, wherever the origin lies.
            bc.setCross(t->vertices[1]->m_position, t->vertices[2]->m_position);
            v += t->vertices[0]->m_position.dot<3>(bc).getReal();
        }
        return v;
    };
    // More iterations than collapses: the last legal collapse leaves a tetrahedron, whose
    // collapse would fold it into two triangles on the same three vertices.
    for (const bool weighted : {false, true})
    {
        Soup soup;
        subdividedBox(soup, 4, 1.0f, true);
        MeshRef mesh;
        append(*mesh, soup);
        if (weighted)
        {
            mesh->computeVertexWeights();
        }
        // 94 collapses bring 192 triangles down to 4, so neither the 200 iterations nor the huge
        // cost limit ends the run; the shape does.
        mesh->decimate(200, 1e30f);
        EXPECT_EQ(mesh->m_triangles.getSize(), 4) << weighted;
        expectSoundClosedMesh(*mesh);
        // Four triangles could also lie flat or inside out, so the volume is checked as well.
        EXPECT_GT(volume(*mesh), 0.0f) << weighted;
    }
}

TEST(zvgpMeshDecimation, WeightsFollowTheCurvature)
{
    Soup soup;
    subdividedBox(soup, 2, 1.0f);
    MeshRef mesh;
    append(*mesh, soup);
    mesh->computeVertexWeights();
    for (const Vertex* v : vertexList(*mesh))
    {
        const float a = std::fabs(v->m_position.getComponent<0>()), b = std::fabs(v->m_position.getComponent<1>()),
                    c = std::fabs(v->m_position.getComponent<2>());
        // The number of faces the vertex lies on: 1 inside a face, 2 on an edge, 3 at a corner.
        // Inside a flat face there is no curvature, so the weight has to be exactly 0.
        const int onBoundary = (a == 1.0f) + (b == 1.0f) + (c == 1.0f);
        if (onBoundary == 1)
        {
            EXPECT_EQ(v->m_data.getComponent<0>(), 0.0f);
        }
        else
        {
            EXPECT_GT(v->m_data.getComponent<0>(), 0.0f);
        }
    }
    // Edges inside the flat faces cost nothing and go first; the box keeps its shape.
    Soup fine;
    subdividedBox(fine, 4, 1.0f);
    MeshRef box;
    append(*box, fine);
    box->computeVertexWeights();
    // The flat faces have room for six collapses without cost, so the small limit does not get in
    // the way: 192 - 12 = 180 triangles.
    box->decimate(6, 1e-3f);
    EXPECT_EQ(box->m_triangles.getSize(), 6 * 32 - 12);
    expectSoundClosedMesh(*box);
    for (const Triangle* t = box->m_triangles.getFirst(); t; t = t->next)
    {
        for (const Vertex* v : t->vertices)
        {
            const zvVector4f& p = v->m_position;
            const float m = std::max(
                {std::fabs(p.getComponent<0>()), std::fabs(p.getComponent<1>()), std::fabs(p.getComponent<2>())});
            // On the surface of the box at least one coordinate is 1 or -1 and none is beyond, so
            // the largest is exactly 1.
            EXPECT_EQ(m, 1.0f);
        }
    }
}

TEST(zvgpMeshSmoothing, PassesAndOpenFans)
{
    Soup soup;
    subdividedBox(soup, 3, 1.0f, true);
    MeshRef once;
    append(*once, soup);
    MeshRef stepwise;
    append(*stepwise, soup);
    // 2.5 means two full passes and one of half strength, so the three calls below have to give
    // exactly the same positions.
    once->smoothSurface(2.5f);
    stepwise->smoothSurface(1.0f);
    stepwise->smoothSurface(1.0f);
    stepwise->smoothSurface(0.5f);
    const std::vector<const Vertex*> a = vertexList(*once);
    const std::vector<const Vertex*> b = vertexList(*stepwise);
    ASSERT_EQ(a.size(), b.size());
    // The comparison would also hold if neither mesh had changed. The vertices start at distance 1
    // from the centre, and at least one has to leave it.
    bool moved = false;
    for (size_t i = 0; i < a.size(); i++)
    {
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(a[i]->m_position.getComponent(k), b[i]->m_position.getComponent(k));
        }
    }
    for (const Vertex* v : a)
    {
        moved = moved || std::fabs(std::sqrt(v->m_position.lengthSquared<3>().getReal()) - 1.0f) > 1e-3f;
    }
    EXPECT_TRUE(moved);

    // An open, bumpy grid: its border stays, its inside flattens.
    Soup grid;
    flatGrid(grid, 4, 4, [](int, int) { return false; });
    for (int i = 0; i < grid.m_geometry->m_vertices.getSize(); i++)
    {
        zvVector4f& p = grid.m_geometry->m_vertices[i];
        // Dividing i * 7 by 3 leaves the same remainder as dividing i, so the heights repeat 0,
        // 0.1 and 0.2 in index order.
        p.setComponent<2>(float((i * 7) % 3) * 0.1f);
    }
    MeshRef open;
    append(*open, grid);
    std::vector<zvVector4f> before;
    for (const Vertex* v : vertexList(*open))
    {
        before.push_back(v->m_position);
    }
    open->smoothSurface(3.0f);
    size_t k = 0;
    for (const Vertex* v : vertexList(*open))
    {
        const float x = v->m_position.getComponent<0>(), y = v->m_position.getComponent<1>();
        const bool border = x == 0 || y == 0 || x == 4 || y == 4;
        if (border)
        {
            EXPECT_EQ(v->m_position.getComponent<2>(), before[k].getComponent<2>());
        }
        // Advanced for inner vertices too, so that before[k] stays with its vertex.
        k++;
    }
    // Zero and negative amounts only have to return; nothing is checked after them.
    open->smoothSurface(0.0f);
    open->smoothSurface(-1.0f);
}
