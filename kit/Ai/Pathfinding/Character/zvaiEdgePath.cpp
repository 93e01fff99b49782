/*
 * Turns the edges found by a path search into a corridor of stored edges and keeps a character's
 * place in it. Each edge lies in the local space of its own section and carries a transform that
 * unfolds the next edge's space into it. init walks initEdge from the start face, and each call
 * hands face, section, up and climbing flag on to the next; replaceStartEdges and
 * changePassingSide rerun that step for part of the path. m_edges and m_edgeData run in parallel
 * and must be resized together. Stored keys are persistent and are resolved against the mesh again
 * before a walk around a vertex.
 */
#include <Ai/Pathfinding/Character/zvaiEdgePath.h>

#include <Ai/Pathfinding/Character/zvaiEdgePathSteeringUtil.h>
#include <Ai/Pathfinding/Character/zvaiWarnOnce.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshTraversalUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiSectionAccessor.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr int s_truncatedWarningId = 0x492F3B03;
    /// Stands for a vertex clearance that limits nothing.
    constexpr zvReal s_unlimitedClearance = 1.8446726e19f;

    // The runtime id in a packed key serves as the section index. Callers test for a negative
    // result, so an invalid key must not reach the unpacking below.
    int sectionOf(zvaiPackedKey key)
    {
        return key == ZVAI_INVALID_PACKED_KEY ? -1 : int(zvaiGetRuntimeIdFromPacked(key));
    }

    // The section passed in must be the one that holds the edge. With section 3, an internal edge
    // whose stored key has index 17 yields the key of section 3, index 17, while an external edge
    // already names the other section and passes through as it is.
    zvaiPackedKey oppositeKey(zvUint32 key, const zvaiNavMesh::Edge& edge, int section)
    {
        if (key == ZVAI_INVALID_PACKED_KEY)
        {
            return ZVAI_INVALID_PACKED_KEY;
        }
        // The cutter links its pieces within a section by packed keys of that section: only the index counts.
        return edge.isExternal() ? key : zvaiGetPackedKey(section, int(key & (ZVAI_MAX_NUM_EDGES - 1)));
    }

    // Removes the part of v that lies along up, which must be unit length. For v = (3, 0, 4) and
    // up = (0, 0, 1) the dot is 4 and the result is (3, 0, 0).
    zvVector4f perpendicular(const zvVector4f& v, const zvVector4f& up)
    {
        zvVector4f out;
        out.setSubMul(v, up, v.dot<3>(up));
        out.setComponent<3>(0.0f);
        return out;
    }

    // Starts from the translation column and adds the scaled axes. The w of p is never read, so a
    // value carried there does not disturb the result.
    zvVector4f transformPoint(const zvMatrix4f& m, const zvVector4f& p)
    {
        zvVector4f out = m.m_col3;
        out.setAddMul(out, m.m_col0, p.getComponent<0>());
        out.setAddMul(out, m.m_col1, p.getComponent<1>());
        out.setAddMul(out, m.m_col2, p.getComponent<2>());
        return out;
    }

    // Leaves out the translation but keeps the scale, so a unit vector sent through a seam
    // transform of scale k comes out with length k.
    zvVector4f transformVector(const zvMatrix4f& m, const zvVector4f& v)
    {
        zvVector4f out;
        out.setMul(m.m_col0, v.getComponent<0>());
        out.setAddMul(out, m.m_col1, v.getComponent<1>());
        out.setAddMul(out, m.m_col2, v.getComponent<2>());
        out.setComponent<3>(0.0f);
        return out;
    }

    bool isUnit3(const zvVector4f& v, zvReal tolerance)
    {
        return std::fabs(v.length<3>().getReal() - 1.0f) <= tolerance;
    }

    /// Face normal in the section's own frame.
    zvVector4f faceNormalLocal(const zvaiNavMeshInstance& instance, int face)
    {
        // The utility returns the normal in world space. Only the inverse rotation is applied,
        // because a direction must not pick up the section's translation.
        zvVector4f world, local;
        zvaiNavMeshUtils::calcFaceNormalWorld(instance, face, world);
        local.setRotatedInverseDir(instance.getReferenceFrame().getTransform().getRotation(), world);
        local.setComponent<3>(0.0f);
        return local;
    }

    /// The rotation columns {d, cross(u, d), u} of an orthonormal frame.
    void frameColumns(const zvVector4f& d, const zvVector4f& u, zvMatrix4f& out)
    {
        // d and u must be unit length and square to each other. Otherwise the cross is not a unit
        // vector and the transpose taken in frameToFrame is no longer the inverse. For d = (1, 0,
        // 0) and u = (0, 0, 1) the middle column is (0, 1, 0).
        zvVector4f s;
        s.setCross(u, d);
        out.setColumns(d, s, u, zvVector4f::getConstant<ZV_QUADREAL_0001>());
        out.m_col0.setComponent<3>(0.0f);
        out.m_col1.setComponent<3>(0.0f);
        out.m_col2.setComponent<3>(0.0f);
    }

    /// to * transpose(from), both orthonormal rotation frames, scaled by k.
    void frameToFrame(const zvMatrix4f& to, const zvMatrix4f& from, zvReal k, zvMatrix4f& out)
    {
        // The transpose stands in for the inverse, which holds only for orthonormal columns. The
        // result has no translation of its own: the caller sets m_col3 afterwards, once it knows
        // which point has to stay in place.
        zvMatrix4f fromT = from;
        fromT.transpose();
        fromT.m_col3 = zvVector4f::getConstant<ZV_QUADREAL_0001>();
        fromT.m_col0.setComponent<3>(0.0f);
        fromT.m_col1.setComponent<3>(0.0f);
        fromT.m_col2.setComponent<3>(0.0f);
        out.setMul(to, fromT);
        const zvSimdReal sk(k);
        out.m_col0.setMul(out.m_col0, sk);
        out.m_col1.setMul(out.m_col1, sk);
        out.m_col2.setMul(out.m_col2, sk);
    }

    // Compares axis by axis, not by distance. With a tolerance of 0.001, a gap of 0.0009 on all
    // three axes passes although its length is about 0.0016.
    bool near3(const zvVector4f& a, const zvVector4f& b, zvReal tolerance)
    {
        zvVector4f d;
        d.setSub(a, b);
        return std::fabs(d.getComponent<0>()) <= tolerance && std::fabs(d.getComponent<1>()) <= tolerance &&
               std::fabs(d.getComponent<2>()) <= tolerance;
    }

    void makeEdgeKey(const zvaiNavMeshCutter* cutter, const zvaiNavMeshInstance& instance, zvaiPackedKey edgeKey,
                     zvaiPackedKey faceKey, zvaiPersistentEdgeKey& keyOut)
    {
        if (cutter)
        {
            cutter->makePersistentEdgeKey(edgeKey, faceKey, keyOut);
            return;
        }
        // Without a cutter the edge is named by its position in the face's ring. In a face that
        // starts at edge 40 and has 4 edges, edge 42 gets offset 2, while edge 50 would get 10,
        // lies outside the ring and is stored as -1, the mark for no edge.
        keyOut = zvaiPersistentEdgeKey();
        zvaiNavMeshCutter::makePersistentFaceKey(ZV_NULL, faceKey, keyOut.m_faceKey);
        const zvaiNavMesh::Face& face = instance.getFace(int(zvaiGetIndexFromPacked(faceKey)));
        const int offset = int(zvaiGetIndexFromPacked(edgeKey)) - face.m_startEdgeIndex;
        keyOut.m_edgeOffset = offset >= 0 && offset < face.m_numEdges ? zvInt16(offset) : zvInt16(-1);
    }

    /// Vertex clearance (upper half of a float), computed once when the cache has no valid entry.
    zvReal vertexClearance(zvaiSectionAccessor& accessor, zvaiPackedKey faceKey, const zvaiNavMesh::Edge& startingEdge,
                           int vertex, const zvVector4f& up)
    {
        // The accessor must already stand on the section that holds the vertex, since the cache is
        // indexed by the vertex number within that section.
        const zvaiNavMeshInstance* instance = accessor.getInstance();
        if (!instance->hasClearanceInfo() || vertex >= instance->m_globalClearanceCache.getSize())
        {
            ZV_ASSERT(0x6B31C1A0, false,
                      "Clearance information not set up for nav mesh instance. Make sure to call "
                      "zvaiNavMeshInstance::initClearanceCache and zvaiNavMeshInstance::resetVertexClearances.");
            // Zero makes initEdge treat the vertex as having no room of its own, so the full
            // radius is inset there.
            return 0.0f;
        }
        zvReal value = instance->getGlobalClearance(vertex);
        // An entry above the instance's maximum is one that holds no computed clearance. The same
        // maximum is passed on as the limit of the computation.
        if (value > instance->m_maxGlobalClearance)
        {
            zvSimdReal out;
            zvaiNavMeshTraversalUtils::computeVertexGlobalClearance(out, accessor, faceKey, startingEdge, up,
                                                                    zvSimdReal(instance->m_maxGlobalClearance));
            // Clearing the low 16 bits leaves 7 mantissa bits and would always round down. Scaling
            // by 1 + 1/256 first, half a step at 1.0, makes it round close to the nearest value.
            // 1.0 becomes 1.00390625 and is cut back to 1.0, while 1.005 becomes about 1.0089 and
            // is cut to 1.0078125 instead of 1.0.
            zvReal computed = out.getReal() * 1.00390625f;
            zvUint32 bits;
            std::memcpy(&bits, &computed, sizeof(bits));
            bits &= 0xFFFF0000u;
            std::memcpy(&value, &bits, sizeof(value));
        }
        return value;
    }
} // namespace

