#include <Common/Base/Types/Geometry/zvGeometry.h>
#include "zvgpIndexedMeshTestUtil.h"

#include <Common/Internal/GeometryProcessing/IndexedMesh/zvgpIndexedMesh.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
    using namespace zvgpIndexedMeshTest;

    int countTableEntries(const zvgpIndexedMesh& mesh)
    {
        int n = 0;
        for (const zvArray<Edge>& b : mesh.m_openEdges.m_buckets)
        {
            n += b.getSize();
        }
        return n;
    }

    /// The append invariants: linked edges name each other and run opposite,
    /// the table holds exactly the naked half-edges, corner counts match.
    void expectConsistent(const zvgpIndexedMesh& mesh)
    {
        int naked = 0;
        std::vector<int> corners(mesh.m_vertices.getSize(), 0);
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            for (int k = 0; k < 3; k++)
            {
                const Edge e(t, k);
                corners[e.start()->m_number]++;
                if (e.isNaked())
                {
                    naked++;
                    EXPECT_EQ(mesh.m_openEdges.bucket(e).indexOf(e) >= 0, true);
                }
                else
                {
                    EXPECT_EQ(e.link().link(), e);
                    EXPECT_EQ(e.link().start(), e.end());
                    EXPECT_EQ(e.link().end(), e.start());
                }
            }
        }
        EXPECT_EQ(mesh.m_numNakedEdges, naked);
        EXPECT_EQ(mesh.m_openEdges.m_numItems, naked);
        EXPECT_EQ(countTableEntries(mesh), naked);
        for (Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
        {
            EXPECT_EQ(v->m_numTriangles, corners[v->m_number]);
            EXPECT_EQ(mesh.m_vertexMap.getWithDefault(v->m_index, ZV_NULL), v);
        }
    }

    /// numVertices vertices and the triangles, material 0.
    void fillGeometry(zvGeometry& geom, int numVertices, const std::vector<std::array<int, 3>>& triangles)
    {
        geom.m_vertices.setSize(numVertices);
        for (const auto& x : triangles)
        {
            zvGeometry::Triangle t;
            t.set(x[0], x[1], x[2], 0);
            geom.m_triangles.pushBack(t);
        }
    }
} // namespace

TEST(zvgpIndexedMesh, OppositeEdgesLinkAndTheTableKeepsTheRest)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, {{0, 1, 2}, {2, 1, 3}});
    EXPECT_EQ(Edge(t[0], 1).link(), Edge(t[1], 0));
    EXPECT_EQ(Edge(t[1], 0).link(), Edge(t[0], 1));
    EXPECT_EQ(mesh.m_numNakedEdges, 4);
    EXPECT_EQ(mesh.m_openEdges.m_numItems, 4);
    EXPECT_EQ(t[0]->vertices[1]->m_numTriangles, 2);
    EXPECT_EQ(t[0]->vertices[2]->m_numTriangles, 2);
    EXPECT_EQ(t[0]->vertices[0]->m_numTriangles, 1);
    EXPECT_EQ(t[1]->m_number, 1);
    EXPECT_EQ(t[1]->m_set, -1);
    expectConsistent(mesh);

    // A third triangle on the linked edge finds no open partner and stays naked there.
    Triangle* third = mesh.appendTriangle(1, 2, 4, 2, 0, 0);
    EXPECT_TRUE(Edge(third, 0).isNaked());
    EXPECT_EQ(Edge(t[0], 1).link(), Edge(t[1], 0));
    expectConsistent(mesh);
}

TEST(zvgpIndexedMesh, SameDirectionEdgesStayNaked)
{
    zvgpIndexedMesh mesh;
    append(mesh, {{0, 1, 2}, {1, 2, 3}});
    EXPECT_EQ(mesh.m_numNakedEdges, 6);
    expectConsistent(mesh);
}

