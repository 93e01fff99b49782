// Welding words of small meshes under a Tazu tree of themselves, and of single
// triangles from their neighbours.

#include <Rigidsim/Collide/Util/Welding/zvpMeshWeldingUtility.h>

#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpExtendedMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/List/zvpListShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/SimpleMesh/zvpSimpleMeshShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuBvTreeShape.h>
#include <Rigidsim/Collide/Shape/Compound/Tree/Tazu/zvpTazuUtility.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/CompressedMesh/zvpCompressedMeshShapeBuilder.h>
#include <Rigidsim/Internal/Collide/Tazu/zvpTazuCode.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

namespace
{
    using W = zvpMeshWeldingUtility;
    constexpr zvUint16 ISOLATED_OPEN_OFF = 0x7BDE; // 30 on every edge
    constexpr zvUint16 ISOLATED_OPEN_ON = 0x3DEF;  // 15 on every edge

    struct Tri
    {
        int a, b, c;
    };

    /// A simple mesh and a Tazu tree over it.
    class Mesh
    {
    public:
        Mesh(const std::vector<zvVector4f>& vertices, const std::vector<Tri>& triangles)
        {
            m_mesh = new zvpSimpleMeshShape(0.0f);
            for (const zvVector4f& v : vertices)
                m_mesh->m_vertices.pushBack(v);
            for (const Tri& t : triangles)
                m_mesh->m_triangles.pushBack({t.a, t.b, t.c, 0});
            zvTest::MessageCapture quiet; // building a code at run time warns that it is slow
            zvpTazuCompilerInput cin;
            m_code = zvpTazuUtility::buildTazuCode(m_mesh->getContainer(), cin);
            m_tree = new zvpTazuBvTreeShape(m_mesh, m_code);
        }
        ~Mesh()
        {
            m_tree->removeReference();
            m_code->removeReference();
            m_mesh->removeReference();
        }
        zvUint16 word(int t) const { return m_mesh->m_triangles[t].m_weldingInfo; }
        void weld(zvpWeldingUtility::WeldingType type = zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE,
                  bool open = false, bool mark = false)
        {
            W::computeWeldingInfo(m_mesh, m_tree, type, open, mark);
        }

        zvpSimpleMeshShape* m_mesh;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_tree;
    };

    /// A Tazu tree over a collection it takes the reference of; both are released with it.
    template <typename Collection> struct TazuTree
    {
        explicit TazuTree(Collection* mesh) : m_mesh(mesh)
        {
            zvTest::MessageCapture quiet; // building a code at run time warns that it is slow
            zvpTazuCompilerInput cin;
            m_code = zvpTazuUtility::buildTazuCode(m_mesh->getContainer(), cin);
            m_tree = new zvpTazuBvTreeShape(m_mesh, m_code);
        }
        ~TazuTree()
        {
            m_tree->removeReference();
            m_code->removeReference();
            m_mesh->removeReference();
        }
        TazuTree(const TazuTree&) = delete;
        TazuTree& operator=(const TazuTree&) = delete;

        Collection* m_mesh;
        zvpTazuCode* m_code;
        zvpTazuBvTreeShape* m_tree;
    };

    /// Adds a subpart of triangles given by 32-bit indices into packed xyz floats.
    void addIndexedTriangles(zvpExtendedMeshShape* mesh, const float* vertices, int numVertices, const int* indices,
                             int numTriangles)
    {
        zvpExtendedMeshShape::TrianglesSubpart part;
        part.m_numTriangleShapes = numTriangles;
        part.m_vertexBase = vertices;
        part.m_numVertices = numVertices;
        part.m_vertexStriding = zvUint16(3 * sizeof(float));
        part.m_indexBase = indices;
        part.m_indexStriding = zvUint16(3 * sizeof(int));
        part.m_stridingType = zvpExtendedMeshShape::INDICES_INT32;
        mesh->addTrianglesSubpart(part);
    }

    int code(zvUint16 word, int edge)
    {
        return W::getEdgeCode(word, edge);
    }

    /// Sector of an angle computed in double, for the property checks.
    int exactSector(double angle)
    {
        return zvpWeldingUtility::calcWeldingInfo(zvReal(angle));
    }

