/*
 * Checks a convex shape made of vertices, optional planes and a radius against references worked
 * out independently: brute force for support vertices, slab and clipping tests in double precision
 * for rays, and a direct call of the iterative cast. Most tests fill a Hull, turn it into a shape
 * with makeShape and query it, often through cast. With at least four planes a ray is cast against
 * the planes, otherwise against the vertices, so leaving the planes out is how a test picks the
 * second path. Shapes and connectivities are reference counted, and the tests release their own
 * references.
 */
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>

#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesConnectivity.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastInput.h>
#include <Rigidsim/Collide/Shape/Query/zvpShapeRayCastOutput.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    // The input of a shape, kept by the test so that results can be compared with the exact points
    // and planes that went in. An empty plane array makes a shape that casts against its vertices.
    struct Hull
    {
        std::vector<zvVector4f> points;
        zvArray<zvVector4f> planes;
    };

    /// Box of half extents h centred at the origin: eight corners, six planes (+x, -x, +y, -y, +z, -z).
    void makeBox(const zvVector4f& h, Hull& out, bool withPlanes = true)
    {
        out.points.clear();
        for (int i = 0; i < 8; ++i)
        {
            // Corner 5 is binary 101, hence (+x, -y, +z). Other tests rely on this numbering for
            // their face lists and expected ids.
            out.points.push_back(zvVector4f(i & 1 ? h.getComponent<0>() : -h.getComponent<0>(),
                                            i & 2 ? h.getComponent<1>() : -h.getComponent<1>(),
                                            i & 4 ? h.getComponent<2>() : -h.getComponent<2>(), 0));
        }
        out.planes.clear();
        if (withPlanes)
        {
            for (int a = 0; a < 3; ++a)
            {
                for (float s : {1.0f, -1.0f})
                {
                    // The fourth component is minus the distance from the origin. For half extent
                    // 1 the +x plane is (1, 0, 0, -1), which gives 0 at x = 1 and a negative value
                    // inside.
                    zvVector4f p(0, 0, 0, -h.getComponent(a));
                    p.setComponent(a, s);
                    out.planes.pushBack(p);
                }
            }
        }
    }

    // The stride is the size of a whole vector, so the fourth float of each point is stepped over.
    // The caller owns the returned reference.
    zvpConvexVerticesShape* makeShape(const Hull& h, zvReal radius)
    {
        zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(h.points.data()), int(h.points.size()),
                             int(sizeof(zvVector4f)));
        return new zvpConvexVerticesShape(sv, h.planes, radius);
    }

    // The output is also an input: its hit fraction on entry is the limit beyond which hits are
    // ignored, so a test that wants a shortened ray sets it before the call.
    bool cast(const zvpConvexVerticesShape& s, const zvVector4f& from, const zvVector4f& to, zvpShapeRayCastOutput& out)
    {
        zvpShapeRayCastInput in;
        in.m_from = from;
        in.m_to = to;
        return s.castRay(in, out);
    }

    /// The cube's faces, anticlockwise seen from outside, in the order +x, -x, +y, -y, +z, -z.
    zvpConvexVerticesConnectivity* makeCubeConnectivity()
    {
        // Corner i: x from bit 0, y from bit 1, z from bit 2.
        const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
        // The caller owns this reference. A shape that is given the object adds its own, so both
        // have to be released.
        zvpConvexVerticesConnectivity* c = new zvpConvexVerticesConnectivity();
        for (const auto& f : faces)
            c->addFace(f, 4);
        return c;
    }
} // namespace

