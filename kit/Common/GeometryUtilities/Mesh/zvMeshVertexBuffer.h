#pragma once

// Vertex formats and the lockable vertex-buffer interface. A buffer's data is
// read and written only between a lock and its unlock; a lock hands out one
// strided view per locked element. This is an access protocol for one user at
// a time, not a thread lock.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvStringBuf;

/// Copies count blocks of size bytes, block i from src + i * srcStride to dst + i * dstStride.
void stridedCopy(const void* src, int srcStride, void* dst, int dstStride, int size, int count);
/// Zeroes count blocks of size bytes, block i at dst + i * dstStride.
void stridedZero(void* dst, int dstStride, int size, int count);

/// One vertex described as an ordered list of at most 32 elements.
class zvVertexFormat
{
public:
    enum ComponentType
    {
        TYPE_NONE = 0,
        TYPE_INT8 = 1,
        TYPE_UINT8 = 2,
        TYPE_INT16 = 3,
        TYPE_UINT16 = 4,
        TYPE_INT32 = 5,
        TYPE_UINT32 = 6,
        /// Bytes packed in 32-bit words, value k in memory byte k; not normalised as floats.
        TYPE_UINT8_DWORD = 7,
        /// Four bytes in one 32-bit word whatever the value count; normalised by 1/255 as floats.
        TYPE_ARGB32 = 8,
        TYPE_FLOAT16 = 9,
        TYPE_FLOAT32 = 10,
        /// Four 32-bit floats per value.
        TYPE_VECTOR4 = 11,
        TYPE_LAST = 12
    };

    enum ComponentUsage
    {
        USAGE_NONE = 0,
        USAGE_POSITION = 1,
        USAGE_NORMAL = 2,
        USAGE_COLOR = 3,
        USAGE_TANGENT = 4,
        USAGE_BINORMAL = 5,
        USAGE_BLEND_MATRIX_INDEX = 6,
        USAGE_BLEND_WEIGHTS = 7,
        /// Blend weights without the last one, which completes the sum to one.
        USAGE_BLEND_WEIGHTS_LAST_IMPLIED = 8,
        USAGE_TEX_COORD = 9,
        USAGE_POINT_SIZE = 10,
        USAGE_USER = 11,
        USAGE_LAST = 12
    };

    enum HintFlags
    {
        FLAG_READ = 1,
        FLAG_WRITE = 2,
        FLAG_DYNAMIC = 4,
        /// The data differs between copies of a buffer.
        FLAG_NOT_SHARED = 8
    };

    enum SharingType
    {
        SHARING_ALL_SHARED = 0,
        SHARING_ALL_NOT_SHARED = 1,
        SHARING_MIXTURE = 2
    };

    static constexpr int MAX_ELEMENTS = 32;

    struct Element
    {
        void set(ComponentUsage usage, ComponentType dataType, int numValues, int subUsage = 0, int flags = 0);

        /// The first five members; the pad bytes are ignored.
        bool operator==(const Element& rhs) const;
        bool operator!=(const Element& rhs) const { return !(*this == rhs); }
        /// Element order: by usage, then by sub-usage.
        bool precedes(const Element& rhs) const
        {
            return m_usage < rhs.m_usage || (m_usage == rhs.m_usage && m_subUsage < rhs.m_subUsage);
        }

        /// Bytes of the data: 4 for ARGB32, else the value size times the count (0 for an unknown type).
        int calculateSize() const;
        /// calculateSize rounded up to a multiple of 4: what copies move.
        int calculateAlignedSize() const { return (calculateSize() + 3) & ~3; }

        /// "USAGE(subUsage) TYPE(numValues)".
        void getText(zvStringBuf& buf) const;

        /// A ComponentType; kept as a byte since loaded data may hold any value.
        zvUint8 m_dataType;
        zvUint8 m_numValues;
        zvUint8 m_usage;
        zvUint8 m_subUsage;
        zvUint8 m_flags;
        zvUint8 m_pad[3];
    };

    /// Bytes of one value of the type; 0 for TYPE_NONE and unknown types.
    static int getComponentSize(int dataType);
    /// Name of a type or usage, "UNKNOWN" outside the enumeration.
    static const char* getComponentTypeText(int dataType);
    static const char* getComponentUsageText(int usage);

    zvVertexFormat() : m_numElements(0) {}
    zvVertexFormat(const zvVertexFormat& rhs);
    zvVertexFormat& operator=(const zvVertexFormat& rhs);
    explicit zvVertexFormat(zvFinishFlag) {}

