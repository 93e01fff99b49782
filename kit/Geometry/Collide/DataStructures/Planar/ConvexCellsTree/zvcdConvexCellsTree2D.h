#pragma once

// Convex cells of the nodes of a planar solid whose regions lie in one
// support plane: every node's data word names the exact polygon of its
// region in the tree's own geometry, 0 for an empty region. The cells are
// the polygons of that geometry, on the source geometry's planes.

#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

class zvcdConvexCellsTree2D
    : public zvcdConvexCellsTree<zvcdPlanarGeometryPolygonCollection::Polygon,
                                 zvcdPlanarGeometryPolygonCollection::PolygonId, zvcdPlanarGeometry>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdConvexCellsTree2D)

    typedef zvcdConvexCellsTree<zvcdPlanarGeometryPolygonCollection::Polygon,
                                zvcdPlanarGeometryPolygonCollection::PolygonId, zvcdPlanarGeometry>
        Base;
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;

    /// An empty tree over a new cell geometry on the source's planes; the
    /// support plane may be set later.
    zvcdConvexCellsTree2D(zvcdPlanarGeometry* sourceGeometry, PlaneId supportPlaneId);
    ~zvcdConvexCellsTree2D() override {}
    zvcdConvexCellsTree2D(const zvcdConvexCellsTree2D&) = delete;
    zvcdConvexCellsTree2D& operator=(const zvcdConvexCellsTree2D&) = delete;

    ZV_FORCE_INLINE void setSupportPlaneId(PlaneId planeId) { m_supportPlaneId = planeId; }
    ZV_FORCE_INLINE PlaneId getSupportPlaneId() const { return m_supportPlaneId; }

    /// The row of the four domain bounds of a normal: twice its dominant
    /// axis (the first of equal magnitudes), plus one when that component is negative.
    static int getBoundaryRow(zvInt64 nx, zvInt64 ny, zvInt64 nz);
    /// The support plane's polygon bounded by the domain box; 0 for a support
    /// plane that is invalid or outside the planes collection (reported), or
    /// when the heap refused the polygon or its corners.
    void createBoundaryCell(PolygonId& cellIdOut);
    /// The parts of the cell behind and in front of the plane, 0 for an
    /// empty side; a cell on the plane has neither.
    /// False when the heap refused the parts of a crossing cell.
    bool splitCell(PolygonId cellId, PlaneId planeId, PolygonId& insideOut, PolygonId& outsideOut);
    /// Gives every node of the solid (on the same planes) the cell of its region in its data word. False
    /// when the heap refused a cell or the walk its room: some nodes then have no cell (data 0).
    bool buildFromSolid(zvcdPlanarSolid* solid);

    /// Public for reflection; use the accessors otherwise.
    PlaneId m_supportPlaneId;
};
