#pragma once

// The reference-counted material that mesh sections refer to: a name, colours
// and textures ordered by usage.

#include <Common/Base/Math/Vector/zvVector4f.h>
#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/GeometryUtilities/Mesh/zvMeshVertexBuffer.h>

class zvMeshTexture;

class zvMeshMaterial : public zvReferencedObject
{
public:
    zvMeshMaterial() {}
    explicit zvMeshMaterial(zvFinishFlag) {}

    virtual zvResult createCompatibleVertexFormat(const zvVertexFormat& format, zvVertexFormat& formatOut) = 0;
    /// A buffer the material can draw, with one reference for the caller.
    virtual zvMeshVertexBuffer* createCompatibleVertexBuffer(zvMeshVertexBuffer* buffer) = 0;
    virtual bool isCompatible(const zvMeshVertexBuffer* buffer) = 0;
    virtual bool equals(const zvMeshMaterial* other) const = 0;
    virtual void setName(const char* name) = 0;
    virtual const char* getName() const = 0;
    virtual int getNumTextures() const = 0;
    virtual zvMeshTexture* getTexture(int index) const = 0;
    /// Takes a reference; the texture goes to its place in usage-hint order.
    virtual void addTexture(zvMeshTexture* texture) = 0;
    virtual void setTexture(int index, zvMeshTexture* texture) = 0;
    virtual void getColors(zvVector4f& diffuse, zvVector4f& ambient, zvVector4f& specular,
                           zvVector4f& emissive) const = 0;
    virtual void setColors(const zvVector4f& diffuse, const zvVector4f& ambient, const zvVector4f& specular,
                           const zvVector4f& emissive) = 0;
    virtual zvUlong getUserData() const { return 0; }
    virtual void setUserData(zvUlong /*userData*/) {}
    virtual float getTesselationFactor() const { return 0.0f; }
    virtual void setTesselationFactor(float /*factor*/) {}
    virtual float getDisplacementAmount() const { return 0.0f; }
    virtual void setDisplacementAmount(float /*amount*/) {}
};
