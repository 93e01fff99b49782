/*
 * Checks how settings and input geometry are turned into the data that generation works on:
 * material flags, walkable and cutting triangles, carvers with their clip box, the clipped working
 * copy and the tree of triangles. Each test builds small shapes by hand, calls one or two helpers
 * of zvaiNavMeshGenerationUtils and compares the result exactly. Reference-counted objects are
 * made with new and released by hand, except for gathered carvers, which CarverSet releases. The
 * material map and the carver tree must be built before triangles are classified with them.
 */
#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>
#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshGenerationSettings Settings;

    zvVector4f v(float x, float y, float z)
    {
        return zvVector4f(x, y, z, 0.0f);
    }

    zvAabb box(const zvVector4f& mn, const zvVector4f& mx) { return zvAabb(mn, mx); }

    // Each triangle brings its own three vertices and shares none with others, so the tests can
    // take three vertices for each triangle when they count.
    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, int material = 0)
    {
        const int n = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        zvGeometry::Triangle t;
        t.set(n, n + 1, n + 2, material);
        g.m_triangles.pushBack(t);
    }

    void addBoxCarver(Settings& s, const zvAabb& b)
    {
        zvaiPlaneVolume* volume = new zvaiPlaneVolume;
        volume->setFromAabb(b);
        s.addCarver(volume, false);
        // Drops the reference from new, leaving the settings to keep the volume alive through the
        // carver.
        volume->removeReference();
    }

    // Exact comparison on x, y and z; the w lanes may differ.
    bool sameBox(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.allExactlyEqual<3>(b.m_min) && a.m_max.allExactlyEqual<3>(b.m_max);
    }

    // Releases the references that gatherCarvers hands out, even when an ASSERT leaves the test
    // early. The null test is needed because null entries in the settings come through into the
    // gathered array.
    struct CarverSet
    {
        ~CarverSet()
        {
            for (const zvaiCarver* c : carvers)
                if (c)
                    c->removeReference();
        }
        zvArray<const zvaiCarver*> carvers;
    };
} // namespace

TEST(zvaiNavMeshGenerationInputsTest, TheLaterEntryOfAMaterialGivesItsFlagsAndOthersTheDefault)
{
    Settings* settings = new Settings;
    settings->addMaterialConstructionPair(4, Settings::MATERIAL_WALKABLE);
    settings->addMaterialConstructionPair(-1, 0);
    settings->addMaterialConstructionPair(4, Settings::MATERIAL_CUTTING);
    settings->m_defaultConstructionProperties = Settings::MATERIAL_WALKABLE;
    zvaiMaterialFlagsMap flags;
    ASSERT_TRUE(Utils::buildMaterialMap(*settings, flags).isSuccess());
    // Three entries were added but material 4 appears twice, and the second replaces the first.
    EXPECT_EQ(2, flags.getSize());
    zvGeometry g;
    addTriangle(g, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), 4);
    addTriangle(g, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), -1);
    addTriangle(g, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), 5);
    zvaiCarverTree* noCarvers = new zvaiCarverTree;
    ASSERT_TRUE(noCarvers->build(&settings->m_carvers, &settings->m_painters).isSuccess());
    // Material 4 is cutting and no longer walkable. Material -1 has stored flags of 0 and is
    // neither, so a stored zero must not be taken for a missing entry. Material 5 has no entry and
    // gets the walkable default.
    const bool walkable[] = {false, false, true};
    const bool cutting[] = {true, false, false};
    for (int t = 0; t < 3; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(walkable[t], Utils::isTriangleWalkable(g, t, *settings, *noCarvers, flags));
        EXPECT_EQ(cutting[t], Utils::isTriangleCutting(g, t, *settings, flags));
    }
    // The older drivers' name answers the same.
    zvaiMaterialFlagsMap again;
    // Starts as a failure, so the check below passes only if the call writes its result.
    zvResult result = ZV_FAILURE;
    Utils::buildMaterialFlagsMap(result, *settings, again);
    EXPECT_TRUE(result.isSuccess());
    EXPECT_EQ(zvUint64(Settings::MATERIAL_CUTTING), again.getWithDefault(4, 0));
    noCarvers->removeReference();
    settings->removeReference();
}

