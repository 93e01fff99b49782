#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include "zvaiPrismVolume.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(ZV_TEST_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

namespace
{
    zvVector4f v(float x, float y, float z)
    {
        zvVector4f r;
        r.set(x, y, z, 0.0f);
        return r;
    }

    // Corners run counter-clockwise as long as x0 < x1 and y0 < y1.
    std::vector<std::pair<float, float>> rect(float x0, float y0, float x1, float y1)
    {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    }

    /// Owns the volumes, carvers and painters of one test.
    struct Inputs
    {
        // Gives up the one reference held per entry. Null entries are legal here because a test
        // pushes them on purpose, hence the checks.
        ~Inputs()
        {
            for (const zvaiCarver* c : carvers)
                if (c)
                    c->removeReference();
            for (const zvaiMaterialPainter* p : painters)
                if (p)
                    p->removeReference();
            carvers.clearAndDeallocate();
            painters.clearAndDeallocate();
        }
        // The default height range of -1 to 1 puts queries at z = 0 well inside the prism, so the
        // footprint alone decides.
        void addCarver(const std::vector<std::pair<float, float>>& fp, float z0 = -1, float z1 = 1)
        {
            zvaiTestPrismVolume* vol = new zvaiTestPrismVolume(fp, z0, z1);
            carvers.pushBack(new zvaiCarver(vol));
            // Drops the reference from new. From here the volume lives only through the carver's
            // hold on it, so the carver has to be built first.
            vol->removeReference();
        }
        void addPainter(int material, const std::vector<std::pair<float, float>>& fp)
        {
            zvaiTestPrismVolume* vol = new zvaiTestPrismVolume(fp, -1, 1);
            painters.pushBack(new zvaiMaterialPainter(material, vol));
            vol->removeReference();
        }
        zvArray<const zvaiCarver*> carvers;
        zvArray<const zvaiMaterialPainter*> painters;
    };

    class RecordingCallback : public zvaiMaterialPainter::ResolveOverlapCallback
    {
    public:
        // Adding 1000 gives a value that no painter in these tests uses, so a result shows both
        // that the callback decided and which current material it was given: 9 comes back as 1009.
        int resolveOverlap(const zvVector4f&, int current, const zvArray<const zvaiMaterialPainter*>& painters) override
        {
            m_calls++;
            m_lastCount = painters.getSize();
            return 1000 + current;
        }
        int m_calls = 0;
        int m_lastCount = 0;
    };
} // namespace

TEST(zvaiCarverTree, EmptyInputsGiveEmptyAnswers)
{
    zvAabb box;
    box.m_min = v(-10, -10, -10);
    box.m_max = v(10, 10, 10);
    // The first pass hands over null array pointers, the second valid but empty arrays. Both must
    // behave the same.
    for (int withArrays = 0; withArrays < 2; withArrays++)
    {
        Inputs in;
        zvaiCarverTree tree;
        ASSERT_TRUE(tree.build(withArrays ? &in.carvers : ZV_NULL, withArrays ? &in.painters : ZV_NULL).isSuccess());
        EXPECT_FALSE(tree.isPointCarved(v(0, 0, 0)));
        EXPECT_FALSE(tree.isTriangleCarved(v(0, 0, 0), v(1, 0, 0), v(0, 1, 0)));
        EXPECT_FALSE(tree.isAabbCarved(box));
        zvArray<zvInt32> indices;
        EXPECT_TRUE(tree.getOverlappingCarverIndices(box, indices).isSuccess());
        EXPECT_EQ(0, indices.getSize());
        // Starts as a failure, so the success check below passes only if the query writes the
        // result itself.
        zvResult r = ZV_FAILURE;
        EXPECT_EQ(5, tree.getPainterMaterial(v(0, 0, 0), 5, ZV_NULL, r));
        EXPECT_TRUE(r.isSuccess());
    }
}