TEST(zvgpIndexedMesh, RejectedTrianglesChangeNothing)
{
    zvgpIndexedMesh mesh;
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(mesh.appendTriangle(5, 5, 7, 9, 0, 0), nullptr);
        EXPECT_TRUE(capture.lines().empty());
    }
    {
        // -1 is the vertex map's empty key: the triangle is refused with one report.
        zvTest::MessageCapture capture;
        EXPECT_EQ(mesh.appendTriangle(-1, 2, 3, 11, 0, 0), nullptr);
        EXPECT_EQ(capture.lines().size(), 1u);
    }
    ASSERT_EQ(mesh.m_rejectedTriangles.getSize(), 2);
    EXPECT_EQ(mesh.m_rejectedTriangles[0], 9);
    EXPECT_EQ(mesh.m_rejectedTriangles[1], 11);
    EXPECT_EQ(mesh.m_vertices.getSize(), 0);
    EXPECT_EQ(mesh.m_triangles.getSize(), 0);
    EXPECT_EQ(mesh.m_vertexMap.getSize(), 0);
    EXPECT_EQ(mesh.m_numNakedEdges, 0);
}

TEST(zvgpIndexedMesh, ClosedMeshesEmptyTheTable)
{
    const std::vector<std::array<int, 3>> tetra = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    zvgpIndexedMesh mesh;
    append(mesh, tetra);
    EXPECT_EQ(mesh.m_numNakedEdges, 0);
    EXPECT_EQ(mesh.m_openEdges.m_numItems, 0);
    EXPECT_EQ(countTableEntries(mesh), 0);
    expectConsistent(mesh);

    int edges = 0;
    for (zvgpIndexedMesh::EdgeIterator it(mesh); it.isValid(); it.next())
    {
        EXPECT_LT(zvUint32(it->start()->m_index), zvUint32(it->end()->m_index));
        edges++;
    }
    EXPECT_EQ(edges, 6);

    // A copy through appendFromMesh rebuilds the same topology.
    zvgpIndexedMesh copy;
    copy.appendFromMesh(mesh);
    EXPECT_EQ(copy.m_triangles.getSize(), 4);
    EXPECT_EQ(copy.m_numNakedEdges, 0);
    expectConsistent(copy);
}

TEST(zvgpIndexedMesh, AppendFromGeometryTakesIdsAndMaterials)
{
    zvGeometry geom;
    geom.m_vertices.setSize(4);
    zvGeometry::Triangle a, b;
    a.set(0, 1, 2, 7);
    b.set(2, 1, 3, 8);
    geom.m_triangles.pushBack(a);
    geom.m_triangles.pushBack(b);
    zvgpIndexedMesh mesh;
    mesh.appendFromGeometry(geom);
    ASSERT_EQ(mesh.m_triangles.getSize(), 2);
    // Newest first.
    EXPECT_EQ(mesh.m_triangles.getFirst()->m_id, 1);
    EXPECT_EQ(mesh.m_triangles.getFirst()->m_material, 8);
    EXPECT_EQ(mesh.m_triangles.getFirst()->next->m_material, 7);
    EXPECT_EQ(mesh.m_numNakedEdges, 4);

    zvGeometry empty;
    mesh.appendFromGeometry(empty);
    EXPECT_EQ(mesh.m_triangles.getSize(), 2);
}

TEST(zvgpIndexedMesh, EdgeKeyIsSymmetricUnsignedArithmetic)
{
    const std::array<std::array<zvInt32, 2>, 4> cases = {{{0, 1}, {7, 3}, {-5, 12}, {0x7FFFFFFF, -2}}};
    for (const auto& c : cases)
    {
        const zvUint32 lo = zvUint32(c[0]) < zvUint32(c[1]) ? zvUint32(c[0]) : zvUint32(c[1]);
        const zvUint32 hi = zvUint32(c[0]) < zvUint32(c[1]) ? zvUint32(c[1]) : zvUint32(c[0]);
        EXPECT_EQ(zvgpIndexedMesh::edgeKey(c[0], c[1]), (lo * 3424933u) ^ (hi * 1661161u));
        EXPECT_EQ(zvgpIndexedMesh::edgeKey(c[0], c[1]), zvgpIndexedMesh::edgeKey(c[1], c[0]));
    }
    EXPECT_EQ(zvgpIndexedMesh::edgeKey(1, 2), (1u * 3424933u) ^ (2u * 1661161u));
}

