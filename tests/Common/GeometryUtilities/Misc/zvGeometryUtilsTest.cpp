/*
 * Tests the geometry helpers: building primitives and grids, welding vertices, removing duplicate
 * triangles, extracting what lies in a box, measuring and quantizing. Small inputs come from
 * makeSoup and have their expected indices worked out by hand; large random ones are checked
 * against a reference weld written out in the test or against distance rules. Closed shapes are
 * turned into a graph of nodes and directed edges, then tested for holes, winding and volume.
 * Welding rewrites the geometry in place, so tests that need the input afterwards copy it first.
 */
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <functional>
#include <random>
#include <vector>

namespace
{
    // Compares x, y and z to within 1e-5 and leaves w out.
    void expectNear(const zvVector4f& v, float x, float y, float z)
    {
        EXPECT_NEAR(v.getComponent<0>(), x, 1e-5f);
        EXPECT_NEAR(v.getComponent<1>(), y, 1e-5f);
        EXPECT_NEAR(v.getComponent<2>(), z, 1e-5f);
    }
} // namespace

TEST(zvGeometryUtils, APlaneAlwaysLeavesFiveVerticesAndFourTriangles)
{
    zvGeometry g;
    // Nine vertices are already there, so the size of 5 below shows that the plane replaces the
    // contents; the cylinder, capsule and grid builders are tested to append or leave them.
    for (int i = 0; i < 9; ++i)
        g.m_vertices.pushBack(zvVector4f(9, 9, 9));
    zvGeometryUtils::createPlaneGeometry(zvVector4f(0, 0, 1), zvVector4f(1, 0, 0), zvVector4f(0, 0, 5),
                                         zvVector4f(2, 3, 1), g);
    ASSERT_EQ(g.m_vertices.getSize(), 5);
    ASSERT_EQ(g.m_triangles.getSize(), 4);
    // p = (n x d) * e = (0, 3, 0), q = d * e = (2, 0, 0).
    expectNear(g.m_vertices[0], 2, 3, 5);
    // Vertex 0 is the centre plus p plus q and vertex 3 the centre minus both. Vertex 4 is the
    // centre itself, around which the four triangles fan out.
    expectNear(g.m_vertices[3], -2, -3, 5);
    expectNear(g.m_vertices[4], 0, 0, 5);
    EXPECT_EQ(g.m_triangles[0].m_a, 2);
    EXPECT_EQ(g.m_triangles[3].m_c, 1);
}

TEST(zvGeometryUtils, CylinderColumnsStartAtTheStartPoint)
{
    zvGeometry g;
    // Two vertices on the axis plus two for each of the 3 sides make 8. Each end cap has 3
    // triangles and the wall 3 * 2, which makes 12. The far end of the axis is the first argument
    // and the start point the second.
    EXPECT_EQ(zvGeometryUtils::createCylinderGeometry(zvVector4f(2, 0, 0), zvVector4f(0, 0, 0), 1.0f, 3, 1, g), 8);
    ASSERT_EQ(g.m_triangles.getSize(), 12);
    expectNear(g.m_vertices[0], 0, 0, 0);
    expectNear(g.m_vertices[1], 2, 0, 0);
    // Along x the seed is the y axis: the first radial vector is normalise(x cross y) = z.
    expectNear(g.m_vertices[2], 0, 0, 1);
    expectNear(g.m_vertices[3], 2, 0, 1);
}

TEST(zvGeometryUtils, CapsulesPutPolesOnTheAxisAndTheLargerEndFar)
{
    zvGeometry g;
    zvGeometryUtils::createCapsuleGeometry(zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), 0.5f, 2, 8,
                                           zvTransformf::getIdentity(), g);
    // Two poles and 9 rings of 8 vertices make 74. The triangles are 8 at each pole and 2 * 8 in
    // each of the 8 bands between rings, 144 together.
    EXPECT_EQ(g.m_vertices.getSize(), 74);
    EXPECT_EQ(g.m_triangles.getSize(), 144);
    expectNear(g.m_vertices[0], 0, 0, 0.5f); // coinciding ends: identity frame

    zvGeometry t;
    zvGeometryUtils::createTaperedCapsuleGeometry(zvVector4f(0, 0, 4), zvVector4f(0, 0, 0), 0.5f, 1.0f, 1, 8,
                                                  zvTransformf::getIdentity(), t);
    // The second point has the larger radius and lies below: the far pole is under it.
    const float l = 4.0f + 1.1920929e-7f;
    // The ends lie at z = 4 with radius 0.5 and z = 0 with radius 1. The first pole is thus at 2 -
    // (2 + 1) = -1 and the last at 2 + 2 + 0.5 = 4.5.
    expectNear(t.m_vertices[0], 0, 0, 2.0f - (l * 0.5f + 1.0f));
    expectNear(t.m_vertices[t.m_vertices.getSize() - 1], 0, 0, 2.0f + l * 0.5f + 0.5f);
    EXPECT_EQ(t.m_triangles.getSize(), 8 + 2 * 8 * (2 * 4 + 1 - 2) + 8);
}

