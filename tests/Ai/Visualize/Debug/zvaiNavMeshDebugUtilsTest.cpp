/*
 * Checks which triangles, lines, labels and wireframes zvaiNavMeshDebugUtils sends for a
 * navigation mesh under different DebugInfo settings. Small meshes are drawn into a recording
 * Handler as a bare mesh, as an instance bound to a section number, or as a streaming collection
 * of two sections, one of which may be absent. The expected counts follow from the grid, whose
 * faces are quads with edges numbered 4 * face + side. Tests switch off the kinds of drawing they
 * don't study, so that the remaining calls can be counted exactly. Face colours and user data
 * formatting are also tested by calling their helpers directly.
 */
#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include "zvaiVisualizeTestHelpers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using zvaiVisualizeTest::bind;
using zvaiVisualizeTest::Collection;
using zvaiVisualizeTest::Handler;
using zvaiVisualizeTest::near;
typedef zvaiNavMeshDebugUtils::DebugInfo Settings;

namespace
{
    // Each test gets its own 3 x 3 grid, so it may change faces, clusters and user data without
    // affecting another test. The destructor drops the reference that came with new.
    struct GridFixture : public ::testing::Test
    {
        GridFixture() : m_mesh(new zvaiNavMesh()) { zvaiTest::buildGrid(*m_mesh, 3, 3); }
        ~GridFixture() override { m_mesh->removeReference(); }

        // Counts recorded lines between two points in either direction, since the face that draws
        // a shared edge decides which end comes first. The default z of 0.01 is the height at
        // which the default settings draw.
        int linesBetween(const Handler& h, float ax, float ay, float bx, float by, float z = 0.01f) const
        {
            int n = 0;
            for (const auto& c : h.calls("displayLine"))
                n += (near(c.m_points[0], ax, ay, z) && near(c.m_points[1], bx, by, z)) ||
                     (near(c.m_points[0], bx, by, z) && near(c.m_points[1], ax, ay, z));
            return n;
        }

        zvaiNavMesh* m_mesh;
    };

    /// Appends a user edge of face f along its bottom side whose opposite lies in another section.
    void addExternalUserEdge(zvaiNavMesh& mesh, int f, int oppositeSection, int oppositeFace, int oppositeEdge)
    {
        // Copied by value because growing the edge array may move it, which would leave a
        // reference dangling. For the same reason the new edge is looked up after the growth,
        // while its index is the edge count read before it.
        const zvaiNavMesh::Edge side = mesh.m_edges[4 * f];
        const int e = mesh.getNumEdges();
        mesh.expandEdgesBy(1);
        zvaiNavMesh::Edge& u = mesh.m_edges[e];
        // The copy keeps the end points of the side; the flags and the opposite face and edge are
        // then replaced, so the new edge no longer leads to the side's own neighbour.
        u = side;
        u.m_flags = zvaiNavMesh::EDGE_USER | zvaiNavMesh::EDGE_EXTERNAL_OPPOSITE;
        u.m_oppositeFace = zvaiGetPackedKey(oppositeSection, oppositeFace);
        u.m_oppositeEdge = zvaiGetPackedKey(oppositeSection, oppositeEdge);
        // A face refers to its user edges as a start index and a count. This overwrites the range,
        // so a second call for the same face would detach the first edge from it.
        mesh.m_faces[f].m_startUserEdgeIndex = e;
        mesh.m_faces[f].m_numUserEdges = 1;
    }
} // namespace

