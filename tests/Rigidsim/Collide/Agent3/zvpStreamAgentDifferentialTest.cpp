// The stream agents against the landed closest-point and penetration
// routines on seeded random pairs, and their contact ids against a
// recording contact manager over seeded walks.

#include <Rigidsim/Collide/Agent3/BoxBoxAgent3/zvpBoxBoxAgent3.h>
#include <Rigidsim/Collide/Agent3/CapsuleTriangleAgent3/zvpCapsuleTriangleAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskAgent3/zvpPredGskAgent3.h>
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3TestUtil.h>

#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using Random = zvPseudoRandomGenerator;

    // The draws are sequenced (z before y before x, the angle before the axis): the order of a call's
    // arguments is the compiler's, and the scenes must not change with it.
    zvVector4f randomVector(Random& r)
    {
        const zvReal z = r.nextReal11(), y = r.nextReal11(), x = r.nextReal11();
        return zvVector4f(x, y, z);
    }
    zvVector4f randomUnit(Random& r)
    {
        zvVector4f v = randomVector(r);
        // Draws again while the vector is shorter than 0.1, so that normalising does not divide by
        // a length near zero. The number of draws therefore varies, but it repeats exactly for a
        // given seed.
        while (v.lengthSquared<3>().getReal() < 0.01f)
            v = randomVector(r);
        v.normalize<3>();
        return v;
    }
    zvQuaternionf randomRotation(Random& r, zvReal maxAngle = 3.1415926f)
    {
        const zvReal angle = r.getRandRange(-maxAngle, maxAngle);
        zvQuaternionf q;
        q.setAxisAngle(randomUnit(r), angle);
        return q;
    }

    /// One random shape of each convex kind: sphere, box, capsule, cylinder, hull.
    struct ShapeSet
    {
        explicit ShapeSet(Random& r)
        {
            m_shapes.emplace_back(new zvpSphereShape(r.getRandRange(0.2f, 0.6f)));
            m_shapes.emplace_back(new zvpBoxShape(
                zvVector4f(r.getRandRange(0.2f, 0.6f), r.getRandRange(0.2f, 0.6f), r.getRandRange(0.2f, 0.6f)),
                r.getRandRange(0.0f, 0.05f)));
            // Half the length of the core segment, shared by the capsule and the cylinder, so both
            // have the same axis in one set.
            const zvReal h = r.getRandRange(0.1f, 0.5f);
            m_shapes.emplace_back(
                new zvpCapsuleShape(zvVector4f(0, -h, 0), zvVector4f(0, h, 0), r.getRandRange(0.1f, 0.4f)));
            m_shapes.emplace_back(new zvpCylinderShape(zvVector4f(0, -h, 0), zvVector4f(0, h, 0),
                                                       r.getRandRange(0.15f, 0.5f), r.getRandRange(0.0f, 0.02f)));
            std::vector<zvVector4f> points;
            for (int i = 0; i < 12; ++i)
            {
                const zvVector4f u = randomUnit(r);
                // Points on an ellipsoid with half axes 0.5, 0.3 and 0.4. Distinct points on such
                // a surface all stick out, so none of them ends up inside the hull of the others.
                points.push_back(
                    zvVector4f(0.5f * u.getComponent<0>(), 0.3f * u.getComponent<1>(), 0.4f * u.getComponent<2>()));
            }
            // The stride is the size of a whole zvVector4f, so the reader steps over each w.
            zvStridedVertices sv(reinterpret_cast<const zvFloat32*>(points.data()), int(points.size()),
                                 int(sizeof(zvVector4f)));
            zvArray<zvVector4f> noPlanes;
            m_shapes.emplace_back(new zvpConvexVerticesShape(sv, noPlanes, r.getRandRange(0.0f, 0.03f)));
        }
        ~ShapeSet()
        {
            // The vector holds raw pointers with one reference each, which are dropped here. A
            // copied ShapeSet would drop them twice.
            for (zvpConvexShape* s : m_shapes)
                s->removeReference();
        }
        std::vector<zvpConvexShape*> m_shapes;
    };

    /// The deepest distance and normal by the landed routines: the closest point while the cores are
    /// apart, the penetration depth once they overlap.
    bool referenceDistance(const zvpConvexShape* a, const zvpConvexShape* b, const zvTransformf& ta,
                           const zvTransformf& aTb, zvReal& distanceOut, zvVector4f& normalOut)
    {
        zvpGskCache cache;
        cache.init(a, b, aTb);
        zvpGsk::GetClosesetPointInput in{&aTb, &ta, a, b, 100.0f};
        zvVector4f point;
        if (zvpGsk::getClosestPointUsingCache(in, cache, normalOut, point) != ZV_SUCCESS)
            return false;
        distanceOut = normalOut.getComponent<3>();
        // The distance is measured between the rounded surfaces, so cores that just touch give
        // minus the sum of the radii. With radii 0.05 and 0.02 the limit is -0.069: a distance of
        // -0.03 is final, since only the rounding overlaps, while anything at or below the limit
        // goes on to the penetration routine.
        if (distanceOut > -(a->m_radius + b->m_radius) + 1e-3f)
            return true;
        zvResult r = ZV_FAILURE;
        // The routine takes a list of two shapes and fills one point for each. Both entries are
        // the same b here, so only p0 is read.
        const zvpConvexShape* bs[2] = {b, b};
        zvContactPoint p0, p1;
        zvContactPoint* outs[2] = {&p0, &p1};
        zvpConvexPenetrationUtil::calcPenetration(r, ta, a, bs, 2, aTb, outs);
        if (r != ZV_SUCCESS)
            return false;
        distanceOut = p0.getDistance();
        normalOut = p0.m_separatingNormal;
        return true;
    }

    struct Pair : zvTest::AgentDispatcher
    {
        // A tolerance of 100 is far above any gap in the closest-point test, whose offsets stay
        // within 1.4, so no pair there is out of range. The capsule test lowers it to 0.1.
        Pair(const zvpShape* a, const zvpShape* b) : m_a(a), m_b(b) { m_input.m_tolerance = 100.0f; }
        void pose(const zvQuaternionf& qa, const zvVector4f& pb, const zvQuaternionf& qb)
        {
            // A always stays at the origin, so pb alone sets how far apart the bodies are.
            m_a.m_motion.initMotionState(zvVector4f(0, 0, 0), qa);
            m_b.m_motion.initMotionState(pb, qb);
        }
        zvTest::MovingBody m_a, m_b;
    };

    // Keeps entry and data in separate buffers that start uninitialised. The 96 bytes for data
    // match the limit that the walk test checks on every step.
    struct Agent3Data
    {
        alignas(16) zvUint8 m_entry[64];
        alignas(16) zvUint8 m_data[96];
        zvpAgentEntry* entry() { return reinterpret_cast<zvpAgentEntry*>(m_entry); }
        zvpAgentData* data() { return reinterpret_cast<zvpAgentData*>(m_data); }
    };

    // Describes a pair at rest: no predicted distance and no linear motion. The relative transform
    // is taken from the bodies at this moment, so they have to be posed before the call.
    void fillInput(Pair& p, zvpAgent3ProcessInput& in)
    {
        in.m_bodyA = &static_cast<const zvpCdBody&>(p.m_a);
        in.m_bodyB = &static_cast<const zvpCdBody&>(p.m_b);
        in.m_overrideBodyA = ZV_NULL;
        in.m_input = &p.m_input;
        in.m_contactMgr = &p.m_mgr;
        in.m_aTb.setMulInverseMul(in.m_bodyA->getTransform(), in.m_bodyB->getTransform());
        in.m_distAtT1 = -3.40282e38f;
        in.m_linearTimInfo.setZero();
    }

    /// True when centre + offset lies on the side of t's plane its winding faces.
    bool frontOf(const zvVector4f* t, const zvVector4f& centre, const zvVector4f& offset)
    {
        zvVector4f e1, e2, n, x;
        e1.setSub(t[1], t[0]);
        e2.setSub(t[2], t[0]);
        // Left unnormalised, since only the sign of the dot product matters. For (0,0,0), (0,0,1),
        // (1,0,0) the cross product is (0,1,0), so the front is up. A point exactly in the plane
        // does not count as in front.
        n.setCross(e1, e2);
        x.setAdd(centre, offset);
        x.sub(t[0]);
        return x.dot<3>(n).getReal() > 0.0f;
    }

    /// Closest point on triangle t to point x (regions by barycentric tests).
    zvVector4f closestOnTriangle(const zvVector4f& x, const zvVector4f* t, bool& onFaceOut)
    {
        // Tests the corners and edges in turn, and the face is what remains. The order matters,
        // because later tests reuse the earlier dot products and rely on the regions already ruled
        // out.
        onFaceOut = false;
        auto sub = [](const zvVector4f& a, const zvVector4f& b)
        {
            zvVector4f d;
            d.setSub(a, b);
            return d;
        };
        auto dot = [](const zvVector4f& a, const zvVector4f& b) { return a.dot<3>(b).getReal(); };
        auto at = [](const zvVector4f& o, const zvVector4f& d, zvReal s)
        {
            zvVector4f r;
            r.setAddMul(o, d, zvSimdReal(s));
            return r;
        };
        const zvVector4f ab = sub(t[1], t[0]), ac = sub(t[2], t[0]), ap = sub(x, t[0]);
        const zvReal d1 = dot(ab, ap), d2 = dot(ac, ap);
        // Not past corner 0 along either of its edges, so that corner is nearest.
        if (d1 <= 0 && d2 <= 0)
            return t[0];
        const zvVector4f bp = sub(x, t[1]);
        const zvReal d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3)
            return t[1];
        // An unnormalised barycentric weight for corner 2; zero or less means x lies on or beyond
        // edge 0-1. With corners (0,0,0), (2,0,0), (0,0,2) and x = (0.5,0,-1), d1 = 1, d2 = -2, d3
        // = -3 and d4 = -2, so vc = -8. The step along the edge is 1 / (1 + 3) = 0.25, which gives
        // (0.5,0,0).
        const zvReal vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0)
            return at(t[0], ab, d1 / (d1 - d3));
        const zvVector4f cp = sub(x, t[2]);
        const zvReal d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6)
            return t[2];
        const zvReal vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0)
            return at(t[0], ac, d2 / (d2 - d6));
        const zvReal va = d3 * d6 - d5 * d4;
        // The same test for edge 1-2. The two differences say how far x is along that edge from
        // either end, and their sum scales the step to between 0 and 1.
        if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
            return at(t[1], sub(t[2], t[1]), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        onFaceOut = true;
        // All three weights are positive here, so dividing by their sum turns them into fractions.
        // Corner 0 needs no term of its own, because the point starts from it.
        const zvReal denom = 1.0f / (va + vb + vc);
        zvVector4f r = at(t[0], ab, vb * denom);
        return at(r, ac, vc * denom);
    }
} // namespace

