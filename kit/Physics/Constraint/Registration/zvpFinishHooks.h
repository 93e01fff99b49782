#pragma once

// Loader entry points of classes with one virtual table at offset 0: finish
// an object whose bytes were loaded in place (flag 1) or give a zero-filled
// temporary its table (flag 0), then run the class's fix-up of what is not
// stored; destroy without freeing; find the class's virtual table.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <cstring>
#include <new>
#include <type_traits>

/// Constructs T over a loaded object (its finishing constructor when it has one, else its default one, which
/// allocates nothing), restores every byte after the table pointer, then applies the fix-up.
template <typename T> void zvpFinishLoaded(void* object, int finishFlag, void (*fixUp)(T&, int))
{
    if (object == ZV_NULL)
        return;
    alignas(T) unsigned char saved[sizeof(T)];
    std::memcpy(saved, object, sizeof(T));
    T* t;
    if constexpr (std::is_constructible_v<T, zvFinishFlag>)
        t = ::new (object) T(zvFinishFlag{finishFlag});
    else
        t = ::new (object) T();
    std::memcpy(static_cast<unsigned char*>(object) + sizeof(void*), saved + sizeof(void*), sizeof(T) - sizeof(void*));
    if (fixUp != ZV_NULL)
        fixUp(*t, finishFlag);
}

/// The table of T as a zero-filled temporary finished with flag 0 carries it; the temporary is never destroyed.
template <typename T> const void* zvpVtableOfFinished(void (*fixUp)(T&, int))
{
    alignas(T) unsigned char scratch[sizeof(T)];
    std::memset(scratch, 0, sizeof(scratch));
    zvpFinishLoaded<T>(scratch, 0, fixUp);
    const void* vtable;
    std::memcpy(&vtable, scratch, sizeof(vtable));
    return vtable;
}

/// A record naming the class, its parent and its size.
constexpr zvClass zvpClassRecord(const char* name, const zvClass* parent, int size)
{
    return zvClass(name, parent, size, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, 0, ZV_NULL, ZV_NULL, 0, 0);
}

#define ZVP_DECLARE_FINISH_HOOKS(CLASS)                                                                                \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    const zvClass* CLASS##_staticClass();                                                                              \
    void CLASS##_finishCtor(void* object, int finishFlag);                                                             \
    void CLASS##_cleanup(void* object);                                                                                \
    const void* CLASS##_getVtable();

#define ZVP_DECLARE_CLASS_RECORD(CLASS)                                                                                \
    extern const zvClass CLASS##Class;                                                                                 \
    const zvClass* CLASS##_staticClass();

#define ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)                                                                         \
    constinit const zvClass CLASS##Class = zvpClassRecord(#CLASS, PARENT, int(sizeof(CLASS)));                         \
    const zvClass* CLASS##_staticClass()                                                                               \
    {                                                                                                                  \
        return &CLASS##Class;                                                                                          \
    }

/// The record, the three entries and the type info (its table filled at start-up) of a class with a table.
#define ZVP_DEFINE_FINISH_HOOKS(CLASS, PARENT, FIX)                                                                    \
    ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)                                                                             \
    void CLASS##_finishCtor(void* object, int finishFlag)                                                              \
    {                                                                                                                  \
        zvpFinishLoaded<CLASS>(object, finishFlag, FIX);                                                               \
    }                                                                                                                  \
    void CLASS##_cleanup(void* object)                                                                                 \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    const void* CLASS##_getVtable()                                                                                    \
    {                                                                                                                  \
        static const void* const s_vtable = zvpVtableOfFinished<CLASS>(FIX);                                           \
        return s_vtable;                                                                                               \
    }                                                                                                                  \
    constinit zvTypeInfo CLASS##TypeInfo(#CLASS, "!" #CLASS, CLASS##_finishCtor, CLASS##_cleanup, ZV_NULL,             \
                                         int(sizeof(CLASS)));