TEST(zvaiNavMeshGenerationInputsTest, WalkabilityAsksTheSlopeUnlessClimbingAndThenTheCarvers)
{
    Settings* settings = new Settings;
    addBoxCarver(*settings, box(v(5, -1, -1), v(7, 2, 1)));
    zvaiMaterialFlagsMap flags;
    ASSERT_TRUE(Utils::buildMaterialMap(*settings, flags).isSuccess());
    zvaiCarverTree* carvers = new zvaiCarverTree;
    ASSERT_TRUE(carvers->build(&settings->m_carvers, &settings->m_painters).isSuccess());
    zvGeometry g;
    addTriangle(g, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0));       // floor
    // The normal of this triangle is horizontal, so it fails the slope test whatever its winding.
    addTriangle(g, v(0, 0, 0), v(1, 0, 0), v(0, 0, 1));       // wall
    addTriangle(g, v(5.5f, 0, 0), v(6, 0, 0), v(5.5f, 1, 0)); // floor inside the carver
    EXPECT_TRUE(Utils::isTriangleWalkable(g, 0, *settings, *carvers, flags));
    EXPECT_FALSE(Utils::isTriangleWalkable(g, 1, *settings, *carvers, flags));
    EXPECT_FALSE(Utils::isTriangleWalkable(g, 2, *settings, *carvers, flags));
    // The map and the tree are already built and stay in use; the switch is read from the settings
    // at each query. With climbing on, the wall passes without a slope test.
    settings->m_wallClimbingSettings.m_enableWallClimbing = true;
    EXPECT_TRUE(Utils::isTriangleWalkable(g, 1, *settings, *carvers, flags));
    carvers->removeReference();
    settings->removeReference();
}

