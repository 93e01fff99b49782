/*
 * Declares counted records for single shaders, for effects and for a set of shaders, with their
 * destructors in zvxMaterial.cpp. A shader or effect keeps its payload as raw bytes in m_data, and
 * m_type tells how to read them.
 */
#pragma once

// Shader and effect sources a material may name: inline text or a file name, as the type says.

#include <Common/SceneData/Attributes/zvxAttribute.h>

class zvxMaterialShader : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxMaterialShader)
    ~zvxMaterialShader() override;

    enum ShaderType
    {
        EFFECT_TYPE_INVALID = 0,
        EFFECT_TYPE_UNKNOWN = 1,
        EFFECT_TYPE_HLSL_INLINE = 2,
        EFFECT_TYPE_CG_INLINE = 3,
        EFFECT_TYPE_HLSL_FILENAME = 4,
        EFFECT_TYPE_CG_FILENAME = 5,
        EFFECT_TYPE_MAX_ID = 6
    };

    zvStringPtr m_name;
    zvUint8 m_type = EFFECT_TYPE_INVALID;
    zvStringPtr m_vertexEntryName;
    zvStringPtr m_geomEntryName;
    zvStringPtr m_pixelEntryName;
    zvArray<zvUint8> m_data;
};

class zvxMaterialEffect : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxMaterialEffect)
    ~zvxMaterialEffect() override;

    // These enumerators partly share names with those of zvxMaterialShader but belong to this
    // class. The value 2 is HLSL_INLINE there and HLSL_FX_INLINE here, so m_type must be read with
    // its own class's enum.
    enum EffectType
    {
        EFFECT_TYPE_INVALID = 0,
        EFFECT_TYPE_UNKNOWN = 1,
        EFFECT_TYPE_HLSL_FX_INLINE = 2,
        EFFECT_TYPE_CG_FX_INLINE = 3,
        EFFECT_TYPE_HLSL_FX_FILENAME = 4,
        EFFECT_TYPE_CG_FX_FILENAME = 5,
        EFFECT_TYPE_MAX_ID = 6
    };

    zvStringPtr m_name;
    zvUint8 m_type = EFFECT_TYPE_INVALID;
    zvArray<zvUint8> m_data;
};

class zvxMaterialShaderSet : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxMaterialShaderSet)
    ~zvxMaterialShaderSet() override;

    // Holds one counted reference for each entry, released by the destructor.
    zvArray<zvxMaterialShader*> m_shaders;
};
