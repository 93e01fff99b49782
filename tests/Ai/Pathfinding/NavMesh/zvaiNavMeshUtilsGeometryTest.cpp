/*
 * Checks the geometric queries of zvaiNavMeshUtils on small meshes whose answers can be worked out
 * by hand: normals, planes, centroids, closest points, overlaps, casts, boxes and random points.
 * Three kinds of evidence are used: fixed numbers, a second calculation in doubles, and agreement
 * between mesh-space and world-space forms of one query. Degenerate input gets its own checks,
 * because the functions answer it differently: some return a fallback, some report a message, and
 * some leave the output alone. Outputs are often filled with a recognisable value first, so that
 * an untouched result can be told from a written one.
 */
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdRay.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTestMeshes.h>
#include <Support/zvTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    typedef zvaiNavMeshUtils U;

    zvVector4f v(float x, float y, float z, float w = 0.0f)
    {
        return zvVector4f(x, y, z, w);
    }

    // Compares x, y and z by default; pass 4 lanes when w matters, as for a plane's offset. A
    // tolerance of 0 demands equal values.
    void expectNear(const zvVector4f& expected, const zvVector4f& actual, float tol, int lanes = 3)
    {
        for (int i = 0; i < lanes; ++i)
        {
            EXPECT_NEAR(expected.getComponent(i), actual.getComponent(i), tol) << "lane " << i;
        }
    }

    zvVector4f up()
    {
        return v(0, 0, 1);
    }

    // Unit square at height 2, counter-clockwise seen from +z, so its normal is +z and its area 1.
    const std::vector<zvVector4f> s_square = {v(0, 0, 2), v(1, 0, 2), v(1, 1, 2), v(0, 1, 2)};

    // Owns a closed vertex loop: n corners are stored as n + 1 points, the last repeating the
    // first, which is the form the vertex loop functions take.
    struct Loop
    {
        explicit Loop(const std::vector<zvVector4f>& corners)
        {
            for (const zvVector4f& c : corners)
            {
                m_points.pushBack(c);
            }
            m_points.pushBack(corners[0]);
        }
        // Releases the array's storage, so a test can leave early without doing it by hand.
        ~Loop() { m_points.clearAndDeallocate(); }
        zvArray<zvVector4f> m_points;
    };

    // The fraction limits how far along from -> to the ray reaches; 1 is the whole segment.
    zvcdRay rayBetween(const zvVector4f& from, const zvVector4f& to, float fraction = 1.0f)
    {
        zvcdRay ray;
        ray.setEndPoints(from, to, zvSimdReal(fraction));
        return ray;
    }
} // namespace

TEST(zvaiNavMeshUtilsGeometryTest, SquareMeasures)
{
    struct Case
    {
        bool m_reversed;
        float m_normalZ;
    };
    // Reversing the corners must flip the normal and leave area and centroid as they are.
    for (const Case c : {Case{false, 1.0f}, Case{true, -1.0f}})
    {
        std::vector<zvVector4f> corners = s_square;
        if (c.m_reversed)
        {
            std::reverse(corners.begin(), corners.end());
        }
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, corners);
        zvVector4f normal;
        const float area = U::calcFaceNormal(mesh, 0, normal).getReal();
        EXPECT_NEAR(1.0f, area, 1e-6f);
        expectNear(v(0, 0, c.m_normalZ), normal, 1e-6f);
        zvVector4f plane;
        U::calcFacePlane(mesh, 0, plane);
        // The offset w is minus the dot product of normal and a face point: -(1 * 2) = -2 for the
        // normal +z, and -(-1 * 2) = 2 for -z.
        expectNear(v(0, 0, c.m_normalZ, -2.0f * c.m_normalZ), plane, 1e-6f, 4);
        zvVector4f centroid;
        U::calcFaceCentroid(mesh, 0, centroid);
        expectNear(v(0.5f, 0.5f, 2.0f), centroid, 1e-6f);
        zvVector4f mid;
        U::calcEdgeMidpoint(mesh, 0, mid);
        // Edge 0 follows the corner order: (0,0) to (1,0) normally, but (0,1) to (1,1) once
        // reversed.
        expectNear(c.m_reversed ? v(0.5f, 1, 2) : v(0.5f, 0, 2), mid, 1e-6f);
    }
}

