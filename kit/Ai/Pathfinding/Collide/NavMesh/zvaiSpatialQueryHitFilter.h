#pragma once

// Lets the caller of a spatial query on nav meshes or nav volumes veto
// sections and faces (cells) before they can be results. Each operation
// answers true to keep the candidate; filterInfo and userData are the
// query's own and pass through unchanged.

#include <Common/Base/Object/zvReferencedObject.h>

class zvaiNavMeshInstance;
class zvaiNavVolumeInstance;

class zvaiSpatialQueryHitFilter : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiSpatialQueryHitFilter)

    virtual bool isNavMeshInstanceEnabled(const zvaiNavMeshInstance* instance, zvUint32 filterInfo,
                                          zvUlong userData) const = 0;
    /// faceIndex is an index within the instance, not a packed key.
    virtual bool isNavMeshFaceEnabled(const zvaiNavMeshInstance* instance, int faceIndex, zvUint32 filterInfo,
                                      zvUlong userData) const = 0;
    virtual bool isNavVolumeInstanceEnabled(const zvaiNavVolumeInstance* instance, zvUint32 filterInfo,
                                            zvUlong userData) const = 0;
    virtual bool isNavVolumeCellEnabled(const zvaiNavVolumeInstance* instance, int cellIndex, zvUint32 filterInfo,
                                        zvUlong userData) const = 0;
};