TEST(zvgpIndexedMesh, ResetEmptiesEverythingAndAppendingStillWorks)
{
    zvgpIndexedMesh mesh;
    append(mesh, {{0, 1, 2}, {2, 1, 3}, {4, 4, 5}});
    mesh.computeSets(zvgpIndexedMesh::EdgeBarrier());
    mesh.reset();
    EXPECT_EQ(mesh.m_vertices.getSize(), 0);
    EXPECT_EQ(mesh.m_triangles.getSize(), 0);
    EXPECT_EQ(mesh.m_vertexMap.getSize(), 0);
    EXPECT_EQ(mesh.m_rejectedTriangles.getSize(), 0);
    EXPECT_EQ(mesh.m_setLinks.getSize(), 0);
    EXPECT_EQ(mesh.m_numNakedEdges, 0);
    ASSERT_EQ(mesh.m_openEdges.m_buckets.getSize(), zvgpIndexedMesh::NUM_OPEN_EDGE_BUCKETS);
    EXPECT_EQ(countTableEntries(mesh), 0);

    const auto t = append(mesh, {{0, 1, 2}, {2, 1, 3}});
    EXPECT_EQ(Edge(t[0], 1).link(), Edge(t[1], 0));
    EXPECT_EQ(t[0]->m_number, 0);
    expectConsistent(mesh);
}

TEST(zvgpIndexedMesh, SeparateTrianglesMakeSeparateSets)
{
    zvgpIndexedMesh mesh;
    const auto t = append(mesh, {{0, 1, 2}, {3, 4, 5}});
    mesh.computeSets(zvgpIndexedMesh::EdgeBarrier());
    EXPECT_EQ(t[1]->m_set, 0);
    EXPECT_EQ(t[0]->m_set, 1);
    ASSERT_EQ(mesh.m_setLinks.getSize(), 2);
    EXPECT_EQ(mesh.m_setLinks[0].getSize(), 0);
    EXPECT_EQ(mesh.m_setLinks[1].getSize(), 0);
}

TEST(zvgpIndexedMesh, FlagsStopTheFillAndSuppressSetLinks)
{
    // B = (0,1,2) shares its edge 1 with A = (2,1,3)'s edge 0; A is appended last and fills first.
    struct Case
    {
        zvUint32 flagsB, flagsA;
        int setB;
        bool linked;
    };
    const Case cases[] = {
        {0, 0, 0, false},     // the fill crosses
        {0, 1, 1, true},      // A's edge 0 stops the fill: two linked sets
        {2, 0, 0, false},     // only B's bit: the fill from A still crosses
        {0, 1 | 8, 1, false}, // two sets, links suppressed by A
        {8, 1, 1, false},     // two sets, links suppressed by B
    };
    for (const Case& c : cases)
    {
        zvgpIndexedMesh mesh;
        Triangle* b = mesh.appendTriangle(0, 1, 2, 0, 0, c.flagsB);
        Triangle* a = mesh.appendTriangle(2, 1, 3, 1, 0, c.flagsA);
        mesh.computeSets(zvgpIndexedMesh::EdgeBarrier());
        EXPECT_EQ(a->m_set, 0);
        EXPECT_EQ(b->m_set, c.setB);
        ASSERT_EQ(mesh.m_setLinks.getSize(), c.setB + 1);
        if (c.setB == 1)
        {
            EXPECT_EQ(mesh.m_setLinks[0].getSize(), c.linked ? 1 : 0);
            EXPECT_EQ(mesh.m_setLinks[1].getSize(), c.linked ? 1 : 0);
            if (c.linked)
            {
                EXPECT_EQ(mesh.m_setLinks[0][0], 1);
                EXPECT_EQ(mesh.m_setLinks[1][0], 0);
            }
        }
    }
}

