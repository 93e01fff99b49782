/*
 * Builds small groups by hand, retriangulates them and checks the resulting geometry: which input
 * indices are reused, where new vertices go, how the triangles face and what is left behind on
 * failure. A Group holds the input geometry and the list of its triangles that take part. The
 * output must already hold the input's vertices when run() is called, so runFresh() calls
 * startOutput() first. The failure tests prepare the output themselves and then call run(), which
 * lets them compare its state before and after.
 */
#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
    typedef zvaiOverlappingTriangles OT;

    // Normal in x, y, z and offset in w: a point p is on the plane when dot(normal, p) + w = 0,
    // here z = 0.
    const zvVector4f kUpPlane(0.0f, 0.0f, 1.0f, 0.0f);

    struct Group
    {
        zvGeometry m_input;
        zvArray<int> m_group;

        int addVertex(float x, float y, float z = 0.0f)
        {
            m_input.m_vertices.pushBack(zvVector4f(x, y, z, 0.0f));
            return m_input.m_vertices.getSize() - 1;
        }
        /// A triangle on new vertices, in the group.
        int addTriangle(zvVector4f a, zvVector4f b, zvVector4f c)
        {
            zvGeometry::Triangle t;
            // Corners are not shared between triangles: triangle n, counted from 0, gets vertices
            // 3n to 3n + 2, and the indices expected in the tests count on that.
            const int ia = addVertex(a.getComponent<0>(), a.getComponent<1>(), a.getComponent<2>());
            const int ib = addVertex(b.getComponent<0>(), b.getComponent<1>(), b.getComponent<2>());
            const int ic = addVertex(c.getComponent<0>(), c.getComponent<1>(), c.getComponent<2>());
            // The output is expected to carry material 0, so a 7 there would show that the input's
            // material had been copied.
            t.set(ia, ib, ic, 7);
            m_input.m_triangles.pushBack(t);
            m_group.pushBack(m_input.m_triangles.getSize() - 1);
            return m_input.m_triangles.getSize() - 1;
        }
        /// The output begins with the input's vertices, as the fixer hands it over.
        void startOutput(zvGeometry& output) const
        {
            output.m_vertices.clear();
            output.m_triangles.clear();
            for (int v = 0; v < m_input.m_vertices.getSize(); v++)
            {
                output.m_vertices.pushBack(m_input.m_vertices[v]);
            }
        }
        /// A fresh output, retriangulated; false on failure.
        bool runFresh(zvGeometry& output, const zvVector4f& plane = kUpPlane) const
        {
            startOutput(output);
            return run(output, plane).isSuccess();
        }
        zvResult run(zvGeometry& output, const zvVector4f& plane = kUpPlane) const
        {
            return OT::retriangulateGroup(m_input, m_group, plane, output);
        }
    };

    // Half the cross product along the normal, positive when t runs counter-clockwise seen from
    // the side the normal points to. dot<3> leaves out w, so a whole plane can be passed as the
    // normal; the result is a true area for a unit normal.
    double signedArea(const zvGeometry& g, const zvGeometry::Triangle& t, const zvVector4f& normal)
    {
        zvVector4f ab, ac, n;
        ab.setSub(g.m_vertices[t.m_b], g.m_vertices[t.m_a]);
        ac.setSub(g.m_vertices[t.m_c], g.m_vertices[t.m_a]);
        n.setCross(ab, ac);
        return 0.5 * double(n.dot<3>(normal).getReal());
    }

    // Merged or flat input vertices stay in the output array with no triangle on them, so counts
    // must go by the indices in use and not by the array size.
    std::set<int> usedVertices(const zvGeometry& g)
    {
        std::set<int> used;
        for (int t = 0; t < g.m_triangles.getSize(); t++)
        {
            used.insert({g.m_triangles[t].m_a, g.m_triangles[t].m_b, g.m_triangles[t].m_c});
        }
        return used;
    }

    /// Every output triangle faces the normal, and together they cover the domain square once.
    void expectFacingCover(const zvGeometry& out, const zvVector4f& normal)
    {
        for (int t = 0; t < out.m_triangles.getSize(); t++)
        {
            EXPECT_GE(signedArea(out, out.m_triangles[t], normal), 0.0) << "triangle " << t;
            EXPECT_EQ(0, out.m_triangles[t].m_material);
        }
        // V vertices, all but the four corners inside: 2V - 2 - 4 triangles (Euler).
        EXPECT_EQ(2 * int(usedVertices(out).size()) - 6, out.m_triangles.getSize());
    }

    // Accepts the three rotations of a, b, c but not the mirrored order, so a match also fixes the
    // winding: 1, 2, 0 matches 0, 1, 2, while 0, 2, 1 does not.
    bool hasTriangle(const zvGeometry& g, int a, int b, int c)
    {
        for (int t = 0; t < g.m_triangles.getSize(); t++)
        {
            const zvGeometry::Triangle& r = g.m_triangles[t];
            for (int k = 0; k < 3; k++)
            {
                const int i[3] = {r.m_a, r.m_b, r.m_c};
                if (i[k] == a && i[(k + 1) % 3] == b && i[(k + 2) % 3] == c)
                {
                    return true;
                }
            }
        }
        return false;
    }
} // namespace

