#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>

#include <cmath>
#include <cfloat>

zvInertiaTensorComputer::VertexHullFunction zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = ZV_NULL;

namespace
{
    const char* const s_zeroMassText = "Cannot calculate mass properties with zero mass or less.";
    const zvReal s_pi = 3.14159265358979f;

    // m((d.d)E - d d^T).
    void pointMassTerm(const zvVector4f& d, zvSimdReal mass, zvMatrix3f& out)
    {
        const zvReal m = mass.getReal();
        const zvReal x = d.getComponent<0>(), y = d.getComponent<1>(), z = d.getComponent<2>();
        out.setColumns(zvVector4f(m * (y * y + z * z), -m * x * y, -m * x * z),
                       zvVector4f(-m * x * y, m * (x * x + z * z), -m * y * z),
                       zvVector4f(-m * x * z, -m * y * z, m * (x * x + y * y)));
    }

    // The rotation turning the z axis onto the unit direction of the axis; the
    // identity for a zero axis or one within 0.99999 of +-z.
    void rotationFromZ(const zvVector4f& axis, zvReal length, zvRotationf& rotation)
    {
        rotation.setIdentity();
        if (length <= 0.0f)
        {
            return;
        }
        const zvReal cosAngle = axis.getComponent<2>() / length;
        if (std::fabs(cosAngle) >= 0.99999f)
        {
            return;
        }
        zvVector4f dir;
        dir.setMul(axis, zvSimdReal(1.0f / length));
        zvVector4f turn;
        turn.setCross(zvVector4f(0.0f, 0.0f, 1.0f), dir);
        turn.normalize<3>();
        rotation.setAxisAngle(turn, std::acos(cosAngle));
    }

    // The mass and radius checks of the round solids; false when either fails.
    bool checkMassAndRadius(zvReal mass, zvReal radius, const char* radiusText)
    {
        ZV_ASSERT(0x1AB5BFED, mass > 0.0f, s_zeroMassText);
        if (!(mass > 0.0f))
        {
            return false;
        }
        ZV_ASSERT(0x18F8CF41, radius > 0.0f, radiusText);
        return radius > 0.0f;
    }

    // Frame of a segment: the rotation turning z onto it and its midpoint; returns its length.
    zvReal segmentFrame(const zvVector4f& start, const zvVector4f& end, zvRotationf& rotation, zvVector4f& center)
    {
        zvVector4f axis;
        axis.setSub(end, start);
        const zvReal lengthSq = axis.lengthSquared<3>().getReal();
        const zvReal length = lengthSq > 0.0f ? std::sqrt(lengthSq) : 0.0f;
        rotationFromZ(axis, length, rotation);
        center.setAdd(start, end);
        center.mul(zvSimdReal(0.5f));
        return length;
    }

    // Solid cylinder about its own centre, axis along z.
    zvMassProperties cylinderAlongZ(zvReal radius, zvReal length, zvReal mass, zvReal volume)
    {
        zvMassProperties props;
        props.m_volume = volume;
        props.m_mass = mass;
        const zvReal across = mass * (radius * radius / 4.0f + length * length / 12.0f);
        props.m_inertiaTensor.setDiagonal(across, across, mass * radius * radius / 2.0f);
        return props;
    }

    // Second moment of a triangle plate about the origin: m/12 (9 g g^T + a a^T + b b^T + c c^T).
    void plateSecondMoment(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c, const zvVector4f& g,
                           zvReal mass, zvReal q[3][3])
    {
        const zvVector4f* const points[3] = {&a, &b, &c};
        for (int i = 0; i < 3; i++)
        {
            for (int j = 0; j < 3; j++)
            {
                zvReal sum = 9.0f * g.getComponent(i) * g.getComponent(j);
                for (const zvVector4f* p : points)
                {
                    sum += p->getComponent(i) * p->getComponent(j);
                }
                q[i][j] = mass / 12.0f * sum;
            }
        }
    }

