/*
 * Builds a rigid body from its construction info and carries out later changes to its velocity,
 * transform, shape, mass and motion type. The motion lives inside the body, and most setters and
 * getters pass straight to it. A change that concerns the world first asks whether critical
 * operations are locked: if so, it is packed into an operation and queued; if not, it runs at
 * once, and the larger ones hold the lock meanwhile and let pending operations run on release.
 * Broadphase and collision work goes through the hooks of zvpBodyWorldOperations. The collidable
 * points at the motion state inside the body, so a copied body must be given its own.
 */
#include <Rigidsim/Dynamics/Entity/zvpRigidBody.h>

#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Shape/zvpShape.h>
#include <Rigidsim/Collide/Shape/zvpShapeContainer.h>
#include <Rigidsim/Collide/Shape/zvpShapeDepthUtil.h>
#include <Common/Base/Types/Geometry/LocalFrame/zvLocalFrame.h>
#include <Rigidsim/Dynamics/Entity/Util/zvpEntityCallbackUtil.h>
#include <Rigidsim/Dynamics/Entity/zvpEntityWorldAccess.h>
#include <Rigidsim/Dynamics/World/Simulation/zvpSimulationIsland.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldCallbackUtil.h>
#include <Rigidsim/Dynamics/World/Util/zvpWorldOperationUtil.h>
#include <Rigidsim/Dynamics/World/zvpShapeModifier.h>
#include <Rigidsim/Dynamics/World/zvpWorld.h>

#include <bit>
#include <cstring>
#include <new>

namespace
{
    /// Squared velocities from here on count as invalid.
    const zvReal s_maxVelocitySquared = std::bit_cast<zvReal>(0x5F7FFFF0u);
    /// The kit's largest value, the depth of fixed bodies.
    const zvReal s_largeDepth = std::bit_cast<zvReal>(0x7F7FFFEEu);
    // Compared with a plain greater-than: 100 children still pass quietly, 101 are the first to
    // warn.
    constexpr int MANY_CHILDREN = 100;

    // Compares squares to spare the root. The bound lies just under 2^64, so speeds up to about
    // 4.29e9 pass. A NaN makes the comparison false and is therefore reported as well.
    ZV_FORCE_INLINE bool isBelowMaxVelocity(const zvVector4f& v)
    {
        return v.lengthSquared<3>().getReal() < s_maxVelocitySquared;
    }

    /// Reports an argument with a NaN in x, y or z. The caller then leaves the
    /// velocities alone: a NaN handed on would spread through the whole island.
    ZV_FORCE_INLINE bool isValidArgument(const zvVector4f& v, int id, const char* text)
    {
        const bool valid = v.isOk<3>();
        ZV_ASSERT(id, valid, text);
        return valid;
    }

    /// The velocity checks after an impulse, force or torque; an identifier of 0 skips one.
    ZV_FORCE_INLINE void checkVelocities(const zvpMotion* motion, int linearId, const char* linearText, int angularId,
                                         const char* angularText)
    {
        // The motion has already taken the change by now: a velocity that is too high is reported
        // here but not put back.
        if (linearId != 0)
            ZV_ASSERT(linearId, isBelowMaxVelocity(motion->getLinearVelocity()), linearText);
        if (angularId != 0)
            ZV_ASSERT(angularId, isBelowMaxVelocity(motion->getAngularVelocity()), angularText);
    }

    // Zeroes the whole operation before filling it, so that payload fields a caller does not set
    // read as zero. The body goes in as a plain pointer; no reference is taken on it here.
    zvpWorldOperation makeOperation(zvpWorldOperation::Type type, zvpRigidBody* body)
    {
        zvpWorldOperation op;
        std::memset(&op, 0, sizeof(op));
        op.m_type = zvUint8(type);
        op.m_object = body;
        return op;
    }

    // Keeps x, y and z and drops w, which is enough for velocities and impulses but not for a
    // quaternion; that one needs makeBlockOperation. The numbers are copied, so the caller's
    // vector may go away afterwards.
    zvpWorldOperation makeVectorOperation(zvpWorldOperation::Type type, zvpRigidBody* body, const zvVector4f& v)
    {
        zvpWorldOperation op = makeOperation(type, body);
        op.m_vector[0] = v.getComponent<0>();
        op.m_vector[1] = v.getComponent<1>();
        op.m_vector[2] = v.getComponent<2>();
        return op;
    }

    /// Two vectors in a heap block of the world's; the world frees it after the operation ran.
    zvpWorldOperation makeBlockOperation(zvpWorldOperation::Type type, zvpRigidBody* body, const zvVector4f& a,
                                         const zvVector4f& b)
    {
        zvpWorldOperation op = makeOperation(type, body);
        // This allocates, so build such an operation only once it is certain to be queued: a block
        // whose operation never reaches the world has nobody to free it.
        zvVector4f* block =
            static_cast<zvVector4f*>(zvMemoryRouter::getInstance().heap().allocateBlock(zvpWorldOperation::BLOCK_SIZE));
        block[0] = a;
        block[1] = b;
        op.m_block = block;
        return op;
    }
} // namespace

// ---------------------------------------------------------------------------
// Construction