    double dihedral(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2, const zvVector4f& q)
    {
        auto d3 = [](const zvVector4f& v, int i) { return double(v.getComponent(i)); };
        auto subd = [&](const zvVector4f& a, const zvVector4f& b, double* o)
        {
            for (int i = 0; i < 3; ++i)
                o[i] = d3(a, i) - d3(b, i);
        };
        auto crossd = [](const double* a, const double* b, double* o)
        {
            o[0] = a[1] * b[2] - a[2] * b[1];
            o[1] = a[2] * b[0] - a[0] * b[2];
            o[2] = a[0] * b[1] - a[1] * b[0];
        };
        auto normd = [](double* v)
        {
            const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int i = 0; i < 3; ++i)
                v[i] /= l;
        };
        auto dotd = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        double e0[3], e1[3], n[3], f0[3], f1[3], m[3], d[3], qd[3];
        subd(p1, p0, e0);
        subd(p2, p1, e1);
        crossd(e0, e1, n);
        normd(n);
        // The neighbour (p1, p0, q) runs the edge the other way.
        subd(p0, p1, f0);
        subd(q, p0, f1);
        crossd(f0, f1, m);
        normd(m);
        subd(p1, p0, d);
        normd(d);
        crossd(d, n, qd);
        normd(qd);
        return std::atan2(dotd(m, qd), dotd(n, m));
    }
} // namespace

TEST(zvpMeshWeldingUtility, AngleCodesAndEdgeCodeFields)
{
    const struct
    {
        float angle;
        int code;
    } rows[] = {{-3.1415927f, 0}, {-0.21f, 14}, {-1e-6f, 15}, {0.0f, 15},
                {1e-6f, 15},      {0.21f, 16},  {1.0f, 19},   {3.1415927f, 30}};
    for (const auto& r : rows)
        EXPECT_EQ(r.code, zvpWeldingUtility::calcWeldingInfo(r.angle)) << r.angle;

    zvUint16 w = 0xFFFF;
    W::setEdgeCode(w, 1, 3);
    EXPECT_EQ(0xFC7F, w);
    EXPECT_EQ(3, code(w, 1));
    EXPECT_EQ(31, code(w, 0));

    // A neighbour folded by 1 radian below an edge is a convex fold of +1.
    const zvVector4f n(0, 0, 1), d(1, 0, 0), m(0, -std::sin(1.0f), std::cos(1.0f));
    EXPECT_NEAR(1.0f, W::calcEdgeAngle(n, d, m), 1e-6f);
}

