/*
 * Applies the minimum character width to a finished nav mesh, either by shrinking the mesh or by
 * cutting links that are too narrow to pass. applyErosion picks the way from the settings:
 * shrinking builds a second mesh and swaps it in on success, while blocking edits the mesh in
 * place through blockNarrowEdges. Blocking runs in stages that depend on each other: mark the
 * vertices on walls, carry the marks across seams, pick the linked edges with a wall at both ends,
 * then unlink those shorter than the width.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/NavMesh/Erosion/zvaiNavMeshErosion.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMesh.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/System/Error/zvError.h>

namespace
{
    typedef zvaiNavMesh::Edge Edge;

    // Clears one direction of a link; the edge on the other face keeps pointing here until it is
    // disconnected too.
    void disconnect(Edge& e)
    {
        e.m_oppositeEdge = ZVAI_INVALID_PACKED_KEY;
        e.m_oppositeFace = ZVAI_INVALID_PACKED_KEY;
    }
} // namespace

zvResult zvaiNavMeshGenerationUtils::applyErosion(zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                                  const zvaiEdgeGeometryRaycaster* raycaster,
                                                  zvaiNavMeshGenerationProgressCallback* callback)
{
    // Written as a negated comparison so that a NaN width also leaves the mesh alone.
    if (!(settings.m_minCharacterWidth > 0.0f))
    {
        return ZV_SUCCESS;
    }
    switch (settings.m_characterWidthUsage)
    {
    case zvaiNavMeshGenerationSettings::SHRINK_NAV_MESH:
    {
        if (!mesh.m_aabb.isValid())
        {
            zvVector4f grow;
            grow.setAll(settings.m_characterHeight);
            zvAabb box;
            zvaiNavMeshUtils::recalcMeshAabb(mesh, grow, box);
            mesh.m_aabb = box;
        }
        zvaiNavMesh eroded;
        const zvResult r = zvaiNavMeshErosion::erodeNavMesh(mesh, settings, eroded, callback);
        if (r == ZV_SUCCESS)
        {
            // Swapped in on success alone, so after a failure the mesh keeps its own faces, though
            // its box may have been recalculated above.
            mesh.swap(eroded);
        }
        return r;
    }
    case zvaiNavMeshGenerationSettings::BLOCK_EDGES:
        return blockNarrowEdges(mesh, settings, raycaster);
    default:
        return ZV_SUCCESS;
    }
}

zvResult zvaiNavMeshGenerationUtils::blockNarrowEdges(zvaiNavMesh& mesh, const zvaiNavMeshGenerationSettings& settings,
                                                      const zvaiEdgeGeometryRaycaster* raycaster)
{
    const zvReal w = settings.m_minCharacterWidth;
    const int numEdges = mesh.getNumEdges();
    zvBitField ignored, wallVertices, toBlock;
    if (ignored.tryResize(numEdges, 0) != ZV_SUCCESS ||
        wallVertices.tryResize(mesh.getNumVertices(), 0) != ZV_SUCCESS || toBlock.tryResize(numEdges, 0) != ZV_SUCCESS)
    {
        return ZV_FAILURE;
    }
    if (settings.m_enableSimplification)
    {
        // Boundary edges that simplification would remove anyway do not count as walls.
        zvaiNavMesh merged;
        // Merging happens on a scratch copy; the mesh itself keeps its faces and edge numbering.
        // Each step runs only if the one before it succeeded.
        const bool ok = merged.copy(mesh) == ZV_SUCCESS &&
                        zvaiNavMeshSimplificationUtils::selectiveMergeShared(settings, merged) == ZV_SUCCESS &&
                        zvaiNavMeshSimplificationUtils::filterBoundaryEdges(settings, merged, raycaster, ZV_NULL,
                                                                            ZV_NULL, ignored) == ZV_SUCCESS;
        if (!ok)
        {
            return ZV_FAILURE;
        }
    }
    forEachBoundaryEdge(mesh,
                        [&](int e, int)
                        {
                            // The size test comes first so that get is not asked for a bit past
                            // the end; such an edge counts as a wall.
                            if (e >= ignored.getSize() || !ignored.get(e))
                            {
                                wallVertices.set(mesh.getEdge(e).m_a);
                                wallVertices.set(mesh.getEdge(e).m_b);
                            }
                        });
    // Vertices of a seam's two sides are distinct: carry the marks across until nothing changes.
    for (bool changed = true; changed;)
    {
        // Bits are only ever set, so the passes must end. More than one is needed when a mark
        // travels against the edge order.
        changed = false;
        for (int e = 0; e < numEdges; ++e)
        {
            const Edge& edge = mesh.getEdge(e);
            if (!edge.hasOpposite() || edge.isBlocked())
            {
                continue;
            }
            const Edge& opposite = mesh.getEdge(edge.getOppositeEdgeIndex());
            // The two sides of a link run in opposite directions, so this edge's start meets the
            // other edge's end.
            if (!wallVertices.get(edge.m_a) && wallVertices.get(opposite.m_b))
            {
                wallVertices.set(edge.m_a);
                changed = true;
            }
            if (!wallVertices.get(edge.m_b) && wallVertices.get(opposite.m_a))
            {
                wallVertices.set(edge.m_b);
                changed = true;
            }
        }
    }
    for (int e = 0; e < numEdges; ++e)
    {
        const Edge& edge = mesh.getEdge(e);
        if (edge.hasOpposite() && wallVertices.get(edge.m_a) && wallVertices.get(edge.m_b))
        {
            toBlock.set(e);
        }
    }
    for (int e = 0; e < numEdges; ++e)
    {
        if (!toBlock.get(e))
        {
            continue;
        }
        Edge& edge = mesh.getEdge(e);
        zvVector4f d;
        d.setSub(mesh.getVertex(edge.m_b), mesh.getVertex(edge.m_a));
        // Compares squares to spare a root: with a width of 2, a length of 1.5 gives 2.25 < 4 and
        // is cut, while a length of 2 gives 4 and stays linked.
        if (d.dot<3>(d).getReal() >= w * w)
        {
            continue;
        }
        // The link may be gone already, because cutting the other side earlier in this loop
        // cleared this one too.
        if (edge.hasOpposite())
        {
            disconnect(mesh.getEdge(edge.getOppositeEdgeIndex()));
        }
        disconnect(edge);
    }
    zvaiNavMeshUtils::validateMesh(mesh, false);
    return ZV_SUCCESS;
}
