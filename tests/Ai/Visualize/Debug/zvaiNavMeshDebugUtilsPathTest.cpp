/*
 * Tests how zvaiNavMeshDebugUtils draws paths, corridors, edge lists and single faces, and how it
 * reports mesh memory. A Handler records the display calls; it is passed in directly or sits
 * behind GlobalDisplay for the functions that take no handler. The assertions compare recorded
 * operations, colours, tags and points with values worked out by hand. Warnings and printed text
 * are read through zvTest::MessageCapture, which has to exist before the call it listens to.
 * Meshes and search outputs made with new are reference counted, and the test that made one drops
 * its reference at the end.
 */
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>

#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include "zvaiVisualizeTestHelpers.h"

#include <gtest/gtest.h>

using zvaiVisualizeTest::GlobalDisplay;
using zvaiVisualizeTest::Handler;
using zvaiVisualizeTest::near;
typedef zvaiAstarOutputParameters Status;

namespace
{
    const zvVector4f s_up(0, 0, 1);

    void addPoints(zvaiPath& path, const std::vector<zvVector4f>& points)
    {
        for (const zvVector4f& p : points)
            path.addPoint(p, s_up, 0, 0, 0);
    }
} // namespace

// A segment gives two triangles and an inner corner two more, and the last segment with its joint
// takes the second colour. Two points therefore give 2 triangles in that colour, three points give
// 2 + 4, and a single point has no segment to draw.
TEST(zvaiNavMeshDebugUtilsPath, RibbonSegmentsJointsAndTheLastColour)
{
    {
        zvaiPath path;
        addPoints(path, {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0)});
        Handler h;
        zvaiNavMeshDebugUtils::showPath(path, 1.0f, s_up, 0xFF00FF00, 0xFFFF0000, &h, 5, 0.5f);
        ASSERT_EQ(2u, h.m_calls.size());
        EXPECT_EQ(2, h.count("displayTriangle", 0xFFFF0000));
        // Half width max(radius / 2, 0.05) to the side, raised by the up offset.
        const auto t = h.calls("displayTriangle")[0];
        EXPECT_TRUE(near(t.m_points[0], 2, -0.5f, 0.5f));
        EXPECT_TRUE(near(t.m_points[1], 2, 0.5f, 0.5f));
        EXPECT_TRUE(near(t.m_points[2], 0, 0.5f, 0.5f));
    }
    {
        zvaiPath path;
        addPoints(path, {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(1, 1, 0)});
        Handler h;
        zvaiNavMeshDebugUtils::showPath(path, 0.0f, s_up, 0xFF00FF00, 0xFFFF0000, &h, 5, 0.0f);
        EXPECT_EQ(2, h.count("displayTriangle", 0xFF00FF00));
        EXPECT_EQ(4, h.count("displayTriangle", 0xFFFF0000));
    }
    {
        zvaiPath single;
        addPoints(single, {zvVector4f(0, 0, 0)});
        Handler h;
        zvaiNavMeshDebugUtils::showPath(single, 1.0f, s_up, 0xFF00FF00, 0xFFFF0000, &h, 5, 0.0f);
        EXPECT_TRUE(h.m_calls.empty());
    }
}

// The message is a report and not an early return: the two triangles of the one segment must still
// arrive.
TEST(zvaiNavMeshDebugUtilsPath, LocalPathsAreReportedAndStillDrawn)
{
    zvaiPath path(zvaiPath::REFERENCE_FRAME_SECTION_LOCAL);
    addPoints(path, {zvVector4f(0, 0, 0), zvVector4f(2, 0, 0)});
    zvTest::MessageCapture capture;
    Handler h;
    zvaiNavMeshDebugUtils::showPath(path, 1.0f, s_up, 0xFF00FF00, 0xFFFF0000, &h, 5, 0.0f);
    EXPECT_TRUE(capture.hasId(0x7D8F0CBD));
    EXPECT_EQ(2u, h.m_calls.size());
}

// A search that stopped early or was truncated gets one more segment, from the last path point to
// the goal, in the second colour. A successful search uses none of that colour.
TEST(zvaiNavMeshDebugUtilsPath, TerminatedSearchWithOneGoalReachesForTheGoal)
{
    zvaiPathfindingUtil::FindPathInput input(1);
    input.m_goalPoints.setSize(1);
    input.m_goalPoints[0].set(5, 0, 0);
    input.m_goalFaceKeys.pushBack(zvaiGetPackedKey(0, 3));
    input.m_searchParameters.m_up = s_up;
    input.m_agentInfo.m_diameter = 0.4f;
    zvaiPathfindingUtil::FindPathOutput* output = new zvaiPathfindingUtil::FindPathOutput();
    for (float x : {0.0f, 1.0f, 2.0f})
    {
        zvaiPath::PathPoint p;
        p.m_position.set(x, 0, 0);
        p.m_normal = s_up;
        output->m_pathOut.pushBack(p);
    }
    struct Row
    {
        zvUint8 status;
        int lastColoured;
    } rows[] = {{Status::SEARCH_TERMINATED, 4},
                {Status::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED, 4},
                {Status::SEARCH_SUCCEEDED, 0}};
    for (const Row& row : rows)
    {
        output->m_outputParameters.m_status = row.status;
        Handler h;
        zvaiNavMeshDebugUtils::showPathRequestResult(input, *output, 0xFF00FFFF, 0xFFFFA500, &h, 1, 0.001f);
        EXPECT_EQ(row.lastColoured, h.count("displayTriangle", 0xFFFFA500)) << int(row.status);
        // The last segment (its two triangles and the two of its joint) ends at the goal.
        if (row.lastColoured)
        {
            // Three path points give 2 triangles and then 2 + 2 with the joint, so index 6 is the
            // first triangle reaching from x = 2 to the goal at x = 5. The half width 0.2 is half
            // the agent diameter 0.4, and 0.001 is the height offset passed in.
            EXPECT_TRUE(near(h.calls("displayTriangle")[6].m_points[0], 5, -0.2f, 0.001f));
        }
    }
    output->removeReference();
}

