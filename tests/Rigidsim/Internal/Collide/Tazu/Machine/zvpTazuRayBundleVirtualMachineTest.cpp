/*
 * Casts four rays at once through small hand-written byte codes and checks each lane's hit, key
 * and fraction, as well as which child shapes get built and in what order. The first test holds
 * the bundle to the single-ray machine over random rays; the others fix one rule at a time with
 * short codes whose traversal can be followed by hand. The container logs built children in
 * m_built across casts, so a test that reuses it clears that log before checking the next order.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuRayBundleVirtualMachine.h>
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>

#include "../zvpTazuTestCodes.h"
#include "../zvpTazuTestShapes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>

using namespace zvTazuTest;
typedef std::vector<zvpShapeKey> Keys;

namespace
{
    // A split of x at 0x80 = 128 puts key 0, the wall at 50, on the low side and key 1, the wall
    // at 200, on the high side.
    std::vector<Triangle> walls() { return {wallX(50), wallX(200)}; }

    zvpShapeRayBundleCastInput bundle(const zvVector4f* from, const zvVector4f* to)
    {
        zvpShapeRayBundleCastInput in;
        in.m_from.set(from[0], from[1], from[2], from[3]);
        in.m_to.set(to[0], to[1], to[2], to[3]);
        return in;
    }

    // Bit l of the mask stands for lane l, both for the active lanes going in and for the lanes
    // that hit coming out. A fresh machine per call keeps one cast from depending on another.
    int castBundle(const zvpTazuCode* code, const TestContainer& c, const zvpShapeRayBundleCastInput& in,
                   zvpShapeRayBundleCastOutput& out, int mask)
    {
        zvVector4fComparison m;
        m.set(mask);
        zvpTazuRayBundleVirtualMachine vm;
        return vm.castRayBundle(&c, code, in, &out, m).getMask();
    }
}

// Reference test: whatever order the bundle walks in, each lane must report the hit that its ray
// gets when cast alone.
TEST(TazuRayBundleVirtualMachine, EachLaneEqualsTheSingleRay)
{
    // Axis, plane and diagonal splits, bounds and a rescale over five walls and slabs.
    const std::vector<Triangle> tris = {wallX(20), wallX(60), {{100, 30, 10}, {140, 30, 10}, {100, 30, 40}},
                                        {{150, 150, 25}, {200, 150, 25}, {150, 200, 25}},
                                        {{190, 50, 50}, {210, 50, 70}, {200, 70, 60}}};
    // The last byte of the 0x23 jump, 15, is the length of the low side: 3 bytes of plane split, 4
    // for key 0 and 8 for key 1. Adding or removing bytes there means changing it. Key 1's bounds
    // lie in the rescaled frame: 30 + 59/2 = 59.5 to 30 + 61/2 = 60.5, around the wall at 60.
    Code code({0x23, 80, 90, 0x00, 0x00, 0x00, 15, 0x20, 40, 0x04, 0x26, 19, 21, 0x30, 0x01, 30, 0, 0, 0x26, 59, 61,
               0x31, 0x17, 90, 110, 0x01, 0x32, 0x12, 45, 45, 0x01, 0x33, 0x2A, 0x32, 0x00, 0x00, 0x46, 0x00, 0x00,
               0x34});
    TestContainer container(tris);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    int hits = 0;
    for (int it = 0; it < 500; ++it)
    {
        zvVector4f from[4], to[4];
        for (int l = 0; l < 4; ++l)
        {
            // C++ leaves the evaluation order of these arguments open, so compilers may draw
            // different rays. That does no harm here, since the reference casts the very same
            // endpoints and no fixed result is expected.
            from[l].set(u(rng), u(rng), u(rng));
            to[l].set(u(rng), u(rng), u(rng));
        }
        const zvpShapeRayBundleCastInput in = bundle(from, to);
        zvpShapeRayBundleCastOutput out;
        const int mask = castBundle(code, container, in, out, 0xF);
        for (int l = 0; l < 4; ++l)
        {
            zvpShapeRayCastInput single;
            single.m_from = from[l];
            single.m_to = to[l];
            zvpShapeRayCastOutput ref;
            zvpTazuLongRayVirtualMachine vm;
            const bool hit = vm.castRay(&container, code, single, ref);
            ASSERT_EQ(((mask >> l) & 1) != 0, hit) << it << " lane " << l;
            if (hit)
            {
                ++hits;
                EXPECT_NEAR(out.m_outputs[l].m_hitFraction, ref.m_hitFraction, 1e-5f);
                EXPECT_EQ(out.m_outputs[l].m_shapeKeys[0], ref.m_shapeKeys[0]);
            }
        }
    }
    // Of the 2000 rays enough must hit, or the comparison could pass on misses alone.
    EXPECT_GT(hits, 100);
}

// Both walls lie at x = 300, past the rays' end at 250, so no hit shortens a lane and m_built
// shows purely the order of the children.
TEST(TazuRayBundleVirtualMachine, MajorityOrderAndInactiveLanes)
{
    TestContainer container({wallX(300), wallX(300)});
    Code code({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    const zvVector4f lo(5, 5, 5), hi(250, 5, 5);
    // Two rising and two falling rays: 2 x 2 >= 4, the low child first.
    {
        const zvVector4f from[4] = {lo, lo, hi, hi};
        const zvVector4f to[4] = {hi, hi, lo, lo};
        zvpShapeRayBundleCastOutput out;
        castBundle(code, container, bundle(from, to), out, 0xF);
        EXPECT_EQ(container.m_built, (Keys{0, 1}));
    }
    // Three falling: the high child first.
    container.m_built.clear();
    {
        const zvVector4f from[4] = {lo, hi, hi, hi};
        const zvVector4f to[4] = {hi, lo, lo, lo};
        zvpShapeRayBundleCastOutput out;
        castBundle(code, container, bundle(from, to), out, 0xF);
        EXPECT_EQ(container.m_built, (Keys{1, 0}));
        // One active rising ray among inactive falling ones sets the order.
        container.m_built.clear();
        // Mask 0x1 leaves just lane 0, which rises: 2 x 1 >= 1 puts the low child first. Counting
        // all four lanes would give 2 x 1 < 4 and the high child first.
        castBundle(code, container, bundle(from, to), out, 0x1);
        EXPECT_EQ(container.m_built, (Keys{0, 1}));
    }
    // An inactive lane never hits, whatever the geometry.
    TestContainer hitting({wallX(50), wallX(200)});
    const zvVector4f from[4] = {lo, lo, lo, lo};
    const zvVector4f to[4] = {hi, hi, hi, hi};
    zvpShapeRayBundleCastOutput out;
    EXPECT_EQ(castBundle(code, hitting, bundle(from, to), out, 0x5), 0x5);
    EXPECT_FALSE(out.m_outputs[1].hasHit());
    EXPECT_FALSE(out.m_outputs[3].hasHit());
    EXPECT_EQ(out.m_outputs[0].m_shapeKeys[0], 0u);
}

// Two ways a lane leaves a subtree early: its segment misses the bounds, or its own hit ends it
// before the far child.
TEST(TazuRayBundleVirtualMachine, BoundsDropRaysAndEarlyHitsShortenLanes)
{
    const zvVector4f from[4] = {zvVector4f(0, 5, 5), zvVector4f(0, 5, 5), zvVector4f(0, 100, 5), zvVector4f(0, 5, 5)};
    const zvVector4f to[4] = {zvVector4f(255, 5, 5), zvVector4f(255, 5, 5), zvVector4f(255, 100, 5),
                              zvVector4f(255, 5, 5)};
    // y bounds [0, 50] drop lane 2 for the subtree.
    TestContainer container(walls());
    Code bounded({0x27, 0, 50, 0x30});
    zvpShapeRayBundleCastOutput out;
    // Lane 2 runs at y = 100, outside [0, 50], so its bit 4 drops out of 0xF and 0xB remains.
    EXPECT_EQ(castBundle(bounded, container, bundle(from, to), out, 0xF), 0xB);

    // After a hit at x = 50 in the low child every lane ends before the high child.
    container.m_built.clear();
    zvpShapeRayBundleCastOutput out2;
    Code axis({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    EXPECT_EQ(castBundle(axis, container, bundle(from, to), out2, 0xF), 0xF);
    // The hit fraction 50/255, about 0.2, comes before the split at 128/255, about 0.5, so the far
    // child is reached by no lane.
    EXPECT_EQ(container.m_built, Keys{0});
    EXPECT_NEAR(out2.m_outputs[2].m_hitFraction, 50.0f / 255.0f, 1e-5f);
}

TEST(TazuRayBundleVirtualMachine, FilterMissingOutputsAndEmptyMask)
{
    TestContainer container(walls());
    Code code({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    const zvVector4f lo(0, 5, 5), hi(255, 5, 5);
    const zvVector4f from[4] = {lo, lo, lo, lo};
    const zvVector4f to[4] = {hi, hi, hi, hi};
    zvpShapeRayBundleCastInput in = bundle(from, to);
    // A filter sees every reached key; a rejected child is never built.
    RecordingFilter filter(0);
    in.m_rayShapeCollectionFilter = &filter;
    zvpShapeRayBundleCastOutput out;
    EXPECT_EQ(castBundle(code, container, in, out, 0xF), 0xF);
    // Each key is asked once for the bundle, not once per active lane.
    EXPECT_EQ(filter.m_asked, (Keys{0, 1}));
    EXPECT_EQ(container.m_built, Keys{1});
    EXPECT_EQ(out.m_outputs[0].m_shapeKeys[0], 1u);

    zvTest::MessageCapture cap;
    // With the filter gone, the empty build log further down can come from the key level alone.
    in.m_rayShapeCollectionFilter = ZV_NULL;
    zvVector4fComparison none;
    none.set(0);
    zvpTazuRayBundleVirtualMachine vm;
    EXPECT_EQ(vm.castRayBundle(&container, code, in, &out, none).getMask(), 0);
    EXPECT_TRUE(cap.hasId(0x6FB7A3BF));
    EXPECT_TRUE(cap.contains("Calling castRayBundle with no active rays!"));
    zvVector4fComparison all;
    all.set(0xF);
    // Without outputs there is nowhere to store a hit, so the cast reports and returns an empty
    // mask even with all lanes active.
    EXPECT_EQ(vm.castRayBundle(&container, code, in, ZV_NULL, all).getMask(), 0);
    EXPECT_TRUE(cap.hasId(0x364C0C01));

    // A lane at the last key level: the child is not cast, nothing is written past the key path.
    cap.clear();
    container.m_built.clear();
    zvpShapeRayBundleCastOutput deep;
    // A key is written at the output's current level with a terminator one below it, which level 7
    // has no room for. One such lane stops the child for the whole bundle: the other three get no
    // hit either.
    deep.m_outputs[2].m_shapeKeyIndex = 7;
    EXPECT_EQ(castBundle(code, container, in, deep, 0xF), 0);
    EXPECT_TRUE(cap.hasId(0x7EE30341));
    EXPECT_TRUE(container.m_built.empty());
    EXPECT_EQ(deep.m_outputs[2].m_shapeKeyIndex, 7);

    // 32-bit chunk jumps are not read by this machine.
    cap.clear();
    EXPECT_EQ(castBundle(Code({0x70, 0, 0, 0, 0}), container, in, out, 0xF), 0);
    EXPECT_TRUE(cap.hasId(ZV_TAZU_REPORT_INVALID_OPCODE));
}