TEST(zvaiNavMeshUtilsGeometryTest, DegenerateFacesHaveTheirOwnAnswers)
{
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, {v(0, 0, 0), v(1, 0, 0), v(2, 0, 0)});
    zvVector4f normal;
    EXPECT_EQ(0.0f, U::calcFaceNormal(mesh, 0, normal).getReal());
    // Collinear corners have no normal of their own, so calcFaceNormal falls back to +z and
    // signals the case by an area of 0. calcFacePlane has no such fallback: its normal part is
    // zero. A caller cannot swap one for the other on thin faces.
    expectNear(v(0, 0, 1, 0), normal, 0.0f, 4);
    zvVector4f plane;
    U::calcFacePlane(mesh, 0, plane);
    expectNear(v(0, 0, 0), plane, 0.0f);

    // No edges: a report, then the zero plane and the zero point.
    zvaiNavMesh::Face* empty = mesh.expandFacesBy(1);
    *empty = zvaiNavMesh::Face();
    zvTest::MessageCapture capture;
    U::calcFacePlane(mesh, 1, plane);
    EXPECT_TRUE(capture.contains("Calculating a normal for a face with 0 edges!"));
    expectNear(v(0, 0, 0, 0), plane, 0.0f, 4);
    // The fives show that the zero point is really written and not just left over.
    zvVector4f centroid(5, 5, 5, 5);
    U::calcFaceCentroid(mesh, 1, centroid);
    expectNear(v(0, 0, 0, 0), centroid, 0.0f, 4);
    // Drops the plane's message, so the next checks see only what calcFaceNormal reports.
    capture.clear();
    U::calcFaceNormal(mesh, 1, normal);
    // The wording differs from calcFacePlane's message, so the text tells which of the two
    // functions reported.
    EXPECT_TRUE(capture.contains("Callculating a normal for a face with 0 edges!"));
    EXPECT_TRUE(capture.hasId(0x6A00DAF4));
}

TEST(zvaiNavMeshUtilsGeometryTest, FaceVerticesNeedTheirExactSize)
{
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, {v(0, 0, 0), v(1, 0, 0), v(0, 1, 0)});
    zvArray<zvVector4f> loop;
    // A triangle needs 3 + 1 entries, the last for the repeated first corner.
    loop.setSize(4);
    U::getFaceVertices(mesh, mesh.getFace(0), loop);
    expectNear(v(0, 1, 0), loop[2], 0.0f);
    expectNear(loop[0], loop[3], 0.0f);

    loop.setSize(6);
    for (int i = 0; i < 6; ++i)
    {
        // The nines reveal any write: an array of the wrong size must be reported and left
        // unchanged as a whole, not partly filled.
        loop[i] = v(9, 9, 9);
    }
    zvTest::MessageCapture capture;
    U::getFaceVertices(mesh, mesh.getFace(0), loop);
    EXPECT_TRUE(capture.hasId(0x12DAEE2D));
    for (int i = 0; i < 6; ++i)
    {
        expectNear(v(9, 9, 9), loop[i], 0.0f);
    }
    loop.clearAndDeallocate();
}

TEST(zvaiNavMeshUtilsGeometryTest, SidePlanes)
{
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, s_square);
    zvVector4f plane;
    // Edge 1 runs along +y, and direction x up = (0,1,0) x (0,0,1) = (1,0,0) points out of the
    // square.
    U::calcFaceEdgePlane(mesh, 0, 1, up(), plane);
    // The right side x = 1, pointing out.
    expectNear(v(1, 0, 0, -1), plane, 1e-6f, 4);
    U::calcFaceVertexPlane(mesh, 0, 0, up(), plane);
    const float h = std::sqrt(0.5f);
    // At corner 0 the outward normals (0,-1,0) and (-1,0,0) meet; their sum, scaled to unit
    // length, has -sqrt(0.5) in x and y. The plane passes through the origin, so w is 0.
    expectNear(v(-h, -h, 0, 0), plane, 1e-5f, 4);
    // An edge of another face is reported.
    zvaiTest::addPolygon(mesh, s_square);
    zvTest::MessageCapture capture;
    // The edge argument is an index into the whole mesh: face 0 has edges 0 to 3, so 5 belongs to
    // face 1.
    U::calcFaceEdgePlane(mesh, 0, 5, up(), plane);
    EXPECT_TRUE(capture.hasId(0x5A450086));
}

