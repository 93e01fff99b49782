/*
 * Works out mass, centre of mass and inertia for a shape tree, and adjusts the inertia of bodies
 * for stability. The recursion adds each primitive to one running record at density 1, where mass
 * equals volume, so that parts are weighted by size; the top-level call then scales the total to
 * the requested mass. Other helpers copy, rescale or stretch finished records. A separate pair of
 * routines raises inertia, either within one body's tensor or along a tree of constraints.
 */
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Container/LocalArray/zvLocalBuffer.h>
#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Inertia/zvInertiaTensorComputer.h>
#include <Rigidsim/Collide/Shape/Convex/Box/zvpBoxShape.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexTransform/zvpConvexTransformShape.h>
#include <Rigidsim/Collide/Shape/Convex/ConvexVertices/zvpConvexVerticesShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Collide/Shape/Convex/Sphere/zvpSphereShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Misc/Bv/zvpBvShape.h>
#include <Rigidsim/Collide/Shape/Misc/ConvexTranslate/zvpConvexTranslateShape.h>
#include <Rigidsim/Collide/Shape/Misc/MultiSphere/zvpMultiSphereShape.h>
#include <Rigidsim/Collide/Shape/Misc/Transform/zvpTransformShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Dynamics/Constraint/zvpConstraintInstance.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>
#include <Rigidsim/Dynamics/Entity/zvpRigidBodyCinfo.h>
#include <Rigidsim/Utilities/Dynamics/Inertia/zvpInertiaTensorComputer.h>

#include <cfloat>
#include <cmath>

namespace
{
    // Folds a record, placed by the transform, into the accumulated one.
    void combineInto(zvMassProperties& inOut, const zvMassProperties& contribution, const zvTransformf& transform)
    {
        // The running total is already in the target frame and enters with identity; only the new
        // part is moved. Both must have mass in the same proportion to volume, or the larger part
        // would not weigh more.
        zvInplaceArray<zvMassElement, 2> elements;
        elements.pushBack(zvMassElement(inOut, zvTransformf::getIdentity()));
        elements.pushBack(zvMassElement(contribution, transform));
        if (zvInertiaTensorComputer::combineMassProperties(elements, inOut).isFailure())
        {
            ZV_ASSERT(0x905FB356, false, "combineMassProperties failed");
        }
    }

    void reportVector(const char* label, const zvVector4f& v)
    {
        zvStringBuf text;
        text.printf("%s%f%c%f%c%f", label, double(v.getComponent<0>()), ',', double(v.getComponent<1>()), ',',
                    double(v.getComponent<2>()));
        ZV_REPORT(0xFFFFFFFF, text.cString());
    }

    // Vertex-hull records too small, not finite or not symmetric are reported (and still used).
    void reportInvalidHull(const zvMassProperties& props)
    {
        const zvVector4f& c = props.m_centerOfMass;
        // NaN is tested for explicitly, because ordinary comparisons with it are false and would
        // let it pass.
        const bool invalid = props.m_volume <= FLT_EPSILON || std::isnan(c.getComponent<0>()) ||
                             std::isnan(c.getComponent<1>()) || std::isnan(c.getComponent<2>()) ||
                             !props.m_inertiaTensor.isOk() || !props.m_inertiaTensor.isSymmetric(0.001f);
        if (!invalid)
        {
            return;
        }
        ZV_REPORT(0xFFFFFFFF, "Invalid mass properties:");
        zvStringBuf volume;
        volume.printf("\tVolume: %f", double(props.m_volume));
        ZV_REPORT(0xFFFFFFFF, volume.cString());
        reportVector("\tCOM: ", c);
        reportVector("\tIx0: ", props.m_inertiaTensor.getColumn<0>());
        reportVector("\tIx1: ", props.m_inertiaTensor.getColumn<1>());
        reportVector("\tIx2: ", props.m_inertiaTensor.getColumn<2>());
    }

