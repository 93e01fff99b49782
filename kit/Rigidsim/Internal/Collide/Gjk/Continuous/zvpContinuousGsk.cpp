/*
 * Searches one step for the moment two moving convex bodies come within the time-of-impact
 * separation, and records it as the pair's event. processCollisionContinuous advances t in
 * normalised time by steps bounded by the approach speed, and tries the vertex search of zvp4dGsk
 * when rotation makes those steps short. It then refines the crossing, builds and welds the
 * contact at that pose and offers it to the contact manager. Its lambdas share the pose, the plane
 * and separatingNormal, so interpolate has to run before runGsk, and finish before a return once
 * the advance has begun.
 */
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvpContinuousGsk.h>

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Memory/Router/zvMemoryRouter.h>
#include <Common/Base/Types/Geometry/Sphere/zvSphere.h>
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvp4dGsk.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/System/Error/zvError.h>
#include <Rigidsim/Collide/Agent/Collidable/zvpCdBody.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Agent3/zvpAgent3.h>
#include <Rigidsim/Collide/Agent/ContactMgr/zvpContactMgr.h>
#include <Rigidsim/Collide/Agent/zvpCollisionInput.h>
#include <Rigidsim/Collide/Agent/zvpProcessCollisionOutput.h>
#include <Rigidsim/Internal/Collide/Gjk/zvpGsk.h>

#include <cmath>
#include <cstring>

namespace
{
    const zvReal s_eps = 1.1920929e-07f;
    // Has to equal the initial ContactPointToi::m_time, because a comparison with it decides
    // whether there is an older event to remove.
    const zvReal s_noToi = 3.40282e38f;

    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }
    ZV_FORCE_INLINE zvReal crossLength(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        const zvReal l2 = dot3(c, c);
        return l2 > 0.0f ? std::sqrt(l2) : 0.0f;
    }

    const zvMotionState* motionOf(const zvpCdBody& body)
    {
        // A child body takes its motion from the root of the parent chain. The low bit of the
        // pointer marks a body that has only a transform, for which null is returned.
        const zvpCdBody* root = &body;
        while (root->getParent())
            root = root->getParent();
        const void* m = root->getMotionState();
        if (reinterpret_cast<zvUlong>(m) & 1)
            return ZV_NULL;
        return static_cast<const zvMotionState*>(m);
    }

    /// Angular travel over the step: the sweep's share of the step times the last step's rotation.
    zvVector4f angularTravel(const zvMotionState& ms, zvReal deltaTime)
    {
        zvVector4f w;
        // w of m_centerOfMass1 is the sweep's inverse duration: a sweep of 0.02 and a step of 0.01
        // give 50 * 0.01, half the angle. The vector's own w is scaled too, and m_rotationWeight
        // is later built from it.
        w.setMul(ms.m_deltaAngle, zvSimdReal(ms.getSweptTransform().m_centerOfMass1.getComponent<3>() * deltaTime));
        return w;
    }

    void centreAt(const zvMotionState& ms, zvReal time, zvVector4f& out)
    {
        const zvSweptTransformf& st = ms.getSweptTransform();
        const zvReal u = (time - st.m_centerOfMass0.getComponent<3>()) * st.m_centerOfMass1.getComponent<3>();
        out.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, zvSimdReal(u));
    }
} // namespace

void zvpContinuousGsk::calcTolerances(const zvpAgent3ProcessInput& input, zvReal allowedPenetrationDepth,
                                      zvReal advanceSeparation, zvReal toiSeparation, zvp4dGskTolerances& out)
{
    const zvpCollisionQualityInfo& q = *input.m_input->m_collisionQualityInfo;
    out.m_toiSeparation = toiSeparation;
    out.m_advanceSeparation = advanceSeparation;
    // The inverse step turns a time into a share of the step: the larger of 0.002 and 0.001 at 60
    // steps per second becomes 0.12.
    out.m_minTimeStep = zvMax2(q.m_safeTimeFactor * allowedPenetrationDepth, q.m_minTimeFactor) *
                        input.m_input->m_stepInfo.m_invDeltaTime;
    // Not scaled by the step, unlike m_minTimeStep, since it is added to the step's start time and
    // taken from its end.
    out.m_minToiTimeOffset = q.m_toiTimeLimit;
    out.m_toiAccuracy = q.m_toiAccuracyFactor * allowedPenetrationDepth;
    // The negated comparisons let NaN raise the warning too. The values stay as computed; the
    // caller lifts a tiny m_minTimeStep itself.
    if (!(out.m_minToiTimeOffset > s_eps) || !(out.m_toiAccuracy > s_eps) || !(out.m_minTimeStep > s_eps))
    {
        ZV_WARN(0x2a5e1d50,
                "Collision detection safety values are < ZV_REAL_EPSILON. This is directly caused by "
                "zvpCollidable::m_allowedPenetrationDepth being too small. This may cause unpredicted behaviour.");
    }
}

