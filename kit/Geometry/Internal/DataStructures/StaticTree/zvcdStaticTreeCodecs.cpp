#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeCodecs.h>

#include <Common/Base/System/Error/zvError.h>

using namespace zvcdStaticTree;

void Codec3Axis::unpackAabb(const zvAabb& parent, zvAabb& out) const
{
    ZV_ASSERT(0xf9acfca1, &parent != &out, "Aliasing detected.");
    // Through a copy, so that decoding into the parent itself reads the parent whole.
    const zvAabb p = parent;
    decode(p, getStepSize(p), m_xyz, out);
}

void Codec3Axis::packAabb(const zvAabb& parent, const zvAabb& child)
{
    m_xyz[0] = m_xyz[1] = m_xyz[2] = 0;
    const __m128 e = getStepSize(parent);
    zvAabb d;
    for (int a = 0; a < 3; ++a)
    {
        zvUint8& byte = m_xyz[a];
        while ((byte >> 4) < 15)
        {
            byte = zvUint8(byte + 16);
            decode(parent, e, m_xyz, d);
            if (d.m_min.getComponent(a) > child.m_min.getComponent(a))
            {
                byte = zvUint8(byte - 16);
                break;
            }
        }
        while ((byte & 15) < 15)
        {
            byte = zvUint8(byte + 1);
            decode(parent, e, m_xyz, d);
            if (child.m_max.getComponent(a) > d.m_max.getComponent(a))
            {
                byte = zvUint8(byte - 1);
                break;
            }
        }
    }
    decode(parent, e, m_xyz, d);
    ZV_ASSERT(0x7ce24e82, d.isValid(), "Invalid encoding (invalid AABB).");
    zvVector4fComparison c;
    c.setAnd(parent.m_min.lessEqual(d.m_min), d.m_max.lessEqual(parent.m_max));
    ZV_ASSERT(0x7ce24e83, c.allAreSet<zvVector4ComparisonMask::MASK_XYZ>(),
              "Invalid encoding (parent AABB does not contain child AABB.");
    c.setAnd(d.m_min.lessEqual(child.m_min), child.m_max.lessEqual(d.m_max));
    ZV_ASSERT(0x7ce24e84, c.allAreSet<zvVector4ComparisonMask::MASK_XYZ>(),
              "Invalid encoding (unpacked child AABB does not contain source child AABB.");
}

// 4-byte nodes

int Codec3Axis4::getChildOffset() const
{
    ZV_ASSERT(0x49273727, isInternal(), "Node is not internal");
    return m_data & 0xFE;
}

bool Codec3Axis4::setChildOffset(int offset)
{
    if ((offset & 1) || offset < 2 || offset > 254)
    {
        ZV_ASSERT(0x49273727, false, "Delta overflow");
        return false;
    }
    m_data = zvUint8(offset | 1);
    return true;
}

zvUint32 Codec3Axis4::getLeafData() const
{
    ZV_ASSERT(0x49273727, !isInternal(), "Node is not a leaf");
    return m_data >> 1;
}

bool Codec3Axis4::setLeafData(zvUint32 value)
{
    if (value > 127)
    {
        ZV_ASSERT(0x49273727, false, "Data overflow");
        return false;
    }
    m_data = zvUint8(value << 1);
    return true;
}

// 5-byte nodes

int Codec3Axis5::getChildOffset() const
{
    ZV_ASSERT(0x49273727, isInternal(), "isInternal()\nNode is not internal");
    return (((m_hiData & 0x7F) << 8) | m_loData) << 1;
}

bool Codec3Axis5::setChildOffset(int offset)
{
    if ((offset & 1) || offset < 0 || offset > 0xFFFE)
    {
        ZV_ASSERT(0x49273727, false, "Delta overflow");
        return false;
    }
    m_hiData = zvUint8(0x80 | (offset >> 9));
    m_loData = zvUint8((offset >> 1) & 0xFF);
    return true;
}

zvUint32 Codec3Axis5::getLeafData() const
{
    ZV_ASSERT(0x49273727, !isInternal(), "!isInternal()\nNode is not a leaf");
    return (zvUint32(m_hiData) << 8) | m_loData;
}

bool Codec3Axis5::setLeafData(zvUint32 value)
{
    if (value > 0x7FFF)
    {
        ZV_ASSERT(0x49273727, false, "Data overflow");
        return false;
    }
    m_hiData = zvUint8((value >> 8) & 0x7F);
    m_loData = zvUint8(value & 0xFF);
    return true;
}

// 6-byte nodes

int Codec3Axis6::getChildOffset() const
{
    ZV_ASSERT(0x49273727, isInternal(), "isInternal()\nNode is not internal");
    return getChildOffsetUnchecked();
}

bool Codec3Axis6::setChildOffset(int offset)
{
    if ((offset & 1) || offset < 0 || offset > MAX_CHILD_OFFSET)
    {
        ZV_ASSERT(0x49273727, false, "Delta overflow");
        return false;
    }
    m_hiData = zvUint8(0x80 | (offset >> 17));
    m_loData = zvUint16((offset >> 1) & 0xFFFF);
    return true;
}

zvUint32 Codec3Axis6::getLeafData() const
{
    ZV_ASSERT(0x49273727, !isInternal(), "!isInternal()\nNode is not a leaf");
    return getLeafDataUnchecked();
}

bool Codec3Axis6::setLeafData(zvUint32 value)
{
    if (value > MAX_LEAF_DATA)
    {
        ZV_ASSERT(0x49273727, false, "Data overflow");
        return false;
    }
    m_hiData = zvUint8((value >> 16) & 0x7F);
    m_loData = zvUint16(value & 0xFFFF);
    return true;
}
