/*
 * Checks the container that packs several silhouettes into one vertex pool, the validation of
 * closed hull loops, and the axes of a silhouette reference frame. The set is filled from a pool
 * plus a list of sizes, and keeps a start offset per silhouette along with the transform and up
 * vector it was given. Much of the behaviour shows up as reported messages and not as return
 * values, so the tests open a capture before each call and compare both.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/zvaiConvexSilhouetteSet.h>

#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Lays the pairs out at height 0, across the up vector used below. The caller closes the loop
    // by repeating its first point, or leaves it open on purpose.
    zvArray<zvVector4f> loopOf(const std::vector<std::pair<float, float>>& xy)
    {
        zvArray<zvVector4f> loop;
        for (const auto& p : xy)
        {
            loop.pushBack(zvVector4f(p.first, p.second, 0.0f, 0.0f));
        }
        return loop;
    }

    zvArray<int> sizesOf(const std::vector<int>& sizes)
    {
        zvArray<int> out;
        for (int s : sizes)
        {
            out.pushBack(s);
        }
        return out;
    }

    const zvVector4f s_up(0.0f, 0.0f, 1.0f, 0.0f);
} // namespace

TEST(zvaiConvexSilhouetteSet, NewSetIsEmptyWithTheStandardReferenceWord)
{
    zvaiConvexSilhouetteSet* set = new zvaiConvexSilhouetteSet();
    // The low 16 bits hold the reference count, 1 for a new object. The upper half is masked off
    // here and compared only for the local set below, where the whole word is expected to be
    // 0xFFFF0001.
    EXPECT_EQ(0xFFFF0001u & 0xFFFFu, set->m_memSizeAndRefCount & 0xFFFFu);
    EXPECT_EQ(1, set->getReferenceCount());
    EXPECT_EQ(0, set->getNumSilhouettes());
    EXPECT_EQ(0, set->m_vertexPool.getSize());
    // The count starts at 1, so this gives up the only reference and takes the place of a delete.
    set->removeReference();

    zvaiConvexSilhouetteSet local;
    EXPECT_EQ(0xFFFF0001u, local.m_memSizeAndRefCount);
}

TEST(zvaiConvexSilhouetteSet, SetStoresOffsetsAndReportsSizesThatDoNotMatchThePool)
{
    struct Case
    {
        std::vector<int> sizes;
        std::vector<int> offsets;
        const char* report;
    };
    // Each offset is the sum of the sizes before it, checked against a pool of nine points. Sizes
    // 5 and 4 fill it exactly. Sizes 5 and 5 claim ten, yet the second still starts inside the
    // pool and is kept. With 9, 2 and 2, the second would start at 9, so only the first remains.
    const Case cases[] = {
        {{5, 4}, {0, 5}, ZV_NULL},
        {{5, 5}, {0, 5}, "m_vertexPool.getSize() == vertexPoolOffset"},
        // The third silhouette would start at the end of the pool: it is left out.
        {{5, 4, 3}, {0, 5}, "Insufficient vertex pool vertices for silhouettes"},
        {{9, 2, 2}, {0}, "Insufficient vertex pool vertices for silhouettes"},
    };
    zvArray<zvVector4f> pool;
    for (int i = 0; i < 9; ++i)
    {
        pool.pushBack(zvVector4f(float(i), 0.0f, 0.0f, 0.0f));
    }
    zvQTransformf t;
    // A unit quaternion, as 0.36 + 0.64 = 1, with values that differ from a default, so the checks
    // on the cached transform can tell that it was stored.
    t.m_rotation.set(0.0f, 0.0f, 0.6f, 0.8f);
    t.m_translation.set(1.0f, 2.0f, 3.0f, 0.0f);
    for (const Case& c : cases)
    {
        zvaiConvexSilhouetteSet set;
        zvTest::MessageCapture capture;
        set.set(pool, sizesOf(c.sizes), t, s_up);
        ASSERT_EQ(int(c.offsets.size()), set.getNumSilhouettes()) << c.sizes.size();
        for (int i = 0; i < set.getNumSilhouettes(); ++i)
        {
            EXPECT_EQ(c.offsets[i], set.m_silhouetteOffsets[i]);
            // Even when the sizes claim more points than exist, the end of a silhouette must not
            // pass the pool, or a reader would run off the array.
            EXPECT_LE(set.getSilhouetteEnd(i), pool.getSize());
        }
        EXPECT_EQ(9, set.m_vertexPool.getSize());
        // The pool is copied whole, including points that no silhouette claims.
        EXPECT_EQ(8.0f, set.m_vertexPool[8].getComponent<0>());
        if (c.report)
        {
            EXPECT_TRUE(capture.contains(c.report)) << capture.text();
        }
        else
        {
            EXPECT_TRUE(capture.lines().empty()) << capture.text();
        }
        EXPECT_EQ(0.6f, set.m_cachedTransform.m_rotation.getComponent<2>());
        EXPECT_EQ(3.0f, set.m_cachedTransform.m_translation.getComponent<2>());
        EXPECT_EQ(1.0f, set.m_cachedUp.getComponent<2>());
    }
}

TEST(zvaiConvexSilhouetteSet, RefillingReusesThePoolAndShrinksIt)
{
    zvaiConvexSilhouetteSet set;
    zvArray<zvVector4f> big;
    big.setSize(20);
    for (int i = 0; i < big.getSize(); ++i)
    {
        big[i].setAll(float(i));
    }
    zvQTransformf t;
    t.setIdentity();
    set.set(big, sizesOf({20}), t, s_up);
    // The address is kept to show that the smaller refill reuses the memory and does not allocate
    // again.
    const zvVector4f* storage = set.m_vertexPool.begin();
    zvArray<zvVector4f> small = loopOf({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    set.set(small, sizesOf({4}), t, s_up);
    EXPECT_EQ(storage, set.m_vertexPool.begin());
    EXPECT_EQ(4, set.m_vertexPool.getSize());
    EXPECT_EQ(1, set.getNumSilhouettes());
    // The end has to follow the new pool size; a stale value would still say 20.
    EXPECT_EQ(4, set.getSilhouetteEnd(0));
}

TEST(zvaiConvexSilhouette, ValidateHullReportsEachBrokenRule)
{
    // One unit in the last place above 1 (a denormal next to 0 would be flushed).
    const float oneUlpAbove1 = std::nextafter(1.0f, 2.0f);
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> points;
        bool result;
        std::vector<std::string> reports;
    };
    // The return value and the reports are separate. False is expected only for a loop that does
    // not end on its first point and for an empty one; clockwise order, crowded points and too few
    // points are reported but still return true. In the crowded case the gap of 0.0004 is below
    // the limit of 1e-3 * 0.5 = 0.0005. A single point counts as closed, being its own first and
    // last.
    const Case cases[] = {
        {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true, {}},
        {"clockwise square",
         {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}},
         true,
         {"sineAngle > 0.0f\nHull is invalid : edge 0 is concave", "Hull is invalid : edge 1 is concave",
          "Hull is invalid : edge 2 is concave", "Hull is invalid : edge 3 is concave"}},
        {"open by one ulp",
         {{1, 0}, {1, 1}, {0, 1}, {0, 0}, {oneUlpAbove1, 0}},
         false,
         {"Hull is invalid : Last vertex must be copy of first vertex."}},
        {"two points too close",
         {{0, 0}, {1, 0}, {1, 0.0004f}, {1, 1}, {0, 1}, {0, 0}},
         true,
         {"diffLength > 1e-3f * 0.5f\nHull is invalid : two points (1,2) are too close to each other"}},
        {"three points",
         {{0, 0}, {1, 0}, {0, 0}},
         true,
         {"Hull is invalid : Must have at least 3 verts (plus one duplicate). "}},
        {"empty", {}, false, {"Hull is invalid : Must have at least 3 verts (plus one duplicate). "}},
        {"one point", {{2, 3}}, true, {"Must have at least 3 verts"}},
    };
    for (const Case& c : cases)
    {
        zvTest::MessageCapture capture;
        EXPECT_EQ(c.result, zvaiConvexSilhouette::validateHull(loopOf(c.points), s_up)) << c.name;
        for (const std::string& r : c.reports)
        {
            // Exactly one match, so a rule that reports the same edge or pair twice fails as well.
            EXPECT_EQ(1, capture.count(r)) << c.name << ": " << capture.text();
        }
        if (c.reports.empty())
        {
            EXPECT_TRUE(capture.lines().empty()) << c.name << ": " << capture.text();
        }
    }

    // The size rule keeps its trailing blank.
    zvTest::MessageCapture capture;
    zvaiConvexSilhouette::validateHull(loopOf({{0, 0}, {1, 0}, {0, 0}}), s_up);
    EXPECT_NE(std::string::npos, capture.text().find("(plus one duplicate). "));
}

TEST(zvaiConvexSilhouette, ValidateHullReportsNanPoints)
{
    zvArray<zvVector4f> loop = loopOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    // The bad point is in the middle, so the first and last points still match and the closing
    // rule is not what triggers the report.
    loop[2].set(std::nanf(""), 1.0f, 0.0f, 0.0f);
    zvTest::MessageCapture capture;
    zvaiConvexSilhouette::validateHull(loop, s_up);
    EXPECT_TRUE(capture.contains("points[i].isOk<3>()")) << capture.text();
}

TEST(zvaiSilhouetteReferenceFrame, SetBuildsTheOrthogonalAxisAndChecksUnitLengths)
{
    zvaiSilhouetteReferenceFrame frame;
    {
        zvTest::MessageCapture capture;
        // The orthogonal axis is up cross reference: (0, 0, 1) x (1, 0, 0) = (0, 1, 0). The 5 in
        // the fourth component must neither spoil the length check nor reach the result.
        EXPECT_TRUE(frame.set(s_up, zvVector4f(1.0f, 0.0f, 0.0f, 5.0f)));
        EXPECT_TRUE(capture.lines().empty()) << capture.text();
    }
    EXPECT_NEAR(0.0f, frame.m_orthogonalAxis.getComponent<0>(), 1e-6f);
    EXPECT_NEAR(1.0f, frame.m_orthogonalAxis.getComponent<1>(), 1e-6f);
    EXPECT_NEAR(0.0f, frame.m_orthogonalAxis.getComponent<2>(), 1e-6f);
    EXPECT_EQ(0.0f, frame.m_orthogonalAxis.getComponent<3>());

    {
        zvTest::MessageCapture capture;
        // An axis of length 2 is itself rejected, but the orthogonal axis built from it passes, so
        // its length does not carry the factor 2.
        EXPECT_FALSE(frame.set(s_up, zvVector4f(2.0f, 0.0f, 0.0f, 0.0f)));
        EXPECT_EQ(1, capture.count("Invalid m_referenceAxis")) << capture.text();
        EXPECT_EQ(0, capture.count("Invalid m_up"));
        EXPECT_EQ(0, capture.count("Invalid m_orthogonalAxis"));
    }
    {
        // An axis along up leaves a zero orthogonal axis.
        zvTest::MessageCapture capture;
        EXPECT_FALSE(frame.set(s_up, s_up));
        EXPECT_EQ(1, capture.count("Invalid m_orthogonalAxis")) << capture.text();
        // Up crossed with itself is zero, and it has to stay exactly zero; scaling it to unit
        // length without a check would divide by zero and give NaN.
        EXPECT_TRUE(frame.m_orthogonalAxis.allExactlyEqual<3>(zvVector4f(0.0f, 0.0f, 0.0f, 0.0f)));
    }
    {
        zvTest::MessageCapture capture;
        // The fields are written directly, bypassing set(), so that up is the only bad axis when
        // isOk() looks at them.
        frame.m_up.set(std::nanf(""), 0.0f, 1.0f, 0.0f);
        frame.m_referenceAxis.set(1.0f, 0.0f, 0.0f, 0.0f);
        frame.m_orthogonalAxis.set(0.0f, 1.0f, 0.0f, 0.0f);
        EXPECT_FALSE(frame.isOk());
        EXPECT_EQ(1, capture.count("Invalid m_up")) << capture.text();
    }
}