// separatingNormal must come in with the distance at the start of the step in w, and each GSK run
// overwrites it. Only x of allowedPenetrationDepth is read. The returns ahead of addToi leave the
// stored event as it was.
void zvpContinuousGsk::processCollisionContinuous(const zvpAgent3ProcessInput& input,
                                                  const zvVector4f& relativeLinearTravel,
                                                  const zvVector4f& allowedPenetrationDepth, zvReal advanceSeparation,
                                                  zvReal toiSeparation, zvpGskCache& cache,
                                                  zvVector4f& separatingNormal, zvpProcessCollisionOutput& output)
{
    const zvReal allowed = allowedPenetrationDepth.getComponent<0>();
    ZV_ASSERT(0x2a5e1d51, allowed > 0.0f,
              "zvpCollidable::m_allowedPenetrationDepth must always be set to a positive non-zero value.");
    const zvpCdBody& bodyA = *input.m_bodyA;
    const zvpCdBody& bodyB = *input.m_bodyB;
    const zvMotionState* msA = motionOf(bodyA);
    const zvMotionState* msB = motionOf(bodyB);
    if (!msA || !msB)
    {
        ZV_ASSERT(0x2a5e1d52, false, "This cdbody has only a transform, not a motionstate");
        return;
    }
    const zvpConvexShape* shapeA = static_cast<const zvpConvexShape*>(bodyA.getShape());
    const zvpConvexShape* shapeB = static_cast<const zvpConvexShape*>(bodyB.getShape());
    const zvpProcessCollisionInput& collisionInput = *input.m_input;
    const zvStepInfo& step = collisionInput.m_stepInfo;

    zvp4dGskTolerances tol;
    calcTolerances(input, allowed, advanceSeparation, toiSeparation, tol);
    // A step that cannot move t would loop for ever.
    if (!(tol.m_minTimeStep > s_eps))
        tol.m_minTimeStep = MIN_TIME_STEP_FLOOR;

    const zvVector4f wA = angularTravel(*msA, step.m_deltaTime);
    const zvVector4f wB = angularTravel(*msB, step.m_deltaTime);
    const zvReal radiusA = shapeA->m_radius, radiusB = shapeB->m_radius;

    zvpGsk gsk;
    {
        zvTransformf tA, tB, aTb;
        zvSweptTransformfUtil::calcTransformAtTime(msA->getSweptTransform(), step.m_startTime, tA);
        zvSweptTransformfUtil::calcTransformAtTime(msB->getSweptTransform(), step.m_startTime, tB);
        aTb.setMulInverseMul(tA, tB);
        gsk.init(shapeA, shapeB, aTb, cache);
    }

    // Pose of the latest interpolate call, separate from the start pose in the block above. The
    // refinement and the final contact read it as well.
    zvTransformf tA, tB, aTb;
    auto interpolate = [&](zvReal t)
    {
        const zvReal time = step.m_startTime + step.m_deltaTime * t;
        zvSweptTransformfUtil::calcTransformAtTime(msA->getSweptTransform(), time, tA);
        zvSweptTransformfUtil::calcTransformAtTime(msB->getSweptTransform(), time, tB);
        aTb.setMulInverseMul(tA, tB);
    };
    zvVector4f plane;
    auto runGsk = [&]() -> zvReal
    {
        // plane is in A's space with the core distance in w, while separatingNormal gets the world
        // direction and the distance less both radii: 0.15 with radii of 0.05 becomes 0.05.
        gsk.getClosestFeature(shapeA, shapeB, aTb, plane);
        const zvReal dist = plane.getComponent<3>() - radiusA - radiusB;
        zvVector4f n;
        n.setRotatedDir(tA.getRotation(), plane);
        separatingNormal.setXYZ_W(n, zvSimdReal(dist));
        return dist;
    };
    // The vertex search, set up on first use; its vertex block comes from the thread's LIFO.
    zvp4dGskVertexCollidePointsInput vs;
    vs.m_verticesA = ZV_NULL;
    vs.m_numVertices = 0;
    int vertexBlockSize = 0;
    void* vertexBlock = ZV_NULL;
    bool vertexSearchReady = false, vertexSearchDisabled = false;
    zvVector4f planeB[2];
    auto setupVertexSearch = [&]()
    {
        vertexSearchReady = true;
        const int n = shapeA->getNumCollisionSpheres();
        if (n <= 0)
        {
            vertexSearchDisabled = true;
            return;
        }
        // Rounded up to 128 bytes: ten spheres take 160 and get 256. finish has to free the block
        // with this same size.
        vertexBlockSize = zvp4dGsk::vertexBufferSize(n);
        vertexBlock = zvMemoryRouter::getInstance().stack().allocateBlock(vertexBlockSize);
        zvSphere* buffer = static_cast<zvSphere*>(vertexBlock);
        // Reading through the returned pointer works whether or not the shape filled buffer. The
        // copy gives the search an array it may compact.
        const zvSphere* spheres = shapeA->getCollisionSpheres(buffer);
        vs.m_verticesA = static_cast<zvVector4f*>(vertexBlock);
        for (int i = 0; i < n; ++i)
            vs.m_verticesA[i] = spheres[i].getPositionAndRadius();
        vs.m_motionA = msA;
        vs.m_motionB = msB;
        vs.m_numVerticesAllocated = n;
        vs.m_numVertices = n;
        vs.m_radiusSum = radiusA + radiusB;
        const zvReal a = wA.getComponent<3>(), b = wB.getComponent<3>();
        // Bounds how fast rotation can change a point's normal velocity, as angle squared times
        // radius: 0.5 and a radius of 2 give 0.5. The addend below keeps the inverse finite when
        // neither body turns.
        vs.m_rotationWeight = a * a * msA->m_objectRadius + b * b * msB->m_objectRadius;
        vs.m_invRotationWeight = 1.0f / (vs.m_rotationWeight + 1.4210855e-14f);
        vs.m_planeB = planeB;
        vs.m_stepInfo = step;
        vs.m_maxApproachSpeed = relativeLinearTravel.length<3>().getReal() +
                                wA.length<3>().getReal() * msA->m_objectRadius +
                                wB.length<3>().getReal() * msB->m_objectRadius;
        vs.m_linearTravel = relativeLinearTravel;
        vs.m_angularTravelA = wA;
        vs.m_angularTravelB = wB;
    };
    auto finish = [&]()
    {
        if (vertexBlock)
        {
            zvMemoryRouter::getInstance().stack().freeBlock(vertexBlock, vertexBlockSize);
            vertexBlock = ZV_NULL;
        }
        if (gsk.m_featureChange)
            gsk.writeToCache(cache);
    };

    zvReal d = separatingNormal.getComponent<3>();
    zvReal t = 0.0f, tPrev = 0.0f, dPrev = d;
    bool gskRan = false;
    // A pair that starts within the limit skips the advance with t = tPrev = 0, so the refinement
    // evaluates the start pose once and stops.
    if (d > tol.m_toiSeparation + tol.m_toiAccuracy)
    {
        const zvReal tEnd = 1.0f;
        for (;;)
        {
            const zvReal U = tEnd - t;
            // relativeLinearTravel is B's travel minus A's and the normal points towards A, so a
            // positive product closes the gap. Turning about the normal itself does not, hence the
            // cross products.
            const zvReal linear = dot3(separatingNormal, relativeLinearTravel);
            const zvReal rotational = crossLength(separatingNormal, wA) * msA->m_objectRadius +
                                      crossLength(separatingNormal, wB) * msB->m_objectRadius;
            const zvReal b = linear + rotational;
            // Ends without an event when the gap stays above m_advanceSeparation up to tEnd: d =
            // 1, U = 1 and b = 0.5 leave 0.5.
            if (b <= 0.0f || tol.m_advanceSeparation < d - U * b)
            {
                finish();
                return;
            }
            // At the bounded speed b the gap shrinks to m_advanceSeparation after s: d = 0.5, a
            // separation of 0.1 and b = 0.8 give 0.5.
            zvReal s = (d - tol.m_advanceSeparation) / b;
            // gskRan is required because the plane handed to the vertex search needs tB, which is
            // set only once interpolate has run.
            if (s < 0.2f && gskRan && !vertexSearchDisabled && linear < rotational)
            {
                if (!vertexSearchReady)
                    setupVertexSearch();
                if (!vertexSearchDisabled)
                {
                    // The current plane, carried by B: its normal and a point of B's feature, in B's space.
                    planeB[0].setRotatedInverseDir(tB.getRotation(), separatingNormal);
                    planeB[1] = gsk.m_verticesBinB[0];
                    vs.m_startTime = t;
                    zvp4dGskVertexCollidePointsOutput found;
                    zvp4dGsk::vertexCollidePoints(vs, tol, found);
                    // A gain below twice the plain step turns the search off for the rest of the
                    // call, though its time still counts: with s = 0.1, a hit 0.15 ahead disables
                    // it and makes s = 0.15.
                    if (found.m_time - t < 2.0f * s)
                        vertexSearchDisabled = true;
                    s = zvMax2(s, found.m_time - t);
                }
            }
            if (t + s >= tEnd)
            {
                finish();
                return;
            }
            const zvReal sStep = zvMax2(tol.m_minTimeStep, s);
            ZV_ASSERT(0x2a5e1d53, sStep > 0.0f,
                      "STOP: IGNORING THIS ASSERT MAY FREEZE THE ENGINE IMMEDIATELY. This check may fail for very "
                      "small object, e.g. "
                      "convex shapes of less than 1cm in size.");
            tPrev = t;
            dPrev = d;
            zvReal next = zvMin2(t + sStep, tEnd);
            // A tiny step can vanish when added to t in float; taking the next float up still
            // moves t forward.
            if (!(next > t))
                next = std::nextafter(t, 2.0f);
            t = next;
            interpolate(t);
            d = runGsk();
            gskRan = true;
            if (d <= tol.m_toiSeparation + tol.m_toiAccuracy)
                break;
        }
    }

    // Refinement between the far end (t0, d0) and the near end (t1, d1).
    zvReal t0 = tPrev, d0 = dPrev, t1 = t, d1 = d;
    zvVector4f point;
    point.setZero();
    bool havePlane = false;
    zvReal dist = d;
    for (int iteration = 0; iteration < 10; ++iteration)
    {
        const zvReal W = (d1 < d0 - tol.m_toiAccuracy) ? t1 : t0;
        const bool converged = std::fabs(d1 - tol.m_toiSeparation) < tol.m_toiAccuracy;
        // Within the bracket the time comes from the secant: d0 = 0.5, d1 = -0.1 and a limit of
        // 0.02 give 0.8 of the way. The clamp to 0.1 and 0.9 keeps t off both ends.
        if (converged)
            t = W;
        else if (W == t1 && d1 != d0)
            t = t0 + (t1 - t0) * zvClamp((tol.m_toiSeparation - d0) / (d1 - d0), 0.1f, 0.9f);
        else
            t = t0;
        interpolate(t);
        if (!converged)
        {
            runGsk();
            zvpGskOut out;
            gsk.getClosestPoint(plane, out);
            point = out.m_pointAinA;
        }
        else
        {
            // No new GSK run here: the feature of the last run is kept, B's vertices are moved
            // into A's space at this pose, and the plane is recomputed with the last world normal
            // as hint.
            for (int i = 0; i < gsk.m_dimB; ++i)
            {
                zvVector4f p;
                p.setTransformedPos(aTb, gsk.m_verticesBinB[i]);
                gsk.m_verticesBinA[i].setXYZ_W(p, gsk.m_verticesBinB[i]);
            }
            zvVector4f hint;
            hint.setRotatedInverseDir(tA.getRotation(), separatingNormal);
            zvpGsk::calcFeaturePlane(gsk.m_verticesA, gsk.m_verticesBinA, gsk.m_dimA, gsk.m_dimB, hint, point, plane);
        }
        havePlane = true;
        dist = plane.getComponent<3>() - radiusA - radiusB;
        if (converged || std::fabs(dist - tol.m_toiSeparation) < tol.m_toiAccuracy || t1 == t0)
            break;
        // A distance below the limit moves the near end and any other the far end, so a bracketed
        // crossing stays between them.
        if (dist < tol.m_toiSeparation)
        {
            t1 = t;
            d1 = dist;
        }
        else
        {
            t0 = t;
            d0 = dist;
        }
    }
    if (!havePlane)
    {
        finish();
        return;
    }

    // The event.
    ZV_ASSERT(0x2a5e1d54, t >= 0.0f, "Rt.isGreaterEqualZero()");
    // At least m_minToiTimeOffset after the start: with an offset of 0.001, a step of 0.016 and t
    // = 0.01, T is start + 0.001 rather than start + 0.00016.
    const zvReal T = step.m_startTime + zvMax2(step.m_deltaTime * t, tol.m_minToiTimeOffset);
    ZV_ASSERT(0x2a5e1d55, (step.m_startTime + tol.m_minToiTimeOffset) - step.m_startTime >= s_eps,
              "Continuous collision detection. Loops forever (delta time too small, cannot step simulation time.)");
    // Only an event earlier than the stored one counts, and one too close to the step's end is
    // left out. The negated form also turns NaN away.
    if (!(T < output.m_toi.m_time) || !(T < step.m_endTime - tol.m_minToiTimeOffset))
    {
        finish();
        return;
    }

    zvVector4f n;
    n.setRotatedDir(tA.getRotation(), plane);
    zvVector4f onB;
    // point lies on A's core. Going back by the core distance reaches B's core, and radiusB comes
    // forward to B's surface: 0.05 - 0.3 moves it by -0.25 along the normal.
    onB.setAddMul(point, plane, zvSimdReal(radiusB - plane.getComponent<3>()));
    zvContactPoint contact;
    contact.m_position.setTransformedPos(tA, onB);
    contact.m_separatingNormal.setXYZ_W(n, zvSimdReal(dist));

    zvGskCache16 eventCache;
    // The event gets its own copy, filled from the GSK object before welding, since the weld calls
    // read their vertex ids from it.
    std::memcpy(static_cast<zvpGskCache*>(&eventCache), &cache, sizeof(zvpGskCache));
    gsk.writeToCache(eventCache);
    int weld = zvpConvexShape::WELD_RESULT_ACCEPT_CONTACT_POINT_UNMODIFIED;
    if (shapeB->getType() == zvcdShapeType::TRIANGLE)
        weld = shapeB->weldContactPoint(&eventCache.m_vertexIds[eventCache.m_dimA], eventCache.m_dimB,
                                        contact.m_position, &tB, shapeA, &tA, contact.m_separatingNormal);
    else if (shapeA->getType() == zvcdShapeType::TRIANGLE)
    {
        contact.m_separatingNormal.setNeg<3>(contact.m_separatingNormal);
        weld = shapeA->weldContactPoint(&eventCache.m_vertexIds[0], eventCache.m_dimA, contact.m_position, &tA, shapeB,
                                        &tB, contact.m_separatingNormal);
        contact.m_separatingNormal.setNeg<3>(contact.m_separatingNormal);
    }
    // Without m_enableToiWeldRejection a rejected event goes on, with the normal as
    // weldContactPoint left it.
    if (weld == zvpConvexShape::WELD_RESULT_REJECT_CONTACT_POINT &&
        collisionInput.m_collisionQualityInfo->m_enableToiWeldRejection)
    {
        finish();
        return;
    }

    // Separating velocity per step along the normal.
    zvVector4f cA, cB;
    centreAt(*msA, T, cA);
    centreAt(*msB, T, cB);
    const zvVector4f& p = contact.m_position;
    zvVector4f rel, ra, rb, va, vb;
    ra.setSub(p, cA);
    rb.setSub(p, cB);
    va.setCross(wA, ra);
    vb.setCross(wB, rb);
    // Builds the velocity of A's point minus that of B's, per step; a negative product with the
    // normal is an approach.
    rel.setNeg<4>(relativeLinearTravel);
    rel.add(va);
    rel.sub(vb);
    const zvVector4f& nw = contact.m_separatingNormal;
    zvReal v = dot3(nw, rel);
    if (t > tPrev)
    {
        // A slope k below v corrects it in one of two ways. For v = -1, k = -1.1 is taken over,
        // while k = -3 is too far off and leaves -1. For v = 0.5, k = 0.3 gives 0, so a measured
        // slope below it cancels a separating velocity.
        const zvReal k = (d - dPrev) / (t - tPrev);
        if (k < v)
            v = (k > 1.2f * v) ? k : zvMin2(v, 0.0f);
    }
    zvReal separatingVelocity = v * step.m_invDeltaTime;

    zvpToiContactPointProperties props;
    std::memset(&props, 0, sizeof(props));
    props.m_solverDistance = 321.0f;
    // A result of 0 means the event is accepted; with any other the older event stays in place.
    if (input.m_contactMgr->addToi(bodyA, bodyB, collisionInput, output, T, contact, eventCache, separatingVelocity,
                                   props) == 0)
    {
        // The older event has to be removed before m_properties is overwritten, because removeToi
        // is given those properties.
        if (output.m_toi.m_time != s_noToi)
            input.m_contactMgr->removeToi(output.m_constraintOwner, output.m_toi.m_properties);
        output.m_toi.m_time = T;
        output.m_toi.m_contactPoint = contact;
        output.m_toi.m_separatingVelocity = separatingVelocity;
        output.m_toi.m_properties = props;
        output.m_toi.m_gskCache = eventCache;
    }
    finish();
}
