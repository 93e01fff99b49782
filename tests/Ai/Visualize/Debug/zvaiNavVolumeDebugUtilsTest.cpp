/*
 * Tests the drawing of navigation volumes, their memory report, and the building and display of
 * boundary geometry. makeVolume turns a list of integer boxes into a volume whose quantised units
 * equal world units, so expected points, areas and triangle counts can be read off the boxes.
 * Drawing tests record the calls that arrive through GlobalDisplay, while geometry tests examine
 * the built triangles, first for hand-made layouts and then against a voxel count over seeded
 * random ones. Triangles come in consecutive pairs that form quads, and displayGeometry depends on
 * that pairing.
 */
#include <Ai/Visualize/Debug/zvaiNavVolumeDebugUtils.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolume.h>
#include <Ai/Pathfinding/NavVolume/zvaiNavVolumeInstance.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Support/zvTestSupport.h>

#include "zvaiVisualizeTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using zvaiVisualizeTest::GlobalDisplay;
using zvaiVisualizeTest::Handler;
using zvaiVisualizeTest::Ref;
typedef zvaiNavVolumeDebugUtils Utils;
typedef std::array<int, 6> Box; // min x, y, z, max x, y, z in quantisation units

namespace
{
    // Two boxes share part of a face when they touch along exactly one axis and overlap in the
    // other two. {0,0,0,1,1,1} and {1,0,0,2,1,1} touch in x and overlap in y and z, so they
    // qualify. Boxes meeting at an edge touch along two axes, and a gap along an axis counts as
    // neither, so both cases fail.
    bool touchOnFace(const Box& a, const Box& b)
    {
        int touching = 0, overlapping = 0;
        for (int i = 0; i < 3; ++i)
        {
            if (a[i] == b[i + 3] || b[i] == a[i + 3])
                ++touching;
            else if (a[i] < b[i + 3] && b[i] < a[i + 3])
                ++overlapping;
        }
        return touching == 1 && overlapping == 2;
    }

    /// A volume of unit quantisation over [0, size] whose cells are the boxes, joined where they
    /// share part of a face.
    Ref<zvaiNavVolume> makeVolume(const std::vector<Box>& boxes, const std::array<int, 3>& size)
    {
        Ref<zvaiNavVolume> v(new zvaiNavVolume());
        v->m_quantizationScale.set(1, 1, 1);
        v->m_quantizationOffset.setZero();
        v->m_aabb.m_min.setZero();
        v->m_aabb.m_max.set(float(size[0]), float(size[1]), float(size[2]));
        for (size_t c = 0; c < boxes.size(); ++c)
        {
            zvaiNavVolume::Cell cell;
            for (int i = 0; i < 3; ++i)
            {
                cell.m_min[i] = zvUint16(boxes[c][size_t(i)]);
                cell.m_max[i] = zvUint16(boxes[c][size_t(i + 3)]);
            }
            // A cell refers to its edges as a start index and a count, so they must be appended
            // together, before the next cell adds its own.
            cell.m_startEdgeIndex = v->m_edges.getSize();
            cell.m_numEdges = 0;
            cell.m_data = int(c);
            for (size_t o = 0; o < boxes.size(); ++o)
                if (o != c && touchOnFace(boxes[c], boxes[o]))
                {
                    zvaiNavVolume::Edge e;
                    e.m_flags = 0;
                    // With flags 0 the opposite is a plain cell index in the same volume. The
                    // loops visit ordered pairs, so a contact gives one edge in each of the two
                    // cells.
                    e.m_oppositeCell = zvUint32(o);
                    v->m_edges.pushBack(e);
                    ++cell.m_numEdges;
                }
            v->m_cells.pushBack(cell);
        }
        return v;
    }

