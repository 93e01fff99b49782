// The plane builds against the plain triple loop: every triple's corner solved in double and kept
// within 1e-5 of every plane, then built as points. The hulls must come out the same.
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Support/zvTestAllocators.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    struct D3
    {
        double x, y, z, w;
    };

    D3 toD3(const zvVector4f& p)
    {
        return {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), p.getComponent<3>()};
    }
    D3 cross(const D3& a, const D3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0};
    }
    double dot(const D3& a, const D3& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }

    /// The sphere filter: the line of the two planes through the sphere centres crosses both
    /// spheres over a common stretch.
    bool pairCrosses(const zvVector4f& planeA, const zvVector4f& sphereA, const zvVector4f& planeB,
                     const zvVector4f& sphereB)
    {
        const float c = planeA.dot<3>(planeB).getReal();
        const float s2 = 1.0f - c * c;
        if (!(s2 > 0.0f))
            return false;
        const float sA = planeA.dot<3>(sphereA).getReal();
        const float sB = planeB.dot<3>(sphereB).getReal();
        zvVector4f p0;
        p0.setMul(planeA, zvSimdReal((sA - c * sB) / s2));
        p0.setAddMul(p0, planeB, zvSimdReal((sB - c * sA) / s2));
        p0.setComponent<3>(0.0f);
        zvVector4f u;
        u.setCross(planeB, planeA);
        u.setComponent<3>(0.0f);
        u.mul(zvSimdReal(1.0f / std::sqrt(s2)));
        zvSimdReal lo[2], hi[2];
        if (!zvgpConvexHull::intersectLineSphere(sphereA, p0, u, lo[0], hi[0]) ||
            !zvgpConvexHull::intersectLineSphere(sphereB, p0, u, lo[1], hi[1]))
            return false;
        return !(lo[0].getReal() > hi[1].getReal() || lo[1].getReal() > hi[0].getReal());
    }

    /// The triple loop; with spheres, the pair filter and the line test of the bounded build.
    std::vector<zvVector4f> referenceCorners(const std::vector<zvVector4f>& planes,
                                             const std::vector<zvVector4f>* spheres)
    {
        const int n = int(planes.size());
        std::vector<D3> p;
        for (const zvVector4f& q : planes)
            p.push_back(toD3(q));
        std::vector<zvVector4f> corners;
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                for (int k = j + 1; k < n; k++)
                {
                    const D3 bc = cross(p[j], p[k]), ca = cross(p[k], p[i]), ab = cross(p[i], p[j]);
                    const double det = dot(p[i], bc);
                    if (spheres)
                    {
                        const std::vector<zvVector4f>& s = *spheres;
                        zvVector4f line;
                        line.setCross(planes[i], planes[j]);
                        line.setComponent<3>(0.0f);
                        if (!pairCrosses(planes[i], s[i], planes[j], s[j]) ||
                            !pairCrosses(planes[i], s[i], planes[k], s[k]) ||
                            !pairCrosses(planes[j], s[j], planes[k], s[k]) ||
                            !(std::fabs(line.dot<3>(planes[k]).getReal()) > 1.1920929e-7f))
                            continue;
                    }
                    else if (!(std::fabs(det) > double(1.1920929e-7f) * 1.1920929e-7f * 1.1920929e-7f))
                        continue;
                    const double s = -1.0 / det;
                    const D3 x = {s * (p[i].w * bc.x + p[j].w * ca.x + p[k].w * ab.x),
                                  s * (p[i].w * bc.y + p[j].w * ca.y + p[k].w * ab.y),
                                  s * (p[i].w * bc.z + p[j].w * ca.z + p[k].w * ab.z), 0.0};
                    bool inside = true;
                    for (int q = 0; q < n && inside; q++)
                        inside = !(dot(p[q], x) + p[q].w > double(1e-5f));
                    if (inside)
                        corners.emplace_back(float(x.x), float(x.y), float(x.z), 0.0f);
                }
        return corners;
    }

    std::vector<std::array<float, 3>> vertexSet(const zvgpConvexHull& hull)
    {
        std::vector<std::array<float, 3>> v;
        for (const zvgpConvexHull::Vertex* x = hull.getFirstVertex(); x; x = hull.getNext(x))
        {
            const zvVector4f& p = hull.getPosition(x);
            v.push_back({p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()});
        }
        std::sort(v.begin(), v.end());
        return v;
    }
} // namespace

namespace
{
    zvVector4f plane(double x, double y, double z, double w)
    {
        const double l = std::sqrt(x * x + y * y + z * z);
        return zvVector4f(float(x / l), float(y / l), float(z / l), float(w));
    }