TEST(zvpStreamAgentDifferential, DeepestPointMatchesTheClosestPointAndPenetrationRoutines)
{
    // A fixed seed, so every run sees the same shapes and poses and a failing trial can be
    // repeated.
    Random r(0x5EED40A);
    int apart = 0, overlapping = 0;
    for (int set = 0; set < 8; ++set)
    {
        const ShapeSet shapes(r);
        // Takes ordered pairs, so each two kinds meet in both orders and each shape also meets
        // itself: 25 pairs with 6 trials in each of 8 sets, 1200 trials in all.
        for (const zvpConvexShape* a : shapes.m_shapes)
            for (const zvpConvexShape* b : shapes.m_shapes)
                for (int trial = 0; trial < 6; ++trial)
                {
                    Pair p(a, b);
                    const zvVector4f offset = [&]
                    {
                        zvVector4f o = randomUnit(r);
                        o.setMul(o, zvSimdReal(r.getRandRange(0.2f, 1.4f)));
                        return o;
                    }();
                    // Drawn in a statement of its own, ahead of A's rotation. Two draws among the
                    // arguments of one call could come in either order.
                    const zvQuaternionf qb = randomRotation(r);
                    p.pose(randomRotation(r), offset, qb);
                    zvpAgent3ProcessInput in;
                    fillInput(p, in);
                    zvReal reference;
                    zvVector4f referenceNormal;
                    // A trial without a reference answer is skipped. The two counts at the end
                    // make sure that this does not empty the test.
                    if (!referenceDistance(a, b, in.m_bodyA->getTransform(), in.m_aTb, reference, referenceNormal))
                        continue;
                    (reference < 0 ? overlapping : apart)++;

                    // Fresh data for every trial, so the agent starts with no points from an
                    // earlier pose.
                    Agent3Data d;
                    zvpPredGskAgent3_create(in, d.entry(), d.data());
                    zvVector4f normal(0, 0, 0, -3.40282e38f);
                    p.m_output->reset();
                    zvpPredGskAgent3_process(in, d.entry(), d.data(), &normal, *p.m_output);
                    const int n = p.m_output->getNumContactPoints();
                    // Two penetration solvers agree less closely on deep overlaps.
                    const zvReal tol = reference < 0 ? 5e-3f : 1e-3f;
                    const auto where = ::testing::Message() << "set " << set << " types " << a->getType() << "/"
                                                            << b->getType() << " trial " << trial;
                    EXPECT_NEAR(reference, normal.getComponent<3>(), tol) << where;
                    // A dot product of 0.99 lets the two unit normals differ by about 8 degrees.
                    EXPECT_LT(0.99f, normal.dot<3>(referenceNormal).getReal()) << where;
                    // Beyond the create distance the agent may report the distance in its normal
                    // without adding a point, so points are required only below it. A new agent
                    // run for one step is expected to have exactly one.
                    if (reference < p.m_input.m_collisionQualityInfo->m_createDistance)
                    {
                        ASSERT_EQ(1, n) << where;
                        EXPECT_NEAR(reference, p.m_output->m_contactPoints[0].m_contact.getDistance(), tol) << where;
                    }
                    zvpPredGskAgent3_cleanup(d.entry(), d.data(), &p.m_mgr, ZV_NULL);
                    EXPECT_TRUE(p.m_mgr.m_live.empty());
                }
    }
    // Both kinds of reference were exercised.
    EXPECT_LT(100, apart);
    // Either count could fall to almost nothing if the ranges of sizes or offsets were changed,
    // and the comparisons above would still pass.
    EXPECT_LT(100, overlapping);
}

