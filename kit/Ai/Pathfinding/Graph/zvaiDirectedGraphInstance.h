#pragma once

// A section's cluster graph placed in the world. Only what the streaming
// collection keeps in step is here so far: the section UID, the runtime id
// (the collection slot) and the section transform.

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Math/Matrix/zvTransformf.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiDirectedGraphInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiDirectedGraphInstance)

    zvaiDirectedGraphInstance() : m_sectionUid(0), m_runtimeId(ZVAI_INVALID_RUNTIME_INDEX)
    {
        m_transform.setIdentity();
    }

    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }
    ZV_FORCE_INLINE void setRuntimeId(int id) { m_runtimeId = id; }
    ZV_FORCE_INLINE void setTransform(const zvTransformf& t) { m_transform = t; }
    ZV_FORCE_INLINE const zvTransformf& getTransform() const { return m_transform; }

    zvUint32 m_sectionUid;
    zvInt32 m_runtimeId;
    zvTransformf m_transform;
};