    /// Tangent planes of a sphere at golden-spiral points, optionally each with a near copy
    /// tilted by about 1e-7 (as the split facets of a triangulated hull give).
    std::vector<zvVector4f> tangentPlanes(int n, float radius, bool nearCopies)
    {
        std::vector<zvVector4f> planes;
        for (int i = 0; i < n; i++)
        {
            const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), f = 2.3999632 * i;
            planes.push_back(plane(r * std::cos(f), r * std::sin(f), z, -radius));
            if (nearCopies)
                planes.push_back(plane(r * std::cos(f) + 1e-7, r * std::sin(f), z - 1e-7, -radius));
        }
        return planes;
    }

    /// A pyramid of many sides: its apex lies on all of them.
    std::vector<zvVector4f> pyramid(int sides)
    {
        std::vector<zvVector4f> planes;
        for (int i = 0; i < sides; i++)
        {
            const double a = 6.283185307179586 * i / sides;
            planes.push_back(plane(std::cos(a), std::sin(a), 0.5, -0.5));
        }
        planes.push_back(plane(0.0, 0.0, -1.0, -0.25));
        return planes;
    }

    /// A box and planes that only touch, or nearly touch, its corners: redundant within and
    /// beyond the 1e-5 the corners are kept by.
    std::vector<zvVector4f> boxWithTouchingPlanes()
    {
        std::vector<zvVector4f> planes;
        for (int axis = 0; axis < 3; axis++)
            for (double s : {-1.0, 1.0})
                planes.push_back(plane(axis == 0 ? s : 0.0, axis == 1 ? s : 0.0, axis == 2 ? s : 0.0, -1.0));
        const double lift[] = {0.0, 3e-6, -3e-6, 2e-5, -2e-5};
        int m = 0;
        for (int c = 0; c < 8; c++)
        {
            const double sx = c & 1 ? 1.0 : -1.0, sy = c & 2 ? 1.0 : -1.0, sz = c & 4 ? 1.0 : -1.0;
            for (int t = 0; t < 2; t++, m++)
            {
                // A plane through (or just off) the corner, tilted so it misses the rest of the box.
                const double nx = sx * (1.0 + 0.3 * t), ny = sy, nz = sz * (1.0 + 0.1 * c);
                const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
                planes.push_back(plane(nx, ny, nz, -(nx * sx + ny * sy + nz * sz) / l + lift[m % 5]));
            }
        }
        return planes;
    }

    /// Random half-spaces around the origin, many of them redundant.
    std::vector<zvVector4f> randomPlanes(unsigned seed, int n, float scale)
    {
        std::mt19937 rng(seed);
        std::normal_distribution<double> g;
        std::uniform_real_distribution<double> u(1.0, 1.3);
        std::vector<zvVector4f> planes;
        for (int i = 0; i < n; i++)
            planes.push_back(plane(g(rng), g(rng), g(rng), -scale * u(rng)));
        return planes;
    }

    void expectSameHull(const zvgpConvexHull& hull, int dimension, const std::vector<zvVector4f>& corners,
                        const char* name)
    {
        zvgpConvexHull reference;
        const int expected = corners.size() >= 4 ? reference.buildFromPoints(corners.data(), int(corners.size())) : -1;
        ASSERT_EQ(expected, dimension) << name;
        if (expected < 0)
            return;
        EXPECT_EQ(vertexSet(reference), vertexSet(hull)) << name;
        EXPECT_EQ(reference.getVolume().getReal(), hull.getVolume().getReal()) << name;
    }
} // namespace