    // Half the length of the cross product is the area. The normal follows the winding a, b, c and
    // has unit length, except for a degenerate triangle, where the division is skipped and the
    // normal is left as the cross product gave it.
    float triangleArea(const zvGeometry& g, const zvGeometry::Triangle& t, zvVector4f& normalOut)
    {
        zvVector4f ab, ac;
        ab.setSub(g.m_vertices[t.m_b], g.m_vertices[t.m_a]);
        ac.setSub(g.m_vertices[t.m_c], g.m_vertices[t.m_a]);
        normalOut.setCross(ab, ac);
        const float len = normalOut.length<3>().getReal();
        if (len > 0)
            normalOut.mul(zvSimdReal::fromFloat(1.0f / len));
        return 0.5f * len;
    }

    // Largest difference over the three low bytes. Alpha is left out because the loop stops before
    // shift 24.
    int maxChannelDifference(zvUint32 a, zvUint32 b)
    {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8)
            d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
        return d;
    }
} // namespace

// A box has 6 faces of 2 triangles, so two cells give 24 calls and index 12 is the first triangle
// of the second cell. Drawing the same volume twice shows that the colours repeat from run to run.
// The two displays live in separate scopes, so that one is gone before the next is set up.
TEST(zvaiNavVolumeDebugUtils, DefaultCellsAreSolidBoxesInSeededColours)
{
    auto volume = makeVolume({{0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 1, 1}}, {2, 1, 1});
    Handler first, second;
    {
        GlobalDisplay display(first);
        Utils::showNavVolume(Utils::DebugInfo(), *volume);
    }
    {
        GlobalDisplay display(second);
        Utils::showNavVolume(Utils::DebugInfo(), *volume);
    }
    ASSERT_EQ(24u, first.m_calls.size());
    ASSERT_EQ(first.m_calls.size(), second.m_calls.size());
    for (size_t i = 0; i < first.m_calls.size(); ++i)
    {
        EXPECT_EQ("displayTriangle", first.m_calls[i].m_op);
        EXPECT_EQ(0xB2u, first.m_calls[i].m_color >> 24);
        EXPECT_EQ(first.m_calls[i].m_color, second.m_calls[i].m_color);
        EXPECT_EQ(99, first.m_calls[i].m_tag);
    }
    // Each cell's seed (from its quantised minimum) gives it its own colour.
    EXPECT_NE(first.m_calls[0].m_color, first.m_calls[12].m_color);
}

// Transparency 0 suppresses the triangles but nothing else. Two boxes have 2 * 12 = 24 outline
// lines. The contact is stored as an edge in both cells yet gives one connection line, while the
// edge labels appear for both cells, each after the label of its cell.
TEST(zvaiNavVolumeDebugUtils, TransparentCellsStillShowOutlinesLabelsAndConnectionsOnce)
{
    auto volume = makeVolume({{0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 1, 1}}, {2, 1, 1});
    Utils::DebugInfo s;
    s.m_transparency = 0.0f;
    s.m_showCellBorders = s.m_labelCells = s.m_showEdgeConnections = s.m_labelEdges = true;
    Handler h;
    GlobalDisplay display(h);
    Utils::showNavVolume(s, *volume);
    EXPECT_TRUE(h.calls("displayTriangle").empty());
    EXPECT_EQ(24, h.count("displayLine", 0xFFFFFFFF));
    ASSERT_EQ(1, h.count("displayLine", 0xFF0000FF));
    std::vector<std::string> texts;
    for (const auto& c : h.calls("display3dText"))
        texts.push_back(c.m_text);
    EXPECT_EQ((std::vector<std::string>{"0(1) ", "0", "1(1) ", "1"}), texts);
}

