#pragma once

// An in-memory picture: a description (size and per-channel layout) and a
// block of pixel bytes.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvImage : public zvReferencedObject
{
public:
    struct ChannelInfo
    {
        /// Byte offset of the channel's first value in the pixel data.
        zvInt32 m_offset = 0;
        zvInt32 m_rowStride = 0;
        zvUint16 m_pixelStride = 0;
        /// 0 takes 1 byte, 1 takes 2 bytes, 2 and 3 take 4 bytes.
        zvUint8 m_dataType = 0;
        /// 0 red, 1 green, 2 blue, 3 alpha.
        zvUint8 m_channel = 0;
    };

    struct Description
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvImage::Description)

        /// Bytes of a value of the data type, or -1 (asserted) for an unknown type.
        static int getSizeOf(int dataType);
        /// False when some channel starts at or after the end of another one's
        /// data (channels in separate planes), or for height 0.
        bool isInterleaved() const;
        /// -1 when not interleaved.
        int getBitsPerPixel() const;
        /// The largest channel end in bytes, computed in 64 bits.
        zvInt64 getDataSize() const;

        zvInt32 m_width = 0;
        zvInt32 m_height = 0;
        zvArray<ChannelInfo> m_channelInfos;
    };

    virtual Description& getDescription(Description& out) const = 0;
    virtual zvUint8* getData() = 0;

    /// Opens the file through the file system and decodes it when its name
    /// ends in tga (any case); null otherwise or when it cannot be read.
    static zvImage* createFromFile(const char* fileName);
};

/// Owns its pixel bytes, sized to the description's largest channel end.
class zvDefaultImage : public zvImage
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDefaultImage)

    explicit zvDefaultImage(const Description& description);

    Description& getDescription(Description& out) const override;
    zvUint8* getData() override { return m_data.begin(); }
    int getDataSize() const { return m_data.getSize(); }

    zvArray<zvUint8> m_data;
    Description m_description;
};