    // The primitive's unit-mass record, or false for the shape types that are not primitives.
    bool computePrimitive(const zvpShape* shape, zvReal minThickness, zvMassProperties& local, zvResult& result)
    {
        // The return value says whether the type was handled here, and result says whether that
        // succeeded. A plane returns true with a failure, so the caller does not go on to its own
        // switch.
        switch (shape->getType())
        {
        case zvcdShapeType::SPHERE:
            result = zvInertiaTensorComputer::computeSphereVolumeMassProperties(
                static_cast<const zvpSphereShape*>(shape)->getRadius(), 1.0f, local);
            return true;
        case zvcdShapeType::CYLINDER:
        {
            const zvpCylinderShape* cylinder = static_cast<const zvpCylinderShape*>(shape);
            zvVector4f axis;
            axis.setSub(cylinder->m_vertexB, cylinder->m_vertexA);
            const zvSimdReal lengthSq = axis.lengthSquared<3>();
            zvVector4f unit;
            unit.setZero();
            // With coinciding ends the direction stays zero: no division by a zero length, and the
            // ends below are not moved.
            if (lengthSq.getReal() > 0.0f)
            {
                unit.setMul(axis, axis.lengthInverse<3, ZV_ACCURACY_FAST, ZV_SQRT_UNCHECKED>());
            }
            const zvSimdReal radius(cylinder->getRadius());
            zvVector4f a, b;
            // The convex radius pushes the ends apart as well as widening the side. Ends at x = 0
            // and 2 with radius 0.1 and cylinder radius 0.5 become -0.1 and 2.1 with radius 0.6.
            a.setSubMul(cylinder->m_vertexA, unit, radius);
            b.setAddMul(cylinder->m_vertexB, unit, radius);
            result = zvInertiaTensorComputer::computeCylinderVolumeMassProperties(
                a, b, cylinder->getCylinderRadius() + cylinder->getRadius(), 1.0f, local);
            return true;
        }
        case zvcdShapeType::TRIANGLE:
        {
            const zvpTriangleShape* triangle = static_cast<const zvpTriangleShape*>(shape);
            // A triangle has volume only through its thickness, which is the larger of its radius
            // and minThickness. This is the one primitive that minThickness affects.
            result = zvInertiaTensorComputer::computeTriangleSurfaceMassProperties(
                triangle->m_vertexA, triangle->m_vertexB, triangle->m_vertexC, 1.0f,
                zvMax2(triangle->getRadius(), minThickness), local);
            return true;
        }
        case zvcdShapeType::BOX:
        {
            const zvpBoxShape* box = static_cast<const zvpBoxShape*>(shape);
            zvVector4f halfExtents;
            // The convex radius adds to each half extent: 1.0 with radius 0.05 is computed as
            // 1.05.
            halfExtents.setAdd(box->m_halfExtents, zvVector4f(box->getRadius(), box->getRadius(), box->getRadius()));
            result = zvInertiaTensorComputer::computeBoxVolumeMassProperties(halfExtents, 1.0f, local);
            return true;
        }
        case zvcdShapeType::CAPSULE:
        {
            const zvpCapsuleShape* capsule = static_cast<const zvpCapsuleShape*>(shape);
            result = zvInertiaTensorComputer::computeCapsuleVolumeMassProperties(capsule->m_vertexA, capsule->m_vertexB,
                                                                                 capsule->getRadius(), 1.0f, local);
            return true;
        }
        case zvcdShapeType::CONVEX_VERTICES:
        {
            const zvpConvexVerticesShape* hull = static_cast<const zvpConvexVerticesShape*>(shape);
            zvArray<zvVector4f> vertices;
            hull->getOriginalVertices(vertices);
            // The vertices are four floats wide, so the stride is the size of a whole vector and
            // the fourth component is stepped over.
            const zvStridedVertices strided(reinterpret_cast<const zvFloat32*>(vertices.begin()), vertices.getSize(),
                                            int(sizeof(zvVector4f)));
            result = zvInertiaTensorComputer::computeVertexHullVolumeMassProperties(strided, hull->getRadius(), local);
            reportInvalidHull(local);
            return true;
        }
        case zvcdShapeType::PLANE:
            // A plane is unbounded and has no finite volume.
            ZV_ASSERT(0x3BFB9E62, false, "Cannot compute mass properties of zvcdShapeType::PLANE.");
            result = ZV_FAILURE;
            return true;
        default:
            return false;
        }
    }

