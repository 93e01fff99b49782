/*
 * Computes mass, volume, centre of mass and inertia tensor for solids, shells, meshes and point
 * sets. Round solids use closed formulas in a frame along z and are turned into place by the
 * combine step, which also merges compound shapes. Meshes go through volume integrals over their
 * faces, with a box around the vertices as lower bound or substitute. Tensors are about the centre
 * of mass, so parts are moved to a common point with the two shift functions before being added.
 * Apart from one replaceable hull function and the switch of a warning, nothing is kept between
 * calls.
 */
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Math/Matrix/zvRotationf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>

#include <cmath>
#include <cfloat>

// Optional replacement for the hull computation. While it is null, hulls are approximated by the
// box around their vertices, so the same points can give other results once a function is
// installed.
zvInertiaTensorComputer::VertexHullFunction zvInertiaTensorComputer::s_computeVertexHullVolumeMassProperties = ZV_NULL;

namespace
{
    const char* const s_zeroMassText = "Cannot calculate mass properties with zero mass or less.";
    const zvReal s_pi = 3.14159265358979f;

    // m((d.d)E - d d^T).
    void pointMassTerm(const zvVector4f& d, zvSimdReal mass, zvMatrix3f& out)
    {
        // This is the inertia a point of this mass at d has about the origin. A mass of 2 at (1,
        // 0, 0) gives the diagonal (0, 2, 2) and no products. The term is quadratic in d, so the
        // sign of the offset does not matter.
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
        // Near +-z the cross product below shrinks towards zero and cannot be normalised. The
        // early exit also keeps rounding from handing acos a value outside -1 to 1. An axis along
        // -z gets the identity too, which makes no difference to cylinders and capsules, as they
        // are symmetric end to end.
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
        // Written as a negated comparison so that NaN fails as well. The test repeats the asserted
        // condition, so bad input still yields false when execution continues past the assertion.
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
        // With radius 2, length 6 and mass 1, across is 4/4 + 36/12 = 4 and the moment about the
        // axis is 4/2 = 2.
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
                // Nine times g g^T stands for the outer product of a + b + c with itself, since
                // that sum is 3g. The caller must therefore pass the centroid of these same
                // corners.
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
        // For a diagonal Q of (1, 2, 3) the trace is 6 and the moments become (5, 4, 3): each
        // moment sums the spread along the two other axes. Off the diagonal the entries only
        // change sign.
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
    // A radius of 1 and mass 5 give a moment of 2 on each axis.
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
    // Half extents turn the usual twelfth into a third. Extents (1, 2, 3) with mass 3 give k = 1,
    // the diagonal (13, 10, 5) and volume 48. The extents are not checked, so a flat box with a
    // zero extent passes; the mesh code relies on this for its reference box.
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
    // The mass is shared out by volume, so cylinder and caps have the same density. With radius 1
    // and length 4/3 both volumes are 4/3 pi; a mass of 6 then gives 3 to the cylinder and 1.5 to
    // each cap. At length 0 the cylinder gets nothing and the two caps form a sphere.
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
        // A half sphere has half the full sphere's inertia about the sphere's centre, which lies
        // on the flat face. Its own centre of mass is 3/8 of the radius away along the axis, so
        // the tensor is moved there, as the combine step expects each part's inertia about that
        // part's centre of mass.
        cap.m_inertiaTensor.mulScalar(zvSimdReal(0.5f));
        cap.m_mass = capsMass * 0.5f;
        cap.m_volume = capsVolume * 0.5f;
        cap.m_centerOfMass.set(0.0f, 0.0f, side * 3.0f * radius / 8.0f);
        shiftInertiaToCom(cap.m_centerOfMass, zvSimdReal(cap.m_mass), cap.m_inertiaTensor);
        zvVector4f capCenter;
        // The element's origin is the sphere's centre at the end of the segment, not the cap's
        // centre of mass; the offset set above is added when the parts are combined. For side -1
        // both the offset and the end flip.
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
    // One element is enough; the combine step turns the z-aligned tensor into the segment's
    // direction and moves the centre to the midpoint.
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
    // Zero is allowed and means an infinitely thin plate, unlike in the sphere, box and mesh
    // surface functions, which refuse it.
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
    // Thinner slabs use the plate formula, in which thickness counts only towards the volume. A
    // thicker slab over a triangle with next to no area has no usable normal; it gets a zero
    // tensor and success, so a caller summing triangles can go on.
    const bool plate = surfaceThickness < 1e-5f;
    if (!plate && twiceArea < 1e-5f)
    {
        out.m_inertiaTensor.setZero();
        return ZV_SUCCESS;
    }

    if (!plate)
    {
        // A slab of the thickness centred on the triangle, through the closed-mesh integrals.
        zvVector4f offset;
        // The normal has length twiceArea, so this offset is exactly half the thickness long.
        // Moving each corner both ways by it centres the slab on the triangle.
        offset.setMul(normal, zvSimdReal(0.5f * surfaceThickness / twiceArea));
        zvGeometry prism;
        const zvVector4f* corners[3] = {&a, &b, &c};
        for (const zvVector4f* corner : corners)
        {
            zvVector4f up, down;
            up.setAdd(*corner, offset);
            down.setSub(*corner, offset);
            prism.m_vertices.pushBack(up);
            prism.m_vertices.pushBack(down);
        }
        // Even indices are the raised corners, odd ones the lowered: a is 0 and 1, b 2 and 3, c 4
        // and 5. The first two entries are top and bottom, then come two triangles for each side.
        // All wind outwards; reversed, the volume would come out negative and the box fallback
        // would be used.
        static const int s_prismTriangles[8][3] = {{0, 2, 4}, {1, 5, 3}, {0, 3, 2}, {0, 1, 3},
                                                   {1, 0, 4}, {1, 4, 5}, {2, 5, 4}, {2, 3, 5}};
        for (const int* t : s_prismTriangles)
        {
            zvGeometry::Triangle tri;
            tri.set(t[0], t[1], t[2], -1);
            prism.m_triangles.pushBack(tri);
        }
        computeGeometryVolumeMassProperties(prism, mass, out);
        // Mass and volume are set again because the mesh path writes its own volume, which is that
        // of a box if the integrals find none.
        out.m_mass = mass;
        out.m_volume = twiceArea * 0.5f * surfaceThickness;
        return ZV_SUCCESS;
    }

    zvReal q[3][3];
    plateSecondMoment(a, b, c, centroid, mass, q);
    for (int i = 0; i < 3; i++)
    {
        for (int j = 0; j < 3; j++)
        {
            // Moves the second moment from the origin to the centroid. For corners (0,0,0),
            // (3,0,0), (0,3,0) and mass 12 the xx entry is 18 - 12 = 6 and xy is 9 - 12 = -3,
            // which leads to moments of 6, 6 and 12.
            q[i][j] -= mass * centroid.getComponent(i) * centroid.getComponent(j);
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
    // Starting inverted lets the first vertex set both corners. Without vertices the inverted box
    // would survive, hence the reset to zero below, which leaves a box of just the radius.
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
    // The mass is fixed at 1 here, and the convex-vertices function scales it afterwards. The box
    // function puts the centre at the origin, so the real centre has to be written after it.
    const zvResult result = computeBoxVolumeMassProperties(halfExtents, 1.0f, out);
    out.m_centerOfMass.setXYZ_0(center);
    out.m_mass = 1.0f;
    return result;
}

zvResult zvInertiaTensorComputer::combineMassProperties(const zvArrayBase<zvMassElement>& elements,
                                                        zvMassProperties& out)
{
    // The centre of mass has to be known before any tensor can be moved to it, so the elements are
    // walked twice. Two elements of mass 1 at x = 1 and x = -1 with zero tensors of their own give
    // centre 0 and the diagonal (0, 2, 2).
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
        // Brings the tensor into the common frame as R I R^T; the translation plays no part yet.
        // The second step reads a copy of the product, since its target is the same matrix.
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

// Takes a tensor about some point to the centre of mass by removing the point-mass term; shift is
// the offset between the two. One of the two points must be the centre of mass, so a move between
// two arbitrary points needs both functions in turn.
void zvInertiaTensorComputer::shiftInertiaToCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia)
{
    zvMatrix3f term;
    pointMassTerm(shift, mass, term);
    inertia.sub(term);
}

// The reverse step: the result is about a point away from the centre of mass. Tensors may be
// summed only once they all refer to the same point.
void zvInertiaTensorComputer::shiftInertiaFromCom(const zvVector4f& shift, zvSimdReal mass, zvMatrix3f& inertia)
{
    zvMatrix3f term;
    pointMassTerm(shift, mass, term);
    inertia.add(term);
}

// ---- shells ----

namespace
{
    /// Outer minus inner solid of unit density, the inertia then scaled to the shell's mass.
    void shellFromSolids(const zvMassProperties& outer, const zvMassProperties& inner, zvReal mass,
                         zvMassProperties& out)
    {
        out.m_centerOfMass.setZero();
        out.m_inertiaTensor = outer.m_inertiaTensor;
        out.m_inertiaTensor.sub(inner.m_inertiaTensor);
        out.m_volume = outer.m_volume - inner.m_volume;
        // Both solids come in with their volume as mass, so the difference is a shell of density 1
        // and one factor brings it to the wanted mass. For a box of half extents 2 and thickness 1
        // the masses are 64 and 8; a mass of 28 gives the factor 28 / 56 = 0.5. The callers'
        // thickness checks keep the inner solid smaller than the outer.
        out.m_inertiaTensor.mulScalar(zvSimdReal(mass / (outer.m_mass - inner.m_mass)));
        out.m_mass = mass;
    }
} // namespace

zvResult zvInertiaTensorComputer::computeSphereSurfaceMassProperties(zvReal radius, zvReal mass,
                                                                     zvReal surfaceThickness, zvMassProperties& out)
{
    ZV_ASSERT(0x2030563B, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f))
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x34617801, radius > surfaceThickness,
              "Cannot calculate sphere surface mass properties when surfaceThickness greater than or equal to "
              "radius.");
    if (!(radius > surfaceThickness))
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x45DD597A, surfaceThickness > 0.0f,
              "Cannot calculate surface mass properties with zero or negative surfaceThickness.");
    if (!(surfaceThickness > 0.0f))
    {
        return ZV_FAILURE;
    }
    const zvReal inner = radius - surfaceThickness;
    const zvReal outerVolume = 4.0f / 3.0f * s_pi * radius * radius * radius;
    const zvReal innerVolume = 4.0f / 3.0f * s_pi * inner * inner * inner;
    zvMassProperties outerProps, innerProps;
    if (computeSphereVolumeMassProperties(radius, outerVolume, outerProps).isFailure() ||
        computeSphereVolumeMassProperties(inner, innerVolume, innerProps).isFailure())
    {
        return ZV_FAILURE;
    }
    shellFromSolids(outerProps, innerProps, mass, out);
    return ZV_SUCCESS;
}