TEST(zvaiNavMeshUtilsGeometryTest, WorldFormsAreTheMeshFormsTransformed)
{
    zvaiNavMesh* mesh = new zvaiNavMesh();
    zvaiTest::buildGrid(*mesh, 2, 2, 0.5f);
    zvaiNavMeshInstance instance;
    instance.init(mesh, 0, false);
    zvPseudoRandomGenerator random(7);
    for (int trial = 0; trial < 20; ++trial)
    {
        // A reference into the instance, so writing t moves the instance itself, and both lambdas
        // use the transform of the current trial.
        zvTransformf& t = instance.getReferenceFrame().m_transform;
        random.nextRotation(t.getRotation());
        t.getTranslation() = random.nextVectorInRange(v(-50, -50, -50), v(50, 50, 50));
        auto moved = [&](const zvVector4f& p)
        {
            zvVector4f r;
            r.setTransformedPos(t, p);
            return r;
        };
        auto turned = [&](const zvVector4f& d)
        {
            zvVector4f r;
            r.setRotatedDir(t.getRotation(), d);
            return r;
        };
        for (int f = 0; f < mesh->getNumFaces(); ++f)
        {
            zvVector4f a, b;
            const float area = U::calcFaceNormal(*mesh, f, a).getReal();
            EXPECT_NEAR(area, U::calcFaceNormalWorld(instance, f, b).getReal(), 1e-4f);
            expectNear(turned(a), b, 1e-4f);
            U::calcFaceCentroid(*mesh, f, a);
            U::calcFaceCentroidWorld(instance, f, b);
            // Positions get a wider tolerance than directions, since translations of up to 50
            // units cost float precision.
            expectNear(moved(a), b, 1e-3f);
            U::calcFacePlane(*mesh, f, a);
            U::calcFacePlaneWorld(instance, f, b);
            // Only the normal part is compared; the offset w rightly changes with the translation.
            expectNear(turned(a), b, 1e-4f);
            // The query point is drawn in mesh space around the 2 x 2 grid, then moved, so both
            // forms solve the same problem.
            const zvVector4f q = random.nextVectorInRange(v(-1, -1, -1), v(3, 3, 3));
            U::getClosestPointOnFace(*mesh, q, f, a);
            U::getClosestPointOnFaceWorld(instance, moved(q), f, b);
            expectNear(moved(a), b, 1e-3f);
            zvVector4f planeA, planeB;
            // The corner argument counts within the face, unlike the mesh-wide edge index of
            // calcFaceEdgePlane, so 2 is valid for each quad here.
            U::calcFaceVertexPlane(*mesh, f, 2, v(0, 0, 1), planeA);
            U::calcFaceVertexPlaneWorld(instance, f, 2, turned(v(0, 0, 1)), planeB);
            expectNear(turned(planeA), planeB, 1e-4f);
            // Both start at -1 because a miss leaves the fraction alone; the comparison further
            // down then holds for misses as well as hits.
            zvSimdReal fa(-1.0f), fb(-1.0f);
            const zvVector4f from = v(0.3f, 0.6f, 5.0f), to = v(1.7f, 1.2f, -5.0f);
            const bool hitA = U::castRayFace(*mesh, f, rayBetween(from, to), fa);
            const bool hitB = U::castRayFaceWorld(instance, f, rayBetween(moved(from), moved(to)), fb);
            EXPECT_EQ(hitA, hitB);
            EXPECT_NEAR(fa.getReal(), fb.getReal(), 1e-4f);
        }
    }
    mesh->removeReference();
}