TEST(zvgpIndexedMesh, BarriersStopTheFillAndSetsCollectTheirElements)
{
    struct AllEdges : zvgpIndexedMesh::EdgeBarrier
    {
        bool isBarrier(const Triangle*, int) const override { return true; }
    };
    zvgpIndexedMesh mesh;
    append(mesh, {{0, 1, 2}, {2, 1, 3}, {7, 8, 9}});
    mesh.computeSets(AllEdges());
    EXPECT_EQ(mesh.m_setLinks.getSize(), 3);

    mesh.computeSets(zvgpIndexedMesh::EdgeBarrier());
    ASSERT_EQ(mesh.m_setLinks.getSize(), 2);
    zvArray<Vertex*> vertices;
    zvArray<Triangle*> triangles;
    const int pair = mesh.m_triangles.getFirst()->next->m_set;
    mesh.collectSetVertices(pair, vertices);
    mesh.collectSetTriangles(pair, triangles);
    EXPECT_EQ(vertices.getSize(), 4);
    EXPECT_EQ(triangles.getSize(), 2);
    // First appearance order: the newest triangle's corners first.
    EXPECT_EQ(vertices[0]->m_index, 2);
    EXPECT_EQ(vertices[3]->m_index, 0);
}

TEST(zvgpIndexedMesh, AMeshOfItsOwnLivesByItsReferences)
{
    zvgpIndexedMesh* mesh = new zvgpIndexedMesh();
    append(*mesh, {{0, 1, 2}, {2, 1, 3}});
    mesh->addReference();
    mesh->removeReference();
    EXPECT_EQ(mesh->m_triangles.getSize(), 2);
    // The last reference frees the pools and tables with the object.
    mesh->removeReference();
}

// A closed mesh appended under each heap request refused in turn: a triangle the mesh keeps has every
// edge linked to its twin or listed open, never naked and missing from the table, where a later twin
// could find it.
TEST(zvgpIndexedMesh, AnAppendUnderAnyRefusalKeepsTheTableWhole)
{
    const std::vector<std::array<int, 3>> tetra = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 256; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvgpIndexedMesh mesh;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        {
            zvTest::ScopedHeap scope(refusing);
            for (int i = 0; i < int(tetra.size()); ++i)
            {
                mesh.appendTriangle(tetra[i][0], tetra[i][1], tetra[i][2], i, 0, 0);
            }
        }
        expectConsistent(mesh);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// A tetrahedron and triangles the mesh rejects (a repeated corner, the reserved index) appended under each
// heap request refused in turn: every triangle is in the mesh or listed as rejected, or the mesh says that
// one is in neither (a refused list dropped its id unsaid).
TEST(zvgpIndexedMesh, EveryTriangleIsKeptListedOrReportedUnderAnyRefusal)
{
    const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {0, 0, 1}, {0, 3, 1}, {1, 3, 2},
                                                       {2, -1, 3}, {2, 3, 0}, {3, 3, 3}};
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 256; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvgpIndexedMesh mesh;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvTest::MessageCapture capture;
        {
            zvTest::ScopedHeap scope(refusing);
            for (int i = 0; i < int(triangles.size()); ++i)
            {
                mesh.appendTriangle(triangles[i][0], triangles[i][1], triangles[i][2], i, 0, 0);
            }
        }
        const int accounted = mesh.m_triangles.getSize() + mesh.m_rejectedTriangles.getSize();
        EXPECT_TRUE(accounted == int(triangles.size()) || capture.hasId(0x5A17E0D4)) << accounted;
        expectConsistent(mesh);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// A geometry whose corners name indices past its vertex array and below zero, appended whole, shares a
// vertex per index as appending its triangles one by one does, and a triangle appended after it finds
// those vertices and their open edges.
TEST(zvgpIndexedMesh, AnAppendFromAGeometrySharesAVertexPerIndexWhateverTheIndex)
{
    const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {2, 1, 3},  {3, 1, 7},
                                                       {7, 1, -5}, {-5, 1, 0}, {2, 3, 100000}};
    zvGeometry geom;
    fillGeometry(geom, 4, triangles);
    zvgpIndexedMesh whole, single;
    ASSERT_TRUE(whole.appendFromGeometry(geom).isSuccess());
    append(single, triangles);
    for (zvgpIndexedMesh* mesh : {&whole, &single})
    {
        Triangle* later = mesh->appendTriangle(100000, 3, 9, 6, 0, 0);
        ASSERT_NE(later, nullptr);
        EXPECT_FALSE(Edge(later, 0).isNaked());
        EXPECT_EQ(mesh->m_vertices.getSize(), 8);
        expectConsistent(*mesh);
    }
    EXPECT_EQ(whole.m_numNakedEdges, single.m_numNakedEdges);
    Triangle* t = whole.m_triangles.getFirst();
    Triangle* u = single.m_triangles.getFirst();
    for (; t && u; t = t->next, u = u->next)
    {
        for (int k = 0; k < 3; k++)
        {
            EXPECT_EQ(t->vertices[k]->m_index, u->vertices[k]->m_index);
            EXPECT_EQ(t->vertices[k]->m_number, u->vertices[k]->m_number);
            EXPECT_EQ(Edge(t, k).isNaked(), Edge(u, k).isNaked());
        }
    }
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(u, nullptr);
}

