// The older whole-mesh generation driver: its exits and asserts, its intermediate outputs, and its
// meshes beside the main driver's on the same scenes.

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/Ai/zvaiGenerationOutOfMemory.h>
#include <Support/Ai/zvaiNavMeshMeasures.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include "zvaiNavMeshGenerationScenes.h"
#include "zvaiNavMeshTestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    using namespace zvaiGenerationScenes;

    // Leaves the mesh as the plain walkable surface, so tests can compare areas with hand-computed
    // numbers. A test that needs simplification or a character width sets it again after this
    // call.
    void olderSettings(Settings& s)
    {
        s.m_enableSimplification = false;
        s.m_characterWidthUsage = Settings::NONE;
    }

    /// A floor with two boxes and a table (a slab on its own, clear of the floor by more than the height).
    zvGeometry* floorWithBoxes()
    {
        // The caller takes over the one reference from new and gives it up with removeReference.
        // The other scene builders follow the same rule.
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 12, 10, 0);
        addBox(*g, 2, 2, 0, 4, 5, 1.5f);
        addBox(*g, 7, 6, 0, 10, 8, 3);
        // The slab spans z 2.5 to 2.7 and touches nothing, so its top is an island and the floor
        // below it still has 2.5 m of headroom.
        addBox(*g, 6, 1, 2.5f, 9, 3, 2.7f);
        return g;
    }

    /// Stairs of 0.3 m risers beside a 25 degree ramp, both from one floor to an upper one.
    zvGeometry* stairsAndRamp()
    {
        zvGeometry* g = new zvGeometry;
        addFloor(*g, -5, 0, 0, 10, 0);
        // Each step is a riser at x = i and a one-metre tread at its top. Step 0 rises from 0 to
        // 0.3 and step 4 ends at x = 5, z = 1.5, exactly where the upper floor begins; changing
        // the count or the riser height breaks that joint.
        for (int i = 0; i < 5; ++i)
        {
            const float x0 = float(i), z = 0.3f * float(i + 1);
            addQuad(*g, v(x0, 0, z - 0.3f), v(x0, 4, z - 0.3f), v(x0, 4, z), v(x0, 0, z));
            addFloor(*g, x0, 0, x0 + 1, 4, z);
        }
        // 5 m of run at 25 degrees gives about 2.33 m. The upper floor beside the ramp uses the
        // same value so that their edges meet, and the seeds at z 2.33 and 1.16 in the comparison
        // test are this height and its half.
        const float rise = 5.0f * std::tan(25.0f * 3.14159265f / 180.0f);
        addQuad(*g, v(0, 6, 0), v(5, 6, rise), v(5, 10, rise), v(0, 10, 0));
        addFloor(*g, 5, 0, 9, 4, 1.5f);
        addFloor(*g, 5, 6, 9, 10, rise);
        return g;
    }

    /// A 40 x 40 m rolling terrain of one-metre cells, slopes up to about 40 degrees.
    zvGeometry* terrain()
    {
        zvGeometry* g = new zvGeometry;
        // m counts cells, so each row has m + 1 = 41 vertices. They are pushed with i running
        // fastest, and the triangle indices below depend on that order.
        const int m = 40;
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i)
                g->m_vertices.pushBack(
                    v(float(i), float(j), 3.0f * std::sin(0.25f * float(i)) * std::cos(0.2f * float(j))));
        zvGeometry::Triangle t;
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
            {
                // a is the cell's lower left corner, a + 1 the next one in x, a + m + 1 the one
                // above it and a + m + 2 the opposite corner. Cell (0, 0) gives 0, 1, 42 and 0,
                // 42, 41, both counterclockwise seen from above, so the terrain faces up.
                const int a = j * (m + 1) + i;
                t.set(a, a + 1, a + m + 2, 0);
                g->m_triangles.pushBack(t);
                t.set(a, a + m + 2, a + m + 1, 0);
                g->m_triangles.pushBack(t);
            }
        return g;
    }

    /// Three storeys 3 m apart, each split by a wall with a door, joined by a ramp on the ground floor.
    zvGeometry* building()
    {
        zvGeometry* g = new zvGeometry;
        for (int storey = 0; storey < 3; ++storey)
        {
            const float z = 3.0f * float(storey);
            addFloor(*g, 0, 0, 10, 8, z);
            // The two wall pieces at x = 5 leave y 3 to 5 open. The seeds at y = 4 on either side
            // look at each other through this 2 m door.
            addQuad(*g, v(5, 0, z), v(5, 3, z), v(5, 3, z + 2.5f), v(5, 0, z + 2.5f));
            addQuad(*g, v(5, 5, z), v(5, 8, z), v(5, 8, z + 2.5f), v(5, 5, z + 2.5f));
        }
        // The ramp climbs 3 m over 6 m, about 27 degrees, from the ground floor's edge at x = 10
        // to a landing at x = 16. The seed (13, 1.5, 1.5) is its midpoint.
        addQuad(*g, v(10, 0, 0), v(16, 0, 3), v(16, 3, 3), v(10, 3, 0));
        addFloor(*g, 16, 0, 19, 3, 3);
        return g;
    }

    /// A 2 x 2 x 3 m box standing flush on a 10 x 10 floor, taller than the character.
    zvGeometry* tallBoxFlushOnAFloor()
    {
        zvGeometry* g = new zvGeometry;
        addFloor(*g, 0, 0, 10, 10, 0);
        // The box's bottom lies at z = 0, in the floor's own plane, so a downward face coincides
        // with part of the upward floor.
        addBox(*g, 4, 4, 0, 6, 6, 3);
        return g;
    }

    // True when both points lie on the mesh and a path joins their faces. A point off the mesh has
    // a negative face index and gives false before any path search, so false alone does not tell a
    // missing point from a missing link.
    bool connected(zvaiNavMesh& mesh, const zvVector4f& from, const zvVector4f& to)
    {
        const int a = zvaiTest::faceAt(mesh, from), b = zvaiTest::faceAt(mesh, to);
        return a >= 0 && b >= 0 && zvaiTest::pathBetweenFaces(mesh, a, b);
    }

    bool onMesh(const zvaiNavMesh& mesh, const zvVector4f& p)
    {
        return zvaiTest::faceAt(mesh, p) >= 0;
    }

    // Compares whole labels, so "Ttextrude" and "Tt_extrude" are counted apart.
    int countLabel(const std::vector<std::string>& labels, const std::string& label)
    {
        int n = 0;
        for (const std::string& l : labels)
            n += l == label;
        return n;
    }
} // namespace

