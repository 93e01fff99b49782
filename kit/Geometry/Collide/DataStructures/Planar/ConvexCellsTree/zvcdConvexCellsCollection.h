#pragma once

// The convex cells of a cells tree as blocks of the word store. A cell of n
// boundary polygons takes max(4, n + 2) words: its data word (the solid node
// whose region it is), its label and flags, then the polygon ids, the last
// of them flagged END_PAYLOAD_FLAG. A cell id is the block's address.

#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

class zvcdConvexCellsCollection : public zvcdPlanarGeometryPrimitives::Collection<28>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdConvexCellsCollection)

    typedef zvcdPlanarGeometryPrimitives::Collection<28> Base;
    /// A block address; 0 is no cell.
    typedef zvUint32 CellId;

    enum
    {
        INVALID_CELL_ID = 0,
    };

    enum Labels
    {
        CELL_EMPTY = 1,
        CELL_SOLID = 2,
    };

    /// A view on the words of one cell. Getters read the low 29 bits,
    /// setters keep each word's flag bits; the view of a refused id reads 0
    /// and writes nothing.
    class Cell
    {
    public:
        enum
        {
            /// Words before the first polygon id.
            BOUNDARY_POLY_OFFSET = 2,
            LEAF_FLAG = 4,
            VISITED_FLAG = 8,
        };

        explicit Cell(zvUint32* words) : m_words(words) {}

        ZV_FORCE_INLINE bool isValid() const { return m_words != ZV_NULL; }
        ZV_FORCE_INLINE zvUint32 getUserData() const { return get(0); }
        ZV_FORCE_INLINE void setUserData(zvUint32 v) { set(0, v); }
        ZV_FORCE_INLINE zvUint32 getBoundaryPolygonId(int k) const { return get(BOUNDARY_POLY_OFFSET + k); }
        ZV_FORCE_INLINE void setBoundaryPolygonId(int k, zvUint32 id) { set(BOUNDARY_POLY_OFFSET + k, id); }

        ZV_FORCE_INLINE zvUint32 getLabel() const
        {
            const zvUint32 f = get(1);
            return (f & CELL_EMPTY) ? zvUint32(CELL_EMPTY) : (f & CELL_SOLID) ? zvUint32(CELL_SOLID) : 0u;
        }
        void setLabel(zvUint32 l)
        {
            ZV_ASSERT(0x6C2E9A10, (l == CELL_SOLID) || (l == CELL_EMPTY), "(l == CELL_SOLID) || (l == CELL_EMPTY)");
            if (l == CELL_SOLID)
            {
                setSolid();
            }
            else
            {
                setEmpty();
            }
        }
        ZV_FORCE_INLINE void setSolid() { set(1, (get(1) & ~zvUint32(CELL_EMPTY)) | CELL_SOLID); }
        ZV_FORCE_INLINE void setEmpty() { set(1, (get(1) & ~zvUint32(CELL_SOLID)) | CELL_EMPTY); }
        ZV_FORCE_INLINE bool isUnknown() const { return !(get(1) & (CELL_EMPTY | CELL_SOLID)); }
        ZV_FORCE_INLINE bool isSolid() const { return getLabel() == CELL_SOLID; }
        ZV_FORCE_INLINE bool isEmpty() const { return getLabel() == CELL_EMPTY; }
        ZV_FORCE_INLINE bool isLeaf() const { return (get(1) & LEAF_FLAG) != 0; }
        ZV_FORCE_INLINE void setLeaf(bool b) { set(1, b ? (get(1) | LEAF_FLAG) : (get(1) & ~zvUint32(LEAF_FLAG))); }
        ZV_FORCE_INLINE bool isVisited() const { return (get(1) & VISITED_FLAG) != 0; }
        ZV_FORCE_INLINE void setVisited(bool b)
        {
            set(1, b ? (get(1) | VISITED_FLAG) : (get(1) & ~zvUint32(VISITED_FLAG)));
        }
        /// The raw label and flags word without the store's bits.
        ZV_FORCE_INLINE zvUint32 getFlags() const { return get(1); }

    private:
        ZV_FORCE_INLINE zvUint32 get(int i) const
        {
            return m_words ? m_words[i] & zvcdPlanarGeometryPrimitives::PAYLOAD_MASK : 0;
        }
        ZV_FORCE_INLINE void set(int i, zvUint32 v)
        {
            const zvUint32 flags = zvcdPlanarGeometryPrimitives::BLOCK_FLAGS_MASK;
            if (m_words)
            {
                m_words[i] = (m_words[i] & flags) | (v & ~flags);
            }
        }

        zvUint32* m_words;
    };

    zvcdConvexCellsCollection() { clear(); }
    explicit zvcdConvexCellsCollection(zvFinishFlag f) : Base(f) {}
    ~zvcdConvexCellsCollection() override { m_storage.clearAndDeallocate(); }
    zvcdConvexCellsCollection(const zvcdConvexCellsCollection&) = delete;
    zvcdConvexCellsCollection& operator=(const zvcdConvexCellsCollection&) = delete;

    /// A cell of numPolys polygons whose ids the caller sets, no label, no
    /// flags; 0 when the store cannot grow.
    CellId allocCell(int numPolys);
    /// Gives the cell's block back; an id that names no cell is reported and passed over.
    void freeCell(CellId cellId);
    /// The words of the cell; an id that names no cell is reported and gives an invalid view.
    Cell accessCell(CellId cellId);
    const Cell getCell(CellId cellId) const { return const_cast<zvcdConvexCellsCollection*>(this)->accessCell(cellId); }
    /// 0 for an id that names no cell (reported).
    int getNumBoundaryPolygons(CellId cellId) const;

    ZV_FORCE_INLINE CellId getFirstCellId() const { return getNextAllocatedBlock(INVALID_CELL_ID); }
    ZV_FORCE_INLINE CellId getNextCellId(CellId id) const { return getNextAllocatedBlock(id); }
    /// Searched from the closing sentinel, which is no cell.
    ZV_FORCE_INLINE CellId getLastCellId() const
    {
        return getPrevAllocatedBlock(zvUint32(getStorageSize() - zvcdPlanarGeometryPrimitives::MIN_BLOCK_SIZE));
    }
    ZV_FORCE_INLINE CellId getPrevCellId(CellId id) const { return getPrevAllocatedBlock(id); }

private:
    /// Words from word 1 to the END_PAYLOAD_FLAG word, inclusive; -1 when the block has none.
    int findPayloadEnd(CellId cellId) const;
};
