/*
 * Partitions the domain box into convex cells by pushing it down a solid's tree and cutting it at
 * the internal nodes' planes. A cell names its node in its user data and the node names the cell
 * in its data word, and replacing a neighbour renews both links. With connectivity a face is one
 * polygon shared by the cells on its two sides, its support plane facing out of the positive one;
 * without it a cell owns its faces. Split cells stay in the store without their leaf flag, and the
 * leaf queries go by that flag.
 */
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree3D.h>

#include <Common/Base/Algorithm/Sort/zvSort.h>
#include <Common/Base/Container/Array/zvInplaceArray.h>
#include <Common/Base/Types/zvHandle.h>
#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometryCorners.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdConvexCellsCollection::Cell Cell;
    typedef zvcdConvexCellsCollection::CellId CellId;
    typedef zvcdPlanarGeometryPolygonCollection::Polygon Polygon;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;
    typedef zvcdPlanarSolid::Node Node;
    typedef zvcdPlanarGeometryPredicates Predicates;
    typedef zvcdPlanarGeometryPlanesCollection Planes;

    const zvUint32 kFlip = zvUint32(FLIPPED_PLANE_FLAG);
    const zvUint32 kIndexMask = zvUint32(INVALID_PLANE_ID);
    const zvUint32 kNoVertex = zvUint32(zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
    const zvUint32 kNoNode = zvUint32(zvcdPlanarSolid::INVALID_NODE_ID);

    const auto& kFaceBounds = zvcdConvexCellsTreeUtil::FACE_BOUNDS;

    // Reverses the facing of a plane id; the index bits stay, so the invalid id must not come in.
    ZV_FORCE_INLINE zvUint32 flipped(zvUint32 planeId)
    {
        ZV_ASSERT(0x3D1F5A20, (planeId & kIndexMask) != kIndexMask, "planeId.isValid()");
        return planeId ^ kFlip;
    }

    /// Four lists of splitCell, in place up to 512 entries.
    typedef zvInplaceArray<zvUint32, 512> SplitList;
} // namespace

void zvcdConvexCellsTree3D::ensureMembers()
{
    // Every operation reads both: a missing one is reported and replaced by
    // an empty one, so that the tree stays usable.
    if (m_geometry == ZV_NULL)
    {
        ZV_ASSERT(0x3D1F5A37, false, "geometry");
        zvcdPlanarGeometryPlanesCollection* planes = new zvcdPlanarGeometryPlanesCollection();
        m_geometry = new zvcdPlanarGeometry(planes, 0, m_debugger);
        planes->removeReference();
    }
    if (m_cells == ZV_NULL)
    {
        ZV_ASSERT(0x3D1F5A38, false, "cells");
        m_cells = new zvcdConvexCellsCollection();
    }
}

zvcdConvexCellsTree3D::zvcdConvexCellsTree3D(zvcdPlanarGeometry* geometry, bool withConnectivity)
    : Base(ZV_NULL, geometry, geometry ? geometry->getDebugger() : ZV_NULL), m_withConnectivity(withConnectivity)
{
    m_cells = new zvcdConvexCellsCollection();
    for (PolygonId& id : m_boundingPolygons)
    {
        id = 0;
    }
    // A refused collection leaves the tree without cells for its maker to see, where a missing one asserts.
    if (m_cells)
    {
        ensureMembers();
    }
}

zvcdConvexCellsTree3D::zvcdConvexCellsTree3D(zvcdConvexCellsCollection* cells, zvcdPlanarGeometry* geometry,
                                             bool withConnectivity)
    : Base(cells, geometry, geometry ? geometry->getDebugger() : ZV_NULL), m_withConnectivity(withConnectivity)
{
    for (PolygonId& id : m_boundingPolygons)
    {
        id = 0;
    }
    ensureMembers();
}

zvcdConvexCellsTree3D::zvcdConvexCellsTree3D(zvcdConvexCellsCollection* cells, zvcdPlanarGeometry* geometry,
                                             const zvcdConvexCellsTree3D& other)
    : Base(cells, geometry, geometry ? geometry->getDebugger() : ZV_NULL), m_withConnectivity(other.m_withConnectivity)
{
    // The ids are taken over unchanged, so geometry must be one where they name the same polygons,
    // as the copy made by createCopy.
    for (int b = 0; b < Planes::NUM_BOUNDS; b++)
    {
        m_boundingPolygons[b] = other.m_boundingPolygons[b];
    }
    ensureMembers();
}

