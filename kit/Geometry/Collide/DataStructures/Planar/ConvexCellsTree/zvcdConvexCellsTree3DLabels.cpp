// Labelling of a convex cells tree by flood fill across its shared
// polygons, and the extraction of boundaries, solids, corners and triangles
// from its cells.

#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/GeometryUtilities/Mesh/Utils/FindUniquePositionsUtil/zvFindUniquePositionsUtil.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

#include <cstdio>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdConvexCellsCollection::Cell Cell;
    typedef zvcdConvexCellsCollection::CellId CellId;
    typedef zvcdPlanarGeometryPolygonCollection::Polygon Polygon;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdConvexCellsTree3D Tree;

    // Xor with this bit turns a plane id into the id of the same plane facing the other way and
    // leaves the index bits alone.
    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);
    // The invalid id has all index bits set, so it doubles as the mask that strips the orientation
    // bit. A masked id equal to the mask itself means no plane.
    const zvUint32 kIndexMask = zvUint32(INVALID_PLANE_ID);
    const zvUint32 kNoVertex = zvUint32(zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);

    /// The cell across the polygon from c.
    ZV_FORCE_INLINE CellId neighbourAcross(const Polygon& p, CellId c)
    {
        // c must be one of the polygon's two cells, since any other id gets the negative cell
        // back. A result of 0 means nothing lies across, so callers test for it before they access
        // the cell.
        return p.getNegCellId() == c ? p.getPosCellId() : p.getNegCellId();
    }

    /// A vertex of a cell as the sorted indices of its three planes.
    struct PlaneTriple
    {
        // Must be sorted ascending before two triples are compared: {2,5,9} and {9,2,5} name the
        // same corner but would not match.
        zvUint32 m_ids[3];

        bool operator<(const PlaneTriple& o) const
        {
            // The first differing index decides, so {1,4,9} comes before {1,5,2}. Equal triples
            // fall through to false, which keeps the order strict as a sort requires.
            for (int i = 0; i < 3; i++)
            {
                if (m_ids[i] != o.m_ids[i])
                {
                    return m_ids[i] < o.m_ids[i];
                }
            }
            return false;
        }
        bool operator==(const PlaneTriple& o) const
        {
            return m_ids[0] == o.m_ids[0] && m_ids[1] == o.m_ids[1] && m_ids[2] == o.m_ids[2];
        }
    };

} // namespace

