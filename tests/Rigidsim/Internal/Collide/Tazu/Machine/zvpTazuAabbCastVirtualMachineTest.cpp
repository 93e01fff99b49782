/*
 * Drives the box cast walk over small hand-written byte codes and checks which terminal keys it
 * casts and in what order. A Sweep owns the bodies, the child container and a recording
 * dispatcher; run() fills the input, clears the earlier records, walks the code and returns the
 * keys in cast order. Built keys and cast keys are logged separately, which lets a test tell a
 * rejected child from one never reached. Hit and rejection settings stay in force from run to run
 * until a test changes them.
 */
#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuAabbCastVirtualMachine.h>

#include <Rigidsim/Internal/Collide/Tazu/Machine/zvpTazuLongRayVirtualMachine.h>
#include <Rigidsim/Collide/Shape/Query/zvpCdPointCollector.h>

#include "../zvpTazuTestCodes.h"
#include "../zvpTazuCastHarness.h"
#include "../zvpTazuTestShapes.h"
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <random>

using namespace zvTazuTest;
typedef std::vector<zvpShapeKey> Keys;

namespace
{
    // Holds copies, because the child is only a reference inside the callback. The parent is kept
    // as a bare pointer, for comparing addresses.
    struct CastRecord
    {
        int typeA, typeB;
        zvpShapeKey key;
        const zvpCdBody* parent;
    };

    /// Records every linear cast; optionally reports a hit at a fraction for one key.
    struct RecordingDispatch : public zvTazuTest::CastHarness
    {
        // The lambda holds this, so the object must stay where it was built: a copy would go on
        // recording into the first one.
        RecordingDispatch()
        {
            m_onCast = [this](const zvpCdBody& castBody, const zvpCdBody& child, zvpCdPointCollector& collector)
            {
                // Recorded before the hit is set, so the cast that reports the hit is in the list
                // too.
                m_casts.push_back({int(castBody.getShape()->getType()), int(child.getShape()->getType()),
                                   child.getShapeKey(), child.getParent()});
                // Lowering the early out distance is the only sign of a hit; no contact point is
                // added.
                if (child.getShapeKey() == m_hitKey)
                    collector.m_earlyOutDistance = m_hitFraction;
            };
        }
        zvpShapeKey m_hitKey = ZV_INVALID_SHAPE_KEY;
        zvReal m_hitFraction = 1.0f;
        std::vector<CastRecord> m_casts;

        Keys keys() const
        {
            Keys k;
            for (const CastRecord& c : m_casts)
                k.push_back(c.key);
            return k;
        }
    };

    class NullCollector : public zvpCdPointCollector
    {
    public:
        void addCdPoint(const zvpCdPoint&) override {}
    };

    // castBody takes the address of castShape, which is declared first and so is already built.
    // tazuBody has a null shape, because the tree reaches the walk through m_code and m_container.
    struct Sweep
    {
        Sweep()
            : castShape(Triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), castBody(&castShape, identity()),
              tazuBody(static_cast<const zvpShape*>(ZV_NULL), identity())
        {
        }
        static const zvTransformf* identity()
        {
            static zvTransformf t = []
            {
                zvTransformf x;
                x.setIdentity();
                return x;
            }();
            return &t;
        }

        // The code must stay alive until the return, which a temporary Code in the caller's
        // expression does. The collector is new for each run, so an early out distance cannot
        // carry over and cut the next sweep short.
        Keys run(const zvpTazuCode* code, const zvVector4f& from, const zvVector4f& to, const zvVector4f& half)
        {
            zvpTazuAabbCastVirtualMachine::zvpAabbCastInput in;
            in.m_start = from;
            in.m_end = to;
            in.m_halfExtents = half;
            in.m_collisionInput = &dispatch.m_input;
            in.m_castBody = &castBody;
            in.m_tazuBody = &tazuBody;
            in.m_code = code;
            in.m_container = &container;
            NullCollector collector;
            zvpTazuAabbCastVirtualMachine m;
            dispatch.m_casts.clear();
            container.m_built.clear();
            m.aabbCast(in, collector, ZV_NULL);
            return dispatch.keys();
        }

        TestTriangle castShape;
        zvpCdBody castBody;
        zvpCdBody tazuBody;
        RecordingDispatch dispatch;
        // Eight triangles serve keys 0 to 7; a test with larger keys has to grow m_triangles
        // first.
        TestContainer container{std::vector<Triangle>(8, wallX(300))};
    };
} // namespace