zvResult zvInertiaTensorComputer::computeBoxSurfaceMassProperties(const zvVector4f& halfExtents, zvReal mass,
                                                                  zvReal surfaceThickness, zvMassProperties& out)
{
    ZV_ASSERT(0x77FDA9B2, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f))
    {
        return ZV_FAILURE;
    }
    const zvReal hx = halfExtents.getComponent<0>(), hy = halfExtents.getComponent<1>(),
                 hz = halfExtents.getComponent<2>();
    // Thickness is taken off each side, so it has to stay below the smallest half extent, or the
    // inner box would vanish or turn inside out.
    const bool thinEnough = surfaceThickness < hx && surfaceThickness < hy && surfaceThickness < hz;
    ZV_ASSERT(0x6EB97C45, thinEnough,
              "Cannot calculate box surface mass properties with surfaceThickness greater than or equal to min of "
              "half-extents");
    if (!thinEnough)
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x6F186FF2, surfaceThickness > 0.0f,
              "Cannot calculate surface mass properties with zero or negative surfaceThickness.");
    if (!(surfaceThickness > 0.0f))
    {
        return ZV_FAILURE;
    }
    zvVector4f innerExtents;
    innerExtents.setSub(halfExtents, zvSimdReal(surfaceThickness));
    const zvReal outerVolume = 8.0f * hx * hy * hz;
    const zvReal innerVolume =
        8.0f * innerExtents.getComponent<0>() * innerExtents.getComponent<1>() * innerExtents.getComponent<2>();
    zvMassProperties outerProps, innerProps;
    if (computeBoxVolumeMassProperties(halfExtents, outerVolume, outerProps).isFailure() ||
        computeBoxVolumeMassProperties(innerExtents, innerVolume, innerProps).isFailure())
    {
        return ZV_FAILURE;
    }
    shellFromSolids(outerProps, innerProps, mass, out);
    return ZV_SUCCESS;
}

