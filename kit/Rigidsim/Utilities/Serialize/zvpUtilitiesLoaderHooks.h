#pragma once

// The loader entries every stored class of the physics utilities has: finish
// in place (tables from SLOTS, then the class's FIX_UP of what is not
// stored), clean up without freeing, the virtual table, and the type info
// naming them. SLOTS is an expression giving the class's zvFinishTableSlots.

#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#define ZVP_DEFINE_UTILITIES_LOADER_HOOKS(CLASS, SLOTS, FIX_UP)                                                        \
    void CLASS##_finishLoadedObject(void* object, int finishFlag)                                                      \
    {                                                                                                                  \
        zvFinishObject<CLASS>(object, finishFlag, SLOTS, FIX_UP);                                                      \
    }                                                                                                                  \
    void CLASS##_cleanupLoadedObject(void* object)                                                                     \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    const void* CLASS##_getVtable()                                                                                    \
    {                                                                                                                  \
        return (SLOTS).m_vtable;                                                                                       \
    }                                                                                                                  \
    constinit zvTypeInfo CLASS##TypeInfo(#CLASS, "!" #CLASS, CLASS##_finishLoadedObject, CLASS##_cleanupLoadedObject,  \
                                         ZV_NULL, int(sizeof(CLASS)));

/// Gives every type info of a list macro its virtual table.
#define ZVP_SET_UTILITIES_VTABLE(CLASS) CLASS##TypeInfo.m_vtable = CLASS##_getVtable();
