#pragma once

// Walks over the corners of a stored polygon for the operations of the planar
// geometry: corner k is the point of the support plane, b(k - 1) and b(k),
// and each step carries b(k) over as the next corner's previous plane.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

#include <cmath>

namespace zvcdPlanarGeometryCorners
{
    typedef zvcdPlanarGeometryPrimitives::Plane Plane;
    typedef zvcdPlanarGeometryPredicates::Orientation Orientation;

    /// The plane records of each corner; the support plane may be another
    /// polygon's (coplanar tests take every corner on the first support plane).
    struct Walk
    {
        Walk(const zvcdPlanarGeometryPlanesCollection& planes, const zvcdPlanarGeometry::Polygon& polygon, int n,
             zvUint32 supportId)
            : m_planes(planes), m_polygon(polygon)
        {
            // The plane records load on first use: most corners of a
            // classification are decided by their stored positions alone.
            m_ids[0] = supportId;
            if (n > 0)
            {
                m_ids[2] = polygon.getBoundaryPlaneId(n - 1);
            }
        }
        Walk(const zvcdPlanarGeometryPlanesCollection& planes, const zvcdPlanarGeometry::Polygon& polygon, int n)
            : Walk(planes, polygon, n, polygon.getSupportPlaneId())
        {
        }

        /// Planes of corner k; call for k = 0, 1, ... in order.
        const Plane* next(int k)
        {
            loadSupport();
            if (m_lastLoaded)
            {
                m_triple[1] = m_triple[2];
            }
            else
            {
                m_planes.getPlane(m_ids[2], m_triple[1]);
            }
            m_ids[1] = m_ids[2];
            m_ids[2] = m_polygon.getBoundaryPlaneId(k);
            m_planes.getPlane(m_ids[2], m_triple[2]);
            m_lastLoaded = m_cornerLoaded = true;
            return m_triple;
        }
        /// Only the ids of corner k, in the same order as next: side reads
        /// the corner's planes when its stored position does not decide, as
        /// most corners of a classification or split are decided by it.
        void advance(int k)
        {
            m_ids[1] = m_ids[2];
            m_ids[2] = m_polygon.getBoundaryPlaneId(k);
            m_lastLoaded = m_cornerLoaded = false;
        }

        /// The side of the test plane of the current corner, by id when the
        /// plane defines the corner, else exactly.
        Orientation exactSide(const Plane& test, zvUint32 testId, zvcdPlanarGeometryPredicates::OrientationCache* cache)
        {
            const zvUint32 ids[4] = {m_ids[0], m_ids[1], m_ids[2], testId};
            const zvUint32 mask = ~zvUint32(zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG);
            const zvUint32 t = testId & mask;
            if (t == (ids[0] & mask) || t == (ids[1] & mask) || t == (ids[2] & mask))
            {
                return zvcdPlanarGeometryPredicates::ON_PLANE;
            }
            loadCorner();
            return zvcdPlanarGeometryPredicates::exactOrientation(m_triple[0], m_triple[1], m_triple[2], test, ids,
                                                                  cache);
        }
        /// The same through the stored position of the corner (vertex id v),
        /// filtered by its distance; a corner without one is reported and
        /// decided exactly.
        Orientation side(const zvcdPlanarGeometry::VertexStorage* vertices, zvUint32 v, const Plane& test,
                         zvUint32 testId, zvcdPlanarGeometryPredicates::OrientationCache* cache)
        {
            if (vertices == ZV_NULL || v >= zvUint32(vertices->getSize()))
            {
                ZV_ASSERT(0x2BCFD3B1, false, "cVId.isValid()");
                return exactSide(test, testId, cache);
            }
            const zvUint32 ids[4] = {m_ids[0], m_ids[1], m_ids[2], testId};
            Orientation o;
            if (zvcdPlanarGeometryPredicates::vertexSide((*vertices)[int(v)], test.m_dEqn, ids, o))
            {
                return o;
            }
            loadCorner();
            return zvcdPlanarGeometryPredicates::exactOrientation(m_triple[0], m_triple[1], m_triple[2], test, ids,
                                                                  cache);
        }

        /// The planes of the current corner after advance.
        void loadCorner()
        {
            loadSupport();
            if (!m_cornerLoaded)
            {
                m_planes.getPlane(m_ids[1], m_triple[1]);
                m_planes.getPlane(m_ids[2], m_triple[2]);
                m_lastLoaded = m_cornerLoaded = true;
            }
        }

        void loadSupport()
        {
            if (!m_supportLoaded)
            {
                m_planes.getPlane(m_ids[0], m_triple[0]);
                m_supportLoaded = true;
            }
        }

        const zvcdPlanarGeometryPlanesCollection& m_planes;
        const zvcdPlanarGeometry::Polygon& m_polygon;
        zvUint32 m_ids[3] = {0, 0, 0};
        Plane m_triple[3];
        /// m_triple[2] holds plane m_ids[2]; m_triple[1] and [2] hold the current corner's.
        bool m_lastLoaded = false;
        bool m_cornerLoaded = false;
        bool m_supportLoaded = false;
    };