// The lowest cell minimum is z = 2, so slice 0 covers z from 2 to 3. The first and third cells
// reach into it, and the third is cut off at 3 although it goes up to 4. The middle cell starts at
// 3 and is left out, hence 2 * 12 = 24 triangles.
TEST(zvaiNavVolumeDebugUtils, SliceZeroShowsTheLowestLayerOneUnitThick)
{
    auto volume = makeVolume({{0, 0, 2, 1, 1, 3}, {1, 0, 3, 2, 1, 5}, {2, 0, 2, 3, 1, 4}}, {3, 1, 5});
    Utils::DebugInfo s;
    s.m_showSingleSliceIndex = 0;
    Handler h;
    GlobalDisplay display(h);
    Utils::showNavVolume(s, *volume);
    ASSERT_EQ(24u, h.m_calls.size());
    for (const auto& c : h.m_calls)
        for (const zvVector4f& p : c.m_points)
        {
            EXPECT_GE(p.getComponent<2>(), 2.0f);
            EXPECT_LE(p.getComponent<2>(), 3.0f);
            EXPECT_TRUE(p.getComponent<0>() <= 1.0f || p.getComponent<0>() >= 2.0f);
        }
}

TEST(zvaiNavVolumeDebugUtils, ConnectionsToASectionWithoutAVolumeAreSkipped)
{
    auto volume = makeVolume({{0, 0, 0, 1, 1, 1}}, {1, 1, 1});
    zvaiNavVolume::Edge external;
    external.m_flags = zvaiNavVolume::EDGE_EXTERNAL_OPPOSITE;
    // The opposite is a packed key here, section 1 and cell 0, because the edge is flagged as
    // external.
    external.m_oppositeCell = zvaiGetPackedKey(1, 0);
    volume->m_edges.pushBack(external);
    volume->m_cells[0].m_numEdges = 1;
    Ref<zvaiNavVolumeInstance> a(new zvaiNavVolumeInstance());
    Ref<zvaiNavVolumeInstance> b(new zvaiNavVolumeInstance());
    // Both instances share one volume and differ by runtime id and translation, so the single
    // external edge exists in each of them.
    a->tempInit(volume.get());
    b->tempInit(volume.get());
    b->setRuntimeId(1);
    b->m_translation.set(1, 0, 0);
    zvaiStreamingCollection collection;
    collection.m_isTemporary = true;
    zvaiStreamingCollection::InstanceInfo info;
    info.m_volumeInstancePtr = a.get();
    collection.m_instances.pushBack(info);
    info.m_volumeInstancePtr = ZV_NULL;
    collection.m_instances.pushBack(info);

    Utils::DebugInfo s;
    s.m_showCells = false;
    s.m_showEdgeConnections = s.m_labelEdges = true;
    Handler h;
    GlobalDisplay display(h);
    Utils::showNavVolumes(s, collection);
    EXPECT_TRUE(h.m_calls.empty());

    // Filling the empty slot is the only change, so the line and the labels must come from section
    // 1 becoming available. The handler was still empty before this call, which is why it needs no
    // clearing.
    collection.m_instances[1].m_volumeInstancePtr = b.get();
    Utils::showNavVolumes(s, collection);
    EXPECT_EQ(1, h.count("displayLine", 0xFF00FFFF));
    EXPECT_EQ(2u, h.calls("display3dText").size());
}

// Ten boxes in a row have 9 contacts, stored from both sides as 18 edges; two more are added to
// make 20. The lines show 10 * 24 = 240 and 20 * 8 = 160 bytes, so the total of 528 holds 128
// bytes that are not listed.
TEST(zvaiNavVolumeDebugUtils, MemoryReport)
{
    std::vector<Box> boxes;
    for (int i = 0; i < 10; ++i)
        boxes.push_back({i, 0, 0, i + 1, 1, 1});
    auto volume = makeVolume(boxes, {10, 1, 1});
    ASSERT_EQ(18, volume->getNumEdges());
    volume->m_edges.expandBy(2);
    zvTest::MessageCapture capture;
    Utils::reportMemoryUsed(*volume);
    EXPECT_TRUE(capture.contains("\nMemory:\n Cells ( 10 )\t:240\n Edges ( 20 )\t:160\n Total:528"));
}