zvcdConvexCellsTree3D* zvcdConvexCellsTree3D::createCopy(const zvcdConvexCellsTree3D& other)
{
    // Refused a piece, a copy would hand on a tree whose cells name polygons it lacks (or no cells at all).
    zvcdPlanarGeometry* geometry = other.m_geometry ? zvcdPlanarGeometry::createCopy(*other.m_geometry) : ZV_NULL;
    zvcdConvexCellsCollection* cells = new zvcdConvexCellsCollection();
    zvcdConvexCellsTree3D* copy = ZV_NULL;
    if ((geometry || !other.m_geometry) && cells && (!other.m_cells || cells->copyFrom(*other.m_cells).isSuccess()))
    {
        copy = new zvcdConvexCellsTree3D(cells, geometry, other);
    }
    // The new tree holds its own references, so the local ones go whether or not a copy was made;
    // after a refusal this releases the pieces.
    if (cells)
    {
        cells->removeReference();
    }
    if (geometry)
    {
        geometry->removeReference();
    }
    if (copy == ZV_NULL)
    {
        ZV_WARN(0x5A17E0D7, "Out of memory copying a convex cells tree: there is no copy.");
        return ZV_NULL;
    }
    copy->setDebugger(other.m_debugger);
    return copy;
}

zvcdConvexCellsTree3D::CellId zvcdConvexCellsTree3D::allocCellWith(const PolygonId* polyIds, int numPolys)
{
    const CellId id = m_cells->allocCell(numPolys);
    if (id == 0)
    {
        return 0;
    }
    // The view is taken after the allocation, which may have moved the store.
    Cell cell = m_cells->accessCell(id);
    for (int k = 0; k < numPolys && cell.isValid(); k++)
    {
        cell.setBoundaryPolygonId(k, polyIds[k]);
    }
    return id;
}

// Makes the root cell from the faces of the domain box, stored in bound order so that face b lies
// on plane b and m_boundingPolygons can be indexed by the face number getDomainFace gives. A
// refusal returns 0 part way, with the faces made so far left in the geometry.
zvcdConvexCellsTree3D::CellId zvcdConvexCellsTree3D::createBoundingCell()
{
    const CellId c = m_cells->allocCell(Planes::NUM_BOUNDS);
    if (c == 0)
    {
        return 0;
    }
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    for (int b = 0; b < Planes::NUM_BOUNDS; b++)
    {
        const PolygonId id = polys->addPolygon(zvUint32(b), 0, 4);
        if (id == zvcdPlanarGeometryPolygonCollection::INVALID_POLYGON_ID)
        {
            // Refused a face: no cell, for the caller to say.
            return 0;
        }
        Polygon polygon = polys->getPolygon(id);
        for (int k = 0; k < 4; k++)
        {
            polygon.setBoundaryPlaneId(k, kFaceBounds[b][k]);
            polygon.setVertexId(k, kNoVertex);
        }
        polygon.setNegCellId(0);
        // The cell is the positive side and nothing is on the negative one. That 0 is carried over
        // to the parts when the face is split, and findDomainBoundaryLeafCell looks for it.
        polygon.setPosCellId(m_withConnectivity ? c : 0);
        if (m_withConnectivity)
        {
            polygon.setMaterialId(POLY_SURFACE_EXCLUDED);
        }
        m_boundingPolygons[b] = id;
        m_cells->accessCell(c).setBoundaryPolygonId(b, id);
        if (!m_geometry->computePolygonVertices(id))
        {
            return 0;
        }
    }
    return c;
}

// The faces of a cell deep in a chain of splits are tested at every level
// above it: a face of a cell of many faces gets its ball once, which later
// tests read instead of its corners. No polygon is freed while the tree grows,
// so an id names one polygon throughout.
struct zvcdConvexCellsTree3D::FaceBalls
{
    /// Cells of fewer faces test them as before: their faces are seldom tested again.
    enum
    {
        MIN_CELL_FACES = 16
    };

    /// The ball of polygon q, null when the table cannot grow.
    const zvcdPlanarGeometryCorners::CornerBall* find(const zvcdPlanarGeometry& geometry, PolygonId q)
    {
        // The table is kept at most half full, so probing soon meets an empty slot: with 256 keys
        // it grows before the 129th ball. Capacities stay powers of two, which the mask relies on.
        if (2 * (m_balls.getSize() + 1) > m_keys.getSize() && !grow())
        {
            return ZV_NULL;
        }
        const zvUint32 mask = zvUint32(m_keys.getSize() - 1);
        zvUint32 h = (q * 2654435761u) & mask;
        while (m_keys[int(h)] != 0 && m_keys[int(h)] != q)
        {
            h = (h + 1) & mask;
        }
        if (m_keys[int(h)] == q)
        {
            // The pointer goes stale when a later call grows the balls, so it is to be used before
            // the next find.
            return &m_balls[m_slots[int(h)]];
        }
        const int n = m_balls.getSize();
        m_balls.setSize(n + 1);
        // Checked before the key is written: a key without its ball would later index past the
        // array.
        if (m_balls.getSize() != n + 1)
        {
            return ZV_NULL;
        }
        m_balls[n].set(geometry, q);
        m_keys[int(h)] = q;
        m_slots[int(h)] = n;
        return &m_balls[n];
    }

