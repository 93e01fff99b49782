#pragma once

// The grouping of a convex piece mesh. A multi-triangle piece at stream
// position p is: n, then n display-mesh keys, then the vertex-selection bits,
// 31 to a word: bit k = 3 * triangle + corner is bit (k mod 31) of word
// p + 1 + n + k / 31. Triangles in no group are single-triangle pieces.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpConvexPieceStreamData : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexPieceStreamData);

    static constexpr int BITS_PER_WORD = 31;

    zvpConvexPieceStreamData() {}
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexPieceStreamData(zvFinishFlag) {}

    /// Words of selection bits a piece of numTriangles triangles uses.
    static ZV_FORCE_INLINE int getNumSelectionWords(int numTriangles)
    {
        return (3 * numTriangles + BITS_PER_WORD - 1) / BITS_PER_WORD;
    }

    /// Appends a piece of n triangles; selected[3 * i + c] picks corner c of triangle i.
    void addConvexPiece(const zvUint32* displayKeys, int n, const bool* selected);

    /// Bit k of the selection of the piece at stream position p.
    bool isVertexSelected(int p, int k) const;

    zvArray<zvUint32> m_convexPieceStream;
    zvArray<zvUint32> m_convexPieceOffsets;
    zvArray<zvUint32> m_convexPieceSingleTriangles;
};
