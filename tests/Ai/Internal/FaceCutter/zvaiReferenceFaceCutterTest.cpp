// The face cutter on seeded faces and loops, checked against a
// double-precision reference built from half-plane clipping.

#include <Support/Ai/zvaiReferenceFaceCutter.h>
#include <Ai/Pathfinding/Dynamic/NavMeshCutter/zvaiFaceCutResults.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include "zvaiFaceCutRecord.h"
#include "zvaiPolygonReference.h"

#include <Support/Ai/zvaiTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    using zvaiTest::area;
    using zvaiTest::areaMinusUnion;
    using zvaiTest::intersect;
    using zvaiTest::P2;
    using zvaiTest::Piece;
    using zvaiTest::Poly;
    using zvaiTest::readPieces;

    // Sorted angles on one circle give a convex, counter-clockwise polygon, which intersect needs
    // of its clip argument. A sliver is thrown away and drawn again from the same generator, so a
    // retry shifts all later draws. n must be at least 3: fewer points have no area and the retry
    // would not end.
    Poly randomConvex(std::mt19937& rng, double cx, double cy, double r0, double r1, int n)
    {
        std::uniform_real_distribution<double> angle(0.0, 6.283185307179586);
        std::uniform_real_distribution<double> radius(r0, r1);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
        {
            angles.push_back(angle(rng));
        }
        std::sort(angles.begin(), angles.end());
        const double r = radius(rng);
        Poly p;
        for (double a : angles)
        {
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return std::fabs(area(p)) > 1e-3 ? p : randomConvex(rng, cx, cy, r0, r1, n);
    }

    /// One face on the plane z = a x + b y + c, and the cutter's answer for the loops.
    struct FaceCase
    {
        FaceCase(const Poly& corners, double a, double b, double c) : m_a(a), m_b(b), m_c(c), m_corners(corners)
        {
            std::vector<zvVector4f> v;
            for (const P2& p : corners)
            {
                // The height is worked out in double and then rounded to float, so the plane check
                // at the end of the seeded test needs a tolerance.
                v.push_back(zvVector4f(float(p.x), float(p.y), float(height(p.x, p.y)), 0.0f));
            }
            // The reference uses the corners the face really has.
            m_corners.clear();
            for (const zvVector4f& p : v)
            {
                m_corners.push_back({p.getComponent(0), p.getComponent(1)});
            }
            zvaiTest::addPolygon(*m_mesh, v);
            m_instance->tempInit(m_mesh);
        }
        // The instance was set up on the mesh, so it drops its reference first.
        ~FaceCase()
        {
            m_results.releaseData();
            m_instance->removeReference();
            m_mesh->removeReference();
        }
        double height(double x, double y) const { return m_a * x + m_b * y + m_c; }

        /// closeLoops repeats each loop's first point at its end, as some generators do.
        void cut(zvaiReferenceFaceCutter& cutter, const std::vector<std::pair<Poly, int>>& loops,
                 bool closeLoops = false)
        {
            zvArray<zvVector4f> faceLoop;
            zvArray<zvInt32> remap;
            const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
            ASSERT_TRUE(cutter.addFaceLoop(*m_instance, up, false, 0, zvVector4f(50, 50, 50, 50), faceLoop, remap));
            for (const auto& l : loops)
            {
                std::vector<zvVector4f> v;
                for (const P2& p : l.first)
                {
                    // The loops lie at z = 5, clear of the seeded faces, whose heights stay under
                    // 2.8 (1.5 of offset plus a slope of at most 0.3 per axis over a radius of 3).
                    // The expected areas are taken in x and y, so they match only if the loops act
                    // along the up axis.
                    v.push_back(zvVector4f(float(p.x), float(p.y), 5.0f, 0.0f));
                }
                if (closeLoops)
                {
                    // A square is passed as five points. The loop must not be empty here, as
                    // front() needs an element.
                    v.push_back(v.front());
                }
                ASSERT_TRUE(cutter.addSilLoop(v.data(), int(v.size()), l.second));
            }
            ASSERT_TRUE(cutter.computeCxDecompOfCutFace(m_results, faceLoop, remap));
        }

        double m_a, m_b, m_c;
        Poly m_corners;
        zvaiNavMesh* m_mesh = new zvaiNavMesh();
        zvaiNavMeshInstance* m_instance = new zvaiNavMeshInstance();
        zvaiFaceCutResults m_results;
    };
} // namespace