TEST(zvgpConvexHullPlanesTest, PlaneBuildsMatchTheTripleLoop)
{
    struct Case
    {
        const char* name;
        std::vector<zvVector4f> planes;
    };
    std::vector<zvVector4f> unbounded = tangentPlanes(40, 1.0f, false);
    unbounded.erase(std::remove_if(unbounded.begin(), unbounded.end(),
                                   [](const zvVector4f& p) { return p.getComponent<2>() < 0.3f; }),
                    unbounded.end());
    std::vector<zvVector4f> empty = tangentPlanes(30, 1.0f, false);
    empty.push_back(plane(0.0, 0.0, 1.0, 2.0));
    const Case cases[] = {
        {"sphere 20", tangentPlanes(20, 1.0f, false)},
        {"sphere 120", tangentPlanes(120, 1.0f, false)},
        {"sphere 60 with near copies", tangentPlanes(60, 1.0f, true)},
        {"sphere 120 of radius 1000", tangentPlanes(120, 1000.0f, false)},
        {"pyramid of 16 sides", pyramid(16)},
        {"box with touching planes", boxWithTouchingPlanes()},
        {"random 120", randomPlanes(7, 120, 1.0f)},
        {"random 100 of scale 50", randomPlanes(8, 100, 50.0f)},
        {"unbounded", unbounded},
        {"empty", empty},
    };
    for (const Case& c : cases)
    {
        const int n = int(c.planes.size());
        zvgpConvexHull hull;
        expectSameHull(hull, hull.buildFromPlanes(c.planes.data(), n), referenceCorners(c.planes, nullptr), c.name);

        // Spheres about each plane's point nearest the origin: wide ones pass every pair that
        // meets near the solid, narrow ones drop some.
        for (const float radius : {4.0f, 0.3f})
        {
            std::vector<zvVector4f> spheres;
            for (const zvVector4f& p : c.planes)
            {
                const float w = -p.getComponent<3>();
                spheres.emplace_back(p.getComponent<0>() * w, p.getComponent<1>() * w, p.getComponent<2>() * w,
                                     radius * std::max(1.0f, std::fabs(w)));
            }
            zvgpConvexHull bounded;
            expectSameHull(bounded, bounded.buildFromBoundedPlanes(c.planes.data(), spheres.data(), n),
                           referenceCorners(c.planes, &spheres), c.name);
        }
    }
}

TEST(zvgpConvexHullPlanesTest, BoundedBuildGivesTheSameHullWithItsPairTableRefused)
{
    // Enough planes that the sphere filter's pairs crowd its table of kept answers, and every
    // third sphere narrow enough that the pairs it is in fail: refused the table, the build
    // tests every pair where met and must give the same hull.
    const std::vector<zvVector4f> planes = tangentPlanes(600, 1.0f, false);
    const int n = int(planes.size());
    std::vector<zvVector4f> spheres;
    for (int i = 0; i < n; i++)
    {
        const zvVector4f& p = planes[i];
        spheres.emplace_back(p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>(), i % 3 == 0 ? 0.05f : 1.0f);
    }
    zvgpConvexHull want;
    ASSERT_EQ(3, want.buildFromBoundedPlanes(planes.data(), spheres.data(), n));
    // The table is the build's first block of its size; later ones of that size are let through.
    struct RefuseFirstOfSize : zvTest::ForwardingAllocator
    {
        using ForwardingAllocator::ForwardingAllocator;
        void* allocateBlock(int size) override
        {
            if (size == 4096 * int(sizeof(zvUint64)) && m_refused == 0)
            {
                m_refused++;
                return ZV_NULL;
            }
            return m_next.allocateBlock(size);
        }
        int m_refused = 0;
    };
    RefuseFirstOfSize refusing(zvMemoryRouter::getInstance().heap());
    zvgpConvexHull hull;
    int dimension;
    {
        zvTest::ScopedHeap scope(refusing);
        dimension = hull.buildFromBoundedPlanes(planes.data(), spheres.data(), n);
    }
    EXPECT_EQ(refusing.m_refused, 1);
    EXPECT_EQ(dimension, 3);
    EXPECT_EQ(vertexSet(hull), vertexSet(want));
    EXPECT_EQ(hull.getVolume().getReal(), want.getVolume().getReal());
    // The narrow spheres cost the hull corners: the filter is at work.
    zvgpConvexHull unbounded;
    ASSERT_EQ(3, unbounded.buildFromPlanes(planes.data(), n));
    EXPECT_NE(vertexSet(hull), vertexSet(unbounded));
}

TEST(zvgpConvexHullPlanesTest, RefusedFaceScratchLeavesTheCutsToTheWalks)
{
    // The cuts' face scratch holds one stamp and two vertices for each plane and the six box
    // planes: refusing either block, or both, leaves the cuts to the walks, which give the same hull.
    const std::vector<zvVector4f> planes = tangentPlanes(90, 1.0f, false);
    const int n = int(planes.size());
    zvgpConvexHull want;
    ASSERT_EQ(3, want.buildFromPlanes(planes.data(), n));
    const int stampBytes = int(sizeof(int)) * (n + 6);
    for (const int size : {stampBytes, 2 * stampBytes})
    {
        zvTest::RefuseOneSizeAllocator refusing(zvMemoryRouter::getInstance().heap(), size);
        zvgpConvexHull hull;
        int dimension;
        {
            zvTest::ScopedHeap scope(refusing);
            dimension = hull.buildFromPlanes(planes.data(), n);
        }
        EXPECT_GT(refusing.m_refused, 0) << size;
        EXPECT_EQ(dimension, 3) << size;
        EXPECT_EQ(vertexSet(hull), vertexSet(want)) << size;
        EXPECT_EQ(hull.getVolume().getReal(), want.getVolume().getReal()) << size;
    }
}