    // Motion inertia raised along the constraints hanging from the body; returns the value passed up.
    zvReal balanceBody(zvLocalBuffer<zvpConstraintInstance*>& constraints, int& numConstraints, zvpEntity* body,
                       zvReal factor)
    {
        // The body's constraints leave the shared list before any recursion. Each constraint is
        // thus followed at most once, and a loop of constraints cannot recurse forever.
        zvInplaceArray<zvpConstraintInstance*, 16> taken;
        for (int i = numConstraints - 1; i >= 0; i--)
        {
            zvpConstraintInstance* c = constraints[i];
            if (c->getEntityA() == body || c->getEntityB() == body)
            {
                // Fills the gap with the last live entry. Going downwards makes this correct: with
                // 4 entries and a hit at index 1, the entry moved in from index 3 has already been
                // tested.
                constraints[i] = constraints[--numConstraints];
                taken.pushBack(c);
            }
        }
        zvReal sum = 0.0f, largest = 0.0f;
        // Entries were taken from the highest index down, so reading backwards starts with the
        // lowest.
        for (int i = taken.getSize() - 1; i >= 0; i--)
        {
            zvpEntity* other = taken[i]->getOtherEntity(body);
            if (other == ZV_NULL)
            {
                continue;
            }
            const zvReal value = balanceBody(constraints, numConstraints, other, factor);
            sum += value;
            largest = zvMax2(largest, value);
        }
        // Tested after the recursion, so bodies beyond a fixed one are still balanced, while the
        // fixed one passes up nothing.
        if (body->isFixedOrKeyframed())
        {
            return 0.0f;
        }
        zvMatrix3f inertia;
        body->getMotion()->getInertiaLocal(inertia);
        const zvReal m = zvMax2(inertia(0, 0), zvMax2(inertia(1, 1), inertia(2, 2)));
        // A leaf, or a body whose neighbours all returned 0, keeps its inertia and passes up its
        // largest diagonal element.
        if (sum == 0.0f)
        {
            return m;
        }
        // The target is the children's sum, capped at factor times the body's own value but never
        // below the largest child. For m = 1, children 3 and 4 and factor 2, that is max(min(7,
        // 2), 4) = 4; with factor 10 it is 7.
        const zvReal low = zvMax2(zvMin2(sum, factor * m), largest);
        for (int i = 0; i < 3; i++)
        {
            // Diagonal elements are only ever raised; those already above the target and the
            // off-diagonal ones stay as they are.
            inertia.setElement(i, i, zvMax2(inertia(i, i), low));
        }
        static_cast<zvpRigidBody*>(body)->setInertiaLocal(inertia);
        // With the numbers above, factor 2 passes up max(min(2, 8), 4) = 4, and factor 10 passes
        // up max(min(10, 8), 7) = 8.
        return zvMax2(zvMin2(factor * m, m + sum), low);
    }
} // namespace

