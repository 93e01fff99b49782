/*
 * Builds convex pieces on demand from two referenced sources: a display mesh that supplies the
 * triangles, and stream data that says which triangles and corners form each piece. A key is
 * range-checked, then resolved either to a stream record through getPiecePosition or to a
 * single-triangle entry, and the triangles are fetched from the display mesh by their own keys. No
 * piece is stored in the shape: getChildShape assembles one in the caller's buffer each time, and
 * getAabb walks the keys and does the same with a local buffer. After loading in place,
 * validateLoadedData has to run before the queries, because it drops both sources when a record is
 * bad.
 */
#include <Rigidsim/Collide/Shape/Deprecated/ConvexPieceMesh/zvpConvexPieceMeshShape.h>
#include <Rigidsim/Collide/Shape/Convex/Triangle/zvpTriangleShape.h>
#include <Rigidsim/Collide/Shape/Compound/Collection/ExtendedMeshShape/zvpTriangleDegeneracy.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

namespace
{
    constexpr zvReal MAX_REAL = 3.40282e38f;

    void warnDeprecated()
    {
        ZV_WARN(0x4d5b8621, "Use of zvpConvexPieceMeshShape is deprecated. Please use an alternate shape.");
    }
} // namespace

zvpConvexPieceMeshShape::zvpConvexPieceMeshShape(const zvpShapeCollection* displayMesh,
                                                 const zvpConvexPieceStreamData* stream, zvReal radius)
    : zvpShapeCollection(zvcdShapeType::COLLECTION, COLLECTION_USER), m_convexPieceStream(stream),
      m_displayMesh(displayMesh), m_radius(radius)
{
    warnDeprecated();
    // A null argument is reported but tolerated: the reference calls here and in the destructor
    // are guarded, and the queries test for it.
    ZV_ASSERT(0x4d5b8622, m_displayMesh && m_convexPieceStream, "m_displayMesh && m_convexPieceStream");
    if (m_displayMesh)
        m_displayMesh->addReference();
    if (m_convexPieceStream)
        m_convexPieceStream->addReference();
}

zvpConvexPieceMeshShape::~zvpConvexPieceMeshShape()
{
    if (m_displayMesh)
        m_displayMesh->removeReference();
    if (m_convexPieceStream)
        m_convexPieceStream->removeReference();
}

bool zvpConvexPieceMeshShape::validateLoadedData()
{
    bool ok = m_displayMesh != ZV_NULL && m_convexPieceStream != ZV_NULL;
    // Stops at the first bad record. Only multi-triangle pieces are checked; they need at least
    // one triangle because getCollisionFilterInfo answers from the first one.
    for (int k = 0; ok && k < m_convexPieceStream->m_convexPieceOffsets.getSize(); ++k)
    {
        const int p = getPiecePosition(k);
        ok = p >= 0 && m_convexPieceStream->m_convexPieceStream[p] > 0;
    }
    if (ok)
        return true;
    ZV_ASSERT(0x3A7C1E22, false,
              "Loaded convex piece mesh shape has a piece past the end of its stream, an empty piece, or no display "
              "mesh or stream data; it is left without pieces.");
    // Without both there are no pieces: every query answers as empty.
    if (m_displayMesh)
        m_displayMesh->removeReference();
    if (m_convexPieceStream)
        m_convexPieceStream->removeReference();
    // Cleared after the release so that the destructor does not drop the same references again; a
    // null stream also makes getNumPieces return 0.
    m_displayMesh = ZV_NULL;
    m_convexPieceStream = ZV_NULL;
    return false;
}

// A record is a count n, then n display mesh keys, then corner selection words, one per 31 corners
// rounded up. With n = 4 there are 12 corners, so (12 + 30) / 31 = 1 word and the record takes 1 +
// 4 + 1 = 6 words; n = 11 has 33 corners and needs 2 selection words. The caller guarantees stream
// data and a k within the offsets.
int zvpConvexPieceMeshShape::getPiecePosition(int k) const
{
    const zvArray<zvUint32>& stream = m_convexPieceStream->m_convexPieceStream;
    const zvUint32 p = m_convexPieceStream->m_convexPieceOffsets[k];
    if (p >= zvUint32(stream.getSize()))
        return -1;
    const zvUint64 n = stream[int(p)];
    // Summed in 64 bits so that a huge count in damaged data cannot wrap round and appear to fit.
    const zvUint64 end = zvUint64(p) + 1 + n + zvUint64((3 * n + 30) / 31);
    return end <= zvUint64(stream.getSize()) ? int(p) : -1;
}

