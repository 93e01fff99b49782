/*
 * Collects the triangles near one walkable triangle that could cut into it and converts them to
 * edge geometry. A tree query gives the candidates, which are then narrowed by a prism raised on
 * the triangle, by the query box and, with wall climbing, by an oriented box. Survivors are copied
 * into nearbyGeometry with their shared vertices merged by index, and that geometry is converted
 * at the end. The prism and box are set up once before the loop, and every candidate is tested
 * against them.
 */
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationTimers.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Internal/Algorithms/Gsk/zvcdIntersectAabbTriangle.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

zvResult zvaiNavMeshGenerationUtils::getNearbyCuttingGeometry(
    const zvAabb& queryAabb, const zvGeometry& geometry, int triangleIndex,
    const zvaiNavMeshGenerationSettings& settings, const zvcdDynamicAabbTree& tree, zvGeometry& nearbyGeometry,
    zvaiEdgeGeometry& nearbyEdgeGeometry, zvaiCsgGetNearbyGeomTimers& timers)
{
    zvArray<zvUint32, zvContainerTempAllocator> candidates;
    {
        zvaiTimedScope scope(timers.m_timer_treeQuery);
        if (candidates.reserve(16).isFailure() || tree.queryAabbIntoArray(queryAabb, candidates).isFailure())
        {
            return ZV_FAILURE;
        }
        nearbyEdgeGeometry.clear();
    }
    const int numCandidates = candidates.getSize();
    // The triangle finding just itself means nothing cuts it; the caller then gets SUCCESS and an
    // edge geometry that was cleared above.
    if (numCandidates == 0 || (numCandidates == 1 && int(candidates[0]) == triangleIndex))
    {
        return ZV_SUCCESS;
    }

    // Worst case of three new vertices per candidate, so 5 candidates reserve room for 15 vertices
    // and 5 triangles. The unchecked appends in the loop rely on this.
    const int numKeys = 3 * numCandidates;
    const int mapBytes = zvPointerMap<zvInt32, zvInt32>::getSizeInBytesFor(numKeys);
    zvArray<zvUint8, zvContainerTempAllocator> mapStorage;
    if (nearbyGeometry.m_vertices.reserve(nearbyGeometry.m_vertices.getSize() + numKeys).isFailure() ||
        nearbyGeometry.m_triangles.reserve(nearbyGeometry.m_triangles.getSize() + numCandidates).isFailure() ||
        mapStorage.reserveExactly(mapBytes).isFailure())
    {
        return ZV_FAILURE;
    }
    mapStorage.setSizeUnchecked(mapBytes);
    // The map works inside mapStorage, which therefore has to outlive it and must not be resized
    // while the map is in use.
    zvPointerMap<zvInt32, zvInt32> vertexMap(mapStorage.begin(), mapBytes);

    const bool climbing = settings.m_wallClimbingSettings.m_enableWallClimbing;
    const zvGeometry::Triangle& walkable = geometry.m_triangles[triangleIndex];
    ExtrudedTrianglePrism prism;
    ExtrudedTriangleObb box;
    zvVector4f direction = settings.m_up;
    {
        zvaiTimedScope scope(timers.m_timer_boxPrismSetup);
        zvVector4f p0, p1, p2;
        getTriangleVertices(geometry, settings, triangleIndex, p0, p1, p2);
        // With wall climbing the space to keep clear extends along the triangle's own normal,
        // since the surface may be a wall or ceiling; otherwise it extends along the up direction.
        if (climbing)
        {
            zvVector4f e1, e2;
            e1.setSub(p1, p0);
            e2.setSub(p2, p0);
            direction.setCross(e1, e2);
            direction = unitOrZero(direction);
        }
        const zvSimdReal length(settings.m_characterHeight);
        prism.set(p0, p1, p2, direction, length);
        if (climbing)
        {
            // The box reaches twice its half height from the triangle's plane.
            ExtrudedTriangleObb::setFromTriangle(box, p0, p1, p2, direction, length * zvSimdReal(0.5f));
        }
    }

    for (int k = 0; k < numCandidates; ++k)
    {
        const int t = int(candidates[k]);
        if (t == triangleIndex)
        {
            continue;
        }
        const zvGeometry::Triangle& tri = geometry.m_triangles[t];
        zvVector4f a, b, c;
        {
            zvaiTimedScope scope(timers.m_timer_triPrism);
            getTriangleVertices(geometry, settings, t, a, b, c);
            // A neighbour sharing a corner only touches the prism there: touching does not count for it.
            // A face turned away from the prism's direction is the exception: lying in the triangle's
            // plane it may be the bottom of a solid standing on it, which welding joins to the triangle
            // corner to corner, and the head-room step must see it as it sees an unwelded one.
            zvVector4f e1, e2, normal;
            e1.setSub(b, a);
            e2.setSub(c, a);
            normal.setCross(e1, e2);
            // With direction (0, 0, 1), a bottom face with normal (0, 0, -1) gives -1 and is
            // turned away; a vertical face gives 0 and is not.
            const bool turnedAway = normal.dot<3>(direction).getReal() < 0.0f;
            const bool separated = trianglesShareVertex(&tri.m_a, &walkable.m_a) && !turnedAway
                                       ? prism.separatesTriangle(a, b, c)
                                       : prism.separatesTriangleStrict(a, b, c);
            if (separated)
            {
                continue;
            }
        }
        {
            zvaiTimedScope scope(timers.m_timer_triAabb);
            if (!zvcdIntersectAabbTriangle(queryAabb, a, b, c))
            {
                continue;
            }
        }
        if (climbing && !ExtrudedTriangleObb::overlapsTriangle(box, a, b, c))
        {
            continue;
        }
        zvaiTimedScope scope(timers.m_timer_vertexMap);
        zvInt32 mapped[3];
        // Reads m_a, m_b and m_c as an array of three, so they must stay adjacent and in this
        // order.
        const zvInt32* corners = &tri.m_a;
        for (int j = 0; j < 3; ++j)
        {
            mapped[j] = vertexMap.getWithDefault(corners[j], -1);
            // A corner not seen before gets the next free index. Counting from the current size
            // keeps the indices right when nearbyGeometry already held vertices on entry.
            if (mapped[j] < 0)
            {
                mapped[j] = nearbyGeometry.m_vertices.getSize();
                nearbyGeometry.m_vertices.pushBackUnchecked(geometry.m_vertices[corners[j]]);
                vertexMap.insert(corners[j], mapped[j]);
            }
        }
        // The last value is the source triangle's index rather than its material, so each copied
        // triangle can be traced back to geometry.
        nearbyGeometry.m_triangles.expandByUnchecked(1)->set(mapped[0], mapped[1], mapped[2], t);
    }

    zvaiTimedScope scope(timers.m_timer_convertGeom);
    // Both ways convert all of nearbyGeometry, including whatever it held on entry, and run even
    // when every candidate was rejected.
    if (climbing)
    {
        zvaiGeometryToEdgeGeometryConverter converter;
        return converter.convert(nearbyGeometry, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, nearbyEdgeGeometry);
    }
    return nearbyEdgeGeometry.setFromGeometry(nearbyGeometry, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, true);
}
