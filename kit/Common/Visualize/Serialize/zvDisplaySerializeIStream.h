#pragma once

// Reads what zvDisplaySerializeOStream writes. Counts from the stream are
// trusted only as far as the bytes that actually arrive: arrays grow as
// their elements are read, and a negative count or a short read marks the
// stream failed without creating anything.

#include <Common/Base/System/Io/IArchive/zvIArchive.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvDisplayGeometry;

class zvDisplaySerializeIStream : public zvIArchive
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplaySerializeIStream)

    explicit zvDisplaySerializeIStream(zvStreamReader* reader) : zvIArchive(reader, false) {}

    /// False once the reader failed, a read came short or a bad count was read.
    bool isOk() const { return !m_badCount && zvIArchive::isOk(); }

    void readVector3(zvVector4f& v);
    void readKey64(zvUint64& key);
    /// A quaternion off unit length is reported and used anyway.
    void readTransform(zvTransformf& t);
    void readVectorPair(zvVector4f& a, zvVector4f& b);
    /// Appends to v (not cleared first).
    void readVectorArray(zvArrayBase<zvVector4f>& v);
    /// Indices only; the material is left as it was.
    void readTriangle(zvGeometry::Triangle& t);
    void readGeometry(zvGeometry& g);
    /// Stores a new display geometry (one reference, the caller's) in out; out is unchanged when
    /// the type is unknown or the bytes run short.
    void readDisplayGeometry(zvDisplayGeometry*& out);

    /// Saved mesh bodies above this size are refused.
    static constexpr int MAX_MESH_SIZE = 16 * 1024 * 1024;

private:
    /// A display mesh over the saved body that follows, or null.
    zvDisplayGeometry* readMesh();
    void readChecked(void* buf, int elemSize, int count);
    template <typename T> T value()
    {
        T v;
        readChecked(&v, int(sizeof(T)), 1);
        return v;
    }
    zvInt32 i32() { return value<zvInt32>(); }
    zvUint8 u8() { return value<zvUint8>(); }
    zvUint64 u64() { return value<zvUint64>(); }
    zvFloat32 f32() { return value<zvFloat32>(); }

    /// Reads a count, then that many elements of three words each, as far as they arrive.
    template <typename Word, typename T> void readTriples(zvArrayBase<T>& out, void (*set)(T&, const Word*));

    /// Reads a count; negative or after a failed read: the stream fails and -1 comes back.
    int readCount();

    bool m_badCount = false; ///< a bad count or a short read
};