// Compares each seeded cut with the reference in two ways. The areas must add up to what clipping
// predicts, in total and per painter, which shows gaps and overlaps. The edges must then fit
// together: twins name each other, original edges lie on the face's border and no vertex sits in
// the middle of another piece's edge.
TEST(zvaiReferenceFaceCutterTest, SeededFacesSplitIntoConvexPiecesThatMeetEdgeToEdge)
{
    // The fixed seed makes every run see the same scenes. A draw added, removed or reordered below
    // changes all scenes after it.
    std::mt19937 rng(122);
    std::uniform_real_distribution<double> offset(-1.5, 1.5);
    std::uniform_int_distribution<int> corners(3, 8);
    std::uniform_int_distribution<int> loopCount(1, 3);
    int cutCases = 0;
    for (int c = 0; c < 300; ++c)
    {
        SCOPED_TRACE(c);
        // Draws one per statement: the order of arguments is the compiler's, the scene must not be.
        const int faceCorners = corners(rng);
        const Poly face = randomConvex(rng, 0.0, 0.0, 1.0, 3.0, faceCorners);
        const double slopeX = offset(rng) * 0.2;
        const double slopeY = offset(rng) * 0.2;
        const double height = offset(rng);
        FaceCase fc(face, slopeX, slopeY, height);
        std::vector<std::pair<Poly, int>> loops;
        std::vector<Poly> cutters;
        std::vector<std::pair<Poly, int>> painters;
        const int numLoops = loopCount(rng);
        // One to three cutting loops, plus one last slot for the painter.
        for (int l = 0; l < numLoops + 1; ++l)
        {
            const double cx = offset(rng);
            const double cy = offset(rng);
            const int loopCorners = corners(rng);
            const Poly loop = randomConvex(rng, cx, cy, 0.3, 1.5, loopCorners);
            // The last loop paints (with one of two materials) in a third of the cases.
            const int material = (l == numLoops) ? ((c % 3 == 0) ? 3 + (c % 2) * 4 : -2) : -1;
            // -2 means no painter. The slot is skipped only after its draws, so the random
            // sequence is the same whether or not a case paints. Case 1 skips it, case 3 paints
            // with 3 + 1 * 4 = 7.
            if (material == -2)
            {
                continue;
            }
            loops.push_back({loop, material});
            if (material == -1)
            {
                cutters.push_back(loop);
            }
            else
            {
                painters.push_back({loop, material});
            }
        }
        // The cutter's choice, the painter and the closed loops repeat every 2, 3 and 5 cases, so
        // 300 cases run each combination ten times. Material 3 falls on even cases and 7 on odd
        // ones, so each material meets only one of the two choices.
        zvaiReferenceFaceCutter cutter(c % 2 == 0);
        fc.cut(cutter, loops, c % 5 == 0);
        const zvaiFaceCutResults& r = fc.m_results;
        const double faceArea = area(fc.m_corners);
        const double expected = areaMinusUnion(fc.m_corners, cutters);
        // An untouched face is right only if the reference also finds nothing removed and nothing
        // painted. There are no pieces to check then, so the case ends here.
        if (r.hasNoCuts())
        {
            EXPECT_NEAR(expected, faceArea, 1e-5 * faceArea);
            double painted = 0.0;
            for (const auto& p : painters)
            {
                painted += std::fabs(area(intersect(fc.m_corners, p.first)));
            }
            EXPECT_NEAR(painted, 0.0, 1e-5 * faceArea);
            continue;
        }
        ++cutCases;
        const std::vector<Piece> pieces = readPieces(r);
        const zvVector4f* vertices = r.getVertices();
        auto xy = [&](int v) { return P2{vertices[v].getComponent(0), vertices[v].getComponent(1)}; };
        double total = 0.0;
        std::vector<double> paintedArea(painters.size(), 0.0);
        for (const Piece& p : pieces)
        {
            Poly poly;
            for (int v : p.m_vertices)
            {
                // Checked before xy reads the vertex, since an index past the end would read
                // outside the array.
                ASSERT_LT(v, r.m_numVertices);
                poly.push_back(xy(v));
            }
            const double a = area(poly);
            EXPECT_GT(a, 0.0) << "counter-clockwise";
            const size_t n = poly.size();
            for (size_t k = 0; k < n; ++k)
            {
                const P2 &u = poly[k], &v = poly[(k + 1) % n], &w = poly[(k + 2) % n];
                // Twice the signed area of three successive vertices. Vertices in a straight line
                // give 0 and must pass, because a piece may carry a neighbour's corner on its own
                // straight side.
                const double turn = (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x);
                EXPECT_GE(turn, -1e-6 * faceArea) << "convex";
            }
            total += a;
            for (size_t m = 0; m < painters.size(); ++m)
            {
                // Adds up the area by material, so a piece with the wrong material shows as a
                // wrong sum further down.
                paintedArea[m] += p.m_faceData == painters[m].second ? a : 0.0;
            }
            if (p.m_faceData != -1)
            {
                EXPECT_TRUE(p.m_faceData == 3 || p.m_faceData == 7) << p.m_faceData;
            }
            for (size_t k = 0; k < n; ++k)
            {
                const int a0 = p.m_vertices[k];
                const int a1 = p.m_vertices[(k + 1) % n];
                const int type = p.m_bytes[k] & zvaiFaceCutResults::CONNECTIVITY_TYPE_MASK;
                // Bit 2: the edge starts at a vertex that is no corner of the face.
                bool atCorner = false;
                for (const P2& q : fc.m_corners)
                {
                    // Exact comparison is meant: m_corners holds the floats handed to the mesh,
                    // widened to double without loss, so a corner has to come through the cutter
                    // unchanged.
                    atCorner = atCorner || (q.x == xy(a0).x && q.y == xy(a0).y);
                }
                EXPECT_EQ((p.m_bytes[k] & zvaiFaceCutResults::NOT_ORIGINAL_VERTEX) != 0, !atCorner);
                if (type == zvaiFaceCutResults::INTERNAL)
                {
                    zvaiTest::expectTwinPaired(pieces, p, k);
                }
                else if (type == zvaiFaceCutResults::ORIGINAL)
                {
                    // For an original edge the connection is the index of the face's edge. On a
                    // square, edge 3 runs from corner 3 back to corner 0. Both ends must lie on
                    // that line, though they may cover just a part of it.
                    const int e = p.m_connections[k];
                    ASSERT_LT(e, int(fc.m_corners.size()));
                    const P2 ca = fc.m_corners[size_t(e)];
                    const P2 cb = fc.m_corners[(size_t(e) + 1) % fc.m_corners.size()];
                    const double len = std::hypot(cb.x - ca.x, cb.y - ca.y);
                    for (int v : {a0, a1})
                    {
                        const double d = ((cb.x - ca.x) * (xy(v).y - ca.y) - (cb.y - ca.y) * (xy(v).x - ca.x)) / len;
                        EXPECT_NEAR(d, 0.0, 1e-5);
                    }
                }
                // No vertex of any piece lies inside this edge: no T-junctions.
                const P2 s = xy(a0), e = xy(a1);
                const double len2 = (e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y);
                for (int v = 0; v < r.m_numVertices; ++v)
                {
                    if (v == a0 || v == a1)
                    {
                        continue;
                    }
                    const P2 q = xy(v);
                    // t is the position along the edge from 0 to 1 and d the distance from its
                    // line. For an edge from (0, 0) to (2, 0), a vertex at (1, 0) gives t = 2 / 4
                    // = 0.5 and d = 0, which fails. The margin at both ends lets through vertices
                    // that nearly coincide with an end.
                    const double t = ((q.x - s.x) * (e.x - s.x) + (q.y - s.y) * (e.y - s.y)) / len2;
                    const double d = std::fabs((e.x - s.x) * (q.y - s.y) - (e.y - s.y) * (q.x - s.x)) / std::sqrt(len2);
                    EXPECT_FALSE(t > 1e-4 && t < 1.0 - 1e-4 && d < 1e-6)
                        << "vertex " << v << " on edge " << a0 << "-" << a1;
                }
            }
        }
        EXPECT_NEAR(total, expected, 1e-5 * faceArea);
        // Cutters win over painters, and an earlier painter over a later one. If a painter covers
        // 2 units of the face and a cutter takes 1 of them, 1 is left to paint.
        std::vector<Poly> earlier = cutters;
        for (size_t m = 0; m < painters.size(); ++m)
        {
            const double want = areaMinusUnion(intersect(fc.m_corners, painters[m].first), earlier);
            EXPECT_NEAR(paintedArea[m], want, 1e-5 * faceArea);
            earlier.push_back(painters[m].first);
        }
        for (int v = 0; v < r.m_numVertices; ++v)
        {
            const zvVector4f& p = vertices[v];
            EXPECT_NEAR(p.getComponent(2), fc.height(p.getComponent(0), p.getComponent(1)), 1e-4) << "on the plane";
        }
    }
    // Cases without cuts skip the piece checks, so this keeps the test from passing with hardly
    // any pieces looked at.
    EXPECT_GT(cutCases, 100);
}