// Leaves out untouched for a null shape or one without volume, so callers need to initialise the
// record if they read it regardless.
void zvpInertiaTensorComputer::computeShapeVolumeMassProperties(const zvpShape* shape, zvReal mass,
                                                                zvMassProperties& out)
{
    ZV_ASSERT(0x4EAA489F, shape != ZV_NULL, "shape is NULL in computeShapeVolumeMassProperties()!");
    if (shape == ZV_NULL)
    {
        return;
    }
    zvMassProperties local;
    // The first pass uses thickness 0, so triangles without a radius add nothing beside solid
    // parts.
    computeRecursiveShapeVolumeMassProperties(shape, zvTransformf::getIdentity(), 0.0f, local);
    // Reached when no part had volume, for example a mesh of triangles with radius 0. Nothing has
    // been added to local yet, so the same record can be used for the second pass.
    if (local.m_volume == 0.0f)
    {
        ZV_WARN(0x726807AA,
                "A shape with zero volume processed. Assuming minimum trinagle thickness of 0.01 and recalculating!");
        computeRecursiveShapeVolumeMassProperties(shape, zvTransformf::getIdentity(), 0.01f, local);
        if (local.m_volume == 0.0f)
        {
            ZV_WARN(0x72680769, "Cannot call computeShapeVolumeMassProperties on a shape with no volume!");
            return;
        }
    }
    // The accumulated mass equals the volume, so this factor is the density. Volume 4 and mass 8
    // give 2, which turns the accumulated mass 4 into 8 and doubles the inertia.
    const zvSimdReal factor(mass / local.m_volume);
    out.m_volume = local.m_volume;
    out.m_mass = local.m_mass * factor.getReal();
    out.m_centerOfMass = local.m_centerOfMass;
    out.m_inertiaTensor.setMulScalar(local.m_inertiaTensor, factor);
}

void zvpInertiaTensorComputer::setShapeVolumeMassProperties(const zvpShape* shape, zvReal mass,
                                                            zvpRigidBodyCinfo& cinfo)
{
    ZV_ASSERT(0x69E12AF9, shape != ZV_NULL, "shape is NULL in setShapeVolumeMassProperties()!");
    if (shape == ZV_NULL)
    {
        return;
    }
    zvMassProperties props;
    computeShapeVolumeMassProperties(shape, mass, props);
    copyMassPropertiesToCinfo(props, cinfo);
}