// Runs the driver once per table row, each pairing a scene with at most one twist, over outputs
// filled beforehand. In these rows 5 goes with a finished mesh, 1 with nothing left to build, and
// 2 with input or outputs that are refused.
TEST(zvaiNavMeshGenerationDeprecatedTest, ExitsAndAssertsLeaveTheOutputsAsSaid)
{
    enum Scene
    {
        EMPTY,
        FLOOR,
        WALL,
        BAD_INDEX,
        NAN_VERTEX
    };
    enum Twist
    {
        NO_TWIST,
        BOUNDS_OUTSIDE,
        RESERVED_IN_MAP,
        RESERVED_IN_INPUT,
        SAME_GEOMETRY,
        SAME_MESH,
        UNSIMPLIFIED_WITHOUT_SIMPLIFICATION,
        ERODE_ALL,
        WALL_CLIMBING
    };
    struct Case
    {
        const char* name;
        Scene scene;
        Twist twist;
        int result;
        zvUint32 message;
        // False demands that the mesh keeps its old face count and the cutting geometry its two
        // faces. True demands nothing by itself; the result code then decides what is checked.
        bool meshTouched;
    };
    // The empty scene and the two malformed ones share a message id, so only the result, 1 against
    // 2, tells them apart.
    const Case cases[] = {
        {"empty", EMPTY, NO_TWIST, 1, 0x3F2F0B48, false},
        {"bounds outside", FLOOR, BOUNDS_OUTSIDE, 1, 0x5BE343E3, true},
        {"nothing walkable", WALL, NO_TWIST, 1, 0x5BE343E2, true},
        {"reserved material in the map", FLOOR, RESERVED_IN_MAP, 5, 0x781719D0, true},
        {"reserved material in the input", FLOOR, RESERVED_IN_INPUT, 5, 0x5DE03035, true},
        {"index out of range", BAD_INDEX, NO_TWIST, 2, 0x3F2F0B48, false},
        {"NaN vertex", NAN_VERTEX, NO_TWIST, 2, 0x3F2F0B48, false},
        {"one geometry twice", FLOOR, SAME_GEOMETRY, 2, 0x62082110, false},
        {"one mesh twice", FLOOR, SAME_MESH, 2, 0x62082113, false},
        {"unsimplified without simplification", FLOOR, UNSIMPLIFIED_WITHOUT_SIMPLIFICATION, 5, 0x62082114, true},
        {"erosion takes all", FLOOR, ERODE_ALL, 1, 0x4812B327, true},
        {"wall climbing asked", FLOOR, WALL_CLIMBING, 5, 0x53CE4071, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings s;
        olderSettings(s);
        zvGeometry* g = new zvGeometry;
        if (c.scene == FLOOR || c.scene == BAD_INDEX || c.scene == NAN_VERTEX)
            addFloor(*g, 0, 0, 10, 10, 0);
        // An upright quad alone: there is geometry to process, but no surface to walk on.
        if (c.scene == WALL)
            addQuad(*g, v(0, 0, 0), v(10, 0, 0), v(10, 0, 5), v(0, 0, 5));
        // The floor has far fewer than 100 vertices, so 99 points past the end of the array.
        if (c.scene == BAD_INDEX)
            g->m_triangles[1].m_c = 99;
        if (c.scene == NAN_VERTEX)
            g->m_vertices[2].setComponent<1>(std::numeric_limits<float>::quiet_NaN());
        // The box starts at x = y = 20 while the floor ends at 10, so the bounds leave no input at
        // all.
        if (c.twist == BOUNDS_OUTSIDE)
            s.m_boundsAabb = zvAabb(v(20, 20, -1), v(30, 30, 1));
        if (c.twist == RESERVED_IN_MAP)
            s.addMaterialConstructionPair(s.m_carvedMaterialDeprecated, Settings::MATERIAL_WALKABLE);
        // Only the first of the floor's two triangles gets the reserved material, which is why the
        // expected area drops from 100 to 50.
        if (c.twist == RESERVED_IN_INPUT)
            g->m_triangles[0].m_material = s.m_carvedCuttingMaterialDeprecated;
        // With simplification off, this row would also ask for an unsimplified mesh without
        // simplification, which is another row with another result. Turning it on leaves the
        // shared mesh as the only conflict.
        if (c.twist == SAME_MESH)
            s.m_enableSimplification = true;
        if (c.twist == ERODE_ALL)
        {
            s.m_characterWidthUsage = Settings::SHRINK_NAV_MESH;
            // Three times the side of the 10 m floor, so shrinking leaves nothing and the run ends
            // with 1.
            s.m_minCharacterWidth = 30.0f;
        }
        if (c.twist == WALL_CLIMBING)
            s.m_wallClimbingSettings.m_enableWallClimbing = true;

        // Every output starts with content of its own, to see what a run leaves alone.
        zvaiNavMesh mesh, unsimplified;
        // The two grids differ in shape and cell size from each other and from the scenes, so old
        // content can be told from new. The 3 x 1 grid has the three faces checked after the run.
        zvaiTest::buildGrid(mesh, 2, 2, 7.0f);
        zvaiTest::buildGrid(unsimplified, 3, 1, 9.0f);
        const int oldFaces = mesh.getNumFaces();
        const zvAabb oldBox = mesh.m_aabb;
        zvaiEdgeGeometry cutting;
        // Gives the geometry two faces, the count that must survive a run which leaves its outputs
        // alone.
        ASSERT_TRUE(cutting.setSingleTriangle().isSuccess());
        Utils::DeprecatedGenerationOutputs outputs;
        outputs.m_navMesh = &mesh;
        outputs.m_cuttingGeom = &cutting;
        if (c.twist == SAME_GEOMETRY)
            outputs.m_walkableGeom = &cutting;
        if (c.twist == SAME_MESH)
            outputs.m_unsimplifiedNavMesh = &mesh;
        if (c.twist == UNSIMPLIFIED_WITHOUT_SIMPLIFICATION)
            outputs.m_unsimplifiedNavMesh = &unsimplified;

        // Opened after the scene and outputs are ready, so that only the driver's own messages are
        // searched.
        zvTest::MessageCapture messages;
        EXPECT_EQ(c.result, Utils::generateNavMeshDeprecated(s, *g, outputs, ZV_NULL));
        EXPECT_TRUE(messages.hasId(c.message)) << messages.text();
        // A run that stops early must not report this id. Nothing is asserted about it for
        // finished runs.
        if (c.result != 5)
        {
            EXPECT_FALSE(messages.hasId(0x5C604091)) << messages.text();
        }
        // Holds for every row, including the one that does pass this mesh as an output: with
        // simplification off the driver must leave it as it was.
        EXPECT_EQ(3, unsimplified.getNumFaces());
        if (!c.meshTouched)
        {
            EXPECT_EQ(oldFaces, mesh.getNumFaces());
            EXPECT_EQ(2, cutting.getNumFaces());
        }
        // Result 1 always clears the bounding box, in all four components. That includes the empty
        // scene, where the old faces stay but the box does not.
        if (c.result == 1)
        {
            EXPECT_TRUE(mesh.m_aabb.m_min.allEqualZero<4>(zvSimdReal(0.0f)));
            EXPECT_TRUE(mesh.m_aabb.m_max.allEqualZero<4>(zvSimdReal(0.0f)));
        }
        // A refused run leaves even the box alone, unlike result 1.
        if (c.result == 2)
        {
            EXPECT_TRUE(mesh.m_aabb.m_min.allExactlyEqual<3>(oldBox.m_min));
        }
        if (c.result == 5)
        {
            // A reserved material in the input is an obstacle only: its triangle is not floor.
            EXPECT_NEAR(c.twist == RESERVED_IN_INPUT ? 50.0 : 100.0, zvaiTest::meshArea(mesh), 0.01);
        }
        g->removeReference();
    }
}

// Puts one of two floors wholly inside a carver and checks where its triangles end up: relabelled
// in the cutting geometry if the floor was also an obstacle, in neither geometry if it was only
// walkable, and never in the mesh.
TEST(zvaiNavMeshGenerationDeprecatedTest, CarvedFloorsKeepOnlyTheirObstacleRole)
{
    for (bool cuttingFloor : {true, false})
    {
        SCOPED_TRACE(cuttingFloor);
        Settings s;
        olderSettings(s);
        zvaiPlaneVolume* volume = new zvaiPlaneVolume;
        volume->setFromAabb(zvAabb(v(-1, -1, -1), v(4, 11, 1)));
        // The test drops its own reference right after this call, so the volume lives on through
        // the settings until the run is over.
        s.addCarver(volume, false);
        volume->removeReference();
        // Without this pair the floors are both walkable and cutting. Mapping material 0 to
        // walkable takes the obstacle role away.
        if (!cuttingFloor)
            s.addMaterialConstructionPair(0, Settings::MATERIAL_WALKABLE);
        zvGeometry* g = new zvGeometry;
        // Two floors: the left one (x < 4) lies wholly in the carver.
        addFloor(*g, 0, 0, 3.5f, 10, 0);
        addFloor(*g, 5, 0, 10, 10, 0);
        zvaiEdgeGeometry cutting, walkable, extruded;
        zvaiNavMesh mesh;
        Utils::DeprecatedGenerationOutputs outputs;
        outputs.m_navMesh = &mesh;
        outputs.m_cuttingGeom = &cutting;
        outputs.m_walkableGeom = &walkable;
        outputs.m_extrudedCuttingGeom = &extruded;
        ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, outputs, ZV_NULL));
        // A carved floor that was also cutting is expected under one reserved material, a purely
        // walkable one under the other.
        const zvUint32 reserved =
            zvUint32(cuttingFloor ? s.m_carvedCuttingMaterialDeprecated : s.m_carvedMaterialDeprecated);
        int carvedInCutting = 0, carvedInWalkable = 0, carverFaces = 0;
        for (int f = 1; f < cutting.getNumFaces(); ++f)
        {
            // Faces of the carver itself are kept out of this count by their flag, so it covers
            // carved input alone.
            carvedInCutting += cutting.m_faces[f].m_data == reserved &&
                               (cutting.m_faces[f].m_flags & zvaiEdgeGeometry::FLAGS_CARVER) == 0;
            carverFaces += (cutting.m_faces[f].m_flags & zvaiEdgeGeometry::FLAGS_CARVER) != 0;
        }
        for (int f = 1; f < walkable.getNumFaces(); ++f)
            carvedInWalkable += walkable.m_faces[f].m_data == reserved;
        EXPECT_EQ(cuttingFloor, carvedInCutting > 0);
        EXPECT_EQ(0, carvedInWalkable);
        EXPECT_GT(carverFaces, 0);
        // Extrusion adds faces only when the floors are obstacles. With walkable floors the
        // cutting geometry holds no floor to extrude and the count does not grow.
        EXPECT_EQ(cuttingFloor, extruded.getNumFaces() > cutting.getNumFaces());
        // Only the right floor, 5 x 10 m, is left.
        EXPECT_NEAR(50.0, zvaiTest::meshArea(mesh), 0.01);
        g->removeReference();
    }
}