// ---- closed meshes ----

namespace
{
    /// Volume integrals of a closed polyhedron by projecting each face onto a coordinate plane
    /// (the divergence theorem twice); doubles keep thin and offset meshes accurate.
    struct zvPolyhedronIntegrals
    {
        // The two axes a face is projected on and the one dropped, in cyclic order: (0, 1, 2), (1,
        // 2, 0) or (2, 0, 1). That order keeps the sign of the projected area in step with the
        // normal.
        int m_a = 0, m_b = 1, m_c = 2;
        // Integrals over the projected triangle, overwritten for each face. The letters give the
        // integrand, so m_paab is that of a * a * b and m_p1 the signed area. The fields below
        // starting with m_f hold the same over the face itself.
        double m_p1 = 0, m_pa = 0, m_pb = 0, m_paa = 0, m_pab = 0, m_pbb = 0, m_paaa = 0, m_paab = 0, m_pabb = 0,
               m_pbbb = 0;
        double m_fa = 0, m_fb = 0, m_fc = 0, m_faa = 0, m_fbb = 0, m_fcc = 0, m_faaa = 0, m_fbbb = 0, m_fccc = 0,
               m_faab = 0, m_fbbc = 0, m_fcca = 0;
        // Sums over the whole mesh: volume, then the integrals of x, y, z, of their squares, and
        // of xy, yz, zx. They are added to and never reset, so an instance serves for one compute
        // call.
        double m_t0 = 0, m_t1[3] = {0, 0, 0}, m_t2[3] = {0, 0, 0}, m_tp[3] = {0, 0, 0};