TEST(zvpConvexVerticesShape, FivePointsMakeTwoBlocks)
{
    Hull h;
    // The fourth component 99 is junk on purpose; the checks below expect an index, a radius or
    // zero in that place, never the 99.
    for (int i = 0; i < 5; ++i)
        h.points.push_back(zvVector4f(float(i), float(2 * i), float(-i), 99.0f));
    zvpConvexVerticesShape* s = makeShape(h, 0.0f);
    EXPECT_EQ(s->getType(), zvcdShapeType::CONVEX_VERTICES);
    EXPECT_EQ(s->getNumVertices(), 5);
    ASSERT_EQ(s->getRotatedVertices().getSize(), 2);
    const zvFourTransposedPoints& last = s->getRotatedVertices()[1];
    // The second block has one real vertex, (4, 8, -4). The three lanes left over repeat it, so
    // they can never reach further in some direction than a real vertex does.
    EXPECT_TRUE(last.m_vertices[0].allExactlyEqual<4>(zvVector4f(4, 4, 4, 4)));
    EXPECT_TRUE(last.m_vertices[1].allExactlyEqual<4>(zvVector4f(8, 8, 8, 8)));
    EXPECT_TRUE(last.m_vertices[2].allExactlyEqual<4>(zvVector4f(-4, -4, -4, -4)));

    zvArray<zvVector4f> orig;
    s->getOriginalVertices(orig);
    ASSERT_EQ(orig.getSize(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(orig[i].allExactlyEqual<3>(h.points[i])) << i;
        // Vertices that are read back carry their plain index in the bits of w. The support query
        // further down also sets a high byte there.
        EXPECT_EQ(static_cast<const zvcdVertex&>(orig[i]).getWBits(), i) << i;
    }
    EXPECT_EQ(s->getNumCollisionSpheres(), 5);
    zvSphere spheres[5];
    s->getCollisionSpheres(spheres);
    // Each vertex gives a sphere whose w is the shape's radius, here 0.
    EXPECT_TRUE(spheres[3].getPositionAndRadius().allExactlyEqual<4>(zvVector4f(3, 6, -3, 0)));
    zvVector4f first;
    s->getFirstVertex(first);
    EXPECT_TRUE(first.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
    EXPECT_EQ(s->getObjectSize(), int(sizeof(zvpConvexVerticesShape)));
    EXPECT_EQ(s->calcSizeForSpu(zvpShape::CalcSizeForSpuInput(), 0), int(sizeof(zvpConvexVerticesShape)));
    s->removeReference();
}

// Property: the support vertex is the brute-force maximum, never a filler
// lane, and its id gives back the same vertex.
TEST(zvpConvexVerticesShape, SupportMatchesBruteForce)
{
    std::mt19937 rng(508);
    std::uniform_int_distribution<int> coord(-3, 3); // a coarse grid makes ties common
    std::uniform_real_distribution<float> dir(-1.0f, 1.0f);
    for (int trial = 0; trial < 60; ++trial)
    {
        Hull h;
        // Runs through the counts 1 to 37, which covers full last blocks as well as those with
        // one, two or three real vertices.
        const int n = 1 + trial % 37;
        for (int i = 0; i < n; ++i)
            h.points.push_back(zvVector4f(float(coord(rng)), float(coord(rng)), float(coord(rng)), 0));
        zvpConvexVerticesShape* s = makeShape(h, 0.0f);
        for (int k = 0; k < 40; ++k)
        {
            // The first six directions are the signed axes. On the integer grid they give many
            // exact ties, which is where a filler lane could be picked instead of a real vertex.
            zvVector4f d =
                k < 6 ? zvVector4f(k == 0 ? 1.0f : (k == 1 ? -1.0f : 0.0f), k == 2 ? 1.0f : (k == 3 ? -1.0f : 0.0f),
                                   k == 4 ? 1.0f : (k == 5 ? -1.0f : 0.0f))
                      : zvVector4f(dir(rng), dir(rng), dir(rng));
            zvcdVertex v;
            s->getSupportingVertex(d, v);
            // The low 24 bits hold the vertex index, and the byte above must be exactly 0x3F.
            const int id = v.getWBits() & 0xFFFFFF;
            ASSERT_EQ(v.getWBits() & ~0xFFFFFF, 0x3F000000);
            // With n = 5 the lanes 5 to 7 hold copies of vertex 4. Their position would pass the
            // distance check, so only the id shows whether one of them was returned.
            ASSERT_LT(id, n) << "filler id";
            float best = -1e30f;
            for (const zvVector4f& p : h.points)
            {
                const float x = p.getComponent<0>() * d.getComponent<0>(),
                            y = p.getComponent<1>() * d.getComponent<1>(),
                            z = p.getComponent<2>() * d.getComponent<2>();
                // The grouping (x + y) + z matters: float addition is not associative, and the
                // result is compared for exact equality with the shape's dot product.
                best = std::max(best, (x + y) + z);
            }
            EXPECT_EQ(v.dot<3>(d).getReal(), best);
            // Several points may tie for the maximum, so the answer is checked against the point
            // its own id names and not against the first best one.
            EXPECT_TRUE(v.allExactlyEqual<3>(h.points[id]));
            zvcdVertex back;
            const zvpVertexId vid = zvpVertexId(id);
            s->convertVertexIdsToVertices(&vid, 1, &back);
            // Compares all four components, so the id and the high byte must survive the round
            // trip as well as the position.
            EXPECT_TRUE(back.allExactlyEqual<4>(v));
        }
        s->removeReference();
    }
}

// Radius and tolerance both widen the box on every side: 1 + 0.1 = 1.1, and with a tolerance of
// 0.5 it becomes 1.6.
TEST(zvpConvexVerticesShape, AabbIncludesRadiusAndTolerance)
{
    Hull h;
    makeBox(zvVector4f(1, 1, 1), h);
    zvpConvexVerticesShape* s = makeShape(h, 0.1f);
    zvAabb box;
    s->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(-1.1f, -1.1f, -1.1f), 1e-6f));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(1.1f, 1.1f, 1.1f), 1e-6f));
    s->getAabb(zvTransformf::getIdentity(), 0.5f, box);
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(-1.6f, -1.6f, -1.6f), 1e-6f));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(1.6f, 1.6f, 1.6f), 1e-6f));
    // Projection through the support vertex: the corner plus the radius along the direction.
    EXPECT_NEAR(s->getMaximumProjection(zvVector4f(2, 0, 0)), 2.2f, 1e-5f);
    // The direction is not normalised, so the radius counts by its length: the corner gives 1 + 1
    // = 2 and the radius adds 0.1 times the square root of 2.
    EXPECT_NEAR(s->getMaximumProjection(zvVector4f(1, 1, 0)), 2.0f + 0.1f * std::sqrt(2.0f), 1e-5f);

    // A box of half extents (2, 1, 1) turned 90 degrees about z and moved.
    Hull h2;
    makeBox(zvVector4f(2, 1, 1), h2);
    zvpConvexVerticesShape* s2 = makeShape(h2, 0.0f);
    zvTransformf t;
    t.setIdentity();
    // The columns send x to +y and y to -x, so the half extents (2, 1, 1) become (1, 2, 1). After
    // the shift by 10, x runs from 9 to 11 and y from -2 to 2.
    t.m_rotation.m_col0.set(0, 1, 0);
    t.m_rotation.m_col1.set(-1, 0, 0);
    t.m_translation.set(10, 0, 0);
    s2->getAabb(t, 0.0f, box);
    EXPECT_TRUE(box.m_min.allEqual<3>(zvVector4f(9, -2, -1), 1e-6f));
    EXPECT_TRUE(box.m_max.allEqual<3>(zvVector4f(11, 2, 1), 1e-6f));
    zvVector4f c;
    // The centre is given in the shape's own space, so the transform passed to getAabb has no part
    // in it.
    s2->getCentre(c);
    EXPECT_TRUE(c.allEqual<3>(zvVector4f(0, 0, 0), 1e-6f));
    s->removeReference();
    s2->removeReference();
}