// The nine quads have 36 sides: 12 on the rim, and 24 inside that pair up into 12 shared lines.
// Drawing a shared line from one side only gives 12 + 12 = 24 lines, with one colour for each
// group.
TEST_F(GridFixture, DefaultsDrawTranslucentFacesAndEachEdgeOnce)
{
    Handler h;
    zvaiNavMeshDebugUtils::showNavMesh(&h, 7, Settings(), *m_mesh);

    // Nine quads, two fan triangles each: sum of (edges - 2).
    const auto triangles = h.calls("displayTriangle");
    ASSERT_EQ(18u, triangles.size());
    for (const auto& t : triangles)
    {
        EXPECT_EQ(0x3FFFA500u, t.m_color);
        EXPECT_EQ(7, t.m_tag);
        EXPECT_EQ(0u, t.m_id);
        EXPECT_NEAR(0.01f, t.m_points[0].getComponent<2>(), 1e-6f);
    }
    EXPECT_EQ(12, h.count("displayLine", 0xFFFF0000));
    EXPECT_EQ(12, h.count("displayLine", 0xFF0000FF));
    EXPECT_EQ(24u, h.calls("displayLine").size());
    EXPECT_TRUE(h.calls("display3dText").empty());
    EXPECT_TRUE(h.calls("displayGeometry").empty());
    // Faces 4 and 7 share the line y = 2 from x = 1 to 2; face 4 draws it.
    EXPECT_EQ(1, linesBetween(h, 1, 2, 2, 2));
}

TEST_F(GridFixture, NothingToDrawReturnsAtOnce)
{
    Settings s;
    s.m_showFaces = s.m_showEdges = s.m_showUserEdges = false;
    Handler h;
    zvaiNavMeshDebugUtils::showNavMesh(&h, 0, s, *m_mesh);
    EXPECT_TRUE(h.m_calls.empty());
}

// Each section is a 2 x 2 grid, so two edges of each lie on the common border. Unlike a shared
// edge inside a section, a border edge is drawn by both owners, giving 2 + 2 = 4 lines. With one
// section switched off the other still draws its 2.
TEST(zvaiNavMeshDebugUtils, EdgesToAnotherSectionAreDrawnFromBothSidesAndDisabledSectionsSkipped)
{
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildTwoSections(*a, *b, 2);
    auto ia = bind(*a, 0);
    auto ib = bind(*b, 1);
    Collection both({ia.get(), ib.get()});
    {
        Handler h;
        zvaiNavMeshDebugUtils::showStreamingCollection(&h, 1, Settings(), both.m_collection);
        EXPECT_EQ(4, h.count("displayLine", 0xFF00FFFF));
        EXPECT_EQ(16u, h.calls("displayTriangle").size());
    }
    {
        Settings s;
        // Entries are indexed by section. Both start at 0 and then entry 1 is set, so section 0 is
        // skipped and the remaining triangles lie at x >= 2.
        s.m_instanceEnabled.setSizeAndFill(2, 0);
        s.m_instanceEnabled.assign(1, 1);
        Handler h;
        zvaiNavMeshDebugUtils::showStreamingCollection(&h, 1, s, both.m_collection);
        EXPECT_EQ(2, h.count("displayLine", 0xFF00FFFF));
        for (const auto& t : h.calls("displayTriangle"))
            EXPECT_GE(t.m_points[0].getComponent<0>(), 2.0f);
    }
    a->removeReference();
    b->removeReference();
}

