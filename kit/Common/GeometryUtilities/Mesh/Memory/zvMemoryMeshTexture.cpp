/*
 * Stores and lends texture bytes, compares two textures by value and loads a sampler's image from
 * its file. setData chooses the kind of storage by format, and getData then exposes that storage
 * without a copy.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshTexture.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Image/zvImage.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

#include <cstring>

zvImage* zvMemoryMeshTexture::Sampler::loadImage(int mipLevel)
{
    // The level is not passed on to the loader, so only level 0 can be asked for.
    ZV_ASSERT(0x36C5BC1D, mipLevel == 0, "mipLevel == 0");
    return zvImage::createFromFile(m_filename);
}

void zvMemoryMeshTexture::getData(zvUint8*& data, int& size, Format& format)
{
    data = m_data.begin();
    size = m_data.getSize();
    format = Format(m_format);
}

void zvMemoryMeshTexture::setData(zvUint8* data, int size, Format format)
{
    m_format = zvInt8(format);
    // The old storage goes first, so data must not point into this texture's own bytes.
    m_data.clearAndDeallocate();
    if (format == RAW)
    {
        if (size > 0 && data != ZV_NULL)
            m_data.append(data, size);
        return;
    }
    ZV_ASSERT(0x36C5BC1E, size >= 0, "size >= 0");
    if (size >= 0)
        m_data.setDataUserFree(data, size, size);
}

bool zvMemoryMeshTexture::equals(const zvMeshTexture* other) const
{
    // The record decides, as for loaded objects: a class of the same name is the same class.
    if (other == ZV_NULL || !zvMemoryMeshTextureClass.equals(other->getReflectedClass()))
        return false;
    const zvMemoryMeshTexture* o = static_cast<const zvMemoryMeshTexture*>(other);
    // Two missing names match and one missing name does not; strCmp runs only when both exist.
    const char* a = m_filename.cString();
    const char* b = o->m_filename.cString();
    const bool sameName =
        (a == ZV_NULL && b == ZV_NULL) || (a != ZV_NULL && b != ZV_NULL && zvString::strCmp(a, b) == 0);
    // Sizes are compared before bytes, so memcmp stays inside both arrays.
    return m_format == o->m_format && m_hasMipMaps == o->m_hasMipMaps && m_filterMode == o->m_filterMode &&
           m_usageHint == o->m_usageHint && m_data.getSize() == o->m_data.getSize() && sameName &&
           m_textureCoordChannel == o->m_textureCoordChannel &&
           (m_data.getSize() == 0 ||
            std::memcmp(m_data.begin(), o->m_data.begin(), std::size_t(m_data.getSize())) == 0);
}
