#pragma once

// A per-world add-on that attaches itself to the world it is added to (as a
// listener, say) and detaches again when removed; found by its id.

#include <Common/Base/Object/zvReferencedObject.h>

class zvpWorld;

class zvpWorldExtension : public zvReferencedObject
{
public:
    explicit zvpWorldExtension(int id) : m_world(ZV_NULL), m_id(id), m_attachmentCount(0) {}

    virtual void performAttachments(zvpWorld* world) = 0;
    virtual void performDetachments(zvpWorld* world) = 0;

    ZV_FORCE_INLINE zvpWorld* getWorld() const { return m_world; }
    ZV_FORCE_INLINE int getId() const { return m_id; }

public:
    /// Set by the world; null while detached.
    zvpWorld* m_world;
    zvInt32 m_id;
    /// Users sharing the extension.
    zvInt32 m_attachmentCount;
};
