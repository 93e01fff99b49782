#pragma once

// The face cutter's answer for one face: its convex pieces and their links,
// in one data block taken from the cutting thread's heap. The nav-mesh
// cutter reads the block into owned faces and releases it.
//
// Block: the pieces one after the other, each {n, face data, n vertex
// indices, n connections, n connect bytes, 0xFF padding to 4}, then at
// getVertexOffset() the vertex positions in the section's own space.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Types/zvBaseTypes.h>

struct alignas(16) zvaiFaceCutResults
{
    enum ResultsBits
    {
        NO_CUTS = 1,
        /// A face-cutter call failed: the record holds no pieces and the face is cut again next step.
        CUT_FAILED = 2
    };

    enum ConnectivityTypes
    {
        ORIGINAL = 0,
        SILHOUETTE = 1,
        INTERNAL = 2,
        CONNECTIVITY_TYPE_MASK = 3,
        /// The edge's start is not a corner of the original face.
        NOT_ORIGINAL_VERTEX = 4
    };

    zvaiFaceCutResults()
        : m_faceKey(0xFFFFFFFFu), m_numFaces(0), m_numEdges(0), m_numVertices(0), m_dataSize(0), m_resultBits(0),
          m_data(ZV_NULL)
    {
    }

    ZV_FORCE_INLINE bool hasNoCuts() const { return (m_resultBits & NO_CUTS) != 0; }

    /// Bytes one piece of n edges takes in the stream.
    static ZV_FORCE_INLINE int getPieceSize(int n) { return 8 + 8 * n + ((n + 3) & ~3); }
    /// Where the vertex array starts: an upper bound of the stream, rounded up to 16.
    static ZV_FORCE_INLINE int getVertexOffset(int numFaces, int numEdges)
    {
        return (11 * numFaces + 9 * numEdges + 15) & ~15;
    }
    /// Block size for the counts; numVertices < 0 sizes the vertices by the edge count.
    static int calcDataSize(int numFaces, int numEdges, int numVertices);

    /// Sizes and allocates the block from the thread's heap; a block of 15 bytes or less is not
    /// allocated. False when the allocation failed.
    bool allocateData(int numFaces, int numEdges, int numVertices);
    /// Returns the block to the thread's heap and empties the record.
    void releaseData();

    ZV_FORCE_INLINE zvVector4f* getVertices() const
    {
        return reinterpret_cast<zvVector4f*>(m_data + getVertexOffset(m_numFaces, m_numEdges));
    }

    zvUint32 m_faceKey;
    zvInt16 m_numFaces;
    zvInt16 m_numEdges;
    zvInt16 m_numVertices;
    zvInt32 m_dataSize;
    zvUint8 m_resultBits;
    zvUint8* m_data;
};

/// Writes pieces into a results block one after the other.
class zvaiFaceCutResultsWriter
{
public:
    explicit zvaiFaceCutResultsWriter(zvaiFaceCutResults& results) : m_results(results), m_offset(0) {}

    /// Appends a piece of n edges; connectBytes holds n bytes. False when it would not fit.
    bool addPiece(int n, zvInt32 faceData, const zvInt32* vertexIndices, const zvInt32* connections,
                  const zvUint8* connectBytes);
    ZV_FORCE_INLINE int getOffset() const { return m_offset; }

private:
    zvaiFaceCutResults& m_results;
    int m_offset;
};