// The shape has a radius of 0.1, yet the hits lie on the planes themselves: from x = -5 to 5 the
// face at -1 is met at 4 / 10 = 0.4, not at 0.39. The radius plays no part when planes are used.
TEST(zvpConvexVerticesShape, PlaneRayCastCases)
{
    Hull h;
    makeBox(zvVector4f(1, 1, 1), h);
    zvpConvexVerticesShape* s = makeShape(h, 0.1f);
    const struct
    {
        const char* name;
        zvVector4f from, to;
        // Fraction the output holds before the cast. At 0.8 the hit at 0.4 still counts; at 0.3
        // the same ray must miss.
        float earlyOut;
        bool hit;
        float fraction;
        // The fourth component is compared too: a hit returns the whole plane equation, so w is -1
        // for this cube.
        zvVector4f normal;
    } cases[] = {
        {"through the cube", zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0), 1.0f, true, 0.4f, zvVector4f(-1, 0, 0, -1)},
        {"from above", zvVector4f(0.5f, 3, 0.5f), zvVector4f(0.5f, -1, 0.5f), 1.0f, true, 0.5f,
         zvVector4f(0, 1, 0, -1)},
        {"clipped by the early out", zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0), 0.8f, true, 0.4f,
         zvVector4f(-1, 0, 0, -1)},
        {"early out before the face", zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0), 0.3f, false, 0, zvVector4f()},
        {"from inside", zvVector4f(0, 0, 0), zvVector4f(5, 0, 0), 1.0f, false, 0, zvVector4f()},
        {"outside one face plane", zvVector4f(-5, 2, 0), zvVector4f(5, 2, 0), 1.0f, false, 0, zvVector4f()},
        {"passes a corner", zvVector4f(-5, 1.5f, 0), zvVector4f(1.5f, -5, 0), 1.0f, false, 0, zvVector4f()},
        {"stops short", zvVector4f(-5, 0, 0), zvVector4f(-2, 0, 0), 1.0f, false, 0, zvVector4f()},
        {"NaN", zvVector4f(std::nanf(""), 0, 0), zvVector4f(5, 0, 0), 1.0f, false, 0, zvVector4f()},
    };
    for (const auto& c : cases)
    {
        zvpShapeRayCastOutput out;
        out.m_hitFraction = c.earlyOut;
        // Puts a recognisable key at the current level. A hit must overwrite it with the invalid
        // key, since this shape has no children, and a miss must leave the 5 alone.
        out.m_shapeKeyIndex = 1;
        out.m_shapeKeys[1] = 5;
        EXPECT_EQ(cast(*s, c.from, c.to, out), c.hit) << c.name;
        if (c.hit)
        {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-5f) << c.name;
            EXPECT_TRUE(out.m_normal.allEqual<4>(c.normal, 1e-6f)) << c.name;
            EXPECT_EQ(out.m_shapeKeys[1], ZV_INVALID_SHAPE_KEY) << c.name;
        }
        else
        {
            // Exact equality, because a miss must not touch the output; a caller may hold an
            // earlier hit in it.
            EXPECT_EQ(out.m_hitFraction, c.earlyOut) << c.name;
            EXPECT_EQ(out.m_shapeKeys[1], 5u) << c.name;
        }
    }
    s->removeReference();
}