// Adds the shape, placed by transform, to inOut without clearing it, so the caller must start from
// an empty record. Primitives are added directly; wrappers and containers recurse with an adjusted
// transform.
void zvpInertiaTensorComputer::computeRecursiveShapeVolumeMassProperties(const zvpShape* shape,
                                                                         const zvTransformf& transform,
                                                                         zvReal minThickness, zvMassProperties& inOut)
{
    ZV_ASSERT(0x3639FFF5, shape != ZV_NULL, "Error: shape is NULL!");
    if (shape == ZV_NULL)
    {
        return;
    }
    zvMassProperties local;
    zvResult result = ZV_FAILURE;
    if (computePrimitive(shape, minThickness, local, result))
    {
        if (result.isFailure())
        {
            ZV_ASSERT(0x900FB356, false, "computeRecursiveShapeVolumeMassProperties failed");
        }
        // A part without volume would carry no weight in the sum, so it is left out.
        if (local.m_volume == 0.0f)
        {
            return;
        }
        // Density 1: the mass becomes the volume.
        const zvSimdReal volume(local.m_volume);
        // The primitive was computed with mass 1. Scaling by volume makes a part of volume 4 weigh
        // twice as much as one of volume 2 in the combined centre and inertia.
        local.m_mass *= local.m_volume;
        local.m_inertiaTensor.mulScalar(volume);
        combineInto(inOut, local, transform);
        return;
    }

    switch (shape->getType())
    {
    case zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
    case zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE:
    case zvcdShapeType::LIST:
    case zvcdShapeType::TAZU:
    case zvcdShapeType::EXTENDED_MESH:
    case zvcdShapeType::COMPRESSED_MESH:
    case zvcdShapeType::STATIC_COMPOUND:
    case zvcdShapeType::BV_COMPRESSED_MESH:
    case zvcdShapeType::COLLECTION:
    case zvcdShapeType::BV_TREE:
    case zvcdShapeType::CONVEX_LIST:
    case zvcdShapeType::TRIANGLE_COLLECTION:
    {
        const zvpShapeContainer* container = shape->getContainer();
        if (container == ZV_NULL)
        {
            return;
        }
        // One buffer serves all keys, so a child has to be finished with before the next one is
        // fetched.
        zvpShapeBufferStorage buffer;
        // Key 0xFFFFFFFF marks the end of the children; an empty container returns it at once.
        for (zvpShapeKey key = container->getFirstKey(); key != zvpShapeKey(0xFFFFFFFF);
             key = container->getNextKey(key))
        {
            const zvpShape* child = container->getChildShape(key, buffer);
            if (child != ZV_NULL)
            {
                // Children share the container's frame, so the transform is passed on unchanged.
                computeRecursiveShapeVolumeMassProperties(child, transform, minThickness, inOut);
            }
        }
        return;
    }
    case zvcdShapeType::CONVEX_TRANSLATE:
    {
        const zvpConvexTranslateShape* translate = static_cast<const zvpConvexTranslateShape*>(shape);
        zvTransformf local2;
        local2.set(zvQuaternionf::getIdentity(), translate->getTranslation());
        zvTransformf placed;
        // The parent stands on the left: the child is shifted in its own frame first, then placed
        // by the parent.
        placed.setMul(transform, local2);
        computeRecursiveShapeVolumeMassProperties(translate->getChildShape(), placed, minThickness, inOut);
        return;
    }
    case zvcdShapeType::CONVEX_TRANSFORM:
    {
        const zvpConvexTransformShape* ct = static_cast<const zvpConvexTransformShape*>(shape);
        // A rigid transform cannot carry this shape's scale. The child is therefore summed in its
        // own frame into a separate record, then stretched, turned and moved as a whole.
        zvMassProperties child;
        computeRecursiveShapeVolumeMassProperties(ct->getChildShape(), zvTransformf::getIdentity(), minThickness,
                                                  child);
        zvQsTransformf outer;
        outer.setFromTransformNoScale(transform);
        const zvQsTransformf& inner = ct->getQsTransform();
        zvVector4f translation;
        // The inner offset is turned by the outer rotation before the outer translation is added.
        // A quarter turn about z with translation (1, 0, 0) takes an inner offset of (2, 0, 0) to
        // (1, 2, 0).
        translation.setRotatedDirQuaternion(outer.getRotation(), inner.getTranslation());
        translation.add(outer.getTranslation());
        zvQuaternionf rotation;
        rotation.setMul(outer.getRotation(), inner.getRotation());
        zvVector4f scale;
        scale.setMul(outer.getScale(), inner.getScale());
        zvQsTransformf q;
        q.set(translation, rotation, scale);
        addScaledTransformedMassProperties(q, child, inOut);
        return;
    }
    case zvcdShapeType::TRANSFORM:
    {
        const zvpTransformShape* ts = static_cast<const zvpTransformShape*>(shape);
        zvTransformf placed;
        placed.setMul(transform, ts->getTransform());
        computeRecursiveShapeVolumeMassProperties(ts->getChildShape(), placed, minThickness, inOut);
        return;
    }
    case zvcdShapeType::MULTI_SPHERE:
    {
        const zvpMultiSphereShape* ms = static_cast<const zvpMultiSphereShape*>(shape);
        for (int i = 0; i < ms->getNumSpheres(); i++)
        {
            // The first three components hold the centre and the fourth holds the radius.
            const zvVector4f& s = ms->getSpheres()[i];
            zvTransformf placed = transform;
            placed.getTranslation().setTransformedPos(transform, s);
            // A temporary on the stack, valid for the call below, which does not keep it. Each
            // sphere is added whole, so volume shared by overlapping spheres counts more than
            // once.
            const zvpSphereShape sphere(s.getComponent<3>());
            computeRecursiveShapeVolumeMassProperties(&sphere, placed, minThickness, inOut);
        }
        return;
    }
    case zvcdShapeType::BV:
        // Only the child has mass; the bounding shape adds nothing.
        computeRecursiveShapeVolumeMassProperties(static_cast<const zvpBvShape*>(shape)->getChildShape(), transform,
                                                  minThickness, inOut);
        return;
    case zvcdShapeType::MULTI_RAY:
        ZV_WARN(0x57CA2117, "zvcdShapeType::MULTI_RAY has no volume, mass properties ignored.\n");
        return;
    default:
        // An unknown type adds nothing, so in a compound the mass is spread over the parts that
        // are known.
        ZV_WARN(0x7D6A631A, "Unknown shape type to compute mass properties of. Have you implemented a user shape "
                            "but not yet implemented mass property calculation in "
                            "zvpInertiaTensorComputer::computeRecursiveShapeVolumeMassProperties()?\n");
        return;
    }
}

