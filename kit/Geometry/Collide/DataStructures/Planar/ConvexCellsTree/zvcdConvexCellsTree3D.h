#pragma once

// Convex cells partitioning the domain box of a planes collection, built
// along the BSP tree of a planar solid: every internal node's plane splits
// its node's cell into an inside cell (behind) and an outside cell (in
// front), and the leaves' cells carry the solid's labels. With connectivity
// two neighbouring cells share the polygon between them, whose positive
// cell lies behind its support plane and negative cell in front, so the
// labelling walks from cell to cell. Without, every cell owns its polygons,
// each facing out of it.

#include <Common/Base/Types/Geometry/zvGeometry.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsCollection.h>
#include <Geometry/Collide/DataStructures/Planar/ConvexCellsTree/zvcdConvexCellsTree.h>
#include <Geometry/Collide/DataStructures/Planar/Solid/zvcdPlanarSolid.h>

class zvcdConvexCellsTree3D : public zvcdConvexCellsTree<zvcdConvexCellsCollection::Cell,
                                                         zvcdConvexCellsCollection::CellId, zvcdConvexCellsCollection>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdConvexCellsTree3D)

    typedef zvcdConvexCellsTree<zvcdConvexCellsCollection::Cell, zvcdConvexCellsCollection::CellId,
                                zvcdConvexCellsCollection>
        Base;
    typedef zvcdPlanarGeometryPrimitives::PlaneId PlaneId;
    typedef zvcdPlanarGeometryPolygonCollection::PolygonId PolygonId;

    /// What a polygon's material word says about the input surface on it.
    enum PolygonSurfaceType
    {
        POLY_SURFACE_NONE = 0,
        POLY_SURFACE_ALIGNED = 1,
        POLY_SURFACE_OPPOSED = 2,
        POLY_SURFACE_BOTH = 3,
        /// A domain face (with connectivity), or a polygon replaced by its split parts.
        POLY_SURFACE_EXCLUDED = 4,
    };

    /// A new empty cells collection over geometry; the debugger is the geometry's.
    zvcdConvexCellsTree3D(zvcdPlanarGeometry* geometry, bool withConnectivity);
    /// Shares the cells and the geometry.
    zvcdConvexCellsTree3D(zvcdConvexCellsCollection* cells, zvcdPlanarGeometry* geometry, bool withConnectivity);
    /// Shares the cells and the geometry; connectivity and domain faces from other.
    zvcdConvexCellsTree3D(zvcdConvexCellsCollection* cells, zvcdPlanarGeometry* geometry,
                          const zvcdConvexCellsTree3D& other);
    /// A deep copy: copied geometry and cells with the same ids. The caller owns the reference; null,
    /// reported, when the heap refuses any of it.
    static zvcdConvexCellsTree3D* createCopy(const zvcdConvexCellsTree3D& other);
    zvcdConvexCellsTree3D(const zvcdConvexCellsTree3D& other) = delete;
    ~zvcdConvexCellsTree3D() override {}
    zvcdConvexCellsTree3D& operator=(const zvcdConvexCellsTree3D&) = delete;

    // Building and splitting.

    /// A new cell covering the domain box with six new face polygons; its data word is the caller's.
    CellId createBoundingCell();
    /// Cells for the regions of every node of the solid, linked through the
    /// nodes' data and the cells' data words; leaves flagged and labelled. False when the heap refused a
    /// cell, a split or the walk its room: the cells then cover part of the solid.
    bool buildFromSolid(zvcdPlanarSolid* solid);
    /// Splits the cell by the plane into the cell behind it and the cell in
    /// front; an output is 0 when the plane leaves that side empty. With
    /// connectivity a cut polygon's neighbour is replaced and the solid's node
    /// of the neighbour follows, so the solid must be given. False when the heap refused a part, a face or a
    /// cell of the split: the cells are then short of it.
    bool splitCell(zvcdPlanarSolid* solid, CellId cellId, PlaneId planeId, CellId& insideCellId, CellId& outsideCellId);
    /// The four boundary planes of the domain face the plane's dominant normal axis selects.
    void getBoundingFacePlanes(PlaneId planeId, PlaneId (&planeIds)[4]) const;
    /// A new polygon on the plane, bounded by the domain face clipped behind the given planes.
    void createCutPolygon(PolygonId& polyId, const PlaneId* planeIds, int numPlaneIds, PlaneId planeId);

    // Queries.

    void collectLeafCells(zvArray<CellId>& cellIds) const;
    /// Appends the solid leaf cells; a failure, with the list as it was, when the heap refused it room.
    zvResult collectSolidLeafCells(zvArray<CellId>& cellIds) const;
    /// Each polygon of the listed cells once, in order of first visit; a failure, with no
    /// polygon listed, when the heap refused the list its room.
    zvResult collectUniquePolygons(const zvArray<CellId>& cellIds, zvArray<PolygonId>& polyIds) const;
    /// The first leaf cell with a polygon on the domain's outside, or 0.
    CellId findDomainBoundaryLeafCell() const;
    /// Labels every leaf cell from the type of its node.
    void setLabelsFromSolid(const zvcdPlanarSolid* solid);
    /// Frees every cell of the label and the polygons that only such cells list.
    void removeCellsWithLabel(zvUint32 label);

    // Labelling and extraction.

    /// Marks the leaf cells' polygons that the source polygons (on the same
    /// planes collection) cover, as aligned or opposed to them.
    void markSurfacePolygons(const zvcdPlanarGeometry* sourceGeometry, const zvArray<PolygonId>& sourcePolyIds);
    /// Whether a region of the kind continues from the cell through the polygon.
    bool canCrossPolygon(CellId cellId, PolygonId polyId, bool emptyRegion) const;
    /// Labels every leaf cell by flood fill from the domain boundary; the
    /// cells' data words keep region numbers (odd empty, even solid).
    void inferCellLabels();
    /// Marks, fills, then sets the solid's leaf types from the cells; leaves without a cell become unknown.
    void inferSolidLabels(const zvcdPlanarGeometry* sourceGeometry, zvcdPlanarSolid* solid,
                          const zvArray<PolygonId>& sourcePolyIds);
    /// One list per connected set of solid leaf cells.
    void collectSolidComponents(zvArray<zvArray<CellId>>& components) const;
    /// Copies every polygon between a solid and an empty listed cell into
    /// destGeometry, facing out of the solid. A failure when the heap refused a polygon or the
    /// lists their room: the copies made so far stay in destGeometry, and are listed.
    zvResult extractBoundaryPolygons(const zvArray<CellId>& cellIds, zvcdPlanarGeometry* destGeometry,
                                     zvArray<PolygonId>& polyIds) const;
    /// A new solid bounded by the listed cells (the caller owns it), or null without boundary
    /// or, reported, when the heap refused the solid its build.
    zvcdPlanarSolid* createSolidFromCells(const zvArray<CellId>& cellIds) const;
    /// The distinct corners of the cell in world space, ordered by their plane triples.
    void computeCellVertices(CellId cellId, zvArray<zvVector4f>& positions, bool useApproximation) const;
    /// The cell's boundary as triangles whose material is the cell id,
    /// appended after what the geometry holds.
    void extractCellGeometry(CellId cellId, zvGeometry& geometry) const;
    /// One report line per cell, polygon and corner.
    void printCells() const;

    ZV_FORCE_INLINE bool hasConnectivity() const { return m_withConnectivity; }
    ZV_FORCE_INLINE PolygonId getBoundingPolygonId(int bound) const { return m_boundingPolygons[bound]; }

    /// Public for reflection; use the accessors otherwise.
    PolygonId m_boundingPolygons[zvcdPlanarGeometryPlanesCollection::NUM_BOUNDS];
    bool m_withConnectivity;

private:
    /// Reports a missing geometry or cells collection and gives the tree an empty one.
    void ensureMembers();
    /// Replaces the neighbour across the cut polygon by a cell listing both parts; false, the neighbour
    /// left as it was, when the heap refuses the list or the cell.
    bool updateNeighbourAfterSplit(zvcdPlanarSolid* solid, CellId cellId, PolygonId polyId, PolygonId inId,
                                   PolygonId outId);
    /// The balls of faces' corners by polygon id, for faces tested more than once.
    struct FaceBalls;
    /// splitCell with, when given, the balls that decide most faces' sides without reading them.
    bool splitCell(zvcdPlanarSolid* solid, CellId cellId, PlaneId planeId, CellId& insideCellId, CellId& outsideCellId,
                   FaceBalls* balls);
    /// A new cell listing the polygons in order; 0 when the store cannot grow.
    CellId allocCellWith(const PolygonId* polyIds, int numPolys);
};
