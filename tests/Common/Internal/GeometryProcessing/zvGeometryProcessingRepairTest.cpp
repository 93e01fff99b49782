#include <Common/Base/Memory/System/Default/zvDefaultMemorySystem.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Internal/GeometryProcessing/zvGeometryProcessing.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestRefusals.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace gp = zvGeometryProcessing;

namespace
{
    struct Soup
    {
        std::vector<zvVector4f> v;
        std::vector<std::array<int, 3>> t;
    };

    void fill(zvGeometry& g, const Soup& s)
    {
        g.m_vertices.clear();
        g.m_triangles.clear();
        for (const zvVector4f& p : s.v)
        {
            g.m_vertices.pushBack(p);
        }
        for (const auto& x : s.t)
        {
            zvGeometry::Triangle tri;
            tri.set(x[0], x[1], x[2], 7);
            g.m_triangles.pushBack(tri);
        }
    }

    Soup tetrahedron()
    {
        return {{zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(0, 1, 0, 0), zvVector4f(0, 0, 1, 0)},
                {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}};
    }

    Soup square()
    {
        return {{zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 1, 0, 0), zvVector4f(0, 1, 0, 0)},
                {{0, 1, 2}, {0, 2, 3}}};
    }

    Soup cube()
    {
        Soup s;
        for (int i = 0; i < 8; i++)
        {
            s.v.push_back(zvVector4f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f, 0));
        }
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces)
        {
            s.t.push_back({f[0], f[1], f[2]});
            s.t.push_back({f[0], f[2], f[3]});
        }
        return s;
    }

    /// The z of the triangle's normal: positive when it faces +z.
    float normalZ(const zvGeometry& g, const zvGeometry::Triangle& t)
    {
        zvVector4f ab, ac, n;
        ab.setSub(g.m_vertices[t.m_b], g.m_vertices[t.m_a]);
        ac.setSub(g.m_vertices[t.m_c], g.m_vertices[t.m_a]);
        n.setCross(ab, ac);
        return n.getComponent<2>();
    }

    int numNakedEdges(const zvGeometry& g)
    {
        zvgpIndexedMesh mesh;
        mesh.appendFromGeometry(g);
        return int(mesh.m_numNakedEdges);
    }

    bool samePosition(const zvVector4f& a, const zvVector4f& b)
    {
        return a.allExactlyEqual<3>(b);
    }
} // namespace

TEST(zvgpGeometryRepair, SubdivideSharesTheCommonMidpoint)
{
    zvGeometry g;
    fill(g, square());
    gp::subdivideTriangles(g);
    ASSERT_EQ(g.m_vertices.getSize(), 4 + 5);
    ASSERT_EQ(g.m_triangles.getSize(), 2 + 6);
    // The inputs become the centre triangles: all three corners new midpoints.
    const zvGeometry::Triangle& centre = g.m_triangles[0];
    EXPECT_TRUE(centre.m_a >= 4 && centre.m_b >= 4 && centre.m_c >= 4);
    EXPECT_TRUE(samePosition(g.m_vertices[centre.m_a], zvVector4f(0.5f, 0, 0, 0)));
    EXPECT_TRUE(samePosition(g.m_vertices[centre.m_b], zvVector4f(1.0f, 0.5f, 0, 0)));
    EXPECT_TRUE(samePosition(g.m_vertices[centre.m_c], zvVector4f(0.5f, 0.5f, 0, 0)));
    // The corner triangles of the first input keep its corners and orientation (+z).
    for (int i : {2, 3, 4})
    {
        const zvGeometry::Triangle& t = g.m_triangles[i];
        EXPECT_GT(normalZ(g, t), 0.0f);
        EXPECT_EQ(t.m_material, 7);
    }
    EXPECT_EQ(g.m_triangles[2].m_a, 0);
    EXPECT_EQ(g.m_triangles[3].m_a, 1);
    EXPECT_EQ(g.m_triangles[4].m_a, 2);

    zvGeometry empty;
    empty.m_vertices.pushBack(zvVector4f(1, 2, 3, 0));
    gp::subdivideTriangles(empty);
    EXPECT_EQ(empty.m_vertices.getSize(), 1);
    EXPECT_EQ(empty.m_triangles.getSize(), 0);
}

