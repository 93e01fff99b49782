#pragma once

// Textures a scene lists: kept in a file of their own, or carried in place.

#include <Common/SceneData/Attributes/zvxAttribute.h>

class zvxTextureFile : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxTextureFile)
    ~zvxTextureFile() override;
    const zvClass* getReflectedClass() const override;

    zvStringPtr m_filename;
    zvStringPtr m_name;
    zvStringPtr m_originalFilename;
};

class zvxTextureInplace : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxTextureInplace)
    ~zvxTextureInplace() override;

    char m_fileType[4] = {};
    zvArray<zvUint8> m_data;
    zvStringPtr m_name;
    zvStringPtr m_originalFilename;
};