// Reference: the slab test in double precision (radius 0), and for a rounded
// box the first root of the signed distance found by bisection.
TEST(zvpConvexVerticesShape, CastRayAgreesWithDoubleReference)
{
    std::mt19937 rng(1108);
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    const double hx = 1.0, hy = 0.5, hz = 1.5;
    // One box in three forms: with planes, with vertices alone, and with vertices alone plus a
    // radius. The first two must agree with the slab test and with each other.
    Hull planes, verts;
    makeBox(zvVector4f(float(hx), float(hy), float(hz)), planes);
    makeBox(zvVector4f(float(hx), float(hy), float(hz)), verts, false);
    zvpConvexVerticesShape* withPlanes = makeShape(planes, 0.0f);
    zvpConvexVerticesShape* gsk = makeShape(verts, 0.0f);
    const double r = 0.25;
    zvpConvexVerticesShape* rounded = makeShape(verts, float(r));
    const double he[3] = {hx, hy, hz};
    // Outside the box this is the distance to it, inside it is minus the distance to the nearest
    // face, and r is taken off in both cases. The point (2, 0, 0) gives 1 - 0.25 = 0.75 and the
    // origin gives -0.5 - 0.25 = -0.75.
    auto signedDistance = [&](const double* p)
    {
        double q[3], outside = 0, inside = -1e300;
        for (int k = 0; k < 3; ++k)
        {
            q[k] = std::fabs(p[k]) - he[k];
            outside += std::max(q[k], 0.0) * std::max(q[k], 0.0);
            inside = std::max(inside, q[k]);
        }
        return std::sqrt(outside) + std::min(inside, 0.0) - r;
    };
    int hits = 0, roundedHits = 0;
    for (int iter = 0; iter < 1500; ++iter)
    {
        double s[3], e[3];
        for (int k = 0; k < 3; ++k)
        {
            // Rounded to float first, so the reference in double and the cast in float work on
            // exactly the same end points.
            s[k] = double(float(u(rng)));
            e[k] = double(float(u(rng)));
        }
        // Slab test.
        double t0 = 0, t1 = 1;
        bool startsInside = true, slabHit = true;
        for (int k = 0; k < 3 && slabHit; ++k)
        {
            const double d = e[k] - s[k];
            startsInside = startsInside && std::fabs(s[k]) < he[k];
            // A ray parallel to this pair of faces never crosses them, and dividing by d would
            // blow up. It can only hit if it already lies between them.
            if (std::fabs(d) < 1e-12)
            {
                slabHit = std::fabs(s[k]) <= he[k];
                continue;
            }
            // Fractions at which the ray crosses the two faces of this axis. With a negative d the
            // far face comes first, hence the swap.
            double a = (-he[k] - s[k]) / d, b = (he[k] - s[k]) / d;
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            slabHit = t0 <= t1;
        }
        // A ray that starts inside counts as a miss, which is what the shape reports too.
        slabHit = slabHit && !startsInside && t0 < 1.0;
        const zvVector4f from{float(s[0]), float(s[1]), float(s[2])}, to{float(e[0]), float(e[1]), float(e[2])};
        zvpShapeRayCastOutput a, b;
        const bool hitA = cast(*withPlanes, from, to, a);
        const bool hitB = cast(*gsk, from, to, b);
        // Skip grazing rays, where float rounding may decide either way.
        const double margin = slabHit ? t1 - t0 : t0 - t1;
        // The margin is how long the ray stays inside or, for a miss, by how much entry and exit
        // fail to overlap. Rays that end close to the surface are left out too, as are those whose
        // entry stays at 0 though they do not start inside.
        if (std::fabs(margin) > 1e-3 && std::fabs(t0 - 1.0) > 1e-3 && !(std::fabs(t0) < 1e-6 && !startsInside))
        {
            ASSERT_EQ(hitA, slabHit) << iter;
            EXPECT_EQ(hitB, slabHit) << iter;
        }
        if (hitA && slabHit)
        {
            ++hits;
            EXPECT_NEAR(a.m_hitFraction, t0, 1e-5) << iter;
        }
        if (hitA && hitB)
        {
            const double len = std::sqrt((e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]) +
                                         (e[2] - s[2]) * (e[2] - s[2]));
            // The iterative cast is accurate to a distance, while the result is a fraction, so the
            // allowance is divided by the ray's length. A ray of length 4 may be off by 0.002 / 4
            // + 0.00001 = 0.00051.
            EXPECT_NEAR(b.m_hitFraction, a.m_hitFraction, 2e-3 / len + 1e-5) << iter;
            // Normals agree on face interiors; at edges and corners any normal of the cone is right.
            int onBoundary = 0;
            // Counts the axes on which the hit point lies on a face plane: one means the inside of
            // a face, two an edge and three a corner.
            for (int k = 0; k < 3; ++k)
                onBoundary += std::fabs(std::fabs(s[k] + t0 * (e[k] - s[k])) - he[k]) < 1e-2;
            if (onBoundary == 1)
            {
                EXPECT_TRUE(b.m_normal.allEqual<3>(a.m_normal, 1e-3f)) << iter;
            }
        }

        // Rounded box through the GSK path.
        auto at = [&](double t, double* p)
        {
            for (int k = 0; k < 3; ++k)
                p[k] = s[k] + t * (e[k] - s[k]);
        };
        double p[3];
        at(0, p);
        // The bisection below needs a start that is clearly outside, so rays from within or on the
        // rounded surface are dropped.
        if (signedDistance(p) <= 1e-3)
            continue;
        // The distance along a line is convex: golden-section for its minimum, then bisection for the first root.
        double lo = 0, hi = 1;
        // Each step keeps about 0.618 of the interval, so 80 steps bring it down to the limit of
        // double precision.
        for (int i = 0; i < 80; ++i)
        {
            const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
            double p1[3], p2[3];
            at(m1, p1);
            at(m2, p2);
            if (signedDistance(p1) < signedDistance(p2))
                hi = m2;
            else
                lo = m1;
        }
        const double tMin = 0.5 * (lo + hi);
        at(tMin, p);
        // The smallest distance along the ray decides the reference answer: below zero means the
        // ray goes into the rounded box.
        const double dMin = signedDistance(p);
        zvpShapeRayCastOutput c;
        const bool hitC = cast(*rounded, from, to, c);
        // Nearly tangent rays are skipped, because the small tolerance of the cast could turn them
        // either way.
        if (std::fabs(dMin) < 5e-3)
            continue;
        const bool refHit = dMin < 0;
        double tHit = 0;
        if (refHit)
        {
            // The distance is positive at 0 and negative at tMin, and being convex it changes sign
            // once in between. So a0 stays outside, a1 stays inside, and they close in on the
            // first contact.
            double a0 = 0, a1 = tMin;
            for (int i = 0; i < 80; ++i)
            {
                const double m = 0.5 * (a0 + a1);
                at(m, p);
                (signedDistance(p) > 0 ? a0 : a1) = m;
            }
            tHit = a0;
            at(1.0, p);
        }
        // A contact right at the end of the ray may fall on either side of the limit.
        if (refHit && std::fabs(tHit - 1.0) < 1e-2)
            continue;
        ASSERT_EQ(hitC, refHit) << iter;
        if (hitC)
        {
            ++roundedHits;
            const double len = std::sqrt((e[0] - s[0]) * (e[0] - s[0]) + (e[1] - s[1]) * (e[1] - s[1]) +
                                         (e[2] - s[2]) * (e[2] - s[2]));
            // The cast stops within the widened radius, further along the ray at grazing incidence.
            EXPECT_NEAR(c.m_hitFraction, tHit, 1e-2 / len + 1e-5) << iter;
        }
    }
    // Guards against a test that passes because nearly every ray missed or was skipped.
    EXPECT_GT(hits, 100);
    EXPECT_GT(roundedHits, 100);
    withPlanes->removeReference();
    gsk->removeReference();
    rounded->removeReference();
}

