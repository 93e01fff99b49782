/*
 * Cuts the domain polygon of one support plane into convex polygons by walking a solid's tree. The
 * cells live in a geometry of their own on the source's planes collection, so a plane id means the
 * same in both. The walk starts from the boundary cell, classifies an internal node's cell against
 * the node's plane, and hands the part behind to the left child and the part in front to the right
 * one through the nodes' data words. The support plane has to be set before cells are built.
 */
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree2D.h>

#include <Common/Base/Types/zvHandle.h>

using namespace zvcdPlanarGeometryPrimitives;

namespace
{
    typedef zvcdPlanarGeometryPlanesCollection Planes;
} // namespace

zvcdConvexCellsTree2D::zvcdConvexCellsTree2D(zvcdPlanarGeometry* sourceGeometry, PlaneId supportPlaneId)
    : Base(ZV_NULL, sourceGeometry, sourceGeometry ? sourceGeometry->getDebugger() : ZV_NULL),
      m_supportPlaneId(supportPlaneId)
{
    // The new geometry's creating reference becomes the tree's own and is given back by the base
    // destructor.
    m_cells = new zvcdPlanarGeometry(sourceGeometry ? sourceGeometry->getPlanesCollection() : ZV_NULL);
}

int zvcdConvexCellsTree2D::getBoundaryRow(zvInt64 nx, zvInt64 ny, zvInt64 nz)
{
    return zvcdConvexCellsTreeUtil::getDomainFace(nx, ny, nz);
}

void zvcdConvexCellsTree2D::createBoundaryCell(PolygonId& cellIdOut)
{
    cellIdOut = 0;
    const Planes* planes = m_cells ? m_cells->getPlanesCollection() : ZV_NULL;
    // The flip bit is stripped for the index and the range check and applied to the normal's sign
    // instead. A flipped plane with exact normal (0, 0, 7) is looked up as (0, 0, -7) and takes
    // row 5.
    const zvUint32 index = m_supportPlaneId & zvUint32(INVALID_PLANE_ID);
    if (index == zvUint32(INVALID_PLANE_ID))
    {
        zvHandleUtil::reportInvalid();
        return;
    }
    if (planes == ZV_NULL || int(index) >= planes->getNumPlanes())
    {
        ZV_ASSERT(0x394E9C6C, false, "i >= 0 && i < m_size");
        return;
    }
    zvInt64Vector4 n;
    planes->getPlane(int(index)).getExactNormal(n);
    const zvInt64 sign = (m_supportPlaneId & zvUint32(FLIPPED_PLANE_FLAG)) ? -1 : 1;
    const int row = getBoundaryRow(sign * n.getComponent<0>(), sign * n.getComponent<1>(), sign * n.getComponent<2>());

    zvcdPlanarGeometryPolygonCollection* polys = m_cells->getPolygons();
    const PolygonId id = polys->addPolygon(m_supportPlaneId, 0, 4);
    if (id == 0)
    {
        return;
    }
    zvcdPlanarGeometryPolygonCollection::Polygon polygon = polys->getPolygon(id);
    polygon.setPosCellId(0);
    polygon.setNegCellId(0);
    for (int k = 0; k < 4; k++)
    {
        polygon.setBoundaryPlaneId(k, zvcdConvexCellsTreeUtil::FACE_BOUNDS[row][k]);
        polygon.setVertexId(k, zvcdPlanarGeometryPolygonCollection::INVALID_VERTEX_ID);
    }
    if (!m_cells->computePolygonVertices(id))
    {
        polys->removePolygon(id);
        return;
    }
    cellIdOut = id;
}

