/*
 * Split generation cuts a geometry's domain into chunk boxes and derives the settings each chunk
 * is generated with; both halves are tested here. The box tests build small scenes, run the
 * uniform or the adaptive split and compare the result with values worked out from the enlargement
 * and the height padding. Adaptive boxes start from the same grid, come in reverse order and carry
 * their split depth in the minimum's w lane, so comparisons look at x, y and z only. The settings
 * tests pass a base configuration and a chunk box to setupChunkSettings and check what each
 * simplification option changes.
 */
#include <Ai/Pathfinding/Utilities/SplitGeneration/zvaiSplitGenerationUtils.h>

#include <Ai/Pathfinding/Common/zvaiPlaneVolume.h>
#include <Ai/Pathfinding/NavMesh/Generation/zvaiNavMeshGenerationSettings.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    typedef zvaiSplitGenerationUtils Utils;
    typedef zvaiSplitGenerationUtils::Settings SplitSettings;
    typedef zvaiNavMeshGenerationSettings GenSettings;

    // An empty box stands for "no limit": the domain then comes from the geometry alone.
    zvAabb noBounds()
    {
        zvAabb b;
        b.setEmpty();
        return b;
    }

    // Each triangle gets three vertices of its own. The base index is read before they are added,
    // since the array size changes with each push.
    void addTriangle(zvGeometry& g, const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        const int base = g.m_vertices.getSize();
        g.m_vertices.pushBack(a);
        g.m_vertices.pushBack(b);
        g.m_vertices.pushBack(c);
        g.m_triangles.expandBy(1)->set(base, base + 1, base + 2, 0);
    }

    /// A floor of 10 x 6 at height 0 and one triangle at height 5 (z up).
    void fillScene(zvGeometry& g)
    {
        addTriangle(g, zvVector4f(0, 0, 0), zvVector4f(10, 0, 0), zvVector4f(10, 6, 0));
        addTriangle(g, zvVector4f(0, 0, 5), zvVector4f(1, 0, 5), zvVector4f(0, 1, 5));
    }

    /// n copies of one small triangle near the origin, and one more in the far corner that only
    /// stretches the domain: the crowd stays inside one quarter of every split box around it.
    void fillCrowd(zvGeometry& g, int n)
    {
        const int base = g.m_vertices.getSize();
        g.m_vertices.pushBack(zvVector4f(1, 1, 0));
        g.m_vertices.pushBack(zvVector4f(1.5f, 1, 0));
        g.m_vertices.pushBack(zvVector4f(1, 1.5f, 0));
        // The pointer is used up before addTriangle below grows the same array, which may move its
        // storage.
        zvGeometry::Triangle* t = g.m_triangles.expandBy(n);
        for (int i = 0; i < n; ++i)
        {
            t[i].set(base, base + 1, base + 2, 0);
        }
        addTriangle(g, zvVector4f(40, 40, 0), zvVector4f(40.5f, 40, 0), zvVector4f(40, 40.5f, 1));
    }

    // Leaves w out, because a box minimum may hold its split depth there.
    void expectBox(const zvAabb& box, float x0, float y0, float z0, float x1, float y1, float z1)
    {
        EXPECT_FLOAT_EQ(x0, box.m_min.getComponent<0>());
        EXPECT_FLOAT_EQ(y0, box.m_min.getComponent<1>());
        EXPECT_FLOAT_EQ(z0, box.m_min.getComponent<2>());
        EXPECT_FLOAT_EQ(x1, box.m_max.getComponent<0>());
        EXPECT_FLOAT_EQ(y1, box.m_max.getComponent<1>());
        EXPECT_FLOAT_EQ(z1, box.m_max.getComponent<2>());
    }

    bool sameXyz(const zvAabb& a, const zvAabb& b)
    {
        return a.m_min.equal(b.m_min).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
               a.m_max.equal(b.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    }

    // The domain grows by LO below its minimum and by HI above its maximum, on each axis. As the
    // two differ, swapping the sides would fail the tests.
    constexpr float LO = 0.31830987f;
    constexpr float HI = 0.70710677f;
} // namespace

