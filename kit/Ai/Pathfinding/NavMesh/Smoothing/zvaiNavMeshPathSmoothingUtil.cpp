/*
 * Turns a corridor of mesh edges into path points from a start to a goal. smoothPath picks the
 * method: the simple smoother written out here, or string pulling, which is done by
 * zvaiStringPulling; addStraightPath uses that class too. Both entry points wrap the caller's
 * array or fixed block in a zvaiPathPointBuffer, let the chosen method write into it, and then
 * check that no point was lost. The simple smoother turns the edges into portals, walks through
 * them placing one point on each, and relaxes those points before writing them.
 */
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiNavMeshPathSmoothingUtil.h>

#include <Ai/Pathfinding/Astar/Search/NavMeshSearch/zvaiNavMeshSectionGraph.h>
#include <Ai/Pathfinding/NavMesh/Smoothing/zvaiStringPulling.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/LocalArray/zvLocalArray.h>

namespace
{
    // Float machine epsilon, 2 to the power -23. closestApproach treats a denominator at or below
    // it as parallel lines.
    constexpr zvReal s_epsilon = 1.1920929e-07f;

    /// The buffer's array drops a point it cannot grow for: then the writer failed, and the array is given
    /// back as it was rather than as a path with gaps.
    bool keptEveryPoint(zvArray<zvaiPath::PathPoint>* array, int sizeBefore, const zvaiPathPointBuffer& buffer)
    {
        // An array that held 3 points and was sent 5 must now hold 8; with 7 it is cut back to 3.
        // Output to a fixed block has no array and passes here.
        if (array == ZV_NULL || array->getSize() == sizeBefore + buffer.m_numAdded)
        {
            return true;
        }
        array->setSize(sizeBefore);
        return false;
    }

    // One edge to be crossed. An ordinary corridor edge gives one portal, and a user edge gives
    // two when its far side is loaded.
    struct Portal
    {
        /// w 0 and 1, so that a point A + t (B - A) carries t in w.
        zvVector4f m_left;
        zvVector4f m_right;
        zvaiPackedKey m_key;
        // Stays 0 unless the edge is a user edge that has data.
        zvUint32 m_userData;
        // 0 for an ordinary edge, 1 for the near side of a user edge, 2 for its far side. The
        // relaxation treats each kind differently, and the value is written out with the point.
        zvUint8 m_type;
    };

    // Tells which clamped parameters ended exactly on a limit: S for the segment, T for the
    // portal. No flag at all means that both lie strictly inside.
    enum ApproachFlags
    {
        S_ONE = 1,
        S_ZERO = 2,
        T_ONE = 4,
        T_ZERO = 8
    };

    // Three components only: w holds the portal parameter and must not enter the geometry.
    zvReal dot(const zvVector4f& a, const zvVector4f& b)
    {
        return a.dot<3>(b).getReal();
    }

    zvReal clamp01(zvReal x)
    {
        return zvMin2(zvMax2(x, 0.0f), 1.0f);
    }

    /// Parameter on portal A -> A + H of the closest approach to segment P -> P + D1, with its flags.
    zvReal closestApproach(const zvVector4f& p, const zvVector4f& d1, const zvVector4f& a, const zvVector4f& h,
                           int* flagsOut = ZV_NULL)
    {
        zvVector4f ap;
        ap.setSub(a, p);
        const zvReal hh = dot(h, h);
        const zvReal dd = dot(d1, d1);
        const zvReal hd = dot(h, d1);
        // Zero when the lines are parallel or when either has no length. In that case s becomes 1,
        // the end of the segment, instead of the result of a division by almost nothing.
        const zvReal den = dd * hh - hd * hd;
        const zvReal s =
            den <= s_epsilon ? 1.0f : clamp01((hh * dot(d1, ap) - dot(ap, h) * hd) / zvMax2(den, s_epsilon));
        zvVector4f q;
        q.setAddMul(p, d1, zvSimdReal(s));
        q.setSub(q, a);
        // Projects the point at s back onto the portal. For P (0,0,0), D1 (4,0,0), A (2,-1,0) and
        // H (0,2,0), den is 64, s is 0.5 and t is 0.5. A portal without length gives 0.
        const zvReal t = hh > 0.0f ? clamp01(dot(q, h) / hh) : 0.0f;
        if (flagsOut)
        {
            zvVector4f back;
            back.setAddMul(a, h, zvSimdReal(t));
            back.setSub(back, p);
            // Computed anew from the clamped t, so it describes the portal point really returned.
            // The exact comparisons below work because clamp01 returns precisely 0 or 1 at its
            // limits.
            const zvReal s2 = dd > 0.0f ? clamp01(dot(back, d1) / dd) : 0.0f;
            *flagsOut = (s2 == 1.0f ? S_ONE : 0) | (s2 == 0.0f ? S_ZERO : 0) | (t == 1.0f ? T_ONE : 0) |
                        (t == 0.0f ? T_ZERO : 0);
        }
        return t;
    }

