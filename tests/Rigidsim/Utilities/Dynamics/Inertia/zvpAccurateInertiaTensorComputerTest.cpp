/*
 * Checks the mass properties computed for the convex hull of a point set: volume, centre and
 * inertia at unit mass. Results are compared with closed formulas for simple solids, with an
 * independent sum over a grid, and with rotated copies of themselves. Point sets reach the library
 * as strided views of vectors, and hull() also checks success. The last test goes through a shape
 * instead and depends on order: the bounding box answers until the component is requested, and the
 * hull answers afterwards. That switch sits in a static function pointer, which the fixture clears
 * after each test.
 */
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/Reflection/Registration/zvStaticRegistration.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
    using Points = std::vector<zvVector4f>;

    // The result is a view of the vector's own memory, so the points must outlive its use. The
    // stride is a whole vector, which steps over the fourth component.
    zvStridedVertices strided(const Points& p)
    {
        return zvStridedVertices(reinterpret_cast<const zvFloat32*>(p.data()), int(p.size()), sizeof(zvVector4f));
    }

    // The bits of i choose the coordinates: i = 5 (binary 101) gives (side, 0, side). One corner
    // is at the origin, so the centre lies at side / 2 and not at zero.
    Points cube(float side = 1.0f)
    {
        Points p;
        for (int i = 0; i < 8; i++)
            p.emplace_back(i & 1 ? side : 0.0f, i & 2 ? side : 0.0f, i & 4 ? side : 0.0f);
        return p;
    }

    // Without a result pointer, success is expected here; with one, the code is handed over and
    // the caller must check it.
    zvMassProperties hull(const Points& p, float radius, zvResult* result = nullptr)
    {
        zvMassProperties out;
        const zvResult r = zvpAccurateInertiaTensorComputer::computeHullMassProperties(strided(p), radius, out);
        if (result)
            *result = r;
        else
            EXPECT_TRUE(r.isSuccess());
        return out;
    }

    // Treats b as the reference that scales the tolerances. The volume is relative, the centre
    // absolute, and the mass is not compared.
    void expectSame(const zvMassProperties& a, const zvMassProperties& b, float rel = 1e-5f, float centre = 1e-5f)
    {
        EXPECT_NEAR(a.m_volume, b.m_volume, rel * b.m_volume);
        for (int k = 0; k < 3; k++)
        {
            EXPECT_NEAR(a.m_centerOfMass.getComponent(k), b.m_centerOfMass.getComponent(k), centre);
            // Off-diagonal entries are often zero and would get no tolerance of their own, so
            // every entry is scaled by the first diagonal one. The small constant covers tensors
            // close to zero.
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(a.m_inertiaTensor(k, c), b.m_inertiaTensor(k, c), rel * b.m_inertiaTensor(0, 0) + 1e-12f);
        }
    }

    /// Unit-mass properties of the points' hull sampled on a 128^3 grid of their box,
    /// the hull's planes found by trying every vertex triple.
    struct Reference
    {
        double m_volume = 0, m_centre[3] = {0, 0, 0}, m_inertia[3][3] = {};
    };

    // Shares no code with the library. A plane through three points bounds the hull when no points
    // lie on both sides of it; grid cells whose centres are behind all such planes are summed into
    // volume, centre and inertia. The cost is the cube of the point count for the planes, then
    // 128^3 = 2097152 samples tested against them, so it suits small sets.
    Reference bruteForce(const Points& points)
    {
        struct Plane
        {
            double n[3], d;
        };
        std::vector<Plane> planes;
        const int n = int(points.size());
        // Widens to double, so that rounding in the products below stays far under the 1e-7 side
        // test.
        auto at = [&](int i, int k) { return double(points[i].getComponent(k)); };
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                for (int k = j + 1; k < n; k++)
                {
                    double u[3], v[3], c[3];
                    for (int a = 0; a < 3; a++)
                    {
                        u[a] = at(j, a) - at(i, a);
                        v[a] = at(k, a) - at(i, a);
                    }
                    c[0] = u[1] * v[2] - u[2] * v[1];
                    c[1] = u[2] * v[0] - u[0] * v[2];
                    c[2] = u[0] * v[1] - u[1] * v[0];
                    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
                    // Collinear or repeated points span no plane, and dividing by this length
                    // would give a useless normal.
                    if (len < 1e-9)
                        continue;
                    Plane p = {{c[0] / len, c[1] / len, c[2] / len}, 0};
                    p.d = -(p.n[0] * at(i, 0) + p.n[1] * at(i, 1) + p.n[2] * at(i, 2));
                    int above = 0, below = 0;
                    for (int m = 0; m < n; m++)
                    {
                        const double s = p.n[0] * at(m, 0) + p.n[1] * at(m, 1) + p.n[2] * at(m, 2) + p.d;
                        // The tolerance keeps the three defining points, and others in the same
                        // plane, from counting as above or below through rounding.
                        above += s > 1e-7;
                        below += s < -1e-7;
                    }
                    // Points on both sides mean the plane cuts through the set and is not a face.
                    if (above && below)
                        continue;
                    // Turns the normal outwards, so that inside means a value of zero or less for
                    // every stored plane.
                    if (above)
                    {
                        for (double& x : p.n)
                            x = -x;
                        p.d = -p.d;
                    }
                    // A face with more than three vertices is stored once per triple, four times
                    // for a square. The copies cost time but do not change the inside test.
                    planes.push_back(p);
                }
        double lo[3], hi[3];
        for (int a = 0; a < 3; a++)
        {
            lo[a] = hi[a] = at(0, a);
            for (int m = 1; m < n; m++)
            {
                lo[a] = std::min(lo[a], at(m, a));
                hi[a] = std::max(hi[a], at(m, a));
            }
        }
        const int g = 128;
        double step[3], sum = 0, first[3] = {0, 0, 0}, second[3][3] = {};
        for (int a = 0; a < 3; a++)
            step[a] = (hi[a] - lo[a]) / g;
        for (int ix = 0; ix < g; ix++)
            for (int iy = 0; iy < g; iy++)
                for (int iz = 0; iz < g; iz++)
                {
                    // Samples lie at cell centres: with a box from 0 to 1 the first is at 0.5 /
                    // 128, not on the boundary.
                    const double x[3] = {lo[0] + (ix + 0.5) * step[0], lo[1] + (iy + 0.5) * step[1],
                                         lo[2] + (iz + 0.5) * step[2]};
                    bool inside = true;
                    for (const Plane& p : planes)
                        if (p.n[0] * x[0] + p.n[1] * x[1] + p.n[2] * x[2] + p.d > 0)
                        {
                            inside = false;
                            break;
                        }
                    if (!inside)
                        continue;
                    // Counts samples inside. The divisions below need at least one, so the set
                    // must have some thickness in every direction.
                    sum += 1;
                    for (int a = 0; a < 3; a++)
                    {
                        first[a] += x[a];
                        for (int b = 0; b < 3; b++)
                            second[a][b] += x[a] * x[b];
                    }
                }
        Reference r;
        // Each counted sample stands for one whole cell, so the volume is off by the cells the
        // surface cuts through.
        r.m_volume = sum * step[0] * step[1] * step[2];
        for (int a = 0; a < 3; a++)
            r.m_centre[a] = first[a] / sum;
        double c[3][3];
        // Mean product minus product of means moves the second moments to the centre of mass;
        // dividing by the count makes the mass 1.
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                c[a][b] = second[a][b] / sum - r.m_centre[a] * r.m_centre[b];
        // A diagonal entry is the sum of the other two variances. For a unit cube each variance is
        // 1/12, the trace 1/4, and the entry 1/4 - 1/12 = 1/6, as in the first test below.
        const double trace = c[0][0] + c[1][1] + c[2][2];
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++)
                r.m_inertia[a][b] = (a == b ? trace : 0.0) - c[a][b];
        return r;
    }

    class AccurateHull : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The library's registration lists the component; requesting it by name plugs it in.
            zvModuleRegistration::registerModule();
            for (zvOptionalComponent* c = zvOptionalComponent::getFirst(); c; c = c->getNext())
                if (std::strcmp(c->getName(), "zvpAccurateInertiaTensorComputer") == 0)
                    m_component = c;
            // A fatal failure in SetUp() keeps the test body from running, so the tests may use
            // m_component without a check.
            ASSERT_NE(m_component, nullptr);
        }
        // The pointer is static: a function plugged in by one test would otherwise still answer in
        // the next.
        void TearDown() override { zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = ZV_NULL; }
        zvOptionalComponent* m_component = nullptr;
    };
} // namespace

