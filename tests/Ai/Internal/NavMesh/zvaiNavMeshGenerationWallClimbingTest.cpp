// The wall-climbing generation driver: every walkable triangle a floor of its own, the clearance
// and overlap rules between the pieces, and whole rooms whose walls and ceiling become mesh.

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiGenerationOutOfMemory.h>
#include <Support/Ai/zvaiNavMeshMeasures.h>
#include <Support/zvTestSupport.h>

#include "zvaiNavMeshGenerationScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    using namespace zvaiGenerationScenes;

    void climbingSettings(Settings& s)
    {
        s.m_enableSimplification = false;
        s.m_characterWidthUsage = Settings::NONE;
        s.m_wallClimbingSettings.m_enableWallClimbing = true;
        s.m_regionPruningSettings.m_minRegionArea = 0.0f;
    }

    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int material)
    {
        const int base = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        zvGeometry::Triangle t;
        t.set(base, base + 1, base + 2, material);
        g.m_triangles.pushBack(t);
    }

    /// The inside of a closed box: addBox's faces turned to look inwards.
    zvGeometry* room(float size)
    {
        zvGeometry* g = new zvGeometry;
        addBox(*g, 0, 0, 0, size, size, size);
        Utils::flipTriangleWinding(*g);
        return g;
    }

    /// Area of the faces whose unit normal is nearest to axis (x, y or z, signed by sign).
    double areaFacing(const zvaiNavMesh& mesh, int axis, float sign)
    {
        double total = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n;
            const double a = zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal();
            if (n.getComponent(axis) * sign > 0.9f)
                total += a;
        }
        return total;
    }

    /// 0..5 for -x, +x, -y, +y, -z, +z: the axis the face's normal follows.
    int wallOf(const zvaiNavMesh& mesh, int f)
    {
        zvVector4f n;
        zvaiNavMeshUtils::calcFaceNormal(mesh, f, n);
        for (int axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(n.getComponent(axis)) > 0.9f)
                return 2 * axis + (n.getComponent(axis) > 0 ? 1 : 0);
        }
        return -1;
    }
} // namespace

TEST(zvaiNavMeshGenerationWallClimbingTest, ExitsAndAssertsLeaveTheMeshAsSaid)
{
    enum Twist
    {
        NONE,
        EMPTY,
        NOTHING_WALKABLE,
        BAD_INDEX,
        NAN_VERTEX,
        CLIMBING_OFF
    };
    struct Case
    {
        const char* name;
        Twist twist;
        int result;
        zvUint32 message;
    };
    const Case cases[] = {
        {"empty", EMPTY, 1, 0x3F2F0B48},
        {"nothing walkable", NOTHING_WALKABLE, 1, 0x5BE343E2},
        {"index out of range", BAD_INDEX, 2, 0x3F2F0B48},
        {"NaN vertex", NAN_VERTEX, 2, 0x3F2F0B48},
        {"climbing off", CLIMBING_OFF, 5, 0x4322F78D},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings s;
        climbingSettings(s);
        zvGeometry* g = new zvGeometry;
        if (c.twist != EMPTY)
            addFloor(*g, 0, 0, 4, 4, 0);
        if (c.twist == NOTHING_WALKABLE)
            s.addMaterialConstructionPair(0, Settings::MATERIAL_CUTTING);
        if (c.twist == BAD_INDEX)
            g->m_triangles[0].m_b = -3;
        if (c.twist == NAN_VERTEX)
            g->m_vertices[1].setComponent<2>(std::numeric_limits<float>::quiet_NaN());
        if (c.twist == CLIMBING_OFF)
            s.m_wallClimbingSettings.m_enableWallClimbing = false;
        zvaiNavMesh mesh;
        mesh.m_aabb = zvAabb(v(1, 2, 3), v(4, 5, 6));
        zvTest::MessageCapture messages;
        EXPECT_EQ(c.result, Utils::generateWallClimbingNavMesh(s, *g, mesh, ZV_NULL, ZV_NULL));
        EXPECT_TRUE(messages.hasId(c.message)) << messages.text();
        if (c.result == 1)
        {
            EXPECT_EQ(0, mesh.getNumFaces());
            EXPECT_TRUE(mesh.m_aabb.m_min.allEqualZero<4>(zvSimdReal(0.0f)));
            EXPECT_TRUE(mesh.m_aabb.m_max.allEqualZero<4>(zvSimdReal(0.0f)));
        }
        if (c.result == 2)
        {
            EXPECT_EQ(0, mesh.getNumFaces());
            EXPECT_EQ(1.0f, mesh.m_aabb.m_min.getComponent<0>());
        }
        if (c.result == 5)
        {
            EXPECT_NEAR(16.0, zvaiTest::meshArea(mesh), 1e-3);
        }
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationWallClimbingTest, AnOverhangCutsTheTriangleUnderItOnly)
{
    // A 1 m square shelf 1 m over a 4 m floor: the floor loses the shelf's shadow, the shelf keeps all.
    Settings s;
    climbingSettings(s);
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 4, 4, 0);
    addFloor(*g, 1, 1, 2, 2, 1);
    zvaiNavMesh mesh;
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh, ZV_NULL, ZV_NULL));
    EXPECT_NEAR(15.0, faceArea(mesh, -0.1f, 0.1f), 1e-3);
    EXPECT_NEAR(1.0, faceArea(mesh, 0.9f, 1.1f), 1e-3);
    g->removeReference();
}