namespace
{
    // Each triangle gets material 7, so tests can see whether the material survives welding or
    // extraction.
    zvGeometry makeSoup(std::initializer_list<zvVector4f> verts, std::initializer_list<std::array<int, 3>> tris)
    {
        zvGeometry g;
        for (const zvVector4f& v : verts)
            g.m_vertices.pushBack(v);
        for (const auto& t : tris)
        {
            zvGeometry::Triangle tri;
            tri.set(t[0], t[1], t[2], 7);
            g.m_triangles.pushBack(tri);
        }
        return g;
    }

    /// Vertices of a geometry behind the interface, refusing merges between odd and even indices.
    class ParityVertices : public zvGeometryUtils::IVertices
    {
    public:
        // Keeps a reference to the array, which must outlive this object.
        explicit ParityVertices(const zvArray<zvVector4f>& v) : m_v(v) {}
        int getNumVertices() const override { return m_v.getSize(); }
        void getVertex(int i, zvVector4f& out) const override { out = m_v[i]; }
        // Parity is taken from the input indices, so positions that coincide can still be refused.
        bool isWeldingAllowed(int a, int b) const override { return (a & 1) == (b & 1); }
        const zvArray<zvVector4f>& m_v;
    };

    float dist(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(a, b);
        return d.length<3>().getReal();
    }
} // namespace

TEST(zvGeometryUtils, WeldingClustersGreedilyAlongXWithoutChaining)
{
    zvGeometry g = makeSoup({zvVector4f(0.0018f, 0, 0), zvVector4f(0, 0, 0), zvVector4f(0.0009f, 0, 0)}, {{0, 1, 2}});
    zvArray<int> vremap, tremap;
    // 0.0009 is within 0.001 of both its neighbours but joins 0, which comes first in x. 0.0018 is
    // then compared with the representative 0 and not with the member 0.0009, so clusters cannot
    // grow along a chain.
    zvGeometryUtils::weldVerticesWithRemap(g, 0.001f, false, vremap, tremap);
    ASSERT_EQ(g.m_vertices.getSize(), 2);
    // Ascending x without keep-order; 0 and 0.0009 merge, 0.0018 stays on its own.
    expectNear(g.m_vertices[0], 0, 0, 0);
    expectNear(g.m_vertices[1], 0.0018f, 0, 0);
    EXPECT_EQ(vremap[1], 0);
    EXPECT_EQ(vremap[2], 0);
    EXPECT_EQ(vremap[0], 1);
    // Two corners welded: the triangle is gone.
    EXPECT_EQ(g.m_triangles.getSize(), 0);
    // The triangle map keeps one entry for each input triangle, with -1 for those that were
    // dropped.
    ASSERT_EQ(tremap.getSize(), 1);
    EXPECT_EQ(tremap[0], -1);
}

TEST(zvGeometryUtils, KeepOrderNumbersUniqueVerticesByFirstUse)
{
    zvGeometry g = makeSoup({zvVector4f(5, 0, 0), zvVector4f(1, 0, 0), zvVector4f(3, 0, 0), zvVector4f(1, 0, 0)},
                            {{0, 1, 2}, {3, 2, 0}});
    zvArray<int> vremap, tremap;
    // Sorting by x would give 1, 3, 5. With keep-order on, the unique vertices stay in the order
    // 5, 1, 3, and the triangle (3, 2, 0) becomes (1, 2, 0).
    zvGeometryUtils::weldVerticesWithRemap(g, 0.001f, true, vremap, tremap);
    ASSERT_EQ(g.m_vertices.getSize(), 3);
    expectNear(g.m_vertices[0], 5, 0, 0);
    expectNear(g.m_vertices[1], 1, 0, 0);
    expectNear(g.m_vertices[2], 3, 0, 0);
    EXPECT_EQ(vremap[3], 1);
    ASSERT_EQ(g.m_triangles.getSize(), 2);
    EXPECT_EQ(g.m_triangles[1].m_a, 1);
    EXPECT_EQ(g.m_triangles[1].m_material, 7);
    EXPECT_EQ(tremap[1], 1);
}

TEST(zvGeometryUtils, CoreGrowsATooSmallSweepScratchInsteadOfOverrunningIt)
{
    zvGeometry g = makeSoup({zvVector4f(0, 0, 0), zvVector4f(0, 0, 0), zvVector4f(1, 0, 0)}, {});
    zvArray<int> vremap, tremap;
    zvArray<zvVector4f> unique;
    // These scratch arrays are handed over empty on purpose. The core has to report that and grow
    // them itself, to the vertex count plus four.
    zvArray<zv1AxisSweep::AabbInt> aabbs, sorted;
    zvArray<zvRadixSort::SortData32> sortArray;
    zvTest::MessageCapture capture;
    // A tolerance the sweep runs for: the exact weld uses no boxes.
    zvGeometryUtils::weldVerticesCore(g, 0.001f, false, vremap, tremap, unique, aabbs, sortArray, sorted);
    EXPECT_TRUE(capture.hasId(0x4BE7D0AE));
    EXPECT_EQ(g.m_vertices.getSize(), 2);
    EXPECT_GE(aabbs.getCapacity(), 3 + 4);
}