// A tetrahedron and triangles the mesh rejects, appended from a geometry and from a mesh under each heap
// request refused in turn: a successful append holds every triangle as without refusals (the tetrahedron
// in the mesh, the others listed), and one that holds fewer fails.
TEST(zvgpIndexedMesh, AnAppendFailsUnlessItTookEveryTriangle)
{
    const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {0, 0, 1}, {0, 3, 1}, {1, 3, 2},
                                                       {2, -1, 3}, {2, 3, 0}, {3, 3, 3}};
    zvGeometry geom;
    fillGeometry(geom, 4, triangles);
    zvgpIndexedMesh source;
    ASSERT_TRUE(source.appendFromGeometry(geom).isSuccess());
    ASSERT_EQ(source.m_triangles.getSize(), 4);
    ASSERT_EQ(source.m_rejectedTriangles.getSize(), 3);
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (const bool fromMesh : {false, true})
    {
        int numFailed = 0;
        for (int refuse = 0; refuse < 256; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << (fromMesh ? "mesh" : "geometry") << ", request " << refuse);
            zvgpIndexedMesh mesh;
            zvTest::RefuseOneAllocator refusing(heap);
            refusing.m_refuse = refuse;
            zvResult result;
            {
                zvTest::ScopedHeap scope(refusing);
                result = fromMesh ? mesh.appendFromMesh(source) : mesh.appendFromGeometry(geom);
            }
            if (result.isSuccess())
            {
                EXPECT_EQ(mesh.m_triangles.getSize(), 4);
                EXPECT_EQ(mesh.m_rejectedTriangles.getSize(), fromMesh ? 0 : 3);
                EXPECT_EQ(mesh.m_numNakedEdges, 0);
            }
            numFailed += result.isFailure();
            expectConsistent(mesh);
            if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
                break;
        }
        EXPECT_GT(numFailed, 0);
    }
}