TEST(zvpMeshWeldingUtility, IsolatedCoplanarAndDegenerateTriangles)
{
    {
        Mesh one({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        one.weld();
        EXPECT_EQ(ISOLATED_OPEN_OFF, one.word(0));
        EXPECT_TRUE(one.m_mesh->m_disableWelding);
        EXPECT_EQ(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, one.m_mesh->m_weldingType);
        one.weld(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, true);
        EXPECT_EQ(ISOLATED_OPEN_ON, one.word(0));
    }
    {
        // A unit square split along (1, 2): edge 1 of the first triangle, edge 0 of the second.
        Mesh quad({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
        zvTest::MessageCapture capture;
        quad.weld();
        EXPECT_EQ(15, code(quad.word(0), 1));
        EXPECT_EQ(15, code(quad.word(1), 0));
        EXPECT_EQ(30, code(quad.word(0), 0));
        EXPECT_EQ(30, code(quad.word(1), 2));
        EXPECT_EQ(0, quad.word(0) & 0x8000);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    {
        Mesh flat({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}});
        flat.weld(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, true);
        EXPECT_EQ(0, flat.word(0)) << "a degenerate triangle keeps word 0";
    }
}

TEST(zvpMeshWeldingUtility, PartialCoverageRunsAndFolds)
{
    // The edge (0,0,0) -> (1,0,0) of a triangle in z = 0; neighbours below y = 0 folded by phi, wound
    // consistently, each covering [x0, x1] of the edge.
    auto neighbour = [](std::vector<zvVector4f>& v, std::vector<Tri>& t, float x0, float x1, float phi)
    {
        const int base = int(v.size());
        v.push_back({x1, 0, 0});
        v.push_back({x0, 0, 0});
        v.push_back({(x0 + x1) * 0.5f, -std::cos(phi), -std::sin(phi)});
        t.push_back({base, base + 1, base + 2});
    };
    const float fold = 0.5f;
    const int foldCode = zvpWeldingUtility::calcWeldingInfo(fold);
    ASSERT_EQ(17, foldCode);
    struct Case
    {
        const char* what;
        float x[4];
        float phi[2];
        int expected;
    };
    const Case cases[] = {
        {"full cover", {0, 1, 0, 0}, {fold, 0}, foldCode},
        {"half cover", {0, 0.5f, 0, 0}, {fold, 0}, 15},
        {"two runs merge", {0, 0.35f, 0.5f, 0.85f}, {fold, fold + 0.0005f}, foldCode},
        {"two runs apart", {0, 0.35f, 0.5f, 0.85f}, {fold, fold + 0.002f}, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<zvVector4f> v = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}};
        std::vector<Tri> t = {{0, 1, 2}};
        neighbour(v, t, c.x[0], c.x[1], c.phi[0]);
        if (c.x[3] > 0)
            neighbour(v, t, c.x[2], c.x[3], c.phi[1]);
        Mesh m(v, t);
        m.weld();
        EXPECT_EQ(c.expected, code(m.word(0), 0));
    }
    {
        // The smaller of two runs that both cover the edge wins.
        std::vector<zvVector4f> v = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}};
        std::vector<Tri> t = {{0, 1, 2}};
        neighbour(v, t, 0, 1, 1.0f);
        neighbour(v, t, 0, 1, 0.5f);
        Mesh m(v, t);
        m.weld();
        EXPECT_EQ(foldCode, code(m.word(0), 0));
    }
}

// An edge's angle against the rule spelt out: intervals in ascending angle, equal angles in the order they
// came; runs from the first interval left to the last within 0.001 of it, their lengths summed in that
// order; the least angle of a run covering 0.6, clamped to pi. Each round's runs are drawn to cover
// about 0.6, so that the order of a run's sum decides whether it covers, and a handful of angles gives
// ties; past 64 intervals the accumulator sorts them first.
TEST(zvpMeshWeldingUtility, EdgeAngleIsTheLeastAngleOfTheFirstCoveringRun)
{
    auto reference = [](std::vector<W::EdgeInterval> v, zvReal openAngle)
    {
        if (v.empty())
            return openAngle;
        std::stable_sort(v.begin(), v.end(),
                         [](const W::EdgeInterval& a, const W::EdgeInterval& b) { return a.m_angle < b.m_angle; });
        for (size_t i = 0; i < v.size();)
        {
            zvReal covered = 0.0f;
            size_t j = i;
            for (; j < v.size() && v[j].m_angle - v[i].m_angle <= 0.001f; ++j)
                covered += v[j].m_end - v[j].m_start;
            if (std::min(std::max(covered, 0.0f), 1.0f) >= 0.6f)
                return std::min(3.1415927f, v[i].m_angle);
            i = j;
        }
        return 0.0f;
    };
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const zvReal angles[] = {-0.5f, 0.0f, -0.0f, 0.0004f, 0.0011f, 0.3f, 0.3005f, 3.1415927f};
    int covering = 0, orderMatters = 0;
    for (int round = 0; round < 4000; ++round)
    {
        std::vector<W::EdgeInterval> in;
        const int numRuns = round % 50 == 49 ? 20 : int(rng() % 4);
        for (int r = 0; r < numRuns; ++r)
        {
            // Pieces whose lengths add up to about 0.6 at one angle or two close ones.
            const zvReal angle = angles[rng() % 8];
            const int pieces = 2 + int(rng() % 3);
            zvReal left = 0.6f + (unit(rng) - 0.5f) * 2e-7f;
            for (int k = 0; k < pieces; ++k)
            {
                const zvReal length = k + 1 < pieces ? left * (0.2f + 0.5f * unit(rng)) : left;
                left -= length;
                const zvReal start = 0.3f * unit(rng);
                in.push_back({start, start + length, k == 1 && rng() % 2 ? angle + 0.0005f : angle});
            }
        }
        std::shuffle(in.begin(), in.end(), rng);
        W::EdgeAngleAccumulator acc(round % 2 == 0);
        for (const W::EdgeInterval& x : in)
            ASSERT_TRUE(acc.addInterval(x.m_start, x.m_end, x.m_angle).isSuccess());
        const zvReal expected = reference(in, acc.m_defaultAngle);
        const zvReal angle = acc.getEdgeAngle();
        ASSERT_EQ(0, std::memcmp(&expected, &angle, sizeof(angle)))
            << "round " << round << ": " << angle << " for " << expected;
        covering += !in.empty() && expected != 0.0f ? 1 : 0;
        const std::vector<W::EdgeInterval> reversed(in.rbegin(), in.rend());
        orderMatters += reference(reversed, acc.m_defaultAngle) != expected ? 1 : 0;
    }
    EXPECT_GT(covering, 1000);
    EXPECT_GT(orderMatters, 50);
}

TEST(zvpMeshWeldingUtility, InconsistentWindingOneSidedAndTwoSided)
{
    // The second triangle runs the shared edge (1, 2) in the same direction as the first.
    const std::vector<zvVector4f> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::vector<Tri> t = {{0, 1, 2}, {1, 2, 3}};
    {
        Mesh m(v, t);
        zvTest::MessageCapture capture;
        m.weld(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, false, true);
        EXPECT_TRUE(capture.hasId(0xABBA751E));
        EXPECT_TRUE(capture.contains("Inconsistent triangle winding between at least triangle 0 and triangle 1. One "
                                     "sided welding will not work."))
            << capture.text();
        EXPECT_EQ(31, code(m.word(0), 1));
        EXPECT_EQ(31, code(m.word(1), 0));
        EXPECT_NE(0, m.word(0) & 0x8000);
        EXPECT_NE(0, m.word(1) & 0x8000);
    }
    {
        Mesh m(v, t);
        zvTest::MessageCapture capture;
        m.weld(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, false, false);
        EXPECT_NE(31, code(m.word(0), 1)) << "without marks the edge keeps an angle code";
        EXPECT_NE(0, m.word(0) & 0x8000);
    }
    {
        Mesh m(v, t);
        zvTest::MessageCapture capture;
        m.weld(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, true);
        EXPECT_FALSE(capture.hasId(0xABBA751E));
        EXPECT_EQ(0, m.word(0) & 0x8000);
        EXPECT_EQ(0, m.word(1) & 0x8000);
    }
    {
        // Exact neighbours: the checked word is complete but the call fails; the winding-only check
        // answers false without a message.
        Mesh m(v, t);
        zvTest::MessageCapture capture;
        zvUint16 w = 0xFFFF;
        EXPECT_EQ(ZV_FAILURE, W::calcWeldingInfoForTriangle(0, m.m_tree, true, w));
        EXPECT_TRUE(capture.contains("Inconsistant triangle winding between at least triangle 0 and triangle 1."));
        EXPECT_EQ(0, code(w, 0)) << "an edge without an exact neighbour stays 0";
        EXPECT_EQ(0, code(w, 2));
        capture.clear();
        EXPECT_FALSE(W::checkTriangleWinding(0, m.m_tree));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        EXPECT_TRUE(zvError::getInstance().isEnabled(int(0xABBA751E))) << "the warning is enabled again";
    }
}

TEST(zvpMeshWeldingUtility, ExactNeighbourWordAndWindingCheck)
{
    Mesh quad({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    zvUint16 w = 0xFFFF;
    EXPECT_EQ(ZV_SUCCESS, W::calcWeldingInfoForTriangle(0, quad.m_tree, true, w));
    EXPECT_EQ(15 << 5, w);
    EXPECT_TRUE(W::checkTriangleWinding(1, quad.m_tree));

    Mesh sliver({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}});
    EXPECT_EQ(ZV_FAILURE, W::calcWeldingInfoForTriangle(0, sliver.m_tree, false, w));
    EXPECT_EQ(0, w);
}

TEST(zvpMeshWeldingUtility, NoneOnlyResetsAndNonTriangleCollectionsAreRefused)
{
    Mesh quad({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    quad.m_mesh->m_triangles[0].m_weldingInfo = 0x1234;
    quad.m_mesh->m_disableWelding = false;
    quad.weld(zvpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_EQ(0, quad.word(0)) << "the collection's reset";
    EXPECT_EQ(zvpWeldingUtility::WELDING_TYPE_NONE, quad.m_mesh->m_weldingType);
    EXPECT_FALSE(quad.m_mesh->m_disableWelding);

    zvpTriangleShape tri(0.0f, 0x1234);
    tri.setNotOwned();
    const zvpShape* children[] = {&tri};
    zvpListShape* list = new zvpListShape(children, 1);
    zvTest::MessageCapture capture;
    zvArray<W::NeighbourShape> none;
    EXPECT_TRUE(W::computeWeldingInfoWithShapes(zvTransformf::getIdentity(), list,
                                                zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, none, false, false)
                    .isFailure());
    EXPECT_TRUE(capture.contains("zvpShapeCollection must be a triangle collection that supports welding."));
    EXPECT_TRUE(capture.hasId(0x3F508C6A));
    EXPECT_EQ(0x1234, tri.getWeldingInfo());
    EXPECT_FALSE(list->m_disableWelding);
    list->removeReference();
}

TEST(zvpMeshWeldingUtility, WindingMarksStayInTheWeldedCollection)
{
    // The welded mesh: the square of IsolatedCoplanar..., consistently wound, plus a far triangle 2.
    Mesh own({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}},
             {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}});
    // A second shape whose triangle 2 runs the square's edge (0, 1) the same way round.
    Mesh other({{9, 9, 9}, {9, 9, 8}, {9, 8, 9}, {0, 0, 0}, {1, 0, 0}, {0.5f, -1, 0}},
               {{0, 1, 2}, {0, 2, 1}, {3, 4, 5}});
    zvArray<W::NeighbourShape> shapes;
    for (const Mesh* m : {&own, &other})
    {
        W::NeighbourShape& ns = *shapes.expandBy(1);
        ns.m_transform.setIdentity();
        ns.m_bvTreeShape = m->m_tree;
    }
    zvTest::MessageCapture capture;
    W::computeWeldingInfoWithShapes(zvTransformf::getIdentity(), own.m_mesh,
                                    zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, shapes, false, true);
    EXPECT_TRUE(capture.hasId(0xABBA751E));
    EXPECT_EQ(31, code(own.word(0), 0));
    EXPECT_NE(0, own.word(0) & 0x8000);
    EXPECT_EQ(ISOLATED_OPEN_OFF, own.word(2)) << "triangle 2 of the welded mesh is not the other shape's triangle 2";
    EXPECT_EQ(0, other.word(2)) << "nothing is written into the other shape";
}

TEST(zvpMeshWeldingUtility, InteriorEdgesGetTheSectorOfTheirDihedralAngle)
{
    std::mt19937 rng(1280);
    std::uniform_real_distribution<float> radius(0.7f, 1.3f), noise(-0.2f, 0.2f);
    std::vector<std::pair<std::vector<zvVector4f>, std::vector<Tri>>> meshes;
    for (int k = 0; k < 4; ++k)
    {
        // Octahedra with seeded radii: closed, every edge interior.
        std::vector<zvVector4f> v;
        for (int axis = 0; axis < 3; ++axis)
            for (float s : {1.0f, -1.0f})
            {
                float p[3] = {0, 0, 0};
                p[axis] = s * radius(rng);
                v.push_back({p[0], p[1], p[2]});
            }
        // +x 0, -x 1, +y 2, -y 3, +z 4, -z 5; outward, anticlockwise.
        meshes.push_back({v, {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}}});
    }
    for (int k = 0; k < 3; ++k)
    {
        // Noisy height grids.
        const int n = 5;
        std::vector<zvVector4f> v;
        std::vector<Tri> t;
        for (int z = 0; z <= n; ++z)
            for (int x = 0; x <= n; ++x)
                v.push_back({zvReal(x), noise(rng), zvReal(z)});
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
                t.push_back({a, c, b});
                t.push_back({b, c, d});
            }
        meshes.push_back({v, t});
    }

    for (size_t mi = 0; mi < meshes.size(); ++mi)
    {
        const auto& [v, t] = meshes[mi];
        Mesh m(v, t);
        zvTest::MessageCapture capture;
        m.weld(zvpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, false, true);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();

        // Edge (i, j) -> (triangle, edge index, opposite vertex).
        std::map<std::pair<int, int>, std::tuple<int, int, int>> edges;
        for (int ti = 0; ti < int(t.size()); ++ti)
        {
            const int c[3] = {t[ti].a, t[ti].b, t[ti].c};
            for (int e = 0; e < 3; ++e)
                edges[{c[e], c[(e + 1) % 3]}] = {ti, e, c[(e + 2) % 3]};
        }
        int checked = 0;
        for (const auto& [key, here] : edges)
        {
            const auto there = edges.find({key.second, key.first});
            if (there == edges.end())
                continue;
            const auto [ti, e, opp] = here;
            const int sector =
                exactSector(dihedral(v[key.first], v[key.second], v[opp], v[std::get<2>(there->second)]));
            EXPECT_NEAR(sector, code(m.word(ti), e), 1) << "mesh " << mi << " triangle " << ti << " edge " << e;
            ++checked;

            // The same triangle welded from its edge-sharing neighbours alone.
            const int c[3] = {t[ti].a, t[ti].b, t[ti].c};
            const zvVector4f tri[3] = {v[c[0]], v[c[1]], v[c[2]]};
            std::vector<zvVector4f> nb;
            for (int f = 0; f < 3; ++f)
            {
                const auto it = edges.find({c[(f + 1) % 3], c[f]});
                if (it == edges.end())
                    continue;
                const Tri& o = t[std::get<0>(it->second)];
                nb.insert(nb.end(), {v[o.a], v[o.b], v[o.c]});
            }
            const zvUint16 w = W::calcWeldingInfoFromNeighbours(tri, nb.data(), int(nb.size() / 3), 0, 0.05f);
            EXPECT_NEAR(code(m.word(ti), e), code(w, e), 1) << "mesh " << mi << " triangle " << ti << " edge " << e;
        }
        EXPECT_GT(checked, 20);
    }
}

TEST(zvpMeshWeldingUtility, WordsOfALargeFoldedGridHoldWithAndWithoutScratchMemory)
{
    // More triangles than the walk keeps neighbours for, so that keys share slots; ridges and seeded
    // noise give every sector some edges.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    const int n = 60;
    std::vector<zvVector4f> v;
    std::vector<Tri> t;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            v.push_back({zvReal(x), (x % 7 == 3 ? 1.5f : 0.0f) + noise(rng), zvReal(z)});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            t.push_back({a, c, b});
            t.push_back({b, c, d});
        }
    Mesh m(v, t);
    zvTest::MessageCapture capture;
    m.weld();
    std::vector<zvUint16> words;
    std::map<int, int> codes;
    for (int i = 0; i < int(t.size()); ++i)
    {
        words.push_back(m.word(i));
        for (int e = 0; e < 3; ++e)
            codes[code(m.word(i), e)]++;
    }
    EXPECT_GT(codes.size(), 8u);

    zvTest::FailingAllocator heap;
    zvTest::RefuseOneAllocator refusing(heap);
    refusing.m_refuse = 0; // the walk's first request is its neighbour cache
    {
        zvTest::ScopedHeap scope(refusing);
        m.weld();
    }
    EXPECT_GT(refusing.m_count, 0);
    EXPECT_EQ(heap.getNumBlocksInUse(), 0);
    for (int i = 0; i < int(t.size()); ++i)
        ASSERT_EQ(words[i], m.word(i)) << "triangle " << i;
}