    // All four components are interpolated, so w of the result equals t. The relaxation reads it
    // back from there.
    zvVector4f onPortal(const Portal& portal, zvReal t)
    {
        zvVector4f p;
        p.setInterpolate(portal.m_left, portal.m_right, zvSimdReal(t));
        return p;
    }

    /// Parameter on portal k where segment from -> to crosses it.
    zvReal crossing(const Portal& portal, const zvVector4f& from, const zvVector4f& to)
    {
        zvVector4f d;
        d.setSub(to, from);
        zvVector4f h;
        h.setSub(portal.m_right, portal.m_left);
        // The result is clamped to [0, 1], so a segment that passes beside the portal still yields
        // a point on its edge.
        return closestApproach(from, d, portal.m_left, h);
    }

    zvaiPackedKey faceNormal(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, bool computeNormals,
                             const zvVector4f& up, zvVector4f& out)
    {
        // The up vector remains the answer when normals are not wanted, the key is invalid or the
        // section has no instance.
        out = up;
        if (computeNormals && faceKey != ZVAI_INVALID_PACKED_KEY)
        {
            // The section number is in the bits from 22 upwards: key 0x00C00005 belongs to section
            // 3. The call changes the accessor that the caller shares.
            accessor.setSection(int(faceKey >> 22));
            if (accessor.getInstance())
            {
                zvaiNavMeshUtils::calcFaceNormalWorld(*accessor.getInstance(), int(zvaiGetIndexFromPacked(faceKey)),
                                                      out);
            }
        }
        return faceKey;
    }
} // namespace

