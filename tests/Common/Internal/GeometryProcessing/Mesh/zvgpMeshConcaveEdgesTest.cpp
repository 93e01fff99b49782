/*
 * Checks how sampleConcaveEdges finds the concave edges of a mesh and puts out segments lifted off
 * the surface. A soup of vertices and triangles, either a box or an L-shaped prism, goes through
 * preparedMesh and then into the sampler, whose output is held against geometric bounds or against
 * another run. Comparisons between runs are bitwise, so they cover the order of the points as well
 * as their values.
 */
#include "zvgpMeshTestUtil.h"

#include <Common/Internal/GeometryProcessing/JobQueue/zvgpJobQueue.h>
#include <Common/Internal/GeometryProcessing/Mesh/zvgpMeshInternals.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <tuple>

namespace
{
    using namespace zvgpMeshTest;

    /// The L-shaped prism over (0,0) (2,0) (2,1) (1,1) (1,2) (0,2), its sides cut into levels
    /// bands from z = 0 to 1; one concave edge chain runs up through (1, 1). Every vertex
    /// carries weight w.
    void lPrism(Soup& soup, int levels, float w)
    {
        // Corners run counterclockwise seen from above; the only right turn is at index 3, (1, 1),
        // which makes the vertical edge there the concave one.
        const float xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
        const int base = soup.m_geometry->m_vertices.getSize();
        for (int k = 0; k <= levels; k++)
        {
            for (int i = 0; i < 6; i++)
            {
                soup.vertex(xy[i][0], xy[i][1], float(k) / float(levels), w);
            }
        }
        // The modulo closes the outline: for side 5, at(k, 6) is corner 0 of the same level, not
        // of the next one.
        const auto at = [&](int k, int i) { return base + 6 * k + (i % 6); };
        // Each cap is a fan of four triangles from corner 0, which works on this L because (0, 0)
        // sees every other corner. The bottom fan swaps its last two corners so that it faces
        // down.
        for (int i = 1; i < 5; i++)
        {
            soup.triangle(at(levels, 0), at(levels, i), at(levels, i + 1));
            soup.triangle(at(0, 0), at(0, i + 1), at(0, i));
        }
        for (int k = 0; k < levels; k++)
        {
            for (int i = 0; i < 6; i++)
            {
                soup.triangle(at(k, i), at(k, i + 1), at(k + 1, i + 1));
                soup.triangle(at(k, i), at(k + 1, i + 1), at(k + 1, i));
            }
        }
    }

    MeshRef preparedMesh(const Soup& soup)
    {
        MeshRef mesh;
        append(*mesh, soup);
        mesh->assignVertexNormals();
        mesh->rebuildTrianglesTree(0.0f);
        return mesh;
    }

    bool sameArrays(const zvArray<zvVector4f>& a, const zvArray<zvVector4f>& b)
    {
        // The size test comes first so that memcmp never reads past the shorter array.
        return a.getSize() == b.getSize() &&
               std::memcmp(a.begin(), b.begin(), sizeof(zvVector4f) * size_t(a.getSize())) == 0;
    }
} // namespace

TEST(zvgpMeshConcaveEdges, ConvexBoxGivesNothing)
{
    Soup soup;
    subdividedBox(soup, 3, 1.0f);
    MeshRef mesh = preparedMesh(soup);
    zvArray<zvVector4f> out;
    // The marker entry shows that the sampler keeps what the array already holds and adds nothing
    // after it.
    out.pushBack(zvVector4f(7, 7, 7, 7));
    mesh->sampleConcaveEdges(0.1f, out, false, ZV_NULL);
    ASSERT_EQ(out.getSize(), 1);
    EXPECT_EQ(out[0].getComponent<0>(), 7.0f);
}

