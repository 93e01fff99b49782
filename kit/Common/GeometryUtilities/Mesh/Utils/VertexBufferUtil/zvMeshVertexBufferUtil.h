#pragma once

// Element-level operations over locked vertex data: conversion between
// element types and counts, copies of whole locked vertex sets, and reads
// and writes of elements as ints or four-float vectors. Every operation works
// on strided views and allocates no vertex storage.

#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/BitField/zvBitField.h>
#include <Common/Base/Math/Vector/zvVector4f.h>

class zvMatrix4f;
class zvMeshSystem;

class zvMeshVertexBufferUtil
{
public:
    typedef zvMeshVertexBuffer::LockedVertices LockedVertices;
    typedef zvMeshVertexBuffer::LockedVertices::Buffer Buffer;

    /// Largest differences at which two elements of a usage still count as equal.
    struct Thresholds
    {
        /// USAGE_POSITION and USAGE_POINT_SIZE.
        zvFloat32 m_positionThreshold = 1e-5f;
        /// USAGE_NORMAL, USAGE_TANGENT and USAGE_BINORMAL, on 1 - cos of the angle.
        zvFloat32 m_normalThreshold = 1e-5f;
        zvFloat32 m_colorThreshold = 1e-5f;
        zvFloat32 m_otherThreshold = 1e-5f;
        zvFloat32 m_texCoordThreshold = 1e-5f;
    };

    enum TransformFlag
    {
        /// Renormalise transformed normals, tangents and binormals.
        TRANSFORM_NORMALIZE = 1,
        /// Each negates normals and binormals; both together cancel.
        TRANSFORM_NEGATE_INPUT = 2,
        TRANSFORM_NEGATE_OUTPUT = 4
    };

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

    /// Converts every source element that has a destination partner of the same usage and sub-usage.
    static void convertVertexBuffer(zvMeshVertexBuffer* src, zvMeshVertexBuffer* dst);
    /// A new buffer of the source's format and contents made by the mesh system, or null.
    static zvMeshVertexBuffer* cloneVertexBuffer(zvMeshSystem* meshSystem, zvMeshVertexBuffer* src);
    /// All vertices in array order in one new buffer (one buffer: itself with one more reference), or
    /// null for no buffers, unlike formats, a count past 32 bits or a buffer that cannot be locked.
    static zvMeshVertexBuffer* concatVertexBuffers(zvMeshSystem* meshSystem, zvMeshVertexBuffer* const* buffers,
                                                   int numBuffers);

    /// The elements of the first vertex of both views match within threshold.
    static bool isElementEqual(const Buffer& a, const Buffer& b, zvFloat32 threshold);
    /// Three-float elements compared as directions (|1 - a.b| < threshold), others as isElementEqual.
    static bool isDirectionEqual(const Buffer& a, const Buffer& b, zvFloat32 threshold);
    static bool isVertexEqual(const Buffer* a, const Buffer* b, int numElements, const Thresholds& thresholds);

    /// Positions by the whole matrix, directions by its 3x3 part (TransformFlag bits).
    static zvResult transform(zvMeshVertexBuffer* buffer, const zvMatrix4f& transform, int transformFlags);
    /// Elements that are not three or more floats are left alone (reported).
    static void transformElement(const Buffer& buffer, const zvMatrix4f& transform, int transformFlags,
                                 int numVertices);

    /// Writes a + (b - a) t by the element's usage: directions renormalised, blend data nearest.
    static void interpolate(const zvVertexFormat::Element& element, const void* a, const void* b, zvFloat32 t,
                            void* dst);

    /// True when the views tile one interleaved block; gives its start and stride.
    static bool findInterleavedBlock(const LockedVertices& lockedVertices, void*& start, int& stride);

    static void partitionVertexFormat(const zvVertexFormat& format, zvVertexFormat& sharedFormat,
                                      zvVertexFormat& notSharedFormat);
    /// Elements of format join target; one already there takes the larger type and count.
    static void mergeVertexFormat(zvVertexFormat& target, const zvVertexFormat& format);
    static void mergeVertexFormats(zvVertexFormat& target, const zvVertexFormat* formats, int numFormats);

    static bool hasPositionOrDirection(zvMeshVertexBuffer* buffer);
    static bool hasSkinning(zvMeshVertexBuffer* buffer);

    /// The single-precision 1/255 (bit pattern 0x3B808081) every byte-to-float step multiplies by.
    static zvFloat32 byteToFloatFactor();
};
