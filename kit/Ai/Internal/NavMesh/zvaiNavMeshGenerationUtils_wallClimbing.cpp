// Wall-climbing generation: every walkable input triangle is a floor of its
// own, with its normal as up. The input triangles that reach into the prism
// a character standing on it would fill are extruded back towards it by the
// character height and subtracted; what is left of all triangles, after the
// clearance and overlap tests, becomes one mesh flagged MESH_CLIMBING that
// the older driver's finishing stages complete.

#include <Ai/Internal/NavMesh/zvaiNavMeshGenerationUtils.h>

#include <Ai/Internal/Boolean/EdgeGeometryRaycaster/zvaiEdgeGeometryRaycaster.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiCarverTree.h>
#include <Ai/Internal/Boolean/GeometryCarverExtractor/zvaiGeometryCarverExtractor.h>
#include <Ai/Internal/Boolean/GeometryToEdgeGeometryConverter/zvaiGeometryToEdgeGeometryConverter.h>
#include <Ai/Internal/Boolean/zvaiBooleanOperation.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometry.h>
#include <Ai/Internal/Boolean/zvaiEdgeGeometryExtrudeUtil.h>
#include <Ai/Internal/Boolean/zvaiSelfIntersectBooleanFilter2.h>
#include <Ai/Internal/NavMesh/zvaiNavMeshSimplificationUtils.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshUtils.h>
#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Common/GeometryUtilities/Misc/zvGeometryUtils.h>
#include <Geometry/Internal/Algorithms/TreeQueries/zvcdAabbTreeQueries.h>
#include <Geometry/Internal/DataStructures/DynamicTree/zvcdDynamicAabbTree.h>

// Builds the climbing mesh through one short-lived working object whose run() takes four stages in
// a fixed order: prepare the geometry, cut the walkable triangles one at a time, filter the
// pieces, then build and connect the mesh. The stages hand data on through shared members: the
// cleaned geometry and its box tree feed the cutting, and the cutting appends to parallel output
// arrays that the filter compacts and the build reads. A stage returns GO_ON to let the next one
// run, and any other value ends the generation with that result. The public entry points check or
// copy the settings first, and the search for back-to-back triangles at the end serves the
// filter's overlap test.
typedef zvaiNavMeshGenerationUtils Utils;

/// An AABB tree over triangles given as index triples into a vertex array; the leaf data is the
/// triangle number. Both arrays are borrowed and must not change while the tester is used.
class zvaiTriangleSetAabbTester
{
public:
    // Only binds the two references, so the arrays may still be empty here. They must be filled
    // before build() and keep their order afterwards, because the leaves store triangle numbers
    // and the collector reads the corners again on every hit.
    zvaiTriangleSetAabbTester(const zvArray<zvVector4f>& vertices, const zvArray<zvInt32>& indices)
        : m_vertices(vertices), m_indices(indices)
    {
    }

    // Call it once, after the arrays are filled: it inserts without emptying the tree first.
    zvResult build();
    /// Appends the triangles whose own box overlaps aabb, in the tree's order.
    zvResult queryAabb(const zvAabb& aabb, zvArray<zvInt32>& hits) const;

    /// Tests each reported leaf's triangle again by its own box, since leaf boxes may be loose.
    class AabbCollector : public zvcdAabbTreeQueries::AabbCollector
    {
    public:
        AabbCollector(zvArray<zvInt32>& hits, const zvArray<zvVector4f>& vertices, const zvArray<zvInt32>& indices)
            : m_hits(hits), m_vertices(vertices), m_indices(indices)
        {
        }
        // Returns false only when the hit list cannot grow. The reason is kept in m_result, which
        // queryAabb hands back, as the bool does not reach its caller.
        bool processLeaf(zvUint32 leafData, const zvcdTreeNodeView& leaf) override;

        zvArray<zvInt32>& m_hits;
        const zvArray<zvVector4f>& m_vertices;
        const zvArray<zvInt32>& m_indices;
        // Not set by the constructor; queryAabb must fill it before the tree walk starts, since
        // processLeaf compares with it.
        zvAabb m_queryAabb;
        zvResult m_result = ZV_SUCCESS;
    };

    static void triangleAabb(const zvArray<zvVector4f>& vertices, const zvInt32* triangle, zvAabb& boxOut);

    const zvArray<zvVector4f>& m_vertices;
    const zvArray<zvInt32>& m_indices;
    zvcdDynamicAabbTree m_tree;
};

void zvaiTriangleSetAabbTester::triangleAabb(const zvArray<zvVector4f>& vertices, const zvInt32* triangle,
                                             zvAabb& boxOut)
{
    const zvVector4f& a = vertices[triangle[0]];
    const zvVector4f& b = vertices[triangle[1]];
    const zvVector4f& c = vertices[triangle[2]];
    boxOut.m_min.setMin(a, b);
    boxOut.m_min.setMin(boxOut.m_min, c);
    boxOut.m_max.setMax(a, b);
    boxOut.m_max.setMax(boxOut.m_max, c);
}

zvResult zvaiTriangleSetAabbTester::build()
{
    // Three indices make a triangle, so 12 indices give triangles 0 to 3. An empty index array
    // inserts nothing and still succeeds.
    const int n = m_indices.getSize() / 3;
    if (m_tree.reserveLeaves(n).isFailure())
    {
        return ZV_FAILURE;
    }
    zvResult result = ZV_SUCCESS;
    for (int t = 0; t < n && result.isSuccess(); ++t)
    {
        zvAabb box;
        triangleAabb(m_vertices, &m_indices[3 * t], box);
        ZV_ASSERT(0x3B1E7A01, box.isValid(), "triAabb.isValid()");
        // A triangle whose box is not valid is left out and so is never reported by a query. The
        // others keep their own numbers, because the leaf data is t and not a running count.
        if (box.isValid())
        {
            m_tree.tryInsert(box, zvUint32(t), result);
        }
    }
    return result;
}

