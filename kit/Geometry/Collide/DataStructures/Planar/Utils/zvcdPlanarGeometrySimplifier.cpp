/*
 * Rebuilds coplanar groups of polygons as fewer convex ones, working on one patch at a time.
 * simplify makes a work object on the stack, which sorts polygons by material, joins those sharing
 * an edge with a union-find, and hands each joined group to simplifyPatch. There the patch becomes
 * a 2-D solid, the solid becomes convex cells, and the cells are added to the geometry before the
 * old polygons go. The scratch geometry, solid, cells tree and edge and plane lists are members
 * reused from patch to patch, so buildPatchSolid clears them first. m_refused is sticky: it
 * records a failed allocation and decides the final result.
 */
#include <Geometry/Collide/DataStructures/Planar/Utils/zvcdPlanarGeometrySimplifier.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Algorithm/UnionFind/zvUnionFind.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometrySimplifier Simplifier;

    // The invalid plane id doubles as the mask of the index bits, so an id whose masked bits are
    // all set is an invalid plane, whatever flags it carries.
    const zvUint32 kIndexMask = zvUint32(INVALID_PLANE_ID);

    ZV_FORCE_INLINE bool samePlaneIndex(zvUint32 a, zvUint32 b)
    {
        return (a & kIndexMask) == (b & kIndexMask);
    }

    // The upper bound is inclusive, so an empty list passes the empty range 0 to -1.
    void sortPairs(zvArray<Simplifier::Pair>& pairs, bool (*less)(const Simplifier::Pair&, const Simplifier::Pair&))
    {
        zvAlgorithm::quickSortRecords(pairs.begin(), 0, pairs.getSize() - 1, less);
    }
} // namespace

// The work geometry and the solid use the planes collection of the input geometry, so plane ids
// mean the same in all three and polygons can be copied between them without a remap. The
// generator gets a fixed seed, so the same input draws the same sequence.
zvcdPlanarGeometrySimplifier::zvcdPlanarGeometrySimplifier(zvcdPlanarGeometry* geometry,
                                                           const zvcdVertexGeometry* vertexGeometry)
    : m_geometry(geometry), m_vertexGeometry(vertexGeometry), m_random(13)
{
    zvcdPlanarGeometryPlanesCollection* planes = geometry->getPlanesCollection();
    m_workGeometry = new zvcdPlanarGeometry(planes, 0, geometry->getDebugger());
    m_solid = new zvcdPlanarSolid(planes, geometry->getDebugger());
    // The tree is built on the work geometry, so it is not attempted when that one is null;
    // isWhole then reports the gap.
    m_cellsTree = m_workGeometry ? new zvcdConvexCellsTree2D(m_workGeometry, zvUint32(INVALID_PLANE_ID)) : ZV_NULL;
}

bool zvcdPlanarGeometrySimplifier::isWhole() const
{
    // The inner storages are tested as well as the objects, because an object can exist while the
    // collections it holds could not be allocated.
    return m_workGeometry && m_workGeometry->getPolygons() && m_workGeometry->getVertices() && m_solid &&
           m_solid->getNodes() && m_cellsTree && m_cellsTree->getCells() && m_cellsTree->getCells()->getPolygons() &&
           m_cellsTree->getCells()->getVertices();
}

zvcdPlanarGeometrySimplifier::~zvcdPlanarGeometrySimplifier()
{
    // Any of them may have been refused.
    if (m_cellsTree)
    {
        m_cellsTree->removeReference();
    }
    if (m_solid)
    {
        m_solid->removeReference();
    }
    if (m_workGeometry)
    {
        m_workGeometry->removeReference();
    }
}