        // Turns each area integral into a sum over the three edges, so only corner values are
        // needed. For the corners (0,0), (1,0), (0,1) the edge terms of m_p1 add up to 1 and the
        // division gives the area 0.5; those of m_pb add up to -1, and -1 / -6 gives 1/6. A
        // triangle running the other way round flips the signs.
        void projectionIntegrals(const double v[3][3])
        {
            m_p1 = m_pa = m_pb = m_paa = m_pab = m_pbb = m_paaa = m_paab = m_pabb = m_pbbb = 0.0;
            for (int i = 0; i < 3; ++i)
            {
                const double a0 = v[i][m_a], b0 = v[i][m_b];
                const double a1 = v[(i + 1) % 3][m_a], b1 = v[(i + 1) % 3][m_b];
                const double da = a1 - a0, db = b1 - b0;
                const double a0_2 = a0 * a0, a0_3 = a0_2 * a0, a0_4 = a0_3 * a0;
                const double b0_2 = b0 * b0, b0_3 = b0_2 * b0, b0_4 = b0_3 * b0;
                const double a1_2 = a1 * a1, a1_3 = a1_2 * a1;
                const double b1_2 = b1 * b1, b1_3 = b1_2 * b1;
                const double c1 = a1 + a0;
                const double ca = a1 * c1 + a0_2, caa = a1 * ca + a0_3, caaa = a1 * caa + a0_4;
                const double cb = b1 * (b1 + b0) + b0_2, cbb = b1 * cb + b0_3, cbbb = b1 * cbb + b0_4;
                const double cab = 3 * a1_2 + 2 * a1 * a0 + a0_2, kab = a1_2 + 2 * a1 * a0 + 3 * a0_2;
                const double caab = a0 * cab + 4 * a1_3, kaab = a1 * kab + 4 * a0_3;
                const double cabb = 4 * b1_3 + 3 * b1_2 * b0 + 2 * b1 * b0_2 + b0_3;
                const double kabb = b1_3 + 2 * b1_2 * b0 + 3 * b1 * b0_2 + 4 * b0_3;
                m_p1 += db * c1;
                m_pa += db * ca;
                m_paa += db * caa;
                m_paaa += db * caaa;
                m_pb += da * cb;
                m_pbb += da * cbb;
                m_pbbb += da * cbbb;
                m_pab += db * (b1 * cab + b0 * kab);
                m_paab += db * (b1 * caab + b0 * kaab);
                m_pabb += da * (a1 * cabb + a0 * kabb);
            }
            m_p1 /= 2.0;
            m_pa /= 6.0;
            m_paa /= 12.0;
            m_paaa /= 20.0;
            m_pb /= -6.0;
            m_pbb /= -12.0;
            m_pbbb /= -20.0;
            m_pab /= 24.0;
            m_paab /= 60.0;
            m_pabb /= -60.0;
        }

        // Carries the projected integrals back to the face, whose plane is n.x + w = 0. Dividing
        // by n[m_c] undoes the shrinking of the area, and its sign cancels that of the projected
        // loop. Where c is needed it is replaced by -(na * a + nb * b + w) / n[m_c], and expanding
        // the powers gives the long sums. The normal must have unit length.
        void faceIntegrals(const double v[3][3], const double n[3], double w)
        {
            projectionIntegrals(v);
            const double k1 = 1.0 / n[m_c], k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
            const double na = n[m_a], nb = n[m_b];
            m_fa = k1 * m_pa;
            m_fb = k1 * m_pb;
            m_fc = -k2 * (na * m_pa + nb * m_pb + w * m_p1);
            m_faa = k1 * m_paa;
            m_fbb = k1 * m_pbb;
            m_fcc = k3 * (na * na * m_paa + 2 * na * nb * m_pab + nb * nb * m_pbb +
                          w * (2 * (na * m_pa + nb * m_pb) + w * m_p1));
            m_faaa = k1 * m_paaa;
            m_fbbb = k1 * m_pbbb;
            m_fccc = -k4 * (na * na * na * m_paaa + 3 * na * na * nb * m_paab + 3 * na * nb * nb * m_pabb +
                            nb * nb * nb * m_pbbb + 3 * w * (na * na * m_paa + 2 * na * nb * m_pab + nb * nb * m_pbb) +
                            w * w * (3 * (na * m_pa + nb * m_pb) + w * m_p1));
            m_faab = k1 * m_paab;
            m_fbbc = -k2 * (na * m_pabb + nb * m_pbbb + w * m_pbb);
            m_fcca = k3 * (na * na * m_paaa + 2 * na * nb * m_paab + nb * nb * m_pabb +
                           w * (2 * (na * m_paa + nb * m_pab) + w * m_pa));
        }