// Works in three stages: collect portals and normals, walk to a first path, relax it. The buffer
// is written only at the end, so the early returns add no point. The accessor and buffer in the
// input must not be null.
bool zvaiNavMeshPathSmoothingUtil::simpleSmooth(const SimpleSmoothInput& input, bool computeNormals)
{
    zvaiSectionAccessor& accessor = *input.m_accessor;
    const int n = input.m_corridor.getSize();
    // Sized for the worst case, where every edge is a user edge with two portals, plus start and
    // goal. A corridor of 3 edges needs at most 6 portals and 8 points.
    zvLocalArray<zvVector4f> points(2 * n + 2);
    zvLocalArray<zvVector4f> normals(2 * n + 2);
    zvLocalArray<Portal> portals(2 * n);
    // The walk writes into this room without asking for more: refused it, nothing is written.
    if (points.reserve(2 * n + 2) != ZV_SUCCESS || normals.reserve(2 * n + 2) != ZV_SUCCESS ||
        portals.reserve(2 * n) != ZV_SUCCESS)
    {
        return false;
    }

    // Every key must name a loaded section: a bad corridor writes nothing.
    for (int i = 0; i < n; ++i)
    {
        const zvaiPackedKey key = input.m_corridor[i];
        const zvUint32 section = key >> 22;
        // The order of the tests matters: the section must be in range before it indexes the
        // instance table, and the instance must exist before its edges are counted.
        if (key == ZVAI_INVALID_PACKED_KEY || section >= ZVAI_MAX_NUM_SECTIONS || int(section) >= input.m_numSections ||
            !accessor.m_instanceInfos[section].m_instancePtr ||
            zvaiGetIndexFromPacked(key) >= zvUint32(accessor.m_instanceInfos[section].m_instancePtr->getNumEdges()))
        {
            ZV_ASSERT(0x5A1C0E40, false, "thisRuntimeId >= 0 && thisRuntimeId < (int) ZVAI_MAX_NUM_SECTIONS");
            return false;
        }
    }

    zvVector4f normal;
    faceNormal(accessor, input.m_startFaceKey, computeNormals, input.m_up, normal);
    // Normals run parallel to the points: one for the start, one per portal, one for the goal.
    // Each portal takes the normal of the face entered through it.
    normals.pushBack(normal);
    // With an empty corridor start and goal share a face, so the goal point takes its section from
    // this key.
    zvaiPackedKey goalKey = input.m_startFaceKey;
    for (int i = 0; i < n; ++i)
    {
        const zvaiPackedKey key = input.m_corridor[i];
        const int section = int(key >> 22);
        zvVector4f a;
        zvVector4f b;
        const zvaiNavMesh::EdgeData* data;
        const zvaiNavMesh::Edge& edge = accessor.getEdgePointsWorldByKey(key, a, b, data);
        const zvaiPackedKey oppositeEdge = zvaiGlobalOppositeKey(edge, edge.m_oppositeEdge, section);
        const zvaiPackedKey oppositeFace = zvaiGlobalOppositeKey(edge, edge.m_oppositeFace, section);
        const bool user = edge.isUserEdge();
        Portal portal = {a, b, key, user && data ? zvUint32(*data) : 0u, zvUint8(user ? 1 : 0)};
        portal.m_left.setComponent<3>(0.0f);
        portal.m_right.setComponent<3>(1.0f);
        portals.pushBack(portal);
        faceNormal(accessor, oppositeFace, computeNormals, input.m_up, normal);
        normals.pushBack(normal);
        // The far side gets a portal of its own only if its section is loaded. It reuses the
        // normal just computed, because both portals lead into the same face.
        if (user && oppositeEdge != ZVAI_INVALID_PACKED_KEY && (oppositeEdge >> 22) < ZVAI_MAX_NUM_SECTIONS &&
            accessor.m_instanceInfos[oppositeEdge >> 22].m_instancePtr)
        {
            const zvaiNavMesh::Edge& far = accessor.getEdgePointsWorldByKey(oppositeEdge, a, b, data);
            Portal farPortal = {a, b, oppositeEdge, far.isUserEdge() && data ? zvUint32(*data) : 0u, 2};
            farPortal.m_left.setComponent<3>(0.0f);
            farPortal.m_right.setComponent<3>(1.0f);
            portals.pushBack(farPortal);
            normals.pushBack(normal);
        }
        // After the last edge this holds the opposite edge, whose section is given to the goal
        // point.
        goalKey = oppositeEdge;
    }
    // The goal lies on the face entered last, so that normal is repeated.
    normals.pushBack(normal);

    // Walk: one point per portal, corners where the window through the portals closes.
    const int numPortals = portals.getSize();
    points.setSize(numPortals + 2);
    points[0] = input.m_startPoint;
    zvVector4f goal = input.m_goalPoint;
    // c is the next portal to cross and p the last corner fixed. Each round finds the next corner
    // and fills in the points up to it.
    int c = 0;
    zvVector4f p = input.m_startPoint;
    while (c < numPortals)
    {
        const Portal& pc = portals[c];
        zvVector4f h;
        h.setSub(pc.m_right, pc.m_left);
        // The window on portal c through which p still sees the portals examined so far. loPortal
        // and hiPortal remember which portal set each side, as a corner is placed there when the
        // window closes.
        zvReal lo = 0.0f;
        zvReal hi = 1.0f;
        int loPortal = c;
        int hiPortal = c;
        int cornerPortal = -1;
        zvVector4f corner = goal;
        // The index numPortals stands for the goal, treated as a portal whose two ends coincide.
        for (int i = c + 1; i <= numPortals && cornerPortal < 0; ++i)
        {
            const bool last = i == numPortals;
            const zvVector4f targetL = last ? goal : portals[i].m_left;
            const zvVector4f targetR = last ? goal : portals[i].m_right;
            zvVector4f dl;
            dl.setSub(targetL, p);
            zvVector4f dr;
            dr.setSub(targetR, p);
            int flagsL;
            int flagsR;
            // Shows where the lines from p to both ends of the target pass through portal c, so
            // every target is compared on the same scale.
            const zvReal tL = closestApproach(p, dl, pc.m_left, h, &flagsL);
            const zvReal tR = closestApproach(p, dr, pc.m_left, h, &flagsR);
            if (((flagsL | flagsR) & (S_ONE | S_ZERO)) != 0)
            {
                // The target lies outside the strip of portal c: corner on the portal before it.
                const zvReal lo2 = flagsL == 0 ? zvMax2(lo, tL) : lo;
                const zvReal hi2 = flagsR == 0 ? zvMin2(hi, tR) : hi;
                const Portal& prev = portals[i - 1];
                // Keeping both crossings within 0.05 and 0.95 holds the corner off the ends of the
                // edge. Crossings at 0.2 and 0.6 put it at 0.4.
                const zvReal t1 = zvMin2(zvMax2(crossing(prev, p, onPortal(pc, lo2)), 0.05f), 0.95f);
                const zvReal t2 = zvMin2(zvMax2(crossing(prev, p, onPortal(pc, hi2)), 0.05f), 0.95f);
                cornerPortal = i - 1;
                corner = onPortal(prev, 0.5f * (t1 + t2));
            }
            else if (lo >= tR)
            {
                // The whole target lies to the left of the window, so the path turns at the portal
                // that set the left side, a tenth of the way in from its left end.
                cornerPortal = loPortal;
                corner = onPortal(portals[loPortal], 0.1f);
            }
            else if (hi > tL)
            {
                if (last)
                {
                    // The window is still open at the goal, so the rest of the way is one straight
                    // line.
                    cornerPortal = numPortals;
                    corner = goal;
                }
                else
                {
                    // Narrows the window. From [0, 1], a target seen between 0.3 and 0.7 leaves
                    // [0.3, 0.7]; if the next one begins at 0.8, the branch below turns at the
                    // portal that set 0.7.
                    if (tL > lo)
                    {
                        lo = tL;
                        loPortal = i;
                    }
                    if (tR < hi)
                    {
                        hi = tR;
                        hiPortal = i;
                    }
                }
            }
            else
            {
                cornerPortal = hiPortal;
                corner = onPortal(portals[hiPortal], 0.9f);
            }
        }
        if (cornerPortal < 0)
        {
            cornerPortal = numPortals;
            corner = goal;
        }
        for (int k = c; k < cornerPortal; ++k)
        {
            // Portals passed before the corner get the point where the straight line to it crosses
            // them. The index is one higher because points[0] is the start.
            points[k + 1] = onPortal(portals[k], crossing(portals[k], p, corner));
        }
        // A corner at numPortals is the goal itself, which is stored once after the loop.
        if (cornerPortal < numPortals)
        {
            points[cornerPortal + 1] = corner;
        }
        p = corner;
        // The corner is never on a portal before c, so c grows in each round and the walk ends.
        c = cornerPortal + 1;
    }
    // Without portals the walk is skipped, and the path is just start and goal.
    points[numPortals + 1] = goal;
    ZV_ASSERT(0x5A1C0E41, points.getSize() == numPortals + 2, "points.getSize() == portals.getSize() + 2");

    // Relaxation towards the straight line between neighbours.
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        // Start and goal stay fixed. Points are updated in place, so each one already uses its
        // predecessor's position from this sweep.
        for (int i = 1; i + 1 < points.getSize(); ++i)
        {
            const Portal& portal = portals[i - 1];
            zvVector4f h;
            h.setSub(portal.m_right, portal.m_left);
            zvReal t;
            if (portal.m_type == 1)
            {
                // The near side of a user edge takes the nearest point on the edge to the previous
                // point.
                zvVector4f rel;
                rel.setSub(points[i - 1], portal.m_left);
                const zvReal hh = dot(h, h);
                t = hh > 0.0f ? clamp01(dot(rel, h) / hh) : 0.0f;
            }
            else if (portal.m_type == 2)
            {
                // The far edge is taken to run the opposite way, so 0.3 on the near side becomes
                // 0.7 here. The previous point is the near portal's, with its parameter in w,
                // because a type 2 portal directly follows its type 1 portal.
                t = 1.0f - points[i - 1].getComponent<3>();
            }
            else
            {
                const zvReal old = points[i].getComponent<3>();
                const zvReal target = crossing(portal, points[i - 1], points[i + 1]);
                // Goes one and a half times the way to the crossing, to settle in fewer sweeps:
                // from 0.2 with target 0.6 it moves to 0.8. Overshoot past the edge is clamped.
                t = clamp01(old + 1.5f * (target - old));
            }
            points[i] = onPortal(portal, t);
        }
    }

    zvaiPathPointBuffer& buffer = *input.m_buffer;
    for (int i = 0; i < points.getSize(); ++i)
    {
        zvVector4f position = points[i];
        // w held the portal parameter for the relaxation and is cleared before the point leaves.
        position.setComponent<3>(0.0f);
        if (i == 0)
        {
            buffer.addPoint(position, normals[i], int(input.m_startFaceKey >> 22), 0, 0);
        }
        else if (i + 1 == points.getSize())
        {
            buffer.addPoint(position, normals[i], int(goalKey >> 22), 0, 0);
        }
        else
        {
            const Portal& portal = portals[i - 1];
            buffer.addPoint(position, normals[i], int(portal.m_key >> 22), portal.m_userData, portal.m_type);
        }
    }
    buffer.addInvalidPoint();
    // A fixed block that ends up full counts as failure: with a capacity of 8, 7 stored entries
    // pass and 8 do not. For an array the check for lost points is made by the caller.
    return buffer.m_array != ZV_NULL || buffer.m_numStored < buffer.m_capacity;
}