zvResult zvcdPlanarGeometrySimplifier::simplify(zvcdPlanarGeometry* geometry,
                                                const zvcdVertexGeometry* vertexGeometry)
{
    ZV_ASSERT(0x61D3A0B1, geometry && vertexGeometry, "geometry && vertexGeometry");
    if (geometry == ZV_NULL || vertexGeometry == ZV_NULL)
    {
        return ZV_FAILURE;
    }
    zvcdPlanarGeometrySimplifier work(geometry, vertexGeometry);
    if (work.isWhole())
    {
        work.simplifyAllMaterials();
    }
    // Patches finished before a refusal stay simplified, so a failure can come with a geometry
    // that has already changed.
    if (!work.isWhole() || work.m_refused)
    {
        ZV_WARN(0x5A17E0EC, "Out of memory simplifying a planar geometry: the patches refused keep their polygons.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

zvResult zvcdPlanarGeometrySimplifier::buildSolidFromPolygons(zvcdPlanarGeometry* geometry,
                                                              const zvcdVertexGeometry* vertexGeometry,
                                                              const zvArray<VPolygonId>& polygonIds,
                                                              zvcdPlanarSolid* solidOut)
{
    ZV_ASSERT(0x61D3A0B1, geometry && vertexGeometry && solidOut, "geometry && vertexGeometry");
    if (geometry == ZV_NULL || vertexGeometry == ZV_NULL || solidOut == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    zvcdPlanarGeometrySimplifier work(geometry, vertexGeometry);
    zvArray<PolygonId> planarIds;
    PlaneId support = zvUint32(INVALID_PLANE_ID);
    // isWhole is tested first so that the build never runs on null work objects. Material 0 is
    // what each source polygon must carry; PATCH_NONE, as for another material or mixed planes,
    // still counts as success.
    if (!work.isWhole() || work.buildPatchSolid(solidOut, polygonIds, planarIds, support, 0) == PATCH_REFUSED)
    {
        ZV_WARN(0x5A17E0DB, "Out of memory building a patch's solid: it is not built.");
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

void zvcdPlanarGeometrySimplifier::simplifyAllMaterials()
{
    zvArray<Pair> list;
    const zvcdVertexGeometry::VPolygonCollection& polys = m_vertexGeometry->m_polys;
    for (VPolygonId id = polys.getFirstPolygonId(); id != 0 && !m_refused; id = polys.getNextPolygonId(id))
    {
        put(list, Pair{polys.getPolygon(id).getMaterialId(), id});
    }
    sortPairs(list, lessByMaterialThenPolygon);
    const int n = list.getSize();
    // The sentinel entry closes the last run. With materials 3, 3, 7 the loop sees a change at k =
    // 0 (an empty run, ignored), at k = 2 (two polygons of material 3) and at k = 3 (one polygon
    // of material 7). Polygons whose material equals the sentinel are never passed on as a run,
    // and simplifyMaterialGroup would turn them down anyway.
    put(list, Pair{0xFFFFFFFFu, 0});
    if (m_refused)
    {
        return;
    }
    int start = 0;
    zvUint32 current = 0xFFFFFFFFu;
    for (int k = 0; k <= n; k++)
    {
        if (list[k].m_a != current)
        {
            simplifyMaterialGroup(list.begin() + start, k - start, current);
            start = k;
            current = list[k].m_a;
        }
    }
}

void zvcdPlanarGeometrySimplifier::simplifyMaterialGroup(const Pair* run, int numPolygons, zvUint32 materialId)
{
    // A single polygon cannot become fewer, and this also drops the empty run that
    // simplifyAllMaterials passes first.
    if (numPolygons < 2 || materialId >= kIndexMask)
    {
        return;
    }
    // Edge uses by run index: the run ascends by polygon, so the index is
    // known while listing and no id lookup can go wrong.
    zvArray<Pair> pairs;
    const zvcdVertexGeometry::VPolygonCollection& polys = m_vertexGeometry->m_polys;
    for (int i = numPolygons - 1; i >= 0; i--)
    {
        const zvcdVertexGeometry::VPolygon polygon = polys.getPolygon(run[i].m_b);
        for (int k = polygon.getNumEdges() - 1; k >= 0; k--)
        {
            // The mask removes the direction of the edge, so two neighbours that walk it in
            // opposite senses give equal keys and end up side by side after the sort.
            put(pairs, Pair{polygon.getEdgeId(k) & zvUint32(zvcdVertexGeometry::EDGE_ID_MASK), zvUint32(i)});
        }
    }
    // Because the flag is never reset, a refusal in one material also stops the groups of later
    // materials here, and they keep their polygons.
    if (m_refused)
    {
        return;
    }
    sortPairs(pairs, lessByEdge);

    zvLocalBuffer<int> parents(numPolygons);
    if (parents.getSize() < numPolygons)
    {
        m_refused = true;
        return;
    }
    zvUnionFind unionFind(parents, numPolygons);
    unionFind.beginAddEdges();
    // Each pass takes one run of equal edges. A run of one is an outer edge and joins nothing; a
    // run of two, such as (5, 0) and (5, 1), joins polygons 0 and 1.
    for (int i = 0; i < pairs.getSize();)
    {
        int j = i + 1;
        while (j < pairs.getSize() && equalEdges(pairs[i], pairs[j]))
        {
            j++;
        }
        if (j - i > 2)
        {
            // An edge of three polygons is no surface the patches can rebuild.
            unionFind.endAddEdges();
            // No patch of this material has been touched yet, so the whole group stays as it was,
            // including patches that do not contain this edge.
            return;
        }
        // A polygon that uses the same edge twice has nothing to be joined to.
        if (j - i == 2 && pairs[i].m_b != pairs[i + 1].m_b)
        {
            unionFind.addEdge(int(pairs[i].m_b), int(pairs[i + 1].m_b));
        }
        i = j;
    }
    unionFind.endAddEdges();

    zvArray<int> perGroup, sorted;
    if (unionFind.assignGroups(perGroup) != ZV_SUCCESS || unionFind.sortByGroupId(perGroup, sorted) != ZV_SUCCESS)
    {
        m_refused = true;
        return;
    }
    // sorted lists run indices group by group, and offset is where the current group starts. With
    // group sizes 2 and 3, group 1 reads sorted[2] to sorted[4]. The offset must advance for a
    // skipped group too, or later groups would read the wrong polygons.
    int offset = 0;
    for (int g = 0; g < perGroup.getSize(); g++)
    {
        m_patchPolygons.clear();
        if (m_patchPolygons.reserve(perGroup[g]).isFailure())
        {
            // This patch stays as it is; the next may fit.
            m_refused = true;
            offset += perGroup[g];
            continue;
        }
        for (int k = 0; k < perGroup[g]; k++)
        {
            m_patchPolygons.pushBackUnchecked(run[sorted[offset + k]].m_b);
        }
        offset += perGroup[g];
        simplifyPatch(m_patchPolygons, materialId);
    }
}

// Changes the geometry only in its last steps; each earlier return leaves the patch as it was.
// PATCH_NONE is an ordinary outcome and does not set m_refused.
void zvcdPlanarGeometrySimplifier::simplifyPatch(const zvArray<VPolygonId>& patch, zvUint32 materialId)
{
    const int numPolygons = patch.getSize();
    if (numPolygons < 2)
    {
        return;
    }
    zvArray<PolygonId> planarIds;
    PlaneId support = zvUint32(INVALID_PLANE_ID);
    const PatchSolid built = buildPatchSolid(m_solid, patch, planarIds, support, materialId);
    if (built != PATCH_BUILT)
    {
        m_refused = m_refused || built == PATCH_REFUSED;
        return;
    }
    const int numConvexParts = m_solid->countNodesOfType(zvcdPlanarSolid::NODE_TYPE_IN);
    // Each IN node will become one convex polygon, so the count tells the gain before any cell is
    // built. Four polygons that merge into one IN node go on; two that still need two parts stay.
    if (numConvexParts >= numPolygons)
    {
        return;
    }
    // The constructor gave the tree an invalid support plane, and each patch may lie on another
    // one, so it has to be set before the cells are built.
    m_cellsTree->setSupportPlaneId(support);
    if (!m_cellsTree->buildFromSolid(m_solid))
    {
        m_refused = true;
        return;
    }
    ZV_ASSERT(0x0E2B5D71, !(materialId & BLOCK_FLAGS_MASK), "!(mtlId & BLOCK_FLAGS_MASK)");
    zvArray<PolygonId> parts;
    if (parts.reserve(numConvexParts).isFailure())
    {
        m_refused = true;
        return;
    }
    zvcdPlanarGeometryPolygonCollection* cells = m_cellsTree->getCells()->getPolygons();
    const zvcdPlanarSolid::NodeStorage& nodes = *m_solid->getNodes();
    for (int i = nodes.getSize() - 1; i >= 0; i--)
    {
        // After buildFromSolid the data of an IN node is the id of its cell polygon, with 0 for no
        // cell.
        if (nodes[i].m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_IN && nodes[i].m_data != 0)
        {
            cells->getPolygon(nodes[i].m_data).setMaterialId(materialId & ~BLOCK_FLAGS_MASK);
            put(parts, PolygonId(nodes[i].m_data));
        }
    }
    // A part without a cell would drop surface: keep the patch then.
    ZV_ASSERT(0x61D3A0B2, parts.getSize() == numConvexParts, "partIdx == numConvexParts");
    if (parts.getSize() != numConvexParts)
    {
        return;
    }
    // The parts go in before the patch goes out, so that a refused part leaves the patch whole.
    zvArray<PolygonId> newIds;
    if (m_geometry->appendPolygonsFrom(*m_cellsTree->getCells(), parts, false, newIds, 0).isFailure())
    {
        // Takes back the parts that did get in, so the surface is not covered twice; an id of 0
        // stands for no polygon.
        for (int i = newIds.getSize() - 1; i >= 0; i--)
        {
            if (newIds[i] != 0)
            {
                m_geometry->getPolygons()->removePolygon(newIds[i]);
            }
        }
        m_refused = true;
        return;
    }
    // Each polygon belongs to a single group, so removing these does not take away the source
    // polygons of a patch still to come.
    m_geometry->removePolygons(planarIds);
}

// The edges, planes and materials are checked before anything is cleared, so each PATCH_NONE
// return leaves the solid untouched. The solid may be the caller's or m_solid; the other scratch
// objects are the members.
zvcdPlanarGeometrySimplifier::PatchSolid zvcdPlanarGeometrySimplifier::buildPatchSolid(zvcdPlanarSolid* solid,
                                                                                       const zvArray<VPolygonId>& patch,
                                                                                       zvArray<PolygonId>& planarIdsOut,
                                                                                       PlaneId& supportPlaneIdInOut,
                                                                                       zvUint32 materialId)
{
    if (!collectBoundaryEdges(patch, m_edgePairs))
    {
        return PATCH_REFUSED;
    }
    if (m_edgePairs.isEmpty())
    {
        return PATCH_NONE;
    }
    const zvcdVertexGeometry::VPolygonCollection& vpolys = m_vertexGeometry->m_polys;
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    if (planarIdsOut.reserve(patch.getSize()).isFailure())
    {
        return PATCH_REFUSED;
    }
    // Sized up front because the loop below fills it by index, parallel to patch.
    planarIdsOut.setSizeUnchecked(patch.getSize());
    for (int i = patch.getSize() - 1; i >= 0; i--)
    {
        const PolygonId p = vpolys.getPolygon(patch[i]).getSourcePolygonId();
        const zvcdPlanarGeometryPolygonCollection::Polygon pPoly = polys->getPolygon(p);
        // While the support plane is invalid any plane passes, and the first polygon visited, the
        // last of the patch, sets it. The rest must match the full id, flags included, so a
        // polygon on the same plane with another flag makes the patch PATCH_NONE.
        const bool samePlane =
            (supportPlaneIdInOut & kIndexMask) == kIndexMask || supportPlaneIdInOut == pPoly.getSupportPlaneId();
        ZV_ASSERT(0x61D3A0B3, samePlane, "!supportPlaneId.isValid() || (supportPlaneId == pPoly.getSupportPlaneId())");
        const bool sameMaterial = materialId == pPoly.getMaterialId();
        ZV_ASSERT(0x61D3A0B4, sameMaterial, "materialId == pPoly.getMaterialId()");
        if (!pPoly.isValid() || !samePlane || !sameMaterial)
        {
            return PATCH_NONE;
        }
        planarIdsOut[i] = p;
        supportPlaneIdInOut = pPoly.getSupportPlaneId();
    }

    if (!computeBoundaryPlanes(supportPlaneIdInOut, m_edgePairs, m_boundaryPlanes))
    {
        return PATCH_REFUSED;
    }
    // Sorting brings equal ids together for the removal of repeats: collinear outer edges yield
    // the same plane, so 7, 3, 7 becomes 3, 7.
    zvAlgorithm::quickSortRecords(m_boundaryPlanes.begin(), 0, m_boundaryPlanes.getSize() - 1,
                                  [](PlaneId a, PlaneId b) { return a < b; });
    m_boundaryPlanes.setSize(zvAlgorithm::removeRepeatsUint32(m_boundaryPlanes.begin(), m_boundaryPlanes.getSize()));
    ZV_ASSERT(0x61D3A0B5, !m_boundaryPlanes.isEmpty(), "!m_boundaryPlanes.isEmpty()");
    // Can happen although there are boundary edges, since computeBoundaryPlanes skips those
    // without a usable plane.
    if (m_boundaryPlanes.isEmpty())
    {
        return PATCH_NONE;
    }

    m_workGeometry->getPolygons()->clear();
    solid->clear();
    m_cellsTree->getCells()->getPolygons()->clear();
    // The solid is built from copies in the work geometry, so the polygons of the real geometry
    // are only read here.
    zvArray<PolygonId> copies;
    // A copy or a node refused would leave part of the patch outside its solid.
    if (m_workGeometry->appendPolygonsFrom(*m_geometry, planarIdsOut, false, copies, 0).isFailure() ||
        solid->buildFromCoplanarPolygons(m_workGeometry, m_random, m_boundaryPlanes, copies).isFailure())
    {
        return PATCH_REFUSED;
    }
    // Has to come before simplifyPatch counts the IN nodes, so that the collapsed tree is what it
    // weighs against the polygon count.
    solid->collapseEqualLeaves();
    return PATCH_BUILT;
}

// Lists every edge use of the patch, sorts by edge and keeps the edges that occur once. Two
// triangles sharing an edge give six uses of five edges, and four are kept.
bool zvcdPlanarGeometrySimplifier::collectBoundaryEdges(const zvArray<VPolygonId>& patch,
                                                        zvArray<Pair>& edgePairs) const
{
    edgePairs.clear();
    const zvcdVertexGeometry& vg = *m_vertexGeometry;
    const zvUint32 directedMask = zvUint32(zvcdVertexGeometry::EDGE_ID_MASK | zvcdVertexGeometry::FLIPPED_EDGE_FLAG);
    for (int i = patch.getSize() - 1; i >= 0; i--)
    {
        const zvcdVertexGeometry::VPolygon polygon = vg.getPolygon(patch[i]);
        const int n = polygon.getNumEdges();
        if (edgePairs.reserve(edgePairs.getSize() + n).isFailure())
        {
            edgePairs.clear();
            return false;
        }
        bool oneLine = n > 0;
        int line = -1;
        for (int k = n - 1; k >= 0; k--)
        {
            const zvUint32 e = polygon.getEdgeId(k) & directedMask;
            edgePairs.pushBackUnchecked({e, patch[i]});
            const int index = int(e & zvUint32(zvcdVertexGeometry::EDGE_ID_MASK));
            const int l = index < vg.m_edges.getSize() ? vg.m_edges[index].m_lineId : -2;
            oneLine = oneLine && (line < 0 || l == line);
            line = l;
        }
        // A polygon whose edges all lie on one line has no area.
        if (oneLine)
        {
            // Takes back just the uses pushed for this polygon. An edge it shares with a neighbour
            // is then counted once and stays as a boundary edge.
            edgePairs.popBack(n);
        }
    }
    sortPairs(edgePairs, lessByEdge);
    int kept = 0;
    for (int i = 0; i < edgePairs.getSize();)
    {
        int j = i + 1;
        while (j < edgePairs.getSize() && equalEdges(edgePairs[i], edgePairs[j]))
        {
            j++;
        }
        ZV_ASSERT(0x61D3A0B6, j - i <= 2, "false");
        if (j - i == 1)
        {
            // kept never passes i, so compacting in place overwrites no entry that is still to be
            // read.
            edgePairs[kept++] = edgePairs[i];
        }
        i = j;
    }
    edgePairs.setSize(kept);
    return true;
}

bool zvcdPlanarGeometrySimplifier::computeBoundaryPlanes(PlaneId supportPlaneId, const zvArray<Pair>& edgePairs,
                                                         zvArray<PlaneId>& planesOut) const
{
    const zvcdVertexGeometry& vg = *m_vertexGeometry;
    planesOut.clear();
    // Each edge adds at most one plane, so this room covers the unchecked pushes below.
    if (planesOut.reserve(edgePairs.getSize()).isFailure())
    {
        return false;
    }
    for (int i = edgePairs.getSize() - 1; i >= 0; i--)
    {
        const int edge = int(edgePairs[i].m_a & zvUint32(zvcdVertexGeometry::EDGE_ID_MASK));
        if (edge >= vg.m_edges.getSize() || vg.m_edges[edge].m_lineId < 0 ||
            vg.m_edges[edge].m_lineId >= vg.m_lines.getSize())
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
            continue;
        }
        // A line is stored as the two planes that meet in it. With planes 5 and 9 and support
        // plane 5, the boundary plane is 9. The comparison ignores flags, as the line may hold the
        // support plane with a different flag than the polygons do.
        const zvcdVertexGeometry::Line& line = vg.m_lines[vg.m_edges[edge].m_lineId];
        zvUint32 plane = zvUint32(line.m_planeIds[0]);
        if (samePlaneIndex(plane, supportPlaneId))
        {
            plane = zvUint32(line.m_planeIds[1]);
            // Both planes of the line the support plane: no boundary plane.
            ZV_ASSERT(0x61D3A0B7, !samePlaneIndex(plane, supportPlaneId), "false");
            if (samePlaneIndex(plane, supportPlaneId))
            {
                continue;
            }
        }
        if ((plane & kIndexMask) == kIndexMask)
        {
            zvHandleUtil::reportInvalid();
            continue;
        }
        // Without the flag, a plane met in both orientations gives one id, which the removal of
        // repeats in buildPatchSolid depends on.
        planesOut.pushBackUnchecked(plane & ~zvUint32(FLIPPED_PLANE_FLAG));
    }
    return true;
}