TEST(zvaiCarverTree, RebuildWithEmptyInputsDropsTheOldTrees)
{
    Inputs in;
    in.addCarver(rect(0, 0, 2, 2));
    in.addPainter(3, rect(0, 0, 2, 2));
    Inputs none;
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());
    ASSERT_TRUE(tree.isPointCarved(v(1, 1, 0)));
    for (int withArrays = 0; withArrays < 2; withArrays++)
    {
        // Filled again in each pass. Without this the second pass would start from an already
        // emptied tree and prove nothing about dropping old data.
        ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());
        ASSERT_TRUE(
            tree.build(withArrays ? &none.carvers : ZV_NULL, withArrays ? &none.painters : ZV_NULL).isSuccess());
        // Leaves of the first build would index into the new (null or empty) arrays.
        ASSERT_EQ(nullptr, tree.m_carverTree);
        ASSERT_EQ(nullptr, tree.m_painterTree);
        EXPECT_FALSE(tree.isPointCarved(v(1, 1, 0)));
        zvResult r = ZV_FAILURE;
        EXPECT_EQ(5, tree.getPainterMaterial(v(1, 1, 0), 5, ZV_NULL, r));
        EXPECT_TRUE(r.isSuccess());
    }
}

TEST(zvaiCarverTree, CarveQueries)
{
    Inputs in;
    in.addCarver(rect(0, 0, 2, 2));
    in.addCarver(rect(10, 0, 12, 2));
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());
    EXPECT_TRUE(tree.isPointCarved(v(1, 1, 0)));
    EXPECT_TRUE(tree.isPointCarved(v(11, 1, 0)));
    EXPECT_FALSE(tree.isPointCarved(v(5, 1, 0)));
    // All three corners lie between 0.5 and 1.5, so the triangle is wholly inside the first
    // carver.
    EXPECT_TRUE(tree.isTriangleCarved(v(0.5f, 0.5f, 0), v(1.5f, 0.5f, 0), v(0.5f, 1.5f, 0)));
    // One corner moves out to x = 3.5. Two corners inside are not enough; the triangle has to be
    // contained.
    EXPECT_FALSE(tree.isTriangleCarved(v(0.5f, 0.5f, 0), v(3.5f, 0.5f, 0), v(0.5f, 1.5f, 0)));
    zvAabb box;
    // Spans the gap between the carvers and reaches 0.5 into each of them in x, with y from 1.5 to
    // 1.6. Overlap is enough for this query, so both are expected.
    box.m_min = v(1.5f, 1.5f, -5);
    box.m_max = v(10.5f, 1.6f, 5);
    zvArray<zvInt32> indices;
    ASSERT_TRUE(tree.getOverlappingCarverIndices(box, indices).isSuccess());
    EXPECT_EQ(2, indices.getSize());
    zvArray<const zvaiCarver*> carvers;
    ASSERT_TRUE(tree.getOverlappingCarvers(box, carvers).isSuccess());
    ASSERT_EQ(2, carvers.getSize());
    // The returned carvers come with a reference for the caller, which is released here. The
    // references held by the inputs are separate and go in their destructor.
    for (const zvaiCarver* c : carvers)
        c->removeReference();
    carvers.clearAndDeallocate();
}

namespace
{
    /// Claims every point, triangle and box: only the tree query's box decides what is found.
    class ClaimAllVolume : public zvaiVolume
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(ClaimAllVolume)
        explicit ClaimAllVolume(const zvAabb& box) : m_box(box) {}
        void getAabb(zvAabb& out) const override { out = m_box; }
        // Only sets bits, so the caller must supply a field with room for n of them.
        void calcPointsInside(const zvVector4f*, int n, zvBitField& out) const override
        {
            for (int i = 0; i < n; i++)
                out.set(i);
        }
        zvResult getGeometry(zvGeometry& g) const override
        {
            g.clear();
            return ZV_SUCCESS;
        }
        bool containsTriangle(const zvVector4f&, const zvVector4f&, const zvVector4f&) const override { return true; }
        bool containsAabb(const zvAabb&) const override { return true; }
        zvAabb m_box;
    };

    zvAabb aabb(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        zvAabb b;
        b.m_min = v(x0, y0, z0);
        b.m_max = v(x1, y1, z1);
        return b;
    }
} // namespace

