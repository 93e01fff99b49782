/*
 * Forwards string-map calls to the hash map it holds, converting each value to a zvUlong on the
 * way in and back to V on the way out through toWord and fromWord. Keys pass through as plain
 * pointers, so the text behind a stored key must stay alive and unchanged while its entry exists.
 * An Iterator is the underlying map's own, and code walking the map tests it with isValid before
 * reading a key or value.
 */
#pragma once

// The typed front over zvCachedHashMap: string keys (not copied) to values
// of pointer size or smaller, stored as a reinterpreted word.

#include <Common/Base/Container/StringMap/zvCachedHashMap.h>

#include <cstring>
#include <type_traits>

template <typename V, typename Allocator = zvContainerHeapAllocator> class zvStringMap
{
public:
    typedef zvCachedHashMap<zvStringMapOperations, Allocator> Map;
    typedef typename Map::Iterator Iterator;

    // Both conversions copy raw bytes, so V may neither exceed the word nor need a constructor or
    // destructor to run.
    static_assert(sizeof(V) <= sizeof(zvUlong) && std::is_trivially_copyable_v<V>,
                  "string map values are stored in one pointer-size word");

    /// ZV_FAILURE, with nothing added, when the map could not grow.
    ZV_FORCE_INLINE zvResult insert(const char* key, V value) { return m_map.insert(key, toWord(value)); }
    ZV_FORCE_INLINE Iterator findOrInsertKey(const char* key, V value)
    {
        return m_map.findOrInsertKey(key, toWord(value));
    }
    ZV_FORCE_INLINE Iterator findKey(const char* key) const { return m_map.findKey(key); }
    ZV_FORCE_INLINE bool hasKey(const char* key) const { return m_map.hasKey(key); }
    zvResult get(const char* key, V* valueOut) const
    {
        zvUlong w;
        const zvResult r = m_map.get(key, &w);
        // The word is read on success alone, so a failed lookup leaves *valueOut as the caller had
        // it.
        if (r == ZV_SUCCESS)
        {
            *valueOut = fromWord(w);
        }
        return r;
    }
    ZV_FORCE_INLINE V getWithDefault(const char* key, V def) const
    {
        // The default makes the same round trip through a word as a stored value, so a missing key
        // gives back def unchanged.
        return fromWord(m_map.getWithDefault(key, toWord(def)));
    }
    ZV_FORCE_INLINE V getOrInsert(const char* key, V def) { return fromWord(m_map.getOrInsert(key, toWord(def))); }
    ZV_FORCE_INLINE zvResult removeKey(const char* key) { return m_map.removeKey(key); }
    ZV_FORCE_INLINE void remove(Iterator it) { m_map.remove(it); }
    ZV_FORCE_INLINE void merge(const zvStringMap& other) { m_map.merge(other.m_map); }
    ZV_FORCE_INLINE void reserve(int n) { m_map.reserve(n); }
    ZV_FORCE_INLINE void clear() { m_map.clear(); }
    ZV_FORCE_INLINE int getSize() const { return m_map.getSize(); }
    ZV_FORCE_INLINE int getCapacity() const { return m_map.getCapacity(); }

    ZV_FORCE_INLINE Iterator getIterator() const { return m_map.getIterator(); }
    ZV_FORCE_INLINE Iterator getNext(Iterator it) const { return m_map.getNext(it); }
    ZV_FORCE_INLINE bool isValid(Iterator it) const { return m_map.isValid(it); }
    ZV_FORCE_INLINE const char* getKey(Iterator it) const { return m_map.getKey(it); }
    ZV_FORCE_INLINE V getValue(Iterator it) const { return fromWord(m_map.getValue(it)); }
    ZV_FORCE_INLINE void setValue(Iterator it, V value) { m_map.setValue(it, toWord(value)); }
    ZV_FORCE_INLINE bool isOk() const { return m_map.isOk(); }

    ZV_FORCE_INLINE Map& getMap() { return m_map; }
    ZV_FORCE_INLINE const Map& getMap() const { return m_map; }

private:
    static ZV_FORCE_INLINE zvUlong toWord(V v)
    {
        // Starting from zero defines the bytes that V does not fill: a one-byte V sets one byte
        // and the rest stay 0.
        zvUlong w = 0;
        std::memcpy(&w, &v, sizeof(V));
        return w;
    }
    static ZV_FORCE_INLINE V fromWord(zvUlong w)
    {
        V v;
        // Reads the same leading bytes that toWord wrote, so the pair agrees on any byte order.
        std::memcpy(&v, &w, sizeof(V));
        return v;
    }

    Map m_map;
};
