/*
 * Steers along an edge path by pulling a funnel through its edges. calcLocalGoal unfolds each
 * remaining edge into one frame with an accumulated transform, narrows a left and a right tangent
 * from the position, and stops at the corner where they cross. findFollowingCorner runs the same
 * side mask and decision table from a corner instead of a position, and getFollowingCorner stores
 * its answer in the path. Corner radii travel in the w lanes, and their signs choose the side on
 * which a tangent passes. After a user edge the frame may be mirrored so that the path keeps
 * running forward.
 */
#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>

#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

#include <cmath>

namespace
{
    typedef zvaiEdgePath::Edge Edge;

    // Uses xyz only, so corners can be passed with their radius still in w.
    zvReal dot3(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    // Drops the part of v along up, which has to be unit length for this to be exact. Clearing w
    // keeps a corner radius from leaking into later four-lane sums.
    zvVector4f project(const zvVector4f& v, const zvVector4f& up)
    {
        zvVector4f out;
        out.setSubMul(v, up, v.dot<3>(up));
        out.setComponent<3>(0.0f);
        return out;
    }

    zvVector4f cross(const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f out;
        out.setCross(a, b);
        out.setComponent<3>(0.0f);
        return out;
    }

    /// Whether the position, at toL and toR from an edge's ends, stands on the edge: within the
    /// opening test's 0.001 of its line (side = up . cross(toR, toL)) and between its ends. A
    /// character there is crossing the edge; taking the nearer end for its goal would walk it along
    /// the edge to that end and back without ever getting through.
    bool standsOnEdge(zvReal side, const zvVector4f& toL, const zvVector4f& toR, const zvVector4f& up)
    {
        // The dot is zero or negative when the two ends lie in opposite directions from the
        // position, or when it stands on one of them. With ends 2 to the left and 3 to the right
        // it is -6; beyond one end both vectors point the same way and it is positive.
        return side <= 0.001f && dot3(project(toL, up), project(toR, up)) <= 0.0f;
    }

    /// The point under m, keeping p's w (a corner radius).
    zvVector4f transformCorner(const zvMatrix4f& m, const zvVector4f& p)
    {
        zvVector4f out = m.m_col3;
        out.setAddMul(out, m.m_col0, p.getComponent<0>());
        out.setAddMul(out, m.m_col1, p.getComponent<1>());
        out.setAddMul(out, m.m_col2, p.getComponent<2>());
        out.setComponent<3>(p.getComponent<3>());
        return out;
    }

    // Multiplies on the right, so a point of the next face is first folded into this edge's frame
    // and then carried on by t. Take the edge's own corners before calling this, since t
    // afterwards belongs to the next edge.
    void advance(zvMatrix4f& t, const Edge& edge)
    {
        zvMatrix4f next;
        next.setMulAffine(t, edge.m_followingTransform);
        t = next;
    }

    /// The plane (n, -n . l) through a user edge, n pointing to the far side.
    zvVector4f userEdgePlane(const zvVector4f& left, const zvVector4f& right, const zvVector4f& up)
    {
        // For left (5, 2, 0), right (5, -2, 0) and up z, d is (0, -4, 0) and the cross product is
        // (4, 0, 0), giving the plane (1, 0, 0, -5). Swapping the ends would flip the far side.
        zvVector4f d;
        d.setSub(right, left);
        zvVector4f n = cross(up, d);
        const zvReal len = n.length<3>().getReal();
        // Coincident ends leave the whole plane zero. Each distance to it is then 0, so
        // applyMirror does not reflect.
        if (len > 0.0f)
        {
            n.setMul(n, zvSimdReal(1.0f / len));
        }
        n.setComponent<3>(-dot3(n, left));
        return n;
    }

    // Signed distance, positive on the far side of the user edge. The w of p is left out because
    // it holds a radius.
    zvReal planeDistance(const zvVector4f& plane, const zvVector4f& p)
    {
        return dot3(plane, p) + plane.getComponent<3>();
    }

    // One side of the funnel: the vector to the tangent point, its normal (up cross tangent, hence
    // to its left), the corner with its signed radius, and the index of the edge that supplied it.
    // The four are replaced together, since the tangent decides the turn while corner and edge are
    // what gets reported.
    struct Side
    {
        zvVector4f m_tangent;
        zvVector4f m_normal;
        zvVector4f m_corner;
        int m_edge;
    };

    struct Corners
    {
        zvVector4f m_left;
        zvVector4f m_right;
    };

    /// Decisions of the five-bit side mask.
    enum Decision
    {
        KEEP,
        NEW_LEFT,
        NEW_RIGHT,
        NEW_BOTH,
        GOAL_CURRENT_LEFT,
        GOAL_CURRENT_RIGHT,
        GOAL_NEARER_NEW,
        GOAL_BY_OVERLAP,
        GOAL_NEW_RIGHT,
        GOAL_NEW_LEFT
    };

    // Turns the mask from sideMask into an action. Mask 0 is an edge wider than the funnel on both
    // sides, 1 and 8 narrow one side and 9 narrows both; the GOAL values end the search. Masks
    // without a case fall to the current right corner, for example 4, where the new edge lies
    // wholly to the right.
    Decision decide(int mask)
    {
        switch (mask)
        {
        case 0:
            return KEEP;
        case 1:
        case 3:
            return NEW_LEFT;
        case 8:
        case 12:
            return NEW_RIGHT;
        case 9:
            return NEW_BOTH;
        case 2:
        case 10:
        case 11:
        case 14:
        case 18:
        case 19:
        case 24:
        case 26:
        case 30:
            return GOAL_CURRENT_LEFT;
        case 6:
        case 22:
        case 25:
        case 27:
            return GOAL_NEARER_NEW;
        case 15:
        case 16:
            return GOAL_BY_OVERLAP;
        case 29:
            return GOAL_NEW_RIGHT;
        case 31:
            return GOAL_NEW_LEFT;
        default:
            return GOAL_CURRENT_RIGHT;
        }
    }

    // Bits: 1, the new left is inside the current left; 2, the new right has passed the current
    // left; 4, the new left has passed the current right; 8, the new right is inside the current
    // right; 16, the new edge is itself closed. With tangents (10, 5) and (10, -5), an edge from
    // (20, 4) to (20, -20) gives 1 and moves the left side, while one from (20, 30) to (20, 15)
    // gives 10 and makes the current left corner the goal.
    int sideMask(const Side& left, const Side& right, const zvVector4f& nl, const zvVector4f& tpr, const zvVector4f& nr)
    {
        int mask = 0;
        mask |= dot3(left.m_tangent, nl) >= 0.0f ? 1 : 0;
        mask |= -dot3(left.m_tangent, nr) >= 0.0f ? 2 : 0;
        mask |= dot3(right.m_tangent, nl) >= 0.0f ? 4 : 0;
        mask |= -dot3(right.m_tangent, nr) >= 0.0f ? 8 : 0;
        // The small negative limit makes coinciding tangents count as closed, which is how a point
        // goal shows up. The point (20, 0) inside the funnel above gives 1 + 8 + 16 = 25, so the
        // point itself becomes the goal.
        mask |= dot3(tpr, nl) > -0.001f ? 16 : 0;
        return mask;
    }

    /// Corners of edge k in the steering frame, mirrored when the frame is.
    Corners cornersOf(const zvMatrix4f& t, const Edge& edge, bool mirrored)
    {
        Corners c;
        c.m_left = transformCorner(t, edge.m_left);
        c.m_right = transformCorner(t, edge.m_right);
        // A reflection turns left into right, so the corners trade places. Their radii change sign
        // as well, keeping left negative and right positive.
        if (mirrored)
        {
            const zvVector4f l = c.m_left;
            c.m_left = c.m_right;
            c.m_right = l;
            c.m_left.setComponent<3>(-c.m_left.getComponent<3>());
            c.m_right.setComponent<3>(-c.m_right.getComponent<3>());
        }
        return c;
    }

    /// Mirrors the frame when both corners of the edge lie behind the user edge's plane.
    void applyMirror(zvMatrix4f& t, bool& mirrored, const zvVector4f& plane, const Edge& edge)
    {
        const zvVector4f l = transformCorner(t, edge.m_left);
        const zvVector4f r = transformCorner(t, edge.m_right);
        // Both corners must be strictly behind; an edge that touches or straddles the plane is
        // left alone. The reflection is applied after t, so it stays in the transform for later
        // edges, and a second one flips the flag back.
        if (planeDistance(plane, l) < 0.0f && planeDistance(plane, r) < 0.0f)
        {
            zvMatrix4f reflection, next;
            zvaiEdgePathSteeringUtil::calcReflection(plane, reflection);
            next.setMulAffine(reflection, t);
            t = next;
            mirrored = !mirrored;
        }
    }

    // Bundles the caller's outputs so that a corner goal writes all five together. The tangent is
    // stored unnormalised, with its length being the distance to the tangent point.
    struct Goal
    {
        zvVector4f* m_direction;
        zvVector4f* m_sideNormal;
        zvVector4f* m_corner;
        int* m_edge;
        bool* m_isLeft;
        zvVector4f m_up;

        /// A corner goal; the normal points away from the corner's side of the tangent.
        void set(const zvVector4f& tangent, const zvVector4f& corner, int edge, bool isLeft, bool rightNormal)
        {
            *m_direction = tangent;
            *m_sideNormal = rightNormal ? cross(tangent, m_up) : cross(m_up, tangent);
            *m_corner = corner;
            *m_edge = edge;
            *m_isLeft = isLeft;
        }
    };
} // namespace

// Finds where the line from point touches the circle, as an offset from point, plus the normal to
// its left. A positive radius puts the tangent to the left of the centre and a negative one to the
// right, so a path clears right and left corners on the proper side.
void zvaiEdgePathSteeringUtil::calcTangentFromPoint(const zvVector4f& point, const zvVector4f& circle,
                                                    const zvVector4f& up, zvVector4f& tangentPoint,
                                                    zvVector4f& sideNormal)
{
    zvVector4f pc;
    pc.setSub(circle, point);
    pc = project(pc, up);
    const zvReal d = pc.length<3>().getReal();
    const zvReal r = circle.getComponent<3>();
    if (d == 0.0f)
    {
        // The point sits on the corner: no direction to aim along.
        tangentPoint.setZero();
        sideNormal.setZero();
        return;
    }
    zvVector4f u;
    u.setMul(pc, zvSimdReal(1.0f / d));
    const zvVector4f s = cross(up, u);
    ZV_ASSERT(0x4A0A5590, u.isNormalized<3>(1e-3f),
              "pc1Dir.isNormalized<3>(1e-3f) || pc1.allEqualZero<3>(oneEMinusThree)");
    // Squared tangent length by Pythagoras. With d = 5 and r = 3 along x and up z, t is 4 and k is
    // 0.8, so the tangent is (3.2, 2.4, 0) with length 4 and the normal is (-2.4, 3.2, 0).
    const zvReal t2 = d * d - r * r;
    if (t2 > 0.0f)
    {
        const zvReal t = std::sqrt(t2);
        const zvReal k = t / d;
        tangentPoint.setMul(u, zvSimdReal(t));
        tangentPoint.setAddMul(tangentPoint, s, zvSimdReal(r));
        tangentPoint.setMul(tangentPoint, zvSimdReal(k));
        sideNormal.setMul(s, zvSimdReal(t));
        sideNormal.setSubMul(sideNormal, u, zvSimdReal(r));
        sideNormal.setMul(sideNormal, zvSimdReal(k));
    }
    else
    {
        // On or inside the circle no tangent exists. The result is a short vector square to the
        // centre direction, on the side given by the radius sign, so the follower slides around
        // the corner. Its length is 0.01 / d, not a distance to a touching point.
        const zvReal k = (0.01f / d) * (r < 0.0f ? -1.0f : 1.0f);
        tangentPoint.setMul(s, zvSimdReal(k));
        sideNormal.setMul(u, zvSimdReal(-k));
    }
    tangentPoint.setComponent<3>(0.0f);
    sideNormal.setComponent<3>(0.0f);
}

// Solves the two corners independently; the funnel passes the same position for both points. The
// up vector must be unit length, because projections and side vectors are built from it without
// normalising.
void zvaiEdgePathSteeringUtil::calcTangentsFromPoint(const zvVector4f& point1, const zvVector4f& point2,
                                                     const zvVector4f& circle1, const zvVector4f& circle2,
                                                     const zvVector4f& up, zvVector4f& tangentPoint1,
                                                     zvVector4f& tangentPoint2, zvVector4f& sideNormal1,
                                                     zvVector4f& sideNormal2)
{
    ZV_ASSERT(0x4E320661, std::fabs(up.lengthSquared<3>().getReal() - 1.0f) <= 1e-4f, "up.isNormalized<3>()");
    calcTangentFromPoint(point1, circle1, up, tangentPoint1, sideNormal1);
    calcTangentFromPoint(point2, circle2, up, tangentPoint2, sideNormal2);
}

// Finds the line that leaves circle1 and arrives at circle2, with the w signs choosing the sides.
// Equal signs give a line that crosses between the circles, opposite signs one that runs along the
// same side of both. To leave a corner, callers negate the w stored in its edge. The points
// returned have lost their height along up, so only their difference is meaningful.
void zvaiEdgePathSteeringUtil::calcTangentBetweenCircles(const zvVector4f& circle1, const zvVector4f& circle2,
                                                         const zvVector4f& up, zvVector4f& point1, zvVector4f& point2)
{
    zvVector4f pa = project(circle1, up);
    zvVector4f pb = project(circle2, up);
    pa.setComponent<3>(circle1.getComponent<3>());
    pb.setComponent<3>(circle2.getComponent<3>());
    // Everything below works on the centres projected along up.
    ZV_ASSERT(0x12866BEB, !pa.allExactlyEqual<3>(pb), "!a.allExactlyEqual<3>(b)");
    const zvReal a = pa.getComponent<3>();
    const zvReal b = pb.getComponent<3>();
    zvVector4f tp, n;
    // Equal and opposite radii make the tangent parallel to the centre line, so there is no
    // meeting point to divide for. Both centres shift sideways by the radius: for a = 1 and b = -1
    // the line runs one unit to the right of the travel direction. Two zero radii also land here
    // and give the centres themselves.
    if (a + b == 0.0f)
    {
        zvVector4f d;
        d.setSub(pb, pa);
        zvVector4f offset = cross(d, up);
        const zvReal len = offset.length<3>().getReal();
        if (len > 0.0f)
            offset.setMul(offset, zvSimdReal(a / len));
        else
            offset.setZero();
        point1.setAdd(pa, offset);
        point2.setAdd(pb, offset);
    }
    else if (a == 0.0f)
    {
        calcTangentFromPoint(pa, pb, up, tp, n);
        point1 = pa;
        point2.setAdd(pa, tp);
    }
    else if (b == 0.0f)
    {
        // Solved backwards from the point. Seen from there, left is the right of the travel
        // direction, which is the side a positive first radius asks for.
        calcTangentFromPoint(pb, pa, up, tp, n);
        point1.setAdd(pb, tp);
        point2 = pb;
    }
    else
    {
        // The tangent meets the centre line at this fraction of the way from pa to pb. Radii 1 and
        // 1 give 0.5, between the circles; 1 and -3 give -0.5, behind the first; 3 and -1 give
        // 1.5, beyond the second.
        const zvReal ratio = a / (a + b);
        zvVector4f h;
        h.setSub(pb, pa);
        h.setMul(h, zvSimdReal(ratio));
        h.setAdd(h, pa);
        zvVector4f ca = pa, cb = pb;
        // When h lies outside the two centres, one circle is seen from the opposite direction to
        // the usual case. Negating its radius keeps the tangent on the intended side.
        if (ratio < 0.0f)
            ca.setComponent<3>(-a);
        if (ratio > 1.0f)
            cb.setComponent<3>(-b);
        calcTangentFromPoint(h, ca, up, tp, n);
        point1.setAdd(h, tp);
        calcTangentFromPoint(h, cb, up, tp, n);
        point2.setAdd(h, tp);
    }
    point1.setComponent<3>(0.0f);
    point2.setComponent<3>(0.0f);
}

// Builds the matrix that moves a point by minus twice its plane distance along the normal. For the
// plane (1, 0, 0, -5), column 0 becomes (-1, 0, 0) and the translation (10, 0, 0), so x = 7 maps
// to 3. The normal has to be unit length.
void zvaiEdgePathSteeringUtil::calcReflection(const zvVector4f& plane, zvMatrix4f& out)
{
    ZV_ASSERT(0x722E9503, std::fabs(plane.lengthSquared<3>().getReal() - 1.0f) <= 1.0f / 127.0f,
              "p.lengthSquared<3>().approxEqual(zvSimdReal_1, zvSimdReal_Inv_127)");
    zvVector4f n = plane;
    n.setComponent<3>(0.0f);
    out.setIdentity();
    out.m_col0.setSubMul(out.m_col0, n, zvSimdReal(2.0f * plane.getComponent<0>()));
    out.m_col1.setSubMul(out.m_col1, n, zvSimdReal(2.0f * plane.getComponent<1>()));
    out.m_col2.setSubMul(out.m_col2, n, zvSimdReal(2.0f * plane.getComponent<2>()));
    out.m_col3.setSubMul(out.m_col3, n, zvSimdReal(2.0f * plane.getComponent<3>()));
}

// Speed after covering distance under constant acceleration, from v² = u² + 2as, capped at
// maxSpeed. From 3 with acceleration 2 over 4 units it is sqrt(9 + 16) = 5: a maximum of 6 returns
// 5 and sets the flag, a maximum of 4 returns 4 and clears it.
zvReal zvaiEdgePathSteeringUtil::calcReachableSpeed(zvReal distance, zvReal maxSpeed, zvReal currentSpeed,
                                                    zvReal acceleration, bool& limitedByAcceleration)
{
    zvReal v;
    if (acceleration == 0.0f)
    {
        // Without acceleration the speed stays where it is.
        v = currentSpeed;
    }
    else
    {
        const zvReal disc = currentSpeed * currentSpeed + 2.0f * acceleration * distance;
        ZV_ASSERT(0x63165A12, disc >= 0.0f, "disc >= 0");
        // A negative discriminant means the follower stops before covering the distance.
        v = disc >= 0.0f ? std::sqrt(disc) : 0.0f;
    }
    limitedByAcceleration = v < maxSpeed;
    return limitedByAcceleration ? v : maxSpeed;
}

// Adds the two segment lengths but ignores small height changes. Each segment is judged alone:
// with axis z and threshold 0.5, a step of (3, 4, 0.2) counts as 5, while (3, 4, 12) keeps its
// height and counts as 13. The axis must be unit length.
zvReal zvaiEdgePathSteeringUtil::calcTwoSegmentLength(const zvVector4f& p0, const zvVector4f& p1, const zvVector4f& p2,
                                                      const zvVector4f& axis, zvReal threshold)
{
    auto segment = [&](const zvVector4f& a, const zvVector4f& b)
    {
        zvVector4f d;
        d.setSub(b, a);
        const zvReal along = dot3(d, axis);
        if (std::fabs(along) < threshold)
        {
            d.setSubMul(d, axis, zvSimdReal(along));
        }
        return d.length<3>().getReal();
    };
    return segment(p0, p1) + segment(p1, p2);
}

// Tests the point, seen along up, against a capsule whose radius changes linearly from the left
// corner to the right one. The boundary itself counts as outside.
bool zvaiEdgePathSteeringUtil::isInsideCapsule(const zvVector4f& point, const zvVector4f& left, const zvVector4f& right,
                                               const zvVector4f& up)
{
    const zvReal lw = left.getComponent<3>(), rw = right.getComponent<3>();
    ZV_ASSERT(0x439F5B62, !(lw != 0.0f && rw != 0.0f && (lw < 0.0f) == (rw < 0.0f)), "Radii must have opposite signs");
    zvVector4f seg, rel;
    seg.setSub(right, left);
    rel.setSub(point, left);
    seg = project(seg, up);
    rel = project(rel, up);
    const zvReal len2 = dot3(seg, seg);
    ZV_ASSERT(0x439F5B63, len2 > 0.0f, "Capsule points must be distinct");
    const zvReal t = len2 > 0.0f ? zvClamp(dot3(rel, seg) / len2, 0.0f, 1.0f) : 0.0f;
    zvVector4f off;
    off.setSubMul(rel, seg, zvSimdReal(t));
    // The right radius is negated to share the left one's sign before blending. With -0.5 and 0.3,
    // halfway gives -0.4; squaring below removes the sign.
    const zvReal radius = lw + t * (-rw - lw);
    return dot3(off, off) < radius * radius;
}

// Yields the transform from the edge's section into the frame steering works in: section
// sectionId, or world space when that is negative. Returns 0 on success, otherwise a code that
// calcLocalGoal passes straight on, with out left as identity.
int zvaiEdgePathSteeringUtil::getSectionTransform(int sectionId, const zvaiEdgePath::Edge& edge,
                                                  const zvaiStreamingCollection* collection, zvMatrix4f& out)
{
    out.setIdentity();
    const int edgeSection = edge.getSectionId();
    // An id outside the collection, including -1 for an edge without a face, and a null collection
    // both read as an unloaded section.
    auto instanceAt = [&](int s) -> const zvaiNavMeshInstance*
    { return collection && s >= 0 && s < collection->getNumInstanceInfos() ? collection->getInstanceAt(s) : ZV_NULL; };
    if (sectionId < 0)
    {
        // An edge without a face has no section frame to apply, so its points are used unchanged.
        if (edge.m_edge.m_faceKey.m_key == ZVAI_INVALID_PACKED_KEY)
        {
            return 0;
        }
        ZV_ASSERT(0x2F938F40, collection != ZV_NULL, "streamingCollection");
        const zvaiNavMeshInstance* instance = instanceAt(edgeSection);
        if (instance == ZV_NULL)
        {
            ZV_ASSERT(0x311F6615, false,
                      "Sections in an edge path must not be unloaded while the edge path is being used");
            return LOCAL_GOAL_EDGE_SECTION_UNLOADED;
        }
        out.set(instance->getReferenceFrame().getTransform());
        return 0;
    }
    ZV_ASSERT(0x311F6614, collection != ZV_NULL, "A streaming collection must be provided if sections are being used");
    const zvaiNavMeshInstance* steering = instanceAt(sectionId);
    // Checked before the equal-section shortcut, so an unloaded steering section is reported even
    // when the edge belongs to it.
    if (steering == ZV_NULL)
    {
        return LOCAL_GOAL_STEERING_SECTION_UNLOADED;
    }
    if (edgeSection == sectionId)
    {
        return 0;
    }
    const zvaiNavMeshInstance* instance = instanceAt(edgeSection);
    if (instance == ZV_NULL)
    {
        return LOCAL_GOAL_EDGE_SECTION_UNLOADED;
    }
    zvMatrix4f ts, te, inv;
    ts.set(steering->getReferenceFrame().getTransform());
    te.set(instance->getReferenceFrame().getTransform());
    inv.setIdentity();
    inv.setInverse(ts, 1e-6f);
    // Goes from the edge's section to world and then into the steering section; the order of the
    // factors matters.
    out.setMul(inv, te);
    return 0;
}

// Computes the next thing to steer at. The first loop skips edges already crossed until one opens
// a funnel, and the second narrows it until a corner blocks the way or the path ends. The
// direction is relative to position. localGoalPlane stays zero unless a user edge is met before
// the goal is settled.
int zvaiEdgePathSteeringUtil::calcLocalGoal(zvaiEdgePath& edgePath, const zvaiEdgePath::TraversalState& state,
                                            const zvVector4f& position, int sectionId,
                                            const zvaiStreamingCollection* collection, zvVector4f& goalDirection,
                                            zvVector4f& goalSideNormal, zvVector4f& goalCorner,
                                            zvVector4f& localGoalPlane, int& goalEdgeIndex, bool& goalIsLeft)
{
    localGoalPlane.setZero();
    const int n = edgePath.getNumEdges();
    const int first = zvMax2(int(state.m_currentEdgeIndex), 0);
    if (first >= n)
    {
        return LOCAL_GOAL_NO_EDGES;
    }
    const zvVector4f up = edgePath.getEdge(first).m_up;
    zvMatrix4f t;
    const int sectionResult = getSectionTransform(sectionId, edgePath.getEdge(first), collection, t);
    if (sectionResult != 0)
    {
        return sectionResult;
    }
    Goal goal = {&goalDirection, &goalSideNormal, &goalCorner, &goalEdgeIndex, &goalIsLeft, up};

    Side left, right;
    bool planeSet = false;
    bool mirrorArmed = false;
    bool mirrored = false;
    zvVector4f mirrorPlane;
    mirrorPlane.setZero();
    int k = first;
    bool funnel = false;
    // The increment still runs after funnel is set, so k leaves the loop on the edge after the one
    // that opened it. Together with the advance below, this lets the second loop continue without
    // repeating an edge.
    for (; k < n && !funnel; ++k)
    {
        const Edge& edge = edgePath.getEdge(k);
        Corners c = cornersOf(t, edge, false);
        calcTangentsFromPoint(position, position, c.m_left, c.m_right, up, left.m_tangent, right.m_tangent,
                              left.m_normal, right.m_normal);
        left.m_corner = c.m_left;
        right.m_corner = c.m_right;
        left.m_edge = right.m_edge = k;
        advance(t, edge);
        if (edge.isUserEdge())
        {
            ZV_ASSERT(0x4A30E803, c.m_left.getComponent<3>() == 0.0f && c.m_right.getComponent<3>() == 0.0f,
                      "leftCorner.getW().isEqualZero() && rightCorner.getW().isEqualZero()");
            // A user edge can be met with its ends reversed. If the right tangent lies to the left
            // of the left one, the sides trade places whole, which also makes the plane built next
            // face forward.
            if (dot3(right.m_tangent, left.m_normal) > 0.0f)
            {
                const Side s = left;
                left = right;
                right = s;
            }
            mirrorPlane = userEdgePlane(left.m_corner, right.m_corner, up);
            localGoalPlane = mirrorPlane;
            // Negating all four lanes keeps the same plane but turns its positive side towards the
            // near side, where the follower still is.
            localGoalPlane.setNeg<4>(localGoalPlane);
            planeSet = true;
            mirrorArmed = true;
            // A user edge opens the funnel whatever its width, so it is not skipped as already
            // crossed.
            funnel = true;
        }
        else if (dot3(left.m_tangent, right.m_normal) > 0.001f)
        {
            funnel = true;
        }
        else
        {
            zvVector4f toR, toL;
            toR.setSub(c.m_right, position);
            toL.setSub(c.m_left, position);
            const zvReal side = dot3(up, cross(toR, toL));
            // The tangents do not open here. A non-negative side means the bare end points are
            // still ahead, so the corner radii are what close the gap or the edge is a point. A
            // negative side, or standing on the edge, counts as crossed and the loop moves on.
            if (side >= 0.0f && !standsOnEdge(side, toL, toR, up))
            {
                // With a known face the follower really is in front of this edge, so the nearer
                // corner is the goal. Without one the edge merely starts the funnel and later
                // edges decide.
                if (state.m_faceEdgeIndex >= 0)
                {
                    const bool isLeft = dot3(left.m_tangent, left.m_tangent) < dot3(right.m_tangent, right.m_tangent);
                    const Side& s = isLeft ? left : right;
                    goal.set(s.m_tangent, s.m_corner, k, isLeft, false);
                    return LOCAL_GOAL_FOUND;
                }
                funnel = true;
            }
        }
    }
    // Each remaining edge counted as crossed. left still holds the last edge, so its left corner
    // serves as the goal, without a side normal.
    if (!funnel)
    {
        goalDirection = left.m_tangent;
        goalCorner = left.m_corner;
        goalEdgeIndex = n - 1;
        goalSideNormal.setZero();
        goalIsLeft = true;
        return LOCAL_GOAL_FOUND;
    }

    for (; k < n; ++k)
    {
        const Edge& edge = edgePath.getEdge(k);
        // Tested only against the edge right after a user edge. Once reflected, t and mirrored
        // carry the state to the edges that follow.
        if (mirrorArmed)
        {
            applyMirror(t, mirrored, mirrorPlane, edge);
            mirrorArmed = false;
        }
        Corners c = cornersOf(t, edge, mirrored);
        zvVector4f tpl, tpr, nl, nr;
        calcTangentsFromPoint(position, position, c.m_left, c.m_right, up, tpl, tpr, nl, nr);
        // Same reordering as in the first loop, here for tangents, normals and corners. All three
        // pairs must move together or the mask would mix sides.
        if (edge.isUserEdge() && dot3(tpr, nl) > 0.0f)
        {
            zvVector4f s = tpl;
            tpl = tpr;
            tpr = s;
            s = nl;
            nl = nr;
            nr = s;
            s = c.m_left;
            c.m_left = c.m_right;
            c.m_right = s;
        }
        const int mask = sideMask(left, right, nl, tpr, nr);
        switch (decide(mask))
        {
        case KEEP:
            break;
        case NEW_LEFT:
            left = {tpl, nl, c.m_left, k};
            break;
        case NEW_RIGHT:
            right = {tpr, nr, c.m_right, k};
            break;
        case NEW_BOTH:
            left = {tpl, nl, c.m_left, k};
            right = {tpr, nr, c.m_right, k};
            break;
        case GOAL_CURRENT_LEFT:
            goal.set(left.m_tangent, left.m_corner, left.m_edge, true, false);
            return LOCAL_GOAL_FOUND;
        case GOAL_CURRENT_RIGHT:
            goal.set(right.m_tangent, right.m_corner, right.m_edge, false, true);
            return LOCAL_GOAL_FOUND;
        case GOAL_NEARER_NEW:
        {
            // Tangent lengths are distances to the touching points, so the shorter one is reached
            // first. Equal lengths, as with a point goal, select the right.
            const bool isLeft = dot3(tpl, tpl) < dot3(tpr, tpr);
            goal.set(isLeft ? tpl : tpr, isLeft ? c.m_left : c.m_right, k, isLeft, false);
            return LOCAL_GOAL_FOUND;
        }
        case GOAL_BY_OVERLAP:
            // The edge is closed yet neither side clearly blocks it. The right corner is taken
            // when its tangent points into the same half-space as the new left tangent, the left
            // corner otherwise.
            if (dot3(right.m_tangent, tpl) > 0.0f)
                goal.set(right.m_tangent, right.m_corner, right.m_edge, false, true);
            else
                goal.set(left.m_tangent, left.m_corner, left.m_edge, true, false);
            return LOCAL_GOAL_FOUND;
        case GOAL_NEW_RIGHT:
            goal.set(tpr, c.m_right, k, false, true);
            return LOCAL_GOAL_FOUND;
        case GOAL_NEW_LEFT:
            goal.set(tpl, c.m_left, k, true, false);
            return LOCAL_GOAL_FOUND;
        }
        advance(t, edge);
        if (edge.isUserEdge())
        {
            mirrorPlane = userEdgePlane(c.m_left, c.m_right, up);
            // Only the first user edge supplies localGoalPlane, while mirrorPlane follows the
            // latest one.
            if (!planeSet)
            {
                localGoalPlane = mirrorPlane;
                localGoalPlane.setNeg<4>(localGoalPlane);
                planeSet = true;
            }
            mirrorArmed = true;
        }
    }

    // Reached, for instance, when the first remaining edge is a point goal and the face is
    // unknown: it opens the funnel and nothing follows. The goal is then the point itself.
    if (edgePath.getEdge(left.m_edge).isPoint())
    {
        goalDirection = left.m_tangent;
        goalCorner = left.m_corner;
        goalEdgeIndex = left.m_edge;
        goalSideNormal.setZero();
        goalIsLeft = true;
        return LOCAL_GOAL_FOUND;
    }
    // The path ends in an edge with room on both sides, so the aim is midway between the tangents.
    // The corner's w is averaged too, and radii of -0.5 and 0.5 cancel to 0. The edge index comes
    // from the left side even if the right was set by another edge.
    goalDirection.setAdd(left.m_tangent, right.m_tangent);
    goalDirection.setMul(goalDirection, zvSimdReal(0.5f));
    goalCorner.setAdd(left.m_corner, right.m_corner);
    goalCorner.setMul(goalCorner, zvSimdReal(0.5f));
    goalSideNormal.setZero();
    goalEdgeIndex = left.m_edge;
    goalIsLeft = true;
    return LOCAL_GOAL_OPEN_END;
}

int zvaiEdgePathSteeringUtil::calcLocalGoal(zvaiEdgePath& edgePath, const zvaiEdgePath::TraversalState& state,
                                            const zvVector4f& position, int sectionId,
                                            const zvaiStreamingCollection* collection, zvVector4f& goalDirection,
                                            zvVector4f& goalSideNormal, zvVector4f& goalCorner,
                                            zvVector4f& localGoalPlane)
{
    int edgeIndex;
    bool isLeft;
    return calcLocalGoal(edgePath, state, position, sectionId, collection, goalDirection, goalSideNormal, goalCorner,
                         localGoalPlane, edgeIndex, isLeft);
}

// Searches once per corner and side, then answers from the path. A last edge, an overlap and
// running out of edges are all stored as no corner, so a failed search is not repeated either. A
// found corner is read back through the path, so first and later calls answer from the same stored
// form.
bool zvaiEdgePathSteeringUtil::getFollowingCorner(zvaiEdgePath& edgePath, int edgeIndex, bool isLeft,
                                                  int& cornerEdgeIndex, bool& cornerIsLeft)
{
    if (edgePath.isFollowingCornerCalculated(edgeIndex, isLeft))
    {
        return edgePath.getFollowingCorner(edgeIndex, isLeft, cornerEdgeIndex, cornerIsLeft);
    }
    if (findFollowingCorner(edgePath, edgeIndex, isLeft, cornerEdgeIndex, cornerIsLeft) == FOLLOWING_CORNER_FOUND)
    {
        edgePath.setFollowingCorner(edgeIndex, isLeft, cornerEdgeIndex, cornerIsLeft);
        return edgePath.getFollowingCorner(edgeIndex, isLeft, cornerEdgeIndex, cornerIsLeft);
    }
    edgePath.setNoFollowingCorner(edgeIndex, isLeft);
    return false;
}

// Looks for the corner the path turns at after rounding the given one, working in the start edge's
// frame. The outputs are written only when FOLLOWING_CORNER_FOUND is returned.
int zvaiEdgePathSteeringUtil::findFollowingCorner(const zvaiEdgePath& edgePath, int edgeIndex, bool isLeft,
                                                  int& cornerEdgeIndex, bool& cornerIsLeft)
{
    const int n = edgePath.getNumEdges();
    if (edgeIndex >= n - 1)
    {
        return FOLLOWING_CORNER_LAST_EDGE;
    }
    const Edge& start = edgePath.getEdge(edgeIndex);
    const zvVector4f up = start.m_up;
    zvVector4f c0 = isLeft ? start.m_left : start.m_right;
    // Edges store the sign for arriving at a corner. Leaving it needs the opposite sign, so that
    // the tangent starts on the side the path passes.
    c0.setComponent<3>(-c0.getComponent<3>());
    const zvVector4f other = isLeft ? start.m_right : start.m_left;

    // The funnel's sides are tangent vectors from c0; the side of c0 stays pinned to c0 until it moves.
    zvVector4f p1, p2;
    calcTangentBetweenCircles(c0, other, up, p1, p2);
    Side left, right;
    zvVector4f opening;
    opening.setSub(p2, p1);
    Side openSide = {opening, cross(up, opening), other, edgeIndex};
    zvVector4f zero;
    zero.setZero();
    // While the path still turns around c0 that side has no direction, hence the zero tangent. Its
    // dot products are all 0, which sets its two mask bits each time, and the pinned branches
    // below therefore mask them out.
    Side pinned = {zero, zero, c0, edgeIndex};
    left = isLeft ? pinned : openSide;
    right = isLeft ? openSide : pinned;
    bool isPinned = true;

    zvMatrix4f t = start.m_followingTransform;
    bool mirrorArmed = start.isUserEdge();
    bool mirrored = false;
    zvVector4f mirrorPlane = userEdgePlane(start.m_left, start.m_right, up);
    const zvReal r0 = std::fabs(c0.getComponent<3>());

    for (int k = edgeIndex + 1; k < n; ++k)
    {
        const Edge& edge = edgePath.getEdge(k);
        if (mirrorArmed)
        {
            applyMirror(t, mirrored, mirrorPlane, edge);
            mirrorArmed = false;
        }
        const Corners c = cornersOf(t, edge, mirrored);
        const zvVector4f& opposite = isLeft ? c.m_right : c.m_left;
        zvVector4f gap;
        gap.setSub(opposite, c0);
        gap = project(gap, up);
        // Circles that overlap in the plane have no line passing between them. With radii of 0.5
        // each, a gap of 0.9 ends the search here, while exactly 1.0 goes on.
        if (gap.length<3>().getReal() < r0 + std::fabs(opposite.getComponent<3>()))
        {
            return FOLLOWING_CORNER_OVERLAP;
        }
        zvVector4f tpl, tpr, nl, nr;
        tpl.setZero();
        tpr.setZero();
        nl.setZero();
        nr.setZero();
        zvVector4f unsignedC0 = c0;
        // Restores the sign stored in the edges so that all four lanes can be compared.
        unsignedC0.setComponent<3>(-c0.getComponent<3>());
        const bool leftIsC0 = c.m_left.allEqual<4>(unsignedC0, zvSimdReal(0.001f));
        const bool rightIsC0 = c.m_right.allEqual<4>(unsignedC0, zvSimdReal(0.001f));
        // A corner that is still c0 keeps zero vectors, since calcTangentBetweenCircles requires
        // two distinct centres.
        if (!leftIsC0)
        {
            calcTangentBetweenCircles(c0, c.m_left, up, p1, p2);
            tpl.setSub(p2, p1);
            nl = cross(up, tpl);
        }
        if (!rightIsC0)
        {
            calcTangentBetweenCircles(c0, c.m_right, up, p1, p2);
            tpr.setSub(p2, p1);
            nr = cross(up, tpr);
        }
        const int mask = sideMask(left, right, nl, tpr, nr);
        auto nearer = [&]()
        {
            cornerEdgeIndex = k;
            cornerIsLeft = dot3(tpl, tpl) < dot3(tpr, tpr);
            return FOLLOWING_CORNER_FOUND;
        };
        const Side newLeft = {tpl, nl, c.m_left, k};
        const Side newRight = {tpr, nr, c.m_right, k};
        if (isPinned && !isLeft)
        {
            // The edge still turns around c0 on the right, so the pin stays and only the left side
            // can narrow.
            if (rightIsC0)
            {
                if (mask & 1)
                    left = newLeft;
            }
            else
            {
                // Keeps bits 1, 2 and 16; bits 4 and 8 belong to the pinned right side. The right
                // corner has left c0, so 0 and 1 unpin it, 17 and 19 mean a closed edge inside the
                // left side, and the rest turn at the current left corner.
                switch (mask & 0x13)
                {
                case 0:
                    right = newRight;
                    isPinned = false;
                    break;
                case 1:
                    left = newLeft;
                    right = newRight;
                    isPinned = false;
                    break;
                case 17:
                case 19:
                    return nearer();
                default:
                    cornerEdgeIndex = left.m_edge;
                    cornerIsLeft = true;
                    return FOLLOWING_CORNER_FOUND;
                }
            }
        }
        else if (isPinned)
        {
            if (leftIsC0)
            {
                if (mask & 8)
                    right = newRight;
            }
            else
            {
                // Mirror image of the case above, with bits 4, 8 and 16. With zero radii, c0 at
                // the origin and a right tangent of (3, -3), an edge from (4, 1) to (3, -3) gives
                // 8: both sides are taken from it and the pin is released.
                switch (mask & 0x1C)
                {
                case 0:
                    left = newLeft;
                    isPinned = false;
                    break;
                case 8:
                    left = newLeft;
                    right = newRight;
                    isPinned = false;
                    break;
                case 24:
                case 28:
                    return nearer();
                default:
                    cornerEdgeIndex = right.m_edge;
                    cornerIsLeft = false;
                    return FOLLOWING_CORNER_FOUND;
                }
            }
        }
        else
        {
            switch (decide(mask))
            {
            case KEEP:
                break;
            case NEW_LEFT:
                left = newLeft;
                break;
            case NEW_RIGHT:
                right = newRight;
                break;
            case NEW_BOTH:
                left = newLeft;
                right = newRight;
                break;
            case GOAL_CURRENT_LEFT:
                cornerEdgeIndex = left.m_edge;
                cornerIsLeft = true;
                return FOLLOWING_CORNER_FOUND;
            case GOAL_CURRENT_RIGHT:
                cornerEdgeIndex = right.m_edge;
                cornerIsLeft = false;
                return FOLLOWING_CORNER_FOUND;
            case GOAL_NEARER_NEW:
                return nearer();
            case GOAL_BY_OVERLAP:
            {
                const bool useRight = dot3(right.m_tangent, tpl) > 0.0f;
                cornerEdgeIndex = useRight ? right.m_edge : left.m_edge;
                cornerIsLeft = !useRight;
                return FOLLOWING_CORNER_FOUND;
            }
            case GOAL_NEW_RIGHT:
                cornerEdgeIndex = k;
                cornerIsLeft = false;
                return FOLLOWING_CORNER_FOUND;
            case GOAL_NEW_LEFT:
                cornerEdgeIndex = k;
                cornerIsLeft = true;
                return FOLLOWING_CORNER_FOUND;
            }
        }
        // A point goal ends the search even when the funnel could still take it in; it is reported
        // as a left corner of its edge.
        if (edge.isPoint())
        {
            cornerEdgeIndex = k;
            cornerIsLeft = true;
            return FOLLOWING_CORNER_FOUND;
        }
        advance(t, edge);
        if (edge.isUserEdge())
        {
            // Uses the corners as unfolded and possibly mirrored, so the plane is in the same
            // frame as t when the next edge is tested against it.
            mirrorPlane = userEdgePlane(c.m_left, c.m_right, up);
            mirrorArmed = true;
        }
    }
    return FOLLOWING_CORNER_EDGES_RAN_OUT;
}