// The plane path with plane counts that are not multiples of four (groups
// overlap) against Cyrus-Beck clipping in double precision.
TEST(zvpConvexVerticesShape, PlaneCastAgreesWithClippingReference)
{
    std::mt19937 rng(4242);
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    int hits = 0;
    for (int numPlanes : {4, 5, 7, 13, 20})
    {
        Hull h;
        // The shape needs vertices, but these do not match the planes. That does no harm here,
        // since cast and reference both work from the planes alone.
        makeBox(zvVector4f(1, 1, 1), h, false);
        std::vector<std::array<double, 4>> ref;
        for (int i = 0; i < numPlanes; ++i)
        {
            double n[3] = {g(rng), g(rng), g(rng)};
            if (i < 4)
            {
                // A tetrahedron's normals keep every polytope bounded.
                const double t[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
                for (int k = 0; k < 3; ++k)
                    n[k] = t[i][k];
            }
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Every plane lies at distance 1 from the origin with its normal pointing away, so the
            // origin is always inside and the polytope is never empty.
            const zvVector4f p(float(n[0] / len), float(n[1] / len), float(n[2] / len), -1.0f);
            h.planes.pushBack(p);
            // The reference takes the normals back from the float vector, so that both sides use
            // the same rounded planes.
            ref.push_back({p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), -1.0});
        }
        zvpConvexVerticesShape* s = makeShape(h, 0.0f);
        for (int iter = 0; iter < 400; ++iter)
        {
            double a[3], b[3];
            for (int k = 0; k < 3; ++k)
            {
                a[k] = double(float(u(rng)));
                b[k] = double(float(u(rng)));
            }
            // The ray is inside the polytope between its latest entry and its earliest exit, so
            // tIn can only grow and tOut can only shrink.
            double tIn = 0, tOut = 1;
            int enterPlane = -1;
            bool outside = false, inside = true;
            double closest = 1e300;
            for (int i = 0; i < numPlanes; ++i)
            {
                const double dS = ref[i][0] * a[0] + ref[i][1] * a[1] + ref[i][2] * a[2] + ref[i][3];
                const double dE = ref[i][0] * b[0] + ref[i][1] * b[1] + ref[i][2] * b[2] + ref[i][3];
                closest = std::min({closest, std::fabs(dS), std::fabs(dE)});
                inside = inside && dS < 0;
                // Both ends in front of a single plane settle the ray as a miss, whatever the
                // others say.
                if (dS >= 0 && dE >= 0)
                    outside = true;
                else if (dS >= 0)
                {
                    // Starting 2 in front of a plane and ending 2 behind it gives 2 / (2 + 2) =
                    // 0.5.
                    const double t = dS / (dS - dE);
                    // The test on enterPlane lets the first entry count even at fraction 0, so a
                    // hit always has a plane to name.
                    if (t > tIn || enterPlane < 0)
                    {
                        tIn = std::max(tIn, t);
                        enterPlane = i;
                    }
                }
                else if (dE >= 0)
                    tOut = std::min(tOut, dS / (dS - dE));
            }
            const bool refHit = !outside && !inside && enterPlane >= 0 && tIn <= tOut;
            zvpShapeRayCastOutput out;
            const bool hit = cast(*s, zvVector4f(float(a[0]), float(a[1]), float(a[2])),
                                  zvVector4f(float(b[0]), float(b[1]), float(b[2])), out);
            // Leaves out rays with an end almost on a plane or with entry and exit almost equal,
            // where float and double may disagree.
            if (closest < 1e-4 || std::fabs(tIn - tOut) < 1e-4)
                continue;
            ASSERT_EQ(hit, refHit) << numPlanes << " planes, ray " << iter;
            if (hit)
            {
                ++hits;
                EXPECT_NEAR(out.m_hitFraction, tIn, 1e-5) << numPlanes << " planes, ray " << iter;
                // The normal must be an exact copy of the entered plane, which also proves that
                // the right plane of its group was picked.
                EXPECT_TRUE(out.m_normal.allExactlyEqual<4>(h.planes[enterPlane]))
                    << numPlanes << " planes, ray " << iter;
            }
        }
        s->removeReference();
    }
    EXPECT_GT(hits, 200);
}

// Constructor, cast and setter each report too few planes, but the shape stays usable. Every step
// has its own capture, so that a message from one cannot satisfy the check of another.
TEST(zvpConvexVerticesShape, PlaneCountAsserts)
{
    Hull h;
    makeBox(zvVector4f(1, 1, 1), h);
    for (int n : {1, 2, 3})
    {
        Hull few;
        few.points = h.points;
        for (int i = 0; i < n; ++i)
            few.planes.pushBack(h.planes[i]);
        zvpConvexVerticesShape* s;
        {
            zvTest::MessageCapture cap;
            s = makeShape(few, 0.0f);
            EXPECT_TRUE(cap.hasId(0x393378db)) << n;
            EXPECT_TRUE(cap.contains("Where plane equations are provided, at least 4 are required.")) << n;
        }
        {
            // Too few planes bound nothing: the cast reports it and uses the vertices.
            zvTest::MessageCapture cap;
            zvpShapeRayCastOutput out;
            EXPECT_TRUE(cast(*s, zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0), out)) << n;
            // Looser than in the plane tests, as the fraction now comes from the iterative cast on
            // the vertices.
            EXPECT_NEAR(out.m_hitFraction, 0.4f, 1e-3f);
            EXPECT_TRUE(cap.hasId(0xeb015a17)) << n;
        }
        {
            zvTest::MessageCapture cap;
            s->setPlaneEquations(few.planes);
            EXPECT_TRUE(cap.hasId(0x393378db)) << n;
        }
        s->removeReference();
    }
    zvTest::MessageCapture cap;
    Hull h2;
    makeBox(zvVector4f(1, 1, 1), h2);
    h2.points[0].set(1, 2, 3);
    // A stride of 14 bytes is not a multiple of the float size and must be reported. The last
    // vertex ends at 7 * 14 + 12 = 110 bytes, still within the eight points.
    zvStridedVertices odd(reinterpret_cast<const zvFloat32*>(h2.points.data()), 8, 14);
    zvpConvexVerticesShape* s = new zvpConvexVerticesShape(odd, h2.planes, 0.0f);
    EXPECT_TRUE(cap.hasId(0x393378da));
    s->removeReference();
}

