/*
 * Derives sizes from an image's channel layout, allocates zeroed pixel storage to match, and loads
 * files. Loading only picks the decoder by file name; the TGA decoder then builds the description
 * and the image that owns the pixels.
 */
#include <Common/GeometryUtilities/Image/zvImage.h>

#include <Common/Base/Container/String/zvStringBuf.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/Base/System/Io/IStream/zvIStream.h>
#include <Common/GeometryUtilities/Decoders/Tga/zvTgaImageDecoder.h>

#include <cstring>

int zvImage::Description::getSizeOf(int dataType)
{
    switch (dataType)
    {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
    case 3:
        return 4;
    default:
        ZV_ASSERT(0x6A3BF5B3, false, "false");
        return -1;
    }
}

bool zvImage::Description::isInterleaved() const
{
    for (int i = 0; i < m_channelInfos.getSize(); ++i)
    {
        const ChannelInfo& ci = m_channelInfos[i];
        const zvInt64 end = zvInt64(ci.m_offset) + zvInt64(ci.m_rowStride) * m_height;
        // A channel is compared with itself too, which is why height 0, where the end equals the
        // offset, yields false.
        for (int j = 0; j < m_channelInfos.getSize(); ++j)
        {
            if (m_channelInfos[j].m_offset >= end)
                return false;
        }
    }
    return true;
}

int zvImage::Description::getBitsPerPixel() const
{
    if (!isInterleaved())
        return -1;
    int bytes = 0;
    for (int k = 0; k < m_channelInfos.getSize(); ++k)
    {
        const ChannelInfo& cInfo = m_channelInfos[k];
        // Channels must be listed in byte order with no gaps, or the sum is not the pixel's width.
        // Three 1-byte channels give 24 bits.
        ZV_ASSERT(0x71B41202,
                  !k ||
                      (cInfo.m_offset == m_channelInfos[k - 1].m_offset + getSizeOf(m_channelInfos[k - 1].m_dataType)),
                  "!k || (cInfo.m_offset == m_channelInfos[k - 1].m_offset + "
                  "getSizeOf(m_channelInfos[k - 1].m_dataType))");
        bytes += getSizeOf(cInfo.m_dataType);
    }
    return bytes * 8;
}

zvInt64 zvImage::Description::getDataSize() const
{
    zvInt64 size = 0;
    for (int i = 0; i < m_channelInfos.getSize(); ++i)
    {
        const ChannelInfo& ci = m_channelInfos[i];
        // For 2 x 2 pixels of 3 bytes the blue channel gives 2 + 6 * 2 = 14, two more than the 12
        // pixel bytes.
        const zvInt64 end = zvInt64(ci.m_offset) + zvInt64(ci.m_rowStride) * m_height;
        size = end > size ? end : size;
    }
    return size;
}

zvDefaultImage::zvDefaultImage(const Description& description) : m_description(description)
{
    const zvInt64 size = description.getDataSize();
    ZV_ASSERT(0x6A3BF5B4, size <= ZV_INT32_MAX, "The image data does not fit 2^31 bytes");
    // An oversized description leaves an empty buffer rather than a size cut to 32 bits.
    m_data.setSize(size <= ZV_INT32_MAX ? int(size) : 0);
    // Bytes past the last pixel (a channel end reaches beyond it) stay defined.
    std::memset(m_data.begin(), 0, std::size_t(m_data.getSize()));
}

zvImage::Description& zvDefaultImage::getDescription(Description& out) const
{
    out = m_description;
    return out;
}

zvImage* zvImage::createFromFile(const char* fileName)
{
    if (fileName == ZV_NULL)
        return ZV_NULL;
    zvIstream stream(fileName);
    if (!stream.isOk())
        return ZV_NULL;
    zvStringBuf name(fileName);
    name.lowerCase();
    // Lower-casing the copy makes names in capitals match as well. The caller takes over the
    // reference of the returned image.
    return name.endsWith("tga") ? zvTgaImageDecoder::decode(stream) : ZV_NULL;
}
