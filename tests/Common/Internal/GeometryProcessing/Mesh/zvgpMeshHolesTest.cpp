/*
 * Checks that fillHoles closes openings in a mesh, by ring filling, by the advancing front or by
 * both, and that extractRing walks the border of an opening in order. Each case builds a soup with
 * some quads or triangles left out, appends it to a mesh and fills it. The fill helper compares
 * the logged statistics with exact counts, and expectClosedWithoutSlivers then inspects the
 * resulting topology and triangle sizes.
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
    // Expected counts in the order of the brace lists: {2, 0, 1, 0} stands for two triangles, no
    // new vertices, one ring and nothing from the advancing front.
    struct Stats
    {
        int m_triangles;
        int m_vertices;
        int m_rings;
        int m_afm;
    };

    /// Fills the holes and checks the three statistics lines.
    void fill(zvgpMesh& mesh, bool rings, bool front, const Stats& expected)
    {
        zvgpMesh::HoleFillingConfig config;
        config.m_fillRings = rings;
        config.m_advancingFront = front;
        // The capture has to exist before fillHoles runs, since the statistics are read from the
        // messages it emits.
        zvTest::MessageCapture capture;
        mesh.fillHoles(config);
        EXPECT_TRUE(capture.contains("HOLE FILLING STATS:"));
        EXPECT_TRUE(capture.contains("\tCreated: " + std::to_string(expected.m_triangles) + " triangles and " +
                                     std::to_string(expected.m_vertices) + " vertices"))
            << capture.text();
        EXPECT_TRUE(capture.contains("\tRings: " + std::to_string(expected.m_rings) +
                                     " AFM: " + std::to_string(expected.m_afm)))
            << capture.text();
    }

    void expectClosedWithoutSlivers(zvgpMesh& mesh)
    {
        EXPECT_TRUE(mesh.isClosed());
        EXPECT_EQ(mesh.validateTopology(true), 0);
        expectConsistentLinks(mesh);
        for (const Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            EXPECT_GT(crossLength(t), mesh.m_minCrossLength);
        }
    }

    /// A box with one edge of the given triangle unbound: a slit of two opposite edges.
    Edge slit(zvgpMesh& mesh)
    {
        Soup soup;
        subdividedBox(soup, 1, 1.0f);
        append(mesh, soup);
        // The returned edge holds a pointer to a triangle of the mesh, so it is usable only while
        // that mesh lives.
        const Edge e(mesh.m_triangles.getFirst(), 0);
        e.unbind();
        return e;
    }
} // namespace

TEST(zvgpMeshRings, RingFollowsTheHoleInOrder)
{
    Soup soup;
    // Leaves out two neighbouring quads of one face, j = 1 and j = 2. Their joint outline has 6
    // edges, the count expected of the ring and of the naked edges.
    subdividedBox(soup, 3, 1.0f, false, [](int f, int i, int j) { return f == 1 && i == 1 && j >= 1; });
    MeshRef mesh;
    append(*mesh, soup);
    int nakedSeen = 0;
    for (Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            // Bound edges are tried as well and must give null. For a naked edge the caller owns
            // the ring and has to delete it.
            zvgpMeshInternals::Ring* ring = zvgpMeshInternals::extractRing(t, i);
            if (!Edge(t, i).isNaked())
            {
                EXPECT_EQ(ring, nullptr);
                continue;
            }
            nakedSeen++;
            ASSERT_NE(ring, nullptr);
            const zvArray<zvgpMeshInternals::Ring::Entry>& b = ring->m_boundary;
            ASSERT_EQ(b.getSize(), 6);
            EXPECT_TRUE(b[0].m_edge == Edge(t, i));
            for (int k = 0; k < b.getSize(); k++)
            {
                EXPECT_TRUE(b[k].m_edge.isNaked());
                // Each edge ends where the next one starts; the modulo also checks that the last
                // edge leads back to the first.
                EXPECT_EQ(b[k].m_edge.end(), b[(k + 1) % b.getSize()].m_edge.start());
            }
            delete ring;
        }
    }
    EXPECT_EQ(nakedSeen, 6);

    MeshRef cut;
    const Edge e = slit(*cut);
    zvgpMeshInternals::Ring* two = zvgpMeshInternals::extractRing(e.m_triangle, e.m_index);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->m_boundary.getSize(), 2);
    delete two;

    // A lone triangle's three edges are a ring; an open chain is none.
    Soup one;
    one.triangle(one.vertex(0, 0, 0), one.vertex(1, 0, 0), one.vertex(0, 1, 0));
    MeshRef lone;
    append(*lone, one);
    zvgpMeshInternals::Ring* three = zvgpMeshInternals::extractRing(lone->m_triangles.getFirst(), 1);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->m_boundary.getSize(), 3);
    delete three;
}

TEST(zvgpMeshHoles, StatisticsWithoutHoles)
{
    Soup soup;
    subdividedBox(soup, 2, 1.0f);
    MeshRef closed;
    append(*closed, soup);
    fill(*closed, true, true, {0, 0, 0, 0});
    // 6 faces of 2 x 2 quads with 2 triangles each make 48, so nothing was added to the closed
    // box.
    EXPECT_EQ(closed->m_triangles.getSize(), 48);

    Soup open;
    subdividedBox(open, 2, 1.0f, false, [](int f, int i, int j) { return f == 0 && i == 0 && j == 0; });
    MeshRef holed;
    append(*holed, open);
    // Set by hand so that the check below can tell that fillHoles clears the flag even with both
    // filling methods off.
    holed->m_normalsAssigned = 1;
    fill(*holed, false, false, {0, 0, 0, 0});
    EXPECT_FALSE(holed->isClosed());
    EXPECT_EQ(holed->m_normalsAssigned, 0);
}

TEST(zvgpMeshHoles, SquareHoleByRingFilling)
{
    Soup soup;
    subdividedBox(soup, 1, 1.0f, false, [](int f, int, int) { return f == 1; });
    MeshRef mesh;
    append(*mesh, soup);
    // The part id is set before the fill, so finding 6 on every triangle afterwards shows that the
    // new ones received it too.
    mesh->setPartIds(6);
    fill(*mesh, true, true, {2, 0, 1, 0});
    expectClosedWithoutSlivers(*mesh);
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        EXPECT_EQ(t->m_partId, 6);
        EXPECT_TRUE(zvgpMesh::isValidPlane(t->m_plane));
    }
    int top = 0;
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        top += t->m_plane.getComponent<2>() > 0.99f ? 1 : 0;
    }
    // The two upward triangles are the ones that fill the missing side, so this also checks that
    // they face outward.
    EXPECT_EQ(top, 2);
}

TEST(zvgpMeshHoles, SlitsAndTrianglesGoToTheAdvancingFront)
{
    // The two edges of a slit become twins: no triangle of zero area.
    MeshRef cut;
    slit(*cut);
    fill(*cut, true, true, {0, 0, 0, 0});
    expectClosedWithoutSlivers(*cut);

    // A triangular hole closed by the front alone: one triangle, its third edge bound as a twin.
    Soup soup;
    const int px = soup.vertex(1, 0, 0), nx = soup.vertex(-1, 0, 0), py = soup.vertex(0, 1, 0),
              ny = soup.vertex(0, -1, 0), pz = soup.vertex(0, 0, 1), nz = soup.vertex(0, 0, -1);
    const int ring[4] = {px, py, nx, ny};
    for (int i = 0; i < 4; i++)
    {
        // Skipping the upper triangle at i = 0 leaves 7 of the octahedron's 8 triangles and a hole
        // with the corners px, py and pz.
        if (i != 0)
        {
            soup.triangle(ring[i], ring[(i + 1) % 4], pz);
        }
        soup.triangle(ring[(i + 1) % 4], ring[i], nz);
    }
    MeshRef octahedron;
    append(*octahedron, soup);
    fill(*octahedron, false, true, {1, 0, 0, 1});
    expectClosedWithoutSlivers(*octahedron);
}

TEST(zvgpMeshHoles, SeededHolesCloseWithoutNewVertices)
{
    for (unsigned seed = 1; seed <= 8; seed++)
    {
        // The standard fixes the output sequence of mt19937, so a seed gives the same holes on
        // every platform.
        std::mt19937 rng(seed);
        const bool curved = seed % 2 == 0;
        const int n = 6;
        // Up to three holes of one or two neighbouring quads, away from the face borders.
        std::set<std::array<int, 3>> removed;
        for (int h = 0; h < 3; h++)
        {
            // With n = 6, i and j lie in 1 to 3, and the neighbour at i + 1 reaches 4 at most, so
            // rows 0 and 5 stay whole. Repeated picks merge in the set, which can leave fewer than
            // three holes.
            const int f = int(rng() % 6), i = 1 + int(rng() % (n - 3)), j = 1 + int(rng() % (n - 3));
            removed.insert({f, i, j});
            if (rng() % 2)
            {
                removed.insert({f, i + 1, j});
            }
        }
        Soup soup;
        subdividedBox(soup, n, 2.0f, curved, [&removed](int f, int i, int j) { return removed.count({f, i, j}) > 0; });
        MeshRef mesh;
        append(*mesh, soup);
        // Without an opening the checks after the fill would prove nothing.
        ASSERT_FALSE(mesh->isClosed());
        const int vertices = mesh->m_vertices.getSize();
        zvgpMesh::HoleFillingConfig config;
        mesh->fillHoles(config);
        EXPECT_EQ(mesh->m_vertices.getSize(), vertices);
        expectClosedWithoutSlivers(*mesh);
    }
}

TEST(zvgpMeshHoles, RingFillFlipsAwayAnEdgeThatExists)
{
    // Two triangles folded over their shared edge a-c; the open ring a, b, c, d seen from above is a
    // rhombus whose short diagonal is a-c, the edge that already exists: the fill must use b-d.
    Soup soup;
    const int a = soup.vertex(0, 0.8f, 0.3f), b = soup.vertex(-1, 0, -0.3f), c = soup.vertex(0, -0.8f, 0.3f),
              d = soup.vertex(1, 0, -0.3f);
    // Both triangles face up, so the two that fill the ring must face down and complete a closed
    // body of four triangles.
    soup.triangle(a, b, c);
    soup.triangle(c, d, a);
    MeshRef mesh;
    append(*mesh, soup);
    fill(*mesh, true, false, {2, 0, 1, 0});
    expectClosedWithoutSlivers(*mesh);
    int along = 0;
    for (const Triangle* t = mesh->m_triangles.getFirst(); t; t = t->next)
    {
        for (int i = 0; i < 3; i++)
        {
            const Edge e(const_cast<Triangle*>(t), i);
            // Only a and c have an x of exactly 0, so this counts the edges between them.
            along += e.start()->m_position.getComponent<0>() == 0.0f && e.end()->m_position.getComponent<0>() == 0.0f;
        }
    }
    // A bound edge is met once from each of its two triangles. The shared edge a-c accounts for 2;
    // a fill along the same diagonal would raise the count to 4.
    EXPECT_EQ(along, 2);
}
