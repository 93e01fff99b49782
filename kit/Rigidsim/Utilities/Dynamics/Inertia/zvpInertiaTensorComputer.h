#pragma once

// Mass properties of whole shape trees, written into rigid-body records, and
// the conditioning of inertia tensors (mass, ratio limits, constraint trees).

#include <Common/Base/Math/QsTransform/zvQsTransformf.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>

class zvpShape;
class zvpRigidBody;
class zvpRigidBodyCinfo;
class zvpConstraintInstance;

class zvpInertiaTensorComputer
{
public:
    /// The shape's volume properties scaled to the mass; out is untouched when the shape has no volume.
    static void computeShapeVolumeMassProperties(const zvpShape* shape, zvReal mass, zvMassProperties& out);
    static void setShapeVolumeMassProperties(const zvpShape* shape, zvReal mass, zvpRigidBodyCinfo& cinfo);
    /// Adds the shape's unit-density contribution, placed by the transform.
    static void computeRecursiveShapeVolumeMassProperties(const zvpShape* shape, const zvTransformf& transform,
                                                          zvReal minTriangleThickness, zvMassProperties& inOut);

    static void copyMassPropertiesToCinfo(const zvMassProperties& props, zvpRigidBodyCinfo& cinfo);
    /// A record without mass leaves the cinfo unchanged.
    static void copyMassPropertiesWithMass(const zvMassProperties& props, zvSimdReal mass, zvpRigidBodyCinfo& cinfo);
    static void copyMassPropertiesWithDensity(const zvMassProperties& props, zvSimdReal density,
                                              zvpRigidBodyCinfo& cinfo);

    static void multiplyMassProperties(zvSimdReal factor, zvMassProperties& props);
    /// The same mass after stretching the body by the three axis factors.
    static void stretchMassProperties(const zvVector4f& scale, zvMassProperties& props);
    static void addScaledTransformedMassProperties(const zvQsTransformf& transform, const zvMassProperties& child,
                                                   zvMassProperties& inOut);

    /// Raises each diagonal element to at least the largest / maxRatio; a ratio of 0 or less changes nothing.
    static void limitInertiaRatio(zvReal maxRatio, zvpRigidBodyCinfo& cinfo);
    /// Raises the inertias along a tree of constraints hanging from the root body.
    static void balanceConstraintTreeInertias(zvpConstraintInstance* const* constraints, int numConstraints,
                                              zvpRigidBody* rootBody, zvReal factor);
};
