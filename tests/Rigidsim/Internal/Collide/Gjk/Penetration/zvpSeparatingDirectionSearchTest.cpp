/*
 * Checks a search for the direction in which two convex shapes are farthest apart or overlap
 * least. The search is run on pairs with known answers, through shapes that count their support
 * calls, so that both the result and the amount of work are fixed. A single evaluation step is
 * then tested on its own for how it treats ties, and the penetration backup is compared with a
 * direct search. Throughout, the direction points from B towards A, and the separation is A's
 * lowest extent along it minus B's highest, negative when they overlap.
 */
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpSeparatingDirectionSearch.h>

#include <Common/Base/Math/Quaternion/zvQuaternionf.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Internal/Collide/Gjk/Penetration/zvpConvexPenetrationUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    typedef zvpSeparatingDirectionSearch Search;

    zvTransformf translation(zvReal x, zvReal y, zvReal z)
    {
        zvTransformf t;
        t.setIdentity();
        t.setTranslation(zvVector4f(x, y, z, 0));
        return t;
    }

    /// A ball whose support is its surface point along the direction; counts its support calls.
    class CountingBall : public zvpSphereShape
    {
    public:
        // The base sphere gets radius zero, and the real radius is applied in the support function
        // below.
        explicit CountingBall(zvReal r) : zvpSphereShape(0.0f), m_r(r) {}
        void getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const override
        {
            ++m_calls;
            zvVector4f d;
            d.setNormalized<3, ZV_ACCURACY_FULL, ZV_SQRT_RESULT_ZERO>(direction);
            d.mul(zvSimdReal(m_r));
            out = d;
            // Set last, because the assignment above overwrites all four components.
            out.setWBits(0x3F000000);
        }
        zvReal m_r;
        // Mutable because the support function that counts is const.
        mutable int m_calls = 0;
    };

    /// A box that counts its support calls.
    class CountingBox : public zvpBoxShape
    {
    public:
        explicit CountingBox(const zvVector4f& halfExtents) : zvpBoxShape(halfExtents) {}
        void getSupportingVertex(const zvVector4f& direction, zvcdVertex& out) const override
        {
            ++m_calls;
            // The qualified name calls the base version directly; a plain call would come back to
            // this override without end.
            zvpBoxShape::getSupportingVertex(direction, out);
        }
        mutable int m_calls = 0;
    };

    bool sameXYZ(const zvVector4f& a, const zvVector4f& b)
    {
        // Leaves w out, since the search stores the separation there beside the normal. The
        // tolerance is zero, so the match must be exact.
        return a.allEqual<3>(b, zvSimdReal(0.0f));
    }
} // namespace

TEST(zvpSeparatingDirectionSearch, AxesThenTenPassesFindTheLargestSeparation)
{
    CountingBall ballA(1.0f), ballB(1.0f);
    CountingBox boxA(zvVector4f(1, 1, 1, 0)), boxB(zvVector4f(1, 1, 1, 0));
    struct Case
    {
        const char* what;
        const zvpConvexShape* a;
        const zvpConvexShape* b;
        // Pointers to the counters, because the base class pointers above give no access to them.
        const int* callsA;
        const int* callsB;
        zvTransformf aTb;
        zvVector4f direction;
        zvReal separation;
    };
    const Case cases[] = {
        // The axis pass finds the centre line; every refined candidate is worse, so it stays.
        {"unit balls 1.5 apart along x", &ballA, &ballB, &ballA.m_calls, &ballB.m_calls, translation(1.5f, 0, 0),
         zvVector4f(-1, 0, 0, 0), -0.5f},
        {"boxes with a gap of 3 along y", &boxA, &boxB, &boxA.m_calls, &boxB.m_calls, translation(0, 5, 0),
         zvVector4f(0, -1, 0, 0), 3.0f},
        // All six axes tie at -2 and every tilted direction is worse: the first axis is kept.
        {"coincident boxes tie on every axis", &boxA, &boxB, &boxA.m_calls, &boxB.m_calls, translation(0, 0, 0),
         zvVector4f(1, 0, 0, 0), -2.0f},
    };
    for (const Case& c : cases)
    {
        // The counters are never reset and the two boxes serve two cases, so only the difference
        // over one search counts.
        const int startA = *c.callsA, startB = *c.callsB;
        zvVector4f vertexA, vertexB;
        zvpGskOut out;
        Search::searchSeparatingDirection(c.a, c.b, c.aTb, vertexA, vertexB, out);
        // 6 axes and 4 candidates in each of 10 passes, one support call of each shape apiece.
        EXPECT_EQ(46, *c.callsA - startA) << c.what;
        EXPECT_EQ(46, *c.callsB - startB) << c.what;
        EXPECT_TRUE(sameXYZ(c.direction, out.m_normalInA)) << c.what;
        // The separation is reported twice, in w of the normal and as the distance, and both must
        // agree. For the balls it is 1.5 - 2 = -0.5.
        EXPECT_EQ(c.separation, out.m_normalInA.getComponent<3>()) << c.what;
        EXPECT_EQ(c.separation, out.m_distance) << c.what;
        EXPECT_TRUE(vertexA.allEqual<4>(out.m_pointAinA, zvSimdReal(0.0f))) << c.what;
    }
}