TEST(zvpMeshWeldingUtility, NeighbourListWord)
{
    const zvVector4f tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(0, W::calcWeldingInfoFromNeighbours(tri, tri, 0, 0, 0.05f)) << "no neighbours";
    const zvVector4f coplanar[3] = {{1, 0, 0}, {0, 0, 0}, {0.5f, -1, 0}};
    const zvUint16 w = W::calcWeldingInfoFromNeighbours(tri, coplanar, 1, 0, 0.05f);
    EXPECT_EQ(15, code(w, 0));
    EXPECT_EQ(15, code(w, 1)) << "the corner touch covers a little of the edge: no run reaches 0.6";
    const zvVector4f far[3] = {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
    EXPECT_EQ(ISOLATED_OPEN_OFF, W::calcWeldingInfoFromNeighbours(tri, far, 1, 0, 0.05f));
    EXPECT_EQ(ISOLATED_OPEN_ON, W::calcWeldingInfoFromNeighbours(tri, far, 1, 1, 0.05f));
    const zvVector4f sliver[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(0, W::calcWeldingInfoFromNeighbours(sliver, coplanar, 1, 0, 0.05f));
}

// Each block a weld asks for is refused in turn: the weld either gives every word of the unrefused weld
// (a refused neighbour cache only costs time) or fails and leaves the collection unwelded, never words worked
// out from part of the neighbours. A long triangle over the grid finds more neighbours than a query keeps
// inline, so the query's own list must grow too.
TEST(zvpMeshWeldingUtility, ARefusedBlockGivesEveryWordOrAnUnweldedFailure)
{
    const int n = 12;
    std::vector<zvVector4f> v;
    std::vector<Tri> t;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            v.push_back({zvReal(x), x % 5 == 2 ? 0.7f : 0.0f, zvReal(z)});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            t.push_back({a, c, b});
            t.push_back({b, c, d});
        }
    // A long triangle whose edge's box holds the whole grid, folded against a strip of small triangles along
    // that edge: each covers a twelfth of it, so losing some of them changes the edge's angle.
    const int first = int(v.size());
    const zvVector4f a(0.0f, -0.5f, 0.0f), b(zvReal(n), 1.0f, zvReal(n));
    v.push_back(a);
    v.push_back(b);
    v.push_back({zvReal(n), 2.0f, 0.0f});
    t.push_back({first, first + 1, first + 2});
    for (int k = 0; k <= 12; ++k)
    {
        zvVector4f p;
        p.setInterpolate(a, b, zvSimdReal(zvReal(k) / 12.0f));
        v.push_back(p);
        p.add(zvVector4f(0.0f, -1.0f, 0.5f));
        v.push_back(p);
    }
    for (int k = 0; k < 12; ++k)
        t.push_back({first + 3 + 2 * (k + 1), first + 3 + 2 * k, first + 4 + 2 * k});
    Mesh m(v, t);
    const int numTriangles = int(t.size());
    std::vector<zvUint16> reference;
    {
        zvTest::MessageCapture quiet;
        ASSERT_TRUE(W::computeWeldingInfo(m.m_mesh, m.m_tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false)
                        .isSuccess());
        for (int i = 0; i < numTriangles; ++i)
            reference.push_back(m.word(i));
    }
    int failures = 0;
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd; ++refuse)
    {
        zvTest::MessageCapture capture;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvResult result;
        {
            zvTest::ScopedHeap scope(refusing);
            result = W::computeWeldingInfo(m.m_mesh, m.m_tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false);
        }
        refusedPastTheEnd = refusing.m_count <= refuse;
        // Only the walk's first block, its neighbour cache, has a fallback: every other refusal loses a key or
        // an interval.
        EXPECT_EQ(refusedPastTheEnd || refuse == 0, result.isSuccess()) << refuse;
        if (result.isSuccess())
        {
            EXPECT_EQ(zvUint8(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED), m.m_mesh->m_weldingType) << refuse;
            for (int i = 0; i < numTriangles; ++i)
                ASSERT_EQ(reference[i], m.word(i)) << "triangle " << i << ", refusing request " << refuse;
            continue;
        }
        ++failures;
        EXPECT_TRUE(capture.contains("left without welding")) << refuse;
        EXPECT_EQ(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE), m.m_mesh->m_weldingType) << refuse;
        for (int i = 0; i < numTriangles; ++i)
            ASSERT_EQ(0, m.word(i)) << "triangle " << i << ", refusing request " << refuse;
    }
    EXPECT_GT(failures, 2);

    // The neighbour-list word: a refused interval list fails with the word 0.
    const zvVector4f tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const zvVector4f neighbours[6] = {{1, 0, 0}, {0, 0, 0}, {0.5f, -1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0.5f}};
    zvUint16 word = 0xFFFF;
    ASSERT_TRUE(W::calcWeldingInfoFromNeighbours(tri, neighbours, 2, 0, 0.05f, word).isSuccess());
    EXPECT_EQ(W::calcWeldingInfoFromNeighbours(tri, neighbours, 2, 0, 0.05f), word);
    {
        zvTest::MessageCapture capture;
        zvTest::FailingAllocator none(0);
        zvTest::ScopedHeap scope(none);
        EXPECT_TRUE(W::calcWeldingInfoFromNeighbours(tri, neighbours, 2, 0, 0.05f, word).isFailure());
        EXPECT_EQ(0, word);
    }

}

