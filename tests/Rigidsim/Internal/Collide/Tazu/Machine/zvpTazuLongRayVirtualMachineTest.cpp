#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>

#include "../zvpTazuTestCodes.h"
#include "../zvpTazuTestShapes.h"
#include "zvpTazuDeepChains.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace zvTazuTest;
typedef std::vector<zvpShapeKey> Keys;

namespace
{
    // Five triangles under axis, plane, 16-bit and diagonal splits, bounds,
    // 24-bit bounds and a rescale (see the layout in the test below).
    std::vector<Triangle> sceneTriangles()
    {
        return {
            {{20, 10, 10}, {20, 40, 10}, {20, 10, 40}},     // x = 20
            {{60, 10, 10}, {60, 40, 10}, {60, 10, 40}},     // x = 60
            {{100, 30, 10}, {140, 30, 10}, {100, 30, 40}},  // y = 30
            {{150, 150, 25}, {200, 150, 25}, {150, 200, 25}}, // z = 25
            {{190, 50, 50}, {210, 50, 70}, {200, 70, 60}},  // slanted
        };
    }

    std::vector<zvUint8> sceneCode()
    {
        return Code::toBytes({
            0x23, 80, 90, 0x00, 0x00, 0x00, 15,  // x: low x <= 80 at +0, high x >= 90 at +15
            0x20, 40, 0x04,                      // plane x 40
            0x26, 19, 21, 0x30,                  // x in [19, 21]: key 0
            0x01, 30, 0, 0, 0x26, 59, 61, 0x31,  // rescale 1 around x 30, x' in [59, 61]: key 1
            0x17, 90, 110, 0x01,                 // x + y: low <= 180, high >= 220
            0x32,                                // key 2
            0x12, 45, 45, 0x01,                  // z at 45
            0x33,                                // key 3
            0x2A, 0x32, 0x00, 0x00, 0x46, 0x00, 0x00, 0x34, // y in [50, 70] as 24-bit values: key 4
        });
    }

    zvpShapeRayCastInput ray(const zvVector4f& from, const zvVector4f& to)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return in;
    }

    bool cast(const zvpTazuCode* code, const TestContainer& c, const zvpShapeRayCastInput& in, zvpShapeRayCastOutput& out)
    {
        zvpTazuRayVirtualMachine m;
        return m.castRay(&c, code, in, out);
    }
}

TEST(TazuLongRayVirtualMachine, ClosestHitEqualsABruteForceLoop)
{
    Code code(sceneCode());
    TestContainer container(sceneTriangles());
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    int hits = 0;
    for (int i = 0; i < 3000; ++i)
    {
        // z, y, x drawn in sequence: the order of a call's arguments is the compiler's.
        const float fz = u(rng), fy = u(rng), fx = u(rng);
        zvVector4f from(fx, fy, fz);
        const float tz = u(rng), ty = u(rng), tx = u(rng);
        zvVector4f to(tx, ty, tz);
        if (i % 3 == 0)
        {
            // Aim at a triangle's centre so that every child is hit often.
            const Triangle& t = container.m_triangles[i % 5];
            to.set(zvReal(2 * (t.a[0] + t.b[0] + t.c[0]) / 3 - from.getComponent<0>()),
                   zvReal(2 * (t.a[1] + t.b[1] + t.c[1]) / 3 - from.getComponent<1>()),
                   zvReal(2 * (t.a[2] + t.b[2] + t.c[2]) / 3 - from.getComponent<2>()));
        }
        const zvpShapeRayCastInput in = ray(from, to);
        double best = 2.0;
        zvpShapeKey bestKey = ZV_INVALID_SHAPE_KEY;
        for (zvpShapeKey k = 0; k < 5; ++k)
        {
            const Triangle& t = container.m_triangles[k];
            const double f = rayTriangle(toP3(from), toP3(to), t.a, t.b, t.c);
            if (f >= 0.0 && f < best)
            {
                best = f;
                bestKey = k;
            }
        }
        zvpShapeRayCastOutput out;
        const bool hit = cast(code, container, in, out);
        ASSERT_EQ(hit, bestKey != ZV_INVALID_SHAPE_KEY) << "ray " << i;
        if (hit)
        {
            ++hits;
            EXPECT_NEAR(out.m_hitFraction, best, 1e-5) << "ray " << i;
            EXPECT_EQ(out.m_shapeKeys[0], bestKey) << "ray " << i;
            EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY);
            EXPECT_EQ(out.m_shapeKeyIndex, 0);
        }
    }
    EXPECT_GT(hits, 800);
}