TEST(zvaiNavMeshGenerationWallClimbingTest, PieceRulesBetweenTriangles)
{
    struct Case
    {
        const char* name;
        int scene; // 0 twin triangles, 1 floor and wall, 2 a zero-area triangle, 3 walkable-only shelf
        bool excludeWalkable;
        double area;
    };
    const Case cases[] = {
        {"of two identical triangles one stays", 0, false, 8.0},
        {"floor and wall", 1, false, 32.0},
        {"walkable floors excluded", 1, true, 16.0},
        {"a zero-area triangle adds nothing", 2, false, 16.0},
        {"a shelf that does not cut leaves the floor whole", 3, false, 17.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings s;
        climbingSettings(s);
        s.m_wallClimbingSettings.m_excludeWalkableFaces = c.excludeWalkable;
        s.m_weldInputVertices = false;
        zvGeometry* g = new zvGeometry;
        if (c.scene == 0)
        {
            addTriangle(*g, v(0, 0, 0), v(4, 0, 0), v(0, 4, 0), 3);
            addTriangle(*g, v(0, 0, 0), v(4, 0, 0), v(0, 4, 0), 7);
        }
        else
            addFloor(*g, 0, 0, 4, 4, 0);
        if (c.scene == 1)
            addQuad(*g, v(0, 4, 0), v(4, 4, 0), v(4, 4, 4), v(0, 4, 4));
        if (c.scene == 2)
            addTriangle(*g, v(1, 1, 0.5f), v(2, 2, 0.5f), v(3, 3, 0.5f), 0);
        if (c.scene == 3)
        {
            // Material 1 is floor but no obstacle: its triangles over the floor must not cut it.
            s.addMaterialConstructionPair(1, Settings::MATERIAL_WALKABLE);
            addFloor(*g, 1, 1, 2, 2, 1);
            g->m_triangles[2].m_material = 1;
            g->m_triangles[3].m_material = 1;
        }
        zvaiNavMesh mesh;
        ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh, ZV_NULL, ZV_NULL));
        EXPECT_NEAR(c.area, zvaiTest::meshArea(mesh), 1e-3);
        if (c.scene == 0)
        {
            for (int f = 0; f < mesh.getNumFaces(); ++f)
                EXPECT_EQ(7u, mesh.getFaceDataPtr(f)[0]) << "face " << f;
        }
        if (c.scene == 3)
        {
            // Nothing of the shelf was imprinted on the floor: no floor vertex at its corners.
            for (int i = 0; i < mesh.getNumVertices(); ++i)
            {
                const zvVector4f& p = mesh.getVertex(i);
                const bool atCorner = std::fabs(std::fabs(p.getComponent<0>() - 1.5f) - 0.5f) < 1e-3f &&
                                      std::fabs(std::fabs(p.getComponent<1>() - 1.5f) - 0.5f) < 1e-3f;
                EXPECT_FALSE(atCorner && std::fabs(p.getComponent<2>()) < 1e-3f) << "vertex " << i;
            }
        }
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationWallClimbingTest, ATwoSidedFloorIsClimbableOnBothSides)
{
    // A 10 m floor given twice, once per winding: a plate whose top is walked on and whose underside,
    // with nothing under it, is a ceiling to climb. The two sides lie on one another but face apart,
    // whichever comes first in the input.
    for (bool weld : {false, true})
    {
        for (bool undersideFirst : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "weld " << weld << ", underside first " << undersideFirst);
            Settings s;
            climbingSettings(s);
            s.m_weldInputVertices = weld;
            zvGeometry* g = new zvGeometry;
            zvGeometry* other = new zvGeometry;
            addFloor(*g, 0, 0, 10, 10, 0);
            addFloor(*other, 0, 0, 10, 10, 0);
            Utils::flipTriangleWinding(undersideFirst ? *g : *other);
            const int base = g->m_vertices.getSize();
            g->m_vertices.append(other->m_vertices.begin(), other->m_vertices.getSize());
            for (zvGeometry::Triangle t : other->m_triangles)
            {
                t.set(t.m_a + base, t.m_b + base, t.m_c + base, t.m_material);
                g->m_triangles.pushBack(t);
            }
            other->removeReference();
            zvaiNavMesh mesh;
            ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh, ZV_NULL, ZV_NULL));
            EXPECT_NEAR(100.0, areaFacing(mesh, 2, 1.0f), 0.1);
            EXPECT_NEAR(100.0, areaFacing(mesh, 2, -1.0f), 0.1);
            g->removeReference();
        }
    }
}