// In a 2 x 2 section the four inner lines are seen from both of their faces, which gives 8
// connections, and the two border edges add one each. Two loaded sections make 20 lines; a section
// on its own makes 8, because a border edge whose section is not there is passed over.
TEST(zvaiNavMeshDebugUtils, EdgeConnectionsFollowExternalOppositesIntoTheirOwnSection)
{
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildTwoSections(*a, *b, 2);
    auto ia = bind(*a, 0);
    auto ib = bind(*b, 1);
    Settings s;
    s.m_showFaces = s.m_showEdges = s.m_showUserEdges = false;
    s.m_showEdgeConnections = true;
    // A zero offset keeps the points on z = 0, which the comparison in the loop below relies on.
    s.m_displayOffset.setZero();

    // Section A's right side x = 2 meets B's left side: every line from A's border lands on x = 2
    // (B's own edge), not at whatever edge of A carries B's index.
    Handler h;
    Collection both({ia.get(), ib.get()});
    zvaiNavMeshDebugUtils::showStreamingCollection(&h, 0, s, both.m_collection);
    // The loop passes the point's own y to near, so the test is on x and z alone. Two border edges
    // of A and two of B start on x = 2, hence 4.
    int crossing = 0;
    for (const auto& c : h.calls("displayLine"))
        if (near(c.m_points[0], 2.0f, c.m_points[0].getComponent<1>(), 0.0f))
        {
            ++crossing;
            EXPECT_NEAR(2.0f, c.m_points[1].getComponent<0>(), 1e-5f);
        }
    EXPECT_EQ(4, crossing);

    // Each side of the four shared edges of a section draws its own line.
    EXPECT_EQ(2u * (8u + 2u), h.calls("displayLine").size());

    // With B not loaded the border edges of A draw no connection; A's shared edges still do.
    Handler alone;
    Collection onlyA({ia.get(), ZV_NULL});
    zvaiNavMeshDebugUtils::showStreamingCollection(&alone, 0, s, onlyA.m_collection);
    EXPECT_EQ(8u, alone.calls("displayLine").size());

    // B drawn on its own keeps its section: its border edges name section 0, which is not there.
    Handler onlyB;
    zvaiNavMeshDebugUtils::showNavMeshInstance(&onlyB, 0, s, *ib);
    EXPECT_EQ(8u, onlyB.calls("displayLine").size());
    for (const auto& c : onlyB.calls("displayLine"))
        EXPECT_GE(c.m_points[1].getComponent<0>(), 2.0f - 1e-5f) << "no line into B's own far side";
    a->removeReference();
    b->removeReference();
}

// Colour and alpha are chosen separately: the face colour stays FFA500 while alpha is 0x3F by
// default, 0xCC when lit, 0x0F when hidden and 0xFF without transparency. A highlighted region
// replaces both, giving 0xA0FF6400, and takes priority over the region, lighting and cluster
// options set in the same row.
TEST_F(GridFixture, FaceColourTable)
{
    zvaiTestDetail::fillData(*m_mesh, 1, 1);
    m_mesh->m_faces[2].m_clusterIndex = 5;
    m_mesh->m_faces[3].m_clusterIndex = 5;
    auto instance = bind(*m_mesh, 0);
    instance->m_faceFlags.setSize(9);
    for (int f = 0; f < 9; ++f)
        instance->m_faceFlags[f] = 0;
    instance->m_faceFlags[8] = zvaiNavMesh::FACE_HIDDEN;
    const zvUint32 materials[3] = {0xFF112233, 0xFF445566, 0xFF778899};
    // Face 1 alone is in region 1. Face 0 is in region 0, so highlighting region 0 affects it.
    zvArray<int> regions;
    regions.setSize(9);
    for (int f = 0; f < 9; ++f)
        regions[f] = 0;
    regions[1] = 1;

    struct Row
    {
        const char* name;
        // Lambdas without a capture convert to this plain function pointer, so a row can't capture
        // a local variable. It can act only on the Settings it is handed.
        void (*set)(Settings&);
        int face;
        zvUint32 expected;
    } rows[] = {
        {"default", [](Settings&) {}, 0, 0x3FFFA500},
        {"opaque", [](Settings& s) { s.m_allowFaceTransparency = false; }, 0, 0xFFFFA500},
        {"lit", [](Settings& s) { s.m_lightFaces = true; }, 0, 0xCCFFA500},
        {"hidden", [](Settings& s) { s.m_showHiddenFaces = true; }, 8, 0x0FFFA500},
        {"highlight wins",
         [](Settings& s)
         {
             s.m_highlightSingleRegionIndex = 0;
             s.m_colorRegions = s.m_lightFaces = s.m_showClusters = true;
         },
         0, 0xA0FF6400},
        {"highlight opaque",
         [](Settings& s)
         {
             s.m_highlightSingleRegionIndex = 0;
             s.m_allowFaceTransparency = false;
         },
         0, 0xFFFF6400},
        {"region palette", [](Settings& s) { s.m_colorRegions = true; }, 1, 0x3FCCCC99},
        // Face 1's first data word is 16: 16 mod 3 = 1.
        {"material", [](Settings& s) { s.m_numMaterialColors = 3; }, 1, 0x3F445566},
    };
    for (const Row& row : rows)
    {
        Settings s;
        // The palette is given to every row but has no effect until a row sets
        // m_numMaterialColors, as the default row shows. The material row takes entry 1,
        // 0xFF445566, and its alpha gives way to the usual 0x3F.
        s.m_materialColors = materials;
        row.set(s);
        EXPECT_EQ(row.expected, zvaiNavMeshDebugUtils::getFaceColor(*instance, s, regions, row.face)) << row.name;
    }

    // One cluster, one variation; a face without a cluster keeps its colour.
    Settings clusters;
    clusters.m_showClusters = true;
    // Faces 2 and 3 were put in cluster 5 above, so their colours must agree. The variation
    // touches the colour channels and leaves the alpha at 0x3F.
    const zvUint32 c2 = zvaiNavMeshDebugUtils::getFaceColor(*instance, clusters, regions, 2);
    EXPECT_EQ(c2, zvaiNavMeshDebugUtils::getFaceColor(*instance, clusters, regions, 3));
    EXPECT_NE(0x3FFFA500u, c2);
    EXPECT_EQ(0x3Fu, c2 >> 24);
    EXPECT_EQ(0x3FFFA500u, zvaiNavMeshDebugUtils::getFaceColor(*instance, clusters, regions, 0));

    // Material colours asked for but not given: reported, and the face colour stands.
    zvTest::MessageCapture capture;
    Settings missing;
    missing.m_numMaterialColors = 2;
    EXPECT_EQ(0x3FFFA500u, zvaiNavMeshDebugUtils::getFaceColor(*instance, missing, regions, 0));
    EXPECT_TRUE(capture.hasId(0x7B631812));
}