zvpRigidBody::zvpRigidBody(const zvpRigidBodyCinfo& info) : zvpEntity(info.m_shape)
{
    // No other thread can know a body under construction: the setters it calls may write it.
    markForWrite();
    m_material.m_responseType = info.m_collisionResponse;
    if (info.m_collisionResponse == zvpMaterial::RESPONSE_REPORTING)
    {
        ZV_WARN(0x23a78ac2, "zvpMaterial::RESPONSE_REPORTING is deprecated. Instead, you can use the "
                            "disableConstraint modifier.");
    }
    m_contactPointCallbackDelay = info.m_contactPointCallbackDelay;
    m_collidable.getBroadPhaseHandle()->m_collisionFilterInfo = info.m_collisionFilterInfo;
    // The body holds a reference on its local frame. The new frame gains its reference before the
    // former one loses its own, so the same frame on both sides cannot drop to zero in between.
    if (info.m_localFrame)
    {
        info.m_localFrame->addReference();
    }
    if (m_localFrame)
    {
        m_localFrame->removeReference();
    }
    m_localFrame = info.m_localFrame;

    // These asserts report and construction goes on. A motion type outside the range ends up in
    // the default case of createMotion, which builds a fixed motion.
    ZV_ASSERT(0x492fb4e0, info.m_motionType > zvpMotion::MOTION_INVALID && info.m_motionType < zvpMotion::MOTION_MAX_ID,
              "Motiontype invalid (not yet specified) in RigidBody constuction info. Cannot construct body.");
    ZV_ASSERT(0xf0010434, info.m_solverDeactivation > 0, "m_solverDeactivation not set");

    const bool fixed = info.m_motionType == zvpMotion::MOTION_FIXED;
    // Fixed bodies do not go through createMotion: they need no mass or inertia, the velocities in
    // the info are not applied, and the solver deactivation class is 1 whatever the info says.
    if (fixed)
    {
        zvpFixedRigidMotion* motion = new (&m_motion) zvpFixedRigidMotion(info.m_position, info.m_rotation);
        motion->m_motionState.m_maxLinearVelocity = zvUFloat8::encode(info.m_maxLinearVelocity);
        motion->m_motionState.m_maxAngularVelocity = zvUFloat8::encode(info.m_maxAngularVelocity);
        motion->setDeactivationClass(1);
        m_collidable.setMotionState(&getMotion()->m_motionState);
        // A positive depth from the info is kept. Otherwise the body gets the largest value, which
        // the non-positive test further down leaves alone and which setShape recognises later on,
        // so that it does not replace it by a computed depth.
        m_collidable.setAllowedPenetrationDepth(info.m_allowedPenetrationDepth > 0.0f ? info.m_allowedPenetrationDepth
                                                                                      : s_largeDepth);
    }
    else
    {
        // Built in place in the body's own storage. The velocities go in afterwards through the
        // body's setters, which need a finished motion and turn away a NaN.
        zvpMotion* motion =
            createMotion(info.m_motionType, info.m_position, info.m_rotation, info.m_mass, info.m_inertiaTensor,
                         info.m_centerOfMass, info.m_maxLinearVelocity, info.m_maxAngularVelocity, &m_motion);
        motion->setDeactivationClass(info.m_solverDeactivation);
        setLinearVelocity(info.m_linearVelocity);
        setAngularVelocity(info.m_angularVelocity);
        m_collidable.setMotionState(&getMotion()->m_motionState);
        // Zero or less means that no depth was chosen; it is replaced below by one computed from
        // the shape's extents.
        m_collidable.setAllowedPenetrationDepth(info.m_allowedPenetrationDepth);
    }

    // Has to follow the building of the motion, because the deactivation counters it writes are
    // part of the motion.
    enableDeactivation(info.m_enableDeactivation);

    zvMotionState& ms = getMotion()->m_motionState;
    // Damping and time factor are held as 16-bit floats, so the getters and getCinfo return the
    // rounded values, which may differ slightly from those in the info.
    zvpMotion::setRoundedHalf(ms.m_linearDamping, info.m_linearDamping);
    zvpMotion::setRoundedHalf(ms.m_angularDamping, info.m_angularDamping);
    zvpMotion::setRoundedHalf(ms.m_timeFactor, info.m_timeFactor);

    if (info.m_shape)
    {
        zvVector4f extents;
        // Needs the motion in place: the cached radius is measured from the motion's centre of
        // mass and stored in its motion state.
        updateCachedShapeInfo(info.m_shape, extents);
        if (m_collidable.getAllowedPenetrationDepth() <= 0.0f)
        {
            setDefaultPenetrationDepth(extents);
        }
        // Comes after the motion was built, since some of its warnings depend on whether the body
        // is fixed or keyframed.
        checkPerformance();
    }
    else if (!fixed)
    {
        // A fixed body may be built without a shape and does not get here; for other motion types
        // a missing shape is reported.
        ZV_ASSERT(0x7cdcd39f, false, "Cannot create an entity without a shape.");
    }

    // A reference into the broadphase handle, so both branches write the handle itself. With
    // QUALITY_INVALID the quality follows from the motion type, which makes an ordinary dynamic
    // body debris unless the info asks for something else. A quality given in the info is taken as
    // it is, and a fixed body with one other than QUALITY_FIXED is reported.
    zvInt8& quality = m_collidable.getBroadPhaseHandle()->m_objectQualityType;
    if (info.m_qualityType == QUALITY_INVALID)
    {
        quality =
            zvInt8(fixed ? QUALITY_FIXED
                         : (info.m_motionType == zvpMotion::MOTION_KEYFRAMED ? QUALITY_KEYFRAMED : QUALITY_DEBRIS));
    }
    else
    {
        quality = info.m_qualityType;
        ZV_ASSERT(0xf0ed54f7, !fixed || quality == QUALITY_FIXED,
                  "Fixed objects must have the ZV_COLLIDABLE_QUALITY_FIXED type");
    }

    m_autoRemoveLevel = info.m_autoRemoveLevel;
    if (info.m_forceCollideOntoPpu)
    {
        // Or-ed in so that bits set for other reasons survive; getCinfo reads back just this one.
        m_collidable.m_forceCollideOntoPpu |= zvpCollidable::FORCE_PPU_USER_REQUEST;
    }

    // The material's setters check the ranges.
    m_material.setFriction(info.m_friction);
    m_material.setRollingFrictionMultiplier(info.m_rollingFrictionMultiplier);
    m_material.setRestitution(info.m_restitution);
    getMotion()->setGravityFactor(info.m_gravityFactor);

    // A negative count asks for room for as many shape keys as the shape is deep. A given count is
    // kept even if it is too small: 2 keys for a shape of depth 3 warn and stay 2, while 0 is
    // accepted without a warning.
    if (info.m_numShapeKeysInContactPointProperties < 0)
    {
        m_numShapeKeysInContactPointProperties = zvpShapeDepthUtil::getShapeDepth(info.m_shape);
    }
    else
    {
        m_numShapeKeysInContactPointProperties = zvUint8(info.m_numShapeKeysInContactPointProperties);
        if (info.m_numShapeKeysInContactPointProperties != 0 && info.m_shape &&
            info.m_numShapeKeysInContactPointProperties < zvpShapeDepthUtil::getShapeDepth(info.m_shape))
        {
            ZV_WARN(0x458a1bb2, "Shape key storage insufficient to store all possible branches. This may cause "
                                "truncation of the shape key information.");
        }
    }
    m_responseModifierFlags = info.m_responseModifierFlags;
    // Pairs with markForWrite at the top; a return added between the two would leave the body
    // marked for writing.
    m_multiThreadCheck.unmarkForWrite();
}

// Passes the flag on to zvpEntity and does nothing more: no motion, depth, quality or material
// value is worked out here, unlike in the constructor above.
zvpRigidBody::zvpRigidBody(zvFinishFlag flag) : zvpEntity(flag) {}