TEST(zvaiNavMeshGenerationWallClimbingTest, ABoxStandingOnAFloorHasNoFloorUnderItNorAClimbableBottom)
{
    // A 1 m box flush on a 6 m floor, lower and taller than the character: its bottom is pressed on the
    // floor and the floor under it is inside the box, so neither is climbed; a two-sided floor keeps its
    // whole underside, the box standing on its other side.
    struct Case
    {
        const char* name;
        float height;
        bool twoSidedFloor;
        double down; // downward area at the floor
    };
    const Case cases[] = {
        {"a box lower than the character", 1.0f, false, 0.0},
        {"a box taller than the character", 2.5f, false, 0.0},
        {"a tall box on a two-sided floor", 2.5f, true, 36.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings s;
        climbingSettings(s);
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 6, 6, 0);
        if (c.twoSidedFloor)
        {
            addQuad(*g, v(0, 0, 0), v(0, 6, 0), v(6, 6, 0), v(6, 0, 0));
        }
        addBox(*g, 2.5f, 2.5f, 0, 3.5f, 3.5f, c.height);
        zvaiNavMesh mesh;
        ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh, ZV_NULL, ZV_NULL));
        double up = 0.0, down = 0.0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
        {
            zvVector4f n, centre;
            const double a = zvaiNavMeshUtils::calcFaceNormal(mesh, f, n).getReal();
            zvaiNavMeshUtils::calcFaceCentroid(mesh, f, centre);
            if (std::fabs(centre.getComponent<2>()) < 1e-3f)
            {
                (n.getComponent<2>() > 0.0f ? up : down) += a;
            }
        }
        EXPECT_NEAR(35.0, up, 0.05);
        EXPECT_NEAR(c.down, down, 0.05);
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationWallClimbingTest, TheMeshIsAClimbingMeshWithAndWithoutSimplification)
{
    for (bool simplify : {false, true})
    {
        SCOPED_TRACE(simplify);
        Settings s;
        climbingSettings(s);
        s.m_enableSimplification = simplify;
        zvGeometry* g = room(4.0f);
        zvaiNavMesh mesh;
        ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh));
        EXPECT_NE(0, mesh.m_flags & zvaiNavMesh::MESH_CLIMBING);
        EXPECT_NEAR(96.0, zvaiTest::meshArea(mesh), 0.1);
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationWallClimbingTest, TheInsideOfACubeIsClimbableOnAllSixFaces)
{
    Settings s;
    climbingSettings(s);
    zvGeometry* g = room(10.0f);
    zvaiNavMesh mesh;
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh, ZV_NULL, ZV_NULL));
    EXPECT_NEAR(600.0, zvaiTest::meshArea(mesh), 0.6);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(100.0, areaFacing(mesh, axis, 1.0f), 0.1) << axis;
        EXPECT_NEAR(100.0, areaFacing(mesh, axis, -1.0f), 0.1) << axis;
    }
    // Every vertex lies on a wall plane, and every wall is joined to its four neighbours.
    for (int i = 0; i < mesh.getNumVertices(); ++i)
    {
        float best = 1e9f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float c = mesh.getVertex(i).getComponent(axis);
            best = std::fmin(best, std::fmin(std::fabs(c), std::fabs(c - 10.0f)));
        }
        EXPECT_LT(best, 1e-3f) << "vertex " << i;
    }
    std::set<std::pair<int, int>> joined;
    for (int f = 0; f < mesh.getNumFaces(); ++f)
    {
        const zvaiNavMesh::Face& face = mesh.getFace(f);
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
        {
            const zvaiNavMesh::Edge& edge = mesh.getEdge(e);
            if (!edge.hasOpposite())
                continue;
            const int a = wallOf(mesh, f), b = wallOf(mesh, int(edge.m_oppositeFace & 0x3FFFFF));
            if (a != b)
                joined.insert({a, b});
        }
    }
    EXPECT_EQ(24u, joined.size());
    g->removeReference();

    // A cube smaller than the character: no face has head room.
    zvGeometry* small = room(1.5f);
    zvTest::MessageCapture messages;
    EXPECT_EQ(1, Utils::generateWallClimbingNavMesh(s, *small, mesh, ZV_NULL, ZV_NULL));
    EXPECT_TRUE(messages.hasId(0x5BE343E2)) << messages.text();
    small->removeReference();
}