TEST(TazuLongRayVirtualMachine, CrossingOrderAndPlaneRays)
{
    // Children far from the rays: only the build order is seen.
    TestContainer container({wallX(300), wallX(300)});
    Code code({0x10, 10, 10, 0x01, 0x30, 0x31});
    zvpShapeRayCastOutput out;
    // A ray lying in the split plane enters both children.
    cast(code, container, ray(zvVector4f(10, 5, 5), zvVector4f(10, 50, 5)), out);
    EXPECT_EQ(container.m_built.size(), 2u);
    // The child on the start's side first.
    container.m_built.clear();
    cast(code, container, ray(zvVector4f(200, 5, 5), zvVector4f(5, 5, 5)), out);
    EXPECT_EQ(container.m_built, (Keys{1, 0}));
    container.m_built.clear();
    cast(code, container, ray(zvVector4f(5, 5, 5), zvVector4f(200, 5, 5)), out);
    EXPECT_EQ(container.m_built, (Keys{0, 1}));
    // A ray wholly on one side stays there.
    container.m_built.clear();
    cast(code, container, ray(zvVector4f(50, 5, 5), zvVector4f(200, 5, 5)), out);
    EXPECT_EQ(container.m_built, Keys{1});
}

TEST(TazuLongRayVirtualMachine, EarlyHitPrunesFarChildrenOfAxisSplitsOnly)
{
    // Key 0 is a wall at x = 76.5, fraction 0.3 of the ray; key 1 a wall at 200.
    TestContainer container({wallX(76.5), wallX(200)});
    const zvpShapeRayCastInput in = ray(zvVector4f(0, 10, 10), zvVector4f(255, 10, 10));
    zvpShapeRayCastOutput axisOut;
    EXPECT_TRUE(cast(Code({0x10, 0x80, 0x80, 0x01, 0x30, 0x31}), container, in, axisOut));
    EXPECT_NEAR(axisOut.m_hitFraction, 0.3f, 1e-5f);
    EXPECT_EQ(container.m_built, Keys{0});

    container.m_built.clear();
    zvpShapeRayCastOutput diagOut;
    // x + y at 256 on both sides: the far child is still walked.
    EXPECT_TRUE(cast(Code({0x17, 0x80, 0x80, 0x01, 0x30, 0x31}), container, in, diagOut));
    EXPECT_NEAR(diagOut.m_hitFraction, 0.3f, 1e-5f);
    EXPECT_EQ(diagOut.m_shapeKeys[0], 0u);
    EXPECT_EQ(container.m_built, (Keys{0, 1}));
}