// Builds the motion by placement new in the caller's storage, so the result points into that
// storage and must not be deleted on its own. Mass, inertia and centre of mass are applied to the
// non-keyframed types; a keyframed motion ignores them, and its mass is not checked.
zvpMotion* zvpRigidBody::createMotion(int motionType, const zvVector4f& position, const zvQuaternionf& rotation,
                                      zvReal mass, const zvMatrix3f& inertiaLocal, const zvVector4f& centerOfMassLocal,
                                      zvReal maxLinearVelocity, zvReal maxAngularVelocity, zvpMaxSizeMotion* storage)
{
    const bool keyframed = motionType == zvpMotion::MOTION_KEYFRAMED;
    if (!keyframed)
    {
        ZV_ASSERT(0x305ac731, mass > 0.0f, "Mass not valid (mass > 0)");
    }

    zvpMotion* motion;
    switch (motionType)
    {
    case zvpMotion::MOTION_DYNAMIC:
    {
        // Picks the cheaper sphere motion when the three diagonal elements are nearly equal;
        // off-diagonal elements play no part. With a diagonal of 1, 0.9 and 0.85 the smallest
        // exceeds 0.8 times the largest, so it is a sphere; with 1, 1 and 0.5 it is a box.
        const zvReal a = inertiaLocal.getElement(0, 0);
        const zvReal b = inertiaLocal.getElement(1, 1);
        const zvReal c = inertiaLocal.getElement(2, 2);
        const zvReal smallest = zvMin2(zvMin2(a, b), c);
        const zvReal largest = zvMax2(zvMax2(a, b), c);
        if (smallest > 0.8f * largest)
            motion = new (storage) zvpSphereMotion(position, rotation);
        else
            motion = new (storage) zvpBoxMotion(position, rotation);
        break;
    }
    case zvpMotion::MOTION_SPHERE_INERTIA:
        motion = new (storage) zvpSphereMotion(position, rotation);
        break;
    case zvpMotion::MOTION_BOX_INERTIA:
        motion = new (storage) zvpBoxMotion(position, rotation);
        break;
    case zvpMotion::MOTION_KEYFRAMED:
        motion = new (storage) zvpKeyframedRigidMotion(position, rotation);
        // The limits passed in are replaced, so a low maximum in the info does not hold back a
        // body that is moved by keyframes.
        maxLinearVelocity = 1000000.0f;
        maxAngularVelocity = 1000000.0f;
        break;
    case zvpMotion::MOTION_THIN_BOX_INERTIA:
        // Advice only: the limit is used as it was given.
        if (maxAngularVelocity > 10.0f)
        {
            ZV_WARN(0xf03243df, "To get a stable thin box working, it is adviced to limit the angular velocity of "
                                "the rigid body to be ~ 4.0f rad/sec");
        }
        motion = new (storage) zvpThinBoxMotion(position, rotation);
        break;
    case zvpMotion::MOTION_CHARACTER:
        motion = new (storage) zvpCharacterMotion(position, rotation);
        break;
    default:
        // MOTION_FIXED lands here too, since the constructor builds fixed motions itself and does
        // not call this method for them. Building something even for an unknown type means that
        // the steps after the switch have an object to work on.
        motion = new (storage) zvpFixedRigidMotion(position, rotation);
        ZV_ASSERT(0x6fd67199, false, "Motiontype invalid in RigidBody constuction info. Cannot construct body.");
        break;
    }

    if (!keyframed)
    {
        // One positive diagonal element is enough to pass this check.
        ZV_ASSERT(0x11a9ad41,
                  inertiaLocal.getElement(0, 0) > 0.0f || inertiaLocal.getElement(1, 1) > 0.0f ||
                      inertiaLocal.getElement(2, 2) > 0.0f,
                  "You have to specify a valid inertia tensor for rigid bodies in the zvpRigidBodyCinfo.");
        ZV_ASSERT(0x245a804f, mass > 0.0f,
                  "You have to specify a valid mass for rigid bodies in the zvpRigidBodyCinfo.");
        motion->setInertiaLocal(inertiaLocal);
        motion->setCenterOfMassInLocal(centerOfMassLocal);
        motion->setMass(mass);
    }
    // Runs for keyframed motions as well, which is why their limits had to be replaced in the
    // switch rather than afterwards.
    motion->m_motionState.m_maxLinearVelocity = zvUFloat8::encode(maxLinearVelocity);
    motion->m_motionState.m_maxAngularVelocity = zvUFloat8::encode(maxAngularVelocity);
    motion->m_savedQualityTypeIndex = 0;
    return motion;
}

// Measures the shape's box in the body's own space, returns its side lengths, and stores the
// larger of the distances from the centre of mass to the box's two extreme corners as the object
// radius. A box from (-1,-2,-2) to (1,2,2) around a centre of mass at the origin gives extents
// (2,4,4) and a radius of about 3. It has to run again whenever the shape or the centre of mass
// changes.
void zvpRigidBody::updateCachedShapeInfo(const zvpShape* shape, zvVector4f& extentsOut)
{
    ZV_ASSERT(0x7cdcd3a0, shape != ZV_NULL, "The rigid body must have a shape.");
    if (shape == ZV_NULL)
    {
        // Without a shape the caller gets zero extents, and the radius stored earlier stays as it
        // was.
        extentsOut.setZero();
        return;
    }
    zvAabb box;
    shape->getAabb(zvTransformf::getIdentity(), 0.0f, box);
    extentsOut.setSub(box.m_max, box.m_min);
    const zvVector4f& c = getMotion()->m_motionState.m_sweptTransform.m_centerOfMassLocal;
    zvVector4f toMax, toMin;
    toMax.setSub(box.m_max, c);
    toMin.setSub(box.m_min, c);
    // With the centre of mass moved to (1,0,0) in the box above, the squared distances are 8 to
    // the upper corner and 12 to the lower, so the radius grows to about 3.46.
    const zvSimdReal sq = zvSimdReal(zvMax2(toMax.lengthSquared<3>().getReal(), toMin.lengthSquared<3>().getReal()));
    zvSimdReal radius;
    // A fast, approximate root; the zero option makes a squared distance of 0 give a radius of 0.
    radius.setSqrt<ZV_ACCURACY_FAST, ZV_SQRT_RESULT_ZERO>(sq);
    getMotion()->m_motionState.m_objectRadius = radius.getReal();
}

// Derives the depth from the thinnest side: a fifth of it below 0.5, and a flat 0.1 from there on.
// The two rules meet at 0.5, where a fifth is 0.1 as well. Extents of 2, 0.3 and 1 give 0.06.
zvReal zvpRigidBody::calcDefaultPenetrationDepth(const zvVector4f& extents)
{
    const zvReal m = zvMin2(zvMin2(extents.getComponent<0>(), extents.getComponent<1>()), extents.getComponent<2>());
    ZV_ASSERT(0xad65bbe4, m > 0.0f,
              "Minimum object diameter cannot equal zero. The problem may be caused by the convex hull generator. "
              "E.g. in case of objects smaller than 1cm in size, all vertices may get welded together.");
    const zvReal depth = m >= 0.5f ? 0.1f : m * 0.2f;
    // Given the factor 0.2, this assert fires for a thinnest side of about 0.00005 or less, and
    // the warning below for one under about 0.005. The depth is returned in either case.
    ZV_ASSERT(0xad65bbe4, depth > 0.00001f,
              "Allowed penetration depth cannot be zero. (This assert fires when it is less than 0.00001 (0.01mm), "
              "so if you know what you're doing you may ignore it.)");
    if (depth < 0.001f)
    {
        ZV_WARN(0xad65bbe4, "Allowed penetration depth cannot be zero. (This warning fires when it is less than "
                            "0.001 (1mm), so if you know what you're doing you may ignore it.)");
    }
    return depth;
}

// Overwrites whatever depth is set, so its callers first make sure that the present one is zero or
// negative.
void zvpRigidBody::setDefaultPenetrationDepth(const zvVector4f& extents)
{
    m_collidable.setAllowedPenetrationDepth(calcDefaultPenetrationDepth(extents));
}