TEST(zvaiReferenceFaceCutterTest, NoLoopsOrMissingLoopsLeaveTheFaceWholeAndACoveringLoopRemovesIt)
{
    const Poly square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    FaceCase fc(square, 0, 0, 0);
    zvaiReferenceFaceCutter cutter(true);
    struct Row
    {
        const char* m_name;
        std::vector<std::pair<Poly, int>> m_loops;
        bool m_noCuts;
        int m_faces;
    };
    const Poly far = {{5, 5}, {6, 5}, {6, 6}};
    const Poly cover = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
    // An untouched face and a removed one both have zero pieces. Only hasNoCuts tells them apart,
    // so both columns are needed.
    const Row rows[] = {{"no loops", {}, true, 0},
                        {"a loop beside the face", {{far, -1}}, true, 0},
                        {"a painter beside the face", {{far, 4}}, true, 0},
                        {"a covering loop", {{cover, -1}}, false, 0},
                        {"a covering painter", {{cover, 4}}, false, 1}};
    // All rows share one cutter and one result. A covering loop left over from the fourth row
    // would remove the face in the fifth, where the painter must yield one piece.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.m_name);
        fc.cut(cutter, row.m_loops);
        EXPECT_EQ(fc.m_results.hasNoCuts(), row.m_noCuts);
        EXPECT_EQ(fc.m_results.m_numFaces, row.m_faces);
        EXPECT_EQ(fc.m_results.m_faceKey, 0u);
    }
    // reset: the face has no silhouettes whatever was loaded before.
    fc.cut(cutter, {{cover, -1}});
    // The cut just made leaves a result with hasNoCuts false, so the checks below hold only if the
    // next compute writes the result afresh.
    cutter.reset(7);
    zvArray<zvVector4f> none;
    zvArray<zvInt32> noRemap;
    EXPECT_TRUE(cutter.computeCxDecompOfCutFace(fc.m_results, none, noRemap));
    EXPECT_TRUE(fc.m_results.hasNoCuts());
    EXPECT_EQ(fc.m_results.m_faceKey, 7u);
    EXPECT_EQ(fc.m_results.m_data, nullptr);
}