bool zvcdConvexCellsTree2D::splitCell(PolygonId cellId, PlaneId planeId, PolygonId& insideOut, PolygonId& outsideOut)
{
    insideOut = 0;
    outsideOut = 0;
    if (m_cells == ZV_NULL)
    {
        return false;
    }
    switch (m_cells->classify(cellId, planeId))
    {
    // A cell lying in the plane has nothing on either side, so both outputs stay 0 and the split
    // still counts as done.
    case zvcdPlanarGeometryPredicates::ON_PLANE:
        return true;
    case zvcdPlanarGeometryPredicates::IN_FRONT_OF:
        outsideOut = cellId;
        return true;
    case zvcdPlanarGeometryPredicates::BEHIND:
        insideOut = cellId;
        return true;
    case zvcdPlanarGeometryPredicates::INTERSECT:
        break;
    default:
        ZV_ASSERT(0x4E21B7C1, false, "orientation == zvcdPlanarGeometryPredicates::INTERSECT");
        break;
    }
    m_cells->split(cellId, planeId, insideOut, outsideOut);
    // A crossing cell always has two parts; one missing means the split was refused.
    return insideOut != 0 && outsideOut != 0;
}

bool zvcdConvexCellsTree2D::buildFromSolid(zvcdPlanarSolid* solid)
{
    if (solid == ZV_NULL || solid->getNodes() == ZV_NULL)
    {
        return true;
    }
    zvcdPlanarSolid::Node* root = solid->accessNode(solid->getRootNodeId());
    if (root == ZV_NULL)
    {
        return true;
    }
    // None when the heap refused its polygon or vertices (a bad support plane is reported on its own).
    PolygonId boundary = 0;
    createBoundaryCell(boundary);
    root->m_data = boundary;
    if (boundary == 0)
    {
        return false;
    }
    zvArray<zvcdPlanarSolid::NodeId> work;
    work.pushBack(solid->getRootNodeId());
    bool whole = work.getSize() == 1;
    const int numNodes = solid->getNodes()->getSize();
    // Each node is visited once; the bound stops a tree whose links loop.
    for (int visits = 0; !work.isEmpty() && visits <= numNodes; visits++)
    {
        // Moving the last item into the first place avoids shifting the array. The order of visits
        // does not matter, because a node's cell is written before the node is queued.
        const zvcdPlanarSolid::NodeId nodeId = work[0];
        work[0] = work.back();
        work.popBack();
        zvcdPlanarSolid::Node* node = solid->accessNode(nodeId);
        if (node == ZV_NULL || !node->isInternal())
        {
            continue;
        }
        const bool leftValid = node->m_left != zvcdPlanarSolid::INVALID_NODE_ID;
        const bool rightValid = node->m_right != zvcdPlanarSolid::INVALID_NODE_ID;
        ZV_ASSERT(0x4E21B7C3, leftValid, "node.m_left.isValid()");
        ZV_ASSERT(0x4E21B7C4, rightValid, "node.m_right.isValid()");
        if (!leftValid || !rightValid)
        {
            continue;
        }
        PolygonId inside = 0, outside = 0;
        // An empty region is passed on: with data 0 nothing is split and both children get 0, so
        // old data words do not survive below it.
        if (node->m_data)
        {
            // The split stands before whole in the condition so that it still runs after an
            // earlier refusal, and the rest of the tree gets what cells it can.
            whole = splitCell(node->m_data, node->m_planeId, inside, outside) && whole;
        }
        const zvcdPlanarSolid::NodeId left = node->m_left, right = node->m_right;
        zvcdPlanarSolid::Node* leftNode = solid->accessNode(left);
        zvcdPlanarSolid::Node* rightNode = solid->accessNode(right);
        if (leftNode)
        {
            leftNode->m_data = inside;
            const int before = work.getSize();
            work.pushBack(left);
            // A refused append shows as an unchanged size; the child then has its cell, but its
            // subtree is not visited.
            whole = whole && work.getSize() != before;
        }
        if (rightNode)
        {
            rightNode->m_data = outside;
            const int before = work.getSize();
            work.pushBack(right);
            whole = whole && work.getSize() != before;
        }
    }
    return whole;
}
