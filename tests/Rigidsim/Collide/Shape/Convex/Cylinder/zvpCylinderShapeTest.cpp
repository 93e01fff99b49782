/*
 * Checks the cylinder's supporting vertices, their 8-bit ids, its frame, box, collision spheres
 * and ray casts, mostly against values worked out independently in the tests. A supporting vertex
 * carries its id in W, and the id alone must be enough to rebuild the same point. The encoding
 * depends on static tessellation values shared by every cylinder, so a test that changes the
 * segment count affects later shapes and tests until the fixture restores it. Random input comes
 * from fixed seeds, and message captures check both that expected reports appear and that ordinary
 * use stays silent.
 */
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>

#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // W is set to 0, so a vector built here adds nothing to the radius or id that other vectors
    // keep in W.
    zvVector4f v(zvReal x, zvReal y, zvReal z)
    {
        return zvVector4f(x, y, z, 0);
    }

    ::testing::AssertionResult near3(const zvVector4f& a, const zvVector4f& b, zvReal eps)
    {
        // Compares x, y and z only; W often holds a radius or a vertex id and has to be checked
        // separately.
        if (a.allEqual<3>(b, zvSimdReal(eps)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "(" << a.getComponent<0>() << ", " << a.getComponent<1>() << ", " << a.getComponent<2>() << ") vs ("
               << b.getComponent<0>() << ", " << b.getComponent<1>() << ", " << b.getComponent<2>() << ")";
    }

    /// Restores 16 side segments after each test that changes them.
    class zvpCylinderShapeTest : public ::testing::Test
    {
    protected:
        // The segment count is static and outlives the test object. Without this reset the next
        // test would start with another tessellation, and the literal ids expected for 16 segments
        // would no longer match.
        void TearDown() override
        {
            zvTest::MessageCapture quiet;
            zvpCylinderShape::setNumberOfVirtualSideSegments(16);
        }
    };

    // Three independent normal draws have no preferred direction, so after normalizing the result
    // is spread evenly over the sphere. Drawing uniformly from a cube would favour its corners.
    zvVector4f randomUnit(std::mt19937& rng)
    {
        std::normal_distribution<float> n(0.0f, 1.0f);
        zvVector4f d(n(rng), n(rng), n(rng), 0);
        d.normalize<3, ZV_ACCURACY_FULL>();
        return d;
    }
} // namespace

TEST_F(zvpCylinderShapeTest, SideSegmentsSetTheTessellationParameter)
{
    // These literals hold for 16 segments: (16 / 8 - 0.1) * 1.4144272 = 2.6874115, with inverse
    // 0.3721053. The test therefore relies on 16 being in force when it starts.
    EXPECT_FLOAT_EQ(zvpCylinderShape::s_virtualTesselationParameter, 2.6874115f);
    EXPECT_FLOAT_EQ(zvpCylinderShape::s_virtualTesselationParameterInv, 0.37210527f);
    {
        zvTest::MessageCapture cap;
        // 20 is in range but not a multiple of 8, so it becomes 16; the parameter stays at
        // 2.6874115 and only the warning shows that the request was altered.
        zvpCylinderShape::setNumberOfVirtualSideSegments(20);
        EXPECT_TRUE(
            cap.contains("[0xAD1BB4E3] Warning: Number of cylinder side segments rounded down to a multiple of 8."));
        EXPECT_NEAR(zvpCylinderShape::s_virtualTesselationParameter, 2.6874115f, 1e-6f);
        EXPECT_NEAR(zvpCylinderShape::s_virtualTesselationParameterInv, 1.0f / 2.6874115f, 1e-6f);
    }
    // The parameter is (segments / 8 - 0.1) * 1.4144272, which gives about 22.489 for 128 segments
    // and 1.273 for 8.
    const zvReal p128 = (16 - 0.1f) * 1.4144272f;
    const zvReal p8 = (1 - 0.1f) * 1.4144272f;
    // Values out of range are reported and clamped to the nearer limit: 200 gives the parameter of
    // 128, while 4 and -8 give that of 8. The limits themselves must pass without the message.
    struct Row
    {
        int n;
        zvReal p;
        bool asserts;
    } rows[] = {{8, p8, false}, {128, p128, false}, {200, p128, true}, {4, p8, true}, {-8, p8, true}};
    for (const Row& r : rows)
    {
        zvTest::MessageCapture cap;
        zvpCylinderShape::setNumberOfVirtualSideSegments(r.n);
        EXPECT_EQ(cap.contains("only accepts values between 8 and 128."), r.asserts) << r.n;
        EXPECT_FLOAT_EQ(zvpCylinderShape::s_virtualTesselationParameter, r.p) << r.n;
    }

    // Clamped to 128: every quantised value fits the 4 value bits, flags stay intact.
    {
        zvTest::MessageCapture quiet;
        zvpCylinderShape::setNumberOfVirtualSideSegments(1000);
    }
    // 128 segments is the tightest case for the 4 value bits: the lesser of |cos| and |sin| is at
    // most 0.7071, and 0.7071 * 22.489 + 0.05 is about 15.95, which truncates to 15.
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f);
    std::mt19937 rng(1301);
    zvTest::MessageCapture cap;
    for (int i = 0; i < 500; ++i)
    {
        const zvVector4f d = randomUnit(rng);
        zvcdVertex s;
        cyl.getSupportingVertex(d, s);
        const int id = s.getInt24W();
        // The id uses eight bits: 0x80 for cap A, 0x40 for sin >= 0, 0x20 for cos >= 0, 0x10 when
        // |cos| is at least |sin|, and the quantised lesser value in the low four. A value above
        // 15 would spill into the flags.
        ASSERT_LT(id, 256);
        // The axis runs along +y from A to B, so a positive y picks cap B, whose flag is 0.
        EXPECT_EQ((id >> 7) & 1, d.getComponent<1>() > 0 ? 0 : 1);
        EXPECT_EQ((id >> 5) & 1, d.dot<3>(cyl.m_perpendicular1).getReal() >= 0 ? 1 : 0);
    }
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(zvpCylinderShapeTest, SupportIdEncodingExamples)
{
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f);
    const zvVector4f& p1 = cyl.m_perpendicular1;
    const zvVector4f& p2 = cyl.m_perpendicular2;
    const zvReal P = zvpCylinderShape::s_virtualTesselationParameter;
    // Decoding uses the middle of a quantisation step, so value 0 means a sine of 0.5 / P, about
    // 0.186, and not 0. The cosine follows from the unit circle, about 0.983.
    const zvReal sinT = 0.5f / P, cosT = std::sqrt(1 - sinT * sinT);

    zvVector4f d;
    // The small axial part is there only to select cap B. The rest is cos 1 and sin 0, giving 0x40
    // + 0x20 + 0x10 with value 0, hence 0x70.
    d.setAddMul(p1, v(0, 1, 0), zvSimdReal(0.01f));
    zvcdVertex s;
    cyl.getSupportingVertex(d, s);
    EXPECT_EQ(s.getInt24W(), 0x70);
    zvVector4f expect;
    expect.setAddMul(v(0, 2, 0), p1, zvSimdReal(cosT));
    expect.addMul(p2, zvSimdReal(sinT));
    EXPECT_TRUE(near3(s, expect, 1e-5f));

    // Straight along the axis from B towards A: cos 1, sin 0 on cap A.
    cyl.getSupportingVertex(v(0, -1, 0), s);
    // With no part across the axis there is no angle to encode, so the id falls back to the one
    // for cos 1 and sin 0, here 0x70, plus 0x80 for cap A.
    EXPECT_EQ(s.getInt24W(), 0xF0);
    expect.setAddMul(v(0, 0, 0), p1, zvSimdReal(cosT));
    expect.addMul(p2, zvSimdReal(sinT));
    EXPECT_TRUE(near3(s, expect, 1e-5f));

    // 140 degrees from p1: sin lesser and positive, cos negative, the second value of the octant.
    zvVector4f d140;
    d140.setMul(p1, zvSimdReal(-0.76604444f));
    d140.addMul(p2, zvSimdReal(0.64278761f));
    cyl.getSupportingVertex(d140, s);
    // The lesser value is sin: 0.6428 * 2.6874 + 0.05 is about 1.78, which truncates to 1. Cap A,
    // positive sin and the larger |cos| add 0x80 + 0x40 + 0x10; cos is negative, so 0x20 stays
    // clear.
    EXPECT_EQ(s.getInt24W(), 0xD1) << "no axial component: cap A";
}