bool zvaiNavMeshPathSmoothingUtil::smoothPath(const Sections& sections, const zvArrayBase<zvaiPackedKey>& corridor,
                                              zvaiPackedKey startFaceKey, const zvVector4f& startPoint,
                                              const zvVector4f& goalPoint, bool projected, bool computeNormals,
                                              const zvVector4f& up, zvReal radius, bool useSimple,
                                              zvArray<zvaiPath::PathPoint>* pathOut, zvaiPath::PathPoint* blockOut,
                                              int blockCapacity, zvReal* lengthOut)
{
    zvaiSectionAccessor accessor(sections.begin());
    zvaiPathPointBuffer buffer;
    buffer.setStorage(pathOut, blockOut, blockCapacity);
    // Taken before anything is written, so that keptEveryPoint can tell the caller's earlier
    // points from the new ones.
    const int sizeBefore = pathOut ? pathOut->getSize() : 0;
    bool ok;
    if (useSimple)
    {
        const SimpleSmoothInput input(&accessor, sections.getSize(), corridor, startPoint, goalPoint, up, startFaceKey,
                                      &buffer);
        ok = simpleSmooth(input, computeNormals);
    }
    else if (radius > 0.0f ||
             !zvaiStringPulling::pullWithoutWidth(&accessor, sections.getSize(), corridor, startFaceKey, startPoint,
                                                  goalPoint, projected, computeNormals, up, &buffer, ok))
    {
        // Reached with a radius above zero, which skips the width-free attempt, or when that
        // attempt returned false. If it returned true, ok already holds its outcome.
        zvaiStringPulling puller(&accessor, sections.getSize(), corridor, startFaceKey, startPoint, goalPoint,
                                 projected, computeNormals, up, radius, &buffer);
        ok = puller.stringPull();
    }
    // The check stands first so that it also runs after a failed smoothing; with ok in front, &&
    // would skip it and the array could keep a path with gaps.
    ok = keptEveryPoint(pathOut, sizeBefore, buffer) && ok;
    // The length is optional and is stored on failure too, so it means something only together
    // with a true result.
    if (lengthOut)
    {
        *lengthOut = buffer.m_length.getReal();
    }
    return ok;
}

