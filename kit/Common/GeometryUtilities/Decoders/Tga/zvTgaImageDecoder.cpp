/*
 * Turns a TGA stream into an image in one forward pass, without seeking. The decoder reads the
 * fixed header, rejects what it cannot handle before allocating the image, skips the identifier,
 * describes the channels, then fills the image through either the plain or the run-length loop.
 * Both loops draw on one block reader, which holds the read position, so the reads must stay in
 * file order. A file stored from the top has its rows swapped at the end.
 */
#include <Common/GeometryUtilities/Decoders/Tga/zvTgaImageDecoder.h>

#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/GeometryUtilities/Image/zvImage.h>

#include <cstring>

namespace
{
    enum
    {
        IMAGE_TYPE_TRUE_COLOR = 2,
        IMAGE_TYPE_RLE_TRUE_COLOR = 10,
        DESCRIPTOR_TOP_LEFT = 0x20,
        HEADER_SIZE = 18
    };

    /// Pulls the stream in blocks; a pixel is a handful of bytes and a read call each would dominate.
    class BlockReader
    {
    public:
        explicit BlockReader(zvIstream& stream) : m_stream(stream) {}

        /// False once the stream cannot deliver n more bytes.
        bool read(zvUint8* out, int n)
        {
            // Moves the unread tail to the front and fills the buffer behind it. With 2 bytes left
            // and 4 wanted, the 2 go to positions 0 and 1 and new bytes start at 2. A request must
            // fit the 65536-byte buffer; the largest made here is 255. For n = 0 no refill happens
            // and the read succeeds.
            if (m_end - m_pos < n)
            {
                const int kept = m_end - m_pos;
                // The two ranges can overlap, which rules out memcpy.
                std::memmove(m_buffer, m_buffer + m_pos, std::size_t(kept));
                m_pos = 0;
                m_end = kept;
                if (m_stream.isOk())
                {
                    const int got = m_stream.read(m_buffer + m_end, int(sizeof(m_buffer)) - m_end);
                    m_end += got > 0 ? got : 0;
                }
                if (m_end < n)
                    return false;
            }
            for (int i = 0; i < n; ++i)
                out[i] = m_buffer[m_pos + i];
            m_pos += n;
            return true;
        }

    private:
        zvIstream& m_stream;
        zvUint8 m_buffer[1 << 16];
        int m_pos = 0;
        int m_end = 0;
    };

    /// The file stores blue, green, red (then alpha).
    ZV_FORCE_INLINE void storePixel(zvUint8* dst, const zvUint8* src, int bytesPerPixel)
    {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (bytesPerPixel == 4)
            dst[3] = src[3];
    }

    bool readUncompressed(BlockReader& reader, zvUint8* dst, zvInt64 numPixels, int bpp)
    {
        zvUint8 pixel[4];
        for (zvInt64 i = 0; i < numPixels; ++i, dst += bpp)
        {
            if (!reader.read(pixel, bpp))
                return false;
            storePixel(dst, pixel, bpp);
        }
        return true;
    }

    // Packets may cross rows; those that run past the last pixel are cut there.
    bool readRunLength(BlockReader& reader, zvUint8* dst, zvInt64 numPixels, int bpp)
    {
        zvUint8 pixel[4];
        zvInt64 done = 0;
        while (done < numPixels)
        {
            zvUint8 header;
            if (!reader.read(&header, 1))
                return false;
            const zvInt64 left = numPixels - done;
            // The low seven bits hold the count less one, the top bit the packet kind: 0x83
            // repeats one pixel 4 times, 0x03 is followed by 4 separate pixels.
            const zvInt64 wanted = (header & 0x7F) + 1;
            const zvInt64 count = wanted < left ? wanted : left;
            if (header & 0x80)
            {
                if (!reader.read(pixel, bpp))
                    return false;
                for (zvInt64 i = 0; i < count; ++i, dst += bpp)
                    storePixel(dst, pixel, bpp);
            }
            else if (!readUncompressed(reader, dst, count, bpp))
            {
                return false;
            }
            else
            {
                // The helper advanced its own copy of the pointer, so this one is moved here.
                dst += count * bpp;
            }
            done += count;
        }
        return true;
    }
} // namespace

zvDefaultImage* zvTgaImageDecoder::decode(zvIstream& stream)
{
    if (!stream.isOk())
        return ZV_NULL;
    BlockReader reader(stream);
    zvUint8 header[HEADER_SIZE];
    if (!reader.read(header, HEADER_SIZE))
        return ZV_NULL;
    const int colorMapType = header[1];
    const int imageType = header[2];
    if (colorMapType != 0 || (imageType != IMAGE_TYPE_TRUE_COLOR && imageType != IMAGE_TYPE_RLE_TRUE_COLOR))
        return ZV_NULL;
    // Sizes are stored low byte first: bytes 0x80, 0x02 give 128 + 512 = 640.
    const int width = header[12] | (header[13] << 8);
    const int height = header[14] | (header[15] << 8);
    const int bitsPerPixel = header[16];
    const int descriptor = header[17];
    // The pixel loops write 3 or 4 bytes a pixel; other depths would not fit what they size.
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return ZV_NULL;
    const int bpp = bitsPerPixel / 8;
    // Computed in 64 bits, since 65535 x 65535 pixels overflow an int. The cap lets 8192 x 8192 at
    // 4 bytes through, which is exactly 2^28.
    const zvInt64 numPixels = zvInt64(width) * height;
    if (numPixels * bpp > MAX_IMAGE_BYTES)
        return ZV_NULL;

    // One header byte gives the length, so 255 bytes suffice. The text is read only to reach the
    // pixels behind it.
    zvUint8 identifier[255];
    if (!reader.read(identifier, header[0]))
        return ZV_NULL;

    zvImage::Description description;
    description.m_width = width;
    description.m_height = height;
    for (int c = 0; c < bpp; ++c)
    {
        // Channel c sits at byte c of each pixel, matching the red, green, blue, alpha order
        // storePixel writes.
        zvImage::ChannelInfo info;
        info.m_offset = c;
        info.m_rowStride = width * bpp;
        info.m_pixelStride = zvUint16(bpp);
        info.m_dataType = 0;
        info.m_channel = zvUint8(c);
        description.m_channelInfos.pushBack(info);
    }

    zvDefaultImage* image = new zvDefaultImage(description);
    zvUint8* data = image->getData();
    const bool ok = imageType == IMAGE_TYPE_TRUE_COLOR ? readUncompressed(reader, data, numPixels, bpp)
                                                       : readRunLength(reader, data, numPixels, bpp);
    if (!ok)
    {
        // Pixels after a short read would be undefined: no image rather than a wrong one.
        image->removeReference();
        return ZV_NULL;
    }

    if ((descriptor & DESCRIPTOR_TOP_LEFT) && numPixels > 0)
    {
        // Mirrored so that the first stored row is the bottom row, as for the default origin.
        const std::size_t rowBytes = std::size_t(width) * std::size_t(bpp);
        zvArray<zvUint8> row;
        row.setSize(int(rowBytes));
        // Stopping at half the height leaves the middle row of an odd image in place: 5 rows swap
        // 0 with 4 and 1 with 3.
        for (int i = 0; i < height / 2; ++i)
        {
            zvUint8* a = data + std::size_t(i) * rowBytes;
            zvUint8* b = data + std::size_t(height - 1 - i) * rowBytes;
            std::memcpy(row.begin(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.begin(), rowBytes);
        }
    }
    return image;
}