        // Turns the volume integrals into sums over the faces, so the winding must agree all over,
        // with normals outwards, for the volume to be positive. The offset is added before the
        // arithmetic, so that a mesh far from the origin does not lose small differences in large
        // numbers.
        void compute(const zvGeometry& geom, const zvVector4f& offset)
        {
            const int numVerts = geom.m_vertices.getSize();
            for (int t = 0; t < geom.m_triangles.getSize(); ++t)
            {
                const zvGeometry::Triangle& tri = geom.m_triangles[t];
                const int idx[3] = {tri.m_a, tri.m_b, tri.m_c};
                // A negative index turns into a huge unsigned number, so one comparison catches
                // both ends of the range. Such faces are skipped, which leaves a hole in the mesh.
                if (zvUint32(idx[0]) >= zvUint32(numVerts) || zvUint32(idx[1]) >= zvUint32(numVerts) ||
                    zvUint32(idx[2]) >= zvUint32(numVerts))
                {
                    continue;
                }
                double v[3][3];
                for (int i = 0; i < 3; ++i)
                {
                    for (int k = 0; k < 3; ++k)
                    {
                        v[i][k] = double(geom.m_vertices[idx[i]].getComponent(k)) + double(offset.getComponent(k));
                    }
                }
                const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
                const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
                double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
                const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
                // Also true for NaN. A face without area has no direction and adds nothing to a
                // volume.
                if (!(len2 > 0.0))
                {
                    continue;
                }
                const double inv = 1.0 / std::sqrt(len2);
                for (double& c : n)
                {
                    c *= inv;
                }
                const double w = -(n[0] * v[0][0] + n[1] * v[0][1] + n[2] * v[0][2]);
                const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
                // Drops the axis the face looks along most. The normal (0.6, 0, 0.8) gives c = 2,
                // a = 0, b = 1; (0, 1, 0) gives c = 1, a = 2, b = 0. The largest component of a
                // unit vector is at least 0.577, so dividing by it cannot blow up.
                m_c = ax > ay ? (ax > az ? 0 : 2) : (ay > az ? 1 : 2);
                m_a = (m_c + 1) % 3;
                m_b = (m_a + 1) % 3;
                faceIntegrals(v, n, w);
                // The volume needs the integral of x over the face, which sits in m_fa, m_fb or
                // m_fc depending on the role axis 0 has just taken. In the second example above
                // that is m_fb.
                m_t0 += n[0] * (m_a == 0 ? m_fa : (m_b == 0 ? m_fb : m_fc));
                m_t1[m_a] += n[m_a] * m_faa;
                m_t1[m_b] += n[m_b] * m_fbb;
                m_t1[m_c] += n[m_c] * m_fcc;
                m_t2[m_a] += n[m_a] * m_faaa;
                m_t2[m_b] += n[m_b] * m_fbbb;
                m_t2[m_c] += n[m_c] * m_fccc;
                // Indexed by the first axis of the pair, so entry 0 is xy, 1 is yz and 2 is zx
                // whichever axis was dropped.
                m_tp[m_a] += n[m_a] * m_faab;
                m_tp[m_b] += n[m_b] * m_fbbc;
                m_tp[m_c] += n[m_c] * m_fcca;
            }
            for (int k = 0; k < 3; ++k)
            {
                // Factors left over from integrating: x^2 / 2 has the derivative x, and x^3 / 3
                // has x^2.
                m_t1[k] /= 2.0;
                m_t2[k] /= 3.0;
                m_tp[k] /= 2.0;
            }
        }
    };

    void verticesAabb(const zvGeometry& geom, zvVector4f& center, zvVector4f& size)
    {
        zvAabb box;
        zvGeometryUtils::getVerticesAabb(geom, box);
        if (geom.m_vertices.getSize() == 0)
        {
            box.m_min.setZero();
            box.m_max.setZero();
        }
        center.setAdd(box.m_min, box.m_max);
        center.mul(zvSimdReal(0.5f));
        center.zeroComponent3();
        size.setSub(box.m_max, box.m_min);
        size.zeroComponent3();
    }

