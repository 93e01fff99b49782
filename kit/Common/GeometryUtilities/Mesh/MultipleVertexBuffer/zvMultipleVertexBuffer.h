#pragma once

// Several vertex buffers presented as one: each element of the combined
// format lives in one element of one underlying buffer. A lock partially
// locks every underlying buffer that holds locked elements; elements stored
// in another type or count go through a scratch memory buffer, converted on
// lock and, for write locks, back on unlock.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>

class zvMemoryMeshVertexBuffer;

class zvMultipleVertexBuffer : public zvMeshVertexBuffer
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMultipleVertexBuffer)

    struct ElementInfo
    {
        zvUint8 m_vertexBufferIndex;
        /// Element index in that buffer's format.
        zvUint8 m_elementIndex;
    };

    struct LockedElement
    {
        zvUint8 m_vertexBufferIndex;
        zvUint8 m_elementIndex;
        /// Entry in that buffer's locked vertices.
        zvUint8 m_lockedBufferIndex;
        /// Element of the combined format.
        zvUint8 m_vertexFormatIndex;
        zvUint8 m_lockFlags;
        /// Entry of the caller's locked vertices.
        zvUint8 m_outputBufferIndex;
        /// Element in the scratch buffer, or -1 when the caller works on the underlying data.
        zvInt8 m_emulatedIndex;
    };

    struct VertexBufferInfo
    {
        /// Holds a reference.
        zvMeshVertexBuffer* m_vertexBuffer = ZV_NULL;
        /// The buffer's record during a lock, else null.
        LockedVertices* m_lockedVertices = ZV_NULL;
        bool m_isLocked = false;
    };

    zvMultipleVertexBuffer(const zvVertexFormat& format, int numVertices);
    ~zvMultipleVertexBuffer() override;
    /// Over loaded bytes: the loader keeps every member.
    explicit zvMultipleVertexBuffer(zvFinishFlag f) : zvMeshVertexBuffer(f), m_vertexFormat(f) {}
    const zvClass* getReflectedClass() const override;
    zvMultipleVertexBuffer(const zvMultipleVertexBuffer&) = delete;
    zvMultipleVertexBuffer& operator=(const zvMultipleVertexBuffer&) = delete;

    // Construction steps, before completeConstruction.
    /// Refused (reported, ZV_FAILURE) when the buffer has fewer vertices than the combined buffer,
    /// whose locks would otherwise read past it.
    zvResult addVertexBuffer(zvMeshVertexBuffer* vertexBuffer);
    /// Once per element of the combined format, in format order.
    void addElement(int vertexBufferIndex, int elementIndex);
    void completeConstruction();

    zvMeshVertexBuffer* clone() override;
    bool isSharable() override { return m_isSharable; }
    void getVertexFormat(zvVertexFormat& formatOut) override { formatOut = m_vertexFormat; }
    int getNumVertices() override { return m_numVertices; }
    LockResult lock(const LockInput& input, LockedVertices& lockedVerticesOut) override;
    LockResult partialLock(const LockInput& input, const PartialLockInput& partialInput,
                           LockedVertices& lockedVerticesOut) override;
    void getElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex, zvFloat32* out) override;
    void setElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex, const zvFloat32* in) override;
    void getElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, int* out) override;
    void setElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, const int* in) override;
    void unlock(const LockedVertices& lockedVertices) override;

    /// Grows with every write lock; never 0.
    zvUint32 getUpdateCount() const { return m_updateCount; }
    bool isLocked() const { return m_isLocked; }

    /// Every element names a buffer it has, every buffer is set and the counts are in range.
    bool isConsistent() const;
    /// Finishes a loaded buffer: lock state is cleared; an inconsistent or unfinished one is reported
    /// once and then refuses every lock.
    static void finishLoaded(zvMultipleVertexBuffer& buffer, int finishFlag);

    zvVertexFormat m_vertexFormat;
    zvArray<LockedElement> m_lockedElements;
    zvMemoryMeshVertexBuffer* m_lockedBuffer = ZV_NULL;
    zvArray<ElementInfo> m_elementInfos;
    zvArray<VertexBufferInfo> m_vertexBufferInfos;
    zvInt32 m_numVertices;
    bool m_isLocked = false;
    zvUint32 m_updateCount = 1;
    bool m_writeLock = false;
    bool m_isSharable = false;
    bool m_constructionComplete = false;

private:
    LockResult lockElements(const LockInput& input, LockedVertices& out);
    void releaseRecords();
};