TEST(zvpStreamAgentDifferential, CapsuleTriangleMatchesABruteForceSegmentDistance)
{
    // Where a point of the segment is nearest a triangle edge the routine's answer is close but not
    // exact (seen up to 0.012 shallower); over the face it is exact.
    constexpr zvReal EDGE_TOLERANCE = 0.015f;
    Random r(0xCA9511E);
    int compared = 0;
    for (int trial = 0; trial < 1500; ++trial)
    {
        zvpTriangleShape triangle(0.0f);
        zvVector4f t[3];
        for (int i = 0; i < 3; ++i)
        {
            t[i].set(r.getRandRange(-1.0f, 1.0f), r.getRandRange(-0.1f, 0.1f), r.getRandRange(-1.0f, 1.0f));
            triangle.setVertex(i, t[i]);
        }
        const zvReal radius = r.getRandRange(0.05f, 0.3f);
        const zvVector4f axis = randomUnit(r);
        const zvReal h = r.getRandRange(0.1f, 0.6f);
        zvVector4f e0, e1;
        // The core is centred on the capsule's origin, so moving the body to centre puts the ends
        // at centre + e0 and centre + e1, the points that frontOf() checks. With both ends in
        // front of the plane, the whole segment between them is too.
        e0.setMul(axis, zvSimdReal(-h));
        e1.setMul(axis, zvSimdReal(h));
        zvpCapsuleShape capsule(e0, e1, radius);
        Pair p(&capsule, &triangle);
        p.m_input.m_tolerance = 0.1f;
        const zvVector4f centre(r.getRandRange(-0.8f, 0.8f), r.getRandRange(0.0f, 0.5f), r.getRandRange(-0.8f, 0.8f));
        // Compared where the segment stays on the triangle's front: a core through the plane reports
        // its depth below the plane, not a segment distance.
        if (!frontOf(t, centre, e0) || !frontOf(t, centre, e1))
            continue;
        // With no rotation and the triangle at the origin, the vertices in t are also world
        // positions. Only the capsule is moved, which lets the search below simply add centre.
        p.pose(zvQuaternionf::getIdentity(), zvVector4f(0, 0, 0), zvQuaternionf::getIdentity());
        p.m_a.place(centre);

        // Brute force along the segment in world space.
        zvReal best = 3.40282e38f;
        bool nearestOnFace = false;
        // The core is at most 1.2 long, so samples lie at most 0.0006 apart and one is within
        // 0.0003 of the true nearest point. The distance is too large by no more than that, well
        // inside the tolerance of 1e-3 for the face.
        const int samples = 2000;
        for (int i = 0; i <= samples; ++i)
        {
            zvVector4f x;
            x.setInterpolate(e0, e1, zvSimdReal(zvReal(i) / samples));
            x.add(centre);
            zvVector4f d;
            bool onFace;
            d.setSub(x, closestOnTriangle(x, t, onFace));
            // The strict comparison keeps the first of equal samples, and nearestOnFace with it,
            // so the flag belongs to the sample that set best.
            if (d.length<3>().getReal() - radius < best)
            {
                best = d.length<3>().getReal() - radius;
                nearestOnFace = onFace;
            }
        }
        zvpAgent3ProcessInput in;
        fillInput(p, in);
        Agent3Data d;
        zvpCapsuleTriangleAgent3_create(in, d.entry(), d.data());
        zvVector4f normal;
        p.m_output->reset();
        zvpCapsuleTriangleAgent3_process(in, d.entry(), d.data(), &normal, *p.m_output);
        const int n = p.m_output->getNumContactPoints();
        // The input tolerance is 0.1. Below 0.09 a point is required, above 0.11 none may appear,
        // and in the narrow band between the two either result is accepted.
        if (best < 0.09f)
        {
            ASSERT_LE(1, n) << trial << " brute " << best;
            zvReal deepest = 3.40282e38f;
            // The agent may report several points, and the brute force finds only the smallest
            // distance, so the deepest of them is compared.
            for (int i = 0; i < n; ++i)
                deepest = zvMin2(deepest, p.m_output->m_contactPoints[i].m_contact.getDistance());
            EXPECT_NEAR(best, deepest, nearestOnFace ? 1e-3f : EDGE_TOLERANCE) << trial;
            ++compared;
        }
        else if (best > 0.11f)
        {
            EXPECT_EQ(0, n) << trial;
        }
        zvpCapsuleTriangleAgent3_cleanup(d.entry(), d.data(), &p.m_mgr, ZV_NULL);
        EXPECT_TRUE(p.m_mgr.m_live.empty());
    }
    // Trials skipped for lying behind the plane or being out of range are not counted, so more
    // than 100 of the 1500 have to reach the comparison.
    EXPECT_LT(100, compared);
}

