#pragma once

// Process-wide singletons: each is reached through zvSingleton<T> and created
// by the base system from a zvSingletonInitNode on the singleton list.

#include <Common/Base/Object/zvReferencedObject.h>

class zvSingletonInitNode
{
public:
    /// Returns the new instance, or null while a singleton it needs is missing.
    typedef zvReferencedObject* (*CreateFunction)();

    /// Nodes are constant data: constructing one links nothing, so a node at
    /// namespace scope costs no start-up code. link() puts it on a list.
    constexpr zvSingletonInitNode(const char* name, CreateFunction createFunc, void** instanceSlot)
        : m_name(name), m_createFunc(createFunc), m_next(ZV_NULL), m_value(instanceSlot)
    {
    }
    constexpr zvSingletonInitNode(const char* name, CreateFunction createFunc, void** instanceSlot, bool)
        : m_name(name), m_createFunc(createFunc), m_next(ZV_NULL), m_value(instanceSlot)
    {
    }

    /// Pushes the node at the head of the list, on it or not.
    void pushFront(zvSingletonInitNode*& head);
    /// Pushes the node at the head unless it is on the list already (pushing
    /// a listed node again would close a cycle); true when it was pushed.
    bool link(zvSingletonInitNode*& head);
    ZV_FORCE_INLINE bool link() { return link(s_head); }

    /// True when node is reached from list.
    static bool isOnList(const zvSingletonInitNode* list, const zvSingletonInitNode* node);

    /// Exact text compare; null when no node has the name.
    static zvSingletonInitNode* findByName(zvSingletonInitNode* list, const char* name);

    ZV_FORCE_INLINE zvReferencedObject* getInstance() const { return static_cast<zvReferencedObject*>(*m_value); }

    /// Head of this module's singleton list.
    static zvSingletonInitNode* s_head;

    const char* m_name;
    CreateFunction m_createFunc;
    zvSingletonInitNode* m_next;
    void** m_value;
};

template <typename T> class zvSingleton
{
public:
    static ZV_FORCE_INLINE T& getInstance() { return *s_instance; }
    static ZV_FORCE_INLINE T* getInstancePtr() { return s_instance; }
    /// Stores instance (with the caller's reference); the previous one loses a reference.
    static void replaceInstance(T* instance)
    {
        if (s_instance != ZV_NULL)
        {
            s_instance->removeReference();
        }
        s_instance = instance;
    }

    static inline T* s_instance = ZV_NULL;
};
