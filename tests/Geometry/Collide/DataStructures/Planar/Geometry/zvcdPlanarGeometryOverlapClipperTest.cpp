// The coplanar overlap tests against a polygon clipper: seeded convex
// polygons with integer corners on a plane z = c overlap exactly when the
// clipper's intersection of the two has a positive area.

#if ZV_TEST_HAVE_CLIPPER

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/zvcdPlanarTestPlanes.h>

#include <Support/zvTestSupport.h>

#include <polyclipping/clipper.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
    typedef zvcdPlanarGeometry Geometry;
    typedef Geometry::PolygonId PolygonId;
    typedef std::pair<zvInt64, zvInt64> Pt;

    // Twice the signed area of triangle o, a, b: positive for a left turn, zero when collinear.
    // For (0,0), (2,0), (2,3) it gives 2 * 3 - 0 * 2 = 6.
    zvInt64 cross(const Pt& o, const Pt& a, const Pt& b)
    {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    }
    /// The counter-clockwise hull without collinear points.
    std::vector<Pt> hull(std::vector<Pt> p)
    {
        std::sort(p.begin(), p.end());
        p.erase(std::unique(p.begin(), p.end()), p.end());
        if (p.size() < 3)
            return {};
        // Two chains are written into one buffer, so it is sized for each point appearing twice.
        std::vector<Pt> h(2 * p.size());
        size_t k = 0;
        for (size_t i = 0; i < p.size(); i++)
        {
            // The <= also pops collinear middle points, so no hull edge is split in two.
            while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
                k--;
            h[k++] = p[i];
        }
        // The return chain starts one before the last point, which already ends the first chain.
        // The bound t keeps that point from being popped.
        for (size_t i = p.size() - 1, t = k + 1; i > 0; i--)
        {
            while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
                k--;
            h[k++] = p[i - 1];
        }
        // The return chain ends on the starting point again, so the last entry is dropped.
        // Collinear input such as (0,0), (1,1), (2,2) leaves two entries here and yields an empty
        // hull.
        h.resize(k - 1);
        return h.size() >= 3 ? h : std::vector<Pt>{};
    }
    /// Whether the rings share a corner (the touching pairs the test must see).
    bool sharesPoint(const std::vector<Pt>& a, const std::vector<Pt>& b)
    {
        for (const Pt& p : a)
            if (std::find(b.begin(), b.end(), p) != b.end())
                return true;
        return false;
    }
} // namespace

TEST(PlanarGeometryOverlapClipper, OverlapIffPositiveIntersectionArea)
{
    std::mt19937_64 rng(0x0C11BBEDull);
    zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
    Geometry* geometry = new Geometry(planes);
    const zvInt64 z = 7;
    planes->accessPlanes().pushBack(zvTest::makePlanarPlane(0, 0, 1, -z));
    const zvUint32 support = zvUint32(planes->getNumPlanes() - 1);
    std::vector<PolygonId> ids;
    std::vector<std::vector<Pt>> rings;
    for (int i = 0; i < 120; i++)
    {
        // Small grids make shared edges, touching corners and containment common.
        const zvInt64 span = i % 3 == 0 ? 6 : 24;
        // Origins reach 16 and spans 24, so no corner coordinate exceeds 40 and many polygons
        // crowd the same area.
        const zvInt64 ox = std::uniform_int_distribution<zvInt64>(0, 16)(rng);
        const zvInt64 oy = std::uniform_int_distribution<zvInt64>(0, 16)(rng);
        std::vector<Pt> pts;
        const int numPoints = std::uniform_int_distribution<int>(3, 9)(rng);
        for (int k = 0; k < numPoints; k++)
            pts.push_back({ox + std::uniform_int_distribution<zvInt64>(0, span)(rng),
                           oy + std::uniform_int_distribution<zvInt64>(0, span)(rng)});
        const std::vector<Pt> h = hull(pts);
        if (h.empty())
            continue;
        const int n = int(h.size());
        // Odd i take the support plane as is and even i take it flipped, so pairs with equal and
        // with opposite facing are both tested.
        const PolygonId id = geometry->getPolygons()->addPolygon(
            i % 2 ? support : support | zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG, 0, n);
        Geometry::Polygon polygon = geometry->getPolygons()->getPolygon(id);
        for (int k = 0; k < n; k++)
        {
            // Edge k runs from corner k to corner k + 1; outward of a counter-clockwise ring.
            const Pt& a = h[k];
            const Pt& b = h[(k + 1) % n];
            // For the bottom edge (0,0) to (4,0) this gives (0,-4), pointing away from the
            // interior above it.
            const zvInt64 nx = b.second - a.second, ny = a.first - b.first;
            // The offset makes the plane zero at both edge corners: (4,0) to (4,3) gives normal
            // (3,0) and offset -12, the line x = 4.
            planes->accessPlanes().pushBack(zvTest::makePlanarPlane(nx, ny, 0, -(nx * a.first + ny * a.second)));
            polygon.setBoundaryPlaneId(k, zvUint32(planes->getNumPlanes() - 1));
            polygon.setVertexId(k, zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
        }
        // Only planes have been supplied, no corner positions, so this runs after every edge has
        // its boundary plane.
        geometry->computePolygonVertices(id);
        // Both lists grow together, past the skipped hulls, so one index names the same polygon in
        // each.
        ids.push_back(id);
        rings.push_back(h);
    }
    ASSERT_GT(ids.size(), 100u);
    int numOverlaps = 0, numTouching = 0;
    for (size_t i = 0; i < ids.size(); i++)
    {
        // Runs over ordered pairs, so both argument orders are checked, and i == j checks a
        // polygon against itself.
        for (size_t j = 0; j < ids.size(); j++)
        {
            // The clipper rounds its result corners to integers: scaled up, a
            // sliver between corners keeps its positive area.
            const zvInt64 scale = zvInt64(1) << 24;
            // The largest coordinate, 40, scales to 671088640, which still fits in 30 bits.
            ClipperLib::Path a, b;
            for (const Pt& p : rings[i])
                a.push_back(ClipperLib::IntPoint(p.first * scale, p.second * scale));
            for (const Pt& p : rings[j])
                b.push_back(ClipperLib::IntPoint(p.first * scale, p.second * scale));
            ClipperLib::Clipper clipper;
            clipper.AddPath(a, ClipperLib::ptSubject, true);
            clipper.AddPath(b, ClipperLib::ptClip, true);
            ClipperLib::Paths result;
            clipper.Execute(ClipperLib::ctIntersection, result);
            double area = 0.0;
            // Area is signed by ring orientation, so absolute values are summed. An empty result
            // leaves the area at zero, which means no overlap.
            for (const ClipperLib::Path& r : result)
                area += std::fabs(ClipperLib::Area(r));
            const bool expected = area > 0.0;
            const bool fast = geometry->polygonsOverlap(ids[i], ids[j]);
            const bool exact = Geometry::polygonsOverlapExact(*geometry, ids[i], *geometry, ids[j]);
            ASSERT_EQ(fast, expected) << i << " " << j;
            ASSERT_EQ(exact, fast) << i << " " << j;
            numOverlaps += expected;
            // Counts shared corners only. Pairs touching at a corner inside the other's edge are
            // left out, so the true number of touching pairs may be higher.
            numTouching += !expected && sharesPoint(rings[i], rings[j]);
        }
    }
    // These minimums keep the test from passing on a set with too few overlapping or touching
    // pairs.
    EXPECT_GT(numOverlaps, 1000);
    EXPECT_GT(numTouching, 20) << "pairs meeting only along an edge or at a corner";
    geometry->removeReference();
    planes->removeReference();
}

#endif