namespace
{
    /// The ids an agent keeps in its data.
    std::set<zvUint16> keptIds(zvTest::Agent3Pair& p)
    {
        std::set<zvUint16> ids;
        auto add = [&](zvUint16 id)
        {
            // An unused slot holds the invalid id, which the manager's live set would not contain.
            if (id != ZV_INVALID_CONTACT_POINT)
                ids.insert(id);
        };
        // The process function tells which layout the data has, so the casts below are right only
        // for the agents they are paired with. The last branch serves both the plain and the
        // cylinder predictive agent; an agent with another layout needs its own branch before it.
        const zvpCollisionDispatcher::Agent3ProcessFunc f = p.funcs().m_processFunc;
        if (f == zvpBoxBoxAgent3_process)
        {
            const zvpBoxBoxManifold& m = *reinterpret_cast<const zvpBoxBoxManifold*>(p.data());
            for (int i = 0; i < m.m_numPoints; ++i)
                add(m.m_contactPoints[i].m_contactPointId);
        }
        else if (f == zvpCapsuleTriangleAgent3_process)
        {
            for (zvUint16 id : reinterpret_cast<const zvpCapsuleTriangleCache3*>(p.data())->m_contactPointId)
                add(id);
        }
        else
        {
            const zvpGskManifold& m = zvpPredGskAgent3::dataOf(p.data())->m_manifold;
            for (int i = 0; i < m.m_numContactPoints; ++i)
                add(m.m_contactPoints[i].m_id);
        }
        return ids;
    }
} // namespace

