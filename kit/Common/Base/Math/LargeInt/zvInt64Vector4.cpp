/*
 * Implements the operations of the four-lane 64-bit integer type that work on single lanes: access
 * by a runtime index, unsigned division, and reducing a plane normal to a 32-bit direction. For
 * the last, getIndexOfMaxComponent picks the dominant lane, whose size and sign set the scale and
 * orientation of all three.
 */
#include <Common/Base/Math/LargeInt/zvInt64Vector4.h>

zvInt64 zvInt64Vector4::getComponent(int i) const
{
    switch (i)
    {
    case 0:
        return getComponent<0>();
    case 1:
        return getComponent<1>();
    case 2:
        return getComponent<2>();
    case 3:
        return getComponent<3>();
    default:
        ZV_ASSERT(0x6B9D21F4, false, "index out of bounds for component access");
        return 0;
    }
}

int zvInt64Vector4::getIndexOfMaxComponent() const
{
    const zvInt64 v[3] = {getComponent<0>(), getComponent<1>(), getComponent<2>()};
    const zvInt64 m = zvMax2(zvMax2(v[0], v[2]), zvMax2(v[1], v[2]));
    int equal = 0;
    for (int i = 0; i < 3; i++)
    {
        // Bit i marks a lane equal to the maximum: (7, 9, 9) gives mask 6 and so index 1.
        equal |= int(v[i] == m) << i;
    }
    ZV_ASSERT(0x4C01B7A5, equal != 0, "inconsistent min value of self");
    // The lowest lane holding the maximum; 0 for the empty mask.
    return equal ? __builtin_ctz(unsigned(equal)) : 0;
}

void zvInt64Vector4::getDirectionInt32(zvIntVector& out) const
{
    zvInt64Vector4 shifted;
    // After this shift no lane can be -2^63, the one value setAbs leaves negative.
    shifted.setShiftRightS64(*this, 14);
    zvInt64Vector4 magnitudes;
    magnitudes.setAbs(shifted);
    const int k = magnitudes.getIndexOfMaxComponent();
    const zvInt64 v = shifted.getComponent(k);
    // Keeps the dominant lane within a positive zvInt32: 2^40 has 23 leading zeros, is shifted by
    // 10 and becomes 2^30. Smaller values are not scaled up.
    const int shift = zvMax2(0, 33 - clz(magnitudes.getComponent(k)));
    if (v < 0)
    {
        shifted.setNeg(shifted);
    }
    out.set(zvInt32(shifted.getComponent<0>() >> shift), zvInt32(shifted.getComponent<1>() >> shift),
            zvInt32(shifted.getComponent<2>() >> shift), 0);
}

void zvInt64Vector4::divUnsigned(const zvInt64Vector4& a, const zvInt64Vector4& b)
{
    // Quotients are gathered before anything is stored, so a or b may be this object.
    zvUint64 q[4];
    for (int i = 0; i < 4; i++)
    {
        const zvUint64 d = zvUint64(b.getComponent(i));
        ZV_ASSERT(0x2C7E5D19, d != 0, "division by zero lane");
        q[i] = d ? zvUint64(a.getComponent(i)) / d : 0;
    }
    set(zvInt64(q[0]), zvInt64(q[1]), zvInt64(q[2]), zvInt64(q[3]));
}