namespace
{
    // Comparing bits tells 0 from -0 and lets a NaN match itself, neither of which == does.
    zvUint32 bitsOf(float x)
    {
        zvUint32 b;
        std::memcpy(&b, &x, sizeof(b));
        return b;
    }
} // namespace

// The weld at tolerance 0 against the greedy sweep spelt out: in the order of the boxes' converted min
// x (then index) each vertex joins the first representative before it at distance 0 whose box reaches
// its own, else becomes one. Coordinates of signed zeros, denormals, neighbouring floats (one converted
// x), infinities and NaN, with w apart, weld to the same vertices and numbers.
TEST(zvGeometryUtils, AnExactWeldJoinsEachVertexToTheFirstEqualOneOfTheSweep)
{
    const float values[] = {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 2.0f), -1.0f, 1e-40f, -1e-40f, 3.5f,
                            std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng{7};
    std::uniform_int_distribution<int> pick(0, int(std::size(values)) - 1);
    zvGeometry g;
    for (int i = 0; i < 600; ++i)
    {
        // Mostly the first five values, so that most positions repeat.
        const auto coordinate = [&]() { return values[pick(rng) % (i % 4 ? 5 : 10)]; };
        // Separate declarations fix the order of the three draws. As arguments of one call their
        // order would be up to the compiler, and the same seed could give different geometry.
        const float x = coordinate(), y = coordinate(), z = coordinate();
        // w takes three values independently of the position, so the output shows which vertex of
        // a group was kept.
        g.m_vertices.pushBack(zvVector4f(x, y, z, float(i % 3)));
    }
    const zvArray<zvVector4f> input = g.m_vertices;

    // Boxes as the sweep makes them, at run time: with denormals taken as zero a denormal x minus 0 is 0.
    volatile float zero = 0.0f;
    // Reading zero through a volatile keeps the subtraction from being folded at compile time, so
    // the floating-point mode of the running thread applies to it.
    const auto minX = [&](int i) { return zv1AxisSweep::AabbInt::convert(bitsOf(input[i].getComponent<0>() - zero)); };
    std::vector<int> order(size_t(input.getSize()));
    for (int i = 0; i < input.getSize(); ++i)
        order[size_t(i)] = i;
    // The stable sort keeps equal keys in index order, which is the tie rule that decides which
    // vertex becomes the representative.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return minX(a) < minX(b); });
    std::vector<int> expectedRemap(order.size()), representatives;
    std::vector<zvVector4f> expectedVertices;
    for (const int i : order)
    {
        int found = -1;
        for (const int r : representatives)
        {
            // The upper bound is the converted x plus one, so a representative's box still reaches
            // a neighbour with the same key or the next.
            const zvUint32 maxX = zv1AxisSweep::AabbInt::convert(bitsOf(input[r].getComponent<0>() + zero)) + 1;
            // A NaN distance, as from a NaN coordinate or infinity minus infinity, fails this
            // comparison, so such a vertex never joins and becomes a representative itself.
            if (minX(i) <= maxX && input[r].distanceToSquared(input[i]).getReal() <= 0.0f)
            {
                found = r;
                break;
            }
        }
        if (found >= 0)
        {
            // Stores the output number of the representative, not its input index, to match what
            // the weld returns.
            expectedRemap[size_t(i)] = expectedRemap[size_t(found)];
            continue;
        }
        expectedRemap[size_t(i)] = int(expectedVertices.size());
        expectedVertices.push_back(input[i]);
        representatives.push_back(i);
    }
    // Makes sure the random input really repeats: more than half of the vertices must merge, or
    // the comparison below would show little.
    ASSERT_LT(expectedVertices.size(), order.size() / 2);

    zvArray<int> vremap, tremap;
    // Keep-order is off, so the weld numbers its vertices in sweep order, as the reference does.
    ASSERT_TRUE(zvGeometryUtils::weldVerticesWithRemap(g, 0.0f, false, vremap, tremap).isSuccess());
    ASSERT_EQ(g.m_vertices.getSize(), int(expectedVertices.size()));
    // The fourth lane is compared as well, since the surviving vertex must be the representative
    // unchanged, w included.
    for (int v = 0; v < g.m_vertices.getSize(); ++v)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(bitsOf(g.m_vertices[v].getComponent(k)), bitsOf(expectedVertices[size_t(v)].getComponent(k)))
                << "vertex " << v << " lane " << k;
    for (int i = 0; i < input.getSize(); ++i)
        EXPECT_EQ(vremap[i], expectedRemap[size_t(i)]) << "input " << i;
}

