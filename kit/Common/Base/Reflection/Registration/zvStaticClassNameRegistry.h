#pragma once

// Class records by name over a fixed null-terminated class list (the
// module's static class list), tagged with the kit's version text.

#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>

class zvStaticClassNameRegistry : public zvClassNameRegistry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvStaticClassNameRegistry)

    /// Brings a list of records described at classVersion up to the current
    /// record form and the host layout. The serialisation library installs it;
    /// the base cannot reach the layout code itself.
    typedef void (*UpdateFunction)(zvClass* const* classes, int classVersion);

    /// ready: the records are current. A list built not ready is updated on its
    /// first look-up, once.
    zvStaticClassNameRegistry(const zvClass* const* classes, int classVersion, const char* name, bool ready = true);

    const char* getName() const override { return m_name; }
    ZV_FORCE_INLINE int getClassVersion() const { return m_classVersion; }
    ZV_FORCE_INLINE bool isReady() const { return m_ready; }
    /// First class of the list with the name; null when none.
    const zvClass* getClassByName(const char* className) const override;
    /// Appends the whole list in order.
    void getClasses(zvArray<const zvClass*>& classesOut) const override;
    ZV_FORCE_INLINE const zvClass* const* getClassList() const { return m_classes; }

    static void setUpdateFunction(UpdateFunction func);
    static UpdateFunction getUpdateFunction();

private:
    friend struct zvSerializeTrackerLayouts;
    void ensureReady() const;

    const char* m_name;
    const zvClass* const* m_classes;
    zvInt32 m_classVersion;
    mutable bool m_ready;
};