// Asks for both meshes in one run and checks that the copy has at least as many faces as the
// simplified mesh, with areas within one percent of each other.
TEST(zvaiNavMeshGenerationDeprecatedTest, TheUnsimplifiedCopyIsTheMeshBeforeSimplification)
{
    Settings s;
    olderSettings(s);
    s.m_enableSimplification = true;
    zvGeometry* g = floorWithBoxes();
    zvaiNavMesh mesh, unsimplified;
    // The main mesh is set to carry no edge data. It must stay that way, while the copy still gets
    // one entry per edge, so the two layouts are independent.
    ASSERT_TRUE(mesh.setEdgeDataStriding(0, 0).isSuccess());
    Utils::DeprecatedGenerationOutputs outputs;
    outputs.m_navMesh = &mesh;
    outputs.m_unsimplifiedNavMesh = &unsimplified;
    ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, outputs, ZV_NULL));
    EXPECT_EQ(0, mesh.getEdgeDataStriding());
    EXPECT_EQ(1, unsimplified.getEdgeDataStriding());
    EXPECT_EQ(unsimplified.getNumEdges(), unsimplified.m_edgeData.getSize());
    EXPECT_GT(unsimplified.getNumFaces(), 0);
    EXPECT_GE(unsimplified.getNumFaces(), mesh.getNumFaces());
    EXPECT_NEAR(zvaiTest::meshArea(unsimplified), zvaiTest::meshArea(mesh), 0.01 * zvaiTest::meshArea(unsimplified));
    g->removeReference();
}

