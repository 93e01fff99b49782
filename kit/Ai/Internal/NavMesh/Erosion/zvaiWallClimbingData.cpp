/*
 * Unfolds a navmesh across its edges, so that positions in one face's plane can be carried into
 * the plane of the face next to it, and measures how much angle the faces around a vertex take up.
 * Planes, transforms, corner angles and vertex answers are computed on first request and then read
 * back from caches keyed by face or edge index, so the mesh must not change between requests.
 * Transforms and projected edges build on the cached planes, the full turn test on the cached
 * corner angles.
 */
#include <Ai/Internal/NavMesh/Erosion/zvaiWallClimbingData.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosionVec3.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

using namespace zvaiErosionVec3;

namespace
{
    const zvReal kInv127 = 0.007874015f;

    // Moves p along the normal onto the plane, which must have a unit normal. For the plane
    // (0,0,1,-2) and p = (3,4,5) the signed distance is 5 - 2 = 3, giving (3,4,2).
    V3 project(const V3& p, const zvVector4f& plane)
    {
        const V3 n = v3(plane);
        return p - (dot(n, p) + plane.getComponent(3)) * n;
    }

    zvVector4f point4(const V3& p)
    {
        return zvVector4f(p.x, p.y, p.z, 1.0f);
    }

    int previousEdge(const zvaiNavMesh::Face& face, int edge)
    {
        return edge == face.m_startEdgeIndex ? face.endEdgeIndex() - 1 : edge - 1;
    }

    /// The frame (x into or out of the face, the edge vector, the normal, origin at the shared vertex).
    zvMatrix4f edgeFrame(const V3& origin, const V3& vec, const V3& normal)
    {
        zvMatrix4f m;
        m.setColumns(v4(cross(vec, normal)), v4(vec), v4(normal), point4(origin));
        return m;
    }
} // namespace

zvVector4f zvaiWallClimbingData::computeFacePlane(int face) const
{
    zvVector4f plane;
    zvaiNavMeshUtils::calcFacePlane(m_navMesh, face, plane);
    return plane;
}

// The result refers into m_facePlanes, which grows when another face is asked for, so callers that
// go on to ask for a second plane take a copy.
const zvVector4f& zvaiWallClimbingData::getFacePlane(int face)
{
    const auto it = m_facePlaneIndex.find(face);
    if (it != m_facePlaneIndex.end())
    {
        return m_facePlanes[size_t(it->second)];
    }
    m_facePlanes.push_back(computeFacePlane(face));
    m_facePlaneIndex[face] = zvInt32(m_facePlanes.size() - 1);
    return m_facePlanes.back();
}

void zvaiWallClimbingData::getProjectedEdge(int face, int edge, zvVector4f& startOut, zvVector4f& endOut)
{
    const zvVector4f plane = getFacePlane(face);
    const zvaiNavMesh::Edge& e = m_navMesh.getEdge(edge);
    startOut = v4(project(v3(m_navMesh.getVertex(e.m_a)), plane));
    endOut = v4(project(v3(m_navMesh.getVertex(e.m_b)), plane));
}