TEST(zvaiNavMeshUtilsGeometryTest, ClosestPointOnConvexFacesMatchesAnExactReference)
{
    zvPseudoRandomGenerator random(1234);
    for (int trial = 0; trial < 300; ++trial)
    {
        // A convex polygon on a tilted plane z = gx x + gy y + c.
        const int n = 3 + int(random.nextReal01() * 6.0f);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i)
        {
            angles.push_back(random.nextReal01() * 6.2831853);
        }
        // Points on a circle taken by rising angle form a convex, counter-clockwise polygon, and
        // tilting its plane keeps it convex. The inside test relies on that order.
        std::sort(angles.begin(), angles.end());
        const double gx = random.nextReal11(), gy = random.nextReal11(), c = random.nextReal11() * 3.0;
        const double radius = 0.5 + 4.0 * random.nextReal01();
        std::vector<zvVector4f> corners;
        std::vector<double> px, py, pz;
        for (double a : angles)
        {
            const float x = float(radius * std::cos(a)), y = float(radius * std::sin(a));
            const float z = float(gx * x + gy * y + c);
            corners.push_back(v(x, y, z));
            // The reference takes the corners after rounding to float, so it measures the same
            // polygon as the mesh.
            px.push_back(x);
            py.push_back(y);
            pz.push_back(z);
        }
        zvaiNavMesh mesh;
        zvaiTest::addPolygon(mesh, corners);
        const zvVector4f q = random.nextVectorInRange(v(-8, -8, -8), v(8, 8, 8));

        // Reference: the plane projection when inside, else the nearest edge point, in doubles.
        const double nx = -gx, ny = -gy, nz = 1.0, nn = nx * nx + ny * ny + nz * nz;
        const double qx = q.getComponent<0>(), qy = q.getComponent<1>(), qz = q.getComponent<2>();
        // The normal (-gx, -gy, 1) is not of unit length, hence the division by its squared length
        // nn. For a flat polygon with gx = gy = 0 this gives d = qz - c, and subtracting d * n
        // drops the point straight onto the plane.
        const double d = (nx * (qx - px[0]) + ny * (qy - py[0]) + nz * (qz - pz[0])) / nn;
        const double sx = qx - d * nx, sy = qy - d * ny, sz = qz - d * nz;
        bool inside = true;
        double best = 1e300, bx = 0, by = 0, bz = 0;
        for (int i = 0; i < n; ++i)
        {
            const int j = (i + 1) % n;
            const double ex = px[j] - px[i], ey = py[j] - py[i], ez = pz[j] - pz[i];
            // Looking at x and y is enough, as the plane is never vertical: the projection is
            // inside when it lies left of, or on, each edge.
            inside = inside && (ex * (sy - py[i]) - ey * (sx - px[i])) >= 0.0;
            // Position of the nearest point along the edge's line, 0 at corner i and 1 at corner
            // j. For an edge (0,0)-(2,0) and the point (3,1), t = 6 / 4 = 1.5, which the clamp
            // turns into the end corner.
            double t = (ex * (qx - px[i]) + ey * (qy - py[i]) + ez * (qz - pz[i])) / (ex * ex + ey * ey + ez * ez);
            t = std::clamp(t, 0.0, 1.0);
            const double cx = px[i] + t * ex, cy = py[i] + t * ey, cz = pz[i] + t * ez;
            const double dist = (cx - qx) * (cx - qx) + (cy - qy) * (cy - qy) + (cz - qz) * (cz - qz);
            if (dist < best)
            {
                best = dist;
                bx = cx;
                by = cy;
                bz = cz;
            }
        }
        const zvVector4f expected = inside ? v(float(sx), float(sy), float(sz)) : v(float(bx), float(by), float(bz));
        zvVector4f actual;
        U::getClosestPointOnFace(mesh, q, 0, actual);
        expectNear(expected, actual, 2e-4f);

        Loop loop(corners);
        zvVector4f fromLoop;
        U::getClosestPointOnVertexLoop(loop.m_points, q, fromLoop);
        // Face and loop forms must agree to the last bit, not just within rounding.
        expectNear(actual, fromLoop, 0.0f);
    }
}

TEST(zvaiNavMeshUtilsGeometryTest, ClosestPointTiesAndShortFaces)
{
    // A point above the shared diagonal of the square's two fan triangles,
    // and one outside the corner both triangles share.
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, {v(0, 0, 0), v(2, 0, 0), v(2, 2, 0), v(0, 2, 0)});
    zvVector4f out;
    // The fan starts at corner 0, so its triangles share the diagonal from (0,0) to (2,2), and
    // both give the same nearest point.
    U::getClosestPointOnFace(mesh, v(1, 1, 3), 0, out);
    expectNear(v(1, 1, 0), out, 1e-6f);
    U::getClosestPointOnFace(mesh, v(3, 3, 0), 0, out);
    expectNear(v(2, 2, 0), out, 1e-6f);

    zvVector4f normal;
    // True means that the point projects into the triangle. The two legs are perpendicular unit
    // vectors, so their cross product already has length 1.
    EXPECT_TRUE(U::closestPointOnTriangle(v(0.2f, 0.2f, 1), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), out, &normal));
    expectNear(v(0.2f, 0.2f, 0), out, 1e-6f);
    expectNear(v(0, 0, 1), normal, 0.0f);
    EXPECT_FALSE(U::closestPointOnTriangle(v(-1, -1, 0), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), out));
    // On false the output still holds the nearest point, here the corner at the origin.
    expectNear(v(0, 0, 0), out, 0.0f);

    zvaiNavMesh* twoEdges = new zvaiNavMesh();
    zvaiTest::addPolygon(*twoEdges, {v(0, 0, 0), v(1, 0, 0)});
    zvaiNavMeshInstance instance;
    instance.tempInit(twoEdges);
    // The mesh is still used below, so it depends from here on the reference held by the instance.
    twoEdges->removeReference();
    const zvVector4f q = v(0.25f, 4.0f, 1.0f);
    U::getClosestPointOnFace(*twoEdges, q, 0, out);
    // Two edges enclose no area, so all three forms hand back the query point itself, the world
    // form included.
    expectNear(q, out, 0.0f);
    U::getClosestPointOnFaceLocal(instance, q, 0, out);
    expectNear(q, out, 0.0f);
    U::getClosestPointOnFaceWorld(instance, q, 0, out);
    expectNear(q, out, 0.0f);
}