// Reads the driver's timer stream to count its connection passes and to see that each timer opened
// is closed. Zero iterations is the edge case: no pass has a timer of its own, yet the run still
// succeeds.
TEST(zvaiNavMeshGenerationDeprecatedTest, TimersCloseAndConnectionRunsOnePassMoreThanTheIterations)
{
    for (int iterations : {0, 2})
    {
        SCOPED_TRACE(iterations);
        Settings s;
        olderSettings(s);
        s.m_edgeConnectionIterations = iterations;
        zvGeometry* g = floorWithBoxes();
        zvaiNavMesh mesh;
        std::vector<std::string> labels;
        {
            zvTest::TimerCapture capture;
            ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, mesh));
            // The labels are copied out while the capture is alive, because the checks come after
            // its scope ends.
            labels = capture.labels();
        }
        // Pass 0 runs untimed inside the outer timer; passes 1.. each under their own.
        EXPECT_EQ(iterations, countLabel(labels, "TtconnectEdges"));
        int open = 0;
        // A label starting with "Tt" opens a timer and adds 1; "Et" closes one and subtracts 1.
        // Two nested timers give 1 + 1 - 1 - 1 = 0. The sum shows that the numbers match, not that
        // the order is right.
        for (const std::string& l : labels)
            open += (l.rfind("Tt", 0) == 0) - (l == "Et");
        EXPECT_EQ(0, open);
        for (const char* stage :
             {"TtzvaiNavMeshGenerationUtils::generateNavMesh", "TtconvertAndMerge", "Ttextrude", "Tt_extrude",
              "Ttsubtract", "Tt_subtract", "Tttriangulate", "TtRemoveUnreachable", "TtcreateNavMesh"})
            EXPECT_EQ(1, countLabel(labels, stage)) << stage;
        g->removeReference();
    }
}