TEST(zvaiNavMeshGenerationWallClimbingTest, ItsOwnLocalDomainsAreNotReportedAsInputOutsideTheDomain)
{
    // Every piece is triangulated in a domain fitted to its own plane by choice, walls included: that is
    // no sign of input outside the shared domain, for either climbing driver.
    const int outsideDomain = 0x56FD42AA;
    zvError::getInstance().setEnabled(outsideDomain, true);
    Settings s;
    climbingSettings(s);
    zvGeometry* g = room(4.0f);
    zvTest::MessageCapture messages;
    zvaiNavMesh mesh, viaMain;
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh));
    ASSERT_EQ(5, Utils::generateNavMeshWithWallClimbing(s, *g, viaMain, ZV_NULL));
    EXPECT_EQ(0, messages.countId(outsideDomain)) << messages.text();
    EXPECT_TRUE(zvError::getInstance().isEnabled(outsideDomain));
    g->removeReference();
}

TEST(zvaiNavMeshGenerationWallClimbingTest, TheMainDriversClimbingModeWarnsOnceThatItIsInBeta)
{
    zvError::getInstance().setEnabled(0x35F9BE7A, true);
    Settings s;
    climbingSettings(s);
    s.m_wallClimbingSettings.m_enableWallClimbing = false;
    zvGeometry* g = room(4.0f);
    zvTest::MessageCapture messages;
    for (int run = 0; run < 2; ++run)
    {
        zvaiNavMesh mesh;
        EXPECT_EQ(5, Utils::generateNavMeshWithWallClimbing(s, *g, mesh, ZV_NULL));
        EXPECT_NE(0, mesh.m_flags & zvaiNavMesh::MESH_CLIMBING);
        EXPECT_GT(zvaiTest::meshArea(mesh), 90.0);
    }
    EXPECT_EQ(1, messages.countId(0x35F9BE7A));
    EXPECT_FALSE(s.m_wallClimbingSettings.m_enableWallClimbing);
    g->removeReference();
}