    // Doubles the table, building the new arrays aside so that a refusal leaves the old ones in
    // use. The balls stay where they are; the keys are probed into new places and carry their ball
    // numbers along.
    bool grow()
    {
        const int capacity = m_keys.getSize() ? 2 * m_keys.getSize() : 256;
        zvArray<zvUint32> keys;
        zvArray<int> slots;
        keys.setSize(capacity);
        slots.setSize(capacity);
        if (keys.getSize() != capacity || slots.getSize() != capacity)
        {
            return false;
        }
        for (int i = 0; i < capacity; i++)
        {
            keys[i] = 0;
        }
        const zvUint32 mask = zvUint32(capacity - 1);
        for (int i = 0; i < m_keys.getSize(); i++)
        {
            if (const zvUint32 q = m_keys[i])
            {
                zvUint32 h = (q * 2654435761u) & mask;
                while (keys[int(h)] != 0)
                {
                    h = (h + 1) & mask;
                }
                keys[int(h)] = q;
                slots[int(h)] = m_slots[i];
            }
        }
        m_keys.swap(keys);
        m_slots.swap(slots);
        return true;
    }

    /// Open addressing by polygon id (0 is no polygon) into the balls.
    zvArray<zvUint32> m_keys;
    zvArray<int> m_slots;
    zvArray<zvcdPlanarGeometryCorners::CornerBall> m_balls;
};

// Walks the tree down from the bounding cell, splitting at internal nodes and labelling the cells
// of leaves. A null solid or one without a root has nothing to build and counts as done. After a
// refusal the walk stops, and the cells built so far do not make up a whole partition.
bool zvcdConvexCellsTree3D::buildFromSolid(zvcdPlanarSolid* solid)
{
    ZV_ASSERT(0x3D1F5A21, solid != ZV_NULL, "solid");
    if (solid == ZV_NULL)
    {
        return true;
    }
    const zvUint32 rootId = solid->getRootNodeId();
    Node* root = solid->accessNode(rootId);
    if (root == ZV_NULL)
    {
        return true;
    }
    const CellId c = createBoundingCell();
    root->m_data = c;
    if (c == 0)
    {
        return false;
    }
    m_cells->accessCell(c).setUserData(rootId);

    FaceBalls balls;
    zvArray<zvUint32> work;
    work.pushBack(rootId);
    bool whole = work.getSize() == 1;
    while (work.getSize() && whole)
    {
        const zvUint32 nodeId = work[0];
        work[0] = work.back();
        work.popBack();
        Node* node = solid->accessNode(nodeId);
        if (node == ZV_NULL)
        {
            continue;
        }
        // The cell is read from the node now rather than queued with it: with connectivity a split
        // elsewhere may have replaced it since, and updateNeighbourAfterSplit wrote the new id to
        // the node.
        const CellId cellId = node->m_data;
        if (node->m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_INTERNAL)
        {
            const zvUint32 left = node->m_left, right = node->m_right;
            const PlaneId planeId = node->m_planeId;
            ZV_ASSERT(0x3D1F5A22, left != kNoNode, "node.m_left.isValid()");
            ZV_ASSERT(0x3D1F5A23, right != kNoNode, "node.m_right.isValid()");
            CellId in = 0, out = 0;
            if (cellId != 0)
            {
                whole = splitCell(solid, cellId, planeId, in, out, &balls);
            }
            // Re-read: splitting may have grown nothing in the solid, but the
            // children are looked up afresh all the same.
            const zvUint32 children[2] = {left, right};
            const CellId cells[2] = {in, out};
            for (int side = 0; side < 2; side++)
            {
                Node* child = solid->accessNode(children[side]);
                if (child == ZV_NULL)
                {
                    continue;
                }
                child->m_data = cells[side];
                if (cells[side] != 0)
                {
                    // The back link has to stand before the next split, since a replaced neighbour
                    // finds its node through it.
                    m_cells->accessCell(cells[side]).setUserData(children[side]);
                }
                const int before = work.getSize();
                work.pushBack(children[side]);
                whole = whole && work.getSize() != before;
            }
        }
        else if (cellId != 0)
        {
            // The leaf flag goes on when the node proves to be a leaf. Without connectivity an
            // uncut cell is handed from parent to child, so splitCell clears the flag and it is
            // set again here.
            Cell cell = m_cells->accessCell(cellId);
            cell.setLeaf(true);
            cell.setLabel(node->m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_IN
                              ? zvUint32(zvcdConvexCellsCollection::CELL_SOLID)
                              : zvUint32(zvcdConvexCellsCollection::CELL_EMPTY));
        }
    }
    return whole;
}

