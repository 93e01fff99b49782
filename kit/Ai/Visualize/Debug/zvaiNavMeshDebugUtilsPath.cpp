// Paths, corridors, edge lists, single faces and the memory report of the
// nav-mesh debug drawing.

#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>

#include <Ai/Pathfinding/Character/zvaiPath.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Ai/Visualize/Debug/zvaiDebugDrawTarget.h>
#include <Common/Base/Container/String/zvStringBuf.h>

using namespace zvaiDebugDrawMath;

namespace
{
    // Corners must run around the rim in order: the two triangles share the c1 to c3 diagonal, and
    // both keep the turning sense of the four corners.
    void quad(const zvaiDebugDrawTarget& t, const zvVector4f& c1, const zvVector4f& c2, const zvVector4f& c3,
              const zvVector4f& c4, zvUint32 color)
    {
        t.triangle(c1, c2, c3, color);
        t.triangle(c3, c4, c1, color);
    }

    zvVector4f faceNormal(const zvaiNavMeshInstance& instance, int face)
    {
        zvVector4f n;
        zvaiNavMeshUtils::calcFaceNormalWorld(instance, face, n);
        return n;
    }
} // namespace

// Each segment becomes a flat strip of two triangles, lying across the normal stored at its start
// point and lifted by upOffset along up. A path with fewer than two points draws nothing. The
// positions are used as they stand, which is why the world frame is asserted first.
void zvaiNavMeshDebugUtils::showPath(const zvaiPath& path, zvReal radius, const zvVector4f& up, zvUint32 color,
                                     zvUint32 lastSegmentColor, zvDebugDisplayHandler* handler, int tag,
                                     zvReal upOffset)
{
    ZV_ASSERT(0x7D8F0CBD, path.m_referenceFrame == zvaiPath::REFERENCE_FRAME_WORLD, "Can only draw world-space paths");
    const zvaiDebugDrawTarget target(handler, tag);
    const zvVector4f offset = mul(up, upOffset);
    // Half the strip's width, held at 0.05 or more so that a thin path still shows: a radius of
    // 0.6 gives 0.3, while 0.04 gives 0.05.
    const float half = radius * 0.5f > 0.05f ? radius * 0.5f : 0.05f;
    const int count = path.m_points.getSize();
    zvVector4f prevP2, prevP4;
    for (int i = 1; i < count; ++i)
    {
        const zvVector4f& p = path.m_points[i - 1].m_position;
        const zvVector4f& q = path.m_points[i].m_position;
        const zvVector4f& n = path.m_points[i - 1].m_normal;
        const zvUint32 c = i == count - 1 ? lastSegmentColor : color;
        // Perpendicular to both the segment and the normal, so p1 and p2 run along one rim of the
        // strip and p3 and p4 along the other.
        const zvVector4f side = mul(normalized(cross(sub(p, q), n)), half);
        const zvVector4f p1 = add(add(p, side), offset);
        const zvVector4f p2 = add(add(q, side), offset);
        const zvVector4f p3 = add(sub(p, side), offset);
        const zvVector4f p4 = add(sub(q, side), offset);
        target.triangle(p4, p2, p1, c);
        target.triangle(p1, p3, p4, c);
        // At a bend the corners of neighbouring strips come apart. Two triangles from the lifted
        // path point to the previous end corners and the new start corners close the gap on the
        // outer side. The first segment has no previous corners to join.
        if (i > 1)
        {
            const zvVector4f joint = add(p, offset);
            target.triangle(p1, prevP2, joint, c);
            target.triangle(prevP4, p3, joint, c);
        }
        prevP2 = p2;
        prevP4 = p4;
    }
}

void zvaiNavMeshDebugUtils::showPath(const zvaiPath& path, zvReal radius, const zvVector4f& up, zvUint32 color,
                                     zvUint32 lastSegmentColor, zvReal upOffset)
{
    showPath(path, radius, up, color, lastSegmentColor, ZV_NULL, 0, upOffset);
}

