#pragma once

// Loader entry points of classes with one virtual table at offset 0: finish
// an object whose bytes were loaded in place (flag 1) or give a zero-filled
// temporary its table (flag 0), then run the class's fix-up of what is not
// stored; destroy without freeing; find the class's virtual table.

#include <Common/Base/Reflection/zvClass.h>
#include <Common/Base/Reflection/zvClassDeclaration.h>
#include <Common/Base/Reflection/zvFinishInPlace.h>
#include <Common/Base/Reflection/zvTypeInfo.h>

#include <cstring>
#include <new>
#include <type_traits>

/// Classes with several bases specialise this to name the table slots of their interface sub-objects, which the
/// restore of the loaded bytes must leave alone.
template <typename T> struct zvpInterfaceTables
{
    static constexpr bool s_present = false;
    static void add(T*, zvFinishTableSlots&) {}
};

/// Constructs T over a loaded object (its finishing constructor when it has one, else its default one, which
/// allocates nothing), restores every byte but the table pointers, then applies the fix-up.
template <typename T> void zvpFinishLoaded(void* object, int finishFlag, void (*fixUp)(T&, int))
{
    if constexpr (zvpInterfaceTables<T>::s_present)
    {
        static const zvFinishTableSlots s_slots = zvFinishTableSlots::of<T>(&zvpInterfaceTables<T>::add);
        zvFinishObject<T>(object, finishFlag, s_slots, fixUp);
    }
    else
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
        std::memcpy(static_cast<unsigned char*>(object) + sizeof(void*), saved + sizeof(void*),
                    sizeof(T) - sizeof(void*));
        if (fixUp != ZV_NULL)
            fixUp(*t, finishFlag);
    }
}

/// The table of T as a zero-filled temporary finished with flag 0 by finish carries it; the temporary is never
/// destroyed.
template <typename T> const void* zvpVtableOfFinishedBy(void (*finish)(void*, int))
{
    alignas(T) unsigned char scratch[sizeof(T)];
    std::memset(scratch, 0, sizeof(scratch));
    finish(scratch, 0);
    const void* vtable;
    std::memcpy(&vtable, scratch, sizeof(vtable));
    return vtable;
}

/// Sets a member that is not stored to its empty state; the loaded bytes there point nowhere and are not freed.
template <typename A> void zvpEmptyUnstored(A& member)
{
    ::new (static_cast<void*>(&member)) A();
}

#define ZVP_DECLARE_FINISH_HOOKS(CLASS)                                                                                \
    extern const zvClass CLASS##Class;                                                                                 \
    extern zvTypeInfo CLASS##TypeInfo;                                                                                 \
    const zvClass* CLASS##_staticClass();                                                                              \
    void CLASS##_finishCtor(void* object, int finishFlag);                                                             \
    void CLASS##_cleanup(void* object);                                                                                \
    const void* CLASS##_getVtable();

// Token for token the collide records' form, so that both headers may be included.
#define ZVP_DECLARE_CLASS_RECORD(NAME)                                                                                 \
    extern const zvClass NAME##Class;                                                                                  \
    const zvClass* NAME##_staticClass();

#define ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)                                                                         \
    ZV_CONST_CLASS_RECORD(CLASS, CLASS, PARENT, 0, 0, ZV_NULL, ZV_NULL, ZV_NULL);                                      \
    const zvClass* CLASS##_staticClass()                                                                               \
    {                                                                                                                  \
        return &CLASS##Class;                                                                                          \
    }

/// Nested classes specialise this with their scoped name, "!Outer::Inner".
template <typename T> struct zvpScopedNameOf
{
    static constexpr const char* s_name = ZV_NULL;
};

/// The cleanup entry and the type info (its table filled at start-up) of a class with a table.
#define ZVP_DEFINE_CLEANUP_AND_TYPE_INFO(CLASS)                                                                        \
    void CLASS##_cleanup(void* object)                                                                                 \
    {                                                                                                                  \
        zvCleanupInPlace<CLASS>(object);                                                                               \
    }                                                                                                                  \
    constinit zvTypeInfo CLASS##TypeInfo(                                                                              \
        #CLASS, zvpScopedNameOf<CLASS>::s_name != ZV_NULL ? zvpScopedNameOf<CLASS>::s_name : "!" #CLASS,               \
        CLASS##_finishCtor, CLASS##_cleanup, ZV_NULL, int(sizeof(CLASS)));

/// The record, the three entries and the type info of a class finished over its loaded bytes, then fixed up by FIX.
#define ZVP_DEFINE_FINISH_HOOKS(CLASS, PARENT, FIX)                                                                    \
    ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)                                                                             \
    ZVP_DEFINE_FINISH_ENTRIES(CLASS, FIX)

/// The same for a class whose record is declared on its own: the static-class accessor, the three entries and the
/// type info.
#define ZVP_DEFINE_FINISH_ENTRIES_WITH_ACCESSOR(CLASS, FIX)                                                            \
    const zvClass* CLASS##_staticClass()                                                                               \
    {                                                                                                                  \
        return &CLASS##Class;                                                                                          \
    }                                                                                                                  \
    ZVP_DEFINE_FINISH_ENTRIES(CLASS, FIX)

/// The three entries and the type info of a class finished over its loaded bytes, then fixed up by FIX.
#define ZVP_DEFINE_FINISH_ENTRIES(CLASS, FIX)                                                                          \
    void CLASS##_finishCtor(void* object, int finishFlag)                                                              \
    {                                                                                                                  \
        zvpFinishLoaded<CLASS>(object, finishFlag, FIX);                                                               \
    }                                                                                                                  \
    const void* CLASS##_getVtable()                                                                                    \
    {                                                                                                                  \
        static const void* const s_vtable = zvpVtableOfFinishedBy<CLASS>(CLASS##_finishCtor);                          \
        return s_vtable;                                                                                               \
    }                                                                                                                  \
    ZVP_DEFINE_CLEANUP_AND_TYPE_INFO(CLASS)

/// The same for a class that brings its own finish function (object, flag), null-safe.
#define ZVP_DEFINE_OWN_FINISH_HOOKS(CLASS, PARENT, FINISH)                                                             \
    ZVP_DEFINE_CLASS_RECORD(CLASS, PARENT)                                                                             \
    void CLASS##_finishCtor(void* object, int finishFlag)                                                              \
    {                                                                                                                  \
        (FINISH)(object, finishFlag);                                                                                  \
    }                                                                                                                  \
    const void* CLASS##_getVtable()                                                                                    \
    {                                                                                                                  \
        static const void* const s_vtable = zvpVtableOfFinishedBy<CLASS>(CLASS##_finishCtor);                          \
        return s_vtable;                                                                                               \
    }                                                                                                                  \
    ZVP_DEFINE_CLEANUP_AND_TYPE_INFO(CLASS)