// Builds the transform that carries the plane of edge's face into that of the opposite face, and
// its reverse. Returns false, with the outputs not to be used, when a link is missing or a frame
// cannot be inverted.
bool zvaiWallClimbingData::computeEdgeTransforms(int edge, int oppositeEdge, zvMatrix4f& forwardOut,
                                                 zvMatrix4f& reverseOut)
{
    const zvaiNavMesh::Edge& cur = m_navMesh.getEdge(edge);
    const zvaiNavMesh::Edge& opp = m_navMesh.getEdge(oppositeEdge);
    ZV_ASSERT(0x3A7E0C11, opp.m_oppositeFace != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    ZV_ASSERT(0x3A7E0C11, cur.m_oppositeFace != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    if (opp.m_oppositeFace == ZVAI_INVALID_PACKED_KEY || cur.m_oppositeFace == ZVAI_INVALID_PACKED_KEY)
    {
        return false;
    }
    // An edge does not name its own face, so the current face is read from the opposite edge's
    // link and the opposite face from the current edge's.
    const zvVector4f curPlane = getFacePlane(int(opp.m_oppositeFace & kIndexMask));
    const zvVector4f oppPlane = getFacePlane(int(cur.m_oppositeFace & kIndexMask));
    const V3 curI = project(v3(m_navMesh.getVertex(cur.m_b)), curPlane);
    const V3 curJ = project(v3(m_navMesh.getVertex(cur.m_a)), curPlane);
    const V3 oppI = project(v3(m_navMesh.getVertex(opp.m_a)), oppPlane);
    const V3 oppJ = project(v3(m_navMesh.getVertex(opp.m_b)), oppPlane);
    const V3 curVec = curJ - curI;
    const V3 oppVec = oppJ - oppI;
    ZV_ASSERT(0x3A7E0C12, dot(curVec, curVec) != 0.0f, "curVec.lengthSquared<3>().isNotEqualZero()");
    ZV_ASSERT(0x3A7E0C13, dot(oppVec, oppVec) != 0.0f, "oppVec.lengthSquared<3>().isNotEqualZero()");

    zvReal ratio = length(curVec) / length(oppVec);
    // Turned over when below 1, so that the order of the edges does not matter: lengths 2 and 3
    // give 1.5 either way. A mismatch is reported but the transforms are still built, and then
    // they scale by it.
    ratio = ratio < 1.0f ? 1.0f / ratio : ratio;
    if (ratio > 1.25f)
    {
        ZV_WARN(0xDE9175A2, "Significant edge length mismatch");
    }

    // curVec runs against its face's winding and oppVec along its own, so the x axis points into
    // the current face and out of the opposite one. Matching the frames therefore lays the two
    // faces on either side of the shared edge.
    const zvMatrix4f frameCur = edgeFrame(curI, curVec, v3(curPlane));
    const zvMatrix4f frameOpp = edgeFrame(oppI, oppVec, v3(oppPlane));
    zvMatrix4f invCur, invOpp;
    // A singular frame (an edge without length, or a face without a normal) has no unfolding: the edge is then
    // left uncrossed rather than crossed with a garbage transform.
    if (invCur.setInverse(frameCur, kEps) != ZV_SUCCESS || invOpp.setInverse(frameOpp, kEps) != ZV_SUCCESS)
    {
        ZV_WARN(0x3A7E0C14, "Wall-climbing erosion cannot unfold a degenerate edge; it is not crossed.");
        return false;
    }
    forwardOut.setMulAffine(frameOpp, invCur);
    reverseOut.setMulAffine(frameCur, invOpp);

    ZV_ASSERT(0x3A7E0C15, length(curI - transformPoint(reverseOut, oppI)) < kInv127,
              "curI.distanceTo(oppIcur).isLess(zvSimdReal_Inv_127)");
    ZV_ASSERT(0x3A7E0C16, length(curJ - transformPoint(reverseOut, oppJ)) < kInv127,
              "curJ.distanceTo(oppJcur).isLess(zvSimdReal_Inv_127)");
    ZV_ASSERT(0x3A7E0C17, length(oppI - transformPoint(forwardOut, curI)) < kInv127,
              "oppI.distanceTo(curIopp).isLess(zvSimdReal_Inv_127)");
    ZV_ASSERT(0x3A7E0C18, length(oppJ - transformPoint(forwardOut, curJ)) < kInv127,
              "oppJ.distanceTo(curJopp).isLess(zvSimdReal_Inv_127)");
    const zvReal det = dot(v3(forwardOut.m_col0), cross(v3(forwardOut.m_col1), v3(forwardOut.m_col2)));
    ZV_ASSERT(0x3A7E0C19, det > 0.0f, "upper.getDeterminant().isGreaterZero()");
    return true;
}

// Returns the index of a transform in m_edgeTransforms, or -1 if the edge cannot be crossed. Both
// directions are stored at once: in an empty list, edge 7 with opposite 12 gets index 0 and edge
// 12 gets 1, so a later request from either side finds its own.
int zvaiWallClimbingData::findOrComputeTransform(int edge, bool opposite)
{
    const zvaiNavMesh::Edge& e = m_navMesh.getEdge(edge);
    ZV_ASSERT(0x3A7E0C11, e.m_oppositeEdge != ZVAI_INVALID_PACKED_KEY, "key != ZVAI_INVALID_PACKED_KEY");
    if (e.m_oppositeEdge == ZVAI_INVALID_PACKED_KEY)
    {
        return -1;
    }
    const int o = int(e.m_oppositeEdge & kIndexMask);
    const int wanted = opposite ? o : edge;
    const auto it = m_edgeTransformIndex.find(wanted);
    if (it != m_edgeTransformIndex.end())
    {
        return it->second;
    }
    zvMatrix4f forward, reverse;
    if (!computeEdgeTransforms(edge, o, forward, reverse))
    {
        // The failure is stored for both edges too, so the computation and its warning are not
        // repeated.
        m_edgeTransformIndex[edge] = -1;
        m_edgeTransformIndex[o] = -1;
        return -1;
    }
    const int n = int(m_edgeTransforms.size());
    m_edgeTransforms.push_back(forward);
    m_edgeTransforms.push_back(reverse);
    m_edgeTransformIndex[edge] = n;
    m_edgeTransformIndex[o] = n + 1;
    return opposite ? n + 1 : n;
}

// The pointer leads into m_edgeTransforms and should be used before the next lookup, which may add
// to that array. It is null when the edge has no usable transform.
const zvMatrix4f* zvaiWallClimbingData::getEdgeTransform(int edge)
{
    const int i = findOrComputeTransform(edge, false);
    return i >= 0 ? &m_edgeTransforms[size_t(i)] : ZV_NULL;
}

const zvMatrix4f* zvaiWallClimbingData::getOppositeEdgeTransform(int edge)
{
    const int i = findOrComputeTransform(edge, true);
    return i >= 0 ? &m_edgeTransforms[size_t(i)] : ZV_NULL;
}

// Measures the corner at the start of edge, between that edge and the one before it, after
// flattening both into the face plane.
zvReal zvaiWallClimbingData::computeCornerAngle(int face, int edge) const
{
    const zvaiNavMesh::Face& f = m_navMesh.getFace(face);
    const zvaiNavMesh::Edge& e = m_navMesh.getEdge(edge);
    const zvaiNavMesh::Edge& p = m_navMesh.getEdge(previousEdge(f, edge));
    const V3 n = v3(computeFacePlane(face));
    const V3 v = v3(m_navMesh.getVertex(e.m_a));
    V3 toNext = v3(m_navMesh.getVertex(e.m_b)) - v;
    V3 toPrev = v3(m_navMesh.getVertex(p.m_a)) - v;
    toNext = toNext - dot(toNext, n) * n;
    toPrev = toPrev - dot(toPrev, n) * n;
    zvReal angle = std::atan2(dot(cross(toNext, toPrev), n), dot(toNext, toPrev));
    // atan2 gives at most half a turn either way, so a corner of 200 degrees arrives as -160 and
    // is turned back into 200. Small negative angles are kept, so a needle corner disturbed to -1
    // degree does not become 359.
    if (angle < -kHalfPi)
    {
        angle += 2.0f * kPi;
    }
    return angle;
}

// The key is the edge alone, so face must be the one that owns it.
zvReal zvaiWallClimbingData::getCornerAngle(int face, int edge)
{
    const auto it = m_cornerAngles.find(edge);
    if (it != m_cornerAngles.end())
    {
        return it->second;
    }
    const zvReal angle = computeCornerAngle(face, edge);
    m_cornerAngles[edge] = angle;
    return angle;
}

// Walks the corners around the start vertex of edge and adds up their angles. Six corners of 70
// degrees make 420, more than a full turn, so the answer is true. A fan interrupted by a border or
// blocked edge answers false.
bool zvaiWallClimbingData::computeIsVertexOverFullTurn(int face, int edge)
{
    zvReal sum = 0.0f;
    int f = face;
    int c = edge;
    // A well-formed fan closes within one visit per face; a malformed winding answers false.
    for (int steps = 0; steps <= m_navMesh.getNumFaces(); steps++)
    {
        sum += getCornerAngle(f, c);
        const zvaiNavMesh::Edge& p = m_navMesh.getEdge(previousEdge(m_navMesh.getFace(f), c));
        if (!p.hasOpposite() || p.isBlocked())
        {
            return false;
        }
        // The previous edge ends at the vertex, so its opposite starts there and is the next
        // corner of the fan.
        f = int(p.m_oppositeFace & kIndexMask);
        c = int(p.m_oppositeEdge & kIndexMask);
        if (c == edge)
        {
            return sum > 2.0f * kPi;
        }
        if (f >= m_navMesh.getNumFaces() || c >= m_navMesh.getNumEdges())
        {
            return false;
        }
    }
    return false;
}

bool zvaiWallClimbingData::isVertexOverFullTurn(int face, int edge)
{
    const auto it = m_vertexOverFullTurn.find(edge);
    if (it != m_vertexOverFullTurn.end())
    {
        return it->second != 0;
    }
    const bool over = computeIsVertexOverFullTurn(face, edge);
    m_vertexOverFullTurn[edge] = over ? 1 : 0;
    return over;
}

// The normal lies in the face plane at right angles to the edge: for a face normal (0,0,1) and an
// edge along (1,0,0) it is (0,1,0), the inner side of a counter-clockwise loop.
void zvaiWallClimbingUtils::getProjectedEdgeWithNormal(const zvaiNavMesh&, int face, int edge,
                                                       zvaiWallClimbingData& data, zvVector4f& startOut,
                                                       zvVector4f& endOut, zvVector4f& normalOut)
{
    data.getProjectedEdge(face, edge, startOut, endOut);
    const V3 dir = normalized(v3(endOut) - v3(startOut));
    normalOut = v4(cross(v3(data.getFacePlane(face)), dir));
}