TEST(zvaiNavMeshDebugUtilsPath, CorridorsEdgeListsAndSingleFacesGoToTheDebugDisplay)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 3, 1);
    Handler h;
    // Declared after the handler it is given, so it is destroyed before it. Calls that arrive this
    // way carry tag 99.
    GlobalDisplay display(h);

    // Through the right edges of faces 0 and 1: three segments between midpoints, raised by h.
    zvArray<zvaiPackedKey> crossed;
    // Edges are numbered four to a face with the right side second: 4 * 0 + 1 = 1 for face 0 and 4
    // * 1 + 1 = 5 for face 1.
    crossed.pushBack(1);
    crossed.pushBack(5);
    zvaiNavMeshDebugUtils::showEdgePath(*mesh, 0, zvVector4f(0.5f, 0.5f, 0), 2, zvVector4f(2.5f, 0.5f, 0), crossed,
                                        0xFF123456, 0.0f, 0.25f);
    ASSERT_EQ(3u, h.m_calls.size());
    EXPECT_EQ(3, h.count("displayLine", 0xFF123456));
    EXPECT_EQ(99, h.m_calls[0].m_tag);
    EXPECT_TRUE(near(h.m_calls[1].m_points[0], 1, 0.5f, 0.25f));
    EXPECT_TRUE(near(h.m_calls[1].m_points[1], 2, 0.5f, 0.25f));

    // No edges: one segment; a width gives a shadow quad and the ribbon quad.
    h.m_calls.clear();
    zvArray<zvaiPackedKey> none;
    zvaiNavMeshDebugUtils::showEdgePath(*mesh, 0, zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(0.6f, 0.5f, 0), none,
                                        0xFF123456, 0.0f, 0.0f);
    EXPECT_EQ(1u, h.m_calls.size());
    h.m_calls.clear();
    zvaiNavMeshDebugUtils::showEdgePath(*mesh, 0, zvVector4f(0.5f, 0.5f, 0), 0, zvVector4f(0.6f, 0.5f, 0), none,
                                        0xFF123456, 0.1f, 0.0f);
    EXPECT_EQ(2, h.count("displayTriangle", 0x40000000));
    EXPECT_EQ(2, h.count("displayTriangle", 0xFF123456));

    // Edges of another section are reported.
    h.m_calls.clear();
    {
        zvTest::MessageCapture capture;
        zvArray<zvaiPackedKey> edges;
        edges.pushBack(0);
        // This key names section 1, which the mesh is not, and so triggers the message. Key 0
        // before it is the bottom side of face 0, drawn from (0, 0) to (1, 0) and lifted by the
        // offset.
        edges.pushBack(zvaiGetPackedKey(1, 0));
        zvaiNavMeshDebugUtils::showEdges(*mesh, edges, 0xFF000001, zvVector4f(0, 0, 1));
        EXPECT_TRUE(capture.hasId(0x59612CCB));
    }
    ASSERT_LE(1u, h.m_calls.size());
    EXPECT_TRUE(near(h.m_calls[0].m_points[0], 0, 0, 1));
    EXPECT_TRUE(near(h.m_calls[0].m_points[1], 1, 0, 1));

    // A quad: two fan triangles, four edge lines in the inverted colour, edge and face labels.
    h.m_calls.clear();
    // The line colour flips the three channels and is opaque: 0x10 becomes 0xEF, 0x20 becomes
    // 0xDF, 0x30 becomes 0xCF. The face label comes after the four edge labels, reads index(edge
    // count) and stays at z = 0 although the triangles are raised by 0.5.
    zvaiNavMeshDebugUtils::showFace(*mesh, 1, 0x80102030, 0.5f, true, true, true);
    EXPECT_EQ(2, h.count("displayTriangle", 0x80102030));
    EXPECT_EQ(4, h.count("displayLine", 0xFFEFDFCF));
    ASSERT_EQ(5u, h.calls("display3dText").size());
    EXPECT_EQ("1(4)", h.calls("display3dText").back().m_text);
    EXPECT_TRUE(near(h.calls("display3dText").back().m_points[0], 1.5f, 0.5f, 0));
    EXPECT_TRUE(near(h.calls("displayTriangle")[0].m_points[0], 1, 0, 0.5f));
    mesh->removeReference();
}

// The four printed lines add up to 32 + 160 + 96 + 72 = 360 bytes, so the total of 504 includes
// 144 bytes that have no line of their own.
TEST(zvaiNavMeshDebugUtilsPath, MemoryReport)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 1);
    zvaiTestDetail::fillData(*mesh, 1, 2);
    // F = 2, E = 8, V = 6: U = 4 * 2 * 1 + 4 * 8 * 2 = 72; T = 72 + 96 + 160 + 32 + 144.
    EXPECT_EQ(504, zvaiNavMeshDebugUtils::getMemoryUsed(*mesh));
    zvTest::MessageCapture capture;
    zvaiNavMeshDebugUtils::reportMemoryUsed(*mesh);
    EXPECT_TRUE(capture.contains("\nMemory:\n Faces ( 2 )\t:32\n Edges ( 8 )\t:160\n Verts ( 6 )\t:96\n UserData:72\n "
                                 "Total:504"));
    mesh->removeReference();
}