// Records in the material id of the tree's polygons which way the source surface covers them;
// canCrossPolygon reads the result. Both geometries must number their planes alike, because
// buckets and orientations are compared by raw plane id. New bits are added to the material id
// already there, so marks from an earlier call stay.
void zvcdConvexCellsTree3D::markSurfacePolygons(const zvcdPlanarGeometry* sourceGeometry,
                                                const zvArray<PolygonId>& sourcePolyIds)
{
    ZV_ASSERT(0x3D1F5A30, sourceGeometry != ZV_NULL, "sourceGeometry");
    if (sourceGeometry == ZV_NULL)
    {
        return;
    }
    // The source polygons bucketed by support plane index, so that only
    // coplanar pairs reach the exact overlap test.
    const int numPlanes = m_geometry->getPlanesCollection()->getNumPlanes();
    zvcdPlanarGeometryPolygonCollection* sourcePolys = sourceGeometry->getPolygons();
    // After the running sum, the bucket of plane i spans start[i] up to but not including start[i
    // + 1]. The extra entry gives the last plane an end.
    zvArray<int> start;
    start.setSize(numPlanes + 1);
    for (int i = 0; i <= numPlanes; i++)
    {
        start[i] = 0;
    }
    zvArray<PolygonId> bucketed;
    bucketed.setSize(sourcePolyIds.getSize());
    zvArray<int> planeOf;
    planeOf.setSize(sourcePolyIds.getSize());
    for (int i = sourcePolyIds.getSize() - 1; i >= 0; i--)
    {
        const int index = int(sourcePolys->getPolygon(sourcePolyIds[i]).getSupportPlaneId() & kIndexMask);
        planeOf[i] = index < numPlanes ? index : -1;
        ZV_ASSERT(0x394E9C6C, index < numPlanes, "i >= 0 && i < m_size");
        if (planeOf[i] >= 0)
        {
            // Counting one slot up lets the running sum produce bucket starts. Polygons on planes
            // 0, 2 and 2 of three planes count as {0,1,0,2} and sum to {0,1,1,3}: plane 1 is empty
            // and plane 2 owns slots 1 and 2.
            start[index + 1]++;
        }
    }
    for (int i = 0; i < numPlanes; i++)
    {
        start[i + 1] += start[i];
    }
    {
        // The copy serves as write cursors that advance while filling; start itself must keep the
        // bucket limits for the lookup below.
        zvArray<int> fill(start);
        for (int i = sourcePolyIds.getSize() - 1; i >= 0; i--)
        {
            if (planeOf[i] >= 0)
            {
                bucketed[fill[planeOf[i]]++] = sourcePolyIds[i];
            }
        }
    }

    zvArray<CellId> leaves;
    collectLeafCells(leaves);
    zvArray<PolygonId> polyIds;
    collectUniquePolygons(leaves, polyIds);
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    for (int i = polyIds.getSize() - 1; i >= 0; i--)
    {
        Polygon q = polys->getPolygon(polyIds[i]);
        zvUint32 type = q.getMaterialId();
        if (type == POLY_SURFACE_EXCLUDED)
        {
            continue;
        }
        const zvUint32 support = q.getSupportPlaneId();
        const int index = int(support & kIndexMask);
        if (index >= numPlanes)
        {
            continue;
        }
        for (int j = start[index + 1] - 1; j >= start[index]; j--)
        {
            const PolygonId r = bucketed[j];
            // Polygons in one bucket share their plane, so ids that still differ can only face
            // opposite ways.
            const zvUint32 bit = sourcePolys->getPolygon(r).getSupportPlaneId() == support
                                     ? zvUint32(POLY_SURFACE_ALIGNED)
                                     : zvUint32(POLY_SURFACE_OPPOSED);
            // A direction already marked skips the exact overlap test, so once both bits are set
            // no further source polygon is tested against this one.
            if (!(type & bit) && zvcdPlanarGeometry::polygonsOverlapExact(*sourceGeometry, r, *m_geometry, polyIds[i]))
            {
                type |= bit;
                q.setMaterialId(type);
            }
        }
    }
}

// Decides whether the flood in inferCellLabels may leave cellId through polyId. Unmarked polygons
// are open and those covered in both directions are closed; for the rest the answer depends on the
// side the flood comes from and on the kind of region. cellId must be one of the polygon's two
// cells, as anything but the positive one is treated as the negative one.
bool zvcdConvexCellsTree3D::canCrossPolygon(CellId cellId, PolygonId polyId, bool emptyRegion) const
{
    const Polygon q = m_geometry->getPolygons()->getPolygon(polyId);
    const zvUint32 t = q.getMaterialId();
    if (t == POLY_SURFACE_NONE)
    {
        return true;
    }
    if (t == POLY_SURFACE_BOTH)
    {
        return false;
    }
    const zvUint32 s = q.getSupportPlaneId();
    // a is the support plane as turned for cellId, unchanged for the positive cell and flipped for
    // the negative one. b is the plane as the source surface faces.
    const zvUint32 a = q.getPosCellId() == cellId ? s : (s ^ kFlip);
    const zvUint32 b = t == POLY_SURFACE_ALIGNED ? s : (s ^ kFlip);
    // On an aligned polygon the positive cell has a == b, so an empty region passes and a solid
    // one stops; from the negative cell it is the reverse. This agrees with
    // extractBoundaryPolygons, which keeps the support plane when the positive cell is the solid
    // one.
    return emptyRegion ? a == b : a != b;
}