// Writes through the same buffer and restores the array in the same way as smoothPath, but has one
// method only and reports no length.
bool zvaiNavMeshPathSmoothingUtil::addStraightPath(const Sections& sections, const zvArrayBase<zvaiPackedKey>& corridor,
                                                   zvaiPackedKey startFaceKey, const zvVector4f& startPoint,
                                                   const zvVector4f& goalPoint, bool projected, bool computeNormals,
                                                   const zvVector4f& up, zvReal radius,
                                                   zvArray<zvaiPath::PathPoint>* pathOut, zvaiPath::PathPoint* blockOut,
                                                   int blockCapacity, const zvArrayBase<zvVector4f>* edgeEnds)
{
    zvaiSectionAccessor accessor(sections.begin());
    zvaiPathPointBuffer buffer;
    buffer.setStorage(pathOut, blockOut, blockCapacity);
    const int sizeBefore = pathOut ? pathOut->getSize() : 0;
    // Nothing on a straight line is offset by the radius.
    (void)radius;
    const bool ok = zvaiStringPulling::straightPath(&accessor, sections.getSize(), corridor, startFaceKey, startPoint,
                                                    goalPoint, projected, computeNormals, up, &buffer, edgeEnds);
    // As in smoothPath, the check comes before ok so that it is made in either case.
    return keptEveryPoint(pathOut, sizeBefore, buffer) && ok;
}