TEST(TazuLongRayVirtualMachine, FilterKeyLevelAndDepthLimit)
{
    TestContainer container({wallX(50), wallX(200)});
    Code code({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    zvpShapeRayCastInput in = ray(zvVector4f(0, 10, 10), zvVector4f(255, 10, 10));

    // A rejected key's child is never built.
    RecordingFilter filter(0);
    in.m_rayShapeCollectionFilter = &filter;
    zvpShapeRayCastOutput out;
    EXPECT_TRUE(cast(code, container, in, out));
    EXPECT_EQ(filter.m_asked, (Keys{0, 1}));
    EXPECT_EQ(container.m_built, Keys{1});
    EXPECT_NEAR(out.m_hitFraction, 200.0f / 255.0f, 1e-5f);
    in.m_rayShapeCollectionFilter = ZV_NULL;

    // The key lands at the output's current level, the leaf's terminator below it.
    zvpShapeRayCastOutput nested;
    nested.m_shapeKeyIndex = 2;
    EXPECT_TRUE(cast(code, container, in, nested));
    EXPECT_EQ(nested.m_shapeKeyIndex, 2);
    EXPECT_EQ(nested.m_shapeKeys[2], 0u);
    EXPECT_EQ(nested.m_shapeKeys[3], ZV_INVALID_SHAPE_KEY);

    // At the last level the child is not cast: nothing is written past the key path.
    zvTest::MessageCapture cap;
    zvpShapeRayCastOutput deep;
    deep.m_shapeKeyIndex = 7;
    deep.m_shapeKeys[7] = 77;
    container.m_built.clear();
    EXPECT_FALSE(cast(code, container, in, deep));
    EXPECT_TRUE(cap.hasId(0x7EE30341));
    EXPECT_TRUE(container.m_built.empty());
    EXPECT_EQ(deep.m_shapeKeyIndex, 7);
    EXPECT_EQ(deep.m_shapeKeys[7], 77u);
}

TEST(TazuLongRayVirtualMachine, CollectorSeesEveryHitAndItsEarlyOut)
{
    TestContainer container({wallX(50), wallX(200)});
    Code code({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    const zvpShapeRayCastInput in = ray(zvVector4f(0, 10, 10), zvVector4f(255, 10, 10));
    zvpCdBody root;
    AllHitsCollector all;
    zvpTazuRayVirtualMachine m;
    m.castRayWithCollector(&container, code, in, root, all);
    EXPECT_EQ(all.m_keys, (Keys{0, 1}));
    EXPECT_EQ(all.m_parents[0], &root);

    // A collector that lowers its early-out fraction stops the walk short.
    AllHitsCollector closest;
    closest.m_closest = true;
    container.m_built.clear();
    m.castRayWithCollector(&container, code, in, root, closest);
    EXPECT_EQ(closest.m_keys, Keys{0});
    EXPECT_EQ(container.m_built, Keys{0});
}

TEST(TazuLongRayVirtualMachine, ChunkedCodesAndBoundsClipping)
{
    TestContainer container({wallX(300), wallX(300), wallX(300), wallX(20)});
    std::vector<zvUint8> bytes = {0x0D, 0, 0, 0, 0, 0x0C, 0x00, 0x01};
    padTo(bytes, 512);
    append(bytes, {0x26, 10, 30, 0x33});
    Code code(bytes);
    // In a chunked code the key carries the chunk index: the container is asked for 0x103.
    zvpShapeRayCastOutput out;
    cast(code, container, ray(zvVector4f(0, 5, 5), zvVector4f(100, 5, 5)), out);
    EXPECT_EQ(container.m_built, Keys{0x103});
    // A segment wholly outside the bounds ends the path.
    container.m_built.clear();
    cast(code, container, ray(zvVector4f(40, 5, 5), zvVector4f(100, 5, 5)), out);
    EXPECT_TRUE(container.m_built.empty());
}

TEST(TazuLongRayVirtualMachine, BuiltCodesCastTheSameChildrenInTheSameOrder)
{
    // Every child built, in order, and every hit of three cast modes over seeded built codes: a faster
    // walk must clip, order and prune exactly as before.
    BuildableContainer container(seededTriangles());
    expectPinnedReports(container, {0x08553F07B8A41413ull, 0x08553F07B8A41413ull},
                        [&container](const zvpTazuCode* code, WordHash& h)
                        {
                            std::mt19937 rng(5);
                            std::uniform_real_distribution<float> r(-10.0f, 110.0f);
                            zvpCdBody root;
                            for (int i = 0; i < 400; ++i)
                            {
                                // Drawn in sequence, the end before the start and z before y before x: the
                                // order of a call's arguments is the compiler's.
                                const float tz = r(rng), ty = r(rng), tx = r(rng);
                                const float fz = r(rng), fy = r(rng), fx = r(rng);
                                const zvpShapeRayCastInput in = ray(zvVector4f(fx, fy, fz), zvVector4f(tx, ty, tz));
                                container.m_built.clear();
                                zvpShapeRayCastOutput out;
                                h.add(cast(code, container, in, out) ? 1 : 0);
                                h.addFloat(out.m_hitFraction);
                                h.add(out.m_shapeKeys[0]);
                                for (int closest = 0; closest < 2; ++closest)
                                {
                                    AllHitsCollector hits;
                                    hits.m_closest = closest != 0;
                                    zvpTazuRayVirtualMachine m;
                                    m.castRayWithCollector(&container, code, in, root, hits);
                                    for (size_t k = 0; k < hits.m_keys.size(); ++k)
                                    {
                                        h.add(hits.m_keys[k]);
                                        h.addFloat(hits.m_fractions[k]);
                                    }
                                }
                                for (zvpShapeKey k : container.m_built)
                                {
                                    h.add(k);
                                }
                                h.add(zvUint32(container.m_built.size()));
                            }
                        });
}

// A deep chain: where enter[i] is set the ray crosses split i, else it stays low. A rising ray builds the
// bottom terminal first, then the high children from the deepest up; a falling one each high child before its
// low side. The order holds however many far sides wait at once, and one split more than the depth limit is
// refused with the report.
TEST(TazuLongRayVirtualMachine, DeepChainsKeepTheirOrderAndTooDeepReports)
{
    TestContainer container({});
    const zvVector4f low(0.5f, 5, 5), high(100, 5, 5);
    std::mt19937 rng(5);
    for (const int depth : DEEP_CHAIN_DEPTHS)
        for (int pattern = 0; pattern < NUM_DEEP_CHAIN_PATTERNS; ++pattern)
        {
            const std::vector<bool> enter = deepChainEntries(depth, pattern, rng);
            Keys rising{9999}, falling;
            for (int i = depth - 1; i >= 0; --i)
                if (enter[size_t(i)])
                    rising.push_back(zvUint32(1000 + i));
            for (int i = 0; i < depth; ++i)
                if (enter[size_t(i)])
                    falling.push_back(zvUint32(1000 + i));
            falling.push_back(9999);
            Code code(deepChain(depth, enter));
            zvpShapeRayCastOutput out;
            container.m_built.clear();
            cast(code, container, ray(low, high), out);
            EXPECT_EQ(container.m_built, rising) << "depth " << depth << ", pattern " << pattern;
            container.m_built.clear();
            cast(code, container, ray(high, low), out);
            EXPECT_EQ(container.m_built, falling) << "depth " << depth << ", pattern " << pattern;
        }
    Code tooDeep(deepChain(1025, std::vector<bool>(1025, true)));
    zvTest::MessageCapture cap;
    zvpShapeRayCastOutput out;
    container.m_built.clear();
    EXPECT_FALSE(cast(tooDeep, container, ray(low, high), out));
    EXPECT_TRUE(container.m_built.empty());
    EXPECT_TRUE(cap.hasId(ZV_TAZU_REPORT_TOO_DEEP)) << cap.text();
}

// Axis splits project a segment whose other lanes are infinite, or become so, to NaN: such a ray crosses the
// split and takes the high child first. Each case is one a walk reading the axis lane alone would send low.
TEST(TazuLongRayVirtualMachine, NonFiniteLanesProjectAsTheirSum)
{
    const float inf = std::numeric_limits<float>::infinity();
    TestContainer container({wallX(300), wallX(300), wallX(300)});
    zvpShapeRayCastOutput out;
    // x at 10, keys 0 low and 1 high; the ray runs along +x with y infinite at its start.
    cast(Code({0x10, 10, 10, 0x01, 0x30, 0x31}), container, ray(zvVector4f(5, inf, 5), zvVector4f(200, 5, 5)), out);
    EXPECT_EQ(container.m_built, (Keys{1, 0}));
    // A finite start whose y overflows in the rescale by 16 ahead of the split.
    container.m_built.clear();
    cast(Code({0x04, 0, 0, 0, 0x10, 10, 10, 0x01, 0x30, 0x31}), container,
         ray(zvVector4f(0.3125f, 3e38f, 5), zvVector4f(12.5f, 5, 5)), out);
    EXPECT_EQ(container.m_built, (Keys{1, 0}));
    // x + y at 100 (key 0 low), the far side a y split at 10 (keys 1 low, 2 high). The collector's early-out
    // fraction ends the far side's segment at x = -inf with y finite: the y split's end projects to NaN.
    container.m_built.clear();
    zvpCdBody root;
    AllHitsCollector hits;
    hits.m_earlyOutHitFraction = -1e38f;
    zvpTazuRayVirtualMachine m;
    m.castRayWithCollector(&container, Code({0x17, 50, 50, 0x01, 0x30, 0x11, 10, 10, 0x01, 0x31, 0x32}),
                           ray(zvVector4f(5, 5, 5), zvVector4f(205, 5, 5)), root, hits);
    EXPECT_EQ(container.m_built, (Keys{0, 2, 1}));
}
