/*
 * Implements materials and the teardown of the texture and shader classes that go with them.
 * Texture stages count their texture references on copy, assignment and destruction, so arrays of
 * stages can be handled by value. Properties are a flat array searched from the end, and
 * insertProperty keeps their keys unique. sameAs compares two materials by content, using the
 * property lookups and calling itself for sub-materials.
 */
#include <Common/SceneData/Material/zvxMaterial.h>

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/System/Error/zvError.h>
#include <Common/SceneData/Material/zvxMaterialShader.h>
#include <Common/SceneData/Material/zvxTexture.h>

#include <cmath>
#include <cstring>

zvxTextureFile::~zvxTextureFile()
{
    m_originalFilename = static_cast<const char*>(ZV_NULL);
    m_name = static_cast<const char*>(ZV_NULL);
    m_filename = static_cast<const char*>(ZV_NULL);
}

zvxTextureInplace::~zvxTextureInplace()
{
    m_originalFilename = static_cast<const char*>(ZV_NULL);
    m_name = static_cast<const char*>(ZV_NULL);
    m_data.clearAndDeallocate();
}

zvxMaterial::TextureStage::TextureStage(const TextureStage& other)
    : m_texture(other.m_texture), m_usageHint(other.m_usageHint), m_tcoordChannel(other.m_tcoordChannel)
{
    // The destructor drops one reference for each stage, so a copy has to add its own. A stage
    // without a texture is valid and counts nothing.
    if (m_texture != ZV_NULL)
        m_texture->addReference();
}

zvxMaterial::TextureStage& zvxMaterial::TextureStage::operator=(const TextureStage& other)
{
    zvxSetReference(m_texture, other.m_texture);
    m_usageHint = other.m_usageHint;
    m_tcoordChannel = other.m_tcoordChannel;
    return *this;
}

zvxMaterial::TextureStage::~TextureStage()
{
    if (m_texture != ZV_NULL)
        m_texture->removeReference();
}

// The scale starts at 1 so that an untouched material leaves texture coordinates unscaled. The
// vector colours are cleared in the body, and m_extraData gets its null from the class definition.
zvxMaterial::zvxMaterial()
    : m_uvMapScale{1.0f, 1.0f}, m_uvMapOffset{0.0f, 0.0f}, m_uvMapRotation(0.0f), m_uvMapAlgorithm(UVMA_3DSMAX_STYLE),
      m_specularMultiplier(0.0f), m_specularExponent(0.0f), m_transparency(transp_none), m_userData(0)
{
    m_diffuseColor.setZero();
    m_ambientColor.setZero();
    m_specularColor.setZero();
    m_emissiveColor.setZero();
}

zvxMaterial::~zvxMaterial()
{
    m_properties.clearAndDeallocate();
    zvxSetReference(m_extraData, static_cast<zvReferencedObject*>(ZV_NULL));
    zvxReleaseAll(m_subMaterials);
    m_stages.clearAndDeallocate();
    m_name = static_cast<const char*>(ZV_NULL);
}

bool zvxMaterial::containsProperty(zvUint32 key) const
{
    // Searches from the end, as lookupProperty does, so both settle on the same entry.
    for (int i = m_properties.getSize() - 1; i >= 0; --i)
    {
        if (m_properties[i].m_key == key)
            return true;
    }
    return false;
}

zvUint32 zvxMaterial::lookupProperty(zvUint32 key) const
{
    for (int i = m_properties.getSize() - 1; i >= 0; --i)
    {
        if (m_properties[i].m_key == key)
            return m_properties[i].m_value;
    }
    ZV_ASSERT(0x6E6765D5, false, "false");
    // The same number can also be a stored value, so callers that need to tell the two apart ask
    // containsProperty first.
    return 0xFFFFFFFFu;
}

void zvxMaterial::insertProperty(zvUint32 key, zvUint32 value)
{
    if (!containsProperty(key))
    {
        m_properties.pushBack(Property{key, value});
    }
}

namespace
{
    bool closeColours(const zvVector4f& a, const zvVector4f& b)
    {
        const zvFloat32 eps = 1.1920929e-07f;
        for (int i = 0; i < 4; ++i)
        {
            // The negated test also rejects NaN, for which each comparison is false. The tolerance
            // is absolute: neighbouring floats between 1 and 2 differ by just this much, while
            // from 2 upward they lie further apart and only equal values pass.
            if (!(std::fabs(a.getComponent(i) - b.getComponent(i)) <= eps))
                return false;
        }
        return true;
    }
} // namespace