void zvpConvexPieceMeshShape::getAabb(const zvTransformf& localToWorld, zvReal tolerance, zvAabb& out) const
{
    warnDeprecated();
    // Starts inverted so that the first child box replaces both corners. With no pieces the box
    // stays inverted, with min above max.
    out.m_min.setAll(MAX_REAL);
    out.m_max.setAll(-MAX_REAL);
    zvpShapeBufferStorage buffer;
    for (zvpShapeKey key = getFirstKey(); key != ZV_INVALID_SHAPE_KEY; key = getNextKey(key))
    {
        const zvpShape* child = getChildShape(key, buffer);
        if (!child)
            continue;
        zvAabb box;
        child->getAabb(localToWorld, tolerance, box);
        out.m_min.setMin(out.m_min, box.m_min);
        out.m_max.setMax(out.m_max, box.m_max);
    }
}

zvpShapeKey zvpConvexPieceMeshShape::getFirstKey() const
{
    return getNumPieces() > 0 ? 0 : ZV_INVALID_SHAPE_KEY;
}

zvpShapeKey zvpConvexPieceMeshShape::getNextKey(zvpShapeKey oldKey) const
{
    // Widened before adding: in 32 bits the largest key plus one would wrap to 0 and restart the
    // walk.
    const zvUint64 next = zvUint64(oldKey) + 1;
    return next < zvUint64(getNumPieces()) ? zvpShapeKey(next) : ZV_INVALID_SHAPE_KEY;
}

// A multi-triangle piece answers with the filter info of its first triangle, so the other
// triangles of the piece have no say in it.
zvUint32 zvpConvexPieceMeshShape::getCollisionFilterInfo(zvpShapeKey key) const
{
    if (zvUint64(key) >= zvUint64(getNumPieces()) || !m_displayMesh)
    {
        ZV_ASSERT(0x3ea728a6, false,
                  "(zvReal)key < ( m_convexPieceStream->m_convexPieceOffsets.getSize() + "
                  "m_convexPieceStream->m_convexPieceSingleTriangles.getSize() )");
        return 0;
    }
    const int numMulti = m_convexPieceStream->m_convexPieceOffsets.getSize();
    if (int(key) < numMulti)
    {
        const int p = getPiecePosition(int(key));
        if (p < 0 || m_convexPieceStream->m_convexPieceStream[p] == 0)
            return 0;
        return m_displayMesh->getCollisionFilterInfo(m_convexPieceStream->m_convexPieceStream[p + 1]);
    }
    return m_displayMesh->getCollisionFilterInfo(m_convexPieceStream->m_convexPieceSingleTriangles[int(key) - numMulti]);
}

