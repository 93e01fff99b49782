// The overlapping-triangle fixer on small fixtures: what is copied, what is
// grouped and retriangulated, which material and winding the new triangles
// take, the tolerance, the materials warning and a run on its own input.

#include <Ai/Pathfinding/Utilities/OverlappingTriangles/zvaiOverlappingTriangles.h>

#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/System/Error/zvError.h>
#include <Support/Ai/zvaiOverlapFixChecks.h>
#include <Support/zvTestSupport.h>
#include <Support/zvTimerCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    typedef zvaiOverlappingTriangles OT;
    typedef zvaiNavMeshGenerationSettings GenSettings;

    // The id by which the materials warning is switched on and counted; its text is checked
    // separately.
    const zvUint32 kDifferentMaterials = 0x22AA90DE;

    // Owns the one reference that new gives and drops it on scope exit, also when a fatal
    // assertion returns early. Copying a holder would drop the same reference twice.
    struct SettingsHolder
    {
        SettingsHolder() : s(new GenSettings) {}
        ~SettingsHolder() { s->removeReference(); }
        GenSettings* s;
    };

    // Gives each triangle three vertices of its own, so neighbours meet by position and never by
    // index. The second triangle added to an empty geometry uses vertices 3, 4 and 5 even if it
    // repeats the first one's corners.
    void addTriangle(zvGeometry& g, float ax, float ay, float az, float bx, float by, float bz, float cx, float cy,
                     float cz, int material)
    {
        // Read before the pushes, because afterwards the size no longer names the first new
        // vertex.
        const int n = g.m_vertices.getSize();
        g.m_vertices.pushBack(zvVector4f(ax, ay, az, 0.0f));
        g.m_vertices.pushBack(zvVector4f(bx, by, bz, 0.0f));
        g.m_vertices.pushBack(zvVector4f(cx, cy, cz, 0.0f));
        zvGeometry::Triangle t;
        t.set(n, n + 1, n + 2, material);
        g.m_triangles.pushBack(t);
    }

    /// A floor triangle facing up at height z.
    void addFloor(zvGeometry& g, float z, int material, float size = 1.0f)
    {
        // The corners run counter-clockwise seen from above, which makes the face point up. The
        // area is size * size / 2, so 0.5 by default and 2 for a size of 2.
        addTriangle(g, 0, 0, z, size, 0, z, 0, size, z, material);
    }

    // Compares index by index, so (0, 1, 2) and (1, 2, 0) count as different although they
    // describe the same face. That strictness suits a check for a plain copy.
    bool sameTriangle(const zvGeometry::Triangle& a, const zvGeometry::Triangle& b)
    {
        return a.m_a == b.m_a && a.m_b == b.m_b && a.m_c == b.m_c && a.m_material == b.m_material;
    }

    /// Output is input: the same vertices and the same triangles in the same order.
    void expectCopied(const zvGeometry& in, const zvGeometry& out)
    {
        // A fatal assertion only leaves this helper, not the test that called it. It is fatal here
        // so that the loop cannot index past the end of a shorter output.
        ASSERT_EQ(in.m_vertices.getSize(), out.m_vertices.getSize());
        for (int v = 0; v < in.m_vertices.getSize(); v++)
        {
            EXPECT_TRUE(in.m_vertices[v].allExactlyEqual<4>(out.m_vertices[v])) << "vertex " << v;
        }
        ASSERT_EQ(in.m_triangles.getSize(), out.m_triangles.getSize());
        for (int t = 0; t < in.m_triangles.getSize(); t++)
        {
            EXPECT_TRUE(sameTriangle(in.m_triangles[t], out.m_triangles[t])) << "triangle " << t;
        }
    }

    // Totals by facing. Keeping up and down apart stops opposite windings from cancelling: a floor
    // and its back give 0.5 and 0.5 rather than a sum of 0.
    struct Summary
    {
        double upArea = 0.0, downArea = 0.0;
        std::vector<int> materials;
    };

    Summary summarize(const zvGeometry& g)
    {
        Summary s;
        for (int t = 0; t < g.m_triangles.getSize(); t++)
        {
            zvaiTest::Xy p[3];
            zvaiTest::trianglePoints(g, t, p);
            // The sign chooses the total and the magnitude is added to it. A triangle of zero area
            // lands in downArea but adds nothing, so the exact comparisons of downArea with 0
            // still hold.
            const double a = zvaiTest::signedArea(p);
            (a > 0.0 ? s.upArea : s.downArea) += std::fabs(a);
            s.materials.push_back(g.m_triangles[t].m_material);
        }
        return s;
    }
} // namespace

