#pragma once

// Reads uncompressed (type 2) and run-length (type 10) true-colour TGA
// files of 24 or 32 bits into an image of red, green, blue (and alpha)
// bytes, first stored row at the bottom.

class zvIstream;
class zvDefaultImage;

class zvTgaImageDecoder
{
public:
    /// Largest pixel block a file may ask for, in bytes.
    static constexpr long long MAX_IMAGE_BYTES = 1ll << 28;

    /// A new image with one reference for the caller, or null for a stream
    /// that is not ok, an unsupported kind or depth, an image over the size
    /// cap or pixel data that ends early.
    static zvDefaultImage* decode(zvIstream& stream);
};
