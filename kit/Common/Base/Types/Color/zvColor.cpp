/*
 * Converts colours from floats, hue-saturation-value, random draws or a position on a ramp into
 * one packed integer. These paths end in rgbaFromFloats, which reports components outside the unit
 * range and scales each to a byte; only the palette look-up skips it.
 */
#include <Common/Base/Types/Color/zvColor.h>
#include <Common/Base/Algorithm/PseudoRandom/zvPseudoRandomGenerator.h>
#include <Common/Base/System/Error/zvError.h>

#include <cmath>

namespace
{
    // The top byte of each entry is zero, so getPaletteColor can OR the alpha in.
    const zvUint32 s_palette[32] = {
        0xE0E0E0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0xA0A0A0, 0xC00000, 0x00C000,
        0x0000C0, 0xC0C000, 0x00C0C0, 0xC000C0, 0xC0C0C0, 0x606060, 0x800000, 0x008000, 0x000080, 0x808000, 0x008080,
        0x800080, 0x808080, 0x202020, 0x400000, 0x004000, 0x000040, 0x404000, 0x004040, 0x400040, 0x404040,
    };

    // Six stops bound five equal segments, which is why getSpectrumColor scales by 5.
    const zvReal s_spectrum[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};

    ZV_FORCE_INLINE bool inUnitRange(zvReal c)
    {
        return c >= 0.0f && c <= 1.0f;
    }

    /// Truncates toward zero like the hardware conversion, whose result for
    /// NaN and out-of-range values is 0x80000000.
    ZV_FORCE_INLINE zvInt32 truncate(zvReal f)
    {
        // Written as a negated range test so that NaN, which fails both comparisons, also lands
        // here.
        if (!(f > -2147483648.0f && f < 2147483648.0f))
        {
            return ZV_INT32_MIN;
        }
        return zvInt32(f);
    }

    ZV_FORCE_INLINE zvUint8 toByte(zvReal c)
    {
        // Out-of-range input wraps instead of saturating: 0.5 gives 127, but 2.0 gives 510 and so
        // 254.
        return zvUint8(truncate(c * 255.0f) & 0xFF);
    }
} // namespace

zvColor::Argb zvColor::getPaletteColor(int index, zvUint8 alpha)
{
    // The mask also handles negative indices: -1 picks entry 31.
    return s_palette[index & 31] | (Argb(alpha) << 24);
}

zvColor::Argb zvColor::rgbaFromFloats(zvReal red, zvReal green, zvReal blue, zvReal alpha)
{
    ZV_ASSERT(0x5D228AF1, inUnitRange(alpha), "Color component is out of range!");
    ZV_ASSERT(0x293C6824, inUnitRange(red), "Color component is out of range!");
    ZV_ASSERT(0x3DF5F1A3, inUnitRange(green), "Color component is out of range!");
    ZV_ASSERT(0x293FF0FE, inUnitRange(blue), "Color component is out of range!");
    return rgbaToUint32(toByte(red), toByte(green), toByte(blue), toByte(alpha));
}

void zvColor::hsvToRgb(zvReal h, zvReal s, zvReal v, zvReal& red, zvReal& green, zvReal& blue)
{
    if (s == 0.0f)
    {
        red = green = blue = v;
        return;
    }
    int i;
    zvReal f;
    // Hue 1 is the same red as hue 0. The general path would give sector 6 with fraction 0, which
    // falls to the default case with blue equal to v, a magenta at full saturation.
    if (h == 1.0f)
    {
        i = 5;
        f = 1.0f;
    }
    else
    {
        const zvReal hh = h * 6.0f;
        i = truncate(std::floor(hh));
        f = hh - zvReal(i);
    }
    // Each sector has one component at v, one at the low p and one moving between them: q falls
    // and t rises. Hue 0.25 with s = v = 1 gives sector 1 and fraction 0.5, so red 0.5, green 1,
    // blue 0.
    const zvReal p = (1.0f - s) * v;
    const zvReal q = (1.0f - f * s) * v;
    const zvReal t = (1.0f - (1.0f - f) * s) * v;
    switch (zvUint32(i))
    {
    case 0:
        red = v;
        green = t;
        blue = p;
        break;
    case 1:
        red = q;
        green = v;
        blue = p;
        break;
    case 2:
        red = p;
        green = v;
        blue = t;
        break;
    case 3:
        red = p;
        green = q;
        blue = v;
        break;
    case 4:
        red = t;
        green = p;
        blue = v;
        break;
    default:
        red = v;
        green = p;
        blue = q;
        break;
    }
}

zvColor::Argb zvColor::rgbaFromHsva(const zvVector4f& hsva)
{
    const zvReal h = hsva.getComponent<0>();
    const zvReal s = hsva.getComponent<1>();
    const zvReal v = hsva.getComponent<2>();
    const zvReal a = hsva.getComponent<3>();
    ZV_ASSERT(0x5D228AF2, inUnitRange(a), "Color component is out of range!");
    ZV_ASSERT(0x293C6825, inUnitRange(h), "Color component is out of range!");
    ZV_ASSERT(0x3DF5F1A7, inUnitRange(s), "Color component is out of range!");
    ZV_ASSERT(0x293FF0FB, inUnitRange(v), "Color component is out of range!");
    zvReal r, g, b;
    hsvToRgb(h, s, v, r, g, b);
    return rgbaFromFloats(r, g, b, a);
}

zvColor::Argb zvColor::getRandomColor(zvPseudoRandomGenerator& rng)
{
    // Drawn into locals because the evaluation order of function arguments is unspecified, and the
    // order decides which draw becomes which component.
    const zvReal r = rng.nextReal01();
    const zvReal g = rng.nextReal01();
    const zvReal b = rng.nextReal01();
    return rgbaFromFloats(r, g, b, 1.0f);
}

zvColor::Argb zvColor::getRandomColor()
{
    static zvPseudoRandomGenerator s_rng(0);
    return getRandomColor(s_rng);
}

zvColor::Argb zvColor::getSpectrumColor(zvReal x)
{
    // NaN is the only value unequal to itself; it must leave here, before the conversion to int.
    if (x <= 0.0f || x != x)
    {
        return rgbaFromFloats(0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (x >= 1.0f)
    {
        return rgbaFromFloats(1.0f, 0.0f, 0.0f, 1.0f);
    }
    const zvReal x5 = x * 5.0f;
    // Just below 1 the product can round up to 5, and the clamp keeps stop i + 1 inside the table.
    // For x = 0.5 the product is 2.5, halfway from cyan to green: red 0, green 1, blue 0.5.
    const int i = zvClamp(int(x5), 0, 4);
    const zvReal f = x5 - zvReal(i);
    zvReal c[3];
    for (int k = 0; k < 3; ++k)
    {
        c[k] = s_spectrum[i][k] + (s_spectrum[i + 1][k] - s_spectrum[i][k]) * f;
    }
    return rgbaFromFloats(c[0], c[1], c[2], 1.0f);
}
