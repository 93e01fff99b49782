#pragma once

// Class records by name over a fixed null-terminated class list (the
// module's static class list), tagged with the kit's version text.

#include <Common/Base/Container/Array/zvArray.h>

class zvClass;

class zvStaticClassNameRegistry
{
public:
    /// count -1: count the list up to its null end. ready: the records are current.
    zvStaticClassNameRegistry(const zvClass* const* classes, int classVersion, const char* name, bool ready = true);

    ZV_FORCE_INLINE const char* getName() const { return m_name; }
    ZV_FORCE_INLINE int getClassVersion() const { return m_classVersion; }
    /// First class of the list with the name; null when none.
    const zvClass* getClassByName(const char* className) const;
    /// Appends the whole list in order.
    void getClasses(zvArray<const zvClass*>& classesOut) const;
    ZV_FORCE_INLINE const zvClass* const* getClassList() const { return m_classes; }

private:
    void ensureReady() const;

    const char* m_name;
    const zvClass* const* m_classes;
    zvInt32 m_classVersion;
    mutable bool m_ready;
};