// Past 2^24 vertices the exact weld's table of twice as many 16-byte slots, rounded up to a power of
// two, is 2^30 bytes: more than one array holds. The weld at tolerance 0 still welds such a geometry,
// as the sweep does, where it does not fail.
TEST(zvGeometryUtils, AnExactWeldOfMoreThanTwoToTheTwentyFourVerticesWelds)
{
    // The sweep takes about 2.5 GB for this geometry: too much beside a sanitizer's shadow memory.
    bool sanitized = false;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    sanitized = true;
#endif
#endif
    if (sanitized)
        GTEST_SKIP() << "too large for a sanitizer build";
    // Twice this count is just over 2^25, which rounds up to 2^26 slots; at 16 bytes each that
    // makes the 2^30 bytes. One vertex fewer would need half as much.
    const int numVertices = (1 << 24) + 1;
    zvGeometry g;
    // The whole size is reserved up front because pushBackUnchecked in the loop relies on the room
    // being there.
    ASSERT_TRUE(g.m_vertices.reserveExactly(numVertices).isSuccess());
    // The vertices cycle through three positions: (0, 0, 2), (1, -0, 2) and (2, 0, 2).
    for (int i = 0; i < numVertices; ++i)
        g.m_vertices.pushBackUnchecked(zvVector4f(float(i % 3), i % 3 == 1 ? -0.0f : 0.0f, 2.0f, 0.0f));
    g.m_triangles.setSize(2);
    g.m_triangles[0].set(0, 1, 2);
    // Uses the last three vertices, so indices beyond 2^24 - 1 must be remapped as well.
    g.m_triangles[1].set(numVertices - 1, numVertices - 2, numVertices - 3);
    zvArray<int> vremap, tremap;
    ASSERT_TRUE(zvGeometryUtils::weldVerticesWithRemap(g, 0.0f, false, vremap, tremap).isSuccess());
    ASSERT_EQ(g.m_vertices.getSize(), 3);
    ASSERT_EQ(g.m_triangles.getSize(), 2);
    EXPECT_EQ(vremap[0], 0);
    EXPECT_EQ(vremap[1], 1);
    EXPECT_EQ(vremap[2], 2);
    // The last index is 2^24, which leaves remainder 1 when divided by 3, so it repeats the
    // position of vertex 1.
    EXPECT_EQ(vremap[numVertices - 1], vremap[1]);
    EXPECT_EQ(g.m_triangles[1].m_a, 1);
}

TEST(zvGeometryUtils, WeldingFromAnInterfaceHonoursRefusalsAndKeepsInputIndices)
{
    zvArray<zvVector4f> v;
    for (float x : {0.0f, 0.0f, 0.0f, 0.0005f, 3.0f})
        v.pushBack(zvVector4f(x, 0, 0));
    ParityVertices src(v);
    zvArray<int> remap;
    // Indices 0 and 2 coincide, 1 and 3 lie 0.0005 apart, and 4 is far away, which leaves three
    // representatives.
    EXPECT_EQ(zvGeometryUtils::weldVerticesFromInterface(src, remap, 0.001f), 3);
    EXPECT_EQ(remap[0], 0);
    EXPECT_EQ(remap[2], 0);
    EXPECT_EQ(remap[1], 1); // odd: never merged with an even representative
    EXPECT_EQ(remap[3], 1);
    // Here the map holds the input index of the representative, 4, and not a compact output
    // number, which would be 2.
    EXPECT_EQ(remap[4], 4);
}

// The sweep reads the positions from a sorted copy, or through the interface when the copy finds no
// memory: columns of equal x (a grid's) with near and exact duplicates and refused pairs weld the same.
TEST(zvGeometryUtils, WeldingFromAnInterfaceWithoutRoomForTheSortedCopyWeldsTheSame)
{
    std::mt19937 rng{5};
    std::uniform_int_distribution<int> cell(0, 30);
    std::uniform_real_distribution<float> jitter(-0.002f, 0.002f);
    zvArray<zvVector4f> v;
    // The integer division leaves eleven x values for 3000 vertices, so x alone separates few of
    // them. The jitter of up to 0.002 in y under a tolerance of 0.003 gives close pairs that are
    // not exact copies.
    for (int i = 0; i < 3000; ++i)
        v.pushBack(zvVector4f(float(cell(rng) / 3), 0.01f * cell(rng) + jitter(rng), 0.01f * cell(rng), 0.0f));
    ParityVertices src(v);
    zvArray<int> withCopy, without;
    const int numWithCopy = zvGeometryUtils::weldVerticesFromInterface(src, withCopy, 0.003f);
    int numWithout = 0;
    {
        // Refuses requests of exactly the size of the sorted copy, one vector per vertex, so other
        // allocations of the weld still succeed.
        zvTest::RefuseOneSizeAllocator refuse(zvMemoryRouter::getInstance().heap(),
                                              int(sizeof(zvVector4f)) * v.getSize());
        zvTest::ScopedHeap scope(refuse);
        numWithout = zvGeometryUtils::weldVerticesFromInterface(src, without, 0.003f);
        // One refusal proves that the copy was tried and the path through the interface ran. If
        // the copy changed its size, this check would fail instead of the test passing for
        // nothing.
        EXPECT_EQ(1, refuse.m_refused);
    }
    // Some vertices must have merged; otherwise two equal results would mean little.
    EXPECT_LT(numWithCopy, v.getSize());
    EXPECT_EQ(numWithCopy, numWithout);
    ASSERT_EQ(withCopy.getSize(), without.getSize());
    for (int i = 0; i < withCopy.getSize(); ++i)
        EXPECT_EQ(withCopy[i], without[i]) << "vertex " << i;
}