// Gives the four bounds of the box face that the plane faces most, a starting outline that covers
// the plane's section of the box. A normal (3, -8, 2) has dominant axis 1 with a negative sign and
// takes face 3. Without a bounding polygon the bounds come from the table.
void zvcdConvexCellsTree3D::getBoundingFacePlanes(PlaneId planeId, PlaneId (&planeIds)[4]) const
{
    Plane plane;
    m_geometry->getPlanesCollection()->getPlane(planeId, plane);
    zvInt64Vector4 n;
    plane.getExactNormal(n);
    const int face =
        zvcdConvexCellsTreeUtil::getDomainFace(n.getComponent<0>(), n.getComponent<1>(), n.getComponent<2>());
    const Polygon polygon = m_geometry->getPolygons()->getPolygon(m_boundingPolygons[face]);
    for (int k = 0; k < 4; k++)
    {
        planeIds[k] = polygon.isValid() ? polygon.getBoundaryPlaneId(k) : kFaceBounds[face][k];
    }
}

void zvcdConvexCellsTree3D::createCutPolygon(PolygonId& polyId, const PlaneId* planeIds, int numPlaneIds,
                                             PlaneId planeId)
{
    zvInplaceArray<PlaneId, 1024> scratch;
    // Two outlines of numPlaneIds + 4 edges fit side by side, since clipping a convex polygon by
    // one plane adds at most one edge. The inline room lasts up to 508 clip planes: 2 * (508 + 4)
    // = 1024.
    scratch.setSize(2 * (numPlaneIds + 4));
    if (scratch.getSize() != 2 * (numPlaneIds + 4))
    {
        // Refused room past the inline planes: no cut, for the split to tell.
        polyId = 0;
        return;
    }
    PlaneId* boundsA = scratch.begin();
    PlaneId* boundsB = scratch.begin() + numPlaneIds + 4;
    PlaneId face[4];
    getBoundingFacePlanes(planeId, face);
    for (int k = 0; k < 4; k++)
    {
        boundsA[k] = face[k];
    }
    // The clip planes have to face out of the cell, as splitCell collects them; a reversed one
    // would keep the wrong side of the outline.
    const int d = m_geometry->clipPolygonBounds(planeId, boundsA, boundsB, 4, planeIds, numPlaneIds);
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    polyId = polys->addPolygon(planeId, 0, d);
    Polygon polygon = polys->getPolygon(polyId);
    if (!polygon.isValid())
    {
        polyId = 0;
        return;
    }
    polygon.setPosCellId(0);
    polygon.setNegCellId(0);
    for (int k = 0; k < d; k++)
    {
        polygon.setBoundaryPlaneId(k, boundsB[k]);
        polygon.setVertexId(k, kNoVertex);
    }
    if (!m_geometry->computePolygonVertices(polyId))
    {
        // Refused a corner's vertex: no cut, for the split to tell.
        polys->removePolygon(polyId);
        polyId = 0;
    }
}

// Gives the cell across a split face both parts in place of the whole. A cell's block is sized for
// its face count, so the neighbour is rebuilt as a new cell, and its faces, node, label and leaf
// flag are moved over: 6 faces become 5 kept plus 2 parts, 7 in all. With a neighbour present the
// solid must not be null; splitCell leaves the cell whole before it gets here without one. A
// refusal returns before any link has changed.
bool zvcdConvexCellsTree3D::updateNeighbourAfterSplit(zvcdPlanarSolid* solid, CellId cellId, PolygonId polyId,
                                                      PolygonId inId, PolygonId outId)
{
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    const CellId n1Id = polys->getPolygon(polyId).getNegCellId();
    const CellId n2Id = polys->getPolygon(polyId).getPosCellId();
    ZV_ASSERT(0x3D1F5A24, n1Id == cellId || n2Id == cellId, "n1Id == cellId || n2Id == cellId");
    CellId o = cellId == n1Id ? n2Id : n1Id;
    if (o != 0)
    {
        const int nbOldPolys = m_cells->getNumBoundaryPolygons(o);
        zvInplaceArray<PolygonId, 64> polyIds;
        bool refused = false;
        const auto add = [&polyIds, &refused](PolygonId p)
        {
            const int before = polyIds.getSize();
            polyIds.pushBack(p);
            refused = refused || polyIds.getSize() == before;
        };
        {
            const Cell old = m_cells->accessCell(o);
            for (int k = 0; k < nbOldPolys; k++)
            {
                const PolygonId p = old.getBoundaryPolygonId(k);
                if (p != polyId)
                {
                    add(p);
                }
            }
        }
        add(inId);
        add(outId);
        if (refused)
        {
            // Refused past the inline ids: the neighbour keeps the face whole, for the split to tell.
            return false;
        }
        ZV_ASSERT(0x3D1F5A25, polyIds.getSize() == nbOldPolys + 1, "polyIds.getSize() == nbOldPloys + 1");
        const CellId v = allocCellWith(polyIds.begin(), polyIds.getSize());
        if (v == 0)
        {
            return false;
        }
        {
            for (int k = 0; k < polyIds.getSize(); k++)
            {
                // The faces must be turned to the new id before the old cell is freed, or they
                // would name a block that can be handed out again.
                Polygon p = polys->getPolygon(polyIds[k]);
                if (p.getNegCellId() == o)
                {
                    p.setNegCellId(v);
                }
                if (p.getPosCellId() == o)
                {
                    p.setPosCellId(v);
                }
            }
            Cell old = m_cells->accessCell(o);
            Cell fresh = m_cells->accessCell(v);
            const zvUint32 nodeId = old.getUserData();
            if (Node* node = solid->accessNode(nodeId))
            {
                node->m_data = v;
            }
            fresh.setUserData(nodeId);
            if (old.isSolid())
            {
                fresh.setSolid();
            }
            if (old.isEmpty())
            {
                fresh.setEmpty();
            }
            fresh.setLeaf(old.isLeaf());
            m_cells->freeCell(o);
            o = v;
        }
    }
    // The parts keep the orientation of the whole face: the split cell stays on the side it had,
    // and the neighbour, under its new id if it was rebuilt, takes the other.
    const bool cIsPos = polys->getPolygon(polyId).getPosCellId() == cellId;
    const PolygonId parts[2] = {inId, outId};
    for (PolygonId part : parts)
    {
        Polygon p = polys->getPolygon(part);
        p.setPosCellId(cIsPos ? cellId : o);
        p.setNegCellId(cIsPos ? o : cellId);
    }
    // The whole face stays in the geometry, and the split cell still lists it. The mark is set on
    // it alone, after the parts were made.
    polys->getPolygon(polyId).setMaterialId(POLY_SURFACE_EXCLUDED);
    return true;
}