// Runs the cheap comparisons first and leaves the arrays and the recursion for last. Textures and
// extra data must be the same objects, as their contents are not compared.
bool zvxMaterial::sameAs(const zvxMaterial& other) const
{
    const char* a = m_name.cString();
    const char* b = other.m_name.cString();
    // A null name equals only another null name, not an empty one; strCmp is reached only when
    // both are set.
    if ((a == ZV_NULL) != (b == ZV_NULL) || (a != ZV_NULL && zvString::strCmp(a, b) != 0))
        return false;
    // Written as negated equality, so a NaN in one of these floats makes the materials differ.
    if (!(m_specularMultiplier == other.m_specularMultiplier) || !(m_specularExponent == other.m_specularExponent) ||
        m_uvMapAlgorithm != other.m_uvMapAlgorithm || m_transparency != other.m_transparency ||
        m_userData != other.m_userData || !(m_uvMapRotation == other.m_uvMapRotation) ||
        !(m_uvMapScale[0] == other.m_uvMapScale[0]) || !(m_uvMapScale[1] == other.m_uvMapScale[1]) ||
        !(m_uvMapOffset[0] == other.m_uvMapOffset[0]) || !(m_uvMapOffset[1] == other.m_uvMapOffset[1]))
        return false;
    if (m_extraData != other.m_extraData)
        return false;
    if (m_subMaterials.getSize() != other.m_subMaterials.getSize() || m_stages.getSize() != other.m_stages.getSize() ||
        m_properties.getSize() != other.m_properties.getSize())
        return false;
    if (!closeColours(m_diffuseColor, other.m_diffuseColor) || !closeColours(m_ambientColor, other.m_ambientColor) ||
        !closeColours(m_specularColor, other.m_specularColor) || !closeColours(m_emissiveColor, other.m_emissiveColor))
        return false;
    for (int i = 0; i < m_stages.getSize(); ++i)
    {
        const TextureStage& s = m_stages[i];
        const TextureStage& t = other.m_stages[i];
        if (s.m_texture != t.m_texture || s.m_usageHint != t.m_usageHint || s.m_tcoordChannel != t.m_tcoordChannel)
            return false;
    }
    for (int i = 0; i < m_properties.getSize(); ++i)
    {
        const Property& p = m_properties[i];
        // With equal counts and unique keys, finding each of this material's keys in the other is
        // enough; no pass in the other direction is needed. Asking containsProperty first keeps
        // lookupProperty from asserting.
        if (!other.containsProperty(p.m_key) || other.lookupProperty(p.m_key) != p.m_value)
            return false;
    }
    for (int i = 0; i < m_subMaterials.getSize(); ++i)
    {
        const zvxMaterial* x = m_subMaterials[i];
        const zvxMaterial* y = other.m_subMaterials[i];
        // A shared sub-material, or null on both sides, matches without recursion. One null
        // against a material does not.
        if (x != y && (x == ZV_NULL || y == ZV_NULL || !x->sameAs(*y)))
            return false;
    }
    return true;
}

void zvxMaterial::orderTextureStages()
{
    // Insertion sort moving raw stages: each counted texture reference moves with its stage.
    TextureStage* s = m_stages.begin();
    for (int i = 1; i < m_stages.getSize(); ++i)
    {
        int j = i;
        // Only a strictly greater neighbour is passed, which keeps equal stages in their old
        // order. As pairs of hint and channel, (4,0), (1,1), (1,0) becomes (1,1), (4,0), (1,0) and
        // then (1,0), (1,1), (4,0). Channels are signed, so the default -1 comes first within its
        // hint.
        while (j > 0 && (s[j - 1].m_usageHint > s[j].m_usageHint ||
                         (s[j - 1].m_usageHint == s[j].m_usageHint && s[j - 1].m_tcoordChannel > s[j].m_tcoordChannel)))
        {
            // A byte buffer rather than a TextureStage, whose destructor would drop a reference
            // that still belongs to the array.
            unsigned char tmp[sizeof(TextureStage)];
            std::memcpy(tmp, static_cast<void*>(&s[j - 1]), sizeof(TextureStage));
            std::memcpy(static_cast<void*>(&s[j - 1]), static_cast<void*>(&s[j]), sizeof(TextureStage));
            std::memcpy(static_cast<void*>(&s[j]), tmp, sizeof(TextureStage));
            --j;
        }
    }
}

zvxMaterialShader::~zvxMaterialShader()
{
    m_data.clearAndDeallocate();
    m_pixelEntryName = static_cast<const char*>(ZV_NULL);
    m_geomEntryName = static_cast<const char*>(ZV_NULL);
    m_vertexEntryName = static_cast<const char*>(ZV_NULL);
    m_name = static_cast<const char*>(ZV_NULL);
}

zvxMaterialEffect::~zvxMaterialEffect()
{
    m_data.clearAndDeallocate();
    m_name = static_cast<const char*>(ZV_NULL);
}

zvxMaterialShaderSet::~zvxMaterialShaderSet()
{
    zvxReleaseAll(m_shaders);
}