// Rebuilds a path from the search output and passes the agent's diameter as the radius of
// showPath. As showPath halves it for each side, a diameter of 0.8 gives a strip 0.8 wide.
void zvaiNavMeshDebugUtils::showPathRequestResult(const zvaiPathfindingUtil::FindPathInput& input,
                                                  const zvaiPathfindingUtil::FindPathOutput& output, zvUint32 color,
                                                  zvUint32 lastSegmentColor, zvDebugDisplayHandler* handler, int tag,
                                                  zvReal upOffset)
{
    zvaiPath path;
    for (int i = 0; i < output.m_pathOut.getSize(); ++i)
        path.appendPoint(output.m_pathOut[i]);
    const zvUint8 status = output.m_outputParameters.m_status;
    zvUint32 last = color;
    // With these two statuses the goal is added as one more point, and the stretch to it takes the
    // last colour. With several goals there is no single one to join to, so nothing is added and
    // the whole path keeps one colour.
    if ((status == zvaiAstarOutputParameters::SEARCH_TERMINATED ||
         status == zvaiAstarOutputParameters::SEARCH_SUCCEEDED_BUT_RESULTS_TRUNCATED) &&
        input.m_goalPoints.getSize() == 1)
    {
        // The section sits above the low 22 bits of a face key, so 0x00C00005 means section 3,
        // face 5. Without goal keys, section 0 is used.
        const int section = input.m_goalFaceKeys.getSize() > 0 ? int(input.m_goalFaceKeys[0] >> 22) : 0;
        path.addPoint(input.m_goalPoints[0], input.m_searchParameters.m_up, section, 0, 0);
        last = lastSegmentColor;
    }
    showPath(path, input.m_agentInfo.m_diameter, input.m_searchParameters.m_up, color, last, handler, tag, upOffset);
}

void zvaiNavMeshDebugUtils::showPathRequestResult(const zvaiPathfindingUtil::FindPathInput& input,
                                                  const zvaiPathfindingUtil::FindPathOutput& output, zvUint32 color,
                                                  zvUint32 lastSegmentColor, zvReal upOffset)
{
    showPathRequestResult(input, output, color, lastSegmentColor, ZV_NULL, 0, upOffset);
}

void zvaiNavMeshDebugUtils::showEdges(const zvaiNavMeshInstance& instance, const zvArrayBase<zvaiPackedKey>& edges,
                                      zvUint32 color, const zvVector4f& offset)
{
    const zvaiDebugDrawTarget target(ZV_NULL, 0);
    for (int i = 0; i < edges.getSize(); ++i)
    {
        const zvaiPackedKey key = edges[i];
        // Only one instance is given, so the keys must carry section 0; their low 22 bits are then
        // the edge index.
        ZV_ASSERT(0x59612CCB, (key >> 22) == 0, "zvaiGetRuntimeIdFromPacked(edgeKey) == 0");
        zvVector4f a, b;
        instance.getEdgePointsWorld(int(key & 0x3FFFFF), a, b);
        target.line(add(a, offset), add(b, offset), color);
    }
}

void zvaiNavMeshDebugUtils::showEdges(const zvaiNavMesh& mesh, const zvArrayBase<zvaiPackedKey>& edges, zvUint32 color,
                                      const zvVector4f& offset)
{
    // A bare mesh is wrapped in an instance that lives only for this call. tempInit takes a
    // non-const mesh pointer, hence the cast.
    zvaiNavMeshInstance instance;
    instance.tempInit(const_cast<zvaiNavMesh*>(&mesh));
    showEdges(instance, edges, color, offset);
}

