#pragma once

// A small cursor that turns packed keys of any loaded section into face and
// edge records, remembering the section it selected last. It reads the
// collection's slot storage, which must outlive it and must not be
// reallocated while it is used.

#include <Ai/Pathfinding/Collide/NavMesh/zvaiSpatialQueryHitFilter.h>
#include <Ai/Pathfinding/NavMesh/Streaming/zvaiStreamingCollection.h>
#include <Ai/Pathfinding/NavMesh/zvaiNavMeshInstance.h>

class zvaiSectionAccessor
{
public:
    typedef zvaiNavMesh::Face Face;
    typedef zvaiNavMesh::Edge Edge;
    typedef zvaiNavMesh::EdgeData EdgeData;

    explicit zvaiSectionAccessor(const zvaiStreamingCollection::InstanceInfo* instanceInfos)
        : m_instance(ZV_NULL), m_section(-1), m_instanceInfos(instanceInfos)
    {
    }
    explicit zvaiSectionAccessor(const zvaiStreamingCollection& collection)
        : zvaiSectionAccessor(collection.m_instances.begin())
    {
    }

    ZV_FORCE_INLINE void setSection(int runtimeId)
    {
        m_instance = m_instanceInfos[runtimeId].m_instancePtr;
        m_section = runtimeId;
    }
    ZV_FORCE_INLINE int getSection() const { return m_section; }
    ZV_FORCE_INLINE const zvaiNavMeshInstance* getInstance() const { return m_instance; }

    ZV_FORCE_INLINE const Face& getFaceByKey(zvaiPackedKey faceKey)
    {
        setSection(int(zvaiGetRuntimeIdFromPacked(faceKey)));
        return m_instance->getFace(int(zvaiGetIndexFromPacked(faceKey)));
    }
    ZV_FORCE_INLINE const Edge& getEdgeByKey(zvaiPackedKey edgeKey)
    {
        setSection(int(zvaiGetRuntimeIdFromPacked(edgeKey)));
        return m_instance->getEdge(int(zvaiGetIndexFromPacked(edgeKey)));
    }
    /// dataOut: the edge's data words, null when edges carry none.
    ZV_FORCE_INLINE const Edge& getEdgeAndDataByKey(zvaiPackedKey edgeKey, const EdgeData*& dataOut)
    {
        const Edge& edge = getEdgeByKey(edgeKey);
        dataOut = m_instance->getEdgeDataPtr(int(zvaiGetIndexFromPacked(edgeKey)));
        return edge;
    }
    /// a and b: the edge's end points in world space.
    ZV_FORCE_INLINE const Edge& getEdgePointsWorldByKey(zvaiPackedKey edgeKey, zvVector4f& a, zvVector4f& b,
                                                        const EdgeData*& dataOut)
    {
        const Edge& edge = getEdgeAndDataByKey(edgeKey, dataOut);
        m_instance->getVertexPositionWorld(edge.m_a, a);
        m_instance->getVertexPositionWorld(edge.m_b, b);
        return edge;
    }

    const zvaiNavMeshInstance* m_instance;
    zvInt32 m_section;
    const zvaiStreamingCollection::InstanceInfo* m_instanceInfos;
};

/// Lets only the faces of one section through (every section with -1).
class SameSectionFilter : public zvaiSpatialQueryHitFilter
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(SameSectionFilter)

    SameSectionFilter() : m_sectionRuntimeId(-1) {}

    bool isNavMeshInstanceEnabled(const zvaiNavMeshInstance* instance, zvUint32 filterInfo,
                                  zvUlong userData) const override;
    bool isNavMeshFaceEnabled(const zvaiNavMeshInstance*, int, zvUint32, zvUlong) const override { return true; }
    bool isNavVolumeInstanceEnabled(const zvaiNavVolumeInstance*, zvUint32, zvUlong) const override { return true; }
    bool isNavVolumeCellEnabled(const zvaiNavVolumeInstance*, int, zvUint32, zvUlong) const override { return true; }

    zvInt32 m_sectionRuntimeId;
};