TEST(zvpStreamAgentDifferential, LiveIdsEqualTheKeptIdsOverSeededWalks)
{
    zvpBoxShape ground(zvVector4f(3.0f, 0.5f, 3.0f), 0.0f);
    zvpBoxShape box(zvVector4f(0.4f, 0.3f, 0.5f), 0.02f);
    zvpCylinderShape cylinder(zvVector4f(-0.4f, 0, 0), zvVector4f(0.4f, 0, 0), 0.3f, 0.01f);
    zvpCapsuleShape capsule(zvVector4f(-0.4f, 0, 0), zvVector4f(0.4f, 0, 0), 0.2f);
    zvpTriangleShape triangle(0.0f);
    // The vertices are wound so that the front faces up: the edges (0,0,8) and (8,0,0) have the
    // cross product (0,64,0). The capsule moves on that side.
    triangle.setVertex(0, zvVector4f(-3, 0.5f, -3));
    triangle.setVertex(1, zvVector4f(-3, 0.5f, 5));
    triangle.setVertex(2, zvVector4f(5, 0.5f, -3));
    struct Walk
    {
        const char* name;
        const zvpShape* a;
        const zvpShape* b;
        bool predictive;
        zvpCollisionDispatcher::Agent3ProcessFunc expected;
        zvReal restY; // B's height when it touches the top y = 0.5
    };
    // The last column adds to the surface at 0.5 the mover's half height and, for box and
    // cylinder, its convex radius: 0.3 + 0.02 for the box and 0.3 + 0.01 for the cylinder lying on
    // its side. The predictive flag alone decides which agent the two box walks get.
    const Walk walks[] = {
        {"box on ground", &ground, &box, true, zvpPredGskAgent3_process, 0.5f + 0.32f},
        {"box on box", &ground, &box, false, zvpBoxBoxAgent3_process, 0.5f + 0.32f},
        {"cylinder on ground", &ground, &cylinder, true, zvpPredGskCylinderAgent3_process, 0.5f + 0.31f},
        {"capsule on triangle", &capsule, &triangle, false, zvpCapsuleTriangleAgent3_process, 0.5f + 0.2f},
    };
    for (const Walk& w : walks)
    {
        // The seed follows the walk's index in the array, so changing the number of draws in one
        // walk leaves the others as they were. The loop must go by reference for this subtraction
        // to work.
        Random r(0x3A1C + zvUint32(&w - walks));
        const bool capsuleIsA = w.a == &capsule;
        auto p = std::make_unique<zvTest::Agent3Pair>(w.a, w.b, zvVector4f(0, 0, 0), w.predictive);
        ASSERT_EQ(w.expected, p->funcs().m_processFunc) << w.name;
        // The capsule walk moves body A over a fixed triangle; the others move body B over the
        // ground box.
        zvTest::MovingBody& mover = capsuleIsA ? p->m_a : p->m_b;
        // Starts 0.01 deep, so the walk begins in contact.
        zvVector4f position(0, w.restY - 0.01f, 0);
        zvQuaternionf q = zvQuaternionf::getIdentity();
        mover.m_motion.initMotionState(position, q);
        p->create();
        const zvReal rejectMany = p->m_input.m_collisionQualityInfo->m_rejectManyDistance;
        zvTest::MessageCapture cap;
        for (int step = 0; step < 300; ++step)
        {
            position.add(zvVector4f(r.getRandRange(-0.02f, 0.02f), r.getRandRange(-0.01f, 0.01f),
                                    r.getRandRange(-0.02f, 0.02f)));
            // Holds the height between 0.03 below and 0.15 above the touching height, for the box
            // 0.79 to 0.97. The walk can lose and regain contact but cannot sink in deeply or
            // drift away.
            position.setComponent<1>(zvMin2(zvMax2(position.getComponent<1>(), w.restY - 0.03f), w.restY + 0.15f));
            zvQuaternionf turn = randomRotation(r, 0.05f), next;
            next.setMul(turn, q);
            // Rounding would otherwise build up over 300 products and the rotation would drift
            // from unit length.
            next.normalize();
            q = next;
            mover.m_motion.initMotionState(position, q);
            // About three steps in ten pass a predicted distance 0.05 above m_rejectManyDistance,
            // and the rest pass no prediction, so the ids are checked along both kinds of step.
            const int size = p->process(r.nextReal01() < 0.3f ? rejectMany + 0.05f : zvTest::Agent3Pair::NO_PREDICTION);
            ASSERT_GE(96, size) << w.name << " step " << step;
            // Compares both ways: an id live in the manager but not kept by the agent has leaked,
            // and one kept but no longer live is stale. Checking after every step names the step
            // where the two first part.
            ASSERT_EQ(p->m_mgr.m_live, keptIds(*p)) << w.name << " step " << step;
            ASSERT_EQ(p->numPoints(), p->entry()->m_numContactPoints) << w.name << " step " << step;
        }
        // The capture began after create(), so it covers the messages of the 300 steps only.
        EXPECT_FALSE(cap.hasId(0x44FF9922) || cap.hasId(0x44FF9924)) << w.name;
        p->cleanup();
        EXPECT_TRUE(p->m_mgr.m_live.empty()) << w.name;
        // Without this a walk that never handed out an id would pass, since two empty sets are
        // equal.
        EXPECT_LT(0, p->m_mgr.m_adds) << w.name;
    }
}
