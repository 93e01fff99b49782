// The nav-mesh dump to a ZIR construction document, projected onto the plane
// across the up direction.

#include <Ai/Visualize/Debug/zvaiNavMeshDebugUtils.h>

#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>
#include <Ai/Visualize/Debug/zvaiDebugDrawTarget.h>
#include <Ai/Visualize/Debug/zvaiZirWriter.h>
#include <Common/Base/Math/Aabb/zvAabb.h>

using namespace zvaiDebugDrawMath;

namespace
{
    // Compares exactly, so an up vector that is merely close to an axis, such as one with a z of
    // 0.9999, does not match.
    bool isUp(const zvVector4f& up, float x, float y, float z)
    {
        return up.getComponent<0>() == x && up.getComponent<1>() == y && up.getComponent<2>() == z;
    }

    // Expects an axis along one coordinate, in either direction. For a negative one the box
    // corners trade places so that lo stays below hi: z from 2 to 5 on (0, 0, -1) gives -5 to -2.
    void projectBox(const zvAabb& box, const zvVector4f& axis, zvFloat32& lo, zvFloat32& hi)
    {
        const bool positive = axis.getComponent<0>() + axis.getComponent<1>() + axis.getComponent<2>() > 0.0f;
        lo = dot3(positive ? box.m_min : box.m_max, axis);
        hi = dot3(positive ? box.m_max : box.m_min, axis);
    }
} // namespace

void zvaiNavMeshDebugUtils::dumpToZir(const zvaiNavMeshInstance& instance, const zvVector4f& up, const char* filePath)
{
    zvVector4f X(0, 0, 0), Y(0, 0, 0);
    // Both cases choose X and Y so that X cross Y equals up, which shows the mesh from above and
    // not mirrored. Only +Z and +Y are handled.
    if (isUp(up, 0, 0, 1))
    {
        X.set(1, 0, 0);
        Y.set(0, 1, 0);
    }
    else if (isUp(up, 0, 1, 0))
    {
        X.set(1, 0, 0);
        Y.set(0, 0, -1);
    }
    else
        ZV_ERROR(0x3E7A91C2, "Unsupported up-vector for ZIR dumping.");

    zvAabb box;
    instance.getAabbWorld(box);
    zvaiZirWriter::Window window;
    projectBox(box, X, window.m_minX, window.m_maxX);
    projectBox(box, Y, window.m_minY, window.m_maxY);
    zvaiZirWriter writer(filePath, window);

    const int numVertices = instance.getNumVertices();
    // Maps each vertex index to the value addPoint returns for it. Segments and polygons refer to
    // points by these values, so the points must be written first.
    zvArray<int> points;
    points.setSize(numVertices);
    const zvaiZirWriter::PointStyle pointStyle = {0, zvaiZirWriter::SHAPE_CIRCLE, zvaiZirWriter::STROKE_NORMAL, false};
    for (int v = 0; v < numVertices; ++v)
    {
        const zvVector4f& p = instance.getVertexPositionLocal(v);
        const zvaiZirWriter::NamePattern name = {"v", v, ""};
        points[v] = writer.addPoint(dot3(p, X), dot3(p, Y), pointStyle, name, "Vertex");
    }

    zvArray<int> loop;
    for (int f = 0; f < instance.getNumFaces(); ++f)
    {
        const zvaiNavMesh::Face& face = instance.getFace(f);
        const bool hidden = (instance.getFaceFlags(f) & zvaiNavMesh::FACE_HIDDEN) != 0;
        loop.clear();
        // Writes one edge and, unless it is a user edge, adds its start vertex to the face
        // outline. User edges are drawn but take no part in the polygon.
        auto writeEdge = [&](int e)
        {
            const zvaiNavMesh::Edge& edge = instance.getEdge(e);
            zvaiZirWriter::SegmentStyle style = {2, zvaiZirWriter::STROKE_NORMAL, true, hidden};
            // Tested first, so a user edge keeps colour 4 even when it is blocked or has no
            // opposite. Other edges of that kind get 5, and the rest keep 2.
            if (edge.isUserEdge())
                style.m_color = 4;
            else if (!edge.hasOpposite() || edge.isBlocked())
                style.m_color = 5;
            const zvaiZirWriter::NamePattern name = {"e", e, ""};
            writer.addSegment(points[edge.m_a], points[edge.m_b], style, name, ZV_NULL);
            if (!edge.isUserEdge())
                loop.pushBack(points[edge.m_a]);
        };
        for (int e = face.m_startUserEdgeIndex; e < face.endUserEdgeIndex(); ++e)
            writeEdge(e);
        // Order matters here: the polygon's corners follow the face's edge order.
        for (int e = face.m_startEdgeIndex; e < face.endEdgeIndex(); ++e)
            writeEdge(e);
        const zvaiZirWriter::PolygonStyle style = {3, zvaiZirWriter::STROKE_NORMAL, true, false, hidden};
        const zvaiZirWriter::NamePattern name = {"f", f, ""};
        writer.addPolygon(loop, style, name, "Polygon");
    }
}

void zvaiNavMeshDebugUtils::dumpToZir(const zvaiNavMesh& mesh, const zvVector4f& up, const char* filePath)
{
    zvaiNavMeshInstance instance;
    instance.tempInit(const_cast<zvaiNavMesh*>(&mesh));
    dumpToZir(instance, up, filePath);
}