// 0x3FFFFF is 2^22 - 1, the largest value accepted; one more fails. Faces and edges are tested one
// at a time, so each limit is shown to act alone and each refusal to report once.
TEST(zvaiNavMeshGenerationDeprecatedTest, TheFaceAndEdgeLimitIsTheLastPackedIndex)
{
    zvTest::MessageCapture messages;
    EXPECT_TRUE(Utils::checkNavMeshSize(0x3FFFFF, 0x3FFFFF).isSuccess());
    // Must come before the two failing calls, since the capture collects messages for the whole
    // test.
    EXPECT_FALSE(messages.hasId(0x507169F7));
    EXPECT_TRUE(Utils::checkNavMeshSize(0x400000, 10).isFailure());
    EXPECT_TRUE(Utils::checkNavMeshSize(10, 0x400000).isFailure());
    EXPECT_EQ(2, messages.countId(0x507169F7));
}

// Builds each scene with both drivers and takes the main one as the reference for area, for which
// seed points are on the mesh, and for which pairs of them are connected.
TEST(zvaiNavMeshGenerationDeprecatedTest, AgreesWithTheMainDriverOnAreaAndConnectivity)
{
    struct Scene
    {
        const char* name;
        zvGeometry* (*build)();
        // Points on the surfaces of interest, some on islands. The tall box scene also has one
        // under the box, at (5.3, 4.6, 0), where the two drivers must give the same answer.
        std::vector<zvVector4f> seeds;
    };
    const Scene scenes[] = {
        {"floor with boxes",
         floorWithBoxes,
         {v(1, 1, 0), v(11, 9, 0), v(3, 3.5f, 1.5f), v(8.5f, 7, 3), v(7.5f, 2, 2.7f), v(5, 9, 0), v(7.5f, 2, 0)}},
        {"stairs and ramp",
         stairsAndRamp,
         {v(-3, 2, 0), v(7, 2, 1.5f), v(7, 8, 2.33f), v(2.5f, 8, 1.16f), v(-3, 8, 0), v(2.5f, 2, 0.9f)}},
        {"terrain",
         terrain,
         {v(2, 2, 1.325f), v(20, 20, 1.880f), v(38, 5, -0.122f), v(6, 30, 2.873f), v(30, 35, 2.121f),
          v(12, 10, -0.176f), v(25, 3, -0.082f)}},
        {"building",
         building,
         {v(2, 4, 0), v(8, 4, 0), v(2, 4, 3), v(8, 4, 3), v(2, 4, 6), v(8, 4, 6), v(17.5f, 1.5f, 3),
          v(13, 1.5f, 1.5f)}},
        {"tall box flush on a floor",
         tallBoxFlushOnAFloor,
         {v(1, 1, 0), v(9, 9, 0), v(1, 9, 0), v(9, 1, 0), v(5, 5, 3), v(5.3f, 4.6f, 0)}},
    };
    for (const Scene& scene : scenes)
    {
        SCOPED_TRACE(scene.name);
        Settings s;
        olderSettings(s);
        // Keeps every region whatever its size, so that small tops such as the 2 x 3 m box are not
        // pruned and their seeds stay usable.
        s.m_regionPruningSettings.m_minRegionArea = 0.0f;
        zvGeometry* g = scene.build();
        zvaiNavMesh older, main;
        ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, older));
        ASSERT_EQ(5, Utils::generateNavMeshOnly(s, *g, main, ZV_NULL));
        const double area = zvaiTest::meshArea(main);
        EXPECT_NEAR(area, zvaiTest::meshArea(older), 0.01 * area);
        int pairs = 0;
        for (size_t i = 0; i < scene.seeds.size(); ++i)
        {
            // Compared first and for every seed, because a point off the mesh makes connected()
            // false in both drivers, which would pass for agreement.
            EXPECT_EQ(onMesh(main, scene.seeds[i]), onMesh(older, scene.seeds[i])) << "seed " << i;
            for (size_t j = i + 1; j < scene.seeds.size(); ++j)
            {
                if (!onMesh(main, scene.seeds[i]) || !onMesh(main, scene.seeds[j]))
                    continue;
                EXPECT_EQ(connected(main, scene.seeds[i], scene.seeds[j]),
                          connected(older, scene.seeds[i], scene.seeds[j]))
                    << "seeds " << i << " and " << j;
                ++pairs;
            }
        }
        // Guards against a scene whose pairs are nearly all skipped. The tall box scene has six
        // seeds; with the one under the box off the mesh, the other five give exactly 10 pairs.
        EXPECT_GE(pairs, 10);
        g->removeReference();
    }
}