// Looks at the type of the root shape and its number of direct children, logs a warning for costly
// combinations and changes nothing. True means that no warning was given; a body without a shape
// returns false although nothing is logged.
bool zvpRigidBody::checkPerformance() const
{
    const zvpShape* shape = m_collidable.getShape();
    if (shape == ZV_NULL)
    {
        return false;
    }
    const zvpShapeContainer* container = shape->getContainer();
    // A shape without a container counts as having no children and so cannot exceed the limit.
    const int children = container ? container->getNumChildShapes() : 0;
    const bool many = children > MANY_CHILDREN;
    const void* self = this;
    bool quiet = true;
    switch (shape->getType())
    {
    case zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_BV_TREE:
    case zvcdShapeType::TAZU:
    case zvcdShapeType::STATIC_COMPOUND:
    case zvcdShapeType::BV_COMPRESSED_MESH:
    case zvcdShapeType::BV_TREE:
        // Tree shapes are meant for large static geometry, so a big one is reported only when the
        // body is neither fixed nor keyframed. The motion type therefore has to be up to date when
        // this is called.
        if (many && !isFixedOrKeyframed())
        {
            ZV_WARN(0x2ff8c16d, "Rigid body at address "
                                    << self << " is a complex TAZU/bvtree shape (more than " << MANY_CHILDREN
                                    << " children) \nand has motion type other than fixed.\nNote that this can cause "
                                       "a significant performance loss. \nConsider simplifying the shape "
                                       "representation.");
            quiet = false;
        }
        break;
    case zvcdShapeType::TRI_SAMPLED_HEIGHT_FIELD_COLLECTION:
    case zvcdShapeType::COLLECTION:
        // With no tree above the children, the size alone is enough for a warning; fixed bodies
        // are reported too.
        if (many)
        {
            ZV_WARN(0x578cef50, "Rigid body at address "
                                    << self
                                    << " has a shape collection without a zvpBvTreeShape.\nThis can cause "
                                       "performance loss. To avoid getting this message\nadd a zvpBvTreeShape above "
                                       "this shape.");
            quiet = false;
        }
        break;
    case zvcdShapeType::TRANSFORM:
        // Warns whatever the number of children, because here the wrapping itself is the cost.
        ZV_WARN(0x2ff8c16f,
                "Rigid body at address "
                    << self
                    << " has a transform shape as the root shape.\nThis can cause a significant performance loss. To "
                       "avoid getting this message\ncompose the transform into the collidable and remove the "
                       "transform shape.\nAlso, not that the transform shape won't work in the new split collision "
                       "pipeline.\nPlease see the 'zvpTransformShape' documentation in the User Guide for more "
                       "information.\n");
        quiet = false;
        break;
    case zvcdShapeType::LIST:
        if (many)
        {
            ZV_WARN(0x2ff8c16c, "Rigid body at address "
                                    << self << " has an zvpListShape with > " << MANY_CHILDREN
                                    << " children.\nThis can cause a significant performance loss when the shape is "
                                       "collided e.g. with another complex zvpListShape.\nWhen using zvpListShape "
                                       "with many children consider building an zvpTazuBvTreeShape around it.\n");
            quiet = false;
        }
        break;
    case zvcdShapeType::TRIANGLE_COLLECTION:
        if (many)
        {
            ZV_WARN(0x2ff8c16e, "Rigid body at address "
                                    << self
                                    << " has a mesh shape.\nThis can cause a significant performance loss.\nThe "
                                       "collection of triangle shapes (zvpMeshShape) should not be used for dynamic "
                                       "bodies.\nYou should consider building an zvpTazuBvTreeShape around the "
                                       "mesh.\n");
            quiet = false;
        }
        break;
    default:
        break;
    }
    return quiet;
}

// ---------------------------------------------------------------------------
// Copies

void zvpRigidBody::getCinfo(zvpRigidBodyCinfo& info) const
{
    // Returns the values in force, not the ones first asked for. A body built with a key count of
    // -1, QUALITY_INVALID or a depth of 0 reports the count, quality and depth that were worked
    // out for it, so a body constructed from this info takes them over instead of deriving them
    // again.
    checkReadAccess();
    info.m_forceCollideOntoPpu = (m_collidable.m_forceCollideOntoPpu & zvpCollidable::FORCE_PPU_USER_REQUEST) != 0;
    info.m_autoRemoveLevel = m_autoRemoveLevel;
    info.m_numShapeKeysInContactPointProperties = zvInt8(m_numShapeKeysInContactPointProperties);
    info.m_contactPointCallbackDelay = m_contactPointCallbackDelay;
    info.m_enableDeactivation = isDeactivationEnabled();
    info.m_localFrame = m_localFrame;
    info.m_friction = getFriction();
    info.m_rollingFrictionMultiplier = getRollingFrictionMultiplier();
    info.m_collisionResponse = m_material.m_responseType;
    info.m_restitution = getRestitution();
    info.m_linearDamping = getLinearDamping();
    info.m_angularDamping = getAngularDamping();
    info.m_linearVelocity = getLinearVelocity();
    info.m_angularVelocity = getAngularVelocity();
    info.m_mass = getMass();
    getMotion()->getInertiaLocal(info.m_inertiaTensor);
    info.m_motionType = zvInt8(getMotionType());
    info.m_solverDeactivation = zvInt8(getMotion()->getDeactivationClass());
    info.m_maxLinearVelocity = getMaxLinearVelocity();
    info.m_maxAngularVelocity = getMaxAngularVelocity();
    info.m_position = getPosition();
    info.m_rotation = getRotation();
    info.m_centerOfMass = getCenterOfMassLocal();
    info.m_shape = m_collidable.getShape();
    info.m_collisionFilterInfo = m_collidable.getBroadPhaseHandle()->m_collisionFilterInfo;
    info.m_allowedPenetrationDepth = getAllowedPenetrationDepth();
    info.m_qualityType = zvInt8(getQualityType());
    info.m_gravityFactor = getMotion()->getGravityFactor();
}

// Constructs a second body from getCinfo and then overwrites its motion with the bytes of this
// one, so that motion values the info does not carry, or that the constructor rounds, match too.
// Properties, name, user data and the saved motion are outside the info and follow separately.
// Nothing here adds the clone to a world.
zvpRigidBody* zvpRigidBody::clone() const
{
    checkReadAccess();
    zvpRigidBodyCinfo info;
    getCinfo(info);
    zvpRigidBody* body = new zvpRigidBody(info);

    // The mask tests for an address that is a multiple of 16, as aligned four-float vectors need.
    ZV_ASSERT(0xf022d445, (reinterpret_cast<zvUlong>(&body->m_motion) & 0xF) == 0, "Unaligned address");
    ZV_ASSERT(0xf022d446, (reinterpret_cast<zvUlong>(&m_motion) & 0xF) == 0, "Unaligned address");
    // The whole motion, virtual table included, so the class comes along; the
    // reference word stays the clone's own.
    const zvUint32 ownWord = body->m_motion.m_memSizeAndRefCount;
    std::memcpy(static_cast<void*>(&body->m_motion), static_cast<const void*>(&m_motion), sizeof(zvpMaxSizeMotion));
    body->m_motion.m_memSizeAndRefCount = ownWord;
    // The byte copy brought this body's saved-motion pointer along. It is cleared, and replaced
    // below by a separate copy if there is one, because two bodies must not hold the same saved
    // motion.
    body->getMotion()->m_savedMotion = ZV_NULL;
    if (getMotion()->m_savedMotion)
    {
        zvpMaxSizeMotion* saved = new zvpMaxSizeMotion();
        const zvUint32 savedWord = saved->m_memSizeAndRefCount;
        std::memcpy(static_cast<void*>(saved), static_cast<const void*>(getMotion()->m_savedMotion),
                    sizeof(zvpMaxSizeMotion));
        saved->m_memSizeAndRefCount = savedWord;
        body->getMotion()->m_savedMotion = saved;
    }

    // Takes the address inside the clone, so that its collidable follows the clone's motion and
    // not the one it was copied from.
    body->m_collidable.setMotionState(body->getMotionState());
    body->m_properties = m_properties;
    body->m_name = m_name;
    body->m_userData = m_userData;
    return body;
}

// ---------------------------------------------------------------------------
// Motion state

zvMotionState* zvpRigidBody::getMotionState()
{
    // The caller receives a pointer it can write through, hence the write check in what looks like
    // a getter.
    checkWriteAccess();
    return &getMotion()->m_motionState;
}