bool zvaiTriangleSetAabbTester::AabbCollector::processLeaf(zvUint32 leafData, const zvcdTreeNodeView&)
{
    ZV_ASSERT(0x3B1E7A02, m_queryAabb.isValid(), "m_queryAabb.isValid()");
    zvAabb box;
    triangleAabb(m_vertices, &m_indices[3 * int(leafData)], box);
    // Both comparisons include equality, so boxes that merely touch count as overlapping: a box
    // ending at x = 2 is reported for a query starting at x = 2. The w components are ignored.
    const bool overlaps = box.m_min.lessEqual(m_queryAabb.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>() &&
                          m_queryAabb.m_min.lessEqual(box.m_max).allAreSet<zvVector4ComparisonMask::MASK_XYZ>();
    if (overlaps && m_result.isSuccess())
    {
        if (m_hits.reserve(m_hits.getSize() + 1).isFailure())
        {
            m_result = ZV_FAILURE;
            return false;
        }
        m_hits.pushBackUnchecked(zvInt32(leafData));
    }
    return true;
}

zvResult zvaiTriangleSetAabbTester::queryAabb(const zvAabb& aabb, zvArray<zvInt32>& hits) const
{
    // The hits are appended to what the array already holds, so callers that reuse one array clear
    // it before each query.
    AabbCollector collector(hits, m_vertices, m_indices);
    collector.m_queryAabb = aabb;
    m_tree.queryAabb(aabb, &collector);
    return collector.m_result;
}

namespace
{
    // The stages return plain ints so that this value can stand beside the GENERATION_ results. It
    // must differ from all of them, and it must equal what connectEdgePasses and
    // simplifyGeneratedMesh return for success, since build() compares their results with it.
    const int GO_ON = -1;

    // The winding decides the side: a = (0,0,0), b = (1,0,0), c = (0,1,0) gives (0,0,1), and
    // swapping b and c gives (0,0,-1). All of the climbing code takes this direction as up, so
    // reordering corners anywhere turns a floor over.
    zvVector4f triangleNormal(const zvVector4f& a, const zvVector4f& b, const zvVector4f& c)
    {
        zvVector4f ab, ac, n;
        ab.setSub(b, a);
        ac.setSub(c, a);
        n.setCross(ab, ac);
        return Utils::unitOrZero(n);
    }

    // Needs n to be at least 1, because the first point seeds both corners of the box.
    void boxOfPoints(const zvVector4f* points, int n, zvAabb& boxOut)
    {
        boxOut.m_min = points[0];
        boxOut.m_max = points[0];
        for (int i = 1; i < n; ++i)
        {
            boxOut.m_min.setMin(boxOut.m_min, points[i]);
            boxOut.m_max.setMax(boxOut.m_max, points[i]);
        }
    }

    /// Per triangle, 1 when it is one side of a two-sided surface: one of its edges runs against an
    /// edge of a triangle facing the other way, so the two are not a solid lying on a surface.
    zvResult markTwoSidedTriangles(const zvGeometry& g, zvArray<zvUint8>& twoSided)
    {
        const int n = g.m_triangles.getSize();
        zvArray<int> pairs;
        if (Utils::findOpposedTrianglePairs(g, pairs).isFailure() || twoSided.reserveExactly(n).isFailure())
        {
            return ZV_FAILURE;
        }
        twoSided.setSizeUnchecked(n);
        for (zvUint8& t : twoSided)
        {
            t = 0;
        }
        // The pairs come as a flat list of triangle numbers, two per pair. A triangle may appear
        // several times, which does no harm as the mark is simply written again.
        for (int t : pairs)
        {
            twoSided[t] = 1;
        }
        return ZV_SUCCESS;
    }

    /// The wall-climbing pipeline's working objects; every exit releases them the same way.
    class ClimbingGeneration
    {
    public:
        ClimbingGeneration(const zvaiNavMeshGenerationSettings& settings, const zvGeometry& triMesh,
                           zvaiNavMesh& navMeshOut, zvaiNavMeshGenerationProgressCallback* callback,
                           zvaiEdgeGeometryRaycaster* raycaster)
            : m_settings(settings), m_triMesh(triMesh), m_navMeshOut(navMeshOut), m_callback(callback),
              m_callerRaycaster(raycaster), m_tester(m_geometry.m_vertices, m_indices)
        {
        }
        ~ClimbingGeneration()
        {
            // Gives back one reference for each carver gathered in prepare(). It runs on early
            // failures too, so m_carvers must hold only carvers on which this object owns a
            // reference.
            for (const zvaiCarver* carver : m_carvers)
            {
                carver->removeReference();
            }
        }

        int run();

    private:
        int prepare();
        int cutAll();
        int cutTriangle(int i);
        int filter();
        int build();

        bool flagsHave(int material, zvUint32 bit) const
        {
            // A material that is not in the map gets the default flags. The cast through zvUint32
            // keeps a negative material from being sign-extended: -1 looks up key 4294967295, not
            // a key with all 64 bits set.
            const zvUint64 flags =
                m_materialMap.getWithDefault(zvUint64(zvUint32(material)), m_settings.m_defaultConstructionProperties);
            return (flags & bit) != 0;
        }
        zvVector4f outNormal(int t) const
        {
            return triangleNormal(vertex(m_outVertices, m_outTriangles, t, 0),
                                  vertex(m_outVertices, m_outTriangles, t, 1),
                                  vertex(m_outVertices, m_outTriangles, t, 2));
        }
        const zvVector4f& vertex(const zvArray<zvVector4f>& vertices, const zvArray<zvInt32>& indices, int t,
                                 int k) const
        {
            // Corner k of triangle t sits at 3 * t + k, so corner 2 of triangle 4 is index entry
            // 14.
            return vertices[indices[3 * t + k]];
        }

        const zvaiNavMeshGenerationSettings& m_settings;
        const zvGeometry& m_triMesh;
        zvaiNavMesh& m_navMeshOut;
        zvaiNavMeshGenerationProgressCallback* m_callback;
        zvaiEdgeGeometryRaycaster* m_callerRaycaster;

        // A private copy of the input, which prepare() quantizes, re-marks, welds and strips of
        // duplicates. Its triangle numbers are final once prepare() returns, and m_indices,
        // m_tester and m_outSources all rely on them.
        zvGeometry m_geometry;
        zvaiMaterialFlagsMap m_materialMap;
        zvArray<const zvaiCarver*> m_carvers;
        zvaiCarverTree m_carverTree;
        // The whole cleaned input as edge geometry. It is the target of m_ownRaycaster when the
        // caller passes no raycaster, and as a member it stays alive through the edge connection
        // and the erosion.
        zvaiEdgeGeometry m_allEdges;
        zvArray<zvInt32> m_indices;
        // Declared after m_geometry and m_indices because its constructor binds references to
        // them. It is built at the end of prepare(), when both have their final content.
        zvaiTriangleSetAabbTester m_tester;

        // Per-triangle work, cleared for each walkable triangle.
        zvaiEdgeGeometry m_oneTri;
        zvGeometry m_local;
        // Maps an input vertex to its number in m_local, or -1 when it has none. All slots are -1
        // whenever cutTriangle starts, and it restores this before it goes on to the cutting.
        zvArray<zvInt32> m_vertexMap;
        zvArray<zvInt32> m_hits;
        zvaiEdgeGeometry m_cutting;
        zvaiEdgeGeometry m_extruded;
        zvaiEdgeGeometry m_walkable;
        zvaiGeometryToEdgeGeometryConverter m_converter;
        zvaiGeometryExtrudeUtil m_extrudeWork;
        zvaiGeometryCarverExtractor m_carverExtractor;
        zvaiSelfIntersectBooleanFilter2 m_filter;
        zvaiBooleanOperation m_boolean;
        zvArray<zvInt32> m_pieceTris;
        zvArray<zvInt32> m_piecePerFace;
        zvArray<zvInt32> m_pieceConnectivity;

        // The pieces of all triangles so far, with indices into m_outVertices. Materials and
        // sources have one entry per triangle, edge flags run alongside the triangles' indices,
        // and the per-face counts group consecutive triangles, so all of them must grow and shrink
        // together.
        zvArray<zvVector4f> m_outVertices;
        zvArray<zvInt32> m_outTriangles;
        zvArray<zvInt32> m_outTrianglesPerFace;
        zvArray<zvInt32> m_outEdgeFlags;
        zvArray<zvInt32> m_outMaterials;
        zvArray<zvInt32> m_outSources; // the input triangle each output triangle is a piece of
        zvArray<zvUint8> m_twoSided;

        zvaiNavMesh m_localMesh;
        zvaiEdgeGeometryRaycaster m_ownRaycaster;
    };

    int ClimbingGeneration::run()
    {
        // Each later stage runs only if the one before returned GO_ON; otherwise the earlier
        // result is carried through unchanged.
        int result = prepare();
        result = result == GO_ON ? cutAll() : result;
        result = result == GO_ON ? filter() : result;
        result = result == GO_ON ? build() : result;
        // Other results, such as one passed on from connectEdgePasses or simplifyGeneratedMesh,
        // leave the mesh as the stage left it.
        if (result == GENERATION_EMPTY || result == GENERATION_OUT_OF_RESOURCES)
        {
            // The caller gets an empty mesh, not a partial one.
            m_navMeshOut.clearAndDeallocate();
            Utils::emptyWithZeroAabb(&m_navMeshOut);
        }
        return result;
    }

    int ClimbingGeneration::prepare()
    {
        if (m_settings.m_saveInputSnapshot)
        {
            Utils::saveInputSnapshot(m_settings, m_triMesh);
        }
        if (m_geometry.m_vertices.reserveExactly(m_triMesh.m_vertices.getSize()).isFailure() ||
            m_geometry.m_triangles.reserveExactly(m_triMesh.m_triangles.getSize()).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        m_geometry.m_vertices.append(m_triMesh.m_vertices.begin(), m_triMesh.m_vertices.getSize());
        m_geometry.m_triangles.append(m_triMesh.m_triangles.begin(), m_triMesh.m_triangles.getSize());
        // Snapping comes before the carver marking and the welding, so both work on the final
        // positions. A grid size of exactly 0 turns it off.
        if (m_settings.m_quantizationGridSize != 0.0f)
        {
            Utils::quantizeGeometry(m_geometry, m_settings.m_quantizationGridSize);
        }
        zvAabb unusedBounds;
        // Room for the two reserved materials too, so marking the carved triangles cannot fail.
        if (m_materialMap.reserve(m_settings.m_materialMap.getSize() + 2).isFailure() ||
            Utils::buildMaterialMap(m_settings, m_materialMap).isFailure() ||
            Utils::gatherCarvers(m_settings, m_carvers, unusedBounds).isFailure() ||
            m_carverTree.build(&m_carvers, &m_settings.m_painters).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        // Must follow the material map and the carver tree, which it uses, and must come before
        // cutAll() and filter(), which pick triangles by the flags of their material.
        Utils::markCarvedTriangles(m_geometry, m_settings.m_carvedCuttingMaterialDeprecated,
                                   m_settings.m_carvedMaterialDeprecated, m_materialMap,
                                   m_settings.m_defaultConstructionProperties, m_carverTree);
        if (m_settings.m_weldInputVertices &&
            Utils::weldWithReservedScratch(m_geometry, m_settings.m_weldThreshold).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        zvArray<zvGeometry::Triangle> scratch;
        // Runs after the welding, since merging vertices can turn two different triangles into the
        // same one. The edge geometry is converted from what remains.
        if (scratch.reserve(m_geometry.m_triangles.getSize()).isFailure() ||
            zvGeometryUtils::removeDuplicateTriangles(m_geometry, scratch).isFailure() ||
            m_converter.convert(m_geometry, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, m_allEdges).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        // Read only now because removing duplicates can shrink the list; the indices and the tree
        // must match the reduced one.
        const int n = m_geometry.m_triangles.getSize();
        if (m_indices.reserveExactly(3 * n).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        for (const zvGeometry::Triangle& t : m_geometry.m_triangles)
        {
            m_indices.pushBackUnchecked(t.m_a);
            m_indices.pushBackUnchecked(t.m_b);
            m_indices.pushBackUnchecked(t.m_c);
        }
        // setSingleTriangle gives m_oneTri its fixed one-face layout once. cutTriangle then
        // overwrites just the three positions, which spares rebuilding the topology for each
        // triangle.
        if (m_tester.build().isFailure() || m_oneTri.setSingleTriangle().isFailure() ||
            m_vertexMap.reserveExactly(m_geometry.m_vertices.getSize()).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        m_vertexMap.setSize(m_geometry.m_vertices.getSize());
        for (zvInt32& slot : m_vertexMap)
        {
            slot = -1;
        }
        return GO_ON;
    }

    int ClimbingGeneration::cutAll()
    {
        for (int i = 0; i < m_geometry.m_triangles.getSize(); ++i)
        {
            // A triangle that is not walkable yields no pieces of its own, yet it stays in
            // m_tester and can still cut the floors of others.
            if (flagsHave(m_geometry.m_triangles[i].m_material, zvaiNavMeshGenerationSettings::MATERIAL_WALKABLE))
            {
                const int result = cutTriangle(i);
                if (result != GO_ON)
                {
                    return result;
                }
            }
        }
        return GO_ON;
    }

    int ClimbingGeneration::cutTriangle(int i)
    {
        const zvGeometry::Triangle& tri = m_geometry.m_triangles[i];
        const zvVector4f v[3] = {m_geometry.m_vertices[tri.m_a], m_geometry.m_vertices[tri.m_b],
                                 m_geometry.m_vertices[tri.m_c]};
        m_oneTri.m_vertices[0] = v[0];
        m_oneTri.m_vertices[1] = v[1];
        m_oneTri.m_vertices[2] = v[2];
        const zvVector4f n = triangleNormal(v[0], v[1], v[2]);
        // With this setting, triangles that already pass the ordinary slope test get no climbing
        // floor, so the result covers only the steeper ones. They still act as obstacles for their
        // neighbours.
        if (m_settings.m_wallClimbingSettings.m_excludeWalkableFaces)
        {
            zvInplaceArray<zvVector4f, 3> points;
            points.pushBackUnchecked(v[0]);
            points.pushBackUnchecked(v[1]);
            points.pushBackUnchecked(v[2]);
            if (m_settings.isWalkableSlope(n, points, tri.m_material))
            {
                return GO_ON;
            }
        }
        const zvSimdReal h(m_settings.m_characterHeight);
        zvVector4f prism[6];
        for (int k = 0; k < 3; ++k)
        {
            prism[k] = v[k];
            // Corners 3 to 5 are the triangle moved along its own normal. On a wall with normal
            // (1,0,0) and a height of 2, the corner (0,0,0) goes to (2,0,0), so the prism sticks
            // out sideways and not upwards.
            prism[k + 3].setAddMul(v[k], n, h);
        }
        zvAabb query;
        boxOfPoints(prism, 6, query);
        m_hits.clear();
        if (m_tester.queryAabb(query, m_hits).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        // The axis-aligned query box is much larger than a slanted prism, so it only gathers
        // candidates. The oriented box then drops those that miss the prism, which keeps the
        // boolean operation small.
        Utils::ExtrudedTriangleObb obb;
        Utils::ExtrudedTriangleObb::setFromTriangle(obb, v[0], v[1], v[2], n, h);

        m_local.m_vertices.clear();
        m_local.m_triangles.clear();
        // The hit count is the most triangles that can be copied, so the unchecked push below has
        // room. Vertices are reserved one by one as they turn up.
        if (m_local.m_triangles.reserve(m_hits.getSize()).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        for (const zvInt32 j : m_hits)
        {
            const zvGeometry::Triangle& other = m_geometry.m_triangles[j];
            const int corners[3] = {other.m_a, other.m_b, other.m_c};
            // The triangle itself always touches its own prism. Left in, it would be swept back
            // from its own plane and could cut away the whole floor.
            if (j == i || !Utils::ExtrudedTriangleObb::overlapsTriangle(obb, m_geometry.m_vertices[corners[0]],
                                                                        m_geometry.m_vertices[corners[1]],
                                                                        m_geometry.m_vertices[corners[2]]))
            {
                continue;
            }
            int mapped[3];
            for (int k = 0; k < 3; ++k)
            {
                // Sharing slots keeps neighbours joined in the local copy. Input triangles
                // (7,9,12) and (9,15,12) become (0,1,2) and (1,3,2) with four vertices, not six,
                // so the converter can still see their common edge.
                zvInt32& slot = m_vertexMap[corners[k]];
                if (slot < 0)
                {
                    if (m_local.m_vertices.reserve(m_local.m_vertices.getSize() + 1).isFailure())
                    {
                        return Utils::warnOutOfMemory();
                    }
                    slot = m_local.m_vertices.getSize();
                    m_local.m_vertices.pushBackUnchecked(m_geometry.m_vertices[corners[k]]);
                }
                mapped[k] = slot;
            }
            // Each neighbour keeps its own material, so the cutting filter below reads its own flags.
            zvGeometry::Triangle copy;
            copy.set(mapped[0], mapped[1], mapped[2], other.m_material);
            m_local.m_triangles.pushBackUnchecked(copy);
        }
        // Resets just the slots this triangle can have touched, so the cost follows the number of
        // hits and not the size of the mesh. Hits that were skipped are reset too, which changes
        // nothing as they were -1 or are shared with a copied one.
        for (const zvInt32 j : m_hits)
        {
            const zvGeometry::Triangle& other = m_geometry.m_triangles[j];
            m_vertexMap[other.m_a] = -1;
            m_vertexMap[other.m_b] = -1;
            m_vertexMap[other.m_c] = -1;
        }

        zvResult result = m_converter.convert(m_local, zvaiEdgeGeometry::FLAGS_INPUT_GEOMETRY, m_cutting);
        if (result.isSuccess())
        {
            // Done before extruding, so faces without the cutting flag cast no volume into the
            // floor.
            Utils::removeFacesWithoutFlags(m_cutting, m_materialMap, m_settings.m_defaultConstructionProperties,
                                           zvaiNavMeshGenerationSettings::MATERIAL_CUTTING);
            m_extruded.clear();
            zvVector4f down;
            // Sweeping an obstacle back by the height blocks the spots it hangs over. With a
            // height of 2, a face 1.5 off the floor sweeps from 1.5 to -0.5, crosses the floor
            // plane at 0 and cuts; a face at 3 stops at 1 and cuts nothing.
            down.setMul(n, -h);
            result = zvaiEdgeGeometryExtrudeUtil::extrude(m_extrudeWork, m_cutting, down, m_extruded);
        }
        if (result.isSuccess())
        {
            // Carvers join the cutter after the extrusion, so they act with their own shape and
            // are not swept by the character height.
            m_carverExtractor.extractFromCarverTree(result, m_extruded, m_carverTree, query, ZV_NULL);
        }
        if (result.isSuccess())
        {
            // The filter and the boolean object are reused for every triangle, so both are cleared
            // first. The filter has to know the two operands before the run that consults it.
            m_filter.clear();
            m_filter.setGeometries(result, &m_oneTri, &m_extruded);
        }
        if (result.isSuccess())
        {
            m_boolean.reset();
            m_walkable.clear();
            m_boolean.run(result, m_oneTri, m_extruded, m_walkable, ZV_NULL, &m_filter);
        }
        if (result.isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        ZV_ASSERT(0x00324234, m_walkable.checkConsistency() == ZV_SUCCESS,
                  "oneTriWalkableGeom.checkConsistency() == ZV_SUCCESS");

        // These three arrays are reused as well; they must hold this triangle's pieces alone,
        // because all of their content is appended to the output below.
        m_pieceTris.clear();
        m_piecePerFace.clear();
        m_pieceConnectivity.clear();
        if (Utils::triangulate(m_settings, m_walkable, m_pieceTris, m_piecePerFace, m_pieceConnectivity, ZV_NULL, true)
                .isFailure() ||
            Utils::removeDegenerateTriangles(m_walkable.m_vertices, m_pieceTris, m_piecePerFace, m_pieceConnectivity,
                                             ZV_NULL, m_settings)
                .isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        // Piece indices count from 0 within m_walkable, so they are shifted by the vertices
        // already stored: with 120 stored, the piece (0,1,2) becomes (120,121,122). Pieces of
        // neighbouring triangles share no vertices at this point.
        const int base = m_outVertices.getSize();
        const int numPieceTris = m_pieceTris.getSize() / 3;
        // All six arrays are reserved before any is appended to, so a failure cannot leave them
        // out of step and the unchecked pushes below have room.
        if (m_outVertices.reserve(base + m_walkable.m_vertices.getSize()).isFailure() ||
            m_outTriangles.reserve(m_outTriangles.getSize() + m_pieceTris.getSize()).isFailure() ||
            m_outTrianglesPerFace.reserve(m_outTrianglesPerFace.getSize() + m_piecePerFace.getSize()).isFailure() ||
            m_outEdgeFlags.reserve(m_outEdgeFlags.getSize() + m_pieceConnectivity.getSize()).isFailure() ||
            m_outMaterials.reserve(m_outMaterials.getSize() + numPieceTris).isFailure() ||
            m_outSources.reserve(m_outSources.getSize() + numPieceTris).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        m_outVertices.append(m_walkable.m_vertices.begin(), m_walkable.m_vertices.getSize());
        for (const zvInt32 index : m_pieceTris)
        {
            m_outTriangles.pushBackUnchecked(index + base);
        }
        m_outTrianglesPerFace.append(m_piecePerFace.begin(), m_piecePerFace.getSize());
        m_outEdgeFlags.append(m_pieceConnectivity.begin(), m_pieceConnectivity.getSize());
        for (int t = 0; t < numPieceTris; ++t)
        {
            // The boolean operation worked on a bare triangle without a material, so the pieces
            // take the material of their source here. The source number later tells the overlap
            // test whether the piece belongs to a two-sided plate.
            m_outMaterials.pushBackUnchecked(tri.m_material);
            m_outSources.pushBackUnchecked(i);
        }
        return GO_ON;
    }

    int ClimbingGeneration::filter()
    {
        // The tests only mark bits, and one pass at the end removes the triangles. Removing them
        // earlier would shift the numbers that the tree's leaves and m_outSources refer to.
        const int numOut = m_outTriangles.getSize() / 3;
        zvBitField removed;
        zvArray<zvInt32> cuttingIndices;
        if (removed.tryResize(numOut, 0).isFailure() || cuttingIndices.reserveExactly(m_indices.getSize()).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        // Hits from the tester built on this list number the triangles within cuttingIndices, not
        // within m_geometry, so corners must be looked up through cuttingIndices.
        for (int t = 0; t < m_geometry.m_triangles.getSize(); ++t)
        {
            if (flagsHave(m_geometry.m_triangles[t].m_material, zvaiNavMeshGenerationSettings::MATERIAL_CUTTING))
            {
                cuttingIndices.append(&m_indices[3 * t], 3);
            }
        }
        const zvSimdReal h(m_settings.m_characterHeight);
        {
            // Clearance: a cutting triangle within the character height straight off the centre.
            zvaiTriangleSetAabbTester cuttingTester(m_geometry.m_vertices, cuttingIndices);
            if (cuttingTester.build().isFailure())
            {
                return Utils::warnOutOfMemory();
            }
            for (int t = 0; t < numOut; ++t)
            {
                zvVector4f p[6];
                for (int k = 0; k < 3; ++k)
                {
                    p[k] = vertex(m_outVertices, m_outTriangles, t, k);
                }
                const zvVector4f n = triangleNormal(p[0], p[1], p[2]);
                for (int k = 0; k < 3; ++k)
                {
                    p[k + 3].setAddMul(p[k], n, h);
                }
                zvVector4f centre;
                centre.setAdd(p[0], p[1]);
                centre.add(p[2]);
                centre.mul(zvSimdReal(1.0f / 3.0f));
                zvVector4f start, direction;
                // Starting 0.001 off the surface keeps the ray from hitting the triangle the piece
                // came from. The direction is as long as the character height, so a fraction of
                // 0.25 at a height of 2 means a hit about 0.5 above the centre.
                start.setAddMul(centre, n, zvSimdReal(0.001f));
                direction.setMul(n, h);
                zvAabb query;
                boxOfPoints(p, 6, query);
                m_hits.clear();
                if (cuttingTester.queryAabb(query, m_hits).isFailure())
                {
                    return Utils::warnOutOfMemory();
                }
                for (const zvInt32 c : m_hits)
                {
                    // Reset for each candidate so that a fraction left by an earlier one cannot
                    // decide this one.
                    zvReal fraction = 1.0f;
                    if (Utils::castRayTriangle(start, direction, vertex(m_geometry.m_vertices, cuttingIndices, c, 0),
                                               vertex(m_geometry.m_vertices, cuttingIndices, c, 1),
                                               vertex(m_geometry.m_vertices, cuttingIndices, c, 2), fraction) &&
                        fraction > 0.0f && fraction < 1.0f)
                    {
                        removed.set(t);
                        break;
                    }
                }
            }
        }
        {
            // Overlap: of two triangles on one another facing the same way the later one stays. Two facing
            // apart are the sides of a two-sided plate, each a surface of its own, or else a solid's face
            // pressed on a surface: the surface under it lies inside the solid and the face against the
            // surface, so both go.
            zvaiTriangleSetAabbTester outTester(m_outVertices, m_outTriangles);
            if (outTester.build().isFailure() || markTwoSidedTriangles(m_geometry, m_twoSided).isFailure())
            {
                return Utils::warnOutOfMemory();
            }
            zvVector4f margin;
            // A flat triangle aligned with an axis has a box of no thickness, and one lying 0.0005
            // above it would be missed. The margin of 0.01 exceeds the 0.001 tolerance of the
            // point test below, so the query does not lose what that test would accept.
            margin.setAll(0.01f);
            for (int t = 0; t < numOut; ++t)
            {
                zvVector4f q[4];
                q[0].setAdd(vertex(m_outVertices, m_outTriangles, t, 0), vertex(m_outVertices, m_outTriangles, t, 1));
                q[0].add(vertex(m_outVertices, m_outTriangles, t, 2));
                q[0].mul(zvSimdReal(1.0f / 3.0f));
                for (int k = 0; k < 3; ++k)
                {
                    zvVector4f d;
                    d.setSub(vertex(m_outVertices, m_outTriangles, t, k), q[0]);
                    // Samples the centre and the three corners pulled a tenth of the way towards
                    // it: an offset of 10 from the centre becomes 9. Exact corners also lie on
                    // neighbours that share an edge or a vertex, which would then pass for
                    // overlaps.
                    q[k + 1].setAddMul(q[0], d, zvSimdReal(0.9f));
                }
                const zvVector4f facing = outNormal(t);
                zvAabb query;
                zvaiTriangleSetAabbTester::triangleAabb(m_outVertices, &m_outTriangles[3 * t], query);
                query.m_min.sub(margin);
                query.m_max.add(margin);
                m_hits.clear();
                if (outTester.queryAabb(query, m_hits).isFailure())
                {
                    return Utils::warnOutOfMemory();
                }
                for (const zvInt32 u : m_hits)
                {
                    const bool apart = facing.dot<3>(outNormal(u)).getReal() < 0.0f;
                    const bool sidesOfAPlate = m_twoSided[m_outSources[t]] != 0 && m_twoSided[m_outSources[u]] != 0;
                    // For the same facing, removed triangles no longer count. If 3 and 8 coincide,
                    // 3 finds 8 and goes, and 8 then skips 3 and stays. For opposite facings the
                    // bit is not consulted, so both go, unless both come from two-sided surfaces,
                    // in which case neither removes the other. A right angle counts as the same
                    // facing.
                    if (u == t || (apart ? sidesOfAPlate : removed.get(u)))
                    {
                        continue;
                    }
                    bool on = false;
                    // One sample on the other triangle is enough, so a partial overlap can remove
                    // the whole piece.
                    for (int k = 0; k < 4 && !on; ++k)
                    {
                        on = Utils::isPointOnTriangle(vertex(m_outVertices, m_outTriangles, u, 1),
                                                      vertex(m_outVertices, m_outTriangles, u, 0), q[k],
                                                      vertex(m_outVertices, m_outTriangles, u, 2), zvSimdReal(0.001f));
                    }
                    if (on)
                    {
                        removed.set(t);
                        break;
                    }
                }
            }
        }
        if (m_carvers.getSize() + m_settings.m_painters.getSize() > 0)
        {
            for (int t = 0; t < numOut; ++t)
            {
                if (removed.get(t))
                {
                    continue;
                }
                zvVector4f centre;
                centre.setAdd(vertex(m_outVertices, m_outTriangles, t, 0), vertex(m_outVertices, m_outTriangles, t, 1));
                centre.add(vertex(m_outVertices, m_outTriangles, t, 2));
                centre.mul(zvSimdReal(1.0f / 3.0f));
                // Only the centre is tested, so a piece that reaches partly into a carver stays if
                // its centre is outside. Removed pieces skip the painters.
                if (m_carverTree.isPointCarved(centre))
                {
                    removed.set(t);
                    continue;
                }
                zvResult painted = ZV_SUCCESS;
                // The current material goes in as the fallback for centres that no painter covers.
                // It must happen before the removal below, while t still indexes m_outMaterials.
                m_outMaterials[t] = m_carverTree.getPainterMaterial(centre, m_outMaterials[t],
                                                                    m_settings.m_painterOverlapCallback, painted);
                if (painted.isFailure())
                {
                    return Utils::warnOutOfMemory();
                }
            }
        }
        // m_outSources is not passed along, so from here on it no longer lines up with the
        // triangles and must not be read.
        Utils::removeTriangles(removed, m_outTriangles, m_outEdgeFlags, m_outTrianglesPerFace, &m_outMaterials,
                               ZV_NULL);
        return GO_ON;
    }

    int ClimbingGeneration::build()
    {
        const bool simplify = m_settings.m_enableSimplification;
        // With simplification on, the mesh is built and connected in m_localMesh, and the caller's
        // mesh receives just the simplified result. Otherwise all steps work on the caller's mesh
        // directly.
        zvaiNavMesh& mesh = simplify ? m_localMesh : m_navMeshOut;
        // Mesh creation appends: a mesh regenerated in place starts empty.
        m_navMeshOut.clearAndDeallocate();
        if (mesh.setEdgeDataStriding(0, 0).isFailure() || m_navMeshOut.setEdgeDataStriding(0, 0).isFailure() ||
            Utils::createNavMeshFromTriangleMaterials(m_outVertices, m_outTriangles, m_outTrianglesPerFace,
                                                      m_outEdgeFlags, m_outMaterials, m_carverTree, m_settings, mesh)
                .isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        mesh.m_flags |= zvaiNavMesh::MESH_CLIMBING;
        if (mesh.getNumFaces() == 0 || mesh.getNumEdges() == 0)
        {
            ZV_WARN(0x5BE343E2, "Empty nav mesh created. This could happen if all input was unwalkable, or if all "
                                "walkable geometry was contained in carvers.");
            return GENERATION_EMPTY;
        }
        if (Utils::checkNavMeshSize(mesh.getNumFaces(), mesh.getNumEdges()).isFailure())
        {
            return GENERATION_OUT_OF_RESOURCES;
        }
        // A raycaster from the caller is used with the geometry it already holds; only the own one
        // is set up on m_allEdges.
        zvaiEdgeGeometryRaycaster* raycaster = m_callerRaycaster != ZV_NULL ? m_callerRaycaster : &m_ownRaycaster;
        if (m_callerRaycaster == ZV_NULL && m_ownRaycaster.setEdgeGeometry(&m_allEdges).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        const int connected =
            Utils::connectEdgePasses(m_settings, mesh, *raycaster, m_settings.m_edgeConnectionIterations - 1);
        if (connected != GO_ON)
        {
            return connected;
        }
        // The steps run left to right and stop at the first failure. Their order matters: faces
        // are merged once the edges are connected, erosion works on the merged faces, and pruning
        // with the final bounds comes after erosion has shrunk the mesh.
        if (Utils::cleanUpConnectedMesh(mesh).isFailure() ||
            zvaiNavMeshSimplificationUtils::hertelMehlhorn(m_settings, mesh, ZV_NULL, ZV_NULL).isFailure() ||
            Utils::applyErosion(mesh, m_settings, raycaster, m_callback).isFailure() ||
            Utils::pruneAndBound(mesh, m_settings).isFailure())
        {
            return Utils::warnOutOfMemory();
        }
        if (simplify)
        {
            const int simplified =
                Utils::simplifyGeneratedMesh(m_settings, mesh, m_navMeshOut, ZV_NULL, m_callback, ZV_NULL);
            // The climbing flag was set on the local mesh, so it is copied over, even when
            // simplification ends early.
            m_navMeshOut.m_flags = mesh.m_flags;
            if (simplified != GO_ON)
            {
                return simplified;
            }
        }
        zvaiNavMeshUtils::validateMesh(m_navMeshOut, true);
        return GENERATION_SUCCESS;
    }

    // Works on a copy because the caller's settings are const. The copy can fail for lack of
    // memory, so the result must be checked before out is used.
    zvResult copyWithWallClimbing(const zvaiNavMeshGenerationSettings& settings, zvaiNavMeshGenerationSettings& out)
    {
        const zvResult copied = out.assign(settings);
        out.m_wallClimbingSettings.m_enableWallClimbing = true;
        return copied;
    }
} // namespace

zvaiNavMeshGenerationResult zvaiNavMeshGenerationUtils::generateWallClimbingNavMesh(
    const zvaiNavMeshGenerationSettings& settings, const zvGeometry& triMesh, zvaiNavMesh& navMeshOut,
    zvaiNavMeshGenerationProgressCallback* callback, zvaiEdgeGeometryRaycaster* raycaster)
{
    // States a precondition and does not switch the setting on; the shorter overload and
    // generateNavMeshWithWallClimbing do that on their copies.
    ZV_ASSERT(0x4322F78D, settings.m_wallClimbingSettings.m_enableWallClimbing,
              "input.m_wallClimbingSettings.m_enableWallClimbing");
    if (triMesh.m_triangles.getSize() == 0)
    {
        ZV_WARN(0x3F2F0B48, "Passed in empty triMesh to generateWallClimbingNavMesh()");
        return emptyWithZeroAabb(&navMeshOut);
    }
    // Indices out of range or NaN would be read past the arrays or loop the stages: refuse the input.
    if (!triMesh.isValid())
    {
        ZV_ASSERT(0x3F2F0B48, false, "Passed in invalid triMesh to generateNavMesh()");
        return GENERATION_OUT_OF_RESOURCES;
    }
    ClimbingGeneration generation(settings, triMesh, navMeshOut, callback, raycaster);
    // The cast is sound because run() never hands back GO_ON: build() is the last stage and
    // returns either a final result or a helper's value that differs from GO_ON.
    return zvaiNavMeshGenerationResult(generation.run());
}

zvaiNavMeshGenerationResult
zvaiNavMeshGenerationUtils::generateWallClimbingNavMesh(const zvaiNavMeshGenerationSettings& settings,
                                                        const zvGeometry& triMesh, zvaiNavMesh& navMeshOut)
{
    // The generation keeps a reference to the settings, so this copy has to outlive the call
    // below.
    zvaiNavMeshGenerationSettings climbing;
    if (copyWithWallClimbing(settings, climbing).isFailure())
    {
        return warnOutOfMemory();
    }
    return generateWallClimbingNavMesh(climbing, triMesh, navMeshOut, ZV_NULL, ZV_NULL);
}

zvaiNavMeshGenerationResult
zvaiNavMeshGenerationUtils::generateNavMeshWithWallClimbing(const zvaiNavMeshGenerationSettings& settings,
                                                            const zvGeometry& triMesh, zvaiNavMesh& navMeshOut,
                                                            zvaiNavMeshGenerationProgressCallback* callback)
{
    // The warning turns itself off after showing once, so later calls stay quiet until someone
    // enables this id again.
    if (zvError::getInstance().isEnabled(0x35F9BE7A))
    {
        ZV_WARN(0x35F9BE7A,
                "Wall climbing nav mesh generation is in beta. Behavior or interface may change in future releases.");
        zvError::getInstance().setEnabled(0x35F9BE7A, false);
    }
    zvaiNavMeshGenerationOutputs outputs;
    outputs.m_navMesh = &navMeshOut;
    zvaiNavMeshGenerationSettings climbing;
    if (copyWithWallClimbing(settings, climbing).isFailure())
    {
        return warnOutOfMemory();
    }
    // Goes through the general generateNavMesh with the climbing setting on, not straight to the
    // climbing pipeline.
    return generateNavMesh(climbing, triMesh, outputs, callback, ZV_NULL);
}

// Sorts all directed edges by key and looks up the reverse of each. Neighbours with consistent
// winding also run their common edge in opposite directions, so the edge match alone proves
// nothing; the comparison of normals picks out those folded back on one another.
zvResult zvaiNavMeshGenerationUtils::findOpposedTrianglePairs(const zvGeometry& g, zvArray<int>& pairsOut)
{
    struct DirectedEdge
    {
        zvUint64 m_key; // start << 32 | end
        int m_triangle;
    };
    const int n = g.m_triangles.getSize();
    zvArray<int> byPosition;
    zvArray<DirectedEdge> edges;
    pairsOut.clear();
    // Edges are matched by welded position numbers, so two sides of a plate with separate vertices
    // at the same places still meet. The caller's geometry is not changed.
    if (weldExact(g.m_vertices, byPosition).isFailure() || edges.reserveExactly(3 * n).isFailure())
    {
        return ZV_FAILURE;
    }
    for (int t = 0; t < n; ++t)
    {
        const zvGeometry::Triangle& tri = g.m_triangles[t];
        const zvUint64 c[3] = {zvUint64(byPosition[tri.m_a]), zvUint64(byPosition[tri.m_b]),
                               zvUint64(byPosition[tri.m_c])};
        for (int k = 0; k < 3; ++k)
        {
            edges.pushBackUnchecked({(c[k] << 32) | c[(k + 1) % 3], t});
        }
    }
    zvAlgorithm::sort(edges.begin(), edges.getSize(),
                      [](const DirectedEdge& x, const DirectedEdge& y) { return x.m_key < y.m_key; });
    const auto normalOf = [&g](int t)
    {
        const zvGeometry::Triangle& tri = g.m_triangles[t];
        return triangleNormal(g.m_vertices[tri.m_a], g.m_vertices[tri.m_b], g.m_vertices[tri.m_c]);
    };
    for (const DirectedEdge& e : edges)
    {
        // Swaps the two halves of the key: the edge from 3 to 7 looks for the edge from 7 to 3.
        const zvUint64 reverse = (e.m_key << 32) | (e.m_key >> 32);
        int lo = 0, hi = edges.getSize();
        // Finds the first edge whose key is not below the reversed one. If there is no such edge,
        // lo ends at a larger key or at the array's end, and the loop below does nothing.
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (edges[mid].m_key < reverse)
            {
                lo = mid + 1;
            }
            else
            {
                hi = mid;
            }
        }
        // Each pair is met from both its triangles' edges; the lower one reports it.
        for (int j = lo; j < edges.getSize() && edges[j].m_key == reverse; ++j)
        {
            const int u = edges[j].m_triangle;
            // A dot product below -0.99 allows about 8 degrees off exactly opposite. Triangles
            // sharing several edges are reported once per edge: 2 and 5 back to back with all
            // three in common add the pair three times, six entries in all, so callers must accept
            // repeats.
            if (e.m_triangle < u && normalOf(e.m_triangle).dot<3>(normalOf(u)).getReal() < -0.99f)
            {
                if (pairsOut.reserve(pairsOut.getSize() + 2).isFailure())
                {
                    return ZV_FAILURE;
                }
                pairsOut.pushBackUnchecked(e.m_triangle);
                pairsOut.pushBackUnchecked(u);
            }
        }
    }
    return ZV_SUCCESS;
}