TEST_F(AccurateHull, SolidsPointsSegmentsAndSlabs)
{
    const zvMassProperties solid = hull(cube(), 0.0f);
    EXPECT_NEAR(solid.m_volume, 1.0f, 1e-6f);
    EXPECT_EQ(solid.m_mass, 1.0f);
    EXPECT_NEAR(solid.m_centerOfMass.getComponent<1>(), 0.5f, 1e-6f);
    EXPECT_NEAR(solid.m_inertiaTensor(0, 0), 1.0f / 6.0f, 1e-6f);

    // The radius adds surface area times 0.1 and one sphere: 1 + 6 x 0.1 + 0.00418879 =
    // 1.60418879.
    const zvMassProperties rounded = hull(cube(), 0.1f);
    EXPECT_NEAR(rounded.m_volume, 1.60418879f, 1e-6f);
    // The inertia grows by two thirds of the added share of the volume: 0.60418879 / 1.60418879 is
    // about 0.3766, so the factor is about 1.251 and 1/6 becomes about 0.2085.
    EXPECT_NEAR(rounded.m_inertiaTensor(2, 2), 1.0f / 6.0f * (1 + 2 * 0.60418879f / (3 * 1.60418879f)), 1e-6f);

    // A planar set becomes a slab of thickness 2 x 0.01 at the first try...
    const Points flat = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)};
    const zvMassProperties slab = hull(flat, 0.0f);
    EXPECT_NEAR(slab.m_volume, 0.5f * 0.02f, 1e-7f);
    // Thickening goes equally to both sides of the plane, so the centre stays at the triangle's
    // centroid, (0 + 1 + 0) / 3.
    EXPECT_NEAR(slab.m_centerOfMass.getComponent<0>(), 1.0f / 3.0f, 1e-6f);
    // ... and a tiny one (a slab of 2e-6 first) is grown further until its volume suffices.
    const Points tiny = {zvVector4f(0, 0, 0), zvVector4f(0.01f, 0, 0), zvVector4f(0, 0.02f, 0)};
    const zvMassProperties grown = hull(tiny, 0.0f);
    // The area is 0.0001, so the first slab holds 0.0001 x 0.02 = 2e-6. Reaching this bound takes
    // a thickness of about 0.12. Only the lower bound is checked, as the final thickness depends
    // on how the growth steps fall.
    EXPECT_GE(grown.m_volume, 1.1920929e-5f);
    EXPECT_EQ(grown.m_mass, 1.0f);

    struct Capsule
    {
        Points m_points;
        zvVector4f m_a, m_b;
        float m_radius;
    };
    // The calls below pass a radius of 0, yet a segment must still have volume, so this small
    // radius is what the result is compared with.
    const float minRadius = 1.1920929e-5f;
    // The second set is collinear and out of order: the capsule must run between the extremes 1
    // and 3, with the point at 2 adding nothing.
    const Capsule capsules[] = {
        {{zvVector4f(0, 0, 0), zvVector4f(1, 2, 2)}, zvVector4f(0, 0, 0), zvVector4f(1, 2, 2), minRadius},
        {{zvVector4f(2, 0, 0), zvVector4f(3, 0, 0), zvVector4f(1, 0, 0)},
         zvVector4f(1, 0, 0),
         zvVector4f(3, 0, 0),
         minRadius},
    };
    for (const Capsule& c : capsules)
    {
        zvMassProperties expected;
        zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(c.m_a, c.m_b, c.m_radius, 1.0f, expected);
        expectSame(hull(c.m_points, 0.0f), expected);
    }

    // Equal points collapse into one, and the radius alone then gives the solid, a sphere.
    const zvMassProperties point = hull({zvVector4f(5, 5, 5), zvVector4f(5, 5, 5)}, 0.5f);
    zvMassProperties sphere;
    zvInertiaTensorComputer::computeSphereVolumeMassProperties(0.5f, 1.0f, sphere);
    expectSame(point, sphere);
    EXPECT_TRUE(m_component->isUsed());
}

