// Hulls rebuilt from the facet planes that qhull finds for seeded clouds; without
// libqhull-dev the program builds and its test skips.
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Support/zvTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(ZV_TEST_HAVE_QHULL)
#include <libqhull_r/qhull_ra.h>
#endif

namespace
{
    std::vector<zvVector4f> cloud(unsigned seed, int n, bool onSphere)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<zvVector4f> p;
        while (int(p.size()) < n)
        {
            const float x = u(rng), y = u(rng), z = u(rng);
            const float l2 = x * x + y * y + z * z;
            if (onSphere && (l2 < 0.01f || l2 > 1.0f))
                continue;
            const float s = onSphere ? 1.0f / std::sqrt(l2) : 1.0f;
            p.emplace_back(x * s, y * s, z * s, 0.0f);
        }
        return p;
    }

#if defined(ZV_TEST_HAVE_QHULL)
    /// The facet planes of the cloud's hull, inside where n . x + w <= 0 as for the kit's planes.
    std::vector<zvVector4f> qhullPlanes(const std::vector<zvVector4f>& points, const char* flags)
    {
        std::vector<coordT> coords;
        for (const zvVector4f& q : points)
            for (int k = 0; k < 3; k++)
                coords.push_back(q.getComponent(k));
        qhT qh;
        qh_zero(&qh, stderr);
        std::vector<zvVector4f> planes;
        if (qh_new_qhull(&qh, 3, int(points.size()), coords.data(), False, const_cast<char*>(flags), nullptr, stderr) ==
            0)
        {
            for (facetT* f = qh.facet_list; f && f->next; f = f->next)
                planes.emplace_back(float(f->normal[0]), float(f->normal[1]), float(f->normal[2]), float(f->offset));
        }
        int curlong, totlong;
        qh_freeqhull(&qh, !qh_ALL);
        qh_memfreeshort(&qh, &curlong, &totlong);
        return planes;
    }
#endif
} // namespace

TEST(zvgpConvexHullQhull, HullsFromFacetPlanesKeepEveryCornerInside)
{
#if !defined(ZV_TEST_HAVE_QHULL)
    GTEST_SKIP() << "libqhull-dev is not installed";
#else
    // Merged and triangulated facets: both give pairs of nearly coincident planes.
    for (const char* flags : {"qhull", "qhull Qt"})
        for (const bool onSphere : {false, true})
            for (const int n : {40, 200})
                for (unsigned seed = 1; seed <= 5; seed++)
                {
                    const std::vector<zvVector4f> points = cloud(seed, n, onSphere);
                    const std::vector<zvVector4f> planes = qhullPlanes(points, flags);
                    ASSERT_GE(planes.size(), 4u);
                    zvgpConvexHull hull;
                    ASSERT_EQ(3, hull.buildFromPlanes(planes.data(), int(planes.size())));
                    // Corners are kept up to 1e-5 outside a plane, plus the rounding to float.
                    for (const zvgpConvexHull::Vertex* v = hull.getFirstVertex(); v; v = hull.getNext(v))
                        for (const zvVector4f& p : planes)
                            ASSERT_LE(p.dot<3>(hull.getPosition(v)).getReal() + p.getComponent<3>(), 1.1e-5f)
                                << flags << " " << onSphere << " " << n << " " << seed;
                    // No corner of the cloud's hull is lost.
                    for (const zvVector4f& p : points)
                        ASSERT_TRUE(hull.isPointInside(p, true, 1e-4f))
                            << flags << " " << onSphere << " " << n << " " << seed;
                }
#endif
}
