#pragma once

// Maps each virtual-table address to the record of its class, so the most
// derived class of a live polymorphic object can be found from the object.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Container/PointerMap/zvMap.h>
#include <Common/Base/Object/zvSingleton.h>

class zvClass;
class zvTypeInfo;

class zvVtableClassRegistry : public zvReferencedObject, public zvSingleton<zvVtableClassRegistry>
{
public:
    ZV_DECLARE_REFERENCED_CLASS_ALLOCATOR(zvVtableClassRegistry)

    zvVtableClassRegistry() {}
    ~zvVtableClassRegistry() override;

    /// Inserts or overwrites; a table already registered to another class is reported.
    virtual void registerVtable(const void* vtable, const zvClass* klass);
    /// The class registered for vtable, or null.
    virtual const zvClass* getClassFromVtable(const void* vtable) const;
    /// The class registered for the object's first word, or null. Only objects
    /// of classes with virtual operations may be passed.
    virtual const zvClass* getClassFromVirtualInstance(const void* object) const;
    /// Appends every registered class in slot order.
    virtual void getAll(zvArray<const zvClass*>& classesOut) const;

    ZV_FORCE_INLINE const zvClass* findClassOfVtable(const void* vtable) const { return getClassFromVtable(vtable); }

    /// Walks the parallel null-terminated lists; registers each type info with a vtable.
    void registerList(const zvTypeInfo* const* typeInfos, const zvClass* const* classes);
    void merge(const zvVtableClassRegistry& other);

    ZV_FORCE_INLINE int getNumRegistered() const { return m_map.getSize(); }

    /// The singleton's creation function.
    static zvReferencedObject* create();

protected:
    zvPointerMap<const void*, const zvClass*> m_map;
};