bool zvcdConvexCellsTree3D::splitCell(zvcdPlanarSolid* solid, CellId cellId, PlaneId planeId, CellId& insideCellId,
                                      CellId& outsideCellId)
{
    return splitCell(solid, cellId, planeId, insideCellId, outsideCellId, ZV_NULL);
}

// Sorts the faces to the two sides of the plane, cutting those that cross, and closes both halves
// with a polygon on the plane. A cut gives two new cells whose user data, label and leaf flag are
// left for the caller to set, while the split cell stays stored. When the faces lie on one side
// there is no cut, and the other output is 0. False means a refusal: some faces and neighbours may
// already have been changed by then.
bool zvcdConvexCellsTree3D::splitCell(zvcdPlanarSolid* solid, CellId cellId, PlaneId planeId, CellId& insideCellId,
                                      CellId& outsideCellId, FaceBalls* balls)
{
    insideCellId = 0;
    outsideCellId = 0;
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    const int n = m_cells->getNumBoundaryPolygons(cellId);
    if (!m_cells->accessCell(cellId).isValid())
    {
        return true;
    }
    // Refused, the split stops where it is and tells its caller, who drops the cells.
    bool whole = true;
    const auto push = [&whole](SplitList& list, zvUint32 value)
    {
        const int before = list.getSize();
        list.pushBack(value);
        whole = whole && list.getSize() != before;
    };
    const bool wasLeaf = m_cells->accessCell(cellId).isLeaf();
    // The leaf flag goes first because the cell is about to become an inner one and stays in the
    // store, where collectLeafCells would still find it.
    m_cells->accessCell(cellId).setLeaf(false);

    SplitList inPolys, outPolys, inPlanes, outPlanes;
    Plane split;
    if (m_geometry->getPlanesCollection() == ZV_NULL || n < FaceBalls::MIN_CELL_FACES)
    {
        balls = ZV_NULL;
    }
    if (balls)
    {
        m_geometry->getPlanesCollection()->getPlane(planeId, split);
    }
    for (int k = 0; k < n; k++)
    {
        // The cell's words are read afresh: a neighbour's replacement may have moved the store.
        const PolygonId q = m_cells->accessCell(cellId).getBoundaryPolygonId(k);
        const Polygon polygon = polys->getPolygon(q);
        PlaneId s = polygon.getSupportPlaneId();
        // s has to face out of this cell. A shared polygon's support plane faces out of its
        // positive cell, so it is flipped when this cell is the negative one.
        if (m_withConnectivity && polygon.getPosCellId() != cellId)
        {
            s = flipped(s);
        }
        PolygonId qIn = 0, qOut = 0;
        const bool mayStayWhole = m_withConnectivity && solid == ZV_NULL;
        Predicates::Orientation side = Predicates::ON_PLANE;
        if (const zvcdPlanarGeometryCorners::CornerBall* ball = balls ? balls->find(*m_geometry, q) : ZV_NULL)
        {
            side = ball->side(split.m_dEqn, planeId);
        }
        // ON_PLANE from the ball, or left from the start when there is no ball, means undecided
        // and goes on to the geometry's own test; a clear side skips it.
        if (side == Predicates::ON_PLANE)
        {
            side = mayStayWhole ? m_geometry->classify(q, planeId) : m_geometry->classifyOrSplit(q, planeId, qIn, qOut);
        }
        switch (side)
        {
        case Predicates::IN_FRONT_OF:
            ZV_ASSERT(0x3D1F5A26, outPolys.getSize() < n, "numPolysOut < numPolygons");
            push(outPolys, q);
            push(outPlanes, s);
            break;
        case Predicates::BEHIND:
            ZV_ASSERT(0x3D1F5A27, inPolys.getSize() < n, "numPolysIn < numPolygons");
            push(inPolys, q);
            push(inPlanes, s);
            break;
        case Predicates::INTERSECT:
        {
            if (mayStayWhole)
            {
                // The neighbour's node could not follow its replacement: the
                // cell stays whole rather than leave a stale link behind.
                ZV_ASSERT(0x3D1F5A28, false, "solid");
                m_cells->accessCell(cellId).setLeaf(wasLeaf);
                return true;
            }
            ZV_ASSERT(0x3D1F5A26, outPolys.getSize() < n, "numPolysOut < numPolygons");
            ZV_ASSERT(0x3D1F5A27, inPolys.getSize() < n, "numPolysIn < numPolygons");
            // A crossing face has both parts unless the heap refused one (the split says so).
            if (qIn == 0 || qOut == 0)
            {
                return false;
            }
            push(inPolys, qIn);
            push(inPlanes, s);
            push(outPolys, qOut);
            push(outPlanes, s);
            if (m_withConnectivity && !updateNeighbourAfterSplit(solid, cellId, q, qIn, qOut))
            {
                return false;
            }
            break;
        }
        // A face in the split plane joins neither list. The convex cell then lies wholly on one
        // side, so no cut is made and the uncut branch keeps this face with the others.
        default:
            break;
        }
    }

    if (!whole)
    {
        return false;
    }
    if (inPolys.getSize() && outPolys.getSize())
    {
        // Either side's planes bound the same cut, so the shorter list means less clipping. A cube
        // that loses a corner to the outside has 6 inside faces and 3 outside ones, so 3 planes
        // clip the cut.
        const bool clipByOut = outPolys.getSize() <= inPolys.getSize();
        const SplitList& clipPlanes = clipByOut ? outPlanes : inPlanes;
        PolygonId x = 0;
        createCutPolygon(x, clipPlanes.begin(), clipPlanes.getSize(), planeId);
        if (x == 0)
        {
            return false;
        }
        if (m_withConnectivity)
        {
            Polygon cut = polys->getPolygon(x);
            cut.setMaterialId(POLY_SURFACE_NONE);
            // The cut first names the old cell on both sides. The inside loop tests the positive
            // side first and makes it k, and the outside loop then turns the negative side to u,
            // so the plane ends up facing out of the inside cell. If the inside loop tested the
            // negative side first, the cut would be turned around.
            cut.setPosCellId(cellId);
            cut.setNegCellId(cellId);
        }
        push(inPolys, x);
        const CellId k = whole ? allocCellWith(inPolys.begin(), inPolys.getSize()) : 0;
        insideCellId = k;
        if (k == 0)
        {
            return false;
        }
        if (m_withConnectivity)
        {
            for (int i = 0; i < inPolys.getSize(); i++)
            {
                Polygon p = polys->getPolygon(inPolys[i]);
                ZV_ASSERT(0x3D1F5A29, p.getNegCellId() == cellId || p.getPosCellId() == cellId,
                          "poly.getNegCellId() == cellId.value() || poly.getPosCellId() == cellId.value()");
                if (p.getPosCellId() == cellId)
                {
                    p.setPosCellId(k);
                }
                else
                {
                    p.setNegCellId(k);
                }
            }
            push(outPolys, x);
        }
        else
        {
            // The outside cell owns the cut reversed, facing out of it.
            const Polygon cut = polys->getPolygon(x);
            const int m = polys->getNumBoundaryPlanes(x);
            // The material is read before addPolygon, and the source view is taken again after it,
            // because adding may move the polygons.
            const zvUint32 material = cut.getMaterialId();
            const PolygonId xr = polys->addPolygon(flipped(planeId), material, m);
            if (xr == zvcdPlanarGeometryPolygonCollection::INVALID_POLYGON_ID)
            {
                return false;
            }
            const Polygon src = polys->getPolygon(x);
            Polygon rev = polys->getPolygon(xr);
            if (rev.isValid())
            {
                rev.setPosCellId(0);
                rev.setNegCellId(0);
                for (int j = 0; j < m; j++)
                {
                    // Edges and corners run backwards to suit the flipped plane. With m = 4 the
                    // planes come from 3, 2, 1, 0 and the corners from 0, 3, 2, 1, so corner j
                    // still lies between planes j - 1 and j. The corner ids are reused, not
                    // computed again.
                    rev.setBoundaryPlaneId(j, src.getBoundaryPlaneId(m - 1 - j));
                    rev.setVertexId(j, src.getVertexId(j == 0 ? 0 : m - j));
                }
            }
            push(outPolys, xr);
        }
        const CellId u = whole ? allocCellWith(outPolys.begin(), outPolys.getSize()) : 0;
        outsideCellId = u;
        if (u == 0)
        {
            return false;
        }
        if (m_withConnectivity)
        {
            for (int i = 0; i < outPolys.getSize(); i++)
            {
                Polygon p = polys->getPolygon(outPolys[i]);
                ZV_ASSERT(0x3D1F5A29, p.getNegCellId() == cellId || p.getPosCellId() == cellId,
                          "poly.getNegCellId() == cellId.value() || poly.getPosCellId() == cellId.value()");
                if (p.getNegCellId() == cellId)
                {
                    p.setNegCellId(u);
                }
                else
                {
                    p.setPosCellId(u);
                }
            }
        }
        return true;
    }

    // Uncut, the region passes whole to one side. Without connectivity the old cell itself is
    // handed on; with it the child gets a new cell with the same n faces, whose links are moved
    // over, while the old one stays behind for the parent node.
    CellId r = cellId;
    if (m_withConnectivity)
    {
        zvInplaceArray<PolygonId, 64> all;
        {
            const Cell cell = m_cells->accessCell(cellId);
            for (int k = 0; k < n; k++)
            {
                all.pushBack(cell.getBoundaryPolygonId(k));
            }
        }
        r = all.getSize() == n ? allocCellWith(all.begin(), n) : 0;
        if (r == 0)
        {
            return false;
        }
        for (int k = 0; k < n && r != 0; k++)
        {
            Polygon p = polys->getPolygon(all[k]);
            if (p.getNegCellId() == cellId)
            {
                p.setNegCellId(r);
            }
            if (p.getPosCellId() == cellId)
            {
                p.setPosCellId(r);
            }
        }
    }
    if (inPolys.getSize())
    {
        insideCellId = r;
    }
    else
    {
        ZV_ASSERT(0x3D1F5A2A, !inPolys.getSize() && outPolys.getSize(), "!numPolysIn && numPolysOut");
        outsideCellId = r;
    }
    return true;
}