// New cylinders and loaded objects ask for the tessellation tables from any thread, and a program may set
// the side segments to the value they have; neither may disturb another thread's supporting vertices.
TEST_F(zvpCylinderShapeTest, TablesAskedForAgainLeaveConcurrentSupportsAlone)
{
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f);
    zvVector4f d;
    d.setMul(cyl.m_perpendicular1, zvSimdReal(0.8f));
    d.addMul(cyl.m_perpendicular2, zvSimdReal(0.6f));
    zvcdVertex expected;
    // Taken before the second thread starts, so the reference cannot be touched by the concurrent
    // calls being tested.
    cyl.getSupportingVertex(d, expected);

    std::atomic<bool> done{false};
    std::thread asker(
        [&]
        {
            zvTest::MessageCapture quiet;
            // Relaxed order is enough because the flag only ends the loop and publishes no other
            // data; the join below does the synchronizing.
            while (!done.load(std::memory_order_relaxed))
            {
                // Both ways of asking for the tables are used: setting the value already in force
                // and constructing a cylinder. Another count here would rightly change the ids the
                // main thread compares.
                zvpCylinderShape::setNumberOfVirtualSideSegments(16);
                const zvpCylinderShape another(v(1, 0, 0), v(1, 1, 0), 0.5f);
            }
        });
    int wrong = 0;
    for (int i = 0; i < 200000; ++i)
    {
        zvcdVertex s;
        cyl.getSupportingVertex(d, s);
        // Mismatches are counted, not asserted on the spot: a fatal assertion would leave the test
        // while the thread is still joinable, and destroying such a std::thread ends the program.
        wrong += s.getInt24W() != expected.getInt24W() || !s.allExactlyEqual<3>(expected);
    }
    done = true;
    asker.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(zvpCylinderShapeTest, EverySupportIdRoundTrips)
{
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    zvTest::MessageCapture cap;
    // All four counts are multiples of 8 within the limits, so setting them must not leave a
    // message in the capture checked at the end.
    for (int segments : {8, 16, 64, 128})
    {
        zvpCylinderShape::setNumberOfVirtualSideSegments(segments);
        for (int shape = 0; shape < 8; ++shape)
        {
            const zvVector4f a(u(rng), u(rng), u(rng), 0);
            zvVector4f b;
            // The length lies between 0.5 and 2.5, which keeps the two vertices apart; identical
            // ones would be reported.
            b.setAddMul(a, randomUnit(rng), zvSimdReal(0.5f + std::abs(u(rng))));
            const zvpCylinderShape cyl(a, b, 0.3f + std::abs(u(rng)), 0.05f);
            for (int i = 0; i < 200; ++i)
            {
                const zvVector4f d = randomUnit(rng);
                zvcdVertex s;
                cyl.getSupportingVertex(d, s);
                const zvpVertexId id = zvpVertexId(s.getInt24W());
                zvcdVertex back;
                cyl.convertVertexIdsToVertices(&id, 1, &back);
                // Comparing four components covers the id in W as well, and equality is exact: a
                // vertex rebuilt from its id must have the same bits as the one that the support
                // query returned.
                ASSERT_TRUE(back.allExactlyEqual<4>(s)) << segments << " " << id;
                // A rim point of the right cap, at most one tessellation step from the exact support.
                zvVector4f axis;
                axis.setSub(b, a);
                // Matches the cap rule of the encoding: only a strictly positive axial part
                // selects B, and zero goes to A.
                const zvVector4f& base = d.dot<3>(axis).isGreaterZero() ? b : a;
                zvVector4f rim;
                rim.setSub(s, base);
                // The rim is at the cylinder radius alone; the extra convex radius of 0.05 is not
                // part of a supporting vertex.
                EXPECT_NEAR(rim.length<3>().getReal(), cyl.m_cylRadius, 1e-4f);
                EXPECT_NEAR(rim.dot<3>(axis).getReal(), 0.0f, 1e-4f);
                zvVector4f dPerp;
                axis.normalize<3, ZV_ACCURACY_FULL>();
                dPerp.setSubMul(d, axis, d.dot<3>(axis));
                // The true support on the cap's circle reaches the length of the direction's part
                // across the axis times the radius.
                const zvReal exact = dPerp.length<3>().getReal() * cyl.m_cylRadius;
                // The vertex may be off by an angle of up to 45 degrees divided by segments / 8,
                // for example 22.5 degrees at 16 segments, so its reach may shrink by the cosine
                // of that angle.
                EXPECT_GE(rim.dot<3>(d).getReal(), exact * std::cos(3.1415927f / 4.0f / (segments / 8)) - 1e-4f);
            }
        }
    }
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

namespace
{
    /// The supporting vertex in plain float arithmetic, one operation at a time in the order the shape uses.
    zvcdVertex referenceSupport(const zvpCylinderShape& cyl, const zvVector4f& d)
    {
        auto lane = [](const zvVector4f& a, int i) { return a.getComponent(i); };
        // x and y are summed before z is added; float addition is not associative, so another
        // grouping may round differently.
        auto dot = [&](const zvVector4f& a)
        { return (lane(d, 0) * lane(a, 0) + lane(d, 1) * lane(a, 1)) + lane(d, 2) * lane(a, 2); };
        zvVector4f axis;
        axis.setSub(cyl.m_vertexB, cyl.m_vertexA);
        float c = dot(cyl.m_perpendicular1), s = dot(cyl.m_perpendicular2);
        const float f = c * c + s * s;
        int id = dot(axis) > 0.0f ? 0 : 0x80;
        float m = 0.0f;
        // A direction whose part across the axis is this small has no usable angle and takes the
        // fixed flags 0x70 with value 0. This also covers the zero vector.
        if (f >= 1.42108547e-14f)
        {
            // The hardware estimate refined by one Newton step is not the same as 1 / sqrt(f) in
            // the last bits, and the estimate may differ between processors, so the same
            // instruction has to be used here.
            const float r0 = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(f)));
            const float inv = (3.0f - f * r0 * r0) * (0.5f * r0);
            m = std::min(std::abs(s), std::abs(c)) * inv;
            c *= inv;
            s *= inv;
            // On a tie |sin| = |cos| the 0x10 flag is set, since only a strictly greater |sin|
            // clears it. The negated form also sets the flag when both are NaN.
            id |= (c >= 0.0f ? 0x20 : 0) | (s >= 0.0f ? 0x40 : 0) | (!(std::abs(s) > std::abs(c)) ? 0x10 : 0);
        }
        else
            id |= 0x70;
        const float t = zvpCylinderShape::s_intRoundUpThreshold.load();
        // The 0.05 shifts each step's lower edge: value k begins where lesser * P = k - 0.05 + t.
        // The neighbourhood test further down aims at exactly these edges.
        const float q = m * zvpCylinderShape::s_virtualTesselationParameter - t + 0.05f;
        // For NaN or a value out of range the conversion returns the most negative int, which the
        // clamp turns into 0. The result stays within four bits, so adding it cannot disturb the
        // flags.
        id += std::clamp(_mm_cvttss_si32(_mm_set_ss(q)), 0, 15);

        // Value k stands for the middle of its step, (k + 0.5) / P. With 16 segments, k = 1 gives
        // about 0.558, and the greater value is then about 0.830.
        const float lesser = (float(id & 15) + 0.5f) * zvpCylinderShape::s_virtualTesselationParameterInv;
        const float greater = std::sqrt(std::max(1.0f - lesser * lesser, 0.0f));
        float rc = (id & 0x10) ? greater : lesser, rs = (id & 0x10) ? lesser : greater;
        rc = (id & 0x20) ? rc : -rc;
        rs = (id & 0x40) ? rs : -rs;
        const zvVector4f& base = (id & 0x80) ? cyl.m_vertexA : cyl.m_vertexB;
        zvcdVertex out(zvVector4f(0, 0, 0, 0));
        for (int i = 0; i < 3; ++i)
        {
            // The rim offset is summed at unit radius and scaled afterwards, in that order, to
            // round as the shape does.
            const float rim = lane(cyl.m_perpendicular1, i) * rc + lane(cyl.m_perpendicular2, i) * rs;
            out.setComponent(i, lane(base, i) + rim * cyl.m_cylRadius);
        }
        out.setInt24W(id);
        return out;
    }
} // namespace