    /// The integrals' mass properties about the centre, with small diagonals raised to a
    /// tenth of the reference box's (a thin closed mesh would otherwise get a near-zero moment).
    void massPropertiesFromIntegrals(const zvPolyhedronIntegrals& in, zvReal mass, const zvVector4f& aabbCenter,
                                     const zvMatrix3f& reference, zvMassProperties& out)
    {
        // The volume must be above zero here; the caller tests that. For a cube of side 2 the
        // volume is 8 and each squared integral 8/3, so mass 8 gives density 1 and moments of
        // 16/3.
        const double m = mass, rho = m / in.m_t0;
        const double r[3] = {in.m_t1[0] / in.m_t0, in.m_t1[1] / in.m_t0, in.m_t1[2] / in.m_t0};
        double inertia[3][3];
        // The integrals are taken about the box centre, so the second part of each line moves the
        // tensor to the centre of mass.
        inertia[0][0] = rho * (in.m_t2[1] + in.m_t2[2]) - m * (r[1] * r[1] + r[2] * r[2]);
        inertia[1][1] = rho * (in.m_t2[2] + in.m_t2[0]) - m * (r[2] * r[2] + r[0] * r[0]);
        inertia[2][2] = rho * (in.m_t2[0] + in.m_t2[1]) - m * (r[0] * r[0] + r[1] * r[1]);
        inertia[0][1] = inertia[1][0] = m * r[0] * r[1] - rho * in.m_tp[0];
        inertia[1][2] = inertia[2][1] = m * r[1] * r[2] - rho * in.m_tp[1];
        inertia[2][0] = inertia[0][2] = m * r[2] * r[0] - rho * in.m_tp[2];

        out.m_volume = zvReal(in.m_t0);
        out.m_mass = mass;
        zvReal center[3];
        for (int k = 0; k < 3; ++k)
        {
            center[k] = zvReal(r[k]) + aabbCenter.getComponent(k);
        }
        zvMatrix3f tensor;
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
            {
                tensor.setElement(i, j, zvReal(inertia[i][j]));
            }
        }
        // The loop changes off-diagonal entries of rows still to come, so comparisons and products
        // are read from this untouched copy.
        const zvMatrix3f before = tensor;
        for (int i = 0; i < 3; ++i)
        {
            // The reference uses the full size as half extents, so this floor is 0.4 times the
            // moment of a solid box of the mesh's own size. For a cube of side 2 and mass 8 it is
            // 2.13, below the real 5.33, and nothing is raised.
            const zvReal floor = 0.1f * reference.getElement(i, i);
            if (before.getElement(i, i) < floor)
            {
                tensor.setElement(i, i, floor);
                center[i] = aabbCenter.getComponent(i);
                for (int j = 0; j < 3; ++j)
                {
                    if (j != i)
                    {
                        const zvReal v = zvMax2(0.0f, before.getElement(i, j));
                        tensor.setElement(i, j, v);
                        tensor.setElement(j, i, v);
                    }
                }
            }
        }
        out.m_centerOfMass.set(center[0], center[1], center[2], 0.0f);
        out.m_inertiaTensor = tensor;
    }

    // Serves both public mesh functions. With checked set, a bad mass or a volume not above zero
    // is a failure; without it the function returns success on every path and falls back on the
    // box.
    zvResult geometryVolume(const zvGeometry& geom, zvReal mass, bool checked, zvMassProperties& out)
    {
        ZV_ASSERT(0x7DF8B01C, mass > 0.0f, s_zeroMassText);
        if (checked && !(mass > 0.0f))
        {
            return ZV_FAILURE;
        }
        // In the unchecked case a mass that is not positive is replaced by 1, since the box
        // function would refuse it.
        const zvReal boxMass = checked || mass > 0.0f ? mass : 1.0f;
        zvVector4f aabbCenter, aabbSize;
        verticesAabb(geom, aabbCenter, aabbSize);
        zvMassProperties reference;
        // The full size as half extents: a generous box, so the raised diagonals stay stable.
        if (zvInertiaTensorComputer::computeBoxVolumeMassProperties(aabbSize, boxMass, reference).isFailure())
        {
            ZV_ASSERT(0x0028377B, false, "failed to compute aabb inertia");
        }
        zvVector4f offset;
        offset.setNeg<4>(aabbCenter);
        zvPolyhedronIntegrals integrals;
        integrals.compute(geom, offset);
        // Zero or less can come from flat or open meshes and from faces wound inwards; NaN also
        // fails the test.
        if (integrals.m_t0 > 0.0)
        {
            massPropertiesFromIntegrals(integrals, mass, aabbCenter, reference.m_inertiaTensor, out);
            return ZV_SUCCESS;
        }
        if (checked)
        {
            return ZV_FAILURE;
        }
        ZV_WARN(0x47B91356,
                "Cannot calculate mass properties of a zvGeometry with zero volume. Using AABB inertia instead.");
        out.m_volume = reference.m_volume;
        out.m_mass = reference.m_mass;
        out.m_inertiaTensor = reference.m_inertiaTensor;
        out.m_centerOfMass = aabbCenter;
        return ZV_SUCCESS;
    }
} // namespace

void zvInertiaTensorComputer::computeGeometryVolumeMassProperties(const zvGeometry& geom, zvReal mass,
                                                                  zvMassProperties& out)
{
    geometryVolume(geom, mass, false, out);
}

zvResult zvInertiaTensorComputer::computeGeometryVolumeMassPropertiesChecked(const zvGeometry& geom, zvReal mass,
                                                                             zvMassProperties& out)
{
    return geometryVolume(geom, mass, true, out);
}