    // Inertia (trace(Q) E - Q) of a second-moment matrix.
    void inertiaOfSecondMoment(const zvReal q[3][3], zvMatrix3f& out)
    {
        const zvReal trace = q[0][0] + q[1][1] + q[2][2];
        for (int i = 0; i < 3; i++)
        {
            for (int j = 0; j < 3; j++)
            {
                out.setElement(i, j, (i == j ? trace : 0.0f) - q[i][j]);
            }
        }
    }
} // namespace

zvResult zvInertiaTensorComputer::computeSphereVolumeMassProperties(zvReal radius, zvReal mass, zvMassProperties& out)
{
    ZV_ASSERT(0x5E1910E9, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f))
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x63E00CFB, radius > 0.0f, "Cannot calculate sphere mass properties with zero radius or less.");
    if (!(radius > 0.0f))
    {
        return ZV_FAILURE;
    }
    out.m_centerOfMass.setZero();
    const zvReal moment = 0.4f * mass * radius * radius;
    out.m_inertiaTensor.setDiagonal(moment, moment, moment);
    out.m_volume = 4.0f / 3.0f * s_pi * radius * radius * radius;
    out.m_mass = mass;
    return ZV_SUCCESS;
}

zvResult zvInertiaTensorComputer::computeBoxVolumeMassPropertiesDiagonalized(const zvVector4f& halfExtents, zvReal mass,
                                                                             zvVector4f& inertiaDiagonal,
                                                                             zvReal& volume)
{
    ZV_ASSERT(0x33BAAF42, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f))
    {
        return ZV_FAILURE;
    }
    const zvReal x = halfExtents.getComponent<0>(), y = halfExtents.getComponent<1>(),
                 z = halfExtents.getComponent<2>();
    const zvReal k = mass / 3.0f;
    inertiaDiagonal.set(k * (y * y + z * z), k * (x * x + z * z), k * (x * x + y * y), 1.0f);
    volume = 8.0f * x * y * z;
    return ZV_SUCCESS;
}

zvResult zvInertiaTensorComputer::computeBoxVolumeMassProperties(const zvVector4f& halfExtents, zvReal mass,
                                                                 zvMassProperties& out)
{
    out.m_centerOfMass.setZero();
    out.m_mass = mass;
    zvVector4f diagonal;
    const zvResult result = computeBoxVolumeMassPropertiesDiagonalized(halfExtents, mass, diagonal, out.m_volume);
    if (result.isSuccess())
    {
        out.m_inertiaTensor.setDiagonal(diagonal);
    }
    return result;
}

zvResult zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(const zvVector4f& start, const zvVector4f& end,
                                                                     zvReal radius, zvReal mass, zvMassProperties& out)
{
    if (!checkMassAndRadius(mass, radius,
                            "Cannot calculate capsule mass properties with zero radius or less. You may edit "
                            "zvInertiaTensorComputer::computeCapsuleVolumeProperties() to bypass this assert if you "
                            "are sure this is the behaviour you desire."))
    {
        return ZV_FAILURE;
    }

    zvRotationf rotation;
    zvVector4f center;
    const zvReal length = segmentFrame(start, end, rotation, center);

    const zvReal capsVolume = 4.0f / 3.0f * s_pi * radius * radius * radius;
    const zvReal cylinderVolume = s_pi * radius * radius * length;
    const zvReal totalVolume = capsVolume + cylinderVolume;
    ZV_ASSERT(0x00923842, totalVolume > 0.0f, "totalVolume.isGreaterZero()");
    const zvReal cylinderMass = mass * cylinderVolume / totalVolume;
    const zvReal capsMass = mass * capsVolume / totalVolume;

    zvInplaceArray<zvMassElement, 3> elements;
    elements.pushBack(
        zvMassElement(cylinderAlongZ(radius, length, cylinderMass, cylinderVolume), zvTransformf(rotation, center)));

    zvVector4f zAxis;
    zAxis.setRotatedDir(rotation, zvVector4f(0.0f, 0.0f, 1.0f));
    for (zvReal side : {1.0f, -1.0f})
    {
        zvMassProperties cap;
        if (computeSphereVolumeMassProperties(radius, capsMass, cap).isFailure())
        {
            ZV_ASSERT(0x0F0021AA, false, "zvInertiaTensorComputer::computeCapsuleVolumeMassProperties failed");
            return ZV_FAILURE;
        }
        cap.m_inertiaTensor.mulScalar(zvSimdReal(0.5f));
        cap.m_mass = capsMass * 0.5f;
        cap.m_volume = capsVolume * 0.5f;
        cap.m_centerOfMass.set(0.0f, 0.0f, side * 3.0f * radius / 8.0f);
        shiftInertiaToCom(cap.m_centerOfMass, zvSimdReal(cap.m_mass), cap.m_inertiaTensor);
        zvVector4f capCenter;
        capCenter.setAddMul(center, zAxis, zvSimdReal(side * length * 0.5f));
        elements.pushBack(zvMassElement(cap, zvTransformf(rotation, capCenter)));
    }
    return combineMassProperties(elements, out);
}

