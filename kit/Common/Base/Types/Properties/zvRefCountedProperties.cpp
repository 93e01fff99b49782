/*
 * Keeps objects alive under 16-bit keys by pairing each stored pointer with one counted reference.
 * Lookups go through findEntry, a linear scan, and addProperty reuses the slot of a key already
 * present, so it adds no duplicates. Entry's copy, assignment and destructor adjust the count
 * themselves, while addProperty, replaceProperty and the list destructor write m_object directly
 * and must balance the count by hand.
 */
#include <Common/Base/Types/Properties/zvRefCountedProperties.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvTypeInfo.h>
#include <Common/Base/System/Error/zvError.h>

#include <new>

extern zvClass zvReferencedObjectClass;

namespace
{
    constexpr zvClassEnum::Item s_handlingItems[] = {ZV_ENUM_ITEM(zvRefCountedProperties, REFERENCE_COUNT_INCREMENT),
                                                     ZV_ENUM_ITEM(zvRefCountedProperties, REFERENCE_COUNT_IGNORE)};
    constexpr zvClassEnum s_enums[] = {ZV_ENUM("ReferenceCountHandling", s_handlingItems)};

    constexpr zvClassMember s_entryMembers[] = {
        ZV_MEMBER(zvRefCountedProperties::Entry, m_object, POINTER, STRUCT, &zvReferencedObjectClass),
        ZV_MEMBER(zvRefCountedProperties::Entry, m_key, UINT16, VOID),
        ZV_MEMBER(zvRefCountedProperties::Entry, m_flags, UINT16, VOID),
    };
    constexpr zvClassMember s_members[] = {
        ZV_MEMBER(zvRefCountedProperties, m_entries, ARRAY, STRUCT, &zvRefCountedPropertiesEntryClass),
    };
} // namespace

ZV_CLASS_RECORD(zvRefCountedPropertiesEntry, zvRefCountedProperties::Entry, ZV_NULL, 0, 0, ZV_NULL, s_entryMembers,
                ZV_NULL);
ZV_CLASS_RECORD(zvRefCountedProperties, zvRefCountedProperties, ZV_NULL, 1, 0, s_enums, s_members, ZV_NULL);
ZV_TYPE_INFO_CONSTANT(zvRefCountedProperties, zvRefCountedProperties, zvRefCountedProperties_finishCtor,
                      zvRefCountedProperties_cleanup);

const zvClass* zvRefCountedProperties_staticClass()
{
    return &zvRefCountedPropertiesClass;
}
const zvClass* zvRefCountedPropertiesEntry_staticClass()
{
    return &zvRefCountedPropertiesEntryClass;
}
// Plain words: the loader has already resolved the object pointers.
void zvRefCountedProperties_finishCtor(void*, int) {}
void zvRefCountedProperties_cleanup(void* object)
{
    if (object != ZV_NULL)
    {
        // Runs the destructor only; the memory itself is not freed here.
        static_cast<zvRefCountedProperties*>(object)->~zvRefCountedProperties();
    }
}

zvRefCountedProperties::Entry::Entry(const Entry& other)
    : m_object(other.m_object), m_key(other.m_key), m_flags(other.m_flags)
{
    if (m_object != ZV_NULL)
    {
        m_object->addReference();
    }
}

zvRefCountedProperties::Entry& zvRefCountedProperties::Entry::operator=(const Entry& other)
{
    // The new reference is taken before the old one is dropped. In self-assignment with a count of
    // 1 the count goes 1, 2, 1; the other order would reach 0 and destroy the object still being
    // stored.
    if (other.m_object != ZV_NULL)
    {
        other.m_object->addReference();
    }
    if (m_object != ZV_NULL)
    {
        m_object->removeReference();
    }
    m_object = other.m_object;
    m_key = other.m_key;
    m_flags = other.m_flags;
    return *this;
}

zvRefCountedProperties::Entry::~Entry()
{
    if (m_object != ZV_NULL)
    {
        m_object->removeReference();
        m_object = ZV_NULL;
    }
}

zvRefCountedProperties::zvRefCountedProperties(const zvRefCountedProperties& other)
{
    const int n = other.m_entries.getSize();
    if (n > 0)
    {
        m_entries.reserve(zvMax2(n, 2 * m_entries.getCapacity()));
    }
    // Copying an Entry takes a reference for the new list, so both lists share the objects yet can
    // be destroyed independently.
    for (int i = 0; i < n; ++i)
    {
        m_entries.pushBack(other.m_entries[i]);
    }
}

zvRefCountedProperties::~zvRefCountedProperties()
{
    // Last entry first, as the array destructor would.
    for (int i = m_entries.getSize() - 1; i >= 0; --i)
    {
        Entry& e = m_entries[i];
        if (e.m_object != ZV_NULL)
        {
            e.m_object->removeReference();
            // Nulling the pointer keeps Entry's destructor from removing the same reference again
            // when the array is cleared.
            e.m_object = ZV_NULL;
        }
    }
    m_entries.clearAndDeallocate();
}

int zvRefCountedProperties::findEntry(zvUint16 key) const
{
    // Scanning from the back picks the later entry if loaded data holds a key twice.
    for (int i = m_entries.getSize() - 1; i >= 0; --i)
    {
        if (m_entries[i].m_key == key)
        {
            return i;
        }
    }
    return -1;
}

void zvRefCountedProperties::addProperty(zvUint16 key, zvReferencedObject* object, ReferenceCountHandling handling)
{
    const int i = findEntry(key);
    if (handling == REFERENCE_COUNT_INCREMENT && object != ZV_NULL)
    {
        // Taken before the old object is released below, so adding the object already stored under
        // this key cannot destroy it midway. With REFERENCE_COUNT_IGNORE the caller's reference is
        // used and the count is not raised.
        object->addReference();
    }
    if (i >= 0)
    {
        // An existing key keeps its slot and its m_flags; only the object changes. A null object
        // leaves the entry in place with nothing attached.
        Entry& e = m_entries[i];
        if (e.m_object != ZV_NULL)
        {
            e.m_object->removeReference();
        }
        e.m_object = object;
        return;
    }
    Entry fresh;
    fresh.m_key = key;
    m_entries.pushBack(fresh);
    // The copy above holds no object; the reference taken for object moves into the entry.
    m_entries.back().m_object = object;
}

void zvRefCountedProperties::replaceProperty(zvUint16 key, zvReferencedObject* newObject)
{
    const int i = findEntry(key);
    // Unlike addProperty, a missing key adds nothing, and no reference to newObject is taken.
    if (i < 0)
    {
        ZV_WARN(0x1D11DAED, "Failed to locate key " << unsigned(key) << " among the existing properties!");
        return;
    }
    Entry& e = m_entries[i];
    if (newObject != ZV_NULL)
    {
        newObject->addReference();
    }
    if (e.m_object != ZV_NULL)
    {
        e.m_object->removeReference();
    }
    e.m_object = newObject;
}

void zvRefCountedProperties::removeProperty(zvUint16 key)
{
    const int i = findEntry(key);
    // An absent key is ignored without the warning that replaceProperty gives.
    if (i < 0)
    {
        return;
    }
    // removeAt moves the last entry into the slot; the entry's destructor drops its reference.
    m_entries.removeAt(i);
}

zvReferencedObject* zvRefCountedProperties::accessProperty(zvUint16 key) const
{
    const int i = findEntry(key);
    // Null means either no such key or an entry holding no object. The pointer is borrowed: it
    // stays good only while something, such as this entry, holds a reference.
    return i >= 0 ? m_entries[i].m_object : ZV_NULL;
}
