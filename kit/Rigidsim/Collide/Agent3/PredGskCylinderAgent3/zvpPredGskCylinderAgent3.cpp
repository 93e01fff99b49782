/*
 * Collides a cylinder with a convex shape through a capsule while the cylinder lies on its side,
 * and as the real cylinder once it tilts. Create runs the general GSK agent's create, then records
 * in the low four cache flag bits which bodies are cylinders and which are in capsule mode, so the
 * mode carries over between steps. Process measures the real shapes, updates each mode from that
 * normal and a capsule distance, then keeps, empties or recomputes the manifold. The stored cache
 * speaks in cylinder vertex ids, so these are translated on a copy before capsules are collided.
 */
#include <Rigidsim/Collide/Agent3/PredGskCylinderAgent3/zvpPredGskCylinderAgent3.h>

#include <Common/Base/Monitor/zvMonitorStream.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Agent/zvpCollisionAgent.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Collide/Shape/Convex/Capsule/zvpCapsuleShape.h>
#include <Rigidsim/Collide/Shape/Convex/Cylinder/zvpCylinderShape.h>
#include <Rigidsim/Internal/Collide/Gjk/Agent/zvpGskAgentUtil.h>
#include <Rigidsim/Internal/Collide/Gjk/GskManifold/zvpGskManifoldUtil.h>

using namespace zvpPredGskAgent3;
using namespace zvpPredGskCylinderAgent3;

namespace
{
    bool isCylinder(const zvpCdBody& body)
    {
        return body.getShape()->getType() == zvcdShapeType::CYLINDER;
    }

    /// The capsules standing in for the cylinders of one call, on temporary bodies over the same motions.
    struct Capsules
    {
        Capsules(const zvpAgent3ProcessInput& input, zvUint8 cylinderFlags)
            : m_body{zvpCdBody(input.m_bodyA), zvpCdBody(input.m_bodyB)}
        {
            const zvpCdBody* bodies[2] = {input.m_bodyA, input.m_bodyB};
            for (int i = 0; i < 2; ++i)
            {
                m_capsule[i] = ZV_NULL;
                // CYLINDER_A << i is 0x01 for body A and 0x02 for body B; a body without its bit
                // keeps its own shape and a null capsule.
                if (!(cylinderFlags & (CYLINDER_A << i)))
                    continue;
                const zvpCdBody& body = *bodies[i];
                const void* motion = body.getMotionState();
                ZV_ASSERT(0x733AAE9E, motion && !(reinterpret_cast<zvUlong>(motion) & 1),
                          "This cdbody has only a transform, not a motionstate");
                const zvpCylinderShape* cyl = static_cast<const zvpCylinderShape*>(body.getShape());
                // The end points are the cylinder's own, and the radius covers its convex radius
                // too: 0.5 with a convex radius of 0.05 gives 0.552.
                m_capsule[i] =
                    zvpNewAgent<zvpCapsuleShape>(cyl->getVertex(0), cyl->getVertex(1),
                                                 cyl->getCylinderRadius() + cyl->m_radius + CAPSULE_EXTRA_RADIUS);
                // Without a capsule the copied body still has the cylinder's shape, and made()
                // leaves its bit out.
                if (m_capsule[i])
                    m_body[i].setShape(m_capsule[i], ZV_INVALID_SHAPE_KEY);
            }
        }
        // Drops the reference held on each capsule, so inputs filled by substitute must not be
        // used after this.
        ~Capsules()
        {
            for (zvpCapsuleShape* c : m_capsule)
                if (c)
                    c->removeReference();
        }
        /// The capsule-mode bits of the capsules that could be made.
        zvUint8 made() const
        {
            return zvUint8((m_capsule[0] ? CAPSULE_MODE_A : 0) | (m_capsule[1] ? CAPSULE_MODE_B : 0));
        }
        /// input with the bodies whose bit (CAPSULE_MODE_A, CAPSULE_MODE_B) is in modes replaced.
        void substitute(const zvpAgent3ProcessInput& input, zvUint8 modes, zvpAgent3ProcessInput& out) const
        {
            // out receives pointers into m_body, which ties its lifetime to this object.
            out = input;
            if ((modes & CAPSULE_MODE_A) && m_capsule[0])
                out.m_bodyA = &m_body[0];
            if ((modes & CAPSULE_MODE_B) && m_capsule[1])
                out.m_bodyB = &m_body[1];
        }

        zvpCdBody m_body[2];
        zvpCapsuleShape* m_capsule[2];
    };