TEST_F(zvpCylinderShapeTest, SupportMatchesThePlainFormulaBitForBit)
{
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    zvTest::MessageCapture cap;
    for (int segments : {8, 16, 40, 128})
    {
        zvpCylinderShape::setNumberOfVirtualSideSegments(segments);
        for (int shape = 0; shape < 6; ++shape)
        {
            const zvVector4f a(u(rng), u(rng), u(rng), 0);
            zvVector4f b;
            // Axis-aligned cylinders first, then tilted ones.
            b.setAddMul(a, shape < 3 ? zvVector4f(shape == 0, shape == 1, shape == 2, 0) : randomUnit(rng),
                        zvSimdReal(0.5f + std::abs(u(rng))));
            const zvpCylinderShape cyl(a, b, 0.3f + std::abs(u(rng)), 0.05f);
            const zvVector4f& p1 = cyl.m_perpendicular1;
            const zvVector4f& p2 = cyl.m_perpendicular2;
            zvVector4f axis;
            axis.setSub(b, a);
            // Includes the zero vector and directions so short that their squares fall under the
            // threshold: 1e-8 squared is 1e-16, so the fixed flags apply whatever the axis.
            std::vector<zvVector4f> dirs = {v(0, 0, 0),          v(1, 0, 0),     v(0, 1, 0),  v(0, 0, 1),
                                            v(-1, 0, 0),         v(0, -1, 0),    v(0, 0, -1), v(1e-8f, 0, 0),
                                            v(0, 3e-8f, -2e-8f), v(1e-30f, 1, 0)};
            for (const zvVector4f& base : {p1, p2, axis})
                for (float sign : {1.0f, -1.0f})
                {
                    zvVector4f e;
                    e.setMul(base, zvSimdReal(sign));
                    dirs.push_back(e);
                }
            // Octant boundaries |cos| = |sin| and directions a hair off them, with and without an axial part.
            for (float sc : {1.0f, -1.0f})
                for (float ss : {1.0f, -1.0f})
                    for (float off : {0.0f, 1e-7f, -1e-7f, 9e-7f, -9e-7f, 1.1e-6f, -1.1e-6f, 1e-5f})
                        for (float ax : {0.0f, 0.3f, -1e-9f})
                        {
                            // The flag for the greater component flips at 45 degrees, so offsets
                            // of a few float steps on either side show whether ties and near ties
                            // are decided as in the reference.
                            zvVector4f e;
                            e.setMul(p1, zvSimdReal(sc * (0.70710677f + off)));
                            e.addMul(p2, zvSimdReal(ss * 0.70710677f));
                            e.addMul(axis, zvSimdReal(ax));
                            dirs.push_back(e);
                        }
            // Around each quantisation step: lesser / sqrt(f) = (k - 0.05 + T) / P, a little above and below.
            const float P = zvpCylinderShape::s_virtualTesselationParameter;
            const float T = zvpCylinderShape::s_intRoundUpThreshold.load();
            // Stops just past 0.7071, the largest possible lesser value. At 8 segments the first
            // edge would be near 0.746, so the loop adds nothing; at 16 it covers one edge near
            // 0.354, and at 128 it covers 15.
            for (int k = 1; (k - 0.05f + T) / P < 0.708f; ++k)
                for (float rel : {0.0f, 1e-7f, -1e-7f, 1e-6f, -1e-6f, 3e-5f, -3e-5f, 7e-5f, -7e-5f, 2e-4f, -2e-4f})
                {
                    const float sn = (k - 0.05f + T) / P * (1.0f + rel);
                    zvVector4f e;
                    // The bits of k vary the signs of cos, sin and the axial part, so the edges
                    // are met in different quadrants and on both caps.
                    e.setMul(p1, zvSimdReal(std::sqrt(1.0f - sn * sn) * (k & 1 ? 1.0f : -1.0f)));
                    e.addMul(p2, zvSimdReal(sn * (k & 2 ? -1.0f : 1.0f)));
                    e.addMul(axis, zvSimdReal(k & 4 ? 0.2f : -0.1f));
                    dirs.push_back(e);
                    // The same with cos and sin swapped.
                    e.setMul(p2, zvSimdReal(std::sqrt(1.0f - sn * sn)));
                    e.addMul(p1, zvSimdReal(-sn));
                    dirs.push_back(e);
                }
            for (int i = 0; i < 2000; ++i)
            {
                zvVector4f d = randomUnit(rng);
                // Two of three directions are scaled by a factor of up to 100, since the query has
                // to normalize input of any length itself.
                d.mul(zvSimdReal(i % 3 == 0 ? 1.0f : std::abs(u(rng)) * 50.0f));
                dirs.push_back(d);
            }
            for (const zvVector4f& d : dirs)
            {
                zvcdVertex got;
                cyl.getSupportingVertex(d, got);
                const zvcdVertex want = referenceSupport(cyl, d);
                // The fourth component is the id, so a wrong flag or value fails even if the point
                // happens to agree.
                ASSERT_TRUE(got.allExactlyEqual<4>(want))
                    << segments << " segments, shape " << shape << ", id " << got.getInt24W() << " vs "
                    << want.getInt24W() << ", direction (" << d.getComponent(0) << ", " << d.getComponent(1) << ", "
                    << d.getComponent(2) << ")";
            }
        }
    }
    EXPECT_TRUE(cap.lines().empty()) << cap.text();

    // cos^2 + sin^2 overflows: the encoded value is NaN, reported, and the vertex is still the formula's.
    cap.clear();
    // Built while 128 segments are still in force; the reference reads the same static values, so
    // both sides agree on the tessellation.
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f);
    zvcdVertex got;
    cyl.getSupportingVertex(v(1e20f, -1e20f, 3e19f), got);
    // The squared length becomes infinite, its inverse estimate 0, and their product NaN. The sign
    // tests then fail, the value clamps to 0, and the id is 0x90: cap A with the 0x10 flag.
    EXPECT_TRUE(got.allExactlyEqual<4>(referenceSupport(cyl, v(1e20f, -1e20f, 3e19f))));
    EXPECT_TRUE(cap.hasId(0x3BD0155E));
}