// Floods the leaves region by region and derives the label from the parity of the region number:
// odd is empty, even is solid. The first region starts at a leaf on the domain boundary and is
// taken to be empty. The polygons must already carry their surface marks, and the region numbers
// remain in the cells' user data afterwards.
void zvcdConvexCellsTree3D::inferCellLabels()
{
    zvArray<CellId> leafIds;
    collectLeafCells(leafIds);
    for (int i = 0; i < leafIds.getSize(); i++)
    {
        Cell cell = m_cells->accessCell(leafIds[i]);
        // Both fields may hold values from earlier passes. Here user data of 0 means that no
        // region has touched the cell yet.
        cell.setVisited(false);
        cell.setUserData(0);
    }
    zvArray<CellId> queue;
    // Cells are marked visited when they are queued, not when they are processed, so each enters
    // at most once and one slot per leaf is enough. Processed entries stay in place while head
    // moves on.
    queue.reserve(leafIds.getSize());
    int numLabelled = 0;

    CellId start = findDomainBoundaryLeafCell();
    ZV_ASSERT(0x3D1F5A31, start != 0, "nextStartingCellId.isValid()");
    if (start == 0)
    {
        return;
    }
    m_cells->accessCell(start).setUserData(1);
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    while (start != 0)
    {
        const zvUint32 region = m_cells->accessCell(start).getUserData();
        const bool emptyRegion = (region & 1) != 0;
        const zvUint32 label = emptyRegion ? zvUint32(zvcdConvexCellsCollection::CELL_EMPTY)
                                           : zvUint32(zvcdConvexCellsCollection::CELL_SOLID);
        queue.setSize(0);
        queue.pushBack(start);
        m_cells->accessCell(start).setVisited(true);
        for (int head = 0; head < queue.getSize(); head++)
        {
            const CellId c = queue[head];
            Cell cell = m_cells->accessCell(c);
            cell.setLabel(label);
            numLabelled++;
            // Replaces a number noted while the cell was only seen through a closed polygon. A
            // cell noted as 2 from region 1 can still be reached another way round by region 1,
            // and then it belongs to 1.
            cell.setUserData(region);
            const int n = m_cells->getNumBoundaryPolygons(c);
            for (int k = 0; k < n; k++)
            {
                const PolygonId q = cell.getBoundaryPolygonId(k);
                const CellId o = neighbourAcross(polys->getPolygon(q), c);
                if (o == 0)
                {
                    continue;
                }
                Cell other = m_cells->accessCell(o);
                if (other.isVisited())
                {
                    continue;
                }
                if (canCrossPolygon(c, q, emptyRegion))
                {
                    queue.pushBack(o);
                    other.setVisited(true);
                }
                else if (other.getUserData() == 0)
                {
                    // Crossing a closed polygon changes the parity: behind empty region 1 lies
                    // solid region 2, and behind that empty region 3. The first number noted stays
                    // until a flood actually enters the cell.
                    other.setUserData(region + 1);
                }
            }
        }
        if (numLabelled >= leafIds.getSize())
        {
            break;
        }
        // The next seed is the unvisited leaf with the lowest noted number, so 2 is flooded before
        // 3. Leaves still at 0 have no known side and cannot seed. If no leaf qualifies, start
        // stays 0 and the outer loop ends.
        start = 0;
        zvUint32 best = 0;
        for (int i = leafIds.getSize() - 1; i >= 0; i--)
        {
            const Cell cell = m_cells->getCell(leafIds[i]);
            const zvUint32 r = cell.getUserData();
            if (!cell.isVisited() && r != 0 && (start == 0 || r < best))
            {
                start = leafIds[i];
                best = r;
            }
        }
    }
    ZV_ASSERT(0x3D1F5A32, numLabelled == leafIds.getSize(), "nbLabeledRegions == leafIds.getSize()");
}