void zvcdConvexCellsTree3D::collectLeafCells(zvArray<CellId>& cellIds) const
{
    for (CellId c = m_cells->getFirstCellId(); c != 0; c = m_cells->getNextCellId(c))
    {
        if (m_cells->getCell(c).isLeaf())
        {
            cellIds.pushBack(c);
        }
    }
}

// Counts the solid leaves beside the appends, so a refused one shows as a short list. Starting
// from 10 ids with 3 solid leaves, an end size of 12 is not 13, and the list is cut back to its
// 10.
zvResult zvcdConvexCellsTree3D::collectSolidLeafCells(zvArray<CellId>& cellIds) const
{
    const int numBefore = cellIds.getSize();
    int numSolid = 0;
    for (CellId c = m_cells->getFirstCellId(); c != 0; c = m_cells->getNextCellId(c))
    {
        const Cell cell = m_cells->getCell(c);
        if (cell.isLeaf() && (cell.getFlags() & zvcdConvexCellsCollection::CELL_SOLID))
        {
            cellIds.pushBack(c);
            numSolid++;
        }
    }
    // A refused growth drops cells: their boundary would be missing from any extraction.
    if (cellIds.getSize() != numBefore + numSolid)
    {
        cellIds.setSize(numBefore);
        return ZV_FAILURE;
    }
    return ZV_SUCCESS;
}