TEST(zvaiNavMeshUtilsGeometryTest, OverlapTests)
{
    // Touching the box counts as overlap. The zero-length and axis-parallel rows cover segments
    // whose direction has zero components, where a plain slab division would fail.
    const zvAabb box(v(0, 0, 0), v(1, 1, 1));
    struct Case
    {
        zvVector4f m_start, m_end;
        bool m_overlaps;
    };
    const Case cases[] = {
        {v(-1, 0.5f, 0.5f), v(0, 0.5f, 0.5f), true},      // ends on a face of the box
        {v(0.5f, 0.5f, 0.5f), v(0.5f, 0.5f, 0.5f), true}, // a point inside
        {v(2, 0.5f, 0.5f), v(2, 0.5f, 0.5f), false},      // a point outside
        {v(-1, 2, 0.5f), v(2, 2, 0.5f), false},           // parallel, outside
        {v(-1, -1, -1), v(2, 2, 2), true},                // through
        {v(-1, 0.5f, 0.5f), v(-0.01f, 0.5f, 0.5f), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.m_overlaps, U::segmentOverlapsAabb(c.m_start, c.m_end, box));
    }

    zvVector4f zero;
    zero.setZero();
    zvSimdReal fraction;
    // The direction runs parallel to the triangle's plane, so there is no crossing to report.
    EXPECT_FALSE(U::intersectLineTriangle(v(0, 0, 1), v(1, 0, 0), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), zero, fraction));
    EXPECT_TRUE(
        U::intersectLineTriangle(v(0.2f, 0.2f, 1), v(0, 0, -2), v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), zero, fraction));
    // The direction goes from z = 1 to z = -1 and meets the plane z = 0 halfway. The fraction is
    // measured in lengths of the direction vector.
    EXPECT_FLOAT_EQ(0.5f, fraction.getReal());
    // The other winding counts too.
    EXPECT_TRUE(
        U::intersectLineTriangle(v(0.2f, 0.2f, 1), v(0, 0, -2), v(0, 0, 0), v(0, 1, 0), v(1, 0, 0), zero, fraction));

    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, s_square);
    // The square lies at z = 2: the first box spans 1.5 to 2.5 and is cut by it, the second starts
    // above it at 2.5.
    EXPECT_TRUE(U::aabbOverlapsFace(zvAabb(v(0.4f, 0.4f, 1.5f), v(0.6f, 0.6f, 2.5f)), mesh, 0));
    EXPECT_FALSE(U::aabbOverlapsFace(zvAabb(v(0.4f, 0.4f, 2.5f), v(0.6f, 0.6f, 3.5f)), mesh, 0));
}

