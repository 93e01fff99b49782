/*
 * Plain data holders with no logic of their own: a key embeds its vertex buffer by value and
 * carries two maps beside it, while each channel class is built around one array. Every type here
 * has a matching member table in the reflection records, so a field that changes type must be
 * changed there too.
 */
#pragma once

// One key of a vertex animation, and the per-vertex, per-edge and
// per-triangle data channels a mesh section carries as user channels.

#include <Common/SceneData/Attributes/zvxAttribute.h>
#include <Common/SceneData/Mesh/zvxVertexBuffer.h>

class zvxVertexAnimation : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxVertexAnimation)

    struct UsageMap
    {
        zvUint16 m_use;
        /// Usage index in the animated section's own vertex buffer.
        zvUint8 m_useIndexOrig;
        /// Usage index in m_vertData.
        zvUint8 m_useIndexLocal;
    };

    zvxVertexAnimation() {}
    // Hands the flag on so that the embedded buffer also takes its finish constructor instead of
    // the default one.
    explicit zvxVertexAnimation(zvFinishFlag f) : m_vertData(f) {}
    zvxVertexAnimation(const zvxVertexAnimation&) = delete;
    zvxVertexAnimation& operator=(const zvxVertexAnimation&) = delete;

    zvFloat32 m_time = 0.0f;
    // A value, not a pointer: the buffer's table pointer lies inside this object, and
    // vertexAnimationSlots in the class records lists it.
    zvxVertexBuffer m_vertData;
    zvArray<zvInt32> m_vertexIndexMap;
    zvArray<UsageMap> m_componentMap;
};

class zvxVertexFloatDataChannel : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxVertexFloatDataChannel)

    enum VertexFloatDimensions
    {
        FLOAT = 0,
        DISTANCE = 1,
        ANGLE = 2
    };

    zvArray<zvFloat32> m_perVertexFloats;
    // Kept as a byte; the class record describes it as an enum stored in UINT8.
    zvUint8 m_dimensions = FLOAT;
};

class zvxVertexIntDataChannel : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxVertexIntDataChannel)
    zvArray<zvInt32> m_perVertexInts;
};

class zvxVertexVectorDataChannel : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxVertexVectorDataChannel)
    zvArray<zvFloat32> m_perVertexVectors;
};

class zvxVertexSelectionChannel : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxVertexSelectionChannel)
    zvArray<zvInt32> m_selectedVertices;
};

class zvxEdgeSelectionChannel : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxEdgeSelectionChannel)
    zvArray<zvInt32> m_selectedEdges;
};

class zvxTriangleSelectionChannel : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxTriangleSelectionChannel)
    zvArray<zvInt32> m_selectedTriangles;
};