TEST(zvaiSplitGenerationChunks, OneUniformCellCoversTheEnlargedDomainWithTheHeightPadding)
{
    zvGeometry g;
    fillScene(g);
    SplitSettings s;
    s.m_splitMethod = Utils::SPLIT_UNIFORM;
    s.m_numX = 1;
    s.m_numY = 1;
    zvArray<zvAabb> boxes;
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 2, noBounds(), boxes));
    ASSERT_EQ(1, boxes.getSize());
    // The height is 5 + 0.3183 + 0.7071 = 6.0254, which makes the padding 0.6025. The box
    // therefore runs from about -0.9208 to 6.3097 in z, while x and y get no padding.
    const float height = 5.0f + LO + HI;
    // The enlargement makes every domain taller than 1, so the tenth of the height always wins.
    const float pad = 0.1f * height;
    expectBox(boxes[0], -LO, -LO, -LO - pad, 10 + HI, 6 + HI, 5 + HI + pad);
}

TEST(zvaiSplitGenerationChunks, TheDefaultGridComesLastCellFirstAndSmallScenesAreNotSplit)
{
    zvGeometry g;
    fillScene(g);
    SplitSettings s;
    zvArray<zvAabb> adaptive;
    // The split method is left at its default here and set to uniform only for the second run.
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 2, noBounds(), adaptive));
    s.m_splitMethod = Utils::SPLIT_UNIFORM;
    zvArray<zvAabb> uniform;
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 2, noBounds(), uniform));
    ASSERT_EQ(4, uniform.getSize());
    ASSERT_EQ(4, adaptive.getSize());
    // Uniform box i * numY + j is cell (i, j): the adaptive order (1,1), (1,0), (0,1), (0,0) is its reverse.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(sameXyz(uniform[3 - k], adaptive[k])) << k;
        // Depth 0 means that the cell was never split: two triangles are far below the limit.
        EXPECT_EQ(0, adaptive[k].m_min.getInt24W());
    }
    // Half of 10 + LO + HI is 5.5127. Uniform box 2 is cell (1, 0), since 1 * 2 + 0 = 2, so it
    // starts at x = 5.1944 and at the lowest y.
    const float x = (10 + LO + HI) * 0.5f;
    EXPECT_FLOAT_EQ(-LO + x, uniform[2].m_min.getComponent<0>());
    EXPECT_FLOAT_EQ(-LO, uniform[2].m_min.getComponent<1>());
}

TEST(zvaiSplitGenerationChunks, ABoxIsSplitWhenItHoldsMoreThanTheDesiredTriangles)
{
    struct Case
    {
        int triangles;
        int maxSplits;
        int boxes;
    };
    // A single cell holding `triangles`; a split leaves all but the corner one in one child.
    const Case cases[] = {{100000, 4, 1}, {100001, 1, 4}, {100001, 2, 4}, {100002, 2, 7}, {100001, 0, 1}};
    // The cases fix the default limit at 100000 triangles, and only a larger count splits. With
    // 100001 the one box becomes four, and the crowded child holds exactly 100000, so a second
    // split does not follow. With 100002 that child holds 100001 and splits again, giving 3 + 4 =
    // 7 boxes. With no splits allowed the box stays whole.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.triangles << " triangles, " << c.maxSplits << " splits");
        zvGeometry g;
        // One less than the wanted count, because fillCrowd adds the corner triangle itself.
        fillCrowd(g, c.triangles - 1);
        SplitSettings s;
        s.m_numX = 1;
        s.m_numY = 1;
        s.m_maxSplits = c.maxSplits;
        zvArray<zvAabb> boxes;
        ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 2, noBounds(), boxes));
        EXPECT_EQ(c.boxes, boxes.getSize());
    }
}