TEST(zvaiNavMeshUtilsGeometryTest, ConvexPolygonWidth)
{
    zvArray<zvVector4f> corners;
    // Open corner list: unlike Loop, the first corner is not repeated.
    for (const zvVector4f& c : {v(0, 0, 0), v(2, 0, 0), v(2, 1, 0), v(0, 1, 0)})
    {
        corners.pushBack(c);
    }
    // -2 is no corner index, so the check on base also shows that it was written.
    int base = -2, antipode = -2;
    zvVector4f width;
    U::calcConvexPolygonWidth(corners, up(), base, antipode, width);
    // The width comes back in w. A 2 x 1 rectangle is narrowest between its long sides, which
    // gives 1.
    EXPECT_NEAR(1.0f, width.getComponent<3>(), 1e-6f);
    // Base on a long side: the bottom (from corner 0) or the top (from corner 2).
    EXPECT_TRUE(base == 0 || base == 2) << base;

    // All corners on one line: reported, and the walks end.
    corners.clear();
    for (const zvVector4f& c : {v(0, 0, 0), v(1, 0, 0), v(2, 0, 0), v(3, 0, 0)})
    {
        corners.pushBack(c);
    }
    zvTest::MessageCapture capture;
    U::calcConvexPolygonWidth(corners, up(), base, antipode, width);
    // With no area there is no meaningful width, so only the report and the return from the call
    // are checked.
    EXPECT_FALSE(capture.lines().empty());
    corners.clearAndDeallocate();
}

TEST(zvaiNavMeshUtilsGeometryTest, LoopsAndBoxes)
{
    Loop cw({v(0, 0, 0), v(0, 1, 0), v(1, 1, 0), v(1, 0, 0)});
    zvVector4f n;
    U::calcVertexLoopNormal(cw.m_points, n);
    expectNear(v(0, 0, -1), n, 1e-6f);
    Loop line({v(0, 0, 0), v(1, 0, 0), v(2, 0, 0)});
    U::calcVertexLoopNormal(line.m_points, n);
    // For collinear points the loop form falls back to +z, while calcPolygonNormal returns the
    // zero vector for the same input.
    expectNear(v(0, 0, 1, 0), n, 0.0f, 4);
    U::calcPolygonNormal(line.m_points, n);
    expectNear(v(0, 0, 0, 0), n, 0.0f, 4);

    // The last entry is taken as the repeated first corner, whatever it holds.
    zvArray<zvVector4f> points;
    for (const zvVector4f& c : {v(0, 0, 0), v(1, 2, 3), v(50, 50, 50)})
    {
        points.pushBack(c);
    }
    zvAabb box;
    U::calcPointsAabb(points, v(0.1f, 0.1f, 0.1f, 0), box);
    // The box spans (0,0,0) to (1,2,3), grown by 0.1 on each side; the entry at 50 must not
    // stretch it.
    expectNear(v(-0.1f, -0.1f, -0.1f), box.m_min, 1e-6f);
    expectNear(v(1.1f, 2.1f, 3.1f), box.m_max, 1e-6f);
    points.clearAndDeallocate();

    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, s_square);
    U::calcFaceAabb(mesh, 0, v(0.1f, 0.1f, 0.1f, 0), box);
    expectNear(v(-0.1f, -0.1f, 1.9f), box.m_min, 1e-6f);
    expectNear(v(1.1f, 1.1f, 2.1f), box.m_max, 1e-6f);

    zvTransformf t;
    t.setIdentity();
    t.getTranslation().set(0, 0, 10);
    U::transformMesh(t, mesh, false);
    // The square moves from z = 2 to z = 12 and the box keeps a margin of 0.05 around it: 12 -
    // 0.05 = 11.95.
    expectNear(v(-0.05f, -0.05f, 11.95f), mesh.m_aabb.m_min, 1e-5f);
    U::transformMesh(t, mesh, true);
    // The second move starts from the moved vertices: 22 - 0.05. The margin stays 0.05 and does
    // not add up over calls.
    expectNear(v(-0.05f, -0.05f, 21.95f), mesh.m_aabb.m_min, 1e-5f);
}