// Cutting the unit square from (1, 1) to (2, 2) out of a 3 x 3 square leaves two strips across the
// full width, v 0 to 1 and v 2 to 3. The pieces left and right of the hole then span v 1 to 2
// alone. The areas 3 + 3 + 1 + 1 give 8, which is 9 minus the hole.
TEST(zvaiNavVolumeDebugUtils, RectangleDifferenceSplitsAlongVFirst)
{
    zvArray<Utils::Rectangle> list;
    list.pushBack({2, 2, 1, 1}); // not normalised
    zvArray<Utils::Rectangle> out;
    Utils::subtractRectangles({0, 0, 3, 3}, list, out);
    const float expected[4][4] = {{0, 0, 3, 1}, {0, 2, 3, 3}, {0, 1, 1, 2}, {2, 1, 3, 2}};
    ASSERT_EQ(4, out.getSize());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i][0], out[i].m_u0);
        EXPECT_EQ(expected[i][1], out[i].m_v0);
        EXPECT_EQ(expected[i][2], out[i].m_u1);
        EXPECT_EQ(expected[i][3], out[i].m_v1);
    }
    // This rectangle meets the square only along the line u = 3, which removes nothing. One
    // result, after the four of the first call, also shows that the output array is replaced and
    // not appended to.
    list[0] = {3, 0, 4, 3};
    Utils::subtractRectangles({0, 0, 3, 3}, list, out);
    EXPECT_EQ(1, out.getSize());
}

TEST(zvaiNavVolumeDebugUtils, BoundaryGeometryCases)
{
    Utils::GeomteryBuildSettings settings;
    auto count = [&](const zvaiNavVolume& v)
    {
        Ref<zvGeometry> g(new zvGeometry());
        Utils::buildGeometry(settings, v, g.get());
        return g->m_triangles.getSize();
    };
    // Two cells filling their box: shared face hidden, every face on a wall, no wall uncovered.
    auto filled = makeVolume({{0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 1, 1}}, {2, 1, 1});
    EXPECT_EQ(0, count(*filled));
    settings.m_skipBoundingFaces = false;
    // Twelve box faces minus the two that cover each other leave 10 quads, or 20 triangles.
    EXPECT_EQ(20, count(*filled));
    // Half covered: the taller cell keeps the upper half of its face towards the short one.
    auto half = makeVolume({{0, 0, 0, 1, 1, 2}, {1, 0, 0, 2, 1, 1}}, {2, 1, 2});
    // The short cell's face is fully covered and disappears. The tall cell's face is replaced by
    // the one rectangle left above it, so there are 11 quads and 22 triangles.
    EXPECT_EQ(2 * (6 + 6 - 2 + 1), count(*half));
    // A null geometry does the work and keeps nothing.
    Utils::buildGeometry(settings, *half, ZV_NULL);

    // One cell in a box twice its size: the untouched wall at x = 2 faces +x, out of the volume.
    settings.m_skipBoundingFaces = true;
    auto lone = makeVolume({{0, 0, 0, 1, 1, 1}}, {2, 1, 1});
    Ref<zvGeometry> g(new zvGeometry());
    Utils::buildGeometry(settings, *lone, g.get());
    bool sawFarWall = false;
    for (const auto& t : g->m_triangles)
    {
        zvVector4f n;
        triangleArea(*g, t, n);
        // Exact comparison works because unit quantisation keeps the coordinates at small whole
        // numbers. Requiring all three corners at 2 leaves out triangles that merely touch the
        // wall with a corner or an edge.
        if (g->m_vertices[t.m_a].getComponent<0>() == 2.0f && g->m_vertices[t.m_b].getComponent<0>() == 2.0f &&
            g->m_vertices[t.m_c].getComponent<0>() == 2.0f)
        {
            sawFarWall = true;
            EXPECT_NEAR(1.0f, n.getComponent<0>(), 1e-6f);
        }
    }
    EXPECT_TRUE(sawFarWall);

    // Cells the filter rejects count as blocked.
    Ref<Utils::SetFilter> filter(new Utils::SetFilter());
    // With cell 1 rejected, the filled box looks like the lone cell in its 2 x 1 x 1 box, so both
    // geometries must have the same number of triangles.
    filter->m_allowedCells.insert(0);
    settings.m_filter = filter.get();
    Ref<zvGeometry> filtered(new zvGeometry());
    Utils::buildGeometry(settings, *filled, filtered.get());
    EXPECT_EQ(g->m_triangles.getSize(), filtered->m_triangles.getSize());
}