TEST(zvaiSplitGenerationChunks, NoSplitsGiveTheUniformGridReversed)
{
    zvGeometry g;
    fillScene(g);
    fillCrowd(g, 50);
    SplitSettings s;
    s.m_numX = 3;
    s.m_numY = 2;
    s.m_maxSplits = 0;
    // With a limit of zero, a cell holding any triangle is over it, so only m_maxSplits = 0 keeps
    // the grid as it is.
    s.m_desiredTrisPerChunk = 0;
    zvArray<zvAabb> adaptive;
    ASSERT_EQ(ZV_SUCCESS, Utils::splitAdaptive(g, s, 2, noBounds(), adaptive));
    zvArray<zvAabb> uniform;
    ASSERT_EQ(ZV_SUCCESS, Utils::splitUniform(g, s, 2, noBounds(), uniform));
    ASSERT_EQ(6, adaptive.getSize());
    for (int k = 0; k < 6; ++k)
    {
        // Three by two cells give indices 0 to 5, and the adaptive list runs through them
        // backwards: uniform box 5 comes first.
        EXPECT_TRUE(sameXyz(uniform[5 - k], adaptive[k])) << k;
    }
}

TEST(zvaiSplitGenerationChunks, TrianglesTouchingABoxCountForIt)
{
    zvGeometry g;
    // This triangle lies entirely in the plane x = 1, which is both the upper side of the left box
    // and the lower side of the right one. It counts for both.
    addTriangle(g, zvVector4f(1, 0, 0), zvVector4f(1, 1, 0), zvVector4f(1, 0, 1));
    addTriangle(g, zvVector4f(3, 0, 0), zvVector4f(4, 1, 0), zvVector4f(3, 0, 1));
    const zvAabb left(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1));
    const zvAabb right(zvVector4f(1, 0, 0), zvVector4f(2, 1, 1));
    // Spans the gap between the triangles at x = 1 and x = 3 without touching either.
    const zvAabb far(zvVector4f(1.0001f, 0, 0), zvVector4f(2.9999f, 1, 1));
    EXPECT_EQ(1, Utils::countTrianglesInAabb(g, left));
    EXPECT_EQ(1, Utils::countTrianglesInAabb(g, right));
    EXPECT_EQ(0, Utils::countTrianglesInAabb(g, far));
}

TEST(zvaiSplitGenerationChunks, NoVerticesGiveAnInvertedDomainAndBoundsLimitIt)
{
    SplitSettings s;
    s.m_splitMethod = Utils::SPLIT_UNIFORM;
    s.m_numX = 1;
    s.m_numY = 1;
    zvGeometry empty;
    zvArray<zvAabb> boxes;
    // A geometry without vertices is no failure: the call succeeds and still returns the one cell
    // of the grid.
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(empty, s, 2, noBounds(), boxes));
    ASSERT_EQ(1, boxes.getSize());
    EXPECT_FALSE(boxes[0].isValid());
    zvGeometry g;
    fillScene(g);
    // A box whose minimum lies above its maximum overlaps nothing, so even a scene with triangles
    // counts zero in it.
    EXPECT_EQ(0, Utils::countTrianglesInAabb(g, boxes[0]));

    // The domain is clipped first and enlarged afterwards, which is why the box reaches past these
    // bounds. In z the bounds start at -1 but the scene starts at 0, so the height is 0 to 2 and
    // the padding 0.1 * 3.0254.
    const zvAabb bounds(zvVector4f(2, 1, -1), zvVector4f(4, 3, 2));
    // The list still holds the box from the first call; finding the new one at index 0 shows that
    // it is replaced, not appended to.
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 2, bounds, boxes));
    const float pad = 0.1f * (2 + LO + HI);
    expectBox(boxes[0], 2 - LO, 1 - LO, -LO - pad, 4 + HI, 3 + HI, 2 + HI + pad);
}