TEST(zvGeometryUtils, WeldedSoupsKeepEveryVertexNearItsRepresentativeAndRepresentativesApart)
{
    const float tol = 0.001f;
    for (int n : {1000, 10000, 100000})
    {
        std::mt19937 rng{unsigned(n)};
        std::uniform_real_distribution<float> pos(-1.0f, 1.0f);
        // In x the shift reaches 1.2 tolerances, and in y and z 0.36, so some jittered vertices
        // fall inside the tolerance and others just outside.
        std::uniform_real_distribution<float> jitter(-1.2f * tol, 1.2f * tol);
        zvGeometry g;
        for (int i = 0; i < n; ++i)
        {
            if (i > 0 && (i % 3) == 0)
                g.m_vertices.pushBack(g.m_vertices[int(rng() % unsigned(i))]); // exact duplicate
            else if (i > 0 && (i % 3) == 1)
            {
                zvVector4f v = g.m_vertices[int(rng() % unsigned(i))];
                v.add(zvVector4f(jitter(rng), 0.3f * jitter(rng), 0.3f * jitter(rng)));
                g.m_vertices.pushBack(v);
            }
            else
                g.m_vertices.pushBack(zvVector4f(pos(rng), pos(rng), pos(rng)));
        }
        zvArray<zvVector4f> input;
        // The weld overwrites the vertices, and the distance check needs the original positions.
        input.append(g.m_vertices.begin(), g.m_vertices.getSize());
        zvArray<int> vremap, tremap;
        zvGeometryUtils::weldVerticesWithRemap(g, tol, false, vremap, tremap);
        // Counts inputs farther from their representative than the tolerance. The factor 1.0001
        // leaves room for rounding.
        int far = 0;
        for (int i = 0; i < n; ++i)
            far += dist(input[i], g.m_vertices[vremap[i]]) > tol * 1.0001f;
        EXPECT_EQ(far, 0) << n;
        // Neighbours in x order are enough: a too-close pair lies within tol in x.
        std::vector<zvVector4f> reps(g.m_vertices.begin(), g.m_vertices.end());
        // The output ascends in x because keep-order is off, so the inner loop can stop at the
        // first vertex more than the tolerance away in x. The factor 0.9999 again allows for
        // rounding at the limit.
        int close = 0;
        for (size_t i = 0; i < reps.size(); ++i)
            for (size_t j = i + 1; j < reps.size() && reps[j].getComponent<0>() - reps[i].getComponent<0>() <= tol; ++j)
                close += dist(reps[i], reps[j]) <= tol * 0.9999f;
        EXPECT_EQ(close, 0) << n;
    }
}

TEST(zvGeometryUtils, DuplicateTrianglesAreRotationsAndTheFirstSurvives)
{
    zvGeometry g = makeSoup({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)},
                            {{1, 2, 0}, {0, 2, 1}, {0, 1, 2}, {2, 0, 1}});
    // The third triangle is a rotation of the first but has another material. It is removed all
    // the same, so material takes no part in the comparison.
    g.m_triangles[2].m_material = 9;
    zvArray<zvGeometry::Triangle> scratch;
    // Triangles 0, 2 and 3 are rotations of one another, so 2 and 3 go. Triangle 1 runs the other
    // way round and stays, with its corners in their original order.
    ASSERT_TRUE(zvGeometryUtils::removeDuplicateTriangles(g, scratch).isSuccess());
    ASSERT_EQ(g.m_triangles.getSize(), 2);
    EXPECT_EQ(g.m_triangles[0].m_a, 1);
    EXPECT_EQ(g.m_triangles[1].m_a, 0);
    EXPECT_EQ(g.m_triangles[1].m_b, 2);
}

TEST(zvGeometryUtils, TheGraphFormMapsDuplicatesAndReportsThem)
{
    for (bool ignoreWinding : {false, true})
    {
        // The input holds a triangle, its exact copy, a rotation and a reversed one. The map gives
        // the new index for each: 0, 0, 1, 2 when three survive, and 0 four times when winding is
        // ignored.
        zvGeometry g = makeSoup({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)},
                                {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {0, 2, 1}});
        zvArray<int> map;
        zvTest::MessageCapture capture;
        zvGeometryUtils::removeDuplicateTrianglesWithMap(g, map, ignoreWinding);
        ASSERT_EQ(map.getSize(), 4);
        // Without ignore-winding only the exact copy goes: a rotation is kept.
        const std::vector<int> expected = ignoreWinding ? std::vector<int>{0, 0, 0, 0} : std::vector<int>{0, 0, 1, 2};
        EXPECT_EQ(std::vector<int>(map.begin(), map.end()), expected);
        EXPECT_EQ(g.m_triangles.getSize(), ignoreWinding ? 1 : 3);
        EXPECT_TRUE(capture.contains(ignoreWinding ? "Removed 3 duplicate triangles out of a total of 4 triangles."
                                                   : "Removed 1 duplicate triangles out of a total of 4 triangles."));
    }
}