zvResult zvInertiaTensorComputer::computeGeometrySurfaceMassProperties(const zvGeometry& geom, zvReal surfaceThickness,
                                                                       bool distributeUniformlyByArea, zvReal mass,
                                                                       zvMassProperties& out)
{
    ZV_ASSERT(0x1F2BF574, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f))
    {
        return ZV_FAILURE;
    }
    ZV_ASSERT(0x4071FC57, surfaceThickness > 0.0f,
              "Cannot calculate surface mass properties with zero or negative surfaceThickness.");
    if (!(surfaceThickness > 0.0f))
    {
        return ZV_FAILURE;
    }
    const int numTris = geom.m_triangles.getSize();
    const int numVerts = geom.m_vertices.getSize();
    auto inRange = [numVerts](const zvGeometry::Triangle& t)
    {
        return zvUint32(t.m_a) < zvUint32(numVerts) && zvUint32(t.m_b) < zvUint32(numVerts) &&
               zvUint32(t.m_c) < zvUint32(numVerts);
    };
    zvArray<zvReal> weights;
    // Without area weighting each triangle counts as 1, so 4 triangles share a mass of 12 as 3
    // each. With it, areas 1 and 3 split a mass of 8 into 2 and 6.
    zvReal totalWeight = zvReal(numTris);
    if (distributeUniformlyByArea)
    {
        weights.setSize(numTris);
        totalWeight = 0.0f;
        for (int i = 0; i < numTris && weights.getSize() == numTris; ++i)
        {
            const zvGeometry::Triangle& t = geom.m_triangles[i];
            zvReal w = 1e-5f * 0.5f;
            if (inRange(t))
            {
                zvVector4f ab, ac, n;
                ab.setSub(geom.m_vertices[t.m_b], geom.m_vertices[t.m_a]);
                ac.setSub(geom.m_vertices[t.m_c], geom.m_vertices[t.m_a]);
                n.setCross(ab, ac);
                // The lower limit gives a triangle without area a tiny weight instead of zero,
                // because the triangle function refuses a mass of zero.
                w = zvMax2(1e-5f, n.length<3>().getReal()) * 0.5f;
            }
            weights[i] = w;
            totalWeight += w;
        }
    }
    zvVector4f weightedCenter;
    weightedCenter.setZero();
    zvMatrix3f inertia;
    inertia.setZero();
    zvReal volume = 0.0f;
    for (int i = 0; i < numTris; ++i)
    {
        const zvGeometry::Triangle& t = geom.m_triangles[i];
        const zvReal w = distributeUniformlyByArea && weights.getSize() == numTris ? weights[i] : 1.0f;
        const zvReal triMass = mass / totalWeight * w;
        zvMassProperties tri;
        if (!inRange(t) || computeTriangleSurfaceMassProperties(geom.m_vertices[t.m_a], geom.m_vertices[t.m_b],
                                                                geom.m_vertices[t.m_c], triMass, surfaceThickness, tri)
                               .isFailure())
        {
            // Shown once per process: the handler's switch for the identifier is turned off.
            zvError* handler = zvError::getInstancePtr();
            if (handler != ZV_NULL && handler->isEnabled(0x0FAB7471))
            {
                ZV_WARN(0x0FAB7471,
                        "zvInertiaTensorComputer::computeGeometrySurfaceMassProperties failed for one triangle");
                handler->setEnabled(0x0FAB7471, false);
            }
            continue;
        }
        weightedCenter.addMul(tri.m_centerOfMass, zvSimdReal(triMass));
        // The triangle's tensor is about its own centre. As the common centre is not known until
        // the loop ends, tensors are gathered about the origin and moved once afterwards.
        shiftInertiaFromCom(tri.m_centerOfMass, zvSimdReal(triMass), tri.m_inertiaTensor);
        inertia.add(tri.m_inertiaTensor);
        volume += tri.m_volume;
    }
    out.m_mass = mass;
    out.m_volume = volume;
    // With no triangles at all the sums are still zero, and the call succeeds with zero volume,
    // centre and tensor.
    out.m_centerOfMass.setMul(weightedCenter, zvSimdReal(1.0f / mass));
    out.m_centerOfMass.zeroComponent3();
    shiftInertiaToCom(out.m_centerOfMass, zvSimdReal(mass), inertia);
    out.m_inertiaTensor = inertia;
    return ZV_SUCCESS;
}

// ---- point sets ----

zvResult zvInertiaTensorComputer::computeVertexCloudMassProperties(const zvReal* vertices, int striding,
                                                                   int numVertices, zvReal mass, zvMassProperties& out)
{
    ZV_ASSERT(0x60C3E8FB, numVertices > 0, "Cannot calculate mass properties with zero vertices.");
    if (numVertices <= 0 || !vertices)
    {
        return ZV_FAILURE;
    }
    // The points are kept because the second pass needs the mean of all of them. The stride is in
    // bytes, hence the walk on a char pointer.
    zvArray<zvVector4f> points;
    points.reserveExactly(numVertices);
    zvVector4f sum;
    sum.setZero();
    const char* p = reinterpret_cast<const char*>(vertices);
    for (int i = 0; i < numVertices; ++i, p += striding)
    {
        const zvFloat32* v = reinterpret_cast<const zvFloat32*>(p);
        const zvVector4f point(v[0], v[1], v[2], 0.0f);
        points.pushBack(point);
        sum.add(point);
    }
    zvVector4f center;
    center.setMul(sum, zvSimdReal(1.0f / zvReal(numVertices)));
    // Each point carries an equal share and has no size, so the volume is 0. Points (1,0,0) and
    // (-1,0,0) with mass 2 give the diagonal (0, 2, 2).
    const zvSimdReal pointMass(mass / zvReal(numVertices));
    zvMatrix3f inertia;
    inertia.setZero();
    for (int i = 0; i < numVertices; ++i)
    {
        zvVector4f d;
        d.setSub(points[i], center);
        shiftInertiaFromCom(d, pointMass, inertia);
    }
    out.m_mass = mass;
    out.m_volume = 0.0f;
    out.m_centerOfMass = center;
    out.m_inertiaTensor = inertia;
    return ZV_SUCCESS;
}

