// TGA files of any bytes: truncated, huge, odd-depth and packet-overrunning
// files must never write outside the image, and an image that comes back
// holds exactly its pixels.

#include "../zvFuzzTarget.h"

#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/GeometryUtilities/Decoders/Tga/zvTgaImageDecoder.h>
#include <Common/GeometryUtilities/Image/zvImage.h>

namespace
{
    void run(const std::uint8_t* data, std::size_t size)
    {
        zvIstream stream(data, int(size));
        zvDefaultImage* image = zvTgaImageDecoder::decode(stream);
        // Refusing a file is a valid outcome, so there is nothing to check.
        if (image == ZV_NULL)
            return;
        zvImage::Description d;
        image->getDescription(d);
        const int bpp = d.m_channelInfos.getSize();
        zvFuzz::require(bpp == 3 || bpp == 4, "channel count");
        // The block holds bpp - 1 bytes beyond the pixels. A 3 by 2 image with 3 channels needs 18
        // + 2 = 20 bytes.
        zvFuzz::require(image->getDataSize() == d.m_width * d.m_height * bpp + bpp - 1, "pixel block size");
        // An image without pixels reports -1 instead of a depth.
        zvFuzz::require(d.getBitsPerPixel() == (d.m_width > 0 && d.m_height > 0 ? bpp * 8 : -1), "bits per pixel");
        image->removeReference();
    }

    // Writes only the low bytes of width and height, so each must stay below 256. The 20 bytes are
    // the 18-byte TGA header plus the identifier.
    zvFuzz::Bytes header(int type, int width, int height, int bits, int descriptor)
    {
        // A two-byte identifier field, skipped by the decoder.
        zvFuzz::Bytes h(20, 0);
        h[0] = 2;
        h[2] = zvUint8(type);
        h[12] = zvUint8(width);
        h[14] = zvUint8(height);
        h[16] = zvUint8(bits);
        h[17] = zvUint8(descriptor);
        return h;
    }

    void seeds(std::vector<zvFuzz::Bytes>& out)
    {
        for (int bits : {24, 32})
        {
            const int bpp = bits / 8;
            // Uncompressed true colour, 3 by 2 pixels, followed by exactly six pixels of data.
            zvFuzz::Bytes raw = header(2, 3, 2, bits, 0x20);
            for (int i = 0; i < 6 * bpp; ++i)
                raw.push_back(zvUint8(i * 13));
            out.push_back(raw);

            zvFuzz::Bytes rle = header(10, 5, 3, bits, 0);
            for (int p = 0; p < 4; ++p)
            {
                // 0x01 opens a raw packet of two pixels and 0x83 a run that repeats one pixel four
                // times. The four packets cover 2 + 4 + 2 + 4 = 12 of the 15 pixels, so this seed
                // ends before its image is full.
                rle.push_back(zvUint8(p % 2 ? 0x83 : 0x01));
                for (int i = 0; i < (p % 2 ? 1 : 2) * bpp; ++i)
                    rle.push_back(zvUint8(p * 31 + i));
            }
            out.push_back(rle);
        }
    }
} // namespace

ZV_FUZZ_TARGET(tgaImage, run, seeds);