TEST(zvgpGeometryRepair, UnshareGivesEachTriangleItsVertices)
{
    zvGeometry g;
    const Soup tet = tetrahedron();
    fill(g, tet);
    gp::unshareVertices(g);
    ASSERT_EQ(g.m_vertices.getSize(), 12);
    for (int i = 0; i < 4; i++)
    {
        const zvGeometry::Triangle& t = g.m_triangles[i];
        EXPECT_EQ(t.m_a, 3 * i);
        EXPECT_EQ(t.m_b, 3 * i + 1);
        EXPECT_EQ(t.m_c, 3 * i + 2);
        EXPECT_EQ(t.m_material, 7);
        for (int k = 0; k < 3; k++)
        {
            EXPECT_TRUE(samePosition(g.m_vertices[3 * i + k], tet.v[size_t(tet.t[size_t(i)][size_t(k)])]));
        }
    }
}

TEST(zvgpGeometryRepair, EdgeAnglesOfFlatAndCubicMeshes)
{
    zvGeometry flat;
    fill(flat, square());
    flat.m_vertices[0].setComponent<3>(5.0f);
    zvSimdReal largest;
    gp::computeMaxEdgeAngles(flat, largest);
    EXPECT_EQ(largest.getReal(), 0.0f);
    for (const zvVector4f& v : flat.m_vertices)
    {
        EXPECT_EQ(v.getComponent<3>(), 0.0f);
    }

    zvGeometry box;
    fill(box, cube());
    gp::computeMaxEdgeAngles(box, largest);
    EXPECT_NEAR(largest.getReal(), 1.5707964f, 1e-3f);
    for (const zvVector4f& v : box.m_vertices)
    {
        EXPECT_NEAR(v.getComponent<3>(), 1.5707964f, 1e-3f);
    }
}

TEST(zvgpGeometryRepair, TJunctionSplitsTheTriangleAlongTheNakedEdge)
{
    // Triangle A's lower edge runs past the vertex (1, 0) that B and C share.
    const Soup soup = {{zvVector4f(0, 0, 0, 0), zvVector4f(2, 0, 0, 0), zvVector4f(1, 1, 0, 0), zvVector4f(1, 0, 0, 0),
                        zvVector4f(1, -1, 0, 0)},
                       {{0, 1, 2}, {3, 0, 4}, {1, 3, 4}}};
    zvGeometry g;
    fill(g, soup);
    EXPECT_EQ(numNakedEdges(g), 7);
    gp::fixTJunctions(g, 0.01f);
    EXPECT_EQ(g.m_triangles.getSize(), 4);
    EXPECT_EQ(numNakedEdges(g), 4);
    // Both halves keep A's orientation and material.
    for (const zvGeometry::Triangle& t : g.m_triangles)
    {
        EXPECT_GT(normalZ(g, t), 0.0f);
        EXPECT_EQ(t.m_material, 7);
    }
    gp::fixTJunctions(g, 0.01f);
    EXPECT_EQ(g.m_triangles.getSize(), 4);

    // The vertex lies within the tolerance of A's corner along the edge: no split.
    Soup nearEnd = soup;
    nearEnd.v[3] = zvVector4f(0.005f, 0.009f, 0, 0);
    fill(g, nearEnd);
    gp::fixTJunctions(g, 0.01f);
    EXPECT_EQ(g.m_triangles.getSize(), 3);
}