TEST(TazuAabbCastVirtualMachine, ZeroExtentsWalkAsTheRay)
{
    // Axis, plane, 16-bit and diagonal splits, bounds, 24-bit bounds and a rescale.
    Code code({0x23, 80, 90,   0x00, 0x00, 0x00, 15,   0x20, 40,   0x04, 0x26, 19,   21,   0x30,
               0x01, 30, 0,    0,    0x26, 59,   61,   0x31, 0x17, 90,   110,  0x01, 0x32, 0x12,
               45,   45, 0x01, 0x33, 0x2A, 0x32, 0x00, 0x00, 0x46, 0x00, 0x00, 0x34});
    Sweep sweep;
    TestContainer rayChildren(std::vector<Triangle>(8, wallX(300)));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 255.0f);
    int visited = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const zvVector4f from(u(rng), u(rng), u(rng)), to(u(rng), u(rng), u(rng));
        const Keys cast = sweep.run(code, from, to, zvVector4f(0, 0, 0));
        rayChildren.m_built.clear();
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        zvpShapeRayCastOutput out;
        zvpTazuLongRayVirtualMachine ray;
        ray.castRay(&rayChildren, code, in, out);
        // Vectors compare element by element, so the visiting order must agree as well as the set
        // of keys. One side lists children cast, the other children built; they can match because
        // no key is rejected here.
        ASSERT_EQ(cast, rayChildren.m_built) << i;
        visited += int(cast.size());
    }
    // Keeps the comparison from passing for nothing: two walks that visited no child at all would
    // agree 1000 times.
    EXPECT_GT(visited, 500);
}

TEST(TazuAabbCastVirtualMachine, SplitsAreWidenedByTheBox)
{
    Sweep sweep;
    // x: children at x <= 10 and x >= 20, a sweep along y at x = 15.
    Code axis({0x10, 10, 20, 0x01, 0x30, 0x31});
    // The box spans 10.1 to 19.9 and touches neither child, yet key 0 is expected: a sweep in the
    // gap goes to the low child. With 5.1 it spans 9.9 to 20.1 and meets both.
    EXPECT_EQ(sweep.run(axis, zvVector4f(15, 5, 5), zvVector4f(15, 200, 5), zvVector4f(4.9f, 1, 1)), Keys{0});
    // Both children; a sweep that does not rise along the direction starts with the high one.
    EXPECT_EQ(sweep.run(axis, zvVector4f(15, 5, 5), zvVector4f(15, 200, 5), zvVector4f(5.1f, 1, 1)), (Keys{1, 0}));
    // Below the widened high bound the high child is never entered, whatever the other extents.
    EXPECT_EQ(sweep.run(axis, zvVector4f(18, 5, 5), zvVector4f(18, 200, 5), zvVector4f(1, 50, 50)), Keys{0});
    // 25 - 1 = 24 stays above 10, so the low child is skipped; the extents of 50 on y and z must
    // not widen an x split.
    EXPECT_EQ(sweep.run(axis, zvVector4f(25, 5, 5), zvVector4f(25, 200, 5), zvVector4f(1, 50, 50)), Keys{1});
    // x + y: T = 20 and 40, the sweep at x + y = 30: widening 2 (e_x + e_y) must reach 10.
    Code two({0x17, 10, 20, 0x01, 0x30, 0x31});
    // 2 * (2.4 + 2.4) = 9.6 falls short of 10, while 2.6 gives 10.4. The z extent of 100 must not
    // count.
    EXPECT_EQ(sweep.run(two, zvVector4f(15, 15, 5), zvVector4f(15, 15, 200), zvVector4f(2.4f, 2.4f, 100)), Keys{0});
    EXPECT_EQ(sweep.run(two, zvVector4f(15, 15, 5), zvVector4f(15, 15, 200), zvVector4f(2.6f, 2.6f, 0)), (Keys{1, 0}));
    // x + y + z: T = 30 and 60, the sweep at 45: widening e_x + e_y + e_z must reach 15.
    Code three({0x19, 10, 20, 0x01, 0x30, 0x31});
    // Both ends sum to 45, so the sweep moves without changing x + y + z. 3 * 4.9 = 14.7 stays
    // short of 15 and 3 * 5.1 = 15.3 reaches it.
    const zvVector4f s3(15, 15, 15), e3(15.5f, 15, 14.5f);
    EXPECT_EQ(sweep.run(three, s3, e3, zvVector4f(4.9f, 4.9f, 4.9f)), Keys{0});
    EXPECT_EQ(sweep.run(three, s3, e3, zvVector4f(5.1f, 5.1f, 5.1f)), (Keys{1, 0}));
    // Bounds grow by the half extent on their axis.
    Code bounds({0x26, 50, 60, 0x32});
    // 45 + 4.9 = 49.9 ends below the bound at 50; 45 + 5.1 = 50.1 reaches it.
    EXPECT_EQ(sweep.run(bounds, zvVector4f(45, 5, 5), zvVector4f(45, 200, 5), zvVector4f(4.9f, 1, 1)), Keys{});
    EXPECT_EQ(sweep.run(bounds, zvVector4f(45, 5, 5), zvVector4f(45, 200, 5), zvVector4f(5.1f, 1, 1)), Keys{2});
}