// Labels the cells from the source surface and then copies the result to the leaf nodes of the
// solid. The order is fixed: the flood needs the marks, and the nodes need the flood's labels.
void zvcdConvexCellsTree3D::inferSolidLabels(const zvcdPlanarGeometry* sourceGeometry, zvcdPlanarSolid* solid,
                                             const zvArray<PolygonId>& sourcePolyIds)
{
    ZV_ASSERT(0x3D1F5A21, solid != ZV_NULL, "solid");
    if (solid == ZV_NULL)
    {
        return;
    }
    markSurfacePolygons(sourceGeometry, sourcePolyIds);
    inferCellLabels();
    zvcdPlanarSolid::NodeStorage& nodes = *solid->getNodes();
    for (int i = nodes.getSize() - 1; i >= 0; i--)
    {
        Node& node = nodes[i];
        // Only nodes typed as inside or outside have their m_data read as a cell id; nodes of
        // other types are left untouched.
        if (node.m_typeAndFlags != zvcdPlanarSolid::NODE_TYPE_IN &&
            node.m_typeAndFlags != zvcdPlanarSolid::NODE_TYPE_OUT)
        {
            continue;
        }
        // Without a cell there is no label to copy, so the node cannot keep its earlier inside or
        // outside type.
        if (node.m_data == 0)
        {
            node.m_typeAndFlags = zvcdPlanarSolid::NODE_TYPE_UNKNOWN;
            continue;
        }
        Cell cell = m_cells->accessCell(node.m_data);
        ZV_ASSERT(0x3D1F5A33, !cell.isUnknown(), "!cell.isUnknown()");
        // From here on the user data links the cell back to its node index and no longer holds the
        // region number left by inferCellLabels.
        cell.setUserData(zvUint32(i));
        node.m_typeAndFlags = cell.isSolid() ? zvcdPlanarSolid::NODE_TYPE_IN : zvcdPlanarSolid::NODE_TYPE_OUT;
    }
}

// Groups solid cells that are connected through shared polygons. Only the cell labels count, not
// the surface marks on the polygons between them, so labels must be set beforehand. Although
// const, the method rewrites the visited flags of the leaves. Earlier contents of components are
// dropped, and without solid cells the list ends empty.
void zvcdConvexCellsTree3D::collectSolidComponents(zvArray<zvArray<CellId>>& components) const
{
    zvArray<CellId> leafIds;
    collectLeafCells(leafIds);
    for (int i = 0; i < leafIds.getSize(); i++)
    {
        m_cells->accessCell(leafIds[i]).setVisited(false);
    }
    zvArray<CellId> queue;
    queue.reserve(leafIds.getSize());
    components.clearAndDeallocate();
    components.reserve(8);
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    for (;;)
    {
        CellId seed = 0;
        // Each round looks for a solid leaf that no component has claimed; finding none is the
        // normal way out of the endless loop.
        for (int i = leafIds.getSize() - 1; i >= 0 && seed == 0; i--)
        {
            const Cell cell = m_cells->getCell(leafIds[i]);
            if (!cell.isVisited() && cell.isSolid())
            {
                seed = leafIds[i];
            }
        }
        if (seed == 0)
        {
            return;
        }
        m_cells->accessCell(seed).setVisited(true);
        components.pushBack(zvArray<CellId>());
        // The reference stays valid because nothing is added to components until this one is
        // complete.
        zvArray<CellId>& component = components.back();
        queue.setSize(0);
        queue.pushBack(seed);
        for (int head = 0; head < queue.getSize(); head++)
        {
            const CellId c = queue[head];
            component.pushBack(c);
            const Cell cell = m_cells->getCell(c);
            const int n = m_cells->getNumBoundaryPolygons(c);
            for (int k = 0; k < n; k++)
            {
                const CellId o = neighbourAcross(polys->getPolygon(cell.getBoundaryPolygonId(k)), c);
                if (o == 0)
                {
                    continue;
                }
                Cell other = m_cells->accessCell(o);
                if (!other.isVisited() && other.isSolid())
                {
                    other.setVisited(true);
                    queue.pushBack(o);
                }
            }
        }
    }
}