// A mesh whose open-edge buckets the heap refused at its reset, and refuses again at each append,
// rejects the triangles instead of hashing into no bucket (a division by zero); once the heap gives
// the buckets, an append builds the mesh as usual.
TEST(zvgpIndexedMesh, AMeshRefusedItsBucketsRejectsTrianglesUntilItHasThem)
{
    class RefuseLarge : public zvTest::ForwardingAllocator
    {
    public:
        using zvTest::ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            return size >= zvgpIndexedMesh::NUM_OPEN_EDGE_BUCKETS * int(sizeof(zvArray<zvgpIndexedMesh::Edge>))
                       ? ZV_NULL
                       : m_next.allocateBlock(size);
        }
    };
    const std::vector<std::array<int, 3>> tetra = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    RefuseLarge refusing(heap);
    {
        zvTest::ScopedHeap scope(refusing);
        zvgpIndexedMesh mesh;
        EXPECT_FALSE(mesh.m_openEdges.hasBuckets());
        for (int i = 0; i < int(tetra.size()); ++i)
        {
            EXPECT_EQ(mesh.appendTriangle(tetra[i][0], tetra[i][1], tetra[i][2], i, 0, 0), nullptr);
        }
        EXPECT_EQ(mesh.m_rejectedTriangles.getSize(), 4);
        expectConsistent(mesh);
        zvTest::ScopedHeap back(heap);
        for (int i = 0; i < int(tetra.size()); ++i)
        {
            EXPECT_NE(mesh.appendTriangle(tetra[i][0], tetra[i][1], tetra[i][2], i, 0, 0), nullptr);
        }
        expectConsistent(mesh);
        EXPECT_EQ(mesh.m_openEdges.m_numItems, 0);
    }
}

namespace
{
    /// A grid strip with an open boundary, edges shared by three to five triangles in both directions,
    /// a triangle repeated, one repeated the same way round and two with a repeated corner, shuffled:
    /// every order an append can meet among the sides of one vertex pair.
    std::vector<std::array<int, 3>> tangledTriangles()
    {
        const int n = 8;
        std::vector<std::array<int, 3>> tris;
        for (int i = 0; i + 1 < n; i++)
        {
            for (int j = 0; j + 1 < n; j++)
            {
                const int a = i * n + j;
                tris.push_back({a, a + n, a + n + 1});
                tris.push_back({a, a + n + 1, a + 1});
            }
        }
        const std::vector<std::array<int, 3>> extra = {{0, 1, 64},  {1, 0, 65},   {0, 1, 66}, {1, 0, 67},
                                                       {9, 10, 68}, {10, 9, 69},  {9, 10, 70}, {20, 21, 29},
                                                       {20, 21, 29}, {5, 5, 6},   {7, 8, 7},   {30, 31, 38}};
        tris.insert(tris.end(), extra.begin(), extra.end());
        std::mt19937 rng(3);
        std::shuffle(tris.begin(), tris.end(), rng);
        return tris;
    }

    /// Everything an append leaves: the vertices in list order, each triangle's id, material, corners and
    /// twins by their numbers, the rejected ids, the naked count and each bucket's open edges in order.
    std::vector<int> appendedState(const zvgpIndexedMesh& mesh)
    {
        std::vector<int> s;
        for (const Vertex* v = mesh.m_vertices.getFirst(); v; v = v->next)
        {
            s.insert(s.end(), {v->m_index, v->m_number, v->m_numTriangles});
        }
        for (Triangle* t = mesh.m_triangles.getFirst(); t; t = t->next)
        {
            s.insert(s.end(), {t->m_id, t->m_material, int(t->m_flags), t->m_number, t->m_set});
            for (int k = 0; k < 3; k++)
            {
                const Edge e(t, k);
                s.push_back(t->vertices[k]->m_number);
                s.push_back(e.isNaked() ? -1 : 4 * e.link().m_triangle->m_number + e.link().m_index);
            }
        }
        s.push_back(-2);
        s.insert(s.end(), mesh.m_rejectedTriangles.begin(), mesh.m_rejectedTriangles.end());
        s.push_back(mesh.m_numNakedEdges);
        for (const zvArray<Edge>& b : mesh.m_openEdges.m_buckets)
        {
            s.push_back(-3);
            for (const Edge& e : b)
            {
                s.push_back(4 * e.m_triangle->m_number + e.m_index);
            }
        }
        return s;
    }
} // namespace

