#pragma once

// The reference-counted texture a mesh material refers to, and the sampler
// that loads its picture.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvImage;

class zvMeshTexture : public zvReferencedObject
{
public:
    enum Format
    {
        Unknown = 0,
        PNG = 1,
        TGA = 2,
        BMP = 3,
        DDS = 4,
        RAW = 5
    };

    enum FilterMode
    {
        POINT = 0,
        LINEAR = 1,
        ANISOTROPIC = 2
    };

    enum TextureUsageType
    {
        UNKNOWN = 0,
        DIFFUSE = 1,
        REFLECTION = 2,
        BUMP = 3,
        NORMAL = 4,
        DISPLACEMENT = 5,
        SPECULAR = 6,
        SPECULARANDGLOSS = 7,
        OPACITY = 8,
        EMISSIVE = 9,
        REFRACTION = 10,
        GLOSS = 11,
        DOMINANTS = 12,
        NOTEXPORTED = 13
    };

    /// Where an array of raw elements lies inside texture data.
    struct RawBufferDescriptor
    {
        zvInt64 m_offset = 0;
        zvUint32 m_stride = 0;
        zvUint32 m_numElements = 0;
    };

    class Sampler : public zvReferencedObject
    {
    public:
        /// A new image of that mip level with one reference for the caller, or null.
        virtual zvImage* loadImage(int mipLevel) = 0;
    };

    zvMeshTexture() {}
    explicit zvMeshTexture(zvFinishFlag) {}

    virtual void getData(zvUint8*& data, int& size, Format& format) = 0;
    virtual void setData(zvUint8* data, int size, Format format) = 0;
    /// A new sampler with one reference for the caller.
    virtual Sampler* createSampler() const = 0;
    virtual Format getFormat() const = 0;
    virtual const char* getFilename() const = 0;
    virtual void setFilename(const char* filename) = 0;
    virtual bool getHasMipMaps() const = 0;
    virtual void setHasMipMaps(bool hasMipMaps) = 0;
    virtual FilterMode getFilterMode() const = 0;
    virtual void setFilterMode(FilterMode filterMode) = 0;
    virtual TextureUsageType getUsageHint() const = 0;
    virtual void setUsageHint(TextureUsageType usageHint) = 0;
    virtual int getTextureCoordChannel() const = 0;
    virtual void setTextureCoordChannel(int channel) = 0;
    virtual bool equals(const zvMeshTexture* other) const = 0;
};