    /// Appends an element at the next free sub-usage of its usage.
    void addElement(ComponentUsage usage, ComponentType dataType, int numValues, int flags = 0);
    /// Appends a copy, unless the format is full or holds the usage and sub-usage already.
    void addElement(const Element& element);

    int calculateNextSubUsage(ComponentUsage usage) const;
    /// Index of the first element of that usage and sub-usage, or -1.
    int findElementIndex(ComponentUsage usage, int subUsage) const;

    /// Strictly increasing in element order (so no usage and sub-usage twice).
    bool isCanonicalOrder() const;
    void makeCanonicalOrder();

    SharingType getSharingType() const;

    void clear() { m_numElements = 0; }
    /// The count clamped to [0, 32], so a loaded format with a bad count is never read past its elements.
    int getNumElements() const { return zvClamp(int(m_numElements), 0, MAX_ELEMENTS); }

    /// Same count and pairwise equal elements; both must be canonical.
    bool operator==(const zvVertexFormat& rhs) const;
    bool operator!=(const zvVertexFormat& rhs) const { return !(*this == rhs); }

    Element m_elements[MAX_ELEMENTS];
    zvInt32 m_numElements;
};

static_assert(sizeof(zvVertexFormat::Element) == 8, "element record is 8 bytes");
static_assert(sizeof(zvVertexFormat) == 260, "32 elements and a count");

/// A buffer of vertices in one format, read and written only while locked.
class zvMeshVertexBuffer : public zvReferencedObject
{
public:
    enum Flags
    {
        ACCESS_READ = 1,
        ACCESS_WRITE = 2,
        ACCESS_READ_WRITE = 3,
        /// Everything is overwritten: previous contents need not be provided.
        ACCESS_WRITE_DISCARD = 4,
        ACCESS_ELEMENT_ARRAY = 8
    };

    enum LockResult
    {
        RESULT_FAILURE = 0,
        RESULT_SUCCESS = 1,
        RESULT_IN_USE = 2
    };

    /// Which vertices to lock; the default locks all for reading and writing.
    struct LockInput
    {
        zvInt32 m_startVertex = 0;
        /// Negative: every vertex from m_startVertex to the end.
        zvInt32 m_numVertices = -1;
        /// Cleared by every caller; no implementation reads them.
        zvUint8 m_options[2] = {0, 0};
        zvInt32 m_lockFlags = ACCESS_READ_WRITE;
    };

    /// Which elements to lock: entry i of the result describes element m_elementIndices[i].
    struct PartialLockInput
    {
        zvInt32 m_numLockFlags = 0;
        zvInt32 m_elementIndices[zvVertexFormat::MAX_ELEMENTS];
        zvUint8 m_lockFlags[zvVertexFormat::MAX_ELEMENTS];
    };

    struct LockedVertices
    {
        /// One locked element: its data for the first locked vertex and the bytes to the next.
        struct Buffer
        {
            void* m_start;
            zvInt32 m_stride;
            zvVertexFormat::Element m_element;
        };

        /// Index of the first buffer whose element has that usage and sub-usage, or -1.
        int findBufferIndex(zvVertexFormat::ComponentUsage usage, int subUsage) const;

        Buffer m_buffers[zvVertexFormat::MAX_ELEMENTS];
        zvInt32 m_numBuffers = 0;
        zvInt32 m_numVertices = 0;
        /// All buffers point into one interleaved block.
        bool m_isInterleaved = false;
    };

    zvMeshVertexBuffer() {}
    explicit zvMeshVertexBuffer(zvFinishFlag) {}

    /// A sharable buffer gives itself with one more reference, any other an independent copy.
    virtual zvMeshVertexBuffer* clone() = 0;
    /// No data in the buffer is owner-specific.
    virtual bool isSharable() = 0;
    virtual void getVertexFormat(zvVertexFormat& formatOut) = 0;
    virtual int getNumVertices() = 0;
    /// Locks every element: buffer i describes format element i.
    virtual LockResult lock(const LockInput& input, LockedVertices& lockedVerticesOut) = 0;
    virtual LockResult partialLock(const LockInput& input, const PartialLockInput& partialInput,
                                   LockedVertices& lockedVerticesOut) = 0;
    /// One four-float vector per locked vertex of buffer bufferIndex.
    virtual void getElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex, zvFloat32* out) = 0;
    virtual void setElementVectorArray(const LockedVertices& lockedVertices, int bufferIndex, const zvFloat32* in) = 0;
    /// numValues ints per locked vertex, packed.
    virtual void getElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, int* out) = 0;
    virtual void setElementIntArray(const LockedVertices& lockedVertices, int bufferIndex, const int* in) = 0;
    virtual void unlock(const LockedVertices& lockedVertices) = 0;
};
