#pragma once

// A zvStringMap that owns its keys: a new key is stored as a heap copy made
// through the map's allocator, so callers may pass transient text. Removal,
// clearing and destruction free the copies.

#include <Common/Base/Container/String/zvString.h>
#include <Common/Base/Container/StringMap/zvStringMap.h>

template <typename V, typename Allocator = zvContainerHeapAllocator> class zvStorageStringMap
{
public:
    typedef zvStringMap<V, Allocator> Map;
    typedef typename Map::Iterator Iterator;

    zvStorageStringMap() = default;
    ~zvStorageStringMap() { clear(); }
    zvStorageStringMap(const zvStorageStringMap&) = delete;
    zvStorageStringMap& operator=(const zvStorageStringMap&) = delete;

    /// An existing key only has its value set; a new key is copied. When the
    /// copy cannot be made or the map cannot grow the key is not added.
    zvResult insert(const char* key, V value)
    {
        const Iterator it = m_map.findKey(key);
        if (m_map.isValid(it))
        {
            m_map.setValue(it, value);
            return ZV_SUCCESS;
        }
        char* copy = zvString::strDup(key, Allocator::get());
        if (copy == ZV_NULL)
        {
            return ZV_FAILURE;
        }
        if (m_map.insert(copy, value) != ZV_SUCCESS)
        {
            zvString::strFree(copy, Allocator::get());
            return ZV_FAILURE;
        }
        return ZV_SUCCESS;
    }

    ZV_FORCE_INLINE Iterator findKey(const char* key) const { return m_map.findKey(key); }
    ZV_FORCE_INLINE bool hasKey(const char* key) const { return m_map.hasKey(key); }
    ZV_FORCE_INLINE zvResult get(const char* key, V* valueOut) const { return m_map.get(key, valueOut); }
    ZV_FORCE_INLINE V getWithDefault(const char* key, V def) const { return m_map.getWithDefault(key, def); }

    void remove(Iterator it)
    {
        char* copy = const_cast<char*>(m_map.getKey(it));
        m_map.remove(it);
        zvString::strFree(copy, Allocator::get());
    }
    zvResult removeKey(const char* key)
    {
        const Iterator it = m_map.findKey(key);
        if (!m_map.isValid(it))
        {
            return ZV_FAILURE;
        }
        remove(it);
        return ZV_SUCCESS;
    }
    void clear()
    {
        for (Iterator it = m_map.getIterator(); m_map.isValid(it); it = m_map.getNext(it))
        {
            zvString::strFree(const_cast<char*>(m_map.getKey(it)), Allocator::get());
        }
        m_map.clear();
    }

    ZV_FORCE_INLINE int getSize() const { return m_map.getSize(); }
    ZV_FORCE_INLINE Iterator getIterator() const { return m_map.getIterator(); }
    ZV_FORCE_INLINE Iterator getNext(Iterator it) const { return m_map.getNext(it); }
    ZV_FORCE_INLINE bool isValid(Iterator it) const { return m_map.isValid(it); }
    /// The map's own copy of the key.
    ZV_FORCE_INLINE const char* getKey(Iterator it) const { return m_map.getKey(it); }
    ZV_FORCE_INLINE V getValue(Iterator it) const { return m_map.getValue(it); }
    ZV_FORCE_INLINE void setValue(Iterator it, V value) { m_map.setValue(it, value); }
    ZV_FORCE_INLINE bool isOk() const { return m_map.isOk(); }

private:
    Map m_map;
};