// Copies the polygons that separate a solid cell from an empty one into destGeometry and appends
// their new ids to polyIds. The cells must be labelled and must know their neighbours. After a
// failure, the polygons copied so far remain in the destination and in polyIds.
zvResult zvcdConvexCellsTree3D::extractBoundaryPolygons(const zvArray<CellId>& cellIds,
                                                        zvcdPlanarGeometry* destGeometry,
                                                        zvArray<PolygonId>& polyIds) const
{
    ZV_ASSERT(0x3D1F5A34, destGeometry != ZV_NULL, "destGeometry");
    if (destGeometry == ZV_NULL)
    {
        return ZV_SUCCESS;
    }
    zvArray<PolygonId> all;
    if (collectUniquePolygons(cellIds, all).isFailure())
    {
        return ZV_FAILURE;
    }
    if (polyIds.getCapacity() < all.getSize() / 2)
    {
        polyIds.reserve(all.getSize() / 2);
    }
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    zvcdPlanarGeometryPolygonCollection* dest = destGeometry->getPolygons();
    bool whole = true;
    for (int i = all.getSize() - 1; i >= 0; i--)
    {
        const PolygonId q = all[i];
        const Polygon polygon = polys->getPolygon(q);
        const CellId pos = polygon.getPosCellId(), neg = polygon.getNegCellId();
        // With a cell on one side only, there is no solid and empty pair to separate.
        if (pos == 0 || neg == 0)
        {
            continue;
        }
        const Cell posCell = m_cells->getCell(pos);
        const Cell negCell = m_cells->getCell(neg);
        ZV_ASSERT(0x3D1F5A35, !posCell.isUnknown() && !negCell.isUnknown(),
                  "!posCell.isUnknown() && !negCell.isUnknown()");
        const bool posSolid = posCell.isSolid(), negSolid = negCell.isSolid();
        // Polygons between two cells of the same label are interior and are dropped.
        if (!((posSolid && negCell.isEmpty()) || (negSolid && posCell.isEmpty())))
        {
            continue;
        }
        // The copy is oriented as seen from the solid cell. If that is the negative one, the
        // support plane is flipped and the boundary planes are taken in reverse, 3, 2, 1, 0 for m
        // = 4, so that the winding still matches the plane.
        const bool flip = !posSolid;
        const int m = polys->getNumBoundaryPlanes(q);
        const zvUint32 support = polygon.getSupportPlaneId();
        ZV_ASSERT(0x3D1F5A36, (support & kIndexMask) != kIndexMask, "planeId.isValid()");
        const PolygonId id = dest->addPolygon(flip ? support ^ kFlip : support, 0, m);
        // A refused polygon would leave a hole in the boundary.
        if (id == zvcdPlanarGeometryPolygonCollection::INVALID_POLYGON_ID)
        {
            whole = false;
            break;
        }
        Polygon out = dest->getPolygon(id);
        // The source's words are read afresh: the destination may be this tree's own store.
        const Polygon src = polys->getPolygon(q);
        out.setPosCellId(0);
        out.setNegCellId(0);
        for (int k = 0; k < m; k++)
        {
            out.setBoundaryPlaneId(k, src.getBoundaryPlaneId(flip ? m - 1 - k : k));
            // Vertex ids index the source's own vertex storage and would be meaningless here, so
            // none is carried over; the storage is rebuilt after the loop.
            out.setVertexId(k, kNoVertex);
        }
        const int numBefore = polyIds.getSize();
        polyIds.pushBack(id);
        // An unchanged size shows that the list could not grow. The new polygon is removed again,
        // so the destination keeps no polygon that polyIds does not name.
        if (polyIds.getSize() == numBefore)
        {
            dest->removePolygon(id);
            whole = false;
            break;
        }
    }
    // The rebuild stands left of the &&, so it also runs after an early break and covers the
    // polygons that were copied before it.
    whole = destGeometry->rebuildVertexStorage(0).isSuccess() && whole;
    return whole ? ZV_SUCCESS : ZV_FAILURE;
}

// With connectivity the solid is built from the extracted solid-to-empty boundary in a new
// geometry; without it, from all distinct polygons of the cells in the tree's own geometry. The
// caller receives the reference to the new solid. Null means either that there were no polygons,
// which is silent, or that memory ran out, which warns.
zvcdPlanarSolid* zvcdConvexCellsTree3D::createSolidFromCells(const zvArray<CellId>& cellIds) const
{
    zvcdPlanarGeometry* g = ZV_NULL;
    zvArray<PolygonId> polyIds;
    bool whole = true;
    if (m_withConnectivity)
    {
        g = new zvcdPlanarGeometry(m_geometry->getPlanesCollection(), 0, m_debugger);
        whole = g && g->getPolygons() && g->getVertices() && extractBoundaryPolygons(cellIds, g, polyIds).isSuccess();
    }
    else
    {
        g = m_geometry;
        // The extra reference lets the exits below release g in the same way for both branches.
        g->addReference();
        whole = collectUniquePolygons(cellIds, polyIds).isSuccess();
    }
    if (whole && polyIds.isEmpty())
    {
        g->removeReference();
        return ZV_NULL;
    }
    // A solid of part of the cells' boundary would pass for theirs: refused, there is none.
    zvcdPlanarSolid* solid = whole ? new zvcdPlanarSolid(g->getPlanesCollection(), g->getDebugger()) : ZV_NULL;
    whole = solid && solid->getNodes() && solid->buildFromSupportPlanes(g, polyIds).isSuccess();
    if (g)
    {
        g->removeReference();
    }
    if (!whole)
    {
        if (solid)
        {
            solid->removeReference();
        }
        ZV_WARN(0x5A17E1A4, "Out of memory building a solid from cells: there is none.");
        return ZV_NULL;
    }
    return solid;
}