    /// |cos| of the angle between the cylinder's world axis and the normal.
    zvReal axisCos(const zvpCdBody& body, const zvVector4f& normal)
    {
        const zvpCylinderShape* cyl = static_cast<const zvpCylinderShape*>(body.getShape());
        zvVector4f axis;
        axis.setSub(cyl->getVertex(1), cyl->getVertex(0));
        axis.normalize<3>(); // a zero-length axis stays zero
        zvVector4f world;
        world.setRotatedDir(body.getTransform().getRotation(), axis);
        // With a unit normal, 0 means the cylinder lies on its side and 1 that it stands on a cap.
        // A zero axis gives 0, which is below RESUME_CAPSULE_COS and so leads to capsule mode.
        const zvReal c = world.dot<3>(normal).getReal();
        return c < 0.0f ? -c : c;
    }
} // namespace

// Ids of body A come first and those of B follow at index m_dimA. A is converted before B because
// it may shorten m_dimA and shift B's id.
void zvpPredGskCylinderAgent3::convertCacheToCapsules(zvUint8 flags, zvpGskCache& cache)
{
    zvUint16* ids = cache.m_vertexIds;
    if (flags & CAPSULE_MODE_A)
    {
        // One cylinder vertex becomes the end point of its side: bit 0x80 set gives 0, clear gives
        // 16. Two or more vertices become both end points.
        ids[0] = (ids[0] & 0x80) ? 0 : 16;
        if (cache.m_dimA > 1)
        {
            ids[0] = 16;
            ids[1] = 0;
        }
        // A capsule has just two vertices, so a triangle on A shrinks to an edge and B's id moves
        // down from slot 3 to slot 2 to stay adjacent.
        if (cache.m_dimA == 3)
        {
            cache.m_dimA = 2;
            ids[2] = ids[3];
        }
    }
    if (flags & CAPSULE_MODE_B)
    {
        // Read after A's conversion: if A went from 3 to 2, B now starts at slot 2.
        const int k = cache.m_dimA;
        ids[k] = (ids[k] & 0x80) ? 0 : 16;
        if (cache.m_dimB > 1)
        {
            ids[k] = 16;
            ids[k + 1] = 0;
        }
        if (cache.m_dimB == 3)
            cache.m_dimB = 2;
    }
}

// Clears the four family bits left by the general create, keeps the higher ones, and starts each
// cylinder in capsule mode. The data size is unaffected, so the end from the general create still
// holds.
zvpAgentData* zvpPredGskCylinderAgent3_create(const zvpAgent3Input& input, zvpAgentEntry* entry, zvpAgentData* data)
{
    zvpAgentData* end = zvpPredGskAgent3_create(input, entry, data);
    zvUint8& flags = dataOf(data)->m_cache.m_gskFlags;
    flags &= zvUint8(~0x0F);
    if (isCylinder(*input.m_bodyA))
        flags |= CYLINDER_A | CAPSULE_MODE_A;
    if (isCylinder(*input.m_bodyB))
        flags |= CYLINDER_B | CAPSULE_MODE_B;
    return end;
}