TEST(zvpSeparatingDirectionSearch, AnEqualSeparationNeverReplacesTheRecord)
{
    zvpBoxShape a(zvVector4f(1, 1, 1, 0)), b(zvVector4f(1, 1, 1, 0));
    const zvTransformf aTb = translation(0, 0, 0);
    Search::Candidate record;
    // Marker values that no support call on these boxes would return, so any write to the record
    // shows.
    record.m_vertexA.set(7, 7, 7, 7);
    record.m_vertexBinB.set(8, 8, 8, 8);
    // The separation of -2 is just what the x axis gives for coincident boxes: A reaches down to
    // -1 and B up to 1. The evaluation below is therefore an exact tie.
    record.m_directionAndSeparation.set(0, 0, 1, -2.0f);
    Search::evaluateSeparatingDirection(&a, &b, aTb, zvVector4f(1, 0, 0, 0), record);
    EXPECT_TRUE(record.m_vertexA.allEqual<4>(zvVector4f(7, 7, 7, 7), zvSimdReal(0.0f)));
    EXPECT_TRUE(record.m_vertexBinB.allEqual<4>(zvVector4f(8, 8, 8, 8), zvSimdReal(0.0f)));
    EXPECT_TRUE(record.m_directionAndSeparation.allEqual<4>(zvVector4f(0, 0, 1, -2.0f), zvSimdReal(0.0f)));

    // Strictly greater replaces: along +x boxes 3 apart are separated by 1.
    Search::evaluateSeparatingDirection(&a, &b, translation(-3, 0, 0), zvVector4f(1, 0, 0, 0), record);
    // A's lowest x is -1 and B's highest is -3 + 1 = -2, so the separation is 1, which beats the
    // -2 on record. B's vertex is kept in B's own space, hence x = 1 and not -2 below.
    EXPECT_TRUE(record.m_directionAndSeparation.allEqual<4>(zvVector4f(1, 0, 0, 1.0f), zvSimdReal(0.0f)));
    EXPECT_EQ(-1.0f, record.m_vertexA.getComponent<0>());
    EXPECT_EQ(1.0f, record.m_vertexBinB.getComponent<0>());
}

TEST(zvpSeparatingDirectionSearch, BacksThePenetrationSolveWithBInItsOwnSpace)
{
    // B turned about y and sunk 0.3 into A's top face.
    zvpBoxShape a(zvVector4f(2, 1, 2, 0)), b(zvVector4f(0.5f, 0.5f, 0.5f, 0));
    zvQuaternionf q;
    // A turn about y keeps B's top and bottom faces level, so the y axis remains the direction of
    // least overlap.
    q.setAxisAngle(zvVector4f(0, 1, 0, 0), 0.5f);
    zvTransformf aTb;
    aTb.set(q, zvVector4f(0.2f, 1.2f, -0.1f, 0));
    zvVector4f verticesA[4], verticesB[4];
    zvpGskOut out;
    zvpConvexPenetrationUtil::backupPenetration(&a, &b, aTb, verticesA, verticesB, out);
    zvVector4f vertexA, vertexB;
    zvpGskOut direct;
    Search::searchSeparatingDirection(&a, &b, aTb, vertexA, vertexB, direct);
    EXPECT_TRUE(out.m_normalInA.allEqual<4>(direct.m_normalInA, zvSimdReal(0.0f)));
    EXPECT_TRUE(out.m_pointAinA.allEqual<4>(direct.m_pointAinA, zvSimdReal(0.0f)));
    EXPECT_EQ(direct.m_distance, out.m_distance);
    // Only the first entry of each array is compared, as the search yields one vertex per shape.
    EXPECT_TRUE(verticesA[0].allEqual<4>(vertexA, zvSimdReal(0.0f)));
    EXPECT_TRUE(verticesB[0].allEqual<4>(vertexB, zvSimdReal(0.0f)));

    EXPECT_TRUE(sameXYZ(zvVector4f(0, -1, 0, 0), out.m_normalInA));
    // B's bottom lies at 1.2 - 0.5 = 0.7 and A's top at 1, so the separation is -0.3. The small
    // tolerance covers the rounding of 1.2, which a float cannot hold exactly.
    EXPECT_NEAR(-0.3f, out.m_distance, 1e-6f);
    EXPECT_EQ(1.0f, out.m_pointAinA.getComponent<1>());
    // B's vertex is a corner of B in B's own space, on its bottom face.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0.5f, std::fabs(verticesB[0].getComponent(i))) << i;
    // In A's space this height would be 0.7, so the value shows that the vertex was not
    // transformed.
    EXPECT_EQ(-0.5f, verticesB[0].getComponent<1>());
}