// True means that the operation was handed to the world's queue and the caller must leave without
// doing the work; false means that it should do the work now. A body outside a world does not
// queue. The operation is already built when this is called, so it suits the kinds that own no
// heap block.
bool zvpRigidBody::queueIfLocked(const zvpWorldOperation& operation)
{
    if (m_world && zvpEntityWorldAccess::areCriticalOperationsLocked(m_world))
    {
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_queueOperation, m_world, operation);
        return true;
    }
    return false;
}

// Brings the world in line after the motion was moved: the setters below write the new transform
// first and then call this. A body outside a world has nothing to bring in line.
void zvpRigidBody::transformChanged()
{
    zvpWorld* world = m_world;
    if (world == ZV_NULL)
    {
        return;
    }
    // Only this follow-up is postponed. The body itself is already at its new place, while its
    // collision information catches up once the operation runs.
    if (queueIfLocked(makeOperation(zvpWorldOperation::RIGID_BODY_TRANSFORM_CHANGED, this)))
    {
        return;
    }
    checkWriteAccess();
    // Held until the end of the method, so that critical operations requested by the hooks and
    // callbacks in between are queued rather than run in the middle of this update. A return added
    // below has to unlock first.
    zvpEntityWorldAccess::lockCriticalOperations(world);
    // The reset comes before the new collision pass, so that the pass starts from the new place
    // and not from results of the old one.
    zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_resetCollisionInformation, world, this);
    if (m_collidable.getShape())
    {
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_collideEntity, world, this);
    }
    // A body that was inactive on entry fires the moved callback whether or not it is woken here;
    // an active one fires none. Waking depends on the world's setting and is not done for fixed
    // bodies.
    if (!isActive())
    {
        if (world->m_shouldActivateOnRigidBodyTransformChange && !isFixed())
        {
            zvpSimulationIsland* island = getSimulationIsland();
            // An island that is still in the active array although its active mark is 0 is on its
            // way to being deactivated; the call to activate below works against that.
            if (island != ZV_NULL && island->m_activeMark == 0 && island->m_isInActiveIslandsArray)
            {
                ZV_WARN(0xf034546f, "You are calling zvpRigidBody::setTransform of a RigidBody, which tries to "
                                    "deactivate. This keeps the RigidBody alive at some extra performance cost. Try to "
                                    "avoid calling unnecessary setTransform() or disable deactivation for this body");
                // Kept awake, the island may take in small active islands at the next dirty-list pass.
                island->m_growRequested = 1;
            }
            activate();
        }
        zvpWorldCallbackUtil::fireEntityMoved(world, this);
    }
    zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
}

// Moves the motion at once even while the world is locked, and postpones just the collision
// update. Use setPositionAndRotationAsCriticalOperation to have the whole move wait.
void zvpRigidBody::setPosition(const zvVector4f& position)
{
    ZV_ASSERT(0x43249f20, position.isOk<3>(), "Position passed to zvpRigidBody::setPosition is invalid");
    checkWriteAccess();
    getMotion()->setPosition(position);
    transformChanged();
}

void zvpRigidBody::setRotation(const zvQuaternionf& rotation)
{
    ZV_ASSERT(0x275ec1fd, rotation.isOk() && rotation.isNormalized(),
              "zvQuaternion used in zvpRigidBody::setRotation() is not normalized/invalid!");
    checkWriteAccess();
    getMotion()->setRotation(rotation);
    transformChanged();
}

// Sets both parts before telling the world, so that collision information is renewed once instead
// of twice, as it would be with setPosition followed by setRotation.
void zvpRigidBody::setPositionAndRotation(const zvVector4f& position, const zvQuaternionf& rotation)
{
    ZV_ASSERT(0x43249f20, position.isOk<3>(), "Position passed to zvpRigidBody::setPositionAndRotation is invalid");
    ZV_ASSERT(0x4669e4a0, rotation.isOk() && rotation.isNormalized(),
              "zvQuaternion used in zvpRigidBody::setPositionAndRotation() is not normalized/invalid!");
    checkWriteAccess();
    getMotion()->setPositionAndRotation(position, rotation);
    transformChanged();
}

void zvpRigidBody::setTransform(const zvTransformf& transform)
{
    ZV_ASSERT(0x65fd5e95, transform.isOk(), "Transform passed to zvpRigidBody::setTransform is invalid");
    checkWriteAccess();
    getMotion()->setTransform(transform);
    transformChanged();
}

void zvpRigidBody::setLinearVelocity(const zvVector4f& velocity)
{
    const bool valid = velocity.isOk<3>();
    ZV_ASSERT(0x19142e8b, valid, "Velocity passed to zvRigidbody::setLinearVelocity is invalid.");
    ZV_ASSERT(0x7a88aed7, isBelowMaxVelocity(velocity),
              "Velocity passed to zvpRigidBody::setLinearVelocity exceeds maximum linear velocity");
    // A NaN is turned away before activate, so a bad call does not wake the body either. A
    // velocity that is merely too high has been reported above and is still set.
    if (!valid)
        return;
    // Wakes the body whatever the value, so setting a velocity of zero wakes it as well.
    activate();
    getMotion()->setLinearVelocity(velocity);
}

void zvpRigidBody::setAngularVelocity(const zvVector4f& velocity)
{
    const bool valid = velocity.isOk<3>();
    ZV_ASSERT(0x38c5ec40, valid, "Velocity passed to zvRigidbody::setAngularVelocity is invalid.");
    ZV_ASSERT(0x59810264, isBelowMaxVelocity(velocity),
              "Velocity passed to zvpRigidBody::setAngularVelocity exceeds maximum angular velocity");
    // Same rule as for the linear velocity: NaN is refused, too high is reported and kept.
    if (!valid)
        return;
    activate();
    getMotion()->setAngularVelocity(velocity);
}

void zvpRigidBody::applyLinearImpulse(const zvVector4f& impulse)
{
    if (!isValidArgument(impulse, 0x1f476204, "Impulse passed to zvpRigidBody::applyLinearImpulse is invalid."))
        return;
    activate();
    getMotion()->applyLinearImpulse(impulse);
    // An impulse without a point of application acts on the centre of mass and causes no spin, so
    // the angular check is skipped with identifier 0.
    checkVelocities(getMotion(), 0x407443ff,
                    "Impulse passed to zvpRigidBody::applyLinearImpulse exceeds maximum linear velocity", 0, ZV_NULL);
}

void zvpRigidBody::applyPointImpulse(const zvVector4f& impulse, const zvVector4f& point)
{
    // Both reported before leaving.
    const bool validImpulse =
        isValidArgument(impulse, 0x69b4b47f, "Impulse passed to zvpRigidBody::applyLinearImpulse is invalid.");
    const bool validPoint =
        isValidArgument(point, 0x39557915, "Point passed to zvpRigidBody::applyPointImpulse is invalid.");
    if (!validImpulse || !validPoint)
        return;
    activate();
    getMotion()->applyPointImpulse(impulse, point);
    // Applied off the centre of mass, an impulse changes both the linear and the angular velocity,
    // so both are checked.
    checkVelocities(getMotion(), 0x5e36a0ae,
                    "Impulse passed to zvpRigidBody::applyPointImpulse exceeds maximum linear velocity", 0x354b8ba5,
                    "Impulse passed to zvpRigidBody::applyPointImpulse exceeds maximum angular velocity");
}

