/*
 * Finds a class record from a virtual-table address, or from an object by reading its first
 * pointer. registerList() pairs type infos with classes by position and sends the pairs that have
 * a table to registerVtable(). The map holds plain pointers, so the records must stay alive as
 * long as the registry is used.
 */
#include <Common/Base/Reflection/Registry/zvVtableClassRegistry.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>

zvVtableClassRegistry::~zvVtableClassRegistry()
{
    m_map.clearAndDeallocate();
}

void zvVtableClassRegistry::registerVtable(const void* vtable, const zvClass* klass)
{
    ZV_ASSERT(0x2E231C83, vtable != ZV_NULL, "Nonvirtual classes should not be registered");
    const zvClass* previous = m_map.getWithDefault(vtable, ZV_NULL);
    // Registering the same pair twice passes silently, which lets start-up steps be repeated.
    if (previous != ZV_NULL && previous != klass)
    {
        ZV_ASSERT(0xABCDABCD, false,
                  "Vtable already registered for " << (previous->getName() ? previous->getName() : ""));
    }
    m_map.insert(vtable, klass);
}

const zvClass* zvVtableClassRegistry::getClassFromVtable(const void* vtable) const
{
    return m_map.getWithDefault(vtable, ZV_NULL);
}

const zvClass* zvVtableClassRegistry::getClassFromVirtualInstance(const void* object) const
{
    if (object == ZV_NULL)
    {
        return ZV_NULL;
    }
    // Relies on the compiler placing the table pointer at offset 0 of the object.
    return getClassFromVtable(*static_cast<const void* const*>(object));
}

void zvVtableClassRegistry::getAll(zvArray<const zvClass*>& classesOut) const
{
    for (auto it = m_map.getIterator(); m_map.isValid(it); it = m_map.getNext(it))
    {
        classesOut.pushBack(m_map.getValue(it));
    }
}

void zvVtableClassRegistry::registerList(const zvTypeInfo* const* typeInfos, const zvClass* const* classes)
{
    // Both lists must be non-null. The walk ends at the first terminator, so the class list may
    // run on past the type infos.
    for (; *typeInfos != ZV_NULL && *classes != ZV_NULL; ++typeInfos, ++classes)
    {
        if ((*typeInfos)->getVtable() != ZV_NULL)
        {
            registerVtable((*typeInfos)->getVtable(), *classes);
        }
    }
}

void zvVtableClassRegistry::merge(const zvVtableClassRegistry& other)
{
    for (auto it = other.m_map.getIterator(); other.m_map.isValid(it); it = other.m_map.getNext(it))
    {
        // Bypasses registerVtable(), so a table known to both takes the other registry's class
        // without a report.
        m_map.insert(other.m_map.getKey(it), other.m_map.getValue(it));
    }
}

zvReferencedObject* zvVtableClassRegistry::create()
{
    void* p = zvMemoryAllocator::allocateReferencedObject(int(sizeof(zvVtableClassRegistry)),
                                                          "zvVtableClassRegistry::getTypeIdentifier");
    return p != ZV_NULL ? new (p) zvVtableClassRegistry() : ZV_NULL;
}
