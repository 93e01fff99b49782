/*
 * Checks the behaviour that silhouette generators share (displacement measuring, cache validity,
 * box expansion, compound collection) and what the point-cloud generator adds: detail levels, the
 * fallback to a box, change tracking and cache reuse. A small stub subclass exposes the base
 * functions with a box the test picks, and the rest runs on real point-cloud generators. Most
 * inputs are the same two tilted quads, so expected coordinates can be worked out by hand. The
 * generate helper calls generateSilhouettes directly, while the cache tests go through
 * getCachedSilhouettes, whose result stays in m_cachedSilhouettes.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiPointCloudSilhouetteGenerator.h>

#include <Common/Base/Container/LocalArray/zvLocalArray.h>
#include <Common/Base/Math/Aabb/zvAabbUtil.h>
#include <Support/Ai/zvaiSilhouetteTestParameters.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    const zvVector4f s_up(0.0f, 0.0f, 1.0f, 0.0f);

    zvQTransformf translation(float x, float y, float z)
    {
        zvQTransformf t;
        t.m_rotation.setIdentity();
        t.m_translation.set(x, y, z, 0.0f);
        return t;
    }

    // Rotates by angle in radians about s_up and offsets along x alone; the identity rotation set
    // by translation is overwritten.
    zvQTransformf aboutZ(float angle, float x = 0.0f)
    {
        zvQTransformf t = translation(x, 0.0f, 0.0f);
        t.m_rotation.setAxisAngle(s_up, angle);
        return t;
    }

    /// The base's own behaviour, with a local box of the test's choosing.
    class BoxGenerator : public zvaiSilhouetteGenerator
    {
    public:
        BoxGenerator() : zvaiSilhouetteGenerator(GENERATOR_USER_0) { m_box.setEmpty(); }

        zvaiConvexSilhouetteSet* getCachedSilhouettes(const zvQTransformf&,
                                                      const zvaiSilhouetteGenerationParameters&) override
        {
            return m_cachedSilhouettes;
        }
        void invalidateCachedSilhouettes() override {}
        void generateSilhouettes(const zvQTransformf&, const zvaiSilhouetteGenerationParameters&,
                                 zvArrayBase<zvVector4f>&, zvArrayBase<int>&) const override
        {
        }
        void update(const zvVector4f&) override {}
        // The transform is ignored, so the world box equals the local one and stays wherever the
        // test put it.
        void getAabb(const zvQTransformf&, zvAabb& out) const override { out = m_box; }
        void getLocalAabb(zvAabb& out) const override { out = m_box; }
        bool hasShapeChanged() const override { return false; }
        int getGeneratorSize() const override { return 1; }

        zvAabb m_box;
    };

    // Two groups of four points, rising from z 0 at y 0 to z 1 at y 1. The first spans x 0 to 1
    // and the second x 5 to 6, so the local box runs from (0, 0, 0) to (6, 1, 1) with a gap of
    // four between the groups.
    zvArray<zvVector4f> squares()
    {
        zvArray<zvVector4f> points;
        for (float x0 : {0.0f, 5.0f})
        {
            points.pushBack(zvVector4f(x0, 0, 0));
            points.pushBack(zvVector4f(x0 + 1, 0, 0));
            points.pushBack(zvVector4f(x0 + 1, 1, 1));
            points.pushBack(zvVector4f(x0, 1, 1));
        }
        return points;
    }

    // Builds group sizes for setLocalPoints. Groups take consecutive points, so {4, 4} splits
    // squares() at index 4.
    zvArray<int> sizes(std::initializer_list<int> list)
    {
        zvArray<int> out;
        for (int s : list)
        {
            out.pushBack(s);
        }
        return out;
    }

    // Loops are packed back to back in vertices, and sizes holds their lengths in the same order:
    // loop 1 starts at vertices[sizes[0]].
    struct Generated
    {
        std::vector<zvVector4f> vertices;
        std::vector<int> sizes;
    };

    // Generates straight into scratch arrays, bypassing the cache, and copies the result out
    // because the scratch arrays end with this function.
    Generated generate(const zvaiPointCloudSilhouetteGenerator& g, const zvQTransformf& t)
    {
        zvLocalArray<zvVector4f> vertices(zvaiPointCloudSilhouetteGenerator::MAX_SILHOUETTE_POINTS);
        // The number of loops depends on the current detail level, so it is read here, after the
        // test has chosen the level.
        zvLocalArray<int> loopSizes(g.getNumSilhouettes());
        g.generateSilhouettes(t, zvaiTest::worldSilhouetteParameters(), vertices, loopSizes);
        Generated out;
        out.vertices.assign(vertices.begin(), vertices.end());
        out.sizes.assign(loopSizes.begin(), loopSizes.end());
        return out;
    }

    // Compares x, y and z exactly; w is left out.
    void expectBoxEq(const zvAabb& expected, const zvAabb& actual)
    {
        EXPECT_TRUE(expected.m_min.allExactlyEqual<3>(actual.m_min));
        EXPECT_TRUE(expected.m_max.allExactlyEqual<3>(actual.m_max));
    }
} // namespace

TEST(zvaiSilhouetteGenerator, ConstructionSetsTheDefaults)
{
    zvaiPointCloudSilhouetteGenerator* g = new zvaiPointCloudSilhouetteGenerator();
    EXPECT_EQ(0u, g->m_userData);
    EXPECT_EQ(0.1f, g->m_lazyRecomputeDisplacementThreshold);
    EXPECT_EQ(zvaiSilhouetteGenerator::GENERATOR_POINT_CLOUD, g->m_type);
    EXPECT_EQ(0, g->m_forceGenerateOntoPpu);
    EXPECT_EQ(-1, g->m_materialId);
    EXPECT_EQ(ZV_NULL, g->m_cachedSilhouettes);
    EXPECT_TRUE(g->m_transform.m_rotation.m_vec.allExactlyEqual<4>(zvVector4f(0, 0, 0, 1)));
    EXPECT_TRUE(g->m_localAabb.isEmpty());
    EXPECT_EQ(0.01f, g->m_weldTolerance);
    EXPECT_EQ(zvaiPointCloudSilhouetteGenerator::DETAIL_FULL, g->m_silhouetteDetailLevel);
    EXPECT_EQ(128, g->getGeneratorSize());
    // With no group sizes set the count is one, because the whole cloud then forms a single group.
    EXPECT_EQ(1, g->getNumSilhouettes());
    g->removeReference();
}

TEST(zvaiSilhouetteGenerator, CacheValidity)
{
    zvaiPointCloudSilhouetteGenerator g;
    g.setLocalPoints(squares(), zvArray<int>());
    const zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();
    const zvQTransformf t = aboutZ(0.5f, 3.0f);

    // An empty cached set never counts.
    g.m_cachedSilhouettes = new zvaiConvexSilhouetteSet();
    g.m_cachedSilhouettes->m_cachedTransform = t;
    g.m_cachedSilhouettes->m_cachedUp = s_up;
    EXPECT_FALSE(g.isCacheValid(t, s_up));
    // Drops the hand-made set so that the following request generates a real one.
    g.invalidateCachedSilhouettes();

    ASSERT_NE(ZV_NULL, g.getCachedSilhouettes(t, params));
    EXPECT_TRUE(g.isCacheValid(t, s_up));
    zvQTransformf flipped = t;
    flipped.m_rotation.setNeg(t.m_rotation);
    EXPECT_TRUE(g.isCacheValid(flipped, s_up)) << "q and -q are one rotation";
    // The default threshold is 0.1: an x offset of 0.09 from the cached transform keeps the set,
    // and 0.11 on the next line does not.
    EXPECT_TRUE(g.isCacheValid(aboutZ(0.5f, 3.09f), s_up));
    EXPECT_FALSE(g.isCacheValid(aboutZ(0.5f, 3.11f), s_up));
    // The position is unchanged but the rotation differs by 0.4 radians. The local box reaches at
    // least 6 from the origin, so this counts as a displacement of 2.4 or more.
    EXPECT_FALSE(g.isCacheValid(aboutZ(0.9f, 3.0f), s_up));
    // The transform is the cached one; the tilted up alone makes the set invalid.
    EXPECT_FALSE(g.isCacheValid(t, zvVector4f(0.0f, 0.2f, 0.98f, 0.0f)));
}

TEST(zvaiSilhouetteGenerator, Displacements)
{
    BoxGenerator g;
    g.m_box = zvAabb(zvVector4f(-1, -1, -1), zvVector4f(3, 0, 0));
    const zvQTransformf origin = translation(0, 0, 0);

    // Exactly at the threshold counts as moved.
    EXPECT_TRUE(g.hasMovedMoreThanThreshold(origin, translation(0.1f, 0, 0)));
    EXPECT_FALSE(g.hasMovedMoreThanThreshold(origin, translation(0.09f, 0, 0)));
    EXPECT_EQ(0.0f, g.calcDisplacement(origin, origin).getReal());

    // The angle is scaled by the larger corner of the local box, 3 here.
    EXPECT_NEAR(0.6f, g.calcAngularDisplacement(origin, aboutZ(0.2f)).getReal(), 1e-3f);
    // Now the minimum corner is the farther one, at distance 3 against about 1.73 for (1, 1, 1),
    // so the result must stay the same as before.
    g.m_box = zvAabb(zvVector4f(-3, 0, 0), zvVector4f(1, 1, 1));
    EXPECT_NEAR(0.6f, g.calcAngularDisplacement(origin, aboutZ(0.2f)).getReal(), 1e-3f);
    // The relative rotation is what counts: 0.5 - 0.3 = 0.2 radians, times 3 gives 0.6 again.
    EXPECT_NEAR(0.6f, g.calcAngularDisplacement(aboutZ(0.3f), aboutZ(0.5f)).getReal(), 1e-3f);
    // 0.04 x 3 = 0.12 passes the threshold of 0.1, while 0.03 x 3 = 0.09 stays below it.
    EXPECT_TRUE(g.hasMovedMoreThanThreshold(origin, aboutZ(0.04f)));
    EXPECT_FALSE(g.hasMovedMoreThanThreshold(origin, aboutZ(0.03f)));
    // Linear and angular parts are added, so small movements of both kinds can pass the threshold
    // together.
    EXPECT_NEAR(0.05f + 0.6f, g.calcDisplacement(origin, aboutZ(0.2f, 0.05f)).getReal(), 1e-3f);
}

TEST(zvaiSilhouetteGenerator, ExpandAabb)
{
    typedef zvaiSilhouetteGenerator G;
    const zvAabb box(zvVector4f(-1, -2, -3), zvVector4f(1, 2, 3));
    const float r = 1.0f;
    // The growth the radius causes. Uniform expansion uses the larger of this and the extrusion:
    // with extrusion 0.5 the box grows by 1.45, with extrusion 4 it grows by 4, taking -1 to -5.
    const float g = 1.45f * r;
    // One row per flag combination, with the expected minimum and maximum corner. Planar growth
    // leaves z alone, and extruding down lowers the z minimum by the extrusion, from -3 to -7 for
    // 4.
    struct Case
    {
        int flags;
        float extrusion;
        float lo[3];
        float hi[3];
    };
    const Case cases[] = {
        {G::AABB_EXPAND_NONE, 5.0f, {-1, -2, -3}, {1, 2, 3}},
        {G::AABB_EXPAND_UNIFORM, 0.5f, {-1 - g, -2 - g, -3 - g}, {1 + g, 2 + g, 3 + g}},
        // A larger extrusion sets the uniform growth alone; the other flags are not applied.
        {G::AABB_EXPAND_UNIFORM | G::AABB_EXTRUDE_DOWN | G::AABB_EXPAND_PLANAR, 4.0f, {-5, -6, -7}, {5, 6, 7}},
        {G::AABB_EXPAND_PLANAR, 4.0f, {-1 - g, -2 - g, -3}, {1 + g, 2 + g, 3}},
        {G::AABB_EXPAND_PLANAR | G::AABB_EXTRUDE_DOWN, 4.0f, {-1 - g, -2 - g, -7}, {1 + g, 2 + g, 3}},
        {G::AABB_EXTRUDE_DOWN, 4.0f, {-1, -2, -7}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        zvAabb out;
        // A unit up must pass the length check silently, so any message fails the row.
        zvTest::MessageCapture capture;
        G::expandAabb(box, out, s_up, zvSimdReal(c.extrusion), zvSimdReal(r), c.flags);
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        for (int i = 0; i < 3; ++i)
        {
            // The planar axes are normalised with the one-step reciprocal square root.
            EXPECT_NEAR(c.lo[i], out.m_min.getComponent(i), 1e-5f) << "flags " << c.flags << " lane " << i;
            EXPECT_NEAR(c.hi[i], out.m_max.getComponent(i), 1e-5f) << "flags " << c.flags << " lane " << i;
        }
    }

    // A tilted up sweeps the box along it and grows the square across it.
    const zvVector4f tilted(0.6f, 0.0f, 0.8f, 0.0f);
    zvAabb out;
    // The sweep is -2 x (0.6, 0, 0.8) = (-1.2, 0, -1.6). It takes the minimum from x -1 to -2.2
    // and from z -3 to -4.6, and leaves the maximum x at 1. The zero radius keeps any other growth
    // out of the numbers.
    G::expandAabb(box, out, tilted, zvSimdReal(2.0f), zvSimdReal(0.0f), G::AABB_EXTRUDE_DOWN);
    EXPECT_NEAR(-2.2f, out.m_min.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(-4.6f, out.m_min.getComponent<2>(), 1e-6f);
    EXPECT_NEAR(1.0f, out.m_max.getComponent<0>(), 1e-6f);

    zvTest::MessageCapture capture;
    // Planar expansion needs an up of unit length within 1e-3. A length of 2 is reported, and once
    // per call rather than once per axis.
    G::expandAabb(box, out, zvVector4f(0, 0, 2, 0), zvSimdReal(0.0f), zvSimdReal(r), G::AABB_EXPAND_PLANAR);
    EXPECT_EQ(1, capture.count("vectorIn.template isNormalized<3>(1e-3f)")) << capture.text();
}

TEST(zvaiSilhouetteGenerator, BaseDefaults)
{
    BoxGenerator g;
    // The base accepts a null first argument here and still reports itself enabled.
    EXPECT_TRUE(g.isEnabled(ZV_NULL, s_up));
    g.m_transform = aboutZ(0.7f, 1.0f);
    const zvVector4f rotation = g.m_transform.m_rotation.m_vec;
    // The shift is added to the translation, 1 + 10 = 11 in x, and must leave the rotation
    // untouched to the last bit.
    g.shiftWorldSpace(zvVector4f(10, 20, 30, 0));
    EXPECT_TRUE(g.m_transform.m_translation.allExactlyEqual<3>(zvVector4f(11, 20, 30)));
    EXPECT_TRUE(g.m_transform.m_rotation.m_vec.allExactlyEqual<4>(rotation));
    g.updateStoredState();
}

TEST(zvaiSilhouetteGenerator, NonmergedCompoundSilhouettesCopyEveryLoopInOrder)
{
    zvaiPointCloudSilhouetteGenerator a;
    a.setLocalPoints(squares(), sizes({4, 4}));
    zvaiPointCloudSilhouetteGenerator b;
    // Without sizes this generator gives one loop, so together with the two from the first
    // generator the result holds three.
    b.setLocalPoints(squares(), zvArray<int>());
    zvaiSilhouetteGeneratorSectionContext contexts[2];
    contexts[0].m_generator = &a;
    contexts[1].m_generator = &b;
    // Moves the second generator ten along y, which lets its loop be recognised by y above 9 even
    // after the silhouette has been expanded.
    contexts[1].m_lastRelativeTransform = translation(0, 10, 0);
    zvaiSilhouetteGeneratorSectionContext* pointers[2] = {&contexts[0], &contexts[1]};

    zvArray<zvArray<zvVector4f>> loops;
    zvaiSilhouetteGenerator::createNonmergedCompoundSilhouettes(pointers, 2, zvaiTest::worldSilhouetteParameters(),
                                                                loops);
    ASSERT_EQ(3, loops.getSize());
    const zvaiConvexSilhouetteSet* setA = a.m_cachedSilhouettes;
    ASSERT_NE(ZV_NULL, setA);
    // Loop 0 runs from the start of the pool to getSilhouetteEnd(0), and loop 1 begins at
    // m_silhouetteOffsets[1]. The copies must match the pool exactly.
    ASSERT_EQ(setA->getSilhouetteEnd(0), loops[0].getSize());
    EXPECT_TRUE(loops[0][1].allExactlyEqual<4>(setA->m_vertexPool[1]));
    EXPECT_TRUE(loops[1][0].allExactlyEqual<4>(setA->m_vertexPool[setA->m_silhouetteOffsets[1]]));
    EXPECT_GT(loops[2][0].getComponent<1>(), 9.0f);
    for (int i = 0; i < loops.getSize(); ++i)
    {
        loops[i].clearAndDeallocate();
    }
    loops.clear();

    // A cached set as a damaged file could store it: offsets past its pool give no loop.
    zvaiConvexSilhouetteSet* cached = a.m_cachedSilhouettes;
    const int poolSize = cached->m_vertexPool.getSize();
    cached->m_silhouetteOffsets[1] = poolSize + 1000;
    // The relative transform has not changed, so the call reuses the altered set. A regeneration
    // would lay the offsets out anew and hide the case being tested.
    zvaiSilhouetteGenerator::createNonmergedCompoundSilhouettes(pointers, 1, zvaiTest::worldSilhouetteParameters(),
                                                                loops);
    // Both loops now end past the pool (the first ends where the second starts).
    EXPECT_EQ(0, loops.getSize());
    for (int i = 0; i < loops.getSize(); ++i)
    {
        loops[i].clearAndDeallocate();
    }
}

TEST(zvaiPointCloudSilhouetteGenerator, DetailLevels)
{
    zvaiPointCloudSilhouetteGenerator g;
    g.setLocalPoints(squares(), sizes({4, 4}));
    const zvQTransformf t = translation(0, 0, 0);

    Generated full = generate(g, t);
    ASSERT_EQ(2u, full.sizes.size());
    // Running start of the current loop within the packed vertices.
    int begin = 0;
    for (int size : full.sizes)
    {
        zvArray<zvVector4f> loop;
        loop.append(full.vertices.data() + begin, size);
        zvTest::MessageCapture capture;
        EXPECT_TRUE(zvaiConvexSilhouette::validateHull(loop, s_up));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
        begin += size;
    }
    // The first loop must lie around x 0 to 1 and the second around x 5 to 6, which shows that the
    // groups were neither joined nor swapped.
    EXPECT_LT(full.vertices[0].getComponent<0>(), 2.0f);
    EXPECT_GT(full.vertices[full.sizes[0]].getComponent<0>(), 4.0f);

    g.m_silhouetteDetailLevel = zvaiPointCloudSilhouetteGenerator::DETAIL_CONVEX_HULL;
    EXPECT_EQ(1, g.getNumSilhouettes());
    Generated hull = generate(g, t);
    ASSERT_EQ(1u, hull.sizes.size());
    float minX = 1e9f, maxX = -1e9f;
    for (const zvVector4f& v : hull.vertices)
    {
        minX = std::min(minX, v.getComponent<0>());
        maxX = std::max(maxX, v.getComponent<0>());
    }
    // One hull now spans both quads, and it reaches strictly past 0 and 6 because the silhouette
    // is expanded beyond the points.
    EXPECT_LT(minX, 0.0f);
    EXPECT_GT(maxX, 6.0f);

    g.m_silhouetteDetailLevel = zvaiPointCloudSilhouetteGenerator::DETAIL_OBB;
    Generated box = generate(g, t);
    ASSERT_EQ(1u, box.sizes.size());
    ASSERT_EQ(5, box.sizes[0]);
    for (int i = 0; i < 4; ++i)
    {
        // The local box grown by the threshold, not flattened.
        const float x = box.vertices[i].getComponent<0>();
        const float y = box.vertices[i].getComponent<1>();
        // The default threshold of 0.1 is the growth: x 0 to 6 becomes -0.1 to 6.1, and y 0 to 1
        // becomes -0.1 to 1.1. The first four entries are the corners compared.
        EXPECT_TRUE(x == -0.1f || x == 6.1f) << x;
        EXPECT_TRUE(y == -0.1f || y == 1.1f) << y;
    }
}

TEST(zvaiPointCloudSilhouetteGenerator, GroupsThatDoNotFitGiveTheBoxOnly)
{
    // Points on a wide circle keep every corner through welding and simplification.
    zvArray<zvVector4f> points;
    const int perGroup = 70;
    for (int group = 0; group < 2; ++group)
    {
        for (int i = 0; i < perGroup; ++i)
        {
            const float a = 2.0f * 3.14159265f * float(i) / float(perGroup);
            // The circles have radius 50 and centres 200 apart, so the two groups stay well clear
            // of each other.
            points.pushBack(zvVector4f(200.0f * float(group) + 50.0f * std::cos(a), 50.0f * std::sin(a), 0.0f));
        }
    }
    zvaiPointCloudSilhouetteGenerator g;
    const zvQTransformf t = translation(0, 0, 0);
    g.setLocalPoints(points, sizes({perGroup}));
    // A group runs past the points: no silhouette from it.
    Generated one = generate(g, t);
    ASSERT_EQ(1u, one.sizes.size());
    // More than 64 vertices from one group means that two such groups need at least 130, which is
    // what overruns the room in the next case.
    ASSERT_GT(one.sizes[0], 64);

    g.setLocalPoints(points, sizes({perGroup, perGroup}));
    Generated both = generate(g, t);
    ASSERT_EQ(1u, both.sizes.size()) << "the box only, never a mixture";
    EXPECT_EQ(5, both.sizes[0]);
    EXPECT_EQ(5u, both.vertices.size());

    // Group sizes that run past the points fall back as well.
    g.setLocalPoints(squares(), sizes({4, 40}));
    Generated broken = generate(g, t);
    ASSERT_EQ(1u, broken.sizes.size());
    EXPECT_EQ(5, broken.sizes[0]);
}

TEST(zvaiPointCloudSilhouetteGenerator, ChangeStateLastsOneStep)
{
    zvaiPointCloudSilhouetteGenerator g;
    EXPECT_TRUE(g.hasShapeChanged()) << "a new generator counts as changed";
    // The initial change survives the first update and is cleared by the second, just as a change
    // made by a setter is visible for one step.
    g.update(s_up);
    EXPECT_TRUE(g.hasShapeChanged());
    g.update(s_up);
    EXPECT_FALSE(g.hasShapeChanged());

    g.setLocalPoints(squares(), zvArray<int>());
    EXPECT_FALSE(g.hasShapeChanged()) << "seen only after the next update";
    g.update(s_up);
    EXPECT_TRUE(g.hasShapeChanged());
    g.update(s_up);
    EXPECT_FALSE(g.hasShapeChanged());

    // Replacing the points by box corners goes through the same change tracking as setLocalPoints.
    g.setLocalPointsFromAabb(zvAabb(zvVector4f(0, 0, 0), zvVector4f(1, 1, 1)));
    g.update(s_up);
    EXPECT_TRUE(g.hasShapeChanged());
}

TEST(zvaiPointCloudSilhouetteGenerator, CachedSilhouettesAreReusedWithinTheThreshold)
{
    zvaiPointCloudSilhouetteGenerator g;
    g.setLocalPoints(squares(), sizes({4, 4}));
    const zvaiSilhouetteGenerationParameters params = zvaiTest::worldSilhouetteParameters();

    zvaiConvexSilhouetteSet* first = g.getCachedSilhouettes(translation(0, 0, 0), params);
    ASSERT_NE(ZV_NULL, first);
    EXPECT_EQ(2, first->getNumSilhouettes());
    // The generator holds the single reference; the pointer handed out adds none, so a caller must
    // not release it.
    EXPECT_EQ(1, first->getReferenceCount());
    // Copied by value, because a later regeneration rewrites the pool in place.
    const zvVector4f corner = first->m_vertexPool[0];

    // A move of 0.05 is below the threshold of 0.1, so the set comes back as it was, still
    // carrying the transform it was generated for.
    EXPECT_EQ(first, g.getCachedSilhouettes(translation(0.05f, 0, 0), params));
    EXPECT_EQ(0.0f, first->m_cachedTransform.m_translation.getComponent<0>()) << "nothing regenerated";

    // Past the threshold the same object is refilled, so an equal pointer does not prove that
    // nothing changed; the stored transform tells the two cases apart.
    EXPECT_EQ(first, g.getCachedSilhouettes(translation(0.5f, 0, 0), params));
    EXPECT_EQ(0.5f, first->m_cachedTransform.m_translation.getComponent<0>());
    EXPECT_FLOAT_EQ(corner.getComponent<0>() + 0.5f, first->m_vertexPool[0].getComponent<0>());

    // The box corners become the points; the cached silhouettes stay.
    g.setLocalPointsFromAabb(zvAabb(zvVector4f(-1, -2, -3), zvVector4f(1, 2, 3)));
    EXPECT_EQ(first, g.m_cachedSilhouettes);
    ASSERT_EQ(8, g.m_localPoints.getSize());
    EXPECT_TRUE(g.m_localPoints[0].allExactlyEqual<3>(zvVector4f(-1, -2, -3)));
    EXPECT_TRUE(g.m_localPoints[7].allExactlyEqual<3>(zvVector4f(1, 2, 3)));
    // The index bits choose the corner: bit 0 is x, bit 1 is y and bit 2 is z, each set for the
    // maximum. Index 5 is binary 101, giving maximum x, minimum y and maximum z.
    EXPECT_TRUE(g.m_localPoints[5].allExactlyEqual<3>(zvVector4f(1, -2, 3)));
    expectBoxEq(zvAabb(zvVector4f(-1, -2, -3), zvVector4f(1, 2, 3)), g.m_localAabb);

    // New points drop it.
    g.setLocalPoints(squares(), zvArray<int>());
    EXPECT_EQ(ZV_NULL, g.m_cachedSilhouettes);
}

TEST(zvaiPointCloudSilhouetteGenerator, AabbOfManyPointsUsesTheLocalBoxUnlessObb)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> n(0.0f, 1.0f);
    zvArray<zvVector4f> points;
    for (int i = 0; i < 200; ++i)
    {
        // x and y are drawn in separate statements because the evaluation order of constructor
        // arguments is unspecified; otherwise the points could differ between compilers.
        const float x = n(rng);
        const float y = n(rng);
        zvVector4f p(x, y, n(rng), 0.0f);
        p.normalize<3>();
        points.pushBack(p);
    }
    zvaiPointCloudSilhouetteGenerator g;
    g.setLocalPoints(points, zvArray<int>());
    const zvQTransformf t = aboutZ(0.7f, 4.0f);

    zvAabb fromLocal;
    zvAabbUtil::transformAabbByQTransform(t, g.m_localAabb, fromLocal);
    zvAabb fromPoints;
    fromPoints.setEmpty();
    for (int i = 0; i < points.getSize(); ++i)
    {
        zvVector4f p;
        p.setTransformedPos(t, points[i]);
        fromPoints.m_min.setMin(fromPoints.m_min, p);
        fromPoints.m_max.setMax(fromPoints.m_max, p);
    }
    // Guards the test itself: the rotated local box must be clearly larger than the tight box of
    // the points, or the two results below could not be told apart.
    ASSERT_GT(fromLocal.m_max.getComponent<0>(), fromPoints.m_max.getComponent<0>() + 0.05f);

    zvAabb out;
    g.getAabb(t, out);
    expectBoxEq(fromLocal, out);
    // The detail level alone switches the same cloud from the transformed local box to the exact
    // bounds of its transformed points.
    g.m_silhouetteDetailLevel = zvaiPointCloudSilhouetteGenerator::DETAIL_OBB;
    g.getAabb(t, out);
    expectBoxEq(fromPoints, out);

    zvaiPointCloudSilhouetteGenerator empty;
    // The output still holds the previous box, so this also shows that an empty cloud overwrites
    // it with an empty one.
    empty.getAabb(t, out);
    EXPECT_TRUE(out.isEmpty());

    zvArray<zvVector4f> placed;
    // Transformed points keep their count and order, so index 17 can be compared directly.
    g.getTransformedPoints(t, placed);
    ASSERT_EQ(200, placed.getSize());
    zvVector4f p;
    p.setTransformedPos(t, points[17]);
    EXPECT_TRUE(placed[17].allExactlyEqual<3>(p));
}

TEST(zvaiPointCloudSilhouetteGenerator, NoPointsCastNoSilhouette)
{
    zvaiPointCloudSilhouetteGenerator g;
    zvQTransformf t = aboutZ(0.7f, 3.0f);
    // A rotation about a tilted axis replaces the one about z. An empty local box must stay empty
    // under it rather than turn into some finite box.
    t.m_rotation.setAxisAngle(zvVector4f(0.6f, 0.0f, 0.8f, 0.0f), 0.9f);
    // The box level is included because it builds its loop from the local box, which without
    // points must not produce corners either.
    for (int level : {zvaiPointCloudSilhouetteGenerator::DETAIL_FULL, zvaiPointCloudSilhouetteGenerator::DETAIL_OBB})
    {
        g.m_silhouetteDetailLevel = zvUint8(level);
        Generated none = generate(g, t);
        EXPECT_TRUE(none.sizes.empty()) << level;
        EXPECT_TRUE(none.vertices.empty()) << level;
    }
}
