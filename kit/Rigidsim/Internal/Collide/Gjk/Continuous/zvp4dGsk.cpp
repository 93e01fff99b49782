/*
 * Finds the earliest normalised time at which a vertex of A comes within the contact distance of a
 * plane carried by B. vertexCollidePoints steps through time, each round building a State in A's
 * space with calcStateAtTime and then dropping, keeping or refining vertices. Distance and
 * separating velocity give an estimate of when a kept vertex could arrive, and the smallest one
 * sets the next time. Once a vertex is below the limit, refineVertexTime narrows the crossing
 * between the last two samples.
 */
#include <Rigidsim/Internal/Collide/Gjk/Continuous/zvp4dGsk.h>

#include <Common/Base/Math/SweptTransform/zvMotionState.h>
#include <Common/Base/Math/SweptTransform/zvSweptTransformfUtil.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b) { return a.dot<3>(b).getReal(); }

    void centreAt(const zvMotionState& ms, zvReal time, zvVector4f& out)
    {
        const zvSweptTransformf& st = ms.getSweptTransform();
        // The w parts hold the sweep's start time and inverse duration: start 2, inverse 4 and
        // time 2.125 give u = 0.5.
        const zvReal u = (time - st.m_centerOfMass0.getComponent<3>()) * st.m_centerOfMass1.getComponent<3>();
        out.setInterpolate(st.m_centerOfMass0, st.m_centerOfMass1, zvSimdReal(u));
    }
}

void zvp4dGsk::calcStateAtTime(const zvp4dGskVertexCollidePointsInput& input, State& state, zvReal t)
{
    const zvReal time = input.m_stepInfo.m_startTime + input.m_stepInfo.m_deltaTime * t;
    zvTransformf tA, tB, aTb;
    zvSweptTransformfUtil::calcTransformAtTime(input.m_motionA->getSweptTransform(), time, tA);
    zvSweptTransformfUtil::calcTransformAtTime(input.m_motionB->getSweptTransform(), time, tB);
    aTb.setMulInverseMul(tA, tB);
    zvVector4f n;
    n.setRotatedDir(aTb.getRotation(), input.m_planeB[0]);
    state.m_normal.setXYZ_W(n, zvSimdReal(-input.m_radiusSum));
    state.m_point.setTransformedPos(aTb, input.m_planeB[1]);
    // World travel is turned into A's axes at this time, because the vertices stay fixed in A's
    // space.
    state.m_linearTravel.setRotatedInverseDir(tA.getRotation(), input.m_linearTravel);
    state.m_angularTravelA.setRotatedInverseDir(tA.getRotation(), input.m_angularTravelA);
    state.m_angularTravelB.setRotatedInverseDir(tA.getRotation(), input.m_angularTravelB);
    zvVector4f cA, cB;
    centreAt(*input.m_motionA, time, cA);
    centreAt(*input.m_motionB, time, cB);
    state.m_centreA.setTransformedInversePos(tA, cA);
    state.m_centreB.setTransformedInversePos(tA, cB);
}

zvReal zvp4dGsk::vertexDistance(const State& state, const zvVector4f& v)
{
    zvVector4f rel;
    rel.setSub(v, state.m_point);
    // A vertex 0.5 in front of the plane with a radius sum of 0.1 yields 0.5 - 0.1 = 0.4.
    return dot3(rel, state.m_normal) + state.m_normal.getComponent<3>();
}

zvReal zvp4dGsk::vertexSeparatingVelocity(const State& state, const zvVector4f& v)
{
    // The vertex moves with A, the plane with B: relative to the plane the vertex travels
    // wA x (v - cA) - (D + wB x (v - cB)), D being B's travel minus A's.
    zvVector4f ra, rb, va, vb;
    ra.setSub(v, state.m_centreA);
    rb.setSub(v, state.m_centreB);
    va.setCross(state.m_angularTravelA, ra);
    vb.setCross(state.m_angularTravelB, rb);
    va.sub(vb);
    va.sub(state.m_linearTravel);
    // Positive means moving apart: without rotation, a D of 0.3 along the normal gives -0.3.
    return dot3(va, state.m_normal);
}

