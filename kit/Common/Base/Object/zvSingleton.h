#pragma once

// Process-wide singletons: each is reached through zvSingleton<T> and created
// by the base system from a zvSingletonInitNode on the singleton list.

#include <Common/Base/Object/zvReferencedObject.h>

class zvSingletonInitNode
{
public:
    /// Returns the new instance, or null while a singleton it needs is missing.
    typedef zvReferencedObject* (*CreateFunction)();

    /// Pushes the node at the head of the singleton list.
    zvSingletonInitNode(const char* name, CreateFunction createFunc, void** instanceSlot);
    /// A node that is not linked into any list; pushFront links it.
    zvSingletonInitNode(const char* name, CreateFunction createFunc, void** instanceSlot, bool unlinked);

    void pushFront(zvSingletonInitNode*& head);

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
