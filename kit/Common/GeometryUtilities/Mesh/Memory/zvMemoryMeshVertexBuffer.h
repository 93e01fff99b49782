#pragma once

// A vertex buffer keeping all vertices interleaved in one 16-byte aligned
// block laid out from its (canonical) vertex format. Locks hand out pointers
// straight into that block, so unlocking only clears the lock flag.

#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvMemoryMeshVertexBuffer : public zvMeshVertexBuffer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryMeshVertexBuffer)

    /// Empty format, no vertices, sharable.
    zvMemoryMeshVertexBuffer();
    /// numVertices zeroed vertices of the format.
    zvMemoryMeshVertexBuffer(const zvVertexFormat& format, int numVertices);
    /// Loading in place: every member keeps its loaded value.
    explicit zvMemoryMeshVertexBuffer(zvFinishFlag f) : zvMeshVertexBuffer(f), m_format(f) {}
    ~zvMemoryMeshVertexBuffer() override;

    zvMemoryMeshVertexBuffer(const zvMemoryMeshVertexBuffer&) = delete;
    zvMemoryMeshVertexBuffer& operator=(const zvMemoryMeshVertexBuffer&) = delete;

    zvMeshVertexBuffer* clone() override;
    bool isSharable() override { return m_isSharable; }
    void getVertexFormat(zvVertexFormat& formatOut) override { formatOut = m_format; }
    int getNumVertices() override { return m_numVertices; }
    LockResult lock(const LockInput& input, LockedVertices& lockedVerticesOut) override;
    LockResult partialLock(const LockInput& input, const PartialLockInput& partialInput,
                           LockedVertices& lockedVerticesOut) override;
    void getElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex, zvFloat32* out) override;
    void setElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex, const zvFloat32* in) override;
    void getElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, int* out) override;
    void setElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, const int* in) override;
    void unlock(const LockedVertices& lockedVertices) override;

    /// Takes a canonical format; the vertex count becomes 0.
    void setVertexFormat(const zvVertexFormat& format);
    /// numVertices zeroed vertices; returns the count.
    int setNumVerticesAndZero(int numVertices);
    /// Uses the caller's block, which the buffer never frees; the sizes must agree and the count is kept.
    void useExternalBuffer(void* data, int numVertices, int bufferSize);

    /// Offsets of the format's elements within one vertex; returns the stride.
    static int calculateElementOffsets(const zvVertexFormat& format, int* offsetsOut);
    /// The offset calculateElementOffsets gives the element of that usage and sub-usage, or -1.
    static int findElementOffset(const zvVertexFormat& format, zvVertexFormat::ComponentUsage usage, int subUsage);

    /// One element over the whole memory from vertex 0, without locking.
    void getElementBuffer(int elementIndex, LockedVertices::Buffer& bufferOut);

    zvUint8* getVertexData() { return m_memory.begin(); }
    int getVertexStride() const { return m_vertexStride; }
    bool isLocked() const { return m_locked; }

    /// The stored offsets and stride are what the format gives and the memory holds every vertex:
    /// false for a loaded buffer whose counts, offsets or sizes were altered.
    bool isLayoutValid() const;

    /// Finishes a loaded buffer: checks the layout (a bad one is reported once and then
    /// refuses every lock) and, with a non-zero flag, brings big-endian data to machine order.
    static void finishLoaded(zvMemoryMeshVertexBuffer& buffer, int finishFlag);

    zvVertexFormat m_format;
    zvInt32 m_elementOffsets[zvVertexFormat::MAX_ELEMENTS];
    zvArray<zvUint8> m_memory;
    zvInt32 m_vertexStride;
    bool m_locked;
    zvInt32 m_numVertices;
    /// The data was stored in big-endian byte order.
    bool m_isBigEndian;
    bool m_isSharable;

private:
    LockResult fillLocked(const LockInput& input, const int* elementIndices, int numElements, zvUint32 rangeId,
                          LockedVertices& out);
};

void zvMemoryMeshVertexBuffer_finishCtor(void* object, int finishFlag);
void zvMemoryMeshVertexBuffer_cleanup(void* object);
const void* zvMemoryMeshVertexBuffer_getVtable();