// Separates two cases that look alike in the floor's plane: a downward face that closes a solid,
// which removes the floor above it, and the back of a two-sided floor, which must not.
TEST(zvaiNavMeshGenerationDeprecatedTest, TheFloorUnderATallBoxGoesAndAnOpenTwoSidedFloorStays)
{
    struct Case
    {
        const char* name;
        float x0, y0, bottom;
        bool box;
        bool twoSided;
        bool ceiling;
        // Walkable area expected at floor level: 100 less the box's 2 x 2 footprint gives 96. The
        // box lifted by 1 cm gives the same, as nobody fits into that gap.
        double floorArea;
    };
    // A 2 x 2 x 3 m box on a 10 x 10 floor; a two-sided floor's back is a downward face in its plane,
    // as a box's bottom is, but no solid stands on it, under open sky or under a ceiling 3 m up.
    const Case cases[] = {{"box flush at the centre", 4, 4, 0.0f, true, false, false, 96.0},
                          {"box flush, its side on the floor's edge", 8, 4, 0.0f, true, false, false, 96.0},
                          {"box lifted 1 cm at the centre", 4, 4, 0.01f, true, false, false, 96.0},
                          {"two-sided floor under open sky", 0, 0, 0.0f, false, true, false, 100.0},
                          {"two-sided floor under a ceiling", 0, 0, 0.0f, false, true, true, 100.0}};
    // Runs all five cases with and without welding and with either raycaster, 20 combinations in
    // all, as the outcome must not depend on these choices.
    for (bool weld : {true, false})
        for (bool ownRaycaster : {true, false})
            for (const Case& c : cases)
            {
                SCOPED_TRACE(std::string(c.name) + (ownRaycaster ? "" : ", caller's raycaster") +
                             (weld ? ", welded" : ", not welded"));
                Settings s;
                olderSettings(s);
                // Well below the 3 m ceiling, so the ceiling cannot be what removes the floor.
                s.m_characterHeight = 1.75f;
                s.m_weldInputVertices = weld;
                s.m_regionPruningSettings.m_minRegionArea = 0.0f;
                zvGeometry* g = new zvGeometry;
                addFloor(*g, 0, 0, 10, 10, 0);
                if (c.box)
                    addBox(*g, c.x0, c.y0, c.bottom, c.x0 + 2, c.y0 + 2, c.bottom + 3);
                // The floor's corners in reverse order, so this quad faces down.
                if (c.twoSided)
                    addQuad(*g, v(0, 0, 0), v(0, 10, 0), v(10, 10, 0), v(10, 0, 0));
                if (c.ceiling)
                    addFloor(*g, 0, 0, 10, 10, 3);
                zvaiNavMesh mesh;
                Utils::DeprecatedGenerationOutputs outputs;
                outputs.m_navMesh = &mesh;
                zvaiEdgeGeometry cutting;
                outputs.m_cuttingGeom = &cutting;
                ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, outputs, ZV_NULL));
                if (!ownRaycaster)
                {
                    // The same run again through a raycaster the caller built over the cutting geometry.
                    zvaiEdgeGeometry callersCutting;
                    // The raycaster works on a copy because the second run has cutting among its
                    // outputs again and would rewrite the geometry being queried.
                    ASSERT_TRUE(callersCutting.set(cutting).isSuccess());
                    zvaiEdgeGeometryRaycaster raycaster;
                    ASSERT_TRUE(raycaster.setEdgeGeometry(&callersCutting).isSuccess());
                    ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, outputs, &raycaster));
                }
                // The height band leaves out the box top and the ceiling's upper side, both
                // walkable at about 3 m.
                EXPECT_NEAR(c.floorArea, faceArea(mesh, -0.1f, 0.1f), c.floorArea * 1e-4);
                // The probe lies inside the box's footprint but off its centre and diagonals, for
                // example (5.3, 4.6) for the box at (4, 4). Without a box it is simply a point on
                // the open floor.
                EXPECT_EQ(!c.box, onMesh(mesh, v(c.x0 + 1.3f, c.y0 + 0.6f, 0)));
                g->removeReference();
            }
}