zvResult zvInertiaTensorComputer::computeCylinderVolumeMassProperties(const zvVector4f& start, const zvVector4f& end,
                                                                      zvReal radius, zvReal mass, zvMassProperties& out)
{
    if (!checkMassAndRadius(mass, radius,
                            "Cannot calculate cylinder mass properties with zero radius or less. You may edit "
                            "zvInertiaTensorComputer::computeCylinderVolumeProperties() to bypass this assert if you "
                            "are sure this is the behaviour you desire."))
    {
        return ZV_FAILURE;
    }
    zvRotationf rotation;
    zvVector4f center;
    const zvReal length = segmentFrame(start, end, rotation, center);
    ZV_ASSERT(0x15938FA4, length > 0.0f,
              "Cannot calculate cylinder mass properties with zero height. You may edit "
              "zvInertiaTensorComputer::computeCylinderVolumeProperties() to bypass this assert if you are sure "
              "this is the behaviour you desire.");
    if (!(length > 0.0f))
    {
        return ZV_FAILURE;
    }
    zvInplaceArray<zvMassElement, 1> elements;
    elements.pushBack(zvMassElement(cylinderAlongZ(radius, length, mass, s_pi * radius * radius * length),
                                    zvTransformf(rotation, center)));
    return combineMassProperties(elements, out);
}

zvResult zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(const zvVector4f& a, const zvVector4f& b,
                                                                       const zvVector4f& c, zvReal mass,
                                                                       zvReal surfaceThickness, zvMassProperties& out)
{
    ZV_ASSERT(0x4C9681BE, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f))
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x3EE58084, surfaceThickness >= 0.0f,
              "Cannot calculate surface mass properties with negative surfaceThickness.");
    if (surfaceThickness < 0.0f)
    {
        return ZV_FAILURE;
    }
    zvVector4f ab, ac, normal;
    ab.setSub(b, a);
    ac.setSub(c, a);
    normal.setCross(ab, ac);
    const zvReal twiceArea = normal.length<3>().getReal();
    zvVector4f centroid;
    centroid.setAdd(a, b);
    centroid.add(c);
    centroid.mul(zvSimdReal(1.0f / 3.0f));

    out.m_mass = mass;
    out.m_volume = twiceArea * 0.5f * surfaceThickness;
    out.m_centerOfMass = centroid;
    const bool plate = surfaceThickness < 1e-5f;
    if (!plate && twiceArea < 1e-5f)
    {
        out.m_inertiaTensor.setZero();
        return ZV_SUCCESS;
    }

    // Second moment about the centroid. A prism centred on the triangle adds
    // only the through-thickness term m t^2 / 12 along the normal: the in-plane
    // and normal directions separate because the extrusion is symmetric.
    zvReal q[3][3];
    plateSecondMoment(a, b, c, centroid, mass, q);
    zvVector4f n;
    n.setMul(normal, zvSimdReal(plate ? 0.0f : 1.0f / twiceArea));
    const zvReal thicknessTerm = mass * surfaceThickness * surfaceThickness / 12.0f;
    for (int i = 0; i < 3; i++)
    {
        for (int j = 0; j < 3; j++)
        {
            q[i][j] += -mass * centroid.getComponent(i) * centroid.getComponent(j) +
                       thicknessTerm * n.getComponent(i) * n.getComponent(j);
        }
    }
    inertiaOfSecondMoment(q, out.m_inertiaTensor);
    return ZV_SUCCESS;
}