TEST(zvaiSplitGenerationChunks, TheUpAxisIsTheLargestComponentTheHighestOnTies)
{
    struct Case
    {
        zvVector4f up;
        int axis;
    };
    // Sizes are compared without their sign, so (-3, 1, 2) gives axis 0. On a tie the higher axis
    // wins: (0, 1, 1) gives 2 and (1, 1, 0) gives 1.
    const Case cases[] = {{zvVector4f(0, 0, -1), 2},
                          {zvVector4f(0, 1, 1), 2},
                          {zvVector4f(1, 1, 0), 1},
                          {zvVector4f(-3, 1, 2), 0},
                          {zvVector4f(0, -1, 0), 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.axis, Utils::getUpAxis(c.up));
    }

    // With y up the chunks tile x and z, and y spans the whole height.
    zvGeometry g;
    addTriangle(g, zvVector4f(0, 0, 0), zvVector4f(4, 1, 0), zvVector4f(0, 0, 8));
    SplitSettings s;
    s.m_splitMethod = Utils::SPLIT_UNIFORM;
    s.m_numX = 2;
    s.m_numY = 1;
    zvArray<zvAabb> boxes;
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 1, noBounds(), boxes));
    ASSERT_EQ(2, boxes.getSize());
    // The height is 1 + 1.0254, so a tenth of it, 0.2025, exceeds the floor of 0.1.
    const float pad = std::max(0.1f * (1 + LO + HI), 0.1f);
    const float half = (4 + LO + HI) * 0.5f;
    // The two cells share the x range of 5.0254, so the second one starts at -LO + 2.5127 =
    // 2.1944. It keeps the full z range and is padded in y only.
    expectBox(boxes[1], -LO + half, -LO - pad, -LO, 4 + HI, 1 + HI + pad, 8 + HI);
}

TEST(zvaiSplitGenerationChunks, SplitDepthIsKeptInTheMinimumsWLane)
{
    zvAabb box(zvVector4f(0, 0, 0), zvVector4f(4, 2, 6));
    box.m_min.setInt24W(5);
    zvUint32 bits;
    const float w = box.m_min.getComponent<3>();
    // Copies the float's bits into an integer; reading them through a cast pointer would break the
    // aliasing rules.
    std::memcpy(&bits, &w, 4);
    // The stored 5 sits in the low bits, beneath a top byte of 0x3F, so the lane still holds an
    // ordinary float.
    EXPECT_EQ(0x3F000005u, bits);

    zvAabb children[4];
    // Up axis 1 splits z first, then x.
    Utils::splitAabbInFour(1, box, children);
    for (int k = 0; k < 4; ++k)
    {
        // Children are one level deeper than their parent, here 5 + 1.
        EXPECT_EQ(6, children[k].m_min.getInt24W());
        EXPECT_EQ(0, children[k].m_min.getComponent<1>());
        EXPECT_EQ(2, children[k].m_max.getComponent<1>());
    }
    // Of the child index, the low bit picks the z half and the high bit the x half: child 1 is low
    // x and high z, child 2 high x and low z. The 4 x 2 x 6 box gives halves of 2 in x and 3 in z,
    // and y stays whole.
    expectBox(children[0], 0, 0, 0, 2, 2, 3);
    expectBox(children[1], 0, 0, 3, 2, 2, 6);
    expectBox(children[2], 2, 0, 0, 4, 2, 3);
    expectBox(children[3], 2, 0, 3, 4, 2, 6);
}

TEST(zvaiSplitGenerationChunks, GridsThatCannotBeStitchedFail)
{
    struct Case
    {
        int numX;
        int numY;
        zvResultEnum result;
        int boxes;
    };
    // At most 1024 chunks are accepted: 32 x 32 just fits, 33 x 32 = 1056 does not. The product of
    // -2 and -2 is positive, so the sign of each factor has to be tested, and 70000 x 70000 does
    // not fit into 32 bits. A zero count is valid and gives no boxes.
    const Case cases[] = {{-1, 2, ZV_FAILURE, 0},        {2, -3, ZV_FAILURE, 0},  {-2, -2, ZV_FAILURE, 0},
                          {70000, 70000, ZV_FAILURE, 0}, {33, 32, ZV_FAILURE, 0}, {32, 32, ZV_SUCCESS, 1024},
                          {0, 5, ZV_SUCCESS, 0},         {1025, 1, ZV_FAILURE, 0}};
    zvGeometry g;
    fillScene(g);
    for (const Case& c : cases)
    {
        for (int method : {int(Utils::SPLIT_UNIFORM), int(Utils::SPLIT_ADAPTIVE)})
        {
            SCOPED_TRACE(testing::Message() << c.numX << " x " << c.numY << " method " << method);
            SplitSettings s;
            s.m_splitMethod = zvUint8(method);
            s.m_numX = c.numX;
            s.m_numY = c.numY;
            zvArray<zvAabb> boxes;
            EXPECT_EQ(c.result, Utils::computeChunkAabbs(g, s, 2, noBounds(), boxes).m_enum);
            // After a failure the content of the list is left open.
            if (c.result == ZV_SUCCESS)
            {
                EXPECT_EQ(c.boxes, boxes.getSize());
            }
        }
    }

    // Refinement past the section count fails as well.
    SplitSettings s;
    // The grid of 17 x 16 = 272 cells is allowed, but one split of each would give 1088 boxes.
    // With 8 x 16 = 128 cells the same split gives 512, which fits.
    s.m_numX = 17;
    s.m_numY = 16;
    s.m_maxSplits = 1;
    // A limit of -1 is exceeded by a count of zero, so even cells without triangles split.
    s.m_desiredTrisPerChunk = -1;
    zvArray<zvAabb> boxes;
    EXPECT_EQ(ZV_FAILURE, Utils::computeChunkAabbs(g, s, 2, noBounds(), boxes));
    s.m_numX = 8;
    boxes.clear();
    ASSERT_EQ(ZV_SUCCESS, Utils::computeChunkAabbs(g, s, 2, noBounds(), boxes));
    EXPECT_EQ(512, boxes.getSize());
}

