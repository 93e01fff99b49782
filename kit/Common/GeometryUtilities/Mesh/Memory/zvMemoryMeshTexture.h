#pragma once

// A texture kept in memory: its bytes (owned for RAW data, borrowed from the
// caller otherwise), the file it comes from and how it is sampled.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/GeometryUtilities/Mesh/zvMeshTexture.h>

class zvMemoryMeshTexture : public zvMeshTexture
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryMeshTexture)

    /// Loads the texture's file through the image loader.
    class Sampler : public zvMeshTexture::Sampler
    {
    public:
        ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryMeshTexture::Sampler)
        explicit Sampler(const char* filename) : m_filename(filename) {}
        zvImage* loadImage(int mipLevel) override;
        zvStringPtr m_filename;
    };

    zvMemoryMeshTexture() {}
    /// Over loaded bytes: the loader keeps every member.
    explicit zvMemoryMeshTexture(zvFinishFlag f) : zvMeshTexture(f) {}
    const zvClass* getReflectedClass() const override;
    zvMemoryMeshTexture(const zvMemoryMeshTexture&) = delete;
    zvMemoryMeshTexture& operator=(const zvMemoryMeshTexture&) = delete;

    void getData(zvUint8*& data, int& size, Format& format) override;
    /// RAW bytes are copied; any other format borrows the caller's bytes, which must outlive the texture.
    void setData(zvUint8* data, int size, Format format) override;
    zvMeshTexture::Sampler* createSampler() const override { return new Sampler(m_filename); }
    Format getFormat() const override { return Format(m_format); }
    const char* getFilename() const override { return m_filename; }
    void setFilename(const char* filename) override { m_filename = filename; }
    bool getHasMipMaps() const override { return m_hasMipMaps; }
    void setHasMipMaps(bool hasMipMaps) override { m_hasMipMaps = hasMipMaps; }
    FilterMode getFilterMode() const override { return FilterMode(m_filterMode); }
    void setFilterMode(FilterMode filterMode) override { m_filterMode = zvInt8(filterMode); }
    TextureUsageType getUsageHint() const override { return TextureUsageType(m_usageHint); }
    void setUsageHint(TextureUsageType usageHint) override { m_usageHint = zvInt8(usageHint); }
    int getTextureCoordChannel() const override { return m_textureCoordChannel; }
    void setTextureCoordChannel(int channel) override { m_textureCoordChannel = channel; }
    bool equals(const zvMeshTexture* other) const override;

    zvStringPtr m_filename;
    zvArray<zvUint8> m_data;
    zvInt8 m_format = Unknown;
    bool m_hasMipMaps = false;
    zvInt8 m_filterMode = ANISOTROPIC;
    zvInt8 m_usageHint = UNKNOWN;
    zvInt32 m_textureCoordChannel = -1;
};