// The volume is not carried over; a caller who needs it for a density must keep the record.
void zvpInertiaTensorComputer::copyMassPropertiesToCinfo(const zvMassProperties& props, zvpRigidBodyCinfo& cinfo)
{
    cinfo.m_mass = props.m_mass;
    cinfo.m_centerOfMass = props.m_centerOfMass;
    cinfo.m_inertiaTensor = props.m_inertiaTensor;
}

void zvpInertiaTensorComputer::copyMassPropertiesWithMass(const zvMassProperties& props, zvSimdReal mass,
                                                          zvpRigidBodyCinfo& cinfo)
{
    ZV_ASSERT(0xF0ED3DE1, props.m_mass > 0.0f, "You need to pass in a valid mass");
    // Written as a negation so that NaN is refused along with zero and negative masses; cinfo then
    // stays unchanged.
    if (!(props.m_mass > 0.0f))
    {
        return;
    }
    // Inertia is proportional to mass, while the centre does not depend on it. Going from mass 2
    // to 6 triples the tensor.
    const zvSimdReal factor(mass.getReal() / props.m_mass);
    cinfo.m_mass = mass.getReal();
    cinfo.m_centerOfMass = props.m_centerOfMass;
    cinfo.m_inertiaTensor.setMulScalar(props.m_inertiaTensor, factor);
}

void zvpInertiaTensorComputer::copyMassPropertiesWithDensity(const zvMassProperties& props, zvSimdReal density,
                                                             zvpRigidBodyCinfo& cinfo)
{
    // Mass is volume times density: 0.5 at density 1000 gives 500. The record's own mass must
    // still be positive, as the call divides by it.
    copyMassPropertiesWithMass(props, zvSimdReal(props.m_volume * density.getReal()), cinfo);
}

// The volume stays the same, so this amounts to a change of density.
void zvpInertiaTensorComputer::multiplyMassProperties(zvSimdReal factor, zvMassProperties& props)
{
    props.m_inertiaTensor.mulScalar(factor);
    props.m_mass *= factor.getReal();
}

// Scales the body along its axes while keeping its mass, so the density changes with the volume.
// The caller has to correct the mass if density is to be kept.
void zvpInertiaTensorComputer::stretchMassProperties(const zvVector4f& scale, zvMassProperties& props)
{
    const zvReal sx = scale.getComponent<0>(), sy = scale.getComponent<1>(), sz = scale.getComponent<2>();
    props.m_volume *= sx * sy * sz;
    props.m_centerOfMass.mul(scale);
    // This is a reference to the tensor being replaced, so everything needed from it is read into
    // locals before setColumns writes.
    const zvMatrix3f& i = props.m_inertiaTensor;
    // Recovers the second moment along each axis, since Ixx holds the y and z moments together.
    // Each moment grows with the square of its own scale. A diagonal of (2, 2, 2) gives moments of
    // 1; scale (2, 1, 1) then makes the diagonal (2, 5, 5).
    const zvReal cxx = (i(1, 1) + i(2, 2) - i(0, 0)) * 0.5f;
    const zvReal cyy = (i(2, 2) + i(0, 0) - i(1, 1)) * 0.5f;
    const zvReal czz = (i(0, 0) + i(1, 1) - i(2, 2)) * 0.5f;
    const zvReal ixy = i(0, 1) * sx * sy, ixz = i(0, 2) * sx * sz, iyz = i(1, 2) * sy * sz;
    props.m_inertiaTensor.setColumns(zvVector4f(sy * sy * cyy + sz * sz * czz, ixy, ixz),
                                     zvVector4f(ixy, sx * sx * cxx + sz * sz * czz, iyz),
                                     zvVector4f(ixz, iyz, sx * sx * cxx + sy * sy * cyy));
}

