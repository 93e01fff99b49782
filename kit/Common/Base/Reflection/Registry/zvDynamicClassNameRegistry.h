#pragma once

// Class records by class name (keys are the records' own name texts), tagged
// with the version name of the kit that registered them.

#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Reflection/Registry/zvClassNameRegistry.h>

class zvDynamicClassNameRegistry : public zvClassNameRegistry
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDynamicClassNameRegistry)

    explicit zvDynamicClassNameRegistry(const char* name = ZV_NULL) : m_name(name) {}

    const char* getName() const override { return m_name; }
    const zvClass* getClassByName(const char* className) const override;
    void getClasses(zvArray<const zvClass*>& classesOut) const override;

    /// The pointer is stored, not copied.
    virtual void setName(const char* name) { m_name = name; }
    /// Registers under name, or under the class's own name when name is null;
    /// a record registered under the same name is replaced.
    virtual void registerClass(const zvClass* klass, const char* name = ZV_NULL);
    /// Registers each record of a null-terminated list under its own name.
    virtual void registerList(const zvClass* const* classes);
    /// Registers every class of the other registry under its own name.
    virtual void merge(const zvClassNameRegistry& other);
    /// Registers every class of the map under its own name; the keys are ignored.
    virtual void mergeMap(const zvStringMap<const zvClass*>& map);

    ZV_FORCE_INLINE const zvClass* findClass(const char* className) const { return getClassByName(className); }
    ZV_FORCE_INLINE int getNumRegistered() const { return m_map.getSize(); }

protected:
    const char* m_name;
    zvStringMap<const zvClass*> m_map;
};