TEST(zvaiReferenceFaceCutterTest, TheTwoChoicesDifferOnlyInQuantumAndRemap)
{
    const Poly square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    FaceCase fc(square, 0, 0, 0);
    zvaiReferenceFaceCutter sweep(true);
    zvaiReferenceFaceCutter triangulating(false);
    sweep.setDomainQuantum(0.25f);
    triangulating.setDomainQuantum(0.25f);
    EXPECT_EQ(sweep.m_domainQuantum, 0.25f);
    // The choice made with false does not take the quantum and stays at 0.
    EXPECT_EQ(triangulating.m_domainQuantum, 0.0f);
    zvArray<zvVector4f> loop;
    zvArray<zvInt32> remap;
    const zvVector4f up(0, 0, 1, 0);
    triangulating.addFaceLoop(*fc.m_instance, up, false, 0, up, loop, remap);
    EXPECT_EQ(loop.getSize(), 5) << "the corners and the first again";
    EXPECT_EQ(remap.getSize(), 4);
    // remap still has four entries from the call before, so a size of 0 shows that this call
    // empties it.
    sweep.addFaceLoop(*fc.m_instance, up, false, 0, up, loop, remap);
    EXPECT_EQ(remap.getSize(), 0);
    EXPECT_TRUE(sweep.getUp().allExactlyEqual<4>(up));
    // On a climbing face the face's normal is the up.
    const zvVector4f side(1, 0, 0, 0);
    // The up passed in is deliberately not the normal. The square lies in z = 0 and runs
    // counter-clockwise, so its normal is (0, 0, 1), and getUp must return that and not side.
    sweep.addFaceLoop(*fc.m_instance, side, true, 0, up, loop, remap);
    EXPECT_TRUE(sweep.getUp().allExactlyEqual<4>(up));
}