zvpAgentData* zvpPredGskCylinderAgent3_process(const zvpAgent3ProcessInput& input, zvpAgentEntry* entry,
                                               zvpAgentData* data, zvVector4f* separatingNormal,
                                               zvpProcessCollisionOutput& output)
{
    ZV_TIMER_BEGIN("TtPredGskf3");
    zvpPredGskAgent3Data* d = dataOf(data);
    zvpGskCache& cache = d->m_cache;
    zvpGskManifold& manifold = d->m_manifold;
    // Takes the writes when the caller wants no normal; its w is the value that marks a distance
    // as unknown.
    zvVector4f spare(0.0f, 0.0f, 0.0f, -3.40282e38f);
    zvVector4f& normal = separatingNormal ? *separatingNormal : spare;
    const zvpCollisionQualityInfo& q = *input.m_input->m_collisionQualityInfo;
    const zvReal tolerance = input.m_input->m_tolerance;

    zvVector4f sepNormal0;
    // Measured on the real shapes, whatever the modes are; the tilt test, the tolerance test and
    // the final normal rest on it.
    zvpPredGskAgent3_sepNormal(input, entry, data, sepNormal0);

    // The capsules are made afresh every call and released when it returns.
    const Capsules capsules(input, cache.m_gskFlags & (CYLINDER_A | CYLINDER_B));
    bool haveCapsuleDistance = false;
    zvReal capsuleDistance = 0.0f;
    const zvpCdBody* bodies[2] = {input.m_bodyA, input.m_bodyB};
    for (int i = 0; i < 2; ++i)
    {
        if (!(cache.m_gskFlags & (CYLINDER_A << i)))
            continue;
        const zvReal cosAngle = axisCos(*bodies[i], sepNormal0);
        // Computed at most once per call and shared by both cylinders, with capsules on both sides
        // regardless of their current modes.
        if (!haveCapsuleDistance)
        {
            zvpAgent3ProcessInput capsuleInput;
            capsules.substitute(input, CAPSULE_MODE_A | CAPSULE_MODE_B, capsuleInput);
            zvpPredGskAgent3Data fresh;
            // The stored cache refers to cylinder vertices, so the capsule query starts from its
            // own.
            fresh.m_cache.init(static_cast<const zvpConvexShape*>(capsuleInput.m_bodyA->getShape()),
                               static_cast<const zvpConvexShape*>(capsuleInput.m_bodyB->getShape()), input.m_aTb);
            zvVector4f capsuleNormal;
            zvpPredGskAgent3_sepNormal(capsuleInput, entry, reinterpret_cast<zvpAgentData*>(&fresh), capsuleNormal);
            capsuleDistance = capsuleNormal.getComponent<3>();
            haveCapsuleDistance = true;
        }
        const zvUint8 mode = zvUint8(CAPSULE_MODE_A << i);
        bool switched = false;
        if (cache.m_gskFlags & mode)
        {
            // The gap between the two cosines prevents flicker: at 0.12 with a penetrating capsule
            // the mode is left, at 0.07 nothing changes by tilt, and at 0.04 the capsule returns.
            if (cosAngle > LEAVE_CAPSULE_COS && capsuleDistance < 0.0f)
            {
                cache.m_gskFlags &= zvUint8(~mode);
                switched = true;
            }
        }
        else if (cosAngle < RESUME_CAPSULE_COS || capsuleDistance > RESUME_CAPSULE_DISTANCE)
        {
            cache.m_gskFlags |= mode;
            switched = true;
        }
        if (switched)
        {
            // Points of the old representation do not carry over.
            zvpGskManifoldUtil::removeAllPoints(manifold, *input.m_contactMgr, output.m_constraintOwner);
            entry->m_numContactPoints = manifold.m_numContactPoints;
            ZV_ASSERT(0xAD324443, manifold.m_numContactPoints == 0, "Internal check");
        }
    }

    // A body whose capsule could not be made is collided as the cylinder this call.
    const zvUint8 modes = cache.m_gskFlags & capsules.made();
    zvpAgent3ProcessInput substituted;
    capsules.substitute(input, modes, substituted);

    // The time-of-impact search gets the real shapes. A hit forces the recomputing branch, even if
    // the predicted distance alone would have allowed the manifold to be kept.
    const bool toi = q.m_continuous && zvpPredGskAgent3_processContinuous(input, cache, normal, output, 0xAD56DBBE);
    if (!toi && input.m_distAtT1 > q.m_rejectManyDistance &&
        !(cache.m_gskFlags & zvpGskCache::GSK_FLAGS_WELD_MODIFIED) && sepNormal0.getComponent<3>() < tolerance)
    {
        // Here the predicted distance replaces w while xyz stays as the caller passed it, and the
        // kept points are re-output on the same bodies they were made with.
        normal.setComponent<3>(input.m_distAtT1);
        if (manifold.m_numContactPoints)
            zvpPredGskAgent3_keepManifold(substituted, manifold, normal, output);
    }
    else
    {
        if (sepNormal0.getComponent<3>() >= tolerance)
        {
            if (manifold.m_numContactPoints)
                zvpGskManifoldUtil::removeAllPoints(manifold, *input.m_contactMgr, output.m_constraintOwner);
        }
        else
        {
            // Converting a copy leaves the cylinder ids in the stored cache, which
            // processCollision receives separately through its pointer.
            zvpGskCache converted = cache;
            convertCacheToCapsules(modes, converted);
            zvpGskAgentUtil::processCollision(substituted, entry, &cache, modes ? converted : cache, manifold, normal,
                                              0, output);
        }
        // Overwrites whatever the steps above left in normal, so the caller gets the real shapes'
        // separation and not that of the fatter capsule.
        normal = sepNormal0;
    }
    zvpAgentData* end = finish(entry, data, 0x44FF9924,
                               "ZV_NEXT_MULTIPLE_OF( ZV_REAL_ALIGNMENT, sizeof(zvpGskCache) + "
                               "gskManifold->getTotalSizeInBytes()) <= zvAgent3::MAX_NET_SIZE");
    ZV_TIMER_END();
    return end;
}

int zvpPredGskCylinderAgent3_registerAgent3(zvpCollisionDispatcher* dispatcher)
{
    zvpCollisionDispatcher::Agent3Funcs f;
    zvpPredGskAgent3_initFuncs(f);
    // Create and process are replaced, and the remaining functions stay those of the general
    // agent. Process finds cylinders on either side by their flags, so no mirrored variant is
    // needed.
    f.m_createFunc = zvpPredGskCylinderAgent3_create;
    f.m_processFunc = zvpPredGskCylinderAgent3_process;
    f.m_ignoreSymmetricVersion = 1;
    const int type = dispatcher->registerAgent3(f, zvcdShapeType::CYLINDER, zvcdShapeType::CONVEX);
    // Raised only after the first registration, so that the swapped pair shares the record just
    // made; the index returned is that of the first.
    f.m_reusePreviousEntry = 1;
    dispatcher->registerAgent3(f, zvcdShapeType::CONVEX, zvcdShapeType::CYLINDER);
    return type;
}
