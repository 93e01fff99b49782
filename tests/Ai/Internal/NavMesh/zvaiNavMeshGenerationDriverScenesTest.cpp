// Whole generations of small scenes, judged by what a character can do on the result: the path
// search between two places, and double-precision rays against the input under every face.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/Utilities/zvaiPathfindingUtil.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"
#include "zvaiNavMeshTestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    using namespace zvaiGenerationScenes;

    /// A riser facing -x at x from z0 to z1 over y in [0, w].
    void addRiser(zvGeometry& g, float x, float z0, float z1, float w)
    {
        addQuad(g, v(x, 0, z0), v(x, w, z0), v(x, w, z1), v(x, 0, z1));
    }

    /// The distance along the segment from p to q to the first input triangle it crosses, or -1.
    double castRay(const zvGeometry& g, const double p[3], const double q[3])
    {
        double best = -1;
        for (const zvGeometry::Triangle& t : g.m_triangles)
        {
            double a[3][3];
            const int idx[3] = {t.m_a, t.m_b, t.m_c};
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    a[k][c] = g.m_vertices[idx[k]].getComponent(c);
            double e1[3], e2[3], d[3], s[3];
            for (int c = 0; c < 3; ++c)
            {
                e1[c] = a[1][c] - a[0][c];
                e2[c] = a[2][c] - a[0][c];
                d[c] = q[c] - p[c];
                s[c] = p[c] - a[0][c];
            }
            const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
            const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
            if (std::fabs(det) < 1e-12)
                continue;
            const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / det;
            const double qv[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                                  s[0] * e1[1] - s[1] * e1[0]};
            const double w = (d[0] * qv[0] + d[1] * qv[1] + d[2] * qv[2]) / det;
            const double f = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) / det;
            if (u < 0 || w < 0 || u + w > 1 || f < 0 || f > 1)
                continue;
            if (best < 0 || f < best)
                best = f;
        }
        return best;
    }

    /// Every face's centre lies on the input (a ray down from just above meets it at once) and has
    /// the character's head room above it.
    void expectFacesOnWalkableInputWithHeadRoom(const zvaiNavMesh& mesh, const zvGeometry& g, double height)
    {
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f c;
            zvaiNavMeshUtils::calcFaceCentroid(mesh, f, c);
            const double x = c.getComponent<0>(), y = c.getComponent<1>(), z = c.getComponent<2>();
            const double above[3] = {x, y, z + 0.01}, below[3] = {x, y, z - 0.01};
            EXPECT_GE(castRay(g, above, below), 0.0)
                << "face " << f << " off the input at " << x << " " << y << " " << z;
            const double start[3] = {x, y, z + 0.02}, top[3] = {x, y, z + height};
            EXPECT_LT(castRay(g, start, top), 0.0)
                << "face " << f << " without head room at " << x << " " << y << " " << z;
        }
    }

    bool pathFound(zvaiNavMesh& mesh, const zvVector4f& from, const zvVector4f& to)
    {
        const int a = nearestFace(mesh, from), b = nearestFace(mesh, to);
        if (a < 0 || b < 0)
            return false;
        return zvaiTest::pathBetweenFaces(mesh, a, b);
    }

    /// Generates g with s; the mesh, or null when generation did not succeed.
    zvaiNavMesh* generate(const Settings& s, const zvGeometry& g)
    {
        zvaiNavMesh* mesh = new zvaiNavMesh;
        if (Utils::generateNavMeshOnly(s, g, *mesh, ZV_NULL) != GENERATION_SUCCESS)
        {
            mesh->removeReference();
            return ZV_NULL;
        }
        expectFacesOnWalkableInputWithHeadRoom(*mesh, g, s.m_characterHeight);
        return mesh;
    }

    void sceneSettings(Settings& s)
    {
        s.m_enableSimplification = false;
        s.m_characterWidthUsage = Settings::NONE;
        s.m_regionPruningSettings.m_minRegionArea = 0.5f;
        s.m_edgeMatchingParams.m_maxStepHeight = 0.5f;
    }
} // namespace

