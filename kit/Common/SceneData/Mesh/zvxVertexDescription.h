#pragma once

// Which of a scene vertex buffer's five typed arrays holds each vertex
// element, at which offset inside one vertex's slice and with which stride.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvxVertexDescription
{
public:
    enum DataType
    {
        ZVX_DT_NONE = 0,
        ZVX_DT_UINT8 = 1,
        ZVX_DT_INT16 = 2,
        ZVX_DT_UINT32 = 3,
        ZVX_DT_FLOAT = 4
    };

    /// One bit per usage, but a declaration carries one value and is matched by equality.
    enum DataUsage
    {
        ZVX_DU_NONE = 0,
        ZVX_DU_POSITION = 1,
        ZVX_DU_COLOR = 2,
        ZVX_DU_NORMAL = 4,
        ZVX_DU_TANGENT = 8,
        ZVX_DU_BINORMAL = 16,
        ZVX_DU_TEXCOORD = 32,
        ZVX_DU_BLENDWEIGHTS = 64,
        ZVX_DU_BLENDINDICES = 128,
        ZVX_DU_USERDATA = 256
    };

    struct ElementDecl
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxVertexDescription::ElementDecl)
        ElementDecl() {}
        explicit ElementDecl(zvFinishFlag) {}

        zvUint32 m_byteOffset = 0;
        zvUint16 m_type = ZVX_DT_NONE;
        zvUint16 m_usage = ZVX_DU_NONE;
        /// The stride of the home array.
        zvUint32 m_byteStride = 0;
        zvUint8 m_numElements = 0;
        zvStringPtr m_channelID;
    };

    ZV_DECLARE_CLASS_ALLOCATOR(zvxVertexDescription)

    zvxVertexDescription() {}
    explicit zvxVertexDescription(zvFinishFlag) {}

    /// The index-th declaration of that usage, in array order, or null.
    const ElementDecl* findElementDecl(DataUsage usage, int index) const;
    ElementDecl* findElementDecl(DataUsage usage, int index);

    /// Same declarations position by position; channel names are not compared.
    bool operator==(const zvxVertexDescription& other) const;
    bool operator!=(const zvxVertexDescription& other) const { return !(*this == other); }

    /// Bytes an element of that type and component count takes in one vertex of its home array.
    static int getElementSize(int type, int numElements);

    zvArray<ElementDecl> m_decls;
};