TEST_F(AccurateHull, SetsWithoutAHullFailAndLeaveTheOutput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Points none;
    // One NaN coordinate among otherwise valid points is enough to make the whole call fail.
    const Points nan = {zvVector4f(0, 0, 0), zvVector4f(std::nanf(""), 1, 1), zvVector4f(1, 1, 1)};
    const Points flat = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)};
    struct Case
    {
        const Points* m_points;
        float m_radius;
    };
    for (const Case& c : {Case{&none, 0.0f}, Case{&nan, 0.0f}, Case{&flat, inf}})
    {
        zvMassProperties out;
        // A marker that a computed volume would overwrite, so a write made before the failure was
        // noticed would show.
        out.m_volume = 42.0f;
        EXPECT_TRUE(zvpAccurateInertiaTensorComputer::computeHullMassProperties(strided(*c.m_points), c.m_radius, out)
                        .isFailure());
        EXPECT_EQ(out.m_volume, 42.0f);
    }
}

TEST_F(AccurateHull, AgreesWithABruteForceSumAndRotates)
{
    // The seed fixes the engine's numbers, but the standard leaves the distribution's algorithm
    // open, so the points can differ between standard libraries. The checks must therefore hold
    // for sets in general.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // A round set, a long one and a nearly flat one that is still a solid.
    const zvVector4f stretches[] = {zvVector4f(1, 1, 1), zvVector4f(4, 0.5f, 1), zvVector4f(1, 1, 0.05f)};
    for (const zvVector4f& stretch : stretches)
    {
        // Gives 8 to 40 points; 40 points already mean 9880 triples in bruteForce().
        const int n = 8 + int(rng() % 33);
        Points points;
        for (int i = 0; i < n; i++)
        {
            // One draw per statement: the order of draws within one call's arguments is the compiler's.
            const float z = u(rng), y = u(rng), x = u(rng);
            zvVector4f p(x, y, z);
            p.mul(stretch);
            points.push_back(p);
        }
        const zvMassProperties ours = hull(points, 0.0f);
        const Reference ref = bruteForce(points);
        // The largest half extent sets the tolerance for the centre: 0.04 for the stretch by 4,
        // and 0.01 for the others.
        const double size = std::max({stretch.getComponent<0>(), stretch.getComponent<1>(), stretch.getComponent<2>()});
        EXPECT_NEAR(ours.m_volume, ref.m_volume, 0.01 * ref.m_volume) << n;
        // The trace serves as the scale, because off-diagonal entries may be near zero and a
        // tolerance relative to themselves would be too strict.
        const double scale = ref.m_inertia[0][0] + ref.m_inertia[1][1] + ref.m_inertia[2][2];
        for (int a = 0; a < 3; a++)
        {
            EXPECT_NEAR(ours.m_centerOfMass.getComponent(a), ref.m_centre[a], 0.01 * size);
            for (int b = 0; b < 3; b++)
                EXPECT_NEAR(ours.m_inertiaTensor(a, b), ref.m_inertia[a][b], 0.01 * scale) << a << b;
        }

        zvRotationf rot;
        // The axis has unit length: 0.36 + 0.64 = 1.
        rot.setAxisAngle(zvVector4f(0.0f, 0.6f, 0.8f), 1.1f);
        Points turned;
        for (const zvVector4f& p : points)
        {
            zvVector4f q;
            q.setRotatedDir(rot, p);
            turned.push_back(q);
        }
        // Volume and mass do not change under rotation, so they are copied; only the tensor and
        // the centre are turned.
        zvMassProperties expected = ours;
        expected.m_inertiaTensor.setMul(rot, ours.m_inertiaTensor);
        // Completes R I R^T. The input is copied first because the destination is the same matrix,
        // which would otherwise be overwritten while being read.
        expected.m_inertiaTensor.setMulByTranspose(zvMatrix3f(expected.m_inertiaTensor), rot);
        expected.m_centerOfMass.setRotatedDir(rot, ours.m_centerOfMass);
        // The turned set lies on another 14-bit grid of its box (a step is 2 size / 16384): agree to two steps.
        expectSame(hull(turned, 0.0f), expected, 1e-3f, float(size) * 2.5e-4f);
    }
}