TEST(zvaiNavMeshGenerationWallClimbingTest, ACallersRaycasterSeesThePostsForEdgeBlocking)
{
    // Edge blocking asks the raycaster whether each post is solid or a sliver the boundary filter
    // drops: the caller's raycaster over the same input sees the posts as the driver's own does, so the
    // two runs block the same edges, and fewer edges stay open than without blocking.
    Settings s;
    climbingSettings(s);
    s.m_characterWidthUsage = Settings::BLOCK_EDGES;
    s.m_minCharacterWidth = 0.5f;
    s.m_enableSimplification = true;
    s.addMaterialConstructionPair(1, Settings::MATERIAL_CUTTING);
    // The driver's own raycaster then sees the input's coordinates, as the caller's does.
    s.m_quantizationGridSize = 0.0f;
    zvGeometry* g = new zvGeometry;
    addDoorWithAPost(*g, 1);
    // A second post 0.28 m from the floor's corner.
    const int first = g->m_triangles.getSize();
    addBox(*g, 0.2f, 0.2f, 0, 0.28f, 0.28f, 2.5f);
    for (int t = first; t < g->m_triangles.getSize(); ++t)
        g->m_triangles[t].m_material = 1;
    zvaiGeometryToEdgeGeometryConverter converter;
    zvaiEdgeGeometry edges;
    ASSERT_TRUE(converter.convert(*g, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, edges).isSuccess());
    zvaiEdgeGeometryRaycaster raycaster;
    ASSERT_TRUE(raycaster.setEdgeGeometry(&edges).isSuccess());
    zvaiNavMesh own, withCaller, open;
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, own, ZV_NULL, ZV_NULL));
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, withCaller, ZV_NULL, &raycaster));
    s.m_characterWidthUsage = Settings::NONE;
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, open, ZV_NULL, ZV_NULL));
    const auto openEdges = [](const zvaiNavMesh& mesh)
    {
        int n = 0;
        for (int e = 0; e < mesh.getNumEdges(); ++e)
            n += mesh.getEdge(e).hasOpposite();
        return n;
    };
    EXPECT_LT(openEdges(own), openEdges(open));
    ASSERT_EQ(own.getNumEdges(), withCaller.getNumEdges());
    for (int e = 0; e < own.getNumEdges(); ++e)
        EXPECT_EQ(own.getEdge(e).hasOpposite(), withCaller.getEdge(e).hasOpposite()) << "edge " << e;
    g->removeReference();
}

TEST(zvaiNavMeshGenerationWallClimbingTest, EveryRunOutOfMemoryReturnsAndLeaksNothing)
{
    {
        // A first run outside the failing heap, so that a message said once per process is said here and
        // the handler's switch table need not grow under the failing heap.
        Settings s;
        climbingSettings(s);
        zvGeometry* g = room(3.0f);
        zvaiNavMesh mesh;
        ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, mesh));
        g->removeReference();
    }
    zvaiTest::FailingHeap heap;
    Settings* s = new Settings;
    climbingSettings(*s);
    s->m_enableSimplification = true;
    zvGeometry* g = room(3.0f);
    zvaiNavMesh* mesh = new zvaiNavMesh;
    EXPECT_GT(
        zvaiTest::failGenerationInTurn(heap, *mesh, [&] { return Utils::generateWallClimbingNavMesh(*s, *g, *mesh); }),
        10);
    EXPECT_NEAR(54.0, zvaiTest::meshArea(*mesh), 0.1);
    mesh->removeReference();
    g->removeReference();
    delete s;
}