TEST(zvaiOverlappingTrianglesRetriangulation, TwoIdenticalTrianglesReuseTheFirstsIndicesAndAddTheFourCorners)
{
    Group g;
    g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), zvVector4f(0, 3, 0));
    g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), zvVector4f(0, 3, 0));
    zvGeometry out;
    ASSERT_TRUE(g.runFresh(out));
    EXPECT_EQ(6 + 4, out.m_vertices.getSize());
    const std::set<int> used = usedVertices(out);
    // The second triangle's vertices 3, 4 and 5 stay in the array unused; 6 to 9 are the appended
    // corners.
    EXPECT_EQ((std::set<int>{0, 1, 2, 6, 7, 8, 9}), used);
    EXPECT_TRUE(hasTriangle(out, 0, 1, 2));
    // Seven vertices in use call for 2 * 7 - 6 = 8 triangles.
    expectFacingCover(out, kUpPlane);
}

TEST(zvaiOverlappingTrianglesRetriangulation, AFlatTriangleAddsNothingAndAClockwiseOneGoesInSwapped)
{
    {
        Group g;
        g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), zvVector4f(0, 3, 0));
        // The three corners lie on the line y = x. Vertex 3 coincides with vertex 0, and 4 and 5
        // must not appear, which leaves 0, 1, 2 and the four domain corners: 7 vertices in use.
        g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(2, 2, 0), zvVector4f(4, 4, 0));
        zvGeometry out;
        ASSERT_TRUE(g.runFresh(out));
        const std::set<int> used = usedVertices(out);
        EXPECT_EQ(0u, used.count(4));
        EXPECT_EQ(0u, used.count(5));
        EXPECT_EQ(7u, used.size());
    }
    {
        Group g;
        // Clockwise seen from +z: inserted as b, a, c.
        g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(0, 3, 0), zvVector4f(4, 0, 0));
        zvGeometry out;
        ASSERT_TRUE(g.runFresh(out));
        // Vertices 1, 0, 2 are (0,3), (0,0), (4,0), which run counter-clockwise with area +6.
        EXPECT_TRUE(hasTriangle(out, 1, 0, 2));
        expectFacingCover(out, kUpPlane);
    }
}

TEST(zvaiOverlappingTrianglesRetriangulation, CoincidentVerticesKeepTheFirstIndexAndCrossingsShareANewVertexOnThePlane)
{
    {
        Group g;
        g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), zvVector4f(0, 3, 0));
        // Vertex 3 is 1e-7 from vertex 0, less than one step of a grid with 2^23 steps over a
        // domain at least 4 wide (about 4.8e-7), and vertex 5 repeats vertex 2. Both have to give
        // way to the earlier index.
        g.addTriangle(zvVector4f(1e-7f, 0, 0), zvVector4f(4, 3, 0), zvVector4f(0, 3, 0));
        zvGeometry out;
        ASSERT_TRUE(g.runFresh(out));
        const std::set<int> used = usedVertices(out);
        EXPECT_EQ(1u, used.count(0));
        EXPECT_EQ(0u, used.count(3));
        EXPECT_EQ(0u, used.count(5));
    }
    {
        // Two triangles crossing in a tilted plane: six crossing points, each one new vertex on the plane.
        const float c = 0.8f, s = 0.6f;
        const zvVector4f plane(0.0f, -s, c, -0.5f);
        auto onPlane = [&](float u, float v) { return zvVector4f(u, c * v, s * v + 0.5f / c, 0.0f); };
        // (u, c v, s v + 0.5/c) satisfies -s (c v) + c (s v + 0.5/c) - 0.5 = 0.
        Group g;
        // In u and v one triangle points up and the other down, forming a six-pointed star: each
        // of the 3 sides of one crosses 2 sides of the other, 3 * 2 = 6 crossings.
        g.addTriangle(onPlane(0, 0), onPlane(6, 0), onPlane(3, 5));
        g.addTriangle(onPlane(0, 3.5f), onPlane(3, -1.5f), onPlane(6, 3.5f));
        zvGeometry out;
        ASSERT_TRUE(g.runFresh(out, plane));
        EXPECT_EQ(6 + 4 + 6, out.m_vertices.getSize());
        std::map<int, int> uses;
        for (int t = 0; t < out.m_triangles.getSize(); t++)
        {
            uses[out.m_triangles[t].m_a]++;
            uses[out.m_triangles[t].m_b]++;
            uses[out.m_triangles[t].m_c]++;
        }
        int shared = 0;
        for (int v = 6; v < out.m_vertices.getSize(); v++)
        {
            const zvVector4f& p = out.m_vertices[v];
            // The plane's x component is 0, so the x term is left out. The normal has unit length
            // (0.36 + 0.64 = 1), which makes d a true distance.
            const float d = plane.getComponent<1>() * p.getComponent<1>() +
                            plane.getComponent<2>() * p.getComponent<2>() + plane.getComponent<3>();
            EXPECT_NEAR(0.0f, d, 1e-4f) << v;
            // The crossings lie strictly between x = 0 and x = 6. Two sides pass through a
            // crossing, so four constrained edges leave it and at least four triangles share it.
            const bool inside = p.getComponent<0>() > 0.0f && p.getComponent<0>() < 6.0f;
            shared += inside && uses[v] >= 4 ? 1 : 0;
        }
        // Besides the four domain corners, the six crossings, each shared by four triangles or more.
        EXPECT_EQ(6, shared);
        expectFacingCover(out, plane);
    }
}

