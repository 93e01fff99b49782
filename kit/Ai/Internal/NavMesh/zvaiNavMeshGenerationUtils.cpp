/*
 * Finds pairs of face edges that run against each other closely enough to be joined, and turns the
 * accepted pairs into edge splits per face. The planar and climbing matchers read edges through a
 * mesh or an instance, narrow the shared part in an EdgePairGeometry and write it to an EdgePair;
 * with a raycaster they also clip by gap and test for obstacles. Later steps work on the pair
 * array in place: resolving needs the best pair last, snapping reorders the array, and gathering
 * hands out pointers into it. So resolving comes before snapping unless the array is sorted again,
 * and the array must stay put while the splits are in use.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Math/zvMath.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    typedef zvaiNavMeshGenerationUtils Utils;
    typedef zvaiNavMeshEdgePair EdgePair;
    typedef zvaiNavMeshGenerationUtils::EdgePairGeometry EdgePairGeometry;

    // Only x, y and z take part, so a plane's offset in w stays out of the product and
    // signedDistance adds it separately.
    ZV_FORCE_INLINE zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    /// Unit vector; a zero (or negative squared) length gives the zero vector.
    ZV_FORCE_INLINE zvVector4f normalized(const zvVector4f& v)
    {
        zvVector4f n = v;
        n.normalize<3>();
        return n;
    }

    ZV_FORCE_INLINE zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f c;
        c.setCross(a, b);
        return c;
    }

    ZV_FORCE_INLINE zvVector4f scaled(const zvVector4f& v, zvReal s)
    {
        zvVector4f r;
        r.setMul(v, zvSimdReal::fromFloat(s));
        return r;
    }

    ZV_FORCE_INLINE zvVector4f sub(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setSub(a, b);
        return r;
    }

    ZV_FORCE_INLINE zvVector4f add(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f r;
        r.setAdd(a, b);
        return r;
    }

    /// v without its component along up.
    ZV_FORCE_INLINE zvVector4f flattened(const zvVector4f& v, const zvVector4f& up)
    {
        // Needs a unit up. A zero up returns v unchanged, which matchEdgePair uses to run the
        // climbing test without dropping any direction.
        return sub(v, scaled(up, dot3(v, up)));
    }

    ZV_FORCE_INLINE zvReal clamp01(zvReal x)
    {
        return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    }

    /// Difference of the closest points of segments (p0, p1) and (q0, q1).
    zvVector4f closestPointsDifference(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& q0,
                                       const zvVector4f& q1)
    {
        // Below this determinant the segments count as parallel and the division for s is avoided.
        const zvReal parallel = 1.1920929e-7f;
        const zvVector4f d1 = sub(p1, p0);
        const zvVector4f d2 = sub(q1, q0);
        const zvVector4f r = sub(q0, p0);
        const zvReal a = dot3(d1, d1);
        const zvReal b = dot3(d1, d2);
        const zvReal c = dot3(d1, r);
        const zvReal e = dot3(d2, d2);
        const zvReal f = dot3(d2, r);
        const zvReal den = a * e - b * b;
        // Parallel segments have no single closest pair, so s starts at the end of the first
        // segment and the two steps below settle it. For (0,0)-(2,0) and (2,1)-(0,1), den is 0, s
        // is 1, t becomes (-4 + 4) / 4 = 0 and s stays 1, giving the difference (0,-1).
        zvReal s = den <= parallel ? 1.0f : clamp01((e * c - b * f) / (den > parallel ? den : parallel));
        // Shared parts are never empty here, but a zero length must not divide.
        const zvReal t = e > 0.0f ? clamp01((b * s - f) / e) : 0.0f;
        // t may have been clamped, so s is solved again for the t that is really used; otherwise
        // the first point would belong to a spot outside the second segment.
        s = a > 0.0f ? clamp01((b * t + c) / a) : 0.0f;
        return sub(add(p0, scaled(d1, s)), add(q0, scaled(d2, t)));
    }

    /// Distance from p to segment (s0, s1), the parameter clamped to [0, 1].
    zvReal pointSegmentDistance(const zvVector4f& p, const zvVector4f& s0, const zvVector4f& s1)
    {
        const zvVector4f d = sub(s1, s0);
        const zvReal len2 = dot3(d, d);
        // A segment of zero length gives t = 0, so the result is the distance to s0.
        const zvReal t = len2 > 0.0f ? clamp01(dot3(sub(p, s0), d) / len2) : 0.0f;
        const zvVector4f q = add(s0, scaled(d, t));
        return std::sqrt(dot3(sub(p, q), sub(p, q)));
    }

    /// The shared parts' ends along the common axis; B's sorted ascending.
    struct Overlap
    {
        // Positions in world units along the axis, not edge parameters; setSharedParameters turns
        // them into parameters.
        zvReal m_a0, m_a1, m_bMin, m_bMax;
        zvReal m_length;
    };

    /// Projects the shared parts onto the common axis of the two directions and measures their overlap.
    int calcEdgeOverlap(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                        const EdgePairGeometry& g, const zvVector4f& dA, const zvVector4f& dB, Overlap& out)
    {
        // The directions are nearly opposite, so their difference adds up to twice the common
        // direction. The axis therefore follows A, and A's start normally projects below its end.
        const zvVector4f h = scaled(sub(dA, dB), 0.5f);
        const zvVector4f axis = normalized(flattened(h, up));
        // These are the ends of the current shared parts. They are the whole edges on the first
        // call and the shortened parts when clipSharedPartByGap calls again.
        const zvReal sA0 = dot3(g.m_aStart, axis);
        const zvReal sA1 = dot3(g.m_aEnd, axis);
        zvReal sB0 = dot3(g.m_bStart, axis);
        zvReal sB1 = dot3(g.m_bEnd, axis);
        // Opposite edges run against each other, so B normally needs the swap.
        const bool swapped = sB0 > sB1;
        if (swapped)
        {
            const zvReal t = sB0;
            sB0 = sB1;
            sB1 = t;
        }
        // Lengths under 1e-6 are turned away here, so setSharedParameters can divide by them. This
        // also catches an A that runs backwards along the axis.
        if (sB0 > sA1 || sB1 < sA0 || sA1 - sA0 < 1e-6f || sB1 - sB0 < 1e-6f)
        {
            return Utils::REJECT_NO_OVERLAP;
        }
        // With A from 0 to 4 and B from 1 to 6 the overlap is min(4, 6) - max(0, 1) = 3.
        const zvReal overlap = zvMin2(sA1, sB1) - zvMax2(sA0, sB0);
        // An overlap below the minimum still counts when it covers all of A or all of B, so short
        // edges can match. With a minimum of 0.5, an edge 0.2 long that lies wholly beside a
        // longer one passes.
        if (overlap < params.m_minEdgeOverlap && std::fabs(overlap - (sA1 - sA0)) >= 1e-5f &&
            std::fabs(overlap - (sB1 - sB0)) >= 1e-5f)
        {
            return Utils::REJECT_SHORT_OVERLAP;
        }
        ZV_ASSERT(0x13123219, swapped, "Edges are not opposite - has m_cosPlanarAlignmentAngle been corrupted?");
        out.m_a0 = sA0;
        out.m_a1 = sA1;
        out.m_bMin = sB0;
        out.m_bMax = sB1;
        out.m_length = overlap;
        return Utils::MATCH;
    }

    // Writes all of the pair but its four interval parameters, which storeParameters adds later. A
    // rejection after this call leaves pairOut partly filled with m_isValid set, so callers have
    // to go by the return code.
    void fillPair(EdgePair& pair, int edgeA, int edgeB, int faceA, int faceB, zvReal alignment, zvReal overlap)
    {
        for (const int idx : {edgeA, edgeB, faceA, faceB})
        {
            ZV_ASSERT(0x59640C0C, idx >= 0 && idx < (int)ZVAI_MAX_NUM_EDGES,
                      "idx >= 0 && idx < (int) ZVAI_MAX_NUM_EDGES");
        }
        // Holds the place until the matcher has the final shared part to measure; a real squared
        // distance is never negative.
        pair.m_distanceSq = -1.0f;
        pair.m_alignment = alignment;
        pair.m_overlap = overlap;
        pair.m_edgeAKey = zvUint32(edgeA);
        pair.m_edgeBKey = zvUint32(edgeB);
        pair.m_faceAKey = zvUint32(faceA);
        pair.m_faceBKey = zvUint32(faceB);
        pair.m_isValid = 1;
    }

    /// The shared part of each edge from the overlap; ends closer than 0.001 along the axis snap together.
    int setSharedParameters(const Overlap& o, EdgePairGeometry& g)
    {
        // The tolerance is a length along the axis. Without the snap, edges that end almost
        // together would be split into slivers near their ends.
        const zvReal tol = 0.001f;
        // uB and vB are positions on B counted along the axis, against B's own direction. Take A
        // from 0 to 4 and B from 6 down to 1: tStartA = 1 / 4 = 0.25, tEndA = 1, uB = 0 and vB = 3
        // / 5 = 0.6.
        const zvReal invA = 1.0f / (o.m_a1 - o.m_a0);
        const zvReal invB = 1.0f / (o.m_bMax - o.m_bMin);
        zvReal tStartA, tEndA, uB, vB;
        if (std::fabs(o.m_a0 - o.m_bMin) < tol)
        {
            tStartA = 0.0f;
            uB = 0.0f;
        }
        else if (o.m_bMin < o.m_a0)
        {
            tStartA = 0.0f;
            uB = (o.m_a0 - o.m_bMin) * invB;
        }
        else
        {
            uB = 0.0f;
            tStartA = (o.m_bMin - o.m_a0) * invA;
        }
        if (std::fabs(o.m_a1 - o.m_bMax) < tol)
        {
            tEndA = 1.0f;
            vB = 1.0f;
        }
        else if (o.m_a1 > o.m_bMax)
        {
            vB = 1.0f;
            tEndA = (o.m_bMax - o.m_a0) * invA;
        }
        else
        {
            tEndA = 1.0f;
            vB = (o.m_a1 - o.m_bMin) * invB;
        }
        // B's parameter runs the other way, so start and end trade places. The example above gives
        // tStartB = 0.4 and tEndB = 1, which are the axis positions 4 and 1, the same stretch as
        // A's 0.25 to 1.
        const zvReal tStartB = 1.0f - vB;
        const zvReal tEndB = 1.0f - uB;
        ZV_ASSERT(0x2A4C61D0, tStartA >= 0.0f && tStartA <= 1.0f, "tStartA >= zvSimdReal_0 && tStartA <= zvSimdReal_1");
        ZV_ASSERT(0x2A4C61D1, tEndA >= 0.0f && tEndA <= 1.0f, "tEndA >= zvSimdReal_0 && tEndA <= zvSimdReal_1");
        ZV_ASSERT(0x2A4C61D2, tStartB >= 0.0f && tStartB <= 1.0f, "tStartB >= zvSimdReal_0 && tStartB <= zvSimdReal_1");
        ZV_ASSERT(0x2A4C61D3, tEndB >= 0.0f && tEndB <= 1.0f, "tEndB >= zvSimdReal_0 && tEndB <= zvSimdReal_1");
        g.setParameters(tStartA, tEndA, tStartB, tEndB);
        return g.isEmpty() ? Utils::REJECT_EMPTY_SHARED_PART : Utils::MATCH;
    }

    /// The ordering metric: the square of the mean distance of each shared part's mid point from the other.
    zvReal midPointDistanceSq(const zvVector4f& aStart, const zvVector4f& aEnd, const zvVector4f& bStart,
                              const zvVector4f& bEnd)
    {
        const zvVector4f mA = scaled(add(aStart, aEnd), 0.5f);
        const zvVector4f mB = scaled(add(bStart, bEnd), 0.5f);
        // Taking both directions and averaging makes the value the same whichever edge is called
        // A. Parallel parts 0.2 apart give 0.04.
        const zvReal d = 0.5f * (pointSegmentDistance(mA, bStart, bEnd) + pointSegmentDistance(mB, aStart, aEnd));
        return d * d;
    }

    /// Plane through point with the given normal, as (n, -n.point).
    zvVector4f planeThrough(const zvVector4f& normal, const zvVector4f& point)
    {
        zvVector4f plane = normal;
        // With this offset, points on the side the normal points to get a positive signedDistance
        // when the normal has unit length.
        plane.setComponent<3>(-dot3(normal, point));
        return plane;
    }

    ZV_FORCE_INLINE zvReal signedDistance(const zvVector4f& plane, const zvVector4f& p)
    {
        return dot3(plane, p) + plane.getComponent<3>();
    }

    /// One side of a pair read from the mesh being generated.
    struct MeshSide
    {
        // Held by reference, so the mesh must outlive this object. The member functions match
        // those of InstanceSide by name and signature, which lets one matcher template serve both.
        const zvaiNavMesh& m_mesh;

        ZV_FORCE_INLINE void edgePoints(int e, zvVector4f& a, zvVector4f& b) const { m_mesh.getEdgePoints(e, a, b); }
        ZV_FORCE_INLINE const zvaiNavMesh::Face& face(int f) const { return m_mesh.getFace(f); }
        ZV_FORCE_INLINE void edgeStart(int e, zvVector4f& out) const { out = m_mesh.getVertex(m_mesh.getEdge(e).m_a); }
        void faceNormal(int f, zvVector4f& out) const { zvaiNavMeshUtils::calcFaceNormal(m_mesh, f, out); }
    };

    /// One side of a pair read through an instance, in world space.
    struct InstanceSide
    {
        // Held by reference like the mesh in MeshSide. Points and normals come back in world
        // space, so two instances with different transforms can be compared directly.
        const zvaiNavMeshInstance& m_instance;

        ZV_FORCE_INLINE void edgePoints(int e, zvVector4f& a, zvVector4f& b) const
        {
            m_instance.getEdgePointsWorld(e, a, b);
        }
        ZV_FORCE_INLINE const zvaiNavMesh::Face& face(int f) const { return m_instance.getFace(f); }
        ZV_FORCE_INLINE void edgeStart(int e, zvVector4f& out) const
        {
            m_instance.getVertexPositionWorld(m_instance.getEdge(e).m_a, out);
        }
        void faceNormal(int f, zvVector4f& out) const { zvaiNavMeshUtils::calcFaceNormalWorld(m_instance, f, out); }
    };

    /// Largest signed distance of the face's vertices (each edge's start) from the plane, and the
    /// first vertex that attains it.
    template <typename S>
    zvReal maxFaceDistance(const S& side, int face, const zvVector4f& plane, zvVector4f* vertexOut = ZV_NULL)
    {
        const zvaiNavMesh::Face& f = side.face(face);
        // A face without edges returns this value and leaves vertexOut untouched.
        zvReal best = -ZV_REAL_MAX;
        for (int e = f.m_startEdgeIndex; e < f.endEdgeIndex(); ++e)
        {
            zvVector4f v;
            side.edgeStart(e, v);
            const zvReal d = signedDistance(plane, v);
            if (d > best)
            {
                best = d;
                if (vertexOut)
                {
                    *vertexOut = v;
                }
            }
        }
        return best;
    }

    // Everything a matcher needs about one candidate pair. S picks whether both sides are read
    // from meshes or from instances.
    template <typename S> struct PairInput
    {
        S m_a;
        S m_b;
        // Not owned, and may be null. A null raycaster makes the matchers skip the gap clipping
        // and the obstacle tests and decide on geometry alone.
        const zvaiEdgeGeometryRaycaster* m_raycaster;
        zvVector4f m_characterHeight;
        int m_edgeA, m_edgeB, m_faceA, m_faceB;
    };

    // The shared part starts out as both whole edges; later steps only narrow it.
    template <typename S> EdgePairGeometry readGeometry(const PairInput<S>& in)
    {
        zvVector4f a0, a1, b0, b1;
        in.m_a.edgePoints(in.m_edgeA, a0, a1);
        in.m_b.edgePoints(in.m_edgeB, b0, b1);
        return EdgePairGeometry(a0, a1, b0, b1);
    }

    /// How far the probe of one face may move in from its edge: its depth, or with the safe inset
    /// less for a face whose deepest vertex lies far beside a short shared part.
    zvReal probeInset(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up, zvReal depth,
                      const zvVector4f& deepest, const zvVector4f& flatStart, const zvVector4f& flatEnd)
    {
        if (!params.m_useSafeEdgeTraversibilityHorizontalEpsilon)
        {
            return depth;
        }
        const zvVector4f v = flattened(deepest, up);
        const zvVector4f l = sub(flatEnd, flatStart);
        const zvReal len2 = dot3(l, l);
        // Foot of the deepest vertex on the line through the shared part. It is not clamped, so it
        // may lie beyond either end.
        const zvVector4f p = add(flatStart, scaled(l, len2 > 0.0f ? dot3(sub(v, flatStart), l) / len2 : 0.0f));
        const zvReal far = zvMax2(std::sqrt(dot3(sub(flatStart, p), sub(flatStart, p))),
                                  std::sqrt(dot3(sub(flatEnd, p), sub(flatEnd, p))));
        // The line from the farther end to the deepest vertex rises by depth / far per unit, so
        // this is its height over the middle of the shared part. Staying under it keeps the probe
        // within the triangle these points form. For a part 1 long, depth 3 and a foot 2 beyond
        // one end, far is 3 and the inset 0.5; a foot at the middle gives the full 3.
        return far > 0.0f ? zvMin2(depth, 0.5f * std::sqrt(len2) * depth / far) : depth;
    }

    // checkPlanarTraversability takes its insets as vectors and reads component 0, so the scalar
    // is put into each component.
    ZV_FORCE_INLINE zvVector4f splat(zvReal x)
    {
        zvVector4f v;
        v.setAll(x);
        return v;
    }

    // Tests run from cheap to costly, and each one relies on the shared part left by those before
    // it. Heights and horizontal distances are judged apart: steps along up against
    // m_maxStepHeight, gaps in the flattened plane against m_maxSeparation.
    template <typename S>
    int matchPlanar(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up, const PairInput<S>& in,
                    EdgePair& pairOut)
    {
        EdgePairGeometry g = readGeometry(in);
        const zvVector4f dA = normalized(sub(g.m_a1, g.m_a0));
        const zvVector4f dB = normalized(sub(g.m_b1, g.m_b0));

        // Negated so that 1 means exactly opposite as seen from above. An edge 10 degrees off
        // opposite scores about 0.985.
        const zvReal alignment = -dot3(normalized(flattened(dA, up)), normalized(flattened(dB, up)));
        if (params.m_cosPlanarAlignmentAngle > alignment)
        {
            return Utils::REJECT_PLANAR_ALIGNMENT;
        }
        // w is horizontal and square to the common direction. Taking it out of both directions
        // leaves their slopes, so this test sees only the difference in pitch. An edge climbing at
        // 45 degrees against a level one scores about 0.707.
        const zvVector4f w = normalized(cross(sub(dA, dB), up));
        const zvVector4f qA = normalized(sub(dA, scaled(w, dot3(dA, w))));
        const zvVector4f qB = normalized(sub(dB, scaled(w, dot3(dB, w))));
        if (params.m_cosVerticalAlignmentAngle > -dot3(qA, qB))
        {
            return Utils::REJECT_VERTICAL_ALIGNMENT;
        }
        Overlap overlap;
        if (const int r = calcEdgeOverlap(params, up, g, dA, dB, overlap); r != Utils::MATCH)
        {
            return r;
        }
        fillPair(pairOut, in.m_edgeA, in.m_edgeB, in.m_faceA, in.m_faceB, alignment, overlap.m_length);
        if (setSharedParameters(overlap, g) != Utils::MATCH)
        {
            return Utils::REJECT_EMPTY_SHARED_PART;
        }
        // Height difference where the parts come closest. If even that spot exceeds the step
        // limit, the pair is dropped before any clipping.
        const zvVector4f step = closestPointsDifference(g.m_aStart, g.m_aEnd, g.m_bStart, g.m_bEnd);
        if (std::fabs(dot3(step, up)) > params.m_maxStepHeight)
        {
            return Utils::REJECT_STEP_HEIGHT;
        }
        // The closest points may be within reach while one end is not, so the part is cut down to
        // the stretch whose step is within the limit.
        if (in.m_raycaster)
        {
            const int r = Utils::clipSharedPartByGap(params, up, Utils::GAP_VERTICAL, dA, dB, g);
            if (r != Utils::MATCH)
            {
                return r;
            }
        }
        // Has to follow the vertical clip, since setParameters moves the shared points but not
        // their flat copies, and the separation test and horizontal clip read the flat ones.
        g.flatten(up);
        const zvVector4f gap = closestPointsDifference(g.m_flatAStart, g.m_flatAEnd, g.m_flatBStart, g.m_flatBEnd);
        if (dot3(gap, gap) > params.m_maxSeparation * params.m_maxSeparation)
        {
            return Utils::REJECT_SEPARATION;
        }
        if (in.m_raycaster)
        {
            const int r = Utils::clipSharedPartByGap(params, up, Utils::GAP_HORIZONTAL, dA, dB, g);
            if (r != Utils::MATCH)
            {
                return r;
            }
        }
        // Both clips are done, so this is the final interval. The traversability check asserts on
        // the stored values and therefore needs them before its call.
        g.storeParameters(pairOut);
        // The horizontal clip may have moved the ends again, so the flat copies are refreshed for
        // the distance below and for probeInset.
        g.flatten(up);
        // Measured between flat points, so a step in height does not make a planar pair score
        // worse.
        pairOut.m_distanceSq = midPointDistanceSq(g.m_flatAStart, g.m_flatAEnd, g.m_flatBStart, g.m_flatBEnd);

        // Each plane's normal points away from the face that owns its edge.
        const zvVector4f planeA = planeThrough(normalized(cross(dA, up)), g.m_a0);
        const zvVector4f planeB = planeThrough(normalized(cross(dB, up)), g.m_b0);
        // B's shared part may reach back over A's edge by up to m_maxOverhang, and the other way
        // round. With 0.1 a signed distance of -0.05 passes and -0.2 is rejected.
        const zvReal overhang = -params.m_maxOverhang;
        if (signedDistance(planeA, g.m_bStart) < overhang || signedDistance(planeA, g.m_bEnd) < overhang ||
            signedDistance(planeB, g.m_aStart) < overhang || signedDistance(planeB, g.m_aEnd) < overhang)
        {
            return Utils::REJECT_OVERHANG;
        }
        // Each face needs at least one vertex this far in front of the other's edge. A face that
        // fails lies back over its partner instead of continuing the surface beyond the edge.
        if (maxFaceDistance(in.m_b, in.m_faceB, planeA) < params.m_behindFaceTolerance ||
            maxFaceDistance(in.m_a, in.m_faceA, planeB) < params.m_behindFaceTolerance)
        {
            return Utils::REJECT_BEHIND_FACE;
        }
        // Without a raycaster the depths below serve only the REJECT_NO_DEPTH test, and a
        // tolerance of zero or less skips it.
        if (!in.m_raycaster && params.m_behindFaceTolerance <= 0.0f)
        {
            return Utils::MATCH;
        }
        zvVector4f negA, negB, deepestA, deepestB;
        // All four components are negated, so the offset flips along with the normal and the plane
        // stays in place. The distances then measure how far each face reaches back from its own
        // edge.
        negA.setNeg<4>(planeA);
        negB.setNeg<4>(planeB);
        const zvReal depthA = maxFaceDistance(in.m_a, in.m_faceA, negA, &deepestA);
        const zvReal depthB = maxFaceDistance(in.m_b, in.m_faceB, negB, &deepestB);
        // The planes are vertical, so a face standing upright on its edge has no depth and leaves
        // no room to move a probe inwards.
        if (depthA <= 0.0f || depthB <= 0.0f)
        {
            return Utils::REJECT_NO_DEPTH;
        }
        if (!in.m_raycaster)
        {
            return Utils::MATCH;
        }
        const zvReal insetA = probeInset(params, up, depthA, deepestA, g.m_flatAStart, g.m_flatAEnd);
        const zvReal insetB = probeInset(params, up, depthB, deepestB, g.m_flatBStart, g.m_flatBEnd);
        zvVector4f nA, nB;
        in.m_a.faceNormal(in.m_faceA, nA);
        in.m_b.faceNormal(in.m_faceB, nB);
        // The points alternate between the sides: A's start, B's start, A's end, B's end. All four
        // are of the same type, so the compiler won't notice a swap.
        return Utils::checkPlanarTraversability(params, up, in.m_characterHeight, *in.m_raycaster, g.m_aStart,
                                                g.m_bStart, g.m_aEnd, g.m_bEnd, nA, nB, splat(insetA), splat(insetB),
                                                pairOut);
    }

    // Follows the same course as matchPlanar, but works from the face normals where that one uses
    // up: separation and distance are taken in full 3D, and there is no test on the slope or depth
    // of the faces.
    template <typename S>
    int matchClimbing(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up, const PairInput<S>& in,
                      EdgePair& pairOut)
    {
        zvVector4f nA, nB;
        in.m_a.faceNormal(in.m_faceA, nA);
        in.m_b.faceNormal(in.m_faceB, nB);
        // Both normals are needed up front, as they also orient the planes and the obstacle probes
        // below.
        if (params.m_cosClimbingFaceNormalAlignmentAngle > dot3(nA, nB))
        {
            return Utils::REJECT_FACE_NORMAL_ALIGNMENT;
        }
        EdgePairGeometry g = readGeometry(in);
        const zvVector4f dA = normalized(sub(g.m_a1, g.m_a0));
        const zvVector4f dB = normalized(sub(g.m_b1, g.m_b0));
        // up matters only for this projection, the overlap axis and the vertical clip. With a zero
        // up the edges are compared by their full directions, so edges running straight up still
        // get a usable alignment.
        const zvReal alignment = -dot3(normalized(flattened(dA, up)), normalized(flattened(dB, up)));
        if (params.m_cosClimbingEdgeAlignmentAngle > alignment)
        {
            return Utils::REJECT_EDGE_ALIGNMENT;
        }
        Overlap overlap;
        if (const int r = calcEdgeOverlap(params, up, g, dA, dB, overlap); r != Utils::MATCH)
        {
            return r;
        }
        fillPair(pairOut, in.m_edgeA, in.m_edgeB, in.m_faceA, in.m_faceB, alignment, overlap.m_length);
        if (setSharedParameters(overlap, g) != Utils::MATCH)
        {
            return Utils::REJECT_EMPTY_SHARED_PART;
        }
        const zvVector4f gap = closestPointsDifference(g.m_aStart, g.m_aEnd, g.m_bStart, g.m_bEnd);
        // The whole 3D gap counts here, height included, while matchPlanar splits it into step and
        // separation.
        if (dot3(gap, gap) > params.m_maxSeparation * params.m_maxSeparation)
        {
            return Utils::REJECT_SEPARATION;
        }
        if (in.m_raycaster)
        {
            const int r = Utils::clipSharedPartByGap(params, up, Utils::GAP_VERTICAL, dA, dB, g);
            if (r != Utils::MATCH)
            {
                return r;
            }
        }
        // Stored after the clip for the same reason as in matchPlanar: the traversability check
        // asserts on these values.
        g.storeParameters(pairOut);
        pairOut.m_distanceSq = midPointDistanceSq(g.m_aStart, g.m_aEnd, g.m_bStart, g.m_bEnd);

        // Built on each face's own normal, so the plane stands square on that face even where the
        // face is a wall.
        const zvVector4f planeA = planeThrough(normalized(cross(dA, nA)), g.m_a0);
        const zvVector4f planeB = planeThrough(normalized(cross(dB, nB)), g.m_b0);
        const zvReal overhang = -params.m_maxOverhang;
        if (signedDistance(planeA, g.m_bStart) < overhang || signedDistance(planeA, g.m_bEnd) < overhang ||
            signedDistance(planeB, g.m_aStart) < overhang || signedDistance(planeB, g.m_aEnd) < overhang)
        {
            return Utils::REJECT_OVERHANG;
        }
        if (!in.m_raycaster)
        {
            return Utils::MATCH;
        }
        return Utils::checkClimbingTraversability(params, up, in.m_characterHeight, *in.m_raycaster, g.m_aStart,
                                                  g.m_bStart, g.m_aEnd, g.m_bEnd, nA, nB, dA, dB, pairOut);
    }

    // An instance without an original mesh counts as not climbing.
    bool isClimbing(const zvaiNavMeshInstance& instance)
    {
        const zvaiNavMesh* mesh = instance.getOriginalMesh();
        return mesh != ZV_NULL && (mesh->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
    }

    // A link in the list of one edge. Each pair owns two entries, one for each of its edges, so it
    // appears in two lists.
    struct ResolveEntry
    {
        EdgePair* m_pair;
        // Index into the entries array, with -1 at the end of the list.
        int m_next;
    };

    // The list of one edge key. m_head is the entry of the last, and so best, pair on that edge.
    struct EdgeHead
    {
        zvUint32 m_key;
        int m_head;
    };

    /// The pair's interval on edge key.
    void intervalOn(EdgePair& pair, zvUint32 key, zvReal*& start, zvReal*& end)
    {
        // The same edge can be A in one pair and B in another, so the side has to be looked up for
        // each pair. The pointers lead into the pair itself, and resolvePass trims through them.
        if (pair.m_edgeAKey == key)
        {
            start = &pair.m_tStartA;
            end = &pair.m_tEndA;
        }
        else
        {
            start = &pair.m_tStartB;
            end = &pair.m_tEndB;
        }
    }

    // Lists run from best to worst, so a pair can only remove or trim those ranked below it on the
    // edge. m_isValid belongs to the pair as a whole, so losing on one edge removes it from its
    // other edge too.
    void resolvePass(const zvArray<ResolveEntry>& entries, const zvArray<EdgeHead>& heads, bool firstPass)
    {
        for (int k = 0; k < heads.getSize(); ++k)
        {
            const zvUint32 key = heads[k].m_key;
            for (int cur = heads[k].m_head; cur != -1; cur = entries[cur].m_next)
            {
                EdgePair& curPair = *entries[cur].m_pair;
                // Skipping dropped pairs matters for the result: a pair that has already lost must
                // not cost others their match.
                if (!curPair.m_isValid)
                {
                    continue;
                }
                zvReal *startCurP, *endCurP;
                intervalOn(curPair, key, startCurP, endCurP);
                const zvReal startCur = *startCurP;
                const zvReal endCur = *endCurP;
                for (int comp = entries[cur].m_next; comp != -1; comp = entries[comp].m_next)
                {
                    EdgePair& compPair = *entries[comp].m_pair;
                    if (!compPair.m_isValid)
                    {
                        continue;
                    }
                    zvReal *startCompP, *endCompP;
                    intervalOn(compPair, key, startCompP, endCompP);
                    // References, because trimming below writes back into the pair. The better
                    // pair's interval was copied, as it stays as it is.
                    zvReal& startComp = *startCompP;
                    zvReal& endComp = *endCompP;
                    ZV_ASSERT(0x3D6A0B40, endCur > startCur, "endCur > startCur");
                    ZV_ASSERT(0x3D6A0B41, endComp > startComp, "endComp > startComp");
                    const zvReal overlap = zvMin2(endCur, endComp) - zvMax2(startCur, startComp);
                    if (!firstPass)
                    {
                        // By the second pass nested pairs are gone and slivers trimmed, so an
                        // overlap still left is a real conflict. With 0 to 0.5 kept, 0.4 to 0.9 is
                        // dropped; intervals that only touch have an overlap of 0 and both stay.
                        if (overlap > 0.0f)
                        {
                            compPair.m_isValid = 0;
                        }
                        continue;
                    }
                    const bool sIn = startCur <= startComp && startComp <= endCur;
                    const bool eIn = startCur <= endComp && endComp <= endCur;
                    // The limit is in edge parameters, not length. With 0.2 to 0.6 kept, 0.595 to
                    // 1 overlaps by 0.005 and becomes 0.6 to 1. Intervals lying wholly inside the
                    // better one are left out, since trimming would leave nothing.
                    if (!(sIn && eIn) && overlap > 0.0f && overlap < 0.01f)
                    {
                        // A sliver of overlap is trimmed off the worse pair rather than costing it the match.
                        if (sIn)
                        {
                            startComp = endCur;
                        }
                        else if (eIn)
                        {
                            endComp = startCur;
                        }
                    }
                    const bool curInsideComp =
                        startComp <= startCur && startCur <= endComp && startComp <= endCur && endCur <= endComp;
                    // Nested either way means both pairs claim the same stretch, so the worse one
                    // goes. Partial overlaps wait for the second pass, when pairs nested on other
                    // edges have been removed as well.
                    if (curInsideComp || (sIn && eIn))
                    {
                        compPair.m_isValid = 0;
                    }
                    ZV_ASSERT(0x3D6A0B42, !compPair.m_isValid || endComp > startComp,
                              "!compPairEntry.pair->m_isValid || endComp > startComp");
                }
            }
        }
    }
    /// One side of the pairs, as the snapping pass sees it.
    struct Side
    {
        // Pointers to members let snapSide run unchanged on the A fields or the B fields.
        zvUint32 EdgePair::*m_key;
        zvReal EdgePair::*m_start;
        zvReal EdgePair::*m_end;
    };

    // Closes small gaps on each edge. With x = 0.01, the intervals 0.005 to 0.495 and 0.5 to 0.995
    // become 0 to 0.4975 and 0.4975 to 1. The array is left sorted by this side's key and start.
    void snapSide(zvArray<EdgePair>& pairs, const Side& side, zvReal x)
    {
        const int n = pairs.getSize();
        // Ordering by end puts the interval that reaches farthest last in its edge's group, which
        // is what the next loop relies on.
        zvAlgorithm::sort(pairs.begin(), n,
                          [&side](const EdgePair& p, const EdgePair& q)
                          {
                              if (p.*side.m_key != q.*side.m_key)
                              {
                                  return p.*side.m_key < q.*side.m_key;
                              }
                              return p.*side.m_end < q.*side.m_end;
                          });
        // The last interval of each edge may end at the edge's end.
        for (int i = n - 1; i >= 0; --i)
        {
            if ((i == n - 1 || pairs[i].*side.m_key != pairs[i + 1].*side.m_key) && 1.0f - x < pairs[i].*side.m_end)
            {
                pairs[i].*side.m_end = 1.0f;
            }
        }
        // Stable, so pairs with equal starts keep the order by end.
        for (int i = 1; i < n; ++i)
        {
            // The keys are already in order, so this insertion sort only moves pairs within one
            // edge's group.
            const EdgePair p = pairs[i];
            int j = i;
            for (;
                 j > 0 && (pairs[j - 1].*side.m_key > p.*side.m_key ||
                           (pairs[j - 1].*side.m_key == p.*side.m_key && pairs[j - 1].*side.m_start > p.*side.m_start));
                 --j)
            {
                pairs[j] = pairs[j - 1];
            }
            pairs[j] = p;
        }
        for (int i = 0; i < n; ++i)
        {
            // After the second sort the first pair of a group has the smallest start, so only that
            // one can reach down to the edge's beginning.
            if ((i == 0 || pairs[i].*side.m_key != pairs[i - 1].*side.m_key) && x > pairs[i].*side.m_start)
            {
                pairs[i].*side.m_start = 0.0f;
            }
        }
        for (int i = 0; i + 1 < n; ++i)
        {
            EdgePair& l = pairs[i];
            EdgePair& r = pairs[i + 1];
            if (l.*side.m_key == r.*side.m_key && x > std::fabs(l.*side.m_end - r.*side.m_start))
            {
                // Both neighbours get the identical value, so the two intervals meet exactly and
                // leave neither gap nor overlap.
                const zvReal joint = (l.*side.m_end + r.*side.m_start) * 0.5f;
                l.*side.m_end = joint;
                r.*side.m_start = joint;
            }
        }
    }
} // namespace

zvaiNavMeshGenerationUtils::EdgePairGeometry::EdgePairGeometry(const zvVector4f& a0, const zvVector4f& a1,
                                                               const zvVector4f& b0, const zvVector4f& b1)
    : m_a0(a0), m_a1(a1), m_b0(b0), m_b1(b1)
{
    // Starts with the whole edges as the shared part.
    setParameters(0.0f, 1.0f, 0.0f, 1.0f);
    // Plain copies, with height still in them. flatten has to be called before the flat points
    // mean anything.
    m_flatAStart = m_aStart;
    m_flatAEnd = m_aEnd;
    m_flatBStart = m_bStart;
    m_flatBEnd = m_bEnd;
}

// Interpolates from the whole edges each time, so repeated clipping does not pile up rounding
// errors. The flat points keep their old values until flatten is called.
void zvaiNavMeshGenerationUtils::EdgePairGeometry::setParameters(zvReal tStartA, zvReal tEndA, zvReal tStartB,
                                                                 zvReal tEndB)
{
    m_tStartA = tStartA;
    m_tEndA = tEndA;
    m_tStartB = tStartB;
    m_tEndB = tEndB;
    m_aStart.setInterpolate(m_a0, m_a1, zvSimdReal::fromFloat(tStartA));
    m_aEnd.setInterpolate(m_a0, m_a1, zvSimdReal::fromFloat(tEndA));
    m_bStart.setInterpolate(m_b0, m_b1, zvSimdReal::fromFloat(tStartB));
    m_bEnd.setInterpolate(m_b0, m_b1, zvSimdReal::fromFloat(tEndB));
}

void zvaiNavMeshGenerationUtils::EdgePairGeometry::flatten(const zvVector4f& up)
{
    m_flatAStart = flattened(m_aStart, up);
    m_flatAEnd = flattened(m_aEnd, up);
    m_flatBStart = flattened(m_bStart, up);
    m_flatBEnd = flattened(m_bEnd, up);
}

void zvaiNavMeshGenerationUtils::EdgePairGeometry::storeParameters(EdgePair& pair) const
{
    pair.m_tStartA = m_tStartA;
    pair.m_tEndA = m_tEndA;
    pair.m_tStartB = m_tStartB;
    pair.m_tEndB = m_tEndB;
}

// Shortens the shared part to the stretch where the gap between the edges stays within the limit,
// treating the gap as linear between its two ends. GAP_HORIZONTAL reads the flat points, so
// flatten must have run since the last change of parameters.
int zvaiNavMeshGenerationUtils::clipSharedPartByGap(const zvaiNavMeshEdgeMatchingParameters& params,
                                                    const zvVector4f& up, GapMode mode, const zvVector4f& dA,
                                                    const zvVector4f& dB, EdgePairGeometry& g)
{
    // u runs from the (A-start, B-end) end of the shared part to its (A-end, B-start) end.
    zvReal g0, g1, limit;
    if (mode == GAP_VERTICAL)
    {
        // B runs against A, so B's end lies opposite A's start. The vertical gap keeps its sign,
        // which is why the limit is applied on both sides of zero below.
        g0 = dot3(sub(g.m_bEnd, g.m_aStart), up);
        g1 = dot3(sub(g.m_bStart, g.m_aEnd), up);
        limit = params.m_maxStepHeight;
    }
    else
    {
        const zvVector4f e0 = sub(g.m_flatBEnd, g.m_flatAStart);
        const zvVector4f e1 = sub(g.m_flatBStart, g.m_flatAEnd);
        g0 = std::sqrt(dot3(e0, e0));
        g1 = std::sqrt(dot3(e1, e1));
        limit = params.m_maxSeparation;
    }
    if (std::fabs(g0) < limit && std::fabs(g1) < limit)
    {
        return MATCH;
    }
    const zvReal d = g1 - g0;
    // The gap hardly changes along the part, so there is no clear place to cut, and dividing by d
    // would blow up. The part is kept whole.
    if (std::fabs(d) < params.m_edgeParallelTolerance)
    {
        return MATCH;
    }
    const zvReal r = 1.0f / d;
    // Solves g0 + u * d = -limit and = +limit for u. A gap growing from 0 to 1 with limit 0.4
    // gives -0.4 and 0.4, hence u from 0 to 0.4.
    zvReal lo = zvMin2(r * (-limit - g0), 1.0f);
    zvReal hi = zvMin2(r * (limit - g0), 1.0f);
    // A shrinking gap makes r negative and reverses the two solutions. From 1 to 0 with limit 0.4
    // they are 1.4, cut to 1, and 0.6; the swap gives u from 0.6 to 1.
    if (g0 > g1)
    {
        const zvReal t = lo;
        lo = hi;
        hi = t;
    }
    const zvReal u0 = zvMax2(0.0f, lo);
    const zvReal u1 = zvMax2(0.0f, hi);
    const zvReal spanA = g.m_tEndA - g.m_tStartA;
    // Negative, because u = 0 lies at B's end and u = 1 at its start.
    const zvReal spanB = g.m_tStartB - g.m_tEndB;
    // For whole edges and u from 0 to 0.4, A keeps 0 to 0.4 and B keeps 1 - 0.4 = 0.6 to 1.
    // Calling u1 for B's start and u0 for its end keeps start below end.
    g.setParameters(g.m_tStartA + u0 * spanA, g.m_tStartA + u1 * spanA, g.m_tEndB + u1 * spanB, g.m_tEndB + u0 * spanB);
    if (g.isEmpty())
    {
        return REJECT_EMPTY_SHARED_PART;
    }
    // The shortened part has to pass the minimum overlap again. Only the result code is used; the
    // pair keeps the overlap length measured before the clip.
    Overlap overlap;
    return calcEdgeOverlap(params, up, g, dA, dB, overlap);
}

int zvaiNavMeshGenerationUtils::matchPlanarEdgePair(const zvaiNavMeshEdgeMatchingParameters& params,
                                                    const zvVector4f& up, const zvVector4f& characterHeight,
                                                    const zvaiNavMeshInstance& instanceA,
                                                    const zvaiNavMeshInstance& instanceB, int edgeA, int edgeB,
                                                    int faceA, int faceB, EdgePair& pairOut)
{
    // Instances are matched without a raycaster, so characterHeight is passed along but not read.
    const PairInput<InstanceSide> in{{instanceA}, {instanceB}, ZV_NULL, characterHeight, edgeA, edgeB, faceA, faceB};
    return matchPlanar(params, up, in, pairOut);
}

int zvaiNavMeshGenerationUtils::matchClimbingEdgePair(const zvaiNavMeshEdgeMatchingParameters& params,
                                                      const zvVector4f& up, const zvVector4f& characterHeight,
                                                      const zvaiNavMeshInstance& instanceA,
                                                      const zvaiNavMeshInstance& instanceB, int edgeA, int edgeB,
                                                      int faceA, int faceB, EdgePair& pairOut)
{
    const PairInput<InstanceSide> in{{instanceA}, {instanceB}, ZV_NULL, characterHeight, edgeA, edgeB, faceA, faceB};
    return matchClimbing(params, up, in, pairOut);
}

int zvaiNavMeshGenerationUtils::matchPlanarEdgePair(const zvaiNavMeshEdgeMatchingParameters& params,
                                                    const zvVector4f& up, const zvVector4f& characterHeight,
                                                    const zvaiNavMesh& meshA, const zvaiNavMesh& meshB,
                                                    const zvaiEdgeGeometryRaycaster* raycaster, int edgeA, int edgeB,
                                                    int faceA, int faceB, EdgePair& pairOut)
{
    // A null raycaster is allowed and gives the same shorter test as the instance overload.
    const PairInput<MeshSide> in{{meshA}, {meshB}, raycaster, characterHeight, edgeA, edgeB, faceA, faceB};
    return matchPlanar(params, up, in, pairOut);
}

int zvaiNavMeshGenerationUtils::matchClimbingEdgePair(const zvaiNavMeshEdgeMatchingParameters& params,
                                                      const zvVector4f& up, const zvVector4f& characterHeight,
                                                      const zvaiNavMesh& meshA, const zvaiNavMesh& meshB,
                                                      const zvaiEdgeGeometryRaycaster* raycaster, int edgeA, int edgeB,
                                                      int faceA, int faceB, EdgePair& pairOut)
{
    const PairInput<MeshSide> in{{meshA}, {meshB}, raycaster, characterHeight, edgeA, edgeB, faceA, faceB};
    return matchClimbing(params, up, in, pairOut);
}

// Checks that a character can step between the middles of the two shared parts. Rays run up from
// the higher side, across and down to the lower side at three heights, and one hit among them
// rejects the pair.
int zvaiNavMeshGenerationUtils::checkPlanarTraversability(
    const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up, const zvVector4f& characterHeight,
    const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& aStart, const zvVector4f& bStart,
    const zvVector4f& aEnd, const zvVector4f& bEnd, const zvVector4f& normalA, const zvVector4f& normalB,
    const zvVector4f& insetA, const zvVector4f& insetB, const EdgePair& pair)
{
    ZV_ASSERT(0x6B1E2F40, pair.m_tEndA > pair.m_tStartA, "edgePair.m_tEndA > edgePair.m_tStartA");
    ZV_ASSERT(0x6B1E2F41, pair.m_tEndB > pair.m_tStartB, "edgePair.m_tEndB > edgePair.m_tStartB");
    const zvReal hEps = params.m_edgeTraversibilityHorizontalEpsilon;
    // At most half the inset, so the probe stays over its own face when that is narrower than the
    // epsilon. An inset of 0.1 with an epsilon of 0.2 moves it by 0.05.
    const zvReal offA = zvMin2(0.5f * insetA.getComponent<0>(), hEps);
    const zvReal offB = zvMin2(0.5f * insetB.getComponent<0>(), hEps);
    const zvVector4f midA = scaled(add(aStart, aEnd), 0.5f);
    const zvVector4f midB = scaled(add(bStart, bEnd), 0.5f);
    // The cross product points out of the face across its edge, so subtracting it moves the probe
    // inwards.
    const zvVector4f pA = sub(midA, scaled(normalized(cross(normalA, sub(aStart, aEnd))), offA));
    const zvVector4f pB = sub(midB, scaled(normalized(cross(normalB, sub(bStart, bEnd))), offB));
    const zvReal hA = dot3(pA, up);
    const zvReal hB = dot3(pB, up);
    // At equal heights A counts as the low side.
    const zvVector4f& low = hB < hA ? pB : pA;
    const zvVector4f& high = hB < hA ? pA : pB;
    const zvReal dh = std::fabs(hA - hB);
    const zvReal v = params.m_edgeTraversibilityVerticalEpsilon;
    // Spaces the three levels so that the top one lies exactly m_maxStepHeight above the low
    // probe. With a step height of 0.5, dh of 0.2 and v of 0.1, s is 0.1 and the levels are 0.3,
    // 0.4 and 0.5 above the low probe.
    const zvReal s = 0.5f * (params.m_maxStepHeight - dh - v);
    // The vertical rays end half the epsilon above the probes, so that they do not start or stop
    // in the walking surface itself.
    const zvVector4f g = add(low, scaled(up, 0.5f * v));
    const zvVector4f k = add(high, scaled(up, 0.5f * v));
    // Each level: up from the high probe, across at one height, down to the low probe.
    zvVector4f from[9], to[9];
    for (int i = 0; i < 3; ++i)
    {
        // c and d are at the same height, because dh is added only over the low probe; the ray
        // between them is level.
        const zvVector4f c = add(low, scaled(up, dh + v + zvReal(i) * s));
        const zvVector4f d = add(high, scaled(up, v + zvReal(i) * s));
        from[3 * i] = c;
        to[3 * i] = g;
        from[3 * i + 1] = d;
        to[3 * i + 1] = c;
        from[3 * i + 2] = k;
        to[3 * i + 2] = d;
    }
    zvVector4f sweep;
    sweep.setMul(up, characterHeight);
    // Turned to point against up before it goes to the raycaster along with the rays.
    sweep.setNeg<4>(sweep);
    return raycaster.castRayGroups(from, to, sweep) ? REJECT_TRAVERSAL_BLOCKED : MATCH;
}

namespace
{
    /// v turned about the unit axis by angle (right-handed).
    zvVector4f rotatedAbout(const zvVector4f& v, const zvVector4f& axis, zvReal angle)
    {
        zvSimdReal sinA, cosA;
        zvMath::sinCos(zvSimdReal::fromFloat(angle), sinA, cosA);
        const zvReal c = cosA.getReal();
        const zvReal sn = sinA.getReal();
        // Rodrigues' rotation formula; it holds only for an axis of unit length.
        const zvVector4f r =
            add(add(scaled(v, c), scaled(cross(axis, v), sn)), scaled(axis, dot3(axis, v) * (1.0f - c)));
        const zvVector4f n = normalized(r);
        // normalized returns zero for a vector without length. The x axis stands in, so callers
        // still get a unit vector.
        if (dot3(n, n) < 1.42108547e-14f)
        {
            return zvVector4f(1.0f, 0.0f, 0.0f, 0.0f);
        }
        return n;
    }

    ZV_FORCE_INLINE zvReal kitAcos(zvReal x)
    {
        // The dot product of two unit vectors can land slightly outside -1 to 1 by rounding;
        // larger errors mean an input was not normalized.
        ZV_ASSERT(0x6B1E2F42, std::fabs(x) < 1.001f, "zvMath::fabs(r) < 1.001f");
        return zvMath::acos(zvSimdReal::fromFloat(x)).getReal();
    }
} // namespace

// Checks the space over both faces along their normals, with up left unused, so it works the same
// on floors, walls and ceilings. Three columns and the rungs between them have to be free of hits.
int zvaiNavMeshGenerationUtils::checkClimbingTraversability(
    const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f&, const zvVector4f& characterHeight,
    const zvaiEdgeGeometryRaycaster& raycaster, const zvVector4f& aStart, const zvVector4f& bStart,
    const zvVector4f& aEnd, const zvVector4f& bEnd, const zvVector4f& normalA, const zvVector4f& normalB,
    const zvVector4f& dirA, const zvVector4f& dirB, const EdgePair& pair)
{
    ZV_ASSERT(0x6B1E2F40, pair.m_tEndA > pair.m_tStartA, "edgePair.m_tEndA > edgePair.m_tStartA");
    ZV_ASSERT(0x6B1E2F41, pair.m_tEndB > pair.m_tStartB, "edgePair.m_tEndB > edgePair.m_tStartB");
    const zvReal pi = 3.14159265f;
    const zvVector4f midA = scaled(add(aStart, aEnd), 0.5f);
    const zvVector4f midB = scaled(add(bStart, bEnd), 0.5f);
    const zvVector4f pA = sub(midA, scaled(normalized(cross(normalA, sub(aStart, aEnd))), 0.001f));
    const zvVector4f pB = sub(midB, scaled(normalized(cross(normalB, sub(bStart, bEnd))), 0.001f));
    zvVector4f nA = normalA;
    zvVector4f nB = normalB;
    // Corners sharper than 90 degrees are treated specially only when the parameters allow faces
    // to meet at such angles.
    if (params.m_minAngleBetweenFaces < 1.57079637f)
    {
        // Unit directions from the edge into each face; the probes were moved inwards by 0.001,
        // which is enough to give them a direction.
        const zvVector4f uA = normalized(sub(pA, midA));
        const zvVector4f uB = normalized(sub(pB, midB));
        const zvVector4f nS = normalized(add(normalA, normalB));
        // The angle of the walkable surface through the open side: 90 degrees in a concave
        // corner, 180 on flat ground, 270 over a convex edge.
        zvReal theta = kitAcos(dot3(uA, uB));
        // acos cannot tell an angle from its counterpart beyond 180 degrees. When the faces fall
        // away from the side their normals point to, the larger angle is the right one.
        if (dot3(scaled(add(uA, uB), 0.5f), nS) < 0.0f)
        {
            theta = 2.0f * pi - theta;
        }
        // In a sharp corner a normal would run into the opposite face, so both are turned towards
        // each other. At 60 degrees phi is 120 and each turns by about 31 degrees, which leaves it
        // about 1 degree clear of the other face. dirA and dirB are opposite, so the same angle
        // turns the two opposite ways.
        if (theta < 0.5f * pi && theta > params.m_minAngleBetweenFaces)
        {
            const zvReal phi = kitAcos(dot3(normalA, normalB));
            nA = rotatedAbout(normalA, dirA, 1.55334f - phi);
            nB = rotatedAbout(normalB, dirB, 1.55334f - phi);
        }
    }
    const zvReal h = characterHeight.getComponent<0>();
    const zvReal m = params.m_maxStepHeight;
    // The middle column stands a little nearer to A than to B.
    const zvVector4f pM = add(pA, scaled(sub(pB, pA), 0.45f));
    const zvVector4f nM = normalized(add(nA, nB));
    const zvVector4f base[3] = {pA, pM, pB};
    const zvVector4f dir[3] = {nA, nM, nB};
    for (int c = 0; c < 3; ++c)
    {
        // Each column starts m_maxStepHeight off the surface, so obstacles low enough to step over
        // do not block.
        if (raycaster.castSegment(add(base[c], scaled(dir[c], m)), add(base[c], scaled(dir[c], h))))
        {
            return REJECT_TRAVERSAL_BLOCKED;
        }
    }
    // Rungs at the middle of each third of the columns. With m = 0.4 and h = 2 they lie about
    // 0.67, 1.2 and 1.73 off the surface, and catch obstacles standing between the columns.
    for (const zvReal f : {1.0f / 6.0f, 0.5f, 5.0f / 6.0f})
    {
        zvVector4f at[3];
        for (int c = 0; c < 3; ++c)
        {
            at[c] = add(base[c], scaled(dir[c], m + f * (h - m)));
        }
        if (raycaster.castSegment(at[0], at[1]) || raycaster.castSegment(at[1], at[2]))
        {
            return REJECT_TRAVERSAL_BLOCKED;
        }
    }
    return MATCH;
}

// The climbing flags choose the test: neither mesh climbing runs the planar one, both climbing
// runs the climbing one, and exactly one climbing requires both to match.
int zvaiNavMeshGenerationUtils::matchEdgePair(const zvaiNavMeshEdgeMatchingParameters& params, const zvVector4f& up,
                                              const zvaiNavMeshInstance& instanceA,
                                              const zvaiNavMeshInstance& instanceB, int edgeA, int edgeB, int faceA,
                                              int faceB, EdgePair& pairOut)
{
    zvVector4f zero;
    zero.setZero();
    const PairInput<InstanceSide> in{{instanceA}, {instanceB}, ZV_NULL, zero, edgeA, edgeB, faceA, faceB};
    const bool climbA = isClimbing(instanceA);
    const bool climbB = isClimbing(instanceB);
    if (!(climbA && climbB))
    {
        const int r = matchPlanar(params, up, in, pairOut);
        if (!(climbA || climbB) || r != MATCH)
        {
            return r;
        }
    }
    // matchClimbing overwrites pairOut, so the planar result is set aside first.
    const EdgePair planar = pairOut;
    // The zero up keeps height in the edge directions and the overlap axis. The climbing test then
    // compares the edges in full 3D.
    const int r = matchClimbing(params, zero, in, pairOut);
    if ((climbA && climbB) || r != MATCH)
    {
        return r;
    }
    // One climbing mesh and both tests matched: keep what both agree on.
    const EdgePair climbing = pairOut;
    pairOut = planar;
    pairOut.m_distanceSq = 0.5f * (planar.m_distanceSq + climbing.m_distanceSq);
    pairOut.m_alignment = 0.5f * (planar.m_alignment + climbing.m_alignment);
    pairOut.m_overlap = 0.5f * (planar.m_overlap + climbing.m_overlap);
    // Only the stretch found by both tests is kept: 0 to 0.8 and 0.3 to 1 leave 0.3 to 0.8.
    pairOut.m_tStartA = zvMax2(planar.m_tStartA, climbing.m_tStartA);
    pairOut.m_tEndA = zvMin2(planar.m_tEndA, climbing.m_tEndA);
    pairOut.m_tStartB = zvMax2(planar.m_tStartB, climbing.m_tStartB);
    pairOut.m_tEndB = zvMin2(planar.m_tEndB, climbing.m_tEndB);
    // The resolution expects every interval to be non-empty.
    if (!(pairOut.m_tStartA < pairOut.m_tEndA && pairOut.m_tStartB < pairOut.m_tEndB))
    {
        return REJECT_EMPTY_SHARED_PART;
    }
    return MATCH;
}

// Expects pairs ordered from worst to best and marks the losers invalid in place; nothing is
// removed from the array. It fails only when memory cannot be reserved, and the pairs are then
// unchanged.
zvResult zvaiNavMeshGenerationUtils::resolveEdgeMatches(zvArray<EdgePair>& pairs)
{
    const int n = pairs.getSize();
    if (n == 0)
    {
        return ZV_SUCCESS;
    }
    // Entries point into pairs, so that array must not grow or move while they are in use.
    zvArray<ResolveEntry> entries;
    zvArray<EdgeHead> heads;
    zvMap<zvUint32, zvUint32> last;
    if (entries.reserveExactly(2 * n) != ZV_SUCCESS || heads.reserveExactly(2 * n) != ZV_SUCCESS ||
        last.reserve(2 * n) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    // Each edge's list runs from its last pair (the best) to its first.
    for (int k = 0; k < n; ++k)
    {
        const zvUint32 keys[2] = {pairs[k].m_edgeAKey, pairs[k].m_edgeBKey};
        for (const zvUint32 key : keys)
        {
            // The all-ones value means no earlier entry. Cast to int it becomes -1, which is the
            // end mark of the lists.
            const zvUint32 previous = last.getWithDefault(key, 0xFFFFFFFFu);
            if (previous == 0xFFFFFFFFu)
            {
                heads.pushBack({key, -1});
            }
            // Linking back to the earlier entry builds the list in reverse. If edge 7 is A of
            // pairs 0 and 1, its entries are 0 and 2, and its list reads 2, 0, -1.
            entries.pushBack({&pairs[k], int(previous)});
            last.insert(key, zvUint32(entries.getSize() - 1));
        }
    }
    // The heads are known only once all pairs are in, because each new pair on an edge replaces
    // the previous head.
    for (int i = 0; i < heads.getSize(); ++i)
    {
        heads[i].m_head = int(last.getWithDefault(heads[i].m_key, 0xFFFFFFFFu));
    }
    last.clearAndDeallocate();
    // Edges whose best pair is better go first.
    zvAlgorithm::sort(heads.begin(), heads.getSize(),
                      [](const EdgeHead& x, const EdgeHead& y) { return x.m_head > y.m_head; });
    // The first pass runs over all edges before the second starts, so a partial overlap is judged
    // only against pairs that survived the nested check everywhere.
    resolvePass(entries, heads, true);
    resolvePass(entries, heads, false);
    return ZV_SUCCESS;
}

// Reorders pairs twice and leaves them sorted by B's edge and start. The ranking that
// resolveEdgeMatches relies on is lost, and pointers into the array then refer to other pairs.
void zvaiNavMeshGenerationUtils::snapSharedIntervals(zvArray<EdgePair>& pairs, zvReal tolerance)
{
    snapSide(pairs, Side{&EdgePair::m_edgeAKey, &EdgePair::m_tStartA, &EdgePair::m_tEndA}, tolerance);
    snapSide(pairs, Side{&EdgePair::m_edgeBKey, &EdgePair::m_tStartB, &EdgePair::m_tEndB}, tolerance);
}

namespace
{
    /// By face, edge position and start; the end marker stays in storage just past the last split.
    void sortSplits(zvArray<zvaiNavMeshSharedEdgeSplit>& splitsOut)
    {
        typedef zvaiNavMeshSharedEdgeSplit SharedEdgeSplit;
        // Orders everything in the array, including splits that were there before the current
        // call.
        zvAlgorithm::sort(splitsOut.begin(), splitsOut.getSize(),
                          [](const SharedEdgeSplit& a, const SharedEdgeSplit& b)
                          {
                              if (a.m_faceKey != b.m_faceKey)
                              {
                                  return a.m_faceKey < b.m_faceKey;
                              }
                              if (a.m_edgeIdx != b.m_edgeIdx)
                              {
                                  return a.m_edgeIdx < b.m_edgeIdx;
                              }
                              return a.m_tStart < b.m_tStart;
                          });
        // A walk over one face's splits stops at the marker kept just past the end.
        splitsOut.pushBack(SharedEdgeSplit{0xFFFFFFFFu, -1, ZV_NULL, -1.0f, -1.0f});
        // Takes the marker out of the count only. Appending another split overwrites it, so the
        // sort has to run again after that.
        splitsOut.popBack();
    }
} // namespace

namespace
{
    /// One split per side of every valid pair, the faces read through each side.
    template <typename S>
    zvResult gatherSplits(const S& sideA, const S& sideB, zvArray<EdgePair>& pairs,
                          zvArray<zvaiNavMeshSharedEdgeSplit>& splitsOut)
    {
        typedef zvaiNavMeshSharedEdgeSplit SharedEdgeSplit;
        // Two splits for each pair and one slot for the end marker. Splits already in the array
        // are kept.
        if (splitsOut.reserve(splitsOut.getSize() + 2 * pairs.getSize() + 1) != ZV_SUCCESS)
        {
            return ZV_FAILURE;
        }
        for (int i = 0; i < pairs.getSize(); ++i)
        {
            EdgePair& pair = pairs[i];
            if (!pair.m_isValid)
            {
                continue;
            }
            // Pairs each side's mesh access with its own keys and interval, so that one loop body
            // handles A and B.
            const struct
            {
                const S& m_side;
                zvUint32 m_faceKey;
                zvUint32* m_edgeKey;
                zvReal m_tStart, m_tEnd;
            } sides[2] = {{sideA, pair.m_faceAKey, &pair.m_edgeAKey, pair.m_tStartA, pair.m_tEndA},
                          {sideB, pair.m_faceBKey, &pair.m_edgeBKey, pair.m_tStartB, pair.m_tEndB}};
            for (const auto& side : sides)
            {
                ZV_ASSERT(0x5E2B7A10,
                          side.m_faceKey != ZVAI_INVALID_PACKED_KEY && *side.m_edgeKey != ZVAI_INVALID_PACKED_KEY,
                          "key != ZVAI_INVALID_PACKED_KEY");
                const int face = int(zvaiGetIndexFromPacked(side.m_faceKey));
                SharedEdgeSplit split;
                split.m_faceKey = side.m_faceKey;
                // The position within the face, not in the mesh: edge 17 of a face whose edges
                // start at 15 becomes 2.
                split.m_edgeIdx =
                    int(zvaiGetIndexFromPacked(*side.m_edgeKey)) - side.m_side.face(face).m_startEdgeIndex;
                ZV_ASSERT(0x5E2B7A11, split.m_edgeIdx >= 0, "split.m_edgeIdx >= 0");
                // Points at the key inside the pair, so a later step can reach it from the split.
                // Resizing or sorting pairs afterwards would leave it pointing at the wrong place.
                split.m_sharedPairEdgeIdx = side.m_edgeKey;
                split.m_tStart = side.m_tStart;
                split.m_tEnd = side.m_tEnd;
                splitsOut.pushBack(split);
            }
        }
        sortSplits(splitsOut);
        return ZV_SUCCESS;
    }
} // namespace

zvResult zvaiNavMeshGenerationUtils::gatherSharedEdgeSplits(const zvaiNavMeshInstance& instanceA,
                                                            const zvaiNavMeshInstance& instanceB,
                                                            zvArray<EdgePair>& pairs,
                                                            zvArray<SharedEdgeSplit>& splitsOut)
{
    // pairs is not const because the splits receive writable pointers to its edge keys; the pairs
    // themselves are not changed here.
    return gatherSplits(InstanceSide{instanceA}, InstanceSide{instanceB}, pairs, splitsOut);
}

zvResult zvaiNavMeshGenerationUtils::gatherSharedEdgeSplits(const zvaiNavMesh& meshA, const zvaiNavMesh& meshB,
                                                            zvArray<EdgePair>& pairs,
                                                            zvArray<SharedEdgeSplit>& splitsOut)
{
    return gatherSplits(MeshSide{meshA}, MeshSide{meshB}, pairs, splitsOut);
}
