#pragma once

// Class records by class name (keys are the records' own name texts), tagged
// with the version name of the kit that registered them.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;

class zvDynamicClassNameRegistry : public zvReferencedObject
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvDynamicClassNameRegistry)

    explicit zvDynamicClassNameRegistry(const char* name = ZV_NULL) : m_name(name) {}

    ZV_FORCE_INLINE const char* getName() const { return m_name; }
    ZV_FORCE_INLINE void setName(const char* name) { m_name = name; }

    /// Replaces a record registered under the same name.
    virtual void registerClass(const zvClass* klass);
    virtual const zvClass* findClass(const char* className) const;
    virtual void getClasses(zvArray<const zvClass*>& classesOut) const;
    /// Registers each record of a null-terminated list.
    void registerList(const zvClass* const* classes);

    ZV_FORCE_INLINE int getNumRegistered() const { return m_map.getSize(); }

protected:
    const char* m_name;
    zvStringMap<const zvClass*> m_map;
};