TEST(zvaiCarverTree, QueryMarginsAroundPointsAndBoxes)
{
    // A carver over [0, 1]^3 and a painter over [-1, 0]^3 whose volumes claim
    // everything: points reach carvers within 0.01, boxes grow by 0.01 and
    // painters are found within single-precision epsilon only.
    Inputs in;
    ClaimAllVolume* carved = new ClaimAllVolume(aabb(0, 0, 0, 1, 1, 1));
    in.carvers.pushBack(new zvaiCarver(carved));
    carved->removeReference();
    ClaimAllVolume* painted = new ClaimAllVolume(aabb(-1, -1, -1, 0, 0, 0));
    in.painters.pushBack(new zvaiMaterialPainter(6, painted));
    painted->removeReference();
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());
    struct Case
    {
        // Distance of the query from the carver's face at x = 1. The values 0.0095 and 0.0105
        // bracket the 0.01 margin closely from both sides.
        float gap;
        bool point, box;
    } cases[] = {{0.005f, true, true}, {0.0095f, true, true}, {0.0105f, false, false}, {0.02f, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.gap);
        EXPECT_EQ(c.point, tree.isPointCarved(v(1 + c.gap, 0.5f, 0.5f)));
        // In y and z the box stays between 0.2 and 0.8, inside the carver's range, so the gap in x
        // alone decides the answer.
        EXPECT_EQ(c.box, tree.isAabbCarved(aabb(1 + c.gap, 0.2f, 0.2f, 1.5f, 0.8f, 0.8f)));
    }
    zvResult r;
    // Single-precision epsilon is about 1.19e-7: a point 1e-7 past the face at x = 0 still finds
    // the painter, one at 3e-7 does not and gets back the material passed in, 0.
    EXPECT_EQ(6, tree.getPainterMaterial(v(1e-7f, -0.5f, -0.5f), 0, ZV_NULL, r));
    EXPECT_EQ(0, tree.getPainterMaterial(v(3e-7f, -0.5f, -0.5f), 0, ZV_NULL, r));
    // A distance of 0.005 would be within reach for a carver, which shows that painters do not
    // share that margin.
    EXPECT_EQ(0, tree.getPainterMaterial(v(0.005f, -0.5f, -0.5f), 0, ZV_NULL, r));
    EXPECT_TRUE(r.isSuccess());
}

TEST(zvaiCarverTree, PainterMaterials)
{
    Inputs in;
    in.addPainter(3, rect(0, 0, 4, 4));
    // Overlaps the first painter in the square from 2 to 4, so (3, 3) lies in both and (1, 1) only
    // in the first.
    in.addPainter(7, rect(2, 2, 6, 6));
    in.addPainter(0, rect(10, 0, 12, 2));
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());
    RecordingCallback cb;
    zvResult r;
    EXPECT_EQ(7, tree.getPainterMaterial(v(3, 3, 0), 0, ZV_NULL, r)); // the later wins
    EXPECT_EQ(3, tree.getPainterMaterial(v(1, 1, 0), 0, &cb, r));     // one painter, material 0: not asked
    EXPECT_EQ(0, cb.m_calls);
    EXPECT_EQ(1009, tree.getPainterMaterial(v(1, 1, 0), 9, &cb, r)); // a current material: the callback decides
    EXPECT_EQ(1, cb.m_lastCount);
    // With two painters at the point the callback is asked even though the current material is 0,
    // giving 1000 + 0.
    EXPECT_EQ(1000, tree.getPainterMaterial(v(3, 3, 0), 0, &cb, r));
    EXPECT_EQ(2, cb.m_lastCount);
    EXPECT_EQ(9, tree.getPainterMaterial(v(8, 8, 0), 9, &cb, r)); // outside every painter
    // Material 0 is a real answer here: the third painter replaces the current 4 with it, unlike a
    // miss, which would return 4.
    EXPECT_EQ(0, tree.getPainterMaterial(v(11, 1, 0), 4, ZV_NULL, r));
    EXPECT_TRUE(r.isSuccess());
}

