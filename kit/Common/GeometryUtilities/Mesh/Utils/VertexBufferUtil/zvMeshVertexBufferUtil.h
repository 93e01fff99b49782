#pragma once

// Element-level operations over locked vertex data: conversion between
// element types and counts, copies of whole locked vertex sets, and reads
// and writes of elements as ints or four-float vectors. Every operation works
// on strided views and allocates no vertex storage.

#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvMeshVertexBufferUtil
{
public:
    typedef zvMeshVertexBuffer::LockedVertices LockedVertices;
    typedef zvMeshVertexBuffer::LockedVertices::Buffer Buffer;

    /// Converts the source element of each of numVertices vertices into the destination element.
    static void convert(const Buffer& srcBuffer, const Buffer& dstBuffer, int numVertices);
    /// Copies the padded element size per vertex; both elements must have the same type and count.
    static void copy(const Buffer& srcBuffer, const Buffer& dstBuffer, int numVertices);
    /// copy / convert of every buffer pair when both sets have the same buffer and vertex counts.
    static void copyLockedVertices(const LockedVertices& srcVertices, const LockedVertices& dstVertices);
    static void convertLockedVertices(const LockedVertices& srcVertices, const LockedVertices& dstVertices);

    /// numValues ints per vertex, packed (four for the packed byte types).
    static zvResult readElementInts(const LockedVertices& lockedVertices, int bufferIndex, int* dst);
    static zvResult writeElementInts(const LockedVertices& lockedVertices, int bufferIndex, const int* src);
    /// writeElementInts on vertices first .. first + numVertices - 1.
    static zvResult writeElementIntsRange(const LockedVertices& lockedVertices, int bufferIndex, int first,
                                          const int* src, int numVertices);
    /// The selected vertices in index order, packed; dstMaxSize < 0 is unbounded.
    static zvResult readSelectedElementInts(const LockedVertices& lockedVertices, int bufferIndex,
                                            const zvBitField& selection, int* dst, int dstMaxSize);

    /// One vector per vertex; implied blend weights are completed in w.
    static zvResult readElementVectors(const LockedVertices& lockedVertices, int bufferIndex, zvVector4f* dst);
    static zvResult writeElementVectors(const LockedVertices& lockedVertices, int bufferIndex, const zvVector4f* src);
    static zvResult writeElementVectorsRange(const Buffer* buffers, int bufferIndex, int first, const zvVector4f* src,
                                             int numVertices);
    static zvResult readSelectedElementVectors(const LockedVertices& lockedVertices, int bufferIndex,
                                               const zvBitField& selection, zvVector4f* dst);
    /// Vector k from vertex indices[k] of the view.
    static zvResult readIndexedElementVectors(const Buffer& buffer, const int* indices, zvVector4f* dst,
                                              int numIndices);

    /// Reads the element of that usage and sub-usage of every vertex, locking only it for reading.
    static zvResult readUsageVectors(zvMeshVertexBuffer* buffer, zvVertexFormat::ComponentUsage usage, int subUsage,
                                     zvArray<zvVector4f>& vectorsOut);

    /// The single-precision 1/255 (bit pattern 0x3B808081) every byte-to-float step multiplies by.
    static zvFloat32 byteToFloatFactor();
};
