#pragma once

// Named yes/no properties of a saved object; savers store the ids of those
// that hold, so a loader can tell what a file contains without reading it.
// Records are static data of the code that registers them and stay linked
// for the whole process.

#include <Common/Base/Types/zvBaseTypes.h>

class zvClass;

class zvContentPredicate
{
public:
    enum PredicateIdEnum
    {
        HAS_ROOT_LEVEL_CONTAINER = 20,
        /// Ids are below this; the tagfile writers record it.
        PREDICATE_ID_LIMIT = 21
    };

    typedef bool (*TestFunction)(const void* object, const zvClass& klass);

    constexpr zvContentPredicate() : m_id(0), m_predicateName(ZV_NULL), m_test(ZV_NULL), m_next(ZV_NULL) {}

    /// Fills the record and links it at the head of the list; a record already
    /// on the list is refilled but not linked again.
    void registerPredicate(zvUint16 id, const char* name, TestFunction test);
    /// Links each record of the chain (read through m_next before it changes)
    /// unless a record with its id is registered already.
    static void registerPredicates(zvContentPredicate* first);

    static zvContentPredicate* getFirst();
    /// The first record from the head with the id; null when none.
    static const zvContentPredicate* find(zvUint16 id);

    ZV_FORCE_INLINE zvUint16 getId() const { return m_id; }
    ZV_FORCE_INLINE bool hasId(zvUint16 id) const { return m_id == id; }
    ZV_FORCE_INLINE bool test(const void* object, const zvClass& klass) const
    {
        return m_test != ZV_NULL && m_test(object, klass);
    }

    zvUint16 m_id;
    const char* m_predicateName;
    TestFunction m_test;
    zvContentPredicate* m_next;

private:
    static bool isRegistered(const zvContentPredicate* record);
    static zvContentPredicate* s_first;
};
