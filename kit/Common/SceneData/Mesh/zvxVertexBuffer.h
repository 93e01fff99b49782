#pragma once

// Per-vertex data of one scene mesh section, split into five arrays by base
// type (16-byte float vectors, small floats, 32-, 16- and 8-bit integers);
// the description places every element in one of them.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/SceneData/Mesh/zvxVertexDescription.h>

class zvxVertexBuffer : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxVertexBuffer)

    struct VertexData
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxVertexBuffer::VertexData)
        VertexData() {}
        explicit VertexData(zvFinishFlag) {}

        /// Sizes, count and strides to 0; the storage stays.
        void clear();
        /// Every array resized to count times its stride.
        void setVertexCount(int n);
        void addVertices(int n);

        zvArray<zvUint32> m_vectorData;
        zvArray<zvUint32> m_floatData;
        zvArray<zvUint32> m_uint32Data;
        zvArray<zvUint16> m_uint16Data;
        zvArray<zvUint8> m_uint8Data;
        zvUint32 m_numVerts = 0;
        zvUint32 m_vectorStride = 0;
        zvUint32 m_floatStride = 0;
        zvUint32 m_uint32Stride = 0;
        zvUint32 m_uint16Stride = 0;
        zvUint32 m_uint8Stride = 0;
    };

    typedef zvxVertexDescription::ElementDecl ElementDecl;

    zvxVertexBuffer() {}
    explicit zvxVertexBuffer(zvFinishFlag f) : m_data(f), m_desc(f) {}

    int getVertexCount() const { return int(m_data.m_numVerts); }
    const zvxVertexDescription& getDescription() const { return m_desc; }

    /// Vertex 0's copy of the element; vertex i's lies i times the declaration's stride further.
    /// The declaration must come from this buffer's description.
    void* getVertexDataPtr(const ElementDecl& decl);
    const void* getVertexDataPtr(const ElementDecl& decl) const;

    /// n vertices of that format; the format may be this buffer's own description.
    void setVertexCountAndFormat(int n, const zvxVertexDescription& format);
    void copyFrom(const zvxVertexBuffer& other, bool resize);
    /// Vertex "from" of other into vertex "to" here; elements are matched by usage when the formats differ.
    void copyVertex(const zvxVertexBuffer& other, int from, int to);
    void addVertices(int n);

    /// Every array holds numVerts times its stride and every declaration lies inside its home
    /// array's stride: false for a loaded buffer whose counts, strides or offsets were altered,
    /// which then offers no vertex data.
    bool isLayoutValid() const;

    VertexData m_data;
    zvxVertexDescription m_desc;

private:
    const void* dataPtr(const ElementDecl& decl, bool report) const;
};