// The near misses matter most here: sharing a whole side or a single corner must not count as
// overlapping, or the triangles would be grouped and the order and indices would change.
TEST(zvaiOverlapFix, TrianglesThatDoNotOverlapAreCopiedInOrder)
{
    SettingsHolder h;
    zvGeometry in, out;
    addFloor(in, 0.0f, 1);
    addTriangle(in, 3, 0, 0, 4, 0, 0, 3, 1, 0, 2);   // apart from the first
    addTriangle(in, 0, 5, 0, 1, 5, 0, 0, 5, 1, 3);   // a wall
    addTriangle(in, 1, 0, 0, 1, 1, 0, 0, 1, 0, 4);   // shares the floor's long side
    addTriangle(in, 0, 0, 0, -1, 0, 0, 0, -1, 0, 5); // touches the floor at one corner
    // Five triangles bring 15 vertices. If the fixer appended to the output instead of replacing
    // it, there would be 16 and the size check would fail.
    out.m_vertices.pushBack(zvVector4f(9, 9, 9, 9)); // replaced by the input's
    ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
    expectCopied(in, out);
}

TEST(zvaiOverlapFix, IdenticalWalkableFloorsBecomeOneCoverWithTheFloorsMaterial)
{
    SettingsHolder h;
    zvGeometry in, out;
    addFloor(in, 0.0f, 7);
    addFloor(in, 0.0f, 7);
    ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
    const Summary s = summarize(out);
    // Each floor has area 0.5. Two surviving copies would give 1.0, and a lost one 0.
    EXPECT_NEAR(0.5, s.upArea, 1e-6);
    EXPECT_EQ(0.0, s.downArea);
    for (int m : s.materials)
    {
        EXPECT_EQ(7, m);
    }
    // The area alone does not prove a clean cover, since an overlap and a hole of equal size would
    // still sum to 0.5. Counting overlapping pairs rules that out.
    EXPECT_EQ(0, zvaiTest::countOverlappingPairs(out, 0, 1e-9));
}