TEST(zvaiOverlappingTrianglesRetriangulation, IndicesOutOfRangeAreReportedAndLeaveTheOutputAlone)
{
    // First a group entry naming triangle 5 of an input that has one, then a valid group whose
    // triangle names vertex 99 of three.
    for (int which = 0; which < 2; which++)
    {
        Group g;
        g.addTriangle(zvVector4f(0, 0, 0), zvVector4f(4, 0, 0), zvVector4f(0, 3, 0));
        if (which == 0)
        {
            g.m_group.pushBack(5);
        }
        else
        {
            g.m_input.m_triangles[0].m_c = 99;
        }
        zvGeometry out;
        g.startOutput(out);
        zvTest::MessageCapture capture;
        EXPECT_TRUE(g.run(out).isFailure());
        EXPECT_TRUE(capture.contains("Index out-of-range"));
        // Three vertices and no triangles is what startOutput() left, so not even the domain
        // corners were appended.
        EXPECT_EQ(3, out.m_vertices.getSize());
        EXPECT_EQ(0, out.m_triangles.getSize());
    }
}

TEST(zvaiOverlappingTrianglesRetriangulation, AnAllocationFailureAnywhereFailsAndLeavesTheOutputAsItWas)
{
    zvTest::FailingAllocator failing;
    zvTest::ScopedHeap heap(failing);
    Group g;
    std::mt19937 rng(106);
    std::uniform_real_distribution<float> d(0.0f, 10.0f);
    for (int i = 0; i < 12; i++)
    {
        g.addTriangle(zvVector4f(d(rng), d(rng), 0), zvVector4f(d(rng), d(rng), 0), zvVector4f(d(rng), d(rng), 0));
    }
    // An output with one triangle of its own already.
    auto makeOutput = [&](zvGeometry& out)
    {
        g.startOutput(out);
        // Material 3 tells this triangle from new ones, which carry 0, so the checks below can see
        // that it survived.
        out.m_triangles.pushBack(zvGeometry::Triangle{0, 1, 2, 3});
    };
    zvGeometry clean;
    makeOutput(clean);
    // Allocations made while setting up are subtracted, so that needed counts those of run()
    // alone.
    const int setUp = failing.getNumAllocations();
    ASSERT_TRUE(g.run(clean).isSuccess());
    const int needed = failing.getNumAllocations() - setUp;
    ASSERT_GT(needed, 3);
    for (int n = 0; n < needed; n++)
    {
        SCOPED_TRACE(n);
        zvGeometry out;
        makeOutput(out);
        // Set after makeOutput(), so that building the output is not hit. The first n allocations
        // succeed and the next one fails, so n = 0 to needed - 1 puts the failure at each
        // allocation of run() in turn.
        failing.setAllocationsBeforeFailure(n);
        zvTest::MessageCapture capture;
        const zvResult r = g.run(out);
        failing.setAllocationsBeforeFailure(0x7FFFFFFF);
        EXPECT_TRUE(r.isFailure());
        // The 12 triangles with 3 vertices of their own make 36, with nothing appended.
        ASSERT_EQ(36, out.m_vertices.getSize());
        ASSERT_EQ(1, out.m_triangles.getSize());
        EXPECT_EQ(3, out.m_triangles[0].m_material);
    }
    zvGeometry out;
    makeOutput(out);
    // The counted number must be just enough: success here shows that the failures above came from
    // the limit.
    failing.setAllocationsBeforeFailure(needed);
    EXPECT_TRUE(g.run(out).isSuccess());
    failing.setAllocationsBeforeFailure(0x7FFFFFFF);
    EXPECT_EQ(clean.m_triangles.getSize(), out.m_triangles.getSize());
}