TEST(zvaiNavMeshGenerationInputsTest, CarversAndTheClipBoxFollowTheBoundsAndTheCharacter)
{
    const zvAabb bounds = box(v(0, 0, 0), v(10, 10, 1));
    // The expected boxes follow from a width of 1 and a height of 2. The clip box adds the height
    // on top, so z = 1 becomes 3. Shrinking first widens the bounds by half the width, 0.5 on
    // every side, which gives a top of 1 + 0.5 + 2 = 3.5. Climbing extends the clip box by the
    // height in all directions, as from 0 to -2 and from 10 to 12, while the carved box keeps the
    // bounds.
    struct Case
    {
        const char* what;
        zvAabb bounds;
        zvUint8 widthUsage;
        bool climbing;
        bool boundsCarver;
        zvAabb carved; // the inverted volume's box
        zvAabb clip;
        bool flatWarning;
    } cases[] = {
        {"no bounds", zvAabb(), Settings::BLOCK_EDGES, false, false, zvAabb(), zvAabb(), false},
        {"bounds", bounds, Settings::BLOCK_EDGES, false, true, bounds, box(v(0, 0, 0), v(10, 10, 3)), false},
        {"shrinking", bounds, Settings::SHRINK_NAV_MESH, false, true,
         box(v(-0.5f, -0.5f, -0.5f), v(10.5f, 10.5f, 1.5f)), box(v(-0.5f, -0.5f, -0.5f), v(10.5f, 10.5f, 3.5f)), false},
        {"climbing", bounds, Settings::NONE, true, true, bounds, box(v(-2, -2, -2), v(12, 12, 3)), false},
        {"flat", box(v(0, 0, 0), v(10, 10, 0)), Settings::BLOCK_EDGES, false, true, box(v(0, 0, 0), v(10, 10, 0)),
         box(v(0, 0, 0), v(10, 10, 2)), true},
    };
    // An empty box stands for having no bounds. No bounds carver is made then, so the carved box
    // of this row is not compared.
    cases[0].bounds.setEmpty();
    cases[0].clip.setEmpty();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settings* s = new Settings;
        s->m_boundsAabb = c.bounds;
        s->m_characterWidthUsage = c.widthUsage;
        s->m_minCharacterWidth = 1.0f;
        s->m_characterHeight = 2.0f;
        s->m_wallClimbingSettings.m_enableWallClimbing = c.climbing;
        s->m_carvers.pushBack(ZV_NULL);
        addBoxCarver(*s, box(v(2, 2, 50), v(3, 3, 51))); // above the clip box
        addBoxCarver(*s, box(v(2, 2, 0), v(3, 3, 1)));
        // The null entry sits at index 0, so the two box carvers follow at 1 and 2.
        const zvaiCarver* far = s->m_carvers[1];
        const zvaiCarver* near = s->m_carvers[2];
        CarverSet set;
        zvAabb clip;
        zvTest::MessageCapture capture;
        ASSERT_TRUE(Utils::gatherCarvers(*s, set.carvers, clip).isSuccess());
        EXPECT_EQ(c.flatWarning, capture.hasId(0x35DF8878));
        EXPECT_TRUE(sameBox(c.clip, clip));
        const zvaiCarver* const* begin = set.carvers.begin();
        const zvaiCarver* const* end = set.carvers.end();
        EXPECT_NE(end, std::find(begin, end, nullptr));
        EXPECT_NE(end, std::find(begin, end, near));
        // The far carver starts at z = 50, above the highest clip box, whose top is 3.5. It is
        // dropped when there are bounds and kept when there are none.
        EXPECT_EQ(!c.boundsCarver, end != std::find(begin, end, far));
        // The total is 3 either way: null, near and far without bounds, or null, near and the
        // bounds carver with them.
        EXPECT_EQ(3, set.carvers.getSize());
        for (const zvaiCarver* k : set.carvers)
        {
            if (k && k != near && k != far)
            {
                // Whatever is neither null nor one of the two boxes can only be the carver made
                // for the bounds. The cast relies on its volume being the inverted box.
                const zvaiInvertedAabbVolume* inverted = static_cast<const zvaiInvertedAabbVolume*>(k->getVolume());
                EXPECT_TRUE(sameBox(c.carved, inverted->m_aabb));
                EXPECT_EQ(c.widthUsage == Settings::SHRINK_NAV_MESH, k->getErodeEdges());
            }
        }
        // The settings go before the set does, so the gathered carvers must hold references of
        // their own.
        s->removeReference();
    }
}

