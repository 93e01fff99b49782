#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        const int n = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        zvGeometry::Triangle t;
        t.set(n, n + 1, n + 2, 0);
        g.m_triangles.pushBack(t);
    }

    /// A square of two triangles at height z.
    void addSquare(zvGeometry& g, float x0, float y0, float size, float z)
    {
        addTriangle(g, v(x0, y0, z), v(x0 + size, y0, z), v(x0 + size, y0 + size, z));
        addTriangle(g, v(x0, y0, z), v(x0 + size, y0 + size, z), v(x0, y0 + size, z));
    }

    /// Two floors of area 100 at x 0..10 and 30..40, an island of area 0.5 at (ix, iy, iz) (triangles 4).
    zvGeometry* makeScene(float ix, float iy, float iz)
    {
        zvGeometry* g = new zvGeometry;
        addSquare(*g, 0, 0, 10, 0);
        addSquare(*g, 30, 30, 10, 0);
        addTriangle(*g, v(ix, iy, iz), v(ix + 1, iy, iz), v(ix, iy + 1, iz));
        return g;
    }

    std::vector<int> walkableBits(const zvBitField& bits)
    {
        std::vector<int> out;
        for (int i = 0; i < bits.getSize(); ++i)
            out.push_back(bits.get(i));
        return out;
    }
} // namespace

TEST(zvaiNavMeshGenerationEarlyPruningTest, SmallOrUnseededIslandsAwayFromTheBorderLoseTheirWalkableBits)
{
    const std::vector<int> all{1, 1, 1, 1, 1};
    const std::vector<int> noIsland{1, 1, 1, 1, 0};
    struct Case
    {
        const char* what;
        float ix, iy, iz;
        bool seeded;
        float minArea, tolerance;
        bool preserveVertical;
        bool onlyIsland;
        std::vector<int> expected;
    } cases[] = {
        {"no seed, large enough groups", 20, 20, 0, false, 0.1f, 0.1f, false, false, all},
        {"a far small island", 20, 20, 0, true, 5, 0.1f, false, false, noIsland},
        {"an island of exactly the minimum area", 20, 20, 0, false, 0.5f, 0.1f, false, false, all},
        {"an island just below the minimum area", 20, 20, 0, false, 0.50001f, 0.1f, false, false, noIsland},
        {"an island reaching out of the domain", 40, 20, 0, true, 5, 0.1f, false, false, all},
        {"only the island is walkable", 20, 20, 0, true, 5, 0.0f, false, true, {0, 0, 0, 0, 1}},
        {"an island at the top, vertical borders not kept", 20, 20, 5, true, 5, 1.0f, false, false, noIsland},
        {"an island at the top, vertical borders kept", 20, 20, 5, true, 5, 1.0f, true, false, all},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zvGeometry* g = makeScene(c.ix, c.iy, c.iz);
        Settings* s = new Settings;
        Settings::RegionPruningSettings& rp = s->m_regionPruningSettings;
        rp.m_minRegionArea = c.minArea;
        rp.m_borderPreservationTolerance = c.tolerance;
        rp.m_preserveVerticalBorderRegions = c.preserveVertical;
        if (c.seeded)
        {
            rp.m_regionSeedPoints.pushBack(v(5, 5, 0));
        }
        zvBitField walkable(5, 1);
        if (c.onlyIsland)
        {
            for (int t = 0; t < 4; ++t)
                walkable.clear(t);
        }
        ASSERT_TRUE(Utils::pruneTriangleRegions(*g, *s, walkable).isSuccess());
        EXPECT_EQ(c.expected, walkableBits(walkable));
        s->removeReference();
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationEarlyPruningTest, GroupsAreTheUnionOfBoxesGrownByHalfTheStepAndHalfTheSeparation)
{
    std::mt19937 rng(36115);
    std::uniform_real_distribution<float> pos(0.0f, 20.0f);
    std::uniform_real_distribution<float> height(0.0f, 3.0f);
    std::uniform_real_distribution<float> size(0.05f, 0.6f);
    for (int soup = 0; soup < 4; ++soup)
    {
        SCOPED_TRACE(soup);
        zvGeometry* g = new zvGeometry;
        const int n = 300;
        for (int i = 0; i < n; ++i)
        {
            const zvVector4f a = v(pos(rng), pos(rng), height(rng));
            addTriangle(*g, a, v(a.getComponent<0>() + size(rng), a.getComponent<1>(), a.getComponent<2>()),
                        v(a.getComponent<0>(), a.getComponent<1>() + size(rng), a.getComponent<2>() + size(rng)));
        }
        Settings* s = new Settings;
        s->m_edgeMatchingParams.m_maxStepHeight = 0.3f + 0.1f * float(soup);
        s->m_edgeMatchingParams.m_maxSeparation = 0.2f;
        zvBitField walkable(n, 1);
        for (int i = 0; i < n; i += 7)
            walkable.clear(i);
        int numWalkable = 0;
        for (int i = 0; i < n; ++i)
            numWalkable += walkable.get(i);

        zvAabb domain;
        zvArray<int> perGroup, members;
        ASSERT_TRUE(
            Utils::groupWalkableTriangles(*g, *s, walkable, numWalkable, domain, perGroup, members).isSuccess());
        std::vector<int> group(n, -1);
        for (int k = 0, m = 0; k < perGroup.getSize(); ++k)
            for (int e = 0; e < perGroup[k]; ++e)
                group[members[m++]] = k;

        // Brute force: every pair of grown boxes, joined by repeated relabelling.
        const zvVector4f reach(0.5f * 0.2f, 0.5f * 0.2f, 0.5f * s->m_edgeMatchingParams.m_maxStepHeight, 0.1f);
        std::vector<zvAabb> boxes(n);
        for (int i = 0; i < n; ++i)
        {
            const zvGeometry::Triangle& t = g->m_triangles[i];
            zvAabb& b = boxes[i];
            b.setEmpty();
            b.includePoint(g->m_vertices[t.m_a]);
            b.includePoint(g->m_vertices[t.m_b]);
            b.includePoint(g->m_vertices[t.m_c]);
            b.m_min.sub(reach);
            b.m_max.add(reach);
        }
        std::vector<int> label(n);
        for (int i = 0; i < n; ++i)
            label[i] = i;
        for (bool changed = true; changed;)
        {
            changed = false;
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    if (walkable.get(i) && walkable.get(j) && label[i] != label[j] &&
                        boxes[i].m_min.lessEqual(boxes[j].m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                        boxes[j].m_min.lessEqual(boxes[i].m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>())
                    {
                        const int lo = std::min(label[i], label[j]);
                        label[i] = label[j] = lo;
                        changed = true;
                    }
        }
        int mismatches = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (walkable.get(i) && walkable.get(j))
                    mismatches += (group[i] == group[j]) != (label[i] == label[j]);
        EXPECT_EQ(0, mismatches);
        s->removeReference();
        g->removeReference();
    }
}