    /// A ball around a polygon's stored corners, wide enough for any stored
    /// approximation of its exact corners (each within one unit of its
    /// corner on every axis): a plane the ball lies past the filter margin
    /// of, behind or in front, has every corner's filtered side decided that
    /// way, so the polygon's exact side is that side without reading it.
    struct CornerBall
    {
        /// From the polygon's stored corners; a ball that never decides when
        /// one has no stored position.
        void set(const zvcdPlanarGeometry& geometry, zvUint32 polygonId)
        {
            m_support = zvUint32(zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID);
            m_radius = -1.0;
            zvcdPlanarGeometryPolygonCollection* polys = geometry.getPolygons();
            const zvcdPlanarGeometry::VertexStorage* vertices = geometry.getVertices();
            const zvcdPlanarGeometry::Polygon polygon = polys->getPolygon(polygonId);
            if (!polygon.isValid() || vertices == ZV_NULL)
            {
                return;
            }
            const int n = polys->getNumBoundaryPlanes(polygonId);
            double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            for (int k = 0; k < n; k++)
            {
                const zvUint32 v = polygon.getVertexId(k);
                if (v >= zvUint32(vertices->getSize()))
                {
                    return;
                }
                const zvVector4d& p = (*vertices)[int(v)];
                const double c[3] = {p.getComponent<0>(), p.getComponent<1>(), p.getComponent<2>()};
                for (int a = 0; a < 3; a++)
                {
                    if (!(std::fabs(c[a]) < 0x1p60))
                    {
                        return;
                    }
                    lo[a] = k == 0 || c[a] < lo[a] ? c[a] : lo[a];
                    hi[a] = k == 0 || c[a] > hi[a] ? c[a] : hi[a];
                }
            }
            const zvUint32 invalid = zvUint32(zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID);
            if (n < 3 || (polygon.getSupportPlaneId() & invalid) == invalid)
            {
                return;
            }
            double r2 = 0.0;
            for (int a = 0; a < 3; a++)
            {
                m_centre[a] = 0.5 * (lo[a] + hi[a]);
                // Past the centre's rounding, every corner is within the half extent on this axis.
                const double h = 0.5 * (hi[a] - lo[a]) * (1.0 + 0x1p-40) + std::fabs(m_centre[a]) * 0x1p-50;
                r2 += h * h;
            }
            // Two units on every axis cover a corner's approximation from the
            // stored one to the exact corner and on to any other.
            m_radius = std::sqrt(r2) * (1.0 + 0x1p-40) + 2.0 * 1.7320508075688774;
            m_support = polygon.getSupportPlaneId();
        }

        /// A test plane's double equation with what the ball's test needs of it.
        struct TestPlane
        {
            explicit TestPlane(const double* e, zvUint32 id) : m_id(id)
            {
                for (int i = 0; i < 4; i++)
                {
                    m_eqn[i] = e[i];
                    m_abs[i] = std::fabs(e[i]);
                }
                m_norm = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) * (1.0 + 0x1p-40);
            }
            TestPlane() = default;
            double m_eqn[4];
            double m_abs[4];
            /// Not below the normal's length.
            double m_norm;
            zvUint32 m_id;
        };

        /// BEHIND or IN_FRONT_OF when every stored corner, now or after any
        /// re-approximation, has its double distance to the test equation
        /// past the filter margin on that side, whatever the order of the
        /// distance's operations; ON_PLANE when undecided.
        Orientation side(const double* e, zvUint32 testId) const { return side(TestPlane(e, testId)); }
        Orientation side(const TestPlane& t) const
        {
            if (m_radius < 0.0 || ((m_support ^ t.m_id) & zvUint32(zvcdPlanarGeometryPrimitives::PLANE_ID_MASK) &
                                   ~zvUint32(zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG)) == 0)
            {
                return zvcdPlanarGeometryPredicates::ON_PLANE;
            }
            const double* e = t.m_eqn;
            const double d = e[0] * m_centre[0] + e[1] * m_centre[1] + e[2] * m_centre[2] + e[3];
            // The rounding of either distance stays below 8 units in the
            // last place of the sum of the terms' magnitudes.
            const double m = t.m_abs[0] * (std::fabs(m_centre[0]) + m_radius) +
                             t.m_abs[1] * (std::fabs(m_centre[1]) + m_radius) +
                             t.m_abs[2] * (std::fabs(m_centre[2]) + m_radius) + t.m_abs[3];
            const double reach = t.m_norm * m_radius + m * 0x1p-40;
            const double margin = zvcdPlanarGeometryPredicates::DISTANCE_MARGIN;
            if (d + reach <= -margin)
            {
                return zvcdPlanarGeometryPredicates::BEHIND;
            }
            if (d - reach >= margin)
            {
                return zvcdPlanarGeometryPredicates::IN_FRONT_OF;
            }
            return zvcdPlanarGeometryPredicates::ON_PLANE;
        }

        double m_centre[3];
        /// Negative for a ball that never decides.
        double m_radius = -1.0;
        zvUint32 m_support = zvUint32(zvcdPlanarGeometryPrimitives::INVALID_PLANE_ID);
    };

    /// Whether a and b face the same way: every component's sign agrees, a
    /// zero agreeing with either. The offset's sign comes from the exact equation.
    bool orientationsAgree(const Plane& a, const Plane& b);
    /// Plane r of planes, flipped when it does not face as oldPlane.
    zvUint32 orientedId(const Plane& oldPlane, const zvcdPlanarGeometryPlanesCollection& planes, zvUint32 r);

    /// Whether two plane ids name one stored plane, either way round.
    ZV_FORCE_INLINE bool samePlane(zvUint32 a, zvUint32 b)
    {
        return ((a ^ b) & zvUint32(zvcdPlanarGeometryPrimitives::PLANE_ID_MASK) &
                ~zvUint32(zvcdPlanarGeometryPrimitives::FLIPPED_PLANE_FLAG)) == 0;
    }
} // namespace zvcdPlanarGeometryCorners