TEST(zvaiNavMeshGenerationDeprecatedTest, ACallersRaycasterServesErosionAndSimplification)
{
    // Edge blocking must see the obstacles through whichever raycaster the run uses, and with
    // simplification it and the boundary filter ask the raycaster whether a small outline is solid:
    // with a caller's raycaster over the same obstacles a narrow way is closed too, and a post's hole
    // stays.
    enum Scene
    {
        CORRIDOR,
        DOOR_WITH_A_POST
    };
    for (Scene scene : {CORRIDOR, DOOR_WITH_A_POST})
    {
        SCOPED_TRACE(scene == CORRIDOR ? "0.4 m corridor between two boxes" : "door split by a post");
        Settings s;
        olderSettings(s);
        s.m_characterWidthUsage = Settings::BLOCK_EDGES;
        s.m_minCharacterWidth = 0.5f;
        s.m_enableSimplification = true;
        zvGeometry* g = new zvGeometry;
        if (scene == CORRIDOR)
        {
            addFloor(*g, 0, 0, 10, 4, 0);
            // The boxes reach beyond the floor at y = 0 and y = 4, so the gap from 1.8 to 2.2 is
            // the only way across, and it is narrower than the 0.5 m character.
            addBox(*g, 4, -1, 0, 6, 1.8f, 2.5f);
            addBox(*g, 4, 2.2f, 0, 6, 5, 2.5f);
        }
        else
        {
            addDoorWithAPost(*g, 0);
        }
        zvaiNavMesh own, withCaller, open;
        zvaiEdgeGeometry cutting;
        Utils::DeprecatedGenerationOutputs first;
        first.m_cuttingGeom = &cutting;
        first.m_navMesh = &own;
        ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, first, ZV_NULL));
        zvaiEdgeGeometryRaycaster raycaster;
        // This raycaster can use the first run's geometry directly, since the second run does not
        // list it as an output.
        ASSERT_TRUE(raycaster.setEdgeGeometry(&cutting).isSuccess());
        Utils::DeprecatedGenerationOutputs second;
        second.m_navMesh = &withCaller;
        ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, second, &raycaster));
        // The third run ignores the character width. It proves that west and east are joined when
        // nothing is blocked, so the missing link in the other two meshes comes from the width.
        s.m_characterWidthUsage = Settings::NONE;
        ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *g, open));
        const zvVector4f west = v(1, 2, 0), east = v(9, 2, 0), post = v(4.1f, 2, 0);
        EXPECT_TRUE(connected(open, west, east));
        for (zvaiNavMesh* mesh : {&own, &withCaller})
        {
            SCOPED_TRACE(mesh == &own ? "own raycaster" : "caller's raycaster");
            EXPECT_FALSE(connected(*mesh, west, east));
            // Applies to the door scene only; in the corridor scene the first condition is already
            // true.
            EXPECT_TRUE(scene != DOOR_WITH_A_POST || !onMesh(*mesh, post));
        }
        g->removeReference();
    }
}