// Overwrites positions with one entry per distinct plane triple of the cell, in the order of the
// sorted triples. Corners are told apart by their planes and not by distance, so a point where
// more than three planes meet can appear more than once.
void zvcdConvexCellsTree3D::computeCellVertices(CellId cellId, zvArray<zvVector4f>& positions,
                                                bool useApproximation) const
{
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    const zvcdPlanarGeometryPlanesCollection& planes = *m_geometry->getPlanesCollection();
    zvInplaceArray<PlaneTriple, 128> triples;
    const Cell cell = m_cells->getCell(cellId);
    const int numPolys = m_cells->getNumBoundaryPolygons(cellId);
    for (int i = 0; i < numPolys; i++)
    {
        const PolygonId p = cell.getBoundaryPolygonId(i);
        const Polygon polygon = polys->getPolygon(p);
        const int m = polygon.isValid() ? polys->getNumBoundaryPlanes(p) : 0;
        const zvUint32 mask = kIndexMask;
        for (int k = 0; k < m; k++)
        {
            // Corner k is where the support plane meets boundary planes k - 1 and k; adding m
            // keeps the index from going negative, so k = 0 with m = 4 takes plane 3. The mask
            // drops the orientation, which lets the neighbouring polygons of the cell produce the
            // same triple for a shared corner.
            PlaneTriple t = {{polygon.getSupportPlaneId() & mask, polygon.getBoundaryPlaneId((k + m - 1) % m) & mask,
                              polygon.getBoundaryPlaneId(k) & mask}};
            zvAlgorithm::sort(t.m_ids, 3, [](zvUint32 a, zvUint32 b) { return a < b; });
            triples.pushBack(t);
        }
    }
    zvAlgorithm::sort(triples.begin(), triples.getSize(),
                      [](const PlaneTriple& a, const PlaneTriple& b) { return a < b; });
    int n = 0;
    // Compacts in place. The write position n never passes i, so no unread triple is overwritten.
    for (int i = 0; i < triples.getSize(); i++)
    {
        if (n == 0 || !(triples[i] == triples[n - 1]))
        {
            triples[n++] = triples[i];
        }
    }
    triples.setSize(n);
    positions.setSize(n);

    const zvVector4f& os = planes.getOffsetAndScale();
    // Approximate vertices come in the planes' scaled coordinates. The world position is the
    // offset plus the vertex times r, the estimated reciprocal of the scale.
    const double offset[3] = {double(os.getComponent<0>()), double(os.getComponent<1>()), double(os.getComponent<2>())};
    zvVector4f scale, estimate;
    scale.setAll(os.getComponent<3>());
    estimate.setReciprocal<ZV_ACCURACY_FAST, ZV_DIV_UNCHECKED>(scale);
    const double r = double(estimate.getComponent<0>());
    for (int i = n - 1; i >= 0; i--)
    {
        Plane triple[3];
        const int numPlanes = planes.getNumPlanes();
        bool valid = true;
        for (int j = 0; j < 3; j++)
        {
            valid = valid && int(triples[i].m_ids[j]) < numPlanes;
            if (valid)
            {
                triple[j] = planes.getPlane(int(triples[i].m_ids[j]));
            }
        }
        if (!valid)
        {
            ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
            // The entry is filled rather than dropped, so positions keeps one element per triple.
            positions[i].setZero();
            continue;
        }
        if (useApproximation)
        {
            zvVector4d v;
            zvcdPlanarGeometry::approximateVertex(triple, v);
            positions[i].set(float(offset[0] + v.getComponent<0>() * r), float(offset[1] + v.getComponent<1>() * r),
                             float(offset[2] + v.getComponent<2>() * r), 0.0f);
        }
        else
        {
            zvcdPlanarGeometry::computeWorldVertex(planes, triple, positions[i]);
        }
    }
}

