/*
 * Keeps a point-cloud obstacle in step with a physics body and stops it casting silhouettes while
 * the body moves fast across the floor. Both update paths pull placement and velocity through the
 * subclass's body queries, and isEnabled later judges the stored velocity against the stored
 * threshold. The two share one vector, velocity in x, y, z and threshold in w, so code that writes
 * one has to preserve the other. The static point builders stand apart from that state and turn
 * spheres and capsules into small point sets.
 */
#include <Ai/Pathfinding/Dynamic/Silhouette/SilhouetteGenerator/PhysicsBodyBase/zvaiPhysicsBodySilhouetteGeneratorBase.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Common/Base/Reflection/TypeInfo/zvBaseClassRegistration.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace
{
    typedef zvaiPhysicsBodySilhouetteGeneratorBase Base;
    // Velocity and threshold are reflected as a single four-lane member, so the threshold has no
    // entry of its own.
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(Base, m_linearVelocityAndThreshold, VECTOR4, VOID),
    };
} // namespace

ZV_CLASS_RECORD(zvaiPhysicsBodySilhouetteGeneratorBase, Base, &zvaiPointCloudSilhouetteGeneratorClass, 1, 0, ZV_NULL,
                s_members, ZV_NULL);

const zvClass* zvaiPhysicsBodySilhouetteGeneratorBase::getReflectedClass() const
{
    return &zvaiPhysicsBodySilhouetteGeneratorBaseClass;
}

// The threshold starts at 3 with zero velocity, so until a body reports motion the speed test
// without an instance compares 0 with 9 and passes.
zvaiPhysicsBodySilhouetteGeneratorBase::zvaiPhysicsBodySilhouetteGeneratorBase(GeneratorType type)
    : zvaiPointCloudSilhouetteGenerator(type), m_linearVelocityAndThreshold(0.0f, 0.0f, 0.0f, 3.0f)
{
}

zvaiPhysicsBodySilhouetteGeneratorBase::~zvaiPhysicsBodySilhouetteGeneratorBase() {}

void zvaiPhysicsBodySilhouetteGeneratorBase::update(const zvVector4f& up)
{
    zvaiPointCloudSilhouetteGenerator::update(up);
    updateFromBodyIfInWorld();
}

void zvaiPhysicsBodySilhouetteGeneratorBase::updateStoredState()
{
    updateFromBodyIfInWorld();
}

// The test is strict and works on squares. With up (0, 0, 1), no instance and threshold 3,
// velocity (2, 2, -9) gives 8 < 9 and stays enabled however fast it falls, while (3, 0, 0) gives 9
// < 9 and is disabled. A NaN in the velocity also fails the comparison and disables the generator.
bool zvaiPhysicsBodySilhouetteGeneratorBase::isEnabled(const zvaiNavMeshInstance* instance, const zvVector4f& up) const
{
    if (!zvaiPointCloudSilhouetteGenerator::isEnabled(instance, up))
    {
        return false;
    }
    zvVector4f v = m_linearVelocityAndThreshold;
    // The w lane holds the threshold, which must not enter the frame change as if it were part of
    // the velocity.
    v.setComponent(3, 0.0f);
    if (instance != ZV_NULL)
    {
        // The velocity is taken relative to the instance's frame at the body's position, so a body
        // riding along with a moving section counts as slow. From here on, up has to be in that
        // same local space.
        zvVector4f local;
        instance->getReferenceFrame().transformVelocityToLocal(m_transform.m_translation, v, local);
        v = local;
    }
    const float vu = v.getComponent(0) * up.getComponent(0) + v.getComponent(1) * up.getComponent(1) +
                     v.getComponent(2) * up.getComponent(2);
    float h2 = 0.0f;
    // Removing the part along up leaves the motion across the floor. This is a true projection
    // only when up has unit length.
    for (int i = 0; i < 3; ++i)
    {
        const float h = v.getComponent(i) - vu * up.getComponent(i);
        h2 += h * h;
    }
    const float w = m_linearVelocityAndThreshold.getComponent(3);
    return h2 < w * w;
}