// By default the hidden face is left out, which leaves 8 * 2 = 16 triangles. When it is shown, its
// own offset is added to the general one: 0.01 + 1.0 = 1.01.
TEST_F(GridFixture, HiddenFacesAreSkippedOrDrawnRaised)
{
    auto instance = bind(*m_mesh, 0);
    instance->m_faceFlags.setSize(9);
    for (int f = 0; f < 9; ++f)
        instance->m_faceFlags[f] = 0;
    instance->m_faceFlags[4] = zvaiNavMesh::FACE_HIDDEN;
    Settings s;
    s.m_showEdges = false;
    Handler skipped;
    zvaiNavMeshDebugUtils::showNavMeshInstance(&skipped, 0, s, *instance);
    EXPECT_EQ(16u, skipped.calls("displayTriangle").size());

    s.m_showHiddenFaces = true;
    s.m_hiddenFaceOffset.set(0.0f, 0.0f, 1.0f);
    Handler shown;
    zvaiNavMeshDebugUtils::showNavMeshInstance(&shown, 0, s, *instance);
    EXPECT_EQ(2, shown.count("displayTriangle", 0x0FFFA500));
    for (const auto& t : shown.calls("displayTriangle"))
        if (t.m_color == 0x0FFFA500)
        {
            EXPECT_NEAR(1.01f, t.m_points[0].getComponent<2>(), 1e-6f);
        }
}