TEST(zvaiCarverTree, NullEntriesWarnOnceAndKeepIndices)
{
    Inputs in;
    // Two null carvers, so that a count of one message proves the warning is not repeated per
    // entry.
    in.carvers.pushBack(ZV_NULL);
    in.carvers.pushBack(ZV_NULL);
    in.addCarver(rect(0, 0, 2, 2));
    in.painters.pushBack(ZV_NULL);
    // A painter without a volume must not stop the build, and its material 4 must not turn up in a
    // query.
    in.painters.pushBack(new zvaiMaterialPainter(4, ZV_NULL));
    in.addPainter(5, rect(0, 0, 2, 2));
    // Switches both message ids on before the build, so the counts do not depend on the state an
    // earlier test left them in.
    zvError::getInstance().setEnabled(0x73861fc7, true);
    zvError::getInstance().setEnabled(0x73861fc8, true);
    zvTest::MessageCapture capture;
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());
    EXPECT_EQ(1, capture.countId(0x73861fc7));
    EXPECT_EQ(1, capture.countId(0x73861fc8));
    EXPECT_TRUE(capture.contains("Skipping NULL carver. This may be due to incorrectly serialized carver."));
    EXPECT_TRUE(capture.contains("Skipping NULL material painter. This may be due to incorrectly serialized painter."));
    zvAabb box;
    box.m_min = v(0, 0, 0);
    box.m_max = v(1, 1, 1);
    zvArray<zvInt32> indices;
    ASSERT_TRUE(tree.getOverlappingCarverIndices(box, indices).isSuccess());
    ASSERT_EQ(1, indices.getSize());
    // The index is the position in the input array with null entries counted, so callers can use
    // it directly on that array.
    EXPECT_EQ(2, indices[0]);
    zvResult r;
    EXPECT_EQ(5, tree.getPainterMaterial(v(1, 1, 0), 0, ZV_NULL, r));
    // Enabled again so that later tests start with both ids on.
    zvError::getInstance().setEnabled(0x73861fc7, true);
    zvError::getInstance().setEnabled(0x73861fc8, true);
}