void zvaiPhysicsBodySilhouetteGeneratorBase::updateFromBody(const zvQuaternionf& rotation,
                                                            const zvVector4f& translation,
                                                            const zvVector4f& linearVelocity)
{
    const zvVector4f& q = rotation.m_vec;
    const float len2 = q.getComponent(0) * q.getComponent(0) + q.getComponent(1) * q.getComponent(1) +
                       q.getComponent(2) * q.getComponent(2) + q.getComponent(3) * q.getComponent(3);
    // The squared length may differ from 1 by less than 0.001; a failed check is only reported and
    // the values below are stored regardless.
    const bool rotationOk = q.isOk<4>() && std::fabs(len2 - 1.0f) < 0.001f;
    ZV_ASSERT(0x4B111BCF, rotationOk && translation.isOk<3>(), "rbRotation.isOk() && translation.isOk<3>()");
    ZV_ASSERT(0x21294143, linearVelocity.isOk<3>(), "linearVel.isOk<3>()");
    m_transform.m_rotation = rotation;
    m_transform.m_translation = translation;
    // The assignment below overwrites all four lanes, so the threshold is saved first and put back
    // into w afterwards.
    const float w = m_linearVelocityAndThreshold.getComponent(3);
    m_linearVelocityAndThreshold = linearVelocity;
    m_linearVelocityAndThreshold.setComponent(3, w);
}

void zvaiPhysicsBodySilhouetteGeneratorBase::updateFromBodyIfInWorld()
{
    // Outside a world the body is not queried, and the last stored transform and velocity stay in
    // force for isEnabled.
    if (!isBodyInWorld())
    {
        return;
    }
    zvQuaternionf rotation;
    zvVector4f translation;
    zvVector4f velocity;
    getBodyTransform(rotation, translation);
    getBodyLinearVelocity(velocity);
    updateFromBody(rotation, translation, velocity);
}

zvVector4f zvaiPhysicsBodySilhouetteGeneratorBase::getVelocityThreshold() const
{
    zvVector4f t;
    t.setAll(m_linearVelocityAndThreshold.getComponent(3));
    return t;
}

namespace
{
    // Fills 14 slots. For r = 2, k is about 1.501, and a corner lies sqrt(3) * k = 2.6 from the
    // centre, which is 1.3 r.
    void sphereOffsets(float r, zvVector4f* out)
    {
        const float k = zvaiPhysicsBodySilhouetteGeneratorBase::SPHERE_CORNER_FACTOR * r;
        out[0].set(r, 0.0f, 0.0f, 0.0f);
        out[1].set(-r, 0.0f, 0.0f, 0.0f);
        out[2].set(0.0f, r, 0.0f, 0.0f);
        out[3].set(0.0f, -r, 0.0f, 0.0f);
        out[4].set(0.0f, 0.0f, r, 0.0f);
        out[5].set(0.0f, 0.0f, -r, 0.0f);
        for (int c = 0; c < 8; ++c)
        {
            // Bits 4, 2 and 1 of c pick the negative side of x, y and z, so c = 5 gives (-k, k,
            // -k).
            out[6 + c].set(c & 4 ? -k : k, c & 2 ? -k : k, c & 1 ? -k : k, 0.0f);
        }
    }
} // namespace

void zvaiPhysicsBodySilhouetteGeneratorBase::buildSpherePoints(const zvVector4f& centre, const zvVector4f& radius,
                                                               zvArray<zvVector4f>& pointsOut)
{
    zvVector4f offsets[NUM_SPHERE_POINTS];
    sphereOffsets(radius.getComponent(0), offsets);
    pointsOut.setSize(NUM_SPHERE_POINTS);
    // The loop below writes by index, so it runs only when the array really reached the requested
    // size.
    if (pointsOut.getSize() != NUM_SPHERE_POINTS)
    {
        return;
    }
    for (int i = 0; i < NUM_SPHERE_POINTS; ++i)
    {
        pointsOut[i].setAdd(centre, offsets[i]);
    }
}

void zvaiPhysicsBodySilhouetteGeneratorBase::buildCapsulePoints(const zvVector4f& a, const zvVector4f& b,
                                                                const zvVector4f& radius,
                                                                zvArray<zvVector4f>& pointsOut)
{
    zvVector4f offsets[NUM_SPHERE_POINTS];
    sphereOffsets(radius.getComponent(0), offsets);
    pointsOut.setSize(2 * NUM_SPHERE_POINTS);
    if (pointsOut.getSize() != 2 * NUM_SPHERE_POINTS)
    {
        return;
    }
    for (int i = 0; i < NUM_SPHERE_POINTS; ++i)
    {
        // Both ends use the same offset, so i = 3 fills slots 6 and 7 with a and b, each moved by
        // -r along y. The radius comes from the x lane alone.
        pointsOut[2 * i].setAdd(a, offsets[i]);
        pointsOut[2 * i + 1].setAdd(b, offsets[i]);
    }
}
