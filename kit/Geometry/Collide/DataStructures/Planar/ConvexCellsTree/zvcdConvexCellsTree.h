#pragma once

// What every convex cells tree holds: a cells collection and the planar
// geometry whose polygons bound the cells, both shared by reference. The
// geometry's planes collection is the domain the cells partition.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

template <typename CELL, typename CELL_ID, typename CELLS_COLLECTION>
class zvcdConvexCellsTree : public zvcdPlanarEntity
{
public:
    typedef CELL Cell;
    typedef CELL_ID CellId;
    typedef CELLS_COLLECTION CellsCollection;

    /// Takes a reference on both (either may be null).
    zvcdConvexCellsTree(CellsCollection* cells, zvcdPlanarGeometry* geometry, zvcdPlanarEntityDebugger* debugger)
        : zvcdPlanarEntity(debugger), m_cells(cells), m_geometry(geometry)
    {
        if (m_cells)
        {
            m_cells->addReference();
        }
        if (m_geometry)
        {
            m_geometry->addReference();
        }
    }
    ~zvcdConvexCellsTree() override
    {
        if (m_geometry)
        {
            m_geometry->removeReference();
        }
        if (m_cells)
        {
            m_cells->removeReference();
        }
    }
    zvcdConvexCellsTree(const zvcdConvexCellsTree&) = delete;
    zvcdConvexCellsTree& operator=(const zvcdConvexCellsTree&) = delete;

    ZV_FORCE_INLINE zvcdPlanarGeometry* getGeometry() const { return m_geometry; }
    ZV_FORCE_INLINE CellsCollection* getCells() const { return m_cells; }

    /// Public for reflection; use the accessors otherwise.
    CellsCollection* m_cells;
    zvcdPlanarGeometry* m_geometry;
};