TEST(zvGeometryUtils, TheGraphWarnsAboutAnEdgeUsedTwiceInOneDirection)
{
    // Triangles 0 and 1 both run the edge 1 -> 2.
    zvGeometry g = makeSoup({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(1, 1, 0)},
                            {{0, 1, 2}, {1, 2, 3}});
    zvArray<zvGeometryUtils::Node> nodes;
    nodes.setSize(4);
    for (int i = 0; i < 4; ++i)
        nodes[i].m_vertex = i;
    zvGeometryUtils::Node::Triangle tris[2];
    tris[0].set(0, 1, 2);
    tris[1].set(1, 2, 3);
    for (int t = 0; t < 2; ++t)
        for (int j = 0; j < 3; ++j)
        {
            const int a = tris[t].m_indices[j], b = tris[t].m_indices[(j + 1) % 3];
            // A directed edge a -> b is entered at both ends, forwards at a and backwards at b, so
            // either node alone can judge its edges.
            nodes[a].addEdge(b, tris[t], t, true);
            nodes[b].addEdge(a, tris[t], t, false);
        }
    zvTest::MessageCapture capture;
    EXPECT_TRUE(nodes[0].checkWinding());
    // Node 1 sees its edge to 2 forwards from both triangles and never backwards. Neighbours with
    // the same orientation would run it once each way.
    EXPECT_FALSE(nodes[1].checkWinding());
    EXPECT_TRUE(capture.contains("Edge (2,1) has inconsistent winding in triangles 0and1."));
    EXPECT_TRUE(capture.hasId(0xABBA1DAF));
    // Two triangles on an edge are still manifold; the winding is a separate question.
    EXPECT_TRUE(nodes[1].isManifold());
}

TEST(zvGeometryUtils, GeometryInsideAnAabbCountsTouchingTrianglesInBothModes)
{
    zvGeometry g = makeSoup({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(5, 5, 5),
                             zvVector4f(6, 5, 5), zvVector4f(5, 6, 5)},
                            {{3, 4, 5}, {0, 1, 2}});
    // The query box only touches the first triangle's x = 1 corner face.
    const zvAabb box(zvVector4f(1, -1, -1), zvVector4f(2, 1, 1));
    zvGeometry copy;
    zvArray<int> map;
    // The outside triangle comes first in the input, so the copy has to renumber. The map leads
    // from source vertices to copied ones, with -1 for vertices that were not needed.
    ASSERT_TRUE(zvGeometryUtils::getGeometryInsideAabb(g, copy, box, map, zvGeometryUtils::MODE_COPY_DATA).isSuccess());
    ASSERT_EQ(copy.m_triangles.getSize(), 1);
    EXPECT_EQ(copy.m_vertices.getSize(), 3);
    EXPECT_EQ(copy.m_triangles[0].m_a, 0);
    EXPECT_EQ(copy.m_triangles[0].m_material, 7);
    EXPECT_EQ(std::vector<int>(map.begin(), map.end()), (std::vector<int>{0, 1, 2, -1, -1, -1}));

    zvGeometry sized;
    ASSERT_TRUE(
        zvGeometryUtils::getGeometryInsideAabb(g, sized, box, map, zvGeometryUtils::MODE_PRESIZE_ARRAYS).isSuccess());
    // In this mode the sizes stay at zero and just the capacities are prepared, for one triangle
    // and three vertices.
    EXPECT_EQ(sized.m_triangles.getSize(), 0);
    EXPECT_GE(sized.m_triangles.getCapacity(), 1);
    EXPECT_GE(sized.m_vertices.getCapacity(), 3);
}

