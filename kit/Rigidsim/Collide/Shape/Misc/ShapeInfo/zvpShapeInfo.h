#pragma once

// Names a shape and its children for tools: the shape (referenced), whether
// it is a hierarchical compound, and per child a name and a transform.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/String/zvStringPtr.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvpShape;

class zvpShapeInfo : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvpShapeInfo)

    /// No shape, no children, identity transform.
    zvpShapeInfo();
    /// Loading in place: sets the table only, the loaded bytes are restored around it.
    explicit zvpShapeInfo(zvFinishFlag) {}
    /// Frees the child transforms and names (owned texts included), then
    /// removes the reference to the shape.
    ~zvpShapeInfo() override;

    /// Holds one reference while non-null.
    const zvpShape* m_shape;
    bool m_isHierarchicalCompound;
    bool m_zvdShapesCollected;
    zvArray<zvStringPtr> m_childShapeNames;
    zvArray<zvTransformf> m_childTransforms;
    zvTransformf m_transform;

private:
    zvpShapeInfo(const zvpShapeInfo&) = delete;
    zvpShapeInfo& operator=(const zvpShapeInfo&) = delete;
};
static_assert(sizeof(zvpShapeInfo) == 128, "64-bit layout: base 16, shape 8, flags 8, arrays 32, transform 64");
