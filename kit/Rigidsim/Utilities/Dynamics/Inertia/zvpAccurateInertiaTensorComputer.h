#pragma once

// Vertex-hull mass properties from the true convex hull of the vertices
// (a point, segment, polygon or solid), grown by the convex radius. An
// optional component installs it in place of the vertices' box.

#include <Common/Base/Types/Geometry/StridedVertices/zvStridedVertices.h>
#include <Common/GeometryUtilities/Inertia/zvMassProperties.h>

class zvOptionalComponent;

class zvpAccurateInertiaTensorComputer
{
public:
    /// Unit-mass properties. ZV_FAILURE (out untouched) for a set with no
    /// finite hull or a flat set whose slab margin overflows.
    static zvResult computeHullMassProperties(const zvStridedVertices& vertices, zvReal radius, zvMassProperties& out);
};

/// The component record named "zvpAccurateInertiaTensorComputer"; requesting it installs the computer.
zvOptionalComponent& zvpAccurateInertiaTensorComputer_registerComponent();