TEST(zvaiNavMeshUtilsGeometryTest, CastsIntoOneFace)
{
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, {v(0, 0, 0), v(2, 0, 0), v(2, 2, 0), v(0, 2, 0)});
    // Through the shared diagonal: one hit at the plane.
    zvSimdReal fraction(-1.0f);
    EXPECT_TRUE(U::castRayFace(mesh, 0, rayBetween(v(1, 1, 1), v(1, 1, -1)), fraction));
    EXPECT_FLOAT_EQ(0.5f, fraction.getReal());

    // The ray's own fraction stops it short of the face; the sphere sweeps the whole direction.
    fraction = zvSimdReal(-1.0f);
    // The segment is 8 long, so 0.4 of it ends at z = 4 - 3.2 = 0.8, above the face.
    EXPECT_FALSE(U::castRayFace(mesh, 0, rayBetween(v(1, 1, 4), v(1, 1, -4), 0.4f), fraction));
    EXPECT_EQ(-1.0f, fraction.getReal());
    EXPECT_TRUE(U::castSphereFace(mesh, 0, rayBetween(v(1, 1, 4), v(1, 1, -4), 0.4f), zvSimdReal(0.5f), fraction));
    // The sphere touches when its centre is at z = 0.5: (4 - 0.5) / 8 = 0.4375, which lies beyond
    // the ray's fraction of 0.4.
    EXPECT_NEAR(0.4375f, fraction.getReal(), 1e-4f);

    // A miss leaves the fraction as it was.
    fraction = zvSimdReal(-1.0f);
    EXPECT_FALSE(U::castRayFace(mesh, 0, rayBetween(v(5, 5, 1), v(5, 5, -1)), fraction));
    EXPECT_FALSE(U::castSphereFace(mesh, 0, rayBetween(v(5, 5, 1), v(5, 5, -1)), zvSimdReal(0.5f), fraction));
    EXPECT_EQ(-1.0f, fraction.getReal());

    // The line is not limited to the ray's segment.
    EXPECT_TRUE(U::lineIntersectsFace(mesh, 0, rayBetween(v(1, 1, 4), v(1, 1, 3)), fraction));
    // The ray spans one unit from z = 4 to z = 3, so the plane lies 4 such lengths from the start.
    EXPECT_FLOAT_EQ(4.0f, fraction.getReal());
}

TEST(zvaiNavMeshUtilsGeometryTest, ClosestBoundaryEdge)
{
    zvaiNavMesh mesh;
    zvaiTest::buildGrid(mesh, 3, 3);
    zvVector4f result;
    // The middle face has no boundary edge.
    EXPECT_EQ(-1, U::getClosestBoundaryEdgeOnFace(mesh, 4, v(1.5f, 1.5f, 0), up(), result));
    // With no edge found, w holds the largest real, so a caller looking for the smallest distance
    // can compare it without a special case.
    expectNear(v(0, 0, 0, ZV_REAL_MAX), result, 0.0f, 4);
    // A corner face: over its corner the first of the two boundary edges wins.
    EXPECT_EQ(0, U::getClosestBoundaryEdgeOnFace(mesh, 0, v(0, 0, 7), up(), result));
    // The height of 7 is ignored: distance is measured across the up direction. Both edges are
    // then at 0, and the later one does not replace the first.
    expectNear(v(0, 0, 0, 0), result, 1e-6f, 4);
    EXPECT_EQ(3, U::getClosestBoundaryEdgeOnFace(mesh, 0, v(0.1f, 0.5f, -3), up(), result));
    // The left side, edge 3, is 0.1 away; w holds the squared distance, 0.01.
    expectNear(v(0, 0.5f, 0, 0.01f), result, 1e-6f, 4);
    // A blocked internal edge counts as a boundary.
    mesh.m_edges[4 * 4 + 1].m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    EXPECT_EQ(17, U::getClosestBoundaryEdgeOnFace(mesh, 4, v(1.5f, 1.5f, 0), up(), result));
}

