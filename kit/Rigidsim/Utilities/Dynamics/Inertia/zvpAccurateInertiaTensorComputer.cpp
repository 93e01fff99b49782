/*
 * Computes unit-mass properties for a vertex set by building its convex hull and branching on the
 * hull's dimension: sphere for a point, capsule for a segment, thickened slab for a polygon, and
 * the hull itself for a solid. Registering the component ties this function to the pointer used
 * for vertex-hull computations and stores the record that each computation marks as used.
 */
#include <Common/Base/Config/zvOptionalComponent.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Common/Internal/GeometryProcessing/ConvexHull/zvgpConvexHull.h>
#include <Rigidsim/Collide/Shape/Convex/zvpConvexShape.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpAccurateInertiaTensorComputer.h>

#include <cmath>

namespace
{
    // Serves as the smallest radius for points and segments and as the smallest volume accepted
    // for a slab.
    const zvReal s_minRadiusAndVolume = 1.1920929e-5f;
    const zvReal s_sphereVolumeFactor = 4.18879f;
    zvOptionalComponent* s_component = ZV_NULL;

    const zvFloat32* vertexAt(const zvStridedVertices& vertices, int i)
    {
        // The stride is in bytes, so the address is stepped as char before it is read as floats.
        return reinterpret_cast<const zvFloat32*>(reinterpret_cast<const char*>(vertices.m_vertices) +
                                                  zvUlong(i) * zvUlong(vertices.m_striding));
    }

    zvVector4f readVertex(const zvStridedVertices& vertices, int i)
    {
        const zvFloat32* v = vertexAt(vertices, i);
        return zvVector4f(v[0], v[1], v[2]);
    }

    // The segment's ends: the vertices of least and greatest projection on the
    // first edge, measured from vertex 0; ties keep the earlier vertex.
    zvResult segmentMassProperties(const zvStridedVertices& vertices, zvReal radius, zvMassProperties& out)
    {
        if (vertices.m_numVertices <= 2)
        {
            return zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(
                readVertex(vertices, 0), readVertex(vertices, 1), radius, 1.0f, out);
        }
        const zvVector4f origin = readVertex(vertices, 0);
        zvVector4f axis;
        // The axis keeps its length, since projections are only compared with each other.
        axis.setSub(readVertex(vertices, 1), origin);
        // Zero is vertex 0's own projection, so it starts as both ends. For x = 0, 1, -2, 3 the
        // projections are the same numbers, and the ends become vertices 2 and 3.
        zvReal lo = 0.0f, hi = 0.0f;
        int ilo = 0, ihi = 0;
        for (int i = 1; i < vertices.m_numVertices; i++)
        {
            zvVector4f d;
            d.setSub(readVertex(vertices, i), origin);
            const zvReal p = d.dot<3>(axis).getReal();
            if (p > hi)
            {
                hi = p;
                ihi = i;
            }
            if (p < lo)
            {
                lo = p;
                ilo = i;
            }
        }
        ZV_ASSERT(0x16BA3E40, ilo != ihi, "Did not find capsule axis !");
        return zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(
            readVertex(vertices, ilo), readVertex(vertices, ihi), radius, 1.0f, out);
    }
} // namespace

zvResult zvpAccurateInertiaTensorComputer::computeHullMassProperties(const zvStridedVertices& vertices, zvReal radius,
                                                                     zvMassProperties& out)
{
    // Stays null until the component is registered, as the function can also be called directly.
    if (s_component != ZV_NULL)
    {
        s_component->setUsed();
    }
    zvgpConvexHull hull;
    zvgpConvexHull::BuildConfig config;
    // Without this, points, segments and polygons would not reach their cases below.
    config.m_acceptLowerDimension = true;
    hull.build(vertices, config);
    // Gives a point or segment with radius 0 a small but non-zero volume.
    const zvReal r1 = zvMax2(radius, s_minRadiusAndVolume);
    zvReal extra = 0.0f;

    switch (hull.getDimensions())
    {
    case 0:
        return zvInertiaTensorComputer::computeSphereVolumeMassProperties(r1, 1.0f, out);
    case 1:
        return segmentMassProperties(vertices, r1, out);
    case 2:
    {
        // Thicken the polygon into a slab until it has a usable volume.
        zvReal margin = zvMax2(zvpConvexShapeDefaultRadius * 0.2f, radius);
        for (;;)
        {
            // The margin doubles each round, so an overflow to infinity ends the loop when no slab
            // becomes large enough.
            if (!std::isfinite(margin))
            {
                return ZV_FAILURE;
            }
            if (hull.expandByPlanarMargin(margin))
            {
                hull.buildMassProperties();
            }
            margin *= 2.0f;
            if (hull.getDimensions() == 3 && hull.getVolume().getReal() >= s_minRadiusAndVolume)
            {
                break;
            }
        }
        break;
    }
    case 3:
        hull.buildMassProperties();
        if (radius > 0.0f)
        {
            // Approximates the rounded skin by a sphere plus a layer over the faces. A unit cube
            // with radius 0.1 gets about 0.004 + 0.6 = 0.604.
            extra = s_sphereVolumeFactor * radius * radius * radius + hull.getSurfaceArea().getReal() * radius;
        }
        break;
    default:
        return ZV_FAILURE;
    }

    const zvReal volume = hull.getVolume().getReal() + extra;
    out.m_centerOfMass = hull.getCenterOfMass();
    out.m_inertiaTensor = hull.getInertiaTensor();
    out.m_volume = volume;
    out.m_mass = 1.0f;
    // A slab has extra 0 because its margin already includes the radius. For the cube above, the
    // factor is 1 + 1.208 / 4.813, about 1.25.
    if (volume > 0.0f && extra > 0.0f)
    {
        out.m_inertiaTensor.mulScalar(zvSimdReal(1.0f + 2.0f * extra / (3.0f * volume)));
    }
    return ZV_SUCCESS;
}

zvOptionalComponent& zvpAccurateInertiaTensorComputer_registerComponent()
{
    // Static, so the address kept in s_component stays valid after the return.
    static zvOptionalComponent component(
        "zvpAccurateInertiaTensorComputer",
        reinterpret_cast<void**>(&zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties),
        reinterpret_cast<void*>(&zvpAccurateInertiaTensorComputer::computeHullMassProperties));
    s_component = &component;
    return component;
}
