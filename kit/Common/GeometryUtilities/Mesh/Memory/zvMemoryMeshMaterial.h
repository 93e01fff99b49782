/*
 * Implements the zvMeshMaterial interface with plain data members. The name, user data,
 * tessellation and displacement accessors read and write those members directly and check nothing.
 * The texture array holds raw pointers, so the operations that change it are defined out of line,
 * where references can be taken and dropped by hand. An object starts either from a name or,
 * through the zvFinishFlag constructor, over bytes that are already in place.
 */
#pragma once

// A material kept in memory: name, four colours, textures in usage-hint
// order (one reference each) and free user data.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/GeometryUtilities/Mesh/zvMeshMaterial.h>

class zvMemoryMeshMaterial : public zvMeshMaterial
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvMemoryMeshMaterial)

    explicit zvMemoryMeshMaterial(const char* name = ZV_NULL);
    ~zvMemoryMeshMaterial() override;
    /// Over loaded bytes: the loader keeps every member.
    explicit zvMemoryMeshMaterial(zvFinishFlag f) : zvMeshMaterial(f) {}
    const zvClass* getReflectedClass() const override;
    // A memberwise copy would duplicate the raw texture pointers without taking references, so
    // contents can be copied only by assigning to an existing material.
    zvMemoryMeshMaterial(const zvMemoryMeshMaterial&) = delete;
    /// Copies name, colours, tessellation and displacement and takes the other's textures.
    zvMemoryMeshMaterial& operator=(const zvMemoryMeshMaterial& other);

    zvResult createCompatibleVertexFormat(const zvVertexFormat& format, zvVertexFormat& formatOut) override;
    zvMeshVertexBuffer* createCompatibleVertexBuffer(zvMeshVertexBuffer* buffer) override;
    bool isCompatible(const zvMeshVertexBuffer* buffer) override;
    /// userData is not compared, nor this material's DOMINANTS textures.
    bool equals(const zvMeshMaterial* other) const override;
    void setName(const char* name) override { m_materialName = name; }
    const char* getName() const override { return m_materialName; }
    int getNumTextures() const override { return m_textures.getSize(); }
    // Lends the stored pointer without adding a reference. No range check is made here, so index
    // must lie in 0 to getNumTextures() - 1.
    zvMeshTexture* getTexture(int index) const override { return m_textures[index]; }
    void addTexture(zvMeshTexture* texture) override;
    void setTexture(int index, zvMeshTexture* texture) override;
    void getColors(zvVector4f& diffuse, zvVector4f& ambient, zvVector4f& specular, zvVector4f& emissive) const override;
    void setColors(const zvVector4f& diffuse, const zvVector4f& ambient, const zvVector4f& specular,
                   const zvVector4f& emissive) override;
    zvUlong getUserData() const override { return m_userData; }
    void setUserData(zvUlong userData) override { m_userData = userData; }
    float getTesselationFactor() const override { return m_tesselationFactor; }
    void setTesselationFactor(float factor) override { m_tesselationFactor = factor; }
    float getDisplacementAmount() const override { return m_displacementAmount; }
    void setDisplacementAmount(float amount) override { m_displacementAmount = amount; }

    zvStringPtr m_materialName;
    // The element type is a raw pointer, so code that edits this array directly must balance the
    // reference counts itself.
    zvArray<zvMeshTexture*> m_textures;
    zvVector4f m_diffuseColor;
    zvVector4f m_ambientColor;
    zvVector4f m_specularColor;
    zvVector4f m_emissiveColor;
    zvUlong m_userData = 0;
    float m_tesselationFactor = 0.0f;
    float m_displacementAmount = 0.0f;

private:
    void releaseTextures();
};