TEST(zvgpMeshConcaveEdges, InnerEdgeOfAnLGivesEachSegmentOnce)
{
    Soup soup;
    lPrism(soup, 4, 1.0f);
    MeshRef mesh = preparedMesh(soup);
    const float distance = 0.1f;
    zvArray<zvVector4f> out;
    mesh->sampleConcaveEdges(distance, out, false, ZV_NULL);
    ASSERT_GT(out.getSize(), 0);
    ASSERT_EQ(out.getSize() % 2, 0);
    std::set<std::tuple<float, float, float, float, float, float>> segments;
    for (int i = 0; i < out.getSize(); i += 2)
    {
        const zvVector4f& a = out[i];
        const zvVector4f& b = out[i + 1];
        // Moved out into the notch, about the distance from both walls.
        for (const zvVector4f* p : {&a, &b})
        {
            EXPECT_GT(p->getComponent<0>(), 1.0f);
            EXPECT_GT(p->getComponent<1>(), 1.0f);
            EXPECT_LT(p->getComponent<0>(), 1.0f + 2.0f * distance);
            EXPECT_NEAR(p->getComponent<3>(), distance, 0.02f * distance);
        }
        // insert reports false for a repeat of the same six coordinates. A segment with its ends
        // swapped would still count as new.
        EXPECT_TRUE(segments
                        .insert({a.getComponent<0>(), a.getComponent<1>(), a.getComponent<2>(), b.getComponent<0>(),
                                 b.getComponent<1>(), b.getComponent<2>()})
                        .second);
    }
}

TEST(zvgpMeshConcaveEdges, WeightsScaleTheRadiusAndClampAtZero)
{
    struct Case
    {
        float w;
        float expectedDistance;
    };
    const float distance = 0.05f;
    zvArray<zvVector4f> unweighted;
    {
        Soup soup;
        // The weight of -4 must have no effect here, as weights are switched off; the result has
        // to match the weighted run with w = 1 below.
        lPrism(soup, 3, -4.0f);
        preparedMesh(soup)->sampleConcaveEdges(distance, unweighted, false, ZV_NULL);
    }
    ASSERT_GT(unweighted.getSize(), 0);
    // The expected radius is distance times w, but not below 0: w = 2 gives 0.1, while w = -1
    // would give -0.05 and becomes 0.
    const Case cases[] = {{1.0f, distance}, {2.0f, 2.0f * distance}, {-1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        Soup soup;
        lPrism(soup, 3, c.w);
        MeshRef mesh = preparedMesh(soup);
        zvArray<zvVector4f> out;
        zvTest::MessageCapture capture;
        mesh->sampleConcaveEdges(distance, out, true, ZV_NULL);
        EXPECT_EQ(capture.count("Use weights."), 1);
        if (c.expectedDistance == 0.0f)
        {
            // A radius of 0 cannot be reached off the surface: every end fails to move.
            EXPECT_EQ(out.getSize(), 0);
            continue;
        }
        if (c.w == 1.0f)
        {
            EXPECT_TRUE(sameArrays(out, unweighted));
        }
        ASSERT_GT(out.getSize(), 0);
        for (const zvVector4f& p : out)
        {
            EXPECT_NEAR(p.getComponent<3>(), c.expectedDistance, 0.02f * c.expectedDistance);
        }
    }
}

TEST(zvgpMeshConcaveEdges, SameOutputWithoutAQueueAndOnAnyThreadCount)
{
    // 150 concave edges: several jobs of 64 samples or more.
    Soup soup;
    lPrism(soup, 150, 1.0f);
    MeshRef mesh = preparedMesh(soup);
    ASSERT_TRUE(mesh->buildConvexHull());
    zvArray<zvVector4f> reference;
    mesh->sampleConcaveEdges(0.05f, reference, false, ZV_NULL);
    // At least two points for each of the 150 edges, so an empty reference cannot make the
    // comparisons below pass.
    ASSERT_GE(reference.getSize(), 2 * 150);
    for (int threads : {1, 2, 8})
    {
        zvgpJobQueue queue(threads);
        zvArray<zvVector4f> out;
        mesh->sampleConcaveEdges(0.05f, out, false, &queue);
        EXPECT_TRUE(sameArrays(out, reference)) << threads << " threads";
    }
}