void zvpRigidBody::applyAngularImpulse(const zvVector4f& impulse)
{
    if (!isValidArgument(impulse, 0x7659db28, "Impulse passed to zvpRigidBody::applyAngularImpulse is invalid."))
        return;
    activate();
    getMotion()->applyAngularImpulse(impulse);
    // The mirror image of applyLinearImpulse: here the linear check is the one that is skipped.
    checkVelocities(getMotion(), 0, ZV_NULL, 0x79330df2,
                    "Impulse passed to zvpRigidBody::applyAngularImpulse exceeds maximum angular velocity");
}

void zvpRigidBody::applyForce(zvReal deltaTime, const zvVector4f& force, const zvVector4f& point)
{
    const bool validForce = isValidArgument(force, 0x5817ffd7, "Force passed to zvpRigidBody::applyForce is invalid.");
    const bool validPoint = isValidArgument(point, 0x6f65e274, "Point passed to zvpRigidBody::applyForce is invalid.");
    // As in applyPointImpulse, both tests have run by now, so one bad argument does not hide the
    // report on the other.
    if (!validForce || !validPoint)
        return;
    activate();
    getMotion()->applyForce(deltaTime, force, point);
    checkVelocities(getMotion(), 0x7f28117a,
                    "Impulse passed to zvpRigidBody::applyForce exceeds maximum linear velocity", 0x63adffd7,
                    "Impulse passed to zvpRigidBody::applyForce exceeds maximum angular velocity");
}

void zvpRigidBody::applyTorque(zvReal deltaTime, const zvVector4f& torque)
{
    if (!isValidArgument(torque, 0x32bce075, "Torque passed to zvpRigidBody::applyTorque is invalid."))
        return;
    activate();
    getMotion()->applyTorque(deltaTime, torque);
    checkVelocities(getMotion(), 0x64e39457,
                    "Impulse passed to zvpRigidBody::applyTorque exceeds maximum linear velocity", 0x630318c3,
                    "Impulse passed to zvpRigidBody::applyTorque exceeds maximum angular velocity");
}

// Reads the motion and does not wake the body, unlike the methods that apply something.
void zvpRigidBody::getPointVelocity(const zvVector4f& point, zvVector4f& velocityOut) const
{
    ZV_ASSERT(0x49da7b54, point.isOk<3>(), "Point passed to zvpRigidBody::getPointVelocity is invalid.");
    getMotion()->getPointVelocity(point, velocityOut);
}

void zvpRigidBody::setPositionAndRotationAsCriticalOperation(const zvVector4f& position, const zvQuaternionf& rotation)
{
    // Tests the lock itself instead of calling queueIfLocked, because the block operation
    // allocates and must be built only when it will be queued.
    if (m_world && zvpEntityWorldAccess::areCriticalOperationsLocked(m_world))
    {
        // The quaternion travels as a plain vector with all four components, in the block's second
        // slot after the position.
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_queueOperation, m_world,
                                     makeBlockOperation(zvpWorldOperation::SET_RIGID_BODY_POSITION_AND_ROTATION, this,
                                                        position, rotation.m_vec));
        return;
    }
    setPositionAndRotation(position, rotation);
}

// The checks for NaN and excessive speed sit in setLinearVelocity, so a velocity that was queued
// has not been checked yet when this returns.
void zvpRigidBody::setLinearVelocityAsCriticalOperation(const zvVector4f& velocity)
{
    if (!queueIfLocked(makeVectorOperation(zvpWorldOperation::SET_RIGID_BODY_LINEAR_VELOCITY, this, velocity)))
        setLinearVelocity(velocity);
}

void zvpRigidBody::setAngularVelocityAsCriticalOperation(const zvVector4f& velocity)
{
    if (!queueIfLocked(makeVectorOperation(zvpWorldOperation::SET_RIGID_BODY_ANGULAR_VELOCITY, this, velocity)))
        setAngularVelocity(velocity);
}

// Impulses add up and are not merged here: two calls under the lock queue two separate operations.
void zvpRigidBody::applyLinearImpulseAsCriticalOperation(const zvVector4f& impulse)
{
    if (!queueIfLocked(makeVectorOperation(zvpWorldOperation::APPLY_RIGID_BODY_LINEAR_IMPULSE, this, impulse)))
        applyLinearImpulse(impulse);
}

void zvpRigidBody::applyPointImpulseAsCriticalOperation(const zvVector4f& impulse, const zvVector4f& point)
{
    if (m_world && zvpEntityWorldAccess::areCriticalOperationsLocked(m_world))
    {
        // The point takes the first slot of the block and the impulse the second, the reverse of
        // this method's parameters. The code that runs the operation has to unpack them in that
        // order.
        zvpBodyWorldOperations::call(
            zvpBodyWorldOperations::s_queueOperation, m_world,
            makeBlockOperation(zvpWorldOperation::APPLY_RIGID_BODY_POINT_IMPULSE, this, point, impulse));
        return;
    }
    applyPointImpulse(impulse, point);
}

void zvpRigidBody::applyAngularImpulseAsCriticalOperation(const zvVector4f& impulse)
{
    if (!queueIfLocked(makeVectorOperation(zvpWorldOperation::APPLY_RIGID_BODY_ANGULAR_IMPULSE, this, impulse)))
        applyAngularImpulse(impulse);
}

// ---------------------------------------------------------------------------
// Mass properties and material

void zvpRigidBody::setMass(zvReal mass)
{
    checkWriteAccess();
    getMotion()->setMass(mass);
}

void zvpRigidBody::setMassInv(zvReal massInv)
{
    checkWriteAccess();
    getMotion()->setMassInv(massInv);
}

void zvpRigidBody::setInertiaLocal(const zvMatrix3f& inertia)
{
    checkWriteAccess();
    getMotion()->setInertiaLocal(inertia);
}

void zvpRigidBody::setInertiaInvLocal(const zvMatrix3f& inertiaInv)
{
    checkWriteAccess();
    getMotion()->setInertiaInvLocal(inertiaInv);
}

void zvpRigidBody::setCenterOfMassLocal(const zvVector4f& centerOfMass)
{
    checkWriteAccess();
    getMotion()->setCenterOfMassInLocal(centerOfMass);
    // The cached radius is measured from the centre of mass, so it is out of date now. The extents
    // do not depend on that centre; they are discarded, and the penetration depth stays.
    if (m_collidable.getShape())
    {
        zvVector4f extents;
        updateCachedShapeInfo(m_collidable.getShape(), extents);
    }
}

void zvpRigidBody::setFriction(zvReal friction)
{
    checkWriteAccess();
    m_material.setFriction(friction);
}

void zvpRigidBody::setRestitution(zvReal restitution)
{
    checkWriteAccess();
    m_material.setRestitution(restitution);
}

void zvpRigidBody::setRollingFrictionMultiplier(zvReal multiplier)
{
    checkWriteAccess();
    // The test below is true when exactly one of the two values is zero. From 0 to 0.1 the product
    // is 0 and the sum 0.1, so the change is refused; from 0.1 to 0.2 the product is not 0, and
    // from 0 to 0 the sum is 0, so both go through. Outside a world there is no restriction.
    const zvReal old = m_material.getRollingFrictionMultiplier();
    // The solver sizes its buffers for rolling friction when the body is added:
    // switching it on or off in a world would overrun them, so the old value stays.
    if (m_world && old * multiplier == 0.0f && old + multiplier != 0.0f)
    {
        ZV_ASSERT(0xad811071, false,
                  "Changing rolling friction between zero and non-zero values while the body is in the world is not "
                  "allowed and may cause a crashin the solver (due to rolling friction schemas not being accounted "
                  "for when allocating the solver buffer). Initialize the multiplier with a small value instead of "
                  "zero.");
        return;
    }
    m_material.setRollingFrictionMultiplier(multiplier);
}