TEST_F(zvpCylinderShapeTest, FrameBoxAndSpheres)
{
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f);
    EXPECT_EQ(cyl.m_type, zvcdShapeType::CYLINDER);
    // W of the end points holds cylinder radius plus convex radius, here 1 + 0.
    EXPECT_EQ(cyl.m_vertexA.getComponent<3>(), 1.0f);
    zvAabb box;
    cyl.getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(near3(box.m_min, v(-1, 0, -1), 1e-6f));
    EXPECT_TRUE(near3(box.m_max, v(1, 2, 1), 1e-6f));

    // A tilted cylinder: the box is that of the two cap discs.
    std::mt19937 rng(5);
    for (int i = 0; i < 20; ++i)
    {
        const zvVector4f a = randomUnit(rng), axis = randomUnit(rng);
        zvVector4f b;
        b.setAddMul(a, axis, zvSimdReal(1.5f));
        const zvpCylinderShape c(a, b, 0.7f, 0.1f);
        // Axis, p1 and p2 form a right-handed frame: p2 is axis x p1, and p1 x p2 gives the axis
        // back. Angles in the vertex ids are measured from p1 towards p2, so swapping the two
        // would mirror them.
        EXPECT_TRUE(near3(
            c.m_perpendicular2,
            [&]
            {
                zvVector4f x;
                x.setCross(axis, c.m_perpendicular1);
                return x;
            }(),
            1e-5f));
        zvVector4f cross;
        cross.setCross(c.m_perpendicular1, c.m_perpendicular2);
        EXPECT_TRUE(near3(cross, axis, 1e-5f));
        c.getAabb(zvTransformf::getIdentity(), 0.2f, box);
        zvAabb brute;
        brute.setEmpty();
        // Half-degree steps miss the farthest rim point by at most a quarter of a degree, about
        // 7e-6 at radius 0.7, far below the 1e-3 tolerance.
        for (int k = 0; k < 720; ++k)
        {
            const zvReal ang = k * 3.1415927f / 360.0f;
            zvVector4f rim;
            rim.setMul(c.m_perpendicular1, zvSimdReal(0.7f * std::cos(ang)));
            rim.addMul(c.m_perpendicular2, zvSimdReal(0.7f * std::sin(ang)));
            zvVector4f pa, pb;
            pa.setAdd(a, rim);
            pb.setAdd(b, rim);
            brute.includePoint(pa);
            brute.includePoint(pb);
        }
        // The margin is the 0.2 tolerance passed to the box query plus the convex radius of 0.1.
        brute.m_min.sub(zvSimdReal(0.3f));
        brute.m_max.add(zvSimdReal(0.3f));
        EXPECT_TRUE(near3(box.m_min, brute.m_min, 1e-3f));
        EXPECT_TRUE(near3(box.m_max, brute.m_max, 1e-3f));
    }

    zvSphere spheres[18];
    EXPECT_EQ(cyl.getNumCollisionSpheres(), 18);
    const zvpCylinderShape longCyl(v(0, 0, 0), v(0, 2, 0), 1.0f, 0.1f);
    ASSERT_EQ(longCyl.getCollisionSpheres(spheres), spheres);
    zvVector4f e;
    // At length 2 and radius 1 the cap spheres sit at 0.8 from the axis with the convex radius
    // 0.1, while the last two are large ones of radius 1 + 0.1 that meet at the middle.
    e.setMul(longCyl.m_perpendicular1, zvSimdReal(0.8f));
    EXPECT_TRUE(near3(spheres[0].m_pos, e, 1e-6f));
    EXPECT_FLOAT_EQ(spheres[0].m_pos.getComponent<3>(), 0.1f);
    e.setMul(longCyl.m_perpendicular2, zvSimdReal(-0.8f));
    e.add(v(0, 2, 0));
    EXPECT_TRUE(near3(spheres[14].m_pos, e, 1e-6f));
    EXPECT_TRUE(near3(spheres[16].m_pos, v(0, 1, 0), 1e-6f));
    EXPECT_TRUE(near3(spheres[17].m_pos, v(0, 1, 0), 1e-6f));
    EXPECT_FLOAT_EQ(spheres[16].m_pos.getComponent<3>(), 1.1f);

    // At length 1 the layout differs: the cap spheres move out to the full radius, and the last
    // two become small ones at the cap centres. Sphere 8 starts the checks on cap B in the
    // direction of p1.
    const zvpCylinderShape shortCyl(v(0, 0, 0), v(0, 1, 0), 1.0f, 0.1f);
    shortCyl.getCollisionSpheres(spheres);
    EXPECT_TRUE(near3(
        spheres[8].m_pos,
        [&]
        {
            zvVector4f x;
            x.setAdd(v(0, 1, 0), shortCyl.m_perpendicular1);
            return x;
        }(),
        1e-6f));
    EXPECT_TRUE(near3(spheres[16].m_pos, v(0, 0, 0), 0));
    EXPECT_TRUE(near3(spheres[17].m_pos, v(0, 1, 0), 0));
    EXPECT_FLOAT_EQ(spheres[17].m_pos.getComponent<3>(), 0.1f);
}

