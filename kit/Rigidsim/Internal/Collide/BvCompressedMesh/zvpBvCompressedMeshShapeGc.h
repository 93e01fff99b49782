#pragma once

// The shape's own geometry converter: a key filter over an include or an
// exclude list, and custom primitives as hulls of sampled point sets
// (spheres and capsules 144 points, cylinders 24).

#include <Rigidsim/Internal/Collide/BvCompressedMesh/zvpBvCompressedMeshShapeTree.h>

class zvpBvCompressedMeshShapeGc : public zvpBvCompressedMeshShapeTree::CustomGeometryConverter
{
public:
    /// Either list may be null; the lists are borrowed.
    zvpBvCompressedMeshShapeGc(const zvArray<zvUint32>* includeKeys, const zvArray<zvUint32>* excludeKeys)
        : m_includeKeys(includeKeys), m_excludeKeys(excludeKeys)
    {
    }

    /// With an include list exactly its keys (an empty one takes nothing, the exclude list is then not
    /// read); otherwise every key not in the exclude list.
    bool acceptPrimitive(zvUint32 key) const override;
    void convertCustomPrimitive(const zvpBvCompressedMeshShapeBaseQuery& query, int p,
                                zvGeometry& geometry) const override;

    const zvArray<zvUint32>* m_includeKeys;
    const zvArray<zvUint32>* m_excludeKeys;
};