TEST(zvaiNavMeshUtilsGeometryTest, RandomPointsFallInFanTrianglesByArea)
{
    // A pentagon whose three fan triangles have areas in the ratio 2 : 6 : 3.
    zvaiNavMesh mesh;
    zvaiTest::addPolygon(mesh, {v(0, 0, 0), v(2, 0, 0), v(2, 1, 0), v(0, 3, 0), v(-1, 2, 0)});
    // From corner 0 the cross products are 2*1 - 0*2 = 2, 2*3 - 1*0 = 6 and 0*2 - 3*(-1) = 3. The
    // common factor of two cancels in the shares: 2/11, 6/11 and 3/11.
    const float twiceAreas[3] = {2.0f, 6.0f, 3.0f};
    const float total = twiceAreas[0] + twiceAreas[1] + twiceAreas[2];
    zvPseudoRandomGenerator random(99);
    int counts[3] = {0, 0, 0};
    const int samples = 30000;
    const zvVector4f corners[5] = {v(0, 0, 0), v(2, 0, 0), v(2, 1, 0), v(0, 3, 0), v(-1, 2, 0)};
    for (int s = 0; s < samples; ++s)
    {
        zvVector4f p;
        U::getRandomPointOnFace(mesh, 0, random, p);
        for (int k = 0; k < 3; ++k)
        {
            zvVector4f q;
            // Rounding can put a point just off a triangle, so a tiny distance also counts as
            // inside. The break counts a point on a shared diagonal once, for the earlier
            // triangle.
            if (U::closestPointOnTriangle(p, corners[0], corners[k + 1], corners[k + 2], q) ||
                q.distanceToSquared(p).getReal() < 1e-10f)
            {
                ++counts[k];
                break;
            }
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        // Shares are taken of all samples, so points outside the polygon would lower the sums and
        // show up here. With 30000 samples the random spread is about 0.003, well within the
        // tolerance.
        EXPECT_NEAR(twiceAreas[k] / total, float(counts[k]) / samples, 0.015f) << k;
    }

    zvaiNavMesh two;
    zvaiTest::addPolygon(two, {v(0, 0, 0), v(1, 0, 0)});
    zvVector4f untouched(7, 7, 7, 7);
    U::getRandomPointOnFace(two, 0, random, untouched);
    // Unlike the closest point query, which returns its input, this one does not write its output
    // for a face of two edges.
    expectNear(v(7, 7, 7, 7), untouched, 0.0f, 4);
}

TEST(zvaiNavMeshUtilsFaceCenterTest, TheVertexNearestAnEnclosedBoundaryBecomesFirst)
{
    const zvVector4f up(0.0f, 0.0f, 1.0f, 0.0f);
    // Gives an edge a link so that it counts as connected. Edge 0 of face 0 is only a placeholder,
    // not a true neighbour, so these meshes suit no test that follows links.
    auto connect = [](zvaiNavMesh& mesh, int e)
    {
        mesh.getEdge(e).m_oppositeEdge = 0;
        mesh.getEdge(e).m_oppositeFace = 0;
    };
    // Vertex 1 sees the boundary edge 2 at a squared distance of 1, below
    // both connected edges around it (5 and 20): it becomes the centre.
    zvaiNavMesh quad;
    const int f = zvaiTest::addPolygon(quad, {zvVector4f(-3.0f, 0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                              zvVector4f(1.0f, -2.0f, 0.0f, 0.0f), zvVector4f(1.0f, 2.0f, 0.0f, 0.0f)});
    EXPECT_EQ(0, zvaiNavMeshUtils::findBestFaceCenterEdge(quad, f, up)) << "no connected edge";
    connect(quad, 1);
    EXPECT_EQ(0, zvaiNavMeshUtils::findBestFaceCenterEdge(quad, f, up)) << "one connected edge";
    connect(quad, 3);
    EXPECT_EQ(1, zvaiNavMeshUtils::findBestFaceCenterEdge(quad, f, up));
    // A blocked edge counts as a boundary.
    quad.getEdge(3).m_flags |= zvaiNavMesh::EDGE_BLOCKED;
    // Blocking edge 3 leaves one connected edge, so the answer returns to that of the earlier
    // single-link case.
    EXPECT_EQ(0, zvaiNavMeshUtils::findBestFaceCenterEdge(quad, f, up));

    // Squared distance 1 against a connected edge of squared length 1 + 1/510
    // is within the margin of 1/255: the face keeps its first vertex.
    zvaiNavMesh margin;
    const float y = std::sqrt(1.0f / 510.0f);
    const int g = zvaiTest::addPolygon(margin, {zvVector4f(-3.0f, 0.0f, 0.0f, 0.0f), zvVector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                                zvVector4f(1.0f, -y, 0.0f, 0.0f), zvVector4f(1.0f, 2.0f, 0.0f, 0.0f)});
    connect(margin, 1);
    connect(margin, 3);
    EXPECT_EQ(0, zvaiNavMeshUtils::findBestFaceCenterEdge(margin, g, up));

    // Triangles never change.
    zvaiNavMesh triangle;
    const int t =
        zvaiTest::addPolygon(triangle, {zvVector4f(0.0f, 0.0f, 0.0f, 0.0f), zvVector4f(9.0f, 0.0f, 0.0f, 0.0f),
                                        zvVector4f(0.0f, 9.0f, 0.0f, 0.0f)});
    connect(triangle, 0);
    connect(triangle, 1);
    // Two edges are connected, as many as when the quad changed its first vertex, so it is the
    // triangle shape that keeps 0 here.
    EXPECT_EQ(0, zvaiNavMeshUtils::findBestFaceCenterEdge(triangle, t, up));
}
