#include <Geometry/Internal/DataStructures/StaticTree/zvcdStaticTreeCodecs.h>

#include <Common/Base/System/Error/zvError.h>

#include <bit>

using namespace zvcdStaticTree;

void Codec3Axis::unpackAabb(const zvAabb& parent, zvAabb& out) const
{
    ZV_ASSERT(0xf9acfca1, &parent != &out, "Aliasing detected.");
    // Through a copy, so that decoding into the parent itself reads the parent whole.
    const zvAabb p = parent;
    decode(p, getStepSize(p), m_xyz, out);
}

namespace
{
    /// Steps 1-15 squared as floats, the last lane a repeat that is masked off.
    alignas(16) constexpr float SQUARES[16] = {1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225, 225};

    /// One less than the first step k in 1-15 whose move passes the child's side, 15 when none does: the
    /// answer of stepping a nibble up from 0 until it passes, from the same float operations as the decode.
    /// Lower sides move up by k^2 e from from and pass above limit; upper sides move down and pass below it.
    template <bool LOWER> ZV_FORCE_INLINE int lastStepInside(__m128 e, __m128 from, __m128 limit)
    {
        int passed = 0;
        for (int q = 0; q < 4; ++q)
        {
            const __m128 move = _mm_mul_ps(_mm_load_ps(SQUARES + 4 * q), e);
            const __m128 c =
                LOWER ? _mm_cmpgt_ps(_mm_add_ps(move, from), limit) : _mm_cmpgt_ps(limit, _mm_sub_ps(from, move));
            passed |= _mm_movemask_ps(c) << (4 * q);
        }
        passed &= 0x7FFF;
        return passed != 0 ? std::countr_zero(unsigned(passed)) : 15;
    }

    template <int A> ZV_FORCE_INLINE __m128 lane(__m128 v)
    {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(A, A, A, A));
    }

    template <int A> ZV_FORCE_INLINE zvUint8 packAxis(const zvAabb& parent, const zvAabb& child, __m128 e)
    {
        const __m128 ea = lane<A>(e);
        const int h = lastStepInside<true>(ea, lane<A>(parent.m_min.m_quad), lane<A>(child.m_min.m_quad));
        const int l = lastStepInside<false>(ea, lane<A>(parent.m_max.m_quad), lane<A>(child.m_max.m_quad));
        return zvUint8((h << 4) | l);
    }
} // namespace

void Codec3Axis::packAabb(const zvAabb& parent, const zvAabb& child)
{
    // Each nibble is the last of the steps up from 0 whose decoded side still holds the child: all fifteen
    // steps of a side are decoded at once instead of one decode of the whole box per step.
    const __m128 e = getStepSize(parent);
    m_xyz[0] = packAxis<0>(parent, child, e);
    m_xyz[1] = packAxis<1>(parent, child, e);
    m_xyz[2] = packAxis<2>(parent, child, e);
    zvAabb d;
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
