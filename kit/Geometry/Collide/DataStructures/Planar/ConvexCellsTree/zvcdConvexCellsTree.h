#pragma once

// What every convex cells tree holds: a cells collection and the planar
// geometry whose polygons bound the cells, both shared by reference. The
// geometry's planes collection is the domain the cells partition.

#include <Geometry/Collide/DataStructures/Planar/Geometry/zvcdPlanarGeometry.h>

namespace zvcdConvexCellsTreeUtil
{
    typedef zvcdPlanarGeometryPlanesCollection Planes;

    /// The domain bounds around each face of the domain box, in the face's corner order.
    inline constexpr zvUint32 FACE_BOUNDS[6][4] = {
        {Planes::BOUND_NEG_Y, Planes::BOUND_NEG_Z, Planes::BOUND_POS_Y, Planes::BOUND_POS_Z},
        {Planes::BOUND_NEG_Y, Planes::BOUND_POS_Z, Planes::BOUND_POS_Y, Planes::BOUND_NEG_Z},
        {Planes::BOUND_NEG_Z, Planes::BOUND_NEG_X, Planes::BOUND_POS_Z, Planes::BOUND_POS_X},
        {Planes::BOUND_NEG_Z, Planes::BOUND_POS_X, Planes::BOUND_POS_Z, Planes::BOUND_NEG_X},
        {Planes::BOUND_NEG_Y, Planes::BOUND_POS_X, Planes::BOUND_POS_Y, Planes::BOUND_NEG_X},
        {Planes::BOUND_NEG_Y, Planes::BOUND_NEG_X, Planes::BOUND_POS_Y, Planes::BOUND_POS_X},
    };

    /// The domain face a normal faces most: twice its dominant axis (the
    /// first of equal magnitudes), plus one when that component is negative.
    inline int getDomainFace(zvInt64 nx, zvInt64 ny, zvInt64 nz)
    {
        const zvInt64 n[3] = {nx, ny, nz};
        int axis = 0;
        for (int a = 1; a < 3; a++)
        {
            if ((n[a] < 0 ? -n[a] : n[a]) > (n[axis] < 0 ? -n[axis] : n[axis]))
            {
                axis = a;
            }
        }
        return 2 * axis + (n[axis] < 0 ? 1 : 0);
    }
} // namespace zvcdConvexCellsTreeUtil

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
