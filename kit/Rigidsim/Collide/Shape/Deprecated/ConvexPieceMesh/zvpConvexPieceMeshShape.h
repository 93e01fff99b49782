#pragma once

// Presents a triangle collection (the display mesh) as a collection of convex
// pieces: keys 0 .. offsets-1 name the multi-triangle pieces of the stream
// data, the following ones its single triangles. Children are
// zvpConvexPieceShape objects built in the caller's buffer, the piece's
// vertices right after the object.

#include <Rigidsim/Collide/Shape/Compound/Collection/zvpShapeCollection.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceShape.h>
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceStreamData.h>

class zvpConvexPieceMeshShape : public zvpShapeCollection
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpConvexPieceMeshShape);

    /// The piece object rounded up to 16 bytes; the vertices follow it.
    static constexpr int PIECE_OBJECT_SIZE = int((sizeof(zvpConvexPieceShape) + 15) & ~size_t(15));
    /// Vertices that fit the caller's buffer after the piece object.
    static constexpr int MAX_PIECE_VERTICES =
        (int(sizeof(zvpShapeBufferStorage)) - PIECE_OBJECT_SIZE) / int(sizeof(zvVector4f));
    static_assert(PIECE_OBJECT_SIZE == 80 && MAX_PIECE_VERTICES == 27, "piece vertex limit (64-bit)");
    static_assert(PIECE_OBJECT_SIZE + MAX_PIECE_VERTICES * int(sizeof(zvVector4f)) <=
                      int(sizeof(zvpShapeBufferStorage)),
                  "a piece with the most vertices fits the caller's buffer");

    struct Stats
    {
        zvInt32 m_numTriangles = 0;
        zvInt32 m_numConvexPieces = 0;
        zvReal m_avgNumTriangles = 0.0f;
        zvInt32 m_maxTrianglesPerConvexPiece = 0;
    };

    zvpConvexPieceMeshShape(const zvpShapeCollection* displayMesh, const zvpConvexPieceStreamData* stream,
                            zvReal radius);
    ~zvpConvexPieceMeshShape() override;
    /// Loading in place: sets the tables only, the loaded bytes are restored around it.
    explicit zvpConvexPieceMeshShape(zvFinishFlag f) : zvpShapeCollection(f) {}

    /// A loaded shape needs its display mesh and stream data, and every piece
    /// record must lie inside the stream; otherwise it is reported and left
    /// without pieces.
    bool validateLoadedData();

    void getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const override;
    int calcSizeForSpu(const CalcSizeForSpuInput&, int) const override { return -1; }

    /// The invalid key when there are no pieces.
    zvpShapeKey getFirstKey() const override;
    zvpShapeKey getNextKey(zvpShapeKey oldKey) const override;
    zvUint32 getCollisionFilterInfo(zvpShapeKey key) const override;
    /// Null for a key naming no piece.
    const zvpShape* getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const override;

    void calcStatistics(Stats& stats) const;

    ZV_FORCE_INLINE int getNumPieces() const
    {
        return m_convexPieceStream ? m_convexPieceStream->m_convexPieceOffsets.getSize() +
                                         m_convexPieceStream->m_convexPieceSingleTriangles.getSize()
                                   : 0;
    }

    const zvpConvexPieceStreamData* m_convexPieceStream;
    const zvpShapeCollection* m_displayMesh;
    zvReal m_radius;

protected:
    /// Stream position of multi-triangle piece k, or -1 when its record does not fit the stream.
    int getPiecePosition(int k) const;
};
