#pragma once

// Convex polygons of the exact planar geometry as blocks of the word store.
// A polygon with n boundary planes takes 2n + 4 words: material, positive
// and negative cell ids, support plane, then a boundary plane and a vertex id
// per edge. END_PAYLOAD_FLAG marks its last word (the support plane word when
// n = 0), which is how the store tells its length.

#include <Geometry/Collide/DataStructures/Planar/Memory/zvcdPlanarGeometryPrimitivesCollection.h>

class zvcdPlanarGeometryPolygonCollection : public zvcdPlanarGeometryPrimitives::Collection<28>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarGeometryPolygonCollection)

    typedef zvcdPlanarGeometryPrimitives::Collection<28> Base;
    /// A block address; 0 is no polygon.
    typedef zvUint32 PolygonId;

    enum
    {
        INVALID_POLYGON_ID = 0,
        INVALID_VERTEX_ID = 0x1FFFFFFF,
    };

    /// A view on the words of one polygon. Getters read the low 29 bits,
    /// setters keep each word's flag bits.
    class Polygon
    {
    public:
        explicit Polygon(zvUint32* words) : m_words(words) {}

        ZV_FORCE_INLINE zvUint32 getMaterialId() const { return get(0); }
        ZV_FORCE_INLINE void setMaterialId(zvUint32 mtlId)
        {
            ZV_ASSERT(0x0E2B5D71, !(mtlId & zvUint32(zvcdPlanarGeometryPrimitives::BLOCK_FLAGS_MASK)),
                      "!(mtlId & BLOCK_FLAGS_MASK)");
            set(0, mtlId);
        }
        ZV_FORCE_INLINE zvUint32 getPosCellId() const { return get(1); }
        ZV_FORCE_INLINE void setPosCellId(zvUint32 id) { set(1, id); }
        ZV_FORCE_INLINE zvUint32 getNegCellId() const { return get(2); }
        ZV_FORCE_INLINE void setNegCellId(zvUint32 id) { set(2, id); }
        ZV_FORCE_INLINE zvUint32 getSupportPlaneId() const { return get(3); }
        ZV_FORCE_INLINE void setSupportPlaneId(zvUint32 id) { set(3, id); }
        ZV_FORCE_INLINE zvUint32 getBoundaryPlaneId(int k) const { return get(4 + 2 * k); }
        ZV_FORCE_INLINE void setBoundaryPlaneId(int k, zvUint32 id) { set(4 + 2 * k, id); }
        ZV_FORCE_INLINE zvUint32 getVertexId(int k) const { return get(5 + 2 * k); }
        ZV_FORCE_INLINE void setVertexId(int k, zvUint32 id) { set(5 + 2 * k, id); }

        ZV_FORCE_INLINE bool isValid() const { return m_words != ZV_NULL; }

    private:
        // The view of a refused id reads 0 and writes nothing.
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

    zvcdPlanarGeometryPolygonCollection() { clear(); }
    /// Copies go through copyFrom, which tells a refusal: same words at the same addresses, so polygon
    /// ids of the source stay valid in the copy.
    zvcdPlanarGeometryPolygonCollection(const zvcdPlanarGeometryPolygonCollection& source) = delete;
    explicit zvcdPlanarGeometryPolygonCollection(zvFinishFlag f) : Base(f) {}
    ~zvcdPlanarGeometryPolygonCollection() override {}

    /// A polygon of numBoundaryPlanes edges whose boundary planes, vertex and
    /// cell ids the caller sets; 0 when the store cannot grow.
    PolygonId addPolygon(zvUint32 supportPlaneId, zvUint32 materialId, int numBoundaryPlanes);
    /// The words of polygon id; an id outside the store is reported and gives
    /// an invalid view. Inline: the splits and cell updates take one a corner.
    ZV_FORCE_INLINE Polygon getPolygon(PolygonId id)
    {
        return ZV_UNLIKELY(!isAllocatedBlock(id)) ? reportUnallocated() : Polygon(&word(id));
    }
    int getNumBoundaryPlanes(PolygonId id) const;
    void removePolygon(PolygonId id);
    ZV_FORCE_INLINE PolygonId getFirstPolygonId() const { return getNextAllocatedBlock(INVALID_POLYGON_ID); }
    ZV_FORCE_INLINE PolygonId getNextPolygonId(PolygonId id) const { return getNextAllocatedBlock(id); }

    /// Null when the store passes validate, every polygon ends its payload
    /// where its layout says and, for numPlanes >= 0, names only planes
    /// below numPlanes; else the fault, "" when validate reported it.
    const char* findLoadedFault(int numPlanes) const;
    /// Completes a collection loaded in place: one that fails the store or
    /// polygon layout check is reported and left empty.
    void finishLoaded(int finishFlag);

    /// Rewrites the store without free space, polygons in address order; ids
    /// change, so only for collections whose ids nobody holds.
    void compact();

private:
    /// Words from the support plane word to the END_PAYLOAD_FLAG word; -1 when none in the block.
    int findPayloadEnd(PolygonId id) const;
    /// The invalid view of an id that names no polygon, reported.
    ZV_NEVER_INLINE static Polygon reportUnallocated();
    /// Reports each word of a new polygon's block whose end flag is out of place.
    ZV_NEVER_INLINE void reportMisplacedFlags(PolygonId id, zvUint32 last, zvUint32 blockLast) const;
};