void zvp4dGsk::refineVertexTime(const zvp4dGskVertexCollidePointsInput& input, const zvp4dGskTolerances& tol, zvReal t0, zvReal d0,
                                zvReal t1, zvReal d1, const zvVector4f& vertex, zvp4dGskVertexCollidePointsOutput& out,
                                zvReal& bestTime)
{
    ZV_ASSERT(0x2a5e1d60, d1 < tol.m_toiSeparation, "distance1 < tolToiSeparation");
    zvReal t = t1;
    for (int iteration = 0; iteration < 10; ++iteration)
    {
        // Stops when the bracket has no usable slope left, as the division below needs a d1
        // clearly under d0.
        if (d0 <= tol.m_toiSeparation || d1 - d0 > -0.25f * tol.m_toiAccuracy)
            break;
        // False position: with a limit of 0, d0 = 0.3 and d1 = -0.1 give u = 0.75. The clamp on
        // even rounds keeps t off the ends of the bracket.
        zvReal u = (tol.m_toiSeparation - d0) / (d1 - d0);
        if ((iteration & 1) == 0)
            u = zvClamp(u, 0.1f, 0.9f);
        t = t0 + (t1 - t0) * u;
        State s;
        calcStateAtTime(input, s, t);
        const zvReal d = vertexDistance(s, vertex);
        if (std::fabs(d - tol.m_toiSeparation) < tol.m_toiAccuracy)
            break;
        if (d < tol.m_toiSeparation)
        {
            t1 = t;
            d1 = d;
        }
        else
        {
            t0 = t;
            d0 = d;
        }
    }
    // Only an earlier crossing replaces the stored vertex; either way bestTime ends up equal to
    // out.m_time.
    if (t < out.m_time)
    {
        out.m_time = t;
        out.m_vertex = vertex;
        bestTime = t;
    }
    else
        bestTime = out.m_time;
}

void zvp4dGsk::vertexCollidePoints(zvp4dGskVertexCollidePointsInput& input, const zvp4dGskTolerances& tol,
                                   zvp4dGskVertexCollidePointsOutput& out)
{
    out.m_time = 1.0f;
    out.m_vertex.setZero();
    zvReal tBest = 1.0f;
    zvReal t = input.m_startTime;
    const zvReal tStart = t;
    zvReal tPrev = t;
    if (input.m_numVertices <= 0)
        return;
    const zvReal w = input.m_rotationWeight, invW = input.m_invRotationWeight;
    // A kept vertex carries its distance at tPrev in w, for the refinement.
    for (int i = 0; i < input.m_numVertices; ++i)
        input.m_verticesA[i].setComponent<3>(3.40282e38f);
    for (;;)
    {
        State state;
        calcStateAtTime(input, state, t);
        const zvReal U = tBest - t;
        // With m_maxApproachSpeed 2, U 0.5 and a limit of 0.01 the reach is 1.01. A vertex further
        // off is dropped from the input array, so later rounds do not see it.
        const zvReal reach = input.m_maxApproachSpeed * U + tol.m_toiSeparation;
        zvReal next = tBest;
        int kept = 0;
        for (int i = 0; i < input.m_numVertices; ++i)
        {
            const zvVector4f v = input.m_verticesA[i];
            const zvReal d = vertexDistance(state, v);
            if (d > reach)
                continue;
            // The second test uses the vertex's own velocity and lets it worsen at the rate w:
            // with w = 2, U = 1, vr = 0.6 and a gap of 0.5, 1.1 > 1 drops the vertex.
            const zvReal vr = vertexSeparatingVelocity(state, v);
            if (vr * U + (d - tol.m_toiSeparation) > 0.5f * U * U * w)
                continue;
            if (d < tol.m_toiSeparation)
            {
                // The first sample has no earlier one to bracket the crossing, and w still holds
                // the filler, so t itself is the hit.
                if (t == tStart)
                {
                    if (t < out.m_time)
                    {
                        out.m_time = t;
                        out.m_vertex = v;
                    }
                    tBest = t;
                }
                else
                    refineVertexTime(input, tol, tPrev, v.getComponent<3>(), t, d, v, out, tBest);
                continue;
            }
            input.m_verticesA[kept].setXYZ_W(v, zvSimdReal(d));
            ++kept;
            // Squared time in which the quadratic term alone closes the gap: a gap of 0.25 and
            // invW 0.5 give e = 0.25, so s = 0.5 below.
            const zvReal e = 2.0f * (d - tol.m_advanceSeparation) * invW;
            if (e > U * U)
                continue;
            const zvReal s = std::sqrt(zvMax2(e, 0.0f));
            // For a receding vertex, 2 * vr * invW is the time the quadratic term takes to bring
            // it back to its present distance.
            const zvReal a = vr >= 0.0f ? 2.0f * vr * invW + s : zvMax2(-vr * invW, s);
            if (a > U)
                continue;
            const zvReal settle = std::sqrt(zvMax2(2.0f * (tol.m_toiSeparation - tol.m_advanceSeparation) * invW, 0.0f));
            next = zvMin2(next, t + zvMax2(a + settle, tol.m_minTimeStep));
        }
        input.m_numVertices = kept;
        // Stop also when next does not pass t: the search could not advance.
        if (t > tBest || kept == 0 || !(next > t))
            break;
        // Must match the distances just stored in w, as refineVertexTime takes the two as one
        // sample.
        tPrev = t;
        t = next;
    }
}