// Over random layouts of boxes on a small grid: the geometry's area is the number of unit faces
// between free and blocked space (blocked: inside the box and in no cell; the box's walls close
// the blocked space), and every triangle faces from blocked space into free space or out.
TEST(zvaiNavVolumeDebugUtils, BoundaryGeometryMatchesABruteForceCount)
{
    const std::array<int, 3> size = {5, 4, 3};
    // The fixed seed makes the 40 layouts repeat on each run, so the layout number in a failure
    // message is enough to reproduce it.
    zvPseudoRandomGenerator rng(1397);
    for (int layout = 0; layout < 40; ++layout)
    {
        // Random free voxels, then runs along x merged into boxes of random length.
        std::vector<int> free(size_t(size[0] * size[1] * size[2]));
        for (int& f : free)
            f = rng.nextReal01() < 0.55f;
        // Gives 1 for a free voxel, 0 for a blocked one and -1 outside the box. Both 1 and -1 are
        // non-zero, so a comparison with 0 separates blocked space from everything else.
        auto at = [&](int x, int y, int z) -> int
        {
            if (x < 0 || y < 0 || z < 0 || x >= size[0] || y >= size[1] || z >= size[2])
                return -1;
            return free[size_t((z * size[1] + y) * size[0] + x)];
        };
        std::vector<Box> boxes;
        for (int z = 0; z < size[2]; ++z)
            for (int y = 0; y < size[1]; ++y)
                for (int x = 0; x < size[0];)
                {
                    if (!at(x, y, z))
                    {
                        ++x;
                        continue;
                    }
                    // The run may stop at random while the next voxel is still free, which leaves
                    // neighbouring boxes with a shared face that the geometry must hide. The end
                    // lies beyond x, so the outer loop advances, and the boxes cover each free
                    // voxel exactly once.
                    int end = x + 1;
                    while (end < size[0] && at(end, y, z) && rng.nextReal01() < 0.6f)
                        ++end;
                    boxes.push_back({x, y, z, end, y + 1, z + 1});
                    x = end;
                }
        // Counts, for each blocked voxel, the neighbours that are free or outside the box. Faces
        // between two blocked voxels do not count.
        int expectedFaces = 0;
        for (int z = 0; z < size[2]; ++z)
            for (int y = 0; y < size[1]; ++y)
                for (int x = 0; x < size[0]; ++x)
                {
                    if (at(x, y, z))
                        continue;
                    const int n[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
                    for (const auto& d : n)
                        expectedFaces += at(x + d[0], y + d[1], z + d[2]) != 0;
                }

        auto volume = makeVolume(boxes, size);
        Ref<zvGeometry> g(new zvGeometry());
        Utils::buildGeometry(Utils::GeomteryBuildSettings(), *volume, g.get());
        float area = 0.0f;
        for (const auto& t : g->m_triangles)
        {
            zvVector4f n;
            area += triangleArea(*g, t, n);
            zvVector4f c;
            c.setAdd(g->m_vertices[t.m_a], g->m_vertices[t.m_b]);
            c.add(g->m_vertices[t.m_c]);
            c.mul(zvSimdReal::fromFloat(1.0f / 3.0f));
            // Moves from the triangle's centre along its unit normal and looks up the voxel there.
            // Triangles lie on whole-number planes, so 0.25 either way lands inside the adjoining
            // voxel: from x = 2 with normal +x, the steps reach 1.75 in voxel 1 and 2.25 in voxel
            // 2.
            auto voxel = [&](float s)
            {
                return at(int(std::floor(c.getComponent<0>() + s * n.getComponent<0>())),
                          int(std::floor(c.getComponent<1>() + s * n.getComponent<1>())),
                          int(std::floor(c.getComponent<2>() + s * n.getComponent<2>())));
            };
            EXPECT_EQ(0, voxel(-0.25f)) << "layout " << layout;
            EXPECT_NE(0, voxel(0.25f)) << "layout " << layout;
        }
        // Unit faces have area 1, so the summed area equals the count however the faces were
        // merged into larger quads. A face that is missing or built twice changes the sum.
        EXPECT_NEAR(float(expectedFaces), area, 1e-3f) << "layout " << layout;
    }
}

// Every two consecutive triangles form one quad, drawn as two triangles and four outline lines, so
// the expected counts are derived from the triangle count of the geometry.
TEST(zvaiNavVolumeDebugUtils, DisplayedQuadsAreSortedVariedAndChecked)
{
    auto volume = makeVolume({{0, 0, 0, 1, 1, 1}, {1, 0, 0, 2, 1, 2}}, {2, 1, 2});
    Ref<zvGeometry> g(new zvGeometry());
    Utils::GeomteryBuildSettings build;
    build.m_skipBoundingFaces = false;
    Utils::buildGeometry(build, *volume, g.get());
    const int numQuads = g->m_triangles.getSize() / 2;

    Utils::GeomteryDisplaySettings plain;
    plain.m_color = 0xFF4169E1;
    Handler base;
    {
        GlobalDisplay display(base);
        Utils::displayGeometry(plain, *g);
    }
    EXPECT_EQ(2 * numQuads, int(base.calls("displayTriangle").size()));
    EXPECT_EQ(4 * numQuads, base.count("displayLine", 0xFFFFFFFF));

    // Variance 0.1: opaque, each shaded channel within 0.1 of the plain colour's.
    Utils::GeomteryDisplaySettings varied = plain;
    varied.setColorAndVariance(0x7F4169E1, 0.1f);
    // The line colour is a quarter of each channel with the alpha kept: 0x41 = 65 gives 16 = 0x10,
    // 0x69 = 105 gives 26 = 0x1A and 0xE1 = 225 gives 56 = 0x38. The triangles themselves come out
    // opaque.
    EXPECT_EQ(0x7F101A38u, varied.m_lineColor);
    Handler h;
    {
        GlobalDisplay display(h);
        Utils::displayGeometry(varied, *g);
    }
    // Neither of these two displays is sorted, so index i is the same triangle in both. The limit
    // of 26 used below is 0.1 * 255 = 25.5 rounded up.
    const auto a = base.calls("displayTriangle");
    const auto b = h.calls("displayTriangle");
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(0xFFu, b[i].m_color >> 24);
        EXPECT_LE(maxChannelDifference(a[i].m_color, b[i].m_color), 26);
    }

    // Sorted along +z: the highest quads come first.
    Utils::GeomteryDisplaySettings sorted = plain;
    sorted.setSorted(0xFF4169E1, zvVector4f(0, 0, 1), 0xFF000000);
    sorted.m_drawLines = false;
    Handler s;
    {
        GlobalDisplay display(s);
        Utils::displayGeometry(sorted, *g);
    }
    // Quad corners: the first triangle's three and the second triangle's middle one.
    const auto quads = s.calls("displayTriangle");
    float previous = 1e9f;
    for (size_t q = 0; q + 1 < quads.size(); q += 2)
    {
        // The second triangle contributes the corner that the first one lacks, so z ends up as the
        // sum over the quad's four corners. Comparing sums orders the quads as their mean heights
        // would, and the small tolerance absorbs rounding.
        float z = quads[q + 1].m_points[1].getComponent<2>();
        for (const zvVector4f& p : quads[q].m_points)
            z += p.getComponent<2>();
        EXPECT_LE(z, previous + 1e-4f);
        previous = z;
    }

    // An odd triangle count is reported.
    g->m_triangles.popBack();
    zvTest::MessageCapture capture;
    Handler odd;
    GlobalDisplay display(odd);
    Utils::displayGeometry(plain, *g);
    EXPECT_TRUE(capture.hasId(0x6378F073));
}
