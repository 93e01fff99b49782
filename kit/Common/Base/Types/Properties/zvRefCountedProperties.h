#pragma once

// A small keyed list that attaches reference-counted objects to an owner
// under 16-bit keys; every non-null object carries one reference owned by
// the list.

#include <Common/Base/Container/Array/zvArray.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Object/zvReferencedObject.h>

class zvClass;
class zvTypeInfo;

class zvRefCountedProperties
{
public:
    ZV_DECLARE_CLASS_ALLOCATOR(zvRefCountedProperties)

    enum ReferenceCountHandling
    {
        /// The list adds its own reference.
        REFERENCE_COUNT_INCREMENT = 0,
        /// The caller hands its reference over to the list.
        REFERENCE_COUNT_IGNORE = 1
    };

    struct Entry
    {
        ZV_DECLARE_CLASS_ALLOCATOR(zvRefCountedProperties::Entry)

        static constexpr zvUint16 INVALID_KEY = 0xFFFF;

        ZV_FORCE_INLINE Entry() : m_object(ZV_NULL), m_key(INVALID_KEY), m_flags(0) {}
        /// Adds a reference to the copied object.
        Entry(const Entry& other);
        Entry& operator=(const Entry& other);
        /// Removes the reference and leaves the object null.
        ~Entry();

        ZV_FORCE_INLINE zvUint16 getKey() const { return m_key; }
        ZV_FORCE_INLINE void setKey(zvUint16 key) { m_key = key; }

        zvReferencedObject* m_object;
        zvUint16 m_key;
        zvUint16 m_flags;
    };

    zvRefCountedProperties() {}
    zvRefCountedProperties(const zvRefCountedProperties& other);
    /// Loading in place: entries keep their loaded words.
    explicit zvRefCountedProperties(zvFinishFlag) {}
    ~zvRefCountedProperties();

    zvRefCountedProperties& operator=(const zvRefCountedProperties&) = delete;

    void addProperty(zvUint16 key, zvReferencedObject* object,
                     ReferenceCountHandling handling = REFERENCE_COUNT_INCREMENT);
    /// Warns when no entry has the key.
    void replaceProperty(zvUint16 key, zvReferencedObject* newObject);
    void removeProperty(zvUint16 key);
    /// No reference is added.
    zvReferencedObject* accessProperty(zvUint16 key) const;

    zvArray<Entry> m_entries;

private:
    int findEntry(zvUint16 key) const;
};

typedef zvRefCountedProperties::Entry zvRefCountedPropertiesEntry;

static_assert(sizeof(zvRefCountedProperties::Entry) == 16, "{pointer, uint16, uint16} (64-bit)");
static_assert(sizeof(zvRefCountedProperties) == 16, "one array header (64-bit)");

extern zvClass zvRefCountedPropertiesClass;
extern zvClass zvRefCountedPropertiesEntryClass;
extern const zvTypeInfo zvRefCountedPropertiesTypeInfo;
const zvClass* zvRefCountedProperties_staticClass();
const zvClass* zvRefCountedPropertiesEntry_staticClass();
void zvRefCountedProperties_finishCtor(void* object, int finishFlag);
void zvRefCountedProperties_cleanup(void* object);