TEST(zvaiNavMeshGenerationWallClimbingTest, BadInputEndsWithAResult)
{
    for (int kind = 0; kind < 4; ++kind)
    {
        // 0 degenerate triangles, 1 duplicates, 2 1e30 coordinates, 3 a triangle with every index equal
        SCOPED_TRACE(kind);
        Settings s;
        climbingSettings(s);
        zvGeometry* g = room(4.0f);
        const int n = g->m_vertices.getSize();
        if (kind == 0)
            addTriangle(*g, v(1, 1, 0), v(2, 1, 0), v(3, 1, 0), 0);
        if (kind == 1)
        {
            for (int i = 0; i < 4; ++i)
                g->m_triangles.pushBack(g->m_triangles[i]);
        }
        if (kind == 2)
            addTriangle(*g, v(1e30f, 0, 0), v(0, 1e30f, 0), v(0, 0, 1e30f), 0);
        if (kind == 3)
        {
            zvGeometry::Triangle t;
            t.set(n - 1, n - 1, n - 1, 0);
            g->m_triangles.pushBack(t);
        }
        zvaiNavMesh mesh;
        zvTest::MessageCapture messages;
        const int r = Utils::generateWallClimbingNavMesh(s, *g, mesh);
        EXPECT_TRUE(r == 1 || r == 2 || r == 5) << r;
        zvaiNavMeshUtils::validateMesh(mesh, false);
        if (kind != 2)
        {
            // Degenerate and repeated triangles add no surface.
            EXPECT_EQ(5, r);
            EXPECT_NEAR(96.0, zvaiTest::meshArea(mesh), 0.1);
        }
        g->removeReference();
    }
}

TEST(zvaiNavMeshGenerationWallClimbingTest, InABoxRoomTheThreeDriversShareTheFloor)
{
    // A 6 x 6 x 3 m room with a 1 m crate in it: the floor is 35 m^2 for every driver.
    Settings s;
    climbingSettings(s);
    s.m_wallClimbingSettings.m_enableWallClimbing = false;
    zvGeometry* g = room(6.0f);
    addBox(*g, 2.5f, 2.5f, 0, 3.5f, 3.5f, 1);
    for (zvVector4f& p : g->m_vertices)
    {
        if (p.getComponent<2>() > 5.0f)
            p.setComponent<2>(3.0f);
    }
    zvaiNavMesh main, older, climbing;
    ASSERT_EQ(5, Utils::generateNavMeshOnly(s, *g, main, ZV_NULL));
    ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, older));
    ASSERT_EQ(5, Utils::generateWallClimbingNavMesh(s, *g, climbing));
    const double floor = faceArea(main, -0.1f, 0.1f);
    EXPECT_NEAR(35.0, floor, 0.35);
    EXPECT_NEAR(floor, faceArea(older, -0.1f, 0.1f), 0.005 * floor);
    double climbingFloor = 0.0, walls = 0.0;
    for (int f = 0; f < climbing.getNumFaces(); ++f)
    {
        zvVector4f n, c;
        const double a = zvaiNavMeshUtils::calcFaceNormal(climbing, f, n).getReal();
        zvaiNavMeshUtils::calcFaceCentroid(climbing, f, c);
        if (n.getComponent<2>() > 0.9f && c.getComponent<2>() < 0.1f)
            climbingFloor += a;
        if (std::fabs(n.getComponent<2>()) < 0.1f)
            walls += a;
    }
    EXPECT_NEAR(floor, climbingFloor, 0.01 * floor);
    // The room's four walls and the crate's four sides.
    EXPECT_NEAR(4 * 18.0 + 4 * 1.0, walls, 0.01 * 76.0);
    g->removeReference();
}