TEST(zvaiCarverTree, PointCarvedEqualsPolygonUnion)
{
#if !defined(ZV_TEST_HAVE_CLIPPER)
    GTEST_SKIP() << "the polygon clipping library (polyclipping) was not found at configure time";
#else
    // A fixed seed gives the same footprints on each run, so a mismatch can be reproduced.
    zvPseudoRandomGenerator rng(4242);
    Inputs in;
    ClipperLib::Paths paths;
    // Clipper works on integer coordinates, so positions are stored in steps of 1/65536: 1.5
    // becomes 98304.
    const double scale = 1 << 16;
    for (int i = 0; i < 200; i++)
    {
        const float cx = rng.getRandRange(0, 100);
        const float cy = rng.getRandRange(0, 100);
        const int n = 3 + int(rng.getRandChar(6));
        const bool star = (i & 1) != 0; // every other footprint is non-convex
        std::vector<std::pair<float, float>> fp;
        // A star has twice as many corners, alternating between an outer radius of 3 to 6 and an
        // inner one of 0.5 to 2. For n = 3 that makes 6 corners, 60 degrees apart.
        for (int k = 0; k < n * (star ? 2 : 1); k++)
        {
            const float a = 6.2831853f * float(k) / float(n * (star ? 2 : 1));
            const float r = (star && (k & 1)) ? rng.getRandRange(0.5f, 2) : rng.getRandRange(3, 6);
            fp.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        in.addCarver(fp);
        ClipperLib::Path path;
        for (const auto& p : fp)
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(p.first * scale)),
                                                ClipperLib::cInt(std::llround(p.second * scale))));
        paths.push_back(path);
    }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(paths, ClipperLib::ptSubject, true);
    ClipperLib::Paths unionPaths;
    // The non-zero rule keeps areas covered by several footprints filled. An even-odd rule would
    // cut out places covered twice.
    clipper.Execute(ClipperLib::ctUnion, unionPaths, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    zvaiCarverTree tree;
    ASSERT_TRUE(tree.build(&in.carvers, &in.painters).isSuccess());

    // Tells whether a point is within 0.01 of an edge of an input footprint, where rounding may
    // tip the two sides differently. It tests the input edges rather than the union's, so edges
    // buried inside other footprints count too.
    auto nearEdge = [&](double x, double y)
    {
        const double m = 0.01;
        for (const ClipperLib::Path& p : paths)
        {
            for (size_t i = 0; i < p.size(); i++)
            {
                const double ax = p[i].X / scale, ay = p[i].Y / scale;
                // The modulo joins the last corner to the first and closes the outline.
                const double bx = p[(i + 1) % p.size()].X / scale, by = p[(i + 1) % p.size()].Y / scale;
                const double dx = bx - ax, dy = by - ay;
                const double len2 = dx * dx + dy * dy;
                // Position of the closest point along the edge, clamped below to the segment. For
                // the edge (0, 0) to (4, 0) and the point (5, 1), t is 20 / 16 = 1.25, clamped to
                // 1, so the squared distance is 1 + 1 = 2. Coinciding corners have zero length and
                // use t = 0 to avoid a division by zero.
                double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
                t = std::max(0.0, std::min(1.0, t));
                const double ex = ax + t * dx - x, ey = ay + t * dy - y;
                if (ex * ex + ey * ey < m * m)
                    return true;
            }
        }
        return false;
    };
    int carved = 0;
    int mismatches = 0;
    for (int iy = 0; iy < 500; iy++)
    {
        for (int ix = 0; ix < 500; ix++)
        {
            // The grid runs from -5 to 105 in steps of about 0.22, covering nearly all the area
            // the footprints can reach.
            const double x = -5 + 110.0 * ix / 499.0;
            const double y = -5 + 110.0 * iy / 499.0;
            // Narrowed to float before either side is asked, so the tree and Clipper judge the
            // same position.
            const float fx = float(x), fy = float(y);
            const ClipperLib::IntPoint pt(ClipperLib::cInt(std::llround(double(fx) * scale)),
                                          ClipperLib::cInt(std::llround(double(fy) * scale)));
            // Holes of the union come with the opposite orientation.
            int winding = 0;
            for (const ClipperLib::Path& p : unionPaths)
            {
                // The result is 0 only outside; a point on the boundary gives -1 and counts as
                // inside. In a hole the outer path adds 1 and the hole takes 1 away, leaving 0.
                if (ClipperLib::PointInPolygon(pt, p) != 0)
                    winding += ClipperLib::Orientation(p) ? 1 : -1;
            }
            const bool inUnion = winding > 0;
            const bool ours = tree.isPointCarved(v(fx, fy, 0));
            carved += ours;
            // The edge search walks all the footprints, so it comes last and runs only when the
            // answers differ.
            if (ours != inUnion && !nearEdge(fx, fy))
                mismatches++;
        }
    }
    EXPECT_EQ(0, mismatches);
    // Guards against an empty success: if both sides said no everywhere, there would be no
    // mismatches either. At least 10001 of the 250000 grid points must be carved.
    EXPECT_GT(carved, 10000);
#endif
}