TEST_F(zvpCylinderShapeTest, RayCasts)
{
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f, 0.1f);
    // The convex radius enlarges the solid by 0.1 on every side: cap B is met at y = 2.1, so (5 -
    // 2.1) / 10 = 0.29; cap A at y = -0.1 gives 0.49, and the side at 1.1 gives 0.39. A ray
    // starting inside reports no hit.
    struct Row
    {
        const char* name;
        zvVector4f from, to;
        bool hit;
        zvReal fraction;
        zvVector4f normal;
    } rows[] = {
        {"down the axis onto cap B", v(0, 5, 0), v(0, -5, 0), true, 0.29f, v(0, 1, 0)},
        {"up onto cap A", v(0.3f, -5, 0.2f), v(0.3f, 5, 0.2f), true, 0.49f, v(0, -1, 0)},
        {"side", v(-5, 1, 0), v(5, 1, 0), true, 0.39f, v(-1, 0, 0)},
        {"from inside", v(0, 1, 0), v(5, 1, 0), false, 0, v(0, 0, 0)},
        {"parallel outside", v(1.5f, 5, 0), v(1.5f, -5, 0), false, 0, v(0, 0, 0)},
        {"over the top", v(-5, 2.2f, 0), v(5, 2.2f, 0), false, 0, v(0, 0, 0)},
        {"zero length", v(3, 1, 0), v(3, 1, 0), false, 0, v(0, 0, 0)},
        {"NaN", v(NAN, 1, 0), v(3, 1, 0), false, 0, v(0, 0, 0)},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        zvpShapeRayCastInput in;
        in.m_from = r.from;
        in.m_to = r.to;
        zvpShapeRayCastOutput out;
        ASSERT_EQ(cyl.castRay(in, out), r.hit);
        if (!r.hit)
        {
            // A miss must leave the fraction at its initial 1, because callers pass the same
            // output on to limit later casts.
            EXPECT_EQ(out.m_hitFraction, 1.0f);
            continue;
        }
        EXPECT_NEAR(out.m_hitFraction, r.fraction, 2e-6f);
        EXPECT_TRUE(near3(out.m_normal, r.normal, 1e-5f));
        EXPECT_EQ(out.m_shapeKeys[0], ZV_INVALID_SHAPE_KEY);
        zvpShapeRayCastOutput early;
        // The incoming fraction is an upper limit: a hit counts only if it is strictly nearer, so
        // a limit slightly before the surface must turn the same ray into a miss.
        early.m_hitFraction = r.fraction - 1e-3f;
        EXPECT_FALSE(cyl.castRay(in, early));
    }
}

