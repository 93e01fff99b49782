#pragma once

// Writes the values inside visual-debugger packets: vectors as three floats,
// transforms as translation and unit quaternion, geometries and display
// geometries by their parameters. Host byte order, no padding.

#include <Common/Base/System/Io/OArchive/zvOArchive.h>
#include <Common/Base/Types/Geometry/zvGeometry.h>

class zvDisplayGeometry;

class zvDisplaySerializeOStream : public zvOArchive
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplaySerializeOStream)

    /// Appends everything written to array.
    explicit zvDisplaySerializeOStream(zvArray<char>& array);
    /// Writes to writer directly when it buffers, otherwise through an 8192-byte buffer over it.
    explicit zvDisplaySerializeOStream(zvStreamWriter* writer);

    void writeVector3(const zvVector4f& v);
    void writeKey64(const zvUint64& key);
    /// The rotation is re-orthonormalised and sent as a unit quaternion.
    void writeTransform(const zvTransformf& t);
    /// The seven floats writeTransform writes: translation, then the unit quaternion.
    static void packTransform(const zvTransformf& t, zvFloat32* out);
    /// packTransform of count transforms, seven floats each, eight or four at a time.
    static void packTransforms(const zvTransformf* t, int count, zvFloat32* out);
    void writeVectorPair(const zvVector4f& a, const zvVector4f& b);
    void writeVectorArray(const zvArrayBase<zvVector4f>& v);
    /// Indices only: materials are not sent.
    void writeTriangle(const zvGeometry::Triangle& t);
    void writeGeometry(const zvGeometry& g);
    void writeDisplayGeometry(const zvDisplayGeometry* g);

    static int computeVectorArraySize(const zvArrayBase<zvVector4f>& v);
    static int computeGeometrySize(const zvGeometry& g);
    /// Bytes writeDisplayGeometry writes, type byte included.
    static int computeDisplayGeometrySize(const zvDisplayGeometry* g);
};
