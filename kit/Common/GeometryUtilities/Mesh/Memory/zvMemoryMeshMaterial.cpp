/*
 * Keeps a material's name, colours, factors and a list of reference-counted textures in memory.
 * addTexture picks a slot by usage hint and hands over to setTexture, which does the reference
 * counting for a slot; assignment and destruction share releaseTextures. Equality compares the
 * scalar values and name first, then textures, then colours. The compatibility calls pass formats
 * and buffers through unchanged.
 */
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshMaterial.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/GeometryUtilities/Mesh/Memory/zvMemoryMeshVertexBuffer.h>
#include <Common/GeometryUtilities/Mesh/zvMeshTexture.h>
#include <Common/GeometryUtilities/Registration/zvGeometryUtilitiesClassRecords.h>

namespace
{
    bool sameColor(const zvVector4f& a, const zvVector4f& b)
    {
        // The comparison is exact in all four components, with no tolerance, so colours that
        // differ only by rounding count as different.
        return a.getComponent<0>() == b.getComponent<0>() && a.getComponent<1>() == b.getComponent<1>() &&
               a.getComponent<2>() == b.getComponent<2>() && a.getComponent<3>() == b.getComponent<3>();
    }

    bool sameText(const char* a, const char* b)
    {
        // Two null texts match, and a null never matches a non-null one; strCmp is reached only
        // with two real strings.
        return (a == ZV_NULL && b == ZV_NULL) || (a != ZV_NULL && b != ZV_NULL && zvString::strCmp(a, b) == 0);
    }
} // namespace

zvMemoryMeshMaterial::zvMemoryMeshMaterial(const char* name)
    : m_materialName(name), m_diffuseColor(1, 1, 1, 1), m_ambientColor(0, 0, 0, 1), m_specularColor(0, 0, 0, 1),
      m_emissiveColor(0, 0, 0, 0)
{
}

zvMemoryMeshMaterial::~zvMemoryMeshMaterial()
{
    releaseTextures();
}

void zvMemoryMeshMaterial::releaseTextures()
{
    for (int i = m_textures.getSize() - 1; i >= 0; --i)
    {
        // Slots may be null, since addTexture and setTexture both accept a null texture.
        if (m_textures[i] != ZV_NULL)
            m_textures[i]->removeReference();
    }
    m_textures.clearAndDeallocate();
}

zvMemoryMeshMaterial& zvMemoryMeshMaterial::operator=(const zvMemoryMeshMaterial& other)
{
    // Without this test, self-assignment would empty the very list that is copied from below.
    if (this == &other)
        return *this;
    m_materialName = other.m_materialName.cString();
    m_diffuseColor = other.m_diffuseColor;
    m_ambientColor = other.m_ambientColor;
    m_specularColor = other.m_specularColor;
    m_emissiveColor = other.m_emissiveColor;
    m_tesselationFactor = other.m_tesselationFactor;
    m_displacementAmount = other.m_displacementAmount;
    // Releasing before copying does not destroy a texture both materials use, because the other
    // material still holds its own reference.
    releaseTextures();
    for (zvMeshTexture* t : other.m_textures)
    {
        if (t != ZV_NULL)
            t->addReference();
        m_textures.pushBack(t);
    }
    return *this;
}

zvResult zvMemoryMeshMaterial::createCompatibleVertexFormat(const zvVertexFormat& format, zvVertexFormat& formatOut)
{
    formatOut = format;
    return ZV_SUCCESS;
}

zvMeshVertexBuffer* zvMemoryMeshMaterial::createCompatibleVertexBuffer(zvMeshVertexBuffer* buffer)
{
    // The same buffer is returned, not a copy, with one more reference that the caller has to
    // release.
    if (buffer != ZV_NULL)
        buffer->addReference();
    return buffer;
}

bool zvMemoryMeshMaterial::isCompatible(const zvMeshVertexBuffer* buffer)
{
    // A buffer that reports no class (the memory buffer itself keeps its base's null answer) is not compatible.
    return buffer != ZV_NULL && zvMemoryMeshVertexBufferClass.equals(buffer->getReflectedClass());
}

bool zvMemoryMeshMaterial::equals(const zvMeshMaterial* other) const
{
    // The class test must come before the cast below, which is unchecked.
    if (other == ZV_NULL || !zvMemoryMeshMaterialClass.equals(other->getReflectedClass()))
        return false;
    const zvMemoryMeshMaterial* o = static_cast<const zvMemoryMeshMaterial*>(other);
    // Equal texture counts are required here, so the loop below can use the same index in both
    // materials.
    if (m_displacementAmount != o->getDisplacementAmount() || m_tesselationFactor != o->getTesselationFactor() ||
        !sameText(getName(), o->getName()) || getNumTextures() != o->getNumTextures())
        return false;
    for (int i = getNumTextures() - 1; i >= 0; --i)
    {
        const zvMeshTexture* t = m_textures[i];
        // A slot skipped here is not compared, though it still counted towards the number of
        // textures above.
        if (t == ZV_NULL || t->getUsageHint() == zvMeshTexture::DOMINANTS)
            continue;
        if (!t->equals(o->getTexture(i)))
            return false;
    }
    zvVector4f d, a, s, e;
    o->getColors(d, a, s, e);
    return sameColor(m_diffuseColor, d) && sameColor(m_ambientColor, a) && sameColor(m_specularColor, s) &&
           sameColor(m_emissiveColor, e);
}

void zvMemoryMeshMaterial::addTexture(zvMeshTexture* texture)
{
    // A null texture is placed as if its usage hint were 0.
    const int usage = texture != ZV_NULL ? int(texture->getUsageHint()) : 0;
    int i = 0;
    // Stops at the first texture with a greater hint, which keeps the list ascending and puts
    // equal hints in order of arrival. Adding hint 3 to 1, 3, 5 stops at index 2 and gives 1, 3,
    // 3, 5.
    for (; i < m_textures.getSize(); ++i)
    {
        if (m_textures[i] != ZV_NULL && int(m_textures[i]->getUsageHint()) > usage)
            break;
    }
    // The new slot starts as null, so setTexture finds no old texture to release and only takes
    // the reference for the new one.
    m_textures.insertAt(i, ZV_NULL);
    setTexture(i, texture);
}

void zvMemoryMeshMaterial::setTexture(int index, zvMeshTexture* texture)
{
    const bool inRange = index >= 0 && index < m_textures.getSize();
    ZV_ASSERT(0x36C5BC1F, inRange, "index >= 0 && index < m_textures.getSize()");
    if (!inRange)
        return;
    // The new reference is taken before the old one is dropped, so setting a slot to the texture
    // it already holds cannot destroy it in between. The slot is replaced in place, without
    // sorting by usage hint again.
    if (texture != ZV_NULL)
        texture->addReference();
    if (m_textures[index] != ZV_NULL)
        m_textures[index]->removeReference();
    m_textures[index] = texture;
}

void zvMemoryMeshMaterial::getColors(zvVector4f& diffuse, zvVector4f& ambient, zvVector4f& specular,
                                     zvVector4f& emissive) const
{
    diffuse = m_diffuseColor;
    ambient = m_ambientColor;
    specular = m_specularColor;
    emissive = m_emissiveColor;
}

void zvMemoryMeshMaterial::setColors(const zvVector4f& diffuse, const zvVector4f& ambient, const zvVector4f& specular,
                                     const zvVector4f& emissive)
{
    // Values are stored as given, without clamping, and all four are replaced together; to change
    // one, read the others through getColors first.
    m_diffuseColor = diffuse;
    m_ambientColor = ambient;
    m_specularColor = specular;
    m_emissiveColor = emissive;
}