void zvpRigidBody::setLinearDamping(zvReal damping)
{
    checkWriteAccess();
    zvpMotion::setRoundedHalf(getMotion()->m_motionState.m_linearDamping, damping);
}

void zvpRigidBody::setAngularDamping(zvReal damping)
{
    checkWriteAccess();
    zvpMotion::setRoundedHalf(getMotion()->m_motionState.m_angularDamping, damping);
}

void zvpRigidBody::setTimeFactor(zvReal factor)
{
    checkWriteAccess();
    zvpMotion::setRoundedHalf(getMotion()->m_motionState.m_timeFactor, factor);
}

void zvpRigidBody::enableDeactivation(bool enable)
{
    checkWriteAccess();
    if (enable)
    {
        // Already enabled, so the counters are left running; setting them again would throw away
        // their progress.
        if (getMotion()->isDeactivationEnabled())
        {
            return;
        }
        // The same counter holds DEACTIVATION_DISABLED while deactivation is off, so this write is
        // what switches it on. The low four bits of the identifier give bodies different starting
        // values from 0 to 15: identifier 0x25 starts at 5.
        getMotion()->m_deactivationIntegrateCounter = zvUint8(m_uid & 0xF);
        if (m_world)
        {
            // Takes over the world's present selection flags and counter, so that a body enabled
            // in mid-simulation is in step with it.
            getMotion()->setDeactivationWorldSelectFlags(m_world->m_deactivationNumInactiveFramesSelectFlag0,
                                                         m_world->m_deactivationNumInactiveFramesSelectFlag1,
                                                         m_world->m_deactivationIntegrateCounter);
        }
        else
        {
            getMotion()->setDeactivationWorldSelectFlags(0, 0, 0);
        }
    }
    else
    {
        getMotion()->m_deactivationIntegrateCounter = zvpMotion::DEACTIVATION_DISABLED;
        // Both inactive-frame counts are cleared, so that quiet frames from before do not count
        // when deactivation is enabled again.
        getMotion()->m_deactivationNumInactiveFrames[0] = 0;
        getMotion()->m_deactivationNumInactiveFrames[1] = 0;
    }
}

// ---------------------------------------------------------------------------
// Reading

bool zvpRigidBody::isDeactivationEnabled() const
{
    return getMotion()->isDeactivationEnabled();
}

// Returns the motion put aside while the body is fixed or keyframed, or null if none was saved.
// For other motion types the result is null without looking at the saved pointer. The body keeps
// ownership.
zvpMotion* zvpRigidBody::getStoredDynamicMotion()
{
    return isFixedOrKeyframed() ? getMotion()->m_savedMotion : ZV_NULL;
}

// This and the other vector getters return references; copy a value that has to survive a later
// change to the body.
const zvVector4f& zvpRigidBody::getPosition() const
{
    return getMotion()->getPosition();
}
const zvQuaternionf& zvpRigidBody::getRotation() const
{
    return getMotion()->getRotation();
}
const zvTransformf& zvpRigidBody::getTransform() const
{
    return getMotion()->getTransform();
}
const zvVector4f& zvpRigidBody::getLinearVelocity() const
{
    return getMotion()->getLinearVelocity();
}
const zvVector4f& zvpRigidBody::getAngularVelocity() const
{
    return getMotion()->getAngularVelocity();
}
// The point in body space from which updateCachedShapeInfo measures the radius; change it through
// setCenterOfMassLocal, which renews that radius.
const zvVector4f& zvpRigidBody::getCenterOfMassLocal() const
{
    return getMotion()->m_motionState.m_sweptTransform.m_centerOfMassLocal;
}
const zvVector4f& zvpRigidBody::getCenterOfMassInWorld() const
{
    return getMotion()->getCenterOfMassInWorld();
}
zvReal zvpRigidBody::getMass() const
{
    return getMotion()->getMass();
}
zvReal zvpRigidBody::getFriction() const
{
    return m_material.getFriction();
}
zvReal zvpRigidBody::getRestitution() const
{
    return m_material.getRestitution();
}
zvReal zvpRigidBody::getRollingFrictionMultiplier() const
{
    return m_material.getRollingFrictionMultiplier();
}
zvReal zvpRigidBody::getLinearDamping() const
{
    return getMotion()->m_motionState.m_linearDamping.getReal();
}
zvReal zvpRigidBody::getAngularDamping() const
{
    return getMotion()->m_motionState.m_angularDamping.getReal();
}
zvReal zvpRigidBody::getTimeFactor() const
{
    return getMotion()->m_motionState.m_timeFactor.getReal();
}
// For a keyframed body this reflects the 1000000 that createMotion puts in, not the limit from the
// info.
zvReal zvpRigidBody::getMaxLinearVelocity() const
{
    return getMotion()->m_motionState.m_maxLinearVelocity.getReal();
}
zvReal zvpRigidBody::getMaxAngularVelocity() const
{
    return getMotion()->m_motionState.m_maxAngularVelocity.getReal();
}

// ---------------------------------------------------------------------------
// Shape and motion type