TEST(zvaiSplitGenerationChunks, TwoPassChunksHalveTolerancesAndProtectTheirBorder)
{
    // The settings start with a border tolerance below 0.1 and one override of their own, to show
    // that the first is raised and the second is kept.
    GenSettings base;
    base.m_regionPruningSettings.m_borderPreservationTolerance = 0.05f;
    base.m_overrideSettings.pushBack(GenSettings::OverrideSettings());
    base.m_overrideSettings[0].m_material = 9;
    SplitSettings s;
    const zvAabb chunk(zvVector4f(0, 0, -1, 0), zvVector4f(10, 8, 3, 0));
    GenSettings out;
    Utils::setupChunkSettings(base, s, chunk, "chunk.zvt", out);

    const zvaiNavMeshSimplificationSettings& simp = out.m_simplificationSettings;
    EXPECT_FLOAT_EQ(0.75f, simp.m_maxBorderSimplifyArea);
    EXPECT_FLOAT_EQ(1.0f, simp.m_holeReplacementArea);
    EXPECT_FLOAT_EQ(0.8660254f, simp.m_maxLoopShrinkFraction);
    // Compared with the base value rather than a constant, so the check follows the defaults. The
    // corridor width below has to stay as it was.
    EXPECT_FLOAT_EQ(base.m_simplificationSettings.m_maxBorderHeightError * 0.5f, simp.m_maxBorderHeightError);
    EXPECT_EQ(base.m_simplificationSettings.m_minCorridorWidth, simp.m_minCorridorWidth);
    EXPECT_EQ(0.0f, simp.m_extraVertexSettings.m_vertexFraction);
    EXPECT_EQ(0.0f, simp.m_extraVertexSettings.m_areaFraction);
    EXPECT_FALSE(simp.m_extraVertexSettings.m_addVerticesOnBoundaryEdges);
    EXPECT_FALSE(simp.m_extraVertexSettings.m_addVerticesOnPartitionBorders);

    // The border override goes in front and moves the caller's own, with material 9, to index 1.
    ASSERT_EQ(2, out.m_overrideSettings.getSize());
    const GenSettings::OverrideSettings& border = out.m_overrideSettings[0];
    EXPECT_EQ(9, out.m_overrideSettings[1].m_material);
    EXPECT_EQ(-1, border.m_material);
    EXPECT_EQ(GenSettings::NONE, border.m_characterWidthUsage);
    EXPECT_EQ(0.0f, border.m_simplificationSettings.m_maxBorderSimplifyArea);
    ASSERT_NE(nullptr, border.m_volume);
    const zvaiInvertedAabbVolume* volume = static_cast<const zvaiInvertedAabbVolume*>(border.m_volume);
    // The cast above does not check anything; this comparison confirms the class it relies on.
    EXPECT_EQ(&zvaiInvertedAabbVolumeClass, volume->getReflectedClass());
    // The box is the chunk pulled in by 0.1 on each side, for example 0 to 10 becomes 0.1 to 9.9.
    // That matches the raised border tolerance checked below.
    expectBox(volume->m_aabb, 0.1f, 0.1f, -0.9f, 9.9f, 7.9f, 2.9f);
    // The chunk's settings hold the only reference.
    EXPECT_EQ(1, volume->getReferenceCount());

    EXPECT_FLOAT_EQ(0.1f, out.m_regionPruningSettings.m_borderPreservationTolerance);
    EXPECT_STREQ("chunk.zvt", out.m_snapshotFilename.cString());
    EXPECT_TRUE(sameXyz(chunk, out.m_boundsAabb));
    // The base settings still have their one override: the border entry was added to the chunk's
    // copy only.
    EXPECT_EQ(1u, base.m_overrideSettings.getSize() + 0u);
}