zvResult zvInertiaTensorComputer::computeVertexHullVolumeMassProperties(const zvStridedVertices& vertices,
                                                                        zvReal radius, zvMassProperties& out)
{
    if (s_computeVertexHullVolumeMassProperties != ZV_NULL)
    {
        return s_computeVertexHullVolumeMassProperties(vertices, radius, out);
    }
    return computeVertexAabbVolumeMassProperties(vertices, radius, out);
}

zvResult zvInertiaTensorComputer::computeVertexAabbVolumeMassProperties(const zvStridedVertices& vertices,
                                                                        zvReal radius, zvMassProperties& out)
{
    zvVector4f lo, hi;
    lo.setAll(FLT_MAX);
    hi.setAll(-FLT_MAX);
    const char* p = reinterpret_cast<const char*>(vertices.m_vertices);
    for (int i = 0; i < vertices.m_numVertices; i++, p += vertices.m_striding)
    {
        const zvFloat32* v = reinterpret_cast<const zvFloat32*>(p);
        const zvVector4f point(v[0], v[1], v[2]);
        lo.setMin(lo, point);
        hi.setMax(hi, point);
    }
    if (vertices.m_numVertices <= 0)
    {
        lo.setZero();
        hi.setZero();
    }
    zvVector4f halfExtents, center;
    halfExtents.setSub(hi, lo);
    halfExtents.mul(zvSimdReal(0.5f));
    halfExtents.add(zvSimdReal(radius));
    center.setAdd(hi, lo);
    center.mul(zvSimdReal(0.5f));
    const zvResult result = computeBoxVolumeMassProperties(halfExtents, 1.0f, out);
    out.m_centerOfMass.setXYZ_0(center);
    out.m_mass = 1.0f;
    return result;
}

zvResult zvInertiaTensorComputer::combineMassProperties(const zvArrayBase<zvMassElement>& elements,
                                                        zvMassProperties& out)
{
    zvReal totalMass = 0.0f, totalVolume = 0.0f;
    zvVector4f weighted;
    weighted.setZero();
    for (const zvMassElement& e : elements)
    {
        zvVector4f worldCenter;
        worldCenter.setTransformedPos(e.m_transform, e.m_properties.m_centerOfMass);
        totalMass += e.m_properties.m_mass;
        totalVolume += e.m_properties.m_volume;
        weighted.addMul(worldCenter, zvSimdReal(e.m_properties.m_mass));
    }
    ZV_ASSERT(0x78B54666, totalMass > 0.0f, "Cannot calculate group mass properties with zero mass or less.");
    if (!(totalMass > 0.0f))
    {
        return ZV_FAILURE;
    }
    zvVector4f center;
    center.setMul(weighted, zvSimdReal(1.0f / totalMass));
    zvMatrix3f inertia;
    inertia.setZero();
    for (const zvMassElement& e : elements)
    {
        zvMatrix3f rotated;
        rotated.setMul(e.m_transform.getRotation(), e.m_properties.m_inertiaTensor);
        rotated.setMulByTranspose(zvMatrix3f(rotated), e.m_transform.getRotation());
        zvVector4f worldCenter, shift;
        worldCenter.setTransformedPos(e.m_transform, e.m_properties.m_centerOfMass);
        shift.setSub(worldCenter, center);
        shiftInertiaFromCom(shift, zvSimdReal(e.m_properties.m_mass), rotated);
        inertia.add(rotated);
    }
    out.m_volume = totalVolume;
    out.m_mass = totalMass;
    out.m_centerOfMass.setXYZ_0(center);
    out.m_inertiaTensor = inertia;
    return ZV_SUCCESS;
}

void zvInertiaTensorComputer::shiftInertiaToCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia)
{
    zvMatrix3f term;
    pointMassTerm(shift, mass, term);
    inertia.sub(term);
}

void zvInertiaTensorComputer::shiftInertiaFromCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia)
{
    zvMatrix3f term;
    pointMassTerm(shift, mass, term);
    inertia.add(term);
}