TEST(TazuAabbCastVirtualMachine, OneCastPerTerminalWithEarlyOut)
{
    Sweep sweep;
    Code axis({0x10, 0x80, 0x80, 0x01, 0x30, 0x31});
    const zvVector4f from(0, 5, 5), to(255, 5, 5), half(1, 1, 1);
    EXPECT_EQ(sweep.run(axis, from, to, half), (Keys{0, 1}));
    ASSERT_EQ(sweep.dispatch.m_casts.size(), 2u);
    EXPECT_EQ(sweep.dispatch.m_casts[0].typeA, int(zvcdShapeType::TRIANGLE));
    EXPECT_EQ(sweep.dispatch.m_casts[0].typeB, int(zvcdShapeType::TRIANGLE));
    EXPECT_EQ(sweep.dispatch.m_casts[0].parent, &sweep.tazuBody);

    // A hit at 0.3 in the near child: the far child of the axis split lies beyond it.
    sweep.dispatch.m_hitKey = 0;
    // Fraction 0.3 of the sweep is x = 76.5, or 77.5 with the half extent, still short of the
    // split at 0x80 = 128.
    sweep.dispatch.m_hitFraction = 0.3f;
    EXPECT_EQ(sweep.run(axis, from, to, half), Keys{0});
    // Not so for a diagonal split.
    EXPECT_EQ(sweep.run(Code({0x17, 0x80, 0x80, 0x01, 0x30, 0x31}), from, to, half), (Keys{0, 1}));

    // A rejected key is built but not cast.
    sweep.dispatch.m_hitKey = ZV_INVALID_SHAPE_KEY;
    sweep.dispatch.m_rejected = 0;
    EXPECT_EQ(sweep.run(axis, from, to, half), Keys{1});
    EXPECT_EQ(sweep.container.m_built, (Keys{0, 1}));
}

TEST(TazuAabbCastVirtualMachine, ShapeTypesOutsideTheTableAreReported)
{
    zvTest::MessageCapture cap;
    Sweep sweep;
    Code code({0x35});
    sweep.castShape.setType(zvcdShapeType::ShapeTypeEnum(40));
    EXPECT_EQ(sweep.run(code, zvVector4f(0, 5, 5), zvVector4f(255, 5, 5), zvVector4f(1, 1, 1)), Keys{});
    EXPECT_TRUE(cap.hasId(0x76474747));
    EXPECT_TRUE(cap.contains("You can only access types between [0..34]"));
    // Only the cast shape's type is out of range here, so the check on the child's type must stay
    // silent.
    EXPECT_FALSE(cap.hasId(0x1921F43F));
    cap.clear();
    sweep.castShape.setType(zvcdShapeType::TRIANGLE);
    // 35 is the first value past the allowed 0 to 34, the tightest case for the check.
    sweep.container.m_childType = 35;
    EXPECT_EQ(sweep.run(code, zvVector4f(0, 5, 5), zvVector4f(255, 5, 5), zvVector4f(1, 1, 1)), Keys{});
    EXPECT_TRUE(cap.hasId(0x1921F43F));
    EXPECT_TRUE(cap.contains("unsigned(typeB) < ZV_MAX_SHAPE_TYPE"));
    sweep.container.m_childType = -1;
    // Chunked codes are read, the chunk index entering the keys.
    sweep.castShape.setType(zvcdShapeType::TRIANGLE);
    std::vector<zvUint8> chunked = {0x0D, 0, 0, 0, 0, 0x0C, 0x00, 0x01};
    padTo(chunked, 512);
    append(chunked, {0x32});
    // Key 0x102 is chunk index 1 shifted up by 8 bits plus terminal 2, so the container needs
    // 0x103 triangles for that index to exist.
    sweep.container.m_triangles.resize(0x103);
    EXPECT_EQ(sweep.run(Code(chunked), zvVector4f(0, 5, 5), zvVector4f(255, 5, 5), zvVector4f(1, 1, 1)), Keys{0x102});
}