// A geometry appended whole leaves what appending its triangles one by one leaves: the same vertices,
// numbers, twins (a side takes the earliest open side of its pair running the other way) and open edges
// in their buckets in order; under each heap request refused in turn an append that succeeds leaves the
// same, one that fails a consistent mesh.
TEST(zvgpIndexedMesh, AWholeGeometryAppendsAsItsTrianglesOneByOne)
{
    const std::vector<std::array<int, 3>> tris = tangledTriangles();
    zvGeometry geom;
    fillGeometry(geom, 72, tris);
    for (int i = 0; i < geom.m_triangles.getSize(); i++)
    {
        geom.m_triangles[i].m_material = i % 5;
    }
    zvgpIndexedMesh single;
    for (int i = 0; i < int(tris.size()); i++)
    {
        single.appendTriangle(tris[i][0], tris[i][1], tris[i][2], i, i % 5, 0);
    }
    const std::vector<int> expected = appendedState(single);
    ASSERT_EQ(single.m_rejectedTriangles.getSize(), 2);
    ASSERT_GT(single.m_numNakedEdges, 28);

    zvgpIndexedMesh whole;
    ASSERT_TRUE(whole.appendFromGeometry(geom).isSuccess());
    EXPECT_EQ(appendedState(whole), expected);
    expectConsistent(whole);

    zvMemoryAllocator& heap = zvMemoryRouter::getInstance().heap();
    for (int refuse = 0; refuse < 4096; ++refuse)
    {
        SCOPED_TRACE(testing::Message() << "request " << refuse);
        zvgpIndexedMesh mesh;
        zvTest::RefuseOneAllocator refusing(heap);
        refusing.m_refuse = refuse;
        zvResult result;
        {
            zvTest::ScopedHeap scope(refusing);
            result = mesh.appendFromGeometry(geom);
        }
        if (result.isSuccess())
        {
            EXPECT_EQ(appendedState(mesh), expected);
        }
        expectConsistent(mesh);
        if (::testing::Test::HasFailure() || refusing.m_count <= refuse)
            break;
    }
}

// A reset frees the pools whole, whatever edits left in them: a mesh reset after collapses and
// flips, its triangles freed in the order the edits left them, appends as a fresh mesh does.
TEST(zvgpIndexedMesh, AMeshResetAfterEditsAppendsAsAFreshOne)
{
    const std::vector<std::array<int, 3>> tris = tangledTriangles();
    zvGeometry geom;
    fillGeometry(geom, 72, tris);
    zvgpIndexedMesh fresh;
    ASSERT_TRUE(fresh.appendFromGeometry(geom).isSuccess());
    const std::vector<int> expected = appendedState(fresh);

    zvGeometry grid;
    std::vector<std::array<int, 3>> gridTris;
    for (int i = 0; i < 5; i++)
    {
        for (int j = 0; j < 5; j++)
        {
            const int a = i * 6 + j;
            gridTris.push_back({a, a + 6, a + 7});
            gridTris.push_back({a, a + 7, a + 1});
        }
    }
    fillGeometry(grid, 36, gridTris);
    zvgpIndexedMesh mesh;
    ASSERT_TRUE(mesh.appendFromGeometry(grid).isSuccess());
    for (int n = 0; n < 4; n++)
    {
        Triangle* t = mesh.m_triangles.getFirst();
        for (int k = 0; k < 7 * n && t->next; k++)
        {
            t = t->next;
        }
        if (mesh.canFlipEdge(t, 1))
        {
            mesh.flipEdge(Edge(t, 1));
        }
        mesh.collapseEdge(t, 0, ZV_NULL, ZV_NULL);
    }
    ASSERT_TRUE(mesh.m_edited);
    ASSERT_LT(mesh.m_triangles.getSize(), int(gridTris.size()));
    mesh.reset();
    ASSERT_TRUE(mesh.appendFromGeometry(geom).isSuccess());
    EXPECT_EQ(appendedState(mesh), expected);
    expectConsistent(mesh);
}
