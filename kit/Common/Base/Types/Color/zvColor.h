#pragma once

// Packed 32-bit colours (alpha bits 24-31, red 16-23, green 8-15, blue 0-7)
// for debug drawing: packing, a 32-entry palette, hue-saturation-value
// conversion, random colours and a blue-to-red spectrum ramp.

#include <Common/Base/Types/zvBaseTypes.h>

class zvVector4f;
class zvPseudoRandomGenerator;

class zvColor
{
public:
    typedef zvUint32 Argb;

    static constexpr Argb BLACK = 0xFF000000u;
    static constexpr Argb WHITE = 0xFFFFFFFFu;
    static constexpr Argb RED = 0xFFFF0000u;
    static constexpr Argb GREEN = 0xFF00FF00u;
    static constexpr Argb BLUE = 0xFF0000FFu;

    static ZV_FORCE_INLINE constexpr Argb rgbaToUint32(zvUint8 red, zvUint8 green, zvUint8 blue, zvUint8 alpha)
    {
        return (Argb(alpha) << 24) | (Argb(red) << 16) | (Argb(green) << 8) | Argb(blue);
    }

    /// Entry (index AND 31) of the palette with the given alpha.
    static Argb getPaletteColor(int index, zvUint8 alpha = 0xFF);

    /// Components in [0, 1] (others are reported), each times 255 truncated.
    static Argb rgbaFromFloats(zvReal red, zvReal green, zvReal blue, zvReal alpha = 1.0f);

    /// Hue, saturation, value in [0, 1] to red, green, blue.
    static void hsvToRgb(zvReal h, zvReal s, zvReal v, zvReal& red, zvReal& green, zvReal& blue);

    /// Lanes hue, saturation, value, alpha.
    static Argb rgbaFromHsva(const zvVector4f& hsva);

    /// Opaque, red, green and blue from three draws.
    static Argb getRandomColor(zvPseudoRandomGenerator& rng);
    /// The same from one process-wide generator starting at state 0; not thread safe.
    static Argb getRandomColor();

    /// Opaque colour on the ramp black, blue, cyan, green, yellow, red over
    /// [0, 1]; below 0 black, from 1 on red, NaN black.
    static Argb getSpectrumColor(zvReal x);
};