// DONE says the change was not queued; a Result has no failure, so a refusal is told by its warning and
// read from the body: its old shape kept, or its world gone.
zvpWorldObject::Result zvpRigidBody::setShape(const zvpShape* shape)
{
    // The body leaves the broadphase, swaps its shape, has its radius and depth renewed and goes
    // back in. If the broadphase refuses the new shape, the old one is tried again; if that fails
    // too, the body leaves the world. Outside a world only the swap and the renewal take place.
    ZV_ASSERT(0x2005c7ff, shape != ZV_NULL, "Cannot setShape to NULL.");
    zvpWorldOperation op = makeOperation(zvpWorldOperation::SET_WORLD_OBJECT_SHAPE, this);
    op.m_pointer = shape;
    if (queueIfLocked(op))
    {
        return POSTPONED;
    }
    checkWriteAccess();
    zvpWorld* world = m_world;
    if (world)
    {
        // Taken once here and released exactly once on each way out below; keep that balance when
        // adding a return.
        zvpEntityWorldAccess::lockCriticalOperations(world);
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_removeEntityBroadPhase, world, this);
        if (m_collidable.getBroadPhaseHandle()->m_id != 0)
        {
            // The broadphase kept it, refused the room to list its pairs: its agents are those of the old
            // shape, so it keeps that shape rather than be added a second time.
            ZV_WARN(0x5A17E0DC, "Out of memory setting a body's shape: it keeps its old one.");
            zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
            return DONE;
        }
    }

    const zvpShape* old = m_collidable.getShape();
    // Kept for going back to the old shape. The body's reference on that shape is also held until
    // the end, so it is still there if it has to be restored.
    const zvReal oldDepth = getAllowedPenetrationDepth();
    bool changed = true, left = false;
    m_collidable.setShape(shape);
    m_collidable.checkPerformance();
    if (shape)
    {
        // The new reference is taken before the old one is given up, so setting the shape the body
        // already has does not let its count reach zero.
        shape->addReference();
    }

    checkPerformance();
    zvVector4f extents;
    updateCachedShapeInfo(shape, extents);
    // The depth belonged to the old shape, so it is made negative to have the next step compute a
    // new one: going from a cube of side 1 to one of side 0.2 takes it from 0.1 to 0.04. A depth
    // set by hand is replaced as well. The large depth of fixed bodies stays, and so does a
    // positive depth on a body that had no shape.
    if (old && getAllowedPenetrationDepth() != s_largeDepth)
    {
        m_collidable.setAllowedPenetrationDepth(-1.0f);
    }
    if (getAllowedPenetrationDepth() <= 0.0f)
    {
        setDefaultPenetrationDepth(extents);
    }

    if (world)
    {
        // Has to match the shape the body is about to be added with, which is why it is repeated
        // below when the old shape returns.
        setupBoundingVolumeData(world, shape);
        zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_addEntityBroadPhase, world, this);
        // Without an old shape there is nothing to go back to, and a refusal goes straight to the
        // second check below.
        if (zvpWorldOperationUtil::refusedByBroadPhase(world, this) && old)
        {
            // The broadphase refused the new shape the room for its entry: the old one goes back in the room
            // its removal just gave back.
            m_collidable.setShape(old);
            updateCachedShapeInfo(old, extents);
            // Restored from the saved value and not computed again, so a depth that was set by
            // hand comes back unchanged.
            m_collidable.setAllowedPenetrationDepth(oldDepth);
            setupBoundingVolumeData(world, old);
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_addEntityBroadPhase, world, this);
            if (shape)
            {
                // Gives back the reference taken on the new shape above, which the collidable no
                // longer points to.
                shape->removeReference();
            }
            // Back in with the old shape, the body is as it was before the call, so no shape
            // callback fires.
            if (!zvpWorldOperationUtil::refusedByBroadPhase(world, this))
            {
                ZV_WARN(0x5A17E0DC, "Out of memory setting a body's shape: it keeps its old one.");
                zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
                return DONE;
            }
            // Its shape is the old one again, which it keeps its reference to.
            changed = false;
            // Set to null so that the release near the end passes it by.
            old = ZV_NULL;
        }
        if (zvpWorldOperationUtil::refusedByBroadPhase(world, this))
        {
            // Out of the broadphase, kept in the world's lists, it would be stepped and removed by a handle
            // the broadphase does not hold: it leaves the world, as a body the broadphase refuses on add.
            ZV_WARN(0x5A17E0E9, "Out of memory setting a body's shape: it leaves the world.");
            // Leaving the world may drop the last reference to the body, and it is still used
            // below; the matching removeReference is the last step before the return.
            addReference();
            left = true;
            // The removal callbacks fire while the body still belongs to the world, before it is
            // taken out.
            zvpWorldCallbackUtil::fireEntityRemoved(world, this);
            zvpEntityCallbackUtil::fireEntityRemoved(this);
            // Brackets just the taking out. It has to be closed again before the unlock, which may
            // run queued operations.
            world->allowCriticalOperations(false);
            zvpWorldOperationUtil::takeBackRefusedEntity(world, this);
            world->allowCriticalOperations(true);
            zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
        }
        else
        {
            // Unlocks before the callback, so operations that were pending may already have run
            // when the world's listeners hear of the new shape.
            zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
            zvpWorldCallbackUtil::fireEntityShapeSet(world, this);
        }
    }
    if (old)
    {
        // Given up this late so that the old shape could be put back above and outlives the
        // world's callback.
        old->removeReference();
    }
    if (changed)
    {
        // Fires for bodies outside a world too, but not when the old shape was put back.
        zvpEntityCallbackUtil::fireEntityShapeSet(this);
    }
    if (left)
    {
        // The world's reference went with it; the last use of the body.
        removeReference();
    }
    return DONE;
}

zvpWorldObject::Result zvpRigidBody::updateShape(zvpShapeModifier* shapeModifier)
{
    // Changes the present shape in place: no reference changes hands and the body stays in the
    // broadphase. Other bodies that share the shape are not refreshed here and need a call of
    // their own.
    zvpWorldOperation op = makeOperation(zvpWorldOperation::UPDATE_WORLD_OBJECT_SHAPE, this);
    op.m_second.m_object = shapeModifier;
    if (queueIfLocked(op))
    {
        return POSTPONED;
    }
    checkWriteAccess();
    zvpWorld* world = m_world;
    if (world)
    {
        zvpEntityWorldAccess::lockCriticalOperations(world);
    }
    // The shape is shared and reference counted; the caller asked for it to be changed in place.
    if (shapeModifier)
        shapeModifier->modifyShape(const_cast<zvpShape*>(m_collidable.getShape()));
    zvVector4f extents;
    // Runs without a modifier as well, so a caller that has already altered the shape can pass
    // null just to have the cached data renewed. Unlike setShape, this leaves the penetration
    // depth as it is.
    updateCachedShapeInfo(m_collidable.getShape(), extents);
    if (world)
    {
        // The stored bounding volumes were computed from the shape before the change and must not
        // be reused.
        m_collidable.m_boundingVolumeData.invalidate();
        if (isFixed())
        {
            // A fixed body does not move, so its collision information and broadphase entry are
            // renewed right here; for other motion types the invalidation above is all that is
            // done.
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_resetCollisionInformation, world, this);
            zvpBodyWorldOperations::call(zvpBodyWorldOperations::s_updateEntityBroadPhase, world, this);
        }
        zvpEntityWorldAccess::unlockAndAttemptToExecutePendingOperations(world);
        zvpWorldCallbackUtil::fireEntityShapeSet(world, this);
    }
    zvpEntityCallbackUtil::fireEntityShapeSet(this);
    return DONE;
}

void zvpRigidBody::setMotionType(zvpMotion::MotionType newType, int activation, int filterMode)
{
    zvpWorldOperation op = makeOperation(zvpWorldOperation::SET_RIGID_BODY_MOTION_TYPE, this);
    // The three settings are narrowed to 8 bits for the queue, so values passed in must lie
    // between -128 and 127 to arrive unchanged.
    op.m_motionType.m_motionType = zvInt8(newType);
    op.m_motionType.m_activation = zvInt8(activation);
    op.m_motionType.m_filterMode = zvInt8(filterMode);
    if (queueIfLocked(op))
    {
        return;
    }
    // Keeps the body alive to the end of the method, even if the hook or a callback gives up what
    // would otherwise be the last reference.
    addReference();
    checkWriteAccess();
    // The change itself is the hook's work. As long as none is installed the motion type stays the
    // same, and the steps below still run.
    if (zvpBodyWorldOperations::s_setRigidBodyMotionType)
    {
        zvpBodyWorldOperations::s_setRigidBodyMotionType(this, newType, activation, filterMode);
    }
    // Reads the member again after the hook instead of a copy taken earlier, so the callback goes
    // to the world the body is in now.
    if (m_world != ZV_NULL)
    {
        zvpWorldCallbackUtil::fireEntitySetMotionType(m_world, this);
    }
    zvpEntityCallbackUtil::fireEntitySetMotionType(this);
    // The warning for tree shapes depends on the motion type: a fixed body with a large tree
    // passes quietly and may warn once it becomes dynamic.
    checkPerformance();
    removeReference();
}