TEST(zvpMeshWeldingUtility, NonFiniteCornersGiveAWordWithoutHanging)
{
    // An infinite corner passes the degeneracy test and gives a normal that is not a number, and
    // so an angle that is not one for the edge the neighbour covers: the neighbour tells nothing,
    // and the word is the one a triangle with no neighbour on that edge gets.
    const zvReal inf = std::numeric_limits<zvReal>::infinity();
    const zvVector4f tri[3] = {{0, 0, 0}, {1, 0.5f, 0.25f}, {0.3f, inf, 0.7f}};
    const zvVector4f neighbour[3] = {{1, 0.5f, 0.25f}, {0, 0, 0}, {0.5f, -1, 0.2f}};
    const zvVector4f far[3] = {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
    EXPECT_EQ(W::calcWeldingInfoFromNeighbours(tri, far, 1, 0, 0.05f),
              W::calcWeldingInfoFromNeighbours(tri, neighbour, 1, 0, 0.05f));
}

TEST(zvpMeshWeldingUtility, ARefusedWordStorageIsNoSuccess)
{
    // A mesh keeping its words in an array of its own: when the heap refuses that array, the weld has no
    // words to give and must not answer that it welded.
    const int n = 6;
    std::vector<float> v;
    std::vector<int> idx;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
        {
            v.push_back(float(x));
            v.push_back(x % 3 == 1 ? 0.6f : 0.0f);
            v.push_back(float(z));
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    const int numTriangles = int(idx.size() / 3);
    auto* extended = new zvpExtendedMeshShape(0.0f);
    addIndexedTriangles(extended, v.data(), int(v.size() / 3), idx.data(), numTriangles);
    TazuTree<zvpExtendedMeshShape> built(extended);
    zvpExtendedMeshShape* mesh = built.m_mesh;
    zvpTazuBvTreeShape* tree = built.m_tree;
    {
        zvTest::MessageCapture quiet;
        ASSERT_TRUE(W::computeWeldingInfo(mesh, tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false)
                        .isSuccess());
    }
    ASSERT_EQ(numTriangles, mesh->m_weldingInfo.getSize());
    const std::vector<zvUint16> reference(mesh->m_weldingInfo.begin(), mesh->m_weldingInfo.end());
    mesh->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
    zvResult result;
    {
        zvTest::MessageCapture quiet;
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(),
                                                numTriangles * int(sizeof(zvUint16)));
        zvTest::ScopedHeap scope(refusing);
        result = W::computeWeldingInfo(mesh, tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false);
        ASSERT_GT(refusing.m_refused, 0);
    }
    if (result.isSuccess())
    {
        ASSERT_EQ(numTriangles, mesh->m_weldingInfo.getSize());
        EXPECT_TRUE(std::equal(reference.begin(), reference.end(), mesh->m_weldingInfo.begin()));
    }
    else
    {
        EXPECT_EQ(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE), mesh->m_weldingType);
    }
}

