/*
 * Compares the scans that pick the vertex with the greatest dot product along a direction. The
 * single scan is the reference for the four-lane and batch forms, and is itself checked against a
 * plain loop. The two-array form is checked through the transform that carries B's vertex into A's
 * space. Results are mostly compared by vertex id, so the rule for equal dot products matters as
 * much as the maximum itself, and several cases exist only to pin that rule.
 */
#include <Geometry/Internal/Algorithms/SupportingVertex/zvcdSupportingVertex.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdGsk.h>

#include <Geometry/Internal/Algorithms/Gsk/zvcdGskTestUtil.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace zvcdGskTest;

TEST(zvcdSupportingVertex, TiesSingleScanTakesVertexZeroFourLaneScanVertexTwo)
{
    Hull h;
    for (int i = 0; i < 8; ++i)
        h.add(float(i), 1.0f, float(-i));
    // The points differ only in x and z, so along +y all eight dot products are exactly 1 and the
    // id shows nothing but the tie rule. Code that swaps one scan for the other may get a
    // different id on tied input.
    const zvVector4f up(0.0f, 1.0f, 0.0f, 0.0f);
    zvcdVertex single, four;
    zvcdSupportingVertexPoints(h.data(), h.m_num, up, single);
    zvcdSupportingVertexPoints4(h.data(), h.m_num, up, four);
    EXPECT_EQ(single.getId(), 0);
    EXPECT_EQ(four.getId(), 2);
}

TEST(zvcdSupportingVertex, PaddedAndUnpaddedArraysAgreeWithSingleScan)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        // Runs through 1 to 11, which covers arrays shorter than four, exact multiples of four,
        // and remainders of one to three.
        const int n = 1 + trial % 11;
        Hull padded;
        for (int i = 0; i < n; ++i)
            padded.add(u(rng), u(rng), u(rng));
        // Exactly n entries: the four-lane scan must not read past them (ASan checks).
        std::vector<zvcdVertex> exact(padded.m_storage.begin(), padded.m_storage.end());
        // Padding has to follow the copy, or exact would contain the padding too. Random
        // coordinates make ties improbable, so ids can be compared although the scans settle ties
        // differently.
        padded.pad();
        const zvVector4f dir(u(rng), u(rng), u(rng), 0.0f);
        zvcdVertex a, b, c;
        zvcdSupportingVertexPoints(padded.data(), n, dir, a);
        zvcdSupportingVertexPoints4(padded.data(), n, dir, b);
        zvcdSupportingVertexPoints4(exact.data(), n, dir, c);
        EXPECT_EQ(a.getId(), b.getId()) << "n=" << n;
        EXPECT_EQ(a.getId(), c.getId()) << "n=" << n;
    }
}

TEST(zvcdSupportingVertex, EmptyArrayIsReported)
{
    zvTest::MessageCapture cap;
    zvcdVertex out;
    zvcdSupportingVertexPoints4(ZV_NULL, 0, zvVector4f(1, 0, 0, 0), out);
    EXPECT_TRUE(cap.contains("numVertices>0"));
    // The output is expected to read 0 in x even though there was no vertex to choose.
    EXPECT_EQ(x(out), 0.0f);
}

TEST(zvcdSupportingVertex, TwoArrayScanSearchesBAgainstTheDirectionInItsOwnSpace)
{
    const Hull a = box(0, 0, 0, 1, 1, 1);
    const Hull b = box(0, 0, 0, 1, 2, 3);
    zvTransformf aTb;
    zvRotationf r;
    r.setAxisAngle(zvVector4f(0, 0, 1, 0), 1.5707963f);
    aTb.set(r, zvVector4f(5, 0, 0, 0));
    zvcdVertex va, vb, vbInA;
    // Direction +x in A: B's extreme along -x in A is along +y... in B's space (rotated by 90 degrees about z).
    zvcdGsk::getSupportingVerticesOfArrays(a.data(), a.m_num, b.data(), b.m_num, zvVector4f(1, 0.1f, 0.1f, 0), aTb, va,
                                           vb, vbInA);
    // The small y and z parts of the direction break the tie between the four corners on A's +x
    // side, leaving the corner that is greatest on all three axes.
    EXPECT_EQ(va.getId(), 7);
    EXPECT_GT(y(vb), 0.0f);
    zvVector4f expected;
    expected.setTransformedPos(aTb, vb);
    EXPECT_TRUE(expected.allEqual<3>(vbInA, zvSimdReal(1e-5f)));
    // The quarter turn takes B's +y to A's -x. B's extreme y of 2 therefore lands at -2, and the
    // translation of 5 brings it to x = 3.
    EXPECT_NEAR(x(vbInA), 5.0f - 2.0f, 1e-5f);
}

