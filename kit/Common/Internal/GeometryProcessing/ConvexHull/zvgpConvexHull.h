#pragma once

// Convex hull of a point set of dimension 0 (a point) to 3 (a solid), with the
// unit-mass properties of the solid it bounds. Built incrementally in double
// precision; meant for small sets such as shape vertices.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Math/Matrix/zvMatrix3f.h>
#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>

class zvgpConvexHull
{
public:
    struct BuildConfig
    {
        /// Keeps the face list of a solid hull (the mass properties need it).
        bool m_buildIndices = false;
    };

    struct Point
    {
        double m_x[3];
    };

    struct Triangle
    {
        int m_v[3];
    };

    zvgpConvexHull() = default;
    ~zvgpConvexHull() { destroy(); }
    zvgpConvexHull(const zvgpConvexHull&) = delete;
    zvgpConvexHull& operator=(const zvgpConvexHull&) = delete;

    /// Releases the hull; it is empty afterwards.
    void destroy();

    /// Duplicates are dropped. A set with no points, or with a NaN or infinite
    /// coordinate, gives the empty hull (dimension -1) and ZV_FAILURE.
    zvResult build(const zvStridedVertices& vertices, const BuildConfig& config);

    /// -1 empty, 0 point, 1 segment, 2 planar, 3 solid.
    ZV_FORCE_INLINE int getDimensions() const { return m_dimension; }

    /// Rebuilds the hull grown into a solid by the margin; true when the result is a solid.
    bool expandByPlanarMargin(zvReal margin);

    zvResult buildMassProperties();
    ZV_FORCE_INLINE zvReal getVolume() const { return m_volume; }
    ZV_FORCE_INLINE zvReal getSurfaceArea() const { return m_surfaceArea; }
    ZV_FORCE_INLINE const zvVector4f& getCenterOfMass() const { return m_centerOfMass; }
    /// Unit-mass inertia about the centre of mass.
    ZV_FORCE_INLINE const zvMatrix3f& getInertiaTensor() const { return m_inertiaTensor; }

    /// Hull vertices: a point, the segment's ends, the polygon in order, or the solid's corners.
    ZV_FORCE_INLINE const zvArray<Point>& getVertices() const { return m_vertices; }
    /// Outward counter-clockwise triangles of a solid hull.
    ZV_FORCE_INLINE const zvArray<Triangle>& getTriangles() const { return m_triangles; }

private:
    zvResult buildFromPoints(const zvArray<Point>& points);
    void resetMassProperties();

    zvArray<Point> m_vertices;
    zvArray<Triangle> m_triangles;
    /// Unit normal of a planar hull.
    Point m_normal = {{0.0, 0.0, 0.0}};
    BuildConfig m_config;
    int m_dimension = -1;
    bool m_hasMassProperties = false;
    zvReal m_volume = 0.0f;
    zvReal m_surfaceArea = 0.0f;
    zvVector4f m_centerOfMass = zvVector4f(0.0f, 0.0f, 0.0f);
    zvMatrix3f m_inertiaTensor = zvMatrix3f::getIdentity();
};
