#pragma once

// Builds display geometries from a source object, whole or in portions.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvDisplayGeometry;

class zvDisplayGeometryBuilder : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDisplayGeometryBuilder)

    /// Appends the display geometries of source; the caller owns one reference on each.
    virtual void buildDisplayGeometries(const void* source, zvArrayBase<zvDisplayGeometry*>& displayGeometries) = 0;

    /// Builds a portion worth at most numSimpleShapes and lowers it; true when the source is done.
    /// The base builds everything at once.
    virtual bool buildPartialDisplayGeometries(const void* source, int& numSimpleShapes,
                                               zvReferencedObject* continueData,
                                               zvArrayBase<zvDisplayGeometry*>& displayGeometries);

    /// State that buildPartialDisplayGeometries carries between portions; null in the base.
    virtual zvReferencedObject* getInitialContinueData(const void* source);
};