TEST(zvcdSupportingVertex, BatchScanMatchesSingleScanWithIndexInW)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 100; ++trial)
    {
        const int numBlocks = 1 + trial % 7;
        std::vector<zvcdVertex> points(size_t(numBlocks) * 4);
        std::vector<zvFourTransposedPoints> blocks(numBlocks);
        for (size_t i = 0; i < points.size(); ++i)
        {
            points[i] = zvVector4f(u(rng), u(rng), u(rng), 0.0f);
            points[i].setWBits(int(i));
        }
        // Lane k of block b holds point 4 * b + k, so the index found by the batch scan can be
        // compared directly with the id from the flat array.
        for (int b = 0; b < numBlocks; ++b)
            blocks[b].set(points[4 * b], points[4 * b + 1], points[4 * b + 2], points[4 * b + 3]);
        const zvVector4f dir(u(rng), u(rng), u(rng), 0.0f);
        zvcdVertex expected;
        zvcdSupportingVertexPoints(points.data(), int(points.size()), dir, expected);
        const zvVector4f got = zvcdSupportingVertex::getBatchSupportingVertex(blocks.data(), numBlocks, dir);
        // The batch scan returns the index in the bits of w, combined with 0x3F000000: vertex 5
        // comes back as 0x3F000005. The coordinates must match exactly, since they are copies and
        // not recomputed values.
        EXPECT_EQ(zvcdVertex(got).getWBits(), 0x3F000000 | expected.getId());
        EXPECT_EQ(got.getComponent<0>(), expected.getComponent<0>());
        EXPECT_EQ(got.getComponent<1>(), expected.getComponent<1>());
        EXPECT_EQ(got.getComponent<2>(), expected.getComponent<2>());
    }
    // Equal points everywhere: the lowest index wins.
    zvFourTransposedPoints same[2];
    const zvVector4f p(1.0f, 2.0f, 3.0f, 0.0f);
    same[0].set(p, p, p, p);
    same[1].set(p, p, p, p);
    EXPECT_EQ(zvcdVertex(zvcdSupportingVertex::getBatchSupportingVertex(same, 2, p)).getWBits(), 0x3F000000);

    zvTest::MessageCapture capture;
    zvcdSupportingVertex::getBatchSupportingVertex(same, 0, p);
    EXPECT_TRUE(capture.contains("numVertexBatches > 0"));
}

// The single scan answers the first vertex of greatest dot3, whatever the
// array's length: arrays on a coarse grid (so that equal values are common,
// also between -0 and +0), with and without a NaN somewhere, against a plain
// loop over the same dot products.
TEST(zvcdSupportingVertex, SingleScanKeepsTheFirstOfEqualValuesAtEveryLength)
{
    std::mt19937 rng(162);
    std::uniform_int_distribution<int> grid(-2, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The periods 41, 5 and 7 share no factor, so within 1435 trials each length meets each
    // combination of NaN and negative zero.
    for (int trial = 0; trial < 3000; ++trial)
    {
        const int n = 1 + trial % 41;
        Hull h;
        for (int i = 0; i < n; ++i)
            h.add(0.5f * float(grid(rng)), 0.5f * float(grid(rng)), 0.5f * float(grid(rng)));
        if (trial % 5 == 0)
        {
            const int at = int(rng() % unsigned(n));
            h.m_storage[size_t(at)].setComponent<1>(nan);
        }
        zvVector4f dir(float(grid(rng)), float(grid(rng)), float(grid(rng)), 0.0f);
        if (trial % 7 == 0)
            dir.setComponent<0>(-0.0f);
        // A comparison with NaN is false. A NaN at a later index is therefore never chosen, while
        // a NaN at index 0 is never replaced and the answer stays 0.
        int expected = 0;
        for (int i = 1; i < n; ++i)
        {
            if (h.m_storage[size_t(i)].dot<3>(dir).getReal() > h.m_storage[size_t(expected)].dot<3>(dir).getReal())
                expected = i;
        }
        zvcdVertex out;
        zvcdSupportingVertexPoints(h.data(), n, dir, out);
        ASSERT_EQ(out.getId(), expected) << "trial " << trial << " n=" << n;
        // NaN does not equal itself, so the exact comparison fails when the expected vertex holds
        // one. That happens only for vertex 0.
        EXPECT_TRUE(out.allExactlyEqual<3>(h.m_storage[size_t(expected)]) ||
                    std::isnan(h.m_storage[size_t(expected)].getComponent<1>()));
    }
}