// Appends the cell's polygons as triangle fans that carry the cell id as their last value. Equal
// corners are merged among the polygons of this call only; vertices the geometry already holds are
// not searched.
void zvcdConvexCellsTree3D::extractCellGeometry(CellId cellId, zvGeometry& geometry) const
{
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    const zvcdPlanarGeometryPlanesCollection& planes = *m_geometry->getPlanesCollection();
    zvFindUniquePositionsUtil unique;
    zvInplaceArray<int, 64> indices;
    // New corners go after what the geometry holds, so its triangles keep their vertices.
    const int base = geometry.m_vertices.getSize();
    const Cell cell = m_cells->getCell(cellId);
    const int numPolys = m_cells->getNumBoundaryPolygons(cellId);
    for (int i = 0; i < numPolys; i++)
    {
        const PolygonId p = cell.getBoundaryPolygonId(i);
        const Polygon polygon = polys->getPolygon(p);
        const int m = polygon.isValid() ? polys->getNumBoundaryPlanes(p) : 0;
        // Fewer than three corners span no triangle. Invalid polygons end here too, because their
        // count was set to 0.
        if (m < 3)
        {
            continue;
        }
        indices.setSize(m);
        zvcdPlanarGeometryCorners::Walk walk(planes, polygon, m);
        int first = 0;
        for (int k = 0; k < m; k++)
        {
            zvVector4f corner;
            zvcdPlanarGeometry::computeWorldVertex(planes, walk.next(k), corner);
            indices[k] = unique.addPosition(corner);
            // The fan starts at the corner with the lowest index, wherever the walk began. Indices
            // {4,2,7,5} give first = 1 and the triangles (2,7,5) and (2,5,4).
            if (indices[k] < indices[first])
            {
                first = k;
            }
        }
        for (int j = 1; j + 1 < m; j++)
        {
            geometry.m_triangles.expandBy(1)[0].set(base + indices[first], base + indices[(first + j) % m],
                                                    base + indices[(first + j + 1) % m], int(cellId));
        }
    }
    if (base == 0)
    {
        // An empty geometry can take over the whole array, which avoids a copy.
        unique.m_positions.swap(geometry.m_vertices);
    }
    else
    {
        geometry.m_vertices.append(unique.m_positions.begin(), unique.m_positions.getSize());
    }
    unique.clear();
}

// Reports every cell of the collection, not just the leaves, with its polygons and the plane
// indices behind each corner.
void zvcdConvexCellsTree3D::printCells() const
{
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    char line[128];
    for (CellId c = m_cells->getFirstCellId(); c != 0; c = m_cells->getNextCellId(c))
    {
        const Cell cell = m_cells->getCell(c);
        const int n = m_cells->getNumBoundaryPolygons(c);
        std::snprintf(line, sizeof(line), "Cell id %d --------------------------------------", int(c));
        ZV_REPORT(0xFFFFFFFF, line);
        std::snprintf(line, sizeof(line), "num polys is %d", n);
        ZV_REPORT(0xFFFFFFFF, line);
        for (int i = 0; i < n; i++)
        {
            const PolygonId p = cell.getBoundaryPolygonId(i);
            const Polygon polygon = polys->getPolygon(p);
            const int m = polygon.isValid() ? polys->getNumBoundaryPlanes(p) : 0;
            std::snprintf(line, sizeof(line), "POLY %d has %d vertices", i, m);
            ZV_REPORT(0xFFFFFFFF, line);
            for (int k = 0; k < m; k++)
            {
                // The three numbers are the support plane and the boundary planes before and after
                // the corner, the same triple that computeCellVertices builds, here left unsorted.
                std::snprintf(line, sizeof(line), "vertex %d, %d, %d", int(polygon.getSupportPlaneId() & kIndexMask),
                              int(polygon.getBoundaryPlaneId((k + m - 1) % m) & kIndexMask),
                              int(polygon.getBoundaryPlaneId(k) & kIndexMask));
                ZV_REPORT(0xFFFFFFFF, line);
            }
        }
    }
}
