#pragma once

// Finishing of objects whose bytes were loaded into place: the object gets
// its virtual table back and every other byte keeps its loaded value, so the
// reference word keeps its stored size half and arrays keep their ownership
// bits (a loaded object never frees memory it does not own).

#include <Common/Base/Types/zvBaseTypes.h>

#include <cstring>
#include <new>

/// Argument of the finishing constructors; they must leave all data to the loader.
struct zvFinishFlag
{
    int m_finishing;
};

/// Constructs T over a loaded object through T(zvFinishFlag), then restores
/// every byte after the virtual-table pointer. Null does nothing.
template <typename T> void zvFinishInPlace(void* object, int finishFlag)
{
    if (object == ZV_NULL)
    {
        return;
    }
    static_assert(sizeof(T) > sizeof(void*), "a polymorphic object holds more than its table pointer");
    alignas(T) unsigned char saved[sizeof(T)];
    std::memcpy(saved, object, sizeof(T));
    ::new (object) T(zvFinishFlag{finishFlag});
    std::memcpy(static_cast<unsigned char*>(object) + sizeof(void*), saved + sizeof(void*), sizeof(T) - sizeof(void*));
}

/// Destroys T in place without freeing its memory.
template <typename T> void zvCleanupInPlace(void* object)
{
    if (object != ZV_NULL)
    {
        static_cast<T*>(object)->~T();
    }
}

/// The virtual table of T, read from a finished zero-filled temporary.
template <typename T> const void* zvVtableOf()
{
    alignas(T) unsigned char buf[sizeof(T)];
    std::memset(buf, 0, sizeof(buf));
    zvFinishInPlace<T>(buf, 0);
    const void* vtable;
    std::memcpy(&vtable, buf, sizeof(vtable));
    return vtable;
}