TEST_F(AccurateHull, ReplacesTheBoxOfAShapeOnlyWhenRequested)
{
    zvRotationf rot;
    // The turn makes the two methods disagree clearly: the hull keeps its volume of 4 x 2 x 1 = 8,
    // while the bounding box grows to about 16.4.
    rot.setAxisAngle(zvVector4f(0, 0, 1), 0.5f);
    Points corners;
    for (int i = 0; i < 8; i++)
    {
        zvVector4f q;
        q.setRotatedDir(rot, zvVector4f(i & 1 ? 2.0f : -2.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 0.5f : -0.5f));
        corners.push_back(q);
    }
    zvArray<zvVector4f> noPlanes;
    zvpConvexVerticesShape* shape = new zvpConvexVerticesShape(strided(corners), noPlanes, 0.0f);

    zvMassProperties aabb, exact, rotatedBox;
    // Must come before request(): the same call gives the hull's values afterwards.
    zvpInertiaTensorComputer::computeShapeVolumeMassProperties(shape, 1.0f, aabb);
    zvInertiaTensorComputer::computeVertexAabbVolumeMassProperties(strided(corners), 0.0f, rotatedBox);
    EXPECT_NEAR(aabb.m_volume, rotatedBox.m_volume, 1e-4f);

    m_component->request();
    zvpInertiaTensorComputer::computeShapeVolumeMassProperties(shape, 1.0f, exact);
    zvMassProperties box;
    // Takes half extents, matching the corners at 2, 1 and 0.5 before they were turned.
    zvInertiaTensorComputer::computeBoxVolumeMassProperties(zvVector4f(2, 1, 0.5f), 1.0f, box);
    // The hull computes on its 14-bit grid: corners move by up to half a step.
    EXPECT_NEAR(exact.m_volume, 8.0f, 1e-3f);
    zvMatrix3f turned;
    turned.setMul(rot, box.m_inertiaTensor);
    turned.setMulByTranspose(zvMatrix3f(turned), rot);
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            EXPECT_NEAR(exact.m_inertiaTensor(a, b), turned(a, b), 2e-4f);
    shape->removeReference();

    // A flat set through the box stand-in has no volume: reported, then skipped.
    m_component->unlink();
    // Undoes the request above, so that the flat set is measured by its bounding box and not
    // thickened into a slab by the hull code.
    zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = ZV_NULL;
    zvTest::MessageCapture capture;
    const Points flat = {zvVector4f(0, 0, 0), zvVector4f(1, 0, 0), zvVector4f(0, 1, 0)};
    zvpConvexVerticesShape* sheet = new zvpConvexVerticesShape(strided(flat), noPlanes, 0.0f);
    zvMassProperties none;
    zvpInertiaTensorComputer::computeRecursiveShapeVolumeMassProperties(sheet, zvTransformf::getIdentity(), 0.0f, none);
    EXPECT_TRUE(capture.contains("Invalid mass properties:"));
    EXPECT_TRUE(capture.contains("\tVolume: 0.000000"));
    // The box has sides 1, 1 and 0, so at unit mass the last entry is (1 + 1) / 12 = 0.166667,
    // even though the volume is zero.
    EXPECT_TRUE(capture.contains("\tIx2: 0.000000,0.000000,0.166667"));
    sheet->removeReference();
}