// Lists a face shared by several of the cells once, using a bit in the polygons' material ids as a
// seen mark. The bit must be clear on entry: a polygon that has it is left out and loses it in the
// second pass. The early return comes before any mark is set, so no marks stay behind.
zvResult zvcdConvexCellsTree3D::collectUniquePolygons(const zvArray<CellId>& cellIds,
                                                      zvArray<PolygonId>& polyIds) const
{
    const zvUint32 kMark = 0x10;
    int total = 0;
    for (int i = 0; i < cellIds.getSize(); i++)
    {
        total += m_cells->getNumBoundaryPolygons(cellIds[i]);
    }
    if (polyIds.getCapacity() < total)
    {
        const int doubled = 2 * polyIds.getCapacity();
        // With the room for every polygon taken, none of the appends below can be refused.
        if (polyIds.reserve(total > doubled ? total : doubled).isFailure())
        {
            return ZV_FAILURE;
        }
    }
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    for (int i = cellIds.getSize() - 1; i >= 0; i--)
    {
        const Cell cell = m_cells->getCell(cellIds[i]);
        const int n = m_cells->getNumBoundaryPolygons(cellIds[i]);
        for (int k = 0; k < n; k++)
        {
            const PolygonId p = cell.getBoundaryPolygonId(k);
            Polygon polygon = polys->getPolygon(p);
            if (polygon.isValid() && !(polygon.getMaterialId() & kMark))
            {
                polyIds.pushBack(p);
                polygon.setMaterialId(polygon.getMaterialId() | kMark);
            }
        }
    }
    for (int i = 0; i < cellIds.getSize(); i++)
    {
        const Cell cell = m_cells->getCell(cellIds[i]);
        const int n = m_cells->getNumBoundaryPolygons(cellIds[i]);
        for (int k = 0; k < n; k++)
        {
            Polygon polygon = polys->getPolygon(cell.getBoundaryPolygonId(k));
            polygon.setMaterialId(polygon.getMaterialId() & ~kMark);
        }
    }
    return ZV_SUCCESS;
}