TEST(zvGeometryUtils, VolumeBoxesAndQuantizing)
{
    zvGeometry tet = makeSoup({zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0), zvVector4f(0, 0, 1)},
                              {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    zvVector4f vol;
    zvGeometryUtils::computeGeometryVolume(tet, vol);
    // The volume of this tetrahedron is 1 / 6. It is read from lane 3 here and from lane 0 in
    // volumeOf, so both lanes must carry it.
    EXPECT_NEAR(vol.getComponent<3>(), 1.0f / 6.0f, 1e-6f);
    // No triangle uses this vertex: it widens the box over the vertices to -9 but not the box over
    // the triangles.
    tet.m_vertices.pushBack(zvVector4f(-9, 0, 0));
    zvAabb all, used;
    zvGeometryUtils::getVerticesAabb(tet, all);
    zvGeometryUtils::getTrianglesAabb(tet, used);
    EXPECT_EQ(all.m_min.getComponent<0>(), -9.0f);
    EXPECT_EQ(used.m_min.getComponent<0>(), 0.0f);

    zvArray<zvVector4f> q;
    q.pushBack(zvVector4f(0, 0, 0));
    q.pushBack(zvVector4f(1, 1, 1));
    q.pushBack(zvVector4f(0.3f, 0.6f, 0.99f));
    zvGeometryUtils::quantizeVertices(q, 3);
    // Three levels over the box grown by 0.01; coordinates truncate downwards.
    expectNear(q[2], -0.01f, 0.5f, 0.5f);
    // The grown box runs from -0.01 to 1.01 in steps of 0.51. For a coordinate of 1 the level is
    // 1.01 / 0.51 = 1.98, cut to 1, which gives -0.01 + 0.51 = 0.5; 0.3 falls to level 0.
    expectNear(q[1], 0.5f, 0.5f, 0.5f);
}

namespace
{
    /// Every edge used once in each direction: closed and consistently wound.
    bool isWatertight(const zvGeometry& g)
    {
        // There is one node for each vertex, indexed by the vertex number. Vertices are not
        // matched by position, so a seam of duplicated vertices would count as open.
        zvArray<zvGeometryUtils::Node> nodes;
        nodes.setSize(g.m_vertices.getSize());
        for (int i = 0; i < nodes.getSize(); ++i)
            nodes[i].m_vertex = i;
        for (int i = 0; i < g.m_triangles.getSize(); ++i)
        {
            const zvGeometry::Triangle& tri = g.m_triangles[i];
            zvGeometryUtils::Node::Triangle t;
            t.set(tri.m_a, tri.m_b, tri.m_c);
            for (int j = 0; j < 3; ++j)
            {
                const int a = t.m_indices[j], b = t.m_indices[(j + 1) % 3];
                nodes[a].addEdge(b, t, i, true);
                nodes[b].addEdge(a, t, i, false);
            }
        }
        for (int i = 0; i < nodes.getSize(); ++i)
        {
            if (!nodes[i].isManifold() || !nodes[i].checkWinding())
                return false;
            // The border of a hole has one triangle and so a count of 1 in one direction and 0 in
            // the other. The winding check looks for doubled edges; this one also demands the
            // partner.
            for (int e = 0; e < nodes[i].m_edges.getSize(); ++e)
                if (nodes[i].m_edges[e].m_numForward != 1 || nodes[i].m_edges[e].m_numBackward != 1)
                    return false;
        }
        return true;
    }

    float volumeOf(const zvGeometry& g)
    {
        zvVector4f v;
        zvGeometryUtils::computeGeometryVolume(g, v);
        // The sign of the volume depends on the winding, and it is dropped here. This test
        // therefore does not tell outward from inward facing triangles.
        return std::fabs(v.getComponent<0>());
    }
} // namespace

TEST(zvGeometryUtils, ClosedPrimitivesAreWatertightWithNearlyTheirAnalyticVolume)
{
    const float pi = 3.14159265f;
    struct Case
    {
        const char* name;
        std::function<void(zvGeometry&)> build;
        float volume;
        float relTol;
    };
    const zvTransformf id = zvTransformf::getIdentity();
    const zvVector4f a(1, 2, 3), b(2, -1, 4);
    // The ends differ by (1, -3, 1), which gives the square root of 11, about 3.317.
    const float len = std::sqrt(1.0f + 9.0f + 1.0f);
    // The box takes half extents, hence 2 * 4 * 6 = 48. Round shapes have their vertices on the
    // surface and so fall short of the analytic volume: a circle of 32 sides covers about 99.4% of
    // its area, inside the 1% allowed for the cylinder, while the coarser sphere needs 5%.
    const Case cases[] = {
        {"box", [](zvGeometry& g) { zvGeometryUtils::createBoxGeometry(zvVector4f(1, 2, 3), zvVector4f(1, 2, 3), &g); },
         48.0f, 1e-5f},
        {"sphere", [](zvGeometry& g) { zvGeometryUtils::createSphereGeometry(zvVector4f(0, 0, 1), 2.0f, 24, &g); },
         4.0f / 3.0f * pi * 8.0f, 0.05f},
        {"cylinder", [&](zvGeometry& g) { zvGeometryUtils::createCylinderGeometry(b, a, 0.5f, 32, 3, g); },
         pi * 0.25f * len, 0.01f},
        {"capsule", [&](zvGeometry& g) { zvGeometryUtils::createCapsuleGeometry(a, b, 0.5f, 2, 32, id, g); },
         pi * 0.25f * len + 4.0f / 3.0f * pi * 0.125f, 0.02f},
        {"capsule down z",
         [&](zvGeometry& g)
         { zvGeometryUtils::createCapsuleGeometry(zvVector4f(0, 0, 2), zvVector4f(0, 0, -1), 1.0f, 1, 32, id, g); },
         pi * 3.0f + 4.0f / 3.0f * pi, 0.02f},
        // Equal radii make the tapered form a capsule.
        {"tapered capsule",
         [&](zvGeometry& g) { zvGeometryUtils::createTaperedCapsuleGeometry(a, b, 0.5f, 0.5f, 3, 32, id, g); },
         pi * 0.25f * len + 4.0f / 3.0f * pi * 0.125f, 0.02f},
    };
    for (const Case& c : cases)
    {
        zvGeometry g;
        c.build(g);
        ASSERT_GT(g.m_triangles.getSize(), 0) << c.name;
        // Checked before the volume, which means something only for a closed surface.
        EXPECT_TRUE(isWatertight(g)) << c.name;
        EXPECT_NEAR(volumeOf(g), c.volume, c.volume * c.relTol) << c.name;
    }
}

TEST(zvGeometryUtils, TaperedCapsulePointingDownZIsTurnedHalfAboutX)
{
    // An axis exactly opposite to z leaves the turning axis open, as any half turn about a line
    // across z would do. The ring vertices below pin it to x, which keeps x and negates y; a turn
    // about y would do the reverse.
    zvGeometry g;
    // Far end (larger radius) below the near one: the axis points down world z.
    zvGeometryUtils::createTaperedCapsuleGeometry(zvVector4f(0, 0, 2), zvVector4f(0, 0, 0), 0.5f, 1.0f, 1, 4,
                                                  zvTransformf::getIdentity(), g);
    EXPECT_TRUE(isWatertight(g));
    // The first ring vertex is local +x turned about x: x kept.
    EXPECT_GT(g.m_vertices[1].getComponent<0>(), 0.5f);
    // Ring vertex 1 is local +y, negated by the half turn.
    EXPECT_LT(g.m_vertices[2].getComponent<1>(), -0.5f);
}

TEST(zvGeometryUtils, BadTessellationCountsAreReportedAndAppendNothing)
{
    zvTest::MessageCapture capture;
    zvGeometry g;
    // A vertex that is already present shows that a refused call neither appends nor clears.
    g.m_vertices.pushBack(zvVector4f(1, 1, 1));
    // One side cannot enclose a volume, and the next call asks for no segment along the height.
    // Both return 0 vertices added.
    EXPECT_EQ(zvGeometryUtils::createCylinderGeometry(zvVector4f(1, 0, 0), zvVector4f(0, 0, 0), 1, 1, 1, g), 0);
    EXPECT_EQ(zvGeometryUtils::createCylinderGeometry(zvVector4f(1, 0, 0), zvVector4f(0, 0, 0), 1, 4, 0, g), 0);
    zvGeometryUtils::createCapsuleGeometry(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 1, 1, 1,
                                           zvTransformf::getIdentity(), g);
    zvGeometryUtils::createTaperedCapsuleGeometry(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 1, 2, 0, 8,
                                                  zvTransformf::getIdentity(), g);
    // Past the bound, where a capsule's vertex count would overflow an int or take all memory.
    const int over = zvGeometryUtils::MAX_TESSELLATION + 1;
    EXPECT_EQ(zvGeometryUtils::createCylinderGeometry(zvVector4f(1, 0, 0), zvVector4f(0, 0, 0), 1, over, 1, g), 0);
    // 46341 * 46341 is 2147488281, just above the largest 32-bit int, so the counts must be
    // checked before they are multiplied.
    zvGeometryUtils::createCapsuleGeometry(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 1, 46341, 46341,
                                           zvTransformf::getIdentity(), g);
    zvGeometryUtils::createTaperedCapsuleGeometry(zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), 1, 2, over, 8,
                                                  zvTransformf::getIdentity(), g);
    zvGeometryUtils::GridInput grid(0, zvVector4f(0, 1, 0));
    zvGeometryUtils::createGridGeometry(grid, g);
    EXPECT_EQ(g.m_vertices.getSize(), 1);
    EXPECT_EQ(g.m_triangles.getSize(), 0);
    // Three cylinders, two capsules and two tapered capsules share this id, one report for each
    // call. The empty grid reports under its own.
    EXPECT_EQ(capture.countId(0x2C7A51E4), 7);
    EXPECT_EQ(capture.countId(0x2C7A51E5), 1);
}

