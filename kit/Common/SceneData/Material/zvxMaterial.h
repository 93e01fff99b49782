#pragma once

// The exported description of a surface: texture stages, colours, UV
// mapping, specular and transparency settings, sub-materials and integer
// key/value properties.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/SceneData/Attributes/zvxAttributeGroup.h>

class zvxMaterial : public zvxAttributeHolder
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxMaterial)

    enum TextureType
    {
        TEX_UNKNOWN = 0,
        TEX_DIFFUSE = 1,
        TEX_REFLECTION = 2,
        TEX_BUMP = 3,
        TEX_NORMAL = 4,
        TEX_DISPLACEMENT = 5,
        TEX_SPECULAR = 6,
        TEX_SPECULARANDGLOSS = 7,
        TEX_OPACITY = 8,
        TEX_EMISSIVE = 9,
        TEX_REFRACTION = 10,
        TEX_GLOSS = 11,
        TEX_DOMINANTS = 12,
        TEX_NOTEXPORTED = 13
    };

    enum PropertyKey
    {
        PROPERTY_MTL_TYPE_BLEND = 1,
        PROPERTY_MTL_UV_ID_STAGE0 = 256,
        PROPERTY_MTL_UV_ID_STAGE15 = 271,
        PROPERTY_MTL_UV_ID_STAGE_MAX = 272
    };

    enum UVMappingAlgorithm
    {
        UVMA_SRT = 0,
        UVMA_TRS = 1,
        UVMA_3DSMAX_STYLE = 2,
        UVMA_MAYA_STYLE = 3
    };

    enum Transparency
    {
        transp_none = 0,
        transp_alpha = 2,
        transp_additive = 3,
        transp_colorkey = 4,
        transp_subtractive = 9
    };

    struct TextureStage
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxMaterial::TextureStage)
        TextureStage() {}
        explicit TextureStage(zvFinishFlag) {}
        TextureStage(const TextureStage& other);
        TextureStage& operator=(const TextureStage& other);
        ~TextureStage();

        zvReferencedObject* m_texture = ZV_NULL;
        zvInt32 m_usageHint = TEX_UNKNOWN;
        zvInt32 m_tcoordChannel = -1;
    };

    struct Property
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvxMaterial::Property)
        zvUint32 m_key;
        zvUint32 m_value;
    };

    zvxMaterial();
    explicit zvxMaterial(zvFinishFlag f) : zvxAttributeHolder(f) {}
    zvxMaterial(const zvxMaterial&) = delete;
    zvxMaterial& operator=(const zvxMaterial&) = delete;
    ~zvxMaterial() override;

    /// The value of the last property with that key; asserts and answers 0xFFFFFFFF when there is none.
    zvUint32 lookupProperty(zvUint32 key) const;
    bool containsProperty(zvUint32 key) const;
    /// Keeps the old value when the key is present.
    void insertProperty(zvUint32 key, zvUint32 value);
    /// Properties compare in any order, stages and sub-materials position by position.
    bool sameAs(const zvxMaterial& other) const;
    /// Stable order by usage hint, then texture-coordinate channel.
    void orderTextureStages();

    zvStringPtr m_name;
    zvArray<TextureStage> m_stages;
    zvVector4f m_diffuseColor;
    zvVector4f m_ambientColor;
    zvVector4f m_specularColor;
    zvVector4f m_emissiveColor;
    zvArray<zvxMaterial*> m_subMaterials;
    zvReferencedObject* m_extraData = ZV_NULL;
    zvFloat32 m_uvMapScale[2];
    zvFloat32 m_uvMapOffset[2];
    zvFloat32 m_uvMapRotation;
    zvUint32 m_uvMapAlgorithm;
    zvFloat32 m_specularMultiplier;
    zvFloat32 m_specularExponent;
    zvUint8 m_transparency;
    zvUlong m_userData;
    zvArray<Property> m_properties;
};
