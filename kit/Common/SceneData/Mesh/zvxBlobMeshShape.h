/*
 * Lets raw mesh bytes travel behind the zvMeshShape interface, and declares a record of alignment
 * options. The shape embeds its blob by value, so the bytes live and die with the shape, and users
 * reach them through m_blob because the section interface yields nothing.
 */
#pragma once

// Opaque bytes, and a mesh shape that carries its content as such a blob and offers no sections.

#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>
#include <Common/SceneData/Attributes/zvxAttribute.h>

class zvxBlob : public zvReferencedObject
{
public:
    ZVX_VALUE_CLASS_BODY(zvxBlob)
    zvArray<zvUint8> m_data;
};

class zvxBlobMeshShape : public zvMeshShape
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvxBlobMeshShape)
    zvxBlobMeshShape() {}
    // The flag must reach the embedded blob as well as the base, so that both are built by their
    // finishing constructors.
    explicit zvxBlobMeshShape(zvFinishFlag f) : zvMeshShape(f), m_blob(f) {}
    zvxBlobMeshShape(const zvxBlobMeshShape&) = delete;
    zvxBlobMeshShape& operator=(const zvxBlobMeshShape&) = delete;
    ~zvxBlobMeshShape() override;

    const zvClass* getReflectedClass() const override;
    // A loop from 0 up to this count never runs. Callers must not use the count as an array size.
    int getNumSections() const override { return -1; }
    // Leaves the section argument as it was, so a caller must not read it after this call.
    void lockSection(int, int, zvMeshSection&) const override {}
    void unlockSection(const zvMeshSection&) override {}
    const char* getName() const override { return m_name.cString(); }
    void setName(const char* name) override { m_name = name; }

    zvxBlob m_blob;
    zvStringPtr m_name;
};

/// How a scene is aligned to one of its nodes; nothing here reads the options.
class zvAlignSceneToNodeOptions : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvAlignSceneToNodeOptions)
    zvAlignSceneToNodeOptions() {}
    explicit zvAlignSceneToNodeOptions(zvFinishFlag) {}
    zvAlignSceneToNodeOptions(const zvAlignSceneToNodeOptions&) = delete;
    zvAlignSceneToNodeOptions& operator=(const zvAlignSceneToNodeOptions&) = delete;

    // A default-constructed object has each of these switches off and refers to key frame 0.
    bool m_invert = false;
    bool m_transformPositionX = false;
    bool m_transformPositionY = false;
    bool m_transformPositionZ = false;
    bool m_transformRotation = false;
    bool m_transformScale = false;
    bool m_transformSkew = false;
    zvInt32 m_keyframe = 0;
    zvStringPtr m_nodeName;
};