TEST(zvGeometryUtils, GridsLayRowsAndTwoTrianglesPerCell)
{
    // Three vertices a side at unit spacing span 2, so centring puts the first one at -1 along the
    // row step and +1 in y.
    zvGeometryUtils::GridInput in(3, zvVector4f(0, 0, 1));
    // Row step x, column step x cross z = -y, centred on the origin.
    expectNear(in.m_origin, -1, 1, 0);
    zvGeometry g;
    // With one vertex already in place, the triangle indices must start from 1 and not from 0.
    g.m_vertices.pushBack(zvVector4f(9, 9, 9));
    zvGeometryUtils::createGridGeometry(in, g, 5);
    ASSERT_EQ(g.m_vertices.getSize(), 10);
    ASSERT_EQ(g.m_triangles.getSize(), 8);
    // Row 2, column 1 lies two steps in x and one step in -y from the origin (-1, 1, 0), which is
    // (1, 0, 0).
    expectNear(g.m_vertices[1 + 3 * 2 + 1], 1, 0, 0);
    // A row is 3 vertices long, so the diagonal neighbour of the first vertex is 3 + 1 = 4 further
    // on. The first triangle starts there and ends at the cell's own corner.
    EXPECT_EQ(g.m_triangles[0].m_a, 1 + 4);
    EXPECT_EQ(g.m_triangles[0].m_c, 1);
    EXPECT_EQ(g.m_triangles[0].m_material, 5);

    zvGeometryUtils::GridInput row = in;
    // A single row has vertices but no cell, so it is valid input that yields no triangles.
    row.m_numRows = 1;
    zvGeometry r;
    zvGeometryUtils::createGridGeometry(row, r);
    EXPECT_EQ(r.m_vertices.getSize(), 3);
    EXPECT_EQ(r.m_triangles.getSize(), 0);
}