TEST(zvaiNavMeshGenerationDriverScenesTest, StepsAndStairsConnectUpToTheStepHeight)
{
    struct Case
    {
        const char* name;
        float rise;
        int numSteps;
        bool connected;
    };
    const Case cases[] = {{"step 0.45", 0.45f, 1, true},
                          {"step 0.55", 0.55f, 1, false},
                          {"stairs 0.3", 0.3f, 5, true},
                          {"stairs 0.6", 0.6f, 5, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings s;
        sceneSettings(s);
        zvGeometry* g = new zvGeometry;
        const float tread = c.numSteps == 1 ? 5.0f : 1.0f;
        addFloor(*g, -5, 0, 0, 5, 0);
        for (int i = 0; i < c.numSteps; ++i)
        {
            const float x0 = i * tread, z = (i + 1) * c.rise;
            addRiser(*g, x0, i * c.rise, z, 5);
            addFloor(*g, x0, 0, x0 + (i + 1 == c.numSteps ? 5.0f : tread), 5, z);
        }
        zvaiNavMesh* mesh = generate(s, *g);
        ASSERT_TRUE(mesh != ZV_NULL);
        const float topX = (c.numSteps - 1) * tread + 2.5f;
        EXPECT_EQ(c.connected, pathFound(*mesh, v(-2.5f, 2.5f, 0), v(topX, 2.5f, c.numSteps * c.rise)));
        mesh->removeReference();
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationDriverScenesTest, RampsAreWalkableUpToTheSlopeLimit)
{
    for (float degrees : {30.0f, 70.0f})
    {
        SCOPED_TRACE(degrees);
        Settings s;
        sceneSettings(s);
        const float run = 3.0f, rise = run * std::tan(degrees * 3.14159265f / 180.0f);
        zvGeometry* g = new zvGeometry;
        addFloor(*g, -5, 0, 0, 5, 0);
        addQuad(*g, v(0, 0, 0), v(run, 0, rise), v(run, 5, rise), v(0, 5, 0));
        zvaiNavMesh* mesh = generate(s, *g);
        ASSERT_TRUE(mesh != ZV_NULL);
        bool onRamp = false;
        for (int f = 0; f < mesh->getNumFaces(); ++f)
        {
            zvVector4f c;
            zvaiNavMeshUtils::calcFaceCentroid(*mesh, f, c);
            onRamp = onRamp || c.getComponent<2>() > 0.1f;
        }
        EXPECT_EQ(degrees < 60.0f, onRamp);
        mesh->removeReference();
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationDriverScenesTest, ASlabKeepsTheFloorUnderItOnlyWithHeadRoom)
{
    for (float height : {3.0f, 1.0f})
    {
        SCOPED_TRACE(height);
        Settings s;
        sceneSettings(s);
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 10, 10, 0);
        addBox(*g, 0, 0, height, 6, 10, height + 0.2f);
        zvaiNavMesh* mesh = generate(s, *g);
        ASSERT_TRUE(mesh != ZV_NULL);
        double under = 0, upstairs = 0;
        for (int f = 0; f < mesh->getNumFaces(); ++f)
        {
            zvVector4f c;
            zvaiNavMeshUtils::calcFaceCentroid(*mesh, f, c);
            if (c.getComponent<2>() > height)
                upstairs += 1;
            else if (c.getComponent<2>() < 0.1f && c.getComponent<0>() < 6.0f)
                under += 1;
        }
        EXPECT_GT(upstairs, 0);
        EXPECT_EQ(height > s.m_characterHeight, under > 0);
        mesh->removeReference();
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationDriverScenesTest, ANarrowCorridorIsBlockedForAWideCharacter)
{
    for (float width : {0.4f, 1.0f})
    {
        SCOPED_TRACE(width);
        Settings s;
        sceneSettings(s);
        s.m_characterWidthUsage = Settings::BLOCK_EDGES;
        s.m_minCharacterWidth = 0.5f;
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 10, 4, 0);
        addBox(*g, 4, -1, 0, 6, 2 - width / 2, 2.5f);
        addBox(*g, 4, 2 + width / 2, 0, 6, 5, 2.5f);
        zvaiNavMesh* mesh = generate(s, *g);
        ASSERT_TRUE(mesh != ZV_NULL);
        EXPECT_EQ(width > s.m_minCharacterWidth, pathFound(*mesh, v(1, 2, 0), v(9, 2, 0)));
        mesh->removeReference();
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationDriverScenesTest, ConnectionPassesFollowTheIterationCount)
{
    // Floor B meets floor A in a T-junction: only a pass after the exact one joins them.
    struct Case
    {
        int iterations;
        bool withinA;
        bool acrossSeam;
    };
    const Case cases[] = {{-1, false, false}, {0, true, false}, {1, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.iterations);
        Settings s;
        sceneSettings(s);
        s.m_edgeConnectionIterations = c.iterations;
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 5, 5, 0);
        addFloor(*g, 5, 0, 10, 2.5f, 0);
        addFloor(*g, 5, 2.5f, 10, 5, 0);
        zvaiNavMesh* mesh = generate(s, *g);
        ASSERT_TRUE(mesh != ZV_NULL);
        EXPECT_EQ(c.withinA, pathFound(*mesh, v(4, 1, 0), v(1, 4, 0)));
        EXPECT_EQ(c.acrossSeam, pathFound(*mesh, v(4, 1, 0), v(6, 1, 0)));
        mesh->removeReference();
        g->removeReference();
    }
}