TEST(zvaiSplitGenerationChunks, EachOptionShapesTheChunkSettingsItsOwnWay)
{
    struct Case
    {
        Utils::SplitAndGenerateOptions option;
        GenSettings::CharacterWidthUsage widthIn;
        GenSettings::CharacterWidthUsage widthOut;
        bool simplify;
        int overrides;
        bool cuttingGeometry;
    };
    // Only simplifying all at once switches simplification off for the chunk and turns
    // SHRINK_NAV_MESH into NONE; BLOCK_EDGES passes through. The border override appears for
    // border preservation and for two passes, and cutting geometry is needed for all at once and
    // for two passes.
    const Case cases[] = {
        {Utils::SIMPLIFY_ALL_AT_ONCE, GenSettings::BLOCK_EDGES, GenSettings::BLOCK_EDGES, false, 0, true},
        {Utils::SIMPLIFY_ALL_AT_ONCE, GenSettings::SHRINK_NAV_MESH, GenSettings::NONE, false, 0, true},
        {Utils::SIMPLIFY_INDIVIDUALLY, GenSettings::SHRINK_NAV_MESH, GenSettings::SHRINK_NAV_MESH, true, 0, false},
        {Utils::SIMPLIFY_INDIVIDUALLY_BORDER_PRESERVE, GenSettings::SHRINK_NAV_MESH, GenSettings::SHRINK_NAV_MESH, true,
         1, false},
        {Utils::SIMPLIFY_TWO_PASS, GenSettings::BLOCK_EDGES, GenSettings::BLOCK_EDGES, true, 1, true},
    };
    for (const Case& c : cases)
    {
        // Packs both inputs into the trace, with the option in the tens and the width usage in the
        // units.
        SCOPED_TRACE(int(c.option) * 10 + int(c.widthIn));
        GenSettings base;
        base.m_characterWidthUsage = zvUint8(c.widthIn);
        base.m_regionPruningSettings.m_borderPreservationTolerance = 0.5f;
        SplitSettings s;
        s.m_simplificationOptions = zvUint8(c.option);
        GenSettings out;
        Utils::setupChunkSettings(base, s, zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)), ZV_NULL, out);
        EXPECT_EQ(int(c.widthOut), int(out.m_characterWidthUsage));
        EXPECT_EQ(c.simplify, bool(out.m_enableSimplification));
        EXPECT_EQ(c.overrides, out.m_overrideSettings.getSize());
        EXPECT_EQ(c.cuttingGeometry, Utils::needsCuttingGeometry(s));
        // A tolerance already above 0.1 is left alone, unlike the 0.05 in the test before.
        EXPECT_FLOAT_EQ(0.5f, out.m_regionPruningSettings.m_borderPreservationTolerance);
        EXPECT_EQ(nullptr, out.m_snapshotFilename.cString());
        // Only the two-pass option changes the simplification values, so the others must match the
        // base.
        if (c.option != Utils::SIMPLIFY_TWO_PASS)
        {
            EXPECT_EQ(base.m_simplificationSettings.m_maxBorderSimplifyArea,
                      out.m_simplificationSettings.m_maxBorderSimplifyArea);
        }
    }
}