const zvpShape* zvpConvexPieceMeshShape::getChildShape(zvpShapeKey key, zvpShapeBufferStorage& buffer) const
{
    warnDeprecated();
    if (zvUint64(key) >= zvUint64(getNumPieces()) || !m_displayMesh)
    {
        ZV_ASSERT(0x10a3351f, false,
                  "(zvReal)key < ( m_convexPieceStream->m_convexPieceOffsets.getSize() + "
                  "m_convexPieceStream->m_convexPieceSingleTriangles.getSize() )");
        return ZV_NULL;
    }

    // Constructed in place, so the piece lives only as long as the caller's buffer and is
    // overwritten when that buffer is used for the next child.
    zvpConvexPieceShape* piece = new (buffer.m_data) zvpConvexPieceShape(m_radius);
    piece->m_displayMesh = m_displayMesh;
    piece->m_vertices = reinterpret_cast<zvVector4f*>(buffer.m_data + PIECE_OBJECT_SIZE);

    const zvArray<zvUint32>& stream = m_convexPieceStream->m_convexPieceStream;
    const int numMulti = m_convexPieceStream->m_convexPieceOffsets.getSize();
    // Holds one display triangle at a time; the next fetch reuses it, so wanted vertices are
    // copied into the piece before moving on.
    zvpShapeBufferStorage triangleBuffer;
    bool overflow = false;

    if (int(key) < numMulti)
    {
        const int p = getPiecePosition(int(key));
        if (p < 0)
        {
            ZV_ASSERT(0x10a3351f, false, "convex piece record past the end of the stream");
            return piece;
        }
        const int n = int(stream[p]);
        // Points into the stream itself, not at a copy, so the piece must not outlive the stream
        // data or a change to its array.
        piece->m_displayShapeKeys = stream.begin() + p + 1;
        piece->m_numDisplayShapeKeys = n;
        for (int i = 0; i < n; ++i)
        {
            const zvpShape* shape = m_displayMesh->getChildShape(stream[p + 1 + i], triangleBuffer);
            const bool isTriangle = shape && shape->getType() == zvcdShapeType::TRIANGLE;
            ZV_ASSERT(0x3789877b, isTriangle, "shape->getType() == zvcdShapeType::TRIANGLE");
            if (!isTriangle)
                continue;
            const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(shape);
            // Only a report: the corners of a degenerate triangle are still gathered below.
            ZV_ASSERT(0x75d34f0f,
                      !zvpTriangleDegeneracy::isDegenerate(tri->getVertex(0), tri->getVertex(1), tri->getVertex(2),
                                                           1e-7f),
                      "zvpTriangleUtil::isDegenerate( triangleShape.getVertex<0>(), triangleShape.getVertex<1>(), "
                      "triangleShape.getVertex<2>(), 1e-7f ) == false");
            for (int c = 0; c < 3; ++c)
            {
                // Corners are numbered through the whole record, so triangle 2, corner 1 is 3 * 2
                // + 1 = 7. A triangle skipped above still uses up its three numbers, which keeps
                // the later ones aligned. Leaving corners unselected lets a vertex shared by
                // several triangles be stored once.
                if (!m_convexPieceStream->isVertexSelected(p, 3 * i + c))
                    continue;
                // The room after the piece object ends at 27 vertices: nine triangles with all
                // corners selected fill it, and a tenth would write past the buffer.
                if (piece->m_numVertices >= MAX_PIECE_VERTICES)
                {
                    overflow = true; // keep the vertices that fit
                    continue;
                }
                piece->m_vertices[piece->m_numVertices++] = tri->getVertex(c);
            }
        }
    }
    else
    {
        // Single-triangle keys continue after the multi-triangle ones: with 3 of those, key 5 is
        // entry 2. These pieces have no selection words and take all three corners.
        const int j = int(key) - numMulti;
        piece->m_displayShapeKeys = m_convexPieceStream->m_convexPieceSingleTriangles.begin() + j;
        piece->m_numDisplayShapeKeys = 1;
        const zvpShape* shape = m_displayMesh->getChildShape(*piece->m_displayShapeKeys, triangleBuffer);
        if (shape && shape->getType() == zvcdShapeType::TRIANGLE)
        {
            const zvpTriangleShape* tri = static_cast<const zvpTriangleShape*>(shape);
            for (int c = 0; c < 3; ++c)
                piece->m_vertices[c] = tri->getVertex(c);
            piece->m_numVertices = 3;
        }
        else
        {
            ZV_ASSERT(0x3789877b, false, "shape->getType() == zvcdShapeType::TRIANGLE");
        }
    }
    ZV_ASSERT(0x5592f44d, !overflow, "totalSizeUsed <= ZV_SHAPE_BUFFER_SIZE");
    return piece;
}

// Adds to what stats already holds, so several meshes can be summed into one object; the average
// is recomputed from the running totals. Starting from zero, two single triangles and one piece of
// four give 6 triangles in 3 pieces, an average of 2.
void zvpConvexPieceMeshShape::calcStatistics(Stats& stats) const
{
    if (!m_convexPieceStream)
        return;
    const zvArray<zvUint32>& stream = m_convexPieceStream->m_convexPieceStream;
    const int numSingle = m_convexPieceStream->m_convexPieceSingleTriangles.getSize();
    stats.m_numTriangles += numSingle;
    stats.m_numConvexPieces += numSingle;
    const int numMulti = m_convexPieceStream->m_convexPieceOffsets.getSize();
    for (int k = 0; k < numMulti; ++k)
    {
        const int p = getPiecePosition(k);
        if (p < 0)
            continue;
        const int n = int(stream[p]);
        stats.m_numTriangles += n;
        stats.m_maxTrianglesPerConvexPiece = zvMax2(stats.m_maxTrianglesPerConvexPiece, n);
    }
    stats.m_numConvexPieces += numMulti;
    stats.m_avgNumTriangles =
        stats.m_numConvexPieces > 0 ? zvReal(stats.m_numTriangles) / zvReal(stats.m_numConvexPieces) : 0.0f;
}
