#pragma once

// The loader entries every stored class of the physics utilities has: finish
// in place (tables from SLOTS, then the class's FIX_UP of what is not
// stored), clean up without freeing, the virtual table, and the type info
// naming them. SLOTS is an expression giving the class's zvFinishTableSlots.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

/// The declarations of a stored class's record, type info, class-record getter and loader entries.
#define ZVP_DECLARE_UTILITIES_RECORD(CLASS)                                                                            \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    const zvClass* CLASS##_staticClass();                                                                              \
    void CLASS##_finishLoadedObject(void* object, int finishFlag);                                                     \
    void CLASS##_cleanupLoadedObject(void* object);                                                                    \
    const void* CLASS##_getVtable();

#define ZVP_DEFINE_UTILITIES_LOADER_HOOKS(CLASS, SLOTS, FIX_UP)                                                        \
    ZVP_DEFINE_UTILITIES_SCOPED_LOADER_HOOKS(CLASS, CLASS, "!" #CLASS, SLOTS, FIX_UP)

/// The same for a class whose C++ name TYPE differs from its stored name NAME (nested classes): SCOPED is
/// "!Outer::Inner".
#define ZVP_DEFINE_UTILITIES_SCOPED_LOADER_HOOKS(NAME, TYPE, SCOPED, SLOTS, FIX_UP)                                    \
    void NAME##_finishLoadedObject(void* object, int finishFlag)                                                       \
    {                                                                                                                  \
        zvFinishObject<TYPE>(object, finishFlag, SLOTS, FIX_UP);                                                       \
    }                                                                                                                  \
    void NAME##_cleanupLoadedObject(void* object)                                                                      \
    {                                                                                                                  \
        zvCleanupInPlace<TYPE>(object);                                                                                \
    }                                                                                                                  \
    const void* NAME##_getVtable()                                                                                     \
    {                                                                                                                  \
        return (SLOTS).m_vtable;                                                                                       \
    }                                                                                                                  \
    constinit zvTypeInfo NAME##TypeInfo(#NAME, SCOPED, NAME##_finishLoadedObject, NAME##_cleanupLoadedObject, ZV_NULL, \
                                        int(sizeof(TYPE)));