// Draws one stretch more than there are edges: start to the first edge midpoint, midpoint to
// midpoint, then the last midpoint to the end. With no edges, a single stretch joins start and end
// directly. A width of zero or less gives plain lines instead of strips.
void zvaiNavMeshDebugUtils::showEdgePath(const zvaiNavMeshInstance& instance, int startFace,
                                         const zvVector4f& startPoint, int endFace, const zvVector4f& endPoint,
                                         const zvArrayBase<zvaiPackedKey>& edgesVisited, zvUint32 color, zvReal width,
                                         zvReal height)
{
    const zvaiDebugDrawTarget target(ZV_NULL, 0);
    const int n = edgesVisited.getSize();
    for (int i = 0; i < n; ++i)
        ZV_ASSERT(0x7B47654B, (edgesVisited[i] >> 22) == 0, "zvaiGetRuntimeIdFromPacked(edgesVisited[i]) == 0");
    auto midpoint = [&](int k)
    {
        zvVector4f m;
        zvaiNavMeshUtils::calcEdgeMidpointWorld(instance, int(edgesVisited[k] & 0x3FFFFF), m);
        return m;
    };
    for (int s = 0; s <= n; ++s)
    {
        const zvVector4f p0 = s == 0 ? startPoint : midpoint(s - 1);
        const zvVector4f p1 = s == n ? endPoint : midpoint(s);
        int face;
        if (s == n)
            face = endFace;
        else if (s <= 1)
            face = startFace;
        else
            face = instance.getEdge(int(edgesVisited[s - 2] & 0x3FFFFF)).getOppositeFaceIndex();
        const zvVector4f N = faceNormal(instance, face);
        if (width <= 0.0f)
        {
            target.line(add(p0, mul(N, height)), add(p1, mul(N, height)), color);
            continue;
        }
        // S has unit length and is applied to both sides, so width is half of the full strip: 0.1
        // gives a strip 0.2 wide over a dark, quarter-opaque one 0.24 wide.
        const zvVector4f S = normalized(cross(N, sub(p0, p1)));
        const zvVector4f raised = add(p0, mul(N, 0.1f * height));
        quad(target, sub(raised, mul(S, 1.2f * width)), add(raised, mul(S, 1.2f * width)),
             add(p1, mul(S, 1.2f * width)), sub(p1, mul(S, 1.2f * width)), 0x40000000u);
        const zvVector4f r = mul(N, height * (1.0f + 0.1f * height));
        quad(target, sub(add(p0, r), mul(S, width)), add(add(p0, r), mul(S, width)), add(add(p1, r), mul(S, width)),
             sub(add(p1, r), mul(S, width)), color);
    }
}

void zvaiNavMeshDebugUtils::showEdgePath(const zvaiNavMeshInstance& instance, int startFace, int endFace,
                                         const zvArrayBase<zvaiPackedKey>& edgesVisited, zvUint32 color, zvReal width,
                                         zvReal height)
{
    zvVector4f start, end;
    zvaiNavMeshUtils::calcFaceCentroidWorld(instance, startFace, start);
    zvaiNavMeshUtils::calcFaceCentroidWorld(instance, endFace, end);
    showEdgePath(instance, startFace, start, endFace, end, edgesVisited, color, width, height);
}

void zvaiNavMeshDebugUtils::showEdgePath(const zvaiNavMesh& mesh, int startFace, const zvVector4f& startPoint,
                                         int endFace, const zvVector4f& endPoint,
                                         const zvArrayBase<zvaiPackedKey>& edgesVisited, zvUint32 color, zvReal width,
                                         zvReal height)
{
    zvaiNavMeshInstance instance;
    instance.tempInit(const_cast<zvaiNavMesh*>(&mesh));
    showEdgePath(instance, startFace, startPoint, endFace, endPoint, edgesVisited, color, width, height);
}