TEST_F(zvpCylinderShapeTest, ChecksAndVertexAccess)
{
    zvTest::MessageCapture cap;
    const zvpCylinderShape same(v(1, 1, 1), v(1, 1, 1), 1.0f);
    EXPECT_TRUE(cap.contains("You are not allowed to create a cylinder with identical vertices"));
    const zvpCylinderShape cyl(v(0, 0, 0), v(0, 2, 0), 1.0f, 0.25f);
    // W of a returned vertex is the sum of both radii, 1 + 0.25.
    EXPECT_TRUE(cyl.getVertex(0).allExactlyEqual<4>(zvVector4f(0, 0, 0, 1.25f)));
    EXPECT_TRUE(cyl.getVertex(1).allExactlyEqual<4>(zvVector4f(0, 2, 0, 1.25f)));
    cyl.getVertex(2);
    EXPECT_TRUE(cap.contains("getVertex() must be passed either 0 or 1. \n") ||
                cap.contains("getVertex() must be passed either 0 or 1. "));
    EXPECT_TRUE(cap.hasId(0x5E57E9FC));
    zvpCylinderShape c2(v(0, 0, 0), v(0, 2, 0), 1.0f, 0.25f);
    c2.setCylinderRadius(2.0f);
    EXPECT_EQ(c2.getCylinderRadius(), 2.0f);
    // Changing the cylinder radius must also renew the sum kept in W of the end points, here 2 +
    // 0.25; otherwise code reading W would go on using the old size.
    EXPECT_EQ(c2.m_vertexB.getComponent<3>(), 2.25f);
    zvVector4f first;
    c2.getFirstVertex(first);
    // The first vertex is B, not A; the exact comparison includes the radius sum in W.
    EXPECT_TRUE(first.allExactlyEqual<4>(c2.m_vertexB));

    // Truncating conversion: T is a small negative value and passes both checks.
    const zvReal t = zvpCylinderShape::s_intRoundUpThreshold.load();
    EXPECT_LT(std::abs(t), 0.02f);
    // The two truncations bracket T: the first needs 1 - T to reach 1, so T is not above 0 apart
    // from rounding, and the second needs T to be greater than about -0.01.
    EXPECT_EQ(int(1.0f - t), 1);
    EXPECT_EQ(int(1.0f - t - 0.01f), 0);
}
