#pragma once

// Counts and copies of mesh-section primitives (points, lines, triangle lists
// and strips) over 16- or 32-bit index streams, and the triangle-list form of
// a section's indices. A null index stream stands for 0, 1, 2, ...

#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>
#include <Common/Base/Container/Array/zvArray.h>

class zvMeshPrimitiveUtil
{
public:
    typedef zvMeshSection::PrimitiveType PrimitiveType;
    /// The primitive-style enumeration the type tables name; its values are those of PrimitiveType.
    typedef zvMeshSection::PrimitiveType PrimitiveStyle;

    /// Reads or writes one primitive at a time over an index stream.
    struct PrimitiveProvider
    {
        /// indexType 1: 16-bit indices, any other value: 32-bit.
        PrimitiveProvider(void* ptr, int primitiveType, int indexType)
            : m_a(-1), m_b(-1), m_c(-1), m_primitiveType(primitiveType), m_indexType(indexType), m_pos(0),
              m_numPrimitives(0), m_ptr(ptr)
        {
        }

        /// The next index, or the position itself for a null stream.
        int readIndex();
        /// Does nothing for a null stream but advance.
        void writeIndex(int index);
        /// Reads the next primitive into a, b, c; a strip's odd triangles are read with b and c swapped.
        void readPrimitive();
        /// Writes a primitive in the stream's type and keeps it; a strip takes one new index after its first.
        void writePrimitive(int a, int b, int c);

        zvInt32 m_a;
        zvInt32 m_b;
        zvInt32 m_c;
        zvInt32 m_primitiveType;
        zvInt32 m_indexType;
        /// Next index position in the stream.
        zvInt32 m_pos;
        /// Primitives read or written so far.
        zvInt32 m_numPrimitives;
        void* m_ptr;
    };

    static int getNumVerticesPerPrimitive(int primitiveType);
    static int calculateNumIndices(int primitiveType, int numPrimitives);
    static int calculateNumPrimitives(int primitiveType, int numIndices);

    /// Writes every source primitive in the destination type, indexOffset added.
    static void copyPrimitives(const void* srcIndices, int srcPrimitiveType, int srcIndexType, int numPrimitives,
                               void* dstIndices, int dstPrimitiveType, int dstIndexType, int indexOffset);
    /// copyPrimitives with each source index i written as remap[i].
    static void copyRemappedPrimitives(const void* srcIndices, int srcPrimitiveType, int srcIndexType,
                                       int numPrimitives, void* dstIndices, int dstPrimitiveType, int dstIndexType,
                                       const int* remap);

    /// Appends a triangle list or strip section as a triangle list.
    static void appendIndices16(const zvMeshSection& section, zvArray<zvUint16>& indicesOut);
    static void appendIndices32(const zvMeshSection& section, zvArray<zvUint32>& indicesOut);
    /// Locks the section for its indices, appends them and unlocks.
    static void appendSectionIndices16(zvMeshShape* shape, int sectionIndex, zvArray<zvUint16>& indicesOut);
};

/// The common primitive type, index type and size of sections being merged.
class zvMergeMeshPrimitvesCalculator
{
public:
    void addSection(int numIndices, int primitiveType, int indexType);

    int getPrimitiveType() const { return m_primitiveType; }
    int getIndexType() const { return m_indexType; }
    int getTotal() const { return m_total; }

    zvInt32 m_primitiveType = zvMeshSection::PRIMITIVE_TYPE_UNKNOWN;
    zvInt32 m_indexType = zvMeshSection::INDEX_TYPE_UINT16;
    zvInt32 m_total = 0;
};
