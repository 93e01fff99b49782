/*
 * Looks up, compares and measures vertex elements; zvxVertexBuffer builds its strides and checks
 * its offsets with the sizes given here.
 */
#include <Common/SceneData/Mesh/zvxVertexDescription.h>

const zvxVertexDescription::ElementDecl* zvxVertexDescription::findElementDecl(DataUsage usage, int index) const
{
    for (int i = 0; i < m_decls.getSize(); ++i)
    {
        // The decrement runs only on a usage match, so index 1 passes over the first match and
        // returns the second.
        if (m_decls[i].m_usage == zvUint16(usage) && index-- == 0)
        {
            return &m_decls[i];
        }
    }
    return ZV_NULL;
}

zvxVertexDescription::ElementDecl* zvxVertexDescription::findElementDecl(DataUsage usage, int index)
{
    return const_cast<ElementDecl*>(static_cast<const zvxVertexDescription*>(this)->findElementDecl(usage, index));
}

bool zvxVertexDescription::operator==(const zvxVertexDescription& other) const
{
    if (m_decls.getSize() != other.m_decls.getSize())
    {
        return false;
    }
    for (int i = 0; i < m_decls.getSize(); ++i)
    {
        const ElementDecl& a = m_decls[i];
        const ElementDecl& b = other.m_decls[i];
        // Offsets and strides count too, so the same elements laid out differently are unequal.
        if (a.m_type != b.m_type || a.m_usage != b.m_usage || a.m_byteOffset != b.m_byteOffset ||
            a.m_byteStride != b.m_byteStride || a.m_numElements != b.m_numElements)
        {
            return false;
        }
    }
    return true;
}

int zvxVertexDescription::getElementSize(int type, int numElements)
{
    switch (type)
    {
    case ZVX_DT_UINT8:
        return numElements;
    case ZVX_DT_INT16:
        return 2 * numElements;
    case ZVX_DT_UINT32:
        return 4 * numElements;
    case ZVX_DT_FLOAT:
        // Three floats are padded to a 16-byte slot, just like four; one or two take 4 bytes each,
        // and more than four have no size.
        if (numElements == 3 || numElements == 4)
        {
            return 16;
        }
        return numElements <= 2 ? 4 * numElements : 0;
    default:
        return 0;
    }
}