TEST(zvaiOverlapFix, OverlapsWithoutAWalkableTriangleAreCopied)
{
    SettingsHolder h;
    // Maps material 5 to cutting alone, so a floor that faces up is still not walkable. The wall
    // case uses material 1, which has no entry in the map, and fails to be walkable by its slope.
    GenSettings::MaterialConstructionPair cuttingOnly = {5, GenSettings::MATERIAL_CUTTING};
    h.s->m_materialMap.pushBack(cuttingOnly);
    struct Case
    {
        const char* name;
        float slope; // 0 a floor, else a wall
        int material;
    } cases[] = {{"wall", 1.0f, 1}, {"floor of a non-walkable material", 0.0f, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvGeometry in, out;
        for (int k = 0; k < 2; k++)
        {
            // The second copy moves 0.25 along x, so the two really overlap: the shared part has
            // legs of 0.75 and an area of about 0.28. The copied output therefore comes from the
            // lack of a walkable triangle, not from a lack of overlap.
            const float shift = 0.25f * float(k);
            if (c.slope == 0.0f)
            {
                addTriangle(in, shift, 0, 0, 1 + shift, 0, 0, shift, 1, 0, c.material);
            }
            else
            {
                addTriangle(in, shift, 0, 0, 1 + shift, 0, 0, shift, 0, 1, c.material);
            }
        }
        ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
        expectCopied(in, out);
    }
}

// One pair of coincident, opposite triangles is run under three settings. The winner is recognised
// by both material and facing: 1 and up for the floor, 2 and down for its back.
TEST(zvaiOverlapFix, DownwardTriangleUnderAFloorFollowsTheWalkableSetting)
{
    struct Case
    {
        zvUint8 setting;
        bool copied;
        int material;
        // Read, like material, only in the rows that are not copied; in the first row neither
        // value has an effect.
        bool facesUp;
    } cases[] = {{OT::ONLY_FIX_WALKABLE, true, 0, true},
                 {OT::PREFER_WALKABLE, false, 1, true},
                 {OT::PREFER_UNWALKABLE, false, 2, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "setting " << int(c.setting));
        // Built afresh for each row, so that one row's setting cannot carry over into the next.
        SettingsHolder h;
        h.s->m_overlappingTrianglesSettings.m_walkableTriangleSettings = c.setting;
        zvGeometry in, out;
        addFloor(in, 0.0f, 1);
        // Swapping the last two corners reverses the winding while the outline stays the same.
        addTriangle(in, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2); // the same triangle facing down
        ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
        if (c.copied)
        {
            expectCopied(in, out);
            continue;
        }
        const Summary s = summarize(out);
        EXPECT_NEAR(0.5, c.facesUp ? s.upArea : s.downArea, 1e-6);
        EXPECT_EQ(0.0, c.facesUp ? s.downArea : s.upArea);
        for (int m : s.materials)
        {
            EXPECT_EQ(c.material, m);
        }
    }
}

TEST(zvaiOverlapFix, TheBottomOfAClosedSolidOnAFloorIsLeftOutOfTheFloorsGroup)
{
    // A box standing flush on a floor, each side its own pair of triangles with vertices of its own, as
    // a scene's meshes come. Merged into the floor that wins, its bottom would be lost and nothing would
    // tell generation that the floor under it is shut in. A box without its top is no solid, and a
    // two-sided floor encloses nothing: their downward faces are grouped as before.
    struct Case
    {
        const char* name;
        int shape; // 0 closed box, 1 box without its top, 2 the floor's back
        zvUint8 setting;
        bool copied;
    } cases[] = {{"closed box", 0, OT::PREFER_WALKABLE, true},
                 {"box without its top", 1, OT::PREFER_WALKABLE, false},
                 {"two-sided floor", 2, OT::PREFER_WALKABLE, false},
                 {"closed box, preferring unwalkable", 0, OT::PREFER_UNWALKABLE, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SettingsHolder h;
        h.s->m_overlappingTrianglesSettings.m_walkableTriangleSettings = c.setting;
        zvGeometry in, out;
        // The two halves meet on the diagonal from (0, 0) to (4, 4). The box over [1, 2] x [1, 2]
        // straddles that diagonal, so its bottom overlaps both halves.
        addTriangle(in, 0, 0, 0, 4, 0, 0, 4, 4, 0, 1);
        addTriangle(in, 0, 0, 0, 4, 4, 0, 0, 4, 0, 1);
        if (c.shape == 2)
        {
            // Each of these has the corners of one floor half in reverse order, so the back
            // coincides with the floor triangle for triangle.
            addTriangle(in, 0, 0, 0, 0, 4, 0, 4, 4, 0, 2);
            addTriangle(in, 0, 0, 0, 4, 4, 0, 4, 0, 0, 2);
        }
        else
        {
            // Corners 0..7 of the box [1, 2] x [1, 2] x [0, 3]: bit 0 x, bit 1 y, bit 2 z; each quad
            // listed counter-clockwise seen from outside.
            const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
            for (int q = 0; q < 6; ++q)
            {
                // Quad 1 is the top, corners 4, 5, 7 and 6, all at z = 3. Leaving it out opens the
                // solid without touching the bottom that lies on the floor.
                if (c.shape == 1 && q == 1)
                {
                    continue;
                }
                float x[4], y[4], z[4];
                for (int k = 0; k < 4; ++k)
                {
                    // Corner 6 is binary 110: bit 0 is clear, so x = 1; bit 1 is set, so y = 2;
                    // bit 2 is set, so z = 3.
                    x[k] = 1.0f + float(quads[q][k] & 1);
                    y[k] = 1.0f + float((quads[q][k] >> 1) & 1);
                    z[k] = 3.0f * float((quads[q][k] >> 2) & 1);
                }
                // The quad is split as a fan from its first corner, and both halves keep the
                // quad's winding and so its outward facing. As no vertices are shared, the box is
                // closed only by matching positions.
                addTriangle(in, x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2], 2);
                addTriangle(in, x[0], y[0], z[0], x[2], y[2], z[2], x[3], y[3], z[3], 2);
            }
        }
        ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
        if (c.copied)
        {
            expectCopied(in, out);
        }
        else
        {
            // A different triangle count is enough to show that the input was not simply copied.
            // The exact triangulation is left open, but a regrouped result that happened to have
            // the input's count would fail here.
            EXPECT_NE(in.m_triangles.getSize(), out.m_triangles.getSize());
        }
    }
}

// The settings are left at their defaults, and the two offsets lie on either side of the default
// tolerance. Changing that default beyond either offset breaks a row.
TEST(zvaiOverlapFix, PlanesFartherApartThanTheToleranceStayApart)
{
    struct Case
    {
        float offset;
        bool grouped;
    } cases[] = {{0.002f, false}, {0.0005f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset);
        SettingsHolder h;
        zvGeometry in, out;
        addFloor(in, 0.0f, 1, 2.0f);
        addTriangle(in, 0.5f, 0.5f, c.offset, 2.0f, 0.5f, c.offset, 0.5f, 2.0f, c.offset, 1);
        ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
        if (!c.grouped)
        {
            expectCopied(in, out);
            continue;
        }
        // The decal pokes out over the floor's long side by 0.625.
        const Summary s = summarize(out);
        // The floor has area 2 and the decal 1.125, of which 0.5 lies over the floor: 2 + 1.125 -
        // 0.5 = 2.625. Without merging the sum would be 3.125.
        EXPECT_NEAR(2.625, s.upArea, 1e-5);
        EXPECT_EQ(0.0, s.downArea);
        EXPECT_EQ(0, zvaiTest::countOverlappingPairs(out, 0, 1e-9));
    }
}

TEST(zvaiOverlapFix, DifferentMaterialsWarnOnce)
{
    SettingsHolder h;
    // Other tests here also overlap materials 1 and 2 and may have used up the warning in the same
    // process. Enabling it first makes the count independent of the order in which tests run.
    zvError::getInstance().setEnabled(kDifferentMaterials, true);
    zvGeometry in;
    addFloor(in, 0.0f, 1);
    addFloor(in, 0.0f, 2);
    // Lives outside the loop so that the count spans both runs; a capture per run could not show
    // that the second one stays silent.
    zvTest::MessageCapture messages;
    for (int run = 0; run < 2; run++)
    {
        zvGeometry out;
        ASSERT_TRUE(OT::fixOverlap(*h.s, in, out).isSuccess());
        // The loop binds to a member of the temporary summary, which keeps the whole summary alive
        // until the loop ends. Returning the list through an accessor function would lose that.
        for (int m : summarize(out).materials)
        {
            EXPECT_EQ(1, m) << "the first owner's material";
        }
    }
    EXPECT_EQ(1, messages.countId(kDifferentMaterials));
    EXPECT_TRUE(
        messages.contains("Different materials on overlapping triangles. Resulting materials may be unreliable."));
    // Leaves the warning enabled for whichever test runs next, since the runs above have spent it.
    zvError::getInstance().setEnabled(kDifferentMaterials, true);
}

TEST(zvaiOverlapFix, RunsUnderItsTimersAndTheOverloadUsesTheEmbeddedSettings)
{
    SettingsHolder h;
    h.s->m_overlappingTrianglesSettings.m_walkableTriangleSettings = OT::PREFER_UNWALKABLE;
    zvGeometry in;
    addFloor(in, 0.0f, 1);
    addTriangle(in, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2);
    zvGeometry viaEmbedded, viaArgument;
    // Started after the input is built and just before the first run, so only the fixer's own
    // labels are recorded.
    zvTest::TimerCapture timers;
    ASSERT_TRUE(OT::fixOverlap(*h.s, in, viaEmbedded).isSuccess());
    const std::vector<std::string> expected = {
        "LtfixOverlap", "Stinit", "StsetupAabbs", "StsortAabbs", "StunionFind", "StunionFindGroups", "Stretri", "lt"};
    // Taken before the second call to fixOverlap, whose labels would otherwise be added to the
    // list. The comparison covers order as well as names, so moving or renaming a phase means
    // updating the expected list.
    std::vector<std::string> labels = timers.labels();
    EXPECT_EQ(expected, labels);
    OT::Settings settings;
    // The same preference goes in as an argument, so both runs must choose the downward triangle
    // and its material 2.
    settings.m_walkableTriangleSettings = OT::PREFER_UNWALKABLE;
    ASSERT_TRUE(OT::fixOverlap(settings, *h.s, in, viaArgument).isSuccess());
    EXPECT_EQ(summarize(viaArgument).materials, summarize(viaEmbedded).materials);
    for (int m : summarize(viaEmbedded).materials)
    {
        EXPECT_EQ(2, m);
    }
}

TEST(zvaiOverlapFix, OutputThatIsTheInputOrABrokenInputIsRefusedUntouched)
{
    SettingsHolder h;
    struct Case
    {
        const char* name;
        int fault; // 0 output is input, 1 an index past the vertices, 2 a NaN vertex
        zvUint32 message;
    } cases[] = {{"output is input", 0, 0x573CCCBC}, {"index out of range", 1, 0x6F1C0A37}, {"NaN", 2, 0x6F1C0A37}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        zvGeometry g, other;
        addFloor(g, 0.0f, 1);
        addFloor(g, 0.0f, 1);
        if (c.fault == 1)
        {
            // The two floors own vertices 0 to 5, so 6 is the first index out of range.
            g.m_triangles[1].m_c = 6;
        }
        else if (c.fault == 2)
        {
            g.m_vertices[4] = zvVector4f(std::nanf(""), 0.0f, 0.0f, 0.0f);
        }
        const zvGeometry expected = g;
        // Gives the separate output some content, so that a fixer that cleared it before refusing
        // would be noticed: the size would fall from 1 to 0.
        other.m_vertices.pushBack(zvVector4f(9, 9, 9, 9));
        // In the first case the output refers to g itself, so both snapshots have to be taken
        // before the call.
        zvGeometry& out = c.fault == 0 ? g : other;
        const zvGeometry outBefore = out;
        zvTest::MessageCapture messages;
        EXPECT_TRUE(OT::fixOverlap(*h.s, g, out).isFailure());
        EXPECT_TRUE(messages.hasId(c.message));
        // A NaN is not equal even to itself, so the exact vertex comparison would fail on an input
        // nobody had touched.
        if (c.fault != 2)
        {
            expectCopied(expected, g);
        }
        EXPECT_EQ(outBefore.m_vertices.getSize(), out.m_vertices.getSize());
        EXPECT_EQ(outBefore.m_triangles.getSize(), out.m_triangles.getSize());
    }
}