// Fills the face as a triangle fan lifted by offset along its normal, which needs the edges stored
// in loop order around a convex face. Edge lines and labels stay at the unlifted height, and an
// edge label shows the index within the whole mesh, not within the face.
void zvaiNavMeshDebugUtils::showFace(const zvaiNavMeshInstance& instance, int faceIndex, zvUint32 color, zvReal offset,
                                     bool labelFace, bool drawEdges, bool labelEdges)
{
    const zvaiDebugDrawTarget target(ZV_NULL, 0);
    const zvaiNavMesh::Face& face = instance.getFace(faceIndex);
    const zvVector4f n = mul(faceNormal(instance, faceIndex), offset);
    // The fill's colour inverted and made fully opaque, so that outlines and labels stand out from
    // it: 0x80FF0000 gives 0xFF00FFFF.
    const zvUint32 edgeColor = 0xFF000000u | ~(color & 0xFFFFFFu);
    zvVector4f v0, unused;
    if (face.m_numEdges > 0)
        instance.getEdgePointsWorld(face.m_startEdgeIndex, v0, unused);
    v0 = add(v0, n);
    zvVector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (int k = 0; k < face.m_numEdges; ++k)
    {
        const int e = face.m_startEdgeIndex + k;
        zvVector4f a, b;
        instance.getEdgePointsWorld(e, a, b);
        sum = add(sum, a);
        // The first and last edges touch v0 and would give triangles with no area. A face of four
        // edges thus uses edges 1 and 2, for two triangles.
        if (k >= 1 && k <= face.m_numEdges - 2)
            target.triangle(v0, add(a, n), add(b, n), color);
        if (drawEdges)
            target.line(a, b, edgeColor);
        if (labelEdges)
        {
            zvStringBuf text;
            text.printf("%d", e);
            target.text3d(text.cString(), mul(add(a, b), 0.5f), edgeColor);
        }
    }
    // The label stands at the average of the vertices, each counted once as the start of its edge.
    // The edge count is tested because it is the divisor.
    if (labelFace && face.m_numEdges > 0)
    {
        zvStringBuf text;
        text.printf("%d(%d)", faceIndex, int(face.m_numEdges));
        target.text3d(text.cString(), mul(sum, 1.0f / float(face.m_numEdges)), edgeColor);
    }
}

void zvaiNavMeshDebugUtils::showFace(const zvaiNavMesh& mesh, int faceIndex, zvUint32 color, zvReal offset,
                                     bool labelFace, bool drawEdges, bool labelEdges)
{
    zvaiNavMeshInstance instance;
    instance.tempInit(const_cast<zvaiNavMesh*>(&mesh));
    showFace(instance, faceIndex, color, offset, labelFace, drawEdges, labelEdges);
}

// Works from counts alone: 16 bytes per face, 20 per edge, 16 per vertex, a fixed 144, and 4 per
// unit of face or edge striding. With 2 faces, 7 edges, 6 vertices and no striding, that is 32 +
// 140 + 96 + 144 = 412.
int zvaiNavMeshDebugUtils::getMemoryUsed(const zvaiNavMesh& mesh)
{
    const int f = mesh.getNumFaces();
    const int e = mesh.getNumEdges();
    const int v = mesh.getNumVertices();
    const int u = 4 * f * mesh.getFaceDataStriding() + 4 * e * mesh.getEdgeDataStriding();
    return u + 16 * v + 20 * e + 16 * f + 144;
}

void zvaiNavMeshDebugUtils::reportMemoryUsed(const zvaiNavMesh& mesh)
{
    const int f = mesh.getNumFaces();
    const int e = mesh.getNumEdges();
    const int v = mesh.getNumVertices();
    // Must stay the same sum as in getMemoryUsed, which supplies the printed total. That total
    // also holds the fixed 144, so it exceeds the four parts listed above it.
    const int u = 4 * f * mesh.getFaceDataStriding() + 4 * e * mesh.getEdgeDataStriding();
    zvError* errors = zvError::getInstancePtr();
    if (errors)
        errors->sectionBegin(0x517E0A1D, "zvaiNavMeshDebugUtils::reportMemoryUsed");
    ZV_REPORT(0xFFFFFFFF, "\nMemory:\n Faces ( " << f << " )\t:" << 16 * f << "\n Edges ( " << e << " )\t:" << 20 * e
                                                 << "\n Verts ( " << v << " )\t:" << 16 * v << "\n UserData:" << u
                                                 << "\n Total:" << getMemoryUsed(mesh));
    if (errors)
        errors->sectionEnd();
}