// A face label is index(edge count), then -H for a hidden face, then a space and the user data in
// brackets. The space stays when there is no data to add, so the expected text of face 0 ends with
// one.
TEST_F(GridFixture, LabelsAndUserData)
{
    zvaiTestDetail::fillData(*m_mesh, 1, 1);
    auto instance = bind(*m_mesh, 0);
    instance->m_faceFlags.setSize(9);
    for (int f = 0; f < 9; ++f)
        instance->m_faceFlags[f] = 0;
    instance->m_faceFlags[1] = zvaiNavMesh::FACE_HIDDEN;
    Settings s;
    s.m_showFaces = s.m_showEdges = s.m_showUserEdges = false;
    s.m_labelFaces = s.m_showFaceData = s.m_showHiddenFaces = true;
    Handler h;
    zvaiNavMeshDebugUtils::showNavMeshInstance(&h, 0, s, *instance);
    std::set<std::string> texts;
    for (const auto& c : h.calls("display3dText"))
        texts.insert(c.m_text);
    // Face 0's data word is 0 and adds nothing; face 2's is 32.
    EXPECT_EQ(9u, texts.size());
    EXPECT_TRUE(texts.count("0(4) "));
    EXPECT_TRUE(texts.count("1(4)-H [16]"));
    EXPECT_TRUE(texts.count("2(4) [32]"));

    // Only faces whose box meets the pruning box keep their labels.
    s.m_pruneLabelsAabb.m_min.set(0.1f, 0.1f, -1.0f);
    s.m_pruneLabelsAabb.m_max.set(0.9f, 0.9f, 1.0f);
    Handler pruned;
    zvaiNavMeshDebugUtils::showNavMeshInstance(&pruned, 0, s, *instance);
    ASSERT_EQ(1u, pruned.calls("display3dText").size());
    EXPECT_EQ("0(4) ", pruned.calls("display3dText")[0].m_text);

    // A block of zeros prints nothing, but once one word is non-zero the zeros are printed too, so
    // that positions stay readable. Words are shown as signed numbers, which turns 0xFFFFFFFF into
    // -1.
    struct Row
    {
        std::vector<zvUint32> words;
        const char* text;
    } rows[] = {{{3, 0, 7}, "[3, 0, 7]"}, {{5}, "[5]"}, {{0, 0}, ""}, {{0xFFFFFFFF}, "[-1]"}};
    for (const Row& row : rows)
    {
        zvStringBuf text;
        zvaiNavMeshDebugUtils::formatUserData(int(row.words.size()), text, row.words.data());
        EXPECT_STREQ(row.text, text.cString());
    }
}

// Labels belong to a side of a face and not to a line, so a shared edge is labelled from both
// faces: 9 * 4 = 36 labels, with as many leader lines.
TEST_F(GridFixture, EdgeLabelsSitInsideTheFaceWithALeader)
{
    Settings s;
    s.m_showFaces = s.m_showEdges = s.m_showUserEdges = false;
    s.m_labelEdges = true;
    s.m_displayOffset.setZero();
    Handler h;
    zvaiNavMeshDebugUtils::showNavMesh(&h, 0, s, *m_mesh);
    ASSERT_EQ(36u, h.calls("display3dText").size());
    // Edge 0 of face 0 runs (0,0) -> (1,0): its label is 0.47 along, moved 1 % of its length into the face.
    const auto first = h.calls("display3dText")[0];
    EXPECT_EQ("0 ", first.m_text);
    EXPECT_TRUE(near(first.m_points[0], 0.47f, 0.01f, 0.0f));
    EXPECT_EQ(36, h.count("displayLine", 0xFF800080));
}

// The faces are triangles, so one recorded call stands for one face. Along +z the heights come out
// as 3, 3, 2, 1, and of the two faces at height 3, face 2 precedes face 1.
TEST(zvaiNavMeshDebugUtils, SortedFacesGoFromTheHighestKeyDownAndTiesFromTheHighestIndex)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    // Faces 0 .. 3 at heights 1, 3, 3, 2.
    const float heights[4] = {1, 3, 3, 2};
    for (int f = 0; f < 4; ++f)
        zvaiTest::addPolygon(*mesh,
                             {zvVector4f(float(2 * f), 0, heights[f]), zvVector4f(float(2 * f + 1), 0, heights[f]),
                              zvVector4f(float(2 * f + 1), 1, heights[f])});
    Settings s;
    s.m_showEdges = false;
    s.m_sortTransparentFaces = true;
    s.m_sortDirection.set(0, 0, 1);
    Handler h;
    zvaiNavMeshDebugUtils::showNavMesh(&h, 0, s, *mesh);
    // Face f spans x from 2f to 2f + 1, so integer halving of a corner's x gives f whichever
    // corner is recorded first; for x = 5 it is 5 / 2 = 2.
    std::vector<int> order;
    for (const auto& t : h.calls("displayTriangle"))
        order.push_back(int(t.m_points[0].getComponent<0>()) / 2);
    EXPECT_EQ((std::vector<int>{2, 1, 3, 0}), order);
    mesh->removeReference();
}