// Makes allocations fail during generation, run after run, and checks that each run returns with
// its timers closed and that a complete mesh comes out in the end.
TEST(zvaiNavMeshGenerationDeprecatedTest, EveryRunOutOfMemoryReturnsAndLeaksNothing)
{
    // The stream exists before the heap fails; each run's capture then only swaps its buffer.
    zvTest::TimerCapture stream;
    zvaiTest::FailingHeap heap;
    Settings* s = new Settings;
    olderSettings(*s);
    s->m_enableSimplification = true;
    zvGeometry* g = new zvGeometry;
    addFloor(*g, 0, 0, 6, 6, 0);
    addBox(*g, 2, 2, 0, 3, 3, 1);
    zvaiNavMesh* mesh = new zvaiNavMesh;
    // Each refused run also closes every timer it opened.
    const int failures = zvaiTest::failGenerationInTurn(heap, *mesh,
                                                        [&]
                                                        {
                                                            zvTest::TimerCapture capture;
                                                            const int r =
                                                                Utils::generateNavMeshDeprecated(*s, *g, *mesh);
                                                            // Counted before the result is handed back, so an
                                                            // early return that skips closing a timer shows up
                                                            // at the run that caused it.
                                                            int open = 0;
                                                            for (const std::string& l : capture.labels())
                                                                open += (l.rfind("Tt", 0) == 0) - (l == "Et");
                                                            EXPECT_EQ(0, open);
                                                            return r;
                                                        });
    // Ensures that memory really was refused at many points, as the test would otherwise pass
    // without trying anything.
    EXPECT_GT(failures, 10);
    // The 6 x 6 floor less the 1 x 1 m under the box. The box's own small top is not part of the
    // mesh.
    EXPECT_NEAR(35.0, zvaiTest::meshArea(*mesh), 0.01);
    mesh->removeReference();
    g->removeReference();
    delete s;
}

// Spoils the box scene in six ways. Malformed input must be refused with 2 and no faces, harmless
// extras must not change the area, and huge coordinates must at least end in a known result.
TEST(zvaiNavMeshGenerationDeprecatedTest, BadInputEndsWithAResult)
{
    struct Case
    {
        const char* name;
        int kind; // 0 NaN, 1 index past the end, 2 negative index, 3 degenerate, 4 duplicates, 5 1e30
        bool valid;
    };
    const Case cases[] = {{"NaN", 0, false},       {"index past the end", 1, false}, {"negative index", 2, false},
                          {"degenerate", 3, true}, {"duplicates", 4, true},          {"1e30", 5, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Settings s;
        olderSettings(s);
        zvGeometry* g = floorWithBoxes();
        zvGeometry::Triangle t;
        // Taken before anything is added, so it is both the first index past the end and, in the
        // 1e30 case, the index of the first new vertex.
        const int n = g->m_vertices.getSize();
        if (c.kind == 0)
            g->m_vertices[5].setComponent<0>(std::numeric_limits<float>::quiet_NaN());
        if (c.kind == 1)
            g->m_triangles[3].m_b = n;
        if (c.kind == 2)
            g->m_triangles[3].m_c = -1;
        if (c.kind == 3)
        {
            // Both triangles repeat a corner, so they have valid indices but no area.
            t.set(0, 0, 1, 0);
            g->m_triangles.pushBack(t);
            t.set(0, 1, 1, 0);
            g->m_triangles.pushBack(t);
        }
        if (c.kind == 4)
        {
            // The first two triangles are the 12 x 10 floor, so counting repeats twice would add
            // at least 120 to the area.
            for (int i = 0; i < 6; ++i)
                g->m_triangles.pushBack(g->m_triangles[i]);
        }
        if (c.kind == 5)
        {
            // These values are finite, unlike NaN, but their products go past the float range of
            // about 3.4e38, so later arithmetic can still overflow.
            g->m_vertices.pushBack(v(1e30f, 0, 0));
            g->m_vertices.pushBack(v(1e30f, 1e30f, 0));
            g->m_vertices.pushBack(v(0, 1e30f, 1e30f));
            t.set(n, n + 1, n + 2, 0);
            g->m_triangles.pushBack(t);
        }
        zvaiNavMesh mesh;
        zvTest::MessageCapture messages;
        const int r = Utils::generateNavMeshDeprecated(s, *g, mesh);
        if (!c.valid)
        {
            EXPECT_EQ(2, r);
            EXPECT_EQ(0, mesh.getNumFaces());
        }
        else if (c.kind != 5)
        {
            // Degenerate and repeated triangles add no floor.
            zvGeometry* clean = floorWithBoxes();
            zvaiNavMesh cleanMesh;
            ASSERT_EQ(5, Utils::generateNavMeshDeprecated(s, *clean, cleanMesh));
            EXPECT_EQ(5, r);
            EXPECT_NEAR(zvaiTest::meshArea(cleanMesh), zvaiTest::meshArea(mesh), 1e-3);
            clean->removeReference();
        }
        else
        {
            // Which exit is taken is left open; the run only has to come back with one of these
            // three results.
            EXPECT_TRUE(r == 1 || r == 2 || r == 5) << r;
            zvaiNavMeshUtils::validateMesh(mesh, false);
        }
        g->removeReference();
    }
}