TEST(zvpMeshWeldingUtility, TrianglesOfAShapesSubpartAreNoRefusal)
{
    // An extended mesh whose only welded triangles are shapes of a shapes subpart (its triangles subpart
    // holds one collapsed triangle, which the mesh skips): their words have nowhere to go, as always, and
    // nothing is refused.
    const float v[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    const int idx[3] = {0, 1, 2};
    auto* mesh = new zvpExtendedMeshShape(0.0f);
    addIndexedTriangles(mesh, v, 3, idx, 1);
    auto* t0 = new zvpTriangleShape(0.0f);
    t0->setVertex(0, zvVector4f(0, 0, 0));
    t0->setVertex(1, zvVector4f(1, 0, 0));
    t0->setVertex(2, zvVector4f(0, 0, 1));
    auto* t1 = new zvpTriangleShape(0.0f);
    t1->setVertex(0, zvVector4f(1, 0, 0));
    t1->setVertex(1, zvVector4f(0, 0, 0));
    t1->setVertex(2, zvVector4f(0.5f, 0.5f, -1));
    const zvpConvexShape* children[2] = {t0, t1};
    ASSERT_GE(mesh->addShapesSubpart(zvpExtendedMeshShape::ShapesSubpart(children, 2, zvVector4f(0, 0, 0, 0))), 0);
    TazuTree<zvpExtendedMeshShape> built(mesh);
    zvTest::MessageCapture capture;
    EXPECT_TRUE(W::computeWeldingInfo(mesh, built.m_tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false)
                    .isSuccess())
        << capture.text();
    EXPECT_EQ(zvUint8(zvpWeldingUtility::WELDING_TYPE_TWO_SIDED), mesh->m_weldingType);
    t0->removeReference();
    t1->removeReference();
}

namespace
{
    /// The word of every triangle of a collection, in its keys' order.
    std::vector<zvUint16> wordsOf(const zvpShapeCollection* collection)
    {
        std::vector<zvUint16> words;
        const zvpShapeContainer* container = collection->getContainer();
        zvpShapeBufferStorage buffer;
        for (zvpShapeKey key = container->getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = container->getNextKey(key))
        {
            const zvpShape* child = container->getChildShape(key, buffer);
            if (child != ZV_NULL && child->getType() == zvcdShapeType::TRIANGLE)
                words.push_back(static_cast<const zvpTriangleShape*>(child)->getWeldingInfo());
        }
        return words;
    }
} // namespace

TEST(zvpMeshWeldingUtility, ARefusedChunkWordArrayOfACompressedMeshIsNoSuccess)
{
    // A folded grid of more vertices than one chunk holds: each chunk keeps its words in an array of
    // its own, and a refusal of any one of them loses words.
    const int n = 20;
    zvGeometry g;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            g.m_vertices.pushBack(zvVector4f(zvReal(x), x % 3 == 1 ? 0.6f : 0.0f, zvReal(z)));
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            g.m_triangles.expandBy(1)->set(a, c, b, 0);
            g.m_triangles.expandBy(1)->set(b, c, d, 0);
        }
    zvpCompressedMeshShape* compressed;
    {
        zvTest::MessageCapture quiet;
        compressed =
            zvpCompressedMeshShapeBuilder::createMeshFromGeometry(g, 0.01f, zvpCompressedMeshShape::MATERIAL_NONE);
    }
    TazuTree<zvpCompressedMeshShape> built(compressed);
    zvpCompressedMeshShape* mesh = built.m_mesh;
    zvpTazuBvTreeShape* tree = built.m_tree;
    ASSERT_GE(mesh->m_chunks.getSize(), 2);
    auto unweld = [&]()
    {
        mesh->initWeldingInfo(zvpWeldingUtility::WELDING_TYPE_NONE);
        for (zvpCompressedMeshShape::Chunk& chunk : mesh->m_chunks)
            chunk.m_weldingInfo.clearAndDeallocate();
    };
    std::vector<zvUint16> reference;
    {
        zvTest::MessageCapture quiet;
        ASSERT_TRUE(W::computeWeldingInfo(mesh, tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false)
                        .isSuccess());
        reference = wordsOf(mesh);
    }
    bool refusedPastTheEnd = false;
    for (int refuse = 0; !refusedPastTheEnd && refuse < 64; ++refuse)
    {
        unweld();
        zvTest::MessageCapture quiet;
        zvTest::RefuseOneAllocator refusing(zvMemoryRouter::getInstance().heap());
        refusing.m_refuse = refuse;
        zvResult result;
        {
            zvTest::ScopedHeap scope(refusing);
            result = W::computeWeldingInfo(mesh, tree, zvpWeldingUtility::WELDING_TYPE_TWO_SIDED, false, false);
        }
        refusedPastTheEnd = refusing.m_count <= refuse;
        if (result.isSuccess())
        {
            const std::vector<zvUint16> words = wordsOf(mesh);
            ASSERT_EQ(reference.size(), words.size());
            int lost = 0;
            for (size_t i = 0; i < words.size(); ++i)
                lost += words[i] != reference[i] ? 1 : 0;
            EXPECT_EQ(0, lost) << "words of " << words.size() << " lost by a success refusing request " << refuse;
        }
        else
            EXPECT_EQ(zvUint8(zvpWeldingUtility::WELDING_TYPE_NONE), mesh->m_weldingType) << refuse;
    }
}