// Without the middle cell the two remaining faces are not connected and form two regions of one
// quad each. No region array is passed in, so showNavMesh has to work the regions out itself.
TEST(zvaiNavMeshDebugUtils, SingleRegionComputesItsOwnRegions)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::GridOptions options;
    options.m_nx = 3;
    options.m_ny = 1;
    options.m_holes = {1};
    zvaiTest::buildGrid(*mesh, options);
    Settings s;
    s.m_showEdges = false;
    for (int region = 0; region < 2; ++region)
    {
        s.m_showSingleRegionIndex = region;
        Handler h;
        zvaiNavMeshDebugUtils::showNavMesh(&h, 0, s, *mesh);
        EXPECT_EQ(2u, h.calls("displayTriangle").size()) << region;
    }
    mesh->removeReference();
}

// The pair joins edge 0 of face 0 to edge 4 * 8 + 2 = 34 of face 8. Both user edges get a line,
// but the ladder between them is sent once for the pair.
TEST_F(GridFixture, LoadedUserEdgePairDrawsBothSidesAndOneLadder)
{
    zvaiTest::addUserEdgePair(*m_mesh, 0, 0, 8, 4 * 8 + 2, 1.0f);
    Settings s;
    s.m_showFaces = s.m_showEdges = false;
    Handler h;
    zvaiNavMeshDebugUtils::showNavMesh(&h, 0, s, *m_mesh);
    EXPECT_EQ(2, h.count("displayLine", 0xFF00FFFF));
    ASSERT_EQ(1u, h.m_wireframes.size());
    EXPECT_EQ(1, h.count("displayGeometry", 0x7F00FFFF));
    // Both edges open: arrowheads at both ends (3 lines each), eight rungs of rails (3 lines each).
    EXPECT_EQ(2u * 30u, h.m_wireframes[0].size());
    // Labels (empty without labelEdges) are sent for both user edges.
    EXPECT_EQ(2u, h.calls("display3dText").size());
}

// With the opposite section absent there is no far edge to span a ladder to, so just the line of
// the loaded side is drawn. Once both sections are loaded, two lines and a single ladder appear.
TEST(zvaiNavMeshDebugUtils, UserEdgeToAnUnloadedSectionIsAPlainLine)
{
    zvaiNavMesh* a = new zvaiNavMesh();
    zvaiNavMesh* b = new zvaiNavMesh();
    zvaiTest::buildGrid(*a, 2, 2);
    zvaiTest::buildGrid(*b, 2, 2);
    // The order of these two calls matters. The first reads B's edge count before B grows, so 16
    // is the index B's user edge is about to get. The second reads A's count after A has grown to
    // 17 and subtracts one to name A's new edge, 16.
    addExternalUserEdge(*a, 0, 1, 3, b->getNumEdges());
    addExternalUserEdge(*b, 3, 0, 0, a->getNumEdges() - 1);
    auto ia = bind(*a, 0);
    auto ib = bind(*b, 1);
    Settings s;
    s.m_showFaces = s.m_showEdges = false;
    s.m_labelEdges = true;
    {
        Handler h;
        Collection onlyA({ia.get(), ZV_NULL});
        zvaiNavMeshDebugUtils::showStreamingCollection(&h, 0, s, onlyA.m_collection);
        EXPECT_EQ(1, h.count("displayLine", 0xFF00FFFF));
        EXPECT_TRUE(h.m_wireframes.empty());
        // The edge pass labels the 16 ordinary edges; the user edge adds its own.
        ASSERT_EQ(17u, h.calls("display3dText").size());
        // The ordinary edges of a 2 x 2 grid are 0 to 15, so the label 16 can come only from the
        // appended user edge.
        int userLabels = 0;
        for (const auto& c : h.calls("display3dText"))
            userLabels += c.m_text == "16 ";
        EXPECT_EQ(1, userLabels);
    }
    {
        Handler h;
        Collection both({ia.get(), ib.get()});
        zvaiNavMeshDebugUtils::showStreamingCollection(&h, 0, s, both.m_collection);
        EXPECT_EQ(2, h.count("displayLine", 0xFF00FFFF));
        EXPECT_EQ(1u, h.m_wireframes.size());
    }
    a->removeReference();
    b->removeReference();
}
