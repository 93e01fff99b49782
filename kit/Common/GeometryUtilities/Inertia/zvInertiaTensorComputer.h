#pragma once

// Mass properties of solid primitives and triangle slabs, and the fold of
// several placed records into one.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>

class zvGeometry;
class zvRotationf;

class zvInertiaTensorComputer
{
public:
    /// Mass properties of the convex hull of a vertex set grown by a radius, for some positive mass.
    typedef zvResult (*VertexHullFunction)(const zvStridedVertices& vertices, zvReal radius, zvMassProperties& out);
    /// Null: the vertices' box stands in. Filled by an optional component.
    static VertexHullFunction s_computeVertexHullVolumeMassProperties;

    static zvResult computeSphereVolumeMassProperties(zvReal radius, zvReal mass, zvMassProperties& out);
    static zvResult computeBoxVolumeMassProperties(const zvVector4f& halfExtents, zvReal mass, zvMassProperties& out);
    /// Inertia diagonal with w = 1.
    static zvResult computeBoxVolumeMassPropertiesDiagonalized(const zvVector4f& halfExtents, zvReal mass,
                                                               zvVector4f& inertiaDiagonal, zvReal& volume);
    static zvResult computeCapsuleVolumeMassProperties(const zvVector4f& start, const zvVector4f& end, zvReal radius,
                                                       zvReal mass, zvMassProperties& out);
    static zvResult computeCylinderVolumeMassProperties(const zvVector4f& start, const zvVector4f& end, zvReal radius,
                                                        zvReal mass, zvMassProperties& out);
    /// Shells of the given thickness inside the surface, scaled to the mass.
    static zvResult computeSphereSurfaceMassProperties(zvReal radius, zvReal mass, zvReal surfaceThickness,
                                                       zvMassProperties& out);
    static zvResult computeBoxSurfaceMassProperties(const zvVector4f& halfExtents, zvReal mass, zvReal surfaceThickness,
                                                    zvMassProperties& out);
    /// A plate below a thickness of 1e-5, a point mass for a zero-area triangle, else a prism
    /// centred on the triangle.
    static zvResult computeTriangleSurfaceMassProperties(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                         zvReal mass, zvReal surfaceThickness, zvMassProperties& out);
    /// Every triangle as a slab of the thickness; mass shared equally or by area. Volume: the slabs' sum.
    static zvResult computeGeometrySurfaceMassProperties(const zvGeometry& geom, zvReal surfaceThickness,
                                                         bool distributeUniformlyByArea, zvReal mass,
                                                         zvMassProperties& out);
    /// A closed mesh by its volume integrals; a flat one gets the reference box (warned), and
    /// diagonals below a tenth of that box's are raised to it.
    static void computeGeometryVolumeMassProperties(const zvGeometry& geom, zvReal mass, zvMassProperties& out);
    /// The same, but failing on a mass of 0 or less or a mesh without volume.
    static zvResult computeGeometryVolumeMassPropertiesChecked(const zvGeometry& geom, zvReal mass,
                                                               zvMassProperties& out);
    /// Equal point masses; volume 0.
    static zvResult computeVertexCloudMassProperties(const zvReal* vertices, int striding, int numVertices, zvReal mass,
                                                     zvMassProperties& out);
    /// The hull of the vertices (or their box without the hull hook) scaled to the mass.
    static zvResult computeConvexVerticesVolumeMassProperties(const zvReal* vertices, int striding, int numVertices,
                                                              zvReal mass, zvMassProperties& out);
    /// Through the hull hook when one is installed, else the box of the vertices.
    static zvResult computeVertexHullVolumeMassProperties(const zvStridedVertices& vertices, zvReal radius,
                                                          zvMassProperties& out);
    /// Box of half extents (max - min) / 2 + radius around the vertices, mass 1.
    static zvResult computeVertexAabbVolumeMassProperties(const zvStridedVertices& vertices, zvReal radius,
                                                          zvMassProperties& out);
    static zvResult combineMassProperties(const zvArrayBase<zvMassElement>& elements, zvMassProperties& out);

    /// Inertia becomes its eigenvalues (at least FLT_EPSILON) on the diagonal; rotationOut the
    /// right-handed eigenvector frame.
    static zvResult diagonalizeInertiaTensor(zvMatrix3f& inertia, zvRotationf& rotationOut);
    /// The largest diagonal entry on the whole diagonal, nothing off it.
    static void makeInertiaIsotropic(zvMatrix3f& inertia);
    /// Inertia and mass times the factor; volume and centre kept.
    static void scaleMassProperties(const zvVector4f& factor, zvMassProperties& massProperties);

    /// inertia -= m((d.d)E - d d^T).
    static void shiftInertiaToCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia);
    /// inertia += m((d.d)E - d d^T).
    static void shiftInertiaFromCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia);
};
