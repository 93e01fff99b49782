/*
 * Leaves shape, placement, per-section vertex buffers and ranged access to the indexed transforms
 * to the subclass, while transform order, transform names, bone index mappings and the body's name
 * have defaults that report nothing. A subclass without those extras need not override them, so
 * callers have to expect null pointers and a mapping count of 0.
 */
#pragma once

// An instance of a mesh shape placed by a transform, with vertex buffers of
// its own and optional indexed transforms for skinning.

#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvMatrix4f.h>
#include <Common/GeometryUtilities/Mesh/zvMeshShape.h>

class zvMeshBody : public zvReferencedObject
{
public:
    enum PickDataIdentifier
    {
        PICK_RIGID_BODY_WITH_BREAKABLE_BODY = 1,
        PICK_USER = 4096
    };

    zvMeshBody() {}
    explicit zvMeshBody(zvFinishFlag) {}

    virtual const zvMeshShape* getMeshShape() const = 0;
    virtual void getTransform(zvMatrix4f& transform) const = 0;
    virtual void setTransform(const zvMatrix4f& transform) = 0;
    virtual zvMeshVertexBuffer* getVertexBuffer(int sectionIndex) = 0;
    virtual int getNumIndexedTransforms() const = 0;
    virtual void setIndexedTransforms(int startIndex, const zvMatrix4f* matrices, int numMatrices) = 0;
    virtual void getIndexedTransforms(int startIndex, zvMatrix4f* matrices, int numMatrices) const = 0;
    virtual void getIndexedInverseTransforms(int startIndex, zvMatrix4f* matrices, int numMatrices) const = 0;
    virtual const zvInt16* getIndexedTransformsOrder() const { return ZV_NULL; }
    virtual const zvStringPtr* getIndexedTransformsNames() const { return ZV_NULL; }
    virtual const zvMeshBoneIndexMapping* getIndexMappings() const { return ZV_NULL; }
    virtual int getNumIndexMappings() const { return 0; }
    virtual const char* getName() const { return ZV_NULL; }
    // The default drops the name, so getName keeps returning null unless a subclass overrides
    // both.
    virtual void setName(const char* /*name*/) {}
};