// Sorting gives face i the plane at index i. The cube's faces are listed in the same order as the
// planes of makeBox, so after a sort the expected order is simply h.planes.
TEST(zvpConvexVerticesShape, SortPlaneEquationsByFace)
{
    Hull h;
    makeBox(zvVector4f(1, 1, 1), h);
    zvArray<zvVector4f> reversed;
    // Reversing six planes leaves none in its place, so a sort that does nothing cannot pass.
    for (int i = h.planes.getSize() - 1; i >= 0; --i)
        reversed.pushBack(h.planes[i]);
    zvpConvexVerticesShape* s = makeShape(h, 0.0f);
    s->setPlaneEquations(reversed);

    zvpConvexVerticesConnectivity* c = makeCubeConnectivity();
    // With false the connectivity is stored but the planes keep their order. The count of 2 is the
    // test's reference plus the shape's.
    s->setConnectivity(c, false);
    EXPECT_EQ(c->getReferenceCount(), 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(s->getPlaneEquations()[i].allExactlyEqual<4>(reversed[i])) << "unsorted " << i;

    s->sortPlaneEquations();
    ASSERT_EQ(s->getPlaneEquations().getSize(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(s->getPlaneEquations()[i].allExactlyEqual<4>(h.planes[i])) << "sorted " << i;

    // Clockwise faces: each face takes the plane of the opposite side.
    zvpConvexVerticesConnectivity* cw = new zvpConvexVerticesConnectivity();
    for (int f = 0; f < 6; ++f)
    {
        // Every cube face has four indices, so face f starts at 4 * f. Reading the four backwards
        // turns the face round.
        const zvUint16* idx = c->m_vertexIndices.begin() + 4 * f;
        const int face[4] = {idx[3], idx[2], idx[1], idx[0]};
        cw->addFace(face, 4);
    }
    // Replacing the connectivity releases the old one, which brings c back to the test's own
    // reference.
    s->setConnectivity(cw, true);
    EXPECT_EQ(c->getReferenceCount(), 1);
    // Planes come in +/- pairs, so the opposite of index 0 is 1, of 2 is 3 and of 4 is 5.
    const int opposite[6] = {1, 0, 3, 2, 5, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(s->getPlaneEquations()[i].allExactlyEqual<4>(h.planes[opposite[i]])) << "clockwise " << i;

    // More faces than planes.
    const int extra[3] = {0, 1, 2};
    // The shape shares this object, so it now sees seven faces against six planes without another
    // setConnectivity.
    cw->addFace(extra, 3);
    {
        zvTest::MessageCapture cap;
        s->sortPlaneEquations();
        EXPECT_TRUE(cap.hasId(0xdd34edde));
        EXPECT_TRUE(cap.contains("You do not have enough plane equations"));
    }
    // A face naming a vertex the shape does not have is reported and takes a copy of the first plane.
    zvpConvexVerticesConnectivity* bad = new zvpConvexVerticesConnectivity();
    // The box has vertices 0 to 7, so 40 names none. Putting the bad face first shows that the
    // good faces after it still find their planes, each moved up by one.
    const int badFace[3] = {0, 1, 40};
    bad->addFace(badFace, 3);
    for (int f = 0; f < 6; ++f)
    {
        const zvUint16* idx = c->m_vertexIndices.begin() + 4 * f;
        const int face[4] = {idx[0], idx[1], idx[2], idx[3]};
        bad->addFace(face, 4);
    }
    // Copied by value before the sort, because the sort rewrites the plane array.
    const zvVector4f firstBefore = s->getPlaneEquations()[0];
    {
        zvTest::MessageCapture cap;
        s->setConnectivity(bad, true);
        EXPECT_TRUE(cap.hasId(0xdd34eddf));
    }
    // The result holds one plane per face, so the list grows from six to seven.
    ASSERT_EQ(s->getPlaneEquations().getSize(), 7);
    EXPECT_TRUE(s->getPlaneEquations()[0].allExactlyEqual<4>(firstBefore));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(s->getPlaneEquations()[i + 1].allExactlyEqual<4>(h.planes[i])) << "after a bad face " << i;
    bad->removeReference();
    {
        zvTest::MessageCapture cap;
        // Taking the connectivity away is allowed and silent even with sorting requested; only the
        // explicit sort that follows reports that there is nothing to sort by.
        s->setConnectivity(ZV_NULL, true);
        EXPECT_TRUE(cap.lines().empty());
        s->sortPlaneEquations();
        EXPECT_TRUE(cap.hasId(0xdd76ed11));
    }
    cw->removeReference();
    c->removeReference();
    s->removeReference();
}

// Vertices, planes, centre and half extents must all move together. A quarter turn about z swaps
// the extents in x and y, so (1, 2, 3) becomes (2, 1, 3).
TEST(zvpConvexVerticesShape, TransformMovesVerticesAndPlanes)
{
    Hull h;
    makeBox(zvVector4f(1, 2, 3), h);
    zvpConvexVerticesShape* s = makeShape(h, 0.0f);
    zvTransformf t;
    t.setIdentity();
    t.m_rotation.m_col0.set(0, 1, 0);
    t.m_rotation.m_col1.set(-1, 0, 0);
    t.m_translation.set(5, 6, 7);
    s->transformVerticesAndPlaneEquations(t);
    zvArray<zvVector4f> v;
    s->getOriginalVertices(v);
    ASSERT_EQ(v.getSize(), 8);
    for (int i = 0; i < 8; ++i)
    {
        zvVector4f expected;
        expected.setTransformedPos(t, h.points[i]);
        EXPECT_TRUE(v[i].allEqual<3>(expected, 1e-6f)) << i;
        // Every vertex still lies on or inside every plane, and on three of them.
        int onPlanes = 0;
        for (const zvVector4f& p : s->getPlaneEquations())
        {
            const float d = p.dot4xyz1(v[i]).getReal();
            EXPECT_LE(d, 1e-5f);
            onPlanes += std::fabs(d) < 1e-5f;
        }
        // Each corner of a box lies on exactly three faces; any other number would mean that
        // planes and vertices had moved apart.
        EXPECT_EQ(onPlanes, 3) << i;
    }
    zvVector4f c;
    s->getCentre(c);
    EXPECT_TRUE(c.allEqual<3>(zvVector4f(5, 6, 7), 1e-6f));
    EXPECT_TRUE(s->m_aabbHalfExtents.allEqual<3>(zvVector4f(2, 1, 3), 1e-6f));
    zvpShapeRayCastOutput out;
    // The moved box reaches down to x = 5 - 2 = 3, so the ray from -5 to 5 meets it at 8 / 10 =
    // 0.8. This runs on the transformed planes.
    EXPECT_TRUE(cast(*s, zvVector4f(-5, 6, 7), zvVector4f(5, 6, 7), out));
    EXPECT_NEAR(out.m_hitFraction, 0.8f, 1e-5f);
    s->removeReference();
}

// This constructor keeps pointers to the caller's blocks and planes, so both arrays must outlive
// the shape. Here they are declared outside the scopes in which the shapes are made and released.
TEST(zvpConvexVerticesShape, CallerStorageIsWrappedNotCopied)
{
    Hull h;
    makeBox(zvVector4f(1, 1, 1), h);
    zvArray<zvFourTransposedPoints> blocks;
    ASSERT_TRUE(zvVector4Util::packTransposedVertices(h.points.data(), 8, blocks).isSuccess());
    zvAabb box(zvVector4f(-1, -1, -1), zvVector4f(1, 1, 1));
    {
        zvTest::MessageCapture cap;
        zvpConvexVerticesShape* s = new zvpConvexVerticesShape(blocks.begin(), 8, h.planes.begin(), 6, box, 0.0f);
        EXPECT_TRUE(cap.lines().empty());
        // Equal addresses prove that nothing was copied.
        EXPECT_EQ(s->getRotatedVertices().begin(), blocks.begin());
        EXPECT_EQ(s->getPlaneEquations().begin(), h.planes.begin());
        zvcdVertex v;
        s->getSupportingVertex(zvVector4f(1, 1, 1), v);
        // Corner 7 is binary 111, the one with all three coordinates positive.
        EXPECT_EQ(v.getId(), 7);
        zvpShapeRayCastOutput out;
        EXPECT_TRUE(cast(*s, zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0), out));
        s->removeReference();
    }
    {
        // Planes that cut off vertices: one warning for the whole set.
        zvArray<zvVector4f> planes;
        planes.append(h.planes.begin(), 6);
        // Moves the +x plane from x = 1 to x = 0.5, which puts four corners outside it. One
        // warning is still expected, not four.
        planes[0].setW(zvSimdReal(-0.5f));
        zvTest::MessageCapture cap;
        zvpConvexVerticesShape* s = new zvpConvexVerticesShape(blocks.begin(), 8, planes.begin(), 6, box, 0.0f);
        EXPECT_EQ(cap.countId(0xad876bb4), 1);
        EXPECT_TRUE(cap.contains("Vertices or planes are invalid"));
        s->removeReference();
    }
}

// Shapes without vertices answer vertex 0 at the origin after a report
// instead of reading an empty array; ids past the blocks answer vertex 0.
TEST(zvpConvexVerticesShape, EmptyShapesAndBadIds)
{
    zvpConvexVerticesShape* s = new zvpConvexVerticesShape(0.1f);
    {
        zvTest::MessageCapture cap;
        zvcdVertex v;
        s->getSupportingVertex(zvVector4f(1, 0, 0), v);
        EXPECT_TRUE(cap.hasId(0x4c5c7d57));
        EXPECT_TRUE(v.allExactlyEqual<3>(zvVector4f(0, 0, 0)));
        EXPECT_EQ(v.getWBits(), 0x3F000000);
        // Filled with nines so that the check shows a real write and not a value left from before.
        zvVector4f f(9, 9, 9, 9);
        s->getFirstVertex(f);
        EXPECT_TRUE(f.allExactlyEqual<4>(zvVector4f(0, 0, 0, 0)));
        zvpShapeRayCastOutput out;
        EXPECT_FALSE(cast(*s, zvVector4f(-5, 0, 0), zvVector4f(5, 0, 0), out));
    }
    for (int n : {0, -3})
    {
        zvTest::MessageCapture cap;
        // The data itself is a valid point, so the count alone is what gets refused.
        const float pts[3] = {1, 2, 3};
        s->copyVertexData(pts, 12, n);
        EXPECT_TRUE(cap.hasId(0x601f8f0d));
        EXPECT_TRUE(cap.contains("numVertices <=0! must be > 0"));
        EXPECT_EQ(s->getNumVertices(), 0);
        EXPECT_EQ(s->getRotatedVertices().getSize(), 0);
        zvArray<zvVector4f> v;
        s->getOriginalVertices(v);
        EXPECT_EQ(v.getSize(), 0);
    }
    {
        zvTest::MessageCapture cap;
        s->transformVerticesAndPlaneEquations(zvTransformf::getIdentity());
        EXPECT_TRUE(cap.hasId(0xf0237abd));
    }
    // Two tightly packed points with a stride of 12 bytes. They take lanes 0 and 1 of a single
    // block, so the ids 4 and 7 tried below lie beyond it and give two reports.
    const float pts[6] = {1, 2, 3, 4, 5, 6};
    s->copyVertexData(pts, 12, 2);
    {
        zvTest::MessageCapture cap;
        const zvpVertexId ids[3] = {1, 4, 7};
        zvcdVertex out[3];
        s->convertVertexIdsToVertices(ids, 3, out);
        EXPECT_EQ(cap.countId(0x4c5c7d58), 2);
        EXPECT_TRUE(out[0].allExactlyEqual<3>(zvVector4f(4, 5, 6)));
        EXPECT_EQ(out[0].getId(), 1);
        // Id 2 and 3 are filler lanes inside the block; 4 and up lie past it.
        EXPECT_TRUE(out[1].allExactlyEqual<3>(zvVector4f(1, 2, 3)));
        EXPECT_EQ(out[1].getId(), 0);
    }
    {
        zvTest::MessageCapture cap;
        s->setRadius(0.2f);
        EXPECT_TRUE(cap.lines().empty());
        // Same object, but called through the base type: the static type decides which setRadius
        // runs, and the base version reports.
        static_cast<zvpConvexShape*>(s)->setRadius(0.3f);
        EXPECT_TRUE(cap.hasId(0xCF7E3E10));
        s->setRadius(-1.0f);
        EXPECT_TRUE(cap.hasId(0x20b67de1));
    }
    s->removeReference();
}

// Without planes the cast first discards rays that stay clear of the
// vertices' box: every ray that runs close by, short or long, axis-parallel
// or not, and from a shortened output, must give the very result of the full
// iterative cast.
TEST(zvpConvexVerticesShape, BoundsShortcutKeepsEveryGskResult)
{
    // A box with its corners cut, so that the vertices' box is wider than the hull near every corner.
    Hull cut;
    const float h[3] = {0.4f, 0.3f, 0.35f};
    for (int c = 0; c < 8; ++c)
    {
        for (int k = 0; k < 3; ++k)
        {
            float p[3];
            for (int a = 0; a < 3; ++a)
                p[a] = (c >> a & 1 ? 1.0f : -1.0f) * h[a];
            p[k] -= (c >> k & 1 ? 1.0f : -1.0f) * 0.1f;
            // Each corner becomes three points, each pulled in by 0.1 along one axis. The corner
            // (0.4, 0.3, 0.35) gives (0.3, 0.3, 0.35), (0.4, 0.2, 0.35) and (0.4, 0.3, 0.25), so
            // the vertices' box keeps its full size.
            cut.points.emplace_back(p[0], p[1], p[2], 0.0f);
        }
    }
    std::mt19937 rng(162);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const float radius : {0.0f, 0.05f, 0.25f})
    {
        zvpConvexVerticesShape* s = makeShape(cut, radius);
        int hits = 0, misses = 0;
        for (int iter = 0; iter < 6000; ++iter)
        {
            // A point in a shell around the vertices' box, from just inside the radius to well beyond it.
            const int axis = iter % 3;
            // Within 0.03 of the widened face on either side, so small errors in the shortcut's
            // bounds would change an answer.
            const float band = radius + 0.03f * unit(rng);
            float p[3];
            for (int a = 0; a < 3; ++a)
                p[a] = a == axis ? (unit(rng) < 0 ? -1.0f : 1.0f) * (h[a] + band) : 1.1f * h[a] * unit(rng);
            // Directions: along another axis (the box's own slab planes), tilted, or none at all.
            const int kind = (iter / 3) % 4;
            zvVector4f d(unit(rng), unit(rng), unit(rng), 0.0f);
            if (kind == 0)
            {
                d.setZero();
                // Adds 1 or 2 to the axis, so the ray never runs along the axis on which the point
                // was pushed out.
                d.setComponent((axis + 1 + iter % 2) % 3, unit(rng) < 0 ? -1.0f : 1.0f);
            }
            else if (kind == 1)
            {
                // With no movement along that axis the ray stays at a constant distance from the
                // face plane.
                d.setComponent(axis, 0.0f);
            }
            else if (kind == 3 && iter % 7 == 0)
            {
                // A ray whose start and end coincide.
                d.setZero();
            }
            // Short rays and rays from far away; the point is near the middle of the ray.
            const float length = iter % 5 == 0 ? 2000.0f : 2.0f;
            const float len = d.length<3>().getReal();
            // A zero direction cannot be scaled to a length and is left as it is.
            if (len > 0.0f)
                d.mul(zvSimdReal::fromFloat(length / len));
            zvVector4f centre(p[0], p[1], p[2], 0.0f), from, to;
            from.setAddMul(centre, d, zvSimdReal::fromFloat(-0.5f));
            to.setAddMul(centre, d, zvSimdReal::fromFloat(0.5f));
            // The chosen point sits at fraction 0.5, so a limit between 0.49 and 0.51 cuts the ray
            // right where it comes close to the surface.
            const float early = iter % 4 == 0 ? 0.5f + 0.01f * unit(rng) : 1.0f;

            zvpShapeRayCastOutput out;
            out.m_hitFraction = early;
            zvpShapeRayCastInput in;
            in.m_from = from;
            in.m_to = to;
            const bool hit = s->castRay(in, out);

            zvcdGsk::RayCastInput gin;
            gin.m_from = from;
            // Left unnormalised, so that the fractions of both casts are measured along the same
            // segment.
            gin.m_direction.setSub(to, from);
            gin.m_aTb.setIdentity();
            const zvReal widened = radius + 0.001f;
            // These values must match what castRay passes on, since the results are compared bit
            // for bit. For a radius of 0.05 the second one is 0.051 * 0.051 = 0.002601.
            gin.m_radiusAndTolerance.set(radius, widened * widened, 0.0f, 0.0f);
            zvcdGsk::RayCastOutput ref;
            ref.m_normal.setZero();
            // The reference starts from the same limit as the shape's cast, otherwise shortened
            // rays would differ.
            ref.m_fraction.setAll(early);
            const bool refHit = zvcdGsk::rayCastTransposedVertexShape(s->getRotatedVertices().begin(),
                                                                      s->getNumVertices(), gin, ref);
            ASSERT_EQ(hit, refHit) << radius << " " << iter;
            if (hit)
            {
                ++hits;
                // No tolerance: the shortcut may only skip work for rays that miss, and must not
                // alter the result of a hit.
                EXPECT_EQ(out.m_hitFraction, ref.m_fraction.getComponent<0>()) << radius << " " << iter;
                EXPECT_TRUE(out.m_normal.allExactlyEqual<3>(ref.m_normal)) << radius << " " << iter;
            }
            else
            {
                ++misses;
                EXPECT_EQ(out.m_hitFraction, early);
            }
        }
        // The shell straddles the surface: both answers must be common.
        EXPECT_GT(hits, 600) << radius;
        EXPECT_GT(misses, 600) << radius;
        s->removeReference();
    }
}
