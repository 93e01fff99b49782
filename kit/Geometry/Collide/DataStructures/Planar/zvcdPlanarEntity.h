#pragma once

// Root of the exact planar objects (geometry, solid, convex cells trees): a
// reference-counted object that shares an optional debugging observer with
// the planar objects made from it.

#include <Common/Base/Object/zvReferencedObject.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>

class zvGeometry;

namespace zvcdPlanarRefs
{
    /// object with one more reference (null stays null).
    template <typename T> ZV_FORCE_INLINE T* referenced(T* object)
    {
        if (object)
        {
            object->addReference();
        }
        return object;
    }
    /// Gives up object's reference (if any) and nulls the pointer.
    template <typename T> ZV_FORCE_INLINE void release(T*& object)
    {
        if (object)
        {
            object->removeReference();
            object = ZV_NULL;
        }
    }
} // namespace zvcdPlanarRefs

/// Observer of planar objects; it has no operations, the entities only keep,
/// pass on and release it.
class zvcdPlanarEntityDebugger : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarEntityDebugger)
};

class zvcdPlanarEntity : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvcdPlanarEntity)

    /// Holds a reference to debugger (may be null).
    explicit zvcdPlanarEntity(zvcdPlanarEntityDebugger* debugger = ZV_NULL) : m_debugger(debugger)
    {
        if (m_debugger)
        {
            m_debugger->addReference();
        }
    }
    /// The debugger is not saved: a loaded entity has none.
    explicit zvcdPlanarEntity(zvFinishFlag) : m_debugger(ZV_NULL) {}

    ~zvcdPlanarEntity() override
    {
        if (m_debugger)
        {
            m_debugger->removeReference();
        }
    }

    zvcdPlanarEntity(const zvcdPlanarEntity&) = delete;
    zvcdPlanarEntity& operator=(const zvcdPlanarEntity&) = delete;

    /// Appends triangles describing the entity to geometryOut; this base has none.
    virtual void extractGeometry(zvGeometry& geometryOut) const { (void)geometryOut; }

    ZV_FORCE_INLINE zvcdPlanarEntityDebugger* getDebugger() const { return m_debugger; }
    /// The new debugger gains a reference before the old one loses its own.
    void setDebugger(zvcdPlanarEntityDebugger* debugger)
    {
        if (debugger)
        {
            debugger->addReference();
        }
        if (m_debugger)
        {
            m_debugger->removeReference();
        }
        m_debugger = debugger;
    }

    /// Public for reflection; use the accessors otherwise.
    zvcdPlanarEntityDebugger* m_debugger;
};
