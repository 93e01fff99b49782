#pragma once

// A section's navigation volume placed in the world, and the mediator that
// answers spatial queries on it. Only what the streaming collection keeps in
// step is here so far: the section UID and the runtime id (the collection
// slot).

#include <Ai/Pathfinding/zvaiBaseTypes.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvaiNavVolumeInstance : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeInstance)

    zvaiNavVolumeInstance() : m_sectionUid(0), m_runtimeId(ZVAI_INVALID_RUNTIME_INDEX) {}

    ZV_FORCE_INLINE zvUint32 getSectionUid() const { return m_sectionUid; }
    ZV_FORCE_INLINE int getRuntimeId() const { return m_runtimeId; }

    zvUint32 m_sectionUid;
    zvInt32 m_runtimeId;
};

class zvaiNavVolumeMediator : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvaiNavVolumeMediator)
};
