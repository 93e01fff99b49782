#pragma once

// Mass properties of solid primitives and triangle slabs, and the fold of
// several placed records into one.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>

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
    /// A plate below a thickness of 1e-5, else a prism centred on the triangle.
    static zvResult computeTriangleSurfaceMassProperties(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c,
                                                         zvReal mass, zvReal surfaceThickness, zvMassProperties& out);
    /// Through the hull hook when one is installed, else the box of the vertices.
    static zvResult computeVertexHullVolumeMassProperties(const zvStridedVertices& vertices, zvReal radius,
                                                          zvMassProperties& out);
    /// Box of half extents (max - min) / 2 + radius around the vertices, mass 1.
    static zvResult computeVertexAabbVolumeMassProperties(const zvStridedVertices& vertices, zvReal radius,
                                                          zvMassProperties& out);
    static zvResult combineMassProperties(const zvArrayBase<zvMassElement>& elements, zvMassProperties& out);

    /// inertia -= m((d.d)E - d d^T).
    static void shiftInertiaToCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia);
    /// inertia += m((d.d)E - d d^T).
    static void shiftInertiaFromCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia);
};