// Only the face key is read, so this also works for user edges and the goal point, whose edge
// offset is -1.
int zvaiEdgePath::Edge::getSectionId() const
{
    return sectionOf(m_edge.m_faceKey.m_key);
}

zvaiEdgePath::zvaiEdgePath()
    : m_edgeDataStriding(0), m_leftTurnRadius(0.0f), m_rightTurnRadius(0.0f), m_characterRadius(0.0f)
{
}

// Replaces whatever the path held before. An invalid start face or a section without an instance
// leaves the path empty, so callers must be ready for a corridor with no edges.
void zvaiEdgePath::init(const zvaiPathfindingUtil::FindPathInput& input,
                        const zvaiPathfindingUtil::FindPathOutput& output, zvReal characterRadius,
                        zvReal leftTurnRadius, zvReal rightTurnRadius, const zvVector4f& up,
                        zvaiSectionAccessor& accessor, const zvaiNavMeshCutter* cutter)
{
    const zvaiAstarOutputParameters& result = output.m_outputParameters;
    ZV_ASSERT(0x44D5F661, !(output.m_visitedEdges.isEmpty() && result.m_goalIndex < 0),
              "Cannot build an edge path from a FindPath result with no traversed edges and no reached goals");
    // A truncated result still gives a usable corridor, but one without a goal point. Disabling
    // the id after the first report keeps repeated searches from repeating the warning.
    if (result.m_status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED &&
        zvaiIsWarningEnabled(s_truncatedWarningId))
    {
        ZV_WARN(s_truncatedWarningId, "A successful path search result was truncated; consider increasing "
                                      "zvaiWorld::Cinfo::m_maxPathSearchEdgesOut to improve efficiency.");
        zvaiDisableWarning(s_truncatedWarningId);
    }
    ZV_ASSERT(0x709E98C9, characterRadius > 0.0f, "characterRadius > 0");
    // The seams' frames and checks take up as a direction; a longer one would scale the path.
    ZV_ASSERT(0x44D5F664, isUnit3(up, 0.001f), "The up given to an edge path must be unit length");
    m_characterRadius = characterRadius;
    // A turn radius is never allowed below the character radius. initEdge depends on this: it
    // makes the turning inset at least as large as the plain one and keeps the blend between them
    // from running backwards.
    m_leftTurnRadius = zvMax2(leftTurnRadius, characterRadius);
    m_rightTurnRadius = zvMax2(rightTurnRadius, characterRadius);
    // Cleared before the early returns below, so that a failed init cannot leave edges of an
    // earlier path behind.
    m_edges.clear();
    m_edgeData.clear();

    zvaiPackedKey faceKey = input.m_startFaceKey;
    int section = sectionOf(faceKey);
    if (section < 0)
    {
        return;
    }
    accessor.setSection(section);
    const zvaiNavMeshInstance* instance = accessor.getInstance();
    if (instance == ZV_NULL)
    {
        return;
    }
    // Taken from the start section and used for the whole path, so it must be known before
    // expandEdges sizes the data. initEdge asserts that each section entered later has the same
    // striding.
    m_edgeDataStriding = instance->getEdgeDataStriding();
    bool isClimbing = (instance->getOriginalMesh()->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
    // On a climbing mesh the up follows the surface, starting with the normal of the start face.
    // Elsewhere the given up is used.
    zvVector4f walkUp = isClimbing ? faceNormalLocal(*instance, int(zvaiGetIndexFromPacked(faceKey))) : up;

    const int numVisited = output.m_visitedEdges.getSize();
    expandEdges(numVisited);
    for (int i = 0; i < numVisited; ++i)
    {
        // walkUp, faceKey, section and isClimbing are passed by reference and move on to the far
        // side of the edge, so the edges must be visited in search order. After the loop walkUp
        // belongs to the last face entered, and the goal entry takes it from there.
        initEdge(accessor, cutter, output.m_visitedEdges[i], walkUp, faceKey, section, isClimbing, i);
    }

    // Only a complete success ends at a goal. Any other status leaves a corridor whose last entry
    // is an ordinary edge.
    if (result.m_status != zvaiAstarOutputParameters::SEARCH_SUCCEEDED)
    {
        return;
    }
    const int g = result.m_goalIndex;
    // Covers a negative index as well as one past the end of either goal array, since both arrays
    // are read below.
    if (g < 0 || g >= input.m_goalFaceKeys.getSize() || g >= input.m_goalPoints.getSize())
    {
        // A result that names a goal the input does not have cannot end the corridor.
        ZV_ASSERT(0x44D5F662, false, "The search output's goalIndex lies outside the input's goals");
        return;
    }
    const zvaiPackedKey goalFace = input.m_goalFaceKeys[g];
    const int goalSection = sectionOf(goalFace);
    const zvaiNavMeshInstance* goalInstance = ZV_NULL;
    if (goalSection >= 0)
    {
        accessor.setSection(goalSection);
        goalInstance = accessor.getInstance();
    }
    if (goalInstance == ZV_NULL)
    {
        ZV_ASSERT(0x44D5F663, false, "The goal face's section is not loaded");
        return;
    }
    zvVector4f goal;
    // The goal point arrives in world space and is stored in the space of the goal face's section,
    // like the edges of that section. A w of zero means no radius is kept clear around it.
    goal.setTransformedInversePos(goalInstance->getReferenceFrame().getTransform(), input.m_goalPoints[g]);
    goal.setComponent<3>(0.0f);
    const int last = expandEdges(1);
    Edge& edge = m_edges[last];
    edge.m_left = goal;
    edge.m_right = goal;
    edge.m_up = walkUp;
    edge.m_followingTransform.setIdentity();
    edge.m_edge = zvaiPersistentEdgeKey();
    zvaiNavMeshCutter::makePersistentFaceKey(cutter, goalFace, edge.m_edge.m_faceKey);
    // The entry names a face but no edge. updateTraversalState compares only the face key, so a
    // character standing in the goal face can still be matched to it.
    edge.m_edge.m_edgeOffset = -1;
    edge.m_leftFollowingCorner = FollowingCornerInfo();
    edge.m_rightFollowingCorner = FollowingCornerInfo();
    edge.m_flags = 0;
    for (int k = 0; k < m_edgeDataStriding; ++k)
    {
        m_edgeData[last * m_edgeDataStriding + k] = 0;
    }
}

// Fills one existing slot from the mesh and moves the walk across the edge. The reference
// arguments come in describing the face being left and go out describing the face entered; the
// accessor moves along as well. The slot must already exist, because nothing is grown here.
void zvaiEdgePath::initEdge(zvaiSectionAccessor& accessor, const zvaiNavMeshCutter* cutter, zvaiPackedKey edgeKey,
                            zvVector4f& up, zvaiPackedKey& faceKey, int& sectionId, bool& isClimbing, int edgeIndex)
{
    const zvaiNavMesh::EdgeData* data = ZV_NULL;
    const zvaiNavMesh::Edge& incoming = accessor.getEdgeAndDataByKey(edgeKey, data);
    // Copied by value because its flags and opposite keys are still read after the accessor has
    // been set to the next section.
    const zvaiNavMesh::Edge edgeCopy = incoming;
    const zvaiNavMeshInstance* instance = accessor.getInstance();
    ZV_ASSERT(0x7CB505C0, edgeCopy.hasOpposite() && !edgeCopy.isBlocked(), "incomingEdge.isTraversable()");

    zvVector4f a, b;
    instance->getEdgePointsLocal(int(zvaiGetIndexFromPacked(edgeKey)), a, b);

    Edge& out = m_edges[edgeIndex];
    zvReal leftRadius = 0.0f, rightRadius = 0.0f;
    // User edges skip the inset and keep both radii at zero, so their full width stays usable.
    if (!edgeCopy.isUserEdge())
    {
        // b starts the next edge of the face's ring, a starts this one.
        const zvaiNavMesh::Face& face = instance->getFace(int(zvaiGetIndexFromPacked(faceKey)));
        const int e = int(zvaiGetIndexFromPacked(edgeKey));
        const int next = e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
        const zvaiNavMesh::Edge nextEdge = instance->getEdge(next);
        const zvReal maxClearance = instance->m_maxGlobalClearance;
        // Point b is the left end and a the right end as seen when leaving the face, so left pairs
        // with m_b and right with m_a throughout.
        zvReal clearanceLeft = zvMax2(vertexClearance(accessor, faceKey, nextEdge, edgeCopy.m_b, up), 0.0f);
        zvReal clearanceRight = zvMax2(vertexClearance(accessor, faceKey, edgeCopy, edgeCopy.m_a, up), 0.0f);
        // A clearance this close to the maximum counts as no limit at all, and the inset on that
        // side becomes zero. With a maximum of 2, anything from 1.98 up qualifies. The margin also
        // absorbs the rounding in vertexClearance, which moves a value by less than half a
        // percent.
        if (clearanceLeft >= 0.99f * maxClearance)
            clearanceLeft = s_unlimitedClearance;
        if (clearanceRight >= 0.99f * maxClearance)
            clearanceRight = s_unlimitedClearance;
        const zvReal length = b.distanceTo(a).getReal();

        const zvReal r = m_characterRadius;
        // The least inset that keeps the character clear, counting the room the vertex already
        // has. With r = 0.5, a clearance of 0.2 needs 0.3 more, while a clearance of 0.6 needs
        // nothing.
        const zvReal dL = zvMax2(r - clearanceLeft, 0.0f);
        const zvReal dR = zvMax2(r - clearanceRight, 0.0f);
        if (length >= dL + dR)
        {
            const zvReal tL = zvMax2(m_leftTurnRadius - clearanceLeft, 0.0f);
            const zvReal tR = zvMax2(m_rightTurnRadius - clearanceRight, 0.0f);
            if (length >= tL + tR)
            {
                leftRadius = tL;
                rightRadius = tR;
            }
            else
            {
                // The edge is long enough for the character but not for both turn radii, so the
                // insets grow from the plain values until they fill it. With length 1, r = 0.3,
                // both turn radii 0.6 and no clearance, k = 0.4 / 0.6 and both insets become 0.5.
                // The divisor is positive: with both turn radii equal to r, the turning insets
                // would equal the plain ones and the branch above would have been taken.
                const zvReal k = (length - dL - dR) / ((m_leftTurnRadius - r) + (m_rightTurnRadius - r));
                leftRadius = dL + k * (m_leftTurnRadius - r);
                rightRadius = dR + k * (m_rightTurnRadius - r);
            }
        }
        else if (clearanceLeft == clearanceRight)
        {
            // Too narrow even for the character, so the crossing shrinks to the midpoint. Two zero
            // clearances also end here, which keeps the next branch from dividing zero by zero.
            leftRadius = rightRadius = 0.5f * length;
        }
        else
        {
            // The tighter vertex gets the larger inset and the two add up to the length. With
            // length 0.6, left clearance 0.1 and right clearance 0.2, the left inset is 0.4 and
            // the right one 0.2.
            leftRadius = length * clearanceRight / (clearanceLeft + clearanceRight);
            rightRadius = length * clearanceLeft / (clearanceLeft + clearanceRight);
        }
        ZV_ASSERT(0x32E702F6, leftRadius >= 0.0f && rightRadius >= 0.0f,
                  "leftRadius.isGreaterEqualZero() && rightRadius.isGreaterEqualZero()");
        ZV_ASSERT(0x132BED31, leftRadius + rightRadius <= length * 1.001f,
                  "(leftRadius+rightRadius).isLessEqual(edgeLength*zvSimdReal::fromFloat(1.001f))");
    }

    out.m_left = b;
    // The points stay at the mesh vertices and the inset travels in w, negative on the left and
    // positive on the right. resolveEdge needs the unmoved vertices for its exact comparison.
    out.m_left.setComponent<3>(-leftRadius);
    out.m_right = a;
    out.m_right.setComponent<3>(rightRadius);
    out.m_up = up;
    if (edgeCopy.isUserEdge())
    {
        // A user edge is stored by its face only. With an offset of -1 it cannot be chosen for a
        // change of passing side.
        out.m_edge = zvaiPersistentEdgeKey();
        zvaiNavMeshCutter::makePersistentFaceKey(cutter, faceKey, out.m_edge.m_faceKey);
        out.m_edge.m_edgeOffset = -1;
    }
    else
    {
        makeEdgeKey(cutter, *instance, edgeKey, faceKey, out.m_edge);
    }
    out.m_flags = edgeCopy.m_flags;
    // The slot may have held another edge before, and a corner calculated for that one would be
    // wrong here.
    out.m_leftFollowingCorner = FollowingCornerInfo();
    out.m_rightFollowingCorner = FollowingCornerInfo();
    for (int k = 0; k < m_edgeDataStriding; ++k)
    {
        // Copied now, while the accessor still stands on the section the data belongs to. If the
        // edge has no data, the slots are zeroed so that the striding stays intact.
        m_edgeData[edgeIndex * m_edgeDataStriding + k] = data ? zvInt32(data[k]) : 0;
    }

    // Both keys are built with the section being left, so sectionId may not be advanced until the
    // end.
    const zvaiPackedKey oppositeFace = oppositeKey(edgeCopy.m_oppositeFace, edgeCopy, sectionId);
    const zvaiPackedKey oppositeEdge = oppositeKey(edgeCopy.m_oppositeEdge, edgeCopy, sectionId);
    const int nextSection = sectionOf(oppositeFace);
    bool nextClimbing = isClimbing;
    const bool sectionChange = nextSection != sectionId;
    // The accessor has to stand on the entered section before the face normal and the opposite
    // edge are read below. With an invalid opposite face it stays where it was, and the face test
    // below then keeps the up unchanged.
    if (sectionChange && nextSection >= 0)
    {
        accessor.setSection(nextSection);
        const zvaiNavMeshInstance* next = accessor.getInstance();
        if (next)
        {
            nextClimbing = (next->getOriginalMesh()->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
            ZV_ASSERT(0x5F531E2B, next->getEdgeDataStriding() == m_edgeDataStriding,
                      "All sections in an edge path must currently have equal edge data striding");
        }
    }
    else if (nextSection >= 0)
    {
        accessor.setSection(nextSection);
    }
    const zvaiNavMeshInstance* nextInstance = accessor.getInstance();

    zvVector4f newUp = up;
    // The normal is needed when either side is a climbing mesh. A walk that touches none keeps the
    // same up along the whole path.
    if ((isClimbing || nextClimbing) && nextInstance && oppositeFace != ZVAI_INVALID_PACKED_KEY)
    {
        newUp = faceNormalLocal(*nextInstance, int(zvaiGetIndexFromPacked(oppositeFace)));
    }

    // Takes points from the next edge's space into this edge's space, laying the next face out
    // flat beyond the edge. Within one section without climbing both spaces are the same, so
    // identity is right.
    zvMatrix4f& transform = out.m_followingTransform;
    transform.setIdentity();
    if ((edgeCopy.isUserEdge() || sectionChange) && nextInstance && oppositeEdge != ZVAI_INVALID_PACKED_KEY)
    {
        ZV_ASSERT(0x1F45AF10, accessor.getSection() == int(zvaiGetRuntimeIdFromPacked(oppositeEdge)),
                  "accessor.getSection() == zvaiGetRuntimeIdFromPacked(oppositeEdgeKey)");
        zvVector4f oa, ob;
        nextInstance->getEdgePointsLocal(int(zvaiGetIndexFromPacked(oppositeEdge)), oa, ob);
        zvVector4f dOld, dNew;
        dOld.setSub(a, b);
        // The two faces run along their shared border in opposite directions: oa meets b and ob
        // meets a. Taking a - b here and ob - oa there makes both vectors point the same way.
        dNew.setSub(ob, oa);
        // frameColumns needs directions square to their up, so any rise along the edge is dropped
        // on both sides before the lengths are compared.
        dOld = perpendicular(dOld, up);
        dNew = perpendicular(dNew, newUp);
        const zvReal lOld = dOld.length<3>().getReal();
        const zvReal lNew = dNew.length<3>().getReal();
        // An edge with no length, or one parallel to up, gives no direction to align. The
        // transform then stays identity and the divisions are skipped.
        if (lOld > 0.0f && lNew > 0.0f)
        {
            dOld.setMul(dOld, zvSimdReal(1.0f / lOld));
            dNew.setMul(dNew, zvSimdReal(1.0f / lNew));
            zvMatrix4f to, from;
            frameColumns(dOld, up, to);
            frameColumns(dNew, newUp, from);
            // Scales the next space so that both edge lengths match. If this edge is 2 long and
            // the opposite one 4, k is 0.5 and everything beyond the seam is halved. The up is
            // scaled too, which is why the last check compares against up times k.
            const zvReal k = lOld / lNew;
            frameToFrame(to, from, k, transform);
            zvVector4f moved = transformPoint(transform, oa);
            // The translation is still zero here, so moved is oa after rotation and scale only.
            // The difference puts oa exactly on b, and w is then set back to 1 because the
            // subtraction disturbed it.
            transform.m_col3.setSub(b, moved);
            transform.m_col3.setComponent<3>(1.0f);
            // Rounding grows with the scale and with the distance from the section's origin.
            const zvReal tolerance = 0.001f * zvMax2(1.0f, k) *
                                     zvMax2(1.0f, zvMax2(oa.length<3>().getReal(), ob.length<3>().getReal()));
            // A seam whose frames were built wrong would unfold the next face off the edge or tilted;
            // each property is checked on its own so the report says which one broke.
            ZV_ASSERT(0x1F45AF11, near3(transformPoint(transform, oa), b, tolerance),
                      "The following transform must take the opposite edge's start onto the edge's end");
            // Only the part across up is compared. The frames were built from flattened
            // directions, so the two edges may still differ in height at this end.
            zvVector4f offEnd = transformPoint(transform, ob);
            offEnd.setSub(offEnd, a);
            ZV_ASSERT(
                0x1F45AF12, near3(perpendicular(offEnd, up), zvVector4f(0, 0, 0, 0), tolerance),
                "The following transform must take the opposite edge's end onto the edge's start, up to the up axis");
            zvVector4f scaledUp;
            scaledUp.setMul(up, zvSimdReal(k));
            ZV_ASSERT(0x1F45AF13, near3(transformVector(transform, newUp), scaledUp, tolerance),
                      "The following transform must take the next face's up onto the current up");
        }
    }
    else if (isClimbing || nextClimbing)
    {
        // Both faces share one space here, so the next face only has to be folded about the line
        // where the two planes meet. The cross of the ups gives that line, and its length is the
        // sine of the angle between them.
        zvVector4f axis;
        axis.setCross(up, newUp);
        const zvReal axisLength = axis.length<3>().getReal();
        // Ups less than about a milliradian apart are one plane rounded two ways (a tilted wall cut
        // into triangles) and need no hinge: the cross of so close a pair is mostly rounding, its
        // axis is not square to either up and the frames built on it would shear the path.
        if (axisLength > 1e-3f)
        {
            axis.setMul(axis, zvSimdReal(1.0f / axisLength));
            // Square the axis to both ups again before building the frames on it.
            axis = perpendicular(axis, up);
            // Squaring to the second up does not undo the first: once the axis is nearly square to
            // both, each pass changes it only by rounding.
            axis = perpendicular(axis, newUp);
            axis.setMul(axis, zvSimdReal(1.0f / axis.length<3>().getReal()));
            axis.setComponent<3>(0.0f);
            zvMatrix4f to, from;
            zvVector4f onwardOld, onwardNew;
            // The way onward within each plane, square to the hinge. Going from up (0, 0, 1) to up
            // (1, 0, 0) the axis is (0, 1, 0), the old onward direction (1, 0, 0) and the new one
            // (0, 0, -1): walking along x over a rim continues downwards, and the fold lays that
            // descent out along x.
            onwardOld.setCross(axis, up);
            onwardNew.setCross(axis, newUp);
            to.setColumns(axis, onwardOld, up, zvVector4f::getConstant<ZV_QUADREAL_0001>());
            from.setColumns(axis, onwardNew, newUp, zvVector4f::getConstant<ZV_QUADREAL_0001>());
            to.m_col1.setComponent<3>(0.0f);
            to.m_col2.setComponent<3>(0.0f);
            from.m_col1.setComponent<3>(0.0f);
            from.m_col2.setComponent<3>(0.0f);
            frameToFrame(to, from, 1.0f, transform);
            // The fold must turn about the edge and not about the section's origin, so the
            // translation is chosen to leave b where it is.
            zvVector4f moved = transformPoint(transform, b);
            transform.m_col3.setSub(b, moved);
            transform.m_col3.setComponent<3>(1.0f);
            ZV_ASSERT(0x1F45AF15, isUnit3(axis, 0.001f) && isUnit3(onwardOld, 0.001f) && isUnit3(onwardNew, 0.001f),
                      "The hinge's axis and onward directions must be unit length");
            ZV_ASSERT(0x1F45AF16,
                      near3(transformPoint(transform, b), b, 0.001f) &&
                          near3(transformVector(transform, newUp), up, 0.001f) &&
                          near3(transformVector(transform, axis), axis, 0.001f) &&
                          near3(transformVector(transform, onwardNew), onwardOld, 0.001f),
                      "The hinge must keep its point and axis and fold the next face's up and onward direction onto "
                      "the current ones");
        }
    }

    // Handed over last, because the keys, the frames and the checks above all need the values of
    // the face being left.
    sectionId = nextSection;
    faceKey = oppositeFace;
    isClimbing = nextClimbing;
    up = newUp;
}

int zvaiEdgePath::expandEdges(int n)
{
    zvInt32* data;
    return expandEdges(n, data);
}

// Appends n slots to both arrays and returns the index of the first. With 3 edges held, a striding
// of 2 and n = 2, it returns 3 and newDataOut points at entry 6. At least doubling the capacity
// keeps repeated small additions cheap. Growing may move the arrays, so references to edges and
// the data pointer must be taken after the call and not kept across another. The caller fills the
// new slots.
int zvaiEdgePath::expandEdges(int n, zvInt32*& newDataOut)
{
    const int first = m_edges.getSize();
    const int needed = first + n;
    if (needed > m_edges.getCapacity())
    {
        m_edges.reserve(zvMax2(needed, 2 * m_edges.getCapacity()));
    }
    m_edges.setSize(needed);
    const int firstData = m_edgeData.getSize();
    const int neededData = firstData + n * m_edgeDataStriding;
    if (neededData > m_edgeData.getCapacity())
    {
        m_edgeData.reserve(zvMax2(neededData, 2 * m_edgeData.getCapacity()));
    }
    m_edgeData.setSize(neededData);
    newDataOut = m_edgeData.begin() + firstData;
    return first;
}

// Puts one edge in place of the first numEdgesToReplace. The edges behind it are not walked again,
// so edgeKey has to lead into the face that the next stored edge leaves. Their following corners
// stay valid because these are stored as offsets, but a TraversalState holds absolute indices and
// does not shift with the edges.
void zvaiEdgePath::replaceStartEdges(int numEdgesToReplace, zvaiPackedKey faceKey, zvaiPackedKey edgeKey,
                                     const zvaiStreamingCollection& collection, const zvaiNavMeshCutter* cutter)
{
    const int section = sectionOf(faceKey);
    const zvaiNavMeshInstance* instance =
        section >= 0 && section < collection.getNumInstanceInfos() ? collection.getInstanceAt(section) : ZV_NULL;
    if (instance == ZV_NULL || numEdgesToReplace < 0 || numEdgesToReplace > m_edges.getSize())
    {
        ZV_ASSERT(0x3B089BF0, false, "The start edges to replace must exist and their face's section be loaded");
        return;
    }
    // One slot is needed in the end. Replacing none opens a slot at the front, replacing one
    // reuses slot 0, and replacing three removes two entries so that the third can be overwritten.
    if (numEdgesToReplace == 0)
    {
        m_edges.expandAt(0, 1);
        m_edgeData.expandAt(0, m_edgeDataStriding);
    }
    else if (numEdgesToReplace > 1)
    {
        m_edges.removeAtAndCopy(0, numEdgesToReplace - 1);
        m_edgeData.removeAtAndCopy(0, (numEdgesToReplace - 1) * m_edgeDataStriding);
    }
    zvaiSectionAccessor accessor(collection);
    accessor.setSection(section);
    zvVector4f up = faceNormalLocal(*instance, int(zvaiGetIndexFromPacked(faceKey)));
    zvaiPackedKey walkFace = faceKey;
    int walkSection = section;
    bool climbing = (instance->getOriginalMesh()->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
    // The walk variables are only needed as arguments here, and what initEdge leaves in them is
    // dropped.
    initEdge(accessor, cutter, edgeKey, up, walkFace, walkSection, climbing, 0);
}

zvaiEdgePath::TraversalState zvaiEdgePath::initTraversalState() const
{
    ZV_ASSERT(0x7B891740, !m_edges.isEmpty(), "!m_edges.isEmpty()");
    return TraversalState();
}

// Finds the place from geometry alone, for callers that do not know the character's face. Edges
// are passed one by one, starting at the current index, and the last entry is never passed.
void zvaiEdgePath::updateTraversalStateFromPosition(TraversalState& state, const zvVector4f& position) const
{
    ZV_ASSERT(0x7B891742, !m_edges.isEmpty(), "!m_edges.isEmpty()");
    const int last = m_edges.getSize() - 1;
    int index = state.m_currentEdgeIndex;
    while (index < last)
    {
        const Edge& edge = m_edges[index];
        zvVector4f toRight, toLeft, c;
        toRight.setSub(edge.m_right, position);
        toLeft.setSub(edge.m_left, position);
        c.setCross(toRight, toLeft);
        // The product is positive while the position lies before the edge and negative once it is
        // beyond. With right at (0, -1), left at (0, 1) and up along z, the position (-1, 0) gives
        // 2 and (1, 0) gives -2. The negated test also stops on exactly zero and on NaN.
        if (!(edge.m_up.dot<3>(c).getReal() < 0.0f))
        {
            break;
        }
        ++index;
    }
    // Steps back to the last edge passed, but not below the first. If edges 0 and 1 are behind the
    // character and 2 is not, the current edge becomes 1.
    state.m_currentEdgeIndex = zvMax2(index - 1, 0);
}

// Finds the character's face in the corridor, handles an arrival at a user edge, and then decides
// which edge to steer for. Position must be in the local space of the section that holds faceKey,
// since it is compared with the stored points directly.
bool zvaiEdgePath::updateTraversalState(TraversalState& state, const zvVector4f& position, zvaiPackedKey faceKey,
                                        bool strict, zvReal userEdgeTolerance,
                                        const zvaiStreamingCollection& collection,
                                        const zvaiNavMeshCutter* cutter) const
{
    ZV_ASSERT(0x7B891741, !m_edges.isEmpty(), "!m_edges.isEmpty()");
    if (faceKey == ZVAI_INVALID_PACKED_KEY)
    {
        updateTraversalStateFromPosition(state, position);
        return true;
    }
    const int section = int(zvaiGetRuntimeIdFromPacked(faceKey));
    ZV_ASSERT(0x3B089BEF, section < collection.getNumInstanceInfos() && collection.getInstanceAt(section) != ZV_NULL,
              "streamingCollection.getInstanceAt(newRuntimeSectionIndex) != ZV_NULL");
    zvaiPersistentFaceKey key;
    zvaiNavMeshCutter::makePersistentFaceKey(cutter, faceKey, key);
    const int n = m_edges.getSize();
    auto matches = [&](int i)
    {
        // The range test comes first because callers pass state indices unchecked, among them -1
        // after a failed match and n just past the end.
        return i >= 0 && i < n && m_edges[i].m_edge.m_faceKey.m_key == key.m_key &&
               m_edges[i].m_edge.m_faceKey.m_offset == key.m_offset;
    };
    // The edge matched last time and the one after it are tried first, which covers a character
    // that stayed in its face or crossed one edge. The wider search starts behind the last user
    // edge passed, so a match there cannot send the character back across it.
    int e = -1;
    if (matches(state.m_faceEdgeIndex))
        e = state.m_faceEdgeIndex;
    else if (matches(state.m_faceEdgeIndex + 1))
        e = state.m_faceEdgeIndex + 1;
    else
    {
        for (int i = state.m_lastPassedUserEdgeIndex + 1; i < n; ++i)
        {
            if (matches(i))
            {
                e = i;
                break;
            }
        }
    }
    // Without strict, a character that strayed off the corridor keeps its former place.
    if (e < 0 && !strict)
    {
        e = state.m_faceEdgeIndex;
    }

    // A user edge counts as taken by coming close to it. It must lie ahead of the last one taken
    // and in the character's own section, as the distance below is meaningless between two local
    // spaces.
    if (e >= 0 && e > state.m_lastPassedUserEdgeIndex && m_edges[e].isUserEdge() &&
        m_edges[e].getSectionId() == section)
    {
        const Edge& edge = m_edges[e];
        zvVector4f seg, rel;
        seg.setSub(edge.m_right, edge.m_left);
        rel.setSub(position, edge.m_left);
        const zvReal len2 = seg.lengthSquared<3>().getReal();
        // Clamped position of the nearest point between left (0) and right (1); an edge without
        // length uses its left end. For left (0, 0), right (2, 0) and position (0.5, 0.1), t is 1
        // / 4 and the remaining distance 0.1.
        const zvReal t = len2 > 0.0f ? zvClamp(rel.dot<3>(seg).getReal() / len2, 0.0f, 1.0f) : 0.0f;
        zvVector4f off;
        off.setSubMul(rel, seg, zvSimdReal(t));
        if (off.lengthSquared<3>().getReal() < userEdgeTolerance * userEdgeTolerance)
        {
            state.m_lastPassedUserEdgeIndex = e;
            // May equal the number of edges when the user edge is the last entry.
            // getRemainingEdges then yields an empty range.
            state.m_currentEdgeIndex = e + 1;
            state.m_faceEdgeIndex = e;
            return true;
        }
    }
    // The character is still on the near face of a user edge it has already taken, so the edge
    // behind it stays the current one.
    if (e >= 0 && e == state.m_lastPassedUserEdgeIndex)
    {
        state.m_currentEdgeIndex = e + 1;
    }
    else if (e >= 0)
    {
        state.m_currentEdgeIndex = e;
        // Looks back at edges whose face the character has already left. p is unfolded one edge at
        // a time, since each transform leads only from the next edge's space into its own. While p
        // is beyond an edge but still inside its capsule, that edge becomes current again, so the
        // turn around its corners is finished first. The first edge that fails ends the search,
        // and a user edge already taken is never reopened.
        zvVector4f p = position;
        for (int k = e - 1; k > state.m_lastPassedUserEdgeIndex && k >= 0; --k)
        {
            const Edge& edge = m_edges[k];
            p = transformPoint(edge.m_followingTransform, p);
            zvVector4f toRight, toLeft, c;
            toRight.setSub(edge.m_right, p);
            toLeft.setSub(edge.m_left, p);
            c.setCross(toRight, toLeft);
            const bool beyond = edge.m_up.dot<3>(c).getReal() <= 0.0f;
            if (!beyond || edge.isPoint() ||
                !zvaiEdgePathSteeringUtil::isInsideCapsule(p, edge.m_left, edge.m_right, edge.m_up))
            {
                break;
            }
            state.m_currentEdgeIndex = k;
        }
    }
    // After a failed strict match this stores -1 and leaves the current edge alone. The next call
    // then tries edge 0 before it searches.
    state.m_faceEdgeIndex = e;
    return e >= 0;
}

void zvaiEdgePath::getRemainingEdges(const TraversalState& state, const Edge*& first, const Edge*& end) const
{
    ZV_ASSERT(0x7B891743, !m_edges.isEmpty(), "!m_edges.isEmpty()");
    // The index may lie one past the last edge, and clamping turns that into an empty range. The
    // pointers lead into m_edges and hold only until the path is next changed.
    const int start = zvClamp(int(state.m_currentEdgeIndex), 0, m_edges.getSize());
    first = m_edges.begin() + start;
    end = m_edges.end();
}

bool zvaiEdgePath::isFollowingCornerCalculated(int i, bool isLeft) const
{
    const Edge& edge = m_edges[i];
    return (isLeft ? edge.m_leftFollowingCorner : edge.m_rightFollowingCorner).isCalculated();
}

void zvaiEdgePath::setNoFollowingCorner(int i, bool isLeft)
{
    // CALCULATED without HAS_CORNER records that there is no corner, which differs from an empty
    // entry that has not been worked out yet.
    getFollowingCornerInfo(i, isLeft).m_data = FollowingCornerInfo::CALCULATED;
}

void zvaiEdgePath::setFollowingCorner(int i, bool isLeft, int cornerEdgeIndex, bool cornerIsLeft)
{
    // Stored relative to edge i, so entries survive edges being inserted or removed in front of
    // them. A corner at edge 14 seen from edge 10 is kept as 4, in the low bits below the flags.
    // Corners may only lie at or after the edge itself.
    const int offset = cornerEdgeIndex - i;
    const bool fits = offset >= 0 && offset <= FollowingCornerInfo::OFFSET_MASK;
    ZV_ASSERT(0x27D13818, fits, "Following corner offset must lie in 0..8191");
    if (!fits)
    {
        // An offset that does not fit would spill into the flag bits.
        setNoFollowingCorner(i, isLeft);
        return;
    }
    getFollowingCornerInfo(i, isLeft).m_data =
        zvUint16(offset | FollowingCornerInfo::CALCULATED | FollowingCornerInfo::HAS_CORNER |
                 (cornerIsLeft ? FollowingCornerInfo::CORNER_IS_LEFT : 0));
}

// The corner must have been calculated first. On false the two outputs are left untouched.
bool zvaiEdgePath::getFollowingCorner(int i, bool isLeft, int& cornerEdgeIndex, bool& cornerIsLeft) const
{
    const Edge& edge = m_edges[i];
    const FollowingCornerInfo& info = isLeft ? edge.m_leftFollowingCorner : edge.m_rightFollowingCorner;
    ZV_ASSERT(0x27D13815, info.isCalculated(), "isCalculated()");
    if ((info.m_data & FollowingCornerInfo::HAS_CORNER) == 0)
    {
        return false;
    }
    cornerEdgeIndex = i + (info.m_data & FollowingCornerInfo::OFFSET_MASK);
    cornerIsLeft = (info.m_data & FollowingCornerInfo::CORNER_IS_LEFT) != 0;
    return true;
}

void zvaiEdgePath::getEdgePointsWorld(int edgeIndex, const zvaiStreamingCollection& collection, zvVector4f& leftOut,
                                      zvVector4f& rightOut) const
{
    const Edge& edge = m_edges[edgeIndex];
    const int section = edge.getSectionId();
    const zvaiNavMeshInstance* instance =
        section >= 0 && section < collection.getNumInstanceInfos() ? collection.getInstanceAt(section) : ZV_NULL;
    if (instance == ZV_NULL)
    {
        ZV_ASSERT(0x3B089BEE, false, "Sections making up an edge path must not be unloaded while the path is active");
        leftOut = edge.m_left;
        rightOut = edge.m_right;
        return;
    }
    const zvTransformf& t = instance->getReferenceFrame().getTransform();
    leftOut.setTransformedPos(t, edge.m_left);
    // w holds the signed inset and not a coordinate, so it is copied over the one produced by the
    // transform. A section's frame does not scale, and the inset stays the same in world space.
    leftOut.setComponent<3>(edge.m_left.getComponent<3>());
    rightOut.setTransformedPos(t, edge.m_right);
    rightOut.setComponent<3>(edge.m_right.getComponent<3>());
}

// The point is given in the local space of the section returned with it and still has to be
// transformed for use in the world. On false neither output is written.
bool zvaiEdgePath::getGoalPoint(zvVector4f& pointOut, int& sectionIdOut) const
{
    if (!endsAtPoint())
    {
        return false;
    }
    const Edge& last = m_edges.back();
    pointOut = last.m_left;
    sectionIdOut = last.getSectionId();
    return true;
}

bool zvaiEdgePath::endsAtPoint() const
{
    return !m_edges.isEmpty() && m_edges.back().isPoint();
}

void zvaiEdgePath::stepToPreviousEdgeInFace(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey,
                                            zvaiPackedKey faceKey)
{
    const zvaiNavMesh::Face& face = accessor.getFaceByKey(faceKey);
    const int e = int(zvaiGetIndexFromPacked(edgeKey));
    ZV_ASSERT(0x2C89FBBC, e >= face.m_startEdgeIndex && e < face.endEdgeIndex(), "The edge must lie in the face");
    // The ring wraps at its start: in a face with edges 40 to 43, the edge before 40 is 43.
    const int prev = e > face.m_startEdgeIndex ? e - 1 : face.endEdgeIndex() - 1;
    edgeKey = zvaiGetPackedKey(int(zvaiGetRuntimeIdFromPacked(edgeKey)), prev);
}

void zvaiEdgePath::stepToNextEdgeInFace(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey, zvaiPackedKey faceKey)
{
    const zvaiNavMesh::Face& face = accessor.getFaceByKey(faceKey);
    const int e = int(zvaiGetIndexFromPacked(edgeKey));
    ZV_ASSERT(0x2C89FBBD, e >= face.m_startEdgeIndex && e < face.endEdgeIndex(), "The edge must lie in the face");
    const int next = e + 1 < face.endEdgeIndex() ? e + 1 : face.m_startEdgeIndex;
    edgeKey = zvaiGetPackedKey(int(zvaiGetRuntimeIdFromPacked(edgeKey)), next);
}

namespace
{
    zvResult crossEdge(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey, zvaiPackedKey& faceKey)
    {
        const zvaiNavMesh::Edge& edge = accessor.getEdgeByKey(edgeKey);
        // Taken from the key before the key is overwritten, because an internal opposite is
        // completed with this section.
        const int section = int(zvaiGetRuntimeIdFromPacked(edgeKey));
        if (!edge.hasOpposite() || edge.isBlocked() || edge.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
        {
            // Both keys are invalidated on a border or a blocked edge, so that a caller cannot go
            // on with the old pair by mistake.
            edgeKey = ZVAI_INVALID_PACKED_KEY;
            faceKey = ZVAI_INVALID_PACKED_KEY;
            return ZV_FAILURE;
        }
        faceKey = oppositeKey(edge.m_oppositeFace, edge, section);
        edgeKey = oppositeKey(edge.m_oppositeEdge, edge, section);
        return ZV_SUCCESS;
    }
} // namespace

// The left corner is the end of an edge. The opposite edge starts there, so the edge before it in
// the new face ends at the same vertex. The result again has that vertex on its left, and repeated
// calls circle it face by face.
zvResult zvaiEdgePath::stepAroundLeftCorner(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey,
                                            zvaiPackedKey& faceKey)
{
    if (crossEdge(accessor, edgeKey, faceKey) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    stepToPreviousEdgeInFace(accessor, edgeKey, faceKey);
    return ZV_SUCCESS;
}

// Mirror image for the right corner, the start of an edge. The opposite edge ends there, and the
// edge after it starts at the same vertex.
zvResult zvaiEdgePath::stepAroundRightCorner(zvaiSectionAccessor& accessor, zvaiPackedKey& edgeKey,
                                             zvaiPackedKey& faceKey)
{
    if (crossEdge(accessor, edgeKey, faceKey) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    stepToNextEdgeInFace(accessor, edgeKey, faceKey);
    return ZV_SUCCESS;
}

// Finds where a stored edge lies in the mesh now. Both returned keys are invalid if the key no
// longer resolves or the edge has changed shape since it was stored.
zvaiPackedKey zvaiEdgePath::resolveEdge(zvaiSectionAccessor& accessor, const zvaiNavMeshCutter* cutter, int edgeIndex,
                                        zvaiPackedKey& faceKeyOut) const
{
    const Edge& stored = m_edges[edgeIndex];
    zvaiPackedKey faceKey = ZVAI_INVALID_PACKED_KEY;
    const zvaiPackedKey edgeKey =
        zvaiNavMeshCutter::resolvePersistentEdgeKey(cutter, accessor, stored.m_edge, &faceKey);
    faceKeyOut = ZVAI_INVALID_PACKED_KEY;
    if (edgeKey == ZVAI_INVALID_PACKED_KEY || accessor.getInstance() == ZV_NULL)
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    zvVector4f a, b;
    accessor.getInstance()->getEdgePointsLocal(int(zvaiGetIndexFromPacked(edgeKey)), a, b);
    // The stored points were copied unmoved from the same mesh call, so an unchanged edge matches
    // exactly and no tolerance is needed. The w values differ by design and are not compared.
    if (!a.allExactlyEqual<3>(stored.m_right) || !b.allExactlyEqual<3>(stored.m_left))
    {
        return ZVAI_INVALID_PACKED_KEY;
    }
    faceKeyOut = faceKey;
    return edgeKey;
}

// Tells whether this edge and the next turn about the same vertex, by stepping once around that
// vertex in the mesh and checking whether the next stored edge is reached. Goal points and user
// edges have no such vertex and answer false.
bool zvaiEdgePath::sharesCorner(int edgeIndex, bool isLeft, const zvaiStreamingCollection& collection,
                                const zvaiNavMeshCutter* cutter) const
{
    if (edgeIndex + 1 >= m_edges.getSize())
    {
        return false;
    }
    const Edge& e0 = m_edges[edgeIndex];
    const Edge& e1 = m_edges[edgeIndex + 1];
    if (e0.isPoint() || e1.isPoint() || e0.isUserEdge() || e1.isUserEdge())
    {
        return false;
    }
    zvaiSectionAccessor accessor(collection);
    zvaiPackedKey faceKey;
    zvaiPackedKey edgeKey = resolveEdge(accessor, cutter, edgeIndex, faceKey);
    if (edgeKey == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    const zvResult stepped =
        isLeft ? stepAroundLeftCorner(accessor, edgeKey, faceKey) : stepAroundRightCorner(accessor, edgeKey, faceKey);
    if (stepped != ZV_SUCCESS)
    {
        return false;
    }
    zvaiPackedKey nextFace;
    return resolveEdge(accessor, cutter, edgeIndex + 1, nextFace) == edgeKey;
}

// Reroutes the corridor to pass a vertex on its other side. Returns 0 when the path was changed, 1
// when the edges around the vertex run to the end of the path, and 2 when the index or edge is
// unsuitable or no way round was found. The path is untouched unless 0 is returned.
int zvaiEdgePath::changePassingSide(int edgeIndex, bool isLeft, const int* lowestIndex,
                                    const zvaiStreamingCollection& collection, const zvaiNavMeshCutter* cutter)
{
    const int n = m_edges.getSize();
    if (edgeIndex < 0 || edgeIndex >= n)
    {
        return 2;
    }
    const Edge& edge = m_edges[edgeIndex];
    const bool hasKey = edge.m_edge.m_faceKey.m_key != ZVAI_INVALID_PACKED_KEY && edge.m_edge.m_edgeOffset != -1;
    ZV_ASSERT(0x2C89FBBB, hasKey, "Can't change passing side without valid edge offset");
    ZV_ASSERT(0x68FC8E70, !edge.isUserEdge(), "Can't pull through a user edge");
    if (!hasKey || edge.isUserEdge())
    {
        return 2;
    }
    const int lowest = lowestIndex ? *lowestIndex : 0;
    int start = edgeIndex;
    // Extends the run backwards over edges that share the corner. The lowest index itself may
    // still be replaced: with a lowest of 2, start can fall to 2 but not to 1.
    while (start >= zvMax2(lowest + 1, 1) && sharesCorner(start - 1, isLeft, collection, cutter))
    {
        --start;
    }
    int end = edgeIndex + 1;
    while (end < n && sharesCorner(end - 1, isLeft, collection, cutter))
    {
        ++end;
    }
    // The edge after the run names the face where the detour has to arrive. A goal point will do,
    // as it stores its face too.
    if (end >= n)
    {
        return 1;
    }
    zvaiSectionAccessor accessor(collection);
    const zvaiPackedKey targetFace = zvaiNavMeshCutter::resolvePersistentFaceKey(cutter, m_edges[end].m_edge.m_faceKey);
    zvaiPackedKey startFace;
    zvaiPackedKey key = resolveEdge(accessor, cutter, start, startFace);
    if (targetFace == ZVAI_INVALID_PACKED_KEY || key == ZVAI_INVALID_PACKED_KEY)
    {
        return 2;
    }

    // Round the vertex from its other side: the neighbouring edge of the start face, then face by face.
    if (isLeft)
        stepToNextEdgeInFace(accessor, key, startFace);
    else
        stepToPreviousEdgeInFace(accessor, key, startFace);
    // Collected completely before the path is touched, so the failure exit inside the loop needs
    // nothing undone.
    std::vector<zvaiPackedKey> run;
    zvaiPackedKey face = startFace;
    while (face != targetFace)
    {
        run.push_back(key);
        const zvResult stepped =
            isLeft ? stepAroundRightCorner(accessor, key, face) : stepAroundLeftCorner(accessor, key, face);
        // Coming back to the start face means a full circle without meeting the target. The size
        // limit ends a walk that meets neither.
        if (stepped != ZV_SUCCESS || face == startFace || int(run.size()) > 1024)
        {
            return 2;
        }
    }

    // Copied before the arrays are resized, since this entry may be moved, removed or overwritten.
    const zvVector4f startUp = m_edges[start].m_up;
    const int oldCount = end - start;
    const int newCount = int(run.size());
    // Only the difference in length is inserted or removed. Going from 2 edges to 3 opens one slot
    // and moves the tail up by one. Whatever the slots from start onwards then contain is
    // overwritten by initEdge below.
    if (newCount > oldCount)
    {
        m_edges.expandAt(start, newCount - oldCount);
        m_edgeData.expandAt(start * m_edgeDataStriding, (newCount - oldCount) * m_edgeDataStriding);
    }
    else if (newCount < oldCount)
    {
        m_edges.removeAtAndCopy(start, oldCount - newCount);
        m_edgeData.removeAtAndCopy(start * m_edgeDataStriding, (oldCount - newCount) * m_edgeDataStriding);
    }
    zvVector4f up = startUp;
    // The walk starts again from the face in front of the run, with the section and climbing flag
    // read afresh, because the search above has moved the accessor elsewhere.
    zvaiPackedKey walkFace = startFace;
    int walkSection = sectionOf(startFace);
    accessor.setSection(walkSection);
    bool climbing = accessor.getInstance() &&
                    (accessor.getInstance()->getOriginalMesh()->m_flags & zvaiNavMesh::MESH_CLIMBING) != 0;
    for (int k = 0; k < newCount; ++k)
    {
        initEdge(accessor, cutter, run[size_t(k)], up, walkFace, walkSection, climbing, start + k);
    }
    ZV_ASSERT(0x1F45AF07, walkFace == targetFace, "curFaceKey == targetFaceKey");
    ZV_ASSERT(0x1F45AF08,
              zvaiNavMeshCutter::resolvePersistentFaceKey(cutter, m_edges[start + newCount].m_edge.m_faceKey) ==
                  targetFace,
              "endingFaceKey == targetFaceKey");
    // Corners stored before the run may point into it or past it, where indices have shifted, so
    // they must be calculated again. The new edges were reset by initEdge, and those behind the
    // run point only forward by offset and remain right.
    for (int k = 0; k < start; ++k)
    {
        m_edges[k].m_leftFollowingCorner = FollowingCornerInfo();
        m_edges[k].m_rightFollowingCorner = FollowingCornerInfo();
    }
    return 0;
}