// Returns the first leaf in store order with a face that has no cell on one side. That tells the
// domain's edge only with connectivity; without it faces are made with 0 on both sides, so a leaf
// anywhere can match.
zvcdConvexCellsTree3D::CellId zvcdConvexCellsTree3D::findDomainBoundaryLeafCell() const
{
    zvcdPlanarGeometryPolygonCollection* polys = m_geometry->getPolygons();
    for (CellId c = m_cells->getFirstCellId(); c != 0; c = m_cells->getNextCellId(c))
    {
        const Cell cell = m_cells->getCell(c);
        if (!cell.isLeaf())
        {
            continue;
        }
        const int n = m_cells->getNumBoundaryPolygons(c);
        for (int k = 0; k < n; k++)
        {
            const Polygon p = polys->getPolygon(cell.getBoundaryPolygonId(k));
            if (p.getNegCellId() == 0 || p.getPosCellId() == 0)
            {
                return c;
            }
        }
    }
    return 0;
}

// Brings the leaf cells' labels in line with the solid's current node types, finding the node
// through the cell's user data. Split cells and cells whose node is not found keep their label; a
// node type other than in gives an empty cell.
void zvcdConvexCellsTree3D::setLabelsFromSolid(const zvcdPlanarSolid* solid)
{
    ZV_ASSERT(0x3D1F5A21, solid != ZV_NULL, "solid");
    if (solid == ZV_NULL)
    {
        return;
    }
    for (CellId c = m_cells->getFirstCellId(); c != 0; c = m_cells->getNextCellId(c))
    {
        Cell cell = m_cells->accessCell(c);
        if (!cell.isLeaf())
        {
            continue;
        }
        const Node* node = solid->getNode(cell.getUserData());
        if (node == ZV_NULL)
        {
            continue;
        }
        ZV_ASSERT(0x3D1F5A2B,
                  node->m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_IN ||
                      node->m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_OUT,
                  "node.m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_IN || node.m_typeAndFlags == "
                  "zvcdPlanarSolid::NODE_TYPE_OUT");
        cell.setLabel(node->m_typeAndFlags == zvcdPlanarSolid::NODE_TYPE_IN
                          ? zvUint32(zvcdConvexCellsCollection::CELL_SOLID)
                          : zvUint32(zvcdConvexCellsCollection::CELL_EMPTY));
    }
}

namespace
{
    /// Sorts ascending and drops repeats.
    void sortUnique(zvArray<zvUint32>& ids)
    {
        zvAlgorithm::sortUint32(ids.begin(), ids.getSize());
        int n = 0;
        for (int i = 0; i < ids.getSize(); i++)
        {
            if (n == 0 || ids[i] != ids[n - 1])
            {
                // Writes in place: n does not pass i, so no unread id is lost. The sorted ids 3,
                // 5, 7, 7 become 3, 5, 7.
                ids[n++] = ids[i];
            }
        }
        ids.setSize(n);
    }
} // namespace

// Removes the cells with the label and the polygons that no other cell names. Unlabelled cells
// count among the others unless label is 0, so the faces they still list are kept.
void zvcdConvexCellsTree3D::removeCellsWithLabel(zvUint32 label)
{
    zvArray<PolygonId> a, b;
    for (CellId c = m_cells->getFirstCellId(); c != 0; c = m_cells->getNextCellId(c))
    {
        const Cell cell = m_cells->getCell(c);
        zvArray<PolygonId>& list = cell.getLabel() == label ? a : b;
        const int n = m_cells->getNumBoundaryPolygons(c);
        for (int k = 0; k < n; k++)
        {
            list.pushBack(cell.getBoundaryPolygonId(k));
        }
    }
    sortUnique(a);
    sortUnique(b);
    int j = b.getSize() - 1;
    int kept = a.getSize();
    // Walks both ascending lists from the top and strikes out ids found in both; 0 can mark them
    // because it names no polygon. With a = 3, 5, 9 and b = 5, 8 the 5 is struck and a becomes 3,
    // 9.
    for (int i = a.getSize() - 1; i >= 0; i--)
    {
        while (j >= 0 && b[j] > a[i])
        {
            j--;
        }
        if (j >= 0 && b[j] == a[i])
        {
            a[i] = 0;
            kept--;
        }
    }
    int w = 0;
    for (int i = 0; i < a.getSize(); i++)
    {
        if (a[i] != 0)
        {
            a[w++] = a[i];
        }
    }
    a.setSize(kept);
    m_geometry->removePolygons(a);
    for (CellId c = m_cells->getLastCellId(); c != 0;)
    {
        // The previous id is read first, so that the walk does not go on from a freed block.
        const CellId prev = m_cells->getPrevCellId(c);
        if (m_cells->getCell(c).getLabel() == label)
        {
            m_cells->freeCell(c);
        }
        c = prev;
    }
}