zvResult zvInertiaTensorComputer::computeConvexVerticesVolumeMassProperties(const zvReal* vertices, int striding,
                                                                            int numVertices, zvReal mass,
                                                                            zvMassProperties& out)
{
    ZV_ASSERT(0x24ED5952, mass > 0.0f, s_zeroMassText);
    if (!(mass > 0.0f) || numVertices < 1 || !vertices)
    {
        return ZV_FAILURE;
    }
    zvStridedVertices strided;
    strided.m_vertices = vertices;
    strided.m_numVertices = numVertices;
    strided.m_striding = striding;
    // The box fallback returns its result for mass 1, so it is scaled afterwards to the mass asked
    // for.
    const zvResult result = computeVertexHullVolumeMassProperties(strided, 0.0f, out);
    out.scaleToMass(mass);
    return result;
}

// ---- tensor helpers ----

zvResult zvInertiaTensorComputer::diagonalizeInertiaTensor(zvMatrix3f& inertia, zvRotationf& rotationOut)
{
    zvMatrix3f eigenVectors;
    zvVector4f eigenValues;
    const zvResult result = inertia.diagonalizeSymmetric(eigenVectors, eigenValues, 10);
    // Moments are kept at or above FLT_EPSILON, so no axis ends up with a zero or negative one.
    inertia.setDiagonal(zvMax2(eigenValues.getComponent<0>(), FLT_EPSILON),
                        zvMax2(eigenValues.getComponent<1>(), FLT_EPSILON),
                        zvMax2(eigenValues.getComponent<2>(), FLT_EPSILON));
    auto normalizedOrZero = [](zvVector4f v)
    {
        const zvReal len2 = v.lengthSquared<3>().getReal();
        v.mul(zvSimdReal(len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f));
        v.zeroComponent3();
        return v;
    };
    // Eigenvectors may form a left-handed set, which is not a rotation. Only the first and third
    // are used: y is rebuilt as z cross x, then z as x cross y. With first (1,0,0) and third
    // (0,0,-1), y becomes (0,-1,0) and z stays (0,0,-1).
    const zvVector4f c0 = normalizedOrZero(eigenVectors.getColumn<0>());
    zvVector4f c1;
    c1.setCross(eigenVectors.getColumn<2>(), c0);
    c1 = normalizedOrZero(c1);
    zvVector4f c2;
    c2.setCross(c0, c1);
    c2 = normalizedOrZero(c2);
    rotationOut.setColumns(c0, c1, c2);
    return result;
}

void zvInertiaTensorComputer::makeInertiaIsotropic(zvMatrix3f& inertia)
{
    // The largest diagonal entry is used for all three axes: (1, 4, 2) becomes (4, 4, 4).
    const zvReal m = zvMax2(zvMax2(inertia.getElement(0, 0), inertia.getElement(1, 1)), inertia.getElement(2, 2));
    inertia.setDiagonal(m, m, m);
}

void zvInertiaTensorComputer::scaleMassProperties(const zvVector4f& factor, zvMassProperties& massProperties)
{
    // Only the first component of the factor counts. Mass and inertia take the same factor, while
    // volume and centre keep their values.
    massProperties.m_inertiaTensor.mulScalar(factor.broadcast<0>());
    massProperties.m_mass *= factor.getComponent<0>();
}

void zvMassProperties::scaleToMass(zvReal newMass)
{
    ZV_ASSERT(0xF032DE12, m_mass > 0.0f, "Cannot scale the mass of a zero mass body");
    if (!(m_mass > 0.0f))
    {
        return;
    }
    // Inertia is proportional to mass while the shape stays the same, so one factor is enough;
    // volume and centre are left alone. The old mass must be read before it is replaced.
    m_inertiaTensor.mulScalar(zvSimdReal(newMass / m_mass));
    m_mass = newMass;
}

void zvMassProperties::scaleToDensity(zvReal density)
{
    // Volume 2 at density 500 gives mass 1000. The old mass still has to be above zero, or nothing
    // changes.
    scaleToMass(m_volume * density);
}