// The T-junction repair under each heap request refused in turn, on the soup above with its corner vertex
// doubled (so that the weld has work), the same with the cut triangle listed last (its edges are then met
// first) and a row of junctions along one edge, fixed one a pass: it fixes every junction, or says it stopped
// and leaves every triangle whole, with the area it had (a refused second half of a split triangle lost half
// of it unsaid; a vertex refused its place in the search tree, or a refused step of the tree's walk, left its
// junction unfixed unsaid). A lone junction is fixed one way only; a row of them may be fixed in another
// order when the tree's rebuild is refused.
TEST(zvgpGeometryRepair, ARefusedTJunctionRepairFinishesOrStopsWithEveryTriangleWhole)
{
    const Soup single = {{zvVector4f(0, 0, 0, 0), zvVector4f(2, 0, 0, 0), zvVector4f(1, 1, 0, 0),
                          zvVector4f(1, 0, 0, 0), zvVector4f(1, -1, 0, 0), zvVector4f(2, 0, 0, 0)},
                         {{0, 1, 2}, {3, 0, 4}, {5, 3, 4}}};
    // The lower edge of the top triangle runs past the upper corners of a fan of four below it.
    const Soup row = {{zvVector4f(0, 0, 0, 0), zvVector4f(4, 0, 0, 0), zvVector4f(2, 2, 0, 0), zvVector4f(1, 0, 0, 0),
                       zvVector4f(2, 0, 0, 0), zvVector4f(3, 0, 0, 0), zvVector4f(2, -1, 0, 0), zvVector4f(4, 0, 0, 0)},
                      {{0, 1, 2}, {0, 6, 3}, {3, 6, 4}, {4, 6, 5}, {5, 6, 7}}};
    const auto topLast = [](Soup s)
    {
        std::rotate(s.t.begin(), s.t.begin() + 1, s.t.end());
        return s;
    };
    const auto area = [](const zvGeometry& g)
    {
        float sum = 0.0f;
        for (const zvGeometry::Triangle& t : g.m_triangles)
            sum += 0.5f * std::fabs(normalZ(g, t));
        return sum;
    };
    struct Case
    {
        const char* name;
        Soup soup;
        bool oneWay;
    };
    const Case cases[] = {
        {"single", single, true}, {"single, top last", topLast(single), true}, {"row, top last", topLast(row), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Plain names, not structured bindings: the checks below capture them.
        const Soup& soup = c.soup;
        const bool oneWay = c.oneWay;
        zvGeometry expected;
        fill(expected, soup);
        const float originalArea = area(expected);
        gp::fixTJunctions(expected, 0.01f);
        // Each junction cuts one triangle in two.
        ASSERT_EQ(expected.m_triangles.getSize(), 2 * int(soup.t.size()) - 2);
        int numStopped = 0;
        std::optional<zvGeometry> g;
        zvTest::underEachRefusal(
            [&]
            {
                g.emplace();
                fill(*g, soup);
            },
            [&] { gp::fixTJunctions(*g, 0.01f); },
            [&](bool, const zvTest::MessageCapture& capture)
            {
                const bool stopped =
                    capture.hasId(0x5A17E0E7) || capture.hasId(0x5A17E0E8) || capture.hasId(0x5A17E0D5);
                numStopped += stopped ? 1 : 0;
                for (const zvGeometry::Triangle& t : g->m_triangles)
                {
                    ASSERT_LT(t.m_a, g->m_vertices.getSize());
                    ASSERT_LT(t.m_b, g->m_vertices.getSize());
                    ASSERT_LT(t.m_c, g->m_vertices.getSize());
                }
                EXPECT_NEAR(originalArea, area(*g), 1e-5f);
                if (!stopped)
                {
                    ASSERT_EQ(expected.m_vertices.getSize(), g->m_vertices.getSize());
                    ASSERT_EQ(expected.m_triangles.getSize(), g->m_triangles.getSize());
                    EXPECT_EQ(numNakedEdges(expected), numNakedEdges(*g));
                    for (const zvGeometry::Triangle& t : g->m_triangles)
                        EXPECT_GT(normalZ(*g, t), 0.0f);
                }
                if (!stopped && oneWay)
                {
                    for (int i = 0; i < g->m_triangles.getSize(); ++i)
                    {
                        EXPECT_EQ(expected.m_triangles[i].m_a, g->m_triangles[i].m_a) << "triangle " << i;
                        EXPECT_EQ(expected.m_triangles[i].m_b, g->m_triangles[i].m_b) << "triangle " << i;
                        EXPECT_EQ(expected.m_triangles[i].m_c, g->m_triangles[i].m_c) << "triangle " << i;
                    }
                }
            });
        EXPECT_GT(numStopped, 0);
    }
}

TEST(zvgpGeometryRepair, SmoothingMovesToTheNeighbourMean)
{
    const Soup s = square();
    zvGeometry g;
    fill(g, s);
    gp::smoothVertices(g, 3, 0.0f);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_TRUE(g.m_vertices[i].allExactlyEqual<4>(s.v[size_t(i)]));
    }
    std::set<std::pair<int, int>> edges;
    for (const auto& t : s.t)
    {
        for (int k = 0; k < 3; k++)
        {
            const int a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    gp::smoothVertices(g, 1, 1.0f);
    for (int i = 0; i < 4; i++)
    {
        zvVector4f sum;
        sum.setZero();
        int n = 0;
        for (const auto& e : edges)
        {
            if (e.first == i || e.second == i)
            {
                sum.add(s.v[size_t(e.first == i ? e.second : e.first)]);
                n++;
            }
        }
        for (int k = 0; k < 3; k++)
        {
            EXPECT_NEAR(g.m_vertices[i].getComponent(k), sum.getComponent(k) / float(n), 1e-6f);
        }
    }
}

// Smoothing under each heap request refused in turn moves every vertex as it does with room, or says it
// stopped and leaves every vertex where it was (a refused sum or count list was written past its end).
TEST(zvgpGeometryRepair, ARefusedSmoothingMovesEveryVertexOrNone)
{
    const Soup s = cube();
    zvGeometry expected;
    fill(expected, s);
    gp::smoothVertices(expected, 2, 0.5f);
    int numStopped = 0;
    std::optional<zvGeometry> g;
    zvTest::underEachRefusal(
        [&]
        {
            g.emplace();
            fill(*g, s);
        },
        [&] { gp::smoothVertices(*g, 2, 0.5f); },
        [&](bool, const zvTest::MessageCapture& capture)
        {
            const bool stopped = capture.hasId(0x5A17E0EA) || capture.hasId(0x5A17E0D5);
            numStopped += stopped ? 1 : 0;
            ASSERT_EQ(g->m_vertices.getSize(), int(s.v.size()));
            for (int i = 0; i < g->m_vertices.getSize(); ++i)
            {
                const zvVector4f& want = stopped ? s.v[size_t(i)] : expected.m_vertices[i];
                EXPECT_TRUE(g->m_vertices[i].allExactlyEqual<4>(want)) << "vertex " << i;
            }
        });
    EXPECT_GT(numStopped, 0);
}

TEST(zvgpGeometryRepair, ClosednessAndWeldingThroughTheMesh)
{
    zvGeometry g;
    Soup tet = tetrahedron();
    fill(g, tet);
    EXPECT_TRUE(gp::isClosed(g));
    tet.t.pop_back();
    fill(g, tet);
    EXPECT_FALSE(gp::isClosed(g));

    // Two triangles with their own copies of the shared corners.
    const Soup split = {{zvVector4f(0, 0, 0, 0), zvVector4f(1, 0, 0, 0), zvVector4f(1, 1, 0, 0), zvVector4f(0, 0, 0, 0),
                         zvVector4f(1, 1, 0, 0), zvVector4f(0, 1, 0, 0)},
                        {{0, 1, 2}, {3, 4, 5}}};
    fill(g, split);
    EXPECT_FALSE(gp::isClosed(g));
    gp::weldThroughMesh(g);
    EXPECT_EQ(g.m_vertices.getSize(), 4);
    EXPECT_EQ(g.m_triangles.getSize(), 2);
}

// A closed tetrahedron's closedness asked under each heap request refused in turn: it is closed or the
// mesh's refusal is reported (a refused triangle left naked edges and read as an open mesh, unsaid).
TEST(zvgpGeometryRepair, ClosednessUnderAnyRefusalIsTrueOrReported)
{
    zvGeometry g;
    fill(g, tetrahedron());
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    int numReported = 0;
    for (int refuse = 0; refuse < 256; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        bool closed;
        {
            zvTest::ScopedHeap scope(refusing);
            closed = gp::isClosed(g);
        }
        const bool reported = capture.hasId(0x5A17E0D5);
        EXPECT_NE(closed, reported);
        numReported += reported;
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
    EXPECT_GT(numReported, 0);
}

TEST(zvgpGeometryRepair, HullGeometryAppendsWhatTheHullGenerates)
{
    const Soup c = cube();
    std::vector<float> xyz;
    for (const zvVector4f& p : c.v)
    {
        xyz.insert(xyz.end(), {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()});
    }
    const zvStridedVertices points(xyz.data(), int(c.v.size()), 12);
    zvGeometry g;
    fill(g, square());
    gp::computeConvexHullGeometry(points, g);

    zvGeometry expected;
    fill(expected, square());
    zvgpConvexHull hull;
    zvgpConvexHull::BuildConfig config;
    config.m_acceptLowerDimension = true;
    ASSERT_EQ(hull.build(points, config), 3);
    hull.generateGeometry(zvgpConvexHull::INTERNAL_VERTICES, expected, -1, true);
    ASSERT_EQ(g.m_vertices.getSize(), expected.m_vertices.getSize());
    ASSERT_EQ(g.m_triangles.getSize(), expected.m_triangles.getSize());
    EXPECT_EQ(std::memcmp(g.m_vertices.begin(), expected.m_vertices.begin(), 16 * size_t(g.m_vertices.getSize())), 0);
    EXPECT_EQ(std::memcmp(g.m_triangles.begin(), expected.m_triangles.begin(),
                          sizeof(zvGeometry::Triangle) * size_t(g.m_triangles.getSize())),
              0);

    const zvStridedVertices none(xyz.data(), 0, 12);
    gp::computeConvexHullGeometry(none, g);
    EXPECT_EQ(g.m_triangles.getSize(), expected.m_triangles.getSize());
}

TEST(zvgpGeometryRepair, InvalidGeometryIsReportedAndLeftAlone)
{
    Soup bad = square();
    bad.t.push_back({0, 2, 40});
    zvGeometry g;
    fill(g, bad);
    zvTest::MessageCapture capture;
    gp::unshareVertices(g);
    gp::subdivideTriangles(g);
    gp::smoothVertices(g, 2, 1.0f);
    gp::fixTJunctions(g, 0.01f);
    gp::weldThroughMesh(g);
    zvSimdReal largest;
    gp::computeMaxEdgeAngles(g, largest);
    EXPECT_FALSE(gp::isClosed(g));
    EXPECT_EQ(capture.countId(0x5A3E91C5), 7);
    ASSERT_EQ(g.m_vertices.getSize(), 4);
    ASSERT_EQ(g.m_triangles.getSize(), 3);
    EXPECT_EQ(g.m_triangles[2].m_c, 40);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_TRUE(g.m_vertices[i].allExactlyEqual<4>(bad.v[size_t(i)]));
    }
}

TEST(zvgpGeometryRepair, IndexedMeshTeardownFreesEverything)
{
    zvGeometry g;
    fill(g, cube());
    zvMemoryAllocator::MemoryStatistics before, built, after;
    // The mesh itself lives outside the memory system, so everything counted is what it owns.
    alignas(zvgpIndexedMesh) unsigned char storage[sizeof(zvgpIndexedMesh)];
    zvTest::memorySystem().getMemoryStatistics(before);
    zvgpIndexedMesh* mesh = new (storage) zvgpIndexedMesh();
    mesh->appendFromGeometry(g);
    zvgpIndexedMesh::EdgeBarrier barrier;
    mesh->computeSets(barrier);
    zvTest::memorySystem().getMemoryStatistics(built);
    mesh->clearAll();
    zvTest::memorySystem().getMemoryStatistics(after);
    EXPECT_GT(built.m_inUse, before.m_inUse);
    EXPECT_EQ(after.m_inUse, before.m_inUse);
    mesh->~zvgpIndexedMesh();
}