void zvpInertiaTensorComputer::addScaledTransformedMassProperties(const zvQsTransformf& transform,
                                                                  const zvMassProperties& child,
                                                                  zvMassProperties& inOut)
{
    // An empty child adds nothing, and leaving here also avoids the division by its mass below.
    if (child.m_volume == 0.0f)
    {
        return;
    }
    zvMassProperties k = child;
    const zvVector4f& s = transform.getScale();
    // Skips the stretch when all three scales are 1 within rounding.
    if (std::fabs(1.0f - s.getComponent<0>()) > FLT_EPSILON || std::fabs(1.0f - s.getComponent<1>()) > FLT_EPSILON ||
        std::fabs(1.0f - s.getComponent<2>()) > FLT_EPSILON)
    {
        stretchMassProperties(s, k);
    }
    // Brings mass back to volume, as the running record requires. A child with volume and mass 2,
    // scaled by (2, 1, 1), has volume 4 but still mass 2; the factor 2 restores density 1.
    const zvSimdReal toVolume(k.m_volume / k.m_mass);
    k.m_inertiaTensor.mulScalar(toVolume);
    k.m_mass *= toVolume.getReal();
    zvTransformf placed;
    // The scale is left out here because the stretch has already applied it.
    placed.set(transform.getRotation(), transform.getTranslation());
    combineInto(inOut, k, placed);
}

void zvpInertiaTensorComputer::limitInertiaRatio(zvReal maxRatio, zvpRigidBodyCinfo& cinfo)
{
    ZV_ASSERT(0x2C7C9F3A, maxRatio > 0.0f, "The inertia ratio limit must be greater than 0");
    if (!(maxRatio > 0.0f))
    {
        return;
    }
    zvMatrix3f& inertia = cinfo.m_inertiaTensor;
    // Raises small diagonal elements instead of lowering large ones. For (1, 10, 100) and a limit
    // of 10 the floor is 10, and the result is (10, 10, 100).
    const zvReal floor = zvMax2(inertia(0, 0), zvMax2(inertia(1, 1), inertia(2, 2))) / maxRatio;
    for (int i = 0; i < 3; i++)
    {
        inertia.setElement(i, i, zvMax2(inertia(i, i), floor));
    }
}

// Walks outwards from rootBody and raises inertias on the way back, so a body is adjusted after
// those hanging from it. Constraints not connected to the root are never reached, and their bodies
// stay as they are.
void zvpInertiaTensorComputer::balanceConstraintTreeInertias(zvpConstraintInstance* const* constraints,
                                                             int numConstraints, zvpRigidBody* rootBody, zvReal factor)
{
    if (numConstraints <= 0 || rootBody == ZV_NULL)
    {
        return;
    }
    // The recursion reorders and shrinks its list, so it works on a copy and the caller's array is
    // left alone.
    zvLocalBuffer<zvpConstraintInstance*> work(numConstraints);
    for (int i = 0; i < numConstraints; i++)
    {
        work[i] = constraints[i];
    }
    int remaining = numConstraints;
    // The root's returned value has no parent to go to and is dropped.
    balanceBody(work, remaining, rootBody, factor);
}