TEST(zvaiNavMeshGenerationInputsTest, TheWorkingCopyIsClippedAndWoundCounterClockwise)
{
    zvGeometry source;
    addTriangle(source, v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), 7);
    addTriangle(source, v(1, 0, 0), v(2, 0, 0), v(2, 1, 0), 8);        // touches x = 1
    addTriangle(source, v(1.01f, 0, 0), v(2, 0, 0), v(2, 1, 0), 9);    // clear of it
    addTriangle(source, v(0, 0, 0), v(0.5f, 0, 0), v(0, 0.5f, 0), 10); // shares nothing
    // Material 8 touches the box at x = 1 and is kept, so contact counts as overlap, while
    // material 9 starts at 1.01 and is dropped. The three triangles that remain bring nine
    // vertices; those of the dropped one are not copied.
    const zvAabb clip = box(v(-1, -1, -1), v(1, 1, 1));

    zvGeometry ccw;
    ASSERT_TRUE(Utils::copyInputGeometry(ccw, source, clip, Settings::WINDING_CCW).isSuccess());
    ASSERT_EQ(3, ccw.m_triangles.getSize());
    EXPECT_EQ(7, ccw.m_triangles[0].m_material);
    EXPECT_EQ(8, ccw.m_triangles[1].m_material);
    EXPECT_EQ(10, ccw.m_triangles[2].m_material);
    EXPECT_EQ(9, ccw.m_vertices.getSize());

    zvGeometry swapped(source);
    // Flipping the input and also declaring it clockwise must cancel out, so both copies should
    // hold the same triangles with their corners in the same order.
    Utils::flipTriangleWinding(swapped);
    zvGeometry cw;
    ASSERT_TRUE(Utils::copyInputGeometry(cw, swapped, clip, Settings::WINDING_CW).isSuccess());
    ASSERT_EQ(ccw.m_triangles.getSize(), cw.m_triangles.getSize());
    for (int i = 0; i < cw.m_triangles.getSize(); ++i)
    {
        SCOPED_TRACE(i);
        const zvGeometry::Triangle& a = ccw.m_triangles[i];
        const zvGeometry::Triangle& b = cw.m_triangles[i];
        for (int k : {0, 1, 2})
        {
            // Reads the corners as an array, which relies on m_a, m_b and m_c lying next to each
            // other in that order. Positions are compared instead of indices, so the copies may
            // number their vertices differently.
            const int ia = (&a.m_a)[k], ib = (&b.m_a)[k];
            EXPECT_TRUE(ccw.m_vertices[ia].allExactlyEqual<3>(cw.m_vertices[ib]));
        }
    }

    zvAabb empty;
    // An empty clip box means no clipping, not that everything is cut away.
    empty.setEmpty();
    zvGeometry all;
    ASSERT_TRUE(Utils::copyInputGeometry(all, source, empty, Settings::WINDING_CCW).isSuccess());
    EXPECT_EQ(source.m_triangles.getSize(), all.m_triangles.getSize());
    EXPECT_EQ(source.m_vertices.getSize(), all.m_vertices.getSize());
}

TEST(zvaiNavMeshGenerationInputsTest, TheTreeHoldsOneLeafPerChosenTriangle)
{
    Settings* settings = new Settings;
    zvGeometry g;
    for (int i = 0; i < 5; ++i)
    {
        // Each triangle is one unit wide and starts three units after the last, so their boxes do
        // not touch.
        addTriangle(g, v(float(3 * i), 0, 0), v(float(3 * i + 1), 0, 0), v(float(3 * i), 1, 0));
    }
    zvBitField chosen(5, 0);
    chosen.set(0);
    chosen.set(2);
    chosen.set(3);
    zvcdDynamicAabbTree* tree = new zvcdDynamicAabbTree;
    {
        zvTest::TimerCapture timers;
        ASSERT_TRUE(Utils::buildDynamicTree(g, *settings, chosen, *tree).isSuccess());
        const std::vector<std::string> labels = timers.labels();
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "TtinsertLeaves"));
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "Ttrebuild"));
    }
    EXPECT_EQ(3, tree->getNumLeaves());
    zvArray<zvUint32, zvContainerTempAllocator> leaves;
    // The query box covers all five triangles, so 1 and 4 can be absent only because their bits
    // were not set.
    ASSERT_TRUE(tree->queryAabbIntoArray(box(v(-1, -1, -1), v(100, 2, 1)), leaves).isSuccess());
    std::vector<zvUint32> data(leaves.begin(), leaves.end());
    // The order of the leaves depends on the shape of the tree, so they are sorted before the
    // comparison. A leaf's data is the index of its triangle.
    std::sort(data.begin(), data.end());
    EXPECT_EQ((std::vector<zvUint32>{0, 2, 3}), data);
    tree->removeReference();
    settings->removeReference();
}

TEST(zvaiNavMeshGenerationInputsTest, GenerationRaysSeeInputCarversAndExtrusionsAndExcludeNoFace)
{
    zvaiEdgeGeometryRaycaster* raycaster = new zvaiEdgeGeometryRaycaster;
    // Set to a real face index first, so that the reset to -1 is visible.
    raycaster->m_ignoredFaceIndex = 3;
    raycaster->configureForGeneration();
    EXPECT_EQ(13, raycaster->m_faceFlagMask);
    EXPECT_EQ(-1, raycaster->m_ignoredFaceIndex);
    raycaster->removeReference();
}
