// Coplanar overlap of two convex polygons by a separating boundary plane, and
// the convexity check of one polygon.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <Common/Base/Container/Array/zvInplaceArray.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    // The anonymous namespace holds the overlap test itself; the members further down only
    // validate their arguments, choose between cached and exact corner tests, and pass on to it.
    typedef zvcdPlanarGeometryPredicates Predicates;
    typedef zvcdPlanarGeometryCorners::Walk CornerWalk;
    typedef zvcdPlanarGeometry::Polygon Polygon;
    typedef zvcdPlanarGeometry::PolygonId PolygonId;

    // One operand of the overlap test. It borrows the geometry by pointer, so that geometry must
    // outlive it, and m_n stays 0 for a polygon that is not valid.
    struct Side
    {
        const zvcdPlanarGeometry* m_geometry = ZV_NULL;
        Polygon m_polygon{ZV_NULL};
        int m_n = 0;
    };

    /// Whether some corner of the polygon (on the support plane F) lies in
    /// front of and behind the plane.
    void sides(const Side& s, zvUint32 supportId, const Plane& test, zvUint32 testId, bool exact,
               Predicates::OrientationCache* cache, bool& frontOut, bool& behindOut)
    {
        frontOut = false;
        behindOut = false;
        // The walk takes the caller's support plane id rather than the polygon's own, so the
        // corners of both operands are built on one and the same plane.
        CornerWalk walk(*s.m_geometry->getPlanesCollection(), s.m_polygon, s.m_n, supportId);
        for (int k = 0; k < s.m_n; k++)
        {
            walk.next(k);
            // The exact branch is handed no vertex array or vertex id and so works from the walk's
            // planes alone; the other branch also offers the corner's stored vertex.
            const Predicates::Orientation o =
                exact ? walk.exactSide(test, testId, cache)
                      : walk.side(s.m_geometry->getVertices(), s.m_polygon.getVertexId(k), test, testId, cache);
            frontOut = frontOut || o == Predicates::IN_FRONT_OF;
            behindOut = behindOut || o == Predicates::BEHIND;
        }
    }

    /// No overlap when some boundary plane of either has one polygon on its
    /// back side and the other on its front side; touching corners count for neither.
    bool overlap(const zvcdPlanarGeometryPlanesCollection& planes, const Side& a, const Side& b, bool exact)
    {
        // The predicates take the cache through a non-const pointer, while the collection arrives
        // here as const, hence the cast.
        Predicates::OrientationCache* cache =
            const_cast<zvcdPlanarGeometryPlanesCollection&>(planes).getOrientationCache();
        const zvUint32 support = a.m_polygon.getSupportPlaneId();
        const Side* polys[2] = {&a, &b};
        // For convex polygons in one plane, a separating line can be chosen along an edge of one
        // of them, so trying the boundary planes of both is enough.
        for (int owner = 0; owner < 2; owner++)
        {
            for (int j = 0; j < polys[owner]->m_n; j++)
            {
                const zvUint32 candidate = polys[owner]->m_polygon.getBoundaryPlaneId(j);
                Plane test;
                planes.getPlane(candidate, test);
                bool aFront, aBehind, bFront, bBehind;
                sides(a, support, test, candidate, exact, cache, aFront, aBehind);
                sides(b, support, test, candidate, exact, cache, bFront, bBehind);
                // Example: squares spanning x 0..1 and x 1..2 share the edge x = 1. For the first
                // square's plane there, aFront and bBehind are both false, so they do not overlap.
                // The second half of the condition covers the planes that face the other way.
                if ((!aFront && !bBehind) || (!aBehind && !bFront))
                {
                    return false;
                }
            }
        }
        return true;
    }

    // Returns false for an id without a valid polygon; the boundary count is asked for only once
    // the polygon is known to be valid.
    bool makeSide(const zvcdPlanarGeometry& geometry, PolygonId id, Side& sideOut)
    {
        sideOut.m_geometry = &geometry;
        sideOut.m_polygon = geometry.getPolygons()->getPolygon(id);
        sideOut.m_n = sideOut.m_polygon.isValid() ? geometry.getPolygons()->getNumBoundaryPlanes(id) : 0;
        return sideOut.m_polygon.isValid();
    }
} // namespace

bool zvcdPlanarGeometry::polygonsOverlap(PolygonId polygonIdA, PolygonId polygonIdB) const
{
    Side a, b;
    if (!makeSide(*this, polygonIdA, a) || !makeSide(*this, polygonIdB, b))
    {
        return false;
    }
    return overlap(*m_planes, a, b, false);
}

bool zvcdPlanarGeometry::polygonsOverlapExact(const zvcdPlanarGeometry& geomA, PolygonId polygonIdA,
                                              const zvcdPlanarGeometry& geomB, PolygonId polygonIdB)
{
    // The second polygon's plane ids mean nothing in another collection.
    ZV_ASSERT(0x5E4A6D5B, geomA.getPlanesCollection() == geomB.getPlanesCollection(),
              "geom1.getPlanesCollection() == geom2.getPlanesCollection()");
    // Tested again after the assertion, so a mismatch still ends in false where the assertion does
    // not stop the program.
    if (geomA.getPlanesCollection() != geomB.getPlanesCollection())
    {
        return false;
    }
    Side a, b;
    if (!makeSide(geomA, polygonIdA, a) || !makeSide(geomB, polygonIdB, b))
    {
        return false;
    }
    return overlap(*geomA.getPlanesCollection(), a, b, true);
}

// Tests every corner against every boundary plane, n * n tests at most, and changes nothing in the
// polygon. An invalid polygon is passed over without a report.
void zvcdPlanarGeometry::checkPolygonConvexity(PolygonId polygonId) const
{
    Predicates::OrientationCache* cache = m_planes->getOrientationCache();
    const Polygon polygon = m_polys->getPolygon(polygonId);
    if (!polygon.isValid())
    {
        return;
    }
    const int n = m_polys->getNumBoundaryPlanes(polygonId);
    for (int j = 0; j < n; j++)
    {
        const zvUint32 boundary = polygon.getBoundaryPlaneId(j);
        Plane test;
        m_planes->getPlane(boundary, test);
        // The walk steps through the corners in order from 0, so each boundary plane starts a new
        // one.
        CornerWalk walk(*m_planes, polygon, n);
        for (int k = 0; k < n; k++)
        {
            walk.next(k);
            // Boundary planes face outwards, so a corner in front of one lies outside it. The
            // corners on the tested edge itself count as on the plane and pass.
            if (walk.side(m_vertices, polygon.getVertexId(k), test, boundary, cache) == Predicates::IN_FRONT_OF)
            {
                ZV_REPORT(0xFFFFFFFF, "Polygon not convex!!!!");
                return;
            }
        }
    }
}
